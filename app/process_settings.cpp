/*
 * Puts C number formatting and default QLocale objects on the "C" locale.
 */
#include "app/process_settings.h"

#include <QLocale>

#include <clocale>

void ApplyProcessSettings() {
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

#include "app/spin_edit.h"

#include <QLineEdit>
#include <QLocale>

#include <climits>

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
    // Plain digits and "-", whatever the desktop's locale, as the value is read.
    setLocale(QLocale::c());
    setRange(INT_MIN, INT_MAX);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

int TSpinEdit::TextValue(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

int TSpinEdit::Value() const { return TextValue(lineEdit()->text()); }

void TSpinEdit::fixup(QString& input) const {
    bool ok = false;
    input.toInt(&ok, 10);
    if (!ok) input = QStringLiteral("0");
}

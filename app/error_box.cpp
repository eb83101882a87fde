/*
 * Shows errors and notices either through a replaceable hook or in a message box over the active
 * window. Each kind has its own hook, so replacing one leaves the other alone.
 */
#include "app/error_box.h"

#include <QApplication>
#include <QMessageBox>

const char* const kApplicationTitle = "Создание конфигурации ОИК Телвар";

namespace {
// A local static is built on first use, so a hook can be set even during static initialisation.
MessageHook& ErrorHook() { static MessageHook hook; return hook; }
MessageHook& PlainHook() { static MessageHook hook; return hook; }
}  // namespace

void SetErrorBoxHook(MessageHook hook) { ErrorHook() = std::move(hook); }
void SetMessageBoxHook(MessageHook hook) { PlainHook() = std::move(hook); }

void ShowErrorBox(const QString& message) {
    if (ErrorHook()) return ErrorHook()(message);
    QMessageBox::critical(QApplication::activeWindow(), QString::fromUtf8(kApplicationTitle), message);
}

void ShowMessage(const QString& message) {
    if (PlainHook()) return PlainHook()(message);
    QMessageBox::information(QApplication::activeWindow(), QString::fromUtf8(kApplicationTitle), message);
}

#pragma once
// The one place where an error that leaves an event handler is shown, and
// the plain message box. Both can be replaced (tests record instead of
// showing a box that would wait for a click).

#include <QString>

#include "platform/office/automation.h"

#include <exception>
#include <functional>

extern const char* const kApplicationTitle;

using MessageHook = std::function<void(const QString& message)>;

// An empty hook restores the real box.
void SetErrorBoxHook(MessageHook hook);
void SetMessageBoxHook(MessageHook hook);

// A critical box with the error's message, as the framework showed it.
void ShowErrorBox(const QString& message);
// An information box with OK.
void ShowMessage(const QString& message);

// Runs an event handler; an exception of any type that leaves it reaches
// the error box. Exception messages are UTF-8.
template <class Handler>
void RunHandler(Handler&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorBox(QString::fromStdString(telvar::office::CaughtExceptionMessage()));
    }
}

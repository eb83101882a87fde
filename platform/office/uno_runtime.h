#pragma once
// UNO-level access to the office the automation layer reaches, for code that
// makes typed UNO calls beside the late-bound ones (same runtime, same
// connection, same round-trip counter).

#include "platform/office/automation.h"

#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

namespace telvar::office {

// The local UNO runtime, bootstrapped on first use.
css::uno::Reference<css::uno::XComponentContext> UnoLocalContext();

// The office's component context; connects (starting the office when none
// answers) like CreateUnoServiceManager, raising AutomationError on failure.
css::uno::Reference<css::uno::XComponentContext> UnoOfficeContext();

// Variant <-> Any as the late-bound calls do them. With a target type the
// value is converted to it (a 2-D array to a sequence of rows or, for a
// one-dimensional target, a flat sequence; numbers to enums...).
css::uno::Any UnoToAny(const Variant& v);
css::uno::Any UnoToAny(const Variant& v, const css::uno::Type& target);
Variant UnoFromAny(const css::uno::Any& a);

// AutomationError for the UNO exception being handled (call inside a catch).
[[noreturn]] void RethrowUnoException();

}  // namespace telvar::office

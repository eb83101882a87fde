#pragma once
// The reports' reading of a cell text as a number, independent of the locale.
//
// A text converts when, apart from blanks (character 32, not tabs) around it,
// it is an optional sign, a run of digits with at most one "." among them (a
// lone "." reads as 0), then an optional exponent: "E" or "e", an optional
// sign and any number of digits ("1e" reads as 1), read until its value
// reaches 500; a digit left after that, or anything else, and the text does
// not convert. The value is an 80-bit extended number, as the reports hold it
// until they store it as a double.

#include "platform/text/cp1251.h"

#include <optional>
#include <stdexcept>
#include <string_view>

namespace telvar::reports {

class FloatingPointOverflow : public std::runtime_error {
public:
    FloatingPointOverflow() : std::runtime_error("Floating point overflow") {}
};

// The number the text spells, or nothing when it does not convert.
std::optional<long double> ParseNumber(text::Cp1251View text);

// The number the text spells, or `fallback` (0 in the Excel reports, -1 in
// the Calc reports).
long double TextToNumber(text::Cp1251View text, long double fallback);

// Stores an extended number as a double; too large for a double raises
// FloatingPointOverflow.
double StoreDouble(long double value);

}  // namespace telvar::reports

#pragma once
// How the program writes an integer into its files, reports and settings:
// decimal digits, "-" before a negative one, whatever the locale.

#include <charconv>
#include <string>

namespace telvar::text {

inline std::string Decimal(long long value) {
    char digits[24];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace telvar::text

#include "export/text_to_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace telvar::reports {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::optional<long double> ParseNumber(text::Cp1251View text) {
    std::string_view s = text.bytes();
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';

    // Mantissa: digits with at most one ".", kept as "digits.digits" for from_chars.
    std::string number;
    bool point = false, digits = false;
    for (; i < s.size(); ++i) {
        if (isDigit(s[i])) {
            number += s[i];
            digits = true;
        } else if (s[i] == '.' && !point) {
            number += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!digits && !point) return std::nullopt;
    if (!digits) number.assign(1, '0');  // a lone separator reads as 0

    int exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
        while (i < s.size() && isDigit(s[i]) && exponent < 500) exponent = exponent * 10 + (s[i++] - '0');
        if (expNegative) exponent = -exponent;
    }
    if (i != s.size()) return std::nullopt;

    number += 'e';
    number += std::to_string(exponent);
    long double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Past even the extended range: below it reads as 0, above it as infinite.
        size_t first = number.find_first_not_of("0");
        size_t intDigits = number[first] == '.' || number[first] == 'e' ? 0 : number.find_first_of(".e") - first;
        bool huge = static_cast<long>(intDigits) + exponent > 0;
        value = huge ? std::numeric_limits<long double>::infinity() : 0.0L;
    }
    return negative ? -value : value;
}

long double TextToNumber(text::Cp1251View text, long double fallback) {
    return ParseNumber(text).value_or(fallback);
}

double StoreDouble(long double value) {
    // Rounded to the nearest double first: a value a little above the largest
    // double still stores as it, only one that rounds past it overflows.
    const double stored = static_cast<double>(value);
    if (std::isinf(stored)) throw FloatingPointOverflow();
    return stored;
}

}  // namespace telvar::reports

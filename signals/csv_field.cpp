/*
 * Cuts semicolon-separated lines into fields, either one copied field by number or the leading
 * fields as slices into the line.
 */
#include "signals/csv_field.h"

#include <cstring>

namespace {

std::string_view DropLeadingBlanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

}  // namespace

std::string GetCsvField(std::string_view line, int n) {
    std::string_view s = DropLeadingBlanks(line);
    while (n > 1) {
        size_t semi = s.find(';');
        // Only a missing separator means a missing field: for "a;", field 2 is empty and field 3
        // reads "0".
        if (semi == std::string_view::npos) return "0";
        s = DropLeadingBlanks(s.substr(semi + 1));
        --n;
    }
    return std::string(s.substr(0, s.find(';')));
}

namespace telvar::signal_list {

size_t SplitCsvFields(std::string_view line, std::string_view* out, size_t count) {
    if (count == 0) return 0;
    const char* p = line.data();
    const char* end = p + line.size();
    for (size_t f = 0;; ++f) {
        while (p != end && *p == ' ') ++p;
        // An empty rest is not searched, since an empty view may hold a null pointer.
        const char* semi = static_cast<const char*>(p == end ? nullptr : std::memchr(p, ';', static_cast<size_t>(end - p)));
        out[f] = std::string_view(p, static_cast<size_t>((semi ? semi : end) - p));
        if (f + 1 == count) return count;
        // After a final ';' the loop runs once more, so "a;" gives two fields.
        if (!semi) return f + 1;
        p = semi + 1;
    }
}

}  // namespace telvar::signal_list

#pragma once
// Reading back what the configuration writers wrote: for the XML tests and
// the writers' fuzz target, so no test framework here.

#include "platform/text/cp1251.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace config_test {

inline bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t n;
        char32_t cp;
        if (b < 0x80) { ++i; continue; }
        else if (b >= 0xC2 && b < 0xE0) { n = 1; cp = b & 0x1F; }
        else if (b >= 0xE0 && b < 0xF0) { n = 2; cp = b & 0x0F; }
        else if (b >= 0xF0 && b < 0xF5) { n = 3; cp = b & 0x07; }
        else return false;
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp < 0xE000))
            return false;
        i += n + 1;
    }
    return true;
}

// What a parser must read back for a cell: its text as UTF-8, with the
// characters XML cannot carry as U+FFFD.
inline std::string ReadBack(std::string_view cell) {
    std::string out;
    for (char c : cell) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t')
            out += "\xEF\xBF\xBD";
        else
            out += telvar::text::Cp1251ToUtf8(telvar::text::Cp1251View(std::string_view(&c, 1)));
    }
    return out;
}

// The attributes of an element after its stamps, name to value, in order.
inline std::vector<std::pair<std::string, std::string>> Values(const pugi::xml_node& n) {
    std::vector<std::pair<std::string, std::string>> v;
    for (const pugi::xml_attribute& a : n.attributes())
        if (std::string(a.name()).rfind("g:", 0) != 0) v.emplace_back(a.name(), a.value());
    return v;
}

}  // namespace config_test

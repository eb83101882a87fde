// The profile reader and writer on any file bytes: reads never fail, a value
// read is at most 2047 characters, a write reads back as written, and it
// changes no other key.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/profile_file.h"

using namespace telvar;
using namespace telvar::text;

namespace {

// A short section or key name from the input: letters and digits only, as
// the program's names are.
std::string Name(std::string_view& in) {
    static constexpr char kLetters[] = "abcABC012\xe0\xc0";
    std::string name;
    const size_t n = in.empty() ? 1 : 1 + static_cast<unsigned char>(in[0]) % 3;
    if (!in.empty()) in.remove_prefix(1);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = in.empty() ? 0 : static_cast<unsigned char>(in[0]);
        if (!in.empty()) in.remove_prefix(1);
        name += kLetters[c % (sizeof kLetters - 1)];
    }
    return name;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string section = Name(in), key = Name(in), otherSection = Name(in), otherKey = Name(in);
    std::string value;
    const size_t valueLength = in.empty() ? 0 : static_cast<unsigned char>(in[0]) % 16;
    if (!in.empty()) in.remove_prefix(1);
    for (size_t i = 0; i < valueLength && !in.empty(); ++i, in.remove_prefix(1))
        if (in[0] != '\r' && in[0] != '\n' && in[0] != '\0') value += in[0];
    const std::string_view file = in;

    std::string raw;
    if (profile::FindValue(file, section, key, raw)) {
        const std::string clean = profile::CleanValue(raw);
        if (clean.size() > ProfileFile::kMaxValueLength) std::abort();
        int n;
        (void)profile::ParseInteger(clean, n);
    }

    std::string otherBefore, otherAfter;
    const bool hadOther = profile::FindValue(file, otherSection, otherKey, otherBefore);

    const std::string written = profile::SetValue(file, section, key, value);
    if (!profile::FindValue(written, section, key, raw)) std::abort();
    std::string_view expected = value;
    while (!expected.empty() && Blank(expected.front())) expected.remove_prefix(1);
    if (raw != expected) std::abort();

    auto same = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i] && (a[i] ^ 0x20) != b[i]) return false;  // the names' letters differ in case by 0x20
        return true;
    };
    if (!(same(section, otherSection) && same(key, otherKey))) {
        const bool hasOther = profile::FindValue(written, otherSection, otherKey, otherAfter);
        if (hasOther != hadOther || otherAfter != otherBefore) std::abort();
    }
    return 0;
}

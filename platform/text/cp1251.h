#pragma once
// Windows-1251 <-> Unicode. Every text of the program is held as the
// Windows-1251 bytes it was read as; these convert at the edges (the window,
// the XML values, the office). The mapping is total: the one byte that
// Windows-1251 leaves unassigned (0x98) maps to U+0098, so bytes -> Unicode
// -> bytes loses nothing.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

class QString;

namespace telvar::text {

// Windows-1251 bytes, borrowed: a cell of the signal table, a setting, a
// report text. A type of its own, so that they are never taken for UTF-8 or
// a path; they become other text only through the functions below.
class Cp1251View {
public:
    constexpr Cp1251View() = default;
    constexpr explicit Cp1251View(std::string_view bytes) : bytes_(bytes) {}

    constexpr std::string_view bytes() const { return bytes_; }
    constexpr size_t size() const { return bytes_.size(); }
    constexpr bool empty() const { return bytes_.empty(); }
    constexpr Cp1251View substr(size_t pos, size_t count = std::string_view::npos) const {
        return Cp1251View(bytes_.substr(pos, count));
    }
    friend constexpr bool operator==(Cp1251View a, Cp1251View b) { return a.bytes_ == b.bytes_; }

private:
    std::string_view bytes_;
};

// Windows-1251 bytes, owned.
class Cp1251Text {
public:
    Cp1251Text() = default;
    explicit Cp1251Text(std::string bytes) : bytes_(std::move(bytes)) {}
    explicit Cp1251Text(Cp1251View text) : bytes_(text.bytes()) {}

    const std::string& bytes() const { return bytes_; }
    Cp1251View view() const { return Cp1251View(bytes_); }
    operator Cp1251View() const { return view(); }
    size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    friend bool operator==(const Cp1251Text&, const Cp1251Text&) = default;

private:
    std::string bytes_;
};

// An ASCII literal is the same bytes in Windows-1251: "1"_ascii. Anything
// else does not compile, since the source is UTF-8. (Checked as a template
// argument, so that no check is left for run time.)
template <size_t N>
struct AsciiLiteral {
    char text[N];
    consteval AsciiLiteral(const char (&literal)[N]) {
        for (size_t i = 0; i < N; ++i) {
            if (static_cast<unsigned char>(literal[i]) >= 0x80) throw "not ASCII: write it in UTF-8 and convert it";
            text[i] = literal[i];
        }
    }
};
namespace literals {
template <AsciiLiteral Literal>
constexpr Cp1251View operator""_ascii() {
    return Cp1251View(std::string_view(Literal.text, sizeof Literal.text - 1));
}
}  // namespace literals

// The Unicode code point of one Windows-1251 byte.
char32_t Cp1251ToCodePoint(unsigned char byte);

// Appends the UTF-8 form of `text` to `out`.
void AppendCp1251AsUtf8(std::string& out, Cp1251View text);
std::string Cp1251ToUtf8(Cp1251View text);

// UTF-8 -> Windows-1251. A character Windows-1251 lacks, and every byte of a
// malformed UTF-8 sequence, becomes "?".
Cp1251Text Utf8ToCp1251(std::string_view utf8);

QString Cp1251ToQString(Cp1251View text);
Cp1251Text QStringToCp1251(const QString& text);

}  // namespace telvar::text

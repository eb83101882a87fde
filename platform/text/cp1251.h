#pragma once
// Windows-1251 <-> Unicode. Every text of the program is held as the
// Windows-1251 bytes it was read as; these convert at the edges (the window,
// the XML values, the office). The mapping is total: the one byte that
// Windows-1251 leaves unassigned (0x98) maps to U+0098, so bytes -> Unicode
// -> bytes loses nothing.

#include <string>
#include <string_view>

class QString;

namespace telvar::text {

// The Unicode code point of one Windows-1251 byte.
char32_t Cp1251ToCodePoint(unsigned char byte);

// Appends the UTF-8 form of `text` (Windows-1251) to `out`.
void AppendCp1251AsUtf8(std::string& out, std::string_view text);
std::string Cp1251ToUtf8(std::string_view text);

// UTF-8 -> Windows-1251. A character Windows-1251 lacks, and every byte of a
// malformed UTF-8 sequence, becomes "?".
std::string Utf8ToCp1251(std::string_view utf8);

QString Cp1251ToQString(std::string_view text);
std::string QStringToCp1251(const QString& text);

}  // namespace telvar::text

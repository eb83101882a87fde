/*
 * Converts text between Windows-1251 bytes, UTF-8 and QString. Bytes below 0x80 pass through
 * unchanged; the upper half is decoded by indexing one 128-entry table. Encoding looks code points
 * up in a reverse table derived from that one, so the two directions agree. Both encoders finish
 * in CodePointToCp1251, which puts "?" for a character without a byte.
 */
#include "platform/text/cp1251.h"

#include <QString>

#include <array>
#include <utility>

namespace telvar::text {

namespace {

// Indexed by byte - 0x80: byte 0xC0 is entry 64, U+0410. The entries are distinct, so the table
// can be reversed without one byte overwriting another.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Reverse table for the high half: code point -> byte, built once.
struct Reverse {
    // Zero marks a code point with no high-half byte; it is free for that because the stored bytes
    // start at 0x80.
    std::array<unsigned char, 0x10000> byte{};
    Reverse() {
        for (int i = 0; i < 128; ++i) byte[kHighHalf[i]] = static_cast<unsigned char>(0x80 + i);
    }
};

const Reverse& ReverseTable() {
    // Built on the first call, with initialization that is thread-safe by the language; afterwards
    // it is only read.
    static const Reverse r;
    return r;
}

unsigned char CodePointToCp1251(char32_t cp) {
    if (cp < 0x80) return static_cast<unsigned char>(cp);
    // Keeps the lookup below inside the table, which ends at U+FFFF.
    if (cp > 0xFFFF) return '?';
    unsigned char b = ReverseTable().byte[cp];
    return b ? b : static_cast<unsigned char>('?');
}

// Three bytes are enough here: the largest code point in kHighHalf is U+2122. U+0410 gives 0xD0
// 0x90.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

char32_t Cp1251ToCodePoint(unsigned char byte) {
    return byte < 0x80 ? byte : kHighHalf[byte - 0x80];
}

void AppendCp1251AsUtf8(std::string& out, Cp1251View text) {
    for (char c : text.bytes()) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out.push_back(c);
        else
            AppendUtf8(out, kHighHalf[b - 0x80]);
    }
}

std::string Cp1251ToUtf8(Cp1251View text) {
    std::string out;
    // Cyrillic letters take two bytes each; signs such as U+20AC take three, so the string may
    // still grow past this.
    out.reserve(text.size() * 2);
    AppendCp1251AsUtf8(out, text);
    return out;
}

Cp1251Text Utf8ToCp1251(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        int len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
        char32_t cp = len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        // Tested before the loop reads s[i + k], so a sequence cut off by the end of the input is
        // rejected without reading beyond it.
        bool ok = len != 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms and surrogates are malformed too.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (!ok) {
            out.push_back('?');
            // Steps over one byte only, so a good character after a broken lead byte survives:
            // 0xD0 0x41 gives "?A".
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(CodePointToCp1251(cp)));
        i += len;
    }
    return Cp1251Text(std::move(out));
}

QString Cp1251ToQString(Cp1251View text) {
    // Each byte becomes exactly one UTF-16 unit, so the size is final and the loop fills the
    // uninitialized buffer completely.
    QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar* d = out.data();
    for (char c : text.bytes()) *d++ = QChar(static_cast<char16_t>(Cp1251ToCodePoint(static_cast<unsigned char>(c))));
    return out;
}

Cp1251Text QStringToCp1251(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t u = text[i].unicode();
        // A surrogate pair is one character that Windows-1251 lacks.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) ++i;
        // After a pair, `u` still holds the high half while `i` is on the low one, so the pair
        // yields a single "?"; a lone surrogate yields one as well.
        out.push_back(static_cast<char>(QChar::isSurrogate(u) ? '?' : CodePointToCp1251(u)));
    }
    return Cp1251Text(std::move(out));
}

}  // namespace telvar::text

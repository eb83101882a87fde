/*
 * Checks the Windows-1251 conversions in both directions, through UTF-8 strings and through
 * QString, with known text, a round trip of all 256 byte values, and input that has no
 * Windows-1251 form.
 */
#include "platform/text/cp1251.h"

#include <QString>
#include <gtest/gtest.h>

using namespace telvar;

using namespace telvar::text;

TEST(Cp1251, CyrillicAndAsciiToUtf8) {
    // "Пуск 1" in Windows-1251.
    EXPECT_EQ(Cp1251ToUtf8(Cp1251View("\xCF\xF3\xF1\xEA 1")), "Пуск 1");
    EXPECT_EQ(Cp1251ToUtf8(Cp1251View("\xA8\xB8\xB9")), "Ёё№");
    // The explicit length 3 keeps the zero byte; built from the bare literal, either string would
    // end after "a".
    EXPECT_EQ(Cp1251ToUtf8(Cp1251View(std::string_view("a\0b", 3))), std::string("a\0b", 3));
}

TEST(Cp1251, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(Cp1251View(all))).bytes(), all);
    EXPECT_EQ(QStringToCp1251(Cp1251ToQString(Cp1251View(all))).bytes(), all);
    // The one unassigned byte keeps its own code point.
    EXPECT_EQ(Cp1251ToCodePoint(0x98), U'\u0098');
}

TEST(Cp1251, MissingCharactersAndMalformedUtf8BecomeQuestionMarks) {
    // A valid character without a Windows-1251 byte gives one question mark, whatever its UTF-8
    // length; malformed input gives one for each bad byte, so the overlong pair gives two.
    struct Case {
        const char* utf8;
        const char* cp1251;
    } cases[] = {
        {"日本", "??"},            // not in Windows-1251
        {"\xF0\x9F\x98\x80", "?"},  // outside the BMP
        {"\xD0", "?"},              // cut sequence
        {"\xC0\xAF", "??"},         // overlong
        {"\xED\xA0\x80", "???"},    // surrogate
        {"x\xFFy", "x?y"},
        {"Я€", "\xDF\x88"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToCp1251(c.utf8).bytes(), c.cp1251) << c.utf8;
    EXPECT_EQ(QStringToCp1251(QString::fromUtf8("Я日😀")).bytes(), "\xDF??");
}

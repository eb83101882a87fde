#include "signals/csv_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace telvar::signal_list;

namespace {

struct FieldCase {
    std::string line;
    int n;
    std::string field;
};

// Test names show the case readably: printable ASCII as it is, other bytes as \xNN.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << "field " << c.n << " of \"";
    for (unsigned char ch : c.line) {
        if (ch >= 0x20 && ch < 0x7F) {
            *os << static_cast<char>(ch);
        } else {
            static const char* hex = "0123456789ABCDEF";
            *os << "\\x" << hex[ch >> 4] << hex[ch & 15];
        }
    }
    *os << '"';
}

class GetCsvFieldCases : public ::testing::TestWithParam<FieldCase> {};

TEST_P(GetCsvFieldCases, GivesTheField) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(GetCsvField(c.line, c.n), c.field) << "line \"" << c.line << "\", field " << c.n;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, GetCsvFieldCases,
    ::testing::Values(
        // Leading blanks go, the blank at the end stays; a final ';' gives an empty last field.
        FieldCase{" 12; Pump motor 1 ;1;", 1, "12"}, FieldCase{" 12; Pump motor 1 ;1;", 2, "Pump motor 1 "},
        FieldCase{" 12; Pump motor 1 ;1;", 3, "1"}, FieldCase{" 12; Pump motor 1 ;1;", 4, ""},
        FieldCase{" 12; Pump motor 1 ;1;", 5, "0"},
        FieldCase{"a;;b", 1, "a"}, FieldCase{"a;;b", 2, ""}, FieldCase{"a;;b", 3, "b"}, FieldCase{"a;;b", 4, "0"},
        // N of 1 or less is field 1.
        FieldCase{"x;y", 0, "x"}, FieldCase{"x;y", -5, "x"}, FieldCase{"x;y", INT32_MIN, "x"},
        FieldCase{"x;y", INT32_MAX, "0"},
        // The empty line has one empty field.
        FieldCase{"", 1, ""}, FieldCase{"", 2, "0"}, FieldCase{"   ", 1, ""},
        // Only char 32 is a blank: tabs stay, at the start too.
        FieldCase{"\tA;\t B", 1, "\tA"}, FieldCase{"\tA;\t B", 2, "\t B"}, FieldCase{" \t a", 1, "\t a"},
        // Blanks after a separator are dropped, also when only blanks follow it.
        FieldCase{"a;   ", 2, ""}, FieldCase{"a;   ;b", 3, "b"},
        // No quoting: quotes stay and a ';' inside them separates.
        FieldCase{"\"a;b\";c", 1, "\"a"}, FieldCase{"\"a;b\";c", 2, "b\""},
        // Bytes are bytes: Windows-1251 letters and control bytes pass through.
        FieldCase{"\xCD\xE0\xF1\xEE\xF1 1;\x01\xFF", 1, "\xCD\xE0\xF1\xEE\xF1 1"},
        FieldCase{"\xCD\xE0\xF1\xEE\xF1 1;\x01\xFF", 2, "\x01\xFF"},
        FieldCase{std::string("a\0b;c", 5), 1, std::string("a\0b", 3)}));

TEST(SplitCsvFields, AgreesWithGetCsvField) {
    const std::vector<std::string> lines = {
        "", ";", ";;;;;;;;;;;;", " 12; Pump motor 1 ;1;", "a;;b", "  ; ;  ;\t;", "1;2;3;4;5;6;7;8;9;10;11;12",
        "no separator at all", "   lead", "x; ; ; ;",
    };
    for (const std::string& line : lines) {
        std::string_view out[10];
        size_t have = SplitCsvFields(line, out, 10);
        for (int n = 1; n <= 10; ++n) {
            std::string expected = GetCsvField(line, n);
            std::string got = static_cast<size_t>(n) <= have ? std::string(out[n - 1]) : "0";
            EXPECT_EQ(got, expected) << "line \"" << line << "\", field " << n;
        }
    }
}

TEST(SplitCsvFields, StopsAtTheCountAndKeepsTheTenthFieldUpToItsSeparator) {
    std::string_view out[3];
    EXPECT_EQ(SplitCsvFields("a;b;c;d;e", out, 3), 3u);
    EXPECT_EQ(out[2], "c");
    EXPECT_EQ(SplitCsvFields("a;b", out, 0), 0u);
}

}  // namespace

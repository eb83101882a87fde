// Which rows the passes select, which optional attributes a status carries,
// the line counts and the number fields, on documents built in memory.

#include "config/reception_config.h"
#include "config/retransmission_config.h"
#include "config_test_util.h"

#include <climits>

using namespace telvar;
using namespace telvar::signal_list;
using namespace telvar::config;

using namespace config_test;

namespace {

// Also checks the document's own lineCount() against the split, so each test that goes through
// here covers the count as well. A last line without CR LF still counts as one line; it only gains
// the "<no CR LF>" mark.
std::vector<std::string> DocLines(const config::Document& d) {
    auto lines = Lines(std::string(d.bytes()));
    EXPECT_EQ(lines.size(), d.lineCount());
    return lines;
}

// The entry lines of `element` (lines "<element ..."), in order; with
// `group` > 0 only those inside the group-th `groupElement`.
std::vector<std::string> Entries(const std::vector<std::string>& lines, const std::string& element,
                                 const std::string& groupElement = {}, int group = 0) {
    std::vector<std::string> found;
    int seen = 0;
    // Without a group the whole document is searched, and the two group tests in the loop stay
    // off.
    bool inside = group == 0;
    for (const std::string& l : lines) {
        // Matching ignores the indentation, but the line is stored with it, so callers can compare
        // the exact text. The document must have no blank line: for one, find_first_not_of gives
        // npos and substr throws.
        const std::string t = l.substr(l.find_first_not_of(' '));
        // For group 2 the first opening line makes seen 1 and leaves inside false; the second
        // makes it 2 and opens the group. A third would close it again.
        if (group > 0 && t.rfind("<" + groupElement + " ", 0) == 0) inside = ++seen == group;
        if (group > 0 && t == "</" + groupElement + ">") inside = false;
        // The blank after the name ends it, so "STATUS" does not take "STATUSES" lines and
        // "iec101PrimSt" does not take "iec101PrimStb".
        if (inside && t.rfind("<" + element + " ", 0) == 0) found.push_back(l);
    }
    return found;
}

// Numbers of entries per pass. The defaulted comparison lets EXPECT_EQ check all four at once.
struct Selected {
    int single, doublePoint, measurement, command;
    bool operator==(const Selected&) const = default;
};

// What one table selects, counted in both reception documents.
Selected ReceptionSelection(const SignalTable& t) {
    // Both documents are built from the same table, so their counts can be held against each other
    // below. The channel and remote unit are arbitrary here, as they select nothing.
    const auto tms = DocLines(config::BuildReceptionTms(t, 1, 63));
    const auto hw = DocLines(config::BuildReceptionHw(t, 1, 63));
    // Single and double statuses share the element STATUS and differ only in which STATUSES group
    // holds them, hence the group numbers. This document's commands are not counted, so that field
    // is set to -1 and not compared.
    Selected inTms{int(Entries(tms, "STATUS", "STATUSES", 1).size()), int(Entries(tms, "STATUS", "STATUSES", 2).size()),
                   int(Entries(tms, "ANALOG").size()), -1};
    Selected inHw{int(Entries(hw, "iec101PrimSt").size()), int(Entries(hw, "iec101PrimStb").size()),
                  int(Entries(hw, "iec101PrimAnf").size()), int(Entries(hw, "iec101PrimTc").size())};
    EXPECT_EQ(inTms.single, inHw.single);
    EXPECT_EQ(inTms.doublePoint, inHw.doublePoint);
    EXPECT_EQ(inTms.measurement, inHw.measurement);
    // The fixed part is 16 lines here and 25 in the other document, and each entry adds one. A row
    // with "7", "1", "1" in columns 3, 4 and 5 gives 16 + 2 = 18 lines here and 25 + 3 = 28 there,
    // the command being the extra one.
    EXPECT_EQ(tms.size(), 16u + inHw.single + inHw.doublePoint + inHw.measurement);
    EXPECT_EQ(hw.size(), 25u + inHw.single + inHw.doublePoint + inHw.measurement + inHw.command);
    return inHw;
}

// Cells not named stay empty. Column numbers must be 0 to 9, since the array index is not checked.
Row With(std::initializer_list<std::pair<int, std::string>> cells) {
    Row r;
    for (const auto& [c, v] : cells) r[static_cast<size_t>(c)] = v;
    return r;
}

// Columns 4 and 5 select only on the exact text, so a blank, a leading zero or "1.0" selects
// nothing. Column 3 works the other way: whatever is not empty makes a command, even "0" or a
// single blank. Columns 8 and 9 select nothing in the reception documents.
TEST(ReceptionTemplate, MarkersCompareTheWholeCell) {
    struct Case {
        int column;
        std::string cell;
        Selected expected;
    } cases[] = {
        {4, "1", {1, 0, 0, 0}},   {4, "2", {0, 1, 0, 0}},   {4, " 1", {0, 0, 0, 0}}, {4, "1 ", {0, 0, 0, 0}},
        {4, "01", {0, 0, 0, 0}},  {4, "1.0", {0, 0, 0, 0}}, {4, "3", {0, 0, 0, 0}},  {4, "", {0, 0, 0, 0}},
        {4, " 2", {0, 0, 0, 0}},  {5, "1", {0, 0, 1, 0}},   {5, " 1", {0, 0, 0, 0}}, {5, "1 ", {0, 0, 0, 0}},
        {5, "01", {0, 0, 0, 0}},  {5, "2", {0, 0, 0, 0}},   {3, "", {0, 0, 0, 0}},   {3, "0", {0, 0, 0, 1}},
        {3, " ", {0, 0, 0, 1}},   {3, "7", {0, 0, 0, 1}},   {8, "1", {0, 0, 0, 0}},  {9, "1", {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReceptionSelection(MakeTable({With({{c.column, c.cell}})})), c.expected)
            << "column " << c.column << " = \"" << c.cell << "\"";
}

// The passes are independent: one row can appear once in each of them. The command takes its
// address from column 3, not from column 2 as the other entries do, and its point from column 0.
TEST(ReceptionTemplate, OneRowCanBeStatusMeasurementAndCommand) {
    const SignalTable t = MakeTable({With({{0, "5"}, {1, "N"}, {2, "100"}, {3, "7"}, {4, "1"}, {5, "1"}})});
    EXPECT_EQ(ReceptionSelection(t), (Selected{1, 0, 1, 1}));
    const auto hw = DocLines(config::BuildReceptionHw(t, 1, 63));
    EXPECT_EQ(Entries(hw, "iec101PrimTc").at(0),
              R"(        <iec101PrimTc g:cht="26.08.2015 15:30:35" g:chu="TMSERVER1\TM" iec101PVTcAddr="7" )"
              R"(iec101PVTcTmsChn="1" iec101PVTcTmsRtu="63" iec101PVTcTmsPt="5"/>)");
}

// Row 0 would select every pass and group if it were read.
const Row kEverything = {"1", "name", "2", "3", "1", "1", "c", "", "1", "1"};

TEST(ConfigTemplates, NothingSelectedGivesTheBareTemplates) {
    // Each selecting cell just misses: column 3 is empty, column 4 is neither "1" nor "2", and
    // columns 5, 8 and 9 hold "0".
    const Row nothing = {"1", "name", "2", "", "3", "0", "c", "", "0", "0"};
    const SignalTable tables[] = {
        MakeTable({}, kEverything),                    // no data rows
        MakeTable({nothing, {}, nothing}, kEverything),  // data rows that select nothing
    };
    for (const SignalTable& t : tables) {
        EXPECT_EQ(ReceptionSelection(t), (Selected{0, 0, 0, 0}));
        EXPECT_EQ(config::BuildReceptionTms(t, 1, 63).lineCount(), 16u);
        EXPECT_EQ(config::BuildReceptionHw(t, 1, 63).lineCount(), 25u);
        EXPECT_EQ(config::BuildRetransmissionHw(t).lineCount(), 21u);
    }
}

TEST(ConfigTemplates, RowZeroIsNeverWritten) {
    SignalTable t = MakeTable({}, kEverything);
    t.setRowCount(1);  // row 0 is now an ordinary row, and the only one
    // Without this the test would only show that a fixed header is skipped; the rule is that row 0
    // is skipped by its index.
    ASSERT_FALSE(t.headerFixed());
    EXPECT_EQ(config::BuildReceptionTms(t, 1, 63).lineCount(), 16u);
    EXPECT_EQ(config::BuildReceptionHw(t, 1, 63).lineCount(), 25u);
    EXPECT_EQ(config::BuildRetransmissionHw(t).lineCount(), 21u);
    // The search is case-sensitive, so attribute names such as RTUName do not match; only the text
    // of row 0 would.
    EXPECT_EQ(std::string(config::BuildReceptionTms(t, 1, 63).bytes()).find("name"), std::string::npos);
}

TEST(ConfigTemplates, EverySelectedRowAddsOneLinePerGroup) {
    // Rows 1..40 with every combination of the selecting cells.
    std::vector<Row> rows;
    Selected expected{0, 0, 0, 0};
    int status = 0, measurement = 0;
    // The last kind is a near miss that must not be counted, like the "01" given to column 9
    // below.
    const char* kinds[] = {"1", "2", "", "1 "};
    // The cells repeat with different periods, so the passes overlap in changing ways. Over 40
    // rows this gives 10 single, 10 double, 14 measurements and 24 commands, and for
    // retransmission 20 statuses and 18 measurements, that is 21 + 20 + 18 = 59 lines.
    for (int i = 0; i < 40; ++i) {
        Row r;
        r[0] = std::to_string(i);
        r[4] = kinds[i % 4];
        r[5] = i % 3 == 0 ? "1" : "0";
        r[3] = i % 5 < 2 ? "" : std::to_string(i);
        r[8] = i % 2 ? "1" : "";
        r[9] = i % 7 < 3 ? "1" : "01";
        // The expected counts come from the cells just set, not from the index formulas, so
        // changing a pattern above needs no change here.
        expected.single += r[4] == "1";
        expected.doublePoint += r[4] == "2";
        expected.measurement += r[5] == "1";
        expected.command += !r[3].empty();
        status += r[8] == "1";
        measurement += r[9] == "1";
        rows.push_back(r);
    }
    const SignalTable t = MakeTable(rows, kEverything);
    EXPECT_EQ(ReceptionSelection(t), expected);
    const auto hw = DocLines(config::BuildRetransmissionHw(t));
    EXPECT_EQ(hw.size(), 21u + status + measurement);
    EXPECT_EQ(Entries(hw, "iec101SecSt").size(), size_t(status));
    EXPECT_EQ(Entries(hw, "iec101SecAnf").size(), size_t(measurement));
}

TEST(ReceptionTemplate, OptionalStatusAttributes) {
    // The raw strings use the delimiter ~ because the values themselves contain a parenthesis
    // followed by a quote, which would end a plain raw string. The class is written for any text
    // that is not empty, even a blank, while the other two need exactly "1". The order is fixed:
    // invert, class, retro.
    struct Case {
        std::string statusClass, invert, retro, tail;
    } cases[] = {
        {"", "", "", R"~(StatusName="N"/>)~"},
        {"K", "1", "1", R"~(StatusName="N" StatusInvert="+ (да)" StatusClass="K" StatusRetro="-  (нет)"/>)~"},
        {"0", "", "", R"~(StatusName="N" StatusClass="0"/>)~"},
        {"", "1", "", R"~(StatusName="N" StatusInvert="+ (да)"/>)~"},
        {"", "", "1", R"~(StatusName="N" StatusRetro="-  (нет)"/>)~"},
        {" ", "1 ", "01", R"~(StatusName="N" StatusClass=" "/>)~"},
        {"Класс", " 1", "1", R"~(StatusName="N" StatusClass="Класс" StatusRetro="-  (нет)"/>)~"},
    };
    for (const char* kind : {"1", "2"}) {
        for (const Case& c : cases) {
            const SignalTable t =
                MakeTable({With({{0, "5"}, {1, "N"}, {4, kind}, {6, c.statusClass}, {8, c.invert}, {9, c.retro}})});
            const auto entries = Entries(DocLines(config::BuildReceptionTms(t, 1, 63)), "STATUS");
            // Must be fatal, since the next check indexes the first entry.
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0], R"(   <STATUS g:cht="26.08.2015 13:23:08" g:chu="TMSERVER1\1" StatusPoint="5" )" + c.tail)
                << "kind " << kind << ", class \"" << c.statusClass << "\"";
        }
    }
}

TEST(ReceptionTemplate, NumberFields) {
    struct Case {
        int channel, remoteUnit;
        std::string channelText, remoteUnitText;
    } cases[] = {
        {1, 63, "1", "63"},
        {0, 0, "0", "0"},  // a field text that spells no integer reads as 0
        {-1, -63, "-1", "-63"},
        {INT_MIN, INT_MAX, "-2147483648", "2147483647"},
    };
    // Row 1 is a single status, a measurement and a command, and row 2 a double status, so each of
    // the four address map kinds has exactly one entry to look at.
    const SignalTable t = MakeTable({{"5", "N", "100", "7", "1", "1", "", "", "", ""},
                                     {"6", "N", "101", "", "2", "", "", "", "", ""}});
    for (const Case& c : cases) {
        const std::string tms(config::BuildReceptionTms(t, c.channel, c.remoteUnit).bytes());
        const std::string hw(config::BuildReceptionHw(t, c.channel, c.remoteUnit).bytes());
        // The quotes on both sides pin the whole value; "1" could otherwise be found inside "11".
        EXPECT_NE(tms.find("ChannelNum=\"" + c.channelText + "\">"), std::string::npos) << tms;
        EXPECT_NE(tms.find("RTUNum=\"" + c.remoteUnitText + "\" RTUName"), std::string::npos) << tms;
        // One channel and one remote unit attribute per address map entry, all the same.
        for (const std::string kind : {"St", "Stb", "Anf", "Tc"}) {
            EXPECT_NE(hw.find("iec101PV" + kind + "TmsChn=\"" + c.channelText + "\" iec101PV" + kind + "TmsRtu=\"" +
                              c.remoteUnitText + "\""),
                      std::string::npos)
                << kind << "\n" << hw;
        }
    }
}

TEST(ReceptionTemplate, ValuesAreEscapedAndConverted) {
    // The apostrophe stays as it is, a tab becomes a character reference, and other control
    // characters, which XML 1.0 cannot hold, become U+FFFD. Cyrillic text goes into the cell as
    // Windows-1251 and must come out as UTF-8.
    struct Case {
        std::string cell, written;
    } cases[] = {
        {"a>b>c", "a&gt;b&gt;c"},
        {"&<\"'", "&amp;&lt;&quot;'"},
        {"Пуск 1", "Пуск 1"},
        {"a\tb", "a&#9;b"},
        {std::string("a\x01\x1f", 3), "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"plain ASCII 123", "plain ASCII 123"},
    };
    for (const Case& c : cases) {
        // The same cell as point number, name, address and command address.
        const SignalTable t = MakeTable({With({{0, c.cell}, {1, c.cell}, {2, c.cell}, {3, c.cell}, {4, "1"}, {5, "1"}})});
        const auto tms = DocLines(config::BuildReceptionTms(t, 1, 63));
        const auto hw = DocLines(config::BuildReceptionHw(t, 1, 63));
        const std::string v = c.written;
        // Columns 6, 8 and 9 are empty here, so StatusName is the last attribute and the closing
        // "/>" can be part of the search.
        EXPECT_NE(Entries(tms, "STATUS").at(0).find(" StatusPoint=\"" + v + "\" StatusName=\"" + v + "\"/>"),
                  std::string::npos) << c.cell;
        EXPECT_NE(Entries(tms, "ANALOG").at(0).find(" AnalogPoint=\"" + v + "\" AnalogName=\"" + v + "\"/>"),
                  std::string::npos) << c.cell;
        EXPECT_NE(Entries(hw, "iec101PrimSt").at(0).find(" iec101PVStAddr=\"" + v + "\""), std::string::npos);
        EXPECT_NE(Entries(hw, "iec101PrimTc").at(0).find(" iec101PVTcAddr=\"" + v + "\""), std::string::npos);
        EXPECT_NE(Entries(hw, "iec101PrimTc").at(0).find(" iec101PVTcTmsPt=\"" + v + "\"/>"), std::string::npos);
    }
}

TEST(RetransmissionTemplate, GroupsFollowTheTableOrder) {
    // Column 8 selects statuses and column 9 measurements, both only on exactly "1". Row 3
    // therefore appears in both groups, and rows 4 and 5 in neither.
    const SignalTable t = MakeTable({
        {"1", "", "10", "", "101", "", "", "A1", "1", ""},
        {"2", "", "20", "", "102", "", "", "A2", "", "1"},
        {"3", "", "30", "", "103", "", "", "A3", "1", "1"},
        {"4", "", "40", "", "104", "", "", "A4", "1 ", "01"},
        {"5", "", "50", "", "105", "", "", "A5", "2", ""},
        {"6", "", "60", "", "106", "", "", "A6", "1", "0"},  // a line of nine fields: column 9 reads "0"
    });
    const auto hw = DocLines(config::BuildRetransmissionHw(t));
    auto addresses = [](const std::vector<std::string>& entries, const std::string& attribute) {
        std::vector<std::string> got;
        for (const std::string& e : entries) {
            // Skips the name and the two characters that open the value: for iec101SVStAddr, 14 +
            // 2 = 16 past the match.
            const size_t at = e.find(attribute + "=\"") + attribute.size() + 2;
            got.push_back(e.substr(at, e.find('"', at) - at));
        }
        return got;
    };
    EXPECT_EQ(addresses(Entries(hw, "iec101SecSt"), "iec101SVStAddr"), (std::vector<std::string>{"A1", "A3", "A6"}));
    EXPECT_EQ(addresses(Entries(hw, "iec101SecAnf"), "iec101SVAnfAddr"), (std::vector<std::string>{"A2", "A3"}));
    // Unlike reception, channel, remote unit and point come from the row itself, from columns 0, 2
    // and 4; the address is column 7.
    EXPECT_EQ(Entries(hw, "iec101SecSt").at(0),
              R"(        <iec101SecSt g:cht="27.08.2015 11:23:52" g:chu="TMSERVER2\11" iec101SVStAddr="A1" )"
              R"(iec101SVStTmsChn="1" iec101SVStTmsRtu="10" iec101SVStTmsPt="101"/>)");
}

}  // namespace

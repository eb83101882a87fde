// The Calc reports on a recording stand-in for the office: exact cells,
// call order and call counts, cheaply. The same layouts are checked on the
// real office in calc_reports_office_test.cpp.

#include "export/calc_reports.h"

#include "export/text_to_number.h"
#include "export/uOpenOffice.h"
#include "fake_office.h"
#include "platform/text/cp1251.h"
#include "signals/signal_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace telvar;
using namespace telvar::text;
using namespace telvar::signal_list;
using namespace telvar::reports;

namespace {

using telvar::office::CallKind;
using telvar::office::Variant;
using telvar_test::Call;

// Which field counts depends on kind: value for Value, text for String and Formula. The unused one
// keeps its default, so cells are compared through Show, which reads only the field that counts.
struct CellContent {
    enum Kind { Value, String, Formula } kind;
    double value = 0;
    std::string text;  // UTF-8
};

// Corners are 0-based and both inclusive, so "A1:B2" becomes {0, 0, 1, 1}. The defaulted
// comparison lets a whole box be checked in one EXPECT_EQ.
struct Box {
    int left, top, right, bottom;
    friend bool operator==(const Box&, const Box&) = default;
};

// One assignment of a range's TableBorder. If several lines were marked valid, line would hold the
// last one checked, so it means something only together with validFlags == 1.
struct BorderStep {
    Box box;
    std::string line;  // "LeftLine", "VerticalLine" ...: the one marked valid
    // Each of these stays -1 when the matching property was not put on the line.
    int color, inner, outer, distance;
    int validFlags;    // how many Is...Valid flags were True
    int flagsWritten;  // how many Is...Valid flags were written
};

// What the reports left in a document.
struct Document {
    // Stays -1 until a SetActiveSheet call is read, which keeps "not activated" apart from sheet
    // 0.
    int activeSheet = -1;
    // Holds the last content of each cell, while writes holds every write. Equal sizes of the two
    // therefore prove that no cell was written twice.
    std::map<std::pair<int, int>, CellContent> cells;  // (col, row) of sheet 0
    std::vector<std::pair<std::pair<int, int>, CellContent>> writes;  // in order
    std::vector<std::pair<Box, int>> justify;
    std::vector<BorderStep> borders;
    std::vector<std::pair<int, int>> freezes;
    bool headerOn = false;
    std::vector<std::string> headerSteps;  // "SetString Page ", "CollapseToEnd", "PageNumber 4" ...
};

// Changes ASCII letters only, so the bytes of UTF-8 text pass through intact. Members are stored
// and looked up in this form, which makes the spelling used by the wrapper irrelevant.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Starts with one empty part, so back() is valid from the first character. "doc1.sheet0.C6" gives
// three parts and an empty path gives one empty part.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts{""};
    for (char c : path)
        if (c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    return parts;
}

// A cell of the fake office named as in "C6", 0-based.
std::pair<int, int> CellAt(const std::string& name) {
    // The letters are read as a base 26 number with A as 1, then shifted to start at 0: "Z" gives
    // 25 and "AA" gives 1 * 26 + 1 - 1 = 26. Digits must follow the letters, as std::stoi throws
    // without them.
    size_t i = 0;
    int col = 0;
    while (i < name.size() && name[i] >= 'A' && name[i] <= 'Z') col = col * 26 + (name[i++] - 'A' + 1);
    return {col - 1, std::stoi(name.substr(i)) - 1};
}

Box BoxAt(const std::string& range) {  // "A1:B2"
    const size_t colon = range.find(':');
    const auto [left, top] = CellAt(range.substr(0, colon));
    const auto [right, bottom] = CellAt(range.substr(colon + 1));
    return Box{left, top, right, bottom};
}

// Reads the documents back from the calls that reached the fake office. A
// value the office would refuse (a cell set to anything but a number or a
// text, an index that is no integer) fails the test.
class Documents {
public:
    // The calls are replayed in the order they were made. That order matters: a border or a page
    // field is described by the properties put before it was used, so puts_ must hold the state of
    // that moment.
    explicit Documents(const std::vector<Call>& calls) {
        for (const Call& c : calls) read(c);
    }
    std::vector<Document> documents;

private:
    std::map<std::string, size_t> index_;                         // by path
    // A later put on the same member replaces the earlier one. Objects are known by their path, so
    // a struct passed as an argument can be looked up here by the text of that argument.
    std::map<std::string, std::map<std::string, Variant>> puts_;  // by path, then lower-case member
    std::map<std::string, std::string> cursors_;                  // of the header: the text each was made by

    // The part before the first dot names the document. Returns null for objects that belong to
    // none. The pointer goes into a vector, so it holds only until the next document is added;
    // each read looks it up again.
    Document* documentOf(const std::string& path) {
        auto it = index_.find(path.substr(0, path.find('.')));
        return it == index_.end() ? nullptr : &documents[it->second];
    }

    // Adds a failure without stopping the test and hands the result back, so that the caller can
    // skip recording the refused call.
    static bool Accepted(bool ok, const Call& c) {
        if (!ok) ADD_FAILURE() << "the office refuses " << c.line;
        return ok;
    }
    // Looks at the first n arguments only: too few fail, extra ones are ignored. Callers can use
    // toInt on those n once this returns true.
    static bool Ints(const Call& c, size_t n) {
        bool ok = c.args.size() >= n;
        for (size_t i = 0; ok && i < n; ++i) ok = c.args[i].type() == Variant::Type::Int;
        return Accepted(ok, c);
    }

    void read(const Call& c) {
        if (c.is("LoadComponentFromURL")) {
            // The index is taken before the element is added, so it is the position the new
            // document gets. From here on, calls whose path starts with this result belong to it.
            index_[c.result] = documents.size();
            documents.emplace_back();
            return;
        }
        // A property set through XPropertySet is put like any other.
        if (c.kind == CallKind::Put)
            puts_[c.object][Lower(c.member)] = c.args.back();
        else if (c.is("SetPropertyValue") && c.args.size() == 2)
            puts_[c.object][Lower(c.args[0].toString())] = c.args[1];

        // Calls on a header cursor are dealt with first and go no further. The pointer from
        // documentOf is not null here, because readHeader registers a cursor only for a text
        // inside a known document.
        if (auto cursor = cursors_.find(c.object); cursor != cursors_.end()) {
            Document& d = *documentOf(cursor->second);
            if (c.is("SetString")) d.headerSteps.push_back("SetString " + c.args.at(0).toString());
            if (c.is("CollapseToEnd")) d.headerSteps.push_back("CollapseToEnd");
            return;
        }
        // Calls on objects outside the documents end here. Their puts have already been kept
        // above, where border() can find them.
        Document* d = documentOf(c.object);
        if (!d) return;
        const std::vector<std::string> parts = Split(c.object);  // "doc1", "sheet0", "A1:B2" ...
        // The range test has to come before the cell test: both paths have three parts, and CellAt
        // would quietly read "A1:B2" as A1, since std::stoi stops at the colon. Ranges are read on
        // any sheet, cells on sheet 0 only.
        if (parts.size() == 2 && parts[1] == "controller")
            readController(*d, c);
        else if (parts.size() == 3 && parts[1].starts_with("sheet") && parts[2].find(':') != std::string::npos)
            readRange(*d, BoxAt(parts[2]), c);
        else if (parts.size() == 3 && parts[1] == "sheet0")
            readCell(*d, CellAt(parts[2]), c);
        else if (parts.size() == 2 && parts[1] == "style0" && c.kind == CallKind::Put && c.is("HeaderIsOn"))
            d->headerOn = c.args[0].toBool();
        else if (c.object.ends_with(".style0.RightPageHeaderContent.CenterText"))
            readHeader(*d, c);
    }

    void readController(Document& d, const Call& c) {
        if (c.is("SetActiveSheet")) {
            // The argument is the sheet object itself, whose text is its path, as in
            // "doc1.sheet0". The number after "sheet" becomes the active index.
            const std::vector<std::string> sheet = Split(c.args.empty() ? "" : c.args[0].toString());
            if (Accepted(sheet.size() == 2 && sheet[1].starts_with("sheet"), c))
                d.activeSheet = std::stoi(sheet[1].substr(5));
        }
        if (c.is("FreezeAtPosition") && Ints(c, 2)) d.freezes.emplace_back(c.args[0].toInt(), c.args[1].toInt());
    }

    void readRange(Document& d, const Box& box, const Call& c) {
        // Only puts are results of the report; fetching one of these properties changes nothing.
        if (c.kind != CallKind::Put) return;
        if (c.is("HoriJustify") && Ints(c, 1)) d.justify.emplace_back(box, c.args[0].toInt());
        // The argument's text is the path of the border struct. It is resolved at once, because
        // puts made later on that path would change what puts_ says about it.
        if (c.is("TableBorder")) d.borders.push_back(border(box, c.args[0].toString()));
    }

    void readCell(Document& d, std::pair<int, int> at, const Call& c) {
        if (c.kind != CallKind::Method) return;
        CellContent content{CellContent::Value, 0, {}};
        if (c.is("SetValue")) {
            // An integer argument is refused as well: the value must arrive as a double. A refused
            // write leaves no trace in cells or writes, so later checks see the cell as untouched.
            if (!Accepted(c.args.size() == 1 && c.args[0].type() == Variant::Type::Double, c)) return;
            content.value = c.args[0].toDouble();
        } else if (c.is("SetString") || c.is("SetFormula")) {
            if (!Accepted(c.args.size() == 1 && c.args[0].type() == Variant::Type::String, c)) return;
            content.kind = c.is("SetString") ? CellContent::String : CellContent::Formula;
            content.text = c.args[0].toString();
        } else {
            return;
        }
        d.cells[at] = content;
        d.writes.push_back({at, content});
    }

    void readHeader(Document& d, const Call& c) {
        // The call's result is the path of the new cursor. Remembering it sends the cursor's later
        // calls to the branch in read that collects the header texts.
        if (c.is("CreateTextCursor")) cursors_[c.result] = c.object;
        if (!c.is("InsertTextContent") || c.args.size() != 3) return;
        // The field's type is cut out from between the dot and the '#': here the dot is at 4 and
        // the '#' at 15, which leaves the 10 characters of "PageNumber". The number after it in
        // the step is the NumberingType put before the insertion, or "-" if there was none.
        const std::string field = c.args[1].toString();  // "doc1.PageNumber#8"
        const size_t dot = field.find('.');
        const auto& properties = puts_[field];
        const auto numbering = properties.find("numberingtype");
        d.headerSteps.push_back(field.substr(dot + 1, field.find('#') - dot - 1) + " " +
                                (numbering == properties.end() ? "-" : numbering->second.toString()));
    }

    BorderStep border(const Box& box, const std::string& tableBorder) {
        // The -1 values and zero counts stand if the path has no puts at all, so an empty border
        // cannot pass for a real one.
        BorderStep step{box, "", -1, -1, -1, -1, 0, 0};
        const auto& border = puts_[tableBorder];
        for (const char* line : {"LeftLine", "RightLine", "TopLine", "BottomLine", "HorizontalLine", "VerticalLine"}) {
            auto flag = border.find(Lower(std::string("Is") + line + "Valid"));
            // A flag put as False is skipped here but still counted in flagsWritten below.
            if (flag == border.end() || !flag->second.toBool()) continue;
            ++step.validFlags;
            step.line = line;
            auto l = border.find(Lower(line));
            if (l == border.end()) continue;
            // The line is an object of its own, so its colour and widths are found under a second
            // path. The keys asked for are in lower case, the form in which read stores them.
            const auto& lp = puts_[l->second.toString()];
            auto get = [&](const char* k) { return lp.count(k) ? lp.at(k).toInt() : -1; };
            step.color = get("color");
            step.inner = get("innerlinewidth");
            step.outer = get("outerlinewidth");
            step.distance = get("linedistance");
        }
        // With all flags written this counts seven: the six lines and the distance. A distance
        // flag set to True also raises validFlags, so one valid line together with a valid
        // distance gives 2 and fails the grid check.
        for (const auto& [k, v] : border)
            if (k.starts_with("is") && k.ends_with("valid")) {
                ++step.flagsWritten;
                if (k == "isdistancevalid" && v.toBool()) ++step.validFlags;
            }
        return step;
    }
};

// The line the wrapper makes of the reports' OOBorderLine(0, 0, 20, 10).
BorderStep reference;

const std::string kNoOffice = "Ошибка при соединении с Open Office. У Вас нет Open Office";

class CalcReports : public ::testing::Test {
protected:
    void SetUp() override {
        SetCalcReportMessageHook([this](Cp1251View text) { messages.push_back(Cp1251ToUtf8(text)); });
        // This office is local to SetUp, so the fixture's own office has not been connected when a
        // test starts.
        TOpenOffice o;
        o.Connect(true);
        o.OpenDocument(Cp1251View(""), 0, ooSpreadsheet);
        o.GetSheets().GetSheet(0).GetRange(0, 0, 1, 1).GetBorders().SetLeftLine(OOBorderLine(0, 0, 20, 10));
        reference = documents().at(0).borders.at(0);
        // Drops the calls made for the reference, so that documents() in a test starts with the
        // test's own first document.
        fake.take();
    }
    // The hook holds a pointer to this fixture and must be gone before the fixture is destroyed.
    void TearDown() override { SetCalcReportMessageHook(nullptr); }

    // Reads all calls since the last take() again on every use and returns copies. A document kept
    // from an earlier call therefore does not change when a later report runs.
    std::vector<Document> documents() const { return Documents(fake.calls).documents; }

    // Declared before office, so it is constructed first and destroyed last: the office objects
    // live entirely within the life of the fake.
    telvar_test::FakeOffice fake;
    TOpenOffice office;
    std::vector<std::string> messages;  // UTF-8
};

// A table of R rows whose cell (c, r) is text(c, r), given in UTF-8.
SignalTable MakeTable(int rows, const std::function<std::string(int, int)>& text) {
    SignalTable t;
    t.setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < SignalTable::colCount(); ++c) {
            std::string s = text(c, r);
            // An empty text leaves the cell as setRowCount made it.
            if (!s.empty()) t.setCell(c, r, Utf8ToCp1251(s));
        }
    return t;
}

// Turns content into text so that failures are readable. 17 significant digits are enough to tell
// any two different doubles apart, and "(nothing)" differs from an empty text, which shows as text
// "".
std::string Show(const std::optional<CellContent>& c) {
    if (!c) return "(nothing)";
    switch (c->kind) {
    case CellContent::Value: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "value %.17g", c->value);
        return buf;
    }
    case CellContent::String: return "text \"" + c->text + "\"";
    case CellContent::Formula: return "formula " + c->text;
    }
    return "?";
}

// Gives no value for a cell that was not written, which is a different result from a cell given an
// empty text.
std::optional<CellContent> At(const Document& d, int col, int row) {
    auto it = d.cells.find({col, row});
    if (it == d.cells.end()) return std::nullopt;
    return it->second;
}

std::string Text(const std::string& s) { return "text \"" + s + "\""; }
std::string Value(double v) { return Show(CellContent{CellContent::Value, v, {}}); }
std::string Formula(const std::string& f) { return "formula " + f; }

// The header reads "Page", the page number, "of", the page count and a full stop. Each text is
// followed by a collapse to its end, which puts the next piece after it rather than over it.
const std::vector<std::string> kHeaderSteps = {"SetString Page ", "CollapseToEnd", "PageNumber 4", "SetString  of ",
                                               "CollapseToEnd",   "PageCount 4",   "SetString . ",  "CollapseToEnd"};

void ExpectOpening(const Document& d) {
    EXPECT_EQ(d.activeSheet, 0);
    EXPECT_TRUE(d.headerOn);
    EXPECT_EQ(d.headerSteps, kHeaderSteps);
}

// Six one-line assignments, in the reports' order, each with that line.
void ExpectBorderGrid(const Document& d, Box box) {
    // These two checks keep the comparisons below from passing emptily: a reference that was not
    // read properly would hold -1 and could match borders that are just as empty.
    EXPECT_EQ(reference.color, 0);
    EXPECT_EQ(reference.outer, 20);
    const std::vector<std::string> order = {"VerticalLine", "HorizontalLine", "LeftLine", "RightLine", "TopLine", "BottomLine"};
    // Has to be an ASSERT, since the loop indexes d.borders by the length of order.
    ASSERT_EQ(d.borders.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const auto& s = d.borders[i];
        EXPECT_EQ(s.box, box) << i;
        EXPECT_EQ(s.line, order[i]);
        EXPECT_EQ(s.validFlags, 1) << order[i];
        // All seven flags are written on every assignment although one is True, so the other six
        // are explicitly False.
        EXPECT_EQ(s.flagsWritten, 7) << order[i];
        EXPECT_EQ(s.color, reference.color);
        EXPECT_EQ(s.inner, reference.inner);
        EXPECT_EQ(s.outer, reference.outer);
        EXPECT_EQ(s.distance, reference.distance);
    }
}

TEST_F(CalcReports, NoOfficeGivesTheMessageAndNothingElse) {
    // Makes the first step of connecting fail, before there is any document.
    fake.failOn = "create com.sun.star.ServiceManager";
    const SignalTable table = MakeTable(3, [](int c, int r) { return std::to_string(c + r); });
    for (auto report : {&ExportCalcForm1, &ExportCalcForm2}) {
        messages.clear();
        // Clears the log for each report, so the second must show its own attempt to connect: the
        // failed first one left nothing to reuse.
        fake.take();
        report(office, table);
        EXPECT_EQ(messages, std::vector<std::string>{kNoOffice});
        EXPECT_FALSE(office.IsConnected());
        // Only the attempt to create the service manager.
        EXPECT_EQ(fake.log, std::vector<std::string>{"create com.sun.star.ServiceManager"});
        EXPECT_TRUE(documents().empty());
    }
}

TEST_F(CalcReports, ValueRule) {
    // The cases pin the edges of the rule. Any spelling of minus one ("-1", "-1.0", "-1e0") stays
    // a text while "-2" becomes a number. Spaces around a number are accepted but a leading tab is
    // not, a decimal comma makes a text, and the incomplete "1e" and "." count as 1 and 0.
    struct Case {
        const char* text;
        std::string written;
    } cases[] = {
        {"12.5", Value(12.5)}, {"0", Value(0)},        {"1e3", Value(1000)},       {" 7 ", Value(7)},
        {"-2", Value(-2)},     {"abc", Text("abc")},   {"1,5", Text("1,5")},       {"-1", Text("-1")},
        {"-1.0", Text("-1.0")}, {"", Text("")},        {"\t3", Text("\t3")},       {"Ток, А", Text("Ток, А")},
        {"1e", Value(1)},      {".", Value(0)},        {"-1e0", Text("-1e0")},
    };
    // Case i sits in grid row i + 1, below the captions. Form 2 starts a new day row after 24
    // hours, so the cells looked up below are right only while there are at most 24 cases.
    const int n = static_cast<int>(std::size(cases));
    // Form 1 writes grid cell (c, r) into (c, r + 1); form 2 hour r of day 1 into (r, 2).
    const SignalTable table = MakeTable(n + 1, [&](int c, int r) { return r > 0 && (c == 0 || c == 2) ? cases[r - 1].text : ""; });
    ExportCalcForm1(office, table);
    ExportCalcForm2(office, table);
    const std::vector<Document> docs = documents();
    ASSERT_EQ(docs.size(), 2u);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(Show(At(docs[0], 0, i + 2)), cases[i].written) << "form 1, \"" << cases[i].text << "\"";
        EXPECT_EQ(Show(At(docs[1], i + 1, 2)), cases[i].written) << "form 2, \"" << cases[i].text << "\"";
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(CalcReports, NumberTooLargeForADoubleEndsTheReport) {
    // Column 2 is used by both forms, and row 1 is the first one below the captions, so both
    // reports meet the bad number early.
    const SignalTable table = MakeTable(3, [](int c, int r) { return c == 2 && r == 1 ? "1e400" : "5"; });
    for (auto report : {&ExportCalcForm1, &ExportCalcForm2}) {
        try {
            report(office, table);
            ADD_FAILURE() << "no error";
        } catch (const FloatingPointOverflow& e) {
            EXPECT_STREQ(e.what(), "Floating point overflow");
        }
        const Document d = documents().back();
        // Nothing of the report after that cell, and nothing in it.
        EXPECT_TRUE(d.borders.empty());
        EXPECT_TRUE(d.freezes.empty());
        EXPECT_TRUE(d.justify.empty());
    }
    const std::vector<Document> docs = documents();
    ASSERT_EQ(docs.size(), 2u);
    // Form 1 wrote columns A and B (3 cells each) and C's caption before it.
    EXPECT_EQ(docs[0].writes.size(), 7u);
    // Grid cell (2, 1) belongs in sheet cell (2, 2), one row lower because sheet row 0 stays
    // empty.
    EXPECT_FALSE(At(docs[0], 2, 2));
    // Form 2 stopped at its first hourly value.
    EXPECT_TRUE(docs[1].writes.empty());
}

TEST_F(CalcReports, Form1Layout) {
    // One row means captions only: the sums are still written, over the caption row alone, as
    // "=SUM(C2:C2)".
    for (int rows : {1, 2, 31}) {
        SCOPED_TRACE("R = " + std::to_string(rows));
        const SignalTable table = MakeTable(rows, [](int c, int r) {
            return r == 0 ? "Заголовок " + std::to_string(c) : std::to_string(c * 100 + r);
        });
        ExportCalcForm1(office, table);
        const Document d = documents().back();
        ExpectOpening(d);

        // Column by column, from the top, into the rows under an empty row 0.
        ASSERT_EQ(d.writes.size(), static_cast<size_t>(10 * rows + 5));
        size_t w = 0;
        for (int c = 0; c < 10; ++c)
            for (int r = 0; r < rows; ++r, ++w) {
                EXPECT_EQ(d.writes[w].first, std::make_pair(c, r + 1));
                EXPECT_EQ(Show(d.writes[w].second), r == 0 ? Text("Заголовок " + std::to_string(c)) : Value(c * 100 + r));
            }
        for (int c = 0; c < 11; ++c) EXPECT_FALSE(At(d, c, 0)) << c;

        // Formulas count rows from 1, so the last table row, 0-based row R, is number R + 1. For R
        // = 2 the sum is "=SUM(C2:C3)" and stands in 0-based row 3.
        const std::string last = std::to_string(rows + 1);
        EXPECT_EQ(Show(At(d, 2, rows + 1)), Formula("=SUM(C2:C" + last + ")"));
        EXPECT_EQ(Show(At(d, 3, rows + 1)), Formula("=SUM(D2:D" + last + ")"));
        EXPECT_EQ(Show(At(d, 4, rows + 1)), Formula("=SUM(E2:E" + last + ")"));
        EXPECT_EQ(Show(At(d, 5, rows + 1)), Formula("=SUM(F2:F" + last + ")"));
        EXPECT_EQ(Show(At(d, 0, rows + 1)), Text("Всего за мес."));
        // The sums go in C to F order, then the caption.
        EXPECT_EQ(d.writes[w].first, std::make_pair(2, rows + 1));
        EXPECT_EQ(d.writes[w + 3].first, std::make_pair(5, rows + 1));
        EXPECT_EQ(d.writes[w + 4].first, std::make_pair(0, rows + 1));

        // The grid ends at the last table row and leaves the totals row out. The alignment below
        // covers one column more, up to index 10.
        ExpectBorderGrid(d, Box{0, 0, 9, rows});
        EXPECT_EQ(d.justify, (std::vector<std::pair<Box, int>>{{Box{0, 0, 10, rows}, 2}}));
        EXPECT_EQ(d.freezes, (std::vector<std::pair<int, int>>{{0, 2}}));
    }
    EXPECT_TRUE(messages.empty());
}

struct Form2Case {
    int rows;  // R
    // Row 0 holds captions, so the days are (R - 1) / 24 rounded up: R = 49 has 48 hours and 2
    // days, R = 50 has one hour more and 3.
    int days;  // day rows expected
};

TEST_F(CalcReports, Form2Layout) {
    // Whole days, a last day of 23 hours, incomplete last days, no day at all.
    const Form2Case cases[] = {{25, 1}, {721, 30}, {24, 1}, {49, 2}, {54, 3}, {50, 3}, {10, 1}, {2, 1}, {1, 0}};
    for (const Form2Case& tc : cases) {
        SCOPED_TRACE("R = " + std::to_string(tc.rows));
        // Labels read as numbers and stay texts; the other columns must not show up.
        const SignalTable table = MakeTable(tc.rows, [](int c, int r) -> std::string {
            if (c == 0) return r == 0 ? "Дата" : std::to_string(r) + ".5";
            if (c == 2) return r == 0 ? "Значение" : std::to_string(r);
            return "x" + std::to_string(c);
        });
        ExportCalcForm2(office, table);
        const Document d = documents().back();
        ExpectOpening(d);
        const int n = tc.days;

        EXPECT_EQ(Show(At(d, 0, 1)), Text("Дата"));
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(Show(At(d, i + 1, 1)), Text(std::to_string(i) + "-" + std::to_string(i + 1)));
        EXPECT_EQ(Show(At(d, 25, 1)), Text("Итого за расчетный день"));
        for (int k = 1; k <= n; ++k) {
            // A day takes its label from the row of its last hour. If the table ends earlier the
            // label is an empty text: with R = 24, day 1 would need row 24, but the last one is
            // 23.
            const int labelRow = 24 * k;
            EXPECT_EQ(Show(At(d, 0, k + 1)), Text(labelRow < tc.rows ? std::to_string(labelRow) + ".5" : "")) << "day " << k;
            for (int h = 1; h <= 24; ++h) {
                // Hour 1 of day 2 is grid row 25. Hours past the end of the table are not written
                // at all, unlike the label.
                const int r = 24 * (k - 1) + h;
                EXPECT_EQ(Show(At(d, h, k + 1)), r < tc.rows ? Value(r) : "(nothing)") << "day " << k << " hour " << h;
            }
            // Day k is in 0-based row k + 1, which formulas call k + 2. B to Y are the 24 hours
            // and Z, column 25, holds the day's sum.
            const std::string row = std::to_string(k + 2);
            EXPECT_EQ(Show(At(d, 25, k + 1)), Formula("=SUM(B" + row + ":Y" + row + ")"));
            EXPECT_FALSE(At(d, 26, k + 1));
        }
        EXPECT_EQ(Show(At(d, 0, n + 2)), Text("ВСЕГО за месяц"));
        // Without days there is no range to add up, so the total is the plain number 0 instead of
        // a formula.
        EXPECT_EQ(Show(At(d, 25, n + 2)), n > 0 ? Formula("=SUM(Z3:Z" + std::to_string(n + 2) + ")") : Value(0));
        // Every write is accounted for: values, labels, headings, sums, totals.
        EXPECT_EQ(d.cells.size(), static_cast<size_t>((tc.rows - 1) + (n + 1) + 24 + 1 + n + 2));
        // Both counts agree only if no cell was written twice. For R = 25 that is 24 values, 2
        // labels, 24 + 1 headings, 1 day sum and 2 totals, 54 in all.
        EXPECT_EQ(d.writes.size(), d.cells.size());

        // The grid starts at row 1, the headings, while the alignment starts at row 0 and reaches
        // two columns further.
        ExpectBorderGrid(d, Box{0, 1, 25, n + 1});
        EXPECT_EQ(d.justify, (std::vector<std::pair<Box, int>>{{Box{0, 0, 27, n + 1}, 2}}));
        EXPECT_EQ(d.freezes, (std::vector<std::pair<int, int>>{{0, 2}}));
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(CalcReports, Form2WritesInTheOrderOfItsSteps) {
    // 26 rows give 25 hours, just enough to show the step from hour 24 of day 1 to hour 1 of day
    // 2.
    const SignalTable table = MakeTable(26, [](int c, int r) { return c == 2 ? std::to_string(r) : "d"; });
    ExportCalcForm2(office, table);
    const Document d = documents().back();
    std::vector<std::pair<int, int>> cells;
    for (auto& [at, content] : d.writes) cells.push_back(at);
    std::vector<std::pair<int, int>> expected;
    for (int r = 1; r <= 24; ++r) expected.emplace_back(r, 2);  // hourly values, day 1
    expected.emplace_back(1, 3);                                 // hour 1 of day 2
    for (int b = 0; b <= 2; ++b) expected.emplace_back(0, b + 1);  // labels
    for (int i = 0; i < 24; ++i) expected.emplace_back(i + 1, 1);  // headings
    expected.emplace_back(25, 2);                                  // day sums
    expected.emplace_back(25, 3);
    expected.emplace_back(25, 1);  // their heading
    expected.emplace_back(25, 4);  // month total
    expected.emplace_back(0, 4);   // its caption
    EXPECT_EQ(cells, expected);
}

// Each cell costs exactly one walk of the wrapper's chain and one setter:
// the report adds no office call of its own.
TEST_F(CalcReports, ACellCostsOneChainAndNothingMore) {
    // Emptying the log first makes its size afterwards the number of calls made by run alone.
    auto callsFor = [&](const std::function<void()>& run) {
        fake.take();
        run();
        return static_cast<int>(fake.log.size());
    };
    const int prepare = callsFor([&] {
        office.Connect(true);
        office.OpenDocument(Cp1251View(""), 0, ooSpreadsheet);
    });
    (void)prepare;
    office.GetSheets().GetSheet(0).GetCell(0, 0).SetValue(1);  // the cell helper now holds a cell
    // Measured with a second cell, when the wrapper is already connected and holds a cell, which
    // is also the state in which a report writes all but its first cell.
    const int chain = callsFor([&] { office.GetSheets().GetSheet(0).GetCell(1, 1).SetValue(2); });

    const auto form1 = [&](int rows) {
        const SignalTable t = MakeTable(rows, [](int, int r) { return std::to_string(r); });
        return callsFor([&] { ExportCalcForm1(office, t); });
    };
    // Taking the difference cancels the fixed cost of opening, borders and totals. One more table
    // row leaves just its ten cells.
    EXPECT_EQ(form1(3) - form1(2), 10 * chain);
    const auto form2 = [&](int rows) {
        const SignalTable t = MakeTable(rows, [](int, int r) { return std::to_string(r); });
        return callsFor([&] { ExportCalcForm2(office, t); });
    };
    // Both tables stay within day 1, so the extra row adds one hourly value. Crossing into a new
    // day would also add a label and a day sum.
    EXPECT_EQ(form2(5) - form2(4), chain);
}

TEST_F(CalcReports, ASecondRunWritesIntoANewDocumentOnly) {
    const SignalTable first = MakeTable(2, [](int c, int r) { return std::to_string(10 * r + c); });
    const SignalTable second = MakeTable(3, [](int c, int r) { return "b" + std::to_string(10 * r + c); });
    ExportCalcForm1(office, first);
    ASSERT_EQ(documents().size(), 1u);
    // A copy taken before the second run, to compare with the first document afterwards.
    const Document before = documents()[0];
    ExportCalcForm1(office, second);
    const std::vector<Document> docs = documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].writes.size(), before.writes.size());
    EXPECT_EQ(docs[0].headerSteps, before.headerSteps);
    EXPECT_EQ(docs[0].borders.size(), 6u);
    const auto& d = docs[1];
    ExpectOpening(d);
    // Table row 2, column 9 gives "b" and 10 * 2 + 9, found one row lower in the sheet.
    EXPECT_EQ(Show(At(d, 9, 3)), Text("b29"));
    // Three rows of ten cells, four sums and the caption.
    EXPECT_EQ(d.writes.size(), 35u);
}

}  // namespace

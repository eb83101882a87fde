// The Calc reports against the real headless office that the test main
// starts, each document read back from the office afterwards.

#include "export/calc_reports.h"

#include "export/uOpenOffice.h"
#include "office_environment.h"
#include "platform/office/automation.h"
#include "platform/text/cp1251.h"
#include "platform/office/uno_backend.h"
#include "signals/signal_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace telvar;
using namespace telvar::text;
using namespace telvar::signal_list;
using namespace telvar::reports;

namespace {

using telvar::office::Variant;

// UNO's long has 32 bits, so the width is fixed here for the positions, sizes and indexes passed
// to the office.
Variant I(int v) { return Variant(static_cast<int32_t>(v)); }

// A table of R rows whose cell (c, r) is text(c, r), given in UTF-8.
SignalTable MakeTable(int rows, const std::function<std::string(int, int)>& text) {
    SignalTable t;
    t.setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < SignalTable::colCount(); ++c) {
            // Empty texts are not stored, so such cells stay as setRowCount left them.
            std::string s = text(c, r);
            if (!s.empty()) t.setCell(c, r, Utf8ToCp1251(s));
        }
    return t;
}

// Turns zero-based positions into a cell name for failure messages. The letters have no zero
// digit, hence the c - 1 in each step: column 25 gives "Z", and column 26 starts with c = 27,
// gives "A", goes on with c = 1 and ends as "AA".
std::string A1(int col, int row) {
    std::string name;
    for (int c = col + 1; c > 0; c = (c - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name + std::to_string(row + 1);
}

// What a cell of the document holds, as one comparable text:
// "" (empty), "12.5" (a number), "'abc" (a text), "=SUM(B3:Y3)" (a formula).
class Readback {
public:
    // Reads the first sheet only and keeps a handle to it. The document must stay open while this
    // object is used.
    explicit Readback(const Variant& document) : document_(document) {
        sheet_ = document.call("getSheets").call("getByIndex", {I(0)});
    }

    // The leading apostrophe tells a text from a number that looks the same: the text 1,5 reads
    // "'1,5", the number 12.5 reads "12.5". A formula is returned as written; Value gives its
    // result.
    std::string Cell(int col, int row) const {
        const Variant cell = sheet_.call("getCellByPosition", {I(col), I(row)});
        switch (cell.call("getType").toInt()) {  // com.sun.star.table.CellContentType
        case 0: return "";
        case 1: return Number(cell.call("getValue").toDouble());
        case 2: return "'" + cell.call("getString").toString();
        default: return cell.call("getFormula").toString();
        }
    }

    double Value(int col, int row) const {
        return sheet_.call("getCellByPosition", {I(col), I(row)}).call("getValue").toDouble();
    }

    static std::string Number(double v) {
        char buf[40];
        // 15 digits hide binary rounding, and %g drops trailing zeros, so 1000.0 reads "1000". The
        // longest result is well below 40 characters.
        std::snprintf(buf, sizeof buf, "%.15g", v);
        return buf;
    }

    Variant Range(int l, int t, int r, int b) const { return sheet_.call("getCellRangeByPosition", {I(l), I(t), I(r), I(b)}); }

    // The box's table border: every edge of it and between its cells holds
    // the reports' line (black, 20 outer) exactly when this is true.
    void ExpectGridOn(int l, int t, int r, int b) const {
        SCOPED_TRACE("border grid " + A1(l, t) + ":" + A1(r, b));
        const Variant border = Range(l, t, r, b).get("TableBorder");
        std::vector<const char*> lines = {"LeftLine", "RightLine", "TopLine", "BottomLine"};
        // A box one column wide or one row high has no inner line in that direction. Form 2
        // without day rows is such a case, its grid being the caption row alone.
        if (r > l) lines.push_back("VerticalLine");
        if (b > t) lines.push_back("HorizontalLine");
        for (const char* line : lines) {
            // On reading, the office clears this flag for an edge whose cells differ, so it must
            // be set before the line's values mean anything for the whole box.
            EXPECT_TRUE(border.get(std::string("Is") + line + "Valid").toBool()) << line;
            const Variant l2 = border.get(line);
            // The office keeps widths in twips: 20 comes back as 19.
            EXPECT_NEAR(l2.get("OuterLineWidth").toInt(), 20, 1) << line;
            EXPECT_EQ(l2.get("InnerLineWidth").toInt(), 0) << line;
            EXPECT_EQ(l2.get("Color").toInt(), 0) << line;
        }
        // Nothing beyond the box: the cells around it have no line on their far sides.
        auto width = [&](int col, int row, const char* side) {
            // Only far sides are asked for, because the near side of a neighbour is the edge it
            // shares with the box.
            return sheet_.call("getCellByPosition", {I(col), I(row)}).get(side).get("OuterLineWidth").toInt();
        };
        EXPECT_EQ(width(r + 1, t, "RightBorder"), 0);
        EXPECT_EQ(width(r + 1, t, "TopBorder"), 0);
        EXPECT_EQ(width(l, b + 1, "BottomBorder"), 0);
        EXPECT_EQ(width(l, b + 1, "LeftBorder"), 0);
        // A box that starts in row 0 has no cell above it, and asking the office for row -1 would
        // fail.
        if (t > 0) {
            EXPECT_EQ(width(l, t - 1, "TopBorder"), 0);
        }
    }

    // Centred exactly on the box: its corners in, the cells beside it out.
    void ExpectCentredOn(int l, int t, int r, int b) const {
        SCOPED_TRACE("centred " + A1(l, t) + ":" + A1(r, b));
        auto justify = [&](int col, int row) {
            return sheet_.call("getCellByPosition", {I(col), I(row)}).get("HoriJustify").toInt();
        };
        // Values of com.sun.star.table.CellHoriJustify.
        constexpr int kCenter = 2, kStandard = 0;
        EXPECT_EQ(Range(l, t, r, b).get("HoriJustify").toInt(), kCenter);
        // The cells to the right, below and diagonally beyond the last corner must still have the
        // default, which catches a range one column or row too large.
        EXPECT_EQ(justify(r + 1, t), kStandard);
        EXPECT_EQ(justify(l, b + 1), kStandard);
        EXPECT_EQ(justify(r + 1, b + 1), kStandard);
    }

    void ExpectTopTwoRowsFrozen() const {
        const Variant controller = document_.call("getCurrentController");
        EXPECT_TRUE(controller.call("hasFrozenPanes").toBool());
        EXPECT_EQ(controller.call("getSplitColumn").toInt(), 0);
        // The split position counts the rows above it, so 2 covers the blank first row and the
        // captions.
        EXPECT_EQ(controller.call("getSplitRow").toInt(), 2);
    }

    // The centre of the right-page header of page style 0, its fields shown
    // as <PageNumber> and <PageCount>.
    std::string Header() const {
        // The page style is taken by index, so its name, which can depend on the office's
        // language, does not matter.
        const Variant style = document_.get("StyleFamilies").call("getByName", {Variant("PageStyles")}).call("getByIndex", {I(0)});
        if (!style.get("HeaderIsOn").toBool()) return "(header off)";
        const Variant text = style.get("RightPageHeaderContent").call("getCenterText");
        std::string out;
        const Variant paragraphs = text.call("createEnumeration");
        while (paragraphs.call("hasMoreElements").toBool()) {
            const Variant portions = paragraphs.call("nextElement").call("createEnumeration");
            while (portions.call("hasMoreElements").toBool()) {
                const Variant portion = portions.call("nextElement");
                // A field's own string is what it currently shows, for instance a page number.
                // Asking for its service instead proves that the header holds a live field and not
                // typed digits.
                if (portion.get("TextPortionType").toString() == "TextField") {
                    const Variant field = portion.get("TextField");
                    if (field.call("supportsService", {Variant("com.sun.star.text.TextField.PageNumber")}).toBool())
                        out += "<PageNumber>";
                    else if (field.call("supportsService", {Variant("com.sun.star.text.TextField.PageCount")}).toBool())
                        out += "<PageCount>";
                    else
                        out += "<field>";
                } else {
                    out += portion.call("getString").toString();
                }
            }
        }
        return out;
    }

    // With true, whoever objects to the closing takes over the duty to close the document later.
    // Tests close what they open, so documents do not pile up in the shared office.
    void Close() const { document_.call("close", {Variant(true)}); }

private:
    Variant document_;
    Variant sheet_;
};

// The blank after the final full stop is part of the header text.
const char* const kHeader = "Page <PageNumber> of <PageCount>. ";

// A hidden view has no size, and a view without size cannot be split: the
// test gives each new document's (never shown) windows one, so that the
// report's freeze can be read back.
class SizedViewOffice : public TOpenOffice {
public:
    // The base call comes first because it sets Document, from which the frame is taken. The
    // windows then have their size by the time this returns, before a report goes on to freeze its
    // rows.
    void OpenDocument(Cp1251View FileName, TOOOpenOptions Options, int DocumentKind) override {
        TOpenOffice::OpenDocument(Cp1251View(FileName), Options, DocumentKind);
        const Variant frame = Document.call("getCurrentController").call("getFrame");
        for (const char* window : {"getContainerWindow", "getComponentWindow"})
            frame.call(window).call("setPosSize", {I(0), I(0), I(1000), I(800), I(15)});
    }
};

// Each test gets its own office object and an empty message list. A message that a test does not
// expect and remove makes it fail in TearDown.
class CalcReportsOffice : public ::testing::Test {
protected:
    void SetUp() override {
        SetCalcReportMessageHook([this](Cp1251View text) { messages.push_back(Cp1251ToUtf8(text)); });
    }
    void TearDown() override {
        // The hook holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        SetCalcReportMessageHook(nullptr);
        // front() is evaluated only when the check fails, that is, when there is a message.
        EXPECT_TRUE(messages.empty()) << messages.front();
    }

    SizedViewOffice office;
    std::vector<std::string> messages;  // UTF-8
};

// Texts that read as numbers become numbers, with blanks around them ignored. A decimal comma
// leaves a text, and so does a minus sign: "-1" stays a text. An empty cell stays empty.
TEST_F(CalcReportsOffice, ValueRule) {
    struct Case {
        const char* text;
        const char* cell;
    } cases[] = {
        {"12.5", "12.5"}, {"0", "0"},         {"1e3", "1000"},     {"abc", "'abc"}, {"1,5", "'1,5"},
        {"-1", "'-1"},    {"-1.0", "'-1.0"},  {"", ""},            {" 7 ", "7"},    {"Ток, А", "'Ток, А"},
    };
    const int n = static_cast<int>(std::size(cases));
    // The same cases go into column 0, read through form 1, and column 2, read through form 2. Row
    // 0 is left for the caption, so case i sits in table row i + 1.
    const SignalTable table = MakeTable(n + 1, [&](int c, int r) { return r > 0 && (c == 0 || c == 2) ? cases[r - 1].text : ""; });

    ExportCalcForm1(office, table);
    {
        const Readback doc(office.Document);
        // Form 1 keeps columns and moves rows down by one, so case i is in sheet row i + 2.
        for (int i = 0; i < n; ++i) EXPECT_EQ(doc.Cell(0, i + 2), cases[i].cell) << "form 1, \"" << cases[i].text << "\"";
        doc.Close();
    }
    ExportCalcForm2(office, table);
    {
        const Readback doc(office.Document);
        // Form 2 lays the values of column 2 out across the hours of a day. The ten cases fit into
        // the first day, so they share sheet row 2.
        for (int i = 0; i < n; ++i) EXPECT_EQ(doc.Cell(i + 1, 2), cases[i].cell) << "form 2, \"" << cases[i].text << "\"";
        doc.Close();
    }
}

TEST_F(CalcReportsOffice, Form1) {
    // One row means captions without data; 31 means 30 data rows.
    for (int rows : {1, 31}) {
        SCOPED_TRACE("R = " + std::to_string(rows));
        // Each number is unique to its cell: column 2, row 5 gives 205. The "a" makes column 1 a
        // text, so both kinds of cell are checked.
        const SignalTable table = MakeTable(rows, [](int c, int r) {
            return r == 0 ? "Столбец " + std::to_string(c) : std::to_string(c * 100 + r) + (c == 1 ? "a" : "");
        });
        ExportCalcForm1(office, table);
        const Readback doc(office.Document);

        for (int c = 0; c <= 10; ++c) EXPECT_EQ(doc.Cell(c, 0), "") << A1(c, 0);
        for (int c = 0; c < 10; ++c) {
            EXPECT_EQ(doc.Cell(c, 1), "'Столбец " + std::to_string(c)) << A1(c, 1);
            for (int r = 1; r < rows; ++r) {
                const std::string v = std::to_string(c * 100 + r);
                EXPECT_EQ(doc.Cell(c, r + 1), c == 1 ? "'" + v + "a" : v) << A1(c, r + 1);
            }
        }
        EXPECT_EQ(doc.Cell(10, 1), "");

        // sumRow counts from 0 and the formula's rows from 1, so the same number names two
        // neighbouring rows. With 31 rows the sums are in index 32, the sheet's row 33, and add
        // C2:C32, which ends just above them.
        const int sumRow = rows + 1;
        const std::string last = std::to_string(rows + 1);
        EXPECT_EQ(doc.Cell(0, sumRow), "'Всего за мес.");
        EXPECT_EQ(doc.Cell(1, sumRow), "");
        EXPECT_EQ(doc.Cell(2, sumRow), "=SUM(C2:C" + last + ")");
        EXPECT_EQ(doc.Cell(3, sumRow), "=SUM(D2:D" + last + ")");
        EXPECT_EQ(doc.Cell(4, sumRow), "=SUM(E2:E" + last + ")");
        EXPECT_EQ(doc.Cell(5, sumRow), "=SUM(F2:F" + last + ")");
        EXPECT_EQ(doc.Cell(6, sumRow), "");
        // The captions count as texts; the sums add the data rows.
        double sumC = 0;
        // For 31 rows this is 30 * 200 + 465 = 6465; with captions alone it is 0.
        for (int r = 1; r < rows; ++r) sumC += 200 + r;
        EXPECT_EQ(doc.Value(2, sumRow), sumC);

        // The grid ends above the sum row. The centring below covers the same rows but one column
        // more.
        doc.ExpectGridOn(0, 0, 9, rows);
        doc.ExpectCentredOn(0, 0, 10, rows);
        doc.ExpectTopTwoRowsFrozen();
        EXPECT_EQ(doc.Header(), kHeader);
        doc.Close();
    }
}

TEST_F(CalcReportsOffice, Form2) {
    // The day count is (R - 1) / 24 rounded up: 53 data rows give 3 days, and 23 still give one.
    struct Case {
        int rows;  // R
        int days;  // day rows
    } cases[] = {{25, 1}, {721, 30}, {24, 1}, {54, 3}, {1, 0}};
    for (const Case& tc : cases) {
        SCOPED_TRACE("R = " + std::to_string(tc.rows));
        // Labels that read as numbers, and columns the report must not read.
        const SignalTable table = MakeTable(tc.rows, [](int c, int r) -> std::string {
            if (c == 0) return r == 0 ? "Дата" : std::to_string(r) + ".5";
            if (c == 2) return r == 0 ? "Значение" : std::to_string(r % 100) + ".25";
            return "x" + std::to_string(c);
        });
        ExportCalcForm2(office, table);
        const Readback doc(office.Document);
        const int n = tc.days;

        for (int c = 0; c <= 27; ++c) EXPECT_EQ(doc.Cell(c, 0), "") << A1(c, 0);
        EXPECT_EQ(doc.Cell(0, 1), "'Дата");
        for (int i = 0; i < 24; ++i) EXPECT_EQ(doc.Cell(i + 1, 1), "'" + std::to_string(i) + "-" + std::to_string(i + 1));
        EXPECT_EQ(doc.Cell(25, 1), "'Итого за расчетный день");
        EXPECT_EQ(doc.Cell(26, 1), "");
        for (int k = 1; k <= n; ++k) {
            const int row = k + 1;
            // A day is labelled with column 0 of its last hour, table row 24k, and always as a
            // text. For R = 54 the labels are 24.5 and 48.5, and the third day has none because
            // row 72 does not exist.
            EXPECT_EQ(doc.Cell(0, row), 24 * k < tc.rows ? "'" + std::to_string(24 * k) + ".5" : "") << A1(0, row);
            double sum = 0;
            for (int h = 1; h <= 24; ++h) {
                // Day 2, hour 1 is table row 25. Hours past the end of the table stay blank: for R
                // = 54 the third day holds rows 49 to 53 and sums to 256.25.
                const int r = 24 * (k - 1) + h;
                if (r < tc.rows) sum += r % 100 + 0.25;
                EXPECT_EQ(doc.Cell(h, row), r < tc.rows ? std::to_string(r % 100) + ".25" : "") << A1(h, row);
            }
            const std::string a1row = std::to_string(k + 2);
            EXPECT_EQ(doc.Cell(25, row), "=SUM(B" + a1row + ":Y" + a1row + ")");
            EXPECT_DOUBLE_EQ(doc.Value(25, row), sum);
        }
        const int total = n + 2;
        EXPECT_EQ(doc.Cell(0, total), "'ВСЕГО за месяц");
        // Without days a plain 0 is written. The total is then itself in Z3, so a range starting
        // there would include its own cell.
        EXPECT_EQ(doc.Cell(25, total), n > 0 ? "=SUM(Z3:Z" + std::to_string(n + 2) + ")" : "0");
        for (int c = 1; c <= 24; ++c) EXPECT_EQ(doc.Cell(c, total), "") << A1(c, total);
        EXPECT_EQ(doc.Cell(0, total + 1), "");

        doc.ExpectGridOn(0, 1, 25, n + 1);
        doc.ExpectCentredOn(0, 0, 27, n + 1);
        doc.ExpectTopTwoRowsFrozen();
        EXPECT_EQ(doc.Header(), kHeader);
        doc.Close();
    }
}

TEST_F(CalcReportsOffice, ASecondRunWritesIntoANewDocumentOnly) {
    // The number encodes row and column, so "first 19" can only be row 1, column 9.
    const SignalTable first = MakeTable(2, [](int c, int r) { return "first " + std::to_string(10 * r + c); });
    const SignalTable second = MakeTable(3, [](int c, int r) { return "second " + std::to_string(10 * r + c); });
    ExportCalcForm1(office, first);
    // Keeps a handle to the first document, because the second export replaces office.Document.
    const Variant firstDocument = office.Document;
    ExportCalcForm2(office, second);
    ASSERT_FALSE(office.Document == firstDocument);

    const Readback one(firstDocument), two(office.Document);
    EXPECT_EQ(one.Cell(9, 2), "'first 19");
    EXPECT_EQ(one.Cell(0, 3), "'Всего за мес.");
    // Form 2 puts its daily sum caption at this position, so an empty cell shows that the second
    // run did not touch the first document.
    EXPECT_EQ(one.Cell(25, 1), "");
    EXPECT_EQ(one.Header(), kHeader);
    EXPECT_EQ(two.Cell(0, 1), "'second 0");
    EXPECT_EQ(two.Cell(1, 2), "'second 12");
    // Hour 9 would need table row 9, and the table has three. Form 1 fills this position, so a
    // leftover of the first run would show here.
    EXPECT_EQ(two.Cell(9, 2), "");
    EXPECT_EQ(two.Header(), kHeader);
    one.Close();
    two.Close();
}

// Counts the components the office has open, over a connection made apart from the TOpenOffice
// under test.
int OpenComponents() {
    const Variant desktop = telvar::office::CreateOleObject("com.sun.star.ServiceManager")
                                .call("createInstance", {Variant("com.sun.star.frame.Desktop")});
    const Variant e = desktop.call("getComponents").call("createEnumeration");
    int n = 0;
    for (; e.call("hasMoreElements").toBool(); e.call("nextElement")) ++n;
    return n;
}

TEST_F(CalcReportsOffice, NoOfficeGivesTheMessageAndNothingElse) {
    const int before = OpenComponents();
    {
        // Lives only in this block: the count after it needs a working office again.
        telvar_test::NoOfficeScope noOffice;
        ExportCalcForm1(office, MakeTable(2, [](int, int) { return "1"; }));
        ExportCalcForm2(office, MakeTable(2, [](int, int) { return "1"; }));
        EXPECT_FALSE(office.IsConnected());
        // The failed exports must leave no document behind in the object.
        EXPECT_TRUE(office.Document.isEmpty());
    }
    const std::string m = "Ошибка при соединении с Open Office. У Вас нет Open Office";
    // One message for each export call, with the same text from both forms.
    EXPECT_EQ(messages, (std::vector<std::string>{m, m}));
    // These messages were expected; left in the list, they would fail the check in TearDown.
    messages.clear();
    EXPECT_EQ(OpenComponents(), before);
}

}  // namespace

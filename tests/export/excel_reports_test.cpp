// The Excel reports against a recording "Excel.Application": the exact
// member calls, their order, the ranges and the array that reaches the block.

#include "export/excel_reports.h"

#include "export/text_to_number.h"
#include "fake_automation.h"
#include "platform/text/cp1251.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace telvar;
using namespace telvar::text;
using namespace telvar::signal_list;
using namespace telvar::reports;

using telvar::office::CallKind;
using telvar::office::Variant;
using telvar::office::VariantArray;
using telvar_test::Show;
using Log = std::vector<std::string>;

namespace {

// Gives each cell a text naming its own table row and column, so a value found in the block shows
// which cell it came from. None of these texts reads as a number, so a double appears only where a
// test sets one. Note that setCell takes the column first, while the text puts the row first.
SignalTable makeTable(int rows) {
    SignalTable t;
    t.setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < SignalTable::colCount(); ++c) t.setCell(c, r, Cp1251View("r" + std::to_string(r) + "c" + std::to_string(c)));
    return t;
}

// The steps both reports start with: the wait cursor, Excel, a workbook (a
// copy of the template when there is one), its first sheet named and fetched.
Log Opening(const std::string& templatePath = "") {
    // Workbooks[1] is logged twice because the sheet is fetched by index to be named, then fetched
    // again by that name. Without a template Add is logged with no argument, not with an empty
    // string.
    return {
        "cursor Busy",
        "create Excel.Application",
        "Excel.Workbooks",
        "Excel.Workbooks.Add(" + (templatePath.empty() ? "" : "\"" + templatePath + "\"") + ")",
        "Excel.Workbooks[1]",
        "Excel.Workbooks[1].WorkSheets[1]",
        "Excel.Workbooks[1].WorkSheets[1].Name = \"Отчет\"",
        "Excel.Workbooks[1]",
        "Excel.Workbooks[1].WorkSheets[\"Отчет\"]",
    };
}

// A whole report: the opening, its own steps, Excel shown, the default cursor.
Log Report(const std::string& templatePath, const Log& steps) {
    // Fits only a report that runs to its end: one that throws still logs the default cursor, but
    // never Excel.Visible.
    Log log = Opening(templatePath);
    log.insert(log.end(), steps.begin(), steps.end());
    log.insert(log.end(), {"Excel.Visible = true", "cursor Default"});
    return log;
}

// Where the report's own steps start: the title cell.
const size_t kTitle = Opening().size();

// Fixture holding what a report touches outside its arguments: the global title, the cursor hook
// and the "Excel.Application" class. Cursor changes and automation calls go into one log, so their
// order relative to each other is checked too.
class ExcelReports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(exeDir.isValid());
        // The slash is needed because names are joined to the folder by plain concatenation, here
        // and in the expected paths.
        folder = exeDir.path() + "/";
        // The title is global and a report can shorten it, so each test starts from an empty one;
        // otherwise the title entry would depend on which test ran before.
        ReportTitle = Cp1251Text();
        // Each answer is a new fake named by the call that produced it, so the
        // log reads like the calls: "Excel.Workbooks[1].WorkSheets[1]".
        fakes.otherwise = fakes.children();
        fakes.plugIn("Excel.Application", [this] { return fakes.make("Excel"); });
        SetReportCursorHook([this](ReportCursor c) {
            fakes.note(c == ReportCursor::Busy ? "cursor Busy" : "cursor Default");
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it has to go before the fixture is destroyed, or a
        // later cursor change would write to a dead log.
        SetReportCursorHook({});
        ReportTitle = Cp1251Text();
    }
    // A template file in the executable folder; its name in Windows-1251.
    Cp1251Text makeTemplate(const QString& name) {
        // Only the file's existence matters, as the fake workbook never opens it. The name is
        // returned in Windows-1251 because that is how the reports take it.
        QFile f(folder + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not read by the fake");
        return QStringToCp1251(name);
    }
    // The array last put: what the block received; null when none was.
    const VariantArray* block() const {
        // Searches from the newest call backwards, so after several reports the latest block is
        // found. A put carries its value as the last argument, after any indexes; puts of plain
        // texts and numbers are passed over. The pointer is borrowed from the recorded call and
        // doesn't keep the array alive.
        for (auto c = fakes.calls.rbegin(); c != fakes.calls.rend(); ++c)
            if (c->kind == CallKind::Put && c->args.back().type() == Variant::Type::Array)
                return c->args.back().array().get();
        return nullptr;
    }

    // Deletes the folder with its templates when the fixture goes, so no test finds another's
    // template.
    QTemporaryDir exeDir;
    QString folder;
    telvar_test::Fakes fakes;
};

// Takes row then column, the reverse of setCell. In the shown form a double ends in d, a text is
// quoted and an unset element reads empty, so 12.5 as a number and as a text can't be confused.
std::string S(const VariantArray& a, int r, int c) { return Show(a.at(r, c)); }

}  // namespace

// Column and row count from 0, and the letters have no zero digit: after Z (25) comes AA (26).
// Column 52 is two full alphabets past A, giving BA, and 701 is the last two-letter name, ZZ. The
// final case has the largest row whose number, one higher, still fits a 32-bit int.
TEST(ExcelCellName, Names) {
    struct Case {
        int column, row;
        const char* name;
    } cases[] = {
        {0, 0, "A1"},   {25, 0, "Z1"},   {26, 0, "AA1"}, {27, 2, "AB3"},   {51, 9, "AZ10"},
        {52, 3, "BA4"}, {701, 99, "ZZ100"}, {9, 3, "J4"}, {24, 13, "Y14"}, {1, 2147483646, "B2147483647"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExcelCellName(c.column, c.row), c.name) << c.column << "," << c.row;
}

// Zero keeps its spelling, so "0.0", "00" and "-0" come back as typed. Spaces around a number are
// accepted but a leading tab is not, a comma is no decimal separator, and an exponent without
// digits is dropped: "1e" gives 1.
TEST(ExcelCellValue, NumbersOtherThanZeroBecomeDoublesEverythingElseStaysText) {
    struct Case {
        const char* text;
        Variant value;
    } cases[] = {
        {"12.5", 12.5},  {"-3", -3.0},     {"1e3", 1000.0}, {" 7 ", 7.0},     {"+.5", 0.5},
        {"0", "0"},      {"0.0", "0.0"},   {"00", "00"},    {"", ""},         {"-0", "-0"},
        {"12,5", "12,5"}, {"\t5", "\t5"},  {"abc", "abc"},  {"1e", 1.0},      {" ", " "},
    };
    for (const Case& c : cases) EXPECT_EQ(ExcelCellValue(Cp1251View(c.text)), c.value) << c.text;
    // A Windows-1251 text reaches the automation string as UTF-8.
    EXPECT_EQ(ExcelCellValue(Cp1251View("\xD2\xD1 1")), Variant("ТС 1"));
}

TEST(ExcelCellValue, TooLargeForADoubleOverflows) {
    // The largest double is about 1.8e308, so 1e308 still converts while 1e400 and -1e309 don't.
    // Overflow is an error here, unlike other unreadable texts, which stay text.
    EXPECT_THROW(ExcelCellValue(Cp1251View("1e400")), FloatingPointOverflow);
    EXPECT_THROW(ExcelCellValue(Cp1251View("-1e309")), FloatingPointOverflow);
    EXPECT_EQ(ExcelCellValue(Cp1251View("1e308")), Variant(1e308));
}

TEST_F(ExcelReports, TemplateTestNeedsAnExistingFile) {
    const Cp1251Text name = makeTemplate("Шаблон 1.xlsx");
    // A folder with a workbook's extension: it exists, yet must not count as a template.
    QDir(folder).mkdir("dir.xlsx");
    EXPECT_EQ(ExcelTemplatePath(folder, Cp1251View(name)), folder + "Шаблон 1.xlsx");
    EXPECT_EQ(ExcelTemplatePath(folder, Cp1251View("")), "");
    EXPECT_EQ(ExcelTemplatePath(folder, Cp1251View("missing.xlsx")), "");
    EXPECT_EQ(ExcelTemplatePath(folder, Cp1251View("dir.xlsx")), "");
    // An absolute name is appended too, and so names no file.
    EXPECT_EQ(ExcelTemplatePath(folder, QStringToCp1251(folder + "Шаблон 1.xlsx")), "");
}

// Three table rows, header included, fill sheet rows 4 to 6 (4 + 3 - 1), and the text format on
// column B runs one row further, to B7. Cells takes row then column from 1, so Cells[6, 10] is J6;
// the bottom right corner is fetched before the top left. The header row A4:J4 gets its own border
// weight.
TEST_F(ExcelReports, Form1WithoutTemplate) {
    SignalTable table = makeTable(3);
    table.setCell(2, 1, Cp1251View("12.5"));
    table.setCell(3, 2, Cp1251View("0"));
    ExcelReportForm1(table, Cp1251View("missing.xlsx"), folder);
    EXPECT_EQ(fakes.log, Report("", {
                                        "Excel.Workbooks[1].WorkSheets[\"Отчет\"].Cells[2, 2] = \"\"",
                                        "Excel.Range[\"B4\", \"B7\"]",
                                        "Excel.Range[\"B4\", \"B7\"].NumberFormat = \"@\"",
                                        "Excel.Cells[6, 10]",
                                        "Excel.Cells[4, 1]",
                                        "Excel.Range[Excel.Cells[4, 1], Excel.Cells[6, 10]]",
                                        "Excel.Range[Excel.Cells[4, 1], Excel.Cells[6, 10]].Value = array(3x10)",
                                        "Excel.Range[\"A4\", \"J6\"]",
                                        "Excel.Range[\"A4\", \"J6\"].Borders",
                                        "Excel.Range[\"A4\", \"J6\"].Borders.LineStyle = 1",
                                        "Excel.Range[\"A4\", \"J4\"]",
                                        "Excel.Range[\"A4\", \"J4\"].Borders",
                                        "Excel.Range[\"A4\", \"J4\"].Borders.Weight = 3",
                                    }));
    // Stops the test here when no array was put, since the next lines dereference the pointer.
    ASSERT_TRUE(block());
    // Table row t in array row t, the header row included.
    EXPECT_EQ(S(*block(), 0, 0), "\"r0c0\"");
    EXPECT_EQ(S(*block(), 1, 2), "12.5d");
    EXPECT_EQ(S(*block(), 2, 3), "\"0\"");
    EXPECT_EQ(S(*block(), 2, 9), "\"r2c9\"");
}

// With a template the header row isn't written, and no border weight is set for one. The block
// still has three rows from sheet row 4, but the borders end at J5, after the two data rows, and
// the text format starts one row higher, at B3.
TEST_F(ExcelReports, Form1WithTemplate) {
    SignalTable table = makeTable(3);
    table.setCell(0, 2, Cp1251View("-3"));
    const Cp1251Text name = makeTemplate("Шаблон.xlsx");
    ExcelReportForm1(table, Cp1251View(name), folder);
    const std::string path = (folder + "Шаблон.xlsx").toStdString();
    EXPECT_EQ(fakes.log, Report(path, {
                                          "Excel.Workbooks[1].WorkSheets[\"Отчет\"].Cells[2, 2] = \"\"",
                                          "Excel.Range[\"B3\", \"B6\"]",
                                          "Excel.Range[\"B3\", \"B6\"].NumberFormat = \"@\"",
                                          "Excel.Cells[6, 10]",
                                          "Excel.Cells[4, 1]",
                                          "Excel.Range[Excel.Cells[4, 1], Excel.Cells[6, 10]]",
                                          "Excel.Range[Excel.Cells[4, 1], Excel.Cells[6, 10]].Value = array(3x10)",
                                          "Excel.Range[\"A4\", \"J5\"]",
                                          "Excel.Range[\"A4\", \"J5\"].Borders",
                                          "Excel.Range[\"A4\", \"J5\"].Borders.LineStyle = 1",
                                      }));
    ASSERT_TRUE(block());
    // The header row is left out: table row t in array row t - 1, the last row empty.
    EXPECT_EQ(S(*block(), 0, 0), "\"r1c0\"");
    EXPECT_EQ(S(*block(), 1, 0), "-3d");
    for (int c = 0; c < 10; ++c) EXPECT_EQ(S(*block(), 2, c), "empty");
}

// The offsets from kTitle follow the step order listed in Form1WithoutTemplate: 1 is the
// text-format range, 3 the bottom right cell, 6 the block, 7 the bordered range and 10 the header
// row. With one row and no template, the last two are the same range.
TEST_F(ExcelReports, Form1HeaderRowOnly) {
    SignalTable table = makeTable(1);
    ExcelReportForm1(table, Cp1251View(""), folder);
    EXPECT_EQ(fakes.log[kTitle + 1], "Excel.Range[\"B4\", \"B5\"]");
    EXPECT_EQ(fakes.log[kTitle + 3], "Excel.Cells[4, 10]");
    EXPECT_EQ(fakes.log[kTitle + 7], "Excel.Range[\"A4\", \"J4\"]");
    EXPECT_EQ(fakes.log[kTitle + 10], "Excel.Range[\"A4\", \"J4\"]");

    // Empties the log, so the kTitle offsets count from the start of the second report.
    fakes.take();
    ExcelReportForm1(table, Cp1251View(makeTemplate("t.xls")), folder);
    EXPECT_EQ(fakes.log[kTitle + 1], "Excel.Range[\"B3\", \"B4\"]");
    EXPECT_EQ(fakes.log[kTitle + 6], "Excel.Range[Excel.Cells[4, 1], Excel.Cells[4, 10]].Value = "
                                     "[empty, empty, empty, empty, empty, empty, empty, empty, empty, empty]");
    EXPECT_EQ(fakes.log[kTitle + 7], "Excel.Range[\"A4\", \"J3\"]");
    ASSERT_TRUE(block());
    for (int c = 0; c < 10; ++c) EXPECT_EQ(S(*block(), 0, c), "empty");
}

TEST_F(ExcelReports, Form2WithoutTemplate) {
    // Each day becomes one array row and each hour one column. Table row r, from 1, puts its
    // column 2 at array row (r - 1) / 24 + 1, column (r - 1) % 24 + 1: row 24 lands at 1, 24 and
    // row 25 at 2, 1.
    SignalTable table = makeTable(26);  // one whole day and one hour of the next
    table.setCell(2, 1, Cp1251View("12.5"));
    table.setCell(2, 24, Cp1251View("1e3"));
    table.setCell(2, 25, Cp1251View("7"));
    // This would read as the number 1.05, so it shows that Form2 puts its labels in without number
    // conversion. Form1 does convert its first column.
    table.setCell(0, 23, Cp1251View("01.05"));
    ExcelReportForm2(table, Cp1251View(""), folder);
    EXPECT_EQ(fakes.log, Report("", {
                                        "Excel.Workbooks[1].WorkSheets[\"Отчет\"].Cells[11, 2] = \"\"",
                                        "Excel.Range[\"A13\", \"A15\"]",
                                        "Excel.Range[\"A13\", \"A15\"].NumberFormat = \"@\"",
                                        "Excel.Cells[15, 25]",
                                        "Excel.Cells[14, 1]",
                                        "Excel.Range[Excel.Cells[14, 1], Excel.Cells[15, 25]]",
                                        "Excel.Range[Excel.Cells[14, 1], Excel.Cells[15, 25]].Value = array(3x26)",
                                        "Excel.Range[\"A14\", \"Y15\"]",
                                        "Excel.Range[\"A14\", \"Y15\"].Borders",
                                        "Excel.Range[\"A14\", \"Y15\"].Borders.LineStyle = 1",
                                        "Excel.Range[\"A14\", \"Y14\"]",
                                        "Excel.Range[\"A14\", \"Y14\"].Borders",
                                        "Excel.Range[\"A14\", \"Y14\"].Borders.Weight = 3",
                                    }));
    ASSERT_TRUE(block());
    const VariantArray& a = *block();
    EXPECT_EQ(S(a, 0, 0), "empty");
    EXPECT_EQ(S(a, 0, 1), "\"0:00\"");
    EXPECT_EQ(S(a, 0, 24), "\"23:00\"");
    // The array is one column wider than the range, which ends at Y, the 25th column; this extra
    // column stays empty.
    EXPECT_EQ(S(a, 0, 25), "empty");
    EXPECT_EQ(S(a, 1, 0), "\"01.05\"");  // the label of grid row 23, as a text
    EXPECT_EQ(S(a, 1, 1), "12.5d");
    EXPECT_EQ(S(a, 1, 2), "\"r2c2\"");
    EXPECT_EQ(S(a, 1, 24), "1000d");
    EXPECT_EQ(S(a, 2, 0), "\"r25c0\"");  // row 24's label replaced by row 25's
    EXPECT_EQ(S(a, 2, 1), "7d");
    EXPECT_EQ(S(a, 2, 2), "empty");
}

TEST_F(ExcelReports, Form2WithTemplate) {
    // The header is row 0, so rows 1 to 48 are the hours. The block starts at sheet row 13, one
    // higher than without a template, its hours are labelled as spans such as "0-1", and no
    // borders are drawn.
    SignalTable table = makeTable(49);  // two whole days
    const Cp1251Text name = makeTemplate("t2.ods");
    ExcelReportForm2(table, Cp1251View(name), folder);
    const std::string path = (folder + "t2.ods").toStdString();
    EXPECT_EQ(fakes.log, Report(path, {
                                          "Excel.Workbooks[1].WorkSheets[\"Отчет\"].Cells[11, 2] = \"\"",
                                          "Excel.Range[\"A12\", \"A15\"]",
                                          "Excel.Range[\"A12\", \"A15\"].NumberFormat = \"@\"",
                                          "Excel.Cells[15, 25]",
                                          "Excel.Cells[13, 1]",
                                          "Excel.Range[Excel.Cells[13, 1], Excel.Cells[15, 25]]",
                                          "Excel.Range[Excel.Cells[13, 1], Excel.Cells[15, 25]].Value = array(4x26)",
                                      }));
    ASSERT_TRUE(block());
    EXPECT_EQ(S(*block(), 0, 1), "\"0-1\"");
    EXPECT_EQ(S(*block(), 0, 10), "\"9-10\"");
    EXPECT_EQ(S(*block(), 0, 24), "\"23-24\"");
    // Labels are placed by r / 24 + 1, not by (r - 1) / 24 + 1 as the values are, and a later row
    // overwrites an earlier one. Rows 24 to 47 thus share array row 2, where 47 remains, and row
    // 48 moves on to 3.
    EXPECT_EQ(S(*block(), 1, 0), "\"r23c0\"");
    EXPECT_EQ(S(*block(), 2, 0), "\"r47c0\"");
    EXPECT_EQ(S(*block(), 3, 0), "\"r48c0\"");  // day 2's last row, one row down
    EXPECT_EQ(S(*block(), 2, 24), "\"r48c2\"");
}

// Two divisions are at work: the last sheet row is 14 + R / 24, the array height 2 + (R - 1) / 24.
// They part at R = 24, where the sheet row is already 15 but the array still has 2 rows; at R = 73
// they give 17 and 5.
TEST_F(ExcelReports, Form2ShapeFollowsTheRowCount) {
    struct Case {
        int R;
        const char* format;  // the text-format range's last cell
        const char* first;   // Cells[bottom, right], fetched first
        const char* array;
    } cases[] = {
        {1, "A14", "Cells[14, 25]", "array(2x26)"},  {2, "A14", "Cells[14, 25]", "array(2x26)"},
        {24, "A15", "Cells[15, 25]", "array(2x26)"}, {25, "A15", "Cells[15, 25]", "array(3x26)"},
        {73, "A17", "Cells[17, 25]", "array(5x26)"}, {80, "A17", "Cells[17, 25]", "array(5x26)"},
    };
    for (const Case& c : cases) {
        fakes.take();
        ExcelReportForm2(makeTable(c.R), Cp1251View(""), folder);
        EXPECT_EQ(fakes.log[kTitle + 1], std::string("Excel.Range[\"A13\", \"") + c.format + "\"]") << c.R;
        EXPECT_EQ(fakes.log[kTitle + 3], std::string("Excel.") + c.first) << c.R;
        // Searches for the size only, since the entry also holds the range it was put into.
        EXPECT_NE(fakes.log[kTitle + 6].find(c.array), std::string::npos) << c.R << ": " << fakes.log[kTitle + 6];
    }
}

// The length counts Windows-1251 characters: the four-letter title is kept although it takes eight
// bytes in UTF-8. The cut is stored in the global ReportTitle as well as written to the cell, so
// the title is set anew for each case.
TEST_F(ExcelReports, TitleLongerThanFourCharactersIsCutToTwo) {
    struct Case {
        const char* title;
        const char* cell;
        const char* kept;
    } cases[] = {
        {"", "\"\"", ""},
        {"\xCE\xF2\xF7\xE5", "\"Отче\"", "\xCE\xF2\xF7\xE5"},
        {"\xCE\xF2\xF7\xE5\xF2", "\"От\"", "\xCE\xF2"},
    };
    for (const Case& c : cases) {
        fakes.take();
        ReportTitle = Cp1251Text(c.title);
        ExcelReportForm1(makeTable(2), Cp1251View(""), folder);
        EXPECT_EQ(fakes.log[kTitle], std::string("Excel.Workbooks[1].WorkSheets[\"Отчет\"].Cells[2, 2] = ") + c.cell);
        EXPECT_EQ(ReportTitle.bytes(), c.kept);
    }
}

TEST_F(ExcelReports, OverflowEndsTheReportAfterTheFinalStep) {
    SignalTable table = makeTable(3);
    // The bad value sits in the last table row, yet not even the text format is logged: all cells
    // are converted before the first formatting step.
    table.setCell(5, 2, Cp1251View("1e400"));
    try {
        ExcelReportForm1(table, Cp1251View(""), folder);
        FAIL() << "no error";
    } catch (const FloatingPointOverflow& e) {
        EXPECT_STREQ(e.what(), "Floating point overflow");
    }
    // Nothing reaches the sheet after the title, and Excel is not shown.
    ASSERT_GE(fakes.log.size(), 2u);
    EXPECT_EQ(fakes.log[fakes.log.size() - 2], "Excel.Workbooks[1].WorkSheets[\"Отчет\"].Cells[2, 2] = \"\"");
    EXPECT_EQ(fakes.log.back(), "cursor Default");
    EXPECT_FALSE(block());
}

TEST_F(ExcelReports, NoExcelTheErrorReachesTheCallerAfterTheDefaultCursor) {
    // Replaces the factory plugged in by SetUp. The next test's SetUp plugs in its own again.
    telvar::office::SetClassFactory("Excel.Application", []() -> Variant {
        throw telvar::office::AutomationError("Invalid class string");
    });
    for (auto form : {&ExcelReportForm1, &ExcelReportForm2}) {
        fakes.take();
        try {
            form(makeTable(2), Cp1251View(""), folder);
            FAIL() << "no error";
        } catch (const telvar::office::AutomationError& e) {
            EXPECT_STREQ(e.what(), "Invalid class string");
        }
        // Creation failed, so no Excel call may follow; the cursor is still restored before the
        // error leaves the report.
        EXPECT_EQ(fakes.log, (Log{"cursor Busy", "cursor Default"}));
    }
}

TEST_F(ExcelReports, ExcelIsLetGoOfAfterTheFinalStep) {
    fakes.plugIn("Excel.Application", [this] {
        Variant excel = fakes.make("Excel");
        // Makes the fake log its own release, which the other tests leave out so that their
        // expected logs end with the cursor.
        fakes.find("Excel")->noteRelease = true;
        return excel;
    });
    ExcelReportForm2(makeTable(2), Cp1251View(""), folder);
    ASSERT_GE(fakes.log.size(), 3u);
    EXPECT_EQ(fakes.log[fakes.log.size() - 3], "Excel.Visible = true");
    EXPECT_EQ(fakes.log[fakes.log.size() - 2], "cursor Default");
    EXPECT_EQ(fakes.log.back(), "release Excel");

    fakes.take();
    SignalTable table = makeTable(2);
    // Column 0 is enough to raise the overflow, as Form1 converts it like the others. The release
    // must come last on this path too, when the report is left by an exception.
    table.setCell(0, 1, Cp1251View("1e400"));
    EXPECT_THROW(ExcelReportForm1(table, Cp1251View(""), folder), FloatingPointOverflow);
    ASSERT_GE(fakes.log.size(), 2u);
    EXPECT_EQ(fakes.log[fakes.log.size() - 2], "cursor Default");
    EXPECT_EQ(fakes.log.back(), "release Excel");
}

// The Excel reports against a recording "Excel.Application": the exact
// member calls, their order, the ranges and the array that reaches the block.

#include "export/excel_reports.h"

#include "export/text_to_number.h"
#include "platform/text/cp1251.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace telvar;
using namespace telvar::text;
using namespace telvar::signal_list;
using namespace telvar::reports;

using telvar::office::CallKind;
using telvar::office::Object;
using telvar::office::Variant;
using telvar::office::VariantArray;

namespace {

struct Recording {
    std::vector<std::string> calls;
    std::optional<VariantArray> value;  // a copy of the array the block received
};

std::string describe(const Variant& v) {
    switch (v.type()) {
    case Variant::Type::Empty: return "Empty";
    case Variant::Type::String: return "\"" + v.toString() + "\"";
    case Variant::Type::Bool: return v.toBool() ? "True" : "False";
    case Variant::Type::Int: return std::to_string(v.toInt());
    case Variant::Type::Double: return v.toString();
    case Variant::Type::Array:
        return "array(" + std::to_string(v.array()->rows()) + "x" + std::to_string(v.array()->cols()) + ")";
    default: break;
    }
    return "?";
}

// Each answer is a new fake named by the expression that produced it, so the
// recording reads like the calls: "get Excel.Workbooks(1).WorkSheets(1)".
class FakeObject : public Object {
public:
    FakeObject(std::string path, Recording* rec) : path_(std::move(path)), rec_(rec) {}
    const std::string& path() const { return path_; }

    Variant invoke(std::string_view name, CallKind kind, std::span<const Variant> args) override {
        std::string expr = path_ + "." + std::string(name);
        const size_t nIndex = kind == CallKind::Put ? args.size() - 1 : args.size();
        if (nIndex > 0 || kind == CallKind::Method) {
            expr += "(";
            for (size_t i = 0; i < nIndex; ++i) {
                if (i) expr += ", ";
                if (args[i].isObject())
                    expr += static_cast<FakeObject&>(*args[i].object()).path();
                else
                    expr += describe(args[i]);
            }
            expr += ")";
        }
        if (kind == CallKind::Put) {
            const Variant& value = args.back();
            rec_->calls.push_back("put " + expr + " := " + describe(value));
            if (value.type() == Variant::Type::Array) rec_->value = *value.array();
            return {};
        }
        rec_->calls.push_back((kind == CallKind::Get ? "get " : "call ") + expr);
        return Variant(std::make_shared<FakeObject>(expr, rec_));
    }

private:
    std::string path_;
    Recording* rec_;
};

// The Excel object itself, telling when the report lets go of it.
class FakeExcel : public FakeObject {
public:
    explicit FakeExcel(Recording* rec) : FakeObject("Excel", rec), rec_(rec) {}
    ~FakeExcel() override { rec_->calls.push_back("release Excel"); }

private:
    Recording* rec_;
};

SignalTable makeTable(int rows) {
    SignalTable t;
    t.setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < SignalTable::colCount(); ++c) t.setCell(c, r, Cp1251View("r" + std::to_string(r) + "c" + std::to_string(c)));
    return t;
}

class ExcelReports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(exeDir.isValid());
        folder = exeDir.path() + "/";
        ReportTitle = Cp1251Text();
        telvar::office::SetClassFactory("Excel.Application", [this] {
            rec.calls.push_back("create Excel.Application");
            return Variant(std::make_shared<FakeObject>("Excel", &rec));
        });
        SetReportCursorHook([this](ReportCursor c) {
            rec.calls.push_back(c == ReportCursor::Busy ? "cursor Busy" : "cursor Default");
        });
    }
    void TearDown() override {
        telvar::office::SetClassFactory("Excel.Application", {});
        SetReportCursorHook({});
        ReportTitle = Cp1251Text();
    }
    // A template file in the executable folder; its name in Windows-1251.
    Cp1251Text makeTemplate(const QString& name) {
        QFile f(folder + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not read by the fake");
        return QStringToCp1251(name);
    }

    QTemporaryDir exeDir;
    QString folder;
    Recording rec;
};

std::string S(const VariantArray& a, int r, int c) { return describe(a.at(r, c)); }

}  // namespace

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
    EXPECT_THROW(ExcelCellValue(Cp1251View("1e400")), FloatingPointOverflow);
    EXPECT_THROW(ExcelCellValue(Cp1251View("-1e309")), FloatingPointOverflow);
    EXPECT_EQ(ExcelCellValue(Cp1251View("1e308")), Variant(1e308));
}

TEST_F(ExcelReports, TemplateTestNeedsAnExistingFile) {
    const Cp1251Text name = makeTemplate("Шаблон 1.xlsx");
    QDir(folder).mkdir("dir.xlsx");
    EXPECT_EQ(ExcelTemplatePath(folder, Cp1251View(name)), folder + "Шаблон 1.xlsx");
    EXPECT_EQ(ExcelTemplatePath(folder, Cp1251View("")), "");
    EXPECT_EQ(ExcelTemplatePath(folder, Cp1251View("missing.xlsx")), "");
    EXPECT_EQ(ExcelTemplatePath(folder, Cp1251View("dir.xlsx")), "");
    // An absolute name is appended too, and so names no file.
    EXPECT_EQ(ExcelTemplatePath(folder, QStringToCp1251(folder + "Шаблон 1.xlsx")), "");
}

TEST_F(ExcelReports, Form1WithoutTemplate) {
    SignalTable table = makeTable(3);
    table.setCell(2, 1, Cp1251View("12.5"));
    table.setCell(3, 2, Cp1251View("0"));
    ExcelReportForm1(table, Cp1251View("missing.xlsx"), folder);
    const std::vector<std::string> expected = {
        "cursor Busy",
        "create Excel.Application",
        "get Excel.Workbooks",
        "call Excel.Workbooks.Add()",
        "get Excel.Workbooks(1)",
        "get Excel.Workbooks(1).WorkSheets(1)",
        "put Excel.Workbooks(1).WorkSheets(1).Name := \"Отчет\"",
        "get Excel.Workbooks(1)",
        "get Excel.Workbooks(1).WorkSheets(\"Отчет\")",
        "put Excel.Workbooks(1).WorkSheets(\"Отчет\").Cells(2, 2) := \"\"",
        "get Excel.Range(\"B4\", \"B7\")",
        "put Excel.Range(\"B4\", \"B7\").NumberFormat := \"@\"",
        "get Excel.Cells(6, 10)",
        "get Excel.Cells(4, 1)",
        "get Excel.Range(Excel.Cells(4, 1), Excel.Cells(6, 10))",
        "put Excel.Range(Excel.Cells(4, 1), Excel.Cells(6, 10)).Value := array(3x10)",
        "get Excel.Range(\"A4\", \"J6\")",
        "get Excel.Range(\"A4\", \"J6\").Borders",
        "put Excel.Range(\"A4\", \"J6\").Borders.LineStyle := 1",
        "get Excel.Range(\"A4\", \"J4\")",
        "get Excel.Range(\"A4\", \"J4\").Borders",
        "put Excel.Range(\"A4\", \"J4\").Borders.Weight := 3",
        "put Excel.Visible := True",
        "cursor Default",
    };
    EXPECT_EQ(rec.calls, expected);
    ASSERT_TRUE(rec.value);
    // Table row t in array row t, the header row included.
    EXPECT_EQ(S(*rec.value, 0, 0), "\"r0c0\"");
    EXPECT_EQ(S(*rec.value, 1, 2), "12.5");
    EXPECT_EQ(S(*rec.value, 2, 3), "\"0\"");
    EXPECT_EQ(S(*rec.value, 2, 9), "\"r2c9\"");
}

TEST_F(ExcelReports, Form1WithTemplate) {
    SignalTable table = makeTable(3);
    table.setCell(0, 2, Cp1251View("-3"));
    const Cp1251Text name = makeTemplate("Шаблон.xlsx");
    ExcelReportForm1(table, Cp1251View(name), folder);
    const std::string path = (folder + "Шаблон.xlsx").toStdString();
    const std::vector<std::string> expected = {
        "cursor Busy",
        "create Excel.Application",
        "get Excel.Workbooks",
        "call Excel.Workbooks.Add(\"" + path + "\")",
        "get Excel.Workbooks(1)",
        "get Excel.Workbooks(1).WorkSheets(1)",
        "put Excel.Workbooks(1).WorkSheets(1).Name := \"Отчет\"",
        "get Excel.Workbooks(1)",
        "get Excel.Workbooks(1).WorkSheets(\"Отчет\")",
        "put Excel.Workbooks(1).WorkSheets(\"Отчет\").Cells(2, 2) := \"\"",
        "get Excel.Range(\"B3\", \"B6\")",
        "put Excel.Range(\"B3\", \"B6\").NumberFormat := \"@\"",
        "get Excel.Cells(6, 10)",
        "get Excel.Cells(4, 1)",
        "get Excel.Range(Excel.Cells(4, 1), Excel.Cells(6, 10))",
        "put Excel.Range(Excel.Cells(4, 1), Excel.Cells(6, 10)).Value := array(3x10)",
        "get Excel.Range(\"A4\", \"J5\")",
        "get Excel.Range(\"A4\", \"J5\").Borders",
        "put Excel.Range(\"A4\", \"J5\").Borders.LineStyle := 1",
        "put Excel.Visible := True",
        "cursor Default",
    };
    EXPECT_EQ(rec.calls, expected);
    ASSERT_TRUE(rec.value);
    // The header row is left out: table row t in array row t - 1, the last row empty.
    EXPECT_EQ(S(*rec.value, 0, 0), "\"r1c0\"");
    EXPECT_EQ(S(*rec.value, 1, 0), "-3");
    for (int c = 0; c < 10; ++c) EXPECT_EQ(S(*rec.value, 2, c), "Empty");
}

TEST_F(ExcelReports, Form1HeaderRowOnly) {
    SignalTable table = makeTable(1);
    ExcelReportForm1(table, Cp1251View(""), folder);
    EXPECT_EQ(rec.calls[10], "get Excel.Range(\"B4\", \"B5\")");
    EXPECT_EQ(rec.calls[12], "get Excel.Cells(4, 10)");
    EXPECT_EQ(rec.calls[16], "get Excel.Range(\"A4\", \"J4\")");
    EXPECT_EQ(rec.calls[19], "get Excel.Range(\"A4\", \"J4\")");

    rec = {};
    ExcelReportForm1(table, Cp1251View(makeTemplate("t.xls")), folder);
    EXPECT_EQ(rec.calls[10], "get Excel.Range(\"B3\", \"B4\")");
    EXPECT_EQ(rec.calls[15], "put Excel.Range(Excel.Cells(4, 1), Excel.Cells(4, 10)).Value := array(1x10)");
    EXPECT_EQ(rec.calls[16], "get Excel.Range(\"A4\", \"J3\")");
    ASSERT_TRUE(rec.value);
    for (int c = 0; c < 10; ++c) EXPECT_EQ(S(*rec.value, 0, c), "Empty");
}

TEST_F(ExcelReports, Form2WithoutTemplate) {
    SignalTable table = makeTable(26);  // one whole day and one hour of the next
    table.setCell(2, 1, Cp1251View("12.5"));
    table.setCell(2, 24, Cp1251View("1e3"));
    table.setCell(2, 25, Cp1251View("7"));
    table.setCell(0, 23, Cp1251View("01.05"));
    ExcelReportForm2(table, Cp1251View(""), folder);
    const std::vector<std::string> expected = {
        "cursor Busy",
        "create Excel.Application",
        "get Excel.Workbooks",
        "call Excel.Workbooks.Add()",
        "get Excel.Workbooks(1)",
        "get Excel.Workbooks(1).WorkSheets(1)",
        "put Excel.Workbooks(1).WorkSheets(1).Name := \"Отчет\"",
        "get Excel.Workbooks(1)",
        "get Excel.Workbooks(1).WorkSheets(\"Отчет\")",
        "put Excel.Workbooks(1).WorkSheets(\"Отчет\").Cells(11, 2) := \"\"",
        "get Excel.Range(\"A13\", \"A15\")",
        "put Excel.Range(\"A13\", \"A15\").NumberFormat := \"@\"",
        "get Excel.Cells(15, 25)",
        "get Excel.Cells(14, 1)",
        "get Excel.Range(Excel.Cells(14, 1), Excel.Cells(15, 25))",
        "put Excel.Range(Excel.Cells(14, 1), Excel.Cells(15, 25)).Value := array(3x26)",
        "get Excel.Range(\"A14\", \"Y15\")",
        "get Excel.Range(\"A14\", \"Y15\").Borders",
        "put Excel.Range(\"A14\", \"Y15\").Borders.LineStyle := 1",
        "get Excel.Range(\"A14\", \"Y14\")",
        "get Excel.Range(\"A14\", \"Y14\").Borders",
        "put Excel.Range(\"A14\", \"Y14\").Borders.Weight := 3",
        "put Excel.Visible := True",
        "cursor Default",
    };
    EXPECT_EQ(rec.calls, expected);
    ASSERT_TRUE(rec.value);
    const VariantArray& a = *rec.value;
    EXPECT_EQ(S(a, 0, 0), "Empty");
    EXPECT_EQ(S(a, 0, 1), "\"0:00\"");
    EXPECT_EQ(S(a, 0, 24), "\"23:00\"");
    EXPECT_EQ(S(a, 0, 25), "Empty");
    EXPECT_EQ(S(a, 1, 0), "\"01.05\"");  // the label of grid row 23, as a text
    EXPECT_EQ(S(a, 1, 1), "12.5");
    EXPECT_EQ(S(a, 1, 2), "\"r2c2\"");
    EXPECT_EQ(S(a, 1, 24), "1000");
    EXPECT_EQ(S(a, 2, 0), "\"r25c0\"");  // row 24's label replaced by row 25's
    EXPECT_EQ(S(a, 2, 1), "7");
    EXPECT_EQ(S(a, 2, 2), "Empty");
}

TEST_F(ExcelReports, Form2WithTemplate) {
    SignalTable table = makeTable(49);  // two whole days
    const Cp1251Text name = makeTemplate("t2.ods");
    ExcelReportForm2(table, Cp1251View(name), folder);
    const std::string path = (folder + "t2.ods").toStdString();
    const std::vector<std::string> expected = {
        "cursor Busy",
        "create Excel.Application",
        "get Excel.Workbooks",
        "call Excel.Workbooks.Add(\"" + path + "\")",
        "get Excel.Workbooks(1)",
        "get Excel.Workbooks(1).WorkSheets(1)",
        "put Excel.Workbooks(1).WorkSheets(1).Name := \"Отчет\"",
        "get Excel.Workbooks(1)",
        "get Excel.Workbooks(1).WorkSheets(\"Отчет\")",
        "put Excel.Workbooks(1).WorkSheets(\"Отчет\").Cells(11, 2) := \"\"",
        "get Excel.Range(\"A12\", \"A15\")",
        "put Excel.Range(\"A12\", \"A15\").NumberFormat := \"@\"",
        "get Excel.Cells(15, 25)",
        "get Excel.Cells(13, 1)",
        "get Excel.Range(Excel.Cells(13, 1), Excel.Cells(15, 25))",
        "put Excel.Range(Excel.Cells(13, 1), Excel.Cells(15, 25)).Value := array(4x26)",
        "put Excel.Visible := True",
        "cursor Default",
    };
    EXPECT_EQ(rec.calls, expected);
    ASSERT_TRUE(rec.value);
    EXPECT_EQ(S(*rec.value, 0, 1), "\"0-1\"");
    EXPECT_EQ(S(*rec.value, 0, 10), "\"9-10\"");
    EXPECT_EQ(S(*rec.value, 0, 24), "\"23-24\"");
    EXPECT_EQ(S(*rec.value, 1, 0), "\"r23c0\"");
    EXPECT_EQ(S(*rec.value, 2, 0), "\"r47c0\"");
    EXPECT_EQ(S(*rec.value, 3, 0), "\"r48c0\"");  // day 2's last row, one row down
    EXPECT_EQ(S(*rec.value, 2, 24), "\"r48c2\"");
}

TEST_F(ExcelReports, Form2ShapeFollowsTheRowCount) {
    struct Case {
        int R;
        const char* format;  // the text-format range's last cell
        const char* first;   // Cells(bottom, right), fetched first
        const char* array;
    } cases[] = {
        {1, "A14", "Cells(14, 25)", "array(2x26)"},  {2, "A14", "Cells(14, 25)", "array(2x26)"},
        {24, "A15", "Cells(15, 25)", "array(2x26)"}, {25, "A15", "Cells(15, 25)", "array(3x26)"},
        {73, "A17", "Cells(17, 25)", "array(5x26)"}, {80, "A17", "Cells(17, 25)", "array(5x26)"},
    };
    for (const Case& c : cases) {
        rec = {};
        ExcelReportForm2(makeTable(c.R), Cp1251View(""), folder);
        EXPECT_EQ(rec.calls[10], std::string("get Excel.Range(\"A13\", \"") + c.format + "\")") << c.R;
        EXPECT_EQ(rec.calls[12], std::string("get Excel.") + c.first) << c.R;
        EXPECT_NE(rec.calls[15].find(c.array), std::string::npos) << c.R << ": " << rec.calls[15];
    }
}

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
        rec = {};
        ReportTitle = Cp1251Text(c.title);
        ExcelReportForm1(makeTable(2), Cp1251View(""), folder);
        EXPECT_EQ(rec.calls[9], std::string("put Excel.Workbooks(1).WorkSheets(\"Отчет\").Cells(2, 2) := ") + c.cell);
        EXPECT_EQ(ReportTitle.bytes(), c.kept);
    }
}

TEST_F(ExcelReports, OverflowEndsTheReportAfterTheFinalStep) {
    SignalTable table = makeTable(3);
    table.setCell(5, 2, Cp1251View("1e400"));
    try {
        ExcelReportForm1(table, Cp1251View(""), folder);
        FAIL() << "no error";
    } catch (const FloatingPointOverflow& e) {
        EXPECT_STREQ(e.what(), "Floating point overflow");
    }
    // Nothing reaches the sheet after the title, and Excel is not shown.
    ASSERT_GE(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[rec.calls.size() - 2], "put Excel.Workbooks(1).WorkSheets(\"Отчет\").Cells(2, 2) := \"\"");
    EXPECT_EQ(rec.calls.back(), "cursor Default");
    EXPECT_FALSE(rec.value);
}

TEST_F(ExcelReports, NoExcelTheErrorReachesTheCallerAfterTheDefaultCursor) {
    telvar::office::SetClassFactory("Excel.Application", []() -> Variant {
        throw telvar::office::AutomationError("Invalid class string");
    });
    for (auto form : {&ExcelReportForm1, &ExcelReportForm2}) {
        rec = {};
        try {
            form(makeTable(2), Cp1251View(""), folder);
            FAIL() << "no error";
        } catch (const telvar::office::AutomationError& e) {
            EXPECT_STREQ(e.what(), "Invalid class string");
        }
        EXPECT_EQ(rec.calls, (std::vector<std::string>{"cursor Busy", "cursor Default"}));
    }
}

TEST_F(ExcelReports, ExcelIsLetGoOfAfterTheFinalStep) {
    telvar::office::SetClassFactory("Excel.Application", [this] { return Variant(std::make_shared<FakeExcel>(&rec)); });
    ExcelReportForm2(makeTable(2), Cp1251View(""), folder);
    ASSERT_GE(rec.calls.size(), 3u);
    EXPECT_EQ(rec.calls[rec.calls.size() - 3], "put Excel.Visible := True");
    EXPECT_EQ(rec.calls[rec.calls.size() - 2], "cursor Default");
    EXPECT_EQ(rec.calls.back(), "release Excel");

    rec = {};
    SignalTable table = makeTable(2);
    table.setCell(0, 1, Cp1251View("1e400"));
    EXPECT_THROW(ExcelReportForm1(table, Cp1251View(""), folder), FloatingPointOverflow);
    ASSERT_GE(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[rec.calls.size() - 2], "cursor Default");
    EXPECT_EQ(rec.calls.back(), "release Excel");
}

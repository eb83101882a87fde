// The Excel reports on the "Excel.Application" stand-in against a real
// headless office, each workbook read back through the late-bound layer.

#include "export/excel_reports.h"

#include "export/text_to_number.h"
#include "office_environment.h"
#include "platform/text/cp1251.h"
#include "platform/office/excel_application.h"
#include "platform/office/uno_backend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace telvar;
using namespace telvar::text;
using namespace telvar::signal_list;
using namespace telvar::reports;

using telvar::office::Variant;
using telvar::office::VariantArray;

namespace {

enum CellType { kEmpty = 0, kValue = 1, kText = 2 };  // com.sun.star.table.CellContentType

Variant officeStruct(const char* type) {
    return telvar::office::CreateOleObject("com.sun.star.ServiceManager").call("Bridge_GetStruct", {Variant(type)});
}

Variant propertyValue(const char* name, const Variant& value) {
    Variant pv = officeStruct("com.sun.star.beans.PropertyValue");
    pv.put("Name", Variant(name));
    pv.put("Value", value);
    return pv;
}

Variant properties(std::initializer_list<Variant> items) {
    auto a = std::make_shared<VariantArray>(1, static_cast<int>(items.size()));
    int i = 0;
    for (const Variant& v : items) a->at(0, i++) = v;
    return Variant(a);
}

Variant desktop() {
    return telvar::office::CreateOleObject("com.sun.star.ServiceManager")
        .call("createInstance", {Variant("com.sun.star.frame.Desktop")});
}

std::string url(const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString(); }

// A cell read back on demand (each read is an office call): its content
// type, text and number, its number format string, and its edges' widths.
class Cell {
public:
    Cell(Variant document, Variant cell) : document_(std::move(document)), cell_(std::move(cell)) {}
    int type() const { return cell_.call("getType").toInt(); }
    std::string text() const { return cell_.call("getString").toString(); }
    double value() const { return cell_.call("getValue").toDouble(); }
    std::string format() const {
        const int key = cell_.get("NumberFormat").toInt();
        return document_.get("NumberFormats").call("getByKey", {key}).get("FormatString").toString();
    }
    int top() const { return edge("TopBorder2"); }
    int bottom() const { return edge("BottomBorder2"); }
    int left() const { return edge("LeftBorder2"); }
    int right() const { return edge("RightBorder2"); }

private:
    int edge(const char* name) const { return cell_.get(name).get("LineWidth").toInt(); }
    Variant document_, cell_;
};

class Sheet {
public:
    Sheet(Variant document, Variant sheet) : document_(std::move(document)), sheet_(std::move(sheet)) {}

    // Column and row counted from 1, as in the layouts ("B4" is (2, 4)).
    Cell at(int column, int row) const {
        return Cell(document_, sheet_.call("getCellByPosition", {column - 1, row - 1}));
    }
    std::string name() const { return sheet_.call("getName").toString(); }
    void put(int column, int row, const Variant& v) const {
        Variant cell = sheet_.call("getCellByPosition", {column - 1, row - 1});
        if (v.type() == Variant::Type::String)
            cell.call("setString", {v});
        else
            cell.call("setValue", {v});
    }

private:
    Variant document_, sheet_;
};

constexpr int kThin = 26, kMedium = 53;

// Every edge of every cell in the block [left..right] x [top..bottom] has the width.
void expectEdges(const Sheet& s, int left, int top, int right, int bottom, int width) {
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            const Cell cell = s.at(c, r);
            EXPECT_EQ(cell.top(), width) << c << "," << r;
            EXPECT_EQ(cell.bottom(), width) << c << "," << r;
            EXPECT_EQ(cell.left(), width) << c << "," << r;
            EXPECT_EQ(cell.right(), width) << c << "," << r;
        }
}

void expectNoEdges(const Sheet& s, int column, int row) {
    const Cell c = s.at(column, row);
    EXPECT_EQ(c.top() + c.bottom() + c.left() + c.right(), 0) << column << "," << row;
}

class ExcelReportsOffice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(exeDir.isValid());
        folder = exeDir.path() + "/";
        ReportTitle = Cp1251Text();
        // The real stand-in, kept so the test can read its workbook.
        telvar::office::SetClassFactory("Excel.Application", [this] {
            excel = telvar::office::CreateExcelApplication();
            return excel;
        });
        SetReportCursorHook([this](ReportCursor c) { cursor.push_back(c); });
    }
    void TearDown() override {
        telvar::office::SetClassFactory("Excel.Application", {});
        SetReportCursorHook({});
        if (excel.isObject()) {
            try {
                document().call("close", {true});
            } catch (const std::exception&) {
            }
        }
    }

    Variant document() const { return telvar::office::CalcDocumentOf(excel.get("Workbooks", {1})); }
    Sheet reportSheet() const {
        Variant doc = document();
        return Sheet(doc, doc.get("Sheets").call("getByName", {Variant("Отчет")}));
    }

    // A workbook saved by the office into the executable folder, to serve as
    // a template: "Шапка" in A1, "old title" in the title cell, "keep" far
    // away, numbers in rows 1 to 30 of column L, and "old" in A3 to J30, where
    // the report's block overwrites some rows.
    std::string makeTemplate(const QString& name, const char* filter, int titleRow) {
        Variant doc = desktop().call("loadComponentFromURL", {Variant("private:factory/scalc"), Variant("_blank"), 0,
                                                              properties({propertyValue("Hidden", true)})});
        Sheet s(doc, doc.get("Sheets").call("getByIndex", {0}));
        s.put(4, 40, Variant("keep"));
        auto fill = std::make_shared<VariantArray>(30, 12);
        for (int r = 0; r < 30; ++r) {
            for (int c = 0; c < 10; ++c) fill->at(r, c) = Variant(r < 2 ? "" : "old");
            fill->at(r, 10) = Variant("");
            fill->at(r, 11) = Variant(1.0 + r);
        }
        doc.get("Sheets").call("getByIndex", {0}).call("getCellRangeByPosition", {0, 0, 11, 29})
            .call("setDataArray", {Variant(fill)});
        s.put(1, 1, Variant("Шапка"));
        s.put(2, titleRow, Variant("old title"));
        doc.call("storeToURL", {Variant(url(folder + name)), properties({propertyValue("FilterName", Variant(filter))})});
        doc.call("close", {true});
        EXPECT_TRUE(QFile::exists(folder + name));
        return name.toStdString();  // ASCII names: the same bytes in Windows-1251
    }

    QTemporaryDir exeDir;
    QString folder;
    Variant excel;
    std::vector<ReportCursor> cursor;
};

// Form 1 test table: row 0 the captions, then values that must become
// numbers and values that must stay texts.
SignalTable form1Table() {
    SignalTable t;
    t.setRowCount(4);
    const char* rows[4][10] = {
        {"N", "Name", "IOA", "Cmd", "Kind", "Meas", "Class", "7", "Inv", "Retro"},
        {"1", "\xD2\xD1 1", "12.5", "-3", " 7 ", "1e3", "0", "0.0", "00", ""},
        {"2", "0017", "12,5", "\t5", "abc", "1", "2", "3", "4", "5"},
        {"3", "01.05", "-0", "1e", "+.5", "x", "y", "z", "1", "2"},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 10; ++c) t.setCell(c, r, Cp1251View(rows[r][c]));
    return t;
}

}  // namespace

TEST_F(ExcelReportsOffice, Form1WithoutTemplate) {
    const SignalTable table = form1Table();
    ExcelReportForm1(table, Cp1251View(""), folder);
    EXPECT_EQ(cursor, (std::vector<ReportCursor>{ReportCursor::Busy, ReportCursor::Default}));
    EXPECT_EQ(document().call("getURL").toString(), "");
    const Sheet s = reportSheet();
    EXPECT_EQ(s.name(), "Отчет");
    EXPECT_EQ(s.at(2, 2).type(), kEmpty);  // the title cell

    // Table row t in sheet row t + 4: non-zero numbers as numbers, the rest as texts.
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 10; ++c) {
            const std::string_view text = table.cell(c, t).bytes();
            const Cell cell = s.at(c + 1, t + 4);
            const long double number = TextToNumber(Cp1251View(text), 0);
            if (number != 0) {
                EXPECT_EQ(cell.type(), kValue) << text;
                EXPECT_DOUBLE_EQ(cell.value(), static_cast<double>(number)) << text;
            } else if (text.empty()) {
                EXPECT_EQ(cell.type(), kEmpty);
            } else {
                EXPECT_EQ(cell.type(), kText) << text;
                EXPECT_EQ(cell.text(), Cp1251ToUtf8(Cp1251View(text)));
            }
        }
    EXPECT_EQ(s.at(2, 5).text(), "ТС 1");
    EXPECT_EQ(s.at(9, 5).text(), "00");

    // "@" on B4 to B8 and nowhere around it.
    for (int r = 4; r <= 8; ++r) EXPECT_EQ(s.at(2, r).format(), "@") << r;
    EXPECT_NE(s.at(2, 3).format(), "@");
    EXPECT_NE(s.at(2, 9).format(), "@");
    EXPECT_NE(s.at(1, 4).format(), "@");
    EXPECT_NE(s.at(3, 4).format(), "@");

    // Thin lines on A4:J7, the header row medium.
    expectEdges(s, 1, 4, 10, 4, kMedium);
    expectEdges(s, 1, 5, 10, 7, kThin);
    expectNoEdges(s, 1, 8);
    expectNoEdges(s, 11, 5);
    expectNoEdges(s, 1, 3);
}

TEST_F(ExcelReportsOffice, Form1WithTemplateKeepsTheTemplatesOtherCells) {
    const std::string name = makeTemplate("form1.xlsx", "Calc MS Excel 2007 XML", 2);
    const SignalTable table = form1Table();  // R = 4
    ExcelReportForm1(table, Cp1251View(name), folder);
    EXPECT_EQ(document().call("getURL").toString(), "");  // a new untitled copy
    const Sheet s = reportSheet();
    EXPECT_EQ(s.at(1, 1).text(), "Шапка");
    EXPECT_EQ(s.at(2, 2).type(), kEmpty);  // the old title replaced by an empty text
    EXPECT_EQ(s.at(4, 40).text(), "keep");
    EXPECT_EQ(s.at(12, 3).value(), 3);
    // Data rows 1 to 3 in sheet rows 4 to 6; row 7 (R + 3) emptied; row 12 untouched.
    EXPECT_EQ(s.at(1, 4).value(), 1);
    EXPECT_EQ(s.at(3, 4).value(), 12.5);
    EXPECT_EQ(s.at(1, 6).value(), 3);
    EXPECT_EQ(s.at(2, 6).value(), 1.05);
    EXPECT_EQ(s.at(3, 6).text(), "-0");
    for (int c = 1; c <= 10; ++c) EXPECT_EQ(s.at(c, 7).type(), kEmpty) << c;
    EXPECT_EQ(s.at(1, 8).text(), "old");
    EXPECT_EQ(s.at(2, 3).text(), "old");
    // "@" on B3 to B7; thin lines on A4:J6 only, no medium row.
    for (int r = 3; r <= 7; ++r) EXPECT_EQ(s.at(2, r).format(), "@") << r;
    EXPECT_NE(s.at(2, 8).format(), "@");
    EXPECT_NE(s.at(2, 2).format(), "@");
    expectEdges(s, 1, 4, 10, 6, kThin);
    expectNoEdges(s, 1, 7);
    // The template itself is not changed.
    Variant original = desktop().call("loadComponentFromURL", {Variant(url(folder + "form1.xlsx")), Variant("_blank"), 0,
                                                               properties({propertyValue("Hidden", true)})});
    Sheet o(original, original.get("Sheets").call("getByIndex", {0}));
    EXPECT_EQ(o.at(2, 2).text(), "old title");
    EXPECT_EQ(o.at(1, 7).text(), "old");
    original.call("close", {true});
}

TEST_F(ExcelReportsOffice, Form2DayRowsAndHeadings) {
    for (int R : {1, 25, 24, 49, 53}) {
        SCOPED_TRACE("R = " + std::to_string(R));
        SignalTable table;
        table.setRowCount(R);
        for (int r = 1; r < R; ++r) {
            table.setCell(0, r, Cp1251View("d" + std::to_string(r)));
            table.setCell(2, r, Cp1251View(std::to_string(r)));
        }
        ExcelReportForm2(table, Cp1251View(""), folder);
        const Sheet s = reportSheet();
        const int n = R / 24;
        // Heading row 14.
        EXPECT_EQ(s.at(1, 14).type(), kEmpty);
        for (int i = 0; i < 24; ++i) {
            const Cell h = s.at(i + 2, 14);
            EXPECT_EQ(h.type(), kText);
            EXPECT_EQ(h.text(), std::to_string(i) + ":00");
        }
        // Day k in row 14 + k: the label of grid row 24k - 1, hours 1 to 24.
        for (int k = 1; k <= n; ++k) {
            const Cell label = s.at(1, 14 + k);
            EXPECT_EQ(label.type(), kText);
            EXPECT_EQ(label.text(), "d" + std::to_string(24 * k - 1));
            for (int h = 1; h <= 24; ++h) {
                const int r = 24 * (k - 1) + h;
                const Cell v = s.at(h + 1, 14 + k);
                if (r < R) {
                    EXPECT_EQ(v.type(), kValue) << k << "/" << h;
                    EXPECT_EQ(v.value(), r);
                } else {
                    EXPECT_EQ(v.type(), kEmpty) << k << "/" << h;
                }
            }
        }
        // An incomplete last day does not reach the sheet.
        for (int c = 1; c <= 26; ++c) EXPECT_EQ(s.at(c, 15 + n).type(), kEmpty) << c;
        EXPECT_EQ(s.at(26, 14).type(), kEmpty);
        // "@" on A13 to A(n + 14).
        for (int r = 13; r <= n + 14; ++r) EXPECT_EQ(s.at(1, r).format(), "@") << r;
        EXPECT_NE(s.at(1, 12).format(), "@");
        EXPECT_NE(s.at(1, n + 15).format(), "@");
        EXPECT_NE(s.at(2, 13).format(), "@");
        // Medium heading row, thin day rows, nothing beyond.
        expectEdges(s, 1, 14, 25, 14, kMedium);
        if (n > 0) expectEdges(s, 1, 15, 25, 14 + n, kThin);
        expectNoEdges(s, 26, 15);
        expectNoEdges(s, 1, 15 + n);
        document().call("close", {true});
        excel = Variant();
    }
}

TEST_F(ExcelReportsOffice, Form2WithTemplate) {
    const std::string name = makeTemplate("form2.ots", "calc8_template", 11);
    SignalTable table;
    table.setRowCount(25);
    for (int r = 1; r < 25; ++r) table.setCell(2, r, Cp1251View(r == 5 ? "0" : std::to_string(r * 2)));
    table.setCell(0, 23, Cp1251View("01.05.2024"));
    ExcelReportForm2(table, Cp1251View(name), folder);
    EXPECT_EQ(document().call("getURL").toString(), "");
    const Sheet s = reportSheet();
    EXPECT_EQ(s.at(1, 1).text(), "Шапка");
    EXPECT_EQ(s.at(2, 11).type(), kEmpty);
    EXPECT_EQ(s.at(4, 40).text(), "keep");
    // Headings in row 13, the day in row 14; A13 emptied; row 15 untouched.
    EXPECT_EQ(s.at(1, 13).type(), kEmpty);
    EXPECT_EQ(s.at(2, 13).text(), "0-1");
    EXPECT_EQ(s.at(11, 13).text(), "9-10");
    EXPECT_EQ(s.at(25, 13).text(), "23-24");
    EXPECT_EQ(s.at(1, 14).text(), "01.05.2024");
    EXPECT_EQ(s.at(1, 14).type(), kText);
    EXPECT_EQ(s.at(2, 14).value(), 2);
    EXPECT_EQ(s.at(6, 14).text(), "0");
    EXPECT_EQ(s.at(25, 14).value(), 48);
    EXPECT_EQ(s.at(1, 15).text(), "old");
    EXPECT_EQ(s.at(12, 12).type(), kValue);  // column L beside the block, kept
    for (int r = 12; r <= 14; ++r) EXPECT_EQ(s.at(1, r).format(), "@") << r;
    EXPECT_NE(s.at(1, 15).format(), "@");
    expectNoEdges(s, 1, 13);
    expectNoEdges(s, 2, 14);
}

TEST_F(ExcelReportsOffice, OverflowEndsTheReportAfterTheFinalStep) {
    SignalTable table = form1Table();
    table.setCell(4, 3, Cp1251View("1e400"));
    try {
        ExcelReportForm1(table, Cp1251View(""), folder);
        FAIL() << "no error";
    } catch (const FloatingPointOverflow& e) {
        EXPECT_STREQ(e.what(), "Floating point overflow");
    }
    EXPECT_EQ(cursor, (std::vector<ReportCursor>{ReportCursor::Busy, ReportCursor::Default}));
    // The workbook was made, nothing of the table reached it.
    const Sheet s = reportSheet();
    EXPECT_EQ(s.at(1, 4).type(), kEmpty);
    EXPECT_NE(s.at(2, 4).format(), "@");
    expectNoEdges(s, 1, 4);
}

TEST_F(ExcelReportsOffice, NoOfficeTheErrorReachesTheCallerWithTheDefaultCursor) {
    telvar::office::ShutdownOffice();
    {
        telvar_test::NoOfficeScope noOffice;
        EXPECT_THROW(ExcelReportForm1(form1Table(), Cp1251View(""), folder), telvar::office::AutomationError);
        EXPECT_EQ(cursor, (std::vector<ReportCursor>{ReportCursor::Busy, ReportCursor::Default}));
    }
    excel = Variant();
}

// With the real "Excel.Application" and nothing holding on to it, a report
// that fails leaves no hidden workbook in the office; one that succeeds
// leaves its workbook open.
TEST(ExcelReportsRelease, AFailedReportLeavesNoWorkbookBehind) {
    auto documents = [] {
        Variant e = desktop().call("getComponents").call("createEnumeration");
        std::vector<Variant> all;
        while (e.call("hasMoreElements").toBool()) all.push_back(e.call("nextElement"));
        return all;
    };
    ReportTitle = Cp1251Text();
    const size_t before = documents().size();
    SignalTable table = form1Table();
    table.setCell(4, 3, Cp1251View("1e400"));
    EXPECT_THROW(ExcelReportForm1(table, Cp1251View(""), "/nonexistent/"), FloatingPointOverflow);
    EXPECT_EQ(documents().size(), before);

    ExcelReportForm1(form1Table(), Cp1251View(""), "/nonexistent/");
    const std::vector<Variant> after = documents();
    ASSERT_EQ(after.size(), before + 1);
    for (const Variant& d : after) d.call("close", {true});
}

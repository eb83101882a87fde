// The "Excel.Application" stand-in against a real headless office.

#include "platform/office/excel_application.h"

#include "office_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using telvar::office::AutomationError;
using telvar::office::Variant;
using telvar::office::VariantArray;

namespace {

// Takes the column first and counts from 0, while Excel's Cells takes the row first and counts
// from 1: Cells(2, 3) is cell(sheet, 2, 1).
Variant cell(const Variant& sheet, int column, int row) {
    return sheet.call("getCellByPosition", {column, row});
}

class ExcelApplicationOffice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        excel = telvar::office::CreateOleObject("Excel.Application");
    }
    // Closes the workbooks through their office documents. One that cannot be fetched or closed is
    // passed over, so that it neither fails the test nor keeps the loop from trying the others.
    void TearDown() override {
        for (int i = 1; i <= opened; ++i) {
            try {
                telvar::office::CalcDocumentOf(excel.get("Workbooks", {i})).call("close", {true});
            } catch (const std::exception&) {
            }
        }
    }
    // The count goes up after Add has returned, so an Add that throws, as with a missing template,
    // leaves TearDown nothing extra to close.
    Variant add(std::initializer_list<Variant> args = {}) {
        Variant book = excel.get("Workbooks").call("Add", args);
        ++opened;
        return book;
    }
    Variant document(int i) { return telvar::office::CalcDocumentOf(excel.get("Workbooks", {i})); }

    QTemporaryDir dir;
    Variant excel;
    int opened = 0;
};

}  // namespace

TEST_F(ExcelApplicationOffice, WorkbooksOneIsTheFirstRangeAndCellsTheActiveWorkbook) {
    add();
    add();
    // Goes through Workbooks(1) although the second workbook is the active one by now; the next
    // line names no workbook and so must land in the second.
    excel.get("Workbooks", {1}).get("WorkSheets", {1}).put("Cells", {1, 1}, Variant("first"));
    // Row 2, columns 2 and 3 are the office positions (1, 1) and (2, 1); the single value has to
    // fill both cells.
    excel.get("Range", {excel.get("Cells", {2, 2}), excel.get("Cells", {2, 3})}).put("Value", Variant(5.0));
    Variant sheet1 = document(1).get("Sheets").call("getByIndex", {0});
    Variant sheet2 = document(2).get("Sheets").call("getByIndex", {0});
    EXPECT_EQ(cell(sheet1, 0, 0).call("getString").toString(), "first");
    // Cell type 0 is the office's EMPTY, so the write through the application did not touch the
    // first workbook.
    EXPECT_EQ(cell(sheet1, 1, 1).call("getType").toInt(), 0);
    EXPECT_EQ(cell(sheet2, 1, 1).call("getValue").toDouble(), 5.0);
    EXPECT_EQ(cell(sheet2, 2, 1).call("getValue").toDouble(), 5.0);
}

TEST_F(ExcelApplicationOffice, SheetsByIndexAndNameAndRename) {
    Variant book = add();
    book.get("WorkSheets", {1}).put("Name", Variant("Отчет"));
    // The member name is in lower case on purpose: names are matched without regard to case. Row
    // 3, column 2 is read back below as position (1, 2).
    book.get("worksheets", {Variant("Отчет")}).put("Cells", {3, 2}, Variant("ТС"));
    Variant sheet = document(1).get("Sheets").call("getByName", {Variant("Отчет")});
    EXPECT_EQ(cell(sheet, 1, 2).call("getString").toString(), "ТС");
    try {
        book.get("WorkSheets", {Variant("Missing")});
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("\"Missing\""), std::string::npos) << e.what();
    }
}

TEST_F(ExcelApplicationOffice, ValueTakesTheArraysTopLeftAndEmptiesTheRest) {
    add();
    Variant sheet = document(1).get("Sheets").call("getByIndex", {0});
    // Old text in all nine cells makes a cell that was emptied differ from one that was never
    // written.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) cell(sheet, c, r).call("setString", {Variant("old")});
    // Two rows by four columns against a range of three by three: the fourth column has no cell to
    // go to, and the third row of the range has no element to take.
    auto a = std::make_shared<VariantArray>(2, 4);
    a->at(0, 0) = Variant("text");
    a->at(0, 1) = Variant(2.5);
    a->at(1, 0) = Variant(int32_t{3});
    // a->at(1, 1) stays empty
    excel.get("Range", {Variant("A1"), Variant("C3")}).put("Value", Variant(a));
    EXPECT_EQ(cell(sheet, 0, 0).call("getString").toString(), "text");
    EXPECT_EQ(cell(sheet, 1, 0).call("getValue").toDouble(), 2.5);
    EXPECT_EQ(cell(sheet, 0, 1).call("getValue").toDouble(), 3.0);
    // Pairs are column, row. (1, 1), (2, 0) and (2, 1) match unset elements of the array; (0, 2)
    // and (2, 2) lie below its last row.
    for (auto [c, r] : {std::pair{1, 1}, {2, 0}, {2, 1}, {0, 2}, {2, 2}})
        EXPECT_EQ(cell(sheet, c, r).call("getType").toInt(), 0) << c << "," << r;  // empty, not #N/A
}

TEST_F(ExcelApplicationOffice, TemplateWithAnAwkwardPathOpensAsAnUntitledCopyOnItsActiveSheet) {
    // Two sheets, the second one active ("second sheet" in its A1), in a
    // folder whose name needs percent-encoding.
    const QString folder = dir.path() + "/Шаблоны #1 100%";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/отчет.xlsx";
    ASSERT_TRUE(QFile::copy(TELVAR_TEST_DATA "/second_sheet_active.xlsx", path));
    Variant book = add({Variant(path.toStdString())});
    // An empty URL means the document has no file of its own, so it is a copy and not the template
    // itself opened for editing.
    EXPECT_EQ(document(1).call("getURL").toString(), "");
    book.get("WorkSheets", {1}).put("Name", Variant("Отчет"));
    // Names no sheet, so it must go to the sheet the template was saved on, the second; the last
    // check makes sure that B2 of the first sheet stayed empty.
    excel.get("Range", {Variant("B2"), Variant("B2")}).put("Value", Variant("active"));
    Variant sheets = document(1).get("Sheets");
    Variant second = sheets.call("getByName", {Variant("Second")});
    EXPECT_EQ(cell(second, 0, 0).call("getString").toString(), "second sheet");
    EXPECT_EQ(cell(second, 1, 1).call("getString").toString(), "active");
    EXPECT_EQ(cell(sheets.call("getByName", {Variant("Отчет")}), 1, 1).call("getType").toInt(), 0);
}

TEST_F(ExcelApplicationOffice, MissingTemplateFailsNamingIt) {
    try {
        add({Variant((dir.path() + "/none.xlsx").toStdString())});
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("Workbooks.Add"), std::string::npos) << e.what();
    }
}

namespace {

// Counts the components open in the office by walking the desktop's enumeration, which has no
// count of its own. Tests compare the result with an earlier one, so documents that were already
// open do not matter.
int openDocuments() {
    Variant desktop = telvar::office::CreateOleObject("com.sun.star.ServiceManager")
                          .call("createInstance", {Variant("com.sun.star.frame.Desktop")});
    Variant e = desktop.call("getComponents").call("createEnumeration");
    int n = 0;
    for (; e.call("hasMoreElements").toBool(); ++n) e.call("nextElement");
    return n;
}

}  // namespace

// Like Excel started for automation: let go of before it was shown, it takes
// its unsaved workbooks with it, so a report that fails leaves no hidden
// document behind that nobody can see or close.
TEST(ExcelApplicationRelease, UnshownWorkbooksCloseWithTheApplicationShownOnesStay) {
    const int before = openDocuments();
    {
        // The variant is the sole holder of the application here, so the end of the block lets go
        // of it and has to close both workbooks.
        Variant excel = telvar::office::CreateOleObject("Excel.Application");
        excel.get("Workbooks").call("Add");
        excel.get("Workbooks").call("Add");
        EXPECT_EQ(openDocuments(), before + 2);
    }
    EXPECT_EQ(openDocuments(), before);

    // Declared outside the block so that the document can still be reached, and closed by the
    // test, after its application is gone.
    Variant shown;
    {
        Variant excel = telvar::office::CreateOleObject("Excel.Application");
        excel.get("Workbooks").call("Add");
        excel.put("Visible", true);
        shown = telvar::office::CalcDocumentOf(excel.get("Workbooks", {1}));
    }
    EXPECT_EQ(openDocuments(), before + 1);
    shown.call("close", {true});

    // A workbook closed meanwhile is no trouble.
    {
        Variant excel = telvar::office::CreateOleObject("Excel.Application");
        excel.get("Workbooks").call("Add");
        // Closed through the document, behind the application's back; letting go of the
        // application must then cope with a workbook that has already gone.
        telvar::office::CalcDocumentOf(excel.get("Workbooks", {1})).call("close", {true});
    }
    EXPECT_EQ(openDocuments(), before);
}

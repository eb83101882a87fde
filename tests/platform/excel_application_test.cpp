// The "Excel.Application" stand-in against a recording office service
// manager: what it asks of the office for each Excel member, and its errors.

#include "platform/office/excel_application.h"

#include "fake_automation.h"

#include <gtest/gtest.h>

using telvar::office::AutomationError;
using telvar::office::Variant;
using telvar::office::VariantArray;

namespace {

// The log holds a line for each call, written as object.member(arguments), with the object named
// after the member that returned it: "Sheets.getByIndex(0)" is a call on what Sheets gave. The
// tests compare these lines, as there is no document to look into.
class ExcelApplication : public ::testing::Test {
protected:
    void SetUp() override {
        // Every answer is another fake, named by the member that gave it; a
        // few calls answer what the stand-in needs.
        fakes.on("hasByName", telvar_test::Returns(true));
        fakes.on("queryKey", telvar_test::Returns(int32_t{-1}));
        fakes.on("addNew", telvar_test::Returns(int32_t{49}));
        fakes.otherwise = [this](const telvar_test::Call& c) { return fakes.make(c.member); };
        fakes.plugIn("com.sun.star.ServiceManager", [this] { return fakes.make("SM"); });
        excel = telvar::office::CreateOleObject("Excel.Application");
    }
    // Counts the log lines that begin with the prefix, for calls whose place in the log does not
    // matter.
    size_t count(std::string_view prefix) const {
        size_t n = 0;
        for (const std::string& c : fakes.log) n += c.starts_with(prefix);
        return n;
    }

    telvar_test::Fakes fakes;
    Variant excel;
};

}  // namespace

TEST_F(ExcelApplication, AddOpensAHiddenSpreadsheetOrTheTemplateAsAnUntitledCopy) {
    excel.get("Workbooks").call("Add");
    EXPECT_EQ(fakes.log.back(),
              "createInstance.loadComponentFromURL(\"private:factory/scalc\", \"_blank\", 0, [Bridge_GetStruct])");
    // Other letter case in both names must reach the same members. The path becomes a file URL
    // with its UTF-8 bytes percent-encoded, "#" as %23 and the space as %20, and the load gets a
    // second argument struct beside the one a plain Add passes.
    excel.get("workbooks").call("ADD", {Variant("/tmp/Шаблон #1.xlsx")});
    EXPECT_EQ(fakes.log.back(),
              "createInstance.loadComponentFromURL("
              "\"file:///tmp/%D0%A8%D0%B0%D0%B1%D0%BB%D0%BE%D0%BD%20%231.xlsx\", \"_blank\", 0, "
              "[Bridge_GetStruct, Bridge_GetStruct])");
}

TEST_F(ExcelApplication, ValueIsOneOfficeCallWithTheRangesShape) {
    excel.get("Workbooks").call("Add");
    auto array = std::make_shared<VariantArray>(3, 4);
    array->at(0, 0) = Variant(1.5);
    array->at(0, 1) = Variant("x");
    array->at(1, 0) = Variant(int32_t{7});
    // Rows 2 to 3 and columns 1 to 3 become left 0, top 1, right 2, bottom 2 in the office's
    // order. The 3x4 array is therefore cut to a block of 2x3.
    Variant range = excel.get("Range", {excel.get("Cells", {2, 1}), excel.get("Cells", {3, 3})});
    // Taken after the range was built, so that the difference counts the calls made by Value
    // alone. One call per cell would show up here.
    const size_t before = fakes.log.size();
    range.put("Value", Variant(array));
    // The range itself, then the block.
    ASSERT_EQ(fakes.log.size(), before + 2);
    EXPECT_EQ(fakes.log[before], "ActiveSheet.getCellRangeByPosition(0, 1, 2, 2)");
    EXPECT_EQ(fakes.log[before + 1], "getCellRangeByPosition.setDataArray(array(2x3))");
    const VariantArray& block = *fakes.calls.back().args.at(0).array();
    EXPECT_EQ(block.at(0, 0), Variant(1.5));
    EXPECT_EQ(block.at(0, 1), Variant("x"));
    // The integer 7 reaches the office as a double.
    EXPECT_EQ(block.at(1, 0), Variant(7.0));
    EXPECT_EQ(block.at(1, 2), Variant(""));  // an empty element empties its cell
}

TEST_F(ExcelApplication, RangeByNamesOnTheActiveSheet) {
    excel.get("Workbooks").call("Add");
    // B4 to B13 is column 1, rows 3 to 12, counted from 0; a lower-case column letter is accepted.
    excel.get("Range", {Variant("b4"), Variant("B13")}).put("NumberFormat", Variant("@"));
    EXPECT_EQ(count("ActiveSheet.getCellRangeByPosition(1, 3, 1, 12)"), 1u);
    EXPECT_EQ(count("NumberFormats.addNew(\"@\", Bridge_GetStruct)"), 1u);
    EXPECT_EQ(fakes.log.back(), "getCellRangeByPosition.NumberFormat = 49");
}

TEST_F(ExcelApplication, SheetsByIndexAndByName) {
    excel.get("Workbooks").call("Add");
    excel.get("Workbooks", {1}).get("WorkSheets", {1}).put("Name", Variant("Отчет"));
    // The last line but one, since setName on the sheet that was found comes after it.
    EXPECT_EQ(fakes.log[fakes.log.size() - 2], "Sheets.getByIndex(0)");
    EXPECT_EQ(fakes.log.back(), "getByIndex.setName(\"Отчет\")");
    // Row 11, column 2 turns into a range of one cell, with column 1 and row 10 as both corners.
    excel.get("Workbooks", {1}).get("worksheets", {Variant("Отчет")}).put("Cells", {11, 2}, Variant(""));
    EXPECT_EQ(count("Sheets.getByName(\"Отчет\")"), 1u);
    EXPECT_EQ(count("getByName.getCellRangeByPosition(1, 10, 1, 10)"), 1u);
}

TEST_F(ExcelApplication, UnknownMembersAndBadArgumentsRaiseNamingTheMember) {
    // These cases run before any Add, because two of the messages need an application without a
    // workbook. The message is a part to be found in the error's text, not the whole of it.
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { excel.get("ActiveWorkbook"); }, "Application has no property get \"ActiveWorkbook\""},
        {[&] { excel.call("Quit"); }, "Application has no method \"Quit\""},
        {[&] { excel.get("Cells", {1, 1}); }, "no workbook is open"},
        {[&] { excel.get("Workbooks", {1}); }, "Workbooks(1): no such workbook"},
        {[&] { excel.get("Workbooks").call("Open", {Variant("x")}); }, "Workbooks has no method \"Open\""},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no error: " << c.message;
        } catch (const AutomationError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // With a workbook open, the errors below come from the request itself: reading Value back,
    // line style 2, the format "0.00", a cell name without a row, and row 0 where rows count from
    // 1.
    excel.get("Workbooks").call("Add");
    Variant range = excel.get("Range", {Variant("A1"), Variant("B2")});
    EXPECT_THROW(range.get("Value"), AutomationError);
    EXPECT_THROW(range.get("Borders").put("LineStyle", 2), AutomationError);
    EXPECT_THROW(range.put("NumberFormat", Variant("0.00")), AutomationError);
    EXPECT_THROW(excel.get("Range", {Variant("A"), Variant("B2")}), AutomationError);
    EXPECT_THROW(excel.get("Cells", {0, 1}), AutomationError);
}

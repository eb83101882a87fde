// The "Excel.Application" stand-in against a recording office service
// manager: what it asks of the office for each Excel member, and its errors.

#include "platform/office/excel_application.h"

#include <gtest/gtest.h>

using telvar::office::AutomationError;
using telvar::office::CallKind;
using telvar::office::Object;
using telvar::office::Variant;
using telvar::office::VariantArray;

namespace {

struct Log {
    std::vector<std::string> calls;
    std::vector<Variant> lastArgs;
};

std::string show(const Variant& v) {
    switch (v.type()) {
    case Variant::Type::Empty: return "Empty";
    case Variant::Type::String: return "\"" + v.toString() + "\"";
    case Variant::Type::Bool: return v.toBool() ? "true" : "false";
    case Variant::Type::Int:
    case Variant::Type::Double: return v.toString();
    case Variant::Type::Array:
        return "array(" + std::to_string(v.array()->rows()) + "x" + std::to_string(v.array()->cols()) + ")";
    case Variant::Type::Object: return "object";
    default: return "?";
    }
}

// Every answer is another fake; a few calls answer what the stand-in needs.
class FakeUno : public Object {
public:
    FakeUno(std::string path, Log* log) : path_(std::move(path)), log_(log) {}
    Variant invoke(std::string_view name, CallKind kind, std::span<const Variant> args) override {
        std::string line = std::string(kind == CallKind::Put ? "put " : kind == CallKind::Get ? "get " : "call ") +
                           path_ + "." + std::string(name);
        for (const Variant& a : args) line += " " + show(a);
        log_->calls.push_back(line);
        log_->lastArgs.assign(args.begin(), args.end());
        if (kind == CallKind::Put) return {};
        if (name == "hasByName") return Variant(true);
        if (name == "queryKey") return Variant(int32_t{-1});
        if (name == "addNew") return Variant(int32_t{49});
        return Variant(std::make_shared<FakeUno>(std::string(name), log_));
    }

private:
    std::string path_;
    Log* log_;
};

class ExcelApplication : public ::testing::Test {
protected:
    void SetUp() override {
        telvar::office::SetClassFactory("com.sun.star.ServiceManager",
                                    [this] { return Variant(std::make_shared<FakeUno>("SM", &log)); });
        excel = telvar::office::CreateOleObject("Excel.Application");
    }
    void TearDown() override { telvar::office::SetClassFactory("com.sun.star.ServiceManager", {}); }
    size_t count(std::string_view prefix) const {
        size_t n = 0;
        for (const std::string& c : log.calls) n += c.starts_with(prefix);
        return n;
    }

    Log log;
    Variant excel;
};

}  // namespace

TEST_F(ExcelApplication, AddOpensAHiddenSpreadsheetOrTheTemplateAsAnUntitledCopy) {
    excel.get("Workbooks").call("Add");
    EXPECT_EQ(log.calls.back(), "call createInstance.loadComponentFromURL \"private:factory/scalc\" \"_blank\" 0 array(1x1)");
    excel.get("workbooks").call("ADD", {Variant("/tmp/Шаблон #1.xlsx")});
    EXPECT_EQ(log.calls.back(),
              "call createInstance.loadComponentFromURL "
              "\"file:///tmp/%D0%A8%D0%B0%D0%B1%D0%BB%D0%BE%D0%BD%20%231.xlsx\" \"_blank\" 0 array(1x2)");
}

TEST_F(ExcelApplication, ValueIsOneOfficeCallWithTheRangesShape) {
    excel.get("Workbooks").call("Add");
    auto array = std::make_shared<VariantArray>(3, 4);
    array->at(0, 0) = Variant(1.5);
    array->at(0, 1) = Variant("x");
    array->at(1, 0) = Variant(int32_t{7});
    Variant range = excel.get("Range", {excel.get("Cells", {2, 1}), excel.get("Cells", {3, 3})});
    const size_t before = log.calls.size();
    range.put("Value", Variant(array));
    // The range itself, then the block.
    ASSERT_EQ(log.calls.size(), before + 2);
    EXPECT_EQ(log.calls[before], "call ActiveSheet.getCellRangeByPosition 0 1 2 2");
    EXPECT_EQ(log.calls[before + 1], "call getCellRangeByPosition.setDataArray array(2x3)");
    const VariantArray& block = *log.lastArgs.at(0).array();
    EXPECT_EQ(block.at(0, 0), Variant(1.5));
    EXPECT_EQ(block.at(0, 1), Variant("x"));
    EXPECT_EQ(block.at(1, 0), Variant(7.0));
    EXPECT_EQ(block.at(1, 2), Variant(""));  // an empty element empties its cell
}

TEST_F(ExcelApplication, RangeByNamesOnTheActiveSheet) {
    excel.get("Workbooks").call("Add");
    excel.get("Range", {Variant("b4"), Variant("B13")}).put("NumberFormat", Variant("@"));
    EXPECT_EQ(count("call ActiveSheet.getCellRangeByPosition 1 3 1 12"), 1u);
    EXPECT_EQ(count("call NumberFormats.addNew \"@\" object"), 1u);
    EXPECT_EQ(log.calls.back(), "put getCellRangeByPosition.NumberFormat 49");
}

TEST_F(ExcelApplication, SheetsByIndexAndByName) {
    excel.get("Workbooks").call("Add");
    excel.get("Workbooks", {1}).get("WorkSheets", {1}).put("Name", Variant("Отчет"));
    EXPECT_EQ(log.calls[log.calls.size() - 2], "call Sheets.getByIndex 0");
    EXPECT_EQ(log.calls.back(), "call getByIndex.setName \"Отчет\"");
    excel.get("Workbooks", {1}).get("worksheets", {Variant("Отчет")}).put("Cells", {11, 2}, Variant(""));
    EXPECT_EQ(count("call Sheets.getByName \"Отчет\""), 1u);
    EXPECT_EQ(count("call getByName.getCellRangeByPosition 1 10 1 10"), 1u);
}

TEST_F(ExcelApplication, UnknownMembersAndBadArgumentsRaiseNamingTheMember) {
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
            ADD_FAILURE() << "no error: " << c.message;
        } catch (const AutomationError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    excel.get("Workbooks").call("Add");
    Variant range = excel.get("Range", {Variant("A1"), Variant("B2")});
    EXPECT_THROW(range.get("Value"), AutomationError);
    EXPECT_THROW(range.get("Borders").put("LineStyle", 2), AutomationError);
    EXPECT_THROW(range.put("NumberFormat", Variant("0.00")), AutomationError);
    EXPECT_THROW(excel.get("Range", {Variant("A"), Variant("B2")}), AutomationError);
    EXPECT_THROW(excel.get("Cells", {0, 1}), AutomationError);
}

#include "export/excel_reports.h"

#include "export/text_to_number.h"
#include "platform/text/cp1251.h"
#include "platform/text/decimal.h"

#include <QFileInfo>

#include <utility>

telvar::text::Cp1251Text ReportTitle;

std::string ExcelCellName(int column, int row) {
    std::string name;
    if (column < 26) {
        name += static_cast<char>(65 + column);
    } else {
        name += static_cast<char>(64 + column / 26);
        name += static_cast<char>(65 + column % 26);
    }
    name += telvar::text::Decimal(static_cast<long long>(row) + 1);
    return name;
}

namespace telvar::reports {

using office::ArrayPtr;
using text::Cp1251ToQString;
using text::Decimal;
using office::Variant;
using office::VariantArray;

namespace {

ReportCursorHook& cursorHook() {
    static ReportCursorHook hook;
    return hook;
}

void setCursor(ReportCursor cursor) {
    if (cursorHook()) cursorHook()(cursor);
}

// What a report adds to the shared steps: its title row and everything from
// the report array to the borders.
struct ExcelLayout {
    int titleRow;
    std::function<void(const Variant& excel, bool withTemplate, ArrayPtr& array)> write;
};

void RunExcelReport(text::Cp1251View templateName, const QString& executableFolder, const ExcelLayout& layout) {
    setCursor(ReportCursor::Busy);
    ArrayPtr array;
    Variant excel, sheet;  // let go of after the final step
    // The final step runs whether the report succeeds or fails.
    struct FinalStep {
        ArrayPtr& array;
        ~FinalStep() {
            if (array) array->clear();
            setCursor(ReportCursor::Default);
        }
    } finalStep{array};

    excel = telvar::office::CreateOleObject("Excel.Application");

    const QString templatePath = ExcelTemplatePath(executableFolder, templateName);
    const bool withTemplate = !templatePath.isEmpty();

    if (withTemplate)
        excel.get("Workbooks").call("Add", {Variant(templatePath.toStdString())});
    else
        excel.get("Workbooks").call("Add");

    excel.get("Workbooks", {1}).get("WorkSheets", {1}).put("Name", Variant("Отчет"));
    sheet = excel.get("Workbooks", {1}).get("WorkSheets", {Variant("Отчет")});

    if (ReportTitle.size() > 4) ReportTitle = text::Cp1251Text(ReportTitle.view().substr(0, 2));
    sheet.put("Cells", {layout.titleRow, 2}, Variant::fromCp1251(ReportTitle));

    layout.write(excel, withTemplate, array);

    excel.put("Visible", true);
}

void setTextFormat(const Variant& excel, const std::string& first, const std::string& last) {
    excel.get("Range", {Variant(first), Variant(last)}).put("NumberFormat", Variant("@"));
}

// Cells(bottom, right) is fetched before Cells(top, left), as the reports
// always did.
void assignBlock(const Variant& excel, int top, int left, int bottom, int right, const ArrayPtr& array) {
    Variant last = excel.get("Cells", {bottom, right});
    Variant first = excel.get("Cells", {top, left});
    excel.get("Range", {first, last}).put("Value", Variant(array));
}

void setBorders(const Variant& excel, const std::string& first, const std::string& last, const char* member,
                int value) {
    excel.get("Range", {Variant(first), Variant(last)}).get("Borders").put(member, value);
}

}  // namespace

void SetReportCursorHook(ReportCursorHook hook) { cursorHook() = std::move(hook); }

Variant ExcelCellValue(text::Cp1251View cell) {
    const long double number = TextToNumber(cell, 0);
    if (number != 0) return Variant(StoreDouble(number));
    return Variant::fromCp1251(cell);
}

QString ExcelTemplatePath(const QString& executableFolder, text::Cp1251View templateName) {
    try {
        const QString path = executableFolder + Cp1251ToQString(templateName);
        if (QFileInfo(path).isFile()) return path;
    } catch (...) {
        // No template, no message.
    }
    return {};
}

void ExcelReportForm1(const SignalTable& table, text::Cp1251View templateName, const QString& executableFolder) {
    ExcelLayout layout{2, [&table](const Variant& excel, bool withTemplate, ArrayPtr& array) {
        const int R = table.rowCount();
        const int C = SignalTable::colCount();
        array = std::make_shared<VariantArray>(R, C);
        int offset = 3;
        if (withTemplate) offset = 2;

        const int firstRow = withTemplate ? 1 : 0;
        for (int c = 0; c < C; ++c)
            for (int t = firstRow; t < R; ++t) array->at(t - firstRow, c) = ExcelCellValue(table.cell(c, t));

        setTextFormat(excel, ExcelCellName(1, offset), ExcelCellName(1, R + offset));
        if (withTemplate)
            assignBlock(excel, offset + 2, 1, offset + 1 + R, C, array);
        else
            assignBlock(excel, offset + 1, 1, offset + R, C, array);
        if (withTemplate) {
            setBorders(excel, ExcelCellName(0, offset + 1), ExcelCellName(C - 1, R - 1 + offset), "LineStyle", 1);
        } else {
            setBorders(excel, ExcelCellName(0, offset), ExcelCellName(C - 1, R - 1 + offset), "LineStyle", 1);
            setBorders(excel, ExcelCellName(0, offset), ExcelCellName(C - 1, offset), "Weight", 3);
        }
    }};
    RunExcelReport(templateName, executableFolder, layout);
}

void ExcelReportForm2(const SignalTable& table, text::Cp1251View templateName, const QString& executableFolder) {
    ExcelLayout layout{11, [&table](const Variant& excel, bool withTemplate, ArrayPtr& array) {
        const int R = table.rowCount();
        const int n = R / 24;
        array = std::make_shared<VariantArray>((R - 1) / 24 + 2, 26);
        int o = 12;
        if (withTemplate) o = 11;

        for (int r = 1; r < R; ++r) {
            const int day = (r - 1) / 24 + 1;
            const int hour = (r - 1) % 24 + 1;
            array->at(day, hour) = ExcelCellValue(table.cell(2, r));
            // The label goes to row r div 24 + 1: a day's last hour writes it
            // one row down, where the next day's first hour replaces it.
            array->at(r / 24 + 1, 0) = Variant::fromCp1251(table.cell(0, r));
        }
        for (int i = 0; i < 24; ++i)
            array->at(0, i + 1) = withTemplate ? Variant(Decimal(i) + "-" + Decimal(i + 1))
                                               : Variant(Decimal(i) + ":00");

        setTextFormat(excel, ExcelCellName(0, o), ExcelCellName(0, n + o + 1));
        assignBlock(excel, o + 2, 1, n + o + 2, 25, array);
        if (!withTemplate) {
            setBorders(excel, ExcelCellName(0, o + 1), ExcelCellName(24, n + o + 1), "LineStyle", 1);
            setBorders(excel, ExcelCellName(0, o + 1), ExcelCellName(24, o + 1), "Weight", 3);
        }
    }};
    RunExcelReport(templateName, executableFolder, layout);
}

}  // namespace telvar::reports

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

// Sheet geometry. Rows and columns given to Cells count from 1, as in Excel;
// those given to ExcelCellName count from 0 (column 0 is A). The title rows
// and the row offsets are the reports' layout, as they have always been:
// the offset places form 1's table (sheet row 4 on) and form 2's hour
// headings (sheet row 14), and a template lowers it by one row.
constexpr int kTitleColumn = 2;    // B, for Cells
constexpr int kFirstColumn = 1;    // A, for Cells
constexpr int kNameColumnA = 0;    // A, for ExcelCellName
constexpr int kNameColumnB = 1;    // B, for ExcelCellName
constexpr int kTemplateShift = 1;  // how far a template lowers the row offset

constexpr int kForm1TitleRow = 2;  // B2
constexpr int kForm1RowOffset = 3;

constexpr int kForm2TitleRow = 11;  // B11
constexpr int kForm2RowOffset = 12;
constexpr int kHoursPerDay = 24;
// Array rows are days under the heading row; array columns the label, the
// hours and one column that never reaches the sheet.
constexpr int kForm2ArrayColumns = kHoursPerDay + 2;
constexpr int kForm2BlockColumns = kHoursPerDay + 1;  // A to Y
constexpr int kNameColumnY = kHoursPerDay;            // Y, for ExcelCellName

constexpr int kThinLine = 1;    // Borders.LineStyle: continuous
constexpr int kMediumLine = 3;  // Borders.Weight: medium

int rowOffset(int offset, bool withTemplate) { return withTemplate ? offset - kTemplateShift : offset; }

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

void runExcelReport(text::Cp1251View templateName, const QString& executableFolder, const ExcelLayout& layout) {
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
    sheet.put("Cells", {layout.titleRow, kTitleColumn}, Variant::fromCp1251(ReportTitle));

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
    ExcelLayout layout{kForm1TitleRow, [&table](const Variant& excel, bool withTemplate, ArrayPtr& array) {
        const int rows = table.rowCount();
        const int columns = SignalTable::colCount();
        array = std::make_shared<VariantArray>(rows, columns);
        const int offset = rowOffset(kForm1RowOffset, withTemplate);

        // A template brings its own captions: the header row (row 0) stays out.
        const int firstRow = withTemplate ? 1 : 0;
        for (int c = 0; c < columns; ++c)
            for (int t = firstRow; t < rows; ++t) array->at(t - firstRow, c) = ExcelCellValue(table.cell(c, t));

        const int lastColumn = columns - 1;  // for ExcelCellName
        setTextFormat(excel, ExcelCellName(kNameColumnB, offset), ExcelCellName(kNameColumnB, rows + offset));
        // Either way the block is sheet rows 4 to rows + 3.
        if (withTemplate)
            assignBlock(excel, offset + 2, kFirstColumn, offset + 1 + rows, columns, array);
        else
            assignBlock(excel, offset + 1, kFirstColumn, offset + rows, columns, array);
        if (withTemplate) {
            setBorders(excel, ExcelCellName(kNameColumnA, offset + 1), ExcelCellName(lastColumn, rows - 1 + offset),
                       "LineStyle", kThinLine);
        } else {
            setBorders(excel, ExcelCellName(kNameColumnA, offset), ExcelCellName(lastColumn, rows - 1 + offset),
                       "LineStyle", kThinLine);
            // The header row.
            setBorders(excel, ExcelCellName(kNameColumnA, offset), ExcelCellName(lastColumn, offset), "Weight",
                       kMediumLine);
        }
    }};
    runExcelReport(templateName, executableFolder, layout);
}

void ExcelReportForm2(const SignalTable& table, text::Cp1251View templateName, const QString& executableFolder) {
    ExcelLayout layout{kForm2TitleRow, [&table](const Variant& excel, bool withTemplate, ArrayPtr& array) {
        constexpr int kLabelColumn = 0, kValueColumn = 2;  // of the table
        const int rows = table.rowCount();
        const int days = rows / kHoursPerDay;  // the whole days that reach the sheet
        array = std::make_shared<VariantArray>((rows - 1) / kHoursPerDay + 2, kForm2ArrayColumns);
        const int offset = rowOffset(kForm2RowOffset, withTemplate);

        for (int r = 1; r < rows; ++r) {
            const int day = (r - 1) / kHoursPerDay + 1;
            const int hour = (r - 1) % kHoursPerDay + 1;
            array->at(day, hour) = ExcelCellValue(table.cell(kValueColumn, r));
            // The label goes to row r div 24 + 1: a day's last hour writes it
            // one row down, where the next day's first hour replaces it.
            array->at(r / kHoursPerDay + 1, 0) = Variant::fromCp1251(table.cell(kLabelColumn, r));
        }
        for (int i = 0; i < kHoursPerDay; ++i)
            array->at(0, i + 1) = withTemplate ? Variant(Decimal(i) + "-" + Decimal(i + 1))
                                               : Variant(Decimal(i) + ":00");

        // The heading row is sheet row offset + 2; the day rows follow it.
        setTextFormat(excel, ExcelCellName(kNameColumnA, offset), ExcelCellName(kNameColumnA, days + offset + 1));
        assignBlock(excel, offset + 2, kFirstColumn, days + offset + 2, kForm2BlockColumns, array);
        if (!withTemplate) {
            setBorders(excel, ExcelCellName(kNameColumnA, offset + 1), ExcelCellName(kNameColumnY, days + offset + 1),
                       "LineStyle", kThinLine);
            // The heading row.
            setBorders(excel, ExcelCellName(kNameColumnA, offset + 1), ExcelCellName(kNameColumnY, offset + 1),
                       "Weight", kMediumLine);
        }
    }};
    runExcelReport(templateName, executableFolder, layout);
}

}  // namespace telvar::reports

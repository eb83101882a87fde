#include "export/calc_reports.h"

#include "export/text_to_number.h"
#include "export/uOpenOffice.h"
#include "platform/text/cp1251.h"
#include "platform/text/decimal.h"
#include "signals/signal_table.h"

#include <cstdio>
#include <string>
#include <utility>

namespace telvar::reports {

using namespace text::literals;
using text::Cp1251Text;
using text::Cp1251ToUtf8;
using text::Cp1251View;
using text::Decimal;
using text::Utf8ToCp1251;

namespace {

// Texts to the wrapper are Windows-1251; these are written here in UTF-8.
const Cp1251Text kNoOfficeMessage = Utf8ToCp1251("Ошибка при соединении с Open Office. У Вас нет Open Office");
const Cp1251Text kMonthSumCaption = Utf8ToCp1251("Всего за мес.");
const Cp1251Text kDaySumHeading = Utf8ToCp1251("Итого за расчетный день");
const Cp1251Text kMonthTotalCaption = Utf8ToCp1251("ВСЕГО за месяц");

PlainMessageHook& MessageHook() {
    static PlainMessageHook hook;
    return hook;
}

void ShowPlainMessage(Cp1251View text) {
    if (MessageHook())
        MessageHook()(text);
    else
        std::fprintf(stderr, "%s\n", Cp1251ToUtf8(text).c_str());
}

constexpr long double kNoNumber = -1;  // the conversion's default; a cell equal to it stays text
constexpr int kSheet = 0;
constexpr int kPageStyle = 0;
constexpr uint8_t kCentred = 2;

TOOCell& Cell(TOpenOffice& office, int col, int row) { return office.GetSheets().GetSheet(kSheet).GetCell(col, row); }

TOORange& Range(TOpenOffice& office, int left, int top, int right, int bottom) {
    return office.GetSheets().GetSheet(kSheet).GetRange(left, top, right, bottom);
}

TOOTextCursor& HeaderCursor(TOpenOffice& office) {
    return office.GetPageStyles().GetStyle(kPageStyle).GetCursor(ohfRightHeaderCenter);
}

// A text that reads as a number other than -1 goes in as that number, any
// other text as it stands.
void WriteByValueRule(TOpenOffice& office, int col, int row, Cp1251View text) {
    const long double number = TextToNumber(text, kNoNumber);
    if (number != kNoNumber) {
        const double stored = StoreDouble(number);  // may raise before any office call for this cell
        Cell(office, col, row).SetValue(stored);
    } else {
        Cell(office, col, row).SetString(text);
    }
}

// Every outer edge and every inner edge of the box gets the same thin line.
void DrawBorderGrid(TOpenOffice& office, int left, int top, int right, int bottom) {
    using Setter = void (TOOBorders::*)(const TOOBorderLine&);
    static constexpr Setter kSteps[] = {&TOOBorders::SetVerticalLine, &TOOBorders::SetHorizontalLine,
                                        &TOOBorders::SetLeftLine,     &TOOBorders::SetRightLine,
                                        &TOOBorders::SetTopLine,      &TOOBorders::SetBottomLine};
    for (Setter step : kSteps) {
        const TOOBorderLine line = OOBorderLine(0, 0, 20, 10);
        (Range(office, left, top, right, bottom).GetBorders().*step)(line);
    }
}

// Connects and opens the new document with its page header; false when no
// office could be reached (the user has been told).
bool OpenReport(TOpenOffice& office) {
    office.Connect(true);
    if (!office.IsConnected()) {
        ShowPlainMessage(kNoOfficeMessage);
        return false;
    }
    office.OpenDocument({}, 0, ooSpreadsheet);
    office.GetSheets().Activate(kSheet);
    office.GetPageStyles().GetStyle(kPageStyle).SetHeaderIsOn(true);
    // "Page <n> of <count>. " in the centre of the right-page header.
    HeaderCursor(office).SetString("Page "_ascii);
    HeaderCursor(office).CollapseToEnd();
    HeaderCursor(office).InsertPageNumber();
    HeaderCursor(office).SetString(" of "_ascii);
    HeaderCursor(office).CollapseToEnd();
    HeaderCursor(office).InsertPageCount();
    HeaderCursor(office).SetString(". "_ascii);
    HeaderCursor(office).CollapseToEnd();
    return true;
}

}  // namespace

void SetCalcReportMessageHook(PlainMessageHook hook) { MessageHook() = std::move(hook); }

void ExportCalcForm1(TOpenOffice& office, const SignalTable& table) {
    if (!OpenReport(office)) return;
    const int columns = SignalTable::colCount();
    const int rows = table.rowCount();

    // Sheet row 0 stays empty: the table starts in sheet row 1.
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) WriteByValueRule(office, c, r + 1, table.cell(c, r));

    DrawBorderGrid(office, 0, 0, columns - 1, rows);

    const std::string lastRow = Decimal(rows + 1);  // A1 row of the last data row
    static constexpr std::string_view kSums[] = {"=SUM(C2:C", "=SUM(D2:D", "=SUM(E2:E", "=SUM(F2:F"};
    for (int i = 0; i < 4; ++i) Cell(office, 2 + i, rows + 1).SetFormula(Cp1251View(std::string(kSums[i]) + lastRow + ")"));
    Cell(office, 0, rows + 1).SetString(kMonthSumCaption);

    Range(office, 0, 0, columns, rows).SetHoriJustify(kCentred);
    office.FreezeAtPosition(0, 2);
}

void ExportCalcForm2(TOpenOffice& office, const SignalTable& table) {
    if (!OpenReport(office)) return;
    const int rows = table.rowCount();
    // One sheet row per started day: data rows 1-24 are day 1, 25-48 day 2...
    // A last day of fewer than 24 hours is a day row like the others.
    const int days = (rows - 1 + 23) / 24;

    // Hour h of day k goes to column h of sheet row k + 1.
    for (int r = 1; r < rows; ++r) WriteByValueRule(office, (r - 1) % 24 + 1, (r - 1) / 24 + 2, table.cell(2, r));

    // Always as texts: the caption of column 0, then each day's label from
    // its last hourly row (empty where that row lies past the table).
    for (int b = 0; b <= days; ++b) Cell(office, 0, b + 1).SetString(table.cell(0, 24 * b));

    for (int i = 0; i < 24; ++i) Cell(office, i + 1, 1).SetString(Cp1251View(Decimal(i) + "-" + Decimal(i + 1)));

    DrawBorderGrid(office, 0, 1, 25, days + 1);

    for (int i = 0; i < days; ++i) {
        const std::string row = Decimal(i + 3);
        Cell(office, 25, i + 2).SetFormula(Cp1251View("=SUM(B" + row + ":Y" + row + ")"));
    }
    Cell(office, 25, 1).SetString(kDaySumHeading);

    // With no day there is nothing to add up.
    if (days > 0)
        Cell(office, 25, days + 2).SetFormula(Cp1251View("=SUM(Z3:Z" + Decimal(days + 2) + ")"));
    else
        Cell(office, 25, days + 2).SetValue(0);
    Cell(office, 0, days + 2).SetString(kMonthTotalCaption);

    Range(office, 0, 0, 27, days + 1).SetHoriJustify(kCentred);
    office.FreezeAtPosition(0, 2);
}

}  // namespace telvar::reports

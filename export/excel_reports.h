#pragma once
// The Excel reports: the signal table copied into a new workbook of the
// "Excel.Application" automation object (form 1), or read as hourly values
// into a day-by-hour report (form 2). Each report runs the same steps: busy
// cursor, the Excel object, the template test, the new workbook and its
// sheet "Отчет", the title cell, the report array, the text format, one
// block assignment, the borders, showing Excel, and the final step that
// always clears the array and restores the default cursor.

#include "platform/office/automation.h"
#include "signals/signal_table.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>

// The A1-style name of a cell, column and row counted from 0 ("A1" for 0, 0).
// Valid for the columns 0 to 701 (A to ZZ); nothing is checked.
std::string ExcelCellName(int column, int row);

// The reports' title (Windows-1251), shared by both reports for the whole run.
// Empty unless someone sets it; the title step cuts a title longer than 4
// characters to its first 2 and keeps the cut text here.
extern telvar::text::Cp1251Text ReportTitle;

namespace telvar::reports {

using signal_list::SignalTable;

// The screen cursor while a report runs. The window installs a hook that maps
// it to the application's override cursor; without a hook nothing happens.
enum class ReportCursor { Default, Busy };
using ReportCursorHook = std::function<void(ReportCursor)>;
void SetReportCursorHook(ReportCursorHook hook);

// The cell value rule: a text that reads as a number other than 0 becomes that
// number as a double (too large for one raises FloatingPointOverflow), every
// other text stays the cell's text.
telvar::office::Variant ExcelCellValue(text::Cp1251View cell);

// The template test: executable folder + template name (appended unchanged)
// when that names an existing file; an empty string otherwise. Never fails.
QString ExcelTemplatePath(const QString& executableFolder, text::Cp1251View templateName);

// Form 1: the whole table from sheet row 4, the second column as text,
// continuous borders, the header row's borders medium (no template).
// Errors propagate after the final step.
void ExcelReportForm1(const SignalTable& table, text::Cp1251View templateName, const QString& executableFolder);

// Form 2: the hourly report, one row per day under 24 hour headings.
void ExcelReportForm2(const SignalTable& table, text::Cp1251View templateName, const QString& executableFolder);

}  // namespace telvar::reports

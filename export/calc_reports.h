#pragma once
// The two Calc reports of the signal table, written into a new document of
// the office through the OpenOffice wrapper and left open there, unsaved.
//
// Form 1: the whole table cell by cell from sheet row 1 on, a border grid
// over it, the sums of columns C to F under it, centred, the top two rows
// frozen. Form 2: the table read as days of 24 hourly rows (label in column
// 0, value in column 2), one sheet row per day under the hour headings, with
// a sum per day and the month's total.
//
// Both reports connect first; with no office they show "Ошибка при
// соединении с Open Office. У Вас нет Open Office" through the plain-message
// hook and do nothing else. Any other failure (the office rejects a call, a
// number too large for a double) raises and ends the report where it stands.

#include "platform/text/cp1251.h"

#include <functional>
#include <string_view>

class TOpenOffice;

namespace telvar::signal_list {
class SignalTable;
}

namespace telvar::reports {

using signal_list::SignalTable;

// Shows a plain message (Windows-1251 text) to the user; the window sets it.
using PlainMessageHook = std::function<void(text::Cp1251View text)>;
void SetCalcReportMessageHook(PlainMessageHook hook);

void ExportCalcForm1(TOpenOffice& office, const SignalTable& table);
void ExportCalcForm2(TOpenOffice& office, const SignalTable& table);

}  // namespace telvar::reports

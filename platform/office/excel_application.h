#pragma once
// The "Excel.Application" stand-in: the members the Excel reports call,
// carried out on Calc documents through the office's late-bound layer
// ("com.sun.star.ServiceManager"). Names match without regard to case; any
// other member raises AutomationError naming it.
//
//   Application: Workbooks, Workbooks(i), Cells(r, c), Range(a, b), Visible :=
//   Workbooks:   Add(), Add(templatePath)   new hidden document / untitled copy
//   Workbook:    WorkSheets(i), WorkSheets(name)
//   Worksheet:   Name :=, Cells(r, c), Cells(r, c) := value
//   Range:       NumberFormat := "@", Value := 2-D array, Borders
//   Borders:     LineStyle := 1 (thin continuous), Weight := 3 (medium)
//
// Range and Cells of the application address the active sheet of the
// workbook opened last; numbers are 1-based as in Excel. Released before
// Visible := True, the application closes the workbooks it opened, as Excel
// quits when its last reference goes before it was shown.

#include "platform/office/automation.h"

namespace telvar::office {

Variant CreateExcelApplication();

// The Calc document behind a workbook of the stand-in (for reading it back).
Variant CalcDocumentOf(const Variant& workbook);

}  // namespace telvar::office

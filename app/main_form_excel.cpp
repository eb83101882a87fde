// The Excel report buttons: form 1 (ToolButton5) and form 2 (ToolButton1).
#include "app/main_form.h"

#include <QApplication>
#include <QCursor>

#include "export/excel_reports.h"

using namespace telvar;
using reports::ExcelReportForm1;
using reports::ExcelReportForm2;
using reports::ReportCursor;
using reports::SetReportCursorHook;

namespace {

// The reports' busy cursor is the application's override cursor; the
// default cursor is no override at all, whatever was set before.
void ScreenCursor(ReportCursor cursor) {
    if (cursor == ReportCursor::Busy) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
}

}  // namespace

void TMainForm::SaveButtonClick() {
    SetReportCursorHook(ScreenCursor);
    ExcelReportForm1(table(), FTemplate1, executableFolder());
}

void TMainForm::ToolButton1Click() { ExportExcelForm2(); }

void TMainForm::ExportExcelForm2() {
    SetReportCursorHook(ScreenCursor);
    ExcelReportForm2(table(), FTemplate2, executableFolder());
}

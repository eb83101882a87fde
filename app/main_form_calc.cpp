// The Calc report buttons: both reports run on the window's one office
// object and tell the user through the window's plain message box.
#include "app/error_box.h"
#include "app/main_form.h"
#include "export/calc_reports.h"
#include "export/uOpenOffice.h"
#include "platform/text/cp1251.h"

using namespace telvar;
using reports::SetCalcReportMessageHook;
using text::Cp1251ToQString;

namespace {
void ShowReportMessage(text::Cp1251View text) { ShowMessage(Cp1251ToQString(text)); }
}  // namespace

void TMainForm::ToolButton2Click() { ExportCalcForm1(); }
void TMainForm::ToolButton3Click() { ExportCalcForm2(); }

void TMainForm::ExportCalcForm1() {
    SetCalcReportMessageHook(ShowReportMessage);
    reports::ExportCalcForm1(*FOpenOffice, table());
}

void TMainForm::ExportCalcForm2() {
    SetCalcReportMessageHook(ShowReportMessage);
    reports::ExportCalcForm2(*FOpenOffice, table());
}

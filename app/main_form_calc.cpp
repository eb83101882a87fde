// The Calc report buttons; the Calc reports fill these in.
#include "app/main_form.h"

void TMainForm::ToolButton2Click() {}
void TMainForm::ToolButton3Click() {}
void TMainForm::ExportCalcForm1() {}
void TMainForm::ExportCalcForm2() {}

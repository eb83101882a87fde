// The Excel report buttons; the Excel reports fill these in.
#include "app/main_form.h"

void TMainForm::SaveButtonClick() {}
void TMainForm::ToolButton1Click() {}
void TMainForm::ExportExcelForm2() {}

// The configuration buttons; the configuration writers fill these in.
#include "app/main_form.h"

void TMainForm::ToolButton6Click() {}
void TMainForm::ToolButton7Click() {}
void TMainForm::WriteReceptionConfig() {}
void TMainForm::WriteRetransmissionConfig() {}

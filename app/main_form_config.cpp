// The configuration buttons: both write into the process's current folder;
// an error goes up to the handler's error box, success shows nothing.
#include "app/main_form.h"

#include "config/reception_config.h"
#include "config/retransmission_config.h"

#include <QDir>

void TMainForm::ToolButton6Click() { WriteReceptionConfig(); }
void TMainForm::ToolButton7Click() { WriteRetransmissionConfig(); }

void TMainForm::WriteReceptionConfig() {
    ::WriteReceptionConfig(table(), channelNumber(), remoteUnitNumber(), QDir::currentPath());
}

void TMainForm::WriteRetransmissionConfig() { ::WriteRetransmissionConfig(table(), QDir::currentPath()); }

// The configuration buttons: both write into the process's current folder;
// an error goes up to the handler's error box, success shows nothing.
#include "app/main_form.h"

#include "config/reception_config.h"
#include "config/retransmission_config.h"

using namespace telvar;

void TMainForm::ToolButton6Click() { WriteReceptionConfig(); }
void TMainForm::ToolButton7Click() { WriteRetransmissionConfig(); }

// "." and not QDir::currentPath(): the current folder's name need not be UTF-8.
void TMainForm::WriteReceptionConfig() {
    config::WriteReceptionConfig(table(), channelNumber(), remoteUnitNumber(), QStringLiteral("."));
}

void TMainForm::WriteRetransmissionConfig() { config::WriteRetransmissionConfig(table(), QStringLiteral(".")); }

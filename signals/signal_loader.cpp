#include "signals/signal_loader.h"

#include "signals/signal_table.h"

void LoadSignalFile(SignalTable& table, const QString& path) {
    (void)table;
    (void)path;
}

int ReadLabelledSignalFile(SignalTable& table, const QString& path) {
    (void)table;
    (void)path;
    return 0;
}

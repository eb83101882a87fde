#pragma once
// The reception configuration: "tms.cfg" (the channel, its remote unit with
// the single-point, double-point and measurement points, the status class
// list) and "hw.cfg" (an IEC 60870-5-104 client port towards the remote unit
// with its receiving address map), written into `folder`, "tms.cfg" first.

#include "config/config_document.h"

#include <QString>

namespace telvar::config {

// Throws std::runtime_error with the saving errors of SaveDocument.
void WriteReceptionConfig(const signal_list::SignalTable& table, int channel, int remoteUnit, const QString& folder);

// The two documents as they are saved, for tests and benchmarks.
Document BuildReceptionTms(const signal_list::SignalTable& table, int channel, int remoteUnit);
Document BuildReceptionHw(const signal_list::SignalTable& table, int channel, int remoteUnit);

}  // namespace telvar::config

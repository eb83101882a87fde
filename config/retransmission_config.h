#pragma once
// The retransmission configuration: "hw.cfg" for an IEC 60870-5-104 server
// port that passes on the statuses and measurements marked in the table,
// written into `folder`. "tms.cfg" is left alone.

#include "config/config_document.h"

#include <QString>

namespace telvar::config {

// Throws std::runtime_error with the saving errors of SaveDocument.
void WriteRetransmissionConfig(const signal_list::SignalTable& table, const QString& folder);

// The document as it is saved, for tests and benchmarks.
Document BuildRetransmissionHw(const signal_list::SignalTable& table);

}  // namespace telvar::config

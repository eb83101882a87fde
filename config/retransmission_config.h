#pragma once
// The retransmission configuration: "hw.cfg" for an IEC 60870-5-104 server
// port that passes on the statuses and measurements marked in the table,
// written into `folder`. "tms.cfg" is left alone.

#include "config/config_document.h"

#include <QString>

class SignalTable;

// Throws std::runtime_error with the saving errors of config::SaveDocument.
void WriteRetransmissionConfig(const SignalTable& table, const QString& folder);

namespace config {
// The document as it is saved, for tests and benchmarks.
Document BuildRetransmissionHw(const SignalTable& table);
}  // namespace config

#pragma once
// The office's service manager as an automation object, reached over UNO.
//
// Settings (environment):
//   TELVAR_OFFICE_PIPE      the named pipe to reach the office on
//                           (default "telvar_office_<uid>")
//   TELVAR_OFFICE_HEADLESS  "1": start the office headless and invisible,
//                           with a private profile; never show a window
//   TELVAR_OFFICE_PROFILE   the profile folder of an office we start (path
//                           or file URL); headless without it: a temporary one

#include "platform/automation.h"

#include <cstdint>

namespace automation {

// Connects to the office (starting it when none answers) and returns its
// service manager; raises AutomationError when no office can be reached.
Variant CreateUnoServiceManager();

// True when TELVAR_OFFICE_HEADLESS=1: documents must stay hidden.
bool OfficeIsHeadless();

// Drops every connection; an office this layer started is terminated and
// waited for, and a profile it made is removed. Objects still held fail
// their next call with AutomationError.
void ShutdownOffice();

// Round trips to the office so far (every answer the office has sent).
uint64_t UnoRoundTrips();

// The process id of the office this layer started (also its process
// group), or 0 when it started none that still runs.
int64_t OfficeProcessId();

}  // namespace automation

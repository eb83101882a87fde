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

#include "platform/office/automation.h"

#include <cstdint>
#include <string>

class QString;

namespace telvar::office {

// A local path (made absolute) as the office's file URL, percent-encoded.
std::string LocalFileUrl(const QString& path);

// Connects to the office (starting it when none answers) and returns its
// service manager; raises AutomationError when no office can be reached,
// when the pipe is not this user's, or when what answers on it is no office.
// Needs an open OfficeSession.
//
// Every office object and struct value comes back as an Object. Member names
// match without regard to case ("GetSheets" finds getSheets). A method runs
// for any call kind (a get without arguments, or a put with the value last);
// a property is read by a get or a method call without arguments and written
// by a put. Arguments are converted to the parameter types the office
// declares: a 2-D array to rows of cells (setDataArray) or, for a sequence
// parameter, to its cells row by row (a 1xN array of PropertyValue structs
// for loadComponentFromURL), numbers to enums. Structs are values: puts to
// their members change the Object's copy, which is passed as it stands.
// The service manager also answers "Bridge_GetStruct"(struct type name) and
// "CreateInstance"(service name).
Variant CreateUnoServiceManager();

// True when TELVAR_OFFICE_HEADLESS=1: documents must stay hidden.
bool OfficeIsHeadless();

// Drops every connection of the open session; an office it started is
// terminated and waited for, and a profile it made is removed once that
// office has ended. Objects still held fail their next call with
// AutomationError. The session stays open: the next call starts afresh.
void ShutdownOffice();

// Round trips to the office so far (every answer the office has sent).
uint64_t UnoRoundTrips();

// The process group of the office this layer started on the current pipe
// (its launcher's pid), or 0 when it started none that still runs.
int64_t OfficeProcessId();

// The socket that the named pipe `pipe` of this user is.
std::string OfficePipeSocketPath(const std::string& pipe);

}  // namespace telvar::office

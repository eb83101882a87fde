#pragma once
// The "Excel.Application" stand-in: the members the Excel reports call,
// carried out on a Calc document through the office backend.

#include "platform/automation.h"

namespace automation {

Variant CreateExcelApplication();

}  // namespace automation

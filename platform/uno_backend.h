#pragma once
// The office's service manager as an automation object, reached over UNO.

#include "platform/automation.h"

namespace automation {

// Connects to the office (starting it when none answers) and returns its
// service manager; raises AutomationError when no office can be reached.
Variant CreateUnoServiceManager();

}  // namespace automation

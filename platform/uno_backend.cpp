#include "platform/uno_backend.h"

namespace automation {

// Placeholder until the UNO bridge is in: no office is reachable.
Variant CreateUnoServiceManager() { throw AutomationError("Invalid class string"); }

}  // namespace automation

#include "platform/excel_application.h"

namespace automation {

// Placeholder until the stand-in is in.
Variant CreateExcelApplication() { throw AutomationError("Invalid class string"); }

}  // namespace automation

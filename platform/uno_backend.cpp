#include "platform/uno_backend.h"

#include <cstdlib>
#include <cstring>

namespace automation {

// Placeholder until the UNO bridge is in: no office is reachable.
Variant CreateUnoServiceManager() { throw AutomationError("Invalid class string"); }

bool OfficeIsHeadless() {
    const char* v = std::getenv("TELVAR_OFFICE_HEADLESS");
    return v && std::strcmp(v, "1") == 0;
}

void ShutdownOffice() {}

uint64_t UnoRoundTrips() { return 0; }

}  // namespace automation

#pragma once
// What the program sets once for the whole process, after the application
// object exists (which sets the locale from the environment) and before the
// first window: "." as the decimal separator everywhere, as the reports and
// the number fields rely on.

void ApplyProcessSettings();

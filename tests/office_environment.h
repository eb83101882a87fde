#pragma once
// Office tests run against a private headless LibreOffice that the test
// executable starts itself: telvar_office_test_main chooses a unique pipe
// (pid + random) and a private profile folder, sets TELVAR_OFFICE_HEADLESS=1,
// TELVAR_OFFICE_PIPE and TELVAR_OFFICE_PROFILE, starts the office before the
// first test, and stops it (by the process it started) after the last one.

#include <string>

namespace telvar_test {

// The settings chosen for this run.
const std::string& OfficePipe();
const std::string& OfficeProfileDir();  // a path

// While alive, no office can be reached or started: the pipe names no office
// and soffice is not on PATH. Restores both on destruction.
class NoOfficeScope {
public:
    NoOfficeScope();
    ~NoOfficeScope();
    NoOfficeScope(const NoOfficeScope&) = delete;
    NoOfficeScope& operator=(const NoOfficeScope&) = delete;

private:
    std::string pipe_, path_;
    bool hadPath_;
};

}  // namespace telvar_test

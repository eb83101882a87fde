#pragma once
// Office tests run against a private headless LibreOffice that the test
// executable starts itself: telvar_office_test_main chooses a unique pipe
// (pid + random) and a private profile folder, sets TELVAR_OFFICE_HEADLESS=1,
// TELVAR_OFFICE_PIPE and TELVAR_OFFICE_PROFILE, starts the office before the
// first test, and stops it (by the process it started) after the last one.

#include "platform/office/automation.h"
#include "platform/office/office_process.h"

#include <filesystem>
#include <memory>
#include <string>

namespace telvar_test {

// The settings chosen for this run.
const std::string& OfficePipe();
const std::string& OfficeProfileDir();  // a path

// The load arguments of a document that stays hidden (a headless office
// must not show one), made through `manager`, the office's service manager.
telvar::office::Variant HiddenLoadArguments(const telvar::office::Variant& manager);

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

// An office that this layer did not start, as another program of the user's
// would run it: headless, on a pipe and a profile of its own (named after
// the run's with `suffix`). Its pipe accepts connections once made; it is
// stopped and its profile removed on destruction.
class ForeignOffice {
public:
    explicit ForeignOffice(const std::string& suffix);
    ~ForeignOffice();
    ForeignOffice(const ForeignOffice&) = delete;
    ForeignOffice& operator=(const ForeignOffice&) = delete;

    const std::string& pipe() const { return pipe_; }
    pid_t group() const { return process_->group(); }
    bool listening() const { return listening_; }

private:
    std::string pipe_;
    std::filesystem::path profile_;
    std::unique_ptr<telvar::office::OfficeProcess> process_;
    bool listening_ = false;
};

}  // namespace telvar_test

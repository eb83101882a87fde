#pragma once
// Starting and stopping soffice. The launcher (soffice, which becomes
// oosplash) runs the office's own process, soffice.bin, as its child; both
// are put in a process group of their own, named by the launcher's pid. The
// group, not the launcher, tells whether the office still runs: the office
// outlives a launcher that dies.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

namespace telvar::office {

struct OfficeCommand {
    std::string pipe;       // the named pipe the office accepts UNO connections on
    bool headless = false;  // headless and invisible, no start document, no lock check
    std::string profile;    // the profile folder (path or file URL); empty: the user's own
    std::string log;        // where its output goes (appended); empty: this process's own
};

// True while a process of `group` runs; one that has ended but was not
// reaped (an orphan, where nobody reaps them) counts as ended. Reaps nothing,
// so it may be called from any thread.
bool ProcessGroupRuns(pid_t group);

class OfficeProcess {
public:
    // Starts soffice from PATH with an argument list, no shell, stdin from
    // /dev/null, and none of this process's other descriptors. Raises
    // AutomationError when it cannot be started.
    explicit OfficeProcess(const OfficeCommand& command);
    // Does not stop the office.
    ~OfficeProcess();
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    pid_t group() const { return group_; }

    // True while any process of the group runs.
    bool running();
    // The launcher's exit status (as waitpid gives it), once it has exited.
    std::optional<int> launcherStatus();

    // Waits up to `limit` for the whole group to end; true when it has.
    bool waitEnded(std::chrono::steady_clock::duration limit);
    // Ends the group: SIGTERM, then SIGKILL; true when it has ended.
    bool stop();

private:
    pid_t group_ = 0;
    std::optional<int> launcherStatus_;
};

}  // namespace telvar::office

/*
 * Spawns soffice as the leader of a new process group and from then on judges and ends it by that
 * group, not by the launcher alone. The constructor either fills group_ or throws, so the other
 * methods can count on a real group id. running() reaps the launcher and then scans /proc;
 * waitEnded() polls running(), and stop() sends its signals between such waits. The launcher's
 * status is kept once it is reaped, because waitpid gives it out a single time.
 */
#include "platform/office/office_process.h"

#include "platform/office/automation.h"
#include "platform/office/uno_backend.h"

#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace telvar::office {
namespace {

constexpr auto kTermWait = std::chrono::seconds(5);
constexpr auto kKillWait = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

std::string profileUrl(const std::string& profile) {
    if (profile.rfind("file:", 0) == 0) return profile;
    return LocalFileUrl(QString::fromStdString(profile));
}

}  // namespace

bool ProcessGroupRuns(pid_t group) {
    // Signal 0 sends nothing and only tests that the group exists. Success is not enough to say
    // yes, since zombies still count as members here, so /proc decides.
    if (::kill(-group, 0) != 0 && errno == ESRCH) return false;
    DIR* proc = ::opendir("/proc");
    // Without /proc the group is taken to run: a caller then keeps waiting rather than clearing up
    // under a live office.
    if (!proc) return true;
    bool runs = false;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        char path[300], line[512];
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        std::FILE* f = std::fopen(path, "re");
        if (!f) continue;
        const size_t n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[n] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold anything, so read after its last ')'.
        const char* rest = std::strrchr(line, ')');
        // For "412 (a) b) S 1 400 ..." the text after the last ')' yields state S, ppid 1 and pgrp
        // 400.
        char state = 0;
        int ppid = 0, pgrp = 0;
        if (rest && std::sscanf(rest + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 && pgrp == group &&
            state != 'Z' && state != 'X') {
            runs = true;
            break;
        }
    }
    ::closedir(proc);
    return runs;
}

OfficeProcess::OfficeProcess(const OfficeCommand& command) {
    std::vector<std::string> args = {"soffice", "--accept=pipe,name=" + command.pipe + ";urp;StarOffice.ComponentContext",
                                     "--norestore", "--nologo"};
    if (command.headless)
        for (const char* a : {"--headless", "--invisible", "--nodefault", "--nolockcheck"}) args.emplace_back(a);
    if (!command.profile.empty()) args.push_back("-env:UserInstallation=" + profileUrl(command.profile));
    // argv points into the strings of args, so args must stay unchanged until the spawn has
    // returned.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Its own process group: stopping it reaches soffice.bin behind the launcher,
    // and a Ctrl+C meant for us does not close the user's documents. It holds
    // none of our descriptors open: a test run's output pipe, say, would stay
    // open for as long as the office runs.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // 0 makes the child's own pid the group id, which is why group_ serves both waitpid and
    // kill(-group_).
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    if (!command.log.empty()) {
        posix_spawn_file_actions_addopen(&files, 1, command.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
    }
    // Comes after the opens above, so that 0 to 2 are already in place when everything from 3 up
    // is closed.
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    const int rc = posix_spawnp(&group_, "soffice", &files, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        throw AutomationError("No office answers on pipe \"" + command.pipe + "\" and soffice could not be started: " +
                              std::strerror(rc));
}

OfficeProcess::~OfficeProcess() { launcherStatus(); }

std::optional<int> OfficeProcess::launcherStatus() {
    if (!launcherStatus_) {
        int status = 0;
        // WNOHANG returns 0 while the launcher runs, which leaves the status empty for a later
        // call.
        if (::waitpid(group_, &status, WNOHANG) == group_) launcherStatus_ = status;
    }
    return launcherStatus_;
}

bool OfficeProcess::running() {
    launcherStatus();  // reaped first: an ended launcher not reaped is still one of the group
    return ProcessGroupRuns(group_);
}

bool OfficeProcess::waitEnded(std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running()) {
        // Tested after running(), so even a limit of zero checks the group once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

bool OfficeProcess::stop() {
    if (!running()) return true;
    ::kill(-group_, SIGTERM);
    if (waitEnded(kTermWait)) return true;
    ::kill(-group_, SIGKILL);
    return waitEnded(kKillWait);
}

}  // namespace telvar::office

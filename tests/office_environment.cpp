#include "office_environment.h"

#include "platform/automation.h"
#include "platform/office_session.h"
#include "platform/uno_backend.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/types.h>
#include <unistd.h>

namespace telvar_test {
namespace {

std::string& pipeName() {
    static std::string s;
    return s;
}

std::string& profileDir() {
    static std::string s;
    return s;
}

// A run killed from outside (a ctest time-out, or a test that dies) cannot
// stop its office, so a watchdog process forked before any thread exists
// does: the session tells it the office's process group as soon as the office
// is started, and 0 once it has ended; the watchdog stops the group it was
// told last when the run ends without having told it 0.
int watchdogPipe = -1;

void startWatchdog(const std::filesystem::path& profile) {
    int fds[2];
    // Close-on-exec: the office must not hold the run's end open.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (child == 0) {
        close(fds[1]);
        // Holds none of the run's output open, so ctest never waits for it.
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, 0);
            dup2(devNull, 1);
            dup2(devNull, 2);
            close(devNull);
        }
        setsid();  // out of the run's process group: a group kill must not take it first
        int64_t group = 0;
        for (;;) {
            int64_t message = 0;
            const ssize_t n = read(fds[0], &message, sizeof message);
            if (n != static_cast<ssize_t>(sizeof message)) break;  // the run has ended
            group = message;  // 0: stopped cleanly
        }
        if (group > 0) {
            kill(static_cast<pid_t>(-group), SIGKILL);
            sleep(1);
            std::error_code ec;
            std::filesystem::remove_all(profile, ec);
        }
        _exit(0);
    }
    close(fds[0]);
    watchdogPipe = fds[1];
}

void tellWatchdog(int64_t group) {
    if (watchdogPipe < 0) return;
    if (write(watchdogPipe, &group, sizeof group) != static_cast<ssize_t>(sizeof group)) {
        // Nothing to do: the watchdog is gone.
    }
}

class OfficeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Started here so the first test does not carry the start-up time.
        try {
            automation::CreateUnoServiceManager();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "The test office could not be started: %s\n", e.what());
        }
    }
    void TearDown() override { automation::ShutdownOffice(); }
};

}  // namespace

const std::string& OfficePipe() { return pipeName(); }
const std::string& OfficeProfileDir() { return profileDir(); }

NoOfficeScope::NoOfficeScope() : pipe_(pipeName()) {
    const char* path = std::getenv("PATH");
    hadPath_ = path != nullptr;
    if (path) path_ = path;
    setenv("TELVAR_OFFICE_PIPE", (pipeName() + "_none").c_str(), 1);
    setenv("PATH", "/nonexistent", 1);
}

NoOfficeScope::~NoOfficeScope() {
    setenv("TELVAR_OFFICE_PIPE", pipe_.c_str(), 1);
    if (hadPath_)
        setenv("PATH", path_.c_str(), 1);
    else
        unsetenv("PATH");
}

}  // namespace telvar_test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);

    std::random_device rd;
    const std::string tag = std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000000u);
    telvar_test::pipeName() = "telvar_test_" + tag;
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path() / ("telvar-office-" + tag);
    std::filesystem::create_directories(dir, ec);
    telvar_test::profileDir() = dir.string();
    telvar_test::startWatchdog(dir);
    // The office's output stays out of the run's: ctest would wait for an
    // office that holds the run's output pipe open.
    const auto log = std::filesystem::temp_directory_path() / ("telvar-office-" + tag + ".log");
    automation::OfficeSessionOptions options;
    options.officeLog = log.string();
    options.officeStarted = telvar_test::tellWatchdog;
    automation::OfficeSession session(std::move(options));

    setenv("TELVAR_OFFICE_HEADLESS", "1", 1);
    setenv("TELVAR_OFFICE_PIPE", telvar_test::pipeName().c_str(), 1);
    setenv("TELVAR_OFFICE_PROFILE", telvar_test::profileDir().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    ::testing::AddGlobalTestEnvironment(new telvar_test::OfficeEnvironment);
    const int rc = RUN_ALL_TESTS();

    automation::ShutdownOffice();
    std::filesystem::remove_all(dir, ec);
    if (rc == 0)
        std::filesystem::remove(log, ec);
    else if (std::filesystem::exists(log))
        std::fprintf(stderr, "The office's output: %s\n", log.c_str());
    return rc;
}

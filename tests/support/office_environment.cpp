#include "office_environment.h"

#include "platform/office/automation.h"
#include "platform/office/office_session.h"
#include "platform/office/uno_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <thread>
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
// stop its offices, so a watchdog process forked before any thread exists
// does: it is told the process group of each office as soon as the office is
// started, and again once it has ended; when the run ends, it stops every
// group still running.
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
        std::set<int64_t> running;
        for (;;) {
            int64_t message = 0;  // a group, negative once it has ended
            const ssize_t n = read(fds[0], &message, sizeof message);
            if (n != static_cast<ssize_t>(sizeof message)) break;  // the run has ended
            if (message > 0)
                running.insert(message);
            else
                running.erase(-message);
        }
        for (const int64_t group : running) kill(static_cast<pid_t>(-group), SIGKILL);
        if (!running.empty()) {
            sleep(1);
            // The run's profiles (its own and those of its foreign offices);
            // the office's output stays, to tell what happened.
            std::error_code ec;
            const std::string name = profile.filename().string();
            for (const auto& entry : std::filesystem::directory_iterator(profile.parent_path(), ec)) {
                const std::string other = entry.path().filename().string();
                if (other.rfind(name, 0) == 0 && other != name + ".log") std::filesystem::remove_all(entry.path(), ec);
            }
        }
        _exit(0);
    }
    close(fds[0]);
    watchdogPipe = fds[1];
}

void tellWatchdog(int64_t group, bool running) {
    if (watchdogPipe < 0) return;
    const int64_t message = running ? group : -group;
    if (write(watchdogPipe, &message, sizeof message) != static_cast<ssize_t>(sizeof message)) {
        // Nothing to do: the watchdog is gone.
    }
}

class OfficeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Started here so the first test does not carry the start-up time.
        try {
            telvar::office::CreateUnoServiceManager();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "The test office could not be started: %s\n", e.what());
        }
    }
    void TearDown() override { telvar::office::ShutdownOffice(); }
};

}  // namespace

const std::string& OfficePipe() { return pipeName(); }
const std::string& OfficeProfileDir() { return profileDir(); }

ForeignOffice::ForeignOffice(const std::string& suffix)
    : pipe_(pipeName() + suffix), profile_(std::filesystem::path(profileDir()).concat(suffix)) {
    telvar::office::OfficeCommand command;
    command.pipe = pipe_;
    command.headless = true;
    command.profile = profile_.string();
    command.log = profile_.string() + ".log";
    process_ = std::make_unique<telvar::office::OfficeProcess>(command);
    tellWatchdog(process_->group(), true);
    // Probed with a bare connection: a link of ours to it would be shared by
    // every other link to it in this process.
    const std::string socket = telvar::office::OfficePipeSocketPath(pipe_);
    for (int i = 0; i < 600 && !listening_ && process_->running(); ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        listening_ = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (!listening_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

ForeignOffice::~ForeignOffice() {
    if (process_->stop()) tellWatchdog(process_->group(), false);
    ::unlink(telvar::office::OfficePipeSocketPath(pipe_).c_str());  // left behind by the signal
    std::error_code ec;
    std::filesystem::remove_all(profile_, ec);
    std::filesystem::remove(profile_.string() + ".log", ec);
}

telvar::office::Variant HiddenLoadArguments(const telvar::office::Variant& manager) {
    telvar::office::Variant hidden = manager.call("Bridge_GetStruct", {"com.sun.star.beans.PropertyValue"});
    hidden.put("Name", "Hidden");
    hidden.put("Value", true);
    auto args = std::make_shared<telvar::office::VariantArray>(1, 1);
    args->at(0, 0) = hidden;
    return telvar::office::Variant(args);
}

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
    telvar::office::OfficeSessionOptions options;
    options.officeLog = log.string();
    options.officeWatcher = telvar_test::tellWatchdog;
    telvar::office::OfficeSession session(std::move(options));

    setenv("TELVAR_OFFICE_HEADLESS", "1", 1);
    setenv("TELVAR_OFFICE_PIPE", telvar_test::pipeName().c_str(), 1);
    setenv("TELVAR_OFFICE_PROFILE", telvar_test::profileDir().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    ::testing::AddGlobalTestEnvironment(new telvar_test::OfficeEnvironment);
    const int rc = RUN_ALL_TESTS();

    telvar::office::ShutdownOffice();
    std::filesystem::remove_all(dir, ec);
    if (rc == 0)
        std::filesystem::remove(log, ec);
    else if (std::filesystem::exists(log))
        std::fprintf(stderr, "The office's output: %s\n", log.c_str());
    return rc;
}

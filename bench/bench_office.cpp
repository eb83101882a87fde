/*
 * Gives a benchmark its own office and takes it down again, at normal end or on a signal. The
 * constructor blocks the signals, starts the thread that waits for them, prepares folder and
 * environment, then creates the session, whose watcher publishes the office's process group. The
 * destructor cleans up normally; the signal thread has no access to the object and works from the
 * file-level group, folder and socket path.
 */
#include "bench_office.h"

#include "platform/office/office_process.h"
#include "platform/office/uno_backend.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<pid_t> officeGroup{0};
std::filesystem::path workFolder;
std::string pipeSocket;

bool waitEnded(pid_t group, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        ::waitpid(group, nullptr, WNOHANG);  // the launcher is our child
        // An exited child stays a zombie in its group until reaped, hence the waitpid before each
        // check.
        if (!telvar::office::ProcessGroupRuns(group)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Waits for SIGINT or SIGTERM (blocked in every thread) on a thread of its
// own, so that stopping the office needs nothing of a signal handler's limits.
void stopOnSignal(sigset_t signals) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) return;
    if (const pid_t group = officeGroup.load(); group > 0) {
        ::kill(-group, SIGTERM);
        if (!waitEnded(group, std::chrono::seconds(5))) {
            ::kill(-group, SIGKILL);
            waitEnded(group, std::chrono::seconds(5));
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(workFolder, ec);
    ::unlink(pipeSocket.c_str());  // the signal left it behind
    // SIGINT (2) ends with status 130, SIGTERM (15) with 143.
    std::_Exit(128 + signal);
}

}  // namespace

BenchOffice::BenchOffice() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Threads inherit the mask of their creator, so this must come before the first one starts.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(stopOnSignal, signals).detach();

    std::string folder = (std::filesystem::temp_directory_path() / "telvar-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    work_ = workFolder = folder;
    // "telvar-bench-" has 13 characters, so substr(13) keeps the six that mkdtemp filled in.
    const std::string pipe = "telvar_bench_" + std::to_string(getpid()) + "_" + work_.filename().string().substr(13);
    setenv("TELVAR_OFFICE_HEADLESS", "1", 1);
    setenv("TELVAR_OFFICE_PIPE", pipe.c_str(), 1);
    pipeSocket = telvar::office::OfficePipeSocketPath(pipe);
    setenv("TELVAR_OFFICE_PROFILE", (work_ / "profile").c_str(), 1);

    telvar::office::OfficeSessionOptions options;
    options.officeLog = (work_ / "office.log").string();
    options.officeWatcher = [](int64_t group, bool running) { officeGroup.store(running ? static_cast<pid_t>(group) : 0); };
    session_ = std::make_unique<telvar::office::OfficeSession>(std::move(options));
}

BenchOffice::~BenchOffice() {
    // Members are destroyed only after this body, so without the reset the folder would go before
    // the session.
    session_.reset();
    std::error_code ec;
    std::filesystem::remove_all(work_, ec);
}

// The office layer when the office, or something else on its pipe, does not
// behave: against the real headless office of the test main, and endpoints
// of the test's own under pipe names of its own.

#include "office_environment.h"
#include "platform/office/automation.h"
#include "platform/office/office_process.h"
#include "platform/office/office_session.h"
#include "platform/office/uno_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawn, so the spawned run
// gets this process's environment.
extern char** environ;

using telvar::office::AutomationError;
using telvar::office::CreateOleObject;
using telvar::office::OfficePipeSocketPath;
using telvar::office::Variant;
using telvar::office::VariantArray;
using namespace std::chrono_literals;

namespace {

// TELVAR_OFFICE_PIPE for a scope.
class PipeScope {
public:
    explicit PipeScope(const std::string& pipe) { setenv("TELVAR_OFFICE_PIPE", pipe.c_str(), 1); }
    // Puts back the pipe of the whole run, not the value found on entry, so an inner scope would
    // not restore an outer one.
    ~PipeScope() { setenv("TELVAR_OFFICE_PIPE", telvar_test::OfficePipe().c_str(), 1); }
};

// The session's wait for an office, shortened for a scope.
class WaitScope {
public:
    // The options are changed in place in the current session, so the next office call already
    // sees the new wait. The old value is saved first, in the initialiser.
    explicit WaitScope(std::chrono::milliseconds wait) : before_(options().wait) { options().wait = wait; }
    ~WaitScope() { options().wait = before_; }

private:
    static telvar::office::OfficeSessionOptions& options() { return telvar::office::OfficeSession::Current().options(); }
    std::chrono::milliseconds before_;
};

// SIGPIPE at its default for a scope: a send that raised it would end the run.
class SigpipeEndsTheProcess {
public:
    SigpipeEndsTheProcess() { std::signal(SIGPIPE, SIG_DFL); }
    // Leaves the signal ignored, whatever its setting was before the scope.
    ~SigpipeEndsTheProcess() { std::signal(SIGPIPE, SIG_IGN); }
};

// Returns a listening socket, or -1. A file left at the path is removed first, since bind fails on
// a path that exists. The address starts zeroed and strncpy leaves its last byte alone, so the
// path stays terminated.
int listenAt(const std::string& path) {
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
        return -1;
    return fd;
}

int connectTo(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A socket under a pipe name of the test's; a thread of its own answers each
// connection. Without a target it answers as told; with one it passes the
// bytes on both ways and cuts both connections once `cutAfter` bytes have
// gone towards the target.
class Endpoint {
public:
    enum class Answer { Close, Garbage, Silence, Relay };

    // The socket listens before the constructor returns, so a client may connect at once and waits
    // in the backlog until the thread accepts it. The thread starts last because run() uses the
    // socket and the stop pipe.
    Endpoint(std::string pipe, Answer answer, std::string target = {}, size_t cutAfter = 0)
        : pipe_(std::move(pipe)), answer_(answer), target_(std::move(target)), cutAfter_(cutAfter) {
        listen_ = listenAt(OfficePipeSocketPath(pipe_));
        if (::pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
        thread_ = std::thread([this] { run(); });
    }
    // The byte is never read, so the stop pipe stays readable and wakes whichever poll the thread
    // is in, in run() or in relay(). The descriptors are closed after the join, when the thread
    // can no longer use them.
    ~Endpoint() {
        if (::write(stop_[1], "x", 1) != 1) {
        }
        thread_.join();
        for (int fd : {listen_, stop_[0], stop_[1]}) ::close(fd);
        ::unlink(OfficePipeSocketPath(pipe_).c_str());
    }
    const std::string& pipe() const { return pipe_; }
    bool listening() const { return listen_ >= 0; }

private:
    bool stopped(int timeoutMs = 0) const {
        pollfd p{stop_[0], POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }

    void run() {
        // Connections that got garbage or silence stay open until the endpoint ends; closing them
        // earlier would turn both answers into the Close case.
        std::vector<int> held;
        while (!stopped()) {
            // Waits without a time limit, so the stop pipe has to be in the set: without it the
            // destructor's join could wait for good.
            pollfd p[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) <= 0 || (p[1].revents & POLLIN)) break;
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            switch (answer_) {
            case Answer::Close: ::close(client); break;
            case Answer::Garbage: {
                const char text[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
                if (::send(client, text, sizeof text - 1, MSG_NOSIGNAL) < 0) {
                }
                held.push_back(client);
                break;
            }
            case Answer::Silence: held.push_back(client); break;
            case Answer::Relay: relay(client); break;
            }
        }
        for (int fd : held) ::close(fd);
    }

    // Runs on the endpoint's one thread, so further clients wait until this connection has ended.
    void relay(int client) {
        const int office = connectTo(target_);
        size_t towardsOffice = 0;
        char buffer[64 * 1024];
        while (office >= 0 && !stopped()) {
            pollfd p[3] = {{client, POLLIN, 0}, {office, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(p, 3, -1) <= 0 || (p[2].revents & POLLIN)) break;
            bool ended = false;
            // Side 0 is the client and side 1 the office, so p[1 - side] is where the bytes have
            // to go.
            for (int side = 0; side < 2 && !ended; ++side) {
                // A hang-up or an error is read as well: recv then returns 0 or less once no data
                // is left, and that ends the relay.
                if (!(p[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = ::recv(p[side].fd, buffer, sizeof buffer, 0);
                if (n <= 0 || ::send(p[1 - side].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) ended = true;
                if (side == 0 && n > 0) towardsOffice += static_cast<size_t>(n);
            }
            // Checked after the block was passed on, so the cut comes up to one buffer late: with
            // a limit of 256 KB, between 256 KB and 320 KB have gone to the office. Replies are
            // not counted.
            if (ended || towardsOffice > cutAfter_) break;
        }
        ::close(client);
        if (office >= 0) ::close(office);
    }

    std::string pipe_;
    Answer answer_;
    std::string target_;
    size_t cutAfter_;
    int listen_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// Gives the text of an AutomationError, or "no error" if the call went through. An exception of
// another type is not caught here and fails the test.
std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AutomationError& e) {
        return e.what();
    }
    return "no error";
}

Variant newSheetDocument(const Variant& manager) {
    return manager.call("CreateInstance", {"com.sun.star.frame.Desktop"})
        .call("loadComponentFromURL", {"private:factory/scalc", "_blank", 0, telvar_test::HiddenLoadArguments(manager)});
}

// The processes of a group, with their names.
std::vector<std::pair<pid_t, std::string>> membersOf(pid_t group) {
    // Reads /proc/<pid>/stat, which looks like "123 (soffice.bin) S 1 100 ...": state S, parent 1,
    // group 100. A name may itself hold spaces and brackets, so it runs from the first "(" to the
    // last ")", and the fields are scanned after that.
    std::vector<std::pair<pid_t, std::string>> found;
    DIR* proc = ::opendir("/proc");
    while (const dirent* e = proc ? ::readdir(proc) : nullptr) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        // A process may end between the listing and the reading; it is passed over.
        if (!std::getline(stat, line)) continue;
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        char state = 0;
        int ppid = 0, pgrp = 0;
        // A zombie has ended and merely waits to be reaped, so it does not count as a member.
        if (std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 && pgrp == group &&
            state != 'Z')
            found.emplace_back(std::atoi(e->d_name), line.substr(open + 1, close - open - 1));
    }
    if (proc) ::closedir(proc);
    return found;
}

// Looks for the office proper, not its launcher, and returns 0 while the group has no such
// process.
pid_t officeProcessOf(pid_t group) {
    for (const auto& [pid, name] : membersOf(group))
        if (name == "soffice.bin") return pid;
    return 0;
}

// The profile folder an office runs on, from its command line.
std::filesystem::path profileOf(pid_t office) {
    std::ifstream cmdline("/proc/" + std::to_string(office) + "/cmdline");
    const std::string prefix = "-env:UserInstallation=file://";
    for (std::string arg; std::getline(cmdline, arg, '\0');)
        if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
    return {};
}

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 20s) {
    // The limit is an upper bound: the condition is tried first and then about every 20 ms, so a
    // state already reached costs no wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(OfficeFaults, WhatAnswersOnThePipeWithoutBeingAnOfficeGivesAnError) {
    struct Case {
        const char* name;
        Endpoint::Answer answer;
        const char* says;
    };
    const Case cases[] = {
        {"closes at once", Endpoint::Answer::Close, "does not answer as an office"},
        {"answers garbage", Endpoint::Answer::Garbage, "did not answer within 2 s"},
        {"says nothing", Endpoint::Answer::Silence, "did not answer within 2 s"},
    };
    // The messages above quote this wait as "2 s", so the two must change together.
    WaitScope wait(2s);
    // A write to the endpoint that has closed its side would raise SIGPIPE; at the default setting
    // that ends the run, so the layer has to avoid the signal and not merely find it ignored.
    SigpipeEndsTheProcess sigpipe;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name can be used in each round because the endpoint's destructor removes the
        // socket before the next one is made.
        Endpoint endpoint(telvar_test::OfficePipe() + "_stranger", c.answer);
        ASSERT_TRUE(endpoint.listening());
        PipeScope pipe(endpoint.pipe());
        const std::string error = errorOf([] { CreateOleObject("com.sun.star.ServiceManager"); });
        EXPECT_NE(error.find("No office answers on pipe \"" + endpoint.pipe() + "\": it " + c.says), std::string::npos)
            << error;
        EXPECT_EQ(telvar::office::OfficeProcessId(), 0) << "an office was started beside it";
    }
}

TEST(OfficeFaults, AConnectionCutDuringALargeBlockWriteIsAnAutomationError) {
    // An office reached through the proxy alone: two links of a process to
    // one office share their objects, and so the first link.
    telvar_test::ForeignOffice office("_behind_proxy");
    ASSERT_TRUE(office.listening());
    // The limit has to lie above what connecting and opening the document send, and below the size
    // of the block, so that the cut falls into SetDataArray.
    Endpoint proxy(telvar_test::OfficePipe() + "_cut", Endpoint::Answer::Relay, OfficePipeSocketPath(office.pipe()),
                   256 * 1024);
    ASSERT_TRUE(proxy.listening());
    SigpipeEndsTheProcess sigpipe;
    PipeScope pipe(proxy.pipe());
    Variant document = newSheetDocument(CreateOleObject("com.sun.star.ServiceManager"));
    // The 100000 cells hold strings of 14 to 18 bytes in UTF-8, far more than the 256 KB the proxy
    // lets through.
    const int rows = 5000, cols = 20;  // about 2 MB towards the office in one call
    auto data = std::make_shared<VariantArray>(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) data->at(r, c) = Variant("ячейка " + std::to_string(r * cols + c));
    Variant range = document.call("GetSheets").call("GetByIndex", {0}).call("GetCellRangeByPosition",
                                                                             {0, 0, cols - 1, rows - 1});
    EXPECT_NE(errorOf([&] { range.call("SetDataArray", {Variant(data)}); }), "no error");
    // The link is gone for good, so a later call on an object from it must raise the same kind of
    // error.
    EXPECT_THROW(document.call("GetSheets"), AutomationError);
}

TEST(OfficeTrust, ASocketOfAnotherUserIsNotConnectedTo) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make the socket as another user";
    const std::string pipe = telvar_test::OfficePipe() + "_other_user";
    const std::string path = OfficePipeSocketPath(pipe);
    // Two pipes keep parent and child in step: "ready" says that the child's socket listens,
    // "done" that the attempt to connect is over.
    int ready[2], done[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
    const pid_t child = fork();
    // The child leaves through _exit, so that it does not run the exit handlers copied from the
    // test process. The group is given up before the user, since setgid would no longer be allowed
    // afterwards.
    if (child == 0) {
        // As "nobody": a socket under our pipe name, in the shared folder.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const int fd = listenAt(path);
        if (fd < 0) _exit(3);
        if (::write(ready[1], "r", 1) != 1) _exit(4);
        char c;
        if (::read(done[0], &c, 1) != 1) _exit(5);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        // A connection made during the attempt would still be waiting in the backlog, so accept
        // finds it even now; without one, the non-blocking accept fails at once.
        _exit(::accept(fd, nullptr, nullptr) >= 0 ? 1 : 0);  // 1: someone connected
    }
    ::close(ready[1]);
    ::close(done[0]);
    char c;
    // The parent has closed its own write end, so a child that exits early makes this read return
    // 0 instead of blocking.
    if (::read(ready[0], &c, 1) != 1) {
        int status = 0;
        waitpid(child, &status, 0);
        GTEST_SKIP() << "the child could not become user 65534 (exit " << WEXITSTATUS(status) << ")";
    }

    {
        PipeScope scope(pipe);
        const std::string error = errorOf([] { CreateOleObject("com.sun.star.ServiceManager"); });
        EXPECT_NE(error.find("The office pipe " + path + " belongs to user 65534"), std::string::npos) << error;
        EXPECT_NE(error.find("nothing was connected to it"), std::string::npos) << error;
    }
    EXPECT_EQ(::write(done[1], "d", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stranger's socket was connected to";
    ::close(ready[0]);
    ::close(done[1]);
    ::unlink(path.c_str());
}

TEST(OfficeTrust, AFileInPlaceOfTheSocketIsRefused) {
    const std::string pipe = telvar_test::OfficePipe() + "_file";
    const std::string path = OfficePipeSocketPath(pipe);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the attempt.
    std::ofstream(path) << "not a socket";
    PipeScope scope(pipe);
    EXPECT_EQ(errorOf([] { CreateOleObject("com.sun.star.ServiceManager"); }),
              "The office pipe " + path + " is not a socket; nothing was connected to it");
    ::unlink(path.c_str());
}

// The launcher (oosplash) dies, the office (soffice.bin) lives on.
TEST(OfficeProcess, AnOfficeThatOutlivesItsLauncherIsUsedStoppedAndOnlyThenItsProfileRemoved) {
    // An unused pipe name makes the layer start an office of its own, apart from the one the other
    // tests share.
    PipeScope pipe(telvar_test::OfficePipe() + "_own");
    const std::string profileSetting = telvar_test::OfficeProfileDir();
    unsetenv("TELVAR_OFFICE_PROFILE");  // a throw-away profile of the layer's own
    Variant desktop = CreateOleObject("com.sun.star.ServiceManager").call("CreateInstance", {"com.sun.star.frame.Desktop"});
    const pid_t group = static_cast<pid_t>(telvar::office::OfficeProcessId());
    ASSERT_NE(group, 0);
    const pid_t office = officeProcessOf(group);
    ASSERT_NE(office, 0);
    const std::filesystem::path profile = profileOf(office);
    ASSERT_TRUE(std::filesystem::is_directory(profile)) << profile;

    // A positive number signals one process, here the group's leader; a negative one would take
    // soffice.bin with it.
    ASSERT_EQ(::kill(group, SIGKILL), 0);  // the launcher alone
    // The kill takes effect a little later. The group keeps its number after its leader has gone,
    // so the layer must still report it, with soffice.bin as its last member.
    ASSERT_TRUE(eventually([&] { return telvar::office::OfficeProcessId() == group && officeProcessOf(group) == office &&
                                        membersOf(group).size() == 1; }));
    EXPECT_TRUE(desktop.call("GetComponents").isObject());
    EXPECT_TRUE(std::filesystem::is_directory(profile)) << "removed under a running office";

    telvar::office::ShutdownOffice();
    // Checked without waiting: by the time ShutdownOffice returns, the group must have ended and
    // the profile must be gone.
    EXPECT_FALSE(telvar::office::ProcessGroupRuns(group)) << "the office was left running";
    EXPECT_FALSE(std::filesystem::exists(profile));
    setenv("TELVAR_OFFICE_PROFILE", profileSetting.c_str(), 1);
}

// Run by the next test in a process of its own, which it kills while the
// office of that process starts.
TEST(OfficeHarness, TheOfficeAnswers) {
    EXPECT_TRUE(CreateOleObject("com.sun.star.ServiceManager").isObject());
}

TEST(OfficeHarness, ARunThatDiesWhileItsOfficeStartsLeavesNoOfficeAndNoOutputHeld) {
    int out[2];
    // Both ends are close-on-exec, so the spawned run gets just the copies that dup2 makes as its
    // standard output and error.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_adddup2(&files, out[1], 2);
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=OfficeHarness.TheOfficeAnswers";
    // posix_spawn takes pointers to non-const characters, hence the two strings that own the text.
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t run = 0;
    ASSERT_EQ(posix_spawn(&run, self.c_str(), &files, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);

    // Its office's launcher is its child, leading a group of its own with soffice.bin in it.
    pid_t group = 0;
    // Keeps looking until soffice.bin has appeared in a group led by a child of the run, so that
    // the kill below meets an office that is still starting.
    ASSERT_TRUE(eventually([&] {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const pid_t pid = std::atoi(entry.path().filename().c_str());
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            int ppid = 0;
            // Skips entries that are not process numbers, for which atoi gives 0, and processes
            // that have just ended. The scan passes over the state and takes the parent.
            if (pid <= 0 || !std::getline(stat, line) || line.rfind(')') == std::string::npos ||
                std::sscanf(line.c_str() + line.rfind(')') + 1, " %*c %d", &ppid) != 1)
                continue;
            if (ppid == run && ::getpgid(pid) == pid && officeProcessOf(pid) != 0) group = pid;
        }
        return group != 0;
    }));
    // Read before the kill, because the command line disappears with the process.
    const std::filesystem::path profile = profileOf(officeProcessOf(group));
    ::kill(run, SIGKILL);
    waitpid(run, nullptr, 0);

    // Nothing else holds the run's output: it ends with the run.
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    char buffer[4096];
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // Output that arrives is thrown away; read returns 0 once the last holder of the write end
        // is gone. The 100 ms poll lets the deadline be checked even while nothing comes.
        if (::poll(&p, 1, 100) > 0) ended = ::read(out[0], buffer, sizeof buffer) <= 0;
    }
    ::close(out[0]);
    EXPECT_TRUE(ended) << "the run's output is held open";
    // The killed run cannot stop its office itself; its watchdog does so from another process, and
    // removes the profile about a second later, hence the waiting.
    EXPECT_TRUE(eventually([&] { return !telvar::office::ProcessGroupRuns(group); })) << "its office was left running";
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(profile); })) << profile;
    std::error_code ec;
    // The killed run never reached its own clean-up, so its log, named after the profile folder,
    // is removed here.
    std::filesystem::remove(profile.string() + ".log", ec);
}

}  // namespace

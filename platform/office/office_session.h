#pragma once
// The one owner of what the automation layer holds of the office: the local
// UNO runtime, the connections (bridges) to offices, and the office this
// layer started. `main` makes it before anything else, so that it outlives
// every window and every office object; its destructor closes all of it in
// order.
//
// Threading: the session and everything of the automation layer are used on
// the thread that made the session (the GUI thread), one call at a time.
// Only the bridge's own threads run beside it, and they touch nothing of ours
// but the pipe connection.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace telvar::office {

struct OfficeSessionOptions {
    // How long an office may take to start and to answer its first call.
    std::chrono::milliseconds wait{std::chrono::seconds(30)};
    // Where the output of an office this session starts goes (appended);
    // empty: this process's own output.
    std::string officeLog;
    // Told the process group of an office at once after this session starts
    // it (running), and again once that office has ended.
    std::function<void(int64_t group, bool running)> officeWatcher;
};

class OfficeSession {
public:
    // Also ignores SIGPIPE for the whole process: an office that goes away
    // must give an automation error, never end the program.
    explicit OfficeSession(OfficeSessionOptions options = {});
    // Lets go of every office object still held, stops the office this
    // session started (a visible one holds the user's documents and is only
    // let go of), disposes the bridges and then the runtime.
    ~OfficeSession();
    OfficeSession(const OfficeSession&) = delete;
    OfficeSession& operator=(const OfficeSession&) = delete;

    OfficeSessionOptions& options() { return options_; }

    // The open session; raises AutomationError when there is none.
    static OfficeSession& Current();

    // What the session holds; for the office layer's own code.
    struct State;
    State& state() { return *state_; }

private:
    OfficeSessionOptions options_;
    std::unique_ptr<State> state_;
};

}  // namespace telvar::office

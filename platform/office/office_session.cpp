// The session: the local UNO runtime, reaching the office over the user's
// named pipe, starting soffice when none answers, and closing it all.

#include "platform/office/office_session.h"

#include "platform/office/office_pipe.h"
#include "platform/office/office_process.h"
#include "platform/office/uno_backend.h"
#include "platform/office/uno_internal.h"
#include "platform/office/uno_runtime.h"

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/ref.hxx>

#include <QFileInfo>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using rtl::OUString;

namespace telvar::office {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using detail::Clock;

namespace {

constexpr auto kRetryInterval = std::chrono::milliseconds(100);
// How long an office that was already running has to open the pipe after a launcher handed over to
// it. It can shorten the wait of the options but not extend it.
constexpr auto kHandOverWait = std::chrono::seconds(3);
constexpr auto kTerminateWait = std::chrono::seconds(15);
// For an office whose connection broke to end by itself.
constexpr auto kEndingWait = std::chrono::seconds(5);

// The one open session, set by the constructor and cleared by the destructor; the free functions
// below reach the state through it.
OfficeSession* current = nullptr;

using detail::toUtf8;

// A variable that is set but empty counts as not set.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// The default name carries the user id, so that two users of one machine do not meet on one pipe:
// uid 1000 gives telvar_office_1000. The variable is read at each call, so the name may change
// while a session is open.
std::string pipeName() { return envOr("TELVAR_OFFICE_PIPE", "telvar_office_" + std::to_string(getuid())); }

std::string seconds(std::chrono::milliseconds d) {
    char text[32];
    // %g drops trailing zeros: 30000 ms gives "30" and 1500 ms gives "1.5".
    std::snprintf(text, sizeof text, "%g", static_cast<double>(d.count()) / 1000);
    return text;
}

}  // namespace

namespace detail {

// A connection over which an office has given its component context; connect() adds none before
// that. The pipe name is the key for look-ups.
struct Link {
    std::string pipe;
    Reference<css::lang::XComponent> bridge;
    Reference<css::uno::XComponentContext> context;
    rtl::Reference<PipeConnection> connection;
    pid_t peer = 0;  // the office's own process
};

// Closes through the bridge when there is one, and closes the connection directly only when no
// bridge was made over it. UNO errors are dropped, since the caller is letting go of both anyway.
void dispose(const Reference<css::lang::XComponent>& bridge, const rtl::Reference<PipeConnection>& connection) {
    try {
        if (bridge.is())
            bridge->dispose();
        else
            connection->close();
    } catch (const css::uno::Exception&) {
    }
}

// An office this session started.
struct Started {
    std::unique_ptr<OfficeProcess> process;
    std::string pipe;
    bool headless = false;
    std::string madeProfile;  // a throw-away profile, removed once the office has ended
    bool reached = false;     // it answered on its pipe once
};

}  // namespace detail

using detail::dispose;
using detail::Link;
using detail::Started;

// `links` and `started` are separate lists because an office may be reached that this session did
// not start, and a started one may not have answered yet. The pipe name ties the two together.
// Pointers from findLink and findStarted hold only until their vector changes.
struct OfficeSession::State {
    explicit State(OfficeSessionOptions& o) : options(o) {}

    // Refers to the session's options_, which is declared before state_ and so outlives this;
    // changes made through options() are seen here.
    OfficeSessionOptions& options;
    Reference<css::uno::XComponentContext> local;
    detail::ObjectLayerPtr objects = detail::NewObjectLayer();
    std::vector<Link> links;
    std::vector<Started> started;

    Reference<css::uno::XComponentContext> localContext();
    Reference<css::uno::XComponentContext> officeContext();
    void close(bool atEnd);

private:
    Reference<css::uno::XComponentContext> connect(const std::string& pipe, Clock::time_point answerBy,
                                                   std::string* failure);
    Started& start(const std::string& pipe);
    void settle(const std::string& pipe);
    void forget(const std::string& pipe);
    Link* findLink(const std::string& pipe);
    Started* findStarted(const std::string& pipe);
    void dropLink(const std::string& pipe);
    void watch(const Started& s, bool running) {
        if (options.officeWatcher) options.officeWatcher(s.process->group(), running);
    }
};

Link* OfficeSession::State::findLink(const std::string& pipe) {
    auto it = std::find_if(links.begin(), links.end(), [&](const Link& l) { return l.pipe == pipe; });
    return it == links.end() ? nullptr : &*it;
}

Started* OfficeSession::State::findStarted(const std::string& pipe) {
    auto it = std::find_if(started.begin(), started.end(), [&](const Started& s) { return s.pipe == pipe; });
    return it == started.end() ? nullptr : &*it;
}

void OfficeSession::State::dropLink(const std::string& pipe) {
    auto it = std::find_if(links.begin(), links.end(), [&](const Link& l) { return l.pipe == pipe; });
    if (it == links.end()) return;
    dispose(it->bridge, it->connection);
    // `pipe` may be the string inside this very link, as when close() calls, so it must not be
    // read after the erase.
    links.erase(it);
}

// Lets go of the office started on `pipe`; its throw-away profile goes with
// it only once it has ended.
void OfficeSession::State::forget(const std::string& pipe) {
    auto it = std::find_if(started.begin(), started.end(), [&](const Started& s) { return s.pipe == pipe; });
    if (it == started.end()) return;
    // An office that still runs keeps its profile folder and its socket, since it is using both.
    // Removal errors go into `ec` and are ignored.
    if (!it->process->running()) {
        std::error_code ec;
        if (!it->madeProfile.empty()) std::filesystem::remove_all(it->madeProfile, ec);
        detail::RemoveStalePipeSocket(pipe);
        watch(*it, false);
    }
    // As in dropLink, `pipe` may belong to the erased entry and is dead from here on. Erasing
    // destroys the OfficeProcess, which does not end the office.
    started.erase(it);
}

Reference<css::uno::XComponentContext> OfficeSession::State::localContext() {
    if (!local.is()) {
        try {
            // The local runtime needs the office's type libraries.
            rtl::Bootstrap::set(OUString("URE_BOOTSTRAP"),
                                OUString("vnd.sun.star.pathname:" TELVAR_LO_PROGRAM_DIR "/fundamentalrc"));
            // The bootstrap variable has to be set before this call, which reads it while it
            // builds the context.
            local = cppu::defaultBootstrap_InitialComponentContext();
        } catch (const css::uno::Exception& e) {
            throw AutomationError("The UNO runtime could not be started: " + toUtf8(e.Message));
        }
    }
    return local;
}

// One attempt, its reads bounded by `answerBy`. An empty reference with an
// empty `failure` when no office listens on the pipe; with `failure` saying
// why when something listens but does not answer as an office. Raises when
// the pipe is not this user's.
Reference<css::uno::XComponentContext> OfficeSession::State::connect(const std::string& pipe, Clock::time_point answerBy,
                                                                     std::string* failure) {
    // Cleared first, so that a retry does not report the reason of an earlier attempt.
    failure->clear();
    std::optional<detail::PipeSocket> socket = detail::ConnectPipeSocket(pipe);
    if (!socket) return {};
    rtl::Reference<detail::PipeConnection> connection(
        new detail::PipeConnection(socket->fd, "pipe,name=" + pipe, answerBy));
    Reference<css::lang::XComponent> bridge;
    try {
        // The null instance provider means that this side offers the office no objects by name;
        // the bridge is used in one direction only for look-ups.
        Reference<css::bridge::XBridge> b = css::bridge::BridgeFactory::create(localContext())
                                                ->createBridge(OUString(), OUString("urp"),
                                                              Reference<css::connection::XConnection>(connection.get()),
                                                              nullptr);
        bridge.set(b, UNO_QUERY_THROW);
        // The name is the one soffice is told to offer in its --accept argument. This call needs
        // an answer from the other end, so it is where a silent or foreign listener shows itself.
        Reference<css::uno::XComponentContext> context(b->getInstance(OUString("StarOffice.ComponentContext")),
                                                       UNO_QUERY);
        if (context.is()) {
            // The time limit covers only the first answer; later calls, such as loading a large
            // document, may take as long as they need.
            connection->unlimitReads();
            // officeContext relies on the new link being the last one in the list.
            links.push_back(Link{pipe, bridge, context, connection, socket->peer});
            return context;
        }
        *failure = "it gives no component context";
    } catch (const css::uno::Exception& e) {
        *failure = Clock::now() >= answerBy ? "it did not answer within " + seconds(options.wait) + " s"
                                            : "it does not answer as an office (" + toUtf8(e.Message) + ")";
    }
    // Reached after either failure, with `bridge` still empty if the bridge itself could not be
    // made.
    dispose(bridge, connection);
    return {};
}

// Records the office in `started` before anyone tries to reach it. The reference returned points
// into that vector and holds only until it changes.
Started& OfficeSession::State::start(const std::string& pipe) {
    OfficeCommand command;
    command.pipe = pipe;
    command.headless = OfficeIsHeadless();
    command.profile = envOr("TELVAR_OFFICE_PROFILE", "");
    command.log = options.officeLog;
    std::string made;
    if (command.profile.empty() && command.headless) {
        // A headless office never shares the user's profile.
        std::string tmpl = (std::filesystem::temp_directory_path() / "telvar-office-XXXXXX").string();
        // mkdtemp makes the folder and replaces the X's in place, so `tmpl` holds the real path
        // afterwards.
        if (!mkdtemp(tmpl.data()))
            throw AutomationError(std::string("Cannot create an office profile folder: ") + std::strerror(errno));
        command.profile = made = tmpl;
    }
    std::unique_ptr<OfficeProcess> process;
    try {
        // If the spawn fails there is no Started entry whose forget() would remove the fresh
        // folder, so it is removed here before the error goes on.
        process = std::make_unique<OfficeProcess>(command);
    } catch (const AutomationError&) {
        std::error_code ec;
        if (!made.empty()) std::filesystem::remove_all(made, ec);
        throw;
    }
    started.push_back(Started{std::move(process), pipe, command.headless, made, false});
    watch(started.back(), true);
    return started.back();
}

// An office we started on `pipe` whose connection broke is closing or gone:
// it is waited for (and a headless one stopped) before another is started,
// so that it is not taken for the office being started.
void OfficeSession::State::settle(const std::string& pipe) {
    Started* s = findStarted(pipe);
    if (!s) return;
    // An office that was never reached is skipped: it is still starting, and officeContext goes on
    // waiting for it. A visible one gets its 5 seconds but is not stopped, as it may hold the
    // user's documents.
    if (s->reached && s->process->running() && !s->process->waitEnded(kEndingWait) && s->headless) s->process->stop();
    // If a visible office still runs after the wait, its entry stays, and officeContext then
    // retries its pipe instead of starting a second office there.
    if (!s->process->running()) forget(pipe);
}

// Gives the context of the current pipe's office in up to three steps: a link that still answers,
// an office already listening, or one started here and polled until it answers. An existing link
// costs one remote call as its test.
Reference<css::uno::XComponentContext> OfficeSession::State::officeContext() {
    const std::string pipe = pipeName();
    if (Link* link = findLink(pipe)) {
        try {
            link->context->getServiceManager();  // still there?
            return link->context;
        } catch (const css::uno::RuntimeException&) {
            // The user closed the office, or it died: reach it afresh.
            dropLink(pipe);
        }
    }
    settle(pipe);

    auto deadline = Clock::now() + options.wait;
    std::string failure;
    // An office started earlier that has not answered yet is still starting.
    if (!findStarted(pipe)) {
        if (Reference<css::uno::XComponentContext> context = connect(pipe, deadline, &failure); context.is())
            return context;
        // Something listens but is no usable office, so no soffice is started on a pipe name that
        // is already taken.
        if (!failure.empty()) throw AutomationError("No office answers on pipe \"" + pipe + "\": " + failure);
        start(pipe);
    }
    for (;;) {
        std::this_thread::sleep_for(kRetryInterval);
        if (Reference<css::uno::XComponentContext> context = connect(pipe, deadline, &failure); context.is()) {
            // The answer may come from an office that was already running and not from the one
            // started here. Only a peer inside our process group marks ours as reached, which
            // settle() later depends on.
            if (Started* s = findStarted(pipe); s && ::getpgid(links.back().peer) == s->process->group())
                s->reached = true;
            return context;
        }
        if (Started* s = findStarted(pipe); s && !s->process->running()) {
            // Read before forget() destroys the process. Where there is no status, -1 fails
            // WIFEXITED and so counts as an error, not as a hand-over.
            const int status = s->process->launcherStatus().value_or(-1);
            forget(pipe);
            // A launcher that handed our arguments to an office already
            // running exits with 0; that office opens the pipe shortly.
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                throw AutomationError("The office exited before it could be reached on pipe \"" + pipe +
                                      "\" (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                                      ")");
            // With a wait of 30 s and a launcher that exits after 2 s, the deadline moves from 30
            // s to 5 s. The entry is gone by now, so the loop only retries the pipe.
            deadline = std::min(deadline, Clock::now() + kHandOverWait);
        }
        // Checked after the attempt, so that even a wait of zero tries the pipe once.
        if (Clock::now() >= deadline)
            throw AutomationError("The office did not answer on pipe \"" + pipe + "\" within " + seconds(options.wait) +
                                  " s" + (failure.empty() ? "" : ": " + failure));
    }
}

// The order matters: object references go while their bridges still live, then the offices are
// asked to terminate over those bridges, then the bridges go, then the processes, and the runtime
// last. With `atEnd` false visible offices are stopped too, but the layer and the runtime stay, so
// the session can reach an office again.
void OfficeSession::State::close(bool atEnd) {
    detail::ReleaseObjects(*objects);

    // A visible office holds the user's documents: at the end we only let go of it.
    auto stops = [&](const Started& s) { return !atEnd || s.headless; };
    std::vector<std::string> asked;
    for (const Started& s : started) {
        Link* link = findLink(s.pipe);
        // The group test keeps the request from an office that answers on the same pipe but was
        // not started here.
        if (!stops(s) || !link || ::getpgid(link->peer) != s.process->group()) continue;
        asked.push_back(s.pipe);
        // Puts a limit back on the reads, so that an office that hangs cannot block the closing
        // for good.
        link->connection->limitReads(Clock::now() + kTerminateWait);
        try {
            Reference<css::frame::XDesktop> desktop(
                link->context->getServiceManager()->createInstanceWithContext(OUString("com.sun.star.frame.Desktop"),
                                                                             link->context),
                UNO_QUERY);
            // The result is not used: an office that refuses is still waited for and then stopped
            // by signal below.
            if (desktop.is()) desktop->terminate();
        } catch (const css::uno::Exception&) {
            // Terminating may dispose the bridge under the call: fine.
        }
    }
    while (!links.empty()) dropLink(links.back().pipe);

    // forget() erases the entry whether or not the office has ended, so the list shrinks at each
    // turn and the loop ends.
    while (!started.empty()) {
        Started& s = started.back();
        if (stops(s)) {
            const bool wasAsked = std::find(asked.begin(), asked.end(), s.pipe) != asked.end();
            // An office that was asked gets 15 s to end by itself. One that was not asked, or is
            // too slow, gets the signals.
            if (!(wasAsked && s.process->waitEnded(kTerminateWait))) s.process->stop();
        }
        // `s` refers to the erased element after this and must not be used again.
        forget(s.pipe);
    }

    if (atEnd) {
        // Deletes the layer before the runtime it was built on, and detaches the objects that
        // callers still hold.
        objects.reset();
        if (local.is()) {
            try {
                Reference<css::lang::XComponent>(local, UNO_QUERY_THROW)->dispose();
            } catch (const css::uno::Exception&) {
            }
            local.clear();
        }
    }
}

OfficeSession::OfficeSession(OfficeSessionOptions options)
    : options_(std::move(options)), state_(std::make_unique<State>(options_)) {
    // Throwing here does not run this object's destructor, so the session that is already open
    // keeps its place in `current`.
    if (current) throw AutomationError("An office session is open already");
    std::signal(SIGPIPE, SIG_IGN);
    current = this;
}

OfficeSession::~OfficeSession() {
    try {
        state_->close(true);
    } catch (...) {
        // Nothing may leave a destructor; what could not close is let go of.
    }
    // Cleared last, so that code run during the closing, such as the officeWatcher callback, still
    // finds the session.
    current = nullptr;
}

OfficeSession& OfficeSession::Current() {
    if (!current) throw AutomationError("No office session is open");
    return *current;
}

namespace detail {
// Raises AutomationError, through Current(), when no session is open.
ObjectLayer& Objects() { return *OfficeSession::Current().state().objects; }
}  // namespace detail

std::string LocalFileUrl(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded).toStdString();
}

// Only the exact value "1" counts; "true" or "yes" leaves the office visible.
bool OfficeIsHeadless() {
    const char* v = std::getenv("TELVAR_OFFICE_HEADLESS");
    return v && std::strcmp(v, "1") == 0;
}

// Does nothing without a session. The session itself stays open, and the next UnoOfficeContext()
// connects or starts afresh.
void ShutdownOffice() {
    if (current) current->state().close(false);
}

uint64_t UnoRoundTrips() { return detail::BlocksReceived(); }

// Gives the process group, which is also the launcher's pid. An office that was reached but not
// started here gives 0, as does having no session.
int64_t OfficeProcessId() {
    if (!current) return 0;
    for (Started& s : current->state().started)
        if (s.pipe == pipeName() && s.process->running()) return s.process->group();
    return 0;
}

css::uno::Reference<css::uno::XComponentContext> UnoLocalContext() {
    return OfficeSession::Current().state().localContext();
}

css::uno::Reference<css::uno::XComponentContext> UnoOfficeContext() {
    return OfficeSession::Current().state().officeContext();
}

}  // namespace telvar::office

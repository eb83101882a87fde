// The UNO runtime and the office connection: bootstrap, reaching the office
// over the user's named pipe, starting soffice when none answers, shutdown.

#include "platform/uno_backend.h"
#include "platform/uno_internal.h"
#include "platform/uno_runtime.h"

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <rtl/bootstrap.hxx>

#include <QFileInfo>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using rtl::OUString;

namespace automation {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kRetryInterval = std::chrono::milliseconds(100);
constexpr auto kHandOverWait = std::chrono::seconds(3);
constexpr auto kTerminateWait = std::chrono::seconds(15);
constexpr auto kKillWait = std::chrono::seconds(5);

std::atomic<uint64_t> roundTrips{0};

OUString fromUtf8(const std::string& s) {
    return OUString(s.data(), static_cast<sal_Int32>(s.size()), RTL_TEXTENCODING_UTF8);
}
std::string toUtf8(const OUString& s) { return s.toUtf8().getStr(); }

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

std::string pipeName() { return envOr("TELVAR_OFFICE_PIPE", "telvar_office_" + std::to_string(getuid())); }

// Counts what the office sends back: every synchronous call is answered by
// one block, so the blocks read are the round trips. The bridge reads a
// block as an 8-byte header followed by its body, from one reader thread.
class CountingConnection : public cppu::WeakImplHelper1<css::connection::XConnection> {
public:
    explicit CountingConnection(Reference<css::connection::XConnection> inner) : inner_(std::move(inner)) {}
    sal_Int32 SAL_CALL read(css::uno::Sequence<sal_Int8>& bytes, sal_Int32 count) override {
        const sal_Int32 n = inner_->read(bytes, count);
        // Counted on arrival, before the call waiting for it can return.
        if (header_) roundTrips.fetch_add(1, std::memory_order_relaxed);
        header_ = !header_;
        return n;
    }
    void SAL_CALL write(const css::uno::Sequence<sal_Int8>& bytes) override { inner_->write(bytes); }
    void SAL_CALL flush() override { inner_->flush(); }
    void SAL_CALL close() override { inner_->close(); }
    OUString SAL_CALL getDescription() override { return inner_->getDescription(); }

private:
    Reference<css::connection::XConnection> inner_;
    bool header_ = true;
};

struct Link {
    std::string pipe;
    Reference<css::lang::XComponent> bridge;
    Reference<css::uno::XComponentContext> context;
};

// Heap-held and torn down explicitly (ShutdownOffice, or at exit before the
// runtime's own statics go): UNO references must not outlive the runtime.
struct State {
    std::recursive_mutex mutex;
    Reference<css::uno::XComponentContext> local;
    std::vector<Link> links;
    pid_t started = 0;           // the soffice launcher we started
    std::string startedPipe;
    bool startedHeadless = false;
    std::string madeProfile;     // a profile folder we made (removed with the office)
};

State& state() {
    static State* s = new State;  // never destroyed: see State
    return *s;
}

void shutdown(bool atExit);

void atExit() { shutdown(true); }

Reference<css::uno::XComponentContext> localContext(State& s) {
    if (!s.local.is()) {
        try {
            // The local runtime needs the office's type libraries.
            rtl::Bootstrap::set(OUString("URE_BOOTSTRAP"),
                                OUString("vnd.sun.star.pathname:" TELVAR_LO_PROGRAM_DIR "/fundamentalrc"));
            s.local = cppu::defaultBootstrap_InitialComponentContext();
        } catch (const css::uno::Exception& e) {
            throw AutomationError("The UNO runtime could not be started: " + toUtf8(e.Message));
        }
        detail::ArmUnoExitCleanup(0);
    }
    return s.local;
}

// One attempt; an empty reference when nothing answers on the pipe.
Reference<css::uno::XComponentContext> tryConnect(State& s, const std::string& pipe, Link& link) {
    Reference<css::uno::XComponentContext> local = localContext(s);
    Reference<css::connection::XConnection> raw;
    try {
        raw = css::connection::Connector::create(local)->connect(fromUtf8("pipe,name=" + pipe));
    } catch (const css::uno::Exception&) {
        return {};  // NoConnectException: nobody listens on the pipe (yet)
    }
    Reference<css::lang::XComponent> bridge;
    try {
        Reference<css::connection::XConnection> counted(new CountingConnection(raw));
        Reference<css::bridge::XBridge> b =
            css::bridge::BridgeFactory::create(local)->createBridge(OUString(), OUString("urp"), counted, nullptr);
        bridge.set(b, UNO_QUERY_THROW);
        Reference<css::uno::XComponentContext> context(b->getInstance(OUString("StarOffice.ComponentContext")),
                                                       UNO_QUERY);
        if (context.is()) {
            link.pipe = pipe;
            link.bridge = bridge;
            link.context = context;
            return context;
        }
    } catch (const css::uno::Exception&) {
        // The office was still setting up its acceptor, or went away.
    }
    try {
        if (bridge.is())
            bridge->dispose();
        else
            raw->close();
    } catch (const css::uno::Exception&) {
    }
    return {};
}

bool processAlive(pid_t pid, int* status) {
    int st = 0;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == 0) return true;
    if (status) *status = st;
    return false;
}

std::string profileUrl(const std::string& profile) {
    if (profile.rfind("file:", 0) == 0) return profile;
    return LocalFileUrl(QString::fromStdString(profile));
}

pid_t startOffice(State& s, const std::string& pipe) {
    const bool headless = OfficeIsHeadless();
    std::string profile = envOr("TELVAR_OFFICE_PROFILE", "");
    std::string made;
    if (profile.empty() && headless) {
        // A headless office never shares the user's profile.
        std::string tmpl = (std::filesystem::temp_directory_path() / "telvar-office-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw AutomationError(std::string("Cannot create an office profile folder: ") + std::strerror(errno));
        profile = made = tmpl;
    }

    std::vector<std::string> args = {"soffice", "--accept=pipe,name=" + pipe + ";urp;StarOffice.ComponentContext",
                                     "--norestore", "--nologo"};
    if (headless)
        for (const char* a : {"--headless", "--invisible", "--nodefault", "--nolockcheck"}) args.emplace_back(a);
    if (!profile.empty()) args.push_back("-env:UserInstallation=" + profileUrl(profile));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Its own process group: stopping it reaches soffice.bin behind the launcher,
    // and a Ctrl+C meant for us does not close the user's documents.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "soffice", nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        std::error_code ec;
        if (!made.empty()) std::filesystem::remove_all(made, ec);
        throw AutomationError("No office answers on pipe \"" + pipe + "\" and soffice could not be started: " +
                              std::strerror(rc));
    }
    s.started = pid;
    s.startedPipe = pipe;
    s.startedHeadless = headless;
    s.madeProfile = made;
    return pid;
}

Link* findLink(State& s, const std::string& pipe) {
    for (Link& l : s.links)
        if (l.pipe == pipe) return &l;
    return nullptr;
}

void dropLink(State& s, const std::string& pipe) {
    for (auto it = s.links.begin(); it != s.links.end(); ++it)
        if (it->pipe == pipe) {
            try {
                if (it->bridge.is()) it->bridge->dispose();
            } catch (const css::uno::Exception&) {
            }
            s.links.erase(it);
            return;
        }
}

// The office we started is gone: its throw-away profile goes with it.
void forgetStarted(State& s) {
    s.started = 0;
    std::error_code ec;
    if (!s.madeProfile.empty()) std::filesystem::remove_all(s.madeProfile, ec);
    s.madeProfile.clear();
}

void reap(State& s) {
    if (s.started && !processAlive(s.started, nullptr)) forgetStarted(s);
}

Reference<css::uno::XComponentContext> officeContext() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const std::string pipe = pipeName();

    if (Link* link = findLink(s, pipe)) {
        try {
            link->context->getServiceManager();  // still there?
            return link->context;
        } catch (const css::uno::RuntimeException&) {
            // The user closed the office: reach it afresh.
            dropLink(s, pipe);
        }
    }
    reap(s);

    Link link;
    Reference<css::uno::XComponentContext> context = tryConnect(s, pipe, link);
    if (!context.is()) {
        pid_t pid = s.started && s.startedPipe == pipe ? s.started : startOffice(s, pipe);
        auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        int status = 0;
        bool exited = false;
        while (!(context = tryConnect(s, pipe, link)).is()) {
            const auto now = std::chrono::steady_clock::now();
            if (now > deadline) {
                if (exited)
                    throw AutomationError("The office exited before it could be reached on pipe \"" + pipe +
                                          "\" (exit status " +
                                          std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
                throw AutomationError("The office did not answer on pipe \"" + pipe + "\" within " +
                                      std::to_string(kStartTimeout.count()) + " s");
            }
            std::this_thread::sleep_for(kRetryInterval);
            if (!exited && !processAlive(pid, &status)) {
                exited = true;
                if (s.started == pid) forgetStarted(s);
                // A launcher that handed our arguments to an office already
                // running exits with 0; that office opens the pipe shortly.
                const bool handedOver = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                deadline = std::min(deadline, now + (handedOver ? kHandOverWait : std::chrono::milliseconds(0)));
            }
        }
    }
    s.links.push_back(std::move(link));
    detail::ArmUnoExitCleanup(1);
    return context;
}

bool waitFor(pid_t pid, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (processAlive(pid, nullptr)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void shutdown(bool atExit) {
    detail::ReleaseUnoObjects();  // first, and outside our lock: it takes the objects' lock
    State& s = state();
    std::lock_guard lock(s.mutex);

    // A visible office holds the user's documents: at exit we only let go of it.
    const bool stopStarted = s.started && (!atExit || s.startedHeadless);
    bool asked = false;
    if (stopStarted)
        if (Link* link = findLink(s, s.startedPipe)) {
            asked = true;
            try {
                Reference<css::frame::XDesktop> desktop(
                    link->context->getServiceManager()->createInstanceWithContext(OUString("com.sun.star.frame.Desktop"),
                                                                                 link->context),
                    UNO_QUERY);
                if (desktop.is()) desktop->terminate();
            } catch (const css::uno::Exception&) {
                // Terminating may dispose the bridge under the call: fine.
            }
        }
    while (!s.links.empty()) dropLink(s, s.links.back().pipe);

    if (stopStarted) {
        const pid_t pid = s.started;
        // Not reachable, so not asked to terminate: straight to the signal.
        if (!waitFor(pid, asked ? kTerminateWait : std::chrono::seconds(0))) {
            kill(-pid, SIGTERM);
            if (!waitFor(pid, kKillWait)) {
                kill(-pid, SIGKILL);
                waitFor(pid, kKillWait);
            }
        }
        forgetStarted(s);
    }

    if (atExit && s.local.is()) {
        try {
            Reference<css::lang::XComponent>(s.local, UNO_QUERY_THROW)->dispose();
        } catch (const css::uno::Exception&) {
        }
        s.local.clear();
    }
}

}  // namespace

namespace detail {

void ArmUnoExitCleanup(int stage) {
    static unsigned armed = 0;  // plain bits: no UNO reference here
    std::lock_guard lock(state().mutex);
    if (armed & (1u << stage)) return;
    armed |= 1u << stage;
    std::atexit(atExit);
}

}  // namespace detail

std::string LocalFileUrl(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded).toStdString();
}

bool OfficeIsHeadless() {
    const char* v = std::getenv("TELVAR_OFFICE_HEADLESS");
    return v && std::strcmp(v, "1") == 0;
}

void ShutdownOffice() { shutdown(false); }

uint64_t UnoRoundTrips() { return roundTrips.load(std::memory_order_relaxed); }

int64_t OfficeProcessId() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    reap(s);
    return s.started;
}

css::uno::Reference<css::uno::XComponentContext> UnoLocalContext() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return localContext(s);
}

css::uno::Reference<css::uno::XComponentContext> UnoOfficeContext() { return officeContext(); }

}  // namespace automation

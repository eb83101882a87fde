#include "platform/office/office_pipe.h"

#include "platform/office/automation.h"
#include "platform/office/uno_backend.h"
#include "platform/office/uno_internal.h"

#include <com/sun/star/io/IOException.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace telvar::office {

std::string OfficePipeSocketPath(const std::string& pipe) {
    // Where the office's runtime puts a user's named pipes.
    const char* folder = ::access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp";
    return std::string(folder) + "/OSL_PIPE_" + std::to_string(getuid()) + "_" + pipe;
}

namespace detail {
namespace {

constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();
constexpr auto kPollSlice = std::chrono::milliseconds(100);
constexpr sal_Int32 kFirstChunk = 64 * 1024;

std::atomic<uint64_t> blocksReceived{0};

std::string userName(uid_t uid) {
    std::string name = "user " + std::to_string(uid);
    if (const passwd* pw = getpwuid(uid)) name += " (" + std::string(pw->pw_name) + ")";
    return name;
}

[[noreturn]] void untrusted(const std::string& path, const std::string& why) {
    throw AutomationError("The office pipe " + path + " " + why + "; nothing was connected to it");
}

[[noreturn]] void ioError(const std::string& what) {
    throw css::io::IOException(fromUtf8(what));
}

int64_t ticks(Clock::time_point t) { return t.time_since_epoch().count(); }

}  // namespace

std::optional<PipeSocket> ConnectPipeSocket(const std::string& pipe) {
    const std::string path = OfficePipeSocketPath(pipe);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISSOCK(st.st_mode)) untrusted(path, "is not a socket");
    if (st.st_uid != geteuid()) untrusted(path, "belongs to " + userName(st.st_uid) + ", not to this user");

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) untrusted(path, "has too long a name");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw AutomationError(std::string("Cannot make a socket: ") + std::strerror(errno));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);  // a socket left behind by an office that has gone
        return std::nullopt;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
        ::close(fd);
        untrusted(path, "is answered by " + userName(peer.uid) + ", not by this user");
    }
    return PipeSocket{fd, peer.pid};
}

void RemoveStalePipeSocket(const std::string& pipe) {
    try {
        if (std::optional<PipeSocket> socket = ConnectPipeSocket(pipe))
            ::close(socket->fd);  // someone listens: not stale
        else
            ::unlink(OfficePipeSocketPath(pipe).c_str());
    } catch (const AutomationError&) {
        // Not ours: not ours to remove either.
    }
}

PipeConnection::PipeConnection(int fd, std::string description, Clock::time_point answerBy)
    : fd_(fd), description_(fromUtf8(description)), answerBy_(ticks(answerBy)) {}

// The descriptor is closed only here, once the bridge's threads are done
// with it; close() shuts it down, which wakes a reader blocked on it.
PipeConnection::~PipeConnection() { ::close(fd_); }

void PipeConnection::limitReads(Clock::time_point answerBy) { answerBy_.store(ticks(answerBy)); }
void PipeConnection::unlimitReads() { answerBy_.store(kNoLimit); }

void PipeConnection::waitReadable() {
    for (;;) {
        const int64_t by = answerBy_.load();
        if (by == kNoLimit) return;
        const int64_t left = by - ticks(Clock::now());
        if (left <= 0) ioError("The office did not answer in time");
        // In slices, so that lifting the bound is seen while waiting.
        const auto slice = std::min<Clock::duration>(Clock::duration(left), kPollSlice);
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
        if (r > 0) return;
        if (r < 0 && errno != EINTR) ioError(std::string("Reading from the office failed: ") + std::strerror(errno));
    }
}

sal_Int32 PipeConnection::read(css::uno::Sequence<sal_Int8>& bytes, sal_Int32 count) {
    if (count < 0) ioError("Invalid read size");
    // Grows with what arrives: a block size made up by a stranger costs nothing.
    bytes.realloc(std::min(count, kFirstChunk));
    sal_Int32 got = 0;
    while (got < count) {
        if (got == bytes.getLength())
            bytes.realloc(static_cast<sal_Int32>(std::min<int64_t>(count, int64_t{got} * 2)));
        waitReadable();
        const ssize_t n = ::recv(fd_, bytes.getArray() + got, static_cast<size_t>(bytes.getLength() - got), 0);
        if (n > 0) {
            got += static_cast<sal_Int32>(n);
        } else if (n == 0) {
            break;  // the office closed the pipe
        } else if (errno != EINTR) {
            ioError(std::string("Reading from the office failed: ") + std::strerror(errno));
        }
    }
    bytes.realloc(got);
    // The bridge reads each block as an 8-byte header, then its body.
    if (header_ && got > 0) blocksReceived.fetch_add(1, std::memory_order_relaxed);
    header_ = !header_;
    return got;
}

void PipeConnection::write(const css::uno::Sequence<sal_Int8>& bytes) {
    const sal_Int8* p = bytes.getConstArray();
    size_t left = static_cast<size_t>(bytes.getLength());
    while (left > 0) {
        // MSG_NOSIGNAL: an office that has gone is an error here, not the end of the process.
        const ssize_t n = ::send(fd_, p, left, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            ioError(std::string("Writing to the office failed: ") + std::strerror(errno));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void PipeConnection::flush() {}

void PipeConnection::close() { ::shutdown(fd_, SHUT_RDWR); }

rtl::OUString PipeConnection::getDescription() { return description_; }

uint64_t BlocksReceived() { return blocksReceived.load(std::memory_order_relaxed); }

}  // namespace detail
}  // namespace telvar::office

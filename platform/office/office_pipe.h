#pragma once
// The named pipe the office is reached on: a Unix socket that the office
// makes under a name of the user's, and our own UNO connection over it.
//
// Only a socket owned by this user is connected to, and only a peer of this
// user is talked to: the folder that holds the sockets is shared, and the
// pipe's name can be predicted. Sends never raise SIGPIPE. Until the office
// has answered, every read is bounded, so a peer that accepts and never
// answers, or answers with garbage, gives an error, never a hang.

#include <com/sun/star/connection/XConnection.hpp>
#include <cppuhelper/implbase1.hxx>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace telvar::office::detail {

using Clock = std::chrono::steady_clock;

// A connected socket and the process at its other end.
struct PipeSocket {
    int fd = -1;
    pid_t peer = 0;
};

// Connects to the socket of `pipe`. Returns nothing when no office listens
// there (no socket, or a stale one); raises AutomationError, connecting
// nothing, when the socket or its listener is not this user's.
std::optional<PipeSocket> ConnectPipeSocket(const std::string& pipe);

// Removes the socket of `pipe` when it is this user's and nobody listens on
// it any more: an office that was stopped by a signal leaves it behind.
void RemoveStalePipeSocket(const std::string& pipe);

class PipeConnection : public cppu::WeakImplHelper1<css::connection::XConnection> {
public:
    // Takes over the socket. Reads fail once `answerBy` has passed.
    PipeConnection(int fd, std::string description, Clock::time_point answerBy);
    ~PipeConnection() override;

    // Bounds every read from now on by `answerBy`, or lifts the bound.
    void limitReads(Clock::time_point answerBy);
    void unlimitReads();

    sal_Int32 SAL_CALL read(css::uno::Sequence<sal_Int8>& bytes, sal_Int32 count) override;
    void SAL_CALL write(const css::uno::Sequence<sal_Int8>& bytes) override;
    void SAL_CALL flush() override;
    void SAL_CALL close() override;
    rtl::OUString SAL_CALL getDescription() override;

private:
    void waitReadable();

    const int fd_;
    const rtl::OUString description_;
    std::atomic<int64_t> answerBy_;  // steady-clock ticks; kNoLimit: none
    bool header_ = true;             // only the bridge's reader thread reads
};

// Every block the office has sent so far over any PipeConnection: each
// synchronous call is answered by one block, so these are the round trips.
uint64_t BlocksReceived();

}  // namespace telvar::office::detail

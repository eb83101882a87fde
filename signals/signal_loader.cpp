#include "signals/signal_loader.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "signals/csv_field.h"
#include "signals/signal_table.h"

namespace {

constexpr size_t kShortLine = 16;  // a line this long or shorter is not split
constexpr int kLabelledFields = 4;

[[noreturn]] void ThrowOpenError(const QString& path, int error) {
    throw std::runtime_error("Cannot open file \"" + path.toStdString() + "\". " + std::strerror(error));
}

// An existing regular file (symlinks followed). Folders, missing paths and
// special files (devices, pipes, sockets) are no signal list files.
bool IsExistingFile(const QByteArray& native) {
    struct stat st;
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads the whole file in one go. While it is read, nobody may be writing
// it: a write lock that another program holds on it (as the Windows share
// mode "deny write" would see an open writer) makes it unreadable, and so
// does a change of the file during the read, so the table never gets a mix
// of an old and a new version.
std::string ReadWholeFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that a pipe put in the file's place cannot hang us.
    Fd fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) ThrowOpenError(path, errno);

    struct stat before;
    if (::fstat(fd.get(), &before) != 0) ThrowOpenError(path, errno);
    if (S_ISDIR(before.st_mode)) ThrowOpenError(path, EISDIR);
    if (!S_ISREG(before.st_mode)) ThrowOpenError(path, EINVAL);

    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES))
        ThrowOpenError(path, ETXTBSY);
    // Other lock failures (a file system without locks) do not stop the read.

    // Cells are 32-bit slices of the text.
    if (static_cast<uint64_t>(before.st_size) >= UINT32_MAX) ThrowOpenError(path, EFBIG);

    // Files of /proc and the like report size 0 and still have bytes: read
    // until the end, growing the buffer when it fills.
    std::string bytes;
    bytes.resize(static_cast<size_t>(before.st_size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() >= UINT32_MAX) ThrowOpenError(path, EFBIG);
            bytes.resize(std::min<size_t>(bytes.size() * 2, UINT32_MAX));
        }
        ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowOpenError(path, errno);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);

    struct stat after;
    if (::fstat(fd.get(), &after) != 0) ThrowOpenError(path, errno);
    if (after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
        ThrowOpenError(path, ETXTBSY);
    return bytes;
}

// The lines of a text: CR LF, CR and LF each end a line; a line end at the
// very end adds no empty line. Linear for any mix of line ends: the next CR
// and the next LF are each searched once and kept until passed.
class LineReader {
public:
    explicit LineReader(std::string_view text)
        : p_(text.data()), end_(text.data() + text.size()), cr_(find('\r')), lf_(find('\n')) {}

    bool next(std::string_view& line) {
        if (p_ == end_) return false;
        if (cr_ < p_) cr_ = find('\r');
        if (lf_ < p_) lf_ = find('\n');
        const char* e = std::min(cr_, lf_);
        line = std::string_view(p_, static_cast<size_t>(e - p_));
        p_ = e;
        if (p_ != end_ && *p_ == '\r') ++p_;
        if (p_ != end_ && *p_ == '\n') ++p_;
        return true;
    }

private:
    const char* find(char c) const {
        const void* at = p_ == end_ ? nullptr : std::memchr(p_, c, static_cast<size_t>(end_ - p_));
        return at ? static_cast<const char*>(at) : end_;
    }

    const char* p_;
    const char* end_;
    const char* cr_;
    const char* lf_;
};

// The text of the file: a NUL byte ends it.
std::string_view TextOf(const std::string& bytes) {
    const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes.data()) : bytes.size();
    return std::string_view(bytes.data(), n);
}

size_t CountLines(std::string_view text) {
    LineReader lines(text);
    size_t n = 0;
    for (std::string_view line; lines.next(line);) ++n;
    return n;
}

uint64_t OffsetIn(const std::string& arena, std::string_view slice) {
    return static_cast<uint64_t>(slice.data() - arena.data());
}

// Puts old cell text into the builder's row: "0" costs nothing, the rest is
// appended to the arena.
void CopyCell(SignalTable::Builder& b, size_t row, int col, std::string_view text) {
    if (text == "0") {
        b.setZero(row, col);
    } else if (!text.empty()) {
        b.setCell(row, col, b.append(text), static_cast<uint32_t>(text.size()));
    }
}

}  // namespace

void LoadSignalFile(SignalTable& table, const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (!IsExistingFile(native)) {
        table.clearDataRows();
        return;
    }
    if (!path.contains(QLatin1String(".txt")) && !path.contains(QLatin1String(".csv"))) return;

    SignalTable::Builder b(ReadWholeFile(path));
    const std::string& arena = b.arena();
    const std::string_view text = TextOf(arena);
    const size_t count = CountLines(text);
    if (count > static_cast<size_t>(INT32_MAX)) ThrowOpenError(path, EFBIG);
    b.reserveRows(count);

    LineReader lines(text);
    std::string_view fields[SignalTable::kColumns];
    for (std::string_view line; lines.next(line);) {
        const size_t row = b.addRow(OffsetIn(arena, line));
        if (line.size() <= kShortLine) continue;
        const size_t have = SplitCsvFields(line, fields, SignalTable::kColumns);
        for (size_t c = 0; c < have; ++c)
            b.setCell(row, static_cast<int>(c), OffsetIn(arena, fields[c]), static_cast<uint32_t>(fields[c].size()));
        for (size_t c = have; c < SignalTable::kColumns; ++c) b.setZero(row, static_cast<int>(c));
    }
    table.assign(std::move(b));
}

int ReadLabelledSignalFile(SignalTable& table, const QString& path) {
    // The cells kept from the table are appended to the arena: room for them
    // is made first, so the lines being read never move.
    size_t kept = 0;
    for (int c = 0; c < SignalTable::kColumns; ++c) kept += table.cell(c, 0).size();
    for (int r = 1; r < table.rowCount(); ++r)
        for (int c = kLabelledFields + 1; c < SignalTable::kColumns; ++c) kept += table.cell(c, r).size();
    std::string bytes = ReadWholeFile(path);
    if (bytes.size() + kept >= UINT32_MAX) ThrowOpenError(path, EFBIG);
    bytes.reserve(bytes.size() + kept);

    SignalTable::Builder b(std::move(bytes));
    const std::string_view text = TextOf(b.arena());
    const size_t count = CountLines(text);
    if (count > static_cast<size_t>(INT32_MAX)) ThrowOpenError(path, EFBIG);
    b.reserveRows(count);

    LineReader lines(text);
    std::string_view line;
    if (lines.next(line)) {
        // Line 0 is skipped; row 0 keeps what it held.
        const size_t row = b.addRow(b.arena().size());
        for (int c = 0; c < SignalTable::kColumns; ++c) CopyCell(b, row, c, table.cell(c, 0));
    }
    std::string_view fields[kLabelledFields];
    while (lines.next(line)) {
        const int r = static_cast<int>(b.rowCount());
        const uint64_t lineAt = static_cast<uint64_t>(line.data() - b.arena().data());
        const size_t row = b.addRow(lineAt);
        const size_t blank = line.find(' ');
        std::string_view rest = line;
        if (blank != std::string_view::npos) {
            b.setCell(row, 0, lineAt, static_cast<uint32_t>(blank));
            rest = line.substr(blank + 1);
        }
        const size_t have = SplitCsvFields(rest, fields, kLabelledFields);
        for (size_t c = 0; c < have; ++c)
            b.setCell(row, static_cast<int>(c) + 1, lineAt + static_cast<uint64_t>(fields[c].data() - line.data()),
                      static_cast<uint32_t>(fields[c].size()));
        for (size_t c = have; c < kLabelledFields; ++c) b.setZero(row, static_cast<int>(c) + 1);
        // Columns 5 to 9 keep what they held.
        if (r < table.rowCount())
            for (int c = kLabelledFields + 1; c < SignalTable::kColumns; ++c) CopyCell(b, row, c, table.cell(c, r));
    }
    table.assign(std::move(b));
    return static_cast<int>(count);
}

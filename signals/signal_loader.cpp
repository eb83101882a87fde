#include "signals/signal_loader.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "signals/csv_field.h"
#include "signals/signal_table.h"

namespace telvar::signal_list {

namespace {

constexpr size_t kShortLine = 16;  // a line this long or shorter is not split
constexpr int kLabelledFields = 4;

[[noreturn]] void ThrowOpenError(const QString& path, const char* reason) {
    throw std::runtime_error("Cannot open file \"" + path.toStdString() + "\". " + reason);
}

[[noreturn]] void ThrowOpenError(const QString& path, int error) { ThrowOpenError(path, std::strerror(error)); }

constexpr const char* kBusy = "The file is being written by another program";

// An existing regular file (symlinks followed). Folders, missing paths and
// special files (devices, pipes, sockets) are no signal list files.
bool IsExistingFile(const QByteArray& native) {
    struct stat st;
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Large buffers filled at once: huge pages cut the page faults of filling them.
void AdviseHugePages(void* data, size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    if (size < 2 * kHuge) return;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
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
    if (!S_ISREG(before.st_mode)) ThrowOpenError(path, "Not a regular file");

    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES))
        ThrowOpenError(path, kBusy);
    // Other lock failures (a file system without locks) do not stop the read.

    // Cells are 32-bit slices of the text.
    if (static_cast<uint64_t>(before.st_size) >= UINT32_MAX) ThrowOpenError(path, EFBIG);

    // Files of /proc and the like report size 0 and still have bytes: read
    // until the end, growing the buffer when it fills.
    std::string bytes;
    bytes.reserve(static_cast<size_t>(before.st_size) + 1);
    AdviseHugePages(bytes.data(), bytes.capacity());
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
        ThrowOpenError(path, kBusy);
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

// Where ';', CR and LF lie in a block of up to 64 bytes, one bit per byte.
struct BlockMasks {
    uint64_t semi = 0, cr = 0, lf = 0;
};

inline BlockMasks Classify(const char* p, size_t n) {
    alignas(16) char padded[64];
    if (n < 64) {
        // The text holds no NUL, so the zero padding matches nothing.
        std::memset(padded, 0, sizeof padded);
        std::memcpy(padded, p, n);
        p = padded;
    }
    BlockMasks m;
#if defined(__SSE2__)
    const __m128i semi = _mm_set1_epi8(';'), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const int shift = 16 * i;
        m.semi |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, semi)))) << shift;
        m.cr |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << shift;
        m.lf |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << shift;
    }
#else
    for (int i = 0; i < 64; ++i) {
        m.semi |= static_cast<uint64_t>(p[i] == ';') << i;
        m.cr |= static_cast<uint64_t>(p[i] == '\r') << i;
        m.lf |= static_cast<uint64_t>(p[i] == '\n') << i;
    }
#endif
    return m;
}

// Lines as the rules count them: every CR, every LF that no CR precedes,
// and a last line that no line end closes.
size_t CountLines(std::string_view text) {
    size_t ends = 0;
    bool crBefore = false;  // the byte before the block is a CR
    for (size_t at = 0; at < text.size(); at += 64) {
        const BlockMasks m = Classify(text.data() + at, std::min<size_t>(64, text.size() - at));
        const uint64_t afterCr = (m.cr << 1) | static_cast<uint64_t>(crBefore);
        ends += static_cast<size_t>(std::popcount(m.cr) + std::popcount(m.lf & ~afterCr));
        crBefore = (m.cr >> 63) != 0;
    }
    const bool openLast = !text.empty() && text.back() != '\r' && text.back() != '\n';
    return ends + (openLast ? 1 : 0);
}

// One pass over the text: every ';', CR and LF is visited in order, from
// bit masks of 64-byte blocks, so the cost does not depend on how the
// bytes fall into lines and fields.
void BuildSignalRows(SignalTable::Builder& b, std::string_view text) {
    const char* const base = b.arena().data();
    const char* const end = text.data() + text.size();
    const char* line = text.data();   // start of the current line
    const char* field = line;         // start of the current field, blanks not yet dropped
    const char* skipLf = nullptr;     // the LF of a CR LF pair
    const char* fields[SignalTable::kColumns][2];
    size_t have = 0;

    auto closeField = [&](const char* at) {
        while (field < at && *field == ' ') ++field;
        fields[have][0] = field;
        fields[have][1] = at;
        ++have;
    };
    auto endLine = [&](const char* at) {
        const size_t row = b.addRow(static_cast<uint64_t>(line - base));
        if (static_cast<size_t>(at - line) > kShortLine) {
            if (have < SignalTable::kColumns) closeField(at);
            for (size_t c = 0; c < have; ++c)
                b.setCell(row, static_cast<int>(c), static_cast<uint64_t>(fields[c][0] - base),
                          static_cast<uint32_t>(fields[c][1] - fields[c][0]));
            for (size_t c = have; c < SignalTable::kColumns; ++c) b.setZero(row, static_cast<int>(c));
        }
    };

    for (size_t at = 0; at < text.size(); at += 64) {
        const BlockMasks m = Classify(text.data() + at, std::min<size_t>(64, text.size() - at));
        for (uint64_t events = m.semi | m.cr | m.lf; events; events &= events - 1) {
            const int bit = std::countr_zero(events);
            const char* q = text.data() + at + static_cast<size_t>(bit);
            const uint64_t one = uint64_t{1} << bit;
            if (m.semi & one) {
                if (have < SignalTable::kColumns) {
                    closeField(q);
                    field = q + 1;
                }
                continue;
            }
            if ((m.lf & one) && q == skipLf) {
                line = field = q + 1;
                skipLf = nullptr;
                continue;
            }
            endLine(q);
            line = field = q + 1;
            have = 0;
            skipLf = (m.cr & one) ? q + 1 : nullptr;
        }
    }
    if (line < end) endLine(end);
}

// Puts old cell text into the builder's row: "0" costs nothing, the rest is
// appended to the arena.
void CopyCell(SignalTable::Builder& b, size_t row, int col, text::Cp1251View text) {
    if (text.bytes() == "0") {
        b.setZero(row, col);
    } else if (!text.empty()) {
        b.setCell(row, col, b.append(text.bytes()), static_cast<uint32_t>(text.size()));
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
    const std::string_view text = TextOf(b.arena());
    const size_t count = CountLines(text);
    if (count > static_cast<size_t>(INT32_MAX)) ThrowOpenError(path, EFBIG);
    b.reserveRows(count);
    AdviseHugePages(b.rowData(), count * b.rowBytes());
    BuildSignalRows(b, text);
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

}  // namespace telvar::signal_list

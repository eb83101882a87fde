#include "config/config_document.h"

#include "config/fixed_hosts.h"
#include "platform/text/cp1251.h"
#include "platform/text/decimal.h"
#include "signals/signal_table.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvar::config {

LineForm XmlDeclaration() { return {0, R"(<?xml version="1.0" encoding="UTF-8"?>)", Ends::Raw}; }
LineForm RootOpening() { return {0, "InterfaceSSHConfig", Ends::Open, kNoStamp, {{"xmlns:g", Fixed("urn:1")}}}; }
LineForm RootClosing() { return {0, "InterfaceSSHConfig", Ends::Close}; }

Template StationDocument(Stamp portStamp, std::vector<Attribute> portAttributes, Stamp protocolStamp,
                         const Template& body) {
    Template t = {
        /* 1 */ Once(XmlDeclaration()),
        /* 2 */ Once(RootOpening()),
        /* 3 */ Once({0, "TMSTATION", Ends::Open, {"26.08.2015 14:03:16", kPrimaryStampHost, "TM"}}),
        /* 4 */ Once({1, "TMD85000000", Ends::Open}),
        /* 5 */ Once({2, "TMADAPT.24TcprawTCP_0", Ends::Open}),
        /* 6 */ Once({3, "TMPORT.24Tcpraw", Ends::Open, portStamp, std::move(portAttributes)}),
        /* 7 */ Once({4, "TMO_IEC_870_5_104", Ends::Open, protocolStamp}),
    };
    t.insert(t.end(), body.begin(), body.end());
    for (const LineForm& closing : {
             LineForm{4, "TMO_IEC_870_5_104", Ends::Close},
             LineForm{3, "TMPORT.24Tcpraw", Ends::Close},
             LineForm{2, "TMADAPT.24TcprawTCP_0", Ends::Close},
             LineForm{1, "TMD85000000", Ends::Close},
             LineForm{0, "TMSTATION", Ends::Close},
             RootClosing(),
         })
        t.push_back(Once(closing));
    return t;
}

namespace {

// The bytes one Windows-1251 byte of a cell becomes in an attribute value.
struct Piece {
    char bytes[7];
    uint8_t size;
};
static_assert(sizeof(Piece) == 8);

// What a cell byte becomes when it is not simply its character in UTF-8:
// the characters XML gives a meaning to, and those it cannot carry.
constexpr std::string_view Escaped(unsigned char b) {
    switch (b) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    // A raw tab would read back as a blank.
    case '\t': return "&#9;";
    }
    return b < 0x20 ? "\xEF\xBF\xBD" : "";  // XML 1.0 has no way to carry these
}

// Any other byte is its character in UTF-8: Windows-1251 has none past U+FFFF.
constexpr size_t kLongestUtf8 = 3;

constexpr size_t LongestPiece() {
    size_t longest = kLongestUtf8;
    for (int b = 0; b < 256; ++b) longest = std::max(longest, Escaped(static_cast<unsigned char>(b)).size());
    return longest;
}

// writeLine gives a cell room for this many bytes a byte.
constexpr size_t kLongestPiece = LongestPiece();
static_assert(kLongestPiece <= sizeof(Piece::bytes), "every value piece must fit in Piece::bytes");

std::array<Piece, 256> MakeValuePieces() {
    std::array<Piece, 256> t{};
    for (int b = 0; b < 256; ++b) {
        std::string s(Escaped(static_cast<unsigned char>(b)));
        if (s.empty()) {
            const char byte = static_cast<char>(b);
            text::AppendCp1251AsUtf8(s, text::Cp1251View(std::string_view(&byte, 1)));
        }
        // The bound's UTF-8 half rests on the converter; a longer piece would overrun writeLine's room.
        if (s.size() > kLongestPiece)
            throw std::logic_error("The value piece of byte " + std::to_string(b) + " has " + std::to_string(s.size()) +
                                   " bytes, more than kLongestPiece");
        Piece& p = t[static_cast<size_t>(b)];
        std::memcpy(p.bytes, s.data(), s.size());
        p.size = static_cast<uint8_t>(s.size());
    }
    return t;
}

const std::array<Piece, 256>& ValuePieces() {
    static const std::array<Piece, 256> pieces = MakeValuePieces();
    return pieces;
}

// Fixed texts are copied in blocks of this size, into room with as much to spare.
constexpr size_t kCopyBlock = 16;

bool Holds(const Condition& c, const SignalTable& table, int row) {
    switch (c.kind) {
    case Condition::Always: return true;
    case Condition::Equals: {
        // Markers are one character: compared inline, not through memcmp.
        const std::string_view cell = table.cell(c.column, row).bytes(), text = c.text.bytes();
        if (cell.size() != text.size()) return false;
        for (size_t i = 0; i < cell.size(); ++i)
            if (cell[i] != text[i]) return false;
        return true;
    }
    case Condition::NotEmpty: return !table.cell(c.column, row).empty();
    }
    return false;
}

}  // namespace

// Writes `text`, then (when `column` >= 0) the row's cell; only when `when` holds.
struct Document::Step {
    Condition when;
    std::string text;  // followed by kCopyBlock bytes of padding
    size_t size;
    int column;
};

namespace {

// The line as steps. Everything but the cells is known before the first
// row, so a line becomes a few runs of fixed text with the cells between.
Document::CompiledLine Compile(const LineForm& line, const Inputs& in) {
    Document::CompiledLine steps;
    std::string text(static_cast<size_t>(line.blanks), ' ');
    auto flush = [&](const Condition& when, int column) {
        const size_t size = text.size();
        text.append(kCopyBlock, '\0');
        steps.push_back({when, std::move(text), size, column});
        text.clear();
    };
    switch (line.ends) {
    case Ends::Raw:
        text += line.element;
        break;
    case Ends::Close:
        text += "</";
        text += line.element;
        text += ">";
        break;
    case Ends::Open:
    case Ends::Empty:
        text += "<";
        text += line.element;
        if (!line.stamp.time.empty()) {
            text += " g:cht=\"";
            text += line.stamp.time;
            text += "\" g:chu=\"";
            text += line.stamp.host;
            text += "\\";
            text += line.stamp.user;
            text += "\"";
        }
        for (const Attribute& a : line.attributes) {
            const bool optional = a.when.kind != Condition::Always;
            if (optional && !text.empty()) flush({}, -1);
            text += " ";
            text += a.name;
            text += "=\"";
            switch (a.value.kind) {
            case Value::Text: text += a.value.text; break;
            case Value::Channel: text += text::Decimal(in.channel); break;
            case Value::RemoteUnit: text += text::Decimal(in.remoteUnit); break;
            case Value::Cell: flush(a.when, a.value.column); break;
            }
            text += "\"";
            if (optional) flush(a.when, -1);
        }
        text += line.ends == Ends::Open ? ">" : "/>";
        break;
    }
    text += "\r\n";
    flush({}, -1);
    return steps;
}

}  // namespace

Document::Document() = default;
Document::Document(NewFile& file) : file_(&file) {}
Document::~Document() {
    if (data_) ::munmap(data_, capacity_);
}
Document::Document(Document&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)), lines_(std::exchange(o.lines_, 0)),
      file_(std::exchange(o.file_, nullptr)) {}
Document& Document::operator=(Document&& o) noexcept {
    // `o` takes the old buffer and frees it.
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
    std::swap(lines_, o.lines_);
    std::swap(file_, o.file_);
    return *this;
}

void Document::flush() {
    if (!file_ || size_ == 0) return;
    file_->write({data_, size_});
    size_ = 0;
}

// The buffer is mapped memory that mremap grows without copying; large
// documents ask for huge pages, which saves most of the page faults. With a
// file the buffer is emptied into it instead, and stays small and warm.
char* Document::grow(size_t n) {
    constexpr size_t kHugePage = size_t{2} << 20;
    if (file_ && size_ != 0) {
        flush();
        if (capacity_ >= n) return data_;
    }
    size_t want = std::max({capacity_ * 2, size_ + n, kHugePage});
    want = (want + kHugePage - 1) / kHugePage * kHugePage;
    void* p = data_ ? ::mremap(data_, capacity_, want, MREMAP_MAYMOVE)
                  : ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    if (want >= 4 * kHugePage) (void)::madvise(p, want, MADV_HUGEPAGE);
    data_ = static_cast<char*>(p);
    capacity_ = want;
    return data_ + size_;
}

void Document::writeLine(const CompiledLine& line, const SignalTable& table, int row) {
    const Piece* pieces = ValuePieces().data();
    for (const Step& s : line) {
        if (s.when.kind != Condition::Always && !Holds(s.when, table, row)) continue;
        const std::string_view cell = s.column >= 0 ? table.cell(s.column, row).bytes() : std::string_view();
        // Every piece is copied whole (8 bytes) and the end moved on by its size.
        char* out = room(s.size + kCopyBlock + cell.size() * kLongestPiece + sizeof(Piece));
        char* const start = out;
        for (size_t i = 0; i < s.size; i += kCopyBlock) std::memcpy(out + i, s.text.data() + i, kCopyBlock);
        out += s.size;
        for (unsigned char c : cell) {
            std::memcpy(out, pieces[c].bytes, sizeof(Piece));
            out += pieces[c].size;
        }
        size_ += static_cast<size_t>(out - start);
    }
    ++lines_;
}

void Document::build(const Template& lines, const Inputs& in) {
    for (const TemplateLine& t : lines) {
        const CompiledLine line = Compile(t.form, in);
        if (!t.perRow) {
            writeLine(line, in.table, 0);
            continue;
        }
        const int rows = in.table.rowCount();
        for (int r = 1; r < rows; ++r)
            if (Holds(t.pass, in.table, r)) writeLine(line, in.table, r);
    }
}

namespace {

[[noreturn]] void CannotCreate(const QString& path, int error) {
    throw std::runtime_error("Cannot create file \"" + path.toStdString() + "\". " +
                             std::system_category().message(error));
}

[[noreturn]] void StreamWriteError() { throw std::runtime_error("Stream write error"); }

// A name beside `target` that no other file has; the file is created with
// the usual 0666 less the umask.
int CreateBeside(const std::string& target, std::string& temp) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0;; ++attempt) {
        temp = target + ".new" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
    }
}

// The current folder's path. Once the folder is removed getcwd fails, but the
// kernel still knows the path it had and shows it, marked " (deleted)".
QString CurrentFolderPath() {
    const QString path = QDir::currentPath();
    if (!path.isEmpty()) return path;
    char link[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/cwd", link, sizeof link);
    if (n <= 0 || size_t(n) == sizeof link) return path;
    QByteArray former(link, qsizetype(n));
    const QByteArray deleted = " (deleted)";
    if (former.endsWith(deleted)) former.chop(deleted.size());
    return QFile::decodeName(former);
}

}  // namespace

NewFile::NewFile(const QString& folder, std::string_view fileName) {
    const QString base = QDir::isAbsolutePath(folder) ? folder : CurrentFolderPath() + u'/' + folder;
    const QString path = QDir(base).absoluteFilePath(QString::fromUtf8(fileName.data(), qsizetype(fileName.size())));
    path_ = path.toStdString();
    // The file is reached through `folder` as given, not through the absolute
    // path, which Qt cannot spell when a folder above has a name that is no UTF-8.
    std::string target(fileName);
    if (!folder.isEmpty()) target = QFile::encodeName(folder).toStdString() + "/" + target;

    // A link is followed, so the file it names is replaced, or made when it is
    // not there yet, and the link stays.
    struct stat st {};
    for (int hops = 0; ::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
        char to[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), to, sizeof to);
        if (n < 0) CannotCreate(path, errno);
        if (hops == 40 || size_t(n) == sizeof to) CannotCreate(path, hops == 40 ? ELOOP : ENAMETOOLONG);
        const size_t slash = target.rfind('/');
        target = to[0] == '/' || slash == std::string::npos ? std::string(to, size_t(n))
                                                             : target.substr(0, slash + 1) + std::string(to, size_t(n));
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) CannotCreate(path, EISDIR);
        // The rename would replace a file this user may not write; refuse as writing it would.
        // A file with no write bit for anyone is read-only for every user, root included.
        if ((st.st_mode & 0222) == 0) CannotCreate(path, EACCES);
        if (::access(target.c_str(), W_OK) != 0) CannotCreate(path, errno);
    }

    fd_ = CreateBeside(target, temp_);
    if (fd_ < 0) CannotCreate(path, errno);
    if (exists) (void)::fchmod(fd_, st.st_mode & 07777);
    target_ = std::move(target);
}

NewFile::~NewFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
}

void NewFile::failWrite() {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    StreamWriteError();
}

void NewFile::write(std::string_view bytes) {
    for (const char* p = bytes.data(), *end = p + bytes.size(); p < end;) {
        ssize_t n = ::write(fd_, p, static_cast<size_t>(end - p));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failWrite();
        p += n;
    }
}

void NewFile::commit() {
    // The data must be on disk before the name points at it; a full disk may only show here.
    // (A file system that cannot sync at all is no failure.)
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != ENOTSUP) failWrite();
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        ::unlink(temp_.c_str());
        StreamWriteError();
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp_.c_str());
        CannotCreate(QString::fromStdString(path_), error);
    }
}

void SaveDocument(const Template& lines, const Inputs& in, const QString& folder, std::string_view fileName) {
    NewFile file(folder, fileName);
    Document d(file);
    d.build(lines, in);
    d.flush();
    file.commit();
}

}  // namespace telvar::config

#include "config/config_document.h"

#include "config/fixed_hosts.h"
#include "platform/cp1251.h"
#include "signals/signal_table.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace config {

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

std::array<Piece, 256> MakeValuePieces() {
    std::array<Piece, 256> t{};
    for (int b = 0; b < 256; ++b) {
        std::string s;
        switch (b) {
        case '&': s = "&amp;"; break;
        case '<': s = "&lt;"; break;
        case '>': s = "&gt;"; break;
        case '"': s = "&quot;"; break;
        // A raw tab would read back as a blank.
        case '\t': s = "&#9;"; break;
        default:
            if (b < 0x20)
                s = "\xEF\xBF\xBD";  // XML 1.0 has no way to carry these
            else
                AppendCp1251AsUtf8(s, std::string_view(reinterpret_cast<const char*>(&b), 1));
        }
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

constexpr size_t kLongestPiece = 6;  // "&quot;"

bool Holds(const Condition& c, const SignalTable& table, int row) {
    switch (c.kind) {
    case Condition::Always: return true;
    case Condition::Equals: return table.cell(c.column, row) == c.text;
    case Condition::NotEmpty: return !table.cell(c.column, row).empty();
    }
    return false;
}

struct Decimal {
    char text[16];
    size_t size;
    explicit Decimal(int v) { size = static_cast<size_t>(std::to_chars(text, text + sizeof text, v).ptr - text); }
    std::string_view view() const { return {text, size}; }
};

}  // namespace

void Document::Free::operator()(char* p) const { std::free(p); }

Document::Document() = default;
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

char* Document::room(size_t n) {
    if (capacity_ - size_ < n) {
        size_t want = std::max(capacity_ * 2, size_ + n);
        want = std::max<size_t>(want, 4096);
        char* p = static_cast<char*>(std::realloc(data_.get(), want));
        if (!p) throw std::bad_alloc();
        (void)data_.release();
        data_.reset(p);
        capacity_ = want;
    }
    return data_.get() + size_;
}

void Document::put(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    size_ += s.size();
}

void Document::putCell(std::string_view cp1251) {
    const Piece* pieces = ValuePieces().data();
    // Every piece is copied whole (8 bytes) and the end moved by its size.
    char* out = room(cp1251.size() * kLongestPiece + sizeof(Piece));
    char* const start = out;
    for (unsigned char c : cp1251) {
        std::memcpy(out, pieces[c].bytes, sizeof(Piece));
        out += pieces[c].size;
    }
    size_ += static_cast<size_t>(out - start);
}

void Document::append(const LineForm& line, const Inputs& in, int row) {
    char* blanks = room(static_cast<size_t>(line.blanks));
    std::memset(blanks, ' ', static_cast<size_t>(line.blanks));
    size_ += static_cast<size_t>(line.blanks);
    switch (line.ends) {
    case Ends::Raw:
        put(line.element);
        break;
    case Ends::Close:
        put("</");
        put(line.element);
        put(">");
        break;
    case Ends::Open:
    case Ends::Empty:
        put("<");
        put(line.element);
        if (!line.stamp.time.empty()) {
            put(" g:cht=\"");
            put(line.stamp.time);
            put("\" g:chu=\"");
            put(line.stamp.host);
            put("\\");
            put(line.stamp.user);
            put("\"");
        }
        for (const Attribute& a : line.attributes) {
            if (!Holds(a.when, in.table, row)) continue;
            put(" ");
            put(a.name);
            put("=\"");
            switch (a.value.kind) {
            case Value::Text: put(a.value.text); break;
            case Value::Cell: putCell(in.table.cell(a.value.column, row)); break;
            case Value::Channel: put(Decimal(in.channel).view()); break;
            case Value::RemoteUnit: put(Decimal(in.remoteUnit).view()); break;
            }
            put("\"");
        }
        put(line.ends == Ends::Open ? ">" : "/>");
        break;
    }
    put("\r\n");
    ++lines_;
}

void Document::build(const Template& lines, const Inputs& in) {
    for (const TemplateLine& t : lines) {
        if (!t.perRow) {
            append(t.form, in);
            continue;
        }
        const int rows = in.table.rowCount();
        for (int r = 1; r < rows; ++r)
            if (Holds(t.pass, in.table, r)) append(t.form, in, r);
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

}  // namespace

void SaveDocument(std::string_view bytes, const QString& folder, std::string_view fileName) {
    const QString path = QDir(folder).absoluteFilePath(QString::fromUtf8(fileName.data(), qsizetype(fileName.size())));
    std::string target = QFile::encodeName(path).toStdString();

    // A link is followed, so the file it names is replaced and the link stays.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) CannotCreate(path, EISDIR);
        // The rename would replace a file this user may not write; refuse as writing it would.
        if (::access(target.c_str(), W_OK) != 0) CannotCreate(path, errno);
    }

    std::string temp;
    const int fd = CreateBeside(target, temp);
    if (fd < 0) CannotCreate(path, errno);
    if (exists) (void)::fchmod(fd, st.st_mode & 07777);

    auto fail = [&](auto&& raise) {
        ::close(fd);
        ::unlink(temp.c_str());
        raise();
    };
    for (const char* p = bytes.data(), *end = p + bytes.size(); p < end;) {
        ssize_t n = ::write(fd, p, static_cast<size_t>(end - p));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(StreamWriteError);
        p += n;
    }
    // The data must be on disk before the name points at it; a full disk may only show here.
    if (::fsync(fd) != 0) fail(StreamWriteError);
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        StreamWriteError();
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        CannotCreate(path, error);
    }
}

}  // namespace config

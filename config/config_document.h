#pragma once
// The conventions both configuration writers share: a document is a list of
// lines, each an XML declaration, one opening tag or one closing tag with a
// fixed number of leading blanks; templates are tables of such line forms,
// filled from the signal table; a document is saved with CR LF after every
// line, no byte-order mark, and replaces the old file only when it is whole.
//
// All output is UTF-8: the template texts are UTF-8 literals, and every value
// taken from a cell (Windows-1251) is converted and XML-escaped on the way in.

#include "platform/text/cp1251.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QString;

namespace telvar::signal_list {
class SignalTable;
}

namespace telvar::config {

using signal_list::SignalTable;

// Where an attribute's value comes from.
struct Value {
    enum Kind { Text, Cell, Channel, RemoteUnit };
    Kind kind;
    std::string_view text = {};  // Text: fixed UTF-8, written as it is
    int column = 0;              // Cell: the column of the current row
};
constexpr Value Fixed(std::string_view utf8) { return {Value::Text, utf8}; }
constexpr Value Column(int column) { return {Value::Cell, {}, column}; }
inline constexpr Value kChannel{Value::Channel};
inline constexpr Value kRemoteUnit{Value::RemoteUnit};

// A test on the current row: a pass's selection or an optional attribute.
// Cells are compared whole and byte for byte: " 1", "1 " and "01" are not "1".
struct Condition {
    enum Kind { Always, Equals, NotEmpty };
    Kind kind = Always;
    int column = 0;
    text::Cp1251View text = {};
};
constexpr Condition CellIs(int column, text::Cp1251View text) { return {Condition::Equals, column, text}; }
constexpr Condition CellNotEmpty(int column) { return {Condition::NotEmpty, column}; }

struct Attribute {
    std::string_view name;
    Value value;
    Condition when = {};  // written only when this holds
};

// g:cht and g:chu; a line without stamps has an empty time.
struct Stamp {
    std::string_view time;  // dd.mm.yyyy hh:mm:ss
    std::string_view host;  // computer-name part
    std::string_view user;  // user part, after the backslash
};
inline constexpr Stamp kNoStamp{};

enum class Ends {
    Open,   // <element ...>
    Empty,  // <element .../>
    Close,  // </element>
    Raw,    // `element` is the whole line (the XML declaration)
};

struct LineForm {
    int blanks;
    std::string_view element;
    Ends ends;
    Stamp stamp = kNoStamp;
    std::vector<Attribute> attributes = {};
};

// One template entry: a line written once, or once per data row (rows 1 to
// R - 1, upward) that meets `pass`.
struct TemplateLine {
    LineForm form;
    bool perRow = false;
    Condition pass = {};
};
inline TemplateLine Once(LineForm form) { return {std::move(form)}; }
inline TemplateLine ForEachRow(Condition pass, LineForm form) { return {std::move(form), true, pass}; }
using Template = std::vector<TemplateLine>;

// Head and tail of every document.
LineForm XmlDeclaration();
LineForm RootOpening();
LineForm RootClosing();

// A station "hw.cfg": skeleton lines 1 to 5, the port line and the protocol
// line with the kind's stamps and attributes, the kind's body, then the six
// closing lines.
Template StationDocument(Stamp portStamp, std::vector<Attribute> portAttributes, Stamp protocolStamp,
                         const Template& body);

// What the values of a template are filled from.
struct Inputs {
    const SignalTable& table;
    int channel = 0;
    int remoteUnit = 0;
};

// A file being saved: a new file beside the target, renamed over it by
// commit(), so the target is either the old file or the new one, whole.
// Dropped without commit, the new file is removed. Throws std::runtime_error
// "Cannot create file \"<full path>\". <reason>" when the file cannot be
// made, "Stream write error" when a write fails.
class NewFile {
public:
    NewFile(const QString& folder, std::string_view fileName);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void write(std::string_view bytes);
    void commit();

private:
    [[noreturn]] void failWrite();
    int fd_ = -1;
    std::string temp_, target_;
    std::string path_;  // the full path, for messages
};

// A document being built: its lines, each already followed by CR LF, in one
// buffer; or, given a file, written to it piece by piece as it is built, so
// that a large document needs no room of its size.
class Document {
public:
    Document();
    explicit Document(NewFile& file);
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;

    // Appends every line of `lines`, the per-row ones for each selected row.
    void build(const Template& lines, const Inputs& in);
    // Writes what the buffer still holds to the file.
    void flush();

    size_t lineCount() const { return lines_; }
    // The whole document; with a file, what is not flushed yet.
    std::string_view bytes() const { return {data_, size_}; }

    // A line form made ready for writing: fixed text runs with the cell
    // values between them.
    struct Step;
    using CompiledLine = std::vector<Step>;

private:
    char* room(size_t n) { return capacity_ - size_ >= n ? data_ + size_ : grow(n); }
    char* grow(size_t n);
    void writeLine(const CompiledLine& line, const SignalTable& table, int row);

    char* data_ = nullptr;  // mapped, capacity_ bytes
    size_t size_ = 0, capacity_ = 0, lines_ = 0;
    NewFile* file_ = nullptr;
};

// Builds a document from `lines` straight into `fileName` in `folder`.
void SaveDocument(const Template& lines, const Inputs& in, const QString& folder, std::string_view fileName);

}  // namespace telvar::config

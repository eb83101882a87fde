/*
 * Plays the office by building objects on demand: the manager leads to a desktop, that to
 * documents, and those to sheets, cells, page styles and text fields, each made by the answer
 * function of the object before it. Calls on them all pass through FakeObject::invoke, which logs
 * the call, lets failOn stop it, and then stores a put or asks the answer function. Answer
 * functions capture labels and numbers but no other fake object, so a child does not keep its
 * parent alive. They and the objects do point back to the RecordingOffice, which must outlive
 * them.
 */
#include "recording_office.h"

#include <algorithm>
#include <charconv>

using telvar::office::AutomationError;
using telvar::office::CallKind;
using telvar::office::Variant;

namespace fake {

namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass through. Puts and lookups must
// both use it, or the keys in properties would not meet.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Turns a zero-based column into letters, last letter first. There is no zero digit, hence the c -
// 1: column 25 is "Z", and column 26 starts with c = 27, gives 'A', leaves c = 1, gives 'A' again
// and ends as "AA". A negative column gives an empty name.
std::string ColumnName(int col) {
    std::string name;
    for (int c = col + 1; c > 0; c = (c - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

std::string CellName(int col, int row) { return ColumnName(col) + std::to_string(row + 1); }

bool Is(const std::string& member, std::string_view name) { return telvar::office::SameName(member, name); }

// Returns a reference into the caller's arguments, valid only as long as they are. Too few
// arguments end in the same exception type as other failed calls.
const Variant& Arg(std::span<const Variant> args, size_t i) {
    if (i >= args.size()) throw AutomationError("missing argument");
    return args[i];
}

}  // namespace

std::string Render(const Variant& v) {
    switch (v.type()) {
    case Variant::Type::Empty: return "empty";
    case Variant::Type::Null: return "null";
    case Variant::Type::Bool: return v.toBool() ? "true" : "false";
    case Variant::Type::Int: return std::to_string(v.toInt());
    // The suffix keeps a double apart from an integer of the same value in the log.
    case Variant::Type::Double: return v.toString() + "d";
    case Variant::Type::String: return "\"" + v.toString() + "\"";
    case Variant::Type::Object: {
        // A variant of type Object may hold no object, so this comes before the cast.
        if (!v.isObject()) return "nil";
        auto* f = dynamic_cast<FakeObject*>(v.object().get());
        return f ? f->label() : "object";
    }
    case Variant::Type::Array: {
        const auto& a = *v.array();
        std::string s = "[";
        // Rows are joined without a mark between them, so the shape is lost: a 2 by 2 array of 1
        // to 4 shows as "[1, 2, 3, 4]".
        for (int r = 0; r < a.rows(); ++r)
            for (int c = 0; c < a.cols(); ++c) s += (s.size() > 1 ? ", " : "") + Render(a.at(r, c));
        return s + "]";
    }
    }
    return "?";
}

FakeObject::FakeObject(RecordingOffice& office, std::string label, Answer answer)
    : office_(office), label_(std::move(label)), answer_(std::move(answer)) {}

// A member never put yields one shared empty value, so the reference is valid either way. For a
// stored member, it shows later puts too.
const Variant& FakeObject::property(const std::string& member) const {
    static const Variant none;
    auto it = properties.find(Lower(member));
    return it == properties.end() ? none : it->second;
}

Variant FakeObject::invoke(std::string_view name, CallKind kind, std::span<const Variant> args) {
    const std::string member(name);
    std::string line = label_ + "." + member;
    if (kind == CallKind::Put) {
        // The value of a put is its last argument; earlier ones are not logged.
        line += " = " + (args.empty() ? std::string("?") : Render(args.back()));
    } else if (kind == CallKind::Method || !args.empty()) {
        line += "(";
        for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + Render(args[i]);
        line += ")";
    }
    // Logged before anything can throw, so a failed call still leaves its line.
    office_.log.push_back(line);
    // The empty test is needed because every line starts with an empty text. The match is by
    // prefix: "doc1.sheet1" also stops calls on "doc1.sheet10".
    if (!office_.failOn.empty() && line.starts_with(office_.failOn)) throw AutomationError("fake failure: " + line);
    if (kind == CallKind::Put) {
        if (args.empty()) throw AutomationError("put without a value");
        // Reached only when failOn did not match, so a failed put leaves the old value. Puts never
        // reach the answer function.
        properties[Lower(member)] = args.back();
        return {};
    }
    Variant result = answer_ ? answer_(*this, member, args) : Variant();
    // A stored value is only the fallback for a get: a non-empty answer hides it, and an answer
    // that throws never gets this far.
    if (kind == CallKind::Get && result.isEmpty()) {
        auto it = properties.find(Lower(member));
        if (it != properties.end()) return it->second;
    }
    return result;
}

RecordingOffice::RecordingOffice() {
    telvar::office::SetClassFactory("com.sun.star.ServiceManager", [this] {
        log.push_back("create ServiceManager");
        if (noOffice) throw AutomationError("Invalid class string");
        // Counted before manager() runs, as the label uses the number: the first is "manager#1". A
        // refused creation is logged but not counted.
        ++managersCreated;
        return manager();
    });
}

// The factory set by the constructor holds this, so it must be replaced before the object goes.
RecordingOffice::~RecordingOffice() { telvar::office::SetClassFactory("com.sun.star.ServiceManager", {}); }

Variant RecordingOffice::make(std::string label, FakeObject::Answer answer) {
    auto object = std::make_shared<FakeObject>(*this, std::move(label), std::move(answer));
    // Only a weak pointer is kept, so the returned variant and its copies decide how long the
    // object lives.
    made.push_back(object);
    return Variant(telvar::office::ObjectPtr(object));
}

// Searches newest first, because labels repeat: asking twice for one cell makes two objects with
// the same label. Holding the result keeps the object alive, which alive() will then report.
std::shared_ptr<FakeObject> RecordingOffice::find(const std::string& label) const {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if (auto p = it->lock(); p && p->label() == label) return p;
    return nullptr;
}

bool RecordingOffice::alive(const std::string& labelPrefix) const {
    return std::any_of(made.begin(), made.end(), [&](const auto& w) {
        auto p = w.lock();
        return p && p->label().starts_with(labelPrefix);
    });
}

Variant RecordingOffice::manager() {
    return make("manager#" + std::to_string(managersCreated), [this](FakeObject&, const std::string& m, auto args) {
        if (Is(m, "CreateInstance") && args.size() == 1 && args[0].toString() == "com.sun.star.frame.Desktop")
            return make("desktop", [this](FakeObject&, const std::string& m, auto) {
                return Is(m, "LoadComponentFromURL") ? document() : Variant();
            });
        if (Is(m, "Bridge_GetStruct") && args.size() == 1) {
            std::string type = args[0].toString();
            // Keeps what follows the last dot, so "a.b.Size" becomes "Size#1" on a fresh counter;
            // with no dot, rfind gives npos, plus 1 is 0, and the whole name stays. The counter is
            // shared with text fields and cursors.
            return make(type.substr(type.rfind('.') + 1) + "#" + std::to_string(++counter_));
        }
        throw AutomationError("manager: unknown member " + m);
    });
}

Variant RecordingOffice::document() {
    const std::string doc = "doc" + std::to_string(++documents_);
    return make(doc, [this, doc](FakeObject&, const std::string& m, auto args) -> Variant {
        if (Is(m, "GetSheets"))
            return make(doc + ".sheets", [this, doc](FakeObject&, const std::string& m, auto args) {
                if (!Is(m, "GetByIndex")) throw AutomationError("sheets: unknown member " + m);
                const int index = Arg(args, 0).toInt();
                // sheetCount is read at each call, so a test can change it after the document is
                // made.
                if (index < 0 || index >= sheetCount) throw AutomationError("IndexOutOfBoundsException");
                return sheet(index, doc);
            });
        if (Is(m, "GetCurrentController")) return make(doc + ".controller");
        if (Is(m, "StyleFamilies"))
            return make(doc + ".families", [this, doc](FakeObject&, const std::string& m, auto) {
                if (!Is(m, "GetByName")) throw AutomationError("families: unknown member " + m);
                // Any member called on this object is taken as a lookup by index.
                return make(doc + ".PageStyles", [this, doc](FakeObject&, const std::string&, auto args) {
                    return pageStyle(Arg(args, 0).toInt(), doc);
                });
            });
        if (Is(m, "CreateInstance")) {
            std::string type = Arg(args, 0).toString();
            const std::string field = doc + "." + type.substr(type.rfind('.') + 1) + "#" + std::to_string(++counter_);
            return make(field, [this, field](FakeObject&, const std::string& m, auto) -> Variant {
                if (!Is(m, "PropertySetInfo")) return {};
                return make(field + ".info", [this](FakeObject&, const std::string& m, auto args) -> Variant {
                    if (Is(m, "HasPropertyByName"))
                        return Arg(args, 0).toString() == "NumberingType" && fieldsHaveNumberingType;
                    throw AutomationError("info: unknown member " + m);
                });
            });
        }
        // An empty answer lets invoke return what was put, so unlisted members act as plain
        // properties.
        return {};
    });
}

Variant RecordingOffice::sheet(int index, const std::string& doc) {
    const std::string label = doc + ".sheet" + std::to_string(index);
    return make(label, [this, label, index](FakeObject&, const std::string& m, auto args) {
        // The sheet index travels behind a bar, as in "doc1.sheet2|2", and cell() splits it off
        // again.
        if (Is(m, "GetCellByPosition")) return cell(Arg(args, 0).toInt(), Arg(args, 1).toInt(), label + "|" + std::to_string(index));
        if (Is(m, "GetCellRangeByPosition"))
            return make(label + "." + CellName(Arg(args, 0).toInt(), Arg(args, 1).toInt()) + ":" +
                        CellName(Arg(args, 2).toInt(), Arg(args, 3).toInt()));
        throw AutomationError("sheet: unknown member " + m);
    });
}

Variant RecordingOffice::cell(int col, int row, const std::string& sheetAndIndex) {
    const auto bar = sheetAndIndex.find('|');
    const std::string sheetLabel = sheetAndIndex.substr(0, bar);
    const int sheetIndex = std::stoi(sheetAndIndex.substr(bar + 1));
    const std::string label = sheetLabel + "." + CellName(col, row);
    // Each request makes a new cell with no stored values, so a put on one is not seen through
    // another at the same position; the log keeps both. Column 1, row 4 of sheet index 2 has the
    // absolute name "$Sheet3.$B$5".
    return make(label, [this, label, col, row, sheetIndex](FakeObject&, const std::string& m, auto) -> Variant {
        if (Is(m, "AbsoluteName"))
            return "$Sheet" + std::to_string(sheetIndex + 1) + ".$" + ColumnName(col) + "$" + std::to_string(row + 1);
        if (Is(m, "Position"))
            return make(label + ".Position", [col, row](FakeObject&, const std::string& m, auto) -> Variant {
                if (Is(m, "X")) return int32_t(col * 2258);
                if (Is(m, "Y")) return int32_t(row * 452);
                throw AutomationError("Point: unknown member " + m);
            });
        return {};
    });
}

Variant RecordingOffice::pageStyle(int index, const std::string& doc) {
    const std::string label = doc + ".style" + std::to_string(index);
    return make(label, [this, label](FakeObject&, const std::string& m, auto) -> Variant {
        // Unlike Is, this suffix test depends on case.
        if (m.ends_with("Content")) return content(m, label);
        return {};
    });
}

Variant RecordingOffice::content(const std::string& group, const std::string& style) {
    const std::string label = style + "." + group;
    return make(label, [this, label](FakeObject&, const std::string& m, auto) -> Variant {
        if (Is(m, "GetLeftText") || Is(m, "GetCenterText") || Is(m, "GetRightText"))
            return text(label + "." + m.substr(3));
        throw AutomationError("content: unknown member " + m);
    });
}

Variant RecordingOffice::text(const std::string& label) {
    return make(label, [this, label](FakeObject&, const std::string& m, auto) -> Variant {
        if (Is(m, "CreateTextCursor"))
            return make("cursor#" + std::to_string(++counter_), [this, label](FakeObject&, const std::string& m, auto) {
                // Returns a new object under the old label, so its log lines read as the same
                // text's.
                return Is(m, "GetText") ? text(label) : Variant();
            });
        return {};
    });
}

}  // namespace fake

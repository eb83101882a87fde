/*
 * Scripts a small office out of nested fakes. Creating the service manager leads to a desktop,
 * each load on it to a new document, and from there to sheets, cells, fields and page styles, each
 * made when asked for. The answers capture their parent's path by value, because they run after
 * the function that built them has returned. Most containers pass Refuse as the default answer, so
 * an unexpected get or method on them raises, while a put is still remembered.
 */
#include "fake_office.h"

using telvar::office::AutomationError;
using telvar::office::Variant;

namespace telvar_test {
namespace {

// The error carries the log line, so a failing test shows which call came with too few arguments.
const Variant& Arg(const Call& call, size_t i) {
    if (i >= call.args.size()) throw AutomationError(call.line + ": missing argument");
    return call.args[i];
}

// The type must be exactly Int: a double such as 2.0 is refused even though it is whole.
int IntArg(const Call& call, size_t i) {
    const Variant& v = Arg(call, i);
    if (v.type() != Variant::Type::Int) throw AutomationError(call.line + ": an integer expected");
    return v.toInt();
}

std::string ColumnName(int col) {
    std::string name;
    // Column letters are base 26 without a zero digit, hence the c - 1. Column 0 gives A and 25
    // gives Z; column 26 starts with c = 27, yields A, goes on with c = 1, yields A again, and
    // ends as AA.
    for (int c = col + 1; c > 0; c = (c - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

std::string CellName(int col, int row) { return ColumnName(col) + std::to_string(row + 1); }

// Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned.
std::string LastPart(const std::string& type) { return type.substr(type.rfind('.') + 1); }

}  // namespace

FakeOffice::FakeOffice() {
    plugIn("com.sun.star.ServiceManager", [this] {
        // Counted before manager() reads the number, so the first one is named "manager#1".
        ++managersCreated;
        return manager();
    });
}

Variant FakeOffice::manager() {
    auto desktop = [this](const Call& c) {
        if (c.args.size() != 1 || Arg(c, 0).toString() != "com.sun.star.frame.Desktop") Refuse(c);
        return make("desktop", {{"LoadComponentFromURL", [this](const Call&) { return document(); }}});
    };
    auto structure = [this](const Call& c) {
        if (c.args.size() != 1) Refuse(c);
        // A struct has neither script nor default answer: its fields can be put freely and read
        // back, and a field not yet put reads as empty.
        return make(numbered(LastPart(Arg(c, 0).toString())));
    };
    return make("manager#" + std::to_string(managersCreated),
                {{"CreateInstance", desktop}, {"Bridge_GetStruct", structure}}, Refuse);
}

Variant FakeOffice::document() {
    // Each load takes a new number, so calls on two documents can be told apart in the log.
    const std::string doc = "doc" + std::to_string(++documents_);
    auto sheets = [this, doc](const Call&) {
        auto byIndex = [this, doc](const Call& c) {
            const int index = IntArg(c, 0);
            // sheetCount is read at the time of the call, so a test can change it after the
            // document was loaded.
            if (index < 0 || index >= sheetCount) throw AutomationError("IndexOutOfBoundsException");
            return sheet(doc, index);
        };
        return make(doc + ".sheets", {{"GetByIndex", byIndex}}, Refuse);
    };
    auto families = [this, doc](const Call&) {
        auto byName = [this, doc](const Call& c) {
            if (Arg(c, 0).toString() != "PageStyles") Refuse(c);
            auto byIndex = [this, doc](const Call& c) { return pageStyle(doc, IntArg(c, 0)); };
            return make(doc + ".PageStyles", {{"GetByIndex", byIndex}}, Refuse);
        };
        return make(doc + ".families", {{"GetByName", byName}}, Refuse);
    };
    auto controller = [this, doc](const Call&) { return make(doc + ".controller"); };
    auto createField = [this, doc](const Call& c) { return field(doc, Arg(c, 0).toString()); };
    return make(doc, {{"GetSheets", sheets},
                      {"GetCurrentController", controller},
                      {"StyleFamilies", families},
                      {"CreateInstance", createField}});
}

Variant FakeOffice::sheet(const std::string& doc, int index) {
    const std::string path = doc + ".sheet" + std::to_string(index);
    // The column comes before the row in these arguments, both counted from 0: (2, 5) is the cell
    // named C6.
    auto cellAt = [this, path, index](const Call& c) { return cell(path, index, IntArg(c, 0), IntArg(c, 1)); };
    auto range = [this, path](const Call& c) {
        return make(path + "." + CellName(IntArg(c, 0), IntArg(c, 1)) + ":" + CellName(IntArg(c, 2), IntArg(c, 3)));
    };
    return make(path, {{"GetCellByPosition", cellAt}, {"GetCellRangeByPosition", range}}, Refuse);
}

Variant FakeOffice::cell(const std::string& sheet, int sheetIndex, int col, int row) {
    const std::string path = sheet + "." + CellName(col, row);
    // For sheet 0, column 2 and row 5 this gives "$Sheet1.$C$6".
    const std::string absoluteName =
        "$Sheet" + std::to_string(sheetIndex + 1) + ".$" + ColumnName(col) + "$" + std::to_string(row + 1);
    auto position = [this, path, col, row](const Call&) {
        // The position grows evenly with column and row, so a test can work it out: C6 has X = 2 *
        // 2258 = 4516 and Y = 5 * 452 = 2260.
        return make(path + ".Position", {{"X", Returns(int32_t(col * 2258))}, {"Y", Returns(int32_t(row * 452))}},
                    Refuse);
    };
    return make(path, {{"AbsoluteName", Returns(absoluteName)}, {"Position", position}});
}

Variant FakeOffice::field(const std::string& doc, const std::string& service) {
    // The number is drawn once per field, so the field and its info object share the same path.
    const std::string path = doc + "." + numbered(LastPart(service));
    auto hasProperty = [this](const Call& c) {
        // The flag is read when the question is asked, and any other property name is answered
        // with false.
        return Variant(Arg(c, 0).toString() == "NumberingType" && fieldsHaveNumberingType);
    };
    auto info = [this, path, hasProperty](const Call&) {
        return make(path + ".info", {{"HasPropertyByName", hasProperty}}, Refuse);
    };
    return make(path, {{"PropertySetInfo", info}});
}

Variant FakeOffice::pageStyle(const std::string& doc, int index) {
    const std::string path = doc + ".style" + std::to_string(index);
    // The header and footer contents: LeftPageHeaderContent ... RightPageFooterContent.
    return make(path, {}, [this, path](const Call& c) {
        // The member name as the caller spelled it picks the content and becomes part of its path.
        // Other gets and methods give an empty value unless a property was put before.
        return c.member.ends_with("Content") ? content(path, c.member) : Variant();
    });
}

Variant FakeOffice::content(const std::string& style, const std::string& group) {
    const std::string path = style + "." + group;
    // Dropping the leading "Get" turns GetCenterText into a path ending in ".CenterText".
    auto part = [this, path](const Call& c) { return text(path + "." + c.member.substr(3)); };
    return make(path, {{"GetLeftText", part}, {"GetCenterText", part}, {"GetRightText", part}}, Refuse);
}

Variant FakeOffice::text(const std::string& path) {
    auto cursor = [this, path](const Call&) {
        // The cursor's GetText makes a new fake with the same path as the original text. Calls on
        // either look alike in the log, but a property put on one is not seen on the other.
        return make(numbered("cursor"), {{"GetText", [this, path](const Call&) { return text(path); }}});
    };
    return make(path, {{"CreateTextCursor", cursor}});
}

}  // namespace telvar_test

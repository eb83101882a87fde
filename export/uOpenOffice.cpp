/*
 * Drives an office suite through late-bound calls, so that report code can open a document, fill
 * cells, draw borders and write page headers and footers. Connect comes first, then OpenDocument,
 * whose Document value the accessors copy down the chain: sheets, sheet, then cell or range, and
 * page styles, style, then text cursor. Each level reuses one helper, so fetching another cell
 * redirects a reference the caller already holds. Text edits travel back up through the cursor's
 * callback to the page style, which stores them.
 */
#include "export/uOpenOffice.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/text/cp1251.h"
#include "platform/office/uno_backend.h"

using telvar::office::CreateOleObject;
using telvar::office::Variant;
using telvar::text::Cp1251ToQString;

namespace {

constexpr const char* kServiceManager = "com.sun.star.ServiceManager";

bool HoldsDispatch(const Variant& v) { return v.type() == Variant::Type::Object; }

// What GetCell compares to tell whether the cell changed.
struct CellIdentity {
    std::string name;
    int32_t x = -1;
    int32_t y = -1;
    bool operator==(const CellIdentity&) const = default;
};

// The absolute name includes the sheet, so A1 on two sheets gives two identities although X and Y
// agree.
CellIdentity ReadIdentity(const Variant& cell) {
    CellIdentity id;
    id.name = cell.get("AbsoluteName").toString();
    id.x = cell.get("Position").get("X").toInt();
    id.y = cell.get("Position").get("Y").toInt();
    return id;
}

// Group property and text getter of each part (index = part value).
struct PartInfo {
    const char* group;
    const char* text;
};
// The rows must keep the order of TOOHeaderFooterPart: ohfLeftFooterCenter is 8, and row 8 holds
// LeftPageFooterContent with GetCenterText. Row 0 is never read, because GetCursor rejects ohfNone
// and WriteBack skips it.
constexpr PartInfo kParts[] = {
    {nullptr, nullptr},
    {"LeftPageHeaderContent", "GetLeftText"},
    {"LeftPageHeaderContent", "GetCenterText"},
    {"LeftPageHeaderContent", "GetRightText"},
    {"RightPageHeaderContent", "GetLeftText"},
    {"RightPageHeaderContent", "GetCenterText"},
    {"RightPageHeaderContent", "GetRightText"},
    {"LeftPageFooterContent", "GetLeftText"},
    {"LeftPageFooterContent", "GetCenterText"},
    {"LeftPageFooterContent", "GetRightText"},
    {"RightPageFooterContent", "GetLeftText"},
    {"RightPageFooterContent", "GetCenterText"},
    {"RightPageFooterContent", "GetRightText"},
};

// The load arguments of OpenDocument: one PropertyValue (Name, True) per option.
Variant LoadProperties(TOOOpenOptions options) {
    static constexpr struct {
        TOOOpenOption option;
        const char* name;
    } kOptions[] = {{ooHidden, "Hidden"}, {ooReadOnly, "ReadOnly"}, {ooAsTemplate, "AsTemplate"}};
    // The array cannot grow, so the options are counted first, and the filling loop must skip by
    // the same test. Hidden with AsTemplate is 1 | 4 = 5: count is 2, Hidden goes to (0, 0) and
    // AsTemplate to (0, 1).
    int count = 0;
    for (const auto& o : kOptions)
        if (options & o.option) ++count;
    auto list = std::make_shared<telvar::office::VariantArray>(1, count);
    if (count == 0) return Variant(list);
    Variant manager = CreateOleObject(kServiceManager);
    int i = 0;
    for (const auto& o : kOptions) {
        if (!(options & o.option)) continue;
        Variant property = manager.call("Bridge_GetStruct", {"com.sun.star.beans.PropertyValue"});
        property.put("Name", o.name);
        property.put("Value", true);
        list->at(0, i++) = property;
    }
    return Variant(list);
}

// A name with a scheme ("file:///...", "private:...") is a URL already;
// anything else is a local path, made absolute.
std::string DocumentUrl(telvar::text::Cp1251View fileName) {
    const QString name = Cp1251ToQString(fileName);
    const QUrl url(name);
    // A drive letter looks like a one-letter scheme, "c" for "C:/reports/a.ods", so only longer
    // schemes count; otherwise such a path would reach the office unconverted.
    if (url.scheme().size() > 1) return name.toStdString();
    return telvar::office::LocalFileUrl(name);
}

}  // namespace

TOOBorderLine OOBorderLine(uint32_t Color, int32_t InnerLineWidth, int32_t OuterLineWidth, int32_t LineDistance) {
    return TOOBorderLine{Color, InnerLineWidth, OuterLineWidth, LineDistance};
}

// Swaps the red and blue bytes: 0x00112233 has red 0x33, green 0x22 and blue 0x11 and becomes
// 0x00332211. The result is never negative.
int32_t OOColor(uint32_t windowsColor) {
    const uint32_t red = windowsColor & 0xFFu;
    const uint32_t green = (windowsColor >> 8) & 0xFFu;
    const uint32_t blue = (windowsColor >> 16) & 0xFFu;
    return static_cast<int32_t>(blue | green << 8 | red << 16);
}

// ---- TOOBorders

void TOOBorders::Reset() { Range = Variant(); }

// `which` is the common index into kLines and kFlags and must be 0 to 5, as the six setters pass
// it.
void TOOBorders::SetLine(int which, const TOOBorderLine& Line) {
    static constexpr const char* kLines[] = {"LeftLine", "RightLine", "TopLine",
                                             "BottomLine", "HorizontalLine", "VerticalLine"};
    static constexpr const char* kFlags[] = {"IsLeftLineValid", "IsRightLineValid", "IsTopLineValid",
                                             "IsBottomLineValid", "IsHorizontalLineValid",
                                             "IsVerticalLineValid", "IsDistanceValid"};
    // Declared in this order so that they are released line, border, manager,
    // also when a step fails.
    Variant manager = CreateOleObject(kServiceManager);
    Variant border = manager.call("Bridge_GetStruct", {"com.sun.star.table.TableBorder"});
    Variant line = manager.call("Bridge_GetStruct", {"com.sun.star.table.BorderLine"});
    line.put("Color", OOColor(Line.Color));
    line.put("InnerLineWidth", Line.InnerLineWidth);
    line.put("OuterLineWidth", Line.OuterLineWidth);
    // A distance belongs between two lines: with no inner line the office
    // takes any distance for a malformed line and draws nothing at all.
    line.put("LineDistance", Line.InnerLineWidth == 0 ? 0 : Line.LineDistance);
    border.put(kLines[which], line);
    // Only the line just set is marked valid, so the office leaves the range's other lines alone.
    // For which = 2 that is IsTopLineValid; the seventh flag, IsDistanceValid, matches no line and
    // stays false.
    for (int flag = 0; flag < 7; ++flag) border.put(kFlags[flag], flag == which);
    Range.put("TableBorder", border);
}

void TOOBorders::SetLeftLine(const TOOBorderLine& Line) { SetLine(0, Line); }
void TOOBorders::SetRightLine(const TOOBorderLine& Line) { SetLine(1, Line); }
void TOOBorders::SetTopLine(const TOOBorderLine& Line) { SetLine(2, Line); }
void TOOBorders::SetBottomLine(const TOOBorderLine& Line) { SetLine(3, Line); }
void TOOBorders::SetHorizontalLine(const TOOBorderLine& Line) { SetLine(4, Line); }
void TOOBorders::SetVerticalLine(const TOOBorderLine& Line) { SetLine(5, Line); }

// ---- TOOCell

void TOOCell::Reset() {
    // With no cell held, the next GetCell reports a change even if it fetches the same position
    // again.
    Cell = Variant();
    Changed = false;
    Document = Variant();
    Sheet = Variant();
}

void TOOCell::SetString(telvar::text::Cp1251View Text) { Cell.call("SetString", {Variant::fromCp1251(Text)}); }
void TOOCell::SetFormula(telvar::text::Cp1251View Formula) { Cell.call("SetFormula", {Variant::fromCp1251(Formula)}); }
void TOOCell::SetValue(double Number) { Cell.call("SetValue", {Number}); }

// ---- TOORange

TOORange::TOORange() : OOBorders(std::make_unique<TOOBorders>()) {}
TOORange::~TOORange() = default;

void TOORange::Reset() {
    Range = Variant();
    Document = Variant();
    Sheet = Variant();
    OOBorders->Reset();
}

void TOORange::SetHoriJustify(uint8_t Justify) { Range.put("HoriJustify", static_cast<int32_t>(Justify)); }

// After another GetRange, a borders reference obtained earlier still draws on the former range
// until GetBorders runs again.
TOOBorders& TOORange::GetBorders() {
    OOBorders->Range = Range;
    return *OOBorders;
}

// ---- TOOSheet

TOOSheet::TOOSheet() : OOCell(std::make_unique<TOOCell>()), OORange(std::make_unique<TOORange>()) {}
TOOSheet::~TOOSheet() = default;

void TOOSheet::Reset() {
    Sheet = Variant();
    Document = Variant();
    OOCell->Reset();
    OORange->Reset();
}

// Compares the identity held before the fetch, read before Cell is overwritten, with the one after
// it. Following a Reset, GetCell(0, 0) sets Changed to true, a second GetCell(0, 0) to false and
// GetCell(1, 0) to true.
TOOCell& TOOSheet::GetCell(int32_t Col, int32_t Row) {
    CellIdentity before;  // a nil cell counts as none, so it cannot block every later fetch
    if (OOCell->Cell.isObject()) before = ReadIdentity(OOCell->Cell);
    OOCell->Cell = Sheet.call("GetCellByPosition", {Col, Row});
    const CellIdentity after = ReadIdentity(OOCell->Cell);
    OOCell->Changed = !(before == after);
    OOCell->Sheet = Sheet;
    OOCell->Document = Document;
    return *OOCell;
}

TOORange& TOOSheet::GetRange(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    Variant range = Sheet.call("GetCellRangeByPosition", {Left, Top, Right, Bottom});
    OORange->Range = std::move(range);
    OORange->Sheet = Sheet;
    OORange->Document = Document;
    return *OORange;
}

// ---- TOOSheets

TOOSheets::TOOSheets() : OOSheet(std::make_unique<TOOSheet>()) {}
TOOSheets::~TOOSheets() = default;

void TOOSheets::Reset() {
    Document = Variant();
    OOSheet->Reset();
}

// The cell helper is not reset, so the next GetCell judges Changed against the cell last fetched,
// even one on another sheet.
TOOSheet& TOOSheets::GetSheet(int32_t Index) {
    Variant sheet = Document.call("GetSheets").call("GetByIndex", {Index});
    OOSheet->Sheet = std::move(sheet);
    OOSheet->Document = Document;
    return *OOSheet;
}

void TOOSheets::Activate(int32_t Index) {
    const Variant sheet = Document.call("GetSheets").call("GetByIndex", {Index});
    Document.call("GetCurrentController").call("SetActiveSheet", {sheet});
}

// ---- TOOTextCursor

void TOOTextCursor::Reset() {
    // OnChange is left alone: TOOPageStyle installs it once, in its constructor, and without it
    // later edits would not be written back.
    Document = Variant();
    Cursor = Variant();
}

void TOOTextCursor::Notify() {
    if (OnChange) OnChange(*this);
}

void TOOTextCursor::SetString(telvar::text::Cp1251View Text) {
    Cursor.call("SetString", {Variant::fromCp1251(Text)});
    Notify();
}

void TOOTextCursor::CollapseToEnd() { Cursor.call("CollapseToEnd"); }

void TOOTextCursor::InsertField(std::string_view service) {
    {
        const Variant field = Document.call("CreateInstance", {std::string(service)});
        // Arabic numerals. Offices whose sheet page fields always follow the
        // page style's numbering (arabic unless set) refuse the property.
        if (field.get("PropertySetInfo").call("HasPropertyByName", {"NumberingType"}).toBool())
            field.call("SetPropertyValue", {"NumberingType", int32_t{4}});
        // The final false is UNO's absorb flag: the field is inserted without replacing the text
        // the cursor spans.
        Cursor.call("GetText").call("InsertTextContent", {Cursor, field, false});
    }  // the field is released here, also when a step fails
    Notify();
}

void TOOTextCursor::InsertPageNumber() { InsertField("com.sun.star.text.TextField.PageNumber"); }
void TOOTextCursor::InsertPageCount() { InsertField("com.sun.star.text.TextField.PageCount"); }

// ---- TOOPageStyle

TOOPageStyle::TOOPageStyle() : OOTextCursor(std::make_unique<TOOTextCursor>()) {
    // Capturing `this` holds because this object owns the cursor helper and cannot be copied or
    // moved.
    OOTextCursor->OnChange = [this](TOOTextCursor&) { WriteBack(); };
}
TOOPageStyle::~TOOPageStyle() = default;

void TOOPageStyle::Reset() {
    Document = Variant();
    Style = Variant();
    CurrentPart = ohfNone;
    Content = Variant();
    OOTextCursor->Reset();
}

// The style takes over a change made through the cursor only when the
// content is written back.
void TOOPageStyle::WriteBack() {
    // The property covers a whole group, so its left, centre and right texts go back together.
    // After a Reset there is no content and nothing is written.
    if (!Content.isEmpty() && CurrentPart != ohfNone) Style.call("SetPropertyValue", {kParts[CurrentPart].group, Content});
}

void TOOPageStyle::SetHeaderIsOn(bool Value) { Style.put("HeaderIsOn", Value); }

// A switch of part writes back and fetches again even within one group, as from ohfLeftHeaderLeft
// to ohfLeftHeaderCenter. The two checks keep Part within 1 to 12, the usable rows of kParts.
TOOTextCursor& TOOPageStyle::GetCursor(TOOHeaderFooterPart Part) {
    if (Part == ohfNone) throw std::runtime_error("Cursor type \"ohfNone\" only for internal use.");
    if (Part > ohfRightFooterRight) throw std::out_of_range("Cursor type out of range");
    if (Part != CurrentPart) {
        OOTextCursor->Cursor = Variant();
        // Has to run while CurrentPart and Content still describe the old part, or the content
        // would go to the wrong group.
        WriteBack();
        // Content, the cursor and CurrentPart change together, so that
        // Content always belongs to CurrentPart's group, also after a failure.
        Variant content = Style.get(kParts[Part].group);
        Variant cursor = content.call(kParts[Part].text).call("CreateTextCursor");
        Content = std::move(content);
        OOTextCursor->Cursor = std::move(cursor);
        CurrentPart = Part;
    }
    OOTextCursor->Document = Document;
    return *OOTextCursor;
}

// ---- TOOPageStyles

TOOPageStyles::TOOPageStyles() : OOPageStyle(std::make_unique<TOOPageStyle>()) {}
TOOPageStyles::~TOOPageStyles() = default;

void TOOPageStyles::Reset() {
    Document = Variant();
    OOPageStyle->Reset();
}

TOOPageStyle& TOOPageStyles::GetStyle(int32_t Index) {
    OOPageStyle->Document = Document;
    Variant style = Document.get("StyleFamilies").call("GetByName", {"PageStyles"}).call("GetByIndex", {Index});
    OOPageStyle->Style = std::move(style);
    return *OOPageStyle;
}

// ---- TOpenOffice

TOpenOffice::TOpenOffice()
    : OOSheets(std::make_unique<TOOSheets>()), OOPageStyles(std::make_unique<TOOPageStyles>()) {}
TOpenOffice::~TOpenOffice() = default;

void TOpenOffice::Connect(bool Enable) {
    if (!Enable) {
        Disconnect();
        return;
    }
    try {
        const Variant manager = CreateOleObject(kServiceManager);
        // A nil manager passes this test too; the call on it raises and the catch clears Desktop.
        if (HoldsDispatch(manager)) Desktop = manager.call("CreateInstance", {"com.sun.star.frame.Desktop"});
    } catch (...) {
        // No office: IsConnected tells the caller.
        Desktop = Variant();
    }
}

// Judges by the value held and sends nothing to the office. A nil Desktop has the object type but
// still means not connected.
bool TOpenOffice::IsConnected() const {
    if (Desktop.isEmpty() || Desktop.isNull()) return false;
    if (HoldsDispatch(Desktop)) return Desktop.isObject();
    return true;
}

// Drops references and sends no close to the office. The helpers hold their own copies of
// Document, so they must be emptied as well.
void TOpenOffice::Disconnect() {
    Desktop = Variant();
    Document = Variant();
    ResetHelpers();
}

void TOpenOffice::ResetHelpers() {
    OOSheets->Reset();
    OOPageStyles->Reset();
}

void TOpenOffice::OpenDocument(telvar::text::Cp1251View FileName, TOOOpenOptions Options, int DocumentKind) {
    std::string url;
    if (!FileName.empty())
        url = DocumentUrl(FileName);
    else if (DocumentKind == ooSpreadsheet)
        url = "private:factory/scalc";
    else
        throw std::invalid_argument("Unsupported document kind " + std::to_string(DocumentKind));
    // A headless office aborts when asked to show a window.
    if (telvar::office::OfficeIsHeadless()) Options |= ooHidden;
    // The result stays in a local until it proves to be an object, since the office can answer nil
    // for a failed load; until then the former Document and helpers remain in place.
    Variant document = Desktop.call("LoadComponentFromURL", {url, "_blank", 0, LoadProperties(Options)});
    if (!document.isObject()) throw telvar::office::AutomationError("The office opened no document from \"" + url + "\"");
    Document = std::move(document);
    ResetHelpers();
}

// This acts on the document's view: (0, 1) keeps the first row in sight and freezes no column.
void TOpenOffice::FreezeAtPosition(int32_t FreezeCols, int32_t FreezeRows) {
    Document.call("GetCurrentController").call("FreezeAtPosition", {FreezeCols, FreezeRows});
}

TOOSheets& TOpenOffice::GetSheets() {
    OOSheets->Document = Document;
    return *OOSheets;
}

TOOPageStyles& TOpenOffice::GetPageStyles() {
    OOPageStyles->Document = Document;
    return *OOPageStyles;
}

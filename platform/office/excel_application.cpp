/*
 * Answers Excel-style calls by name by turning them into calls on Calc documents through the
 * office's late-bound object layer. Each object has an invoke() that picks a member by name, call
 * kind and argument count, and whatever it doesn't recognise ends in an AutomationError. Control
 * runs down a chain: the application opens workbooks, workbooks hand out sheets, sheets and the
 * application make cell ranges, and ranges write values, formats and borders. The objects share
 * one Office handle and hold their parents by shared pointer, so a range keeps its workbook object
 * alive. Excel's 1-based row and column numbers become 0-based column and row positions before a
 * range is built.
 */
#include "platform/office/excel_application.h"

#include "platform/office/uno_backend.h"
#include "platform/text/ascii.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace telvar::office {
namespace {

// Widths of a border line in 1/100 mm: thin 0.75 pt, medium 1.5 pt.
constexpr int kThinLine = 26;
// A point is 2540/72, about 35.28 hundredths of a millimetre, so 1.5 pt gives 52.9, rounded to 53,
// and 0.75 pt gives 26.46, rounded to 26.
constexpr int kMediumLine = 53;
constexpr int kSolidLineStyle = 0;  // com.sun.star.table.BorderLineStyle.SOLID

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Being noreturn, it can end an invoke() that returns a Variant without a return statement after
// it. The call kind goes into the message because a member may exist for one kind only:
// Range.Value can be put, but getting it ends here.
[[noreturn]] void unknownMember(std::string_view owner, std::string_view name, CallKind kind) {
    const char* how = kind == CallKind::Put ? "property put" : kind == CallKind::Get ? "property get" : "method";
    throw AutomationError("Excel.Application: " + std::string(owner) + " has no " + how + " " + inQuotes(name));
}

[[noreturn]] void badArguments(std::string_view owner, std::string_view name) {
    throw AutomationError("Excel.Application: " + std::string(owner) + "." + std::string(name) +
                          ": wrong number or type of arguments");
}

// A property get and a method call are the same request, as IDispatch
// servers take DISPATCH_METHOD | DISPATCH_PROPERTYGET.
bool isGet(CallKind kind) { return kind != CallKind::Put; }

// Strings, objects and arrays are refused before toInt() is tried, so a text such as "2" is not
// taken for an index. Only the lower bound is checked here; the caller must deal with an index
// past the end.
int positiveIndex(const Variant& v, std::string_view owner, std::string_view name) {
    if (v.type() == Variant::Type::String || v.isObject() || v.type() == Variant::Type::Array)
        badArguments(owner, name);
    const int i = v.toInt();
    if (i < 1) throw AutomationError("Excel.Application: " + std::string(owner) + "." + std::string(name) +
                                     ": index out of range");
    return i;
}

// The office's sequences (of property values) as the late-bound layer takes
// them: one row of elements.
Variant sequenceOf(const std::vector<Variant>& items) {
    // Two items become a 1 x 2 array, with the items at (0, 0) and (0, 1).
    auto array = std::make_shared<VariantArray>(1, static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) array->at(0, static_cast<int>(i)) = items[i];
    return Variant(array);
}

// The two office objects everything else is reached through. One instance is shared by the
// application and its workbooks, so it lives as long as the last of them.
struct Office {
    Variant serviceManager;
    Variant desktop;

    // UNO structs are not services that can be created by name, so they come from the service
    // manager's Bridge_GetStruct, with their fields still to be filled in.
    Variant makeStruct(const char* type) const { return serviceManager.call("Bridge_GetStruct", {Variant(type)}); }

    Variant property(const char* name, const Variant& value) const {
        Variant pv = makeStruct("com.sun.star.beans.PropertyValue");
        pv.put("Name", Variant(name));
        pv.put("Value", value);
        return pv;
    }
};
using OfficePtr = std::shared_ptr<Office>;

class Workbook;
using WorkbookPtr = std::shared_ptr<Workbook>;

// One Calc document that the application opened.
class Workbook : public Object, public std::enable_shared_from_this<Workbook> {
public:
    Workbook(OfficePtr office, Variant document) : office_(std::move(office)), document_(std::move(document)) {}
    const Variant& document() const { return document_; }
    const OfficePtr& office() const { return office_; }

    // Calc counts sheets from 0, so WorkSheets(1) asks for index 0. The caller has already made
    // sure that the index is at least 1.
    Variant sheetByIndex(int index) { return sheets().call("getByIndex", {index - 1}); }
    Variant sheetByName(const std::string& name) {
        // Asked first so that a missing sheet gives an error with its name in it, rather than
        // whatever getByName would raise.
        if (!sheets().call("hasByName", {Variant(name)}).toBool())
            throw AutomationError("Excel.Application: Workbook.WorkSheets: no sheet named " + inQuotes(name));
        return sheets().call("getByName", {Variant(name)});
    }
    Variant activeSheet() { return controller().get("ActiveSheet"); }
    Variant controller() {
        // An empty Variant means not fetched yet. The controller is kept after the first call,
        // which saves an office call on later uses; the sheets and a range's cells are cached in
        // the same way.
        if (controller_.isEmpty()) controller_ = document_.get("CurrentController");
        return controller_;
    }
    // The key of the text format "@" in this document.
    int textFormatKey() {
        // Format keys belong to one document, which is why the key is cached here and not in
        // Office. Minus one stands for not looked up yet.
        if (textFormatKey_ < 0) {
            Variant formats = document_.get("NumberFormats");
            Variant locale = office_->makeStruct("com.sun.star.lang.Locale");
            int key = formats.call("queryKey", {Variant("@"), locale, false}).toInt();
            // queryKey answers -1 when the document has no such format; only then is it added,
            // since the same format must not be added twice.
            if (key < 0) key = formats.call("addNew", {Variant("@"), locale}).toInt();
            textFormatKey_ = key;
        }
        return textFormatKey_;
    }

    Variant invoke(std::string_view name, CallKind kind, std::span<const Variant> args) override;

private:
    Variant sheets() {
        if (sheets_.isEmpty()) sheets_ = document_.get("Sheets");
        return sheets_;
    }

    OfficePtr office_;
    Variant document_, sheets_, controller_;
    int textFormatKey_ = -1;
};

// A block of cells, 0-based and inclusive (Excel's Cells(r, c) is a range of
// one cell); fetched from the office only when a member needs it, so naming a
// range costs no office call.
class Range : public Object, public std::enable_shared_from_this<Range> {
public:
    // The corners may come in any order and are sorted here, so left <= right and top <= bottom
    // hold for every Range. Columns 3 and 1 become left 1 and right 3. The size computation in
    // setValue() relies on this.
    Range(WorkbookPtr book, Variant sheet, int left, int top, int right, int bottom)
        : book_(std::move(book)), sheet_(std::move(sheet)),
          left_(std::min(left, right)), top_(std::min(top, bottom)),
          right_(std::max(left, right)), bottom_(std::max(top, bottom)) {}

    const WorkbookPtr& book() const { return book_; }
    const Variant& sheet() const { return sheet_; }
    int left() const { return left_; }
    int top() const { return top_; }
    int right() const { return right_; }
    int bottom() const { return bottom_; }

    Variant invoke(std::string_view name, CallKind kind, std::span<const Variant> args) override;

    void setValue(const Variant& value);
    void setBorders(int width);

private:
    Variant cellRange() {
        // The office takes the column before the row in each corner: left, top, right, bottom.
        if (range_.isEmpty()) range_ = sheet_.call("getCellRangeByPosition", {left_, top_, right_, bottom_});
        return range_;
    }

    WorkbookPtr book_;
    Variant sheet_, range_;
    int left_, top_, right_, bottom_;
};

// Holds the range it was asked from, so the chain Range.Borders.Weight works even when the caller
// keeps no reference to the range. Both members replace the whole border, so the last one put
// decides: a LineStyle put after a Weight makes the lines thin again.
class Borders : public Object {
public:
    explicit Borders(std::shared_ptr<Range> range) : range_(std::move(range)) {}

    Variant invoke(std::string_view name, CallKind kind, std::span<const Variant> args) override {
        if (kind == CallKind::Put && args.size() == 1) {
            if (SameName(name, "LineStyle")) {
                if (args[0].toInt() != 1) unsupported(name, args[0]);  // xlContinuous
                range_->setBorders(kThinLine);
                return {};
            }
            if (SameName(name, "Weight")) {
                if (args[0].toInt() != 3) unsupported(name, args[0]);
                range_->setBorders(kMediumLine);
                return {};
            }
        }
        unknownMember("Borders", name, kind);
    }

private:
    [[noreturn]] static void unsupported(std::string_view name, const Variant& value) {
        throw AutomationError("Excel.Application: Borders." + std::string(name) + " := " + value.toString() +
                              " is not supported");
    }
    std::shared_ptr<Range> range_;
};

// An element as the office's data array takes it: a number or a text. An
// empty element is an empty text, which the office stores as an empty cell
// (a void element would become the error #N/A).
Variant cellData(const Variant& in) {
    // Booleans and integers are turned into doubles because the data array knows only numbers and
    // texts. Objects and nested arrays raise an error, which names Range.Value even when the value
    // came in through Worksheet.Cells.
    switch (in.type()) {
    case Variant::Type::Empty:
    case Variant::Type::Null: return Variant(std::string());
    case Variant::Type::Bool:
    case Variant::Type::Int: return Variant(in.toDouble());
    case Variant::Type::Double:
    case Variant::Type::String: return in;
    default: badArguments("Range", "Value");
    }
}

// The whole block in one office call. An array gives the block its top-left
// part, as Excel does (cells beyond the array are emptied); a single value
// goes into every cell.
void Range::setValue(const Variant& value) {
    // Both ends are inclusive, hence the + 1: columns 1 to 3 are three columns. setDataArray wants
    // an array of exactly the range's size, so the block is built to these numbers whatever the
    // size of the source.
    const int rows = bottom_ - top_ + 1, cols = right_ - left_ + 1;
    auto block = std::make_shared<VariantArray>(rows, cols);
    if (value.type() == Variant::Type::Array) {
        const VariantArray& source = *value.array();
        // A 2 x 2 array put into a block of 3 rows and 2 columns fills rows 0 and 1 and gives row
        // 2 empty texts. Elements of the source outside the block are dropped.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                block->at(r, c) = r < source.rows() && c < source.cols() ? cellData(source.at(r, c)) : Variant(std::string());
    } else {
        const Variant data = cellData(value);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) block->at(r, c) = data;
    }
    // Reached only when every element has been converted, so a value that can't be stored raises
    // before any cell has changed.
    cellRange().call("setDataArray", {Variant(block)});
}

// One line on every edge of every cell: the outer edges and the inner lines.
void Range::setBorders(int width) {
    const Office& office = *book_->office();
    Variant line = office.makeStruct("com.sun.star.table.BorderLine2");
    line.put("LineStyle", kSolidLineStyle);
    line.put("OuterLineWidth", width);
    line.put("LineWidth", width);
    Variant border = office.makeStruct("com.sun.star.table.TableBorder2");
    // The field names are put together from the edge: "Top" gives TopLine and IsTopLineValid.
    // Horizontal and Vertical are the lines between the cells of the block.
    for (const char* edge : {"Top", "Bottom", "Left", "Right", "Horizontal", "Vertical"}) {
        border.put(std::string(edge) + "Line", line);
        // The office ignores a line whose flag is not set, so without this the edge would keep its
        // old look.
        border.put("Is" + std::string(edge) + "LineValid", true);
    }
    // Assigned once, after all six lines are filled in.
    cellRange().put("TableBorder2", border);
}

Variant Range::invoke(std::string_view name, CallKind kind, std::span<const Variant> args) {
    if (kind == CallKind::Put && args.size() == 1) {
        if (SameName(name, "NumberFormat")) {
            // Only the text format is supported. Any other value raises before the office is
            // called, so the cells keep the format they had.
            if (args[0].type() != Variant::Type::String || args[0].toString() != "@")
                throw AutomationError("Excel.Application: Range.NumberFormat := " + inQuotes(args[0].toString()) +
                                      " is not supported");
            cellRange().put("NumberFormat", book_->textFormatKey());
            return {};
        }
        if (SameName(name, "Value")) {
            setValue(args[0]);
            return {};
        }
    }
    if (isGet(kind) && args.empty() && SameName(name, "Borders"))
        return Variant(std::make_shared<Borders>(shared_from_this()));
    unknownMember("Range", name, kind);
}

// Turns Excel's (row, column) into a one-cell range. Cells(3, 2) is row 3, column 2, and becomes
// left = right = 1, top = bottom = 2; note that the order of the two numbers changes.
std::shared_ptr<Range> cellOf(const WorkbookPtr& book, const Variant& sheet, std::span<const Variant> index,
                              std::string_view owner) {
    if (index.size() != 2) badArguments(owner, "Cells");
    const int row = positiveIndex(index[0], owner, "Cells"), col = positiveIndex(index[1], owner, "Cells");
    return std::make_shared<Range>(book, sheet, col - 1, row - 1, col - 1, row - 1);
}

// Keeps the workbook next to the sheet because the ranges it makes need it for the text format key
// and for creating border structs.
class Worksheet : public Object {
public:
    Worksheet(WorkbookPtr book, Variant sheet) : book_(std::move(book)), sheet_(std::move(sheet)) {}

    Variant invoke(std::string_view name, CallKind kind, std::span<const Variant> args) override {
        if (SameName(name, "Name") && kind == CallKind::Put && args.size() == 1) {
            sheet_.call("setName", {Variant(args[0].toString())});
            return {};
        }
        if (SameName(name, "Cells")) {
            if (kind == CallKind::Put) {
                // In a put, the value comes last, after the indices: Cells(2, 3) := 7 arrives as
                // {2, 3, 7}, so the first two pick the cell and 7 is written to it.
                cellOf(book_, sheet_, args.first(args.size() - 1), "Worksheet")->setValue(args.back());
                return {};
            }
            return Variant(std::static_pointer_cast<Object>(cellOf(book_, sheet_, args, "Worksheet")));
        }
        unknownMember("Worksheet", name, kind);
    }

private:
    WorkbookPtr book_;
    Variant sheet_;
};

Variant Workbook::invoke(std::string_view name, CallKind kind, std::span<const Variant> args) {
    if (SameName(name, "WorkSheets") && isGet(kind) && args.size() == 1) {
        const Variant& which = args[0];
        // The type of the argument decides, not its content: the string "2" looks for a sheet
        // named 2, the number 2 takes the second sheet.
        Variant sheet = which.type() == Variant::Type::String ? sheetByName(which.toString())
                                                              : sheetByIndex(positiveIndex(which, "Workbook", name));
        return Variant(std::make_shared<Worksheet>(shared_from_this(), sheet));
    }
    unknownMember("Workbook", name, kind);
}

// Owns the list of opened workbooks and decides whether they outlive it. It must be held by a
// shared pointer, because Workbooks is handed one through shared_from_this().
class Application : public Object, public std::enable_shared_from_this<Application> {
public:
    explicit Application(OfficePtr office) : office_(std::move(office)) {}
    // Excel started for automation quits when let go of before it was shown,
    // unsaved workbooks and all: a report that failed leaves no hidden
    // document behind that nobody could see or close.
    ~Application() override {
        // Once shown, the documents belong to the user at the screen and stay open.
        if (shown_) return;
        for (const WorkbookPtr& book : books_) {
            // Each close has its own try, so one that fails doesn't keep the others open, and no
            // exception leaves the destructor. A workbook object still held by a caller doesn't
            // prevent its document from being closed here.
            try {
                book->document().call("close", {true});
            } catch (...) {
                // Closed already, or the office is gone.
            }
        }
    }

    // A new hidden spreadsheet, or the template opened as a new untitled copy.
    WorkbookPtr add(std::span<const Variant> args) {
        // The office's own URL for a new, empty spreadsheet; a template path replaces it below.
        std::string url = "private:factory/scalc";
        std::vector<Variant> props{office_->property("Hidden", true)};
        if (args.size() == 1) {
            if (args[0].type() != Variant::Type::String) badArguments("Workbooks", "Add");
            url = LocalFileUrl(QString::fromStdString(args[0].toString()));
            props.push_back(office_->property("AsTemplate", true));
        } else if (!args.empty()) {
            badArguments("Workbooks", "Add");
        }
        // Built before the call because two failures use it: an exception from the office, and a
        // load that returns no document without raising.
        const std::string what = "Excel.Application: Workbooks.Add: cannot open " +
                                 inQuotes(args.empty() ? url : args[0].toString());
        Variant document;
        try {
            document = office_->desktop.call("loadComponentFromURL",
                                             {Variant(url), Variant("_blank"), 0, sequenceOf(props)});
        } catch (const AutomationError& e) {
            throw AutomationError(what + ": " + e.what());
        }
        if (!document.isObject()) throw AutomationError(what);
        auto book = std::make_shared<Workbook>(office_, document);
        // Added only after the document has opened, so a failed Add leaves the list as it was. The
        // order of this list gives Workbooks(i) its numbering, and the last entry is the active
        // workbook.
        books_.push_back(book);
        return book;
    }

    Variant invoke(std::string_view name, CallKind kind, std::span<const Variant> args) override;

private:
    const WorkbookPtr& activeBook() {
        if (books_.empty()) throw AutomationError("Excel.Application: no workbook is open");
        return books_.back();
    }
    std::shared_ptr<Range> rangeOf(std::span<const Variant> args);
    // Reaches only the workbooks open at this moment. One added later is loaded hidden and stays
    // so until Visible is put again.
    void setVisible(bool visible) {
        // A headless office aborts when asked to show a window.
        if (!OfficeIsHeadless())
            for (const WorkbookPtr& book : books_)
                book->controller().get("Frame").call("getContainerWindow").call("setVisible", {visible});
        // Never goes back to false: after Visible := True and then False, the destructor still
        // leaves the documents open. It is set without a window too, so a headless run keeps its
        // documents in the same way.
        shown_ = shown_ || visible;
    }

    OfficePtr office_;
    std::vector<WorkbookPtr> books_;
    bool shown_ = false;
    friend class Workbooks;
};

// Shares ownership of the application, so holding on to this collection alone is enough to keep
// the unshown workbooks from being closed.
class Workbooks : public Object {
public:
    explicit Workbooks(std::shared_ptr<Application> app) : app_(std::move(app)) {}

    Variant invoke(std::string_view name, CallKind kind, std::span<const Variant> args) override {
        if (SameName(name, "Add") && isGet(kind)) return Variant(std::static_pointer_cast<Object>(app_->add(args)));
        unknownMember("Workbooks", name, kind);
    }

private:
    std::shared_ptr<Application> app_;
};

// "A4" -> column 3... as 0-based (column, row); raises for anything else.
std::pair<int, int> parseCellName(const std::string& name) {
    size_t i = 0;
    long long column = 0, row = 0;
    // Letters count in base 26 with A as 1, in either case: "AB" is 1 * 26 + 2 = 28. The loop
    // stops once the column exceeds 2^20, so a long run of letters can't overflow; the check below
    // then rejects the name.
    for (char letter; i < name.size() && (letter = text::AsciiLower(name[i])) >= 'a' && letter <= 'z' && column <= 1 << 20; ++i)
        column = column * 26 + (letter - 'a' + 1);
    const size_t digits = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && row <= 1 << 30) row = row * 10 + (name[i++] - '0');
    // There must be at least one letter, at least one digit and nothing after them, so "A", "12",
    // "$A$1" and "A1:B2" all raise, and so does row 0. Whether the sheet really has such a cell is
    // not checked here.
    if (digits == 0 || i == digits || i != name.size() || row < 1 || column > 1 << 20 || row > 1 << 30)
        throw AutomationError("Excel.Application: Range: " + inQuotes(name) + " is not a cell name");
    // "AB12" gives column 28 and row 12, returned as (27, 11).
    return {static_cast<int>(column - 1), static_cast<int>(row - 1)};
}

// Accepts two cell names or two ranges, but not one of each. Names are looked up on the active
// sheet; ranges bring their own sheet, so the active one is not asked for.
std::shared_ptr<Range> Application::rangeOf(std::span<const Variant> args) {
    if (args.size() != 2) badArguments("Application", "Range");
    if (args[0].type() == Variant::Type::String && args[1].type() == Variant::Type::String) {
        // The corners may be given in any order: "C5" and "A2" give (2, 4) and (0, 1), which the
        // Range constructor sorts into columns 0 to 2 and rows 1 to 4.
        const auto [l, t] = parseCellName(args[0].toString());
        const auto [r, b] = parseCellName(args[1].toString());
        const WorkbookPtr& book = activeBook();
        return std::make_shared<Range>(book, book->activeSheet(), l, t, r, b);
    }
    if (args[0].isObject() && args[1].isObject()) {
        // The cast gives null for any other kind of object, such as a worksheet, and the call then
        // ends in the argument error below.
        auto* first = dynamic_cast<Range*>(args[0].object().get());
        auto* last = dynamic_cast<Range*>(args[1].object().get());
        if (first && last) {
            // The smallest block that covers both, as in Excel: Cells(2, 1) and Cells(5, 4) give
            // columns 0 to 3 and rows 1 to 4.
            return std::make_shared<Range>(first->book(), first->sheet(), std::min(first->left(), last->left()),
                                           std::min(first->top(), last->top()),
                                           std::max(first->right(), last->right()),
                                           std::max(first->bottom(), last->bottom()));
        }
    }
    badArguments("Application", "Range");
}

Variant Application::invoke(std::string_view name, CallKind kind, std::span<const Variant> args) {
    if (SameName(name, "Workbooks") && isGet(kind)) {
        if (args.empty()) return Variant(std::make_shared<Workbooks>(shared_from_this()));
        if (args.size() == 1) {
            const int i = positiveIndex(args[0], "Application", name);
            // positiveIndex() has ruled out anything below 1, so with this check the subtraction
            // below gives an index inside the list.
            if (static_cast<size_t>(i) > books_.size())
                throw AutomationError("Excel.Application: Workbooks(" + std::to_string(i) + "): no such workbook");
            return Variant(std::static_pointer_cast<Object>(books_[static_cast<size_t>(i) - 1]));
        }
    }
    if (SameName(name, "Cells") && isGet(kind)) {
        // Looked up at each call, so after another Workbooks.Add the same Cells(r, c) addresses
        // the newer workbook.
        const WorkbookPtr& book = activeBook();
        return Variant(std::static_pointer_cast<Object>(cellOf(book, book->activeSheet(), args, "Application")));
    }
    if (SameName(name, "Range") && isGet(kind)) return Variant(std::static_pointer_cast<Object>(rangeOf(args)));
    if (SameName(name, "Visible") && kind == CallKind::Put && args.size() == 1) {
        setVisible(args[0].toBool());
        return {};
    }
    unknownMember("Application", name, kind);
}

}  // namespace

// The service manager must come first, since it creates the desktop, through which documents are
// loaded. No document is opened until Workbooks.Add is called.
Variant CreateExcelApplication() {
    auto office = std::make_shared<Office>();
    office->serviceManager = CreateOleObject("com.sun.star.ServiceManager");
    office->desktop = office->serviceManager.call("createInstance", {Variant("com.sun.star.frame.Desktop")});
    return Variant(std::make_shared<Application>(office));
}

Variant CalcDocumentOf(const Variant& workbook) {
    // Works only on a workbook made by this code; any other object fails the cast and raises. The
    // document returned is the live one, so it has to be read before an application that was never
    // shown is released.
    auto* book = dynamic_cast<Workbook*>(workbook.object().get());
    if (!book) throw AutomationError("Excel.Application: not a workbook");
    return book->document();
}

}  // namespace telvar::office

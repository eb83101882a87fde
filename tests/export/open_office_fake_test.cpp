// The wrapper's exact office calls, checked on a recording stand-in for the
// office.

#include "export/uOpenOffice.h"
#include "fake_office.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace telvar;
using namespace telvar::text;

using telvar::office::Variant;
using telvar_test::Show;
using Log = std::vector<std::string>;

namespace {

// The service manager cannot be created, as with no office.
const char* const kNoOffice = "create com.sun.star.ServiceManager";

// Sets or clears the headless variable for one scope and puts the earlier state back at its end.
// Objects may nest, as a test's own inside the fixture's, because they are undone in reverse
// order.
class HeadlessSetting {
public:
    explicit HeadlessSetting(bool headless) {
        const char* v = std::getenv("TELVAR_OFFICE_HEADLESS");
        // Tells a variable that was unset from one that was set to an empty text; the two are
        // restored differently.
        had_ = v != nullptr;
        // Copied before the environment is changed, since the pointer from getenv may not survive
        // a setenv or unsetenv.
        if (had_) old_ = v;
        if (headless)
            setenv("TELVAR_OFFICE_HEADLESS", "1", 1);
        else
            unsetenv("TELVAR_OFFICE_HEADLESS");
    }
    ~HeadlessSetting() {
        if (had_)
            setenv("TELVAR_OFFICE_HEADLESS", old_.c_str(), 1);
        else
            unsetenv("TELVAR_OFFICE_HEADLESS");
    }

private:
    bool had_;
    // Meaningful only when had_ is true.
    std::string old_;
};

class OpenOfficeFake : public ::testing::Test {
protected:
    // A connected wrapper holding a new document; the log starts empty.
    void OpenNewDocument() {
        // The assertion after this leaves only this helper, not the test that called it; the test
        // then goes on and fails at its own checks.
        oo.Connect(true);
        ASSERT_TRUE(oo.IsConnected());
        oo.OpenDocument(Cp1251View(""), {}, 2);
        // Throws away the calls made by connecting and loading, so that a test compares just its
        // own.
        office.take();
    }

    // Clears the variable even if the surrounding environment sets it; otherwise each load would
    // carry an extra Hidden property and the expected logs would not match.
    HeadlessSetting visible{false};
    telvar_test::FakeOffice office;
    TOpenOffice oo;
};

// ---- connection

TEST_F(OpenOfficeFake, NewObjectIsNotConnectedAndHoldsNothing) {
    // Building the wrapper must not touch the office: the empty log shows that contact waits for
    // Connect.
    EXPECT_FALSE(oo.IsConnected());
    EXPECT_TRUE(oo.Desktop.isEmpty());
    EXPECT_TRUE(oo.Document.isEmpty());
    EXPECT_TRUE(office.log.empty());
}

TEST_F(OpenOfficeFake, ConnectCreatesTheDesktopAndReleasesTheServiceManager) {
    oo.Connect(true);
    EXPECT_EQ(office.take(), (Log{"create com.sun.star.ServiceManager",
                                  "manager#1.CreateInstance(\"com.sun.star.frame.Desktop\")"}));
    EXPECT_TRUE(oo.IsConnected());
    EXPECT_EQ(Show(oo.Desktop), "desktop");
    // The manager serves only to create the desktop. A reference kept by the wrapper would show up
    // here as a live label.
    EXPECT_FALSE(office.alive("manager#"));
    EXPECT_TRUE(oo.Document.isEmpty());
}

// On a wrapper that was not connected, disconnecting is a plain no-op and must not start an
// office.
TEST_F(OpenOfficeFake, ConnectFalseCreatesNoObject) {
    oo.Connect(false);
    EXPECT_TRUE(office.log.empty());
    EXPECT_EQ(office.managersCreated, 0);
    EXPECT_FALSE(oo.IsConnected());
}

// Covers both points where connecting can break: no manager at all, and a manager that cannot
// create the desktop. Connect reports neither by exception, so callers have to ask IsConnected.
TEST_F(OpenOfficeFake, ConnectSwallowsEveryFailure) {
    for (const char* failOn : {kNoOffice, "manager#1.CreateInstance"}) {
        telvar_test::FakeOffice local;
        local.failOn = failOn;
        TOpenOffice o;
        EXPECT_NO_THROW(o.Connect(true));
        EXPECT_FALSE(o.IsConnected());
        EXPECT_TRUE(o.Desktop.isEmpty());
    }
}

// After this a document can be held without a connection, so a filled Document is no proof that
// the office is reachable.
TEST_F(OpenOfficeFake, FailedReconnectEmptiesDesktopAndKeepsTheDocument) {
    OpenNewDocument();
    office.failOn = kNoOffice;
    oo.Connect(true);
    EXPECT_FALSE(oo.IsConnected());
    EXPECT_TRUE(oo.Desktop.isEmpty());
    EXPECT_EQ(Show(oo.Document), "doc1");
}

// An empty value, a null and an object value with no object inside all count as unconnected; only
// a real object counts as connected.
TEST_F(OpenOfficeFake, IsConnectedLooksAtDesktopOnly) {
    struct Case {
        Variant desktop;
        bool connected;
    } cases[] = {
        {Variant(), false},
        {Variant::null(), false},
        {Variant(telvar::office::ObjectPtr()), false},
        {office.make("desktop"), true},
    };
    for (const Case& c : cases) {
        oo.Desktop = c.desktop;
        EXPECT_EQ(oo.IsConnected(), c.connected) << Show(c.desktop);
    }
    // The reverse case: a document on its own must not make the wrapper look connected.
    oo.Desktop = Variant();
    oo.Document = office.make("doc");
    EXPECT_FALSE(oo.IsConnected());
}

// ---- documents

TEST_F(OpenOfficeFake, NewSpreadsheetIsLoadedWithNoProperties) {
    oo.Connect(true);
    office.take();
    oo.OpenDocument(Cp1251View(""), {}, 2);
    // The trailing 0 and [] are the search flags and the load properties. The array is passed even
    // when it has nothing in it.
    EXPECT_EQ(office.take(), (Log{"desktop.LoadComponentFromURL(\"private:factory/scalc\", \"_blank\", 0, [])"}));
    EXPECT_EQ(Show(oo.Document), "doc1");
}

TEST_F(OpenOfficeFake, HeadlessOfficeLoadsHidden) {
    // Overrides the fixture's setting and has to come before the document is opened. It ends
    // first, giving the fixture's state back.
    HeadlessSetting headless(true);
    oo.Connect(true);
    office.take();
    oo.OpenDocument(Cp1251View(""), {}, 2);
    // Connect has already released its manager, so a second one is created just to make the
    // property struct, and it is released again afterwards.
    EXPECT_EQ(office.take(), (Log{
                                 "create com.sun.star.ServiceManager",
                                 "manager#2.Bridge_GetStruct(\"com.sun.star.beans.PropertyValue\")",
                                 "PropertyValue#1.Name = \"Hidden\"",
                                 "PropertyValue#1.Value = true",
                                 "desktop.LoadComponentFromURL(\"private:factory/scalc\", \"_blank\", 0, [PropertyValue#1])",
                             }));
    EXPECT_FALSE(office.alive("manager#"));
}

TEST_F(OpenOfficeFake, NamedFileIsLoadedFromItsUrlWithTheOptions) {
    oo.Connect(true);
    office.take();
    // The name is Windows-1251 bytes and the URL must be percent-encoded UTF-8: \xce is the letter
    // О, which becomes %D0%9E, \xb8 is ё, which becomes %D1%91, and the space becomes %20. The
    // slashes stay.
    oo.OpenDocument(Cp1251View("/tmp/\xce\xf2\xf7\xb8\xf2 1.ods"), ooReadOnly | ooAsTemplate, 0);
    const Log log = office.take();
    // One manager serves both options: 1 creation, 3 calls per option (struct, Name, Value) and
    // the load make 1 + 2 * 3 + 1 = 8.
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[2], "PropertyValue#1.Name = \"ReadOnly\"");
    EXPECT_EQ(log[5], "PropertyValue#2.Name = \"AsTemplate\"");
    EXPECT_EQ(log[7], "desktop.LoadComponentFromURL(\"file:///tmp/%D0%9E%D1%82%D1%87%D1%91%D1%82%201.ods\", "
                      "\"_blank\", 0, [PropertyValue#1, PropertyValue#2])");

    // A name that is already a file URL goes through unchanged; encoding it again would spoil it.
    oo.OpenDocument(Cp1251View("file:///srv/a.ods"), {}, 2);
    EXPECT_EQ(office.take(), (Log{"desktop.LoadComponentFromURL(\"file:///srv/a.ods\", \"_blank\", 0, [])"}));
}

TEST_F(OpenOfficeFake, NewDocumentOfAnotherKindIsRefused) {
    oo.Connect(true);
    office.take();
    // A wrong kind is the caller's mistake, so it has its own exception type and is caught before
    // any call reaches the office.
    EXPECT_THROW(oo.OpenDocument(Cp1251View(""), {}, 1), std::invalid_argument);
    EXPECT_TRUE(office.log.empty());
    EXPECT_TRUE(oo.Document.isEmpty());
}

// The desktop is still empty, so the load has nothing to be called on. The failure is the same
// type as for a broken office call.
TEST_F(OpenOfficeFake, OpenDocumentBeforeConnectFails) {
    EXPECT_THROW(oo.OpenDocument(Cp1251View(""), {}, 2), telvar::office::AutomationError);
    EXPECT_TRUE(oo.Document.isEmpty());
}

// The helpers may be reset only once the new document has been loaded. Resetting first would leave
// the caller with neither document after a failure.
TEST_F(OpenOfficeFake, FailedLoadKeepsTheDocumentAndTheHelpers) {
    OpenNewDocument();
    TOOCell& cell = oo.GetSheets().GetSheet(0).GetCell(1, 1);
    office.failOn = "desktop.LoadComponentFromURL";
    EXPECT_THROW(oo.OpenDocument(Cp1251View(""), {}, 2), telvar::office::AutomationError);
    EXPECT_EQ(Show(oo.Document), "doc1");
    EXPECT_EQ(Show(cell.Cell), "doc1.sheet0.B2");
}

// The helper objects themselves stay in place and only their contents go, so references a caller
// took from the first document remain valid but empty.
TEST_F(OpenOfficeFake, NewDocumentStartsEveryHelperAfresh) {
    OpenNewDocument();
    TOOSheets& sheets = oo.GetSheets();
    TOOSheet& sheet = sheets.GetSheet(0);
    TOOCell& cell = sheet.GetCell(2, 5);
    TOORange& range = sheet.GetRange(0, 0, 1, 1);
    TOOBorders& borders = range.GetBorders();
    TOOPageStyles& styles = oo.GetPageStyles();
    TOOPageStyle& style = styles.GetStyle(0);
    TOOTextCursor& cursor = style.GetCursor(ohfRightHeaderCenter);

    oo.OpenDocument(Cp1251View(""), {}, 2);
    // Lists the object fields of the whole chain, because a single one left filled would keep the
    // first document alive and send later calls to it.
    for (const Variant* v : {&sheets.Document, &sheet.Sheet, &sheet.Document, &cell.Cell, &cell.Sheet,
                             &cell.Document, &range.Range, &range.Sheet, &range.Document, &borders.Range,
                             &styles.Document, &style.Document, &style.Style, &style.Content,
                             &cursor.Document, &cursor.Cursor})
        EXPECT_TRUE(v->isEmpty()) << Show(*v);
    // With the part still set, the first cursor of the new document would begin by writing the old
    // header content back.
    EXPECT_EQ(style.CurrentPart, ohfNone);
    EXPECT_FALSE(office.alive("doc1"));  // nothing of the first document is held

    office.take();
    TOOCell& again = oo.GetSheets().GetSheet(0).GetCell(2, 5);
    EXPECT_EQ(&again, &cell);
    // The same column and row as before, yet Changed is true, because the helper had lost the cell
    // it could compare with.
    EXPECT_TRUE(again.Changed);
    TOOTextCursor& c2 = oo.GetPageStyles().GetStyle(0).GetCursor(ohfRightHeaderCenter);
    EXPECT_EQ(&c2, &cursor);
    for (const std::string& line : office.take()) EXPECT_EQ(line.find("doc1"), std::string::npos) << line;
}

// Disconnecting only drops references: the log stays empty, so the office is not asked to close
// the document.
TEST_F(OpenOfficeFake, DisconnectLetsGoOfTheOffice) {
    OpenNewDocument();
    oo.GetSheets().GetSheet(0).GetCell(0, 0);
    office.take();
    oo.Connect(false);
    EXPECT_FALSE(oo.IsConnected());
    EXPECT_TRUE(oo.Document.isEmpty());
    EXPECT_TRUE(office.take().empty());
    EXPECT_FALSE(office.alive("doc1"));
    EXPECT_FALSE(office.alive("desktop"));
}

// ---- chain

TEST_F(OpenOfficeFake, AccessorsReturnTheOneHelperOfEachKind) {
    // A helper is shared and moved, not created per call. A caller that keeps a reference sees it
    // change with the next accessor of that kind, and two cells cannot be worked on side by side
    // through this chain.
    OpenNewDocument();
    TOOSheets& sheets = oo.GetSheets();
    EXPECT_EQ(&sheets, &oo.GetSheets());
    TOOSheet& s0 = sheets.GetSheet(0);
    EXPECT_EQ(&s0, &sheets.GetSheet(1));
    // s0 was fetched for sheet 0 but moved when GetSheet(1) was called in the line above.
    EXPECT_EQ(Show(s0.Sheet), "doc1.sheet1");
    TOOCell& a = s0.GetCell(0, 0);
    TOOCell& b = s0.GetCell(5, 5);
    EXPECT_EQ(&a, &b);
    // Both references now stand at column 5, row 5, which is F6; the A1 that a first named is gone
    // from the helper.
    EXPECT_EQ(Show(a.Cell), "doc1.sheet1.F6");
    TOORange& r = s0.GetRange(0, 0, 0, 0);
    EXPECT_EQ(&r, &s0.GetRange(0, 0, 25, 10));
    EXPECT_EQ(Show(r.Range), "doc1.sheet1.A1:Z11");
    EXPECT_EQ(&r.GetBorders(), &r.GetBorders());
    TOOPageStyles& styles = oo.GetPageStyles();
    EXPECT_EQ(&styles, &oo.GetPageStyles());
    TOOPageStyle& st = styles.GetStyle(0);
    EXPECT_EQ(&st, &styles.GetStyle(1));
    EXPECT_EQ(&st.GetCursor(ohfLeftHeaderLeft), &st.GetCursor(ohfRightFooterRight));
}

// The children carry the sheet and document they came from, which they need for their own office
// calls and for letting go later.
TEST_F(OpenOfficeFake, ChainHandsTheDocumentDown) {
    OpenNewDocument();
    TOOSheet& sheet = oo.GetSheets().GetSheet(0);
    EXPECT_EQ(Show(sheet.Document), "doc1");
    TOOCell& cell = sheet.GetCell(0, 0);
    EXPECT_EQ(Show(cell.Sheet), "doc1.sheet0");
    EXPECT_EQ(Show(cell.Document), "doc1");
    TOORange& range = sheet.GetRange(0, 0, 1, 1);
    EXPECT_EQ(Show(range.Sheet), "doc1.sheet0");
    EXPECT_EQ(Show(range.Document), "doc1");
    EXPECT_EQ(Show(range.GetBorders().Range), "doc1.sheet0.A1:B2");
    // GetSheet takes 2 calls, the first GetCell 6 and GetRange 1, nine in all.
    EXPECT_EQ(office.take().size(), 2u + 6 + 1);  // GetSheets and GetBorders call nothing
}

// Walking the chain does not fail by itself; the error comes where the empty document would first
// be called. The log stays empty since no object was there to receive the call.
TEST_F(OpenOfficeFake, BeforeAnyDocumentTheChainFailsAtItsFirstOfficeCall) {
    TOOSheets& sheets = oo.GetSheets();
    EXPECT_TRUE(sheets.Document.isEmpty());
    EXPECT_THROW(sheets.GetSheet(0), telvar::office::AutomationError);
    EXPECT_THROW(sheets.Activate(0), telvar::office::AutomationError);
    EXPECT_THROW(oo.GetPageStyles().GetStyle(0), telvar::office::AutomationError);
    EXPECT_THROW(oo.FreezeAtPosition(0, 2), telvar::office::AutomationError);
    EXPECT_TRUE(office.log.empty());
}

// ---- sheets

TEST_F(OpenOfficeFake, GetSheetMakesTwoCallsAndAsksEveryTime) {
    // Nothing is cached: fetching the same sheet twice costs four calls. Callers in a loop pay
    // this each time they start from GetSheets.
    OpenNewDocument();
    oo.GetSheets().GetSheet(0);
    oo.GetSheets().GetSheet(0);
    EXPECT_EQ(office.take(), (Log{"doc1.GetSheets()", "doc1.sheets.GetByIndex(0)", "doc1.GetSheets()",
                                  "doc1.sheets.GetByIndex(0)"}));
}

// The new sheet replaces the old only after it has been fetched, so a failed index leaves the
// helper usable.
TEST_F(OpenOfficeFake, GetSheetBeyondTheLastKeepsThePreviousSheet) {
    OpenNewDocument();
    TOOSheet& sheet = oo.GetSheets().GetSheet(2);
    EXPECT_THROW(oo.GetSheets().GetSheet(3), telvar::office::AutomationError);
    EXPECT_EQ(Show(sheet.Sheet), "doc1.sheet2");
    EXPECT_FALSE(office.alive("doc1.sheets"));  // the container was released
}

// The sheet to activate is fetched separately and not put into the shared helper, so a caller can
// show one sheet while still filling another.
TEST_F(OpenOfficeFake, ActivateMakesFourCallsAndChangesNoHelper) {
    OpenNewDocument();
    TOOSheet& sheet = oo.GetSheets().GetSheet(0);
    office.take();
    oo.GetSheets().Activate(1);
    EXPECT_EQ(office.take(), (Log{"doc1.GetSheets()", "doc1.sheets.GetByIndex(1)", "doc1.GetCurrentController()",
                                  "doc1.controller.SetActiveSheet(doc1.sheet1)"}));
    EXPECT_EQ(Show(sheet.Sheet), "doc1.sheet0");
    EXPECT_EQ(Show(oo.GetSheets().GetSheet(0).Sheet), "doc1.sheet0");
}

// The first number counts columns and the second rows, so (0, 2) freezes two rows and no column.
// Swapped, it would freeze two columns.
TEST_F(OpenOfficeFake, FreezeAtPositionMakesTwoCallsColumnsFirst) {
    OpenNewDocument();
    oo.FreezeAtPosition(0, 2);
    EXPECT_EQ(office.take(), (Log{"doc1.GetCurrentController()", "doc1.controller.FreezeAtPosition(0, 2)"}));
    EXPECT_FALSE(office.alive("doc1.controller"));
}

// ---- cells

TEST_F(OpenOfficeFake, GetCellMakesSixCallsAtFirstAndElevenOnceItHoldsACell) {
    // A fetch reads the name once and the position twice, once for X and once for Y: 1 + 5 = 6
    // calls. With a cell already held, the old one is read first as well: 5 + 1 + 5 = 11.
    OpenNewDocument();
    TOOSheet& sheet = oo.GetSheets().GetSheet(0);
    office.take();
    sheet.GetCell(2, 5);
    EXPECT_EQ(office.take(), (Log{
                                 "doc1.sheet0.GetCellByPosition(2, 5)",
                                 "doc1.sheet0.C6.AbsoluteName",
                                 "doc1.sheet0.C6.Position",
                                 "doc1.sheet0.C6.Position.X",
                                 "doc1.sheet0.C6.Position",
                                 "doc1.sheet0.C6.Position.Y",
                             }));
    // The five reads of C6 come before D1 is fetched, because the helper has to give up the old
    // cell to hold the new one.
    sheet.GetCell(3, 0);
    EXPECT_EQ(office.take(), (Log{
                                 "doc1.sheet0.C6.AbsoluteName",
                                 "doc1.sheet0.C6.Position",
                                 "doc1.sheet0.C6.Position.X",
                                 "doc1.sheet0.C6.Position",
                                 "doc1.sheet0.C6.Position.Y",
                                 "doc1.sheet0.GetCellByPosition(3, 0)",
                                 "doc1.sheet0.D1.AbsoluteName",
                                 "doc1.sheet0.D1.Position",
                                 "doc1.sheet0.D1.Position.X",
                                 "doc1.sheet0.D1.Position",
                                 "doc1.sheet0.D1.Position.Y",
                             }));
    // Neither the replaced cell nor a position struct may linger after the call.
    EXPECT_FALSE(office.alive("doc1.sheet0.C6"));
    EXPECT_FALSE(office.alive("doc1.sheet0.D1.Position"));
}

TEST_F(OpenOfficeFake, ChangedTellsWhetherAnotherCellWasFetched) {
    struct Step {
        int col, row;
        bool changed;
    } steps[] = {{0, 0, true}, {0, 0, false}, {1, 0, true}, {1, 0, false}, {1, 1, true}, {5, 5, true}};
    // The first fetch has nothing to compare with and counts as a change. After that the flag
    // compares with the cell fetched just before, so repeating (0, 0) gives false and moving to
    // (1, 0) gives true.
    OpenNewDocument();
    for (const Step& s : steps)
        EXPECT_EQ(oo.GetSheets().GetSheet(0).GetCell(s.col, s.row).Changed, s.changed) << s.col << "," << s.row;
}

TEST_F(OpenOfficeFake, SameCellOnAnotherSheetIsAChange) {
    OpenNewDocument();
    oo.GetSheets().GetSheet(0).GetCell(1, 1);
    EXPECT_TRUE(oo.GetSheets().GetSheet(1).GetCell(1, 1).Changed);  // AbsoluteName differs, Position not
}

// The old cell is read before anything is assigned, so an error there leaves cell, sheet and flag
// as they were, although the sheet helper has already moved on to sheet 1.
TEST_F(OpenOfficeFake, FailureReadingTheOldCellLeavesTheHelperAlone) {
    OpenNewDocument();
    TOOCell& cell = oo.GetSheets().GetSheet(0).GetCell(0, 0);
    office.failOn = "doc1.sheet0.A1.Position";
    EXPECT_THROW(oo.GetSheets().GetSheet(1).GetCell(4, 4), telvar::office::AutomationError);
    EXPECT_EQ(Show(cell.Cell), "doc1.sheet0.A1");
    EXPECT_EQ(Show(cell.Sheet), "doc1.sheet0");
    EXPECT_TRUE(cell.Changed);
    // The failing read is the last call, so the new cell was not even requested.
    EXPECT_EQ(office.log.back(), "doc1.sheet0.A1.Position");
}

// Here the error comes after the new cell has been taken over but before the rest follows. The
// helper then holds E5 of sheet 1 together with sheet 0 and the old flag, so its fields must not
// be relied on as a set after an exception.
TEST_F(OpenOfficeFake, FailureReadingTheNewCellKeepsItWithTheOldRest) {
    OpenNewDocument();
    TOOCell& cell = oo.GetSheets().GetSheet(0).GetCell(0, 0);
    // Fetching A1 again turns Changed to false; otherwise the last check could not tell an
    // untouched flag from one newly set to true.
    oo.GetSheets().GetSheet(0).GetCell(0, 0);
    ASSERT_FALSE(cell.Changed);
    office.failOn = "doc1.sheet1.E5.AbsoluteName";
    EXPECT_THROW(oo.GetSheets().GetSheet(1).GetCell(4, 4), telvar::office::AutomationError);
    EXPECT_EQ(Show(cell.Cell), "doc1.sheet1.E5");
    EXPECT_EQ(Show(cell.Sheet), "doc1.sheet0");
    EXPECT_FALSE(cell.Changed);
}

TEST_F(OpenOfficeFake, CellSettersMakeOneCallEachAndLeaveChangedAlone) {
    OpenNewDocument();
    TOOCell& cell = oo.GetSheets().GetSheet(0).GetCell(2, 5);
    office.take();
    cell.SetString(Cp1251View("\xc2\xf1\xe5\xe3\xee \xe7\xe0 \xec\xe5\xf1."));  // "Всего за мес."
    cell.SetFormula(Cp1251View("=SUM(C2:C32)"));
    cell.SetValue(-12.5);
    // An empty text is sent like any other and not skipped, so it can clear a cell.
    cell.SetString(Cp1251View(""));
    EXPECT_EQ(office.take(), (Log{
                                 "doc1.sheet0.C6.SetString(\"Всего за мес.\")",
                                 "doc1.sheet0.C6.SetFormula(\"=SUM(C2:C32)\")",
                                 "doc1.sheet0.C6.SetValue(-12.5d)",
                                 "doc1.sheet0.C6.SetString(\"\")",
                             }));
    EXPECT_TRUE(cell.Changed);
}

// ---- ranges

TEST_F(OpenOfficeFake, GetRangeAndHoriJustify) {
    OpenNewDocument();
    // Column 27 and row 3 are zero-based: 25 is Z, 26 is AA and 27 is AB, so the range ends at
    // AB4.
    TOORange& range = oo.GetSheets().GetSheet(0).GetRange(0, 0, 27, 3);
    range.SetHoriJustify(2);
    const Log log = office.take();
    // The first two entries belong to GetSheet.
    EXPECT_EQ(Log(log.begin() + 2, log.end()),
              (Log{"doc1.sheet0.GetCellRangeByPosition(0, 0, 27, 3)", "doc1.sheet0.A1:AB4.HoriJustify = 2"}));
}

// GetSheet(1) succeeds and moves the sheet helper, but the range helper must keep its range and
// its sheet together as the old pair.
TEST_F(OpenOfficeFake, FailedGetRangeKeepsThePreviousRange) {
    OpenNewDocument();
    TOORange& range = oo.GetSheets().GetSheet(0).GetRange(0, 0, 1, 1);
    office.failOn = "doc1.sheet1.GetCellRangeByPosition";
    EXPECT_THROW(oo.GetSheets().GetSheet(1).GetRange(0, 0, 2, 2), telvar::office::AutomationError);
    EXPECT_EQ(Show(range.Range), "doc1.sheet0.A1:B2");
    EXPECT_EQ(Show(range.Sheet), "doc1.sheet0");
}

// ---- borders

TEST(OOColor, SwapsRedAndBlueAndDropsTheTopByte) {
    // The input has red in its lowest byte, the office wants it in the highest of three. 0x123456
    // has the bytes 12, 34, 56 and becomes 0x563412; 0xFF00000F loses its FF and 0x0F moves up to
    // 0x0F0000, which is 983040.
    struct Case {
        uint32_t in;
        int32_t out;
    } cases[] = {{0, 0},         {255, 16711680},      {65280, 65280},  {16711680, 255},
                 {0xFF00000F, 983040}, {0x00123456, 0x563412}, {0xFFFFFFFF, 0xFFFFFF}};
    for (const Case& c : cases) EXPECT_EQ(OOColor(c.in), c.out) << std::hex << c.in;
}

// The record keeps the colour as given, 255 here. It is converted when a setter fills the office's
// struct, so converting beforehand would swap it twice.
TEST(OOBorderLineRecord, HoldsItsArgumentsInOrder) {
    const TOOBorderLine l = OOBorderLine(255, 1, 2, 3);
    EXPECT_EQ(l.Color, 255u);
    EXPECT_EQ(l.InnerLineWidth, 1);
    EXPECT_EQ(l.OuterLineWidth, 2);
    EXPECT_EQ(l.LineDistance, 3);
}

// Each setter has to write all seven flags, not just its own: the six others go out as false so
// that the other lines of the range are left alone.
TEST_F(OpenOfficeFake, EachBorderSetterAssignsExactlyItsLine) {
    using Setter = void (TOOBorders::*)(const TOOBorderLine&);
    struct Case {
        Setter set;
        const char* member;
        // Index into flags below, so the cases and that list have to keep the same order. The last
        // flag, IsDistanceValid, belongs to no setter and is expected to be false throughout.
        int flag;
    } cases[] = {
        {&TOOBorders::SetLeftLine, "LeftLine", 0},     {&TOOBorders::SetRightLine, "RightLine", 1},
        {&TOOBorders::SetTopLine, "TopLine", 2},       {&TOOBorders::SetBottomLine, "BottomLine", 3},
        {&TOOBorders::SetHorizontalLine, "HorizontalLine", 4}, {&TOOBorders::SetVerticalLine, "VerticalLine", 5},
    };
    const char* flags[] = {"IsLeftLineValid", "IsRightLineValid", "IsTopLineValid", "IsBottomLineValid",
                           "IsHorizontalLineValid", "IsVerticalLineValid", "IsDistanceValid"};
    OpenNewDocument();
    int managers = office.managersCreated;
    for (const Case& c : cases) {
        TOOBorders& borders = oo.GetSheets().GetSheet(0).GetRange(0, 1, 25, 3).GetBorders();
        office.take();
        (borders.*c.set)(OOBorderLine(255, 1, -2, 0));
        const Log log = office.take();
        const std::string n = std::to_string(office.managersCreated);
        // The increment sits inside the assertion, which evaluates its arguments once, so managers
        // goes up by one per case.
        ASSERT_EQ(office.managersCreated, ++managers) << c.member;  // a service manager per call
        // One creation, 2 structs, 4 values of the line, the line itself, 7 flags and the final
        // assignment: 1 + 2 + 4 + 1 + 7 + 1 = 16.
        ASSERT_EQ(log.size(), 16u) << c.member;
        EXPECT_EQ(log[0], "create com.sun.star.ServiceManager");
        EXPECT_EQ(log[1].substr(0, log[1].find('(')), "manager#" + n + ".Bridge_GetStruct");
        EXPECT_TRUE(log[1].ends_with("(\"com.sun.star.table.TableBorder\")"));
        EXPECT_TRUE(log[2].ends_with(".Bridge_GetStruct(\"com.sun.star.table.BorderLine\")"));
        // The labels the stand-in gave the two structs.
        const std::string lineLabel = log[3].substr(0, log[3].find('.'));
        // Entries 3 to 6 fill the line, so entry 7 is the first put on the border struct and shows
        // its label.
        const std::string borderLabel = log[7].substr(0, log[7].find('.'));
        EXPECT_TRUE(lineLabel.starts_with("BorderLine#"));
        EXPECT_TRUE(borderLabel.starts_with("TableBorder#"));
        // The order counts as well: the line is filled before it goes into the border struct, and
        // the range receives the struct only when the flags are complete.
        EXPECT_EQ(Log(log.begin() + 3, log.end()),
                  (Log{
                      lineLabel + ".Color = 16711680",
                      lineLabel + ".InnerLineWidth = 1",
                      lineLabel + ".OuterLineWidth = -2",
                      lineLabel + ".LineDistance = 0",
                      borderLabel + "." + c.member + " = " + lineLabel,
                      borderLabel + "." + flags[0] + " = " + (c.flag == 0 ? "true" : "false"),
                      borderLabel + "." + flags[1] + " = " + (c.flag == 1 ? "true" : "false"),
                      borderLabel + "." + flags[2] + " = " + (c.flag == 2 ? "true" : "false"),
                      borderLabel + "." + flags[3] + " = " + (c.flag == 3 ? "true" : "false"),
                      borderLabel + "." + flags[4] + " = " + (c.flag == 4 ? "true" : "false"),
                      borderLabel + "." + flags[5] + " = " + (c.flag == 5 ? "true" : "false"),
                      borderLabel + "." + flags[6] + " = false",
                      "doc1.sheet0.A2:Z4.TableBorder = " + borderLabel,
                  }))
            << c.member;
        EXPECT_FALSE(office.alive("manager#"));
        office.find("doc1.sheet0.A2:Z4")->properties.clear();  // what the range kept of the struct
        EXPECT_FALSE(office.alive("TableBorder#"));
        EXPECT_FALSE(office.alive("BorderLine#"));
    }
}

// The distance is replaced by 0 when the inner width is 0: (0, 20, 10) sends 0, while (5, 20, 10)
// sends 10. Negative widths and distances pass unchanged, as -1 with -7 shows.
TEST_F(OpenOfficeFake, BorderLineValuesReachTheStruct) {
    struct Case {
        TOOBorderLine line;
        Log puts;  // Color, InnerLineWidth, OuterLineWidth, LineDistance
    } cases[] = {
        // A single line carries no distance: the office would drop the line.
        {OOBorderLine(0, 0, 20, 10), {"0", "0", "20", "0"}},
        {OOBorderLine(0xFF00000F, 5, 20, 10), {"983040", "5", "20", "10"}},
        {OOBorderLine(65280, -1, 0, -7), {"65280", "-1", "0", "-7"}},
    };
    OpenNewDocument();
    for (const Case& c : cases) {
        TOOBorders& borders = oo.GetSheets().GetSheet(0).GetRange(0, 0, 0, 0).GetBorders();
        office.take();
        borders.SetBottomLine(c.line);
        const Log log = office.take();
        ASSERT_EQ(log.size(), 16u);
        Log values;
        // Entries 3 to 6 are the four puts on the line struct; the text after " = " is the value
        // sent.
        for (int i = 3; i < 7; ++i) values.push_back(log[i].substr(log[i].find(" = ") + 3));
        EXPECT_EQ(values, c.puts) << log[3];
    }
}

TEST_F(OpenOfficeFake, FailedBorderStepAssignsNothingAndReleasesEverything) {
    OpenNewDocument();
    // Breaks the work at three depths: making a struct, filling the line, filling the border. The
    // manager case must stay first, because Connect used manager#1 and the first setter call
    // therefore gets manager#2; in a later round the number would not match.
    for (const char* failing : {"manager#2.Bridge_GetStruct", "BorderLine#", "TableBorder#"}) {
        TOOBorders& borders = oo.GetSheets().GetSheet(0).GetRange(0, 0, 1, 1).GetBorders();
        office.take();
        office.failOn = failing;
        EXPECT_THROW(borders.SetTopLine(OOBorderLine(0, 0, 20, 10)), telvar::office::AutomationError) << failing;
        office.failOn.clear();
        // The space before the equals sign singles out the assignment to the range; the struct's
        // own label reads TableBorder# and doesn't match.
        for (const std::string& line : office.take())
            EXPECT_EQ(line.find("TableBorder ="), std::string::npos) << failing;
        EXPECT_FALSE(office.alive("manager#"));
        EXPECT_FALSE(office.alive("TableBorder#"));
        EXPECT_FALSE(office.alive("BorderLine#"));
    }
    office.failOn = kNoOffice;
    EXPECT_THROW(oo.GetSheets().GetSheet(0).GetRange(0, 0, 1, 1).GetBorders().SetLeftLine(OOBorderLine(0, 0, 20, 10)),
                 telvar::office::AutomationError);
}

// ---- page styles and header text

TEST_F(OpenOfficeFake, TheReportsHeaderStepsWriteEveryChangeBackAtOnce) {
    OpenNewDocument();
    TOOPageStyle& style = oo.GetPageStyles().GetStyle(0);
    style.SetHeaderIsOn(true);
    EXPECT_EQ(office.take(), (Log{"doc1.StyleFamilies", "doc1.families.GetByName(\"PageStyles\")",
                                  "doc1.PageStyles.GetByIndex(0)", "doc1.style0.HeaderIsOn = true"}));

    // Walks the chain from the top for each step and so pays the three style calls each time, but
    // it must find the same cursor and content as the step before.
    auto cursor = [&]() -> TOOTextCursor& {
        return oo.GetPageStyles().GetStyle(0).GetCursor(ohfRightHeaderCenter);
    };
    const std::string getStyle[] = {"doc1.StyleFamilies", "doc1.families.GetByName(\"PageStyles\")",
                                    "doc1.PageStyles.GetByIndex(0)"};
    const std::string content = "doc1.style0.RightPageHeaderContent";
    // The content object is handed back to the style under the property it was read from; this is
    // how an edited text takes effect in the page style.
    const std::string writeBack = "doc1.style0.SetPropertyValue(\"RightPageHeaderContent\", " + content + ")";

    cursor().SetString(Cp1251View("Page "));
    Log log = office.take();
    // Three calls for the style, three to reach the cursor (content, text, cursor), the text
    // itself and the write-back.
    ASSERT_EQ(log.size(), 8u);
    const std::string cur = log[6].substr(0, log[6].find('.'));  // the cursor's label
    EXPECT_EQ(log, (Log{getStyle[0], getStyle[1], getStyle[2], content, content + ".GetCenterText()",
                        content + ".CenterText.CreateTextCursor()", cur + ".SetString(\"Page \")", writeBack}));

    // Moving the cursor changes no text, so there is no write-back. The part is the one already
    // selected, so the content isn't read again either.
    cursor().CollapseToEnd();
    EXPECT_EQ(office.take(), (Log{getStyle[0], getStyle[1], getStyle[2], cur + ".CollapseToEnd()"}));

    cursor().InsertPageNumber();
    log = office.take();
    // After the three style calls come creating the field, two questions about NumberingType,
    // setting it, fetching the text, the insertion and the write-back: 3 + 7 = 10.
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[3], "doc1.CreateInstance(\"com.sun.star.text.TextField.PageNumber\")");
    const std::string number = log[4].substr(0, log[4].find(".PropertySetInfo"));
    EXPECT_TRUE(number.starts_with("doc1.PageNumber#"));
    EXPECT_EQ(Log(log.begin() + 4, log.end()),
              (Log{number + ".PropertySetInfo", number + ".info.HasPropertyByName(\"NumberingType\")",
                   number + ".SetPropertyValue(\"NumberingType\", 4)", cur + ".GetText()",
                   content + ".CenterText.InsertTextContent(" + cur + ", " + number + ", false)", writeBack}));
    EXPECT_EQ(Log(log.begin(), log.begin() + 3), Log(std::begin(getStyle), std::end(getStyle)));
    EXPECT_FALSE(office.alive("doc1.PageNumber#"));

    cursor().SetString(Cp1251View(" of "));
    cursor().CollapseToEnd();
    cursor().InsertPageCount();
    cursor().SetString(Cp1251View(". "));
    cursor().CollapseToEnd();
    log = office.take();
    int writeBacks = 0, contentReads = 0;
    for (const std::string& line : log) {
        writeBacks += line == writeBack;
        contentReads += line == content;
    }
    // Two SetString calls and one field insertion change the text; the two CollapseToEnd calls add
    // nothing.
    EXPECT_EQ(writeBacks, 3);
    // The content read for the first step is used throughout. Reading it anew between steps would
    // also replace the cursor and lose its place.
    EXPECT_EQ(contentReads, 0);
    EXPECT_NE(std::find(log.begin(), log.end(), "doc1.CreateInstance(\"com.sun.star.text.TextField.PageCount\")"),
              log.end());
    EXPECT_EQ(log.back(), cur + ".CollapseToEnd()");
}

TEST_F(OpenOfficeFake, OhfNoneIsRefusedAndChangesNothing) {
    OpenNewDocument();
    TOOPageStyle& style = oo.GetPageStyles().GetStyle(0);
    TOOTextCursor& cursor = style.GetCursor(ohfLeftFooterCenter);
    // Labels are noted beforehand, because a refused request must leave the selected part, its
    // content and its cursor as they were, not merely avoid calling the office.
    const std::string content = Show(style.Content), cur = Show(cursor.Cursor);
    office.take();
    try {
        style.GetCursor(ohfNone);
        // Reached only if GetCursor returns; it ends the test at once.
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cursor type \"ohfNone\" only for internal use.");
    }
    EXPECT_TRUE(office.log.empty());
    EXPECT_EQ(style.CurrentPart, ohfLeftFooterCenter);
    EXPECT_EQ(Show(style.Content), content);
    EXPECT_EQ(Show(cursor.Cursor), cur);
}

// Selecting the current part again returns early. Creating a new cursor instead would lose the
// place where the next piece of header text belongs.
TEST_F(OpenOfficeFake, SelectedPartAgainMakesNoCallAndKeepsTheCursor) {
    OpenNewDocument();
    TOOPageStyle& style = oo.GetPageStyles().GetStyle(0);
    TOOTextCursor& cursor = style.GetCursor(ohfRightHeaderCenter);
    const std::string cur = Show(cursor.Cursor);
    office.take();
    EXPECT_EQ(&style.GetCursor(ohfRightHeaderCenter), &cursor);
    EXPECT_TRUE(office.log.empty());
    EXPECT_EQ(Show(cursor.Cursor), cur);
    EXPECT_EQ(Show(cursor.Document), "doc1");
}

// Four content groups with three texts each. Left and right occur twice with different meanings:
// the first names the page, the last the place within the header or footer.
TEST_F(OpenOfficeFake, EachPartReadsItsGroupAndText) {
    struct Case {
        TOOHeaderFooterPart part;
        const char* group;
        const char* text;
    } cases[] = {
        {ohfLeftHeaderLeft, "LeftPageHeaderContent", "LeftText"},
        {ohfLeftHeaderCenter, "LeftPageHeaderContent", "CenterText"},
        {ohfLeftHeaderRight, "LeftPageHeaderContent", "RightText"},
        {ohfRightHeaderLeft, "RightPageHeaderContent", "LeftText"},
        {ohfRightHeaderCenter, "RightPageHeaderContent", "CenterText"},
        {ohfRightHeaderRight, "RightPageHeaderContent", "RightText"},
        {ohfLeftFooterLeft, "LeftPageFooterContent", "LeftText"},
        {ohfLeftFooterCenter, "LeftPageFooterContent", "CenterText"},
        {ohfLeftFooterRight, "LeftPageFooterContent", "RightText"},
        {ohfRightFooterLeft, "RightPageFooterContent", "LeftText"},
        {ohfRightFooterCenter, "RightPageFooterContent", "CenterText"},
        {ohfRightFooterRight, "RightPageFooterContent", "RightText"},
    };
    OpenNewDocument();
    TOOPageStyle& style = oo.GetPageStyles().GetStyle(0);
    office.take();
    std::string previous;  // the group selected before
    for (const Case& c : cases) {
        style.GetCursor(c.part);
        Log log = office.take();
        Log expected;
        // Nothing is selected at the start, so the first case has no write-back and takes three
        // calls. Later ones take four, even within one group: moving from the left to the centre
        // text of the same header writes it back and reads it again.
        if (!previous.empty())
            expected.push_back("doc1.style0.SetPropertyValue(\"" + previous + "\", doc1.style0." + previous + ")");
        const std::string content = std::string("doc1.style0.") + c.group;
        expected.push_back(content);
        expected.push_back(content + ".Get" + c.text + "()");
        expected.push_back(content + "." + c.text + ".CreateTextCursor()");
        EXPECT_EQ(log, expected) << int(c.part);
        EXPECT_EQ(style.CurrentPart, c.part);
        previous = c.group;
    }
}

TEST_F(OpenOfficeFake, SwitchingPartsWritesTheOldGroupBack) {
    OpenNewDocument();
    oo.GetPageStyles().GetStyle(0).GetCursor(ohfRightHeaderCenter).SetString(Cp1251View("x"));
    office.take();
    TOOTextCursor& cursor = oo.GetPageStyles().GetStyle(0).GetCursor(ohfLeftFooterRight);
    Log log = office.take();
    // Drops the three style calls. The old group has to be written before the new one is read,
    // while the style still knows which name its content belongs to.
    EXPECT_EQ(Log(log.begin() + 3, log.end()),
              (Log{"doc1.style0.SetPropertyValue(\"RightPageHeaderContent\", doc1.style0.RightPageHeaderContent)",
                   "doc1.style0.LeftPageFooterContent", "doc1.style0.LeftPageFooterContent.GetRightText()",
                   "doc1.style0.LeftPageFooterContent.RightText.CreateTextCursor()"}));
    cursor.CollapseToEnd();
    cursor.SetString(Cp1251View("y"));
    log = office.take();
    // A change after the switch goes back under the footer's name, so the write-back follows the
    // selected part and not the part the cursor helper first served.
    EXPECT_EQ(log.back(), "doc1.style0.SetPropertyValue(\"LeftPageFooterContent\", doc1.style0.LeftPageFooterContent)");
}

// The footer content has already been read when its text fails. Content and CurrentPart must still
// change together or not at all; otherwise footer content could later be written under the
// header's name.
TEST_F(OpenOfficeFake, FailedPartSwitchKeepsContentWithItsPart) {
    OpenNewDocument();
    TOOPageStyle& style = oo.GetPageStyles().GetStyle(0);
    TOOTextCursor& cursor = style.GetCursor(ohfRightHeaderCenter);
    office.failOn = "doc1.style0.LeftPageFooterContent.GetRightText";
    EXPECT_THROW(style.GetCursor(ohfLeftFooterRight), telvar::office::AutomationError);
    office.failOn.clear();
    EXPECT_EQ(style.CurrentPart, ohfRightHeaderCenter);
    EXPECT_EQ(Show(style.Content), "doc1.style0.RightPageHeaderContent");
    // The cursor does not survive the failed switch, so a part has to be selected successfully
    // before text is written again.
    EXPECT_TRUE(cursor.Cursor.isEmpty());
    // A later switch writes the header's own content back under its own name.
    office.take();
    style.GetCursor(ohfLeftHeaderLeft);
    // Called on the style directly, without the chain, so the write-back is the first entry.
    EXPECT_EQ(office.take().front(),
              "doc1.style0.SetPropertyValue(\"RightPageHeaderContent\", doc1.style0.RightPageHeaderContent)");
}

// Opening the second document must forget the first one's header content; otherwise selecting a
// part would write it into the new document's page style.
TEST_F(OpenOfficeFake, FirstCursorOfADocumentWritesNothingBack) {
    OpenNewDocument();
    oo.GetPageStyles().GetStyle(0).GetCursor(ohfRightHeaderCenter).SetString(Cp1251View("first"));
    oo.OpenDocument(Cp1251View(""), {}, 2);
    office.take();
    oo.GetPageStyles().GetStyle(0).GetCursor(ohfLeftHeaderLeft);
    for (const std::string& line : office.take()) EXPECT_EQ(line.find("SetPropertyValue"), std::string::npos) << line;
}

TEST_F(OpenOfficeFake, HeaderOffAndStyleLookupFailure) {
    OpenNewDocument();
    TOOPageStyle& style = oo.GetPageStyles().GetStyle(0);
    style.SetHeaderIsOn(false);
    EXPECT_EQ(office.log.back(), "doc1.style0.HeaderIsOn = false");
    style.GetCursor(ohfRightHeaderCenter);
    office.failOn = "doc1.PageStyles.GetByIndex";
    EXPECT_THROW(oo.GetPageStyles().GetStyle(7), telvar::office::AutomationError);
    // The new style is taken over only after a successful lookup, so the helper keeps style 0 with
    // its selected part, and the containers fetched on the way are released.
    EXPECT_EQ(Show(style.Style), "doc1.style0");
    EXPECT_EQ(style.CurrentPart, ohfRightHeaderCenter);
    EXPECT_FALSE(office.alive("doc1.families"));
}

TEST_F(OpenOfficeFake, FieldWithoutNumberingTypeIsInsertedAsItIs) {
    office.fieldsHaveNumberingType = false;
    OpenNewDocument();
    TOOTextCursor& cursor = oo.GetPageStyles().GetStyle(0).GetCursor(ohfRightHeaderCenter);
    office.take();
    cursor.InsertPageCount();
    const Log log = office.take();
    // Four calls fewer than the ten of a numbered field reached through the chain: the three style
    // calls are not made here and NumberingType is not set, since the field says it has none.
    ASSERT_EQ(log.size(), 6u);
    const std::string count = log[1].substr(0, log[1].find(".PropertySetInfo"));
    const std::string cur = Show(cursor.Cursor);
    EXPECT_EQ(log, (Log{"doc1.CreateInstance(\"com.sun.star.text.TextField.PageCount\")", count + ".PropertySetInfo",
                        count + ".info.HasPropertyByName(\"NumberingType\")", cur + ".GetText()",
                        "doc1.style0.RightPageHeaderContent.CenterText.InsertTextContent(" + cur + ", " + count + ", false)",
                        "doc1.style0.SetPropertyValue(\"RightPageHeaderContent\", doc1.style0.RightPageHeaderContent)"}));
}

// OnChange may fire only after the text has really changed, because the style answers it by
// writing its content back.
TEST_F(OpenOfficeFake, FailedFieldInsertReleasesTheFieldAndNotifiesNothing) {
    OpenNewDocument();
    TOOTextCursor& cursor = oo.GetPageStyles().GetStyle(0).GetCursor(ohfRightHeaderCenter);
    int notified = 0;
    // Kept so that it can be put back at the end. The replacement refers to a local counter, while
    // the cursor belongs to the fixture and outlives the test body.
    auto writeBack = cursor.OnChange;
    cursor.OnChange = [&](TOOTextCursor& sender) {
        EXPECT_EQ(&sender, &cursor);
        ++notified;
    };
    office.failOn = "doc1.style0.RightPageHeaderContent.CenterText.InsertTextContent";
    EXPECT_THROW(cursor.InsertPageCount(), telvar::office::AutomationError);
    EXPECT_FALSE(office.alive("doc1.PageCount#"));
    EXPECT_EQ(notified, 0);
    office.failOn.clear();
    cursor.InsertPageCount();
    cursor.SetString(Cp1251View("x"));
    cursor.CollapseToEnd();
    // The successful insertion and SetString count one each. The failed insertion and
    // CollapseToEnd count nothing.
    EXPECT_EQ(notified, 2);
    cursor.OnChange = writeBack;
}

}  // namespace

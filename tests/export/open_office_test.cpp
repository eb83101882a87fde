// The wrapper against a real headless office: every result is read back from
// the document through the late-bound layer.

#include "export/uOpenOffice.h"
#include "office_environment.h"

#include "platform/text/cp1251.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <vector>

using namespace telvar;
using namespace telvar::text;

using telvar::office::Variant;

namespace {

// The same text in two encodings. The tests hand the wrapper the CP1251 bytes and compare what the
// office returns with the UTF-8 form, so a round trip also proves the conversion.
const char kTotalCp1251[] = "\xc2\xf1\xe5\xe3\xee \xe7\xe0 \xec\xe5\xf1.";  // "Всего за мес."
const char kTotalUtf8[] = "Всего за мес.";

// Reads start from the document itself, not from the wrapper's GetSheets chain, so a wrong cell
// picked by the wrapper cannot hide itself in the check.
Variant Sheet(const Variant& document, int index) { return document.call("GetSheets").call("GetByIndex", {index}); }
Variant Cell(const Variant& document, const char* name) {
    return Sheet(document, 0).call("GetCellRangeByName", {name});
}

// Gives each test its own wrapper with one document already open. Every document opened through
// Open is also kept in a list, because the wrapper's Document moves on to the newest one while
// TearDown has to close them all.
class OpenOfficeReal : public ::testing::Test {
protected:
    void SetUp() override {
        oo.Connect(true);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may take a
        // connected office and an open document for granted. TearDown still runs.
        ASSERT_TRUE(oo.IsConnected());
        Open();
    }
    void TearDown() override {
        for (const Variant& d : documents) {
            // Some tests close a document themselves, and a second Close may throw. Catching
            // inside the loop lets the remaining documents still be closed.
            try {
                d.call("Close", {true});
            } catch (const std::exception&) {
                // closed already
            }
        }
    }
    void Open() {
        oo.OpenDocument(Cp1251View(""), {}, 2);
        ASSERT_TRUE(oo.Document.isObject());
        // Keeps a handle of its own, since the next OpenDocument replaces oo.Document.
        documents.push_back(oo.Document);
    }
    // Column comes first, then row, both counted from 0: (2, 5) is C6. The whole chain is walked
    // again on each call, always on the first sheet.
    TOOCell& CellAt(int col, int row) { return oo.GetSheets().GetSheet(0).GetCell(col, row); }
    // Left, top, right, bottom, counted from 0 and with both ends included: (1, 1, 3, 2) is B2:D3.
    TOORange& RangeAt(int l, int t, int r, int b) { return oo.GetSheets().GetSheet(0).GetRange(l, t, r, b); }

    TOpenOffice oo;
    std::vector<Variant> documents;
};

TEST_F(OpenOfficeReal, NewDocumentIsAnEmptySpreadsheet) {
    EXPECT_TRUE(oo.Document.call("SupportsService", {"com.sun.star.sheet.SpreadsheetDocument"}).toBool());
    EXPECT_GE(oo.Document.call("GetSheets").call("GetCount").toInt(), 1);
    EXPECT_EQ(Cell(oo.Document, "A1").call("GetString").toString(), "");
    EXPECT_TRUE(oo.Document.call("GetCurrentController").isObject());
}

TEST_F(OpenOfficeReal, CellChainWritesIntoTheCellsItsCoordinatesName) {
    CellAt(2, 5).SetString(Cp1251View(kTotalCp1251));
    CellAt(0, 0).SetValue(-12.25);
    CellAt(1, 0).SetFormula(Cp1251View("=A1*2"));
    CellAt(3, 1).SetString(Cp1251View("=SUM(A1:A2)"));  // a text stays text
    CellAt(25, 10).SetValue(1e300);

    EXPECT_EQ(Cell(oo.Document, "C6").call("GetString").toString(), kTotalUtf8);
    // Exact comparison is sound here: -12.25 and its double -24.5 have exact binary forms, and
    // 1e300 below is the same double that was written.
    EXPECT_EQ(Cell(oo.Document, "A1").call("GetValue").toDouble(), -12.25);
    EXPECT_EQ(Cell(oo.Document, "B1").call("GetFormula").toString(), "=A1*2");
    EXPECT_EQ(Cell(oo.Document, "B1").call("GetValue").toDouble(), -24.5);
    EXPECT_EQ(Cell(oo.Document, "D2").call("GetString").toString(), "=SUM(A1:A2)");
    EXPECT_EQ(Cell(oo.Document, "D2").call("GetFormula").toString(), "=SUM(A1:A2)");  // no formula: its text
    EXPECT_EQ(Cell(oo.Document, "Z11").call("GetValue").toDouble(), 1e300);
    // C5 and B6 are the neighbours of C6 one row up and one column left. Text in either would mean
    // that a coordinate was shifted by one.
    EXPECT_EQ(Cell(oo.Document, "C5").call("GetString").toString(), "");
    EXPECT_EQ(Cell(oo.Document, "B6").call("GetString").toString(), "");
}

TEST_F(OpenOfficeReal, ChangedComparesTheCellsFetched) {
    struct Step {
        // The order of the steps matters, since each expectation depends on the fetch before it.
        // The first (0, 0) counts as changed because no cell was held yet, the second does not,
        // and moving to (1, 0) does again.
        int col, row;
        bool changed;
    } steps[] = {{0, 0, true}, {0, 0, false}, {1, 0, true}, {2, 5, true}, {2, 5, false}};
    for (const Step& s : steps) EXPECT_EQ(CellAt(s.col, s.row).Changed, s.changed) << s.col << "," << s.row;
    // The held cell must really be the one named: column 2 is C and row 5 is the sixth row.
    EXPECT_EQ(CellAt(2, 5).Cell.get("AbsoluteName").toString(), "$Sheet1.$C$6");
}

TEST_F(OpenOfficeReal, RangeChainCoversTheCellsItsBoundsName) {
    struct Case {
        int l, t, r, b;
        // The last case passes the end of the alphabet: column 25 is Z, 26 is AA and 27 is AB. A
        // range of one cell is named without a colon.
        const char* name;
    } cases[] = {{0, 0, 0, 0, "$Sheet1.$A$1"}, {0, 0, 25, 10, "$Sheet1.$A$1:$Z$11"}, {0, 0, 27, 3, "$Sheet1.$A$1:$AB$4"}};
    for (const Case& c : cases) {
        const Variant address = RangeAt(c.l, c.t, c.r, c.b).Range.get("RangeAddress");
        EXPECT_EQ(address.get("StartColumn").toInt(), c.l);
        EXPECT_EQ(address.get("StartRow").toInt(), c.t);
        EXPECT_EQ(address.get("EndColumn").toInt(), c.r);
        EXPECT_EQ(address.get("EndRow").toInt(), c.b);
        EXPECT_EQ(RangeAt(c.l, c.t, c.r, c.b).Range.get("AbsoluteName").toString(), c.name);
    }
}

TEST_F(OpenOfficeReal, HoriJustifyCentresEveryCellOfTheRange) {
    // Covers B2:D3. The value 2 is CENTER in the office's CellHoriJustify, and 0, expected outside
    // the range, is STANDARD.
    RangeAt(1, 1, 3, 2).SetHoriJustify(2);
    for (const char* name : {"B2", "D2", "C3", "D3"})
        EXPECT_EQ(Cell(oo.Document, name).get("HoriJustify").toInt(), 2) << name;
    // One cell diagonally before the range, one just right of it and one just below it, to catch
    // bounds that reach too far.
    for (const char* name : {"A1", "E2", "B4"})
        EXPECT_EQ(Cell(oo.Document, name).get("HoriJustify").toInt(), 0) << name;
}

TEST_F(OpenOfficeReal, EachBorderSetterSetsExactlyItsLine) {
    using Setter = void (TOOBorders::*)(const TOOBorderLine&);
    // Index i pairs a property name with its setter in the next array, so both arrays must keep
    // the same order.
    const char* members[] = {"LeftLine", "RightLine", "TopLine", "BottomLine", "HorizontalLine", "VerticalLine"};
    const Setter setters[] = {&TOOBorders::SetLeftLine,   &TOOBorders::SetRightLine,
                              &TOOBorders::SetTopLine,    &TOOBorders::SetBottomLine,
                              &TOOBorders::SetHorizontalLine, &TOOBorders::SetVerticalLine};
    for (int i = 0; i < 6; ++i) {
        // Blocks start at rows 1, 6, 11 and so on up to 26. Each takes three rows and leaves two
        // empty ones, so neighbouring blocks share no edge and a line set in one cannot show up in
        // another.
        const int top = 1 + 5 * i;  // a 3 x 3 block of its own
        (RangeAt(1, top, 3, top + 2).GetBorders().*setters[i])(OOBorderLine(0x00FF8040, 0, 35, 0));
        const Variant border = RangeAt(1, top, 3, top + 2).Range.get("TableBorder");
        for (int j = 0; j < 6; ++j) {
            const Variant line = border.get(members[j]);
            if (j == i) {
                // The wrapper takes the colour as 0x00BBGGRR and the office holds 0xRRGGBB. For
                // 0x00FF8040, blue is FF, green 80 and red 40, which gives 0x4080FF.
                EXPECT_EQ(line.get("Color").toInt(), 0x4080FF) << members[i];
                EXPECT_EQ(line.get("OuterLineWidth").toInt(), 35) << members[i];
                EXPECT_EQ(line.get("InnerLineWidth").toInt(), 0) << members[i];
                EXPECT_EQ(line.get("LineDistance").toInt(), 0) << members[i];
            } else {
                // The five other lines must stay without width, which shows that a setter does not
                // spill over into its neighbours.
                EXPECT_EQ(line.get("OuterLineWidth").toInt(), 0) << members[i] << " set " << members[j];
            }
        }
    }
}

TEST_F(OpenOfficeReal, TheReportsBorderGridBoxesEveryCell) {
    // The borders are fetched anew for each step and one line is set at a time, so the grid comes
    // out whole only if each setter leaves the earlier lines in place.
    for (int step = 0; step < 6; ++step) {
        TOOBorders& b = RangeAt(0, 1, 3, 3).GetBorders();
        const TOOBorderLine line = OOBorderLine(0, 0, 20, 10);
        switch (step) {
        case 0: b.SetVerticalLine(line); break;
        case 1: b.SetHorizontalLine(line); break;
        case 2: b.SetLeftLine(line); break;
        case 3: b.SetRightLine(line); break;
        case 4: b.SetTopLine(line); break;
        case 5: b.SetBottomLine(line); break;
        }
    }
    // The range is A2:D4. A2 and D4 are opposite corners and B3 lies inside, so B3 gets its edges
    // from the horizontal and vertical lines alone, while the corners need the outer ones too.
    for (const char* name : {"A2", "B3", "D4"})
        for (const char* edge : {"LeftBorder", "RightBorder", "TopBorder", "BottomBorder"}) {
            const Variant line = Cell(oo.Document, name).get(edge);
            EXPECT_GT(line.get("OuterLineWidth").toInt(), 0) << name << " " << edge;
            EXPECT_EQ(line.get("Color").toInt(), 0) << name << " " << edge;
        }
    // A1 and E2 touch the grid with their bottom and left edges, so their far edges are the ones
    // that must have stayed bare.
    EXPECT_EQ(Cell(oo.Document, "A1").get("TopBorder").get("OuterLineWidth").toInt(), 0);
    EXPECT_EQ(Cell(oo.Document, "E2").get("RightBorder").get("OuterLineWidth").toInt(), 0);
}

TEST_F(OpenOfficeReal, FreezeAtPositionKeepsTheTopTwoRows) {
    // A hidden view has no size, and a view without size cannot be split:
    // give it one (nothing is shown).
    const Variant frame = oo.Document.call("GetCurrentController").call("GetFrame");
    // The last argument says which of the four numbers apply: 15 is 1 + 2 + 4 + 8, that is x, y,
    // width and height.
    frame.call("GetContainerWindow").call("SetPosSize", {0, 0, 1000, 800, 15});
    frame.call("GetComponentWindow").call("SetPosSize", {0, 0, 1000, 800, 15});
    oo.GetSheets().Activate(0);
    // Column 0 freezes no columns and row 2 keeps rows 1 and 2 in view, as the split positions
    // read back below confirm.
    oo.FreezeAtPosition(0, 2);
    const Variant controller = oo.Document.call("GetCurrentController");
    EXPECT_TRUE(controller.call("HasFrozenPanes").toBool());
    EXPECT_EQ(controller.call("GetSplitRow").toInt(), 2);
    EXPECT_EQ(controller.call("GetSplitColumn").toInt(), 0);
}

TEST_F(OpenOfficeReal, ActivateSelectsTheSheetAndGetSheetStillFetchesByIndex) {
    // Position 1 puts the new sheet behind Sheet1, so index 0 still means the old sheet and index
    // 1 the new one.
    oo.Document.call("GetSheets").call("InsertNewByName", {"Second", int32_t{1}});
    oo.GetSheets().Activate(1);
    EXPECT_EQ(oo.Document.call("GetCurrentController").call("GetActiveSheet").call("GetName").toString(), "Second");
    EXPECT_EQ(oo.GetSheets().GetSheet(0).Sheet.call("GetName").toString(), "Sheet1");
}

TEST_F(OpenOfficeReal, SheetBeyondTheLastRaisesAndKeepsThePreviousSheet) {
    // The reference is taken before the failing call, to see what the helper holds afterwards.
    // Valid indexes end at count - 1, so count is the first one out of range.
    TOOSheet& sheet = oo.GetSheets().GetSheet(0);
    const int count = oo.Document.call("GetSheets").call("GetCount").toInt();
    EXPECT_THROW(oo.GetSheets().GetSheet(count), telvar::office::AutomationError);
    EXPECT_EQ(sheet.Sheet.call("GetName").toString(), "Sheet1");
}

TEST_F(OpenOfficeReal, TheReportsHeaderSteps) {
    TOOPageStyle& style = oo.GetPageStyles().GetStyle(0);
    style.SetHeaderIsOn(true);
    // Every step walks the chain from the page styles again, so the text comes out in order only
    // if the same cursor, with its position, is handed back each time.
    auto cursor = [&]() -> TOOTextCursor& {
        return oo.GetPageStyles().GetStyle(0).GetCursor(ohfRightHeaderCenter);
    };
    cursor().SetString(Cp1251View("Page "));
    // After SetString the cursor spans the text just written. Without collapsing it to the end,
    // the next insertion would replace that text instead of following it.
    cursor().CollapseToEnd();
    cursor().InsertPageNumber();
    cursor().SetString(Cp1251View(" of "));
    cursor().CollapseToEnd();
    cursor().InsertPageCount();
    cursor().SetString(Cp1251View(". "));
    cursor().CollapseToEnd();

    // Read back from the style itself, as the document holds it.
    const Variant pageStyle = oo.Document.get("StyleFamilies").call("GetByName", {"PageStyles"}).call("GetByIndex", {0});
    EXPECT_TRUE(pageStyle.get("HeaderIsOn").toBool());
    const Variant content = pageStyle.get("RightPageHeaderContent");  // the text lives as long as its content
    const Variant text = content.call("GetCenterText");

    // Its portions, in order: text, a page number field, text, a page count field, text.
    std::vector<std::string> portions;
    // A text is enumerated in two levels: first its paragraphs, then the portions of each
    // paragraph.
    const Variant paragraphs = text.call("CreateEnumeration");
    while (paragraphs.call("HasMoreElements").toBool()) {
        const Variant parts = paragraphs.call("NextElement").call("CreateEnumeration");
        while (parts.call("HasMoreElements").toBool()) {
            const Variant portion = parts.call("NextElement");
            const std::string type = portion.get("TextPortionType").toString();
            if (type == "TextField") {
                const Variant field = portion.get("TextField");
                // A field is told by the service it supports, not by the text it shows, since a
                // page number and a page count can both read as the same digit.
                if (field.call("SupportsService", {"com.sun.star.text.TextField.PageNumber"}).toBool())
                    portions.push_back("<page number>");
                else if (field.call("SupportsService", {"com.sun.star.text.TextField.PageCount"}).toBool())
                    portions.push_back("<page count>");
                else
                    portions.push_back("<other field>");
            } else {
                portions.push_back(portion.call("GetString").toString());
            }
        }
    }
    EXPECT_EQ(portions, (std::vector<std::string>{"Page ", "<page number>", " of ", "<page count>", ". "}));
    const std::string shown = text.call("GetString").toString();  // the fields as the office shows them
    // Only the fixed ends are compared, because the numbers between them are whatever the office
    // shows for the fields.
    EXPECT_TRUE(shown.starts_with("Page ") && shown.ends_with(". ")) << shown;
}

TEST_F(OpenOfficeReal, SecondDocumentStartsTheHelpersAfresh) {
    // Holds on to the first document, since Open puts the second one in oo.Document and both are
    // read at the end.
    const Variant first = oo.Document;
    CellAt(0, 0).SetString(Cp1251View("one"));
    oo.GetPageStyles().GetStyle(0).GetCursor(ohfRightHeaderCenter).SetString(Cp1251View("first header"));
    Open();
    ASSERT_FALSE(oo.Document == first);
    TOOCell& cell = CellAt(0, 0);
    EXPECT_TRUE(cell.Changed);  // same address, but no cell held from before
    // If the wrapper still held the first document's cell, "two" would overwrite "one" there. The
    // final checks read both documents to rule that out, and do the same for the header cursor.
    cell.SetString(Cp1251View("two"));
    TOOTextCursor& cursor = oo.GetPageStyles().GetStyle(0).GetCursor(ohfRightHeaderCenter);
    cursor.SetString(Cp1251View("second header"));
    EXPECT_EQ(Cell(first, "A1").call("GetString").toString(), "one");
    EXPECT_EQ(Cell(oo.Document, "A1").call("GetString").toString(), "two");
    auto header = [](const Variant& doc) {
        return doc.get("StyleFamilies").call("GetByName", {"PageStyles"}).call("GetByIndex", {0})
            .get("RightPageHeaderContent").call("GetCenterText").call("GetString").toString();
    };
    EXPECT_EQ(header(first), "first header");
    EXPECT_EQ(header(oo.Document), "second header");
}

TEST_F(OpenOfficeReal, SecondDocumentAfterTheUserClosedTheFirst) {
    CellAt(0, 0).SetString(Cp1251View("one"));
    // Closes the document behind the wrapper's back, so its helpers still refer to a dead document
    // when the next one is opened. The closed handle also stays in the list for TearDown.
    oo.Document.call("Close", {true});
    Open();
    CellAt(0, 0).SetString(Cp1251View("two"));
    EXPECT_EQ(Cell(oo.Document, "A1").call("GetString").toString(), "two");
}

TEST_F(OpenOfficeReal, NamedFileIsLoadedIntoItsOwnDocument) {
    CellAt(1, 1).SetString(Cp1251View(kTotalCp1251));
    // The process id in the folder name keeps test runs going on at the same time out of each
    // other's files.
    const QString folder = QDir::temp().filePath(QStringLiteral("telvar-open-office-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/\u041e\u0442\u0447\u0451\u0442 1.ods");  // "Отчёт 1.ods"
    // The office wants a URL rather than a path. Full encoding turns the Cyrillic letters and the
    // space into percent sequences, leaving plain ASCII.
    oo.Document.call("StoreToURL", {QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString(),
                                    Variant(std::make_shared<telvar::office::VariantArray>(1, 0))});
    // The wrapper takes the path in CP1251. All letters of this name, ё included, exist there, so
    // the conversion loses nothing.
    oo.OpenDocument(QStringToCp1251(path), ooReadOnly, 0);
    documents.push_back(oo.Document);
    EXPECT_EQ(Cell(oo.Document, "B2").call("GetString").toString(), kTotalUtf8);
    EXPECT_TRUE(oo.Document.call("IsReadonly").toBool());
    EXPECT_TRUE(CellAt(0, 0).Changed);
    QDir(folder).removeRecursively();
}

// The office out of reach: the pipe names no office and soffice cannot be started.
TEST(OpenOfficeUnreachable, ConnectIsQuietAndIsConnectedFalse) {
    // Connected while the office can still be reached. The scope object below takes it away until
    // the end of the test, so the order of these declarations matters.
    TOpenOffice connected;
    connected.Connect(true);
    ASSERT_TRUE(connected.IsConnected());
    telvar_test::NoOfficeScope noOffice;
    TOpenOffice fresh;
    // A failed connection is reported through IsConnected alone, so callers have to ask it after
    // Connect and must not wait for an exception.
    EXPECT_NO_THROW(fresh.Connect(true));
    EXPECT_FALSE(fresh.IsConnected());
    EXPECT_NO_THROW(connected.Connect(true));
    // A new service manager cannot be had; a held desktop is not asked.
    EXPECT_FALSE(connected.IsConnected());
}

}  // namespace

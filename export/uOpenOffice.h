#pragma once
// The OpenOffice wrapper: a chain of small helper objects over late-bound
// automation values. TOpenOffice owns the sheets and page style helpers, and
// each helper owns the helpers below it (one of each kind per holder, for the
// holder's whole life). An accessor copies into its helper the values that
// helper needs and returns that same helper by reference, so a result is
// good only until the next call of the same accessor (or the next
// OpenDocument). Callers start every chain at TOpenOffice.
//
// Every member name below is sent to the office as written; the office
// matches names without regard to case. Texts come in as Windows-1251.
//
// The automation values and flags are public fields, as the reports' code
// and the tests read them; only the accessors and operations write them.

#include "platform/office/automation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class TOOBorders;
class TOOCell;
class TOOPageStyle;
class TOOPageStyles;
class TOORange;
class TOOSheet;
class TOOSheets;
class TOOTextCursor;

// One line of a table border; Color is in Windows order (red in the low byte).
struct TOOBorderLine {
    uint32_t Color = 0;
    int32_t InnerLineWidth = 0;
    int32_t OuterLineWidth = 0;
    int32_t LineDistance = 0;
};

TOOBorderLine OOBorderLine(uint32_t Color, int32_t InnerLineWidth, int32_t OuterLineWidth, int32_t LineDistance);

// The office wants blue in the low byte; the top byte is dropped.
int32_t OOColor(uint32_t windowsColor);

// The twelve header and footer texts of a page style; ohfNone is the page
// style's own "nothing selected".
enum TOOHeaderFooterPart : uint8_t {
    ohfNone,
    ohfLeftHeaderLeft,
    ohfLeftHeaderCenter,
    ohfLeftHeaderRight,
    ohfRightHeaderLeft,
    ohfRightHeaderCenter,
    ohfRightHeaderRight,
    ohfLeftFooterLeft,
    ohfLeftFooterCenter,
    ohfLeftFooterRight,
    ohfRightFooterLeft,
    ohfRightFooterCenter,
    ohfRightFooterRight,
};

// Options of TOpenOffice::OpenDocument: each one sets the load property of
// the same name to True. At most eight options fit the set.
enum TOOOpenOption : uint8_t {
    ooHidden = 1u << 0,
    ooReadOnly = 1u << 1,
    ooAsTemplate = 1u << 2,
};
using TOOOpenOptions = uint8_t;  // a set of TOOOpenOption bits

// The kind of a new document that OpenDocument creates when no file is named.
inline constexpr int ooSpreadsheet = 2;

class TOOBorders {
public:
    TOOBorders() = default;
    TOOBorders(const TOOBorders&) = delete;
    TOOBorders& operator=(const TOOBorders&) = delete;

    // Each setter assigns one line of Range's TableBorder, built afresh.
    void SetLeftLine(const TOOBorderLine& Line);
    void SetRightLine(const TOOBorderLine& Line);
    void SetTopLine(const TOOBorderLine& Line);
    void SetBottomLine(const TOOBorderLine& Line);
    void SetHorizontalLine(const TOOBorderLine& Line);
    void SetVerticalLine(const TOOBorderLine& Line);

    telvar::office::Variant Range;

private:
    friend class TOORange;
    void Reset();
    void SetLine(int which, const TOOBorderLine& Line);
};

class TOOCell {
public:
    TOOCell() = default;
    TOOCell(const TOOCell&) = delete;
    TOOCell& operator=(const TOOCell&) = delete;

    void SetString(telvar::text::Cp1251View Text);
    void SetFormula(telvar::text::Cp1251View Formula);
    void SetValue(double Number);

    telvar::office::Variant Cell;
    bool Changed = false;  // the latest GetCell fetched another cell than the one held before
    telvar::office::Variant Document;
    telvar::office::Variant Sheet;

private:
    friend class TOOSheet;
    void Reset();
};

class TOORange {
public:
    TOORange();
    ~TOORange();
    TOORange(const TOORange&) = delete;
    TOORange& operator=(const TOORange&) = delete;

    void SetHoriJustify(uint8_t Justify);
    TOOBorders& GetBorders();

    telvar::office::Variant Range;
    telvar::office::Variant Document;
    telvar::office::Variant Sheet;

private:
    friend class TOOSheet;
    void Reset();
    const std::unique_ptr<TOOBorders> OOBorders;
};

class TOOSheet {
public:
    TOOSheet();
    ~TOOSheet();
    TOOSheet(const TOOSheet&) = delete;
    TOOSheet& operator=(const TOOSheet&) = delete;

    TOOCell& GetCell(int32_t Col, int32_t Row);
    TOORange& GetRange(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);

    telvar::office::Variant Sheet;
    telvar::office::Variant Document;

private:
    friend class TOOSheets;
    void Reset();
    const std::unique_ptr<TOOCell> OOCell;
    const std::unique_ptr<TOORange> OORange;
};

class TOOSheets {
public:
    TOOSheets();
    ~TOOSheets();
    TOOSheets(const TOOSheets&) = delete;
    TOOSheets& operator=(const TOOSheets&) = delete;

    TOOSheet& GetSheet(int32_t Index);
    void Activate(int32_t Index);

    telvar::office::Variant Document;

private:
    friend class TOpenOffice;
    void Reset();
    const std::unique_ptr<TOOSheet> OOSheet;
};

class TOOTextCursor {
public:
    TOOTextCursor() = default;
    TOOTextCursor(const TOOTextCursor&) = delete;
    TOOTextCursor& operator=(const TOOTextCursor&) = delete;

    void SetString(telvar::text::Cp1251View Text);
    void CollapseToEnd();
    void InsertPageNumber();
    void InsertPageCount();

    telvar::office::Variant Document;
    telvar::office::Variant Cursor;
    // Told after every change of text made through the cursor.
    std::function<void(TOOTextCursor& Sender)> OnChange;

private:
    friend class TOOPageStyle;
    void Reset();
    void InsertField(std::string_view service);
    void Notify();
};

class TOOPageStyle {
public:
    TOOPageStyle();
    ~TOOPageStyle();
    TOOPageStyle(const TOOPageStyle&) = delete;
    TOOPageStyle& operator=(const TOOPageStyle&) = delete;

    void SetHeaderIsOn(bool Value);
    // Selects Part and places the cursor helper in its text; the part already
    // selected keeps its cursor. ohfNone raises.
    TOOTextCursor& GetCursor(TOOHeaderFooterPart Part);

    telvar::office::Variant Document;
    telvar::office::Variant Style;
    TOOHeaderFooterPart CurrentPart = ohfNone;
    telvar::office::Variant Content;  // the content of CurrentPart's group

private:
    friend class TOOPageStyles;
    void Reset();
    void WriteBack();
    const std::unique_ptr<TOOTextCursor> OOTextCursor;
};

class TOOPageStyles {
public:
    TOOPageStyles();
    ~TOOPageStyles();
    TOOPageStyles(const TOOPageStyles&) = delete;
    TOOPageStyles& operator=(const TOOPageStyles&) = delete;

    TOOPageStyle& GetStyle(int32_t Index);

    telvar::office::Variant Document;

private:
    friend class TOpenOffice;
    void Reset();
    const std::unique_ptr<TOOPageStyle> OOPageStyle;
};

class TOpenOffice {
public:
    TOpenOffice();
    virtual ~TOpenOffice();
    TOpenOffice(const TOpenOffice&) = delete;
    TOpenOffice& operator=(const TOpenOffice&) = delete;

    // True: reach the office's desktop, swallowing every error (IsConnected
    // tells the outcome). False: Disconnect.
    void Connect(bool Enable);
    bool IsConnected() const;
    // Lets go of the desktop and of the document, and starts the helpers afresh.
    virtual void Disconnect();
    // An empty FileName opens a new document of the kind DocumentKind names
    // (only ooSpreadsheet); otherwise loads that file (a path or a URL) and
    // DocumentKind is not used. Options set the load properties of their
    // names; a headless office always loads hidden. Once it is open, Document
    // holds it and every helper starts afresh.
    virtual void OpenDocument(telvar::text::Cp1251View FileName, TOOOpenOptions Options, int DocumentKind);
    void FreezeAtPosition(int32_t FreezeCols, int32_t FreezeRows);

    TOOSheets& GetSheets();
    TOOPageStyles& GetPageStyles();

    telvar::office::Variant Desktop;
    telvar::office::Variant Document;

private:
    void ResetHelpers();
    const std::unique_ptr<TOOSheets> OOSheets;
    const std::unique_ptr<TOOPageStyles> OOPageStyles;
};

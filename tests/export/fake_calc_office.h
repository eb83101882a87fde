#pragma once
// A recording stand-in for the office's service manager, plugged in through
// telvar::office::SetClassFactory. It answers every member the wrapper may call
// (any other member gives a fresh generic object, so the wrapper's own way of
// opening a document does not matter) and keeps what the reports leave in
// each document: cell contents, range justifications and border lines, the
// frozen rows, the header steps. Every call is counted by member name.

#include "platform/office/automation.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fake_calc {

struct CellContent {
    enum Kind { Value, String, Formula } kind;
    double value = 0;
    std::string text;  // UTF-8
};

struct Box {
    int left, top, right, bottom;
    friend bool operator==(const Box&, const Box&) = default;
    friend auto operator<=>(const Box&, const Box&) = default;
};

struct BorderStep {
    Box box;
    std::string line;  // "LeftLine", "VerticalLine" ...: the one marked valid
    int color, inner, outer, distance;
    int validFlags;    // how many Is...Valid flags were True
    int flagsWritten;  // how many Is...Valid flags were written
};

struct Document {
    int activeSheet = -1;
    std::map<std::pair<int, int>, CellContent> cells;  // (col, row) of sheet 0
    std::vector<std::pair<std::pair<int, int>, CellContent>> writes;  // in order
    std::vector<std::pair<Box, int>> justify;
    std::vector<BorderStep> borders;
    std::vector<std::pair<int, int>> freezes;
    bool headerOn = false;
    std::vector<std::string> headerSteps;  // "SetString Page ", "CollapseToEnd", "PageNumber" ...
};

class Office {
public:
    Office();
    ~Office();  // leaves no office reachable

    // When set, creating the service manager fails as with no office.
    bool unreachable = false;

    std::vector<Document> documents;
    // Calls by member name, lower case.
    std::map<std::string, int> calls;
    int totalCalls() const;
    int count(const std::string& member) const;

    // Internal.
    telvar::office::Variant answer(const std::string& kind, std::vector<int>& ids, std::map<std::string, telvar::office::Variant>& props,
                               const std::string& member, telvar::office::CallKind how, std::span<const telvar::office::Variant> args);

private:
    telvar::office::Variant make(std::string kind, std::vector<int> ids = {});
};

}  // namespace fake_calc

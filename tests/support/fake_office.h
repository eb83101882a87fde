#pragma once
// The office's service manager and the objects the wrapper reaches from it,
// as fakes: while alive, "com.sun.star.ServiceManager" creates a new manager
// ("manager#1", "manager#2" ...). It leads to
//
//   desktop                           LoadComponentFromURL gives doc1, doc2 ...
//   doc1.sheets, doc1.sheet0          sheets 0 to sheetCount - 1
//   doc1.sheet0.C6, ...C6.Position    AbsoluteName "$Sheet1.$C$6", X and Y
//   doc1.sheet0.A1:B2                 a cell range
//   doc1.controller
//   doc1.families, doc1.PageStyles, doc1.style0,
//   doc1.style0.RightPageHeaderContent, ....CenterText, cursor#7
//   doc1.PageNumber#8, ...#8.info     a text field and its property set info
//   PropertyValue#2, TableBorder#3    structs of Bridge_GetStruct
//
// (numbers after # count every struct, field and cursor made). Members the
// wrapper does not use raise on the manager, the containers, the sheets, the
// header contents and the positions, and answer nothing elsewhere; indexes
// and positions must be 32-bit integers.

#include "fake_automation.h"

namespace telvar_test {

class FakeOffice : public Fakes {
public:
    FakeOffice();

    int managersCreated = 0;
    int sheetCount = 3;
    // Whether the text fields a document makes have the NumberingType property.
    bool fieldsHaveNumberingType = true;

private:
    int documents_ = 0;
    int counter_ = 0;
    std::string numbered(const std::string& name) { return name + "#" + std::to_string(++counter_); }
    telvar::office::Variant manager();
    telvar::office::Variant document();
    telvar::office::Variant sheet(const std::string& doc, int index);
    telvar::office::Variant cell(const std::string& sheet, int sheetIndex, int col, int row);
    telvar::office::Variant field(const std::string& doc, const std::string& service);
    telvar::office::Variant pageStyle(const std::string& doc, int index);
    telvar::office::Variant content(const std::string& style, const std::string& group);
    telvar::office::Variant text(const std::string& path);
};

}  // namespace telvar_test

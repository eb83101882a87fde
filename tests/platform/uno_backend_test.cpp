// The UNO backend against a real headless office (started by the test main).

#include "office_environment.h"
#include "platform/office/automation.h"
#include "platform/office/office_process.h"
#include "platform/office/uno_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

using namespace telvar;
using namespace telvar::text;


using telvar::office::AutomationError;
using telvar::office::CreateOleObject;
using telvar::office::Variant;
using telvar::office::VariantArray;

namespace {

// Gives each test a new spreadsheet in the running office. The members are reached one through the
// other: the service manager creates the desktop, the desktop loads the document, and the document
// yields its first sheet. Tests start from `sheet` for cells and from `manager` for structs and
// services.
class UnoBackend : public ::testing::Test {
protected:
    void SetUp() override {
        manager = CreateOleObject("com.sun.star.ServiceManager");
        desktop = manager.call("CreateInstance", {"com.sun.star.frame.Desktop"});
        // This URL makes a new, empty Calc document and opens no file; "_blank" asks for a frame
        // of its own, so documents of different tests do not replace each other.
        document = desktop.call("loadComponentFromURL",
                                {"private:factory/scalc", "_blank", 0, telvar_test::HiddenLoadArguments(manager)});
        sheet = document.call("GetSheets").call("GetByIndex", {0});
    }
    void TearDown() override {
        // TearDown runs even when SetUp threw, and then `document` may still be empty. The
        // argument true hands the closing over to whoever objects to it, where the document would
        // otherwise stay open.
        if (document.isObject()) document.call("Close", {true});
    }
    Variant manager, desktop, document, sheet;
};

TEST_F(UnoBackend, CellChainReachesTheAddressedCell) {
    // The column comes first and both indexes start at 0, so {2, 5} is column C, row 6.
    Variant cell = sheet.call("GetCellByPosition", {2, 5});
    EXPECT_EQ(cell.get("AbsoluteName").toString(), "$Sheet1.$C$6");
}

TEST_F(UnoBackend, NamesMatchWithoutRegardToCase) {
    // The office itself spells it getSheets; the other three differ in case alone and have to
    // reach the same member.
    for (const char* name : {"getSheets", "GetSheets", "GETSHEETS", "getsheets"}) {
        SCOPED_TRACE(name);
        // As a method and as a get, the way automation clients read it.
        EXPECT_TRUE(document.call(name).isObject());
        EXPECT_TRUE(document.get(name).isObject());
    }
    Variant cell = sheet.call("getcellbyposition", {0, 0});
    EXPECT_EQ(cell.get("absolutename").toString(), "$Sheet1.$A$1");
    EXPECT_EQ(cell.get("ABSOLUTENAME").toString(), "$Sheet1.$A$1");
}

TEST_F(UnoBackend, TextAndNumbersRoundTrip) {
    Variant cell = sheet.call("GetCellByPosition", {1, 1});
    const std::string cyrillic = "Телесигнал «ТС-1»";
    cell.call("SetString", {cyrillic});
    EXPECT_EQ(cell.call("getString").toString(), cyrillic);
    // Bytes d2 d1 are the Cyrillic letters ТС in Windows-1251. They have to arrive as the same
    // text that the UTF-8 literal below spells.
    cell.call("SetString", {Variant::fromCp1251(Cp1251View("\xd2\xd1-2"))});  // the program's own texts are Windows-1251
    EXPECT_EQ(cell.call("GetString").toString(), "ТС-2");

    cell.call("SetValue", {2.5});
    EXPECT_EQ(cell.call("getValue").toDouble(), 2.5);
    // setValue takes a double, so the integer has to be converted on the way. Both numbers are
    // exact in binary, which allows EXPECT_EQ.
    cell.call("SetValue", {-7});
    EXPECT_EQ(cell.call("GetValue").toDouble(), -7.0);
    // The value read next is the calculated result, so the text was taken as a formula and not
    // stored as a string.
    cell.call("SetFormula", {"=1+2"});
    EXPECT_EQ(cell.call("GetValue").toDouble(), 3.0);
}

TEST_F(UnoBackend, PropertiesPutAndGet) {
    Variant cell = sheet.call("GetCellByPosition", {0, 0});
    cell.put("HoriJustify", 2);  // an enum, set from its number
    // The enum comes back as its number too, so callers need no enum type on either side.
    EXPECT_EQ(cell.get("HoriJustify").toInt(), 2);
    cell.put("String", "abc");
    EXPECT_EQ(cell.get("String").toString(), "abc");
}

TEST_F(UnoBackend, StructPropertyMembersRead) {
    // Position is a UNO struct and not an interface, yet it has to count as an object whose
    // members can be read by name.
    Variant position = sheet.call("GetCellByPosition", {0, 2}).get("Position");
    ASSERT_TRUE(position.isObject());
    EXPECT_EQ(position.get("X").toInt(), 0);
    // Member names of structs ignore case as well. The exact value depends on the row height, so
    // only the sign is checked.
    EXPECT_GT(position.get("y").toInt(), 0);  // two rows down the page, in 1/100 mm
}

TEST_F(UnoBackend, StructsAreValuesThatPutsChangeAndCallsPass) {
    // Bridge_GetStruct creates a struct from its type name, which is then filled member by member
    // and passed on like any other value.
    Variant line = manager.call("Bridge_GetStruct", {"com.sun.star.table.BorderLine"});
    line.put("Color", 0x123456);
    line.put("OuterLineWidth", 35);
    EXPECT_EQ(line.get("color").toInt(), 0x123456);

    Variant range = sheet.call("GetCellRangeByPosition", {1, 1, 3, 4});
    // UNO hands structs over by value, so `border` is a copy. Changes to it reach the sheet only
    // when the whole struct is put back below.
    Variant border = range.get("TableBorder");
    border.put("LeftLine", line);
    // The office applies a line of TableBorder only when its matching flag is set.
    border.put("IsLeftLineValid", true);
    range.put("TableBorder", border);

    // Read through a new range object, so the values come from the sheet and not from the variants
    // held above.
    Variant back = sheet.call("GetCellRangeByPosition", {1, 1, 3, 4}).get("TableBorder").get("LeftLine");
    EXPECT_EQ(back.get("Color").toInt(), 0x123456);
    EXPECT_EQ(back.get("OuterLineWidth").toInt(), 35);
    EXPECT_EQ(border.get("LeftLine").get("Color").toInt(), 0x123456);  // the held value changed
}

TEST_F(UnoBackend, BlockOfTwoThousandCellsInOneCall) {
    const int rows = 200, cols = 10;
    auto data = std::make_shared<VariantArray>(rows, cols);
    // Even columns hold the number r * 10 + c and odd columns the text т with the row number. So
    // row 199 has 1998 in column 8 and т199 in column 9, and the cell at column 3, row 17 reads
    // т17.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            data->at(r, c) = (c % 2) ? Variant("т" + std::to_string(r)) : Variant(r * cols + c);
    // The arguments are left, top, right and bottom, the last two included, hence the minus 1. The
    // office demands a range of exactly the array's size.
    Variant range = sheet.call("GetCellRangeByPosition", {0, 0, cols - 1, rows - 1});
    // Run once before counting, so that one-time work on this object, such as resolving the name,
    // stays out of the measured call.
    range.call("SetDataArray", {Variant(data)});
    const uint64_t before = telvar::office::UnoRoundTrips();
    range.call("SetDataArray", {Variant(data)});  // the whole block is one round trip
    EXPECT_EQ(telvar::office::UnoRoundTrips() - before, 1u);

    Variant back = range.call("GetDataArray");
    // Refers to the array that `back` holds, so `back` has to live as long as `a` is used.
    const VariantArray& a = *back.array();
    ASSERT_EQ(a.rows(), rows);
    ASSERT_EQ(a.cols(), cols);
    EXPECT_EQ(a.at(0, 0).toDouble(), 0.0);
    EXPECT_EQ(a.at(199, 8).toDouble(), 1998.0);
    EXPECT_EQ(a.at(199, 9).toString(), "т199");
    EXPECT_EQ(sheet.call("GetCellByPosition", {3, 17}).call("GetString").toString(), "т17");
}

TEST_F(UnoBackend, CachedCallOnAnObjectCostsOneRoundTrip) {
    Variant cell = sheet.call("GetCellByPosition", {4, 4});
    cell.put("HoriJustify", 1);  // adapter made and name resolved
    // The first SetValue may need extra round trips to resolve its name, so the counter is read
    // only after it.
    cell.call("SetValue", {1});
    uint64_t before = telvar::office::UnoRoundTrips();
    cell.call("SetValue", {2});
    EXPECT_EQ(telvar::office::UnoRoundTrips() - before, 1u);
    // Property puts are measured apart from method calls; the put further up has already done
    // their preparation.
    before = telvar::office::UnoRoundTrips();
    cell.put("HoriJustify", 3);
    EXPECT_EQ(telvar::office::UnoRoundTrips() - before, 1u);
}

TEST_F(UnoBackend, UnknownMemberRaises) {
    try {
        sheet.call("NoSuchMember", {1});
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        // The message repeats the name as the caller spelled it.
        EXPECT_STREQ(e.what(), "Method 'NoSuchMember' not supported by automation object");
    }
    EXPECT_THROW(sheet.get("NoSuchProperty"), AutomationError);
    EXPECT_THROW(manager.call("Bridge_GetStruct", {"com.sun.star.no.Such"}), AutomationError);
}

TEST_F(UnoBackend, OfficeErrorsBecomeAutomationErrors) {
    // Beyond the sheet: the office raises a bare IndexOutOfBoundsException.
    try {
        sheet.call("GetCellByPosition", {2000000, 0});
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        // With no message text from the office, the exception's type name is all there is to
        // report.
        EXPECT_STREQ(e.what(), "com.sun.star.lang.IndexOutOfBoundsException");
    }
    try {
        desktop.call("loadComponentFromURL", {"file:///nonexistent/x.ods", "_blank", 0, telvar_test::HiddenLoadArguments(manager)});
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        // Here the office supplies a text, and it comes through word for word.
        EXPECT_STREQ(e.what(), "Unsupported URL <file:///nonexistent/x.ods>: \"type detection failed\"");
    }
    // getCellByPosition takes two arguments; a missing one is an error and is not filled in with a
    // default.
    EXPECT_THROW(sheet.call("GetCellByPosition", {1}), AutomationError);  // argument count
}

TEST_F(UnoBackend, NullReferenceIsNoObject) {
    // An empty cell has no annotation anchor... use a plain null: the document's parent.
    Variant none = manager.call("CreateInstance", {"com.sun.star.no.SuchService"});
    // For an unknown service the office returns a null reference and raises nothing, so callers
    // have to test isObject() before they use the result.
    EXPECT_FALSE(none.isObject());
}

TEST_F(UnoBackend, SequencesComeBackAsArrays) {
    Variant names = document.call("GetSheets").call("GetElementNames");
    // A one-dimensional sequence becomes a single row, with element i at (0, i).
    const VariantArray& a = *names.array();
    ASSERT_EQ(a.rows(), 1);
    // Not an exact count, because the number of sheets in a new document is a user setting.
    ASSERT_GE(a.cols(), 1);
    EXPECT_EQ(a.at(0, 0).toString(), "Sheet1");
}

TEST_F(UnoBackend, BadArgumentsRaise) {
    Variant line = manager.call("Bridge_GetStruct", {"com.sun.star.table.BorderLine"});
    struct Case {
        const char* what;
        // The lambdas capture `line` and `sheet` by reference and run in the loop below, while
        // both still exist.
        std::function<void()> call;
    } cases[] = {
        {"text into a number member", [&] { line.put("Color", "red"); }},
        {"unknown struct member", [&] { line.put("Colour", 1); }},
        {"an object that is not the office's", [&] {
             // Implements the same interface but has no UNO object behind it, so there is nothing
             // that could be passed to the office.
             class Foreign : public telvar::office::Object {
                 Variant invoke(std::string_view, telvar::office::CallKind, std::span<const Variant>) override { return {}; }
             };
             sheet.call("GetCellByPosition", {0, 0}).put("HoriJustify", Variant(std::make_shared<Foreign>()));
         }},
        {"a method called on a struct", [&] { line.call("SetValue", {1}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.call(), AutomationError);
    }
}

TEST_F(UnoBackend, EmptyValuesPassAsTheParameterDefault) {
    Variant cell = sheet.call("GetCellByPosition", {0, 3});
    // Puts text in first; otherwise the final empty string would prove nothing about the second
    // call.
    cell.call("SetString", {"x"});
    cell.call("SetString", {Variant()});
    EXPECT_EQ(cell.call("GetString").toString(), "");
}

TEST(UnoOffice, StartedOfficeUsesThePrivateProfile) {
    // Makes sure an office is running, since this test has no fixture to start one. An office
    // creates the "user" folder inside its profile when it starts.
    CreateOleObject("com.sun.star.ServiceManager");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(telvar_test::OfficeProfileDir()) / "user"));
}

TEST(UnoOffice, ShutdownClosesHeldObjectsAndTheNextCallStartsAfresh) {
    Variant manager = CreateOleObject("com.sun.star.ServiceManager");
    Variant desktop = manager.call("CreateInstance", {"com.sun.star.frame.Desktop"});
    // `desktop` is still held here. It must not keep the old connection alive, and its next call
    // has to raise an error instead of hanging.
    telvar::office::ShutdownOffice();
    try {
        desktop.call("GetComponents");
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_STREQ(e.what(), "The office connection is closed");
    }
    // No explicit restart is needed: asking for the service manager connects again.
    Variant again = CreateOleObject("com.sun.star.ServiceManager");
    EXPECT_TRUE(again.call("CreateInstance", {"com.sun.star.frame.Desktop"}).isObject());
}

// The user closes the office between two reports: the next one starts it again.
TEST(UnoOffice, OfficeClosedByTheUserIsStartedAgain) {
    Variant desktop = CreateOleObject("com.sun.star.ServiceManager").call("CreateInstance", {"com.sun.star.frame.Desktop"});
    ASSERT_NE(telvar::office::OfficeProcessId(), 0);
    try {
        desktop.call("Terminate");
    } catch (const AutomationError&) {
        // The office may go before it answers.
    }
    // Waits up to 200 * 50 ms = 10 s for the process to go, and leaves the loop as soon as the id
    // is 0.
    for (int i = 0; i < 200 && telvar::office::OfficeProcessId() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(telvar::office::OfficeProcessId(), 0);
    // The old variant stays dead; only a new CreateOleObject call brings an office back.
    EXPECT_THROW(desktop.call("GetComponents"), AutomationError);

    Variant again = CreateOleObject("com.sun.star.ServiceManager");
    EXPECT_TRUE(again.call("CreateInstance", {"com.sun.star.frame.Desktop"}).isObject());
    EXPECT_NE(telvar::office::OfficeProcessId(), 0);
}

// An office someone else started stays running when we shut down.
TEST(UnoOffice, ShutdownLeavesAnOfficeItDidNotStart) {
    telvar_test::ForeignOffice foreign("_foreign");
    ASSERT_TRUE(foreign.listening());
    {
        telvar_test::NoOfficeScope cannotStart;  // only the foreign office may answer
        // Points the backend at the pipe on which the foreign office listens.
        setenv("TELVAR_OFFICE_PIPE", foreign.pipe().c_str(), 1);
        EXPECT_TRUE(CreateOleObject("com.sun.star.ServiceManager").isObject());
    }
    telvar::office::ShutdownOffice();
    // A stopped process needs a moment to disappear, so looking at once could miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(telvar::office::ProcessGroupRuns(foreign.group())) << "the foreign office was stopped";
}

// An soffice that dies at once is not waited for to the time limit.
TEST(UnoOffice, OfficeThatExitsAtStartRaises) {
    // concat appends to the last name without a separator, so a profile at /x/p gives /x/p_bin, a
    // folder beside the profile and not inside it.
    const auto bin = std::filesystem::path(telvar_test::OfficeProfileDir()).concat("_bin");
    std::filesystem::create_directories(bin);
    {
        std::FILE* f = std::fopen((bin / "soffice").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("#!/bin/sh\nexit 3\n", f);
        // Closed before the script is run, because Linux refuses to execute a file that is still
        // open for writing.
        std::fclose(f);
    }
    std::filesystem::permissions(bin / "soffice", std::filesystem::perms::owner_all);
    {
        telvar_test::NoOfficeScope noOffice;
        // PATH now holds this folder alone, so a lookup of soffice there finds the script. The
        // script still runs, as /bin/sh is an absolute path and exit is built into the shell.
        setenv("PATH", bin.c_str(), 1);
        try {
            CreateOleObject("com.sun.star.ServiceManager");
            FAIL() << "no error";
        } catch (const AutomationError& e) {
            EXPECT_NE(std::string(e.what()).find("exited before it could be reached"), std::string::npos) << e.what();
            // The script's own status has to appear in the message, which shows that the process
            // was noticed as ended and not just as silent.
            EXPECT_NE(std::string(e.what()).find("exit status 3"), std::string::npos) << e.what();
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(bin, ec);
}

TEST(UnoOffice, IsHeadlessUnderTests) { EXPECT_TRUE(telvar::office::OfficeIsHeadless()); }

// An unknown class name raises here, unlike CreateInstance on the service manager, which returns a
// null reference.
TEST(UnoOffice, UnknownClassString) {
    try {
        CreateOleObject("No.Such.Thing");
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_STREQ(e.what(), "Invalid class string");
    }
}

TEST(UnoOffice, NoOfficeToReachRaises) {
    telvar_test::NoOfficeScope noOffice;
    try {
        CreateOleObject("com.sun.star.ServiceManager");
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        // Only the program's name is looked for, so the rest of the wording may change without
        // breaking the test.
        EXPECT_NE(std::string(e.what()).find("soffice"), std::string::npos) << e.what();
    }
}

}  // namespace

/*
 * Pins down how ProfileFile reads and rewrites ini files, by handing it real files in a temporary
 * folder and comparing bytes. Three table-driven suites write a small file and read a string, an
 * integer or a boolean from it; a fourth runs WriteString and compares the whole file afterwards.
 * The single tests cover what a table cannot hold: folders and pipes in place of the file,
 * permissions, and refused writes that must leave the old content whole. Each test makes its own
 * TempDir first and then a ProfileFile on a path inside it, so no file passes from one test to
 * another.
 */
#include "platform/text/profile_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace telvar;

using namespace telvar::text;

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X characters in place.
        char tmpl[] = "/tmp/profile_test.XXXXXX";
        // mkdtemp makes the folder with mode 0700; the chmod after it lets other users enter and
        // list it as well.
        path_ = ::mkdtemp(tmpl);
        ::chmod(path_.c_str(), 0755);
    }
    ~TempDir() {
        std::error_code ec;
        // A test may end with the write bit off the folder, and entries cannot be removed from
        // such a folder by an ordinary user. Both calls report through ec, which is ignored, so a
        // failed cleanup does not throw out of the destructor.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // any reader opens the file. Binary mode and the string's own length let CR, NUL and high
    // bytes through unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Returns the file byte for byte. A file that cannot be opened gives the empty string, the same as
// an empty file.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ReadCase {
    // Also becomes the test's name through the lambda at the end of the table, so it has to be
    // unique there and use only letters, digits and underscores.
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::string expected;  // "<default>" when the default comes back
};

// Test names show the case, not the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadStringTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadStringTest, ReadsLikeTheProfileFunctions) {
    const ReadCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir.file("t.ini"), c.file);
    // Const on purpose of the check: reading has to work on a ProfileFile that cannot be changed.
    const ProfileFile ini(QString::fromStdString(dir.file("t.ini")));
    EXPECT_EQ(ini.ReadString(c.section, c.key, Cp1251View("<default>")).bytes(), c.expected);
}

// A value loses its outer blanks, then one matching pair of quotes, and is then cut to 2047 bytes.
// The last case fixes that order: 2047 b and one c stand between quotes, so unquoting leaves 2048
// bytes and the cut drops the c; cutting first would keep the opening quote. Only the first
// section of a matching name is searched, so a key found just in a second [csv] gives the default.
// Case is ignored for Windows-1251 letters too: byte d1 in the file matches f1 in the request.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadStringTest,
    ::testing::Values(
        ReadCase{"plain", "[csv]\r\nFileName=a.csv\r\n", "csv", "FileName", "a.csv"},
        ReadCase{"sections_and_keys_ignore_case", "[CSV]\nfilename=a.csv\n", "csv", "FileName", "a.csv"},
        ReadCase{"cyrillic_names_ignore_case", "[\xd1\xcf\xc8\xd1\xce\xca]\n\xca\xcb\xde\xd7=x\n", "\xf1\xef\xe8\xf1\xee\xea",
                 "\xea\xeb\xfe\xf7", "x"},
        ReadCase{"blanks_around_dropped", "[csv]\nFileName =  \ta.csv \t \n", "csv", "FileName", "a.csv"},
        ReadCase{"double_quotes_dropped", "[csv]\nFileName=\"a b\"\n", "csv", "FileName", "a b"},
        ReadCase{"single_quotes_dropped", "[csv]\nFileName='a b'\n", "csv", "FileName", "a b"},
        ReadCase{"blanks_inside_quotes_kept", "[csv]\nFileName=  \" a \"  \n", "csv", "FileName", " a "},
        ReadCase{"only_one_pair_dropped", "[csv]\nFileName=\"\"a\"\"\n", "csv", "FileName", "\"a\""},
        ReadCase{"unmatched_quotes_kept", "[csv]\nFileName=\"a b'\n", "csv", "FileName", "\"a b'"},
        ReadCase{"lone_quote_kept", "[csv]\nFileName=\"\n", "csv", "FileName", "\""},
        ReadCase{"empty_value_is_no_default", "[csv]\nFileName=\n", "csv", "FileName", ""},
        ReadCase{"equals_inside_value", "[csv]\nFileName=a=b\n", "csv", "FileName", "a=b"},
        ReadCase{"indented_lines", "  [csv]  \n\tFileName=x\n", "csv", "FileName", "x"},
        ReadCase{"blanks_inside_brackets", "[ csv ]\nFileName=x\n", "csv", "FileName", "x"},
        ReadCase{"cr_line_ends", "[csv]\rFileName=x\rdir=y", "csv", "dir", "y"},
        ReadCase{"last_line_without_line_end", "[csv]\nFileName=x", "csv", "FileName", "x"},
        ReadCase{"high_bytes_taken_as_they_are", "[csv]\ndir=\xc4\xe8\xf0 \x98\xff\n", "csv", "dir", "\xc4\xe8\xf0 \x98\xff"},
        ReadCase{"first_key_wins", "[csv]\nFileName=1\nFileName=2\n", "csv", "FileName", "1"},
        ReadCase{"first_section_wins", "[csv]\nA=1\n[csv]\nFileName=x\n", "csv", "FileName", "<default>"},
        ReadCase{"key_of_another_section", "[other]\nFileName=x\n[csv]\n", "csv", "FileName", "<default>"},
        ReadCase{"key_before_any_section", "FileName=x\n[csv]\n", "csv", "FileName", "<default>"},
        ReadCase{"key_line_without_equals", "[csv]\nFileName\n", "csv", "FileName", "<default>"},
        ReadCase{"unclosed_bracket_is_no_section", "[other]\n[csv\nFileName=x\n", "csv", "FileName", "<default>"},
        ReadCase{"missing_section", "[a]\nb=c\n", "csv", "FileName", "<default>"},
        ReadCase{"empty_file", "", "csv", "FileName", "<default>"},
        ReadCase{"cut_to_2047", "[csv]\ndir=" + std::string(3000, 'a') + "\n", "csv", "dir", std::string(2047, 'a')},
        ReadCase{"quotes_dropped_then_cut", "[csv]\ndir=\"" + std::string(2047, 'b') + "c\"\n", "csv", "dir",
                 std::string(2047, 'b')}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither a missing path nor a folder may raise an error on reading; the caller's default comes
// back, for strings and integers alike.
TEST(ProfileFile, MissingOrUnreadableFileGivesTheDefault) {
    TempDir dir;
    EXPECT_EQ(ProfileFile(QString::fromStdString(dir.file("none.ini"))).ReadString("csv", "dir", Cp1251View("d")).bytes(), "d");
    // A different failure from the missing path: on Linux a folder can be opened for reading, and
    // it is the read itself that fails.
    fs::create_directory(dir.file("folder.ini"));
    EXPECT_EQ(ProfileFile(QString::fromStdString(dir.file("folder.ini"))).ReadInteger("a", "b", 7), 7);
}

struct IntCase {
    const char* value;
    // No valid text in the table means 120, so a 120 in the result can come only from the default.
    int expected;  // 120 is the default
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }

class ReadIntegerTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ReadIntegerTest, ReadsHexAndSignedDecimal) {
    TempDir dir;
    WriteBytes(dir.file("t.ini"), std::string("[Kol_Points]\nKol_Points=") + GetParam().value + "\n");
    const ProfileFile ini(QString::fromStdString(dir.file("t.ini")));
    EXPECT_EQ(ini.ReadInteger("Kol_Points", "Kol_Points", 120), GetParam().expected) << GetParam().value;
}

// The whole text has to be a number once blanks and quotes are off: "  42  " is 42, but "12abc"
// and "1 2" give the default. $1F is 1 * 16 + 15 = 31, and a minus may stand before $ but not
// before 0x. Decimal text outside the 32-bit signed range gives the default and does not wrap. Hex
// may fill all 32 bits, so 0xFFFFFFFF is -1, while 0x100000000 needs a 33rd bit and is refused.
INSTANTIATE_TEST_SUITE_P(Cases, ReadIntegerTest,
                         ::testing::Values(IntCase{"0x1F", 31}, IntCase{"0X1f", 31}, IntCase{"$1F", 31},
                                           IntCase{"-$1F", -31}, IntCase{"12abc", 120}, IntCase{"12", 12},
                                           IntCase{"-12", -12}, IntCase{"+7", 7}, IntCase{"007", 7},
                                           IntCase{"  42  ", 42}, IntCase{"\"42\"", 42},
                                           IntCase{"2147483647", 2147483647}, IntCase{"2147483648", 120},
                                           IntCase{"-2147483648", INT32_MIN}, IntCase{"-2147483649", 120},
                                           IntCase{"0xFFFFFFFF", -1}, IntCase{"0x100000000", 120},
                                           IntCase{"0x", 120}, IntCase{"$", 120}, IntCase{"", 120},
                                           IntCase{"-", 120}, IntCase{"1 2", 120}, IntCase{"0x1G", 120},
                                           IntCase{"-0x1F", 120}, IntCase{"1.5", 120}, IntCase{"true", 120}));

struct BoolCase {
    const char* value;
    // Chosen per case, because with two possible results a fixed default could hide a value that
    // was not read. Numbers are therefore paired with the opposite default, such as "1" with
    // false.
    bool def;
    bool expected;
};

void PrintTo(const BoolCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }

class ReadBoolTest : public ::testing::TestWithParam<BoolCase> {};

TEST_P(ReadBoolTest, ReadsAsAnInteger) {
    TempDir dir;
    WriteBytes(dir.file("t.ini"), std::string("[Vich]\nVich=") + GetParam().value + "\n");
    const ProfileFile ini(QString::fromStdString(dir.file("t.ini")));
    EXPECT_EQ(ini.ReadBool("Vich", "Vich", GetParam().def), GetParam().expected) << GetParam().value;
}

// Any number other than 0 counts as true, including -1, and hex zero is false. Words are not
// numbers: "yes" returns whichever default it was given, and "true" with a false default stays
// false.
INSTANTIATE_TEST_SUITE_P(Cases, ReadBoolTest,
                         ::testing::Values(BoolCase{"1", false, true}, BoolCase{"2", false, true},
                                           BoolCase{"-1", false, true}, BoolCase{"0", true, false},
                                           BoolCase{"0x0", true, false}, BoolCase{"yes", false, false},
                                           BoolCase{"yes", true, true}, BoolCase{"true", false, false}));

struct WriteCase {
    const char* name;
    std::string before;  // "<none>": no file
    const char* section;
    const char* key;
    // A std::string so that one case can carry a NUL; that case passes the length 3, since a bare
    // literal would end at the NUL.
    std::string value;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteStringTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteStringTest, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    TempDir dir;
    // Without this step the path does not exist, and WriteString has to create the file itself.
    if (c.before != "<none>") WriteBytes(dir.file("t.ini"), c.before);
    ProfileFile ini(QString::fromStdString(dir.file("t.ini")));
    ini.WriteString(c.section, c.key, Cp1251View(c.value));
    // The whole file is compared, so a change to any neighbouring line, blank or line end fails
    // the case.
    EXPECT_EQ(ReadBytes(dir.file("t.ini")), c.after);
}

// A replaced value keeps the spelling and the blanks before it, but trailing blanks go: "FILENAME
// = old  " becomes "FILENAME = new". A new key goes after the last non-blank line of its section,
// and a new section is set off by one blank line unless the file already ends in one. An added
// line ends like the line before it: after "A=1" with a bare CR comes "FileName=v" with a bare CR.
// With no line end to copy, CR LF is used. A value stops at its first line end or NUL, so it
// cannot add lines of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteStringTest,
    ::testing::Values(
        WriteCase{"creates_the_file", "<none>", "csv", "FileName", "a", "[csv]\r\nFileName=a\r\n"},
        WriteCase{"replaces_in_place", "; c\r\n[csv]\r\nFileName=old\r\ndir=x\r\n", "csv", "FileName", "new",
                  "; c\r\n[csv]\r\nFileName=new\r\ndir=x\r\n"},
        WriteCase{"replaces_ignoring_case_keeping_spelling", "[CSV]\nFILENAME = old  \n", "csv", "FileName", "new",
                  "[CSV]\nFILENAME = new\n"},
        WriteCase{"key_at_end_of_its_section", "[csv]\nA=1\n\n[b]\nB=2\n", "csv", "FileName", "v",
                  "[csv]\nA=1\nFileName=v\n\n[b]\nB=2\n"},
        WriteCase{"key_after_header_of_empty_section", "[csv]\n[b]\n", "csv", "dir", "v", "[csv]\ndir=v\n[b]\n"},
        WriteCase{"key_at_end_of_last_section_without_line_end", "[csv]\nA=1", "csv", "FileName", "v",
                  "[csv]\nA=1\nFileName=v\n"},
        WriteCase{"key_after_header_without_line_end", "[csv]", "csv", "FileName", "v", "[csv]\r\nFileName=v\r\n"},
        WriteCase{"section_at_end_of_file", "[a]\nA=1\n", "csv", "FileName", "v", "[a]\nA=1\n\n[csv]\nFileName=v\n"},
        WriteCase{"section_after_last_line_without_line_end", "[a]\nA=1", "csv", "FileName", "v",
                  "[a]\nA=1\n\n[csv]\nFileName=v\n"},
        WriteCase{"section_after_blank_last_line", "[a]\nA=1\n\n", "csv", "FileName", "v",
                  "[a]\nA=1\n\n[csv]\nFileName=v\n"},
        WriteCase{"key_without_equals_gets_its_value", "[csv]\nFileName\n", "csv", "FileName", "v",
                  "[csv]\nFileName=v\n"},
        WriteCase{"cr_line_ends_kept", "[csv]\rA=1\r", "csv", "FileName", "v", "[csv]\rA=1\rFileName=v\r"},
        WriteCase{"new_lines_end_like_the_line_before", "[csv]\nA=1\r[b]\n", "csv", "FileName", "v",
                  "[csv]\nA=1\rFileName=v\r[b]\n"},
        WriteCase{"new_section_after_a_bare_cr", "[a]\nA=1\r", "csv", "FileName", "v",
                  "[a]\nA=1\r\r[csv]\rFileName=v\r"},
        WriteCase{"first_of_two_sections", "[csv]\nA=1\n[csv]\nFileName=2\n", "csv", "FileName", "v",
                  "[csv]\nA=1\nFileName=v\n[csv]\nFileName=2\n"},
        WriteCase{"other_lines_byte_for_byte", "[x]  \n\tjunk\xff line \r\n=\n[csv]\nFileName=o\n; tail  \n\x01\x98", "csv",
                  "FileName", "\xc4\xe8\xf0",
                  "[x]  \n\tjunk\xff line \r\n=\n[csv]\nFileName=\xc4\xe8\xf0\n; tail  \n\x01\x98"},
        WriteCase{"value_ends_at_line_end", "<none>", "csv", "FileName", "a\nB=evil", "[csv]\r\nFileName=a\r\n"},
        WriteCase{"value_ends_at_nul", "<none>", "csv", "FileName", std::string("a\0b", 3), "[csv]\r\nFileName=a\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileFile, WritesIntegersAndBooleansAsDecimalText) {
    TempDir dir;
    ProfileFile ini(QString::fromStdString(dir.file("t.ini")));
    ini.WriteInteger("Kol_Points", "Kol_Points", -31);
    ini.WriteBool("Vich", "Vich", true);
    ini.WriteBool("Vich", "Vich2", false);
    // Vich2 joins the section that the call before it created, so the blank line appears once,
    // between the two sections.
    EXPECT_EQ(ReadBytes(dir.file("t.ini")), "[Kol_Points]\r\nKol_Points=-31\r\n\r\n[Vich]\r\nVich=1\r\nVich2=0\r\n");
    // The same object sees its own writes, under names in another case.
    EXPECT_EQ(ini.ReadInteger("kol_points", "KOL_POINTS", 0), -31);
}

// A folder at the target path must give ProfileWriteError with the path in its text, and must
// survive the attempt.
TEST(ProfileFile, FolderInTheWayIsAWriteError) {
    TempDir dir;
    const std::string path = dir.file("conf_csv.ini");
    fs::create_directory(path);
    ProfileFile ini(QString::fromStdString(path));
    try {
        ini.WriteString("csv", "dir", Cp1251View("x"));
        FAIL() << "no error";
    } catch (const ProfileWriteError& e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + path).c_str());
    }
    EXPECT_TRUE(fs::is_directory(path));
    // Counts the entries of the temporary folder. The one allowed is conf_csv.ini itself; a
    // leftover temporary file would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary left";
}

// Opening a pipe for reading normally blocks until someone opens the other end, and nobody does
// here. A plain open in ReadString or WriteString would therefore stop the test run.
TEST(ProfileFile, PipeInTheWayNeitherHangsNorIsReplaced) {
    TempDir dir;
    const std::string path = dir.file("conf_csv.ini");
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    ProfileFile ini(QString::fromStdString(path));
    EXPECT_EQ(ini.ReadString("csv", "FileName", Cp1251View("Power.csv")).bytes(), "Power.csv");
    EXPECT_THROW(ini.WriteString("csv", "FileName", Cp1251View("x")), ProfileWriteError);
    // A write that renames a new file over the path would succeed and turn the pipe into a regular
    // file.
    EXPECT_TRUE(fs::is_fifo(path));
}

// Runs `write` as a user without rights on `path`'s file or folder; it must
// fail with the write error and leave the old file whole.
void ExpectRefusedAsOtherUser(const std::string& path, const std::function<void()>& write) {
    const std::string expected = "Unable to write to " + path;
    // Turns the outcome into an exit code for the parent process: 3 for the expected message, 4
    // for another message, 0 if the write went through. Code 5, set further down, means the change
    // of user failed.
    auto attempt = [&] {
        try {
            write();
        } catch (const ProfileWriteError& e) {
            // EXPECT_EXIT matches its pattern against stderr. On Linux stderr is unbuffered, so
            // the text gets out although _Exit flushes nothing.
            std::fputs(e.what(), stderr);
            std::_Exit(e.what() == expected ? 3 : 4);
        }
        std::_Exit(0);
    };
    // Root passes over permission bits, so the refusal can be seen only as another user. The
    // switch cannot be undone, hence the child process.
    if (::getuid() == 0) {
        // In this style the child starts the test program anew and runs the test again up to the
        // EXPECT_EXIT, so it has a TempDir of its own with another name.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The group goes first, since after setuid the process may no longer change it. The
        // pattern leaves out the path because the child's folder differs from the parent's; the
        // full message is compared inside the child.
        EXPECT_EXIT(
            {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(5);
                attempt();
            },
            ::testing::ExitedWithCode(3), "Unable to write to");
    } else {
        EXPECT_THROW(write(), ProfileWriteError);
    }
}

// Replacing a file by rename needs rights on the folder only, not on the file. With the folder
// open to everyone, the write is refused only if the file's own mode is respected.
TEST(ProfileFile, ReadOnlyFileStaysWhole) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);  // the folder allows a temporary file beside it
    const std::string path = dir.file("conf_csv.ini");
    const std::string old = "[csv]\r\nFileName=keep.csv\r\n";
    WriteBytes(path, old);
    ::chmod(path.c_str(), 0444);
    ProfileFile ini(QString::fromStdString(path));
    // No write bit for anyone: read-only for this user too, root included.
    try {
        ini.WriteString("csv", "FileName", Cp1251View("lost.csv"));
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const ProfileWriteError& e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + path).c_str());
    }
    // Checked after each attempt, so that a failure shows which of the two changed the file.
    EXPECT_EQ(ReadBytes(path), old);
    ExpectRefusedAsOtherUser(path, [&] { ini.WriteString("csv", "FileName", Cp1251View("lost.csv")); });
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary left";
}

// The reverse of the read-only file: anyone may write the file, but nothing can be created beside
// it. The write has to fail and not fall back to overwriting the file in place, where an
// interruption could leave half of it.
TEST(ProfileFile, ReadOnlyFolderKeepsTheFile) {
    TempDir dir;
    const std::string path = dir.file("conf_csv.ini");
    const std::string old = "[csv]\r\nFileName=keep.csv\r\n";
    WriteBytes(path, old);
    ::chmod(path.c_str(), 0666);
    ::chmod(dir.path().c_str(), 0555);
    ProfileFile ini(QString::fromStdString(path));
    ExpectRefusedAsOtherUser(path, [&] { ini.WriteString("csv", "FileName", Cp1251View("lost.csv")); });
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(ReadBytes(path), old);
}

// A file replaced through a temporary one would take on the mode of the new file. 0640 differs
// both from the 0600 that mkstemp gives and from the 0644 usual under umask 022, so either would
// show.
TEST(ProfileFile, KeepsTheFilePermissions) {
    TempDir dir;
    const std::string path = dir.file("t.ini");
    WriteBytes(path, "[a]\n");
    ::chmod(path.c_str(), 0640);
    ProfileFile(QString::fromStdString(path)).WriteString("a", "b", Cp1251View("c"));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace

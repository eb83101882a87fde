/*
 * Checks the two loaders that fill a SignalTable from a file: LoadSignalFile for separated lines
 * and ReadLabelledSignalFile for lines that start with a label. Tests write exact bytes into a
 * temporary folder, load them and compare the table as one text per row. Random and binary input
 * is compared with a separate reference loader instead of fixed texts. Many tests load into a
 * table that is already filled, because what a load leaves in place, such as the header, the row
 * count or the fixed-header flag, matters as much as what it writes.
 */
#include "signals/signal_loader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference_loader.h"
#include "signals/signal_table.h"

using namespace telvar;
using namespace telvar::text;

using namespace telvar::signal_list;

namespace {

// Rows as "cell|cell|...": one text per row, so a wrong cell shows in place.
std::vector<std::string> Dump(const SignalTable& t) {
    std::vector<std::string> rows;
    for (int r = 0; r < t.rowCount(); ++r) {
        std::string row;
        for (int c = 0; c < SignalTable::kColumns; ++c) {
            if (c) row += '|';
            row += t.cell(c, r).bytes();
        }
        rows.push_back(row);
    }
    return rows;
}

// Nine bars separate ten empty cells. This is a row that was not split, unlike a split row, whose
// missing fields read 0.
const std::string kEmptyRow = "|||||||||";

// The folder and its contents are deleted with this object, so it must live as long as the paths
// it hands out are used.
class Files {
public:
    // Googletest's fatal assertions return from the function, which a constructor does not allow,
    // so this is a non-fatal check.
    Files() { EXPECT_TRUE(dir_.isValid()); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString write(const QString& name, const std::string& bytes) const {
        QString p = path(name);
        // Creates the parent folders too, which names such as old.txt/signals.dat need.
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return p;
    }
    QString folder(const QString& name) const {
        QDir().mkpath(path(name));
        return path(name);
    }

private:
    QTemporaryDir dir_;
};

// A table that a load has filled: a header, two data rows.
SignalTable Loaded(const Files& files) {
    // Both data lines are longer than 16 characters, so they are split. With three rows the header
    // flag is set, which later tests rely on.
    SignalTable t;
    LoadSignalFile(t, files.write("before.csv", "Num;Name;Addr;Cmd\n1;first signal name\n2;second signal name\n"));
    EXPECT_EQ(t.rowCount(), 3);
    return t;
}

// The name becomes part of the test's name, so it must be unique and hold only characters
// googletest accepts there, such as letters and digits.
struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> rows;
};

// Googletest finds this overload by the argument's type. Printing the name alone keeps raw control
// bytes out of the test output.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRules, FillOneRowPerLine) {
    Files files;
    SignalTable t;
    LoadSignalFile(t, files.write("list.csv", GetParam().bytes));
    EXPECT_EQ(Dump(t), GetParam().rows);
}

// At 17 characters this is just long enough to be split; a shorter header would give an empty row
// 0.
const std::string H = "Num;Name;Addr;Cmd";  // 17 characters
const std::string HRow = "Num|Name|Addr|Cmd|0|0|0|0|0|0";

// A line is split only from 17 characters on, counted before blanks are dropped: 8 blanks and 8
// separators make 16 and give an empty row, while one more blank makes 17 and gives nine empty
// fields and a 0. CR, LF and CR LF each end one line, so LF CR ends two. The first NUL ends the
// whole text, and the length test sees what is left before it.
INSTANTIATE_TEST_SUITE_P(
    Loader, LineRules,
    ::testing::Values(
        LineCase{"SixteenIsNotSplitSeventeenIs", H + "\nabcdefghijklmnop\nabcdefghijklmnop \n",
                 {HRow, kEmptyRow, "abcdefghijklmnop |0|0|0|0|0|0|0|0|0"}},
        LineCase{"BlanksCountInTheLength", H + "\n        ;;;;;;;;\n         ;;;;;;;;",
                 {HRow, kEmptyRow, "|||||||||0"}},
        LineCase{"ShortFirstLineGivesAnEmptyHeader", "Num;Name\n1;a long enough name\n",
                 {kEmptyRow, "1|a long enough name|0|0|0|0|0|0|0|0"}},
        LineCase{"NoSeparatorFillsColumnZero", H + "\n   just one long field here",
                 {HRow, "just one long field here|0|0|0|0|0|0|0|0|0"}},
        LineCase{"SixFieldsAndAFinalSeparator", H + "\n1;Signal name;1001;;2;\n",
                 {HRow, "1|Signal name|1001||2||0|0|0|0"}},
        LineCase{"FieldsAfterTheTenthAreDropped", H + "\n1;2;3;4;5;6;7;8;9;10;11;12\n",
                 {HRow, "1|2|3|4|5|6|7|8|9|10"}},
        LineCase{"LeadingBlanksGoTabsAndTrailingBlanksStay", H + "\n  10 ;\t20\t; \t30;  \n",
                 {HRow, "10 |\t20\t|\t30||0|0|0|0|0|0"}},
        LineCase{"QuotesAreText", H + "\n\"a;b\";\"cde\";fg;hi;jk",
                 {HRow, "\"a|b\"|\"cde\"|fg|hi|jk|0|0|0|0"}},
        LineCase{"Windows1251BytesAsTheyAre", H + "\n1;\xD2\xE5\xEB\xE5\xEC\xE5\xF5\xE0\xED\xE8\xEA\xE0 \xB9\x31",
                 {HRow, "1|\xD2\xE5\xEB\xE5\xEC\xE5\xF5\xE0\xED\xE8\xEA\xE0 \xB9\x31|0|0|0|0|0|0|0|0"}},
        LineCase{"CrAloneLfAloneAndCrLf", H + "\r1;first signal name\n2;second signal name\r\n3;third signal name",
                 {HRow, "1|first signal name|0|0|0|0|0|0|0|0", "2|second signal name|0|0|0|0|0|0|0|0",
                  "3|third signal name|0|0|0|0|0|0|0|0"}},
        LineCase{"LfCrIsALineEndAndAnEmptyLine", H + "\n\r1;first signal name\n\r",
                 {HRow, kEmptyRow, "1|first signal name|0|0|0|0|0|0|0|0", kEmptyRow}},
        LineCase{"AFinalLineEndAddsNoLineTwoAddOne", H + "\r\n\r\n", {HRow, kEmptyRow}},
        LineCase{"NulEndsTheText", H + "\n1;first signal name\n" + std::string(1, '\0') + "2;second signal name\n",
                 {HRow, "1|first signal name|0|0|0|0|0|0|0|0"}},
        LineCase{"NulInsideALineCutsIt", H + "\n1;first signal name" + std::string(1, '\0') + ";more\n",
                 {HRow, "1|first signal name|0|0|0|0|0|0|0|0"}},
        LineCase{"NulCutsALineToSixteen", H + "\nabcdefghijklmnop" + std::string(1, '\0') + ";x",
                 {HRow, kEmptyRow}}),
    [](const auto& info) { return std::string(info.param.name); });

// A single row cannot keep a fixed header, so the flag goes off. A later load with more rows does
// not set it again.
TEST(LoadSignalFile, OneLineUnfixesRowZeroForGood) {
    Files files;
    SignalTable t;
    LoadSignalFile(t, files.write("one.csv", H));
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_FALSE(t.headerFixed());
    LoadSignalFile(t, files.write("three.csv", H + "\n1;first signal name\n2;second signal name"));
    EXPECT_EQ(t.rowCount(), 3);
    EXPECT_FALSE(t.headerFixed());
}

// An empty text still leaves one row, and since nothing is written to it, the old header stays
// there. A NUL as the first byte makes the text empty whatever follows.
TEST(LoadSignalFile, EmptyTextGivesOneRowThatKeepsRowZero) {
    Files files;
    for (const std::string& bytes : {std::string(), std::string(1, '\0') + H + "\n1;first signal name\n"}) {
        SignalTable t = Loaded(files);
        LoadSignalFile(t, files.write("empty.csv", bytes));
        EXPECT_EQ(Dump(t), std::vector<std::string>{HRow});
        EXPECT_FALSE(t.headerFixed());
    }
}

// Row 0 is overwritten like the others, and the third row must go. Two rows are enough to keep the
// header fixed.
TEST(LoadSignalFile, AShorterFileAfterALongerOneSetsTheRowCount) {
    Files files;
    SignalTable t = Loaded(files);
    LoadSignalFile(t, files.write("short.csv", "A;B;C;D;E;F;G;H;I;J\n9;only signal name\n"));
    EXPECT_EQ(Dump(t), (std::vector<std::string>{"A|B|C|D|E|F|G|H|I|J", "9|only signal name|0|0|0|0|0|0|0|0"}));
    EXPECT_TRUE(t.headerFixed());
}

// A path loads when .csv or .txt in lower case stands anywhere in it, even in a folder's name;
// listcsv fails for want of the dot. The temporary folder's own path must contain neither, or the
// negative cases would load.
TEST(LoadSignalFile, TheNameTestIsCaseSensitiveAndLooksAtTheWholePath) {
    Files files;
    const std::string list = "A;B;C;D;E;F;G;H;I;J\n9;only signal name\n";
    struct {
        QString name;
        bool loads;
    } cases[] = {
        {"list.csv", true},           {"list.txt", true},     {"list.CSV", false},    {"list.Txt", false},
        {"old.txt/signals.dat", true}, {"a.csv.bak", true},   {"listcsv", false},     {"list", false},
        {"dir.csv/list", true},        {".csvfile", true},
    };
    for (const auto& c : cases) {
        SignalTable t = Loaded(files);
        const std::vector<std::string> before = Dump(t);
        LoadSignalFile(t, files.write(c.name, list));
        // The new list has two rows and the old table three, so the row count alone tells whether
        // the load took place.
        EXPECT_EQ(Dump(t).size(), c.loads ? 2u : 3u) << c.name.toStdString();
        if (!c.loads) {
            EXPECT_EQ(Dump(t), before) << c.name.toStdString();
        }
    }
}

// The data cells are cleared, but the row count, the header and its flag stay. The null path and
// the bare folder contain no .csv and still clear the rows, so the test for a file comes before
// the test of the name.
TEST(LoadSignalFile, APathThatNamesNoFileEmptiesTheDataRows) {
    Files files;
    files.folder("signals.csv");
    // A blocking open of a pipe waits for a writer, so a loader that opened it before looking at
    // its kind would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(files.path("pipe.csv")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("nowhere.csv", QFile::encodeName(files.path("dangling.csv")).constData()), 0);
    for (const QString& path : {QString(), files.path("signals.csv"), files.path("missing.csv"),
                                files.path("no/such/folder/x.txt"), files.path("pipe.csv"),
                                files.path("dangling.csv"), files.path("")}) {
        SignalTable t = Loaded(files);
        LoadSignalFile(t, path);
        EXPECT_EQ(Dump(t), (std::vector<std::string>{HRow, kEmptyRow, kEmptyRow})) << path.toStdString();
        EXPECT_TRUE(t.headerFixed());
    }
}

// The name test sees the link's name, not that of the target, whose .dat ending would be refused.
TEST(LoadSignalFile, FollowsASymlinkToAFile) {
    Files files;
    QString target = files.write("real.dat", "A;B;C;D;E;F;G;H;I;J\n");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(files.path("link.csv")).constData()), 0);
    SignalTable t;
    LoadSignalFile(t, files.path("link.csv"));
    EXPECT_EQ(Dump(t), std::vector<std::string>{"A|B|C|D|E|F|G|H|I|J"});
}

// Expects the given loader to throw and to leave the filled table exactly as it was, so reading
// must succeed before the first cell changes.
void ExpectUnreadable(const QString& path, int (*read)(SignalTable&, const QString&)) {
    Files files;
    SignalTable t = Loaded(files);
    const std::vector<std::string> before = Dump(t);
    try {
        read(t, path);
        ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const std::runtime_error& e) {
        // Searching backwards from position 0 can match only at the start, so this tests a prefix.
        // The rest of the message is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + path.toStdString() + "\". ", 0), 0u) << e.what();
    }
    EXPECT_EQ(Dump(t), before);
    EXPECT_TRUE(t.headerFixed());
}

// Gives LoadSignalFile the int result that the function pointer of ExpectUnreadable asks for.
int Load(SignalTable& t, const QString& path) {
    LoadSignalFile(t, path);
    return 0;
}

TEST(LoadSignalFile, AFileThatAnotherProgramWritesIsNotRead) {
    Files files;
    QString path = files.write("busy.csv", H + "\n1;first signal name\n");
    // Another open of the file holds a write lock, as a writer that shares the file politely does.
    int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The zeroed fields matter: start 0 and length 0 cover the whole file, and a lock of this kind
    // requires a process id of 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // This lock belongs to the open file description and not to the process. An ordinary process
    // lock would not conflict with the loader, which runs in the same process.
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    ExpectUnreadable(path, Load);
    ExpectUnreadable(path, ReadLabelledSignalFile);
    ::close(fd);
    // Closing the descriptor released the lock, so the same path now loads. This shows that the
    // lock caused the errors above.
    SignalTable t;
    LoadSignalFile(t, path);
    EXPECT_EQ(t.rowCount(), 2);
}

TEST(LoadSignalFile, AFileThatFailsOnReadLeavesTheTable) {
    // /proc/self/mem opens like a file and fails on the first read, also for root.
    {
        char byte;
        int fd = ::open("/proc/self/mem", O_RDONLY);
        // Tries the read first, because the test has a meaning only where it fails. Offset 0
        // stands for address 0, which is normally not mapped.
        const bool fails = fd >= 0 && ::read(fd, &byte, 1) < 0;
        if (fd >= 0) ::close(fd);
        if (!fails) GTEST_SKIP() << "/proc/self/mem does not fail on read here";
    }
    Files files;
    // The link supplies a name with .csv, without which LoadSignalFile would leave the table alone
    // and report nothing.
    QString link = files.path("memory.csv");
    ASSERT_EQ(::symlink("/proc/self/mem", QFile::encodeName(link).constData()), 0);
    ExpectUnreadable(link, Load);
    ExpectUnreadable(link, ReadLabelledSignalFile);
}

TEST(LoadSignalFile, AFileWithoutReadRightLeavesTheTable) {
    // Root ignores permission bits, so the file would load and the expected error would not come.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    Files files;
    QString path = files.write("locked.csv", H + "\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    ExpectUnreadable(path, Load);
}

// The table is new, so row 0 can be compared as well. The row count is at least 1 because a table
// keeps one row even when the reference finds no line.
TEST(LoadSignalFile, AnyBytesLoadAsTheRulesSay) {
    Files files;
    std::mt19937 random(2026);
    for (int round = 0; round < 20; ++round) {
        // Bytes weighted towards the ones the rules care about.
        const char special[] = {';', ' ', '\r', '\n', '\t', '\0', '\xFF', 'a'};
        std::string bytes(static_cast<size_t>(random() % 4000), '\0');
        // About half the bytes come from the special list. Evenly random bytes would hold few
        // separators and line ends, and so few split rows.
        for (char& b : bytes) b = random() % 2 ? special[random() % 8] : static_cast<char>(random());
        SignalTable t;
        LoadSignalFile(t, files.write("binary.csv", bytes));
        std::vector<reference::Row> rows = reference::SignalRows(bytes);
        ASSERT_EQ(t.rowCount(), std::max<int>(1, static_cast<int>(rows.size())));
        for (size_t r = 0; r < rows.size(); ++r)
            for (int c = 0; c < 10; ++c) ASSERT_EQ(t.cell(c, static_cast<int>(r)).bytes(), rows[r][c]) << r << "," << c;
    }
}

// The test program itself serves as binary input. An ELF header has zero bytes among its first
// sixteen, so the text ends there and the rest of the file must not reach the table.
TEST(LoadSignalFile, AProgramNamedCsvLoadsAsTheRulesSay) {
    Files files;
    QFile self("/proc/self/exe");
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray program = self.readAll();
    const std::string bytes(program.constData(), static_cast<size_t>(program.size()));
    SignalTable t;
    LoadSignalFile(t, files.write("program.csv", bytes));
    const std::vector<reference::Row> rows = reference::SignalRows(bytes);
    ASSERT_EQ(t.rowCount(), std::max<int>(1, static_cast<int>(rows.size())));
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 10; ++c) ASSERT_EQ(t.cell(c, static_cast<int>(r)).bytes(), rows[r][c]) << r << "," << c;
}

// The blank at 0 is dropped, so field 1 is bytes 1 to 99. Field 2 runs from 101 up to the
// separator at 30 MiB, hence the minus 101, and field 3 takes what follows it. The sizes show that
// long fields are not cut.
TEST(LoadSignalFile, ASingleLineOf50MB) {
    Files files;
    std::string line(50u << 20, 'x');
    line[0] = ' ';
    line[100] = ';';
    line[(30u << 20)] = ';';
    SignalTable t;
    LoadSignalFile(t, files.write("huge.csv", line));
    ASSERT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.cell(0, 0).bytes(), std::string(99, 'x'));
    EXPECT_EQ(t.cell(1, 0).size(), (30u << 20) - 101);
    EXPECT_EQ(t.cell(2, 0).size(), line.size() - (30u << 20) - 1);
    EXPECT_EQ(t.cell(3, 0).bytes(), "0");
}

TEST(LoadSignalFile, MemoryOfAFolderSelectionIsLetGo) {
    Files files;
    SignalTable t;
    LoadSignalFile(t, files.write("big.csv", "A;B;C;D;E;F;G;H;I;J\n" + std::string(1u << 20, 'x')));
    EXPECT_GT(t.memoryBytes(), 1u << 20);
    LoadSignalFile(t, files.folder("folder"));
    // Clearing must free the cell's buffer of 1 MiB and not just set its length to 0, or the table
    // would still count it.
    EXPECT_LT(t.memoryBytes(), 4096u);
    EXPECT_EQ(Dump(t), (std::vector<std::string>{"A|B|C|D|E|F|G|H|I|J", kEmptyRow}));
}

// The labelled format: "<label> <fields>".
TEST(ReadLabelledSignalFile, FillsColumnsZeroToFourAndKeepsTheRest) {
    // The label is the text before the first blank and goes to column 0; the fields fill columns 1
    // to 4, so the e of the first data line is dropped. A line without a blank, or with one at its
    // start, gets an empty label. Row 0 and columns 5 to 9 keep what they held, and new rows have
    // those columns empty.
    Files files;
    SignalTable t;
    LoadSignalFile(t, files.write("full.csv", "h0;h1;h2;h3;h4;h5;h6;h7;h8;h9\n"
                                              "a0;a1;a2;a3;a4;a5;a6;a7;a8;a9\n"
                                              "b0;b1;b2;b3;b4;b5;b6;b7;b8;b9\n"));
    int lines = ReadLabelledSignalFile(t, files.write("labelled.dat", "caption line is skipped\n"
                                                                      "12 a; b;c;d;e\n"
                                                                      "nolabel;x\n"
                                                                      " lead;y\n"
                                                                      "1 s\n"));
    // The result counts the caption line too, although its text is not stored.
    EXPECT_EQ(lines, 5);
    EXPECT_EQ(Dump(t), (std::vector<std::string>{
                           "h0|h1|h2|h3|h4|h5|h6|h7|h8|h9",
                           "12|a|b|c|d|a5|a6|a7|a8|a9",
                           "|nolabel|x|0|0|b5|b6|b7|b8|b9",
                           "|lead|y|0|0|||||",
                           "1|s|0|0|0|||||",
                       }));
}

// The name "one" has no extension, so this loader makes no test of the name. An empty file returns
// 0, but the table keeps its one row, and the caption in it survives.
TEST(ReadLabelledSignalFile, RowCountIsTheLineCount) {
    Files files;
    SignalTable t;
    t.setCell(5, 0, Cp1251View("caption"));
    EXPECT_EQ(ReadLabelledSignalFile(t, files.write("one", "only the caption line")), 1);
    EXPECT_EQ(Dump(t), std::vector<std::string>{"|||||caption||||"});
    EXPECT_FALSE(t.headerFixed());
    EXPECT_EQ(ReadLabelledSignalFile(t, files.write("none", "")), 0);
    EXPECT_EQ(Dump(t), std::vector<std::string>{"|||||caption||||"});
}

TEST(ReadLabelledSignalFile, AnyBytesLoadAsTheRulesSay) {
    Files files;
    std::mt19937 random(104);
    for (int round = 0; round < 20; ++round) {
        const char special[] = {';', ' ', '\r', '\n', '\0', 'a'};
        std::string bytes(static_cast<size_t>(random() % 2000), '\0');
        for (char& b : bytes) b = random() % 2 ? special[random() % 6] : static_cast<char>(random());
        SignalTable t;
        ReadLabelledSignalFile(t, files.write("binary", bytes));
        std::vector<reference::Row> rows = reference::LabelledRows(bytes);
        ASSERT_EQ(t.rowCount(), std::max<int>(1, static_cast<int>(rows.size())));
        // Starts at row 1 because the reader skips the caption line and leaves row 0 as it was.
        for (size_t r = 1; r < rows.size(); ++r)
            for (int c = 0; c < 10; ++c) ASSERT_EQ(t.cell(c, static_cast<int>(r)).bytes(), rows[r][c]) << r << "," << c;
    }
}

// Here a missing file, a folder and an empty path are errors, while LoadSignalFile answers the
// same paths by clearing the data rows.
TEST(ReadLabelledSignalFile, AMissingFileOrAFolderIsAnError) {
    Files files;
    ExpectUnreadable(files.path("Power.csv"), ReadLabelledSignalFile);
    ExpectUnreadable(files.folder("dir.csv"), ReadLabelledSignalFile);
    ExpectUnreadable(QString(), ReadLabelledSignalFile);
}

TEST(ReadLabelledSignalFile, ARelativeNameIsTakenFromTheCurrentFolder) {
    Files files;
    files.write("Power.csv", "caption\n7 name;1;2;3\n");
    const QString was = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back right after the read,
    // before the temporary folder is deleted.
    ASSERT_TRUE(QDir::setCurrent(files.path("")));
    SignalTable t;
    int lines = ReadLabelledSignalFile(t, "Power.csv");
    QDir::setCurrent(was);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(Dump(t)[1], "7|name|1|2|3|||||");
}

}  // namespace

/*
 * Checks how settings travel between a profile file, SettingsControls and SettingsFields.
 * ReadSettings fills the controls from the file and puts defaults where a key is missing or
 * unusable; SaveSettings writes the controls back and updates the fields, except for the point
 * count. The fixture gives each of its tests a private folder with one settings file and handles
 * that file as raw bytes, so line ends, blanks and Windows-1251 letters are compared exactly. The
 * choice of the root folder is tested apart, as a plain function on strings.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <random>

#include "platform/text/profile_file.h"

using namespace telvar;
using namespace telvar::text;

using namespace telvar::settings;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // Names the file without creating it, so a test that does not call write() starts with no
    // file.
    QString path() const { return dir_.path() + "/conf_csv.ini"; }
    // Replaces the whole file. The QFile closes on return, which flushes the bytes before a
    // ProfileFile reads them. A failed assertion leaves this helper but not the test that called
    // it.
    void write(const std::string& bytes) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // The marker keeps a missing file apart from an empty one.
    std::string read() const {
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly)) return "<none>";
        return f.readAll().toStdString();
    }
    QTemporaryDir dir_;
};

TEST_F(SettingsTest, NoFileGivesTheDefaultsAndASaveWritesAllSevenKeys) {
    ProfileFile file(path());
    const SettingsControls c = ReadSettings(file);
    EXPECT_EQ(c.fileName.bytes(), "Power.csv");
    EXPECT_EQ(c.dir.bytes(), "");
    EXPECT_EQ(c.pointCount, 120);
    EXPECT_EQ(c.tableHeader.bytes(), "");
    EXPECT_EQ(c.template1.bytes(), "");
    EXPECT_EQ(c.template2.bytes(), "");
    EXPECT_FALSE(c.lastColumnComputed);

    SettingsFields fields;
    SaveSettings(file, c, fields);
    // A new file gets CR LF line ends and an empty line between sections, and keys with empty
    // values are written too.
    EXPECT_EQ(read(),
              "[csv]\r\nFileName=Power.csv\r\ndir=\r\n\r\n"
              "[Kol_Points]\r\nKol_Points=120\r\n\r\n"
              "[E_Shapka_Table]\r\nE_Shapka_Table=\r\n\r\n"
              "[Shablon]\r\nShablon=\r\n\r\n"
              "[Shablon2]\r\nShablon2=\r\n\r\n"
              "[Vich]\r\nVich=0\r\n");
}

// Section and key names match in any letter case, and blanks around '=' go. One pair of quotes is
// removed, but blanks inside it stay, as in the folder name. $1F is hexadecimal: 16 + 15 = 31.
TEST_F(SettingsTest, ReadsEveryKeyByTheProfileRules) {
    write("[CSV]\nfilename = 'list.txt'\nDIR=\"  D:\\Signals\"\n"
          "[kol_points]\nKol_Points=$1F\n[E_Shapka_Table]\nE_Shapka_Table=\xd8\xe0\xef\xea\xe0\n"
          "[Shablon]\nShablon=f1.xls\n[Shablon2]\nShablon2=f2.xls\n[Vich]\nVich=2\n");
    const SettingsControls c = ReadSettings(ProfileFile(path()));
    EXPECT_EQ(c.fileName.bytes(), "list.txt");
    EXPECT_EQ(c.dir.bytes(), "  D:\\Signals");
    EXPECT_EQ(c.pointCount, 31);
    EXPECT_EQ(c.tableHeader.bytes(), "\xd8\xe0\xef\xea\xe0");
    EXPECT_EQ(c.template1.bytes(), "f1.xls");
    EXPECT_EQ(c.template2.bytes(), "f2.xls");
    EXPECT_TRUE(c.lastColumnComputed);
}

// A point count that is not wholly a number, such as 12abc or an empty text, gives the default
// 120, while -5 is kept. The flag is true for a nonzero number; words such as yes or true count as
// false.
TEST_F(SettingsTest, PointCountAndFlagValues) {
    const struct {
        const char* points;
        int expectedPoints;
        const char* vich;
        bool expectedVich;
    } cases[] = {{"0x1F", 31, "2", true}, {"$1F", 31, "yes", false}, {"12abc", 120, "0", false},
                 {"-5", -5, "true", false}, {"", 120, "1", true}};
    for (const auto& k : cases) {
        write(std::string("[Kol_Points]\nKol_Points=") + k.points + "\n[Vich]\nVich=" + k.vich + "\n");
        const SettingsControls c = ReadSettings(ProfileFile(path()));
        EXPECT_EQ(c.pointCount, k.expectedPoints) << k.points;
        EXPECT_EQ(c.lastColumnComputed, k.expectedVich) << k.vich;
    }
}

// Reading turns 2 into a plain true, so the original number is lost and the save writes 1.
TEST_F(SettingsTest, FlagTwoIsSavedBackAsOne) {
    write("[Vich]\r\nVich=2\r\n");
    ProfileFile file(path());
    SettingsFields fields;
    SaveSettings(file, ReadSettings(file), fields);
    EXPECT_TRUE(fields.FLastColumnComputed);
    EXPECT_NE(read().find("[Vich]\r\nVich=1\r\n"), std::string::npos) << read();
}

TEST_F(SettingsTest, UnchangedSaveRewritesEveryKeyAndKeepsTheRest) {
    write("; written by hand\n[csv]\ndir = lists\n[other]\nkeep=me\n");
    ProfileFile file(path());
    SettingsFields fields;
    SaveSettings(file, ReadSettings(file), fields);
    // The existing dir line keeps its blanks, the missing FileName joins the end of its section,
    // and the new sections follow the unknown one. Added lines end in LF because the file already
    // does.
    EXPECT_EQ(read(),
              "; written by hand\n[csv]\ndir = lists\nFileName=Power.csv\n[other]\nkeep=me\n\n"
              "[Kol_Points]\nKol_Points=120\n\n[E_Shapka_Table]\nE_Shapka_Table=\n\n[Shablon]\nShablon=\n\n"
              "[Shablon2]\nShablon2=\n\n[Vich]\nVich=0\n");
}

TEST_F(SettingsTest, SaveUpdatesTheFields) {
    ProfileFile file(path());
    SettingsControls c;
    c.template1 = Cp1251Text("a.xls");
    c.template2 = Cp1251Text("b.xls");
    c.tableHeader = Cp1251Text("h");
    c.lastColumnComputed = true;
    c.pointCount = 7;
    SettingsFields fields;
    // Differs from the 7 in the controls, so a save that copied the point count would show.
    fields.FPointCount = 120;
    SaveSettings(file, c, fields);
    EXPECT_EQ(fields.FTemplate1.bytes(), "a.xls");
    EXPECT_EQ(fields.FTemplate2.bytes(), "b.xls");
    EXPECT_EQ(fields.FTableHeader.bytes(), "h");
    EXPECT_TRUE(fields.FLastColumnComputed);
    EXPECT_EQ(fields.FPointCount, 120) << "the save does not touch the point count";
    const SettingsControls back = ReadSettings(file);
    EXPECT_EQ(back.pointCount, 7);
    EXPECT_EQ(back.template2.bytes(), "b.xls");
}

TEST_F(SettingsTest, UnwritableFileEndsTheSaveAtTheFirstWrite) {
    // A folder in the place of the file makes the write fail for root as well, which a read-only
    // file would not.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("conf_csv.ini"));
    ProfileFile file(path());
    SettingsControls c;
    c.template1 = Cp1251Text("new.xls");
    SettingsFields fields;
    fields.FTemplate1 = Cp1251Text("old.xls");
    try {
        SaveSettings(file, c, fields);
        FAIL() << "no error";
    } catch (const ProfileWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path().toStdString());
    }
    // The error must leave SaveSettings before the fields change, so they do not claim values that
    // were not stored.
    EXPECT_EQ(fields.FTemplate1.bytes(), "old.xls");
    // Reading is lenient where writing is not: the folder counts as a file without keys.
    EXPECT_EQ(ReadSettings(file).fileName.bytes(), "Power.csv");
}

TEST_F(SettingsTest, JunkFileNeverBreaksReadOrSave) {
    // The fixed seed gives the same junk in each run, so a failure can be repeated.
    std::mt19937 rng(2015);
    const char pieces[] = {'[', ']', '=', '\r', '\n', ' ', '"', '\'', '\0', '\t', 'v', 'V', 'c', 's', '\xff', '\x98', 'x'};
    for (int round = 0; round < 20; ++round) {
        std::string junk;
        const size_t n = rng() % 20000;
        for (size_t i = 0; i < n; ++i)
            junk += (rng() % 3 == 0) ? static_cast<char>(rng()) : pieces[rng() % sizeof pieces];
        // Every fourth round adds a value of 5000 bytes, well over the 2047 that a read may
        // return.
        if (round % 4 == 0) junk += "\n[csv]\nFileName=" + std::string(5000, '\xe0');
        write(junk);
        ProfileFile file(path());
        SettingsControls c = ReadSettings(file);
        EXPECT_LE(c.fileName.size(), 2047u);
        c.fileName = Cp1251Text("saved.csv");
        c.dir = Cp1251Text("/srv/lists");
        c.pointCount = -1;
        c.lastColumnComputed = true;
        SettingsFields fields;
        SaveSettings(file, c, fields);
        // The saved values must win over whatever the junk held, including broken section lines or
        // earlier copies of the same keys.
        const SettingsControls back = ReadSettings(file);
        EXPECT_EQ(back.fileName.bytes(), "saved.csv");
        EXPECT_EQ(back.dir.bytes(), "/srv/lists");
        EXPECT_EQ(back.pointCount, -1);
        EXPECT_TRUE(back.lastColumnComputed);
    }
}

// exe ends in '/', so a name placed under it is simply appended and its backslashes stay:
// lists\2015 gives /opt/telvar/lists\2015. Drive paths and paths starting with '/' stand by
// themselves, and an empty name gives exe.
TEST(DefaultFolderRoot, Examples) {
    const QString exe = "/opt/telvar/";
    const struct {
        const char* dir;
        QString root;
    } cases[] = {
        {"", exe},
        {"D:\\Signals", "D:\\Signals"},
        {"C:\\", "C:\\"},
        {"Signals", exe + "Signals"},
        {"lists\\2015", exe + "lists\\2015"},
        {"abc", "abc"},
        {"\\\\files\\lists", exe + "\\\\files\\lists"},
        {"/srv/lists", "/srv/lists"},
        {"/", "/"},
        {"lists/2015", exe + "lists/2015"},
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultFolderRoot(QString::fromUtf8(c.dir), exe), c.root) << c.dir;
}

}  // namespace

// The two configuration buttons of the main window: they write into the
// process's current folder, show nothing on success, and an error reaches
// the one error box.

#include "app/error_box.h"
#include "app/main_form.h"
#include "app/spin_edit.h"
#include "config/reception_config.h"
#include "config/retransmission_config.h"
#include "config_test_util.h"

#include <QAction>
#include <QLineEdit>
#include <QStringList>

#include <unistd.h>

using namespace telvar;
using namespace telvar::text;
using namespace telvar::config;

using namespace config_test;

namespace {

// The list lies in one temporary folder and the process runs in another, so a test can tell
// whether a file went to the current folder or to the program's. Each test starts from a caption
// row and two signals already loaded.
class ConfigButtons : public ::testing::Test {
protected:
    void SetUp() override {
        SetErrorBoxHook([this](const QString& m) { errors_ << m; });
        SetMessageBoxHook([this](const QString& m) { messages_ << m; });
        // The current folder belongs to the whole process, so it is remembered here and put back
        // in TearDown, before the temporary folders are destroyed with the fixture.
        oldFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(work_.path());
        // "Выключатель" and "Подстанция 1" in Windows-1251, as a signal list holds them.
        WriteFile(program_.file("list.csv"), Utf8ToCp1251("N;Name;Addr;Cmd;Kind;Meas;Class;Src;Inv;Retro\r\n"
                                                          "101;Выключатель;1001;7;1;1;Класс;4001;1;1\r\n"
                                                          "102;Подстанция 1;1002;;2;;;4002;;1\r\n")
                                .bytes());
        form_ = std::make_unique<TMainForm>(QString::fromStdString(program_.path() + "/"));
        form_->LoadSignalFile(QString::fromStdString(program_.file("list.csv")));
        ASSERT_EQ(form_->table().rowCount(), 3);
    }
    void TearDown() override {
        form_.reset();
        std::filesystem::current_path(oldFolder_);
        SetErrorBoxHook({});
        SetMessageBoxHook({});
    }

    // An ASSERT leaves only this helper: with a wrong button name the failure is recorded and the
    // test itself runs on.
    void press(const char* button) {
        QAction* action = form_->findChild<QAction*>(button);
        ASSERT_NE(action, nullptr) << button;
        action->trigger();
    }
    void setNumbers(int channel, int remoteUnit) {
        form_->findChild<TSpinEdit*>("SE_Nom_Chanell")->setValue(channel);
        form_->findChild<TSpinEdit*>("SE_Nomer_KP")->setValue(remoteUnit);
    }

    TempFolder work_, program_;
    std::filesystem::path oldFolder_;
    std::unique_ptr<TMainForm> form_;
    QStringList errors_, messages_;
};

TEST_F(ConfigButtons, ReceptionWritesIntoTheCurrentFolder) {
    setNumbers(5, -7);
    press("ToolButton6");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
    EXPECT_TRUE(messages_.isEmpty());
    // The expected bytes come from the same builders, given the same table and numbers. This
    // checks that the button passes 5 and -7 in the right order and writes the result unaltered,
    // not what the builders produce.
    EXPECT_EQ(ReadFile(work_.file("tms.cfg")), std::string(config::BuildReceptionTms(form_->table(), 5, -7).bytes()));
    EXPECT_EQ(ReadFile(work_.file("hw.cfg")), std::string(config::BuildReceptionHw(form_->table(), 5, -7).bytes()));
    // The list holds this name in Windows-1251 while the search text is UTF-8, so a match shows
    // that the name was converted on its way into the file.
    EXPECT_NE(ReadFile(work_.file("tms.cfg")).find("StatusName=\"Выключатель\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(program_.file("tms.cfg")));
}

TEST_F(ConfigButtons, NumberFieldsThatSpellNoIntegerAreWrittenAsZeroAndKeepTheirText) {
    auto* channel = form_->findChild<TSpinEdit*>("SE_Nom_Chanell");
    auto* remoteUnit = form_->findChild<TSpinEdit*>("SE_Nomer_KP");
    // Text goes straight into the inner line edit, because setValue() could not produce a lone
    // minus sign or an empty field.
    channel->findChild<QLineEdit*>()->setText("-");
    remoteUnit->findChild<QLineEdit*>()->clear();
    press("ToolButton6");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
    EXPECT_EQ(ReadFile(work_.file("tms.cfg")), std::string(config::BuildReceptionTms(form_->table(), 0, 0).bytes()));
    EXPECT_EQ(ReadFile(work_.file("hw.cfg")), std::string(config::BuildReceptionHw(form_->table(), 0, 0).bytes()));
    // Reading the fields as 0 must not put a 0 into them.
    EXPECT_EQ(channel->text(), "-");
    EXPECT_EQ(remoteUnit->text(), "");
}

TEST_F(ConfigButtons, RetransmissionWritesOnlyHwCfg) {
    press("ToolButton7");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(ReadFile(work_.file("hw.cfg")), std::string(config::BuildRetransmissionHw(form_->table()).bytes()));
    // The whole folder is compared, so a stray tms.cfg would fail the test.
    EXPECT_EQ(Listing(work_.path()), (std::vector<std::string>{"hw.cfg"}));
}

// These name bytes are not valid UTF-8, so a path that passed through a UTF-8 conversion would no
// longer name this folder. The bytes have to reach the file system as they are.
TEST_F(ConfigButtons, CurrentFolderWhoseNameIsNotUtf8) {
    // Named in Windows-1251, as a folder unpacked from a Windows archive may be.
    const std::string folder = work_.file(Utf8ToCp1251("Подстанция").bytes());
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
    press("ToolButton6");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
    // 1 and 63 are the values the two number fields start with.
    EXPECT_EQ(ReadFile(folder + "/tms.cfg"), std::string(config::BuildReceptionTms(form_->table(), 1, 63).bytes()));
    EXPECT_EQ(ReadFile(folder + "/hw.cfg"), std::string(config::BuildReceptionHw(form_->table(), 1, 63).bytes()));
    press("ToolButton7");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
    // The second button replaces the hw.cfg left by the first one; tms.cfg stays, as the listing
    // below shows.
    EXPECT_EQ(ReadFile(folder + "/hw.cfg"), std::string(config::BuildRetransmissionHw(form_->table()).bytes()));
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"hw.cfg", "tms.cfg"}));
}

TEST_F(ConfigButtons, CurrentFolderThatHasGoneIsNamedInTheError) {
    // The system marks a removed folder " (deleted)"; a name of its own that ends so stays whole.
    for (const std::string name : {"gone", "gone (deleted)"}) {
        const std::string gone = work_.file(name);
        std::filesystem::create_directory(gone);
        std::filesystem::current_path(gone);
        // Linux lets a process's current folder be removed under it; from here on no file can be
        // created there.
        std::filesystem::remove(gone);
        errors_.clear();
        press("ToolButton6");
        press("ToolButton7");
        // Reception stops at tms.cfg, its first file, so it adds no line about hw.cfg. That line
        // comes from the second button.
        EXPECT_EQ(errors_.join('\n').toStdString(), "Cannot create file \"" + gone + "/tms.cfg\". No such file or directory\n"
                                                     "Cannot create file \"" + gone + "/hw.cfg\". No such file or directory");
    }
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(ConfigButtons, AnErrorReachesTheErrorBox) {
    // A folder that already bears the file's name makes creating the file fail, whoever runs the
    // test.
    std::filesystem::create_directory(work_.file("hw.cfg"));
    press("ToolButton6");
    EXPECT_EQ(errors_, QStringList{QString::fromStdString("Cannot create file \"" + work_.file("hw.cfg") + "\". Is a directory")});
    // tms.cfg is written before hw.cfg and is left in place when the latter fails.
    EXPECT_TRUE(std::filesystem::exists(work_.file("tms.cfg")));
    press("ToolButton7");
    EXPECT_EQ(errors_.size(), 2);
    EXPECT_TRUE(messages_.isEmpty());
}

}  // namespace

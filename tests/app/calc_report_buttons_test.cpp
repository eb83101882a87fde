// The window's two Calc report buttons, fired on the offscreen platform,
// against a real headless office.

#include "app/error_box.h"
#include "app/main_form.h"
#include "export/uOpenOffice.h"
#include "office_environment.h"
#include "platform/office/automation.h"
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace telvar;
using namespace telvar::text;

namespace {

using telvar::office::Variant;

// Each test gets its own folder, signal list and window; the hooks collect whatever the error and
// message boxes would say, so a test can check both texts and silence.
class CalcReportButtons : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        SetErrorBoxHook([this](const QString& m) { errors_ << m; });
        SetMessageBoxHook([this](const QString& m) { messages_ << m; });
        // Caption row and two signals; every line longer than 16 characters.
        const QString list = dir_.path() + "/signals.csv";
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Utf8ToCp1251("N;Имя;Адрес;Команда;ТС;ТИ;Класс;7;8;9\r\n"
                             "1;Выключатель;4097;;1;;;;;\r\n"
                             "2;Ток фидера;12.5;;;1;;;;\r\n")
                    .bytes()
                    .c_str());
        // Closed before the load, so that the buffered bytes are on disk when the form reads the
        // list.
        f.close();
        form_ = std::make_unique<TMainForm>(dir_.path() + "/");
        form_->LoadSignalFile(list);
    }
    void TearDown() override {
        // The window goes first, while the hooks still point at live lists; clearing them
        // afterwards leaves nothing that refers to this fixture.
        form_.reset();
        SetErrorBoxHook({});
        SetMessageBoxHook({});
    }

    QAction* button(const char* name) const { return form_->findChild<QAction*>(QLatin1String(name)); }

    std::string CellText(int col, int row) const {
        // Column and row count from 0 on the first sheet, so CellText(1, 2) reads cell B3.
        return form_->FOpenOffice->Document.call("getSheets")
            .call("getByIndex", {Variant(int32_t{0})})
            .call("getCellByPosition", {Variant(int32_t(col)), Variant(int32_t(row))})
            .call("getString")
            .toString();
    }

    QTemporaryDir dir_;
    QStringList errors_, messages_;
    std::unique_ptr<TMainForm> form_;
};

TEST_F(CalcReportButtons, StayHiddenAndRunTheirReports) {
    for (const char* name : {"ToolButton2", "ToolButton3"}) {
        ASSERT_NE(button(name), nullptr) << name;
        EXPECT_FALSE(button(name)->isVisible()) << name;
    }

    // trigger() fires the action although its button is hidden.
    button("ToolButton2")->trigger();
    ASSERT_TRUE(form_->FOpenOffice->Document.isObject());
    // Kept so that the second report's document can be told from this one, and so that both can be
    // closed at the end.
    const Variant form1 = form_->FOpenOffice->Document;
    // This form gives each signal a row: the first is in row 2, the second in row 3, and the
    // monthly total follows in row 4.
    EXPECT_EQ(CellText(1, 2), "Выключатель");
    EXPECT_EQ(CellText(2, 3), "12.5");
    EXPECT_EQ(CellText(0, 4), "Всего за мес.");

    button("ToolButton3")->trigger();
    ASSERT_FALSE(form_->FOpenOffice->Document == form1);
    EXPECT_EQ(CellText(0, 1), "N");
    // Here the signals lie side by side instead: their addresses, 4097 and 12.5, share row 2 in
    // columns 1 and 2.
    EXPECT_EQ(CellText(1, 2), "4097");
    EXPECT_EQ(CellText(2, 2), "12.5");
    EXPECT_EQ(CellText(25, 1), "Итого за расчетный день");
    EXPECT_EQ(CellText(0, 3), "ВСЕГО за месяц");

    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
    // Both documents live in the office process, so destroying the window is not relied on to
    // close them.
    for (const Variant& d : {form1, form_->FOpenOffice->Document}) d.call("close", {Variant(true)});
}

TEST_F(CalcReportButtons, NoOfficeShowsThePlainMessage) {
    {
        telvar_test::NoOfficeScope noOffice;
        button("ToolButton2")->trigger();
        button("ToolButton3")->trigger();
    }
    const QString m = QString::fromUtf8("Ошибка при соединении с Open Office. У Вас нет Open Office");
    // One message for each button, through the message box and not the error box.
    EXPECT_EQ(messages_, (QStringList{m, m}));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
    EXPECT_TRUE(form_->FOpenOffice->Document.isEmpty());
}

}  // namespace

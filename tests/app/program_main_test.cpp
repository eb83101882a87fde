// The program as it starts: every window's title is exactly its own text,
// with nothing of the application added, and the process's number format is
// the program's own.
#include "app/program_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTimer>

#include <clocale>
#include <functional>

#include "app/about_box.h"
#include "app/error_box.h"
#include "app/main_form.h"

namespace {

// Runs `inspect` on the modal window that `open` shows, then closes it.
void InspectModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inspect) {
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        EXPECT_NE(modal, nullptr);
        if (!modal) return;
        inspect(modal);
        modal->close();
    });
    open();
}

bool g_ran = false;

// Looks at the windows once the program's message loop runs, then closes the
// main window, which ends the program.
void InspectTheRunningProgram() {
    QTimer::singleShot(0, [] {
        g_ran = true;
        ASSERT_NE(MainForm, nullptr);
        EXPECT_EQ(MainForm->windowTitle(), QString::fromUtf8("Создание конфигурации ОИК Телвар"));
        EXPECT_TRUE(MainForm->isVisible());
        ASSERT_NE(AboutBox, nullptr);
        EXPECT_FALSE(AboutBox->isVisible());
        InspectModal([] { MainForm->ToolButton4Click(); },
                     [](QWidget* box) {
                         EXPECT_EQ(box, AboutBox);
                         EXPECT_EQ(box->windowTitle(), QString::fromUtf8("О программе"));
                     });
        InspectModal([] { ShowErrorBox(QStringLiteral("error")); },
                     [](QWidget* box) { EXPECT_EQ(box->windowTitle(), QString::fromUtf8("Создание конфигурации ОИК Телвар")); });
        InspectModal([] { ShowMessage(QStringLiteral("message")); },
                     [](QWidget* box) { EXPECT_EQ(box->windowTitle(), QString::fromUtf8("Создание конфигурации ОИК Телвар")); });
        // A window system appends the display name, when one is set, to every
        // title that does not end with it.
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName())
            << "a display name is set";
        // Set for the whole process before the first window, whatever the desktop's.
        EXPECT_EQ(QLocale().decimalPoint(), QStringLiteral("."));
        EXPECT_STREQ(std::localeconv()->decimal_point, ".");
        MainForm->close();
    });
}
Q_COREAPP_STARTUP_FUNCTION(InspectTheRunningProgram)

TEST(ProgramMain, WindowsHaveExactlyTheirTitles) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "telvar-config";
    char* argv[] = {name, nullptr};
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));  // a desktop that writes "," for it
    EXPECT_EQ(ProgramMain(argc, argv), 0);
    EXPECT_TRUE(g_ran);
    EXPECT_EQ(MainForm, nullptr) << "the main window is gone with the program";
}

}  // namespace

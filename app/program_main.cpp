#include "app/program_main.h"

#include <QApplication>

#include "app/about_box.h"
#include "app/main_form.h"

int ProgramMain(int argc, char** argv) {
    // The automation layer needs no start-up before the windows here.
    // No application display name: the desktop shows the main window's title,
    // and Qt would append the display name to every other window's title.
    QApplication app(argc, argv);

    TMainForm mainForm;
    MainForm = &mainForm;
    TAboutBox aboutBox;
    AboutBox = &aboutBox;

    mainForm.show();
    const int rc = app.exec();
    AboutBox = nullptr;
    return rc;
}

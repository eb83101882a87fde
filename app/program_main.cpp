#include "app/program_main.h"

#include <QApplication>

#include "app/about_box.h"
#include "app/main_form.h"
#include "app/process_settings.h"
#include "platform/office/office_session.h"

int ProgramMain(int argc, char** argv) {
    // First, so that it outlives the windows and every office object they hold.
    telvar::office::OfficeSession office;
    // No application display name: the desktop shows the main window's title,
    // and Qt would append the display name to every other window's title.
    QApplication app(argc, argv);
    ApplyProcessSettings();

    TMainForm mainForm;
    MainForm = &mainForm;
    TAboutBox aboutBox;
    AboutBox = &aboutBox;

    mainForm.show();
    const int rc = app.exec();
    AboutBox = nullptr;
    return rc;
}

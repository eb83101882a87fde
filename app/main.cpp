#include <QApplication>

#include "app/about_box.h"
#include "app/error_box.h"
#include "app/main_form.h"
#include "platform/office_session.h"

namespace {

int ProgramMain(int argc, char** argv) {
    // First, so that it outlives the windows and every office object they hold.
    automation::OfficeSession office;
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));

    TMainForm mainForm;
    MainForm = &mainForm;
    TAboutBox aboutBox;
    AboutBox = &aboutBox;

    mainForm.show();
    const int rc = app.exec();
    AboutBox = nullptr;
    return rc;
}

}  // namespace

int main(int argc, char** argv) { return ProgramMain(argc, argv); }

#include <QApplication>

#include "app/about_box.h"
#include "app/error_box.h"
#include "app/main_form.h"

namespace {

int ProgramMain(int argc, char** argv) {
    // The automation layer needs no start-up before the windows here.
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

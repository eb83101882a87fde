#include <QApplication>

#include "app/about_box.h"
#include "app/error_box.h"
#include "app/main_form.h"

int main(int argc, char** argv) {
    // No start-up of the automation layer is needed before the windows.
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

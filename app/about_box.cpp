/*
 * Builds a modal dialog of fixed size out of child widgets at fixed pixel positions, with no
 * layout object. The constructor does the whole job, and the OK button ends the modal loop through
 * accept(). The global pointer starts null and is set from outside, so code that opens the box
 * tests it first.
 */
#include "app/about_box.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

TAboutBox* AboutBox = nullptr;

namespace {
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed geometry at any
// font DPI.
QFont PixelFont(const char* family, int pixels, bool bold) {
    QFont font{QString::fromLatin1(family)};
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(Text("О программе"));
    setModal(true);
    setFixedSize(434, 296);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 8, 417, 233);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);

    // The labels get a position but no size; Qt gives them their size hint when they are first
    // shown.
    auto* organisation = new QLabel(Text("ВЕРСК"), panel);
    organisation->setObjectName(QStringLiteral("StaticText1"));
    organisation->setFont(PixelFont("Arial", 27, true));
    organisation->setStyleSheet(QStringLiteral("color: #800000;"));
    organisation->move(16, 8);

    auto* product = new QLabel(Text("Лимвард"), panel);
    product->setObjectName(QStringLiteral("ProductName"));
    product->setFont(PixelFont("Times New Roman", 21, false));
    product->move(72, 40);

    auto* version = new QLabel(QStringLiteral("Version 1.01"), panel);
    version->setObjectName(QStringLiteral("Version"));
    version->move(198, 70);

    auto* bevel = new QFrame(panel);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    bevel->setGeometry(3, 112, 413, 2);

    // The memo is a child of the dialog, not of the panel, so its coordinates are the dialog's: y
    // 128 is y 120 inside the panel, just below the bevel at 112. Being created after the panel,
    // it is stacked above it.
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setGeometry(16, 128, 401, 105);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setReadOnly(true);
    // Both this and the style sheet serve to let the panel show through the text area.
    memo->viewport()->setAutoFillBackground(false);
    memo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    memo->setPlainText(Text("Программа для просмотра файлов Лимвард и \n"
                            "экспорта в Microsoft Excel и Open Office Calc.\n"
                            "\n"
                            "Автор: группа разработки ВЕРСК\n"
                            "Сайт: www.example.org\n"
                            "E-mail: support@example.org"));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(175, 252, 75, 25);
    ok->setDefault(true);
    // accept() hides the dialog without deleting it, so the same object can be opened again.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

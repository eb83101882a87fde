/*
 * Builds the main window piece by piece in the constructor, then loads the settings and leaves the
 * rest to Qt signals. User events reach their handlers through call(), so what a handler throws
 * ends in the error box. Selecting an item in the tree loads that path into the table model, which
 * the grid displays. Settings travel from the file into controls and fields in readSettings(), and
 * from the controls back to the file in BitBtn1Click(). FLoading marks a load in progress and is
 * shared by the tree handler and the loader.
 */
#include "app/main_form.h"

#include <QAction>
#include <QCheckBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/about_box.h"
#include "app/error_box.h"
#include "app/spin_edit.h"
#include "export/uOpenOffice.h"
#include "platform/text/cp1251.h"
#include "platform/text/profile_file.h"
#include "signals/signal_loader.h"
#include "signals/signal_table_model.h"

using namespace telvar;
using settings::DefaultFolderRoot;
using settings::kSettingsFileName;
using settings::ReadSettings;
using settings::SaveSettings;
using settings::SettingsControls;
using signal_list::ReadLabelledSignalFile;
using signal_list::SignalTable;
using signal_list::SignalTableModel;
using text::Cp1251ToQString;
using text::ProfileFile;
using text::QStringToCp1251;

int LineCount = 0;
TMainForm* MainForm = nullptr;

namespace {

// Indexed by grid column. Too many widths would not compile, but too few would leave zeros at the
// end, so change this together with the column count.
constexpr int kColumnWidths[SignalTable::kColumns] = {66, 249, 67, 70, 77, 86, 87, 89, 74, 120};

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// Returns the pointer with its own type, so a widget can be created, named and stored in one
// expression.
template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

}  // namespace

TMainForm::TMainForm(QString executableFolder, QWidget* parent)
    : QMainWindow(parent), executableFolder_(std::move(executableFolder)) {
    setObjectName(QStringLiteral("MainForm"));
    FOpenOffice = std::make_unique<TOpenOffice>();
    setWindowTitle(Text(kApplicationTitle));
    setGeometry(44, 105, 1237, 656);
    setWindowState(Qt::WindowMaximized);

    // The order matters. createActions() needs the pictures and ToolBar2 from the table page;
    // createPages() needs both sheets, the tab pictures and the tree; createEnterKey() needs
    // BitBtn1 and PageControl1. A step moved ahead of its source would use a null pointer or an
    // empty list.
    createImageLists();
    createTablePage();
    createSettingsPage();
    createActions();
    createTree();
    createPages();
    createEnterKey();

    // Last, because it fills the controls made above. Going through call() means a failure in the
    // settings shows an error box and the window is still constructed.
    call(&TMainForm::FormCreate);
}

TMainForm::~TMainForm() {
    // Clears the global only if it points to this window, so destroying another instance leaves it
    // alone.
    if (MainForm == this) MainForm = nullptr;
    // No handler runs while the window is taken apart.
    ShellTreeView1->selectionModel()->disconnect(this);
    // Left to the parent-child cleanup, the model would be deleted by the base class destructor,
    // which runs after the members, shellIcons_ included, are already destroyed.
    delete ShellModel;  // before the icon provider it uses
}

// The common gate for handlers. RunHandler catches every exception, so none travels into Qt's
// event dispatch, which is not made to carry them.
void TMainForm::call(void (TMainForm::*handler)()) {
    RunHandler([this, handler] { (this->*handler)(); });
}

void TMainForm::createPages() {
    PageControl1 = Named(new QTabWidget, "PageControl1");
    PageControl1->setIconSize(QSize(16, 16));
    PageControl1->addTab(TabSheet1, ImlsTab[7], Text("Таблица"));
    // The tab's data repeats the index of its picture in ImlsTab, since a QIcon cannot tell which
    // list entry it came from. Keep the two numbers equal when changing a picture.
    PageControl1->tabBar()->setTabData(0, 7);
    PageControl1->addTab(TabSheet3, ImlsTab[6], Text("Настройки"));
    PageControl1->tabBar()->setTabData(1, 6);
    PageControl1->setCurrentWidget(TabSheet1);

    Splitter1 = Named(new QSplitter(Qt::Horizontal), "Splitter1");
    Splitter1->addWidget(ShellTreeView1);
    Splitter1->addWidget(PageControl1);
    // With stretch 0 and 1 the tree keeps its width when the window is resized, and the pages take
    // up the difference.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setChildrenCollapsible(false);
    // The starting split is 193 for the tree and 1237 - 193 = 1044 for the pages.
    Splitter1->setSizes({193, 1237 - 193});
    setCentralWidget(Splitter1);
}

// Enter on the settings page presses "Сохранить", as a default button does.
void TMainForm::createEnterKey() {
    // Qt has separate codes for the main Enter key (Key_Return) and the one on the number pad
    // (Key_Enter), so each gets a shortcut. The button's own default flag is not enough, as it
    // works only inside a QDialog.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        // Disabled at first because the table page is the current one; the page change below
        // switches it. Left enabled, the shortcut would save the settings from the table page too.
        enter->setEnabled(false);
        // click() emits clicked, so the key takes the same path as the mouse, including the error
        // box.
        connect(enter, &QShortcut::activated, BitBtn1, &QPushButton::click);
        connect(PageControl1, &QTabWidget::currentChanged, enter,
                [this, enter] { enter->setEnabled(PageControl1->currentWidget() == TabSheet3); });
    }
}

void TMainForm::createImageLists() {
    // Registers the compiled-in icons explicitly, which is needed when they are linked from a
    // static library. The macro has to be used outside a namespace, so this stays in a member
    // function.
    Q_INIT_RESOURCE(icons);
    // The number is padded to two digits, so i = 7 gives ":/icons/tool_07.svg". The list position
    // is the picture number that createActions() uses.
    for (int i = 0; i < 13; ++i) ImageList1.append(QIcon(QStringLiteral(":/icons/tool_%1.svg").arg(i, 2, 10, QLatin1Char('0'))));
    for (int i = 0; i < 10; ++i) ImlsTab.append(QIcon(QStringLiteral(":/icons/tab_%1.svg").arg(i, 2, 10, QLatin1Char('0'))));
}

void TMainForm::createTree() {
    ShellModel = Named(new QFileSystemModel(this), "ShellTreeView1Model");
    // Files are listed along with folders because selecting a file is what loads it.
    ShellModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Drives);
    ShellModel->setReadOnly(true);
    // The desktop's file icons, or the style's where the desktop has no theme.
    shellIcons_ = std::make_unique<QFileIconProvider>();
    // The model does not own the provider, which is why shellIcons_ keeps it alive.
    ShellModel->setIconProvider(shellIcons_.get());

    ShellTreeView1 = Named(new QTreeView, "ShellTreeView1");
    ShellTreeView1->setModel(ShellModel);
    // Starts at 1 to keep the name column and hide the others.
    for (int c = 1; c < ShellModel->columnCount(); ++c) ShellTreeView1->hideColumn(c);
    ShellTreeView1->setHeaderHidden(true);
    ShellTreeView1->setIndentation(19);
    ShellTreeView1->setUniformRowHeights(true);
    ShellTreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ShellTreeView1->setContextMenuPolicy(Qt::NoContextMenu);
    ShellTreeView1->setMinimumWidth(20);
    ShellTreeView1->resize(193, ShellTreeView1->height());
    // The designed root, until the settings name another.
    shellRoot_ = QStringLiteral("/");
    // The model and the view each have a root: the first sets what is read and watched, the second
    // what is displayed. Both must change together, here and in setShellRoot().
    ShellModel->setRootPath(shellRoot_);
    ShellTreeView1->setRootIndex(ShellModel->index(shellRoot_));
    // Nothing is selected until the user selects; otherwise the view would
    // select (and so load) its first item when it first gets the focus.
    ShellTreeView1->setCurrentIndex(QModelIndex());
    // Connected after the current index is cleared, so building the tree starts no load.
    connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { call(&TMainForm::ShellTreeView1Change); });
}

// Stacks the tool bar, the number fields and the grid. The first two have fixed heights of 49 and
// 48, and the grid's stretch factor gives it the remaining height.
void TMainForm::createTablePage() {
    TabSheet1 = Named(new QWidget, "TabSheet1");
    auto* page = new QVBoxLayout(TabSheet1);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    ToolBar2 = Named(new QToolBar, "ToolBar2");
    ToolBar2->setMovable(false);
    ToolBar2->setFloatable(false);
    ToolBar2->setIconSize(QSize(32, 32));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar2->setFixedHeight(49);
    ToolBar2->setContentsMargins(0, 0, 0, 0);
    ToolBar2->layout()->setSpacing(0);
    ToolBar2->setStyleSheet(QStringLiteral("QToolBar { border: none; padding: 0px; spacing: 0px; }"));
    page->addWidget(ToolBar2);

    Panel1 = Named(new QWidget, "Panel1");
    Panel1->setFixedHeight(48);
    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(8, 8, 8, 8);
    panel->setSpacing(8);
    Label8 = Named(new QLabel(Text("Номер канала")), "Label8");
    SE_Nom_Chanell = Named(new TSpinEdit, "SE_Nom_Chanell");
    SE_Nom_Chanell->setFixedWidth(81);
    // This field and SE_Nomer_KP are not part of the saved settings, so each new window starts
    // with 1 and 63.
    SE_Nom_Chanell->setValue(1);
    Label10 = Named(new QLabel(Text("Номер КП")), "Label10");
    SE_Nomer_KP = Named(new TSpinEdit, "SE_Nomer_KP");
    SE_Nomer_KP->setFixedWidth(97);
    SE_Nomer_KP->setValue(63);
    panel->addWidget(Label8);
    panel->addWidget(SE_Nom_Chanell);
    panel->addSpacing(16);
    panel->addWidget(Label10);
    panel->addWidget(SE_Nomer_KP);
    panel->addStretch(1);
    panel->setAlignment(Qt::AlignTop);
    page->addWidget(Panel1);

    StringGrid1Model = Named(new SignalTableModel(this), "StringGrid1Model");
    StringGrid1 = Named(new QTableView, "StringGrid1");
    StringGrid1->setModel(StringGrid1Model);
    StringGrid1->setShowGrid(true);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    StringGrid1->setWordWrap(false);
    // Tab moves on to the next control, as in a grid without tab navigation.
    StringGrid1->setTabKeyNavigation(false);
    // Text too long for its column is cut at the edge instead of ending in an ellipsis.
    StringGrid1->setTextElideMode(Qt::ElideNone);
    StringGrid1->setFrameShape(QFrame::Box);
    StringGrid1->verticalHeader()->hide();
    // Uniform row heights keep a million rows cheap to lay out.
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->verticalHeader()->setMinimumSectionSize(20);
    StringGrid1->verticalHeader()->setDefaultSectionSize(20);
    QHeaderView* header = StringGrid1->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setDefaultSectionSize(77);
    // Comes after setModel(), because a header without a model has no sections to size.
    for (int c = 0; c < SignalTable::kColumns; ++c) StringGrid1->setColumnWidth(c, kColumnWidths[c]);
    // Whether the header is visible depends on the table's content, so it is asked again after
    // each model reset.
    connect(StringGrid1Model, &QAbstractItemModel::modelReset, this, &TMainForm::showFixedRow);
    page->addWidget(StringGrid1, 1);
}

void TMainForm::createSettingsPage() {
    TabSheet3 = Named(new QWidget, "TabSheet3");

    Label3 = Named(new QLabel(Text("Директроия по умолчанию"), TabSheet3), "Label3");
    Label3->move(16, 16);
    Editdir = Named(new QLineEdit(TabSheet3), "Editdir");
    // The height comes from the size hint, so the field fits the font and style in use.
    Editdir->setGeometry(16, 40, 505, Editdir->sizeHint().height());

    BitBtn1 = Named(new QPushButton(QIcon(QStringLiteral(":/icons/ok.svg")), Text("Сохранить"), TabSheet3), "BitBtn1");
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setBold(true);
    font.setItalic(true);
    BitBtn1->setFont(font);
    BitBtn1->setIconSize(QSize(16, 16));
    BitBtn1->setGeometry(392, 312, 131, 33);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { call(&TMainForm::BitBtn1Click); });

    // Present and hidden: they carry the settings that have no visible editor.
    auto hiddenLabel = [this](const char* name, const char* caption) {
        auto* label = Named(new QLabel(Text(caption), TabSheet3), name);
        label->hide();
        return label;
    };
    auto hiddenEdit = [this](const char* name, const char* text) {
        auto* edit = Named(new QLineEdit(Text(text), TabSheet3), name);
        edit->hide();
        return edit;
    };
    Label2 = hiddenLabel("Label2", "Имя файла данных");
    EnterFileEdit = hiddenEdit("EnterFileEdit", "Power.csv");
    Label5 = hiddenLabel("Label5", "Шапка таблицы");
    E_Shapka_Table = hiddenEdit("E_Shapka_Table", "");
    Label6 = hiddenLabel("Label6", "Шаблон EXCEL. Форма 1");
    E_Shablon = hiddenEdit("E_Shablon", "");
    Label7 = hiddenLabel("Label7", "Шаблон EXCEL. Форма 2");
    E_Shablon2 = hiddenEdit("E_Shablon2", "");
    CB_Vich = Named(new QCheckBox(Text("Последняя колонка вычисляемая"), TabSheet3), "CB_Vich");
    CB_Vich->hide();
    Label4 = hiddenLabel("Label4", "Количество видимых точек на графике");
    SpinEdit = Named(new TSpinEdit(TabSheet3), "SpinEdit");
    // Set before the signal is connected, so SpinEditChange() does not run during construction.
    SpinEdit->setValue(0);
    SpinEdit->hide();
    connect(SpinEdit, &TSpinEdit::textChanged, this, [this] { call(&TMainForm::SpinEditChange); });
}

// Each row of the table describes one button, and the loop turns it into an action plus its tool
// bar widget. Rows marked invisible still get both, so their member pointers are valid too.
void TMainForm::createActions() {
    struct Button {
        // Address of the member that receives the new action, so the loop can fill a different
        // member for each row.
        QAction** action;
        const char* name;
        const char* hint;
        // Index into ImageList1, valid from 0 to 12.
        int picture;
        bool visible;
        void (TMainForm::*handler)();
    };
    const Button buttons[] = {
        {&ToolButton5, "ToolButton5", "Сохранить в Excel. Форма №1", 2, false, &TMainForm::SaveButtonClick},
        {&ToolButton1, "ToolButton1", "Сохранить в Excel. Форма №2", 1, false, &TMainForm::ToolButton1Click},
        {&ToolButton2, "ToolButton2", "Сохранить в Open Office Calc. Форма №1", 7, false, &TMainForm::ToolButton2Click},
        {&ToolButton3, "ToolButton3", "Сохранить в Open Office Calc. Форма №2", 11, false, &TMainForm::ToolButton3Click},
        {&ToolButton4, "ToolButton4", "О программе", 12, false, &TMainForm::ToolButton4Click},
        {&ToolButton6, "ToolButton6", "Создать конфигурацию  приема  данных", 6, true, &TMainForm::ToolButton6Click},
        {&ToolButton7, "ToolButton7", "Создать конфигурацию  ретрансляции данных", 7, true, &TMainForm::ToolButton7Click},
    };
    for (const Button& b : buttons) {
        QAction* action = Named(new QAction(ImageList1[b.picture], Text(b.hint), this), b.name);
        action->setToolTip(Text(b.hint));
        action->setProperty("imageIndex", b.picture);
        action->setVisible(b.visible);
        // The handler is copied into the lambda because the buttons array is gone once this method
        // returns; a captured reference to b would dangle.
        connect(action, &QAction::triggered, this, [this, h = b.handler] { call(h); });
        ToolBar2->addAction(action);
        // The tool bar makes this widget inside addAction(), so it cannot be fetched earlier.
        QWidget* button = ToolBar2->widgetForAction(action);
        button->setObjectName(QLatin1String(b.name));
        button->setFixedSize(57, 49);
        *b.action = action;
    }
}

void TMainForm::FormCreate() {
    FLoading = false;
    // The decimal separator and the automation layer are set up for the
    // whole process before any window (ProgramMain).
    readSettings();
}

// Reads the settings file into the controls and fields, then roots the tree.
void TMainForm::readSettings() {
    // The folder must already end in "/", as the file name is simply appended.
    const ProfileFile file(executableFolder_ + QLatin1String(kSettingsFileName));
    const SettingsControls s = ReadSettings(file);
    EnterFileEdit->setText(Cp1251ToQString(s.fileName));
    Editdir->setText(Cp1251ToQString(s.dir));
    SpinEdit->setValue(s.pointCount);
    // The fields keep the CP1251 text as read, while the controls show it converted to Unicode.
    FTableHeader = s.tableHeader;
    E_Shapka_Table->setText(Cp1251ToQString(FTableHeader));
    FTemplate1 = s.template1;
    FTemplate2 = s.template2;
    FLastColumnComputed = s.lastColumnComputed;
    CB_Vich->setChecked(FLastColumnComputed);
    E_Shablon->setText(Cp1251ToQString(FTemplate1));
    E_Shablon2->setText(Cp1251ToQString(FTemplate2));
    // Needed although SpinEditChange() sets the same field: textChanged fires only when the text
    // differs, so reading 0 into a control that already shows 0 sends no signal.
    FPointCount = SpinEdit->Value();

    FRootDir = DefaultFolderRoot(Cp1251ToQString(s.dir), executableFolder_);
    // Last because it throws when the folder does not exist; by then the controls and fields are
    // filled, and the tree stays at its previous root.
    setShellRoot(FRootDir);
}

void TMainForm::setShellRoot(QString root) {
    // On Windows "C:" alone means the current folder of that drive, so it becomes "C:\" to name
    // the drive's root.
    if (root.endsWith(QLatin1Char(':'))) root += QLatin1Char('\\');
    // An unchanged root returns before the folder check, so it never throws.
    if (root == shellRoot_) return;
    // Checked before anything is assigned, so on failure shellRoot_, the model and the view still
    // agree on the old root.
    if (!QFileInfo(root).isDir()) throw std::runtime_error("Error setting path: \"" + root.toStdString() + "\"");
    shellRoot_ = root;
    ShellModel->setRootPath(root);
    ShellTreeView1->setRootIndex(ShellModel->index(root));
}

void TMainForm::FormShow() {}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. They are left out, so FormShow() follows only a show made by the program.
    if (!event->spontaneous()) call(&TMainForm::FormShow);
}

void TMainForm::ShellTreeView1Change() {
    try {
        const QModelIndex current = ShellTreeView1->currentIndex();
        // With no current item the path is empty. It can also be a folder, since the tree lists
        // both; the loader gets it either way.
        const QString path = current.isValid() ? ShellModel->filePath(current) : QString();
        // True when the selection changes while an earlier load is still running. The user gets a
        // message instead of a second load nested in the first.
        if (FLoading) {
            ShowMessage(QStringLiteral("Table is show"));
        } else {
            LoadSignalFile(path);
        }
    } catch (...) {
        // The tree's selection changes on its own too; no error of a load is shown.
    }
}

void TMainForm::LoadSignalFile(const QString& fileName) {
    FLoading = true;
    // The guard clears the flag on an exception too. Otherwise one failed load would leave it set,
    // and later selections would show the message and load nothing.
    const auto done = qScopeGuard([this] { FLoading = false; });
    // The namespace prefix is required: inside this class the bare name finds this method, not the
    // loader function. The table is changed within update() so that the model knows of the change.
    StringGrid1Model->update([&](SignalTable& table) { signal_list::LoadSignalFile(table, fileName); });
}

void TMainForm::ReadButtonClick() {
    const QString fileName = EnterFileEdit->text();
    // LineCount is assigned only after the read returns, so a read that throws leaves the earlier
    // count.
    StringGrid1Model->update([&](SignalTable& table) { LineCount = ReadLabelledSignalFile(table, fileName); });
}

void TMainForm::showFixedRow() {
    StringGrid1->horizontalHeader()->setVisible(StringGrid1Model->headerFixed());
}

// Collects the controls, hidden ones included, converts the texts to CP1251 and saves them. The
// tree is not re-rooted here: a new default folder is applied to it when readSettings() next runs.
void TMainForm::BitBtn1Click() {
    ProfileFile file(executableFolder_ + QLatin1String(kSettingsFileName));
    SettingsControls c;
    c.fileName = QStringToCp1251(EnterFileEdit->text());
    c.dir = QStringToCp1251(Editdir->text());
    c.pointCount = SpinEdit->Value();
    c.tableHeader = QStringToCp1251(E_Shapka_Table->text());
    c.template1 = QStringToCp1251(E_Shablon->text());
    c.template2 = QStringToCp1251(E_Shablon2->text());
    c.lastColumnComputed = CB_Vich->isChecked();
    SaveSettings(file, c, *this);
}

void TMainForm::SpinEditChange() {
    try {
        // Runs on each text change, so a half-typed entry such as "-" counts as 0 for the moment.
        FPointCount = SpinEdit->Value();
    } catch (...) {
    }
}

void TMainForm::ToolButton4Click() {
    // The pointer is null until ProgramMain has built the box and again after the message loop
    // ends.
    if (AboutBox) AboutBox->exec();
}

const SignalTable& TMainForm::table() const { return StringGrid1Model->table(); }
int TMainForm::channelNumber() const { return SE_Nom_Chanell->Value(); }
int TMainForm::remoteUnitNumber() const { return SE_Nomer_KP->Value(); }

/*
 * Drives the main window through its real widgets, found by object name, and checks the state it
 * keeps in its public fields, its table and its settings file. Each test has a temporary folder
 * that plays the executable's folder, so files must be written there before open() builds the
 * window, which reads its settings at start. Hooks gather the error and message texts in two
 * lists. Loading a list is checked along its routes: a selection or right click in the folder
 * tree, the read button, and a direct call.
 */
#include "app/main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>
#include <QSpontaneKeyEvent>

#include <climits>
#include <functional>
#include <memory>

#include "app/about_box.h"
#include "app/error_box.h"
#include "app/spin_edit.h"
#include "signals/signal_table.h"

namespace {

// Polls the condition every 10 ms and keeps the event loop running meanwhile, so that queued and
// background work can make it true. The condition is tested before the clock, so one that already
// holds costs no wait; false means the time ran out.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        exe_ = dir_.path() + "/";
        SetErrorBoxHook([this](const QString& m) { errors_ << m; });
        SetMessageBoxHook([this](const QString& m) { messages_ << m; });
    }
    void TearDown() override {
        // The window is destroyed while the hooks still refer to live lists, and no hook to this
        // fixture outlives the test.
        form_.reset();
        SetErrorBoxHook({});
        SetMessageBoxHook({});
    }

    void writeFile(const QString& name, const std::string& bytes) {
        const QString path = exe_ + name;
        // Makes the folders on the way, so a name such as "lists/2015/a.txt" works in an empty
        // folder.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    std::string readFile(const QString& name) const {
        QFile f(exe_ + name);
        // A marker instead of an empty string, so that a file that was never created differs from
        // an empty one.
        if (!f.open(QIODevice::ReadOnly)) return "<none>";
        return f.readAll().toStdString();
    }

    TMainForm& open() {
        // A second call in one test builds the new window before the old one is destroyed.
        form_ = std::make_unique<TMainForm>(exe_);
        form_->show();
        // Geometry and visibility are settled only once the window is exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        return *form_;
    }
    // Opened and active, so that the focus and the keys reach its controls.
    TMainForm& openActive() {
        TMainForm& form = open();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        return form;
    }

    // A missing child is recorded as a failure, but null is still returned: ASSERT cannot be used
    // in a function that returns a value.
    template <class T>
    T* child(const char* name) const {
        T* w = form_->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Selects `path` in the folder tree as a click would.
    void select(const QString& path) {
        auto* tree = child<QTreeView>("ShellTreeView1");
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        QModelIndex index;
        // QFileSystemModel reads folders in the background, so the path may have no index yet. The
        // lambda stores the index it finds, and the last one stored is used below.
        ASSERT_TRUE(WaitFor([&] { return (index = model->index(path)).isValid(); })) << path.toStdString();
        // The load happens within this call, so tests may look at the table as soon as select()
        // returns.
        tree->setCurrentIndex(index);
    }

    QTemporaryDir dir_;
    QString exe_;
    QStringList errors_;
    QStringList messages_;
    std::unique_ptr<TMainForm> form_;
};

// Pins the window as it stands before the user does anything: captions, order and pictures of the
// buttons, column widths, default values, and what is hidden. The file written first gives the
// tree something it could load by mistake.
TEST_F(MainFormTest, StartState) {
    writeFile("first.csv", "a list the tree must not load by itself;1;2\n1;2;3\n");
    TMainForm& form = open();
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Создание конфигурации ОИК Телвар"));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();

    auto* pages = child<QTabWidget>("PageControl1");
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->currentWidget(), child<QWidget>("TabSheet1"));
    EXPECT_EQ(pages->tabText(0), QString::fromUtf8("Таблица"));
    EXPECT_EQ(pages->tabText(1), QString::fromUtf8("Настройки"));
    EXPECT_EQ(pages->tabBar()->tabData(0).toInt(), 7);
    EXPECT_EQ(pages->tabBar()->tabData(1).toInt(), 6);
    EXPECT_FALSE(pages->tabIcon(0).isNull());
    EXPECT_FALSE(pages->tabIcon(1).isNull());

    // All seven buttons in their order; only the two configuration buttons show.
    auto* bar = child<QToolBar>("ToolBar2");
    const QList<QAction*> actions = bar->actions();
    const char* names[] = {"ToolButton5", "ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4", "ToolButton6", "ToolButton7"};
    const int pictures[] = {2, 1, 7, 11, 12, 6, 7};
    ASSERT_EQ(actions.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(actions[i]->objectName(), QLatin1String(names[i]));
        EXPECT_EQ(actions[i]->property("imageIndex").toInt(), pictures[i]) << names[i];
        EXPECT_FALSE(actions[i]->icon().isNull()) << names[i];
        // Indices 5 and 6 are the two configuration buttons; the five before them stay hidden.
        EXPECT_EQ(actions[i]->isVisible(), i >= 5) << names[i];
    }
    EXPECT_EQ(actions[5]->toolTip(), QString::fromUtf8("Создать конфигурацию  приема  данных"));
    EXPECT_EQ(actions[6]->toolTip(), QString::fromUtf8("Создать конфигурацию  ретрансляции данных"));
    EXPECT_EQ(actions[0]->toolTip(), QString::fromUtf8("Сохранить в Excel. Форма №1"));
    EXPECT_EQ(actions[4]->toolTip(), QString::fromUtf8("О программе"));
    // Counts the button widgets too, since an action's own flag does not prove what the bar
    // displays.
    QList<QToolButton*> shown;
    for (QToolButton* b : bar->findChildren<QToolButton*>())
        if (b->isVisible()) shown << b;
    ASSERT_EQ(shown.size(), 2);
    auto* b6 = child<QToolButton>("ToolButton6");
    auto* b7 = child<QToolButton>("ToolButton7");
    EXPECT_TRUE(b6->isVisible() && b7->isVisible());
    EXPECT_LT(b6->x(), 8) << "at the left end of the bar";
    // The second button starts where the first one ends, so the hidden ones leave no gap.
    EXPECT_EQ(b7->x(), b6->x() + b6->width());
    EXPECT_EQ(b6->size(), QSize(57, 49));

    EXPECT_EQ(child<TSpinEdit>("SE_Nom_Chanell")->text(), "1");
    EXPECT_EQ(child<TSpinEdit>("SE_Nomer_KP")->text(), "63");
    EXPECT_EQ(form.channelNumber(), 1);
    EXPECT_EQ(form.remoteUnitNumber(), 63);
    EXPECT_EQ(child<QLabel>("Label8")->text(), QString::fromUtf8("Номер канала"));
    EXPECT_EQ(child<QLabel>("Label10")->text(), QString::fromUtf8("Номер КП"));

    auto* grid = child<QTableView>("StringGrid1");
    const int widths[] = {66, 249, 67, 70, 77, 86, 87, 89, 74, 120};
    ASSERT_EQ(grid->model()->columnCount(), 10);
    for (int c = 0; c < 10; ++c) EXPECT_EQ(grid->columnWidth(c), widths[c]) << c;
    // An empty window holds two table rows, the fixed header and one blank row, of which the model
    // shows only the blank one.
    EXPECT_EQ(form.table().rowCount(), 2);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_TRUE(grid->horizontalHeader()->isVisible());
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(grid->showGrid());
    EXPECT_FALSE(grid->tabKeyNavigation());  // Tab leaves the grid

    // The settings page shows its three controls and holds the rest hidden.
    pages->setCurrentWidget(child<QWidget>("TabSheet3"));
    QStringList visible;
    // isVisible() is true only when all parents are visible, so the page had to be brought to the
    // front first. Only direct children are listed, which leaves out the inner parts of a control.
    for (QWidget* w : child<QWidget>("TabSheet3")->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible()) visible << w->objectName();
    // Sorted, so that the comparison does not depend on the order in which the controls were
    // created.
    visible.sort();
    EXPECT_EQ(visible, QStringList({"BitBtn1", "Editdir", "Label3"}));
    EXPECT_EQ(child<QLabel>("Label3")->text(), QString::fromUtf8("Директроия по умолчанию"));
    EXPECT_EQ(child<QPushButton>("BitBtn1")->text(), QString::fromUtf8("Сохранить"));
    EXPECT_EQ(child<QLineEdit>("EnterFileEdit")->text(), "Power.csv");
    EXPECT_EQ(child<QCheckBox>("CB_Vich")->text(), QString::fromUtf8("Последняя колонка вычисляемая"));
    EXPECT_FALSE(child<QCheckBox>("CB_Vich")->isChecked());
    EXPECT_EQ(child<TSpinEdit>("SpinEdit")->text(), "120");
    EXPECT_EQ(form.FPointCount, 120);
    for (const char* hidden : {"Label2", "Label4", "Label5", "Label6", "Label7", "E_Shapka_Table", "E_Shablon", "E_Shablon2"})
        EXPECT_FALSE(child<QWidget>(hidden)->isVisible()) << hidden;

    EXPECT_EQ(form.shellRoot(), exe_) << "an empty default folder roots the tree at the executable's folder";
    EXPECT_EQ(readFile("conf_csv.ini"), "<none>") << "reading creates no file";

    pages->setCurrentWidget(child<QWidget>("TabSheet1"));
    form.activateWindow();
    // A Qt item view that gets the focus with no current item may make its first item current by
    // itself. That must not count as the user's selection; the wait gives such an event time to
    // arrive.
    child<QTreeView>("ShellTreeView1")->setFocus();
    QTest::qWait(100);
    EXPECT_EQ(form.table().cell(0, 0).bytes(), "") << "nothing is selected, so nothing is loaded, until the user selects";
}

// The fields have no narrower range than int: both limits can be typed key by key, which means
// that unfinished text such as "-" has to be accepted on the way. Empty text and a lone minus read
// as 0.
TEST_F(MainFormTest, NumberFieldsTakeAnyIntegerAndNoIntegerReadsZero) {
    TMainForm& form = open();
    auto* spin = child<TSpinEdit>("SE_Nom_Chanell");
    spin->setFocus();
    const struct {
        const char* typed;
        int value;
    } cases[] = {{"-2147483648", INT_MIN}, {"2147483647", INT_MAX}, {"-5", -5}, {"", 0}, {"-", 0}, {"0", 0}};
    for (const auto& c : cases) {
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Delete);
        QTest::keyClicks(spin, QLatin1String(c.typed));
        EXPECT_EQ(form.channelNumber(), c.value) << c.typed;
    }
    auto* kp = child<TSpinEdit>("SE_Nomer_KP");
    kp->selectAll();
    // The old text is selected, so the first key replaces it.
    QTest::keyClicks(kp, QStringLiteral("-7"));
    EXPECT_EQ(form.remoteUnitNumber(), -7);
}

TEST_F(MainFormTest, NumberFieldsKeepPlainDigitsUnderAnyDesktopLocale) {
    // Desktop locales that write other digits or another minus sign.
    const QLocale desktops[] = {QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::Swedish, QLocale::Sweden)};
    for (const QLocale& desktop : desktops) {
        // The default locale is switched only while the window is built, then set back to C at
        // once, so that no failing check below can leave it to other tests.
        QLocale::setDefault(desktop);
        TMainForm& form = open();
        QLocale::setDefault(QLocale::c());
        auto* channel = child<TSpinEdit>("SE_Nom_Chanell");
        EXPECT_EQ(channel->text(), "1") << desktop.name().toStdString();
        EXPECT_EQ(form.channelNumber(), 1) << desktop.name().toStdString();
        EXPECT_EQ(form.remoteUnitNumber(), 63) << desktop.name().toStdString();
        // A negative value set by code tests the minus sign: the field must write one that it can
        // read back as -5.
        channel->setValue(-5);
        EXPECT_EQ(form.channelNumber(), -5) << desktop.name().toStdString();
        child<TSpinEdit>("SpinEdit")->setValue(-3);
        EXPECT_EQ(form.FPointCount, -3) << desktop.name().toStdString();
    }
}

// A Qt spin box normally rewrites its text when editing ends. Here the text must survive while the
// number is still read from it: "007" stays "007" and gives 7, "+" stays "+" and gives 0.
TEST_F(MainFormTest, NumberFieldsKeepTheTextTheUserLeaves) {
    TMainForm& form = openActive();
    auto* pages = child<QTabWidget>("PageControl1");
    auto* channel = child<TSpinEdit>("SE_Nom_Chanell");
    const struct {
        const char* typed;
        int value;
    } cases[] = {{"", 0}, {"-", 0}, {"+", 0}, {"-0", 0}, {"+5", 5}, {"007", 7}};
    for (const auto& c : cases) {
        channel->setFocus();
        channel->selectAll();
        QTest::keyClick(channel, Qt::Key_Delete);
        QTest::keyClicks(channel, QLatin1String(c.typed));
        // Enter in the field, the focus moving on, the page hidden and shown again.
        QTest::keyClick(channel, Qt::Key_Return);
        QTest::keyClick(channel, Qt::Key_Tab);
        // Proves that Tab really moved the focus, without which the check of the text would say
        // little.
        EXPECT_FALSE(channel->hasFocus()) << c.typed;
        pages->setCurrentWidget(child<QWidget>("TabSheet3"));
        pages->setCurrentWidget(child<QWidget>("TabSheet1"));
        EXPECT_EQ(channel->text(), QLatin1String(c.typed));
        EXPECT_EQ(form.channelNumber(), c.value) << c.typed;
    }
    // Tab may land in another field, and passing through must not change that one either.
    EXPECT_EQ(child<TSpinEdit>("SE_Nomer_KP")->text(), "63");
}

TEST_F(MainFormTest, WheelChangesANumberFieldOnlyWhileItHasTheFocus) {
    TMainForm& form = openActive();
    auto* channel = child<TSpinEdit>("SE_Nom_Chanell");
    auto* kp = child<TSpinEdit>("SE_Nomer_KP");
    auto* grid = child<QTableView>("StringGrid1");
    // A turn of the wheel as the window system delivers it: to the widget
    // under the pointer, from where it goes up to its parents.
    auto turnWheel = [&](TSpinEdit* field, int notches) {
        const QPoint inWindow = field->mapTo(&form, field->rect().center());
        // childAt() returns the innermost widget, which may be a part inside the field, hence the
        // test for the field or a descendant of it.
        QWidget* under = form.childAt(inWindow);
        ASSERT_TRUE(under == field || field->isAncestorOf(under));
        const QPoint at = under->mapFrom(&form, inWindow);
        // 120 units of angle make one notch, so -3 notches are sent as -360.
        QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Marks the event as coming from the window system. Qt treats such events differently from
        // ones a program makes, among other things when it hands out the focus.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // notify() is called directly because sendEvent() would clear that mark.
        QApplication::instance()->notify(under, &wheel);
    };

    grid->setFocus();
    turnWheel(channel, 2);
    turnWheel(kp, -3);
    EXPECT_EQ(channel->text(), "1");
    EXPECT_EQ(kp->text(), "63");
    EXPECT_TRUE(grid->hasFocus()) << "the wheel gives no field the focus";

    // A click is a way for the user to give the field the focus, after which the wheel may change
    // it.
    QTest::mouseClick(kp, Qt::LeftButton, {}, kp->rect().center());
    ASSERT_TRUE(kp->hasFocus());
    turnWheel(kp, -3);
    turnWheel(channel, 2);
    // One step a notch: 63 - 3 = 60. The other field is turned as well but has no focus, so it
    // stays at 1.
    EXPECT_EQ(form.remoteUnitNumber(), 60);
    EXPECT_EQ(form.channelNumber(), 1);

    channel->setFocus();
    turnWheel(channel, 2);
    turnWheel(kp, 1);
    // Now the roles are swapped: 1 + 2 = 3, and the turn over the other field is ignored.
    EXPECT_EQ(form.channelNumber(), 3);
    EXPECT_EQ(form.remoteUnitNumber(), 60);
}

TEST_F(MainFormTest, SelectingAFileLoadsItAndAFolderEmptiesTheRows) {
    // The names are spelled as raw Windows-1251 bytes. The table must keep these bytes, and only
    // the model turns them into text, as the two sets of checks below show.
    writeFile("lists/signals.csv",
              "N;\xc8\xec\xff;Address;Cmd;Kind;Meas\r\n"
              "1;\xcd\xe0\xf1\xee\xf1 1;1001;;1;0;;;0;0\r\n"
              "2;\xcd\xe0\xf1\xee\xf1 2;1002;;2;0;;;1;0\r\n");
    TMainForm& form = open();
    select(exe_ + "lists/signals.csv");
    ASSERT_EQ(form.table().rowCount(), 3);
    EXPECT_EQ(form.table().cell(1, 0).bytes(), "\xc8\xec\xff");
    // Arguments are column, then row, so this is the name in the second signal's row.
    EXPECT_EQ(form.table().cell(1, 2).bytes(), "\xcd\xe0\xf1\xee\xf1 2");
    EXPECT_EQ(form.table().cell(2, 1).bytes(), "1001");
    EXPECT_FALSE(form.FLoading);

    auto* grid = child<QTableView>("StringGrid1");
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Имя"));
    // Model row 1 is table row 2, because the fixed header takes row 0.
    EXPECT_EQ(grid->model()->index(1, 1).data().toString(), QString::fromUtf8("Насос 2"));
    EXPECT_EQ(grid->columnWidth(1), 249) << "a load keeps the column widths";

    // A folder has no list to show: the data cells are blanked, but the row count and the header
    // row stay from the last file.
    select(exe_ + "lists");
    EXPECT_EQ(form.table().rowCount(), 3);
    EXPECT_EQ(form.table().cell(1, 0).bytes(), "\xc8\xec\xff") << "row 0 stays";
    for (int c = 0; c < 10; ++c) EXPECT_EQ(form.table().cell(c, 1).bytes(), "") << c;
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(MainFormTest, OneLineListUnfixesTheHeaderRow) {
    writeFile("one.csv", "only line;with;fields;a;b;c\n");
    TMainForm& form = open();
    select(exe_ + "one.csv");
    // A single line leaves no data row for a header to stand above, so it becomes an ordinary row
    // and the grid's header is hidden.
    EXPECT_EQ(form.table().rowCount(), 1);
    EXPECT_FALSE(child<QTableView>("StringGrid1")->horizontalHeader()->isVisible());
}

TEST_F(MainFormTest, SelectionDuringALoadShowsTableIsShow) {
    writeFile("a.csv", "header line long enough;x\n1;2;3;4;5;6;7;8;9;10\n");
    TMainForm& form = open();
    // Set by hand to stand for a load in progress. A selection made meanwhile gets the message and
    // leaves the table as it was.
    form.FLoading = true;
    select(exe_ + "a.csv");
    EXPECT_EQ(messages_, QStringList{"Table is show"});
    EXPECT_EQ(form.table().rowCount(), 2);
    EXPECT_EQ(form.table().cell(0, 0).bytes(), "") << "nothing loaded";
}

TEST_F(MainFormTest, TreeDropsTheErrorsOfALoad) {
    // A file that opens and then fails to read, even for root.
    ASSERT_TRUE(QFile::link("/proc/self/mem", exe_ + "mem.csv"));
    TMainForm& form = open();
    // Called directly, the load lets its error out, yet FLoading must be cleared on the way. If it
    // stayed set, the selection below would only bring up the message about a table being shown.
    EXPECT_THROW(form.LoadSignalFile(exe_ + "mem.csv"), std::exception);
    EXPECT_FALSE(form.FLoading);
    // The same failure through the tree is dropped without a message, unlike that of the read
    // button in the next test.
    select(exe_ + "mem.csv");
    EXPECT_TRUE(errors_.isEmpty());
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_FALSE(form.FLoading);
    EXPECT_EQ(form.table().rowCount(), 2);
}

TEST_F(MainFormTest, ReadButtonErrorReachesTheErrorBox) {
    TMainForm& form = open();
    child<QLineEdit>("EnterFileEdit")->setText(exe_ + "missing.csv");
    // The slot is called directly, so RunHandler supplies what an event handler has around it: it
    // turns the exception into a text for the error box.
    RunHandler([&] { form.ReadButtonClick(); });
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].contains("missing.csv")) << errors_[0].toStdString();
    // A file that cannot be opened leaves the starting rows alone.
    EXPECT_EQ(form.table().rowCount(), 2);
}

TEST_F(MainFormTest, ReadButtonSetsTheLineCount) {
    writeFile("Power.csv", "title line\nA 1;2;3;4;5\nB x;y\n");
    TMainForm& form = open();
    child<QLineEdit>("EnterFileEdit")->setText(exe_ + "Power.csv");
    // LineCount is a global that outlives tests, so it is zeroed to show that this load sets it.
    LineCount = 0;
    RunHandler([&] { form.ReadButtonClick(); });
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
    EXPECT_EQ(LineCount, 3);
    EXPECT_EQ(form.table().rowCount(), 3);
    // This route splits at a space as well as at a semicolon: "A 1;2" gives "A" in column 0 and
    // "1" in column 1. A list loaded through the tree keeps its spaces inside the cell.
    EXPECT_EQ(form.table().cell(0, 1).bytes(), "A");
    EXPECT_EQ(form.table().cell(1, 1).bytes(), "1");
    EXPECT_EQ(form.table().cell(2, 2).bytes(), "y");
    EXPECT_EQ(child<QTableView>("StringGrid1")->model()->rowCount(), 2);
}

TEST_F(MainFormTest, RightClickSelectsAndLoads) {
    writeFile("b.csv", "a header line that is long;x\n1;2\n");
    TMainForm& form = open();
    auto* tree = child<QTreeView>("ShellTreeView1");
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    QModelIndex index;
    ASSERT_TRUE(WaitFor([&] {
        index = model->index(exe_ + "b.csv");
        // A valid index is not enough for a click: the row must also have been laid out, so that
        // its rectangle has a centre.
        return index.isValid() && !tree->visualRect(index).isEmpty();
    }));
    // Sent to the viewport, because visualRect() is given in its coordinates.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualRect(index).center());
    EXPECT_EQ(tree->currentIndex(), index);
    EXPECT_EQ(form.table().cell(0, 0).bytes(), "a header line that is long");
}

TEST_F(MainFormTest, SaveByTheButton) {
    // Holds only some of the settings and a Vich of 2, so that saving has to keep, change and add
    // entries at once.
    writeFile("conf_csv.ini", "[csv]\r\nFileName=list.txt\r\n[Vich]\r\nVich=2\r\n[Shablon]\r\nShablon=f1.xls\r\n");
    TMainForm& form = open();
    EXPECT_EQ(form.FTemplate1.bytes(), "f1.xls");
    auto* pages = child<QTabWidget>("PageControl1");
    pages->setCurrentWidget(child<QWidget>("TabSheet3"));
    child<QLineEdit>("Editdir")->setText(QString::fromUtf8("Списки"));
    child<QPushButton>("BitBtn1")->click();
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
    // Known entries keep their place and the new folder joins its section, written in
    // Windows-1251. Sections that were absent are appended with their current values. Vich=2 was
    // read as set and is written back as 1.
    EXPECT_EQ(readFile("conf_csv.ini"),
              "[csv]\r\nFileName=list.txt\r\ndir=\xd1\xef\xe8\xf1\xea\xe8\r\n[Vich]\r\nVich=1\r\n"
              "[Shablon]\r\nShablon=f1.xls\r\n\r\n[Kol_Points]\r\nKol_Points=120\r\n\r\n"
              "[E_Shapka_Table]\r\nE_Shapka_Table=\r\n\r\n[Shablon2]\r\nShablon2=\r\n");
    EXPECT_EQ(form.shellRoot(), exe_) << "a new default folder takes effect at the next start";
    EXPECT_TRUE(form.FLastColumnComputed);
}

TEST_F(MainFormTest, EnterInTheDefaultFolderFieldSaves) {
    openActive();
    auto* pages = child<QTabWidget>("PageControl1");
    auto* edit = child<QLineEdit>("Editdir");

    // On the table page Enter saves nothing.
    child<TSpinEdit>("SE_Nom_Chanell")->setFocus();
    // Enter is meant to save only from the settings page; the missing file proves that nothing was
    // written from here.
    QTest::keyClick(child<TSpinEdit>("SE_Nom_Chanell"), Qt::Key_Return);
    EXPECT_EQ(readFile("conf_csv.ini"), "<none>");

    pages->setCurrentWidget(child<QWidget>("TabSheet3"));
    edit->setFocus();
    edit->setText("/srv/lists");
    // Has the same effect as a click on the save button.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_NE(readFile("conf_csv.ini").find("dir=/srv/lists\r\n"), std::string::npos) << readFile("conf_csv.ini");
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(MainFormTest, UnwritableSettingsFileReachesTheErrorBox) {
    // A folder in the place of the settings file can be neither read nor written. The window still
    // starts without an error; only saving reports one.
    ASSERT_TRUE(QDir(exe_).mkdir("conf_csv.ini"));
    open();
    child<QTabWidget>("PageControl1")->setCurrentWidget(child<QWidget>("TabSheet3"));
    child<QPushButton>("BitBtn1")->click();
    EXPECT_EQ(errors_, QStringList{"Unable to write to " + exe_ + "conf_csv.ini"});
    EXPECT_TRUE(QFileInfo(exe_ + "conf_csv.ini").isDir());
}

TEST_F(MainFormTest, ReadOnlySettingsFileReachesTheErrorBoxAndStaysWhole) {
    const std::string old = "[csv]\r\nFileName=list.txt\r\n";
    writeFile("conf_csv.ini", old);
    // No write bit for anyone: read-only for whoever runs the test, root included.
    ASSERT_TRUE(QFile::setPermissions(exe_ + "conf_csv.ini", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    open();
    child<QTabWidget>("PageControl1")->setCurrentWidget(child<QWidget>("TabSheet3"));
    child<QLineEdit>("Editdir")->setText("/srv/lists");
    child<QPushButton>("BitBtn1")->click();
    EXPECT_EQ(errors_, QStringList{"Unable to write to " + exe_ + "conf_csv.ini"});
    // A refused save must not have cut the file short: the old bytes are all there.
    EXPECT_EQ(readFile("conf_csv.ini"), old);
}

// A bad default folder gives one error and roots the tree at "/", while the window opens and the
// rest of the settings are still applied. The bad path itself stays in its field, so the user can
// correct it.
TEST_F(MainFormTest, MissingDefaultFolderKeepsTheRootAndEverySetting) {
    writeFile("conf_csv.ini",
              "[csv]\nFileName=list.txt\ndir=/no/such/folder\n[Kol_Points]\nKol_Points=0x1F\n"
              "[E_Shapka_Table]\nE_Shapka_Table=head\n[Shablon]\nShablon=f1.xls\n[Shablon2]\nShablon2=f2.xls\n"
              "[Vich]\nVich=1\n");
    TMainForm& form = open();
    EXPECT_EQ(errors_, QStringList{"Error setting path: \"/no/such/folder\""});
    EXPECT_EQ(form.shellRoot(), "/");
    auto* tree = child<QTreeView>("ShellTreeView1");
    EXPECT_EQ(qobject_cast<QFileSystemModel*>(tree->model())->filePath(tree->rootIndex()), "/");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.FRootDir, "/no/such/folder");
    EXPECT_EQ(child<QLineEdit>("EnterFileEdit")->text(), "list.txt");
    EXPECT_EQ(child<QLineEdit>("Editdir")->text(), "/no/such/folder");
    // The point count may be written in hexadecimal: 0x1F is 16 + 15 = 31.
    EXPECT_EQ(child<TSpinEdit>("SpinEdit")->Value(), 31);
    EXPECT_EQ(form.FPointCount, 31);
    EXPECT_EQ(form.FTableHeader.bytes(), "head");
    EXPECT_EQ(child<QLineEdit>("E_Shapka_Table")->text(), "head");
    EXPECT_EQ(form.FTemplate1.bytes(), "f1.xls");
    EXPECT_EQ(form.FTemplate2.bytes(), "f2.xls");
    EXPECT_EQ(child<QLineEdit>("E_Shablon2")->text(), "f2.xls");
    EXPECT_TRUE(form.FLastColumnComputed);
    EXPECT_TRUE(child<QCheckBox>("CB_Vich")->isChecked());
}

TEST_F(MainFormTest, RelativeDefaultFolderIsUnderTheExecutablesFolder) {
    // Writing this file also creates the folder that the setting names.
    writeFile("lists/2015/a.txt", "x\n");
    writeFile("conf_csv.ini", "[csv]\ndir=lists/2015\n");
    TMainForm& form = open();
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
    EXPECT_EQ(form.shellRoot(), exe_ + "lists/2015");
}

TEST_F(MainFormTest, HiddenSpinEditKeepsThePointCount) {
    TMainForm& form = open();
    // The field is never shown, so this checks that a change of its value alone reaches the form,
    // negative numbers included.
    child<TSpinEdit>("SpinEdit")->setValue(-3);
    EXPECT_EQ(form.FPointCount, -3);
}

TEST_F(MainFormTest, AboutBoxIsModal) {
    TMainForm& form = open();
    TAboutBox box;
    // The button's handler reaches the box through this global pointer. It is set back to null
    // below, before the local box goes out of scope.
    AboutBox = &box;
    bool seen = false;
    // Queued before the box opens, since the handler does not return while it is up. The timer
    // then fires in the box's own event loop.
    QTimer::singleShot(0, [&] {
        seen = box.isVisible() && box.isModal();
        EXPECT_EQ(box.windowTitle(), QString::fromUtf8("О программе"));
        EXPECT_EQ(box.findChild<QLabel*>("StaticText1")->text(), QString::fromUtf8("ВЕРСК"));
        EXPECT_EQ(box.findChild<QLabel*>("ProductName")->text(), QString::fromUtf8("Лимвард"));
        EXPECT_EQ(box.findChild<QLabel*>("Version")->text(), "Version 1.01");
        EXPECT_TRUE(box.findChild<QPlainTextEdit*>("Memo1")->toPlainText().startsWith(
            QString::fromUtf8("Программа для просмотра файлов Лимвард и \nэкспорта в Microsoft Excel и Open Office Calc.\n\n")));
        // Ends the modal loop; without this click the test would never come back from
        // ToolButton4Click().
        box.findChild<QPushButton*>("OKButton")->click();
    });
    form.ToolButton4Click();
    AboutBox = nullptr;
    // Shows that the checks in the timer really ran, and that the box was modal at that moment.
    EXPECT_TRUE(seen);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.size(), QSize(434, 296));
}

}  // namespace

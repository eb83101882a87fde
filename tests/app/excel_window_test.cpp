// The window's Excel report buttons: which report runs with which template,
// the wait cursor while it runs, the default cursor and the error box after.

#include "app/main_form.h"

#include "app/error_box.h"
#include "export/excel_reports.h"
#include "fake_automation.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace telvar;
using namespace telvar::reports;

using telvar::office::CallKind;
using telvar::office::Variant;

namespace {

// Runs the real window against fake automation objects that record each call, so the tests learn
// from the call list which report ran. The settings file gives each report a template of its own.
class ExcelButtons : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        exe = dir.path() + "/";
        write("conf_csv.ini", "[Shablon]\r\nShablon=t1.xlsx\r\n[Shablon2]\r\nShablon2=t2.ods\r\n");
        write("t1.xlsx", "x");
        write("t2.ods", "x");
        write("list.csv", "N;Name;IOA;Cmd;Kind;Meas\r\n1;TS 1;100;;1;0;;;0;0\r\n2;TS 2;101;;1;0;;;0;0\r\n");
        SetErrorBoxHook([this](const QString& m) { errors << m; });
        fakes.otherwise = fakes.children();
        fakes.plugIn("Excel.Application", [this] {
            // This runs at the moment the report creates Excel, which is the only point where a
            // test can see the cursor in the middle of a report.
            waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            return fakes.make("Excel");
        });
        form = std::make_unique<TMainForm>(exe);
        form->LoadSignalFile(exe + "list.csv");
    }
    void TearDown() override {
        // The window goes before the hooks are cleared and before the fakes, which are members,
        // are destroyed.
        form.reset();
        SetErrorBoxHook({});
        // Override cursors are a stack of the whole application, so the hook is cleared and the
        // stack then emptied, or a failed test would pass its cursor on to the next.
        SetReportCursorHook({});
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
    void write(const QString& name, const char* bytes) {
        // The file is flushed and closed when f goes out of scope, so it is complete on return.
        QFile f(exe + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void trigger(const char* action) {
        auto* a = form->findChild<QAction*>(action);
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }

    // The two things that tell the reports apart: the Workbooks.Add
    // arguments ("" for none) and the rows of the title cell.
    std::vector<std::string> adds() const {
        std::vector<std::string> adds;
        for (const telvar_test::Call& c : fakes.calls)
            if (c.member == "Add") adds.push_back(c.args.empty() ? "" : c.args[0].toString());
        return adds;
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> titles;
        // Only writes count, and the first argument of Cells is the row: a title put into row 2
        // yields "2".
        for (const telvar_test::Call& c : fakes.calls)
            if (c.member == "Cells" && c.kind == CallKind::Put) titles.push_back(c.args[0].toString());
        return titles;
    }

    QTemporaryDir dir;
    QString exe;
    QStringList errors;
    telvar_test::Fakes fakes;
    bool waitCursor = false;  // the wait cursor shown when Excel was created
    std::unique_ptr<TMainForm> form;
};

}  // namespace

TEST_F(ExcelButtons, ToolButton5RunsForm1WithItsTemplate) {
    QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));  // whatever was shown before
    trigger("ToolButton5");
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(adds(), (std::vector<std::string>{(exe + "t1.xlsx").toStdString()}));
    // The title's row marks the form: 2 here, 11 for the other report.
    EXPECT_EQ(titles(), (std::vector<std::string>{"2"}));
    EXPECT_TRUE(waitCursor);
    // Null although the cross cursor was pushed first: a report clears the whole stack, not just
    // its own wait cursor.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExcelButtons, ToolButton1RunsForm2WithItsTemplate) {
    trigger("ToolButton1");
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(adds(), (std::vector<std::string>{(exe + "t2.ods").toStdString()}));
    EXPECT_EQ(titles(), (std::vector<std::string>{"11"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExcelButtons, NoExcelShowsTheErrorBoxWithTheDefaultCursor) {
    // Takes the place of the fake Excel set up by the fixture and fails at creation, before any
    // workbook exists.
    telvar::office::SetClassFactory("Excel.Application", []() -> Variant {
        throw telvar::office::AutomationError("Invalid class string");
    });
    for (const char* button : {"ToolButton5", "ToolButton1"}) {
        // Emptied for each button, so each has to report the error once itself.
        errors.clear();
        trigger(button);
        EXPECT_EQ(errors, QStringList{"Invalid class string"}) << button;
        // The cursor has to be restored on the failing path as well.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << button;
    }
}

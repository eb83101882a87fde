// The window's Excel report buttons: which report runs with which template,
// the wait cursor while it runs, the default cursor and the error box after.

#include "app/main_form.h"

#include "app/error_box.h"
#include "export/excel_reports.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace telvar;
using namespace telvar::reports;

using telvar::office::CallKind;
using telvar::office::Object;
using telvar::office::Variant;

namespace {

struct Seen {
    std::vector<std::string> adds;     // Workbooks.Add arguments ("" for none)
    std::vector<std::string> titles;   // the rows of the title cell
    bool waitCursor = false;           // the wait cursor shown when Excel was created
};

// Records the two things that tell the reports apart and answers the rest.
class FakeExcel : public Object {
public:
    explicit FakeExcel(Seen* seen) : seen_(seen) {}
    Variant invoke(std::string_view name, CallKind kind, std::span<const Variant> args) override {
        if (name == "Add") seen_->adds.push_back(args.empty() ? "" : args[0].toString());
        if (name == "Cells" && kind == CallKind::Put) seen_->titles.push_back(args[0].toString());
        if (kind == CallKind::Put) return {};
        return Variant(std::make_shared<FakeExcel>(seen_));
    }

private:
    Seen* seen_;
};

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
        telvar::office::SetClassFactory("Excel.Application", [this] {
            seen.waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            return Variant(std::make_shared<FakeExcel>(&seen));
        });
        form = std::make_unique<TMainForm>(exe);
        form->LoadSignalFile(exe + "list.csv");
    }
    void TearDown() override {
        form.reset();
        telvar::office::SetClassFactory("Excel.Application", {});
        SetErrorBoxHook({});
        SetReportCursorHook({});
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
    void write(const QString& name, const char* bytes) {
        QFile f(exe + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void trigger(const char* action) {
        auto* a = form->findChild<QAction*>(action);
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }

    QTemporaryDir dir;
    QString exe;
    QStringList errors;
    Seen seen;
    std::unique_ptr<TMainForm> form;
};

}  // namespace

TEST_F(ExcelButtons, ToolButton5RunsForm1WithItsTemplate) {
    QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));  // whatever was shown before
    trigger("ToolButton5");
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(seen.adds, (std::vector<std::string>{(exe + "t1.xlsx").toStdString()}));
    EXPECT_EQ(seen.titles, (std::vector<std::string>{"2"}));
    EXPECT_TRUE(seen.waitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExcelButtons, ToolButton1RunsForm2WithItsTemplate) {
    trigger("ToolButton1");
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(seen.adds, (std::vector<std::string>{(exe + "t2.ods").toStdString()}));
    EXPECT_EQ(seen.titles, (std::vector<std::string>{"11"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExcelButtons, NoExcelShowsTheErrorBoxWithTheDefaultCursor) {
    telvar::office::SetClassFactory("Excel.Application", []() -> Variant {
        throw telvar::office::AutomationError("Invalid class string");
    });
    for (const char* button : {"ToolButton5", "ToolButton1"}) {
        errors.clear();
        trigger(button);
        EXPECT_EQ(errors, QStringList{"Invalid class string"}) << button;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << button;
    }
}

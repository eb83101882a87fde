// The office dies while an Excel report assigns its block; the next report,
// started at once, starts a new office and completes. An executable of its
// own: it kills its office twenty times.

#include "export/excel_reports.h"

#include "office_environment.h"
#include "platform/office/excel_application.h"
#include "platform/office/office_process.h"
#include "platform/office/uno_backend.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

using namespace telvar::text;

using namespace telvar;
using namespace telvar::signal_list;
using namespace telvar::reports;

using telvar::office::CallKind;
using telvar::office::Object;
using telvar::office::Variant;

namespace {

// The office's own process (soffice.bin) in the group of the office the layer started.
pid_t officeProcess() {
    const pid_t group = static_cast<pid_t>(telvar::office::OfficeProcessId());
    DIR* proc = ::opendir("/proc");
    pid_t found = 0;
    while (const dirent* e = proc && group ? ::readdir(proc) : nullptr) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.find("(soffice.bin)") == std::string::npos) continue;
        int pgrp = 0;
        if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %*c %*d %d", &pgrp) == 1 && pgrp == group)
            found = std::atoi(e->d_name);
    }
    if (proc) ::closedir(proc);
    return found;
}

// The real "Excel.Application", except that the office is killed the moment
// the report assigns its block to a range.
class KillsTheOfficeAtTheBlock : public Object {
public:
    explicit KillsTheOfficeAtTheBlock(Variant inner) : inner_(std::move(inner)) {}
    Variant invoke(std::string_view name, CallKind kind, std::span<const Variant> args) override {
        std::vector<Variant> plain(args.begin(), args.end());
        for (Variant& a : plain)
            if (auto* k = a.isObject() ? dynamic_cast<KillsTheOfficeAtTheBlock*>(a.object().get()) : nullptr)
                a = k->inner_;
        if (kind == CallKind::Put && telvar::office::SameName(name, "Value")) {
            const pid_t office = officeProcess();
            EXPECT_NE(office, 0);
            if (office) ::kill(office, SIGKILL);
        }
        Variant result = inner_.invoke(name, kind, plain);
        if (result.isObject()) return Variant(std::make_shared<KillsTheOfficeAtTheBlock>(result));
        return result;
    }

private:
    Variant inner_;
};

SignalTable table(int rows) {
    SignalTable t;
    t.setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < SignalTable::colCount(); ++c) t.setCell(c, r, Cp1251View("\xD2\xD1 " + std::to_string(r * 10 + c)));
    return t;
}

TEST(OfficeRestart, AReportRightAfterTheOfficeDiedStartsANewOfficeAndCompletes) {
    const SignalTable large = table(20000);  // a block of some megabytes
    const SignalTable small = table(20);
    for (int run = 1; run <= 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        telvar::office::SetClassFactory("Excel.Application", [] {
            return Variant(std::make_shared<KillsTheOfficeAtTheBlock>(telvar::office::CreateExcelApplication()));
        });
        EXPECT_THROW(ExcelReportForm1(large, Cp1251View(""), "/nonexistent/"), telvar::office::AutomationError);
        telvar::office::SetClassFactory("Excel.Application", {});
        const int64_t dead = telvar::office::OfficeProcessId();

        EXPECT_NO_THROW(ExcelReportForm1(small, {}, "/nonexistent/"));
        EXPECT_NE(telvar::office::OfficeProcessId(), 0);
        EXPECT_NE(telvar::office::OfficeProcessId(), dead) << "the dead office was taken for a new one";
    }
}

}  // namespace

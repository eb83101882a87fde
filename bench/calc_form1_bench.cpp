// Calc report form 1 for a signal table of 1,000 data rows against a real
// headless office, and for comparison the office's own import of the same
// table from a CSV file, measured in the same run: loaded in that office, and
// through soffice --convert-to ods (which starts an office of its own).
//
// Usage: calc_form1_bench [data rows]   (default 1000)
// The program starts its own private headless office (unique pipe and
// profile) for the report, and the converter runs with a second private
// profile, so neither meets an office of the user's.

#include "bench_office.h"
#include "export/calc_reports.h"
#include "export/uOpenOffice.h"
#include "platform/office/automation.h"
#include "platform/text/cp1251.h"
#include "platform/office/uno_backend.h"
#include "signals/signal_table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace telvar;
using namespace telvar::text;
using namespace telvar::signal_list;
using namespace telvar::reports;

namespace fs = std::filesystem;
using telvar::office::Variant;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A signal list as the engineers load it: numbers, names, addresses, markers.
SignalTable MakeTable(int dataRows) {
    SignalTable t;
    t.setRowCount(dataRows + 1);
    const char* captions[] = {"N", "Наименование", "Адрес", "Команда", "ТС", "ТИ", "Класс", "Резерв", "Инв", "Ретро"};
    for (int c = 0; c < 10; ++c) t.setCell(c, 0, Utf8ToCp1251(captions[c]));
    for (int r = 1; r <= dataRows; ++r) {
        const std::string n = std::to_string(r);
        t.setCell(0, r, Cp1251View(n));
        t.setCell(1, r, Utf8ToCp1251("Ток фидера " + n + ", А"));
        t.setCell(2, r, Cp1251View(std::to_string(1000 + r)));
        t.setCell(3, r, Cp1251View(r % 7 == 0 ? std::to_string(5000 + r) : ""));
        t.setCell(4, r, Cp1251View(r % 3 == 0 ? "1" : "2"));
        t.setCell(5, r, Cp1251View(r % 5 == 0 ? "1" : "0"));
        t.setCell(6, r, r % 11 == 0 ? Utf8ToCp1251("Авария") : Cp1251Text());
        t.setCell(7, r, Cp1251View(std::to_string(r % 97) + ".25"));
        t.setCell(8, r, Cp1251View(r % 2 ? "1" : ""));
        t.setCell(9, r, Cp1251View("-1"));
    }
    return t;
}

void WriteCsv(const SignalTable& t, const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    for (int r = 0; r < t.rowCount(); ++r) {
        for (int c = 0; c < 10; ++c) {
            if (c) out << ';';
            out << Cp1251ToUtf8(t.cell(c, r));
        }
        out << '\n';
    }
}

// Runs a program with its argument list (no shell) and waits for it.
int Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        // The converter names every file it writes; keep the figures readable.
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    BenchOffice bench;  // the report's office
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int dataRows = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::random_device rd;
    const std::string tag = std::to_string(getpid()) + "_" + std::to_string(rd() % 1000000u);
    const fs::path work = fs::temp_directory_path() / ("telvar-calc-bench-" + tag);
    fs::create_directories(work);

    const SignalTable table = MakeTable(dataRows);
    const long cells = static_cast<long>(table.rowCount()) * SignalTable::colCount();
    std::printf("table: %d rows (caption + %d data rows) x 10 columns = %ld cells\n", table.rowCount(), dataRows, cells);

    // A one-row file shows what of the converter's time is its start and stop.
    WriteCsv(table, work / "signals.csv");
    WriteCsv(MakeTable(0), work / "caption.csv");

    int rc = 0;
    try {
        auto t0 = std::chrono::steady_clock::now();
        telvar::office::CreateUnoServiceManager();  // start the office outside the measurement
        std::printf("%-35s%8.3f s\n", "office start and connect:", Seconds(t0));

        SetCalcReportMessageHook([](Cp1251View text) { std::printf("message: %s\n", Cp1251ToUtf8(text).c_str()); });
        TOpenOffice office;
        const uint64_t before = telvar::office::UnoRoundTrips();
        t0 = std::chrono::steady_clock::now();
        ExportCalcForm1(office, table);
        const double report = Seconds(t0);
        const uint64_t trips = telvar::office::UnoRoundTrips() - before;
        std::printf("%-35s%8.3f s  (%.3f ms per cell)\n", "report form 1:", report, 1000 * report / cells);
        std::printf("%-35s%8llu    (%.2f per cell, all steps included)\n", "office round trips:", static_cast<unsigned long long>(trips), static_cast<double>(trips) / cells);

        // One more cell through the chain, as the report writes each one.
        const uint64_t b1 = telvar::office::UnoRoundTrips();
        office.GetSheets().GetSheet(0).GetCell(3, 3).SetValue(1);
        std::printf("%-35s%8llu\n", "round trips of one cell write:", static_cast<unsigned long long>(telvar::office::UnoRoundTrips() - b1));

        // The same table through the office's CSV import, in the same office.
        const Variant manager = telvar::office::CreateOleObject("com.sun.star.ServiceManager");
        auto property = [&](const char* name, const Variant& value) {
            Variant p = manager.call("Bridge_GetStruct", {Variant("com.sun.star.beans.PropertyValue")});
            p.put("Name", Variant(name));
            p.put("Value", value);
            return p;
        };
        auto args = std::make_shared<telvar::office::VariantArray>(1, 3);
        args->at(0, 0) = property("Hidden", Variant(true));
        args->at(0, 1) = property("FilterName", Variant("Text - txt - csv (StarCalc)"));
        args->at(0, 2) = property("FilterOptions", Variant("59,34,76,1"));
        const std::string url = "file://" + (work / "signals.csv").string();
        t0 = std::chrono::steady_clock::now();
        const Variant imported = office.Desktop.call("loadComponentFromURL", {Variant(url), Variant("_blank"), Variant(int32_t{0}), Variant(args)});
        const double import = Seconds(t0);
        const std::string b2 = imported.call("getSheets")
                                   .call("getByIndex", {Variant(int32_t{0})})
                                   .call("getCellByPosition", {Variant(int32_t{1}), Variant(int32_t{1})})
                                   .call("getString")
                                   .toString();
        std::printf("%-35s%8.3f s  (B2 reads \"%s\")\n", "CSV import in the same office:", import, b2.c_str());
        imported.call("close", {Variant(true)});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "report failed: %s\n", e.what());
        rc = 1;
    }
    telvar::office::ShutdownOffice();

    // The office's own CSV import of the same table, with a private profile.
    const std::string profile = "-env:UserInstallation=file://" + (work / "convert-profile").string();
    // The best of three runs: the converter's start varies by tenths of a second.
    auto convert = [&](const char* what, const char* name, int runs) {
        const fs::path out = work / "out" / (fs::path(name).stem().string() + ".ods");
        double best = 1e9;
        for (int i = 0; i < runs; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            const int status = Run({"soffice", profile, "--headless", "--norestore", "--nologo", "--nolockcheck",
                                    "--infilter=CSV:59,34,76,1", "--convert-to", "ods", "--outdir",
                                    (work / "out").string(), (work / name).string()});
            const double s = Seconds(t0);
            if (status != 0 || !fs::exists(out)) {
                std::printf("%-35s FAILED\n", what);
                rc = 1;
            }
            fs::remove(out);
            best = std::min(best, s);
        }
        std::printf("%-35s%8.3f s\n", what, best);
        return best;
    };
    convert("convert-to ods, new profile:", "signals.csv", 1);
    const double whole = convert("convert-to ods, the table:", "signals.csv", 3);
    const double empty = convert("convert-to ods, caption row only:", "caption.csv", 3);
    std::printf("%-35s%8.3f s\n", "the import itself (difference):", whole - empty);

    std::error_code ec;
    fs::remove_all(work, ec);
    return rc;
}

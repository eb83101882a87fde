// Excel report form 1 for a table of 10,000 rows against a private headless
// office: the whole report with the time and office calls of its block
// assignment, and the block assignment alone on a range already in use.

#include "bench_office.h"
#include "export/excel_reports.h"
#include "platform/office/excel_application.h"
#include "platform/office/uno_backend.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

using namespace telvar::text;

using namespace telvar;
using namespace telvar::signal_list;
using namespace telvar::reports;

using telvar::office::CallKind;
using telvar::office::Object;
using telvar::office::Variant;

namespace {

// Running totals over all iterations of one benchmark run; the benchmark divides them by the
// iteration count at its end.
struct BlockCost {
    uint64_t roundTrips = 0;
    double seconds = 0;
};

// Passes every call on to the real stand-in and measures `Value :=`.
class Meter : public Object {
public:
    Meter(Variant inner, BlockCost* cost) : inner_(std::move(inner)), cost_(cost) {}
    Variant invoke(std::string_view name, CallKind kind, std::span<const Variant> args) override {
        std::vector<Variant> plain(args.begin(), args.end());
        // Objects handed out earlier come back as arguments still wrapped, such as the two cells
        // that bound a range. They are unwrapped here so that the inner object receives its own
        // kind.
        for (Variant& a : plain)
            if (auto* m = a.isObject() ? dynamic_cast<Meter*>(a.object().get()) : nullptr) a = m->inner_;
        if (kind == CallKind::Put && telvar::office::SameName(name, "Value")) {
            const uint64_t before = telvar::office::UnoRoundTrips();
            const auto start = std::chrono::steady_clock::now();
            inner_.invoke(name, kind, plain);
            cost_->seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            cost_->roundTrips += telvar::office::UnoRoundTrips() - before;
            return {};
        }
        Variant result = inner_.invoke(name, kind, plain);
        // Each object result is wrapped as well and shares the same cost. Otherwise the chain from
        // application to range would leave the meter at its first step, and the assignment would
        // go unmeasured.
        if (result.isObject()) return Variant(std::make_shared<Meter>(result, cost_));
        return result;
    }
    const Variant& inner() const { return inner_; }

private:
    Variant inner_;
    // Not owned: the BlockCost must outlive every Meter made from the first one.
    BlockCost* cost_;
};

// The rows depend on nothing but their number, so each run gets the same table. Row 3, for
// example, holds 3, "ТС 3", 1003, 5003, 1, 0, class, 1.500000, 0 and 1.
SignalTable makeTable(int rows) {
    SignalTable t;
    t.setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        t.setCell(0, r, Cp1251View(std::to_string(r)));
        t.setCell(1, r, Cp1251View("\xD2\xD1 " + std::to_string(r)));  // "ТС r"
        t.setCell(2, r, Cp1251View(std::to_string(1000 + r)));
        t.setCell(3, r, Cp1251View(r % 3 ? "" : std::to_string(5000 + r)));
        t.setCell(4, r, Cp1251View(r % 2 ? "1" : "2"));
        t.setCell(5, r, Cp1251View(r % 4 ? "0" : "1"));
        t.setCell(6, r, Cp1251View("class"));
        t.setCell(7, r, Cp1251View(std::to_string(r * 0.5)));
        t.setCell(8, r, Cp1251View("0"));
        t.setCell(9, r, Cp1251View("1"));
    }
    return t;
}

void BM_ExcelReportForm1(benchmark::State& state) {
    const SignalTable table = makeTable(static_cast<int>(state.range(0)));
    BlockCost cost;
    // The unwrapped application of the latest report, kept so that the loop can close its workbook
    // without going through the meter.
    Variant app;
    telvar::office::SetClassFactory("Excel.Application", [&] {
        app = telvar::office::CreateExcelApplication();
        return Variant(std::make_shared<Meter>(app, &cost));
    });
    uint64_t total = 0;
    for (auto _ : state) {
        const uint64_t before = telvar::office::UnoRoundTrips();
        ExcelReportForm1(table, Cp1251View(""), "/nonexistent/");
        total += telvar::office::UnoRoundTrips() - before;
        state.PauseTiming();
        // Closes the report's workbook so that documents don't pile up from one iteration to the
        // next. The clock is paused and the round trips are already added to the total, so closing
        // counts in neither.
        telvar::office::CalcDocumentOf(app.get("Workbooks", {1})).call("close", {true});
        state.ResumeTiming();
    }
    // The factory set above refers to the local app and cost, so it must be replaced before they
    // go out of scope.
    telvar::office::SetClassFactory("Excel.Application", {});
    const double n = static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(table.rowCount());
    state.counters["calls/report"] = static_cast<double>(total) / n;
    state.counters["block_calls"] = static_cast<double>(cost.roundTrips) / n;
    // Seconds summed over all reports become milliseconds per report: 0.5 s over 5 iterations
    // gives 100.
    state.counters["block_ms"] = cost.seconds * 1000 / n;
}
// Wall-clock time is reported because the office works in other processes, whose time this
// process's CPU clock would miss.
BENCHMARK(BM_ExcelReportForm1)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same block assigned again and again on one range: what one
// `Value :=` of 10,000 x 10 elements costs once the range is at hand.
void BM_BlockAssignment(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const SignalTable table = makeTable(rows);
    auto array = std::make_shared<telvar::office::VariantArray>(rows, SignalTable::colCount());
    // The array is indexed by row and then column, the table by column and then row.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < SignalTable::colCount(); ++c) array->at(r, c) = ExcelCellValue(table.cell(c, r));
    Variant excel = telvar::office::CreateExcelApplication();
    excel.get("Workbooks").call("Add");
    // Cells takes row, then column. The range starts in row 4, so 10,000 rows end in row 10,003,
    // and its size matches the array's.
    Variant range = excel.get("Range", {excel.get("Cells", {4, 1}), excel.get("Cells", {rows + 3, 10})});
    range.put("Value", Variant(array));  // the range's first use sets it up
    uint64_t calls = 0;
    for (auto _ : state) {
        const uint64_t before = telvar::office::UnoRoundTrips();
        range.put("Value", Variant(array));
        calls += telvar::office::UnoRoundTrips() - before;
    }
    telvar::office::CalcDocumentOf(excel.get("Workbooks", {1})).call("close", {true});
    state.counters["calls/assignment"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
    state.counters["cells"] = static_cast<double>(rows) * SignalTable::colCount();
}
BENCHMARK(BM_BlockAssignment)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Stands outside the try block, so the office is still there for the whole run and is stopped
    // when main returns, also after a caught exception.
    BenchOffice bench;
    benchmark::Initialize(&argc, argv);
    int rc = 0;
    try {
        telvar::office::CreateUnoServiceManager();  // the office start is not measured
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    return rc;
}

// 2,000 cell writes on a Calc sheet: late-bound (GetCellByPosition + SetValue
// through Variant) against the same office calls made as typed UNO calls on
// the same sheet of the same document, with the round trips per call; and the
// block write for scale. Run through bench/run_uno_bench.sh; it starts a
// private headless office of its own and interleaves the repetitions.

#include "bench_office.h"
#include "cell_writes.h"
#include "platform/office/automation.h"
#include "platform/office/uno_runtime.h"

#include <benchmark/benchmark.h>

#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/table/XCell.hpp>

#include <cstdio>
#include <memory>

using namespace telvar::office;
namespace uno = css::uno;

namespace {

struct Office {
    Variant document, sheet;
    uno::Reference<css::sheet::XSpreadsheet> typedSheet;  // the same sheet, held typed
};
Office* office = nullptr;  // made in main, gone before exit

constexpr int kCallsPerWrite = 2;  // the cell, its value

void BM_LateBoundCellWrites(benchmark::State& state) {
    TimeCellWrites(state, kCallsPerWrite, [](int c, int r, int v) {
        office->sheet.call("GetCellByPosition", {c, r}).call("SetValue", {v});
    });
}

void BM_TypedCellWrites(benchmark::State& state) {
    TimeCellWrites(state, kCallsPerWrite, [](int c, int r, int v) { office->typedSheet->getCellByPosition(c, r)->setValue(v); });
}

// On the cells beside those the two sides write: interleaved with them, it
// must not turn half of theirs into texts.
void BM_LateBoundBlockWrite(benchmark::State& state) {
    auto data = std::make_shared<VariantArray>(kRows, kCols);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) data->at(r, c) = (c % 2) ? Variant("ячейка") : Variant(r * kCols + c);
    Variant range = office->sheet.call("GetCellRangeByPosition", {kCols, 0, 2 * kCols - 1, kRows - 1});
    for (auto _ : state) range.call("SetDataArray", {Variant(data)});
}

// One iteration is the 2,000 writes; the run script interleaves the
// repetitions at random, so a busy office weighs on both sides alike.
BENCHMARK(BM_LateBoundCellWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(9);
BENCHMARK(BM_TypedCellWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(9);
BENCHMARK(BM_LateBoundBlockWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void openDocument() {
    Variant manager = CreateOleObject("com.sun.star.ServiceManager");
    Variant hidden = manager.call("Bridge_GetStruct", {"com.sun.star.beans.PropertyValue"});
    hidden.put("Name", "Hidden");
    hidden.put("Value", true);
    auto args = std::make_shared<VariantArray>(1, 1);
    args->at(0, 0) = hidden;
    Variant desktop = manager.call("CreateInstance", {"com.sun.star.frame.Desktop"});
    office->document = desktop.call("loadComponentFromURL", {"private:factory/scalc", "_blank", 0, Variant(args)});
    office->sheet = office->document.call("GetSheets").call("GetByIndex", {0});
    office->typedSheet.set(UnoToAny(office->sheet), uno::UNO_QUERY_THROW);
}

}  // namespace

int main(int argc, char** argv) {
    BenchOffice bench;
    benchmark::Initialize(&argc, argv);
    office = new Office;
    int rc = 0;
    try {
        openDocument();
        benchmark::RunSpecifiedBenchmarks();
        office->document.call("Close", {true});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    } catch (const uno::Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message.toUtf8().getStr());
        rc = 1;
    }
    delete office;
    benchmark::Shutdown();
    return rc;
}

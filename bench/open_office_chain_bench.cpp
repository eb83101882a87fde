// 2,000 cell writes through the OpenOffice wrapper's chain
// (GetSheets().GetSheet(0).GetCell(c, r).SetValue(x)) against the same office
// calls made as typed UNO calls on the same document, with the round trips
// per office call. Run through bench/run_office_chain_bench.sh (a private
// headless office).

#include "bench_office.h"
#include "export/uOpenOffice.h"
#include "platform/office/uno_backend.h"
#include "platform/office/uno_runtime.h"

#include <benchmark/benchmark.h>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCell.hpp>

#include <cstdio>
#include <memory>

using namespace telvar::text;

using telvar::office::UnoRoundTrips;
namespace uno = css::uno;

namespace {

constexpr int kCols = 20, kRows = 100;  // 2,000 cells
// Office calls per chain write once the cell helper holds a cell: the sheet
// (GetSheets, GetByIndex), the cell (five reads, the fetch, five reads), the value.
constexpr int kCallsPerWrite = 2 + 11 + 1;

TOpenOffice* office = nullptr;  // made in main, gone before the office is shut down

void BM_ChainCellWrites(benchmark::State& state) {
    office->GetSheets().GetSheet(0).GetCell(0, 0);  // the cell helper holds a cell from here on
    uint64_t trips = 0, writes = 0;
    for (auto _ : state) {
        const uint64_t before = UnoRoundTrips();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) office->GetSheets().GetSheet(0).GetCell(c, r).SetValue(r * kCols + c);
        trips += UnoRoundTrips() - before;
        writes += kCols * kRows;
    }
    const double calls = static_cast<double>(writes) * kCallsPerWrite;
    state.counters["office_calls_per_write"] = kCallsPerWrite;
    state.counters["round_trips_per_write"] = static_cast<double>(trips) / static_cast<double>(writes);
    state.counters["round_trips_per_call"] = static_cast<double>(trips) / calls;
}

// The office's Position struct is two 32-bit integers, X then Y.
sal_Int32 PointMember(const uno::Any& point, int member) {
    if (point.getValueTypeName() != "com.sun.star.awt.Point") throw uno::RuntimeException("Position is no Point");
    return static_cast<const sal_Int32*>(point.getValue())[member];
}

struct Identity {
    rtl::OUString name;
    sal_Int32 x = -1, y = -1;
    bool operator==(const Identity&) const = default;
};

Identity Read(const uno::Reference<css::table::XCell>& cell) {
    uno::Reference<css::beans::XPropertySet> props(cell, uno::UNO_QUERY_THROW);
    Identity id;
    props->getPropertyValue("AbsoluteName") >>= id.name;
    id.x = PointMember(props->getPropertyValue("Position"), 0);
    id.y = PointMember(props->getPropertyValue("Position"), 1);
    return id;
}

void BM_TypedSameCalls(benchmark::State& state) {
    const uno::Reference<css::sheet::XSpreadsheetDocument> document(telvar::office::UnoToAny(office->Document),
                                                                   uno::UNO_QUERY_THROW);
    uno::Reference<css::table::XCell> held;
    bool changed = false;
    uint64_t trips = 0, writes = 0;
    for (auto _ : state) {
        const uint64_t before = UnoRoundTrips();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                const uno::Reference<css::container::XIndexAccess> sheets(document->getSheets(), uno::UNO_QUERY_THROW);
                uno::Reference<css::sheet::XSpreadsheet> sheet(sheets->getByIndex(0), uno::UNO_QUERY_THROW);
                const Identity old = held.is() ? Read(held) : Identity{};
                held = sheet->getCellByPosition(c, r);
                changed = !(old == Read(held));
                held->setValue(r * kCols + c);
            }
        trips += UnoRoundTrips() - before;
        writes += kCols * kRows;
    }
    benchmark::DoNotOptimize(changed);
    state.counters["round_trips_per_write"] = static_cast<double>(trips) / static_cast<double>(writes);
}

// For scale: the least a cell write takes when typed (fetch and value).
void BM_TypedFetchAndValue(benchmark::State& state) {
    const uno::Reference<css::sheet::XSpreadsheetDocument> document(telvar::office::UnoToAny(office->Document),
                                                                   uno::UNO_QUERY_THROW);
    const uno::Reference<css::container::XIndexAccess> sheets(document->getSheets(), uno::UNO_QUERY_THROW);
    const uno::Reference<css::sheet::XSpreadsheet> sheet(sheets->getByIndex(0), uno::UNO_QUERY_THROW);
    for (auto _ : state)
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) sheet->getCellByPosition(c, r)->setValue(r * kCols + c);
}

// One iteration is the 2,000 writes; repetitions are interleaved at random by
// the run script, so a busy office weighs on both sides alike.
BENCHMARK(BM_ChainCellWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(9);
BENCHMARK(BM_TypedSameCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(9);
BENCHMARK(BM_TypedFetchAndValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(9);

}  // namespace

int main(int argc, char** argv) {
    BenchOffice bench;
    benchmark::Initialize(&argc, argv);
    office = new TOpenOffice;
    int rc = 0;
    try {
        office->Connect(true);
        if (!office->IsConnected()) throw std::runtime_error("no office reached");
        office->OpenDocument(Cp1251View(""), {}, ooSpreadsheet);
        benchmark::RunSpecifiedBenchmarks();
        office->Document.call("Close", {true});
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

// 2,000 cell writes through the OpenOffice wrapper's chain
// (GetSheets().GetSheet(0).GetCell(c, r).SetValue(x)) against the same office
// calls made as typed UNO calls on the same document, with the round trips
// per office call. Run through bench/run_office_chain_bench.sh (a private
// headless office).

#include "bench_office.h"
#include "cell_writes.h"
#include "export/uOpenOffice.h"
#include "platform/office/uno_runtime.h"

#include <benchmark/benchmark.h>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCell.hpp>

#include <cstdio>
#include <memory>

namespace uno = css::uno;

namespace {

// Office calls per chain write once the cell helper holds a cell: the sheet
// (GetSheets, GetByIndex), the cell (five reads, the fetch, five reads), the value.
constexpr int kCallsPerWrite = 2 + 11 + 1;

TOpenOffice* office = nullptr;  // made in main, gone before the office is shut down

void BM_ChainCellWrites(benchmark::State& state) {
    office->GetSheets().GetSheet(0).GetCell(0, 0);  // the cell helper holds a cell from here on
    TimeCellWrites(state, kCallsPerWrite, [](int c, int r, int v) {
        office->GetSheets().GetSheet(0).GetCell(c, r).SetValue(v);
    });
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

// The chain's document, held typed.
uno::Reference<css::sheet::XSpreadsheetDocument> TypedDocument() {
    return {telvar::office::UnoToAny(office->Document), uno::UNO_QUERY_THROW};
}

uno::Reference<css::sheet::XSpreadsheet> FirstSheet(const uno::Reference<css::sheet::XSpreadsheetDocument>& document) {
    const uno::Reference<css::container::XIndexAccess> sheets(document->getSheets(), uno::UNO_QUERY_THROW);
    return {sheets->getByIndex(0), uno::UNO_QUERY_THROW};
}

// The chain's office calls, typed.
void BM_TypedSameCalls(benchmark::State& state) {
    const uno::Reference<css::sheet::XSpreadsheetDocument> document = TypedDocument();
    // Holds a cell from here on, read once, as the chain's cell helper.
    uno::Reference<css::table::XCell> held = FirstSheet(document)->getCellByPosition(0, 0);
    Read(held);
    bool changed = false;
    TimeCellWrites(state, kCallsPerWrite, [&](int c, int r, int v) {
        const uno::Reference<css::sheet::XSpreadsheet> sheet = FirstSheet(document);
        const Identity old = Read(held);
        held = sheet->getCellByPosition(c, r);
        changed = !(old == Read(held));
        held->setValue(v);
    });
    benchmark::DoNotOptimize(changed);
}

// For scale: the least a cell write takes when typed (fetch and value).
void BM_TypedFetchAndValue(benchmark::State& state) {
    const uno::Reference<css::sheet::XSpreadsheet> sheet = FirstSheet(TypedDocument());
    TimeCellWrites(state, 2, [&](int c, int r, int v) { sheet->getCellByPosition(c, r)->setValue(v); });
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
        office->OpenDocument({}, {}, ooSpreadsheet);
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

// 2,000 cell writes on a Calc sheet: late-bound (GetCellByPosition + SetValue
// through Variant) against the same office calls made as typed UNO calls,
// with the round trips per late-bound call; and the block write for scale.
// Run through bench/run_uno_bench.sh; it starts a private headless office of its own.

#include "bench_office.h"
#include "platform/office/automation.h"
#include "platform/office/uno_backend.h"
#include "platform/office/uno_runtime.h"

#include <benchmark/benchmark.h>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <cstdio>
#include <memory>

using namespace telvar::office;
namespace uno = css::uno;

namespace {

constexpr int kCols = 20, kRows = 100;  // 2,000 cells

struct Office {
    Variant manager, document, sheet;
    uno::Reference<css::sheet::XSpreadsheet> typedSheet;
    uno::Reference<css::util::XCloseable> typedDocument;
};
Office* office = nullptr;  // made in main, gone before exit

void BM_LateBoundCellWrites(benchmark::State& state) {
    uint64_t calls = 0, trips = 0;
    for (auto _ : state) {
        const uint64_t before = UnoRoundTrips();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) office->sheet.call("GetCellByPosition", {c, r}).call("SetValue", {r * kCols + c});
        trips += UnoRoundTrips() - before;
        calls += 2 * kCols * kRows;
    }
    state.counters["round_trips_per_call"] = static_cast<double>(trips) / static_cast<double>(calls);
    state.counters["office_calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}

void BM_TypedCellWrites(benchmark::State& state) {
    uint64_t calls = 0, trips = 0;
    for (auto _ : state) {
        const uint64_t before = UnoRoundTrips();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) office->typedSheet->getCellByPosition(c, r)->setValue(r * kCols + c);
        trips += UnoRoundTrips() - before;
        calls += 2 * kCols * kRows;
    }
    state.counters["round_trips_per_call"] = static_cast<double>(trips) / static_cast<double>(calls);
}

void BM_LateBoundBlockWrite(benchmark::State& state) {
    auto data = std::make_shared<VariantArray>(kRows, kCols);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) data->at(r, c) = (c % 2) ? Variant("ячейка") : Variant(r * kCols + c);
    Variant range = office->sheet.call("GetCellRangeByPosition", {0, 0, kCols - 1, kRows - 1});
    for (auto _ : state) range.call("SetDataArray", {Variant(data)});
}

BENCHMARK(BM_LateBoundCellWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TypedCellWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LateBoundBlockWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void openDocuments() {
    office->manager = CreateOleObject("com.sun.star.ServiceManager");
    Variant hidden = office->manager.call("Bridge_GetStruct", {"com.sun.star.beans.PropertyValue"});
    hidden.put("Name", "Hidden");
    hidden.put("Value", true);
    auto args = std::make_shared<VariantArray>(1, 1);
    args->at(0, 0) = hidden;
    Variant desktop = office->manager.call("CreateInstance", {"com.sun.star.frame.Desktop"});
    office->document = desktop.call("loadComponentFromURL", {"private:factory/scalc", "_blank", 0, Variant(args)});
    office->sheet = office->document.call("GetSheets").call("GetByIndex", {0});

    // The typed side opens its own document, reached without the late-bound layer.
    uno::Reference<uno::XComponentContext> context = UnoOfficeContext();
    uno::Reference<css::frame::XComponentLoader> loader(
        context->getServiceManager()->createInstanceWithContext("com.sun.star.frame.Desktop", context),
        uno::UNO_QUERY_THROW);
    uno::Sequence<css::beans::PropertyValue> props(1);
    props.getArray()[0].Name = "Hidden";
    props.getArray()[0].Value <<= true;
    uno::Reference<css::sheet::XSpreadsheetDocument> doc(
        loader->loadComponentFromURL("private:factory/scalc", "_blank", 0, props), uno::UNO_QUERY_THROW);
    uno::Reference<css::container::XIndexAccess> sheets(doc->getSheets(), uno::UNO_QUERY_THROW);
    sheets->getByIndex(0) >>= office->typedSheet;
    office->typedDocument.set(doc, uno::UNO_QUERY_THROW);
}

}  // namespace

int main(int argc, char** argv) {
    BenchOffice bench;
    benchmark::Initialize(&argc, argv);
    office = new Office;
    int rc = 0;
    try {
        openDocuments();
        benchmark::RunSpecifiedBenchmarks();
        office->document.call("Close", {true});
        office->typedDocument->close(true);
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

#pragma once
// The 2,000 cell writes an office benchmark times on each of its sides,
// counted alike for every side: the round trips (blocks the office sent back)
// per write and per office call.

#include "platform/office/uno_backend.h"

#include <benchmark/benchmark.h>

#include <cstdint>

inline constexpr int kCols = 20, kRows = 100;  // 2,000 cells

// write(col, row, value) once for each cell per iteration; callsPerWrite is
// how many office calls one write makes.
template <class Write>
void TimeCellWrites(benchmark::State& state, int callsPerWrite, Write write) {
    uint64_t trips = 0, writes = 0;
    for (auto _ : state) {
        const uint64_t before = telvar::office::UnoRoundTrips();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) write(c, r, r * kCols + c);
        trips += telvar::office::UnoRoundTrips() - before;
        writes += kCols * kRows;
    }
    const double calls = static_cast<double>(writes) * callsPerWrite;
    state.counters["office_calls_per_write"] = callsPerWrite;
    state.counters["round_trips_per_write"] = static_cast<double>(trips) / static_cast<double>(writes);
    state.counters["round_trips_per_call"] = static_cast<double>(trips) / calls;
}

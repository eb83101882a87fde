// Times the configuration writers on a table of a million rows that selects
// every pass, beside writing the same bytes with one buffered write.
//
//   config_bench <folder> [rows]
//
// Writes into <folder>: ours/tms.cfg, ours/hw.cfg, ours/retransmission/hw.cfg
// (for comparing with bench/config_writers.py, which builds its rows the same
// way) and a baseline copy; prints one "name seconds" line per measurement.

#include "config/reception_config.h"
#include "config/retransmission_config.h"
#include "platform/text/cp1251.h"
#include "signals/signal_table.h"

#include <QDir>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

using namespace telvar;
using namespace telvar::text;
using namespace telvar::signal_list;
using namespace telvar::config;

namespace {

// Row i (from 1) of the benchmark table; bench/config_writers.py builds the same.
std::array<std::string, 10> BenchRow(long i, const std::string& signal, const std::string& klass) {
    std::array<std::string, 10> c;
    c[0] = std::to_string(i);
    c[1] = signal + std::to_string(i) + (i % 10 == 0 ? " \"A&B\" <1>" : "");
    c[2] = std::to_string(1000 + i);
    c[3] = std::to_string(5000 + i);
    c[4] = i % 2 ? "1" : "2";
    c[5] = "1";
    c[6] = i % 3 == 0 ? klass + std::to_string(i % 5) : "";
    c[7] = std::to_string(20000 + i);
    c[8] = i % 4 != 3 ? "1" : "";
    c[9] = i % 4 != 1 ? "1" : "";
    return c;
}

SignalTable BenchTable(long rows) {
    const std::string signal = Utf8ToCp1251("Сигнал №").bytes(), klass = Utf8ToCp1251("Класс ").bytes();
    SignalTable::Builder b{std::string()};
    b.reserveRows(static_cast<size_t>(rows) + 1);
    auto add = [&](const std::array<std::string, 10>& cells) {
        const uint64_t base = b.arena().size();
        const size_t r = b.addRow(base);
        for (int c = 0; c < 10; ++c) {
            const std::string& text = cells[static_cast<size_t>(c)];
            b.setCell(r, c, b.append(text), static_cast<uint32_t>(text.size()));
        }
    };
    add({"N", "Name", "Addr", "Cmd", "Kind", "Meas", "Class", "Src", "Inv", "Retro"});
    for (long i = 1; i <= rows; ++i) add(BenchRow(i, signal, klass));
    SignalTable t;
    t.assign(std::move(b));
    return t;
}

double BestOf(int runs, const std::function<void()>& f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// With `sync`, also waits for the disk, as our saving does before its rename.
void OneBufferedWrite(const std::string& path, std::string_view bytes, bool sync = false) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        (sync && (std::fflush(f) != 0 || fsync(fileno(f)) != 0)) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [rows]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
    for (const char* sub : {"/ours/retransmission", "/baseline/retransmission"})
        std::filesystem::create_directories(folder + sub);
    const QString ours = QString::fromStdString(folder + "/ours");
    const QString oursRetransmission = QString::fromStdString(folder + "/ours/retransmission");

    const SignalTable table = BenchTable(rows);
    const int runs = 3;

    const double reception = BestOf(runs, [&] { WriteReceptionConfig(table, 1, 63, ours); });
    const double retransmission = BestOf(runs, [&] { WriteRetransmissionConfig(table, oursRetransmission); });

    // The two halves of our time: building in memory, and saving.
    const double buildReception = BestOf(runs, [&] {
        (void)config::BuildReceptionTms(table, 1, 63);
        (void)config::BuildReceptionHw(table, 1, 63);
    });
    const double buildRetransmission = BestOf(runs, [&] { (void)config::BuildRetransmissionHw(table); });

    const config::Document tms = config::BuildReceptionTms(table, 1, 63);
    const config::Document hw = config::BuildReceptionHw(table, 1, 63);
    const config::Document re = config::BuildRetransmissionHw(table);
    const double receptionWrite = BestOf(runs, [&] {
        OneBufferedWrite(folder + "/baseline/tms.cfg", tms.bytes());
        OneBufferedWrite(folder + "/baseline/hw.cfg", hw.bytes());
    });
    const double retransmissionWrite =
        BestOf(runs, [&] { OneBufferedWrite(folder + "/baseline/retransmission/hw.cfg", re.bytes()); });

    const double receptionSyncedWrite = BestOf(runs, [&] {
        OneBufferedWrite(folder + "/baseline/tms.cfg", tms.bytes(), true);
        OneBufferedWrite(folder + "/baseline/hw.cfg", hw.bytes(), true);
    });
    const double retransmissionSyncedWrite =
        BestOf(runs, [&] { OneBufferedWrite(folder + "/baseline/retransmission/hw.cfg", re.bytes(), true); });

    std::printf("rows %ld\n", rows);
    std::printf("bytes_reception %zu\n", tms.bytes().size() + hw.bytes().size());
    std::printf("bytes_retransmission %zu\n", re.bytes().size());
    std::printf("ours_reception %.3f\n", reception);
    std::printf("ours_retransmission %.3f\n", retransmission);
    std::printf("build_reception %.3f\n", buildReception);
    std::printf("build_retransmission %.3f\n", buildRetransmission);
    std::printf("write_reception %.3f\n", receptionWrite);
    std::printf("write_retransmission %.3f\n", retransmissionWrite);
    std::printf("write_synced_reception %.3f\n", receptionSyncedWrite);
    std::printf("write_synced_retransmission %.3f\n", retransmissionSyncedWrite);
    return 0;
}

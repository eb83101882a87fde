// Loads a signal list into the table through LoadSignalFile: the time of
// the fastest of several loads, and the memory of the first (the process's
// resident growth, its peak growth and the table's own accounting).

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "signals/signal_loader.h"
#include "signals/signal_table.h"

using namespace telvar::signal_list;

namespace {

// A "Vm...:  123 kB" line of /proc/self/status, in bytes.
long long StatusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size()) * 1024;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s signal-list [loads]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int loads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    double best = 1e300;
    for (int i = 0; i < loads; ++i) {
        const long long rssBefore = StatusBytes("VmRSS");
        const long long hwmBefore = StatusBytes("VmHWM");
        SignalTable table;
        const auto start = std::chrono::steady_clock::now();
        LoadSignalFile(table, path);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        if (i == 0) {
            const long long rssAfter = StatusBytes("VmRSS");
            const long long hwmAfter = StatusBytes("VmHWM");
            // Nothing before the first load came near its size, so the peak's growth is the load's peak.
            std::printf("rows %d\n", table.rowCount());
            std::printf("table_bytes %zu\n", table.memoryBytes());
            std::printf("rss_growth_bytes %lld\n", rssAfter - rssBefore);
            std::printf("peak_growth_bytes %lld\n", std::max(hwmAfter, rssAfter) - std::max(hwmBefore, rssBefore));
        }
    }
    std::printf("load_seconds %.4f\n", best);
    return 0;
}

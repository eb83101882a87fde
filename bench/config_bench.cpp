// Times the configuration writers as the program uses them, on a signal list
// of a million rows that selects every pass: the list is loaded into a table
// and the documents are saved. Each run is paired with a run of the I/O
// floor, the same list read by cat and as many bytes as each document written
// by dd (synced, as our saving is), the two taking turns, so that what the
// machine does meanwhile weighs on both alike.
//
//   config_bench <folder> [rows] [rounds]
//
// Writes into <folder>: signals.csv (the list), ours/tms.cfg, ours/hw.cfg,
// ours/retransmission/hw.cfg (for comparing with bench/config_writers.py,
// which builds its rows the same way) and the floor's files of the same sizes
// in floor/; prints one "name value" line per measurement, the best of the rounds.

#include "config/reception_config.h"
#include "config/retransmission_config.h"
#include "platform/text/cp1251.h"
#include "signals/signal_loader.h"
#include "signals/signal_table.h"

#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace telvar;
using namespace telvar::text;
using namespace telvar::signal_list;
using namespace telvar::config;

namespace {

// Row i (from 1) of the benchmark list; bench/config_writers.py builds the same.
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

void WriteList(const std::string& path, long rows) {
    const std::string signal = Utf8ToCp1251("Сигнал №").bytes(), klass = Utf8ToCp1251("Класс ").bytes();
    std::string text;
    auto add = [&](const std::array<std::string, 10>& cells) {
        for (size_t c = 0; c < cells.size(); ++c) {
            text += cells[c];
            text += c + 1 < cells.size() ? ";" : "\r\n";
        }
    };
    add({"N", "Name", "Addr", "Cmd", "Kind", "Meas", "Class", "Src", "Inv", "Retro"});
    for (long i = 1; i <= rows; ++i) add(BenchRow(i, signal, klass));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Runs a program, its output to /dev/null, and waits for it; a failure ends the benchmark.
void Run(std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int status = 0;
    const bool ran = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                     waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!ran) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::exit(1);
    }
}

// The floor of one save: the list read, then each file written with its byte count.
double Floor(const std::string& list, const std::vector<std::pair<std::string, size_t>>& files) {
    const Clock::time_point start = Clock::now();
    Run({"cat", list});
    for (const auto& [path, bytes] : files)
        Run({"dd", "if=/dev/zero", "of=" + path, "bs=1M", "count=" + std::to_string(bytes), "iflag=count_bytes",
             "conv=fsync", "status=none"});
    return Seconds(start, Clock::now());
}

struct Ours {
    double total, load, save;
};

// One use of a writer: the list loaded into a fresh table, then saved. The
// table is freed after the clock stops.
Ours LoadAndSave(const QString& list, const std::function<void(const SignalTable&)>& save) {
    SignalTable table;
    const Clock::time_point start = Clock::now();
    LoadSignalFile(table, list);
    const Clock::time_point loaded = Clock::now();
    save(table);
    const Clock::time_point saved = Clock::now();
    return {Seconds(start, saved), Seconds(start, loaded), Seconds(loaded, saved)};
}

void Keep(Ours& best, const Ours& run) {
    best = {std::min(best.total, run.total), std::min(best.load, run.load), std::min(best.save, run.save)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [rows] [rounds]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    for (const char* sub : {"/ours/retransmission", "/floor/retransmission"})
        std::filesystem::create_directories(folder + sub);
    const QString ours = QString::fromStdString(folder + "/ours");
    const QString oursRetransmission = QString::fromStdString(folder + "/ours/retransmission");
    const std::string list = folder + "/signals.csv";
    const QString qlist = QString::fromStdString(list);
    WriteList(list, rows);

    // The floor's byte counts: the documents built once in memory.
    size_t tmsBytes, hwBytes, reBytes;
    {
        SignalTable table;
        LoadSignalFile(table, qlist);
        tmsBytes = config::BuildReceptionTms(table, 1, 63).bytes().size();
        hwBytes = config::BuildReceptionHw(table, 1, 63).bytes().size();
        reBytes = config::BuildRetransmissionHw(table).bytes().size();
    }
    const std::vector<std::pair<std::string, size_t>> receptionFiles = {{folder + "/floor/tms.cfg", tmsBytes},
                                                                       {folder + "/floor/hw.cfg", hwBytes}};
    const std::vector<std::pair<std::string, size_t>> retransmissionFiles = {
        {folder + "/floor/retransmission/hw.cfg", reBytes}};

    Ours reception{1e30, 1e30, 1e30}, retransmission = reception;
    double floorReception = 1e30, floorRetransmission = 1e30;
    for (int round = 0; round < rounds; ++round) {
        Keep(reception, LoadAndSave(qlist, [&](const SignalTable& t) { WriteReceptionConfig(t, 1, 63, ours); }));
        floorReception = std::min(floorReception, Floor(list, receptionFiles));
        Keep(retransmission, LoadAndSave(qlist, [&](const SignalTable& t) {
                 WriteRetransmissionConfig(t, oursRetransmission);
             }));
        floorRetransmission = std::min(floorRetransmission, Floor(list, retransmissionFiles));
    }

    std::printf("rows %ld\n", rows);
    std::printf("rounds %d\n", rounds);
    std::printf("bytes_list %ju\n", static_cast<uintmax_t>(std::filesystem::file_size(list)));
    std::printf("bytes_reception %zu\n", tmsBytes + hwBytes);
    std::printf("bytes_retransmission %zu\n", reBytes);
    std::printf("ours_reception %.3f\n", reception.total);
    std::printf("ours_retransmission %.3f\n", retransmission.total);
    std::printf("load %.3f\n", std::min(reception.load, retransmission.load));
    std::printf("save_reception %.3f\n", reception.save);
    std::printf("save_retransmission %.3f\n", retransmission.save);
    std::printf("floor_reception %.3f\n", floorReception);
    std::printf("floor_retransmission %.3f\n", floorRetransmission);
    return 0;
}

// Both signal list loaders on any bytes, through a real file: the table
// holds what a plain reading of the rules gives.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reference_loader.h"
#include "signals/signal_loader.h"
#include "signals/signal_table.h"

using namespace telvar;
using namespace telvar::signal_list;

namespace {

const QString& InputPath() {
    // In memory where there is a tmpfs: the loaders' file work is most of a run.
    static QTemporaryDir dir((QFile::exists("/dev/shm") ? QString("/dev/shm") : QDir::tempPath()) + "/telvar-fuzz-XXXXXX");
    static const QString path = dir.filePath("input.csv");
    return path;
}

void Write(std::string_view bytes) {
    QFile f(InputPath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    if (f.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) std::abort();
}

void Check(bool ok) {
    if (!ok) std::abort();
}

// An input that starts with 0x01 is stretched: a later 0x01 repeats the
// byte after it 70,000 times (line ends only once: many rows teach
// nothing), so that short inputs reach lines and cells longer than 64 KB.
// Other inputs are taken as they are, and run fast.
std::string Expand(const uint8_t* data, size_t size) {
    if (size == 0 || data[0] != 0x01) return std::string(reinterpret_cast<const char*>(data), size);
    std::string out;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0x01 && i + 1 < size) {
            const char c = static_cast<char>(data[++i]);
            out.append(c == '\r' || c == '\n' ? 1 : 70000, c);
            if (out.size() > (256u << 10)) break;
        } else {
            out += static_cast<char>(data[i]);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = Expand(data, size);
    Write(bytes);

    // A table that held a list before, so keeping and replacing both show.
    SignalTable table;
    table.setRowCount(3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < SignalTable::kColumns; ++c) table.setCell(c, r, telvar::text::Cp1251View(std::string(1, static_cast<char>('a' + c + r))));

    LoadSignalFile(table, InputPath());
    const std::vector<reference::Row> rows = reference::SignalRows(bytes);
    Check(table.rowCount() == std::max<int>(1, static_cast<int>(rows.size())));
    Check(table.headerFixed() == (rows.size() > 1));
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < SignalTable::kColumns; ++c) Check(table.cell(c, static_cast<int>(r)).bytes() == rows[r][c]);
    if (rows.empty()) Check(table.cell(0, 0).bytes() == "a");

    const SignalTable before = table;
    const int lines = ReadLabelledSignalFile(table, InputPath());
    const std::vector<reference::Row> labelled = reference::LabelledRows(bytes);
    Check(lines == static_cast<int>(labelled.size()));
    Check(table.rowCount() == std::max(1, lines));
    for (int c = 0; c < SignalTable::kColumns; ++c) Check(table.cell(c, 0) == before.cell(c, 0));
    for (int r = 1; r < lines; ++r)
        for (int c = 0; c < SignalTable::kColumns; ++c) {
            const std::string_view expected =
                c <= 4 ? std::string_view(labelled[static_cast<size_t>(r)][c]) : before.cell(c, r).bytes();
            Check(table.cell(c, r).bytes() == expected);
        }
    return 0;
}

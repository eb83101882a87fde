#pragma once
// Helpers shared by the configuration writer tests.

#include "platform/text/cp1251.h"
#include "signals/signal_table.h"

#include <QString>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>

namespace config_test {

using telvar::signal_list::SignalTable;
using telvar::text::Cp1251ToUtf8;
using telvar::text::Utf8ToCp1251;

// A data row given as UTF-8 texts; cells are stored as Windows-1251.
using Row = std::array<std::string, 10>;

// A table whose row 0 is `header` and whose data rows are `rows`.
inline SignalTable MakeTable(const std::vector<Row>& rows, const Row& header = {}) {
    SignalTable t;
    t.setRowCount(static_cast<int>(rows.size()) + 1);
    auto put = [&](int r, const Row& row) {
        for (int c = 0; c < 10; ++c)
            if (!row[static_cast<size_t>(c)].empty()) t.setCell(c, r, Utf8ToCp1251(row[static_cast<size_t>(c)]));
    };
    put(0, header);
    for (size_t r = 0; r < rows.size(); ++r) put(static_cast<int>(r) + 1, rows[r]);
    return t;
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = std::filesystem::temp_directory_path() / "telvar-config-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    QString qpath() const { return QString::fromStdString(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<cannot read " + path + ">";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Names in a folder, sorted.
inline std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Lines of a file whose every line ends in CR LF; a missing final CR LF or a
// bare CR or LF shows up as a line of its own marked "<no CR LF>".
inline std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at) + "<no CR LF>");
            break;
        }
        std::string line = bytes.substr(at, end - at);
        if (line.find_first_of("\r\n") != std::string::npos) line += "<no CR LF>";
        lines.push_back(line);
        at = end + 2;
    }
    return lines;
}

// A readable line-by-line difference, empty when the two are equal.
inline std::string LineDiff(const std::string& expected, const std::string& actual) {
    if (expected == actual) return {};
    const auto e = Lines(expected), a = Lines(actual);
    std::ostringstream out;
    int shown = 0;
    for (size_t i = 0; i < std::max(e.size(), a.size()) && shown < 12; ++i) {
        const std::string* el = i < e.size() ? &e[i] : nullptr;
        const std::string* al = i < a.size() ? &a[i] : nullptr;
        if (el && al && *el == *al) continue;
        out << "line " << i + 1 << ":\n  expected: " << (el ? *el : "<none>") << "\n  actual:   " << (al ? *al : "<none>")
            << "\n";
        ++shown;
    }
    if (shown == 0) out << "the files differ outside their lines (line ends?)\n";
    out << "(" << e.size() << " lines expected, " << a.size() << " actual)\n";
    return out.str();
}

}  // namespace config_test

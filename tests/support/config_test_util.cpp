/*
 * Builds the inputs of the configuration writer tests and compares what they wrote. MakeTable
 * turns UTF-8 rows into a table, TempFolder gives the output a place that goes away with the
 * object, and ReadFile and Listing fetch the results. LineDiff splits both texts with Lines, so
 * wrong line ends show up as marked lines in the report.
 */
#include "config_test_util.h"

#include <algorithm>
#include <stdexcept>

namespace config_test {

SignalTable MakeTable(const std::vector<Row>& rows, const Row& header) {
    SignalTable t;
    // The rows must exist before setCell, which throws past the last one. With no data rows this
    // asks for one row, and that unfixes the header.
    t.setRowCount(static_cast<int>(rows.size()) + 1);
    auto put = [&](int r, const Row& row) {
        for (int c = 0; c < 10; ++c)
            if (!row[static_cast<size_t>(c)].empty()) t.setCell(c, r, Utf8ToCp1251(row[static_cast<size_t>(c)]));
    };
    put(0, header);
    for (size_t r = 0; r < rows.size(); ++r) put(static_cast<int>(r) + 1, rows[r]);
    return t;
}

TempFolder::TempFolder() {
    std::string pattern = std::filesystem::temp_directory_path() / "telvar-config-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // A test may have taken permissions away from the folder, and removing its contents needs them
    // back. The error_code overloads report failures without throwing, as a destructor must not
    // throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The message takes the place of the contents, so a failed comparison names the unreadable
    // file.
    if (!in) return "<cannot read " + path + ">";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at) + "<no CR LF>");
            break;
        }
        std::string line = bytes.substr(at, end - at);
        // A bare CR or LF does not split the text: "a\nb\r\n" gives the single entry "a\nb" with
        // the mark appended.
        if (line.find_first_of("\r\n") != std::string::npos) line += "<no CR LF>";
        lines.push_back(line);
        at = end + 2;
    }
    return lines;
}

std::string LineDiff(const std::string& expected, const std::string& actual) {
    if (expected == actual) return {};
    const auto e = Lines(expected), a = Lines(actual);
    std::ostringstream out;
    int shown = 0;
    // Lines are paired by number without realigning, so one inserted line can make those after it
    // differ; the limit of 12 keeps such a report short.
    for (size_t i = 0; i < std::max(e.size(), a.size()) && shown < 12; ++i) {
        const std::string* el = i < e.size() ? &e[i] : nullptr;
        const std::string* al = i < a.size() ? &a[i] : nullptr;
        if (el && al && *el == *al) continue;
        out << "line " << i + 1 << ":\n  expected: " << (el ? *el : "<none>") << "\n  actual:   " << (al ? *al : "<none>")
            << "\n";
        ++shown;
    }
    // Reached when a text contains the mark itself: "a" and "a<no CR LF>\r\n" are different bytes
    // but split into the same line.
    if (shown == 0) out << "the files differ outside their lines (line ends?)\n";
    out << "(" << e.size() << " lines expected, " << a.size() << " actual)\n";
    return out.str();
}

}  // namespace config_test

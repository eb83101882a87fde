#pragma once
// A plain, slow reading of a signal list, written straight from the rules,
// to check the fast loader against (tests and fuzz targets).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "signals/csv_field.h"

namespace reference {

using Row = std::array<std::string, 10>;

inline std::vector<std::string> Lines(std::string_view bytes) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < bytes.size() && bytes[i] != '\0') {
        const size_t start = i;
        while (i < bytes.size() && bytes[i] != '\0' && bytes[i] != '\r' && bytes[i] != '\n') ++i;
        lines.emplace_back(bytes.substr(start, i - start));
        if (i < bytes.size() && bytes[i] == '\r') ++i;
        if (i < bytes.size() && bytes[i] == '\n') ++i;
    }
    return lines;
}

inline std::vector<Row> SignalRows(std::string_view bytes) {
    std::vector<Row> rows;
    for (const std::string& line : Lines(bytes)) {
        Row row;
        if (line.size() > 16)
            for (int c = 0; c < 10; ++c) row[c] = GetCsvField(line, c + 1);
        rows.push_back(row);
    }
    return rows;
}

// The labelled format: rows 1.. get columns 0 to 4 from lines 1..; the
// caller keeps the rest.
inline std::vector<Row> LabelledRows(std::string_view bytes) {
    std::vector<Row> rows;
    for (const std::string& line : Lines(bytes)) {
        Row row;
        size_t blank = line.find(' ');
        std::string rest = line;
        if (blank != std::string::npos) {
            row[0] = line.substr(0, blank);
            rest = line.substr(blank + 1);
        }
        for (int c = 1; c <= 4; ++c) row[c] = GetCsvField(rest, c);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace reference

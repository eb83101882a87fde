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
SignalTable MakeTable(const std::vector<Row>& rows, const Row& header = {});

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    QString qpath() const { return QString::fromStdString(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder);

// Lines of a file whose every line ends in CR LF; a missing final CR LF or a
// bare CR or LF shows up as a line of its own marked "<no CR LF>".
std::vector<std::string> Lines(const std::string& bytes);

// A readable line-by-line difference, empty when the two are equal.
std::string LineDiff(const std::string& expected, const std::string& actual);

}  // namespace config_test

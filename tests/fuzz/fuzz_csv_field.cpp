// The field splitter on any bytes: the one-pass split agrees with
// GetCsvField, and every field is "0" or a piece of the line.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "signals/csv_field.h"

using namespace telvar;
using namespace telvar::signal_list;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int first = static_cast<int8_t>(data[0]);  // a field number, negative ones too
    const std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::string_view fields[12];
    const size_t have = SplitCsvFields(line, fields, 12);
    for (int n = 1; n <= 12; ++n) {
        const std::string field = GetCsvField(line, n);
        const std::string split = static_cast<size_t>(n) <= have ? std::string(fields[n - 1]) : "0";
        if (field != split) std::abort();
        if (static_cast<size_t>(n) <= have && (fields[n - 1].data() < line.data() ||
                                                fields[n - 1].data() + fields[n - 1].size() > line.data() + line.size()))
            std::abort();
        if (!field.empty() && field[0] == ' ') std::abort();
    }
    const std::string any = GetCsvField(line, first);
    if (any != GetCsvField(line, first <= 1 ? 1 : first)) std::abort();
    return 0;
}

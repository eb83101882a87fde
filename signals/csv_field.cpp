#include "signals/csv_field.h"

std::string GetCsvField(std::string_view line, int n) {
    (void)line;
    (void)n;
    return "0";
}

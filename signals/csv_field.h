#pragma once
// One field of a semicolon-separated line.

#include <string>
#include <string_view>

// Field n (1-based; n <= 1 gives field 1) of `line`, fields separated by ';'.
// Leading blanks (char 32 only) are dropped; tabs and trailing blanks stay.
// A field the line does not have reads "0".
std::string GetCsvField(std::string_view line, int n);

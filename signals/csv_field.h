#pragma once
// Fields of a semicolon-separated line. There is no quoting: every ';'
// separates. Blanks (char 32 only) at the start of a field are dropped;
// tabs and blanks at its end stay.

#include <cstddef>
#include <string>
#include <string_view>

// Field n (counted from 1; n <= 1 gives field 1). A field the line does not
// have reads "0".
std::string GetCsvField(std::string_view line, int n);

namespace telvar::signal_list {

// Fields 1..count of `line` in one pass, as slices of it, into out[0..count).
// Returns how many the line has (at most count); out[k] for k at or past the
// result is left untouched: those fields read "0".
size_t SplitCsvFields(std::string_view line, std::string_view* out, size_t count);

}  // namespace telvar::signal_list

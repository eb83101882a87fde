#pragma once
// Loading a signal list (semicolon-separated, Windows-1251, taken byte for
// byte) into the table. Lines end in CR LF, CR or LF; a NUL byte ends the
// text. The file is read whole in one go; a file that another program holds
// a write lock on, or that changes while it is read, counts as unreadable.
// An unreadable file throws std::runtime_error ("Cannot open file \"<path>\".
// <reason>") and leaves the table as it was.

#include <QString>

namespace telvar::signal_list {

class SignalTable;

// Line i fills row i (R := the line count, at least 1): a line of more than
// 16 characters gives fields 1 to 10 in columns 0 to 9, a shorter one ten
// empty cells. A path that names no existing file (empty, a folder, missing,
// a device or pipe) empties the data rows; an existing file whose path
// contains neither ".csv" nor ".txt" leaves the table as it was.
void LoadSignalFile(SignalTable& table, const QString& path);

// Loads a list whose lines are "<label> <fields>": line 0 is skipped and
// row 0 kept, R becomes the line count L, and row i (1..L-1) gets the text
// before the line's first blank in column 0 and fields 1..4 of the rest in
// columns 1..4; columns 5 to 9 keep what they held. Returns L. Any path is
// read (a relative one from the current folder); one that names no
// readable file throws.
int ReadLabelledSignalFile(SignalTable& table, const QString& path);

}  // namespace telvar::signal_list

#pragma once
// Loading a signal list (semicolon-separated, Windows-1251) into the table.

#include <QString>

class SignalTable;

// Loads the list at `path` into `table`: line i fills row i. A path that
// names no existing file empties the data rows; a file whose path contains
// neither ".csv" nor ".txt" leaves the table as it was. A file that cannot be
// read throws std::runtime_error and leaves the table as it was.
void LoadSignalFile(SignalTable& table, const QString& path);

// Loads a list whose lines are "<label> <fields>": line 0 is skipped, R
// becomes the line count L, and row i (1..L-1) gets the label in column 0
// and fields 1..4 of the rest in columns 1..4. Returns L. Throws like
// LoadSignalFile.
int ReadLabelledSignalFile(SignalTable& table, const QString& path);

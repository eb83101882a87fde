#pragma once
// Profile (INI) files with the rules of the Windows profile functions, which
// the settings file was always read and written with:
//  - section and key names match without regard to case (Windows-1251
//    letters included); the first matching section is the one used, and in
//    it the first matching key;
//  - a value read loses the blanks around it and then one pair of matching
//    single or double quotes around it, and is cut to 2047 characters;
//  - a write replaces the value of an existing key in place, adds a missing
//    key after the last entry of its section, adds a missing section with its
//    key at the end of the file, creates a missing file, and leaves every
//    other byte of the file as it was.
// Every read reads the file anew and every write saves it whole (through a
// temporary file renamed over it), so each call stands alone, as each
// profile function call did. Values are Windows-1251 bytes.

#include "platform/text/cp1251.h"

#include <QString>

#include <stdexcept>
#include <string>
#include <string_view>

namespace telvar::text {

// A write that could not be saved: "Unable to write to <path>".
class ProfileWriteError : public std::runtime_error {
public:
    explicit ProfileWriteError(const QString& path);
};

class ProfileFile {
public:
    static constexpr size_t kMaxValueLength = 2047;

    // Names the file; nothing is read yet and a missing file is no error.
    explicit ProfileFile(QString path) : path_(std::move(path)) {}

    const QString& fileName() const { return path_; }

    // A missing or unreadable file, section or key gives `def`.
    Cp1251Text ReadString(std::string_view section, std::string_view key, Cp1251View def) const;
    // "0x1F", "0X1F", "$1F" and "-$1F" are hexadecimal; otherwise a signed
    // decimal integer. A value that is no 32-bit integer gives `def`.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // Read as an integer: non-zero is true, 0 false; no integer gives `def`.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Throw ProfileWriteError when the file cannot be saved; the file on disk
    // then stays as it was. A value ends at its first NUL, CR or LF, since a
    // line end would start a new entry.
    void WriteString(std::string_view section, std::string_view key, Cp1251View value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

private:
    QString path_;
};

// The rules themselves, on a file's bytes in memory (also what the fuzz
// target drives).
namespace profile {

// The raw value of section/key as the profile functions return it, or false
// when the file has no such key (or the key's line holds no "=").
bool FindValue(std::string_view file, std::string_view section, std::string_view key, std::string& value);

// Blanks around, then one pair of matching quotes, dropped; cut to 2047.
std::string CleanValue(std::string_view raw);

// The integer a cleaned value spells by the profile rules, or false.
bool ParseInteger(std::string_view value, int& result);

// `file` with section/key set to `value` (already cut at NUL/CR/LF).
std::string SetValue(std::string_view file, std::string_view section, std::string_view key, std::string_view value);

}  // namespace profile

}  // namespace telvar::text

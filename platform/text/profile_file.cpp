#include "platform/text/profile_file.h"

#include <QChar>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <cstdint>

#include "platform/text/cp1251.h"
#include "platform/text/decimal.h"

namespace telvar::text {

ProfileWriteError::ProfileWriteError(const QString& path)
    : std::runtime_error("Unable to write to " + path.toStdString()) {}

namespace profile {
namespace {

// Blanks as the profile functions skip them; CR and LF end lines instead.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Windows-1251 byte -> the byte of its lower-case letter.
const std::array<unsigned char, 256>& LowerTable() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<char32_t, 256> code{};
        for (int b = 0; b < 256; ++b) code[b] = Cp1251ToCodePoint(static_cast<unsigned char>(b));
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            t[b] = static_cast<unsigned char>(b);
            const char32_t lower = QChar::toLower(code[b]);
            if (lower == code[b]) continue;
            for (int o = 0; o < 256; ++o)
                if (code[o] == lower) { t[b] = static_cast<unsigned char>(o); break; }
        }
        return t;
    }();
    return table;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto& lower = LowerTable();
    for (size_t i = 0; i < a.size(); ++i)
        if (lower[static_cast<unsigned char>(a[i])] != lower[static_cast<unsigned char>(b[i])]) return false;
    return true;
}

struct Line {
    size_t begin;  // first byte
    size_t end;    // one past the last byte before the line end
    size_t next;   // first byte of the next line
};

// Calls visit(line) for every line; CR LF, CR and LF each end a line.
template <class Visit>
void ForEachLine(std::string_view file, Visit&& visit) {
    size_t pos = 0;
    while (pos < file.size()) {
        size_t end = pos;
        while (end < file.size() && file[end] != '\r' && file[end] != '\n') ++end;
        size_t next = end;
        if (next < file.size()) {
            next += (file[next] == '\r' && next + 1 < file.size() && file[next + 1] == '\n') ? 2 : 1;
        }
        if (!visit(Line{pos, end, next})) return;
        pos = next;
    }
}

enum class Kind { Blank, Section, Entry };

struct Parsed {
    Kind kind = Kind::Blank;
    std::string_view name;  // section or key name
    bool hasValue = false;
    size_t valueBegin = 0;  // file offset of the first byte after "=" and its blanks
};

Parsed ParseLine(std::string_view file, const Line& line) {
    Parsed p;
    const std::string_view text = file.substr(line.begin, line.end - line.begin);
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty()) return p;
    if (trimmed.front() == '[') {
        const size_t close = trimmed.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            p.kind = Kind::Section;
            p.name = Trim(trimmed.substr(1, close - 1));
            return p;
        }
    }
    p.kind = Kind::Entry;
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        p.name = trimmed;
        return p;
    }
    p.name = Trim(text.substr(0, eq));
    p.hasValue = true;
    size_t v = eq + 1;
    while (v < text.size() && IsBlank(text[v])) ++v;
    p.valueBegin = line.begin + v;
    return p;
}

// Where section/key stand in the file.
struct Location {
    bool sectionFound = false;
    bool keyFound = false;
    Line keyLine{};
    Parsed key;
    Line lastLine{};  // the section's header or its last entry
};

Location Locate(std::string_view file, std::string_view section, std::string_view key) {
    Location loc;
    bool inside = false;
    ForEachLine(file, [&](const Line& line) {
        const Parsed p = ParseLine(file, line);
        if (p.kind == Kind::Section) {
            if (inside) return false;  // only the first matching section counts
            if (SameName(p.name, section)) {
                inside = true;
                loc.sectionFound = true;
                loc.lastLine = line;
            }
            return true;
        }
        if (!inside || p.kind == Kind::Blank) return true;
        loc.lastLine = line;
        if (SameName(p.name, key)) {
            loc.keyFound = true;
            loc.keyLine = line;
            loc.key = p;
            return false;
        }
        return true;
    });
    return loc;
}

std::string_view LineEnd(std::string_view file) {
    const size_t pos = file.find_first_of("\r\n");
    if (pos == std::string_view::npos) return "\r\n";
    if (file[pos] == '\n') return "\n";
    return (pos + 1 < file.size() && file[pos + 1] == '\n') ? "\r\n" : "\r";
}

// The line end of `line`, or the file's first one where it has none.
std::string_view LineEndOf(std::string_view file, const Line& line) {
    if (line.next > line.end) return file.substr(line.end, line.next - line.end);
    return LineEnd(file);
}

bool HexDigit(char c, uint32_t& d) {
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    return true;
}

// Hexadecimal digits of at most 32 bits, taken as their bit pattern.
bool ParseHex(std::string_view s, uint32_t& result) {
    if (s.empty()) return false;
    uint64_t v = 0;
    for (char c : s) {
        uint32_t d;
        if (!HexDigit(c, d)) return false;
        v = v * 16 + d;
        if (v > UINT32_MAX) return false;
    }
    result = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

bool FindValue(std::string_view file, std::string_view section, std::string_view key, std::string& value) {
    const Location loc = Locate(file, section, key);
    if (!loc.keyFound || !loc.key.hasValue) return false;
    value.assign(file.substr(loc.key.valueBegin, loc.keyLine.end - loc.key.valueBegin));
    return true;
}

std::string CleanValue(std::string_view raw) {
    std::string_view v = Trim(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    if (v.size() > ProfileFile::kMaxValueLength) v = v.substr(0, ProfileFile::kMaxValueLength);
    return std::string(v);
}

bool ParseInteger(std::string_view s, int& result) {
    uint32_t bits = 0;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        if (!ParseHex(s.substr(2), bits)) return false;
        result = static_cast<int32_t>(bits);
        return true;
    }
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (!s.empty() && s[0] == '$') {
        if (!ParseHex(s.substr(1), bits)) return false;
        result = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }
    if (s.empty()) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    result = static_cast<int32_t>(v);
    return true;
}

std::string SetValue(std::string_view file, std::string_view section, std::string_view key, std::string_view value) {
    const Location loc = Locate(file, section, key);
    std::string out;
    out.reserve(file.size() + section.size() + key.size() + value.size() + 8);

    if (loc.keyFound) {
        // Only the value changes; the key's spelling and the line end stay.
        const size_t from = loc.key.hasValue ? loc.key.valueBegin : loc.keyLine.end;
        out.append(file.substr(0, from));
        if (!loc.key.hasValue) out += '=';
        out.append(value);
        out.append(file.substr(loc.keyLine.end));
        return out;
    }
    // New lines end like the line they follow, so that no line end merges
    // with a neighbour (a CR followed by an LF would become one line end).
    if (loc.sectionFound) {
        const Line& last = loc.lastLine;
        const std::string_view eol = LineEndOf(file, last);
        out.append(file.substr(0, last.next));
        if (last.next == last.end) out.append(eol);  // the file's last line had no line end
        out.append(key).append("=").append(value).append(eol);
        out.append(file.substr(last.next));
        return out;
    }
    Line last{};
    ForEachLine(file, [&](const Line& line) { last = line; return true; });
    const std::string_view eol = LineEndOf(file, last);
    out.append(file);
    if (!file.empty()) {
        if (last.next == last.end) out.append(eol);
        // A blank line between sections, unless the file already ends in one.
        if (!Trim(file.substr(last.begin, last.end - last.begin)).empty()) out.append(eol);
    }
    out.append("[").append(section).append("]").append(eol);
    out.append(key).append("=").append(value).append(eol);
    return out;
}

}  // namespace profile

namespace {

// The file's bytes; a missing or unreadable file reads as none.
bool ReadFileBytes(const QString& path, std::string& bytes) {
    if (!QFileInfo(path).isFile()) return false;  // a folder, a pipe, a device
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) return false;
    bytes.assign(data.constData(), static_cast<size_t>(data.size()));
    return true;
}

}  // namespace

Cp1251Text ProfileFile::ReadString(std::string_view section, std::string_view key, Cp1251View def) const {
    std::string file, raw;
    if (ReadFileBytes(path_, file) && profile::FindValue(file, section, key, raw))
        return Cp1251Text(profile::CleanValue(raw));
    return Cp1251Text(def.substr(0, kMaxValueLength));
}

int ProfileFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    int value;
    return profile::ParseInteger(ReadString(section, key, Cp1251View()).bytes(), value) ? value : def;
}

bool ProfileFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void ProfileFile::WriteString(std::string_view section, std::string_view key, Cp1251View text) {
    std::string_view value = text.bytes();
    value = value.substr(0, value.find_first_of(std::string_view("\0\r\n", 3)));

    std::string old;
    const QFileInfo info(path_);
    if (info.exists()) {
        // The whole file is rewritten, so it must be read whole first; a file
        // this user may not write is not replaced behind its back either, nor
        // one with no write bit for anyone, which is read-only for root too.
        const bool readOnly = !(info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
        if (!info.isFile() || readOnly || !info.isWritable() || !ReadFileBytes(path_, old)) throw ProfileWriteError(path_);
    }
    const std::string updated = profile::SetValue(old, section, key, value);

    QSaveFile out(path_);
    if (!out.open(QIODevice::WriteOnly)) throw ProfileWriteError(path_);
    if (out.write(updated.data(), static_cast<qint64>(updated.size())) != static_cast<qint64>(updated.size())) {
        out.cancelWriting();
        throw ProfileWriteError(path_);
    }
    if (!out.commit()) throw ProfileWriteError(path_);
}

void ProfileFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, Cp1251View(Decimal(value)));
}

void ProfileFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, Cp1251View(value ? "1" : "0"));
}

}  // namespace telvar::text

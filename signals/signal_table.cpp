/*
 * Keeps cell texts as slices of one byte arena, addressed by offsets, so the arena can grow or be
 * moved without touching the rows. Rows start with 16-bit pairs and move to a 32-bit side list
 * when a cell does not fit. The builder and the table store cells through the same two static
 * functions, and assign moves a finished builder's storage into the table. Edits append to the
 * arena and leave the old bytes in place.
 */
#include "signals/signal_table.h"

#include <algorithm>
#include <stdexcept>

namespace telvar::signal_list {

SignalTable::SignalTable() : rows_(2) {}

text::Cp1251View SignalTable::cell(int col, int row) const {
    if (col < 0 || col >= kColumns || row < 0 || row >= rowCount()) return {};
    const Row& r = rows_[static_cast<size_t>(row)];
    const size_t c = static_cast<size_t>(col);
    // The marker must be tested first: in a wide row, base is an index into wide_ and not an arena
    // offset.
    if (r.length[0] == kWide) {
        const WideRow& w = wide_[r.base];
        if (w.length[c] == kWideZero) return text::Cp1251View("0");
        return text::Cp1251View(std::string_view(arena_).substr(w.base + w.offset[c], w.length[c]));
    }
    if (r.length[c] == kZero) return text::Cp1251View("0");
    return text::Cp1251View(std::string_view(arena_).substr(r.base + r.offset[c], r.length[c]));
}

void SignalTable::storeCell(std::vector<Row>& rows, std::vector<WideRow>& wide, size_t row, int col,
                            uint64_t offset, uint32_t length) {
    Row& r = rows[row];
    const size_t c = static_cast<size_t>(col);
    if (r.length[0] != kWide) {
        const uint64_t at = offset - r.base;
        // 65533 is the longest narrow length, as 65534 and 65535 are markers. A cell starting
        // 70000 bytes after the base makes its row wide.
        if (at <= UINT16_MAX && length < kWide) {
            r.offset[c] = static_cast<uint16_t>(at);
            r.length[c] = static_cast<uint16_t>(length);
            return;
        }
        // Too far or too long for 16 bits: the row moves to the wide list.
        WideRow w;
        w.base = r.base;
        for (size_t i = 0; i < kColumns; ++i) {
            w.offset[i] = r.offset[i];
            // The zero marker has to be translated, or 65535 would be read as a real length.
            w.length[i] = r.length[i] == kZero ? kWideZero : r.length[i];
        }
        r = Row{};
        // Taken before push_back, the size is the index the new entry will get.
        r.base = wide.size();
        r.length[0] = kWide;
        wide.push_back(w);
    }
    WideRow& w = wide[r.base];
    w.offset[c] = static_cast<uint32_t>(offset - w.base);
    w.length[c] = length;
}

void SignalTable::storeZero(std::vector<Row>& rows, std::vector<WideRow>& wide, size_t row, int col) {
    Row& r = rows[row];
    if (r.length[0] == kWide)
        wide[r.base].length[static_cast<size_t>(col)] = kWideZero;
    else
        r.length[static_cast<size_t>(col)] = kZero;
}

void SignalTable::noteRowCount() {
    // A grid needs fewer fixed rows than rows: at R = 1 row 0 stops being fixed for good.
    if (rows_.size() == 1) headerFixed_ = false;
}

void SignalTable::setRowCount(int rows) {
    // Clamping comes before the cast, so a negative count cannot turn into a huge size.
    rows_.resize(static_cast<size_t>(std::max(rows, 1)));
    noteRowCount();
}

void SignalTable::setCell(int col, int row, text::Cp1251View text) {
    if (col < 0 || col >= kColumns || row < 0 || row >= rowCount())
        throw std::out_of_range("Grid index out of range");
    // The row is written anew at the arena's end, so its cells stay within 4 GiB of its base.
    std::array<std::string, kColumns> cells;
    // All ten texts are copied before the arena grows, because the views, possibly including the
    // caller's text, may point into it and growth can move it.
    for (int c = 0; c < kColumns; ++c) cells[static_cast<size_t>(c)] = std::string((c == col ? text : cell(c, row)).bytes());
    const size_t r = static_cast<size_t>(row);
    // The reset also drops a wide marker, so the row starts narrow again and storeCell widens it
    // only if needed.
    rows_[r] = Row{};
    rows_[r].base = arena_.size();
    for (int c = 0; c < kColumns; ++c) {
        const std::string& t = cells[static_cast<size_t>(c)];
        const uint64_t at = arena_.size();
        arena_ += t;
        storeCell(rows_, wide_, r, c, at, static_cast<uint32_t>(t.size()));
    }
}

void SignalTable::clearDataRows() {
    // Only row 0 keeps text, so the rest of the arena (normally a whole
    // loaded file) is let go.
    keepingRow0([this] {
        std::fill(rows_.begin(), rows_.end(), Row{});
        std::vector<WideRow>().swap(wide_);
        // Swapping with temporaries gives the memory back, which clear() need not do.
        std::string().swap(arena_);
    });
}

// Row 0 is copied out first because replace destroys the bytes its views point to. Replace must
// leave at least one row, with row 0 empty, since empty texts are not written back.
template <class Replace>
void SignalTable::keepingRow0(Replace&& replace) {
    std::array<std::string, kColumns> header;
    for (int c = 0; c < kColumns; ++c) header[static_cast<size_t>(c)] = std::string(cell(c, 0).bytes());
    replace();
    for (int c = 0; c < kColumns; ++c)
        if (!header[static_cast<size_t>(c)].empty()) setCell(c, 0, text::Cp1251View(header[static_cast<size_t>(c)]));
}

SignalTable::Builder::Builder(std::string arena) : arena_(std::move(arena)) {}

uint64_t SignalTable::Builder::append(std::string_view bytes) {
    uint64_t at = arena_.size();
    arena_ += bytes;
    return at;
}

size_t SignalTable::Builder::addRow(uint64_t base) {
    Row r;
    r.base = base;
    rows_.push_back(r);
    return rows_.size() - 1;
}

void SignalTable::Builder::setCell(size_t row, int col, uint64_t offset, uint32_t length) {
    storeCell(rows_, wide_, row, col, offset, length);
}

void SignalTable::Builder::setZero(size_t row, int col) { storeZero(rows_, wide_, row, col); }

void SignalTable::assign(Builder&& built) {
    if (built.rows_.empty()) {
        // No line wrote row 0, so it keeps its text: carry it into the new arena.
        keepingRow0([&] {
            arena_ = std::move(built.arena_);
            rows_.assign(1, Row{});
            wide_.clear();
        });
    } else {
        arena_ = std::move(built.arena_);
        // The offsets stay valid because they refer to the arena that was moved in with them.
        rows_ = std::move(built.rows_);
        wide_ = std::move(built.wide_);
    }
    built.rows_.clear();
    built.wide_.clear();
    noteRowCount();
}

}  // namespace telvar::signal_list

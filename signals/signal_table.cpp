#include "signals/signal_table.h"

#include <algorithm>
#include <stdexcept>

SignalTable::SignalTable() : rows_(2) {}

std::string_view SignalTable::cell(int col, int row) const {
    if (col < 0 || col >= kColumns || row < 0 || row >= rowCount()) return {};
    const Row& r = rows_[static_cast<size_t>(row)];
    uint32_t len = r.length[static_cast<size_t>(col)];
    if (len == kZero) return "0";
    return std::string_view(arena_).substr(r.base + r.offset[static_cast<size_t>(col)], len);
}

void SignalTable::noteRowCount() {
    // A grid needs fewer fixed rows than rows: at R = 1 row 0 stops being fixed for good.
    if (rows_.size() == 1) headerFixed_ = false;
}

void SignalTable::setRowCount(int rows) {
    rows_.resize(static_cast<size_t>(std::max(rows, 1)));
    noteRowCount();
}

void SignalTable::setCell(int col, int row, std::string_view text) {
    if (col < 0 || col >= kColumns || row < 0 || row >= rowCount())
        throw std::out_of_range("Grid index out of range");
    // The row is written anew at the arena's end, so its cells stay within 4 GiB of its base.
    std::array<std::string, kColumns> cells;
    for (int c = 0; c < kColumns; ++c) cells[static_cast<size_t>(c)] = std::string(c == col ? text : cell(c, row));
    Row& r = rows_[static_cast<size_t>(row)];
    r.base = arena_.size();
    uint32_t at = 0;
    for (size_t c = 0; c < kColumns; ++c) {
        arena_ += cells[c];
        r.offset[c] = at;
        r.length[c] = static_cast<uint32_t>(cells[c].size());
        at += r.length[c];
    }
}

void SignalTable::clearDataRows() {
    // Only row 0 keeps text, so the rest of the arena (normally a whole
    // loaded file) is let go.
    std::array<std::string, kColumns> header;
    for (int c = 0; c < kColumns; ++c) header[static_cast<size_t>(c)] = std::string(cell(c, 0));
    std::fill(rows_.begin(), rows_.end(), Row{});
    std::string().swap(arena_);
    for (int c = 0; c < kColumns; ++c)
        if (!header[static_cast<size_t>(c)].empty()) setCell(c, 0, header[static_cast<size_t>(c)]);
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
    Row& r = rows_[row];
    r.offset[static_cast<size_t>(col)] = static_cast<uint32_t>(offset - r.base);
    r.length[static_cast<size_t>(col)] = length;
}

void SignalTable::Builder::setZero(size_t row, int col) {
    rows_[row].length[static_cast<size_t>(col)] = kZero;
}

void SignalTable::assign(Builder&& built) {
    if (built.rows_.empty()) {
        // No line wrote row 0, so it keeps its text: carry it into the new arena.
        std::array<std::string, kColumns> header;
        for (int c = 0; c < kColumns; ++c) header[static_cast<size_t>(c)] = std::string(cell(c, 0));
        arena_ = std::move(built.arena_);
        rows_.assign(1, Row{});
        for (int c = 0; c < kColumns; ++c)
            if (!header[static_cast<size_t>(c)].empty()) setCell(c, 0, header[static_cast<size_t>(c)]);
    } else {
        arena_ = std::move(built.arena_);
        rows_ = std::move(built.rows_);
    }
    built.rows_.clear();
    noteRowCount();
}

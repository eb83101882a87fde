#pragma once
// The signal table: ten columns of Windows-1251 texts, R rows (R >= 1).
// Row 0 holds the column captions and is the one fixed row until R is once
// set to 1; from then on it stays an ordinary row.
//
// Storage is built for lists of a million lines: all cell bytes live in one
// arena (normally the loaded file itself) and a row is 10 (offset, length)
// pairs into it. They are 16-bit, so a cell costs 4 bytes beyond its text;
// a row whose cells lie further from its start (lines of 64 KB and more)
// keeps 32-bit pairs in a side list instead.

#include "platform/text/cp1251.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace telvar::signal_list {

class SignalTable {
public:
    static constexpr int kColumns = 10;

private:
    struct Row {
        uint64_t base = 0;                        // arena offset of the row's bytes; a wide row's index
        std::array<uint16_t, kColumns> offset{};  // from base
        std::array<uint16_t, kColumns> length{};  // length[0] == kWide: the row is wide
    };
    struct WideRow {
        uint64_t base = 0;
        std::array<uint32_t, kColumns> offset{};
        std::array<uint32_t, kColumns> length{};
    };
    static constexpr uint16_t kZero = UINT16_MAX;           // length marker: the text "0"
    static constexpr uint16_t kWide = UINT16_MAX - 1;       // length[0] marker: see wide_[base]
    static constexpr uint32_t kWideZero = UINT32_MAX;       // wide length marker: the text "0"

    // The one way cells are stored, for the table and its builder.
    static void storeCell(std::vector<Row>& rows, std::vector<WideRow>& wide, size_t row, int col,
                          uint64_t offset, uint32_t length);
    static void storeZero(std::vector<Row>& rows, std::vector<WideRow>& wide, size_t row, int col);

public:

    SignalTable();  // R = 2, every cell empty

    int rowCount() const { return static_cast<int>(rows_.size()); }
    static int colCount() { return kColumns; }
    bool headerFixed() const { return headerFixed_; }

    // The text of cell (col, row); empty outside the table.
    text::Cp1251View cell(int col, int row) const;

    // R := rows; 0 or less gives 1. New rows are empty, cut rows are gone.
    void setRowCount(int rows);
    void setCell(int col, int row, text::Cp1251View text);
    // Empties every cell of rows 1 to R - 1; row 0 and R stay.
    void clearDataRows();

    // Bytes held for the cells: the arena and the rows.
    size_t memoryBytes() const {
        return arena_.capacity() + rows_.capacity() * sizeof(Row) + wide_.capacity() * sizeof(WideRow);
    }

    // Builds a table in one go from an arena of bytes that the cells slice.
    class Builder {
    public:
        explicit Builder(std::string arena);
        const std::string& arena() const { return arena_; }
        // Appends bytes to the arena and returns their offset, for cells
        // that are not slices of what the arena already holds.
        uint64_t append(std::string_view bytes);
        // Starts a new row with ten empty cells whose bytes lie at or after
        // `base` in the arena, and returns its index.
        size_t addRow(uint64_t base);
        // The cell's bytes are arena[offset, offset + length), offset >= the
        // row's base and less than 4 GiB after it, length < 4 GiB - 1.
        void setCell(size_t row, int col, uint64_t offset, uint32_t length);
        void setZero(size_t row, int col);  // the cell reads "0"
        void reserveRows(size_t n) { rows_.reserve(n); }
        // Where the reserved rows lie and what one costs, for memory advice.
        void* rowData() { return rows_.data(); }
        static constexpr size_t rowBytes() { return sizeof(Row); }
        size_t rowCount() const { return rows_.size(); }

    private:
        friend class SignalTable;
        std::string arena_;
        std::vector<Row> rows_;
        std::vector<WideRow> wide_;
    };

    // Replaces the rows and the arena with what the builder holds. The rows
    // the builder left out keep nothing; R becomes the builder's row count
    // (at least 1). Row 0 of this table is kept when the builder has no row.
    void assign(Builder&& built);

private:
    void noteRowCount();
    // Runs `replace`, which lets go of the cells' storage, and writes row 0's
    // texts back into the new one.
    template <class Replace>
    void keepingRow0(Replace&& replace);

    std::string arena_;
    std::vector<Row> rows_;
    std::vector<WideRow> wide_;
    bool headerFixed_ = true;
};

}  // namespace telvar::signal_list

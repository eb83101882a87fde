/*
 * Pins down how the table stores its cells and when row 0 counts as a fixed header. Cells get in
 * one at a time through setCell, or in bulk through a Builder, whose cells are offset and length
 * slices of one text arena and which assign() takes over by move. The tests read the bytes back
 * through cell(column, row), also after mixing both ways and after clearDataRows.
 */
#include "signals/signal_table.h"

#include <gtest/gtest.h>

using namespace telvar;
using namespace telvar::text;

using namespace telvar::signal_list;

TEST(SignalTable, StartsWithTwoEmptyRowsAndAFixedHeader) {
    SignalTable t;
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_TRUE(t.headerFixed());
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 10; ++c) EXPECT_EQ(t.cell(c, r).bytes(), "");
    // Reading just past the last column or row gives an empty text, whereas setCell throws
    // out_of_range for such positions.
    EXPECT_EQ(t.cell(10, 0).bytes(), "");
    EXPECT_EQ(t.cell(0, 2).bytes(), "");
}

TEST(SignalTable, RowCountOfOneUnfixesTheHeaderForGood) {
    SignalTable t;
    t.setRowCount(5);
    EXPECT_TRUE(t.headerFixed());
    t.setRowCount(0);  // 0 or less gives 1
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_FALSE(t.headerFixed());
    t.setRowCount(100);
    EXPECT_FALSE(t.headerFixed());
    t.setRowCount(-7);
    EXPECT_EQ(t.rowCount(), 1);
}

TEST(SignalTable, SetCellKeepsTheRowsOtherCells) {
    SignalTable t;
    t.setCell(0, 1, Cp1251View("12"));
    t.setCell(9, 1, Cp1251View("x"));
    t.setCell(0, 1, Cp1251View("longer text than before"));
    EXPECT_EQ(t.cell(0, 1).bytes(), "longer text than before");
    EXPECT_EQ(t.cell(9, 1).bytes(), "x");
    EXPECT_THROW(t.setCell(10, 0, Cp1251View("a")), std::out_of_range);
    EXPECT_THROW(t.setCell(0, 2, Cp1251View("a")), std::out_of_range);
}

TEST(SignalTable, ClearDataRowsKeepsRowZeroAndTheRowCount) {
    SignalTable t;
    t.setRowCount(3);
    t.setCell(1, 0, Cp1251View("Name"));
    t.setCell(1, 1, Cp1251View("a"));
    t.setCell(1, 2, Cp1251View("b"));
    t.clearDataRows();
    EXPECT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.cell(1, 0).bytes(), "Name");
    EXPECT_EQ(t.cell(1, 1).bytes(), "");
    EXPECT_EQ(t.cell(1, 2).bytes(), "");
}

TEST(SignalTable, BuilderSlicesTheArena) {
    SignalTable t;
    SignalTable::Builder b("head;x\nab;cd");
    // Arena offsets count the separators too: the line end is at 6, so the second row starts at 7
    // with "ab", and "cd" follows at 10.
    size_t r0 = b.addRow(0);
    b.setCell(r0, 0, 0, 4);
    // A zero cell reads as "0" although this arena has no such character to slice.
    b.setZero(r0, 9);
    size_t r1 = b.addRow(7);
    b.setCell(r1, 0, 7, 2);
    b.setCell(r1, 1, 10, 2);
    t.assign(std::move(b));
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.cell(0, 0).bytes(), "head");
    EXPECT_EQ(t.cell(9, 0).bytes(), "0");
    EXPECT_EQ(t.cell(1, 0).bytes(), "");
    EXPECT_EQ(t.cell(0, 1).bytes(), "ab");
    EXPECT_EQ(t.cell(1, 1).bytes(), "cd");
}

TEST(SignalTable, AssigningNoRowsKeepsRowZeroAndGivesOneRow) {
    SignalTable t;
    t.setCell(3, 0, Cp1251View("Caption"));
    t.setCell(3, 1, Cp1251View("data"));
    // The table drops to one row, which unfixes the header just as setRowCount(1) does, yet the
    // caption set earlier survives.
    t.assign(SignalTable::Builder(""));
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_FALSE(t.headerFixed());
    EXPECT_EQ(t.cell(3, 0).bytes(), "Caption");
}

TEST(SignalTable, CellsFarFromTheirRowStartOrLongKeepTheirText) {
    std::string arena(200000, '.');
    // A letter every 7 bytes makes misplaced slices visible. The pattern repeats every 182 bytes,
    // and 65536 is 360 * 182 + 16, so an offset that wrapped at 16 bits would land on different
    // text.
    for (size_t i = 0; i < arena.size(); i += 7) arena[i] = static_cast<char>('a' + i % 26);
    auto slice = [&](size_t at, size_t n) { return std::string_view(arena).substr(at, n); };

    SignalTable t;
    SignalTable::Builder b(arena);
    size_t narrow = b.addRow(10);
    b.setCell(narrow, 0, 10, 65533);  // the longest cell a narrow row holds
    // This cell starts 65535 bytes after its row's start at 10, the largest distance that 16 bits
    // can hold.
    b.setCell(narrow, 1, 10 + 65535, 3);
    size_t wide = b.addRow(100);
    b.setZero(wide, 0);
    b.setCell(wide, 1, 100, 5);
    b.setCell(wide, 2, 100 + 65536, 4);  // too far: the row widens and keeps cells 0 and 1
    b.setCell(wide, 3, 0 + 100, 65534);  // too long for 16 bits
    b.setZero(wide, 4);
    // A row added after the widened one has to be found in its place as well, whatever room the
    // row before it takes.
    size_t after = b.addRow(5);
    b.setCell(after, 9, 5, 2);
    t.assign(std::move(b));

    EXPECT_EQ(t.cell(0, 0).bytes(), slice(10, 65533));
    EXPECT_EQ(t.cell(1, 0).bytes(), slice(10 + 65535, 3));
    EXPECT_EQ(t.cell(0, 1).bytes(), "0");
    EXPECT_EQ(t.cell(1, 1).bytes(), slice(100, 5));
    EXPECT_EQ(t.cell(2, 1).bytes(), slice(100 + 65536, 4));
    EXPECT_EQ(t.cell(3, 1).bytes(), slice(100, 65534));
    EXPECT_EQ(t.cell(4, 1).bytes(), "0");
    EXPECT_EQ(t.cell(5, 1).bytes(), "");
    EXPECT_EQ(t.cell(9, 2).bytes(), slice(5, 2));

    // A text longer than 65535 bytes, set after assign(), must leave the row's arena slices and
    // its zero cells as they were.
    t.setCell(6, 1, Cp1251View(std::string(70000, 'z')));
    EXPECT_EQ(t.cell(6, 1).bytes(), std::string(70000, 'z'));
    EXPECT_EQ(t.cell(3, 1).bytes(), slice(100, 65534));
    EXPECT_EQ(t.cell(0, 1).bytes(), "0");
    t.clearDataRows();
    EXPECT_EQ(t.cell(0, 0).bytes(), slice(10, 65533));
    EXPECT_EQ(t.cell(3, 1).bytes(), "");
}

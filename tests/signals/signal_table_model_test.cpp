/*
 * Checks how the Qt model presents a SignalTable. While the header is fixed, table row 0 is served
 * through headerData and model row r is table row r + 1; once it is unfixed, the two row numbers
 * agree. The tests change the table through update(), which hands it to them inside a model reset,
 * and then read back through data() or headerData().
 */
#include "signals/signal_table_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace telvar;
using namespace telvar::text;

using namespace telvar::signal_list;

namespace {

QString Text(const SignalTableModel& m, int row, int col) { return m.data(m.index(row, col)).toString(); }

TEST(SignalTableModel, RowZeroIsTheHeaderWhileFixed) {
    SignalTableModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(m.headerFixed());
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.columnCount(), 10);
    // setCell takes column then row, while Text takes row then column. Three table rows leave two
    // model rows, so cell (9, 2) is read back as model row 1, column 9.
    m.update([](SignalTable& t) {
        t.setRowCount(3);
        t.setCell(1, 0, Cp1251View("\xC8\xEC\xFF"));  // "Имя"
        t.setCell(1, 1, Cp1251View("\xCD\xE0\xF1\xEE\xF1"));
        t.setCell(9, 2, Cp1251View("last"));
    });
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Имя"));
    EXPECT_EQ(Text(m, 0, 1), QString::fromUtf8("Насос"));
    EXPECT_EQ(Text(m, 1, 9), "last");
    EXPECT_EQ(Text(m, 1, 0), "");
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.flags(m.index(0, 0)) & Qt::ItemIsSelectable);
}

TEST(SignalTableModel, OnceUnfixedRowZeroIsAnOrdinaryRow) {
    SignalTableModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.update([](SignalTable& t) {
        // Passing through one row unfixes the header, and growing to three rows does not fix it
        // again.
        t.setRowCount(1);
        t.setRowCount(3);
        t.setCell(0, 0, Cp1251View("caption"));
    });
    EXPECT_FALSE(m.headerFixed());
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(Text(m, 0, 0), "caption");
}

TEST(SignalTableModel, AHugeCellShowsItsStartAndKeepsItsText) {
    // A 50 MB field: drawing it whole stalls the window for minutes.
    SignalTableModel m;
    const std::string huge(50'000'000, '\xC0');
    m.update([&](SignalTable& t) {
        t.setCell(1, 0, Cp1251View(huge));
        // The different first letter tells the start of the text from its tail, which a run of one
        // letter could not.
        t.setCell(1, 1, Cp1251View("\xCD" + huge));
    });
    const QString shown = Text(m, 0, 1);
    ASSERT_EQ(shown.size(), SignalTableModel::kShownChars);
    EXPECT_EQ(shown, QString::fromUtf8("Н") + QString(SignalTableModel::kShownChars - 1, QChar(0x0410)));
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QString(SignalTableModel::kShownChars, QChar(0x0410)));
    EXPECT_EQ(m.table().cell(1, 1).size(), huge.size() + 1) << "the table keeps every byte";
    EXPECT_EQ(Text(m, 0, 0), "");
}

TEST(SignalTableModel, UpdateIsOneResetAlsoWhenTheChangeThrows) {
    SignalTableModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    m.update([](SignalTable& t) { t.setRowCount(1000); });
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(m.rowCount(), 999);
    // Row 5000 is past the 1000 table rows, so setCell throws inside the reset. The reset must
    // still be ended, or attached views would be left waiting for it; hence the second modelReset.
    EXPECT_THROW(m.update([](SignalTable& t) { t.setCell(0, 5000, Cp1251View("x")); }), std::out_of_range);
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(m.rowCount(), 999);
}

}  // namespace

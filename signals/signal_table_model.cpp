/*
 * Presents the table's cells to Qt views as text and wraps changes made through update() in a
 * model reset. Whether row 0 is the header or an ordinary row hangs on headerFixed(), which the
 * row count, cell lookup and header text each read afresh. A change that switches it therefore
 * belongs inside update().
 */
#include "signals/signal_table_model.h"

#include "platform/text/cp1251.h"

namespace telvar::signal_list {

namespace {

// One byte is one character in Windows-1251.
QString Shown(text::Cp1251View cell) { return text::Cp1251ToQString(cell.substr(0, SignalTableModel::kShownChars)); }

}  // namespace

SignalTableModel::SignalTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void SignalTableModel::update(const std::function<void(SignalTable&)>& change) {
    beginResetModel();
    try {
        change(table_);
    } catch (...) {
        // The reset is closed on this path too, or the views would stay in mid-reset after a
        // throw.
        endResetModel();
        throw;
    }
    endResetModel();
}

int SignalTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // A table of 3 rows with a fixed header gives 2 model rows.
    return table_.headerFixed() ? table_.rowCount() - 1 : table_.rowCount();
}

int SignalTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : SignalTable::kColumns;
}

QVariant SignalTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return Shown(table_.cell(index.column(), tableRow(index.row())));
}

QVariant SignalTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= SignalTable::kColumns) return {};
        if (table_.headerFixed()) return Shown(table_.cell(section, 0));
        return {};
    }
    // Row labels are Qt's default section numbers, counted from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags SignalTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace telvar::signal_list

#pragma once
// The signal table as a read-only Qt item model. Cells are converted from
// Windows-1251 when asked for, so a table of a million rows costs nothing
// beyond its own storage.

#include <QAbstractTableModel>

#include <functional>

#include "signals/signal_table.h"

namespace telvar::signal_list {

class SignalTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SignalTableModel(QObject* parent = nullptr);

    // A cell is shown by its first characters only: more than any column on
    // a screen holds, while drawing a cell of megabytes would stall the window.
    static constexpr int kShownChars = 1024;

    SignalTable& table() { return table_; }
    const SignalTable& table() const { return table_; }

    // Runs `change` on the table inside a model reset.
    void update(const std::function<void(SignalTable&)>& change);

    // While the table's row 0 is fixed it is the horizontal header and the
    // model's rows are the data rows 1..R-1; once unfixed, every row is a
    // model row and the view should hide its header.
    bool headerFixed() const { return table_.headerFixed(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int tableRow(int modelRow) const { return table_.headerFixed() ? modelRow + 1 : modelRow; }

    SignalTable table_;
};

}  // namespace telvar::signal_list

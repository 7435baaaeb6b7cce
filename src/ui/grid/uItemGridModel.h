#pragma once
// The grid's rows as a Qt table model, read-only: what a cell shows and holds
// is answered through roles (uItemGridRoles.h). The grid changes the rows and
// tells the model, which tells the views. The model's rows are the rows the
// grid's filter shows (all rows without a filter): a model row maps to a row
// of the store through the filter, and the calls below take row indexes of
// the store.

#include "ui/grid/uGridColumns.h"

#include <QAbstractTableModel>

#include <array>
#include <functional>

class TRowStore;
struct TGridRow;
class TGridFilter;
class TGridSelection;
class TItemGridColumn;

class TItemGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using TColumns = std::array<TItemGridColumn*, ColumnCount>;
    TItemGridModel(const TRowStore& rows, const TGridSelection& selection,
                   const TGridFilter& filter, const TColumns& columns, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;

    void CellChanged(int row, int col);
    void ColumnChanged(int col);
    void SelectionChanged();
    // The rows' file marks changed: how every row looks may have changed.
    void FileStatesChanged();
    // The rows are put in a new order by `reorder` (which also rebuilds the
    // filter's list); persistent indexes follow their rows, `newRowOf(old
    // row)` giving where each row of the store went.
    void ReorderRows(const std::function<void()>& reorder, const std::function<int(int)>& newRowOf);

private:
    bool Valid(const QModelIndex& index) const;
    QVariant CellData(const TGridRow& r, int row, int col, int role) const;
    const TRowStore& fRows;
    const TGridSelection& fSelection;
    const TGridFilter& fFilter;
    const TColumns& fColumns;
};

#include "ui/grid/uItemGridModel.h"

#include "model/uProjectClasses.h" // ImageCount
#include "platform/ImageList.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uGridSelection.h"
#include "ui/grid/uItemGridColumn.h"
#include "ui/grid/uItemGridRoles.h"

#include <cmath>

namespace {
Qt::Alignment HorizontalAlignment(TAlignment a) {
    switch (a) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}
} // namespace

TItemGridModel::TItemGridModel(const TRowStore& rows, const TGridSelection& selection,
                               const TColumns& columns, QObject* parent)
    : QAbstractTableModel(parent), fRows(rows), fSelection(selection), fColumns(columns) {}

int TItemGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : fRows.RowCount();
}

int TItemGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TItemGridModel::CellData(const TGridRow& r, int row, int col, int role) const {
    switch (role) {
    case Qt::DisplayRole:
        switch (col) {
        case colTypeIndex:
            return {}; // the cell shows its image only
        case colProgressIndex:
            return QString::number(std::isfinite(r.Progress) ? qRound64(r.Progress) : 0) + u'%';
        default:
            if (CellKindOf[col] == ckText)
                return r.Text(TextSlotOf[col]).toString();
            return fRows.CellString(col, row);
        }
    case Qt::EditRole:
        return fRows.CellString(col, row);
    case Qt::DecorationRole:
        if (col == colTypeIndex && r.Type >= 0 && r.Type < ImageCount)
            return imlFormIcon(r.Type);
        return {};
    case Qt::TextAlignmentRole:
        return int(HorizontalAlignment(fColumns[col]->Alignment()) | Qt::AlignVCenter);
    case grValue:
        switch (CellKindOf[col]) {
        case ckText:
            return r.Text(TextSlotOf[col]).toString();
        case ckInteger:
            return r.Type;
        case ckFloat:
        case ckDate:
            return r.Number(col);
        }
        return {};
    case grProgress:
        return col == colProgressIndex ? QVariant(r.Progress) : QVariant();
    case grSelected:
        return r.Selected;
    case grFocused:
        return row == fSelection.Focused();
    default:
        return {};
    }
}

QVariant TItemGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !fRows.ValidCell(index.column(), index.row()))
        return {};
    return CellData(fRows.Row(index.row()), index.row(), index.column(), role);
}

void TItemGridModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const {
    // The delegate asks for several roles of a cell at once when it paints:
    // the row is looked up once.
    if (!index.isValid() || !fRows.ValidCell(index.column(), index.row())) {
        for (QModelRoleData& roleData : roleDataSpan)
            roleData.clearData();
        return;
    }
    const TGridRow& r = fRows.Row(index.row());
    for (QModelRoleData& roleData : roleDataSpan)
        roleData.setData(CellData(r, index.row(), index.column(), roleData.role()));
}

QVariant TItemGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    const TItemGridColumn* c = fColumns[section];
    switch (role) {
    case Qt::DisplayRole:
        return c->Caption();
    case Qt::ToolTipRole:
        return c->Hint().isEmpty() ? QVariant() : QVariant(c->Hint());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags TItemGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags; // never editable in place
}

QHash<int, QByteArray> TItemGridModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(grValue, "value");
    names.insert(grProgress, "progress");
    names.insert(grSelected, "selected");
    names.insert(grFocused, "focused");
    return names;
}

void TItemGridModel::CellChanged(int row, int col) {
    const QModelIndex cell = index(row, col);
    Q_EMIT dataChanged(cell, cell);
}

void TItemGridModel::ColumnChanged(int col) {
    if (fRows.RowCount() > 0)
        Q_EMIT dataChanged(index(0, col), index(fRows.RowCount() - 1, col),
                           {Qt::TextAlignmentRole});
}

void TItemGridModel::SelectionChanged() {
    if (fRows.RowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(fRows.RowCount() - 1, ColumnCount - 1),
                           {grSelected, grFocused});
}

void TItemGridModel::ReorderRows(const std::function<void()>& reorder,
                                 const std::function<int(int)>& newRowOf) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    reorder();
    if (!from.isEmpty()) {
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& old : from)
            to.append(index(newRowOf(old.row()), old.column()));
        changePersistentIndexList(from, to);
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

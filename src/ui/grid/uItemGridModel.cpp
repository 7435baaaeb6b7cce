/*
 * Serves the grid's rows read-only to Qt views. data and multiData map a shown row to a store row
 * through the filter, then answer every role from CellData; multiData looks the row up once for
 * all the roles asked. The change calls take store rows and emit dataChanged limited to the roles
 * affected. ReorderRows wraps a reorder in layout signals and moves persistent indexes with their
 * rows. The store, selection, filter and columns are held by reference, so they must outlive the
 * model.
 */
#include "ui/grid/uItemGridModel.h"

#include "model/uProjectClasses.h" // ImageCount
#include "platform/ImageList.h"
#include "ui/grid/uGridFilter.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uGridSelection.h"
#include "ui/grid/uItemGridColumn.h"
#include "ui/grid/uItemGridRoles.h"

#include <cmath>

QVariant FileStateToolTip(TFileState state, QStringView path) {
    // Found or unchecked states yield a null QVariant; callers test it with isNull or isValid.
    switch (state) {
    case TFileState::Missing:
        return QString(QStringLiteral("File not found: ") + path.toString());
    case TFileState::Unreachable:
        return QString(QStringLiteral("File not reachable, its drive does not answer: ") +
                       path.toString());
    default:
        return {};
    }
}

QString TypeWord(int type) {
    switch (type) {
    case iiAudio:
        return QStringLiteral("Audio");
    case iiVideo:
        return QStringLiteral("Video");
    case iiImage:
        return QStringLiteral("Picture");
    case iiDocument:
        return QStringLiteral("Document");
    case iiArchive:
        return QStringLiteral("Archive");
    case iiExecutable:
        return QStringLiteral("Program");
    default:
        return QStringLiteral("Other");
    }
}

namespace {
Qt::Alignment HorizontalAlignment(TAlignment a) {
    switch (a) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    default:
        // Any other TAlignment value maps to left.
        return Qt::AlignLeft;
    }
}
} // namespace

TItemGridModel::TItemGridModel(const TRowStore& rows, const TGridSelection& selection,
                               const TGridFilter& filter, const TColumns& columns, QObject* parent)
    : QAbstractTableModel(parent), fRows(rows), fSelection(selection), fFilter(filter),
      fColumns(columns) {}

int TItemGridModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : fFilter.ShownCount();
}

bool TItemGridModel::Valid(const QModelIndex& index) const {
    // Bounds are checked against the filter's shown count, so an index beyond it answers nothing.
    return index.isValid() && index.column() >= 0 && index.column() < ColumnCount &&
           index.row() >= 0 && index.row() < fFilter.ShownCount();
}

int TItemGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// `row` is the store's row index, and `r` is that row.
QVariant TItemGridModel::CellData(const TGridRow& r, int row, int col, int role) const {
    switch (role) {
    case Qt::DisplayRole:
        switch (col) {
        case colTypeIndex:
            return {}; // the cell shows its image only
        case colProgressIndex:
            // Rounded, with non-finite values shown as 0: 44.6 shows "45%".
            return QString::number(std::isfinite(r.Progress) ? qRound64(r.Progress) : 0) + u'%';
        default:
            // Text columns read the row's own slot; other columns get their text form from the
            // store.
            if (CellKindOf[col] == ckText)
                return r.Text(TextSlotOf[col]).toString();
            return fRows.CellString(col, row);
        }
    case Qt::EditRole:
        return fRows.CellString(col, row);
    case Qt::DecorationRole:
        // The icon is given only for the Type column and a type code in 0 .. ImageCount - 1.
        if (col == colTypeIndex && r.Type >= 0 && r.Type < ImageCount)
            return imlFormIcon(r.Type);
        return {};
    case Qt::TextAlignmentRole:
        // The alignment is read from the column object on every call, which is why ColumnChanged
        // only needs to signal this role.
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
        // A kind not listed gets no value.
        return {};
    case grProgress:
        // The delegate draws a bar whenever this is valid, so it must stay invalid outside the
        // progress column.
        return col == colProgressIndex ? QVariant(r.Progress) : QVariant();
    case grSelected:
        return r.Selected;
    case grFocused:
        return row == fSelection.Focused();
    case grFileState:
        return int(r.FileState);
    case Qt::ToolTipRole: {
        // The tooltip is built from the row's path slot, so every cell of the row gives the same
        // reason.
        QVariant tip = FileStateToolTip(TFileState(r.FileState), r.Text(TextSlotOf[colPathIndex]));
        // The Type cell shows only an image: its tooltip names the type, unless
        // the file's mark there has something more urgent to say.
        if (tip.isNull() && col == colTypeIndex)
            return TypeWord(r.Type);
        return tip;
    }
    case Qt::AccessibleTextRole:
        // What a screen reader reads for the cell: the image as its word, the
        // progress as "40 %" (a bare "40%" is read as "forty percent sign").
        switch (col) {
        case colTypeIndex:
            return TypeWord(r.Type);
        case colProgressIndex:
            return QString::number(std::isfinite(r.Progress) ? qRound64(r.Progress) : 0) +
                   QStringLiteral(" %");
        default:
            // Other columns read as their display text.
            return CellData(r, row, col, Qt::DisplayRole);
        }
    case Qt::AccessibleDescriptionRole:
        return FileStateToolTip(TFileState(r.FileState), r.Text(TextSlotOf[colPathIndex]));
    default:
        return {};
    }
}

QVariant TItemGridModel::data(const QModelIndex& index, int role) const {
    if (!Valid(index))
        return {};
    // The view's row becomes the store row through the filter.
    const int row = fFilter.RowOfShown(index.row());
    return CellData(fRows.Row(row), row, index.column(), role);
}

void TItemGridModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const {
    // The delegate asks for several roles of a cell at once when it paints:
    // the row is looked up once.
    if (!Valid(index)) {
        // Every requested role is cleared, so the delegate sees invalid variants and draws nothing
        // for them.
        for (QModelRoleData& roleData : roleDataSpan)
            roleData.clearData();
        return;
    }
    const int row = fFilter.RowOfShown(index.row());
    const TGridRow& r = fRows.Row(row);
    for (QModelRoleData& roleData : roleDataSpan)
        roleData.setData(CellData(r, row, index.column(), roleData.role()));
}

QVariant TItemGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    const TItemGridColumn* c = fColumns[section];
    switch (role) {
    case Qt::DisplayRole:
        return c->Caption();
    case Qt::ToolTipRole:
        // An empty hint gives an invalid variant, so the header shows no tooltip.
        return c->Hint().isEmpty() ? QVariant() : QVariant(c->Hint());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags TItemGridModel::flags(const QModelIndex& index) const {
    // Not selectable through Qt: selection lives in the rows and is answered through grSelected.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags; // never editable in place
}

QHash<int, QByteArray> TItemGridModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(grValue, "value");
    names.insert(grProgress, "progress");
    names.insert(grSelected, "selected");
    names.insert(grFocused, "focused");
    names.insert(grFileState, "fileState");
    return names;
}

void TItemGridModel::CellChanged(int row, int col) {
    // A store row that the filter hides gives -1.
    const int shown = fFilter.ShownIndexOf(row);
    if (shown < 0)
        return; // hidden by the filter: no view shows it
    const QModelIndex cell = index(shown, col);
    Q_EMIT dataChanged(cell, cell);
}

void TItemGridModel::ColumnChanged(int col) {
    // With no rows, index(-1, col) would be invalid, so the signal is skipped.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, col), index(rowCount() - 1, col), {Qt::TextAlignmentRole});
}

void TItemGridModel::SelectionChanged() {
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1),
                           {grSelected, grFocused});
}

void TItemGridModel::FileStatesChanged() {
    if (rowCount() > 0) // the rows shown
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1),
                           {grFileState, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

void TItemGridModel::ReorderRows(const std::function<void()>& reorder,
                                 const std::function<int(int)>& newRowOf) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are read while the filter still maps the old order.
    const QModelIndexList from = persistentIndexList();
    // The rows of the store the persistent indexes stand on, before the new order.
    std::vector<int> rows;
    rows.reserve(std::size_t(from.size()));
    for (const QModelIndex& old : from)
        rows.push_back(fFilter.RowOfShown(old.row()));
    // After this, ShownIndexOf answers in the new order. Example: a persistent index at shown row
    // 2 on store row 7, with newRowOf(7) = 3 and ShownIndexOf(3) = 1, moves to row 1. A row that
    // is now hidden gives -1, and index() then returns an invalid index.
    reorder();
    if (!from.isEmpty()) {
        QModelIndexList to;
        to.reserve(from.size());
        for (qsizetype i = 0; i < from.size(); ++i)
            to.append(
                index(fFilter.ShownIndexOf(newRowOf(rows[std::size_t(i)])), from[i].column()));
        changePersistentIndexList(from, to);
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

/*
 * Builds the grid's screen-reader tree: a table interface for the TItemGrid, and one cell
 * interface for each shown cell or column header, made only when first asked for. The table's flat
 * child index maps to a row of the view and a logical column, taken from the shown columns in
 * header order. Cell interfaces are cached in a hash keyed by both and dropped on any model change
 * other than a data change. Selection and focus are read from the grid's row flags through
 * RowOfShown, never from the view's current index. InstallItemGridAccessible registers the factory
 * once; ItemGridFocusMoved passes focus changes on only while accessibility is active.
 */
#include "ui/grid/uItemGridAccessible.h"

#include "ui/grid/uItemGrid.h"
#include "ui/grid/uItemGridRoles.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>

namespace {

// The columns shown, as logical indexes in the order shown.
QList<int> ShownColumns(const TItemGrid& grid) {
    const QHeaderView* header = grid.horizontalHeader();
    QList<int> columns;
    // Walks visual positions, so a column dragged to the front comes first: with logical column 3
    // moved to position 0, the list begins with 3.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // logicalIndex gives -1 for a position it cannot map; hidden sections are left out, so
        // every index below the list's size is a shown column.
        if (logical >= 0 && !header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

class TItemGridAccessible;

// One cell of the rows shown (row >= 0) or one column's header (row -1).
// It names its row of the view and its logical column, so it reads what
// stands there now; the grid's interface drops its cells when the rows change.
class TGridCellAccessible : public QAccessibleInterface,
                            public QAccessibleTableCellInterface,
                            public QAccessibleActionInterface {
public:
    // row is a row of the view, not of the store; -1 stands for the column's header.
    TGridCellAccessible(TItemGrid* grid, int row, int column)
        : fGrid(grid), fRow(row), fColumn(column) {}

    // fGrid is a QPointer, so a destroyed grid reads as null and every cell becomes invalid. A
    // header (row -1) always passes the row test.
    bool isValid() const override {
        return fGrid && fColumn >= 0 && fColumn < fGrid->model()->columnCount() &&
               fRow < fGrid->model()->rowCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return fGrid && fGrid->window() ? fGrid->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        // The grid's registered interface, which is a TItemGridAccessible when the factory made
        // it.
        return QAccessible::queryAccessibleInterface(fGrid.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        const QAbstractItemModel* model = fGrid->model();
        if (fRow < 0) {
            switch (t) {
            case QAccessible::Name:
                return model->headerData(fColumn, Qt::Horizontal, Qt::DisplayRole).toString();
            case QAccessible::Description:
                return model->headerData(fColumn, Qt::Horizontal, Qt::ToolTipRole).toString();
            default:
                return {};
            }
        }
        // Reads the model's accessible roles rather than DisplayRole, so the reader hears the
        // spoken form of the cell.
        const QModelIndex index = model->index(fRow, fColumn);
        switch (t) {
        case QAccessible::Name:
            return index.data(Qt::AccessibleTextRole).toString();
        case QAccessible::Description:
            return index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QAccessible::Role role() const override {
        return fRow < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // An empty rectangle (hidden column or row outside the view) or one outside the viewport
        // marks the cell offscreen.
        const QRect r = ViewRect();
        if (r.isEmpty() || !r.intersects(fGrid->viewport()->rect()))
            s.offscreen = true;
        if (fRow < 0)
            return s;
        s.focusable = true;
        s.selectable = true;
        s.multiSelectable = true;
        // The selection is the store row's flag, so the view row is mapped back first.
        const int row = fGrid->RowOfShown(fRow);
        if (fGrid->RowSelected(row))
            s.selected = true;
        // Only the first shown column's cell reports focus, while the grid itself has keyboard
        // focus. This is the same cell FocusMoved announces.
        if (row == fGrid->SelectedRow() && fGrid->hasFocus() &&
            fColumn == ShownColumns(*fGrid).value(0, -1))
            s.focused = true;
        return s;
    }
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect r = ViewRect();
        if (fRow < 0) {
            const QHeaderView* header = fGrid->horizontalHeader();
            return QRect(header->mapToGlobal(r.topLeft()), r.size());
        }
        // Accessibility rectangles are in global screen coordinates: header cells map from the
        // header widget, data cells from the viewport.
        return QRect(fGrid->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override {
        return fRow >= 0 && isValid() && fGrid->RowSelected(fGrid->RowOfShown(fRow));
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    // Position among the shown columns; -1 for a hidden column, which indexOfChild then rejects.
    int columnIndex() const override { return fGrid ? ShownColumns(*fGrid).indexOf(fColumn) : -1; }
    int rowIndex() const override { return fRow; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // QAccessibleActionInterface: a row's cell opens the entry (its default
    // action, as Enter and a double-click do); a header sorts by its column.
    QStringList actionNames() const override { return {pressAction()}; }
    QString localizedActionName(const QString& name) const override {
        if (name != pressAction())
            return {};
        return fRow < 0 ? QStringLiteral("Sort") : QStringLiteral("Open");
    }
    QString localizedActionDescription(const QString& name) const override {
        if (name != pressAction())
            return {};
        return fRow < 0 ? QStringLiteral("Sorts the rows by this column")
                        : QStringLiteral("Opens the entry: plays audio and video, opens other "
                                         "files");
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction() && fRow >= 0)
            return {QStringLiteral("Return")};
        return {};
    }
    void doAction(const QString& name) override {
        if (name != pressAction() || !isValid())
            return;
        // Queued: opening may ask (a missing file) or play, and the screen
        // reader's call must be answered first.
        QPointer<TItemGrid> grid = fGrid;
        const int column = fColumn;
        if (fRow < 0) {
            QMetaObject::invokeMethod(
                grid,
                [grid, column] {
                    if (grid)
                        grid->ClickHeader(column);
                },
                Qt::QueuedConnection);
            return;
        }
        // The store row is fixed now, so the action opens the entry the cell shows at call time.
        // The lambda checks range and filter again because the rows may change before it runs.
        const int row = fGrid->RowOfShown(fRow);
        QMetaObject::invokeMethod(
            grid,
            [grid, row] {
                if (!grid || row < 0 || row >= grid->RowCount() || grid->RowHidden(row))
                    return;
                // Selecting first and then emitting DblClick makes listeners open this row,
                // exactly as a real double-click would.
                grid->SelectRow(row);
                Q_EMIT grid->DblClick();
            },
            Qt::QueuedConnection);
    }

private:
    // The cell's rectangle in the viewport's (a header's: the header's) coordinates.
    QRect ViewRect() const {
        if (fRow < 0) {
            const QHeaderView* header = fGrid->horizontalHeader();
            // A hidden section keeps its size and position, so an empty rectangle is returned
            // instead to mark it offscreen.
            if (header->isSectionHidden(fColumn))
                return {};
            return QRect(header->sectionViewportPosition(fColumn), 0, header->sectionSize(fColumn),
                         header->height());
        }
        // visualRect is in viewport coordinates and is empty when the column is hidden.
        return fGrid->visualRect(fGrid->model()->index(fRow, fColumn));
    }

    QPointer<TItemGrid> fGrid;
    int fRow;
    int fColumn;
};

class TItemGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TItemGridAccessible(TItemGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    ~TItemGridAccessible() override { ClearCells(); }

    TItemGrid* Grid() const { return static_cast<TItemGrid*>(widget()); }

    // The cell at a row of the view (-1: the header) and a logical column,
    // made once and kept until the rows change.
    QAccessibleInterface* Cell(int row, int column) const {
        // Row is shifted by one so the header row (-1) becomes 0, and the column sits in the low 8
        // bits, which the nine columns fit. Example: row 4, column 2 gives (5 << 8) | 2 = 1282;
        // the header of column 7 gives 7.
        const quint64 key = (quint64(quint32(row + 1)) << 8) | quint64(quint32(column));
        const auto found = fCells.constFind(key);
        if (found != fCells.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* cell = new TGridCellAccessible(Grid(), row, column);
        // Qt's registry owns the cell from here and hands back an Id; ClearCells frees it with
        // deleteAccessibleInterface.
        fCells.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    // Told once per focused row, so a screen reader reads a row when the
    // focus comes to it, not again at every change of the selection.
    void FocusMoved() {
        TItemGrid* grid = Grid();
        const int row = grid->SelectedRow();
        // A hidden or absent focused row counts as -1, so no Focus event is sent for it.
        const int shown = row >= 0 && !grid->RowHidden(row) ? grid->ShownIndexOfRow(row) : -1;
        const QList<int> columns = ShownColumns(*grid);
        if (shown >= 0 && !columns.isEmpty() && grid->hasFocus() &&
            (shown != fFocusedRow || row != fFocusedStoreRow)) {
            QAccessibleEvent event(Cell(shown, columns.first()), QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
        // Stored even when -1, so focus that comes back to a row is announced again.
        fFocusedRow = shown;
        fFocusedStoreRow = row;
        // SelectionWithin is sent on every call, since the selection may change without the focus
        // moving.
        QAccessibleEvent selection(this, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&selection);
    }

    // QAccessibleInterface
    int childCount() const override {
        const int columns = int(ShownColumns(*Grid()).size());
        // One header row plus every shown row, each as wide as the shown columns. Example: 3
        // columns and 10 rows give 33 children; with no shown column there are none.
        return columns == 0 ? 0 : (Grid()->model()->rowCount() + 1) * columns;
    }
    QAccessibleInterface* child(int index) const override {
        const QList<int> columns = ShownColumns(*Grid());
        if (index < 0 || columns.isEmpty() || index >= childCount())
            return nullptr;
        const int n = int(columns.size());
        // Indices 0..n-1 are the headers. Example: n = 3, index 4 gives row 0 and the second shown
        // column.
        return Cell(index / n - 1, columns.at(index % n));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Rejects interfaces that belong to another table or to Qt's own cells.
        if (!child || child->parent() != this)
            return -1;
        const auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        if (!cell || cell->columnIndex() < 0)
            return -1;
        const int n = int(ShownColumns(*Grid()).size());
        // Inverse of child(): row -1 (a header) maps back to 0..n-1.
        return (cell->rowIndex() + 1) * n + cell->columnIndex();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        TItemGrid* grid = Grid();
        const QPoint global(x, y);
        const QHeaderView* header = grid->horizontalHeader();
        const QPoint inHeader = header->mapFromGlobal(global);
        // The header is tested first because its rectangle lies outside the viewport;
        // logicalIndexAt gives -1 past the last section.
        if (header->isVisible() && header->rect().contains(inHeader)) {
            const int column = header->logicalIndexAt(inHeader.x());
            return column >= 0 ? Cell(-1, column) : nullptr;
        }
        // index.column() is already a logical column, which is what Cell expects.
        const QModelIndex index = grid->indexAt(grid->viewport()->mapFromGlobal(global));
        return index.isValid() ? Cell(index.row(), index.column()) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTableInterface: rows are the rows shown, columns the columns shown.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        const QList<int> columns = ShownColumns(*Grid());
        if (row < 0 || row >= rowCount() || column < 0 || column >= columns.size())
            return nullptr;
        return Cell(row, columns.at(column));
    }
    int selectedCellCount() const override {
        // Selection is by whole rows, so every shown column of a selected row counts.
        return selectedRowCount() * int(ShownColumns(*Grid()).size());
    }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        const QList<int> columns = ShownColumns(*Grid());
        for (int row : selectedRows())
            for (int column : columns)
                cells.append(Cell(row, column));
        return cells;
    }
    QString columnDescription(int column) const override {
        const QList<int> columns = ShownColumns(*Grid());
        if (column < 0 || column >= columns.size())
            return {};
        return Grid()->model()->headerData(columns.at(column), Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return int(ShownColumns(*Grid()).size()); }
    int rowCount() const override { return Grid()->model()->rowCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> rows;
        const TItemGrid* grid = Grid();
        // Scans every shown row, since the selection lives only in the store's row flags.
        for (int shown = 0, n = rowCount(); shown < n; ++shown)
            if (grid->RowSelected(grid->RowOfShown(shown)))
                rows.append(shown);
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return row >= 0 && row < rowCount() && Grid()->RowSelected(Grid()->RowOfShown(row));
    }
    bool selectRow(int row) override {
        if (row < 0 || row >= rowCount())
            return false;
        // SelectRow makes this the only selected row; it does not add to the selection.
        Grid()->SelectRow(Grid()->RowOfShown(row));
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override {
        if (row < 0 || row >= rowCount())
            return false;
        // Clears only this row's flag; the focus and any other selected rows stay as they are.
        Grid()->SetRowSelected(Grid()->RowOfShown(row), false);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // A cell names a row of the view: rows added, removed, filtered or
        // sorted put other entries under the same names.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) {
            // The cached cells name view rows that may now show other entries, so all of them are
            // deleted and made anew on demand.
            ClearCells();
            // Resetting the last focused row makes the next FocusMoved announce the focus even on
            // the same row.
            fFocusedRow = -1;
        }
    }

private:
    void ClearCells() {
        for (QAccessible::Id id : std::as_const(fCells))
            QAccessible::deleteAccessibleInterface(id);
        fCells.clear();
    }

    // Mutable because the const lookups (child, cellAt, childAt) create cells on first use.
    mutable QHash<quint64, QAccessible::Id> fCells;
    int fFocusedRow = -1;
    int fFocusedStoreRow = -1;
};

QList<QAccessibleInterface*> TGridCellAccessible::columnHeaderCells() const {
    if (!fGrid || fRow < 0)
        return {};
    // dynamic_cast gives null if Qt handed back an interface other than this table, and then no
    // header is offered.
    auto* table = dynamic_cast<TItemGridAccessible*>(QAccessible::queryAccessibleInterface(fGrid));
    if (!table)
        return {};
    return {table->Cell(-1, fColumn)};
}

QAccessibleInterface* GridFactory(const QString& className, QObject* object) {
    // Qt passes the object's class name; the qobject_cast confirms the type before the table
    // interface is built on it.
    if (className == TItemGrid::ClassName() && object && object->isWidgetType())
        if (auto* grid = qobject_cast<TItemGrid*>(object))
            return new TItemGridAccessible(grid);
    return nullptr;
}

} // namespace

void InstallItemGridAccessible() {
    // A function-local static is set up exactly once, so repeated calls never add the factory
    // twice.
    static const bool installed = [] {
        QAccessible::installFactory(GridFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void ItemGridFocusMoved(TItemGrid& grid) {
    // Asking for the interface would create it, so nothing is done while no assistive client is
    // active.
    if (!QAccessible::isActive())
        return;
    if (auto* iface =
            dynamic_cast<TItemGridAccessible*>(QAccessible::queryAccessibleInterface(&grid)))
        iface->FocusMoved();
}

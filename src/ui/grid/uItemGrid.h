#pragma once
// The item grid grdTable: the table of the collection shown, and the only
// in-memory copy of its entries. Nine columns in a fixed index order; cells
// addressed by index or by column name and the row keywords.
//
// The widget ties the pieces of src/ui/grid together: the row store
// (uGridRows), the sort (uGridSort), the search (uGridSearch), the selection
// and its gestures (uGridSelection), the table file (uTableTextFile), and the
// Qt model, delegate and header that show the rows (uItemGridModel,
// uItemGridDelegate, uItemGridHeader).

#include "model/uProjectClasses.h"
#include "platform/DateTime.h"
#include "ui/grid/uGridColumns.h"
#include "ui/grid/uGridSearch.h"
#include "ui/grid/uItemGridColumn.h"

#include <QTableView>
#include <QVariant>

#include <functional>
#include <memory>

class QMenu;
class TItemGrid;
class TRowStore;

// A cell, addressed by column and row; typed access by the column's cell kind.
class TCell {
public:
    TCell(TItemGrid* grid, int col, int row) : fGrid(grid), fCol(col), fRow(row) {}
    QString AsString() const;
    void SetAsString(const QString& Value); // raises EConvertError for a bad number
    int AsInteger() const;
    void SetAsInteger(int Value);
    double AsFloat() const;
    void SetAsFloat(double Value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime Value);
    int Col() const { return fCol; }
    int Row() const { return fRow; }

private:
    TRowStore& Rows() const; // raises EGridError for a cell that does not exist
    void Changed();
    TItemGrid* fGrid;
    int fCol;
    int fRow;
};

class TItemGrid : public QTableView, public ITableGrid {
    Q_OBJECT
public:
    explicit TItemGrid(QWidget* parent = nullptr);
    ~TItemGrid() override;

    int RowCount() const override;
    int AddRow(int Count = 1); // returns the index of the last row added
    void DeleteRow(int Index);
    void ClearRows() override;
    bool RowSelected(int Index) const;
    void SetRowSelected(int Index, bool Value);
    bool AnyRowSelected() const;
    int SelectedRow() const; // the focused row, -1 when none
    int LastFoundRow() const;

    TCell Cell(int ACol, int ARow);                          // raises EGridError out of range
    QString Cells(int ACol, int ARow) const;                 // out of range: empty, no error
    void SetCells(int ACol, int ARow, const QString& Value); // out of range: nothing
    TCell CellByName(const QVariant& ACol, const QVariant& ARow);
    QString CellsByName(const QVariant& ACol, const QVariant& ARow);

    // Finds and selects a row (the grid's search). A row that the filter
    // hides is found only with soSearchInvisible, and is then not selected.
    bool FindText(int Index, const QString& S, TSearchOptions Options);

    // The filter: only the rows in whose name, extension or path every word
    // of the text occurs (ignoring case) are shown. Hidden rows are still
    // rows: counted, written, sorted, searched with soSearchInvisible; they
    // are never selected. ClearRows ends the filter.
    QString FilterText() const;
    void SetFilterText(const QString& Text);
    bool FilterActive() const; // the text has a word
    int ShownRowCount() const; // the rows shown; RowCount without a filter
    bool RowHidden(int Index) const;
    // The row of the store shown at a row of the view, and back (-1: none).
    int RowOfShown(int ShownIndex) const;
    int ShownIndexOfRow(int Index) const;
    // Makes a row the only selected row, focused and the anchor, and scrolls
    // it into view, as a row found by FindText is. A hidden row is refused.
    void SelectRow(int Index);
    // The rows themselves, for a pass that reads every row (the search across
    // all collections reads the collection shown here).
    TRowStore& RowStore();

    // The duplicate test of many files at once (an import): while at least one
    // holder keeps the path index, FindText on colPath with soSameFile (and
    // soSearchInvisible, or no filter on), and FindPathRow, are answered from a
    // hash of the paths (uPathIndex) instead of a scan over every row, with the
    // same result. The index is built at the first search, follows the rows
    // appended, and is built anew after any other change of the rows' paths
    // or order. A holder may say what the paths it will look for share
    // (TPathIndex::SharedText): then only the rows that hold that are
    // indexed, and a path that does not begin with it is searched by the scan.
    void KeepPathIndex(const QString& shared = {});
    void ReleasePathIndex();
    // The first row that names the same file as `path` (NormalPath), shown or
    // hidden by the filter: the row that FindText(colPathIndex, path,
    // soSameFile | soSearchInvisible) finds, without selecting it or
    // scrolling to it; -1 when no row does.
    int FindPathRow(const QString& path) const;

    void BeginUpdate();
    void EndUpdate();

    TGridColumn* Column(int Index) const;
    TGridColumn* ColumnByName(const QString& Name) const; // nullptr when none

    void SaveToTextFile(const QString& fileName, QChar separator, QChar multiLineSeparator,
                        TEncodingKind encodingKind) override;
    // A large file is read and parsed on a worker thread while the window
    // answers (Loading() is true and the grid empty meanwhile); its rows
    // replace the grid's at once when they are complete. The call returns
    // then, as for a small file read on the spot. Raises ELoadStopped, with
    // the grid empty, when the session ends before the rows are complete.
    void LoadFromTextFile(const QString& fileName, QChar separator, QChar multiLineSeparator,
                          int startRow) override;
    bool Loading() const;
    TFileDigest LastReadDigest() const override;
    // Table files of at least this many bytes are read on the worker thread
    // (1 MiB by default, about 5,000 rows: a smaller one is read faster than
    // the window would take to answer an event).
    static void SetBackgroundLoadFrom(qint64 bytes);
    static qint64 BackgroundLoadFrom();

    // The grid's own popup menu (pumTable), shown on a right click anywhere on it.
    void SetPopupMenu(QMenu* menu);

    // The table file's bytes, as SaveToTextFile writes them.
    QByteArray SaveToBytes(QChar separator = u',', QChar multiLineSeparator = u'|') const;
    // Replaces the rows with those of a table file's bytes, as LoadFromTextFile
    // does after reading the file; raises EConvertError at the first field that
    // does not parse, keeping the rows read so far.
    void LoadFromBytes(const QByteArray& data, QChar separator = u',',
                       QChar multiLineSeparator = u'|', int startRow = 0);

    // What a click on a column's header does: sorts by that column.
    void ClickHeader(int Index);
    int SortedColumn() const; // -1 when no column carries the mark
    // A column's direction: the one it sorts in when it next takes the mark,
    // or, for the sorted column, the one its rows are in (the header's arrow).
    // Setting it moves no row: it says what order the rows already have.
    bool SortAscending(int Index) const;
    void SetSortAscending(int Index, bool Ascending);
    int SelectedColumn() const;
    int AnchorRow() const;
    int UpdateCount() const;
    // Pixel rectangle of a cell in the viewport (for tests and drawing).
    QRect CellRect(int ACol, int ARow) const;

    static QString ClassName() { return QStringLiteral("TItemGrid"); }

    // The rows, for what reads them all at once (the file marks, relinking).
    const TRowStore& Rows() const;
    // Sets the rows' file marks (TGridRow::FileState) in `mark`; the views
    // are told once afterwards.
    void MarkFiles(const std::function<void(TRowStore&)>& mark);
    // Changes the rows in any way at once (an undo puts deleted rows back,
    // pasted rows come in): the views, the filter and the paths' index are
    // made anew afterwards, and `selected` rows (indices after the change)
    // become the selection, the first of them focused and shown.
    void ChangeRows(const std::function<void(TRowStore&)>& change,
                    const std::vector<int>& selected = {});

Q_SIGNALS:
    void DblClick();      // a double-click on a row (grdTableDblClick)
    void FilterChanged(); // the filter's text changed, or ClearRows ended the filter
    // A table file began or ended being read on the worker thread.
    void LoadingChanged(bool loading);
    // A header click put the rows in another order: order[new index] = old index.
    void RowsReordered(const std::vector<int>& order);
    // The pointer pressed on a selected row moved on with the button held:
    // the selected rows are to be dragged.
    void DragRows();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The view's current index is not the grid's focus (the rows' flags are):
    // screen readers are told of the focused row instead (uItemGridAccessible).
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class TCell;
    friend class TItemGridColumn;
    // A column's sorted mark set or cleared from outside a header click.
    void SetSortMark(int Index, bool Value);
    // A column attribute that the cells are drawn with has changed.
    void ColumnChanged(int Index);
    struct TImpl;
    std::unique_ptr<TImpl> d;
};

// Keeps the grid's path index for as long as it lives.
class TPathIndexKeeper {
public:
    explicit TPathIndexKeeper(TItemGrid& grid, const QString& shared = {}) : fGrid(grid) {
        fGrid.KeepPathIndex(shared);
    }
    ~TPathIndexKeeper() { fGrid.ReleasePathIndex(); }
    TPathIndexKeeper(const TPathIndexKeeper&) = delete;
    TPathIndexKeeper& operator=(const TPathIndexKeeper&) = delete;

private:
    TItemGrid& fGrid;
};

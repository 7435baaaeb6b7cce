#include "ui/grid/uItemGrid.h"

#include "platform/Errors.h"
#include "platform/SessionEnd.h"
#include "platform/Workers.h"
#include "ui/grid/uGridAddress.h"
#include "ui/grid/uGridFilter.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uGridSelection.h"
#include "ui/grid/uGridSort.h"
#include "ui/grid/uItemGridAccessible.h"
#include "ui/grid/uItemGridDelegate.h"
#include "ui/grid/uItemGridHeader.h"
#include "ui/grid/uItemGridModel.h"
#include "ui/grid/uPathIndex.h"
#include "ui/grid/uTableTextFile.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>

struct TItemGrid::TImpl {
    explicit TImpl(TItemGrid* grid) : q(grid) {}
    ~TImpl() {
        for (TItemGridColumn* c : Columns)
            delete c;
    }

    TItemGrid* q;
    TRowStore Rows;
    TFileDigest ReadDigest{true, -1, 0}; // what the last table file read held
    TGridSelection Selection{Rows};
    TGridFilter Filter{Rows};
    TItemGridModel::TColumns Columns{};
    TItemGridModel* Model = nullptr;
    TItemGridHeader* Header = nullptr;
    int SelectedColumn = 0;
    int LastFoundRow = -1;
    int SortedColumn = -1;
    bool SortValid = false; // rows are in the sorted column's order (nothing appended since)
    int UpdateCount = 0;
    bool ResetOpen = false; // a model reset runs until the outermost EndUpdate
    bool DragSelecting = false;
    // Pressed on a selected row: a drag of the rows, or a click at the release.
    bool DragPending = false;
    QPoint PressPos;
    QPointer<QMenu> PopupMenu;
    // The paths' index while someone keeps it (KeepPathIndex).
    TPathIndex PathIndex;
    int PathIndexHolders = 0;
    QString PathIndexShared; // what every holder's paths share
    // The thread that reads large table files, made at the first such load.
    std::unique_ptr<TWorkers> Loader;
    bool Loading = false;

    // Rows moved, went or came from a file: the index is built anew when next asked.
    void PathsMoved() {
        if (PathIndex.Built())
            PathIndex.Clear();
    }

    // The first row that names the same file as `path`, hidden or shown.
    int FindPath(const QString& path) {
        if (PathIndexHolders > 0) {
            PathIndex.CatchUp(Rows, PathIndexShared); // builds it when there is none
            if (PathIndex.Covers(path))
                return PathIndex.FirstSameFile(path);
        }
        return FindRow(Rows, colPathIndex, path, soSameFile | soSearchInvisible, -1);
    }

    // Inside BeginUpdate the model's changes are gathered into one reset.
    bool Deferred() {
        if (UpdateCount == 0)
            return false;
        if (!ResetOpen) {
            Model->beginResetModel();
            ResetOpen = true;
        }
        return true;
    }

    void CellChanged(int col, int row) {
        if (Filter.Active() &&
            (col == colPathIndex || col == colNameIndex || col == colExtensionIndex))
            Refilter(row);
        // A path indexed before has changed; rows appended since are indexed when next asked.
        if (col == colPathIndex && row < PathIndex.IndexedCount())
            PathsMoved();
        if (!ResetOpen)
            Model->CellChanged(row, col);
    }

    // A row's name, extension or path changed while a filter is on: it comes
    // into view or leaves it.
    void Refilter(int row) {
        const bool wanted = Filter.Wants(row);
        if (wanted == !Rows.Row(row).Hidden)
            return;
        if (wanted) {
            const int at = Filter.ShownBefore(row);
            if (!ResetOpen)
                Model->beginInsertRows({}, at, at);
            Filter.Show(row, at);
            if (!ResetOpen)
                Model->endInsertRows();
        } else {
            const int at = Filter.ShownIndexOf(row);
            if (!ResetOpen)
                Model->beginRemoveRows({}, at, at);
            Filter.Hide(row, at);
            Selection.HiddenRowsLeft();
            if (!ResetOpen)
                Model->endRemoveRows();
        }
    }

    // The row of the store shown at a row of the view, -1 for none.
    int RowOfView(int viewRow) const {
        return viewRow >= 0 && viewRow < Filter.ShownCount() ? Filter.RowOfShown(viewRow) : -1;
    }

    void SelectionChanged() {
        if (UpdateCount == 0) {
            Model->SelectionChanged();
            ItemGridFocusMoved(*q);
        }
    }

    void ScrollToRow(int row) {
        if (row < 0 || row >= Rows.RowCount() || UpdateCount > 0 || ResetOpen)
            return;
        const int shown = Filter.ShownIndexOf(row);
        if (shown < 0)
            return;
        int col = Header->logicalIndexAt(0);
        if (col < 0)
            col = Header->logicalIndex(0);
        // Right after a load or a filter the view has not laid out its new
        // rows yet: its scroll range would not reach the row.
        q->executeDelayedItemsLayout();
        q->scrollTo(Model->index(shown, std::max(col, 0)));
    }

    // After a gesture: the focused row in view, the selection redrawn.
    void ShowFocus() {
        ScrollToRow(Selection.Focused());
        SelectionChanged();
    }

    // Puts the rows in a new order; persistent indexes follow their rows.
    void Reorder(const std::function<void()>& reorder, const std::function<int(int)>& newRowOf) {
        PathsMoved();
        auto reorderAll = [&] {
            reorder();
            Filter.Rebuild(); // the same rows are shown, in the new order
        };
        if (Deferred())
            reorderAll();
        else
            Model->ReorderRows(reorderAll, newRowOf);
    }

    std::vector<int> SortRows(int col, bool ascending) {
        std::vector<int> order = SortedOrder(Rows, col, ascending);
        std::vector<int> newRowOf; // built only when a persistent index asks
        Reorder(
            [&] {
                Rows.Permute(order);
                Selection.Permuted(order);
            },
            [&](int old) {
                if (newRowOf.empty()) {
                    newRowOf.resize(order.size());
                    for (std::size_t i = 0; i < order.size(); ++i)
                        newRowOf[order[i]] = static_cast<int>(i);
                }
                return newRowOf[old];
            });
        return order;
    }

    void ReverseRows() {
        const int n = Rows.RowCount();
        Reorder(
            [&] {
                Rows.Reverse();
                Selection.Reversed();
            },
            [n](int old) { return n - 1 - old; });
    }

    void ShowSortIndicator() {
        if (SortedColumn < 0) {
            Header->setSortIndicatorShown(false);
            return;
        }
        Header->setSortIndicatorShown(true);
        Header->setSortIndicator(SortedColumn, Columns[SortedColumn]->Ascending()
                                                   ? Qt::AscendingOrder
                                                   : Qt::DescendingOrder);
    }
};

// ===========================================================================
// Cells

TRowStore& TCell::Rows() const {
    fGrid->d->Rows.CheckCell(fCol, fRow);
    return fGrid->d->Rows;
}

void TCell::Changed() {
    fGrid->d->CellChanged(fCol, fRow);
}

QString TCell::AsString() const {
    return Rows().CellString(fCol, fRow);
}
void TCell::SetAsString(const QString& Value) {
    Rows().SetCellString(fCol, fRow, Value);
    Changed();
}
int TCell::AsInteger() const {
    return Rows().CellInteger(fCol, fRow);
}
void TCell::SetAsInteger(int Value) {
    Rows().SetCellInteger(fCol, fRow, Value);
    Changed();
}
double TCell::AsFloat() const {
    return Rows().CellFloat(fCol, fRow);
}
void TCell::SetAsFloat(double Value) {
    Rows().SetCellFloat(fCol, fRow, Value);
    Changed();
}
TDateTime TCell::AsDateTime() const {
    return Rows().CellDateTime(fCol, fRow);
}
void TCell::SetAsDateTime(TDateTime Value) {
    Rows().SetCellDateTime(fCol, fRow, Value);
    Changed();
}

// ===========================================================================
// The grid

TItemGrid::TItemGrid(QWidget* parent) : QTableView(parent), d(std::make_unique<TImpl>(this)) {
    setObjectName(QStringLiteral("grdTable"));
    InstallItemGridAccessible();

    for (int i = 0; i < ColumnCount; ++i) {
        switch (ColumnDefs[i].Kind) {
        case TColumnKind::Text:
            d->Columns[i] = new TTextColumn(this, i);
            break;
        case TColumnKind::Number:
            d->Columns[i] = new TNumberColumn(this, i);
            break;
        case TColumnKind::Image:
            d->Columns[i] = new TImageColumn(this, i);
            break;
        case TColumnKind::Progress:
            d->Columns[i] = new TProgressColumn(this, i);
            break;
        case TColumnKind::Date:
            d->Columns[i] = new TDateColumn(this, i);
            break;
        }
    }

    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);

    d->Header = new TItemGridHeader(this);
    setHorizontalHeader(d->Header);
    d->Model = new TItemGridModel(d->Rows, d->Selection, d->Filter, d->Columns, this);
    setModel(d->Model);
    setItemDelegate(new TItemGridDelegate(this));

    setSelectionMode(QAbstractItemView::NoSelection); // the rows' own flags are the selection
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setTabKeyNavigation(false);

    QHeaderView* vh = verticalHeader();
    vh->hide(); // no indicator column
    vh->setSectionResizeMode(QHeaderView::Fixed);
    vh->setMinimumSectionSize(1);
    vh->setDefaultSectionSize(std::max(QFontMetrics(font).height() + 4, 18));

    QHeaderView* h = d->Header;
    h->setSectionsMovable(true);
    h->setSectionsClickable(true);
    h->setHighlightSections(false);
    h->setStretchLastSection(false);
    h->setMinimumSectionSize(8);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h->setSortIndicatorShown(false);
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int i = 0; i < ColumnCount; ++i) {
        const TColumnDef& def = ColumnDefs[i];
        h->resizeSection(i, def.Width);
        h->setSectionResizeMode(i, def.FixedSize ? QHeaderView::Fixed : QHeaderView::Interactive);
        h->setSectionHidden(i, !def.Visible);
    }
    for (int position = 0; position < ColumnCount; ++position)
        for (int i = 0; i < ColumnCount; ++i)
            if (ColumnDefs[i].Position == position)
                h->moveSection(h->visualIndex(i), position);

    connect(h, &QHeaderView::sectionClicked, this, [this](int logical) { ClickHeader(logical); });
    connect(h, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
        if (logical >= 0 && logical < ColumnCount && newSize > 0)
            d->Columns[logical]->fWidth = newSize;
    });
    connect(h, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (d->PopupMenu)
            d->PopupMenu->popup(d->Header->mapToGlobal(pos));
    });
}

TItemGrid::~TItemGrid() {
    setModel(nullptr);
}

int TItemGrid::RowCount() const {
    return d->Rows.RowCount();
}

int TItemGrid::AddRow(int Count) {
    if (Count <= 0)
        return d->Rows.RowCount() - 1;
    if (d->Loading) // the rows being read replace the grid's when they are complete
        throw EGridError(QStringLiteral("A table is being read into the grid"));
    const int first = d->Rows.RowCount();
    const bool deferred = d->Deferred();
    d->SortValid = false;
    if (!d->Filter.Active()) {
        if (!deferred)
            d->Model->beginInsertRows({}, first, first + Count - 1);
        d->Rows.Append(Count);
        if (!deferred)
            d->Model->endInsertRows();
        return d->Rows.RowCount() - 1;
    }
    // With a filter on, the view sees only the new rows that match it (an
    // empty row matches no word: it comes into view once its texts do).
    d->Rows.Append(Count);
    const int shownBefore = d->Filter.ShownCount();
    const int shown = d->Filter.TestAppended(first);
    if (!deferred && shown > 0)
        d->Model->beginInsertRows({}, shownBefore, shownBefore + shown - 1);
    d->Filter.AdoptAppended(first);
    if (!deferred && shown > 0)
        d->Model->endInsertRows();
    return d->Rows.RowCount() - 1;
}

void TItemGrid::DeleteRow(int Index) {
    if (Index < 0 || Index >= d->Rows.RowCount())
        throw EGridError(QStringLiteral("Grid index out of range (row %1)").arg(Index));
    const bool deferred = d->Deferred();
    const int shown = d->Filter.ShownIndexOf(Index);
    if (!deferred && shown >= 0)
        d->Model->beginRemoveRows({}, shown, shown);
    d->Rows.Delete(Index);
    d->Filter.RowRemoved(Index, shown);
    d->PathsMoved();
    d->Selection.RowRemoved();
    if (!deferred && shown >= 0)
        d->Model->endRemoveRows();
}

void TItemGrid::ClearRows() {
    const bool deferred = d->Deferred();
    if (!deferred)
        d->Model->beginResetModel();
    d->Rows.Clear();
    d->Filter.RowsCleared();
    // The filter belongs to the rows it was typed over: emptied rows (a
    // switch of collection) start without one.
    const bool filtered = !d->Filter.Text().isEmpty();
    d->Filter.SetText(QString());
    d->PathsMoved();
    d->Selection.Cleared();
    d->SortValid = false;
    if (!deferred)
        d->Model->endResetModel();
    if (filtered)
        Q_EMIT FilterChanged();
}

QString TItemGrid::FilterText() const {
    return d->Filter.Text();
}

void TItemGrid::SetFilterText(const QString& Text) {
    if (Text == d->Filter.Text())
        return;
    if (TFilterWords(Text) == TFilterWords(d->Filter.Text())) {
        d->Filter.SetText(Text); // the same words: the same rows
        Q_EMIT FilterChanged();
        return;
    }
    const bool deferred = d->Deferred();
    if (!deferred)
        d->Model->beginResetModel();
    d->Filter.SetText(Text);
    d->Selection.HiddenRowsLeft();
    if (!deferred)
        d->Model->endResetModel();
    // The focused row stays in view when it is shown; otherwise the first matches are.
    if (d->Selection.Focused() >= 0)
        d->ScrollToRow(d->Selection.Focused());
    else if (!deferred)
        scrollToTop();
    Q_EMIT FilterChanged();
}

bool TItemGrid::FilterActive() const {
    return d->Filter.Active();
}

int TItemGrid::ShownRowCount() const {
    return d->Filter.ShownCount();
}

int TItemGrid::RowOfShown(int ShownIndex) const {
    return d->RowOfView(ShownIndex);
}

int TItemGrid::ShownIndexOfRow(int Index) const {
    return Index >= 0 && Index < d->Rows.RowCount() ? d->Filter.ShownIndexOf(Index) : -1;
}

void TItemGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Past QTableView's, whose accessible event numbers the cells of every
    // column, hidden ones too.
    QAbstractItemView::currentChanged(current, previous);
}

bool TItemGrid::RowHidden(int Index) const {
    return Index >= 0 && Index < d->Rows.RowCount() && d->Rows.Row(Index).Hidden;
}

void TItemGrid::SelectRow(int Index) {
    if (Index < 0 || Index >= d->Rows.RowCount() || d->Rows.Row(Index).Hidden)
        return;
    d->Selection.SelectFound(Index);
    d->ShowFocus();
}

TRowStore& TItemGrid::RowStore() {
    return d->Rows;
}

bool TItemGrid::RowSelected(int Index) const {
    return d->Selection.Selected(Index);
}

void TItemGrid::SetRowSelected(int Index, bool Value) {
    if (Index < 0 || Index >= d->Rows.RowCount())
        return;
    d->Selection.SetSelected(Index, Value);
    d->SelectionChanged();
}

bool TItemGrid::AnyRowSelected() const {
    for (int i = 0, n = d->Rows.RowCount(); i < n; ++i)
        if (d->Rows.Row(i).Selected)
            return true;
    return false;
}

int TItemGrid::SelectedRow() const {
    return d->Selection.Focused();
}

int TItemGrid::LastFoundRow() const {
    return d->LastFoundRow;
}

int TItemGrid::SortedColumn() const {
    return d->SortedColumn;
}

int TItemGrid::SelectedColumn() const {
    return d->SelectedColumn;
}

int TItemGrid::AnchorRow() const {
    return d->Selection.Anchor();
}

int TItemGrid::UpdateCount() const {
    return d->UpdateCount;
}

TCell TItemGrid::Cell(int ACol, int ARow) {
    d->Rows.CheckCell(ACol, ARow);
    return TCell(this, ACol, ARow);
}

QString TItemGrid::Cells(int ACol, int ARow) const {
    if (!d->Rows.ValidCell(ACol, ARow))
        return {};
    return d->Rows.CellString(ACol, ARow);
}

void TItemGrid::SetCells(int ACol, int ARow, const QString& Value) {
    if (!d->Rows.ValidCell(ACol, ARow))
        return;
    d->Rows.SetCellString(ACol, ARow, Value);
    d->CellChanged(ACol, ARow);
}

TCell TItemGrid::CellByName(const QVariant& ACol, const QVariant& ARow) {
    const std::optional<int> row = RowOfName(ARow, d->Rows.RowCount(), d->Selection.Focused());
    if (!row)
        throw EGridError(QStringLiteral("Invalid Rowname '%1' for '%2:%3'.")
                             .arg(ARow.toString(), ClassName(), objectName()));
    const std::optional<int> col = ColumnOfName(ACol, d->SelectedColumn);
    if (!col)
        throw EGridError(QStringLiteral("Invalid Columnname '%1' for '%2:%3'.")
                             .arg(ACol.toString(), ClassName(), objectName()));
    return Cell(*col, *row);
}

QString TItemGrid::CellsByName(const QVariant& ACol, const QVariant& ARow) {
    return CellByName(ACol, ARow).AsString();
}

bool TItemGrid::FindText(int Index, const QString& S, TSearchOptions Options) {
    // The duplicate test's search (hidden rows too, or no row hidden) is
    // answered from the paths' index while one is kept.
    const bool pathSearch = Index == colPathIndex &&
                            (Options & ~soSearchInvisible) == TSearchOptions(soSameFile) &&
                            (Options.testFlag(soSearchInvisible) || !d->Filter.Active());
    const int found =
        pathSearch ? d->FindPath(S) : FindRow(d->Rows, Index, S, Options, d->Selection.Focused());
    if (found < 0)
        return false;
    d->LastFoundRow = found;
    // A row the filter hides (found with soSearchInvisible) is found, but it
    // is not selected: the user cannot see it, so no command may act on it.
    if (d->Rows.Row(found).Hidden)
        return true;
    d->Selection.SelectFound(found);
    d->ShowFocus();
    return true;
}

void TItemGrid::KeepPathIndex(const QString& shared) {
    if (d->PathIndexHolders++ == 0) {
        d->PathIndexShared = shared;
        return;
    }
    // What the paths of all holders share.
    qsizetype same = 0;
    const qsizetype most = std::min(shared.size(), d->PathIndexShared.size());
    while (same < most && shared.at(same) == d->PathIndexShared.at(same))
        ++same;
    d->PathIndexShared.truncate(same);
}

void TItemGrid::ReleasePathIndex() {
    if (d->PathIndexHolders > 0 && --d->PathIndexHolders == 0)
        d->PathIndex.Clear(); // its memory goes with the last holder
}

int TItemGrid::FindPathRow(const QString& path) const {
    return d->FindPath(path);
}

void TItemGrid::BeginUpdate() {
    if (d->UpdateCount++ == 0)
        setUpdatesEnabled(false);
}

void TItemGrid::EndUpdate() {
    if (d->UpdateCount == 0)
        return;
    if (--d->UpdateCount > 0)
        return;
    if (d->ResetOpen) {
        d->ResetOpen = false;
        d->Model->endResetModel();
    }
    setUpdatesEnabled(true);
    viewport()->update();
}

TGridColumn* TItemGrid::Column(int Index) const {
    if (Index < 0 || Index >= ColumnCount)
        return nullptr;
    return d->Columns[Index];
}

TGridColumn* TItemGrid::ColumnByName(const QString& Name) const {
    const int index = ColumnIndexOfName(Name);
    return index >= 0 ? d->Columns[index] : nullptr;
}

void TItemGrid::SaveToTextFile(const QString& fileName, QChar separator, QChar multiLineSeparator,
                               TEncodingKind encodingKind) {
    WriteTableFile(d->Rows, fileName, separator, multiLineSeparator, encodingKind);
}

namespace {
qint64 gBackgroundLoadFrom = 1024 * 1024;
} // namespace

void TItemGrid::SetBackgroundLoadFrom(qint64 bytes) {
    gBackgroundLoadFrom = bytes;
}

qint64 TItemGrid::BackgroundLoadFrom() {
    return gBackgroundLoadFrom;
}

TFileDigest TItemGrid::LastReadDigest() const {
    return d->ReadDigest;
}

bool TItemGrid::Loading() const {
    return d->Loading;
}

void TItemGrid::LoadFromTextFile(const QString& fileName, QChar separator, QChar multiLineSeparator,
                                 int startRow) {
    if (d->Loading)
        throw EGridError(QStringLiteral("A table is being read into the grid"));
    const bool uiThread = QCoreApplication::instance() &&
                          QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!uiThread || QFileInfo(fileName).size() < gBackgroundLoadFrom) {
        QByteArray data;
        d->ReadDigest = TFileDigest{true, -1, 0}; // matches no file until read
        try {
            data = ReadTableFile(fileName);
        } catch (...) {
            ClearRows();
            throw;
        }
        d->ReadDigest = TFileDigest::Of(data);
        LoadFromBytes(data, separator, multiLineSeparator, startRow);
        return;
    }

    // The old rows go first, as for a small file; the view shows the grid
    // empty while the worker reads and parses into rows of its own.
    ClearRows();
    struct TLoad {
        TRowStore Rows;
        std::exception_ptr Error;
        bool Read = false; // the file's bytes were read (an error is then a bad field)
        TFileDigest Digest{true, -1, 0};
        std::atomic_bool Done{false};
        std::atomic_bool Stop{false}; // nobody waits for the rows any more
    };
    auto load = std::make_shared<TLoad>();
    if (!d->Loader)
        d->Loader = std::make_unique<TWorkers>(1);
    d->Loader->Post([load, fileName, separator, multiLineSeparator, startRow] {
        try {
            const QByteArray data = ReadTableFile(fileName);
            load->Digest = TFileDigest::Of(data);
            load->Read = true;
            ReadTableBytes(load->Rows, data, separator, multiLineSeparator, startRow, &load->Stop);
        } catch (...) {
            load->Error = std::current_exception();
        }
        load->Done = true;
    });
    d->Loading = true;
    Q_EMIT LoadingChanged(true);
    const bool done =
        d->Loader->WaitUntil([&] { return load->Done.load(); }, [] { return SessionEnding(); });
    d->Loading = false;
    d->ReadDigest = load->Digest;
    if (!done) {
        Q_EMIT LoadingChanged(false);
        // The parse stops within a few thousand rows, long before the program
        // ends; what it read goes with it.
        load->Stop = true;
        throw ELoadStopped(QStringLiteral("\"%1\" was not read: the session ends")
                               .arg(QDir::toNativeSeparators(fileName)));
    }
    // The rows read (up to a bad field, the partly filled row included) come
    // in one model reset; a file that could not be read leaves the grid empty.
    if (load->Read) {
        const bool deferred = d->Deferred();
        if (!deferred)
            d->Model->beginResetModel();
        d->Rows = std::move(load->Rows);
        d->Filter.RowsCleared();
        if (d->Filter.Active()) {
            // A filter typed while the rows were read applies to them.
            const QString text = d->Filter.Text();
            d->Filter.SetText(QString());
            d->Filter.SetText(text);
        }
        d->PathsMoved();
        d->SortValid = false;
        if (!deferred)
            d->Model->endResetModel();
    }
    Q_EMIT LoadingChanged(false);
    if (load->Error)
        std::rethrow_exception(load->Error);
}

QByteArray TItemGrid::SaveToBytes(QChar separator, QChar multiLineSeparator) const {
    return TableFileBytes(d->Rows, separator, multiLineSeparator);
}

void TItemGrid::LoadFromBytes(const QByteArray& data, QChar separator, QChar multiLineSeparator,
                              int startRow) {
    // The old rows go first (a view sees the grid empty, as at a table
    // switch); the new rows come in one model reset, also when a bad field
    // stops the load.
    ClearRows();
    const bool deferred = d->Deferred();
    if (!deferred)
        d->Model->beginResetModel();
    d->PathsMoved();
    try {
        ReadTableBytes(d->Rows, data, separator, multiLineSeparator, startRow);
    } catch (...) {
        if (!deferred)
            d->Model->endResetModel();
        throw;
    }
    if (!deferred)
        d->Model->endResetModel();
}

const TRowStore& TItemGrid::Rows() const {
    return d->Rows;
}

void TItemGrid::MarkFiles(const std::function<void(TRowStore&)>& mark) {
    mark(d->Rows);
    if (!d->ResetOpen)
        d->Model->FileStatesChanged();
}

void TItemGrid::ChangeRows(const std::function<void(TRowStore&)>& change,
                           const std::vector<int>& selected) {
    if (d->Loading)
        throw EGridError(QStringLiteral("A table is being read into the grid"));
    const bool deferred = d->Deferred();
    if (!deferred)
        d->Model->beginResetModel();
    const auto done = qScopeGuard([&] {
        const int n = d->Rows.RowCount();
        for (int row = 0; row < n; ++row) {
            TGridRow& r = d->Rows.Row(row);
            r.Selected = false;
            r.Hidden = !d->Filter.Wants(row);
        }
        d->Filter.Rebuild();
        d->PathsMoved();
        d->Selection.Cleared();
        d->SortValid = false;
        for (int row : selected)
            d->Selection.SetSelected(row, true);
        if (!deferred)
            d->Model->endResetModel();
    });
    change(d->Rows);
    if (!selected.empty() && selected.front() < d->Rows.RowCount() &&
        !d->Rows.Row(selected.front()).Hidden) {
        // Once the views know the rows again.
        QMetaObject::invokeMethod(
            this,
            [this, row = selected.front()] {
                if (row < d->Rows.RowCount() && !d->Rows.Row(row).Hidden)
                    scrollTo(d->Model->index(d->Filter.ShownIndexOf(row), 0));
            },
            Qt::QueuedConnection);
    }
}

void TItemGrid::SetPopupMenu(QMenu* menu) {
    d->PopupMenu = menu;
}

QRect TItemGrid::CellRect(int ACol, int ARow) const {
    if (!d->Rows.ValidCell(ACol, ARow) || d->Rows.Row(ARow).Hidden)
        return {};
    return visualRect(d->Model->index(d->Filter.ShownIndexOf(ARow), ACol));
}

void TItemGrid::ClickHeader(int Index) {
    if (Index < 0 || Index >= ColumnCount)
        return;
    TItemGridColumn* column = d->Columns[Index];
    std::vector<int> order;
    if (d->SortedColumn != Index) {
        d->SortedColumn = Index;
        order = d->SortRows(Index, column->fAscending);
    } else {
        column->fAscending = !column->fAscending;
        if (d->SortValid) {
            d->ReverseRows(); // the rows are in order already: no need to compare again
            order.resize(std::size_t(d->Rows.RowCount()));
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = int(order.size() - 1 - i);
        } else {
            order = d->SortRows(Index, column->fAscending);
        }
    }
    Q_EMIT RowsReordered(order);
    d->SortValid = true;
    d->ShowSortIndicator();
    d->ShowFocus();
}

bool TItemGrid::SortAscending(int Index) const {
    return Index >= 0 && Index < ColumnCount ? d->Columns[Index]->fAscending : true;
}

void TItemGrid::SetSortAscending(int Index, bool Ascending) {
    if (Index < 0 || Index >= ColumnCount || d->Columns[Index]->fAscending == Ascending)
        return;
    d->Columns[Index]->fAscending = Ascending;
    if (Index == d->SortedColumn)
        d->SortValid = false; // the rows were not put in this order here
    d->ShowSortIndicator();
}

void TItemGrid::SetSortMark(int Index, bool Value) {
    if (Value) {
        if (d->SortedColumn != Index) {
            d->SortedColumn = Index;
            d->SortValid = false; // the rows were not put in this order
        }
    } else if (d->SortedColumn == Index) {
        d->SortedColumn = -1;
        d->SortValid = false;
    }
    d->ShowSortIndicator();
}

void TItemGrid::ColumnChanged(int Index) {
    if (!d->ResetOpen)
        d->Model->ColumnChanged(Index);
}

// ---------------------------------------------------------------------------
// User gestures

void TItemGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        if (event->button() == Qt::RightButton) {
            setFocus(Qt::MouseFocusReason);
            // The popup menu follows and acts on what it was opened over: a
            // row that is not selected becomes the only selected row, a
            // selected one keeps the selection it belongs to.
            const int row = d->RowOfView(rowAt(event->position().toPoint().y()));
            if (row >= 0 && !d->Selection.Selected(row)) {
                d->Selection.Click(row, false, false);
                d->ShowFocus();
            }
            return;
        }
        QTableView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    const int row = d->RowOfView(rowAt(pos.y()));
    const int col = columnAt(pos.x());
    if (col >= 0)
        d->SelectedColumn = col;
    if (row < 0)
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    if (mods == Qt::NoModifier && d->Selection.Selected(row)) {
        // As in a file manager: the selection may be dragged from here; a
        // click without moving selects the row alone at the release.
        d->DragPending = true;
        d->PressPos = pos;
        return;
    }
    d->Selection.Click(row, ctrl, mods.testFlag(Qt::ShiftModifier));
    d->DragSelecting = !ctrl;
    d->ShowFocus();
}

void TItemGrid::mouseMoveEvent(QMouseEvent* event) {
    if (d->DragPending && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - d->PressPos).manhattanLength() >=
            QApplication::startDragDistance()) {
        d->DragPending = false;
        Q_EMIT DragRows();
        return;
    }
    if (!d->DragSelecting || !(event->buttons() & Qt::LeftButton))
        return;
    if (d->Selection.DragTo(d->RowOfView(rowAt(event->position().toPoint().y()))))
        d->ShowFocus();
}

void TItemGrid::mouseReleaseEvent(QMouseEvent* event) {
    d->DragSelecting = false;
    if (d->DragPending && event->button() == Qt::LeftButton) {
        d->DragPending = false;
        const int row = d->RowOfView(rowAt(d->PressPos.y()));
        if (row >= 0) {
            d->Selection.Click(row, false, false);
            d->ShowFocus();
        }
    }
    if (event->button() != Qt::LeftButton)
        QTableView::mouseReleaseEvent(event);
}

void TItemGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int row = d->RowOfView(rowAt(event->position().toPoint().y()));
    if (row < 0)
        return;
    if (event->modifiers() == Qt::NoModifier && d->Selection.DoubleClick(row))
        d->ShowFocus();
    Q_EMIT DblClick();
}

void TItemGrid::keyPressEvent(QKeyEvent* event) {
    // The keys move through the rows the view shows (the filter's).
    const int n = d->Filter.ShownCount();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    const int focused = d->Selection.Focused();
    const int current = focused >= 0 ? d->Filter.ShownIndexOf(focused) : -1;
    const int page =
        std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) - 1);
    int target = -2;
    switch (event->key()) {
    case Qt::Key_Up:
        target = current < 0 ? 0 : current - 1;
        break;
    case Qt::Key_Down:
        target = current < 0 ? 0 : current + 1;
        break;
    case Qt::Key_PageUp:
        target = current < 0 ? 0 : current - page;
        break;
    case Qt::Key_PageDown:
        target = current < 0 ? 0 : current + page;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = n - 1;
        break;
    case Qt::Key_Left:
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() -
                                        horizontalScrollBar()->singleStep());
        return;
    case Qt::Key_Right:
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() +
                                        horizontalScrollBar()->singleStep());
        return;
    case Qt::Key_Space:
        if (ctrl && current >= 0) {
            d->Selection.ToggleFocused();
            d->SelectionChanged();
        }
        return;
    case Qt::Key_A:
        if (ctrl && !shift) {
            d->Selection.SelectAll();
            d->SelectionChanged();
            return;
        }
        break;
    default:
        break;
    }
    if (target == -2) {
        QTableView::keyPressEvent(event);
        return;
    }
    if (n == 0)
        return;
    d->Selection.MoveFocus(d->Filter.RowOfShown(std::clamp(target, 0, n - 1)), ctrl, shift);
    d->ShowFocus();
}

void TItemGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (d->PopupMenu) {
        QPoint at = event->globalPos();
        // The Menu key or Shift+F10: the menu at the focused row, not wherever the pointer is.
        if (event->reason() == QContextMenuEvent::Keyboard) {
            const int shown = ShownIndexOfRow(SelectedRow());
            const int top = shown >= 0 ? rowViewportPosition(shown) : -1;
            const int bottom = top + (shown >= 0 ? rowHeight(shown) : 0);
            const bool inView = shown >= 0 && bottom > 0 && top < viewport()->height();
            at = viewport()->mapToGlobal(QPoint(viewport()->width() / 4, inView ? bottom : 0));
        }
        d->PopupMenu->popup(at);
        event->accept();
        return;
    }
    QTableView::contextMenuEvent(event);
}

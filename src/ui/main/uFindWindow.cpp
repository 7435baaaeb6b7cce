/*
 * Searches every collection's entries as the user types and lists the hits. Restart cancels any
 * search, raises fGeneration and starts two sources: TCollectionSearch reads the other
 * collections' files, while ScanShown searches the shown grid's rows in short slices on this
 * thread. File hits that come while the shown collection is being scanned wait in fWaiting, so the
 * shown collection's hits are listed first. Append caps hits at gLimit in fPending, and Flush
 * moves them into the TFindResults model at a throttled rate. Finish ends both sources when the
 * limit is reached or both are done; hiding the window stops the search and showing it again
 * restarts it.
 */
#include "uFindWindow.h"

#include "platform/AccessibleNames.h"

#include "model/uProjectClasses.h"
#include "platform/ImageList.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uItemGrid.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Shared by every find window; SetLimit keeps it at least 1, and Restart passes it into each
// query.
int gLimit = 10000;
// Hits are listed at most this often (ms) while a search runs; less often
// once the list is longer than it shows, when new hits go out of sight and
// only repaint the list.
constexpr qint64 FlushInterval = 50;
// Used once the rows fill more than the viewport's height; the 50 ms interval applies before that.
constexpr qint64 FullFlushInterval = 250;

// Plain digits with no grouping: 1 gives "1 entry", 1234 gives "1234 entries".
QString Entries(qsizetype count) {
    return count == 1 ? QStringLiteral("1 entry")
                      : QString::number(count) + QStringLiteral(" entries");
}
} // namespace

// The hits as a list model: name (with the type image), collection, path, progress.
class TFindResults : public QAbstractTableModel {
public:
    // ColumnCount comes last, so it equals the number of columns (4).
    enum { colName, colCollection, colPath, colProgress, ColumnCount };
    // TreePath is looked up when the hit is appended; an ID missing from the map gives an empty
    // text.
    struct TResult {
        TSearchHit Hit;
        QString TreePath;
    };

    using QAbstractTableModel::QAbstractTableModel;

    // A flat table: any valid parent has no rows or columns under it.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(fResults.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(fResults.size()))
            return {};
        const TResult& r = fResults[std::size_t(index.row())];
        // The tooltip repeats the display text, so a cell cut short by ElideMiddle shows in full
        // on hover.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            switch (index.column()) {
            case colName:
                return r.Hit.Name;
            case colCollection:
                return r.TreePath;
            case colPath:
                return QDir::toNativeSeparators(r.Hit.Path);
            case colProgress:
                // A non-finite progress (NaN or infinity) shows as "0%"; 37.6 rounds to "38%".
                return QString::number(std::isfinite(r.Hit.Progress) ? qRound64(r.Hit.Progress)
                                                                     : 0) +
                       u'%';
            default:
                return {};
            }
        }
        // The type is range-checked against ImageCount before it indexes the image list; a name
        // outside it gets no icon.
        if (role == Qt::DecorationRole && index.column() == colName && r.Hit.Type >= 0 &&
            r.Hit.Type < ImageCount)
            return imlFormIcon(r.Hit.Type);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case colName:
            return QStringLiteral("Name");
        case colCollection:
            return QStringLiteral("Collection");
        case colPath:
            return QStringLiteral("Path");
        case colProgress:
            return QStringLiteral("Progress");
        default:
            return {};
        }
    }

    void Clear() {
        beginResetModel();
        fResults.clear();
        endResetModel();
    }
    // Inserting 3 hits after 5 rows announces rows 5 to 7. The early return for an empty list
    // avoids a beginInsertRows whose last row is before its first.
    void Append(const QList<TSearchHit>& hits, const QHash<std::int32_t, QString>& paths) {
        if (hits.isEmpty())
            return;
        const int first = int(fResults.size());
        beginInsertRows({}, first, first + int(hits.size()) - 1);
        for (const TSearchHit& hit : hits)
            fResults.push_back({hit, paths.value(hit.CollectionID)});
        endInsertRows();
    }
    // No bounds check; OpenResult checks the row first.
    const TResult& At(int row) const { return fResults[std::size_t(row)]; }

private:
    std::vector<TResult> fResults;
};

int TfrmFind::Limit() {
    return gLimit;
}

// 0 or a negative limit becomes 1.
void TfrmFind::SetLimit(int limit) {
    gLimit = qMax(1, limit);
}

TfrmFind::TfrmFind(TSource source, QWidget* parent)
    : QWidget(parent, Qt::Window), fSource(std::move(source)), fSearch(new TCollectionSearch(this)),
      fResults(new TFindResults(this)), fFlushTimer(new QTimer(this)) {
    // Single-shot: Append arms it once for the rest of an interval, and Flush stops it.
    fFlushTimer->setSingleShot(true);
    connect(fFlushTimer, &QTimer::timeout, this, &TfrmFind::Flush);
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find in All Collections"));
    resize(720, 420);

    edtFind = new QLineEdit(this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setPlaceholderText(QStringLiteral("Words of a name, an extension or a path"));
    edtFind->setClearButtonEnabled(true);
    NameClearButton(*edtFind, QStringLiteral("Clear search"));
    // Key presses on the edit and the list go to eventFilter.
    edtFind->installEventFilter(this);
    edtFind->setAccessibleName(QStringLiteral("Search for"));
    edtFind->setAccessibleDescription(QStringLiteral(
        "Every collection's entries whose name, extension or path contains every word typed"));
    chkStarted = new QCheckBox(QStringLiteral("Started, not finished only"), this);
    chkStarted->setObjectName(QStringLiteral("chkStarted"));

    // A table, not a tree: it lays out only the rows it shows, however many
    // hits come in (a tree view lays out every row again after each insert).
    lvwResults = new QTableView(this);
    lvwResults->setObjectName(QStringLiteral("lvwResults"));
    lvwResults->setModel(fResults);
    lvwResults->setShowGrid(false);
    lvwResults->setWordWrap(false);
    lvwResults->setCornerButtonEnabled(false);
    lvwResults->verticalHeader()->hide();
    lvwResults->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed rows of the font's height plus 4, at least 18 px; Append reads this height to judge
    // whether the list already fills its viewport.
    lvwResults->verticalHeader()->setDefaultSectionSize(
        std::max(QFontMetrics(lvwResults->font()).height() + 4, 18));
    lvwResults->horizontalHeader()->setHighlightSections(false);
    lvwResults->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lvwResults->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwResults->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = lvwResults->horizontalHeader();
    header->setStretchLastSection(false);
    header->resizeSection(TFindResults::colName, 200);
    header->resizeSection(TFindResults::colCollection, 170);
    header->resizeSection(TFindResults::colPath, 260);
    // Only the path column stretches, so a resized window widens paths rather than names.
    header->setSectionResizeMode(TFindResults::colPath, QHeaderView::Stretch);
    header->resizeSection(TFindResults::colProgress, 60);
    lvwResults->installEventFilter(this);
    lvwResults->setAccessibleName(QStringLiteral("Entries found"));
    lvwResults->setAccessibleDescription(
        QStringLiteral("Enter or a double-click shows the entry in the main window"));

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    // One line whatever it says (the whole text in its tooltip): a status
    // that changed the window's layout would repaint the list each time.
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Read whole by a screen reader, however little of it the window shows.
    lblStatus->setAccessibleDescription(QStringLiteral("Search status"));

    auto* top = new QHBoxLayout();
    top->addWidget(edtFind, 1);
    top->addWidget(chkStarted);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(lvwResults, 1);
    layout->addWidget(lblStatus);

    // Each keystroke starts the search anew; the one running is cancelled.
    connect(edtFind, &QLineEdit::textChanged, this, &TfrmFind::Restart);
    connect(chkStarted, &QCheckBox::toggled, this, &TfrmFind::Restart);
    connect(lvwResults, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OpenResult(index.row()); });
    connect(fSearch, &TCollectionSearch::Found, this, &TfrmFind::FilesFound);
    connect(
        fSearch, &TCollectionSearch::Skipped, this, [this](std::int32_t id, const QString& reason) {
            // Notes pile up in fNotes until the next Restart and follow every status text.
            fNotes << QStringLiteral("\"%1\" was not searched: %2.").arg(fPaths.value(id), reason);
            ShowStatus();
        });
    connect(fSearch, &TCollectionSearch::PartlyRead, this,
            [this](std::int32_t id, const QString& reason) {
                fNotes << QStringLiteral("\"%1\" could be read only in part (%2).")
                              .arg(fPaths.value(id), reason);
                ShowStatus();
            });
    connect(fSearch, &TCollectionSearch::Finished, this, &TfrmFind::FilesFinished);
    // Rows added, removed or put in another order while the collection shown
    // is being searched: its search starts again.
    if (fSource.Grid) {
        QAbstractItemModel* model = fSource.Grid->model();
        auto changed = [this] {
            if (fShownNext >= 0)
                Restart();
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::modelReset, this, changed);
        connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    }
    ShowStatus();
}

// selectAll lets new typing replace the last search text.
void TfrmFind::ShowWindow() {
    show();
    raise();
    activateWindow();
    edtFind->setFocus(Qt::ShortcutFocusReason);
    edtFind->selectAll();
}

void TfrmFind::Restart() {
    // fFinished is set true before the empty-query check, so an empty box shows the idle text
    // rather than "searching".
    fInterrupted = false;
    fSearch->Cancel();
    // Also clears every list and flag of the previous search so that none of its hits carry over.
    ++fGeneration; // a slice of the collection shown still queued does nothing
    fShownNext = -1;
    fWaiting.clear();
    fPending.clear();
    fFlushTimer->stop();
    fSinceFlush.invalidate();
    fResults->Clear();
    fNotes.clear();
    fLimited = false;
    fFinished = true;
    const TSearchQuery query{edtFind->text(), chkStarted->isChecked(), gLimit};
    fEmptyQuery = query.IsEmpty();
    if (fEmptyQuery) {
        ShowStatus();
        return;
    }
    fFinished = false;
    fPaths.clear();
    // Without a Collections callback nothing is searched, but the search still starts and
    // finishes.
    const QList<TFindCollection> collections =
        fSource.Collections ? fSource.Collections() : QList<TFindCollection>();
    for (const TFindCollection& c : collections)
        fPaths.insert(c.ID, c.TreePath);
    fWords = TFilterWords(query.Text);
    fStartedOnly = query.StartedOnly;
    // -1 when there is no ShownID callback; `shown` also needs the grid and an ID among the
    // collections.
    fShownID = fSource.ShownID ? fSource.ShownID() : -1;
    const bool shown = fShownID >= 0 && fSource.Grid && fPaths.contains(fShownID);

    // The other collections from their files, on the worker.
    QList<TSearchCollection> files;
    // The shown collection is left out of the file search, since its unsaved rows are searched
    // from the grid.
    for (const TFindCollection& c : collections)
        if (c.ID != fShownID)
            files.append({c.ID, TCurrentTable::TableFileName(c.ID)});
    fFilesDone = false;
    fFilesLimited = false;
    // fFilesDone and fFilesLimited are reset before Start, so FilesFinished from this search is
    // the only thing that sets them.
    fSearch->Start(query, files);
    // The collection shown from the grid as it is now, unsaved changes included.
    if (shown) {
        fShownNext = 0;
        // The first slice runs at once; later ones are queued.
        ScanShown();
    }
    ShowStatus();
}

// Each pass searches up to 2000 rows with only the room left under gLimit. For 5000 rows it tries
// 0–2000, 2000–4000, 4000–5000 until 4 ms have passed, then queues the rest.
void TfrmFind::ScanShown() {
    if (fShownNext < 0 || !fSource.Grid)
        return;
    TRowStore& rows = fSource.Grid->RowStore();
    const int n = fSource.Grid->RowCount();
    QElapsedTimer slice;
    slice.start();
    // A few milliseconds at a time: the window answers in between.
    while (fShownNext < n && slice.elapsed() < 4 && !fFinished) {
        const int last = std::min(n, fShownNext + 2000);
        Append(
            SearchRows(rows, fShownID, fWords, fStartedOnly, gLimit - Taken(), fShownNext, last));
        fShownNext = last;
    }
    if (fFinished)
        return; // the limit was reached
    if (fShownNext < n) {
        const std::uint64_t generation = fGeneration;
        // The lambda captures the generation; a Restart, Finish or hide in between raises
        // fGeneration, and the queued slice then does nothing.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == fGeneration)
                ScanShown();
        });
        return;
    }
    // Done: held file hits come after the shown collection's. If the files finished first, their
    // limited flag ends the search here.
    fShownNext = -1;
    const QList<TSearchHit> waiting = std::exchange(fWaiting, {});
    Append(waiting);
    if (fFilesDone && !fFinished)
        Finish(fFilesLimited);
}

// While the shown scan runs, file hits are held so they are not listed before the shown
// collection's.
void TfrmFind::FilesFound(const QList<TSearchHit>& hits) {
    if (fShownNext >= 0)
        fWaiting += hits;
    else
        Append(hits);
}

// If the shown scan is still running, its end calls Finish instead.
void TfrmFind::FilesFinished(bool limited) {
    fFilesDone = true;
    fFilesLimited = limited;
    if (fShownNext < 0 && !fFinished)
        Finish(limited);
}

// Hits beyond the room are dropped. With limit 10000, 9990 taken and 25 new hits, 10 are kept and
// Finish(true) runs; filling the limit exactly also counts as limited.
void TfrmFind::Append(const QList<TSearchHit>& hits) {
    if (hits.isEmpty() || fFinished)
        return;
    const qsizetype room = gLimit - Taken();
    fPending += hits.size() > room ? hits.mid(0, room) : hits;
    if (Taken() >= gLimit) {
        Finish(true);
        return;
    }
    // At once when nothing was listed for a while (the first hits too),
    // otherwise with the others that come meanwhile.
    if (!fFlushTimer->isActive()) {
        const int rowHeight = lvwResults->verticalHeader()->defaultSectionSize();
        // With 30 rows of 20 px in a 400 px viewport the list overflows, so the 250 ms interval
        // applies.
        const qint64 interval = fResults->rowCount() * rowHeight > lvwResults->viewport()->height()
                                    ? FullFlushInterval
                                    : FlushInterval;
        // An invalid clock means nothing was flushed since Restart, so the first hits are listed
        // at once; otherwise the timer waits out the rest of the interval.
        if (!fSinceFlush.isValid() || fSinceFlush.elapsed() >= interval)
            Flush();
        else
            fFlushTimer->start(int(interval - fSinceFlush.elapsed()));
    }
}

// Restarting the clock here is what Append measures its interval from.
void TfrmFind::Flush() {
    fFlushTimer->stop();
    fSinceFlush.start();
    const bool first = fResults->rowCount() == 0;
    fResults->Append(std::exchange(fPending, {}), fPaths);
    // When the first hits arrive, the first row becomes current so Down or Enter from the edit has
    // a row to go to.
    if (first && fResults->rowCount() > 0)
        lvwResults->setCurrentIndex(fResults->index(0, 0));
    ShowStatus();
}

// Listed rows plus those waiting for the next flush; both count against gLimit.
int TfrmFind::Taken() const {
    return fResults->rowCount() + int(fPending.size());
}

// Ends both sources and drops held file hits, but flushes fPending so every hit already accepted
// is listed.
void TfrmFind::Finish(bool limited) {
    fSearch->Cancel();
    ++fGeneration;
    fShownNext = -1;
    fWaiting.clear();
    fFinished = true;
    fLimited = limited;
    Flush();
    Q_EMIT SearchFinished();
}

void TfrmFind::ShowStatus() {
    QString text;
    // Taken includes pending hits, so the count can run ahead of the rows on screen.
    const int count = Taken();
    if (fEmptyQuery)
        text = QStringLiteral("Type words to find in the names, extensions and paths of every "
                              "collection's entries.");
    else if (!fFinished)
        text = Entries(count) + QStringLiteral(" found so far, searching ...");
    else if (fLimited)
        text = QStringLiteral("The first %1 found are shown; type more to narrow the search.")
                   .arg(Entries(count));
    else if (count == 0)
        text = QStringLiteral("No entry found.");
    else
        text = Entries(count) + QStringLiteral(" found.");
    if (!fNotes.isEmpty())
        text += u' ' + fNotes.join(u' ');
    lblStatus->setText(text);
    lblStatus->setToolTip(text);
}

// ShowHit returns an empty text on success, otherwise a problem shown in the status line; the
// tooltip keeps the previous text.
void TfrmFind::OpenResult(int index) {
    if (index < 0 || index >= fResults->rowCount() || !fSource.ShowHit)
        return;
    const TFindResults::TResult& r = fResults->At(index);
    const QString problem = fSource.ShowHit(r.Hit, r.TreePath);
    if (!problem.isEmpty())
        lblStatus->setText(problem);
}

int TfrmFind::ResultCount() const {
    return fResults->rowCount();
}

// No bounds check; callers must stay below ResultCount.
const TSearchHit& TfrmFind::Result(int index) const {
    return fResults->At(index).Hit;
}

bool TfrmFind::Searching() const {
    return !fFinished;
}

// The listed hits stay, but pending hits are dropped without a flush; fInterrupted makes the next
// show run the search again.
void TfrmFind::hideEvent(QHideEvent* event) {
    if (!fFinished) {
        fSearch->Cancel();
        ++fGeneration;
        fShownNext = -1;
        fWaiting.clear();
        fPending.clear();
        fFlushTimer->stop();
        fFinished = true;
        fInterrupted = true;
    }
    QWidget::hideEvent(event);
}

// The restart comes after the base show, so it runs against the window as shown.
void TfrmFind::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (fInterrupted)
        Restart();
}

// Only a plain Escape closes; with modifiers the key goes to the base class.
void TfrmFind::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TfrmFind::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier counts as plain, so the number pad's Enter behaves as Return.
    const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
    // Down, Return or Enter in the edit moves into the results only when there are any; otherwise
    // the edit handles the key.
    if (watched == edtFind && plain &&
        (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return ||
         key->key() == Qt::Key_Enter) &&
        fResults->rowCount() > 0) {
        // On into the results; Enter there shows the hit.
        lvwResults->setFocus(Qt::TabFocusReason);
        if (!lvwResults->currentIndex().isValid())
            lvwResults->setCurrentIndex(fResults->index(0, 0));
        return true;
    }
    if (watched == lvwResults && plain &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        OpenResult(lvwResults->currentIndex().row());
        return true;
    }
    if (watched == lvwResults && plain &&
        (key->key() == Qt::Key_Home || key->key() == Qt::Key_End) && fResults->rowCount() > 0) {
        // The first or the last hit (a table's own Home and End go along the row).
        const int row = key->key() == Qt::Key_Home ? 0 : fResults->rowCount() - 1;
        // The current column is kept, or column 0 when there is no current index.
        const int column = std::max(lvwResults->currentIndex().column(), 0);
        lvwResults->setCurrentIndex(fResults->index(row, column));
        lvwResults->scrollTo(lvwResults->currentIndex());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

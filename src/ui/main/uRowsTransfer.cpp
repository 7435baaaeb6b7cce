/*
 * Moves rows between collections by clipboard and by drag and drop. Taken rows become a QMimeData
 * that holds three things: a private format (a mark, one byte telling how they were taken, then an
 * encoded TRowsDeleted naming the collection, the row indices and the values), the rows' file
 * URLs, and their paths as text. Other programs see the files, while Paste and a drop on the tree
 * decode the private format. Cut removes the rows at once, and pasting a cut leaves a copy on the
 * clipboard. A drop on another collection switches to the target, adds the rows and switches back,
 * all in one undo step.
 */
#include "uRowsTransfer.h"

#include "journal/uJournal.h"
#include "platform/ErrorReport.h"
#include "uMain.h"
#include "uMainJournal.h"
#include "uStatusBar.h"
#include "uTreeViewAdapter.h"
#include "uUndo.h"
#include "ui/grid/uItemGrid.h"
#include "ui/grid/uPathIndex.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QTreeWidget>
#include <QUrl>

namespace {
// Each value is written as the single byte after the mark and read back by a plain cast.
enum class TCarried : quint8 { Copied = 0, Cut = 1, Dragged = 2 };
// Four bytes open the private format; anything else under its MIME type is not taken.
const QByteArray Mark = QByteArrayLiteral("QSE1");

// What the program's own format holds: how the entries were taken, from
// which collection and rows, and every field of each.
struct TCarriedRows {
    TCarried How = TCarried::Copied;
    std::unique_ptr<TRowsDeleted> Rows;
};

QByteArray EncodeRows(TCarried how, const TRowsDeleted& rows) {
    QByteArray bytes = Mark;
    bytes.append(char(how));
    bytes.append(rows.Encode());
    return bytes;
}

bool DecodeRows(const QMimeData& data, TCarriedRows& out) {
    const QByteArray bytes = data.data(TRowsTransfer::MimeType());
    // The data must hold at least the mark and the byte of how, five bytes in all.
    if (bytes.size() < Mark.size() + 1 || !bytes.startsWith(Mark))
        return false;
    try {
        // What follows the byte of how must decode as a change of kind RowsDeleted; any other kind
        // is refused.
        TChangePtr change = TChange::Decode(bytes.mid(Mark.size() + 1));
        if (change->Kind() != TChangeKind::RowsDeleted)
            return false;
        out.How = TCarried(quint8(bytes.at(Mark.size())));
        // Ownership moves from the decoded change into out.Rows, and the cast holds because the
        // kind was checked.
        out.Rows.reset(static_cast<TRowsDeleted*>(change.release()));
        return true;
    } catch (const std::exception&) {
        return false; // not ours after all: nothing is pasted
    }
}

QString PathOf(const TEntryValues& entry) {
    return entry.Texts[std::size_t(TextSlotOf[colPathIndex])];
}

QString Entries(int n) {
    return n == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(n);
}
} // namespace

TRowsTransfer::TRowsTransfer(TfrmMain& window) : QObject(&window), w(window) {
    // Each action belongs to the window and is added to the grid, where the platform's standard
    // key for it acts.
    const auto action = [&](const char* name, const QString& text, QKeySequence::StandardKey key) {
        auto* a = new QAction(text, &window);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        // The grid's keys: the filter field and the tree's editor keep theirs.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        w.grdTable->addAction(a);
        return a;
    };
    mnuCut = action("mnuCut", QStringLiteral("Cut"), QKeySequence::Cut);
    mnuCopy = action("mnuCopy", QStringLiteral("Copy"), QKeySequence::Copy);
    mnuPaste = action("mnuPaste", QStringLiteral("Paste"), QKeySequence::Paste);
    connect(mnuCut, &QAction::triggered, this, [this] { ReportErrors([this] { Cut(); }); });
    connect(mnuCopy, &QAction::triggered, this, [this] { ReportErrors([this] { Copy(); }); });
    connect(mnuPaste, &QAction::triggered, this, [this] { ReportErrors([this] { Paste(); }); });
    // The grid's menu tells what can be done when it opens.
    connect(w.pumTable, &QMenu::aboutToShow, this, &TRowsTransfer::UpdateActions);

    // Rows dragged from the grid; dropped on a collection of the tree.
    connect(w.grdTable, &TItemGrid::DragRows, this, [this] {
        // A drag always carries the rows as copied; whether they move is decided at the drop, from
        // the keys held.
        QMimeData* data = SelectedRowsData(false);
        if (!data)
            return;
        auto* drag = new QDrag(w.grdTable);
        drag->setMimeData(data);
        // The drag takes ownership of the data, and moving is its default action.
        drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    });
    w.tvwCategories->setAcceptDrops(true);
    w.tvwCategories->viewport()->setAcceptDrops(true);
    // Drops on the tree are handled in eventFilter, on its viewport, where the drag events arrive.
    w.tvwCategories->viewport()->installEventFilter(this);
}

void TRowsTransfer::UpdateActions() {
    bool selected = false;
    for (int i = 0; i < w.grdTable->RowCount() && !selected; ++i)
        selected = w.grdTable->RowSelected(i);
    const bool shown = CurrentTable && CurrentTable->ID() != -1 && !w.TableBusy();
    mnuCut->setEnabled(shown && selected);
    mnuCopy->setEnabled(shown && selected);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Paste is offered for the private format and for any URLs; whether those are local files is
    // checked only when pasting.
    mnuPaste->setEnabled(shown && data && (data->hasFormat(MimeType()) || data->hasUrls()));
}

QMimeData* TRowsTransfer::SelectedRowsData(bool cut) const {
    // With no collection shown, or no row selected, the result is nullptr; otherwise the caller
    // owns the data.
    if (!CurrentTable || CurrentTable->ID() == -1)
        return nullptr;
    std::vector<int> indices;
    std::vector<TEntryValues> values;
    QList<QUrl> urls;
    QStringList paths;
    const TRowStore& rows = w.grdTable->Rows();
    for (int i = 0; i < rows.RowCount(); ++i) {
        if (!w.grdTable->RowSelected(i))
            continue;
        indices.push_back(i);
        values.push_back(TEntryValues::FromRow(rows.Row(i)));
        paths << PathOf(values.back());
        // Each selected row adds one URL, so the callers count rows by the URLs.
        urls << QUrl::fromLocalFile(paths.back());
    }
    if (indices.empty())
        return nullptr;
    auto* data = new QMimeData;
    // The rows are recorded as a deletion from the shown collection at their indices: a move
    // applies it to its source, and a revert puts it back.
    const TRowsDeleted carried(CurrentTable->ID(), std::move(indices), std::move(values));
    data->setData(MimeType(), EncodeRows(cut ? TCarried::Cut : TCarried::Copied, carried));
    data->setUrls(urls);
    data->setText(paths.join(u'\n'));
    return data;
}

void TRowsTransfer::Copy() {
    if (w.TableBusy())
        return;
    if (QMimeData* data = SelectedRowsData(false)) {
        // The rows are counted before the clipboard takes the data.
        const int count = int(data->urls().size());
        QGuiApplication::clipboard()->setMimeData(data);
        w.StatusBar->SetPanelText(1, QStringLiteral("%1 copied.").arg(Entries(count)));
    }
}

void TRowsTransfer::Cut() {
    if (w.TableBusy())
        return;
    QMimeData* data = SelectedRowsData(true);
    if (!data)
        return;
    const int count = int(data->urls().size());
    QGuiApplication::clipboard()->setMimeData(data);
    {
        // The rows leave the collection now, as "Delete Selected Rows" takes them.
        TUndoStepScope step(w.Undo, QStringLiteral("Cut"));
        std::vector<int> selected;
        for (int i = 0; i < w.grdTable->RowCount(); ++i)
            if (w.grdTable->RowSelected(i))
                selected.push_back(i);
        // The deletion is taken before any row goes, so it still holds their values.
        const TRowsDeleted deletion = RowsDeletion(*w.grdTable, selected);
        w.grdTable->BeginUpdate();
        // Deleting from the last index keeps the others valid: rows 2 and 5 go as 5, then 2.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it)
            w.grdTable->DeleteRow(*it);
        w.grdTable->EndUpdate();
        RecordChange(deletion);
        CurrentTable->SetIsChanged(true);
    }
    w.StatusBar->SetPanelText(0, ItemsText(*w.grdTable));
    w.StatusBar->SetPanelText(1, QStringLiteral("%1 cut.").arg(Entries(count)));
}

int TRowsTransfer::AddEntries(const std::vector<TEntryValues>& entries, bool skipDuplicates,
                              int& duplicates) {
    // duplicates is reset on every call, also when nothing is added.
    duplicates = 0;
    std::vector<TEntryValues> added;
    if (skipDuplicates) {
        // The import's duplicate test, also among the entries themselves;
        // the index holds only rows that share what the entries' paths share.
        QStringList paths;
        paths.reserve(qsizetype(entries.size()));
        for (const TEntryValues& entry : entries)
            paths << PathOf(entry);
        const TPathIndexKeeper index(*w.grdTable, TPathIndex::SharedText(paths));
        QSet<QString> seen;
        for (const TEntryValues& entry : entries) {
            const QString path = PathOf(entry);
            const QString folded = path.toCaseFolded();
            // The folded case catches repeats among the entries themselves: /a/X.mp4 followed by
            // /a/x.mp4 counts the second as a duplicate, while FindPathRow answers for rows
            // already there.
            if (w.grdTable->FindPathRow(path) >= 0 || seen.contains(folded)) {
                ++duplicates;
                continue;
            }
            seen.insert(folded);
            added.push_back(entry);
        }
    } else {
        added = entries;
    }
    if (added.empty())
        return 0;
    // Entries go after the last row: with 10 rows and 3 entries, they become rows 10, 11 and 12.
    const int first = w.grdTable->RowCount();
    const int n = int(added.size());
    TRowsInserted insertion(CurrentTable->ID(), first, std::move(added));
    std::vector<int> rows(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        rows[std::size_t(i)] = first + i;
    // ChangeRows applies the insertion to the store and is told the new rows' indices; the
    // insertion is then recorded like any row change.
    w.grdTable->ChangeRows([&](TRowStore& store) { insertion.Apply(store); }, rows);
    RecordChange(insertion);
    CurrentTable->SetIsChanged(true);
    return n;
}

void TRowsTransfer::Paste() {
    if (w.TableBusy() || !CurrentTable || CurrentTable->ID() == -1)
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    TCarriedRows carried;
    // Anything not in the private format is treated as files: its local URLs are imported and the
    // rest is ignored.
    if (!DecodeRows(*data, carried)) {
        // Files from a file manager: imported, as a drop imports them.
        QStringList files;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
        if (!files.isEmpty())
            w.ImportPaths(files);
        return;
    }
    const bool move = carried.How == TCarried::Cut;
    int duplicates = 0;
    int added = 0;
    {
        TUndoStepScope step(w.Undo, QStringLiteral("Paste"));
        // A cut's rows have already left their collection, so they are added without the duplicate
        // test, while copies skip paths already present.
        added = AddEntries(carried.Rows->Rows, !move, duplicates);
    }
    if (move) {
        // Pasted once: a second paste is a copy of what is in the catalogue now.
        auto* copy = new QMimeData;
        // Every other format is kept as it was; only the private one is written again, as copied.
        for (const QString& format : data->formats())
            copy->setData(format, data->data(format));
        copy->setData(MimeType(), EncodeRows(TCarried::Copied, *carried.Rows));
        QGuiApplication::clipboard()->setMimeData(copy);
    }
    // Told as an import tells its rows.
    w.StatusBar->SetPanelText(0, QString::number(added) + QStringLiteral(" items added."));
    w.StatusBar->SetPanelText(1, duplicates > 0
                                     ? QString::number(duplicates) +
                                           QStringLiteral(" duplicates found and discarded.")
                                     : QString());
}

bool TRowsTransfer::DropOnCollection(const QMimeData& data, std::int32_t target, bool copy) {
    TCarriedRows carried;
    // The drop is refused without private data, a shown table, an idle table and w.Undo.
    if (!DecodeRows(data, carried) || !CurrentTable || w.TableBusy() || !w.Undo)
        return false;
    const std::int32_t source = CurrentTable->ID();
    // Rows are taken only from the collection shown, where the drag began.
    if (source == -1 || target == source || carried.Rows->Table != source)
        return false;
    QTreeWidgetItem* targetItem = FindItemOfNode(*w.tvwCategories, target);
    const TNode* node = NodeOfItem(targetItem);
    // Only a collection node takes rows; any other node of the tree refuses the drop.
    if (!node || node->NodeType() != ntCollection)
        return false;
    int added = 0;
    int duplicates = 0;
    {
        TUndoStepScope step(w.Undo, copy ? QStringLiteral("Copy") : QStringLiteral("Move"));
        if (!copy) {
            // Taken from the collection shown first: then its order is the
            // one written when the switch saves it.
            const TRowsDeleted& rows = *carried.Rows;
            // The carried deletion, applied to the shown store, removes the dragged rows at their
            // indices.
            w.grdTable->ChangeRows([&](TRowStore& store) { rows.Apply(store); });
            RecordChange(rows);
            CurrentTable->SetIsChanged(true);
        }
        // ShowTable switches the grid to the target and writes the shown table first; false means
        // no switch happened.
        if (!w.Undo->ShowTable(target)) {
            // The shown table could not be written (told): the rows taken
            // go back where they were, and nothing moves.
            if (!copy) {
                const TChangeReverted back(carried.Rows->Clone());
                // Reverting the deletion puts the rows back at their old indices, and the revert
                // is recorded as a change too.
                w.grdTable->ChangeRows([&](TRowStore& store) { back.Apply(store); },
                                       carried.Rows->Indices);
                RecordChange(back);
            }
            return false;
        }
        // The rows are added to the target, which is shown now; copies skip duplicates, while a
        // move adds every row.
        added = AddEntries(carried.Rows->Rows, copy, duplicates);
        // Switching back to the source leaves the grid on the collection where the drag began.
        w.Undo->ShowTable(source);
    }
    QString told =
        (copy ? QStringLiteral("%1 copied to \"%2\".") : QStringLiteral("%1 moved to \"%2\"."))
            .arg(Entries(added), targetItem->text(0));
    if (duplicates > 0)
        told +=
            u' ' + QString::number(duplicates) + QStringLiteral(" duplicates found and discarded.");
    // Panel 0 counts the rows of the source, which is shown again.
    w.StatusBar->SetPanelText(0, ItemsText(*w.grdTable));
    w.StatusBar->SetPanelText(1, told);
    return true;
}

bool TRowsTransfer::eventFilter(QObject* watched, QEvent* event) {
    // Only the tree's viewport is handled; events of other objects pass on.
    if (watched != w.tvwCategories->viewport())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const TNode* node = NodeOfItem(w.tvwCategories->itemAt(drag->position().toPoint()));
        // The drag fits only when it carries private data over a collection other than the one
        // shown, and the table is idle.
        const bool fits = drag->mimeData() && drag->mimeData()->hasFormat(MimeType()) &&
                          !w.TableBusy() && node && node->NodeType() == ntCollection &&
                          CurrentTable && node->ID() != CurrentTable->ID();
        if (!fits) {
            // Entering is accepted so that moving on reaches a collection.
            if (event->type() == QEvent::DragEnter && drag->mimeData() &&
                drag->mimeData()->hasFormat(MimeType()))
                drag->accept();
            else
                drag->ignore();
            // A move that does not fit is refused whatever the lines above did, so the pointer
            // shows no drop there.
            if (event->type() == QEvent::DragMove)
                drag->ignore();
            // The event is consumed either way, so the tree's own drag handling never sees it.
            return true;
        }
        // Ctrl copies; Shift, or nothing, moves: the pointer shows which.
        drag->setDropAction(drag->modifiers().testFlag(Qt::ControlModifier) ? Qt::CopyAction
                                                                            : Qt::MoveAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const TNode* node = NodeOfItem(w.tvwCategories->itemAt(drop->position().toPoint()));
        if (!node || !drop->mimeData() || !drop->mimeData()->hasFormat(MimeType())) {
            drop->ignore();
            return true;
        }
        // The drop reads Ctrl again, as the move events did: Ctrl copies, and otherwise the rows
        // move.
        const bool copy = drop->modifiers().testFlag(Qt::ControlModifier);
        bool done = false;
        // Errors of the drop are reported inside ReportErrors; done then stays false and the drop
        // is refused.
        ReportErrors([&] { done = DropOnCollection(*drop->mimeData(), node->ID(), copy); });
        drop->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        if (done)
            drop->accept();
        else
            drop->ignore();
        return true;
    }
    default:
        return false;
    }
}

/*
 * Turns the changes recorded in the journal into QUndoStack steps and replays them through the
 * main window. Recorded gathers each undoable change into an open TUndoStep. Close pushes that
 * step when the command ends, either through a queued call or at the last EndStep, and stamps it
 * with the shown table's RowsDigest. Undo and Redo first close any open step, then use Fits to
 * check that the step's table is shown and its rows match the stored digest. The stack then calls
 * Run, which replays each change through TWindowTree or the grid and journals it. fApplying keeps
 * these replays from being recorded again as new steps.
 */
#include "uUndo.h"

#include "journal/uJournal.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "uMain.h"
#include "uMainJournal.h"
#include "uStatusBar.h"
#include "uTreeViewAdapter.h"
#include "ui/grid/uItemGrid.h"

#include <QAction>
#include <QHash>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QUndoStack>

// Starts from the row count and folds in, row by row and in order, a hash of each row's path text.
// The result changes when rows are added, removed, reordered or given other paths; the other
// columns do not affect it.
quint64 RowsDigest(const TRowStore& rows) {
    quint64 h = quint64(rows.RowCount()) * 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < rows.RowCount(); ++i)
        h = (h ^ qHash(rows.Row(i).Text(TextSlotOf[colPathIndex]), size_t(0x51ED27))) *
                0x100000001B3ull +
            1;
    return h;
}

namespace {
// The tree as the window shows it: the items and the registry's records
// change together, as the tree commands change them.
class TWindowTree final : public ITreeTarget {
public:
    explicit TWindowTree(TfrmMain& window) : w(window) {}

    // A parentID of -1 is the top level. An index below zero, or one past the end, appends. The
    // record is created in the registry before the item that points at it.
    void InsertNode(std::int32_t parentID, int index, std::int32_t id, TNodeType type,
                    const QString& caption) override {
        QTreeWidgetItem* level = Level(parentID);
        TNode* record = Tree->CreateNode(id, type);
        QTreeWidgetItem* item = NewNodeItem(caption, record);
        level->insertChild(index < 0 ? level->childCount() : qMin(index, level->childCount()),
                           item);
    }
    // Item throws EChangeMismatch for an unknown ID before anything is deleted. The item's record
    // pointer is cleared once the registry has dropped the node, so the item is deleted without
    // holding that address.
    void RemoveNode(std::int32_t id) override {
        QTreeWidgetItem* item = Item(id);
        const TNode* node = NodeOfItem(item);
        if (node && node->NodeType() == ntCollection && CurrentTable)
            CurrentTable->DeleteTable(id); // the table goes with its node, as a deletion does
        Tree->DeleteNode(id);
        SetNodeOfItem(item, nullptr);
        delete item;
    }
    void SetCaption(std::int32_t id, const QString& caption) override {
        Item(id)->setText(0, caption);
    }
    // A parentID of -1 asks for the top-level nodes.
    std::vector<std::int32_t> Children(std::int32_t parentID) const override {
        return ChildIDs(*w.tvwCategories, parentID == -1 ? nullptr : Item(parentID));
    }
    void SetChildOrder(std::int32_t parentID, const std::vector<std::int32_t>& ids) override {
        QTreeWidgetItem* level = Level(parentID);
        QTreeWidget& tree = *w.tvwCategories;
        // Taking the items out loses what the view knows of them: kept.
        const QSignalBlocker blocker(&tree);
        QTreeWidgetItem* current = tree.currentItem();
        QList<QTreeWidgetItem*> expanded;
        // Every expanded item of the whole tree is remembered, not only those on this level, and
        // each is re-expanded after the level is rebuilt.
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            if ((*it)->isExpanded())
                expanded << *it;
        QList<QTreeWidgetItem*> items = level->takeChildren();
        QList<QTreeWidgetItem*> ordered;
        // Items are put back in the order of `ids`; an ID with no matching item adds nothing.
        for (std::int32_t id : ids)
            for (QTreeWidgetItem* item : items)
                if (const TNode* node = NodeOfItem(item); node && node->ID() == id)
                    ordered << item;
        level->addChildren(ordered);
        for (QTreeWidgetItem* item : expanded)
            item->setExpanded(true);
        // ClearAndSelect makes the current item the only selected one.
        if (current)
            tree.setCurrentItem(current, 0, QItemSelectionModel::ClearAndSelect);
    }
    bool HasNode(std::int32_t id) const override {
        // False when there is no registry, and also when the registry and the tree do not both
        // know the ID.
        return Tree && Tree->Nodes().contains(id) && FindItemOfNode(*w.tvwCategories, id);
    }

private:
    // Throws instead of returning nullptr, so a change that names a node missing from the tree
    // fails the whole replay; Run records that failure.
    QTreeWidgetItem* Item(std::int32_t id) const {
        QTreeWidgetItem* item = FindItemOfNode(*w.tvwCategories, id);
        if (!item)
            throw EChangeMismatch("A node that is not in the tree");
        return item;
    }
    QTreeWidgetItem* Level(std::int32_t parentID) const {
        return parentID == -1 ? w.tvwCategories->invisibleRootItem() : Item(parentID);
    }
    TfrmMain& w;
};

// The rows a change leaves in place to be seen: the rows put back or added.
std::vector<int> RowsToSelect(const TChange& change, bool revert) {
    // A Reverted change is looked at through its inner change with the direction flipped, so
    // undoing a revert selects the same rows as redoing the change.
    std::vector<int> rows;
    const TChange* c = &change;
    if (c->Kind() == TChangeKind::Reverted) {
        c = static_cast<const TChangeReverted&>(change).Change.get();
        revert = !revert;
    }
    switch (c->Kind()) {
    // Deleted rows come back only when reverting, at their recorded indices.
    case TChangeKind::RowsDeleted:
        if (revert)
            rows = static_cast<const TRowsDeleted&>(*c).Indices;
        break;
    // Inserted rows are contiguous from First: with First 10 and three rows, the result is 10, 11,
    // 12. Reverting an insertion selects nothing.
    case TChangeKind::RowsInserted:
        if (!revert) {
            const auto& inserted = static_cast<const TRowsInserted&>(*c);
            for (int i = 0; i < int(inserted.Rows.size()); ++i)
                rows.push_back(inserted.First + i);
        }
        break;
    // Changed rows are selected in both directions.
    case TChangeKind::RowsChanged:
        for (const TRowsChanged::TItem& item : static_cast<const TRowsChanged&>(*c).Items)
            rows.push_back(item.Row);
        break;
    default:
        break;
    }
    return rows;
}
} // namespace

// The first call comes from QUndoStack::push, after the command has already made its changes. That
// call only clears fDone, and every later call replays the step.
void TUndoStep::redo() {
    if (fDone) {
        fDone = false; // pushed after its changes were made: nothing to do
        return;
    }
    fOwner.Run(*this, false);
}

// The stack and the actions are owned through Qt parents, this object and the window.
// WindowShortcut lets the keys work anywhere in the window.
TUndo::TUndo(TfrmMain& window) : QObject(&window), w(window) {
    fStack = new QUndoStack(this);
    actUndo = new QAction(QStringLiteral("Undo"), &window);
    actUndo->setObjectName(QStringLiteral("mnuUndo"));
    actUndo->setShortcut(QKeySequence::Undo);
    actRedo = new QAction(QStringLiteral("Redo"), &window);
    actRedo->setObjectName(QStringLiteral("mnuRedo"));
    actRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction* action : {actUndo, actRedo})
        action->setShortcutContext(Qt::WindowShortcut);
    // Shown by the window's menus; a text field that has the focus keeps
    // these keys for its own text.
    window.addAction(actUndo);
    window.addAction(actRedo);
    connect(actUndo, &QAction::triggered, this, [this] { ReportErrors([this] { Undo(); }); });
    connect(actRedo, &QAction::triggered, this, [this] { ReportErrors([this] { Redo(); }); });
    // Keeps the action texts and their enabled state in line with the stack after every push,
    // undo, redo or clear.
    connect(fStack, &QUndoStack::indexChanged, this, &TUndo::UpdateActions);
    connect(fStack, &QUndoStack::cleanChanged, this, &TUndo::UpdateActions);
    UpdateActions();
    // Steps are only ever pushed once a recorded change has come through this hook, so without a
    // journal the stack stays empty.
    if (Journal)
        Journal->SetRecordHook([this](const TChange& change) { Recorded(change); });
}

TUndo::~TUndo() {
    // The hook captures this, so it is removed before the object goes away.
    if (Journal)
        Journal->SetRecordHook({});
}

void TUndo::UpdateActions() {
    const bool canUndo = fStack->canUndo();
    const bool canRedo = fStack->canRedo();
    actUndo->setText(canUndo ? QStringLiteral("Undo ") + fStack->undoText()
                             : QStringLiteral("Undo"));
    actRedo->setText(canRedo ? QStringLiteral("Redo ") + fStack->redoText()
                             : QStringLiteral("Redo"));
    actUndo->setEnabled(canUndo);
    actRedo->setEnabled(canRedo);
}

// ---------------------------------------------------------------------------
// Steps as the commands make them

void TUndo::Recorded(const TChange& change) {
    // Changes made by Undo or Redo themselves, and changes that cannot be undone, never start or
    // join a step.
    if (fApplying || !change.Undoable())
        return;
    if (!fOpen) {
        fOpen = std::make_unique<TUndoStep>(*this);
        // Only a step opened outside BeginStep/EndStep is closed by the event loop. The flag keeps
        // a single close queued at a time.
        if (fDepth == 0 && !fAutoQueued) {
            // The command's changes end when the event loop runs again.
            fAutoQueued = true;
            QMetaObject::invokeMethod(this, &TUndo::CloseAutoStep, Qt::QueuedConnection);
        }
    }
    // The step takes the name of its first change unless BeginStep already gave it a text.
    if (fOpen->text().isEmpty())
        fOpen->setText(change.Description());
    // An import records its rows one at a time: kept as one insertion.
    if (change.Kind() == TChangeKind::RowsInserted && !fOpen->Changes.empty() &&
        fOpen->Changes.back()->Kind() == TChangeKind::RowsInserted && !fOpen->UndoOnly.back()) {
        auto& last = static_cast<TRowsInserted&>(*fOpen->Changes.back());
        const auto& next = static_cast<const TRowsInserted&>(change);
        if (last.Table == next.Table && last.First + int(last.Rows.size()) == next.First) {
            last.Rows.insert(last.Rows.end(), next.Rows.begin(), next.Rows.end());
            return;
        }
    }
    // The step keeps its own copy, since the hook only receives a reference.
    fOpen->Changes.push_back(change.Clone());
    fOpen->UndoOnly.push_back(false);
}

void TUndo::KeepWithStep(TChangePtr change) {
    // Opens a step if none is open, without queuing a close for it.
    if (!fOpen)
        fOpen = std::make_unique<TUndoStep>(*this);
    fOpen->Changes.push_back(std::move(change));
    fOpen->UndoOnly.push_back(true);
}

void TUndo::BeginStep(const QString& text) {
    // Only the outermost BeginStep opens a step; nested calls just count, and their text is
    // ignored.
    if (fDepth++ == 0) {
        Close(); // what came before is a step of its own
        fOpen = std::make_unique<TUndoStep>(*this);
        fOpen->setText(text);
    }
}

void TUndo::EndStep() {
    // An EndStep without a matching BeginStep is ignored.
    if (fDepth > 0 && --fDepth == 0)
        Close();
}

void TUndo::CloseAutoStep() {
    fAutoQueued = false;
    // Inside a BeginStep scope, the queued close leaves the step open for EndStep to close.
    if (fDepth == 0)
        Close();
}

void TUndo::Close() {
    // The step is moved out first, so fOpen is empty whichever way this returns. A step that holds
    // only undo-only changes is dropped along with them.
    std::unique_ptr<TUndoStep> step = std::move(fOpen);
    if (!step)
        return;
    const bool anyRecorded =
        std::find(step->UndoOnly.begin(), step->UndoOnly.end(), false) != step->UndoOnly.end();
    if (!anyRecorded)
        return; // nothing was done after all (a cancelled command)
    // The digest is taken only when a real table is shown and its grid is not loading. Otherwise
    // CheckTable stays -1 and Fits never checks the step.
    if (CurrentTable && CurrentTable->ID() != -1 && !w.grdTable->Loading()) {
        step->CheckTable = CurrentTable->ID();
        step->After = RowsDigest(w.grdTable->Rows());
    }
    // The stack takes ownership. Its call to redo during push is the one that fDone turns into
    // nothing.
    fStack->push(step.release()); // its first redo does nothing
}

// ---------------------------------------------------------------------------
// Undo and redo

void TUndo::Undo() {
    // The open step is closed first, so Undo acts on the command just made and not on the one
    // before it.
    Close();
    if (!fStack->canUndo() || w.TableBusy() || !CurrentTable)
        return;
    // The step to undo sits just below the stack's index; the step to redo sits at the index.
    const auto* step = static_cast<const TUndoStep*>(fStack->command(fStack->index() - 1));
    if (!Fits(*step, true))
        return;
    // Run catches exceptions into fFailure, because the stack calls it and cannot pass them on. A
    // failure then drops the whole history through Refuse.
    fFailure.clear();
    fStack->undo();
    if (!fFailure.isEmpty())
        Refuse(fFailure);
}

void TUndo::Redo() {
    Close();
    if (!fStack->canRedo() || w.TableBusy() || !CurrentTable)
        return;
    const auto* step = static_cast<const TUndoStep*>(fStack->command(fStack->index()));
    if (!Fits(*step, false))
        return;
    fFailure.clear();
    fStack->redo();
    if (!fFailure.isEmpty())
        Refuse(fFailure);
}

bool TUndo::Fits(const TUndoStep& step, bool undo) {
    // A step with no checked table passes. So does a redo whose step has never been undone, since
    // it has no Before yet. Otherwise the table is shown and its digest must equal After when
    // undoing, or Before when redoing.
    if (step.CheckTable == -1 || (!undo && !step.HaveBefore))
        return true;
    if (!ShowTable(step.CheckTable))
        return false; // told by the switch
    if (RowsDigest(w.grdTable->Rows()) == (undo ? step.After : step.Before))
        return true;
    Refuse(QStringLiteral("The entries of \"%1\" are no longer as this step left them (their file "
                          "was read again, or a sort was not kept)")
               .arg(w.tvwCategories->currentItem() ? w.tvwCategories->currentItem()->text(0)
                                                   : QString()));
    return false;
}

void TUndo::Refuse(const QString& why) {
    // Clearing the stack removes every step, done or undone, so none of them can be replayed
    // afterwards.
    fStack->clear();
    ShowMessageBox(&w,
                   QStringLiteral("%1.\r\n\r\nWhat was done before cannot be undone; the "
                                  "catalogue stays as it is.")
                       .arg(why),
                   QStringLiteral("Undo"), TMessageIcon::Warning);
}

bool TUndo::ShowTable(std::int32_t id) {
    if (!CurrentTable)
        return false;
    // Already shown: nothing to switch.
    if (CurrentTable->ID() == id)
        return true;
    QTreeWidgetItem* item = FindItemOfNode(*w.tvwCategories, id);
    if (!item)
        return false;
    // An ordinary switch, through the tree; selected whatever keys are held
    // (a drop with Ctrl would toggle the selection otherwise).
    if (w.tvwCategories->currentItem() != item)
        w.tvwCategories->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
    else
        w.tvwCategoriesChange(item, nullptr); // selected, yet not shown (it was deleted)
    w.tvwCategories->scrollToItem(item);
    // The result checks that selecting the item really switched CurrentTable to this collection.
    return CurrentTable->ID() == id;
}

void TUndo::Run(TUndoStep& step, bool revert) {
    std::vector<const TChange*> changes;
    for (const TChangePtr& change : step.Changes)
        changes.push_back(change.get());
    // Reverting walks the changes backwards, so later changes are undone before the ones they
    // built on.
    if (revert)
        std::reverse(changes.begin(), changes.end());
    try {
        Apply(changes, revert);
    } catch (const std::exception& e) {
        fFailure = ErrorMessage(e);
    }
    // The digest is refreshed after each replay, so the next undo (After) or redo (Before) is
    // checked against the rows this replay left.
    if (step.CheckTable != -1 && CurrentTable && CurrentTable->ID() == step.CheckTable) {
        (revert ? step.Before : step.After) = RowsDigest(w.grdTable->Rows());
        // Before becomes usable once the step has been undone at least once.
        step.HaveBefore = step.HaveBefore || revert;
    }
    w.StatusBar->SetPanelText(0, ItemsText(*w.grdTable));
}

void TUndo::Apply(const std::vector<const TChange*>& changes, bool revert) {
    fApplying = true;
    // The guard resets fApplying even when a change throws, so later recording is never left
    // switched off.
    const auto done = qScopeGuard([this] { fApplying = false; });
    for (std::size_t k = 0; k < changes.size();) {
        const TChange& change = *changes[k];
        const std::int32_t table = change.TableID();
        // A table ID of -1 marks a tree change; such changes are applied to the window's tree one
        // at a time.
        if (table == -1) {
            TWindowTree tree(w);
            revert ? change.Revert(tree) : change.Apply(tree);
            if (Journal)
                revert ? Journal->Record(TChangeReverted(change.Clone())) : Journal->Record(change);
            ++k;
            continue;
        }
        if (!ShowTable(table))
            throw EChangeMismatch("The collection of an entry could not be shown");
        // The changes of one collection in a row: one pass over the grid.
        std::size_t end = k;
        // Consecutive changes of the same table form one batch: tables 5, 5, tree, 5 give the
        // batches [5, 5], tree, [5].
        while (end < changes.size() && changes[end]->TableID() == table)
            ++end;
        std::vector<int> selected;
        bool marks = false;
        w.grdTable->ChangeRows(
            [&](TRowStore& rows) {
                for (std::size_t i = k; i < end; ++i) {
                    const TChange& c = *changes[i];
                    revert ? c.Revert(rows) : c.Apply(rows);
                    marks = marks || c.MarksChanged();
                    if (Journal)
                        revert ? Journal->Record(TChangeReverted(c.Clone())) : Journal->Record(c);
                    // `selected` is filled from the batch's last change only.
                    if (i + 1 == end)
                        selected = RowsToSelect(c, revert);
                }
            },
            selected);
        // The collection is marked changed when any change of the batch reports MarksChanged.
        if (marks)
            CurrentTable->SetIsChanged(true);
        k = end;
    }
}

/*
 * Links the categories tree widget to node records. Each QTreeWidgetItem stores its TNode address
 * as an integer under a private role in column 0, and every lookup here (by item, by ID, for the
 * session) reads it back through NodeOfItem. TTreeWidgetView implements ITreeView on handles that
 * are the items themselves. While loading, it keeps new top-level items in its own list, so they
 * enter the tree in one insertion at EndLoading. The free helpers walk the tree without recursion
 * where depth matters, sort one level while restoring the view's state, and capture or reapply the
 * expanded nodes and the shown collection.
 */
#include "uTreeViewAdapter.h"

#include "platform/ImageList.h"

#include <QHash>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {
// The role under which column 0 holds the record's address; NodeOfItem reads it and SetNodeOfItem
// writes it.
constexpr int NodeRole = Qt::UserRole + 1;
// The handles given out by TTreeWidgetView are the item pointers themselves, so a null handle
// stands for the top level.
QTreeWidgetItem* ItemOf(ITreeView::Handle h) {
    return static_cast<QTreeWidgetItem*>(h);
}

// Appends each expanded item at or below `item` that has children; leaves are skipped because
// their expansion shows nothing. The visiting order does not matter, because callers only
// re-expand each collected item.
void CollectExpanded(QTreeWidgetItem* item, QList<QTreeWidgetItem*>& expanded) {
    // Iterative: a deep tree cannot exhaust the stack.
    QList<QTreeWidgetItem*> pending{item};
    while (!pending.isEmpty()) {
        QTreeWidgetItem* current = pending.takeLast();
        if (current->childCount() == 0)
            continue;
        if (current->isExpanded())
            expanded.append(current);
        for (int i = 0; i < current->childCount(); ++i)
            pending.append(current->child(i));
    }
}

// Equal captions compare as not less, so std::stable_sort keeps their relative order.
bool CaptionLess(const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return QString::localeAwareCompare(a->text(0), b->text(0)) < 0;
}
} // namespace

// An item that never got a record holds an invalid QVariant, whose quintptr value is 0, so the
// result is nullptr.
TNode* NodeOfItem(const QTreeWidgetItem* item) {
    if (!item)
        return nullptr;
    return reinterpret_cast<TNode*>(item->data(0, NodeRole).value<quintptr>());
}

// The item only refers to the record and does not own it. With nullptr the role is set to 0 and
// the icon is left as it was.
void SetNodeOfItem(QTreeWidgetItem* item, TNode* node) {
    item->setData(0, NodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
    // The icon is the record's NodeType, selected or not.
    if (node)
        item->setIcon(0, imlFormIcon(node->NodeType()));
}

// The caller owns the returned item until it is added to a tree or to a parent item.
QTreeWidgetItem* NewNodeItem(const QString& caption, TNode* node) {
    auto* item = new QTreeWidgetItem();
    item->setText(0, caption);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    SetNodeOfItem(item, node);
    return item;
}

// Visits every item, including those in collapsed branches, and skips items without a record. An
// expanded item with no children is not listed. Shown keeps its default unless the given ID
// belongs to a collection: with shown = 7 and node 7 a category, Shown is left untouched.
TLastSession CaptureLastSession(const QTreeWidget& tree, std::int32_t shown) {
    TLastSession session;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it) {
        const TNode* node = NodeOfItem(*it);
        if (!node)
            continue;
        if ((*it)->isExpanded() && (*it)->childCount() > 0)
            session.Expanded.append(node->ID());
        if (node->ID() == shown && node->NodeType() == ntCollection)
            session.Shown = shown;
    }
    return session;
}

// Maps IDs to items once, so each expanded ID costs a hash lookup instead of a walk of the tree.
// IDs that are no longer in the tree are skipped.
void ApplyLastSession(const TLastSession& session, QTreeWidget& tree) {
    QHash<std::int32_t, QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if (const TNode* node = NodeOfItem(*it))
            items.insert(node->ID(), *it);
    for (std::int32_t id : session.Expanded)
        if (QTreeWidgetItem* item = items.value(id))
            item->setExpanded(true);
    // An ID that is absent gives nullptr, which NodeOfItem passes through, so the function returns
    // with only the expansions done.
    QTreeWidgetItem* shown = items.value(session.Shown);
    const TNode* node = NodeOfItem(shown);
    if (!node || node->NodeType() != ntCollection)
        return;
    // Scrolling to it would expand the ancestors the user left collapsed.
    bool reachable = true;
    for (QTreeWidgetItem* p = shown->parent(); p; p = p->parent())
        reachable = reachable && p->isExpanded();
    // Autoscroll is switched off while the current item changes, so the view does not scroll there
    // by itself. The previous setting is restored right after.
    const bool autoScroll = tree.hasAutoScroll();
    tree.setAutoScroll(false);
    tree.setCurrentItem(shown); // a selection change: the collection's table loads
    tree.setAutoScroll(autoScroll);
    // Scrolls only if the item really became current after the selection change was handled.
    if (reachable && tree.currentItem() == shown)
        tree.scrollToItem(shown);
}

// A linear walk in tree order; the first item with that ID is returned.
QTreeWidgetItem* FindItemOfNode(const QTreeWidget& tree, std::int32_t id) {
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it) {
        const TNode* node = NodeOfItem(*it);
        if (node && node->ID() == id)
            return *it;
    }
    return nullptr;
}

void SortLevelByCaption(QTreeWidget& tree, QTreeWidgetItem* parent) {
    QTreeWidgetItem* level = parent ? parent : tree.invisibleRootItem();
    // A level with no child or a single child is already in order.
    if (level->childCount() < 2)
        return;
    QList<QTreeWidgetItem*> children;
    children.reserve(level->childCount());
    for (int i = 0; i < level->childCount(); ++i)
        children.append(level->child(i));
    // When the level is already in order, nothing is taken out, so the view's state is never
    // disturbed.
    if (std::is_sorted(children.cbegin(), children.cend(), CaptionLess))
        return;

    // Taking the items out loses what the view knows about them: remember it.
    const QSignalBlocker blocker(&tree);
    QTreeWidgetItem* current = tree.currentItem();
    const QList<QTreeWidgetItem*> selected = tree.selectedItems();
    QList<QTreeWidgetItem*> expanded;
    for (QTreeWidgetItem* child : children)
        CollectExpanded(child, expanded);
    // The scroll position is read before the items are taken out, because removing them shrinks
    // the scroll range.
    const int scroll = tree.verticalScrollBar()->value();

    // takeChildren detaches the whole level. Grandchildren travel with their parents, so only this
    // level is reordered.
    children = level->takeChildren();
    std::stable_sort(children.begin(), children.end(), CaptionLess);
    level->addChildren(children);

    for (QTreeWidgetItem* item : expanded)
        item->setExpanded(true);
    if (current)
        tree.setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    tree.clearSelection();
    for (QTreeWidgetItem* item : selected)
        item->setSelected(true);
    tree.verticalScrollBar()->setValue(scroll);
}

void ClearTreeItems(QTreeWidget& tree) {
    // Taken out of the view in one step; then, level by level from the
    // deepest, each item's children (whose own children are gone by then)
    // are deleted.
    QList<QTreeWidgetItem*> items = tree.invisibleRootItem()->takeChildren();
    // The first topCount entries are the top-level items. Descendants are appended breadth-first,
    // so every item's children come after it in the list.
    const qsizetype topCount = items.size();
    for (qsizetype i = 0; i < items.size(); ++i)
        for (int c = 0; c < items[i]->childCount(); ++c)
            items.append(items[i]->child(c));
    // Going from the end backwards, an item's children are deleted only after their own children
    // were taken out, so each delete frees a childless item.
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        if (items[i]->childCount() > 0)
            qDeleteAll(items[i]->takeChildren());
    // The top-level items are no one's children in this list, so they are freed last.
    for (qsizetype i = 0; i < topCount; ++i)
        delete items[i];
}

// The items held back during loading are not in the tree, so they are deleted here before the tree
// is cleared.
void TTreeWidgetView::ClearNodes() {
    qDeleteAll(fLoadedTopLevel);
    fLoadedTopLevel.clear();
    ClearTreeItems(fTree);
}

// A child is added under its parent even while loading, because that parent is itself still
// outside the tree then.
ITreeView::Handle TTreeWidgetView::AddNode(Handle parent, const QString& caption, TNode* node) {
    QTreeWidgetItem* item = NewNodeItem(caption, node);
    if (parent)
        ItemOf(parent)->addChild(item);
    else if (fLoading)
        fLoadedTopLevel.append(item);
    else
        fTree.addTopLevelItem(item);
    return item;
}

int TTreeWidgetView::ChildCount(Handle parent) const {
    if (parent)
        return ItemOf(parent)->childCount();
    // The top-level count includes the items held back while loading, so callers see them as if
    // they were already in the tree.
    return fTree.topLevelItemCount() + int(fLoadedTopLevel.size());
}

ITreeView::Handle TTreeWidgetView::Child(Handle parent, int index) const {
    if (parent)
        return ItemOf(parent)->child(index);
    const int shown = fTree.topLevelItemCount();
    // Indices past the tree's top level continue into the held-back list; QList::value returns
    // nullptr past its end.
    return index < shown ? fTree.topLevelItem(index) : fLoadedTopLevel.value(index - shown);
}

void TTreeWidgetView::BeginLoading() {
    fLoading = true;
}

void TTreeWidgetView::EndLoading() {
    fLoading = false;
    // The held-back items are appended after any top-level items the tree already holds.
    fTree.addTopLevelItems(fLoadedTopLevel);
    fLoadedTopLevel.clear();
}

QString TTreeWidgetView::Caption(Handle node) const {
    return ItemOf(node)->text(0);
}

TNode* TTreeWidgetView::NodeOf(Handle node) const {
    return NodeOfItem(ItemOf(node));
}

void TCaptionDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
    // The display text is read before and after the base class writes the editor's value, so both
    // signals are emitted only when the caption really changed.
    const QString before = index.data(Qt::DisplayRole).toString();
    QStyledItemDelegate::setModelData(editor, model, index);
    const QString after = index.data(Qt::DisplayRole).toString();
    if (after != before) {
        // Signals cannot be emitted through a const this; emitting them does not change the
        // delegate's state.
        auto* self = const_cast<TCaptionDelegate*>(this);
        // A persistent index stays valid when the level is re-sorted before a queued receiver
        // runs.
        Q_EMIT self->CaptionEdited(QPersistentModelIndex(index), before, after);
        Q_EMIT self->CaptionChanged(QPersistentModelIndex(index));
    }
}

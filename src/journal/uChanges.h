#pragma once
// The changes a user makes to the catalogue, each an object that can be
// applied and reverted: nodes created, renamed, put in order, deleted; rows
// added, deleted, changed, put in order; a collection shown. The window's
// commands record each change they make (TJournal::Record), the journal keeps
// it on disk, and a start after a crash applies the changes again onto what
// the catalogue's files held. Qt Core only: the changes work on the row store
// and on a tree reached through ITreeTarget, without a window.

#include "model/uProjectClasses.h"
#include "ui/grid/uGridRows.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// One entry's fields as the grid keeps them, exactly: the texts and the
// numbers themselves, not their regional text forms.
struct TEntryValues {
    std::array<QString, TextSlotCount> Texts;
    double CurrentPosition = 0;
    double Progress = 0;
    double Added = 0;
    // The date cell's text as it was read, when the date alone would not give
    // it back (a date the regional settings cannot read); null for none.
    QString AddedText;
    qint32 Type = 0;

    static TEntryValues FromRow(const TGridRow& row);
    // Sets the row's fields; its texts are copied into the store's arena.
    void ToRow(TGridRow& row, TRowArena& arena) const;
    bool operator==(const TEntryValues& other) const;
};

// The tree as a change sees it: nodes by ID, each with its type, caption,
// parent and children in order. -1 stands for the top level.
class ITreeTarget {
public:
    virtual ~ITreeTarget() = default;
    // Inserts a node as child `index` of `parentID` (-1: the top level);
    // an index past the end appends it.
    virtual void InsertNode(std::int32_t parentID, int index, std::int32_t id, TNodeType type,
                            const QString& caption) = 0;
    virtual void RemoveNode(std::int32_t id) = 0;
    virtual void SetCaption(std::int32_t id, const QString& caption) = 0;
    virtual std::vector<std::int32_t> Children(std::int32_t parentID) const = 0;
    virtual void SetChildOrder(std::int32_t parentID, const std::vector<std::int32_t>& ids) = 0;
    virtual bool HasNode(std::int32_t id) const = 0;
};

// Raised when a change does not fit what it is applied to (a row or node that
// is not there): the journal then belongs to another state of the catalogue.
class EChangeMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TChangeKind : quint8 {
    NodeCreated = 1,
    NodeRenamed = 2,
    NodeDeleted = 3,
    ChildrenOrdered = 4,
    RowsInserted = 5,
    RowsDeleted = 6,
    RowsChanged = 7,
    RowsOrdered = 8,
    TableTouched = 9,      // marked changed without a row changing (playback started)
    PlaybackPosition = 10, // where the player stands, as stopping would keep it
    TableShown = 11,
    Reverted = 12, // another change taken back (an undo)
};

class TChange {
public:
    virtual ~TChange() = default;
    virtual TChangeKind Kind() const = 0;
    // The collection whose rows it changes; -1 for a change of the tree.
    virtual std::int32_t TableID() const { return -1; }
    // Whether the table is to be written afterwards (the changed flag).
    virtual bool MarksChanged() const { return true; }
    // What it did, in the user's words ("Import", "Delete Rows", ...).
    virtual QString Description() const = 0;
    // Whether it is a user's edit that Undo takes back. What the player
    // keeps of playback, a double-click's mark and a switch are not: undoing
    // them would take back no edit of the user's.
    virtual bool Undoable() const { return true; }
    // The collection whose node (and table file) it removes; -1 for none.
    virtual std::int32_t RemovedCollection() const { return -1; }
    virtual std::unique_ptr<TChange> Clone() const = 0;

    // Rows: on the rows of TableID(). Tree: on the tree. A change that does
    // not fit raises EChangeMismatch and leaves the target as it was.
    virtual void Apply(TRowStore&) const {}
    virtual void Revert(TRowStore&) const {}
    virtual void Apply(ITreeTarget&) const {}
    virtual void Revert(ITreeTarget&) const {}

    // The change as bytes (the kind first), and back.
    QByteArray Encode() const;
    // Raises EChangeMismatch for bytes that are no change.
    static std::unique_ptr<TChange> Decode(const QByteArray& bytes);

protected:
    friend class TChangeCodec;
    virtual void EncodeBody(class TChangeWriter& w) const = 0;
};

using TChangePtr = std::unique_ptr<TChange>;

#define SORTELLE_CHANGE_CLONE(Class)                                                               \
    TChangePtr Clone() const override {                                                            \
        return std::make_unique<Class>(*this);                                                     \
    }

// --- the tree ---------------------------------------------------------------

class TNodeCreated final : public TChange {
public:
    SORTELLE_CHANGE_CLONE(TNodeCreated)
    TNodeCreated(std::int32_t id, TNodeType type, std::int32_t parentID, int index, QString caption)
        : ID(id), Type(type), ParentID(parentID), Index(index), Caption(std::move(caption)) {}
    TChangeKind Kind() const override { return TChangeKind::NodeCreated; }
    QString Description() const override;
    std::int32_t CreatedCollection() const { return Type == ntCollection ? ID : -1; }
    void Apply(ITreeTarget& t) const override;
    void Revert(ITreeTarget& t) const override;
    std::int32_t ID;
    TNodeType Type;
    std::int32_t ParentID;
    int Index;
    QString Caption;

protected:
    void EncodeBody(TChangeWriter& w) const override;
};

class TNodeRenamed final : public TChange {
public:
    SORTELLE_CHANGE_CLONE(TNodeRenamed)
    TNodeRenamed(std::int32_t id, QString oldCaption, QString newCaption)
        : ID(id), OldCaption(std::move(oldCaption)), NewCaption(std::move(newCaption)) {}
    TChangeKind Kind() const override { return TChangeKind::NodeRenamed; }
    QString Description() const override;
    void Apply(ITreeTarget& t) const override;
    void Revert(ITreeTarget& t) const override;
    std::int32_t ID;
    QString OldCaption;
    QString NewCaption;

protected:
    void EncodeBody(TChangeWriter& w) const override;
};

// A node without children removed (a collection's table file goes with it).
class TNodeDeleted final : public TChange {
public:
    SORTELLE_CHANGE_CLONE(TNodeDeleted)
    TNodeDeleted(std::int32_t id, TNodeType type, std::int32_t parentID, int index, QString caption)
        : ID(id), Type(type), ParentID(parentID), Index(index), Caption(std::move(caption)) {}
    TChangeKind Kind() const override { return TChangeKind::NodeDeleted; }
    QString Description() const override;
    std::int32_t RemovedCollection() const override { return Type == ntCollection ? ID : -1; }
    void Apply(ITreeTarget& t) const override;
    void Revert(ITreeTarget& t) const override;
    std::int32_t ID;
    TNodeType Type;
    std::int32_t ParentID;
    int Index;
    QString Caption;

protected:
    void EncodeBody(TChangeWriter& w) const override;
};

// The children of a node put in another order (the sort after a rename).
class TChildrenOrdered final : public TChange {
public:
    SORTELLE_CHANGE_CLONE(TChildrenOrdered)
    TChildrenOrdered(std::int32_t parentID, std::vector<std::int32_t> before,
                     std::vector<std::int32_t> after)
        : ParentID(parentID), Before(std::move(before)), After(std::move(after)) {}
    TChangeKind Kind() const override { return TChangeKind::ChildrenOrdered; }
    QString Description() const override;
    void Apply(ITreeTarget& t) const override;
    void Revert(ITreeTarget& t) const override;
    std::int32_t ParentID;
    std::vector<std::int32_t> Before;
    std::vector<std::int32_t> After;

protected:
    void EncodeBody(TChangeWriter& w) const override;
};

// --- the rows of a collection -------------------------------------------------

class TTableChange : public TChange {
public:
    explicit TTableChange(std::int32_t tableID) : Table(tableID) {}
    std::int32_t TableID() const override { return Table; }
    std::int32_t Table;
};

// Rows inserted at `First`, one after the other (an import appends them).
class TRowsInserted final : public TTableChange {
public:
    SORTELLE_CHANGE_CLONE(TRowsInserted)
    TRowsInserted(std::int32_t tableID, int first, std::vector<TEntryValues> rows)
        : TTableChange(tableID), First(first), Rows(std::move(rows)) {}
    TChangeKind Kind() const override { return TChangeKind::RowsInserted; }
    QString Description() const override;
    void Apply(TRowStore& rows) const override;
    void Revert(TRowStore& rows) const override;
    int First;
    std::vector<TEntryValues> Rows;

protected:
    void EncodeBody(TChangeWriter& w) const override;
};

// Rows deleted; `Indices` ascending, each the row's index before the deletion.
class TRowsDeleted final : public TTableChange {
public:
    SORTELLE_CHANGE_CLONE(TRowsDeleted)
    TRowsDeleted(std::int32_t tableID, std::vector<int> indices, std::vector<TEntryValues> rows)
        : TTableChange(tableID), Indices(std::move(indices)), Rows(std::move(rows)) {}
    TChangeKind Kind() const override { return TChangeKind::RowsDeleted; }
    QString Description() const override;
    void Apply(TRowStore& rows) const override;
    void Revert(TRowStore& rows) const override;
    std::vector<int> Indices;
    std::vector<TEntryValues> Rows;

protected:
    void EncodeBody(TChangeWriter& w) const override;
};

// Rows whose fields changed (a position played, a path relinked).
class TRowsChanged final : public TTableChange {
public:
    SORTELLE_CHANGE_CLONE(TRowsChanged)
    struct TItem {
        int Row;
        TEntryValues Before;
        TEntryValues After;
    };
    TRowsChanged(std::int32_t tableID, QString description, std::vector<TItem> items)
        : TTableChange(tableID), What(std::move(description)), Items(std::move(items)) {}
    TChangeKind Kind() const override { return TChangeKind::RowsChanged; }
    QString Description() const override { return What; }
    // The player's own record of a row's position and progress.
    static QString PlaybackWhat() { return QStringLiteral("Play"); }
    bool Undoable() const override { return What != PlaybackWhat(); }
    void Apply(TRowStore& rows) const override;
    void Revert(TRowStore& rows) const override;
    QString What;
    std::vector<TItem> Items;

protected:
    void EncodeBody(TChangeWriter& w) const override;
};

// The rows put in another order by a header click: Order[new index] = old
// index. Sorting alone does not mark the table changed.
class TRowsOrdered final : public TTableChange {
public:
    SORTELLE_CHANGE_CLONE(TRowsOrdered)
    TRowsOrdered(std::int32_t tableID, std::vector<int> order)
        : TTableChange(tableID), Order(std::move(order)) {}
    TChangeKind Kind() const override { return TChangeKind::RowsOrdered; }
    bool MarksChanged() const override { return false; }
    QString Description() const override;
    void Apply(TRowStore& rows) const override;
    void Revert(TRowStore& rows) const override;
    std::vector<int> Order;

protected:
    void EncodeBody(TChangeWriter& w) const override;
};

// The table marked changed with no row changing (playback was started).
class TTableTouched final : public TTableChange {
public:
    SORTELLE_CHANGE_CLONE(TTableTouched)
    using TTableChange::TTableChange;
    TChangeKind Kind() const override { return TChangeKind::TableTouched; }
    QString Description() const override;
    bool Undoable() const override { return false; }

protected:
    void EncodeBody(TChangeWriter& w) const override;
};

// Where playback of a row stands, as stopping now would keep it. Kept while a
// file plays; the row itself receives it when playback stops.
class TPlaybackPosition final : public TTableChange {
public:
    SORTELLE_CHANGE_CLONE(TPlaybackPosition)
    TPlaybackPosition(std::int32_t tableID, int row, double position, int percentage)
        : TTableChange(tableID), Row(row), Position(position), Percentage(percentage) {}
    TChangeKind Kind() const override { return TChangeKind::PlaybackPosition; }
    QString Description() const override;
    bool Undoable() const override { return false; }
    void Apply(TRowStore& rows) const override;
    int Row;
    double Position;
    int Percentage;

protected:
    void EncodeBody(TChangeWriter& w) const override;
};

// Another collection shown (the one shown before was written if it changed).
class TTableShown final : public TChange {
public:
    SORTELLE_CHANGE_CLONE(TTableShown)
    TTableShown(std::int32_t from, std::int32_t to) : From(from), To(to) {}
    TChangeKind Kind() const override { return TChangeKind::TableShown; }
    bool MarksChanged() const override { return false; }
    bool Undoable() const override { return false; }
    QString Description() const override;
    std::int32_t From;
    std::int32_t To;

protected:
    void EncodeBody(TChangeWriter& w) const override;
};

// Another change taken back, as Undo does it: applying it reverts that change
// and reverting it applies it again. Journalled as such, so that a start after
// a crash that followed an undo finds the undone state.
class TChangeReverted final : public TChange {
public:
    explicit TChangeReverted(TChangePtr change) : Change(std::move(change)) {}
    TChangeReverted(const TChangeReverted& other) : Change(other.Change->Clone()) {}
    SORTELLE_CHANGE_CLONE(TChangeReverted)
    TChangeKind Kind() const override { return TChangeKind::Reverted; }
    std::int32_t TableID() const override { return Change->TableID(); }
    bool MarksChanged() const override { return Change->MarksChanged(); }
    QString Description() const override { return Change->Description(); }
    std::int32_t RemovedCollection() const override;
    void Apply(TRowStore& rows) const override { Change->Revert(rows); }
    void Revert(TRowStore& rows) const override { Change->Apply(rows); }
    void Apply(ITreeTarget& t) const override { Change->Revert(t); }
    void Revert(ITreeTarget& t) const override { Change->Apply(t); }
    TChangePtr Change;

protected:
    void EncodeBody(TChangeWriter& w) const override;
};

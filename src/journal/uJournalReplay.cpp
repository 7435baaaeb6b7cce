/*
 * Recovers the work of a session that did not close properly from the journal in the data folder.
 * The log's records are sorted, in order, into one sequence for categories.xml and one per table.
 * Each sequence restarts at a base mark that matches the file as it is now, so only changes the
 * file does not yet hold stay pending. The tree's changes are replayed first, on an in-memory
 * tree, and tables are written only when the tree matched and was written. Any problem keeps the
 * journal aside as a .bak file; otherwise it is removed. The result's Message turns its counts and
 * problems into text for the user.
 */
#include "journal/uJournalReplay.h"

#include "journal/uChanges.h"
#include "journal/uJournal.h"
#include "journal/uJournalFile.h"
#include "model/uProjectClasses.h"
#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "ui/grid/uTableTextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <map>
#include <set>
#include <unordered_map>

namespace {

// The tree of categories.xml in memory: what the file is read into and
// written from, and what the tree's changes are applied to.
class TMemoryTree final : public ITreeView, public ITreeTarget {
public:
    // The registry creates and deletes node records; this class keeps only the caption, parent ID
    // and child order of each node, keyed by ID.
    explicit TMemoryTree(TTree& registry) : fRegistry(registry) {}

    // ITreeView
    void ClearNodes() override {
        fNodes.clear();
        fTop.clear();
    }
    // Used while loading from bytes: a null parent puts the node in the top-level list (ID -1),
    // and the handle returned is the address of the node's map entry.
    Handle AddNode(Handle parent, const QString& caption, TNode* node) override {
        const std::int32_t id = node->ID();
        const std::int32_t parentID = parent ? Id(parent) : -1;
        fNodes[id] = {node, caption, parentID, {}};
        // ChildList goes through std::map::at, which raises std::out_of_range for a parent ID that
        // was never added.
        ChildList(parentID).push_back(id);
        return Handle(&fNodes[id]);
    }
    int ChildCount(Handle parent) const override {
        return int(ChildList(parent ? Id(parent) : -1).size());
    }
    Handle Child(Handle parent, int index) const override {
        const std::int32_t id = ChildList(parent ? Id(parent) : -1)[std::size_t(index)];
        return Handle(&fNodes.at(id));
    }
    QString Caption(Handle node) const override { return Of(node).Caption; }
    TNode* NodeOf(Handle node) const override { return Of(node).Record; }

    // ITreeTarget
    void InsertNode(std::int32_t parentID, int index, std::int32_t id, TNodeType type,
                    const QString& caption) override {
        TNode* record = fRegistry.CreateNode(id, type);
        fNodes[id] = {record, caption, parentID, {}};
        auto& list = ChildList(parentID);
        // A negative index appends, and an index past the end is clamped to it: with 3 children,
        // index 7 gives at = 3, the last place.
        const std::size_t at = index < 0 ? list.size() : std::min(std::size_t(index), list.size());
        list.insert(list.begin() + std::ptrdiff_t(at), id);
    }
    // Takes the ID out of its parent's list, then drops the item and finally the registry's
    // record, in that order, since the parent is read from the item.
    void RemoveNode(std::int32_t id) override {
        const std::int32_t parentID = fNodes.at(id).Parent;
        auto& list = ChildList(parentID);
        list.erase(std::find(list.begin(), list.end(), id));
        fNodes.erase(id);
        fRegistry.DeleteNode(id);
    }
    void SetCaption(std::int32_t id, const QString& caption) override {
        fNodes.at(id).Caption = caption;
    }
    std::vector<std::int32_t> Children(std::int32_t parentID) const override {
        return ChildList(parentID);
    }
    // Replaces the parent's whole child list with the given IDs.
    void SetChildOrder(std::int32_t parentID, const std::vector<std::int32_t>& ids) override {
        ChildList(parentID) = ids;
    }
    bool HasNode(std::int32_t id) const override { return fNodes.count(id) != 0; }
    // True when no top-level node is left; the replay then deletes categories.xml instead of
    // writing it.
    bool Empty() const { return fTop.empty(); }

private:
    struct TItem {
        TNode* Record = nullptr;
        QString Caption;
        std::int32_t Parent = -1;
        std::vector<std::int32_t> Children;
    };
    // A handle is a TItem's address; the ID is read through its Record, so that record must be
    // set.
    static std::int32_t Id(Handle h) { return static_cast<const TItem*>(h)->Record->ID(); }
    const TItem& Of(Handle h) const { return *static_cast<const TItem*>(h); }
    // -1 selects the top-level list; any other ID must already be a node, or at() raises.
    std::vector<std::int32_t>& ChildList(std::int32_t parentID) {
        return parentID == -1 ? fTop : fNodes.at(parentID).Children;
    }
    const std::vector<std::int32_t>& ChildList(std::int32_t parentID) const {
        return parentID == -1 ? fTop : fNodes.at(parentID).Children;
    }
    TTree& fRegistry;
    // std::map: items never move, so handles stay valid while nodes are added.
    std::map<std::int32_t, TItem> fNodes;
    std::vector<std::int32_t> fTop;
};

// The changes of one file after the last mark that matches it as it is now.
struct TSequence {
    // Matched tells whether any mark in the log matched the file as it is now; Pending holds the
    // changes after the last such mark, or every change when none matched.
    bool Matched = false;
    std::vector<TChangePtr> Pending;
    // A sequence whose changes none MarksChanged (a sort alone, for instance) is never written.
    bool HasChanges() const {
        for (const TChangePtr& c : Pending)
            if (c->MarksChanged())
                return true;
        return false;
    }
    // A matching mark clears what came before it, as the file already holds it: changes A,
    // matching mark, B leave Pending = {B}; with a mark that does not match, both A and B stay and
    // Matched keeps its old value.
    void Base(bool matches) {
        // A mark that does not match is a write that never took place (a
        // save cut short or refused): what follows still builds on the last
        // mark that does.
        if (matches) {
            Matched = true;
            Pending.clear();
        }
    }
};

// What a data file is now; an unreadable one matches no mark.
struct TFileNow {
    // Known records that the file was read, so each file is read at most once; Bytes keep its
    // contents for the replay.
    bool Known = false;
    bool Readable = false;
    TFileDigest Digest;
    QByteArray Bytes;
};

// A name with neither a file nor a link counts as readable with the Absent digest, so a mark taken
// while the file did not exist still matches; a link or an unreadable file leaves Readable false,
// so no mark matches it.
TFileNow ReadNow(const QString& path) {
    TFileNow now;
    now.Known = true;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        now.Readable = true;
        now.Digest = TFileDigest::Absent();
        return now;
    }
    QString reason;
    int code = 0;
    if (info.isSymLink() || !TryReadRegularFile(path, now.Bytes, reason, code))
        return now; // no plain file of its own: never written through
    now.Readable = true;
    now.Digest = TFileDigest::Of(now.Bytes);
    return now;
}

// Uses the default locale's digit grouping, so in an English locale 12345 becomes "12,345".
QString Grouped(int n) {
    return QLocale().toString(n);
}

// The journal kept beside itself as journal.<n>.bak, never over another.
QString KeepAside(const QString& path) {
    // Tries journal.1.bak, journal.2.bak and so on, passing over names taken by a file or a link;
    // if renaming to the first free name fails, it returns an empty string without trying the
    // next.
    for (int n = 1;; ++n) {
        const QString aside = path + QStringLiteral(".%1.bak").arg(n);
        const QFileInfo info(aside);
        if (info.exists() || info.isSymLink())
            continue;
        if (QFile::rename(path, aside))
            return aside;
        return {};
    }
}

// Opens the journal's bytes without following a link at its name.
bool ReadJournal(const QString& path, QByteArray& bytes, QString& why) {
    // A link is refused before any read, so the bytes always come from a plain file at this name.
    const QFileInfo info(path);
    if (info.isSymLink()) {
        why = QStringLiteral("it is a symbolic link, which is never followed");
        return false;
    }
    int code = 0;
    return TryReadRegularFile(path, bytes, why, code);
}
} // namespace

// Builds one phrase per kind of count, skipping zero counts, with singular and plural wording
// chosen by the count.
QString TJournalRecovery::Message() const {
    QStringList parts;
    const TRecoveryCounts& c = Counts;
    if (c.TreeChanges > 0)
        parts << (c.TreeChanges == 1 ? QStringLiteral("1 change of the category tree")
                                     : QStringLiteral("%1 changes of the category tree")
                                           .arg(Grouped(c.TreeChanges)));
    if (c.Collections > 0) {
        QStringList rows;
        if (c.RowsAdded > 0)
            rows << QStringLiteral("%1 %2 added")
                        .arg(Grouped(c.RowsAdded), c.RowsAdded == 1 ? QStringLiteral("entry")
                                                                    : QStringLiteral("entries"));
        if (c.RowsRemoved > 0)
            rows << QStringLiteral("%1 removed").arg(Grouped(c.RowsRemoved));
        if (c.RowsChanged > 0)
            rows << QStringLiteral("%1 changed").arg(Grouped(c.RowsChanged));
        QString collections = c.Collections == 1
                                  ? QStringLiteral("1 collection")
                                  : QStringLiteral("%1 collections").arg(Grouped(c.Collections));
        if (!rows.isEmpty())
            collections += QStringLiteral(" (") + rows.join(QStringLiteral(", ")) + u')';
        parts << collections;
    }
    if (c.Positions > 0)
        parts << (c.Positions == 1
                      ? QStringLiteral("1 playback position")
                      : QStringLiteral("%1 playback positions").arg(Grouped(c.Positions)));
    QString text;
    // Recovered changes are reported only when something was written and counted; parts "1 change
    // of the category tree" and "2 playback positions" become "1 change of the category tree and 2
    // playback positions".
    if (Replayed && !parts.isEmpty()) {
        QString list = parts.join(QStringLiteral(", "));
        const qsizetype last = list.lastIndexOf(QStringLiteral(", "));
        if (last >= 0)
            list.replace(last, 2, QStringLiteral(" and "));
        text = QStringLiteral("The program did not close properly last time. The changes made "
                              "until then were recovered: %1.")
                   .arg(list);
    }
    if (!Problems.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += QStringLiteral("Some changes of the last session were not applied:\n") +
                Problems.join(u'\n');
        // KeptAs is empty when the journal could not be renamed aside, and then this note is left
        // out.
        if (!KeptAs.isEmpty())
            text += QStringLiteral("\n\nThey are kept in \"%1\"; nothing was written over "
                                   "your files for them.")
                        .arg(QDir::toNativeSeparators(KeptAs));
    }
    return text;
}

// An empty data folder or a journal name with neither file nor link gives an empty result with
// nothing replayed.
TJournalRecovery RecoverFromJournal(const QString& dataFolder) {
    TJournalRecovery result;
    if (dataFolder.isEmpty())
        return result;
    const QString path = TJournal::FileName(dataFolder);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return result;
    QByteArray bytes;
    QString why;
    // A journal that cannot be read is only renamed aside; nothing is applied to the data files.
    if (!ReadJournal(path, bytes, why)) {
        result.Problems << QStringLiteral("The journal \"%1\" could not be read: %2.")
                               .arg(QDir::toNativeSeparators(path), why);
        result.KeptAs = KeepAside(path);
        return result;
    }
    bool whole = true;
    // whole is false when the log ended in a cut-short or damaged record; the records before it
    // are still used.
    const std::vector<TJournalRecord> records = ParseJournal(bytes, whole);

    // The records, in order, sorted into the tree's and each table's.
    const QString treePath = dataFolder + QStringLiteral("/categories.xml");
    TFileNow treeNow;
    TSequence tree;
    std::map<std::int32_t, TFileNow> tableNow;
    std::map<std::int32_t, TSequence> tables;
    // Reads each table file once, on first use, and hands back the cached state afterwards.
    const auto tableFile = [&](std::int32_t id) -> TFileNow& {
        TFileNow& now = tableNow[id];
        if (!now.Known)
            now = ReadNow(dataFolder + QStringLiteral("/table%1.txt").arg(id));
        return now;
    };
    for (const TJournalRecord& record : records) {
        try {
            switch (record.Kind) {
            case TRecordKind::TreeBase: {
                const TFileDigest mark = ParseTreeBase(record.Payload);
                if (!treeNow.Known)
                    treeNow = ReadNow(treePath);
                tree.Base(treeNow.Readable && treeNow.Digest == mark);
                break;
            }
            case TRecordKind::TableBase: {
                std::int32_t id = -1;
                const TFileDigest mark = ParseTableBase(record.Payload, id);
                const TFileNow& now = tableFile(id);
                tables[id].Base(now.Readable && now.Digest == mark);
                break;
            }
            case TRecordKind::Change: {
                TChangePtr change = TChange::Decode(record.Payload);
                // Records of this kind are skipped entirely: they belong to no sequence.
                if (change->Kind() == TChangeKind::TableShown)
                    break;
                // The table file went with its node.
                if (const std::int32_t removed = change->RemovedCollection(); removed != -1)
                    tables.erase(removed);
                const std::int32_t table = change->TableID();
                (table == -1 ? tree : tables[table]).Pending.push_back(std::move(change));
                break;
            }
            }
        } catch (const std::exception&) {
            // A decode or payload-size error ends the loop, and the records after it are ignored
            // as if the log had ended there.
            whole = false; // checked, yet no record of this program: the log ends here
            break;
        }
    }

    // keep decides at the end whether the journal is renamed aside or removed.
    bool keep = !whole;
    if (!whole)
        result.Problems << QStringLiteral(
            "The end of the journal was damaged; the changes before it were recovered.");

    // The tree first: when it does not match, the journal is another catalogue's.
    bool treeMatches = true;
    // Tree changes with no matching mark stop the whole replay: treeMatches is false, so no table
    // is written either.
    if (!tree.Pending.empty() && !tree.Matched) {
        treeMatches = false;
        keep = true;
        result.Problems << QStringLiteral(
            "The journal belongs to another state of the catalogue: categories.xml was "
            "changed or replaced since.");
    }
    if (treeMatches && !tree.Pending.empty()) {
        try {
            TTree registry;
            TMemoryTree memory(registry);
            // With the Absent digest there is no file to load, and the changes build the tree from
            // empty.
            if (treeNow.Digest.Exists)
                registry.LoadFromBytes(memory, treeNow.Bytes);
            for (const TChangePtr& change : tree.Pending)
                change->Apply(memory);
            // A tree with no top-level node left is stored as no categories.xml at all.
            if (memory.Empty()) {
                if (QFileInfo::exists(treePath) && !QFile::remove(treePath))
                    throw EWriteError(QStringLiteral("Could not delete the file \"%1\".")
                                          .arg(QDir::toNativeSeparators(treePath)));
            } else {
                WriteWholeFile(treePath, registry.SaveToBytes(memory));
            }
            result.Counts.TreeChanges = int(tree.Pending.size());
            result.Replayed = true;
        } catch (const std::exception& e) {
            // A failed tree replay also stops every table from being written, and the journal is
            // kept.
            keep = true;
            treeMatches = false;
            result.Problems << QStringLiteral("The category tree: %1").arg(ErrorMessage(e));
        }
    }

    if (treeMatches) {
        for (auto& [id, seq] : tables) {
            if (!seq.HasChanges())
                continue; // a sort alone is not written, as at a switch
            const QString file = dataFolder + QStringLiteral("/table%1.txt").arg(id);
            // A table whose file no mark matched keeps its changes in the journal only; the other
            // tables still go on.
            if (!seq.Matched) {
                keep = true;
                result.Problems << QStringLiteral(
                                       "\"%1\" was changed or replaced since; its changes were not "
                                       "applied.")
                                       .arg(QDir::toNativeSeparators(file));
                continue;
            }
            try {
                // The file was already read when its matching mark was seen, so this returns the
                // cached bytes.
                const TFileNow& now = tableFile(id);
                TRowStore rows;
                if (now.Digest.Exists)
                    ReadTableBytes(rows, now.Bytes);
                TRecoveryCounts counts;
                std::set<std::pair<int, int>> positions;
                for (const TChangePtr& change : seq.Pending) {
                    change->Apply(rows);
                    // An undone import removed its rows, an undone deletion added them.
                    const bool undone = change->Kind() == TChangeKind::Reverted;
                    const TChange& counted =
                        undone ? *static_cast<const TChangeReverted&>(*change).Change : *change;
                    switch (counted.Kind()) {
                    case TChangeKind::RowsInserted:
                        (undone ? counts.RowsRemoved : counts.RowsAdded) +=
                            int(static_cast<const TRowsInserted&>(counted).Rows.size());
                        break;
                    case TChangeKind::RowsDeleted:
                        (undone ? counts.RowsAdded : counts.RowsRemoved) +=
                            int(static_cast<const TRowsDeleted&>(counted).Indices.size());
                        break;
                    case TChangeKind::RowsChanged:
                        counts.RowsChanged +=
                            int(static_cast<const TRowsChanged&>(counted).Items.size());
                        break;
                    case TChangeKind::PlaybackPosition:
                        // A set of (table, row) pairs counts each row once: three position records
                        // at row 7 and one at row 9 count as 2.
                        positions.insert({id, static_cast<const TPlaybackPosition&>(*change).Row});
                        break;
                    default:
                        break;
                    }
                }
                // The table file is written whole from the replayed rows, and the counts are added
                // to the result only after this write has succeeded.
                WriteWholeFile(file, TableFileBytes(rows));
                result.Replayed = true;
                result.Counts.Collections += 1;
                result.Counts.RowsAdded += counts.RowsAdded;
                result.Counts.RowsRemoved += counts.RowsRemoved;
                result.Counts.RowsChanged += counts.RowsChanged;
                result.Counts.Positions += int(positions.size());
            } catch (const std::exception& e) {
                keep = true;
                result.Problems << QStringLiteral("\"%1\": %2")
                                       .arg(QDir::toNativeSeparators(file), ErrorMessage(e));
            }
        }
    }

    // Any problem, damaged end or failed write keeps the journal beside itself; otherwise every
    // change it held is now in the data files and it is removed.
    if (keep) {
        result.KeptAs = KeepAside(path);
    } else if (!QFile::remove(path)) {
        // Everything it held is in the files now; a journal that cannot be
        // removed is emptied when the program opens it.
    }
    return result;
}

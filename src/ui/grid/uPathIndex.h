#pragma once
// The duplicate test of import at scale: the first row that names the same
// file as a given path (their normal forms equal, NormalPath), answered from a
// hash of the rows' paths instead of a scan over every row. The answer is
// exactly the scan's (FindRow on colPath with soSameFile).
//
// The rows' paths are nearly always in normal form already: the hash then
// holds views of the rows' own texts, and only a path written otherwise
// ("/a//b", "/a/./b") keeps a normal copy of its own.
//
// The paths an import looks for share a beginning (the folder chosen, the
// folder of the files chosen): a row that names one of their files begins
// with it too, once in normal form. Given it, the index holds only those
// rows, which is quick to tell with one comparison per row; a path looked
// for that does not begin with it is not answered (Covers), and is scanned
// for instead.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <deque>
#include <unordered_map>

class TRowStore;

class TPathIndex {
public:
    // The longest beginning that the normal forms of `paths` share.
    static QString SharedText(const QStringList& paths);

    // Indexes the rows of `rows` whose normal path begins with `shared`
    // (every row when it is empty), dropping what was indexed before.
    void Build(const TRowStore& rows, const QString& shared = {});
    // Indexes the rows appended to `rows` since the last Build or CatchUp;
    // builds anew when there is no index or `shared` differs from the
    // index's.
    void CatchUp(const TRowStore& rows, const QString& shared = {});
    // Whether the index answers for `path`: its normal form begins with
    // what the indexed rows share.
    bool Covers(const QString& path) const;
    // Forgets everything; Built() is false until the next Build.
    void Clear();
    bool Built() const { return fBuilt; }
    // The rows indexed: 0 .. IndexedCount() - 1.
    int IndexedCount() const { return fIndexed; }

    // The first row that names the same file as `path`; -1 when none does
    // (an empty path names no file). The index must be up to date with
    // `rows`: the same rows in the same order with the same paths (CatchUp
    // after appending).
    int FirstSameFile(const QString& path) const;

    // The bytes the index holds, about (for the benchmarks).
    std::size_t MemoryUsed() const;

private:
    struct THash {
        std::size_t operator()(QStringView s) const noexcept { return qHash(s); }
    };
    void Add(const TRowStore& rows, int row);

    bool fBuilt = false;
    QString fShared;
    int fIndexed = 0;
    std::unordered_map<QStringView, int, THash> fRows;
    std::deque<QString> fNormalCopies; // the keys of the paths not written in normal form
};

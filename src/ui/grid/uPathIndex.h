#pragma once
// The duplicate test of import at scale: the first row that names the same
// file as a given path (their normal forms equal, NormalPath), answered from a
// hash of the rows' paths instead of a scan over every row. The answer is
// exactly the scan's (FindRow on colPath with soSameFile).
//
// The rows' paths are nearly always in normal form already: the hash then
// holds views of the rows' own texts, and only a path written otherwise
// ("/a//b", "/a/./b") keeps a normal copy of its own.

#include <QHash>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <deque>
#include <unordered_map>

class TRowStore;

class TPathIndex {
public:
    // Indexes every row of `rows`, dropping what was indexed before.
    void Build(const TRowStore& rows);
    // Indexes the rows appended to `rows` since the last Build or CatchUp;
    // builds when there is no index.
    void CatchUp(const TRowStore& rows);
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
    int fIndexed = 0;
    std::unordered_map<QStringView, int, THash> fRows;
    std::deque<QString> fNormalCopies; // the keys of the paths not written in normal form
};

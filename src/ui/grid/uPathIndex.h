#pragma once
// The duplicate test of import at scale: the first row whose path contains a
// given path, ignoring case, answered from an index of the paths instead of a
// scan over every row. The answer is exactly the scan's (FindRow on colPath
// with soCaseInsensitive alone): the index only narrows the rows down to a few
// candidates, and each candidate is checked with the real containment test.
//
// How: a row's lower-cased path is cut into grams of Gram code units; of
// every Window consecutive grams the one with the smallest hash is kept (a
// "minimizer"), and the row is listed under the bucket of each kept gram. A
// path that is contained in a row's path has the same grams at the same
// distances, so it keeps the same minimizers, and the row is on the list of
// every bucket the searched path keeps. Intersecting the shortest of those
// lists leaves the candidates. Grams of six code units make the kept ones
// telling: in a folder of "Episode 001.mp4" to "Episode 999.mp4" a gram that
// touches the number names few rows. Paths shorter than MinPathLength are
// searched by the plain scan.
//
// The paths an import looks for share a beginning (the folder chosen, the
// folder of the files chosen): a row that holds one of them holds that
// beginning too. Given it, the index lists only the rows that hold it, which
// is quick to tell with one pattern search per row; a path searched for that
// does not begin with it is searched by the plain scan.

#include <QString>
#include <QStringList>
#include <QStringMatcher>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class TRowStore;

class TPathIndex {
public:
    // Six code units per gram, one kept gram of every six.
    static constexpr int Gram = 6;
    static constexpr int Window = 6;
    // The shortest path the index answers; shorter ones are scanned for.
    static constexpr int MinPathLength = Gram + Window - 1;

    // The longest beginning that the paths share, lower-cased: what every
    // row holds that holds one of them.
    static QString SharedText(const QStringList& paths);

    // Indexes the rows of `rows` whose lower-cased path holds `shared` (every
    // row when it is empty), dropping what was indexed before.
    void Build(const TRowStore& rows, const QString& shared = {});
    // Indexes the rows appended to `rows` since the last Build or CatchUp;
    // builds anew when there is no index or `shared` differs from the
    // index's.
    void CatchUp(const TRowStore& rows, const QString& shared = {});
    // Forgets everything; Built() is false until the next Build.
    void Clear();
    bool Built() const { return fBuilt; }
    // The rows indexed: 0 .. IndexedCount() - 1.
    int IndexedCount() const { return fIndexed; }

    // The first row whose path contains `path`, ignoring case, as the scan
    // FindRow(rows, colPathIndex, path, soCaseInsensitive, -1) finds it; -1
    // when no row does. The index must be up to date with `rows`: the same
    // rows in the same order with the same paths (CatchUp after appending).
    int FirstContaining(const TRowStore& rows, const QString& path) const;

    // The bytes the index holds (for the benchmarks).
    std::size_t MemoryUsed() const;

private:
    struct TList {
        const std::int32_t* Base;
        std::size_t BaseSize;
        const std::vector<std::int32_t>* Tail;
        std::size_t Size() const { return BaseSize + (Tail ? Tail->size() : 0); }
        std::int32_t At(std::size_t i) const {
            return i < BaseSize ? Base[i] : (*Tail)[i - BaseSize];
        }
    };
    TList ListOf(std::uint32_t bucket) const;
    bool Holds(QStringView lowerPath) const;

    bool fBuilt = false;
    QString fShared;
    QStringMatcher fSharedMatcher;
    int fIndexed = 0;
    int fBits = 10;
    // The rows indexed by Build, bucket by bucket: the rows of bucket b are
    // fPostings[fOffsets[b] .. fOffsets[b + 1]), in ascending order.
    std::vector<std::uint32_t> fOffsets;
    std::vector<std::int32_t> fPostings;
    // The rows indexed by CatchUp, by bucket, also ascending (and all after
    // the rows of Build).
    std::unordered_map<std::uint32_t, std::vector<std::int32_t>> fTail;
    std::size_t fTailPostings = 0;
};

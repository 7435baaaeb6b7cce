#pragma once
// The duplicate test of import at scale: the first row whose path contains a
// given path, ignoring case, answered from an index of the paths instead of a
// scan over every row. The answer is exactly the scan's (FindRow on colPath
// with soCaseInsensitive alone): the index only narrows the rows down to a few
// candidates, and each candidate is checked with the real containment test.
//
// How: a row's lower-cased path is cut into grams of three code units; of every
// Window consecutive grams the one with the smallest hash is kept (a
// "minimizer"), and the row is listed under the bucket of each kept gram. A
// path that is contained in a row's path has the same grams at the same
// distances, so it keeps the same minimizers, and the row is on the list of
// every bucket the searched path keeps. Intersecting the shortest of those
// lists leaves the candidates. Paths shorter than one window are searched by
// the plain scan.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class TRowStore;

class TPathIndex {
public:
    // Three code units per gram, one kept gram of every eight.
    static constexpr int Gram = 3;
    static constexpr int Window = 8;
    // The shortest path the index answers; shorter ones are scanned for.
    static constexpr int MinPathLength = Gram + Window - 1;

    // Indexes every row of `rows`, dropping what was indexed before.
    void Build(const TRowStore& rows);
    // Indexes the rows appended to `rows` since the last Build or CatchUp.
    void CatchUp(const TRowStore& rows);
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

    bool fBuilt = false;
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

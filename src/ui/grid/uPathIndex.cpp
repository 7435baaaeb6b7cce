#include "ui/grid/uPathIndex.h"

#include "ui/grid/uGridRows.h"
#include "ui/grid/uGridSearch.h"

#include <algorithm>
#include <bit>

namespace {

// Calls `keep(hash)` for the minimizer of every window of TPathIndex::Window
// consecutive grams of `text` (the gram with the smallest hash, the leftmost
// of equal ones), once for each position kept. A text shorter than one window
// keeps nothing. A gram's key holds its code units ten bits apart (each
// shifts out of the key six units later), multiplied into the hash.
template <typename TKeep>
void ForEachMinimizer(QStringView text, std::vector<std::uint32_t>& hashes, TKeep keep) {
    constexpr int K = TPathIndex::Gram;
    constexpr int W = TPathIndex::Window;
    constexpr int Shift = 60 / K;
    constexpr std::uint64_t Mask = (std::uint64_t(1) << (Shift * K)) - 1;
    const qsizetype n = text.size();
    if (n < TPathIndex::MinPathLength)
        return;
    const qsizetype grams = n - K + 1;
    hashes.resize(std::size_t(grams));
    const char16_t* s = text.utf16();
    std::uint64_t key = 0;
    for (int i = 0; i < K - 1; ++i)
        key = (key << Shift) ^ s[i];
    for (qsizetype i = 0; i < grams; ++i) {
        key = ((key << Shift) ^ s[i + K - 1]) & Mask;
        hashes[std::size_t(i)] = std::uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32);
    }
    const std::uint32_t* h = hashes.data();
    qsizetype best = -1;
    for (qsizetype start = 0; start + W <= grams; ++start) {
        const qsizetype last = start + W - 1;
        if (best < start) {
            // The minimum left the window: look at the whole window again.
            best = start;
            for (qsizetype i = start + 1; i <= last; ++i)
                if (h[i] < h[best])
                    best = i;
            keep(h[best]);
        } else if (h[last] < h[best]) {
            best = last;
            keep(h[best]);
        }
    }
}

std::uint32_t BucketOf(std::uint32_t hash, int bits) {
    return hash >> (32 - bits);
}

} // namespace

QString TPathIndex::SharedText(const QStringList& paths) {
    if (paths.isEmpty())
        return {};
    QString shared = paths.first().toLower();
    for (const QString& path : paths) {
        const QString lowered = path.toLower();
        qsizetype same = 0;
        const qsizetype most = std::min(shared.size(), lowered.size());
        while (same < most && shared.at(same) == lowered.at(same))
            ++same;
        shared.truncate(same);
        if (shared.isEmpty())
            break;
    }
    return shared;
}

void TPathIndex::Clear() {
    fBuilt = false;
    fShared.clear();
    fSharedMatcher = QStringMatcher();
    fIndexed = 0;
    fOffsets = {};
    fPostings = {};
    fTail = {};
    fTailPostings = 0;
}

bool TPathIndex::Holds(QStringView lowerPath) const {
    return fShared.isEmpty() || fSharedMatcher.indexIn(lowerPath) >= 0;
}

void TPathIndex::Build(const TRowStore& rows, const QString& shared) {
    Clear();
    fShared = shared;
    fSharedMatcher = QStringMatcher(fShared, Qt::CaseSensitive);
    rows.EnsureLowerPaths();
    const int n = rows.RowCount();
    // One pass over the paths keeps their minimizers in row order; a counting
    // sort by bucket then lists each bucket's rows in ascending order. A row
    // may be listed twice under one bucket: the search does not mind.
    std::vector<std::uint32_t> kept;
    std::vector<std::uint32_t> rowEnd(std::size_t(n), 0);
    std::vector<std::uint32_t> hashes;
    for (int row = 0; row < n; ++row) {
        const QStringView path = rows.Row(row).LowerPath();
        if (Holds(path))
            ForEachMinimizer(path, hashes, [&](std::uint32_t h) { kept.push_back(h); });
        rowEnd[std::size_t(row)] = std::uint32_t(kept.size());
    }
    // About sixteen kept grams per bucket: the counters stay in the cache
    // while the lists of rare grams stay short.
    fBits = std::clamp(int(std::bit_width(kept.size() / 16)), 10, 18);
    const std::size_t buckets = std::size_t(1) << fBits;
    fOffsets.assign(buckets + 1, 0);
    for (const std::uint32_t h : kept)
        ++fOffsets[BucketOf(h, fBits) + 1];
    for (std::size_t b = 0; b < buckets; ++b)
        fOffsets[b + 1] += fOffsets[b];
    fPostings.resize(kept.size());
    std::vector<std::uint32_t> next(fOffsets.begin(), fOffsets.end() - 1);
    int row = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        while (i >= rowEnd[std::size_t(row)])
            ++row;
        fPostings[next[BucketOf(kept[i], fBits)]++] = row;
    }
    fIndexed = n;
    fBuilt = true;
}

void TPathIndex::CatchUp(const TRowStore& rows, const QString& shared) {
    if (!fBuilt || shared != fShared) {
        Build(rows, shared);
        return;
    }
    std::vector<std::uint32_t> hashes;
    rows.EnsureLowerPaths();
    const int n = rows.RowCount();
    for (int row = fIndexed; row < n; ++row)
        if (const QStringView path = rows.Row(row).LowerPath(); Holds(path))
            ForEachMinimizer(path, hashes, [&](std::uint32_t h) {
                std::vector<std::int32_t>& list = fTail[BucketOf(h, fBits)];
                if (list.empty() || list.back() != row) {
                    list.push_back(row);
                    ++fTailPostings;
                }
            });
    fIndexed = std::max(fIndexed, n);
}

TPathIndex::TList TPathIndex::ListOf(std::uint32_t bucket) const {
    TList list{fPostings.data() + fOffsets[bucket], fOffsets[bucket + 1] - fOffsets[bucket],
               nullptr};
    if (!fTail.empty()) {
        const auto tail = fTail.find(bucket);
        if (tail != fTail.end())
            list.Tail = &tail->second;
    }
    return list;
}

int TPathIndex::FirstContaining(const TRowStore& rows, const QString& path) const {
    if (path.isEmpty())
        return -1; // an empty text is in no path
    const QString lowered = path.toLower();
    rows.EnsureLowerPaths();
    // A path too short for a window, or one that may be in rows not indexed:
    // the scan over every row.
    if (!fBuilt || lowered.size() < MinPathLength || !lowered.startsWith(fShared))
        return FindRow(rows, colPathIndex, path, soCaseInsensitive, -1);

    // The buckets of the searched path's minimizers; a row that contains the
    // path is on the list of each of them.
    thread_local std::vector<std::uint32_t> hashes;
    thread_local std::vector<std::uint32_t> buckets;
    buckets.clear();
    ForEachMinimizer(lowered, hashes,
                     [&](std::uint32_t h) { buckets.push_back(BucketOf(h, fBits)); });
    std::sort(buckets.begin(), buckets.end());
    buckets.erase(std::unique(buckets.begin(), buckets.end()), buckets.end());
    thread_local std::vector<TList> lists;
    lists.clear();
    for (const std::uint32_t b : buckets) {
        const TList list = ListOf(b);
        if (list.Size() == 0)
            return -1; // no row keeps this gram: none contains the path
        lists.push_back(list);
    }
    std::sort(lists.begin(), lists.end(),
              [](const TList& a, const TList& b) { return a.Size() < b.Size(); });

    // The shortest list, narrowed by the next ones while many rows are left.
    thread_local std::vector<std::int32_t> candidates;
    const TList& first = lists.front();
    candidates.resize(first.Size());
    for (std::size_t i = 0; i < candidates.size(); ++i)
        candidates[i] = first.At(i);
    for (std::size_t l = 1; l < lists.size() && l < 4 && candidates.size() > 4; ++l) {
        const TList& other = lists[l];
        const std::size_t size = other.Size();
        std::size_t at = 0; // the first entry of the other list not below the rows done
        std::size_t keep = 0;
        for (const std::int32_t row : candidates) {
            if (at < size && other.At(at) < row) {
                // Both lists ascend: gallop along the other list to this row.
                std::size_t lo = at; // other.At(lo) < row
                std::size_t step = 1;
                while (lo + step < size && other.At(lo + step) < row) {
                    lo += step;
                    step *= 2;
                }
                std::size_t l = lo + 1;
                std::size_t h = std::min(lo + step, size);
                while (l < h) {
                    const std::size_t mid = l + (h - l) / 2;
                    if (other.At(mid) < row)
                        l = mid + 1;
                    else
                        h = mid;
                }
                at = l;
            }
            if (at < size && other.At(at) == row)
                candidates[keep++] = row;
        }
        candidates.resize(keep);
    }

    // The real test, in row order: the first row that contains the path.
    for (const std::int32_t row : candidates)
        if (row < rows.RowCount() && rows.Row(row).LowerPath().indexOf(lowered) >= 0)
            return row;
    return -1;
}

std::size_t TPathIndex::MemoryUsed() const {
    return fOffsets.size() * sizeof(std::uint32_t) + fPostings.size() * sizeof(std::int32_t) +
           fTailPostings * sizeof(std::int32_t) +
           fTail.size() * (sizeof(std::vector<std::int32_t>) + 2 * sizeof(void*));
}

#include "ui/grid/uGridFilter.h"

#include "ui/grid/uGridRows.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------
// Containment

bool ContainsUnits(QStringView haystack, QStringView needle) {
    const qsizetype m = needle.size();
    const qsizetype n = haystack.size();
    if (m == 0)
        return true;
    if (m > n)
        return false;
    const char16_t* h = haystack.utf16();
    const char16_t* w = needle.utf16();
    const char16_t first = w[0];
    const char16_t last = w[m - 1];
    // Only positions whose first and last code units both fit are compared in
    // full; eight positions are looked at in one step.
    auto rest = [&](qsizetype pos) {
        return m <= 2 || std::memcmp(h + pos + 1, w + 1, std::size_t(m - 2) * 2) == 0;
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i vFirst = _mm_set1_epi16(static_cast<short>(first));
    const __m128i vLast = _mm_set1_epi16(static_cast<short>(last));
    for (; i + m + 7 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + m - 1));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi16(a, vFirst), _mm_cmpeq_epi16(b, vLast))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            if (rest(i + bit / 2))
                return true;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i + m <= n; ++i)
        if (h[i] == first && h[i + m - 1] == last && rest(i))
            return true;
    return false;
}

namespace {
// Compares `text` lower-cased with `lower`, for ASCII text; -1 when `text`
// holds a code unit outside ASCII (its lower case needs the full rules).
int EqualsLowerAscii(QStringView text, const char16_t* lower) {
    const char16_t* s = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = s[i];
        if (c >= 0x80)
            return -1;
        const char16_t l = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        if (l != lower[i])
            return 0;
    }
    return 1;
}

// Whether the lower-cased path ends with the lower-cased "name.extension",
// as every imported entry's does.
bool PathEndsWithName(QStringView path, QStringView name, QStringView ext) {
    const qsizetype tail = name.size() + (ext.isEmpty() ? 0 : 1 + ext.size());
    if (tail > path.size())
        return false;
    const char16_t* p = path.utf16() + (path.size() - tail);
    if (EqualsLowerAscii(name, p) != 1)
        return false;
    if (ext.isEmpty())
        return true;
    p += name.size();
    return *p == u'.' && EqualsLowerAscii(ext, p + 1) == 1;
}

bool LowerInside(QStringView text, QStringView lowerPath) {
    if (text.isEmpty())
        return true;
    const QString lower = LowerCopy(text);
    return ContainsUnits(lowerPath, lower.isNull() ? text : QStringView(lower));
}

bool ContainsLowered(QStringView text, QStringView word) {
    if (text.size() < word.size())
        return false;
    const QString lower = LowerCopy(text);
    return ContainsUnits(lower.isNull() ? text : QStringView(lower), word);
}

// Whether every row that `word` matches is matched by `inner` too: it lies
// inside it, and is looked for in no more of the row than it (a word without
// "/" is looked for in the file's name only, one with "/" in the whole path).
bool Covers(const QString& word, const QString& inner) {
    return ContainsUnits(word, inner) && (inner.contains(u'/') || !word.contains(u'/'));
}

constexpr int NameSlot = TextSlotOf[colNameIndex];
constexpr int ExtensionSlot = TextSlotOf[colExtensionIndex];
} // namespace

// ---------------------------------------------------------------------------
// Words

TFilterWords::TFilterWords(QStringView text) {
    // Lower-cased as the rows' paths are (uGridRows), then split at white space.
    const QString lower = text.toString().toLower();
    std::vector<QString> words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        const bool space = i == lower.size() || lower.at(i).isSpace();
        if (!space && start < 0)
            start = i;
        else if (space && start >= 0) {
            words.push_back(lower.mid(start, i - start));
            start = -1;
        }
    }
    std::stable_sort(words.begin(), words.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& word : words) {
        const bool inside = std::any_of(fWords.begin(), fWords.end(),
                                        [&](const QString& kept) { return Covers(kept, word); });
        if (!inside)
            fWords.push_back(word);
    }
}

bool TFilterWords::Narrows(const TFilterWords& wider) const {
    return std::all_of(wider.fWords.begin(), wider.fWords.end(), [&](const QString& w) {
        return std::any_of(fWords.begin(), fWords.end(),
                           [&](const QString& mine) { return Covers(mine, w); });
    });
}

bool TFilterWords::Matches(TGridRow& row) const {
    const QStringView path = row.LowerPath();
    // The file's own name, the path's last part: what the name and the
    // extension nearly always are, "name.extension" typed whole included.
    const QStringView fileName = path.mid(path.lastIndexOf(u'/') + 1);
    for (const QString& word : fWords) {
        // A word with "/" names folders too: it is looked for in the whole path.
        if (word.contains(u'/')) {
            if (!ContainsUnits(path, word))
                return false;
            continue;
        }
        if (ContainsUnits(fileName, word))
            continue;
        const QStringView name = row.Text(NameSlot);
        const QStringView ext = row.Text(ExtensionSlot);
        if (row.NameInPath == 0) {
            const bool inside = PathEndsWithName(path, name, ext) ||
                                (LowerInside(name, fileName) && LowerInside(ext, fileName));
            row.NameInPath = inside ? 1 : 2;
        }
        if (row.NameInPath == 1)
            return false; // the name and the extension hold nothing the file name lacks
        if (!ContainsLowered(name, word) && !ContainsLowered(ext, word))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The grid's filter

bool TGridFilter::SetText(const QString& text) {
    fText = text;
    TFilterWords words(text);
    if (words == fWords)
        return false;
    if (words.IsEmpty()) {
        TRowPool& pool = fRows.Pool();
        for (std::size_t slot = 0; slot < pool.size(); ++slot)
            pool[slot].Hidden = false;
        fShown = {};
        fWords = {};
        return true;
    }
    fRows.EnsureLowerPaths(); // the first filter on a loaded table makes them
    std::vector<int> shown;
    auto test = [&](int row) {
        TGridRow& r = fRows.Row(row);
        if (words.Matches(r)) {
            r.Hidden = false;
            shown.push_back(row);
        } else {
            r.Hidden = true;
            r.Selected = false;
        }
    };
    if (Active() && words.Narrows(fWords)) {
        // Only the rows shown now can still match.
        shown.reserve(fShown.size());
        for (const int row : fShown)
            test(row);
    } else {
        const int n = fRows.RowCount();
        shown.reserve(std::size_t(n));
        for (int row = 0; row < n; ++row)
            test(row);
    }
    fShown = std::move(shown);
    fWords = std::move(words);
    return true;
}

int TGridFilter::ShownCount() const {
    return Active() ? static_cast<int>(fShown.size()) : fRows.RowCount();
}

int TGridFilter::ShownBefore(int row) const {
    if (!Active())
        return row;
    return static_cast<int>(std::lower_bound(fShown.begin(), fShown.end(), row) - fShown.begin());
}

int TGridFilter::ShownIndexOf(int row) const {
    if (row < 0 || row >= fRows.RowCount())
        return -1;
    if (!Active())
        return row;
    const int index = ShownBefore(row);
    return index < static_cast<int>(fShown.size()) && fShown[index] == row ? index : -1;
}

int TGridFilter::TestAppended(int first) {
    int shown = 0;
    if (Active())
        fRows.EnsureLowerPaths();
    for (int row = first; row < fRows.RowCount(); ++row) {
        TGridRow& r = fRows.Row(row);
        r.Hidden = Active() && !fWords.Matches(r);
        if (r.Hidden)
            r.Selected = false;
        else
            ++shown;
    }
    return shown;
}

void TGridFilter::AdoptAppended(int first) {
    if (!Active())
        return;
    for (int row = first; row < fRows.RowCount(); ++row)
        if (!fRows.Row(row).Hidden)
            fShown.push_back(row);
}

void TGridFilter::RowRemoved(int row, int shownIndex) {
    if (!Active())
        return;
    auto from = fShown.begin() + ShownBefore(row);
    if (shownIndex >= 0)
        from = fShown.erase(fShown.begin() + shownIndex);
    for (auto it = from; it != fShown.end(); ++it)
        --*it;
}

void TGridFilter::Rebuild() {
    if (!Active())
        return;
    fShown.clear();
    const int n = fRows.RowCount();
    for (int row = 0; row < n; ++row)
        if (!fRows.Row(row).Hidden)
            fShown.push_back(row);
}

bool TGridFilter::Wants(int row) {
    if (!Active())
        return true;
    fRows.EnsureLowerPaths();
    return fWords.Matches(fRows.Row(row));
}

void TGridFilter::Show(int row, int shownIndex) {
    fRows.Row(row).Hidden = false;
    if (Active())
        fShown.insert(fShown.begin() + shownIndex, row);
}

void TGridFilter::Hide(int row, int shownIndex) {
    TGridRow& r = fRows.Row(row);
    r.Hidden = true;
    r.Selected = false;
    if (Active() && shownIndex >= 0)
        fShown.erase(fShown.begin() + shownIndex);
}

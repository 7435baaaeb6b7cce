#include "ui/grid/uGridRows.h"

#include "platform/Errors.h"
#include "platform/RegionalSettings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------
// Lower-casing

namespace {
enum class TLowered { Unchanged, Changed, NotAscii };

// Writes the ASCII lower case of `text` to `out` (text.size() code units).
TLowered LowerAscii(QStringView text, char16_t* out) {
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool changed = false;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i beforeA = _mm_set1_epi16('A' - 1);
    const __m128i afterZ = _mm_set1_epi16('Z' + 1);
    const __m128i caseBit = _mm_set1_epi16(32);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(x, high), zero)) != 0xFFFF)
            return TLowered::NotAscii;
        const __m128i upper =
            _mm_and_si128(_mm_cmpgt_epi16(x, beforeA), _mm_cmplt_epi16(x, afterZ));
        changed |= _mm_movemask_epi8(upper) != 0;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_add_epi16(x, _mm_and_si128(upper, caseBit)));
    }
#endif
    for (; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= 0x80)
            return TLowered::NotAscii;
        const bool upper = c >= u'A' && c <= u'Z';
        changed |= upper;
        out[i] = upper ? char16_t(c + 32) : c;
    }
    return changed ? TLowered::Changed : TLowered::Unchanged;
}

QString LowerOutsideAscii(QStringView text) {
    QString lower = text.toString().toLower();
    if (QStringView(lower) == text)
        return {};
    return lower;
}

// Lower-cases `text` into `out` (text.size() code units); `take` makes the
// result's string of them when a letter changed. A text outside ASCII goes
// through QString::toLower instead.
template <typename TTake> QString LowerInto(QStringView text, char16_t* out, TTake take) {
    switch (LowerAscii(text, out)) {
    case TLowered::Changed:
        return take();
    case TLowered::Unchanged:
        return {};
    case TLowered::NotAscii:
        break;
    }
    return LowerOutsideAscii(text);
}
} // namespace

QString LowerCopy(QStringView text) {
    if (text.isEmpty())
        return {};
    QString lower(text.size(), Qt::Uninitialized);
    return LowerInto(text, reinterpret_cast<char16_t*>(lower.data()), [&] { return lower; });
}

// ---------------------------------------------------------------------------
// The arena

void TRowArena::Reserve(qsizetype n) {
    if (n <= fLeft)
        return;
    // Growing blocks: a small table costs little, a large one few blocks.
    const qsizetype last = fBlocks.empty() ? 0 : qsizetype(fBlocks.size());
    const qsizetype size = std::max<qsizetype>(n, qsizetype(1024) << std::min<qsizetype>(last, 8));
    fBlocks.push_back(std::shared_ptr<char16_t[]>(new char16_t[size])); // written before read
    fNext = fBlocks.back().get();
    fLeft = size;
}

QStringView TRowArena::Copy(QStringView text) {
    const qsizetype n = text.size();
    if (n == 0)
        return {};
    Reserve(n);
    std::memcpy(fNext, text.utf16(), std::size_t(n) * sizeof(char16_t));
    const QStringView copy(fNext, n);
    fNext += n;
    fLeft -= n;
    return copy;
}

const char16_t* TRowArena::CopyCounted(QStringView text) {
    const qsizetype n = std::min<qsizetype>(text.size(), 0x7FFFFFFF);
    Reserve(n + 2);
    char16_t* const counted = fNext;
    counted[0] = char16_t(n & 0xFFFF);
    counted[1] = char16_t(n >> 16);
    if (n > 0)
        std::memcpy(counted + 2, text.utf16(), std::size_t(n) * sizeof(char16_t));
    fNext += n + 2;
    fLeft -= n + 2;
    return counted;
}

QStringView TRowArena::LowerCopy(QStringView text) {
    const qsizetype n = text.size();
    if (n == 0)
        return {};
    Reserve(n);
    switch (LowerAscii(text, fNext)) {
    case TLowered::Changed: {
        const QStringView lower(fNext, n);
        fNext += n;
        fLeft -= n;
        return lower;
    }
    case TLowered::Unchanged:
        return {};
    case TLowered::NotAscii:
        break;
    }
    const QString lower = LowerOutsideAscii(text);
    return lower.isNull() ? QStringView() : Copy(lower);
}

std::shared_ptr<const void> TRowArena::KeepTexts() const {
    struct TKept {
        std::vector<QByteArray> Bytes;
        std::vector<QString> Texts;
        std::vector<std::shared_ptr<char16_t[]>> Blocks;
    };
    return std::make_shared<const TKept>(TKept{fBytes, fTexts, fBlocks});
}

void TRowArena::Adopt(TRowArena&& other) {
    // Behind this arena's own: its current block stays the one written next.
    for (QByteArray& b : other.fBytes)
        fBytes.push_back(std::move(b));
    for (QString& t : other.fTexts)
        fTexts.push_back(std::move(t));
    for (std::shared_ptr<char16_t[]>& b : other.fBlocks)
        fBlocks.push_back(std::move(b));
    other.Clear();
}

void TRowArena::Clear() {
    fBytes.clear();
    fTexts.clear();
    fBlocks.clear();
    fNext = nullptr;
    fLeft = 0;
}

// ---------------------------------------------------------------------------
// A row

void TGridRow::SetText(int slot, QStringView value, TRowArena& arena) {
    SetView(slot, arena.Copy(value));
    NameInPath = 0;
    if (slot == 0) {
        SetView(LowerSlot, arena.LowerCopy(Text(0)));
        FileState = 0; // another file: not checked yet
    }
}

void TGridRow::SetAddedFromText(QStringView text, TDateTime value, bool exact, TRowArena& arena) {
    Added = value;
    AddedText = exact && !std::isnan(value) ? nullptr : arena.CopyCounted(text);
}

void TGridRow::LowerPathUnmade() {
    static const bool strict = qEnvironmentVariableIsSet("SORTELLE_STRICT_CHECKS");
    if (strict)
        qFatal("A row's lower-cased path was read before the row store made it");
    static std::atomic_flag told = ATOMIC_FLAG_INIT;
    if (!told.test_and_set())
        qWarning("A row's lower-cased path was read before the row store made it; "
                 "a search ignoring case may miss rows whose paths hold capitals");
}

double TGridRow::Number(int col) const {
    switch (CellKindOf[col]) {
    case ckFloat:
        return col == colCurrentPositionIndex ? CurrentPosition : Progress;
    case ckInteger:
        return Type;
    case ckDate:
        return Added;
    case ckText:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Rows

void TRowStore::RaiseOutOfRange(int col, int row) {
    throw EGridError(
        QStringLiteral("Grid index out of range (column %1, row %2)").arg(col).arg(row));
}

void TRowStore::Append(int count) {
    for (int i = 0; i < count; ++i) {
        if (!fFreeSlots.empty()) {
            fOrder.push_back(fFreeSlots.back());
            fFreeSlots.pop_back();
        } else {
            fOrder.push_back(static_cast<int>(fPool.size()));
            fPool.emplace_back();
        }
    }
}

void TRowStore::Delete(int index) {
    const int slot = fOrder[index];
    fPool[slot] = TGridRow(); // new-row values for when the slot is used again
    fFreeSlots.push_back(slot);
    fOrder.erase(fOrder.begin() + index);
}

void TRowStore::Clear() {
    fOrder = {};
    fPool.clear();
    fFreeSlots = {};
    fLowerPending = false;
    fArena.Clear(); // after the rows that point into it
}

void TRowStore::Permute(const std::vector<int>& order) {
    std::vector<int> slots(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        slots[i] = fOrder[order[i]];
    fOrder = std::move(slots);
}

void TRowStore::Reverse() {
    std::reverse(fOrder.begin(), fOrder.end());
}

void TRowStore::AdoptPoolRows(std::size_t firstSlot) {
    const int first = static_cast<int>(firstSlot);
    const int last = static_cast<int>(fPool.size());
    if (first >= last)
        return;
    fOrder.reserve(fOrder.size() + (last - first));
    for (int slot = first; slot < last; ++slot)
        fOrder.push_back(slot);
    fLowerPending = true;
}

void TRowStore::EnsureLowerPaths() const {
    if (!fLowerPending)
        return;
    // The lower-cased paths are a cache of the paths: making them changes
    // nothing a reader of the store sees but their presence.
    auto& self = const_cast<TRowStore&>(*this);
    TRowPool& pool = self.fPool;
    const auto lower = [&pool](std::size_t from, std::size_t to, TRowArena& arena) {
        for (std::size_t slot = from; slot < to; ++slot) {
            TGridRow& r = pool[slot];
            if (r.Sizes[TGridRow::LowerSlot] == TGridRow::LowerPending)
                r.SetView(TGridRow::LowerSlot, arena.LowerCopy(r.Text(0)));
        }
    };
    // A large table in two halves at once: this runs while the user waits
    // (the first filter keystroke, the first find).
    const std::size_t n = pool.size();
    if (n < 20000) {
        lower(0, n, self.fArena); // a failure leaves the rows not reached pending
    } else {
        // What either half throws (memory running out) is raised here, on
        // the caller's thread, once both have stopped; the rows made so far
        // keep their texts (the second arena is adopted also then), the
        // others stay pending for the next call.
        TRowArena secondArena;
        std::exception_ptr secondError;
        std::thread second([&] {
            try {
                lower(n / 2, n, secondArena);
            } catch (...) {
                secondError = std::current_exception();
            }
        });
        std::exception_ptr firstError;
        try {
            lower(0, n / 2, self.fArena);
        } catch (...) {
            firstError = std::current_exception();
        }
        second.join();
        try {
            self.fArena.Adopt(std::move(secondArena));
        } catch (...) {
            // The second half's texts may go with its arena: made again later.
            for (std::size_t slot = n / 2; slot < n; ++slot)
                pool[slot].LeaveLowerPath();
            throw;
        }
        if (firstError)
            std::rethrow_exception(firstError);
        if (secondError)
            std::rethrow_exception(secondError);
    }
    self.fLowerPending = false;
}

// ---------------------------------------------------------------------------
// Cells

namespace {
double* FloatField(TGridRow& r, int col) {
    return col == colCurrentPositionIndex ? &r.CurrentPosition : &r.Progress;
}

// A double as a 32-bit integer, rounded or cut towards zero; 0 for NaN and
// infinities, the nearest limit beyond the range.
qint32 ClampToInt(double value, bool round) {
    if (!std::isfinite(value))
        return 0;
    return static_cast<qint32>(
        std::clamp(round ? std::round(value) : std::trunc(value), -2147483648.0, 2147483647.0));
}

// A cell of any kind as a number: a text cell's text parsed (raising for a text
// that is no number), the value of any other.
double ReadNumber(const TGridRow& r, int col, double (*parse)(const QString&)) {
    if (CellKindOf[col] == ckText)
        return parse(r.Text(TextSlotOf[col]).toString());
    return r.Number(col);
}

// Stores a number in a cell of any kind: a text cell gets the number's text
// form, an image cell the number cut to an integer (or rounded).
template <typename TTextOf>
void StoreNumber(TGridRow& r, int col, double value, bool round, TRowArena& arena, TTextOf textOf) {
    switch (CellKindOf[col]) {
    case ckText:
        r.SetText(TextSlotOf[col], textOf(), arena);
        break;
    case ckFloat:
        *FloatField(r, col) = value;
        break;
    case ckInteger:
        r.Type = ClampToInt(value, round);
        break;
    case ckDate:
        r.SetAdded(value);
        break;
    }
}
} // namespace

QString TRowStore::CellString(int col, int row) const {
    const TGridRow& r = Row(row);
    switch (CellKindOf[col]) {
    case ckText:
        return r.Text(TextSlotOf[col]).toString();
    case ckFloat:
        return FloatToStr(r.Number(col));
    case ckInteger:
        return QString::number(r.Type);
    case ckDate:
        if (r.AddedText)
            return r.KeptDateText().toString();
        return DateTimeToStr(r.Added);
    }
    return {};
}

void TRowStore::SetCellString(int col, int row, const QString& value) {
    TGridRow& r = Row(row);
    switch (CellKindOf[col]) {
    case ckText:
        r.SetText(TextSlotOf[col], value, fArena);
        break;
    case ckFloat: {
        double v = 0;
        if (!TryStrToFloat(value, v))
            throw EConvertError(
                QStringLiteral("'%1' is not a valid floating point value").arg(value));
        *FloatField(r, col) = v;
        break;
    }
    case ckInteger: {
        int v = 0;
        if (!value.isEmpty() && !TryStrToInt(value, v))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value));
        r.Type = v;
        break;
    }
    case ckDate: {
        // A text the settings cannot read stays the text it is (empty too):
        // no date ever becomes 30 December 1899 unless it was.
        TDateTime v = std::nan("");
        bool exact = false;
        if (!TryStrToDateTime(value, v, &exact))
            v = std::nan("");
        r.SetAddedFromText(value, v, exact, fArena);
        break;
    }
    }
}

double TRowStore::CellFloat(int col, int row) const {
    return ReadNumber(Row(row), col, StrToFloat);
}

void TRowStore::SetCellFloat(int col, int row, double value) {
    StoreNumber(Row(row), col, value, true, fArena, [value] { return FloatToStr(value); });
}

int TRowStore::CellInteger(int col, int row) const {
    const TGridRow& r = Row(row);
    switch (CellKindOf[col]) {
    case ckText:
        return StrToInt(r.Text(TextSlotOf[col]).toString());
    case ckInteger:
        return r.Type;
    case ckFloat:
    case ckDate:
        break;
    }
    return ClampToInt(r.Number(col), false);
}

void TRowStore::SetCellInteger(int col, int row, int value) {
    StoreNumber(Row(row), col, value, false, fArena, [value] { return QString::number(value); });
}

TDateTime TRowStore::CellDateTime(int col, int row) const {
    const TGridRow& r = Row(row);
    if (CellKindOf[col] == ckDate && std::isnan(r.Added))
        return StrToDateTime(r.KeptDateText().toString()); // no date: raises, as for a text
    return ReadNumber(r, col, StrToDateTime);
}

void TRowStore::SetCellDateTime(int col, int row, TDateTime value) {
    StoreNumber(Row(row), col, value, false, fArena, [value] { return DateTimeToStr(value); });
}

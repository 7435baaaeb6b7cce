#pragma once
// The grid's row store: the rows of the collection shown, in their present
// order, with typed access to their cells. Qt Core only: the table file's
// reader and writer, the sort, the search and the selection work on it
// without a window.

#include "platform/DateTime.h"
#include "ui/grid/uGridColumns.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <memory>
#include <vector>

class TRowArena;

// One row, kept compact because a table may hold a million of them: the five
// texts and the lower-cased path as views of memory that the store's arena
// keeps (the file's own decoded text for a loaded table, the arena's blocks
// for a text assigned later), the numbers as plain fields. The lower-cased
// path serves the duplicate test of import and the searches that ignore case;
// it is null when the path has no capital letter. A loaded table leaves it
// unmade (LowerPending) until something reads it: TRowStore::EnsureLowerPaths
// makes it for all rows at once, so browsing a collection never pays for it.
struct TGridRow {
    static constexpr int LowerSlot = TextSlotCount;
    static constexpr qint32 LowerPending = -1;
    std::array<const char16_t*, TextSlotCount + 1> Chars{};
    std::array<qint32, TextSlotCount + 1> Sizes{};
    double CurrentPosition = 0;
    double Progress = 0;
    // The date; NaN when the cell holds a text that is no date (AddedText).
    TDateTime Added = 0;
    // The date cell's text as it was read, when writing the date again would
    // not give it back: a text the regional settings cannot read (kept so
    // that it is written back unchanged, never as 30 December 1899), or a
    // date in another form. Length-prefixed, in the store's arena; null for
    // a date written in the settings' own form.
    const char16_t* AddedText = nullptr;
    qint32 Type = 0;
    bool Selected = false;
    // Hidden by the grid's filter (uGridFilter); a hidden row is never selected.
    bool Hidden = false;
    // Whether the lower-cased name and extension occur in the lower-cased
    // path's last part (so a filter word missing from it is in neither): 0 not known yet,
    // 1 yes, 2 no. Forgotten whenever a text changes.
    quint8 NameInPath = 0;
    // Whether the entry's file was found (a TFileState): the grid draws a
    // missing file's row greyed. Not part of the table file.
    quint8 FileState = 0;

    QStringView Text(int slot) const { return QStringView(Chars[slot], Sizes[slot]); }
    // The date cell's kept text (see AddedText); null when there is none.
    QStringView KeptDateText() const {
        if (!AddedText)
            return {};
        return QStringView(AddedText + 2, qsizetype(AddedText[0]) | qsizetype(AddedText[1]) << 16);
    }
    // The date cell from its text: `value` read from it (NaN: none), and the
    // text kept unless writing the value gives it back (`exact`).
    void SetAddedFromText(QStringView text, TDateTime value, bool exact, TRowArena& arena);
    void SetAdded(TDateTime value) {
        Added = value;
        AddedText = nullptr;
    }
    // Valid once the store's EnsureLowerPaths has run since the row was loaded.
    QStringView LowerPath() const {
        if (Sizes[LowerSlot] == LowerPending) [[unlikely]]
            LowerPathUnmade();
        return Chars[LowerSlot] ? QStringView(Chars[LowerSlot], Sizes[LowerSlot]) : Text(0);
    }
    // The path's lower-cased form is left for EnsureLowerPaths to make.
    void LeaveLowerPath() {
        Chars[LowerSlot] = nullptr;
        Sizes[LowerSlot] = LowerPending;
    }
    // A text copied into the arena; the path's lower-cased form with it.
    void SetText(int slot, QStringView value, TRowArena& arena);
    // A text whose memory the arena keeps already.
    void SetView(int slot, QStringView view) {
        Chars[slot] = view.isEmpty() ? nullptr : view.utf16();
        Sizes[slot] = qint32(view.size());
    }
    // The value of a number, image or date column as a double (0 for text).
    double Number(int col) const;

private:
    // A reader that skipped EnsureLowerPaths compares the path's capitals.
    // The tests stop there (SORTELLE_STRICT_CHECKS); the program says so once
    // and goes on, since stopping would lose the user's unsaved work.
    static void LowerPathUnmade();
};

// Lower-cases a text; returns a null string when nothing changes.
QString LowerCopy(QStringView text);

// The memory that the rows' texts point into: the file's decoded text and
// copies of the texts assigned later and of the lower-cased paths, in a few
// large blocks instead of heap blocks per text. Released only together with
// all rows (TRowStore::Clear); a text replaced or a row deleted leaves its
// characters here until then.
class TRowArena {
public:
    void Keep(const QByteArray& bytes) { fBytes.push_back(bytes); }
    void Keep(const QString& text) { fTexts.push_back(text); }
    // The text copied into arena memory (null for an empty text).
    QStringView Copy(QStringView text);
    // The text copied with its length before it, in two code units (never
    // null, also for an empty text).
    const char16_t* CopyCounted(QStringView text);
    // The lower-cased text in arena memory; null when the text has no
    // capital letter.
    QStringView LowerCopy(QStringView text);
    void Clear();
    // Takes over the memory of another arena (whose texts then point here).
    void Adopt(TRowArena&& other);
    // The blocks that texts point into, shared: whoever holds the result may
    // read those texts after the rows are gone (a worker that checks the
    // paths).
    std::shared_ptr<const void> KeepTexts() const;

private:
    // Room for `n` code units at fNext.
    void Reserve(qsizetype n);
    std::vector<QByteArray> fBytes;
    std::vector<QString> fTexts;
    std::vector<std::shared_ptr<char16_t[]>> fBlocks;
    char16_t* fNext = nullptr;
    qsizetype fLeft = 0;
};

// The rows, in blocks that never move: growing the pool neither copies rows
// nor touches memory twice. The first blocks are small (16, 16, 32, ... 512
// rows), so a table of a few rows costs a few rows; from 2,048 rows on every
// block holds 1,024.
class TRowPool {
public:
    std::size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    TGridRow& operator[](std::size_t i) { return fBlocks[BlockOf(i)][OffsetOf(i)]; }
    const TGridRow& operator[](std::size_t i) const { return fBlocks[BlockOf(i)][OffsetOf(i)]; }
    TGridRow& back() { return (*this)[fSize - 1]; }
    TGridRow& emplace_back() {
        if (fSize == fCapacity) {
            const std::size_t rows = BlockRows(fBlocks.size());
            fBlocks.push_back(std::make_unique<TGridRow[]>(rows));
            fCapacity += rows;
        }
        return (*this)[fSize++];
    }
    void clear() {
        fBlocks.clear();
        fBlocks.shrink_to_fit();
        fSize = 0;
        fCapacity = 0;
    }
    // Copies of another pool's rows after these.
    void append(const TRowPool& other) {
        for (std::size_t i = 0; i < other.size(); ++i)
            emplace_back() = other[i];
    }

private:
    static constexpr int FirstShift = 4; // the first block: 16 rows
    static constexpr int Shift = 10;     // the full blocks: 1,024 rows
    static constexpr std::size_t Mask = (std::size_t(1) << Shift) - 1;
    static constexpr std::size_t Growing = std::size_t(1) << (Shift + 1); // rows in growing blocks
    static constexpr std::size_t GrowingBlocks = Shift - FirstShift + 2;
    // Block k of the growing ones starts at 16 << (k - 1) (block 0 at 0).
    static std::size_t BlockRows(std::size_t block) {
        return block == 0 ? std::size_t(1) << FirstShift
                          : std::size_t(1) << std::min<std::size_t>(FirstShift + block - 1, Shift);
    }
    static std::size_t BlockOf(std::size_t i) {
        if (i >= Growing)
            return GrowingBlocks + ((i - Growing) >> Shift);
        return std::size_t(std::bit_width(i >> FirstShift));
    }
    static std::size_t OffsetOf(std::size_t i) {
        if (i >= Growing)
            return i & Mask;
        const std::size_t block = std::bit_width(i >> FirstShift);
        return block == 0 ? i : i - (std::size_t(1) << (FirstShift + block - 1));
    }
    std::vector<std::unique_ptr<TGridRow[]>> fBlocks;
    std::size_t fSize = 0;
    std::size_t fCapacity = 0;
};

// The rows live in a pool that reordering never moves; the order maps a row
// index to its pool slot, so a sort only rearranges indices.
class TRowStore {
public:
    int RowCount() const { return static_cast<int>(fOrder.size()); }
    TGridRow& Row(int i) { return fPool[fOrder[i]]; }
    const TGridRow& Row(int i) const { return fPool[fOrder[i]]; }

    bool ValidCell(int col, int row) const {
        return col >= 0 && col < ColumnCount && row >= 0 && row < RowCount();
    }
    // Raises EGridError for a cell that does not exist.
    void CheckCell(int col, int row) const {
        if (!ValidCell(col, row))
            RaiseOutOfRange(col, row);
    }

    // Appends rows with new-row values.
    void Append(int count);
    void Delete(int index);
    void Clear();
    // New order: order[new index] = present index.
    void Permute(const std::vector<int>& order);
    void Reverse();

    // The pool behind the rows, for a reader that builds rows in place and for
    // passes that visit every row in memory order.
    TRowPool& Pool() { return fPool; }
    const TRowPool& Pool() const { return fPool; }
    TRowArena& Arena() { return fArena; }
    const TRowArena& Arena() const { return fArena; }
    int SlotOf(int row) const { return fOrder[row]; }
    // The rows a reader put into the pool from `firstSlot` on become the last
    // rows; their lower-cased paths may be left unmade (TGridRow::LeaveLowerPath).
    void AdoptPoolRows(std::size_t firstSlot);
    // Makes the lower-cased paths that a reader left unmade, for all rows at
    // once; at once when there are none. Every reader of LowerPath() calls it
    // first, on the thread that owns the rows. It changes no text a row shows,
    // so it may run on a store handed over as const.
    void EnsureLowerPaths() const;

    // Typed access by the column's cell kind; the text forms are the regional ones.
    QString CellString(int col, int row) const;
    void SetCellString(int col, int row, const QString& value); // may raise EConvertError
    double CellFloat(int col, int row) const;
    void SetCellFloat(int col, int row, double value);
    int CellInteger(int col, int row) const;
    void SetCellInteger(int col, int row, int value);
    TDateTime CellDateTime(int col, int row) const;
    void SetCellDateTime(int col, int row, TDateTime value);

private:
    [[noreturn]] static void RaiseOutOfRange(int col, int row);
    // The arena is declared before the pool: the rows that point into it go first.
    TRowArena fArena;
    TRowPool fPool;
    std::vector<int> fOrder;
    std::vector<int> fFreeSlots; // pool slots of deleted rows, reused by Append
    bool fLowerPending = false;  // rows may have their lower-cased paths unmade
};

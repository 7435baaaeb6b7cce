#pragma once
// The grid's row store: the rows of the collection shown, in their present
// order, with typed access to their cells. Qt Core only: the table file's
// reader and writer, the sort, the search and the selection work on it
// without a window.

#include "platform/DateTime.h"
#include "ui/grid/uGridColumns.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

class TRowArena;

// One row, kept compact because a table may hold 100,000 of them: the five
// texts, the numbers as plain fields, and the lower-cased path for the
// duplicate test of import (null when the path has no capital letter). Texts
// of a loaded table point into the file's own decoded text (see TRowArena);
// a text assigned later is an ordinary string of its own.
struct TGridRow {
    std::array<QString, TextSlotCount> Texts;
    QString PathLower;
    double CurrentPosition = 0;
    double Progress = 0;
    TDateTime Added = 0;
    qint32 Type = 0;
    bool Selected = false;
    // Hidden by the grid's filter (uGridFilter); a hidden row is never selected.
    bool Hidden = false;
    // Whether the lower-cased name and extension occur in the lower-cased path
    // (so a filter word missing from the path is in neither): 0 not known yet,
    // 1 yes, 2 no. Forgotten whenever a text changes.
    quint8 NameInPath = 0;
    // Whether the entry's file was found (a TFileState): the grid draws a
    // missing file's row greyed. Not part of the table file.
    quint8 FileState = 0;

    QStringView Text(int slot) const { return Texts[slot]; }
    QStringView LowerPath() const {
        return PathLower.isNull() ? QStringView(Texts[0]) : QStringView(PathLower);
    }
    void SetText(int slot, const QString& value, TRowArena& arena);
    // The value of a number, image or date column as a double (0 for text).
    double Number(int col) const;
};

// Lower-cases a text; returns a null string when nothing changes.
QString LowerCopy(QStringView text);

// The memory that the rows of a loaded table point into: the file's decoded
// text and the lower-cased paths, in a few large blocks instead of two heap
// blocks per row. Released only together with all rows (TRowStore::Clear).
class TRowArena {
public:
    void Keep(const QByteArray& bytes) { fBytes.push_back(bytes); }
    void Keep(const QString& text) { fTexts.push_back(text); }
    // A string over arena memory holding the lower-cased text; null when the
    // text has no capital letter.
    QString LowerCopy(QStringView text);
    void Clear();
    // The blocks that loaded texts point into, shared: whoever holds the
    // result may read those texts after the rows are gone (a worker that
    // checks the paths).
    std::shared_ptr<const void> KeepTexts() const;

private:
    std::vector<QByteArray> fBytes;
    std::vector<QString> fTexts;
    std::vector<std::unique_ptr<char16_t[]>> fBlocks;
    char16_t* fNext = nullptr;
    qsizetype fLeft = 0;
};

// The rows, in blocks of 1024 that never move: growing the pool neither
// copies rows nor touches memory twice.
class TRowPool {
public:
    std::size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    TGridRow& operator[](std::size_t i) { return fBlocks[i >> Shift][i & Mask]; }
    const TGridRow& operator[](std::size_t i) const { return fBlocks[i >> Shift][i & Mask]; }
    TGridRow& back() { return (*this)[fSize - 1]; }
    TGridRow& emplace_back() {
        if (fSize == fBlocks.size() << Shift)
            fBlocks.push_back(std::make_unique<TGridRow[]>(std::size_t(1) << Shift));
        return (*this)[fSize++];
    }
    void clear() {
        fBlocks.clear();
        fBlocks.shrink_to_fit();
        fSize = 0;
    }

private:
    static constexpr int Shift = 10;
    static constexpr std::size_t Mask = (std::size_t(1) << Shift) - 1;
    std::vector<std::unique_ptr<TGridRow[]>> fBlocks;
    std::size_t fSize = 0;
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
    // The rows a reader put into the pool from `firstSlot` on become the last rows.
    void AdoptPoolRows(std::size_t firstSlot);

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
};

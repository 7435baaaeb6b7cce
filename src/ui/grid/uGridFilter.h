#pragma once
// Finding entries by what the user types: a row matches a filter text when
// every word of it occurs, ignoring case, in the row's name, extension or
// path. The grid's filter shows only the rows that match; the search across
// all collections uses the same words on the rows of every table file.
// Qt Core only.

#include <QString>
#include <QStringView>

#include <vector>

class TRowStore;
struct TGridRow;

// Whether `needle` occurs in `haystack`, code unit by code unit (both already
// lower-cased where case is to be ignored).
bool ContainsUnits(QStringView haystack, QStringView needle);

// The words of a filter text: split at white space, lower-cased, without
// repeats and without words that lie inside another word (they add nothing).
class TFilterWords {
public:
    TFilterWords() = default;
    explicit TFilterWords(QStringView text);

    bool IsEmpty() const { return fWords.empty(); }
    const std::vector<QString>& Words() const { return fWords; }
    bool operator==(const TFilterWords& other) const { return fWords == other.fWords; }

    // Every row that these words match is matched by `wider` too: each word
    // of `wider` lies inside one of these. Typing on at the end of a word, or
    // adding a word, narrows.
    bool Narrows(const TFilterWords& wider) const;

    // Whether the row matches: every word in its name or extension (or the
    // file name, the path's last part), ignoring case; a word holding "/" in
    // its path. The folders above the file match no other word: "1" does not
    // find every entry of a folder "Season 1". Remembers in the row whether
    // its name and extension lie inside its file name, so later tests look
    // at that alone. The row's store
    // must have made its lower-cased paths (TRowStore::EnsureLowerPaths).
    bool Matches(TGridRow& row) const;

private:
    std::vector<QString> fWords; // the longest first: it rules most rows out
};

// The grid's filter over its row store: the rows' Hidden flags and the list
// of the rows shown, in row order. Without words every row is shown and the
// list is not kept (a shown index is then the row index).
class TGridFilter {
public:
    explicit TGridFilter(TRowStore& rows) : fRows(rows) {}

    const QString& Text() const { return fText; }
    bool Active() const { return !fWords.IsEmpty(); }

    // Applies a new filter text. Rows that become hidden lose their
    // selection. When the new words narrow the present ones only the rows
    // shown now are tested again. False when the rows shown stay the same
    // words (the text changed only in case or spacing, or not at all).
    bool SetText(const QString& text);

    int ShownCount() const;
    int RowOfShown(int shownIndex) const { return Active() ? fShown[shownIndex] : shownIndex; }
    // The shown index of a row, -1 when the row is hidden.
    int ShownIndexOf(int row) const;
    // Where a row would go in the list of shown rows: the number of shown rows before it.
    int ShownBefore(int row) const;

    // The rows from `first` to the last were appended: tests them and returns
    // how many are shown; AdoptAppended then adds those to the list.
    int TestAppended(int first);
    void AdoptAppended(int first);
    // Row `row` was removed from the store; `shownIndex` was its shown index (-1: hidden).
    void RowRemoved(int row, int shownIndex);
    // The rows were put in a new order or replaced: the list from the flags.
    void Rebuild();
    // The store was emptied.
    void RowsCleared() { fShown.clear(); }

    // Whether the row matches the present words (true without a filter).
    bool Wants(int row);
    // A row that changed its texts is shown at `shownIndex` (ShownBefore) or
    // hidden from it (ShownIndexOf); hiding clears its selection.
    void Show(int row, int shownIndex);
    void Hide(int row, int shownIndex);

private:
    TRowStore& fRows;
    QString fText;
    TFilterWords fWords;
    std::vector<int> fShown; // row indexes of the shown rows, ascending
};

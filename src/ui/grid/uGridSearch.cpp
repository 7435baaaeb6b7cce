/*
 * FindRow first checks the column and the options, then settles on one way of comparing before any
 * row is read: normal forms of paths for soSameFile, the row's kept lower-cased path for
 * case-insensitive containment in the path column, or otherwise the cell's text (or, for a column
 * with no text slot, its regional string). It then scans forward from a start row, skipping rows
 * the filter hides unless soSearchInvisible is set.
 */
#include "ui/grid/uGridSearch.h"

#include "platform/NativePath.h"
#include "ui/grid/uGridRows.h"

#include <QStringMatcher>

#include <algorithm>

int FindRow(const TRowStore& rows, int col, const QString& text, TSearchOptions options,
            int focusedRow) {
    const int n = rows.RowCount();
    if (n == 0 || col < 0 || col >= ColumnCount)
        return -1;
    const bool sameFile = options.testFlag(soSameFile);
    const QString normal = sameFile ? NormalPath(text) : QString();
    if (sameFile && normal.isEmpty())
        return -1; // an empty path names no file
    // Case is dropped under soSameFile, since normal forms are compared code unit by code unit.
    const bool ci = options.testFlag(soCaseInsensitive) && !sameFile;
    const bool exact = options.testFlag(soExactMatch);
    // With soExactMatch an empty text still finds an empty cell.
    if (text.isEmpty() && !exact)
        return -1;
    // Only case-insensitive containment uses a lowered pattern; otherwise it stays null and
    // lowerMatcher goes unused.
    const QString lowered = ci && !exact ? text.toLower() : QString();
    const int textSlot = TextSlotOf[col];
    if (sameFile && textSlot < 0)
        return -1; // a number or a date names no file
    // One matcher for the whole scan: its tables are built once, not per row.
    const QStringMatcher lowerMatcher(lowered, Qt::CaseSensitive);
    const QStringMatcher matcher(text, Qt::CaseSensitive);
    // LowerPath() is only valid after EnsureLowerPaths, so the paths are made once here, before
    // the scan reads them.
    if (ci && !exact && col == colPathIndex)
        rows.EnsureLowerPaths();

    auto matches = [&](int row) -> bool {
        const TGridRow& r = rows.Row(row);
        if (sameFile) {
            const QStringView cell = r.Text(textSlot);
            // A cell already in normal form matches without normalizing it.
            if (cell == QStringView(normal))
                return true;
            if (cell.isEmpty())
                return false;
            // fromRawData wraps the arena's characters without copying them for NormalPath.
            return NormalPath(QString::fromRawData(reinterpret_cast<const QChar*>(cell.utf16()),
                                                   cell.size())) == normal;
        }
        if (ci && !exact &&
            col == colPathIndex) // kept lower-cased for the duplicate test of import
            return lowerMatcher.indexIn(r.LowerPath()) >= 0;
        QString scratch;
        QStringView cell;
        if (textSlot >= 0) {
            cell = r.Text(textSlot);
        } else {
            scratch = rows.CellString(col, row);
            cell = scratch;
        }
        if (ci) {
            if (exact)
                return cell.compare(text, Qt::CaseInsensitive) == 0;
            // Each cell is lower-cased per row here; only the path column has a kept lower-cased
            // form.
            return lowerMatcher.indexIn(cell.toString().toLower()) >= 0;
        }
        if (exact)
            return cell == QStringView(text);
        return matcher.indexIn(cell) >= 0;
    };
    // Rows hidden by the grid's filter are passed over unless asked for.
    const bool invisibleToo = options.testFlag(soSearchInvisible);
    auto scan = [&](int from) -> int {
        for (int row = std::max(from, 0); row < n; ++row)
            if ((invisibleToo || !rows.Row(row).Hidden) && matches(row))
                return row;
        return -1;
    };

    const bool fromSelected = options.testFlag(soFromSelected);
    int found = scan(fromSelected && focusedRow >= 0 ? focusedRow + 1 : 0);
    // Example: only row 5 matches and row 5 has the focus; the first scan from 6 finds nothing, so
    // the second scan from 0 returns 5.
    if (found < 0 && fromSelected && options.testFlag(soContinueFromTop))
        found = scan(0);
    return found;
}

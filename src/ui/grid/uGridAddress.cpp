/*
 * Turns the row and column addresses a caller gives as variants into grid indices. A keyword
 * (First, Last or Selected), a column name, a number or numeric text is accepted; anything else
 * yields no index. The resulting index is not compared with the grid's bounds.
 */
#include "ui/grid/uGridAddress.h"

#include "platform/RegionalSettings.h"
#include "ui/grid/uGridColumns.h"

#include <cmath>
#include <limits>

namespace {
enum class TKeyword { None, First, Last, Selected };

// Keywords are matched case-insensitively and only in textual variants, so a number never reads as
// a keyword.
TKeyword KeywordOf(const QVariant& v) {
    if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray &&
        v.typeId() != QMetaType::QChar)
        return TKeyword::None;
    const QString s = v.toString();
    if (s.compare(u"First", Qt::CaseInsensitive) == 0)
        return TKeyword::First;
    if (s.compare(u"Last", Qt::CaseInsensitive) == 0)
        return TKeyword::Last;
    if (s.compare(u"Selected", Qt::CaseInsensitive) == 0)
        return TKeyword::Selected;
    return TKeyword::None;
}

// A variant as an integer index: numbers directly, texts by the integer parse.
std::optional<int> IndexOf(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        // Values outside int's range give no index rather than a wrapped one.
        if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(n);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double x = v.toDouble();
        if (!std::isfinite(x) || x < std::numeric_limits<int>::min() ||
            x > std::numeric_limits<int>::max())
            return std::nullopt;
        // lround rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
        return static_cast<int>(std::lround(x));
    }
    case QMetaType::Bool:
        // true is index 1, false index 0.
        return v.toBool() ? 1 : 0;
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar: {
        int index = 0;
        if (!TryStrToInt(v.toString(), index))
            return std::nullopt;
        return index;
    }
    default:
        return std::nullopt;
    }
}
} // namespace

// Keywords come first; "Last" with no rows gives -1, and "Selected" returns focusedRow unchanged.
std::optional<int> RowOfName(const QVariant& row, int rowCount, int focusedRow) {
    switch (KeywordOf(row)) {
    case TKeyword::First:
        return 0;
    case TKeyword::Last:
        return rowCount - 1;
    case TKeyword::Selected:
        return focusedRow;
    case TKeyword::None:
        break;
    }
    return IndexOf(row);
}

std::optional<int> ColumnOfName(const QVariant& col, int selectedColumn) {
    switch (KeywordOf(col)) {
    case TKeyword::First:
        return 0;
    case TKeyword::Last:
        return ColumnCount - 1;
    case TKeyword::Selected:
        return selectedColumn;
    case TKeyword::None:
        break;
    }
    // Text is tried as a column name before it is parsed as a number; QChar skips the name lookup.
    if (col.typeId() == QMetaType::QString || col.typeId() == QMetaType::QByteArray) {
        const int index = ColumnIndexOfName(col.toString());
        if (index >= 0)
            return index;
    }
    return IndexOf(col);
}

int ColumnIndexOfName(const QString& name) {
    // A case-insensitive linear scan over ColumnDefs; the first match wins and -1 means no column
    // has that name.
    for (int i = 0; i < ColumnCount; ++i)
        if (QStringView(name).compare(QStringView(ColumnDefs[i].Name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The sort over the row store, against std::stable_sort of the same keys: every
// column kind in both directions, with repeated, negative, fractional, large
// and not-a-number values; equal keys keep their present order.

#include "common/TestMain.h"

#include "platform/RegionalSettings.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uGridSort.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// The names (row numbers as text) of the rows in their present order.
QStringList Names(const TRowStore& rows) {
    QStringList out;
    for (int i = 0; i < rows.RowCount(); ++i)
        out << rows.CellString(colNameIndex, i);
    return out;
}

// Rows with values taken from a small pool, so that many keys repeat.
void Fill(TRowStore& rows, int col, int count, std::vector<std::pair<double, int>>& numbers,
          std::vector<std::pair<QString, int>>& texts) {
    const double pool[] = {0, -0.0, 1, -1, 0.5, -2.25, 100, 99.5, 1e12, -1e12, 41756.75, 3, 3, 7};
    const char16_t* words[] = {u"b", u"B", u"a", u"", u"ab", u"Ä", u"a b", u"10.5", u"9.0", u"b"};
    const int first = rows.RowCount();
    rows.Append(count);
    for (int i = 0; i < count; ++i) {
        const int row = first + i;
        const int key = (row * 7 + row / 13);
        rows.SetCellString(colNameIndex, row, QString::number(row));
        if (CellKindOf[col] == ckText) {
            const QString text = QString::fromUtf16(words[key % std::size(words)]);
            if (col != colNameIndex)
                rows.SetCellString(col, row, text);
            texts.push_back({rows.CellString(col, row), row});
            continue;
        }
        double v = pool[key % std::size(pool)];
        if (col == colTypeIndex) {
            v = std::trunc(v / 1e6);
            rows.SetCellInteger(col, row, int(v));
        } else {
            rows.SetCellFloat(col, row, v);
        }
        numbers.push_back({v, row});
    }
}

template <typename T> QStringList NamesOf(const std::vector<std::pair<T, int>>& sorted) {
    QStringList out;
    for (const auto& entry : sorted)
        out << QString::number(entry.second);
    return out;
}

} // namespace

class TestGridSort : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        SetRegionalSettings(TRegionalSettings::FromLocale(QLocale(QStringLiteral("en_US"))));
    }

    void matchesAStableSort_data() {
        QTest::addColumn<int>("col");
        for (int col = 0; col < ColumnCount; ++col)
            QTest::newRow(qPrintable(ColumnName(col))) << col;
    }
    void matchesAStableSort() {
        // Sorted ascending, then (after more rows) descending from that order,
        // as two header clicks with an append between them do.
        QFETCH(int, col);
        constexpr int Rows = 5000;
        TRowStore rows;
        std::vector<std::pair<double, int>> numbers;
        std::vector<std::pair<QString, int>> texts;
        Fill(rows, col, Rows, numbers, texts);
        const bool text = CellKindOf[col] == ckText;
        auto check = [&](bool ascending) {
            rows.Permute(SortedOrder(rows, col, ascending));
            if (text) {
                std::stable_sort(texts.begin(), texts.end(), [&](const auto& a, const auto& b) {
                    const int c = a.first.compare(b.first, Qt::CaseSensitive);
                    return ascending ? c < 0 : c > 0;
                });
                return Names(rows) == NamesOf(texts);
            }
            std::stable_sort(numbers.begin(), numbers.end(), [&](const auto& a, const auto& b) {
                return ascending ? a.first < b.first : a.first > b.first;
            });
            return Names(rows) == NamesOf(numbers);
        };
        QVERIFY(check(true));
        Fill(rows, col, 100, numbers, texts);
        QVERIFY(check(false));
    }

    void notANumberSortsFirst() {
        TRowStore rows;
        rows.Append(3);
        const double values[] = {1, std::numeric_limits<double>::quiet_NaN(), -1e300};
        for (int i = 0; i < 3; ++i) {
            rows.SetCellFloat(colProgressIndex, i, values[i]);
            rows.SetCellString(colNameIndex, i, QString::number(i));
        }
        rows.Permute(SortedOrder(rows, colProgressIndex, true));
        QCOMPARE(Names(rows), QStringList({"1", "2", "0"}));
    }

    void orderIsAPermutationOfPresentIndexes() {
        // Deleted rows leave free slots in the pool: the order speaks of rows, not slots.
        TRowStore rows;
        rows.Append(6);
        for (int i = 0; i < 6; ++i)
            rows.SetCellFloat(colProgressIndex, i, 6 - i);
        rows.Delete(1);
        rows.Delete(3);
        rows.Append(1); // takes a free slot
        rows.SetCellFloat(colProgressIndex, 4, 0.5);
        const std::vector<int> order = SortedOrder(rows, colProgressIndex, true);
        QCOMPARE(order, std::vector<int>({4, 3, 2, 1, 0}));
        QCOMPARE(SortedOrder(TRowStore(), colNameIndex, false), std::vector<int>());
    }
};

SORTELLE_TEST_MAIN(TestGridSort)
#include "tst_gridsort.moc"

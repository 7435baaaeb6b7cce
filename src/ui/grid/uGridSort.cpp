#include "ui/grid/uGridSort.h"

#include "ui/grid/uGridRows.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::vector<int> SortedByText(const TRowStore& rows, int col, bool ascending) {
    struct TKeyed {
        QStringView key;
        int index;
    };
    const int n = rows.RowCount();
    const int slot = TextSlotOf[col];
    std::vector<TKeyed> keys(n);
    for (int i = 0; i < n; ++i)
        keys[i] = {rows.Row(i).Text(slot), i};
    // The index breaks ties: equal keys keep their order in either direction.
    if (ascending)
        std::sort(keys.begin(), keys.end(), [](const TKeyed& a, const TKeyed& b) {
            const int c = a.key.compare(b.key, Qt::CaseSensitive);
            return c < 0 || (c == 0 && a.index < b.index);
        });
    else
        std::sort(keys.begin(), keys.end(), [](const TKeyed& a, const TKeyed& b) {
            const int c = a.key.compare(b.key, Qt::CaseSensitive);
            return c > 0 || (c == 0 && a.index < b.index);
        });
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = keys[i].index;
    return order;
}

// A double's bits made to sort as an unsigned integer, in the wanted direction.
quint64 SortKey(double v, bool ascending) {
    if (std::isnan(v))
        v = -HUGE_VAL;
    if (v == 0)
        v = 0; // -0 sorts with 0
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    bits = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
    return ascending ? bits : ~bits;
}

std::vector<int> SortedByValue(const TRowStore& rows, int col, bool ascending) {
    // The values are gathered in pool order first (one pass through memory),
    // then picked up in row order from that small array. A stable radix sort
    // keeps equal values in their order, and skips the digits all keys share
    // (a percentage or a type code differs only in a few bits).
    const TRowPool& pool = rows.Pool();
    std::vector<quint64> bySlot(pool.size());
    for (std::size_t slot = 0; slot < pool.size(); ++slot)
        bySlot[slot] = SortKey(pool[slot].Number(col), ascending);
    struct TRowKey {
        quint64 key;
        int index;
    };
    const int n = rows.RowCount();
    std::vector<TRowKey> keys(n), spare(n);
    for (int i = 0; i < n; ++i)
        keys[i] = {bySlot[rows.SlotOf(i)], i};
    constexpr int DigitBits = 11;
    constexpr std::size_t Buckets = std::size_t(1) << DigitBits;
    std::vector<int> count(Buckets);
    for (int shift = 0; shift < 64; shift += DigitBits) {
        std::fill(count.begin(), count.end(), 0);
        for (const TRowKey& k : keys)
            ++count[(k.key >> shift) & (Buckets - 1)];
        if (n == 0 || count[(keys[0].key >> shift) & (Buckets - 1)] == n)
            continue; // every key has this digit
        int start = 0;
        for (int& c : count) {
            const int here = c;
            c = start;
            start += here;
        }
        for (const TRowKey& k : keys)
            spare[count[(k.key >> shift) & (Buckets - 1)]++] = k;
        keys.swap(spare);
    }
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = keys[i].index;
    return order;
}

} // namespace

std::vector<int> SortedOrder(const TRowStore& rows, int col, bool ascending) {
    if (CellKindOf[col] == ckText)
        return SortedByText(rows, col, ascending);
    return SortedByValue(rows, col, ascending);
}

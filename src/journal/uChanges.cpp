/*
 * Turns journal changes into bytes and back, and applies or reverts them on a node tree or a table
 * of rows. TChangeWriter builds the bytes as one kind byte followed by a body that each change's
 * EncodeBody writes. TChangeReader reads that body back in the same order in Decode, and every
 * read is bounds-checked. Damaged bytes throw EChangeMismatch, and so does an Apply or Revert that
 * finds a tree or table that does not fit the change. The Apply and Revert methods check the
 * target first and only then change it.
 */
#include "journal/uChanges.h"

#include <QtEndian>

#include <algorithm>

#include <cstring>
#include <numeric>

// ---------------------------------------------------------------------------
// Bytes: little-endian numbers, texts as a count of UTF-16 units and the units.

class TChangeWriter {
public:
    // The encoding built so far. Encode moves it out, and TChangeReverted appends a whole inner
    // encoding to it.
    QByteArray Bytes;
    void U8(quint8 v) { Bytes.append(char(v)); }
    // Writes the low byte first, so 1 becomes 01 00 00 00.
    void I32(qint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        Bytes.append(b, 4);
    }
    // The bit pattern is written, not the value, so a NaN or -0.0 comes back exactly as it was.
    void F64(double v) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        Bytes.append(b, 8);
    }
    // A count of units comes first, then two bytes per unit, so "ab" becomes 02 00 00 00 61 00 62
    // 00. A null text and an empty text both encode as count 0.
    void Text(QStringView s) {
        I32(qint32(s.size()));
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        // The units as they are in memory: one copy, not one append each.
        Bytes.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
#else
        for (QChar c : s) {
            char b[2];
            qToLittleEndian(c.unicode(), b);
            Bytes.append(b, 2);
        }
#endif
    }
    // Takes 4 + 4n bytes for n numbers.
    void Ints(const std::vector<int>& v) {
        I32(qint32(v.size()));
        for (int i : v)
            I32(i);
    }
    // The field order must match TChangeReader::Entry. The flag byte keeps "no added text" (null)
    // apart from an empty one, which Text alone cannot do.
    void Entry(const TEntryValues& e) {
        for (const QString& t : e.Texts)
            Text(t);
        F64(e.CurrentPosition);
        F64(e.Progress);
        F64(e.Added);
        I32(e.Type);
        U8(e.AddedText.isNull() ? 0 : 1);
        if (!e.AddedText.isNull())
            Text(e.AddedText);
    }
};

// Reads through a pointer into the given array without copying it, so the array must outlive the
// reader. Every read goes through Take.
class TChangeReader {
public:
    explicit TChangeReader(const QByteArray& b) : fData(b.constData()), fLeft(b.size()) {}
    quint8 U8() { return quint8(*Take(1)); }
    qint32 I32() { return qFromLittleEndian<qint32>(Take(4)); }
    double F64() {
        const quint64 bits = qFromLittleEndian<quint64>(Take(8));
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // A count of items of at least `itemBytes` each that the bytes can hold.
    qint32 Count(qsizetype itemBytes) {
        const qint32 n = I32();
        // Rejects a count before anything is allocated for it: with 10 bytes left and 4-byte
        // items, at most 2 fit, so 3 is damage. The max with 1 prevents a division by zero.
        if (n < 0 || qsizetype(n) > fLeft / std::max<qsizetype>(itemBytes, 1))
            Bad();
        return n;
    }
    QString Text() {
        // Count(2) keeps n * 2 within the bytes that are left.
        const qint32 n = Count(2);
        const char* p = Take(qsizetype(n) * 2);
        QString s(n, Qt::Uninitialized);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        std::memcpy(s.data(), p, std::size_t(n) * 2);
#else
        for (qint32 i = 0; i < n; ++i)
            s[i] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
#endif
        return s;
    }
    std::vector<int> Ints() {
        const qint32 n = Count(4);
        // Sized only after Count has checked n, so a damaged count cannot ask for more room than
        // the bytes could fill.
        std::vector<int> v(static_cast<std::size_t>(n));
        for (int& i : v)
            i = I32();
        return v;
    }
    TEntryValues Entry() {
        TEntryValues e;
        for (QString& t : e.Texts)
            t = Text();
        e.CurrentPosition = F64();
        e.Progress = F64();
        e.Added = F64();
        e.Type = I32();
        // Any flag other than 0 or 1 is damage.
        switch (U8()) {
        case 0:
            break;
        case 1:
            e.AddedText = Text();
            // A text of count zero may come back null, so it is set to an empty literal; that
            // keeps "present but empty" as the writer meant it.
            if (e.AddedText.isNull())
                e.AddedText = QStringLiteral(""); // kept, though empty
            break;
        default:
            Bad();
        }
        return e;
    }
    bool AtEnd() const {
        // Decode requires this, so trailing bytes are damage too.
        return fLeft == 0;
    }
    // What is left of the bytes (a change held inside another).
    QByteArray Rest() {
        // Hands over every remaining byte and leaves the reader at its end.
        QByteArray rest(fData, fLeft);
        fData += fLeft;
        fLeft = 0;
        return rest;
    }
    [[noreturn]] static void Bad() {
        throw EChangeMismatch("The change's bytes are damaged");
    }

private:
    const char* Take(qsizetype n) {
        // The n < 0 test also stops a negative length from a damaged count.
        if (n < 0 || n > fLeft)
            Bad();
        const char* p = fData;
        fData += n;
        fLeft -= n;
        return p;
    }
    // The next unread byte; fLeft is how many bytes remain after it.
    const char* fData;
    qsizetype fLeft;
};

// The least bytes of an encoded entry: five empty texts and the numbers.
constexpr qsizetype EntryBytes = TextSlotCount * 4 + 3 * 8 + 4 + 1;

// ---------------------------------------------------------------------------
// Entries

TEntryValues TEntryValues::FromRow(const TGridRow& row) {
    // AddedText stays null unless the row has a kept date text. In that case it becomes at least
    // empty, so it is still written as present.
    TEntryValues e;
    for (int s = 0; s < TextSlotCount; ++s)
        e.Texts[std::size_t(s)] = row.Text(s).toString();
    e.CurrentPosition = row.CurrentPosition;
    e.Progress = row.Progress;
    e.Added = row.Added;
    if (row.AddedText) {
        e.AddedText = row.KeptDateText().toString();
        if (e.AddedText.isNull())
            e.AddedText = QStringLiteral(""); // kept, though empty
    }
    e.Type = row.Type;
    return e;
}

void TEntryValues::ToRow(TGridRow& row, TRowArena& arena) const {
    // The texts are stored through the arena. The added date comes from the number alone when
    // there is no text, otherwise from the text together with the number.
    for (int s = 0; s < TextSlotCount; ++s)
        row.SetText(s, Texts[std::size_t(s)], arena);
    row.CurrentPosition = CurrentPosition;
    row.Progress = Progress;
    if (AddedText.isNull())
        row.SetAdded(Added);
    else
        row.SetAddedFromText(AddedText, Added, false, arena);
    row.Type = Type;
}

bool TEntryValues::operator==(const TEntryValues& o) const {
    // Bits, not values: a NaN position is the same position as itself.
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // QString == treats null and empty as equal, so null-ness is compared on its own.
    return Texts == o.Texts && same(CurrentPosition, o.CurrentPosition) &&
           same(Progress, o.Progress) && same(Added, o.Added) && Type == o.Type &&
           AddedText.isNull() == o.AddedText.isNull() && AddedText == o.AddedText;
}

namespace {
// Only the text slots are compared; the numbers of a row may differ from the saved ones.
bool SameTexts(const TGridRow& row, const TEntryValues& e) {
    for (int s = 0; s < TextSlotCount; ++s)
        if (row.Text(s) != e.Texts[std::size_t(s)])
            return false;
    return true;
}

[[noreturn]] void Mismatch(const char* what) {
    throw EChangeMismatch(what);
}

// Rows inserted so that the first stands at `at`.
void InsertRows(TRowStore& rows, int at, const std::vector<TEntryValues>& entries) {
    const int count = rows.RowCount();
    if (at < 0 || at > count)
        Mismatch("A row is inserted past the end of the table");
    const int n = int(entries.size());
    // New rows are appended first and then moved into place with a single permutation. In that
    // permutation, order[p] names the row that ends up at position p.
    rows.Append(n);
    for (int i = 0; i < n; ++i)
        entries[std::size_t(i)].ToRow(rows.Row(count + i), rows.Arena());
    if (at == count)
        return; // appended: nothing moves
    // With count 3, at 1 and n 2, the order is [0, 3, 4, 1, 2], which puts the new rows 3 and 4 at
    // positions 1 and 2.
    std::vector<int> order(std::size_t(count + n));
    for (int i = 0; i < at; ++i)
        order[std::size_t(i)] = i;
    for (int i = 0; i < n; ++i)
        order[std::size_t(at + i)] = count + i;
    for (int i = at; i < count; ++i)
        order[std::size_t(i + n)] = i;
    rows.Permute(order);
}

// The order must be a permutation of 0..count-1: the right size, every index in range, and none
// repeated. For example, [1, 1, 0] fails at the second 1.
void CheckOrder(const std::vector<int>& order, int count) {
    if (int(order.size()) != count)
        Mismatch("An order of rows for another number of rows");
    std::vector<char> seen(order.size(), 0);
    for (int i : order) {
        if (i < 0 || i >= count || seen[std::size_t(i)])
            Mismatch("An order of rows that is no order");
        seen[std::size_t(i)] = 1;
    }
}

// Takes copies and sorts them, so the same ids in any order count as equal.
bool SameSet(std::vector<std::int32_t> a, std::vector<std::int32_t> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}
} // namespace

// ---------------------------------------------------------------------------
// Encoding

QByteArray TChange::Encode() const {
    TChangeWriter w;
    w.U8(quint8(Kind()));
    EncodeBody(w);
    return std::move(w.Bytes);
}

// Reads the kind, then the fields in the order EncodeBody wrote them. An unknown kind, a bad
// count, an over-read or any leftover byte throws, so a change that is returned used the whole
// input.
std::unique_ptr<TChange> TChange::Decode(const QByteArray& bytes) {
    TChangeReader r(bytes);
    const auto kind = TChangeKind(r.U8());
    std::unique_ptr<TChange> change;
    switch (kind) {
    case TChangeKind::NodeCreated:
    case TChangeKind::NodeDeleted: {
        const qint32 id = r.I32();
        const quint8 type = r.U8();
        const qint32 parent = r.I32();
        const qint32 index = r.I32();
        QString caption = r.Text();
        // The type is checked only after every field has been read; anything above ntCollection is
        // damage.
        if (type > ntCollection)
            TChangeReader::Bad();
        if (kind == TChangeKind::NodeCreated)
            change = std::make_unique<TNodeCreated>(id, TNodeType(type), parent, index,
                                                    std::move(caption));
        else
            change = std::make_unique<TNodeDeleted>(id, TNodeType(type), parent, index,
                                                    std::move(caption));
        break;
    }
    case TChangeKind::NodeRenamed: {
        const qint32 id = r.I32();
        QString before = r.Text();
        QString after = r.Text();
        change = std::make_unique<TNodeRenamed>(id, std::move(before), std::move(after));
        break;
    }
    case TChangeKind::ChildrenOrdered: {
        const qint32 parent = r.I32();
        std::vector<int> before = r.Ints();
        std::vector<int> after = r.Ints();
        change = std::make_unique<TChildrenOrdered>(
            parent, std::vector<std::int32_t>(before.begin(), before.end()),
            std::vector<std::int32_t>(after.begin(), after.end()));
        break;
    }
    case TChangeKind::RowsInserted: {
        const qint32 table = r.I32();
        const qint32 first = r.I32();
        // Each entry takes at least EntryBytes, which bounds the count.
        std::vector<TEntryValues> rows(std::size_t(r.Count(EntryBytes)));
        for (TEntryValues& e : rows)
            e = r.Entry();
        change = std::make_unique<TRowsInserted>(table, first, std::move(rows));
        break;
    }
    case TChangeKind::RowsDeleted: {
        const qint32 table = r.I32();
        std::vector<int> indices = r.Ints();
        // No count is stored for these entries; there is one entry per index, in the order
        // TRowsDeleted::EncodeBody writes them.
        std::vector<TEntryValues> rows(indices.size());
        for (TEntryValues& e : rows)
            e = r.Entry();
        change = std::make_unique<TRowsDeleted>(table, std::move(indices), std::move(rows));
        break;
    }
    case TChangeKind::RowsChanged: {
        const qint32 table = r.I32();
        QString what = r.Text();
        // Each item is a row index plus two entries.
        std::vector<TRowsChanged::TItem> items(std::size_t(r.Count(4 + 2 * EntryBytes)));
        for (TRowsChanged::TItem& item : items) {
            item.Row = r.I32();
            item.Before = r.Entry();
            item.After = r.Entry();
        }
        change = std::make_unique<TRowsChanged>(table, std::move(what), std::move(items));
        break;
    }
    case TChangeKind::RowsOrdered: {
        const qint32 table = r.I32();
        change = std::make_unique<TRowsOrdered>(table, r.Ints());
        break;
    }
    case TChangeKind::TableTouched:
        change = std::make_unique<TTableTouched>(r.I32());
        break;
    case TChangeKind::PlaybackPosition: {
        const qint32 table = r.I32();
        const qint32 row = r.I32();
        const double position = r.F64();
        const qint32 percentage = r.I32();
        change = std::make_unique<TPlaybackPosition>(table, row, position, percentage);
        break;
    }
    case TChangeKind::TableShown: {
        // Read into a variable first because the order in which function arguments are evaluated
        // is unspecified, and From must be read before To.
        const qint32 from = r.I32();
        change = std::make_unique<TTableShown>(from, r.I32());
        break;
    }
    case TChangeKind::Reverted: {
        // The inner change is the whole rest, including its own kind byte, and its own Decode
        // checks its end.
        TChangePtr inner = Decode(r.Rest());
        // An undo takes back an edit, never a mark, a switch or another undo.
        if (!inner->Undoable() || inner->Kind() == TChangeKind::Reverted)
            TChangeReader::Bad();
        change = std::make_unique<TChangeReverted>(std::move(inner));
        break;
    }
    default:
        TChangeReader::Bad();
    }
    if (!r.AtEnd())
        TChangeReader::Bad();
    return change;
}

// This is the same layout as TNodeDeleted, so Decode reads both with one case.
void TNodeCreated::EncodeBody(TChangeWriter& w) const {
    w.I32(ID);
    w.U8(Type);
    w.I32(ParentID);
    w.I32(Index);
    w.Text(Caption);
}
void TNodeDeleted::EncodeBody(TChangeWriter& w) const {
    w.I32(ID);
    w.U8(Type);
    w.I32(ParentID);
    w.I32(Index);
    w.Text(Caption);
}
void TNodeRenamed::EncodeBody(TChangeWriter& w) const {
    w.I32(ID);
    w.Text(OldCaption);
    w.Text(NewCaption);
}
void TChildrenOrdered::EncodeBody(TChangeWriter& w) const {
    w.I32(ParentID);
    // The ids are copied into int vectors because Ints takes std::vector<int>.
    w.Ints(std::vector<int>(Before.begin(), Before.end()));
    w.Ints(std::vector<int>(After.begin(), After.end()));
}
void TRowsInserted::EncodeBody(TChangeWriter& w) const {
    w.I32(Table);
    w.I32(First);
    // Written as a bare I32 rather than through Ints; Decode reads it back with Count(EntryBytes).
    w.I32(qint32(Rows.size()));
    for (const TEntryValues& e : Rows)
        w.Entry(e);
}
void TRowsDeleted::EncodeBody(TChangeWriter& w) const {
    w.I32(Table);
    // No count goes before the entries, so Rows must be as long as Indices for the bytes to
    // decode.
    w.Ints(Indices);
    for (const TEntryValues& e : Rows)
        w.Entry(e);
}
void TRowsChanged::EncodeBody(TChangeWriter& w) const {
    w.I32(Table);
    w.Text(What);
    w.I32(qint32(Items.size()));
    for (const TItem& item : Items) {
        w.I32(item.Row);
        w.Entry(item.Before);
        w.Entry(item.After);
    }
}
void TRowsOrdered::EncodeBody(TChangeWriter& w) const {
    w.I32(Table);
    w.Ints(Order);
}
void TTableTouched::EncodeBody(TChangeWriter& w) const {
    w.I32(Table);
}
void TPlaybackPosition::EncodeBody(TChangeWriter& w) const {
    w.I32(Table);
    w.I32(Row);
    w.F64(Position);
    w.I32(Percentage);
}
void TTableShown::EncodeBody(TChangeWriter& w) const {
    w.I32(From);
    w.I32(To);
}
void TChangeReverted::EncodeBody(TChangeWriter& w) const {
    // The whole encoding is written, kind byte included, which is what Decode's Rest expects.
    w.Bytes.append(Change->Encode());
}

std::int32_t TChangeReverted::RemovedCollection() const {
    // Only an undone creation is asked for its collection; every other kind gives -1.
    if (Change->Kind() == TChangeKind::NodeCreated)
        return static_cast<const TNodeCreated&>(*Change).CreatedCollection();
    return -1;
}

// ---------------------------------------------------------------------------
// Descriptions

QString TNodeCreated::Description() const {
    // ntCollection, and any other value, reaches the shared return after the switch.
    switch (Type) {
    case ntCategory:
        return QStringLiteral("New Category");
    case ntSubCategory:
        return QStringLiteral("New Sub Category");
    case ntCollection:
        break;
    }
    return QStringLiteral("New Collection");
}
QString TNodeRenamed::Description() const {
    return QStringLiteral("Rename");
}
QString TNodeDeleted::Description() const {
    return QStringLiteral("Delete");
}
QString TChildrenOrdered::Description() const {
    return QStringLiteral("Sort");
}
QString TRowsInserted::Description() const {
    return QStringLiteral("Import");
}
QString TRowsDeleted::Description() const {
    return QStringLiteral("Delete Rows");
}
QString TRowsOrdered::Description() const {
    return QStringLiteral("Sort");
}
QString TTableTouched::Description() const {
    return QStringLiteral("Play");
}
QString TPlaybackPosition::Description() const {
    return QStringLiteral("Play");
}
QString TTableShown::Description() const {
    return QStringLiteral("Show Collection");
}

// ---------------------------------------------------------------------------
// The tree

void TNodeCreated::Apply(ITreeTarget& t) const {
    // The ID must be new; a ParentID of -1 skips the parent lookup.
    if (t.HasNode(ID) || (ParentID != -1 && !t.HasNode(ParentID)))
        Mismatch("A node is created where the tree does not fit");
    t.InsertNode(ParentID, Index, ID, Type, Caption);
}
void TNodeCreated::Revert(ITreeTarget& t) const {
    // Only a childless node can be taken back, so undoing a creation never drops the nodes later
    // created under it.
    if (!t.HasNode(ID) || !t.Children(ID).empty())
        Mismatch("A new node is taken back where the tree does not fit");
    t.RemoveNode(ID);
}
void TNodeRenamed::Apply(ITreeTarget& t) const {
    if (!t.HasNode(ID))
        Mismatch("A node that is not there is renamed");
    t.SetCaption(ID, NewCaption);
}
void TNodeRenamed::Revert(ITreeTarget& t) const {
    if (!t.HasNode(ID))
        Mismatch("A node that is not there is renamed");
    t.SetCaption(ID, OldCaption);
}
void TNodeDeleted::Apply(ITreeTarget& t) const {
    // This is the same rule as reverting a creation, since deleting and creating mirror each
    // other.
    if (!t.HasNode(ID) || !t.Children(ID).empty())
        Mismatch("A node is deleted where the tree does not fit");
    t.RemoveNode(ID);
}
void TNodeDeleted::Revert(ITreeTarget& t) const {
    if (t.HasNode(ID) || (ParentID != -1 && !t.HasNode(ParentID)))
        Mismatch("A deleted node is put back where the tree does not fit");
    t.InsertNode(ParentID, Index, ID, Type, Caption);
}
void TChildrenOrdered::Apply(ITreeTarget& t) const {
    // After must hold exactly the current children, in any order, before it replaces their order.
    if ((ParentID != -1 && !t.HasNode(ParentID)) || !SameSet(t.Children(ParentID), After))
        Mismatch("Nodes are put in order where the tree does not fit");
    t.SetChildOrder(ParentID, After);
}
void TChildrenOrdered::Revert(ITreeTarget& t) const {
    if ((ParentID != -1 && !t.HasNode(ParentID)) || !SameSet(t.Children(ParentID), Before))
        Mismatch("Nodes are put in order where the tree does not fit");
    t.SetChildOrder(ParentID, Before);
}

// ---------------------------------------------------------------------------
// Rows

void TRowsInserted::Apply(TRowStore& rows) const {
    InsertRows(rows, First, Rows);
}
void TRowsInserted::Revert(TRowStore& rows) const {
    const int n = int(Rows.size());
    // The rows from First to First + n - 1 must all exist.
    if (First < 0 || First + n > rows.RowCount())
        Mismatch("Rows taken back that are not there");
    // Removing from the last row down means no row is shifted before its turn comes.
    for (int i = n - 1; i >= 0; --i)
        rows.Delete(First + i);
}

void TRowsDeleted::Apply(TRowStore& rows) const {
    if (Indices.size() != Rows.size())
        Mismatch("A deletion of rows without their values");
    for (std::size_t k = 0; k < Indices.size(); ++k) {
        const int i = Indices[k];
        // The indices must ascend strictly and lie within the table, and each row's texts must
        // match the saved ones.
        if (i < 0 || i >= rows.RowCount() || (k > 0 && i <= Indices[k - 1]) ||
            !SameTexts(rows.Row(i), Rows[k]))
            Mismatch("A deleted row is not the row of the table");
    }
    // Deleting the highest index first keeps the lower ones valid: for [1, 4], row 4 goes, then
    // row 1.
    for (std::size_t k = Indices.size(); k-- > 0;)
        rows.Delete(Indices[k]);
}
void TRowsDeleted::Revert(TRowStore& rows) const {
    const int count = rows.RowCount();
    const int n = int(Indices.size());
    if (Rows.size() != Indices.size())
        Mismatch("A deletion of rows without their values");
    // Each index must ascend and be less than count + n, since the table grows by n.
    for (int k = 0; k < n; ++k)
        if (Indices[std::size_t(k)] < 0 || Indices[std::size_t(k)] >= count + n ||
            (k > 0 && Indices[std::size_t(k)] <= Indices[std::size_t(k - 1)]))
            Mismatch("A deleted row is put back past the end of the table");
    // Appended, then every row put in its place in one pass: each index is
    // where the row stood, and stands again.
    rows.Append(n);
    for (int k = 0; k < n; ++k)
        Rows[std::size_t(k)].ToRow(rows.Row(count + k), rows.Arena());
    std::vector<int> order(std::size_t(count + n));
    int kept = 0;
    int back = 0;
    // With count 3 and Indices [0, 2], the appended rows are 3 and 4. The order becomes [3, 0, 4,
    // 1, 2], so they stand again at 0 and 2.
    for (int at = 0; at < count + n; ++at)
        order[std::size_t(at)] =
            back < n && Indices[std::size_t(back)] == at ? count + back++ : kept++;
    rows.Permute(order);
}

void TRowsChanged::Apply(TRowStore& rows) const {
    // Every row is checked before any is written, so a bad index leaves the table untouched. If
    // the same row appears twice, the later item wins.
    for (const TItem& item : Items)
        if (item.Row < 0 || item.Row >= rows.RowCount())
            Mismatch("A changed row is not in the table");
    for (const TItem& item : Items)
        item.After.ToRow(rows.Row(item.Row), rows.Arena());
}
void TRowsChanged::Revert(TRowStore& rows) const {
    for (const TItem& item : Items)
        if (item.Row < 0 || item.Row >= rows.RowCount())
            Mismatch("A changed row is not in the table");
    // Going in reverse lets the first item's Before win when a row appears twice, which restores
    // the earliest state.
    for (auto it = Items.rbegin(); it != Items.rend(); ++it)
        it->Before.ToRow(rows.Row(it->Row), rows.Arena());
}

void TRowsOrdered::Apply(TRowStore& rows) const {
    CheckOrder(Order, rows.RowCount());
    rows.Permute(Order);
}
void TRowsOrdered::Revert(TRowStore& rows) const {
    CheckOrder(Order, rows.RowCount());
    // The inverse of [2, 0, 1] is [1, 2, 0]; permuting with it undoes the order.
    std::vector<int> inverse(Order.size());
    for (std::size_t i = 0; i < Order.size(); ++i)
        inverse[std::size_t(Order[i])] = int(i);
    rows.Permute(inverse);
}

void TPlaybackPosition::Apply(TRowStore& rows) const {
    if (Row < 0 || Row >= rows.RowCount())
        Mismatch("A position for a row that is not in the table");
    TGridRow& row = rows.Row(Row);
    row.CurrentPosition = Position;
    // The integer percentage is stored as the row's Progress.
    row.Progress = Percentage;
}

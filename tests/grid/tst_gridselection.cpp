// The grid's selection on a row store of eight rows, without a window: each
// case is a list of gestures and the rows selected, the focused row and the
// anchor afterwards.

#include "common/TestMain.h"

#include "ui/grid/uGridRows.h"
#include "ui/grid/uGridSelection.h"

namespace {
// Asks the selection about each index below the caller's count and collects those selected in
// ascending order, so the result can be compared with the expected lists directly.
QList<int> SelectedRows(const TGridSelection& selection, int count) {
    QList<int> out;
    for (int i = 0; i < count; ++i)
        if (selection.Selected(i))
            out << i;
    return out;
}

// One gesture: "click 2", "ctrl 5", "shift 3", "ctrlshift 7" (mouse clicks),
// "key 4", "shiftkey 6", "ctrlkey 2", "ctrlshiftkey 1" (the focus moved by a
// key), "drag 5", "dbl 3", "found 1", "toggle", "all".
void Apply(TGridSelection& s, const QString& gesture) {
    // One-word gestures such as "toggle" and "all" give a single word, so row falls back to -1 and
    // is passed to nothing that uses it.
    const QStringList words = gesture.split(u' ');
    const QString& g = words[0];
    const int row = words.size() > 1 ? words[1].toInt() : -1;
    // Key gestures are told apart by suffix and their modifiers by substring, so "ctrlshiftkey"
    // passes both flags true and plain "key" passes neither.
    if (g.endsWith(QLatin1String("key")))
        s.MoveFocus(row, g.contains(QLatin1String("ctrl")), g.contains(QLatin1String("shift")));
    else if (g == QLatin1String("click"))
        s.Click(row, false, false);
    else if (g == QLatin1String("ctrl"))
        s.Click(row, true, false);
    else if (g == QLatin1String("shift"))
        s.Click(row, false, true);
    else if (g == QLatin1String("ctrlshift"))
        s.Click(row, true, true);
    else if (g == QLatin1String("drag"))
        s.DragTo(row);
    else if (g == QLatin1String("dbl"))
        s.DoubleClick(row);
    else if (g == QLatin1String("found"))
        s.SelectFound(row);
    else if (g == QLatin1String("toggle"))
        s.ToggleFocused();
    else if (g == QLatin1String("all"))
        s.SelectAll();
    else
        QFAIL(qPrintable(QStringLiteral("unknown gesture ") + gesture));
}
} // namespace

class TestGridSelection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row of the table is a list of gestures applied in order, then the selected rows, the
    // focused row and the anchor expected afterwards, with -1 meaning none.
    void gestures_data() {
        QTest::addColumn<QStringList>("gestures");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("focused");
        QTest::addColumn<int>("anchor");
        using L = QList<int>;
        QTest::newRow("nothing yet") << QStringList{} << L{} << -1 << -1;
        QTest::newRow("click") << QStringList{"click 2"} << L{2} << 2 << 2;
        QTest::newRow("click clears the rest")
            << QStringList{"click 2", "ctrl 5", "click 1"} << L{1} << 1 << 1;
        QTest::newRow("ctrl adds and moves the anchor")
            << QStringList{"click 2", "ctrl 5"} << L{2, 5} << 5 << 5;
        QTest::newRow("ctrl toggles off")
            << QStringList{"click 2", "ctrl 5", "ctrl 2"} << L{5} << 2 << 2;
        // Trace: click 2 sets the anchor to 2, ctrl 5 adds 5 and moves the anchor to 5, and shift
        // 3 replaces the selection with 3..5, so 2 is dropped while the anchor stays 5.
        QTest::newRow("shift: the range from the anchor, nothing else")
            << QStringList{"click 2", "ctrl 5", "shift 3"} << L{3, 4, 5} << 3 << 5;
        QTest::newRow("shift upwards then downwards keeps the anchor")
            << QStringList{"click 4", "shift 1", "shift 6"} << L{4, 5, 6} << 6 << 4;
        // Unlike plain shift, ctrlshift 4 adds the range 4..6 from anchor 6 and keeps 0 selected.
        QTest::newRow("ctrl+shift keeps the rows outside the range")
            << QStringList{"click 0", "ctrl 6", "ctrlshift 4"} << L{0, 4, 5, 6} << 4 << 6;
        QTest::newRow("shift without an anchor acts as a click")
            << QStringList{"shift 3"} << L{3} << 3 << 3;
        QTest::newRow("arrow key") << QStringList{"click 3", "key 4"} << L{4} << 4 << 4;
        QTest::newRow("shift+arrow")
            << QStringList{"click 3", "key 4", "shiftkey 5", "shiftkey 6"} << L{4, 5, 6} << 6 << 4;
        // The first key sets the anchor at 4 without any click; each shift key then recomputes the
        // range from that anchor, so 4..6 becomes 3..4 rather than growing.
        QTest::newRow("shift+arrow back past the anchor")
            << QStringList{"key 4", "shiftkey 6", "shiftkey 3"} << L{3, 4} << 3 << 4;
        QTest::newRow("ctrl+arrow moves the focus only")
            << QStringList{"click 3", "ctrlkey 6"} << L{3} << 6 << 3;
        QTest::newRow("ctrl+shift+arrow adds a range")
            << QStringList{"click 1", "ctrl 5", "ctrlshiftkey 7"} << L{1, 5, 6, 7} << 7 << 5;
        QTest::newRow("shift+arrow without an anchor")
            << QStringList{"shiftkey 2"} << L{2} << 2 << 2;
        QTest::newRow("ctrl+shift+arrow without an anchor")
            << QStringList{"ctrlshiftkey 2"} << L{2} << 2 << 2;
        QTest::newRow("drag from a click")
            << QStringList{"click 2", "drag 4"} << L{2, 3, 4} << 4 << 2;
        // Click 2 drops 7; drag 5 selects 2..5, and dragging back to 3 unselects 4 and 5, leaving
        // the range from anchor 2 to the drag row.
        QTest::newRow("drag back clears what it left")
            << QStringList{"click 2", "ctrl 7", "click 2", "drag 5", "drag 3"} << L{2, 3} << 3 << 2;
        QTest::newRow("drag without an anchor does nothing")
            << QStringList{"drag 4"} << L{} << -1 << -1;
        // Ctrl+key moves only the focus to 4 and leaves the anchor at 1; the toggle then selects 4
        // and moves the anchor to the toggled row.
        QTest::newRow("ctrl+space toggles the focused row")
            << QStringList{"click 1", "ctrlkey 4", "toggle"} << L{1, 4} << 4 << 4;
        QTest::newRow("ctrl+space again toggles off")
            << QStringList{"click 1", "toggle"} << L{} << 1 << 1;
        QTest::newRow("ctrl+space with no focus") << QStringList{"toggle"} << L{} << -1 << -1;
        QTest::newRow("ctrl+a keeps focus and anchor")
            << QStringList{"click 3", "all"} << L{0, 1, 2, 3, 4, 5, 6, 7} << 3 << 3;
        QTest::newRow("double-click on another row selects it alone")
            << QStringList{"click 1", "ctrl 3", "dbl 5"} << L{5} << 5 << 5;
        QTest::newRow("double-click on the focused row keeps the selection")
            << QStringList{"click 1", "ctrl 3", "dbl 3"} << L{1, 3} << 3 << 3;
        QTest::newRow("a found row is the only one")
            << QStringList{"click 1", "ctrl 3", "found 6"} << L{6} << 6 << 6;
        QTest::newRow("a found row after ctrl+a")
            << QStringList{"all", "found 2"} << L{2} << 2 << 2;
        // Click 5 and shift 1 select 1..5, and the toggle adds 7; a found row still ends with only
        // row 0 selected, and the focus and anchor on it.
        QTest::newRow("a found row after a range and a toggle")
            << QStringList{"click 5", "shift 1", "ctrlkey 7", "toggle", "found 0"} << L{0} << 0
            << 0;
        QTest::newRow("found, found again")
            << QStringList{"found 6", "found 2", "ctrl 7", "found 4"} << L{4} << 4 << 4;
    }
    // A new store and selection are built for each data row, so no state carries over from one
    // case to the next.
    void gestures() {
        QFETCH(QStringList, gestures);
        QFETCH(QList<int>, selected);
        QFETCH(int, focused);
        QFETCH(int, anchor);
        TRowStore rows;
        // Eight rows make every index from 0 to 7 in the table valid, and "all" selects exactly
        // these.
        rows.Append(8);
        TGridSelection selection(rows);
        for (const QString& g : gestures)
            Apply(selection, g);
        QCOMPARE(SelectedRows(selection, rows.RowCount()), selected);
        QCOMPARE(selection.Focused(), focused);
        QCOMPARE(selection.Anchor(), anchor);
    }

    // Each change to the store is followed by the matching notification to the selection, in the
    // same order; the selection does not learn of the change otherwise.
    void followsTheRows() {
        // The flags move with their rows; the focus and the anchor are row
        // indexes and are moved with them.
        TRowStore rows;
        rows.Append(5);
        TGridSelection selection(rows);
        selection.Click(1, false, false);
        selection.Click(3, true, false); // focus and anchor 3; rows 1 and 3 selected
        const std::vector<int> order = {4, 3, 2, 1, 0};
        // The order lists the old row for each new position, so old row 3 moves to 1 and old row 1
        // to 3: the flags stay {1, 3}, while the focus and anchor go from 3 to 1.
        rows.Permute(order);
        selection.Permuted(order);
        QCOMPARE(SelectedRows(selection, 5), QList<int>({1, 3}));
        QCOMPARE(selection.Focused(), 1);
        QCOMPARE(selection.Anchor(), 1);
        rows.Reverse();
        // Reversing five rows maps index i to 4 - i, so the focus and anchor go from 1 to 3.
        selection.Reversed();
        QCOMPARE(selection.Focused(), 3);
        QCOMPARE(selection.Anchor(), 3);

        // Deleting rows: the focus stays unless it is past the last row.
        rows.Delete(0);
        // Four rows remain, so focus 3 is still the last valid row and is kept; the flags {1, 3}
        // shift down to {0, 2}.
        selection.RowRemoved();
        QCOMPARE(selection.Focused(), 3);
        rows.Delete(3);
        // Three rows remain, so focus 3 is past the end and is clamped to the last row, 2.
        selection.RowRemoved();
        QCOMPARE(selection.Focused(), 2);
        QCOMPARE(SelectedRows(selection, rows.RowCount()), QList<int>({0, 2}));
        // A row appended in a deleted row's place, then a search: the found
        // row alone is selected, whichever rows were moved or reused.
        rows.Append(1);
        // Row 3 is the row just appended; SelectFound must clear its flag as well as the older
        // ones.
        selection.SetSelected(3, true);
        selection.SelectFound(1);
        QCOMPARE(SelectedRows(selection, rows.RowCount()), QList<int>({1}));
        rows.Clear();
        // After Cleared, the focus and anchor are -1 and row 0 reports unselected, even though the
        // store holds no rows.
        selection.Cleared();
        QCOMPARE(selection.Focused(), -1);
        QCOMPARE(selection.Anchor(), -1);
        QVERIFY(!selection.Selected(0));
    }
};

SORTELLE_TEST_MAIN(TestGridSelection)
#include "tst_gridselection.moc"

// The grid's filter: which rows it shows, that hidden rows stay rows (written,
// sorted, searched on request) and are never selected, how the keys, the
// mouse and the model follow the rows shown, and that narrowing from the rows
// shown always gives what a test of every row gives.

#include "common/TestMain.h"

#include "GridTestUtil.h"
#include "ui/grid/uGridFilter.h"

#include <QRandomGenerator>
#include <QSignalSpy>

namespace {
using grid_test::AddTextRow;

// A row with a path, a name and an extension.
int AddEntry(TItemGrid& grid, const QString& path, const QString& name, const QString& ext) {
    return AddTextRow(
        grid, {path, QStringLiteral("0"), name, QStringLiteral("9"), QStringLiteral("0"), ext});
}

// The rule, written plainly: every word in the name, extension or path, ignoring case.
bool Wanted(const TItemGrid& grid, int row, const QString& filter) {
    const QStringList words =
        filter.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QString path = grid.Cells(colPathIndex, row).toLower();
    const QString fileName = path.mid(path.lastIndexOf(u'/') + 1);
    for (const QString& w : words) {
        if (w.contains(u'/')) {
            if (!path.contains(w))
                return false;
        } else if (!grid.Cells(colNameIndex, row).toLower().contains(w) &&
                   !grid.Cells(colExtensionIndex, row).toLower().contains(w) &&
                   !fileName.contains(w)) {
            return false;
        }
    }
    return true;
}

// The rows of the store as the view sees them, by name, in view order.
QStringList ViewNames(const TItemGrid& grid) {
    QStringList names;
    const QAbstractItemModel* m = grid.model();
    for (int r = 0; r < m->rowCount(); ++r)
        names << m->index(r, colNameIndex).data().toString();
    return names;
}

QList<int> SelectedRows(const TItemGrid& grid) {
    QList<int> rows;
    for (int i = 0; i < grid.RowCount(); ++i)
        if (grid.RowSelected(i))
            rows << i;
    return rows;
}

// Six songs; "rock" is in the paths of rows 0, 2 and 4.
void AddSongs(TItemGrid& grid) {
    AddEntry(grid, QStringLiteral("/m/Rock/Anthem.mp3"), QStringLiteral("Anthem"),
             QStringLiteral("mp3"));
    AddEntry(grid, QStringLiteral("/m/Jazz/Blue.flac"), QStringLiteral("Blue"),
             QStringLiteral("flac"));
    AddEntry(grid, QStringLiteral("/m/Rock/Cliffs.mp3"), QStringLiteral("Cliffs"),
             QStringLiteral("mp3"));
    AddEntry(grid, QStringLiteral("/m/Jazz/Dusk.mp3"), QStringLiteral("Dusk"),
             QStringLiteral("mp3"));
    AddEntry(grid, QStringLiteral("/m/Rock/Echo.ogg"), QStringLiteral("Echo"),
             QStringLiteral("ogg"));
    AddEntry(grid, QStringLiteral("/m/Jazz/Fade.mp3"), QStringLiteral("Fade"),
             QStringLiteral("mp3"));
}
} // namespace

class TestGridFilter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The containment the filter is built on, against Qt's, on random texts of
    // a small alphabet (many near misses) and every length around the
    // eight-unit steps it takes.
    void containmentAgreesWithQt() {
        QRandomGenerator rng(7);
        const QString alphabet = QStringLiteral("abcab\u00e9");
        auto random = [&](int length) {
            QString s;
            for (int i = 0; i < length; ++i)
                s += alphabet.at(rng.bounded(alphabet.size()));
            return s;
        };
        for (int i = 0; i < 20000; ++i) {
            const QString haystack = random(rng.bounded(40));
            const QString needle = random(1 + rng.bounded(12));
            QCOMPARE(ContainsUnits(haystack, needle), haystack.contains(needle));
        }
        // Found at the very end, past the last full step.
        const QString tail = QString(37, u'x') + QStringLiteral("needle");
        QVERIFY(ContainsUnits(tail, QStringLiteral("needle")));
        QVERIFY(!ContainsUnits(tail, QStringLiteral("needles")));
        QVERIFY(ContainsUnits(tail, QString()));
    }

    void rowsShown_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("shown");
        const QString p = QStringLiteral("/Music/Rock/Song One.MP3");
        const QString n = QStringLiteral("Song One");
        const QString e = QStringLiteral("MP3");
        QTest::newRow("a folder's name is no word of the entry") << p << n << e << "rock" << false;
        QTest::newRow("a word with /: in the path, any case") << p << n << e << "rOCK/" << true;
        QTest::newRow("/ before it") << p << n << e << "/rock" << true;
        QTest::newRow("across folders and name") << p << n << e << "rock/song" << true;
        QTest::newRow("two words, both needed") << p << n << e << "song jazz" << false;
        QTest::newRow("two words in any order") << p << n << e << "mp3 rock/" << true;
        QTest::newRow("words split by tabs and spaces") << p << n << e << " one\t  song " << true;
        QTest::newRow("name.extension typed whole") << p << n << e << "one.mp3" << true;
        QTest::newRow("a digit of a folder only") << "/TV/Season 1/Pilot.mkv"
                                                  << "Pilot"
                                                  << "mkv"
                                                  << "1" << false;
        QTest::newRow("a word inside a word with /: still looked for") << "/TV/Season 1/Pilot.mkv"
                                                                       << "Pilot"
                                                                       << "mkv"
                                                                       << "season 1/ 1" << false;
        QTest::newRow("a digit of the name") << "/TV/Season 1/Episode 1.mkv"
                                             << "Episode 1"
                                             << "mkv"
                                             << "1" << true;
        QTest::newRow("no such word") << p << n << e << "live" << false;
        QTest::newRow("an empty filter shows every row") << p << n << e << "" << true;
        QTest::newRow("white space alone shows every row") << p << n << e << " \t " << true;
        QTest::newRow("a word only in a renamed name") << "/v/clip0001.mp4"
                                                       << "Summer Holiday"
                                                       << "mp4"
                                                       << "holiday" << true;
        QTest::newRow("only in the extension (the path has none)") << "/v/noext"
                                                                   << "noext"
                                                                   << "FLAC"
                                                                   << "flac" << true;
        QTest::newRow("name and extension are not one text") << "/v/clip.mp4"
                                                             << "Summer"
                                                             << "mp4"
                                                             << "summer.mp4" << false;
        QTest::newRow("beyond ASCII, ignoring case") << "/Musik/\u00DCber Alles.ogg"
                                                     << "\u00DCber Alles"
                                                     << "ogg"
                                                     << "\u00FCBER" << true;
        QTest::newRow("an empty row matches no word") << ""
                                                      << ""
                                                      << ""
                                                      << "a" << false;
    }
    void rowsShown() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QFETCH(QString, filter);
        QFETCH(bool, shown);
        TItemGrid grid;
        AddEntry(grid, QStringLiteral("/other/entry.txt"), QStringLiteral("entry"),
                 QStringLiteral("txt"));
        AddEntry(grid, path, name, ext);
        grid.SetFilterText(filter);
        QCOMPARE(!grid.RowHidden(1), shown);
        QCOMPARE(grid.ShownRowCount(), int(shown) + int(Wanted(grid, 0, filter)));
        QCOMPARE(grid.model()->rowCount(), grid.ShownRowCount());
        QCOMPARE(grid.RowCount(), 2);
    }

    // Typing on narrows from the rows shown, erasing tests every row again;
    // rows are added, renamed, deleted and sorted in between. After every
    // step the rows shown are exactly the rows the rule wants, in the grid's
    // order, and none of the others is selected.
    void narrowingAndEditingStayExact() {
        QRandomGenerator rng(2024);
        const QString letters = QStringLiteral("abcd/"); // "/": words looked for in the path
        auto word = [&] {
            QString w;
            for (int i = 0, n = 1 + rng.bounded(5); i < n; ++i)
                w += letters.at(rng.bounded(letters.size()));
            return w;
        };
        TItemGrid grid;
        for (int i = 0; i < 300; ++i)
            AddEntry(grid, QStringLiteral("/%1/%2.%3").arg(word(), word(), word()), word(), word());
        QString filter;
        for (int step = 0; step < 600; ++step) {
            const int what = rng.bounded(12);
            if (what < 5) {
                filter += letters.at(rng.bounded(letters.size())); // typing on
            } else if (what == 5) {
                filter += u' ';
            } else if (what == 6 && !filter.isEmpty()) {
                filter.chop(1); // erasing
            } else if (what == 7) {
                grid.SetCells(colNameIndex, rng.bounded(grid.RowCount()), word());
            } else if (what == 8) {
                AddEntry(grid, QStringLiteral("/%1/%2").arg(word(), word()), word(), word());
            } else if (what == 9 && grid.RowCount() > 1) {
                grid.DeleteRow(rng.bounded(grid.RowCount()));
            } else if (what == 10) {
                grid.ClickHeader(rng.bounded(2) ? colNameIndex : colPathIndex);
            } else {
                grid.SetRowSelected(rng.bounded(grid.RowCount()), true);
                if (rng.bounded(4) == 0)
                    filter.clear();
            }
            grid.SetFilterText(filter);
            QStringList expected;
            for (int row = 0; row < grid.RowCount(); ++row) {
                const bool wanted = Wanted(grid, row, filter);
                QCOMPARE(!grid.RowHidden(row), wanted);
                if (wanted)
                    expected << grid.Cells(colNameIndex, row);
                else
                    QVERIFY(!grid.RowSelected(row));
            }
            QCOMPARE(ViewNames(grid), expected);
            QCOMPARE(grid.ShownRowCount(), expected.size());
        }
    }

    // Hidden rows are still rows: the same table file, the same sort, the
    // same cells; only what the view shows differs.
    void hiddenRowsAreStillRows() {
        TItemGrid plain, filtered;
        AddSongs(plain);
        AddSongs(filtered);
        filtered.SetFilterText(QStringLiteral("jazz/"));
        QCOMPARE(filtered.ShownRowCount(), 3);
        QCOMPARE(filtered.RowCount(), 6);
        QCOMPARE(filtered.SaveToBytes(), plain.SaveToBytes());
        plain.ClickHeader(colExtensionIndex);
        filtered.ClickHeader(colExtensionIndex);
        QCOMPARE(filtered.SaveToBytes(), plain.SaveToBytes());
        plain.ClickHeader(colExtensionIndex); // the reverse, without comparing again
        filtered.ClickHeader(colExtensionIndex);
        QCOMPARE(filtered.SaveToBytes(), plain.SaveToBytes());
        QCOMPARE(filtered.Cells(colNameIndex, 0), plain.Cells(colNameIndex, 0));
        QCOMPARE(ViewNames(filtered), (QStringList{QStringLiteral("Fade"), QStringLiteral("Dusk"),
                                                   QStringLiteral("Blue")}));
        filtered.SetFilterText(QString());
        QCOMPARE(ViewNames(filtered), ViewNames(plain));
    }

    // Rows that become hidden lose their selection and the focus; ranges and
    // "every row" pass over hidden rows, and they stay unselected once shown again.
    void hiddenRowsAreNeverSelected() {
        TItemGrid grid;
        AddSongs(grid);
        grid.resize(600, 300);
        QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(SelectedRows(grid).size(), 6);
        QTest::keyClick(&grid, Qt::Key_Down); // the focus on row 0, alone selected
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(grid.SelectedRow(), 1);
        QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
        grid.SetFilterText(QStringLiteral("rock/"));
        QCOMPARE(SelectedRows(grid), (QList<int>{0, 2, 4}));
        QCOMPARE(grid.SelectedRow(), -1); // row 1 (Jazz) had the focus
        QCOMPARE(grid.AnchorRow(), -1);
        grid.SetFilterText(QString());
        QCOMPARE(SelectedRows(grid), (QList<int>{0, 2, 4}));
        // Ctrl+A and Shift ranges with a filter: shown rows only.
        grid.SetFilterText(QStringLiteral("jazz/"));
        QCOMPARE(SelectedRows(grid), QList<int>{});
        QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(SelectedRows(grid), (QList<int>{1, 3, 5}));
        QTest::keyClick(&grid, Qt::Key_Home);
        QTest::keyClick(&grid, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(SelectedRows(grid), (QList<int>{1, 3, 5}));
        QCOMPARE(grid.SelectedRow(), 5);
        // A hidden row cannot be selected from outside either.
        grid.SetRowSelected(2, true);
        QVERIFY(!grid.RowSelected(2));
    }

    // The keys and the mouse move through the rows shown.
    void keysAndClicksFollowTheRowsShown() {
        TItemGrid grid;
        AddSongs(grid);
        grid.resize(600, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.SetFilterText(QStringLiteral("mp3"));
        QCOMPARE(ViewNames(grid), (QStringList{QStringLiteral("Anthem"), QStringLiteral("Cliffs"),
                                               QStringLiteral("Dusk"), QStringLiteral("Fade")}));
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(grid.SelectedRow(), 0);
        QTest::keyClick(&grid, Qt::Key_Down); // over Blue (row 1), hidden
        QCOMPARE(grid.SelectedRow(), 2);
        QTest::keyClick(&grid, Qt::Key_End);
        QCOMPARE(grid.SelectedRow(), 5);
        QTest::keyClick(&grid, Qt::Key_Up); // over Echo (row 4), hidden
        QCOMPARE(grid.SelectedRow(), 3);
        // The third row of the view is Dusk, row 3 of the grid.
        const QRect third = grid.visualRect(grid.model()->index(2, colNameIndex));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(grid.SelectedRow(), 3);
        QCOMPARE(SelectedRows(grid), QList<int>{3});
        QCOMPARE(grid.CellRect(colNameIndex, 3), third);
        QCOMPARE(grid.CellRect(colNameIndex, 1), QRect()); // hidden: nowhere
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          grid.visualRect(grid.model()->index(0, colNameIndex)).center());
        QCOMPARE(SelectedRows(grid), (QList<int>{0, 2, 3}));
    }

    // FindText passes over hidden rows unless asked; a hidden row found is
    // not selected.
    void findTextAndHiddenRows() {
        TItemGrid grid;
        AddSongs(grid);
        grid.SetFilterText(QStringLiteral("jazz/"));
        QTest::keyClick(&grid, Qt::Key_End); // Fade, row 5
        QVERIFY(!grid.FindText(colPathIndex, QStringLiteral("/m/rock/"), soCaseInsensitive));
        QVERIFY(grid.FindText(colPathIndex, QStringLiteral("/m/rock/"),
                              soCaseInsensitive | soSearchInvisible));
        QCOMPARE(grid.LastFoundRow(), 0);
        QCOMPARE(SelectedRows(grid), QList<int>{5});
        QCOMPARE(grid.SelectedRow(), 5);
        QVERIFY(grid.FindText(colPathIndex, QStringLiteral("/m/jazz/d"), soCaseInsensitive));
        QCOMPARE(SelectedRows(grid), QList<int>{3});
    }

    // A row whose texts change comes into view or leaves it, where it belongs.
    void rowsComeAndGoWithTheirTexts() {
        TItemGrid grid;
        AddSongs(grid);
        grid.SetFilterText(QStringLiteral("night"));
        QCOMPARE(grid.ShownRowCount(), 0);
        QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(grid.model(), &QAbstractItemModel::rowsRemoved);
        grid.SetCells(colNameIndex, 3, QStringLiteral("Night Drive"));
        grid.SetCells(colNameIndex, 1, QStringLiteral("Nightfall"));
        QCOMPARE(ViewNames(grid),
                 (QStringList{QStringLiteral("Nightfall"), QStringLiteral("Night Drive")}));
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.at(1).at(1).toInt(), 0); // Nightfall went before Night Drive
        const int added = grid.AddRow(1);          // empty: not shown
        QCOMPARE(grid.ShownRowCount(), 2);
        grid.SetCells(colPathIndex, added, QStringLiteral("/x/night.mp3"));
        QCOMPARE(grid.ShownRowCount(), 3);
        grid.SelectRow(3);
        QCOMPARE(SelectedRows(grid), QList<int>{3});
        grid.SetCells(colNameIndex, 3, QStringLiteral("Day Drive"));
        QCOMPARE(removed.size(), 1);
        QVERIFY(!grid.RowSelected(3));
        QCOMPARE(grid.SelectedRow(), -1);
        grid.DeleteRow(1); // shown: the view loses its first row
        QCOMPARE(removed.size(), 2);
        QCOMPARE(ViewNames(grid), QStringList{QString()}); // the added row has no name
    }

    // Emptying the grid (a switch of collection, a load) ends its filter.
    void emptyingTheGridEndsTheFilter() {
        TItemGrid grid;
        AddSongs(grid);
        QSignalSpy changed(&grid, &TItemGrid::FilterChanged);
        grid.SetFilterText(QStringLiteral("rock/"));
        QCOMPARE(changed.size(), 1);
        const QByteArray bytes = grid.SaveToBytes();
        grid.LoadFromBytes(bytes);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(grid.FilterText(), QString());
        QCOMPARE(grid.ShownRowCount(), 6);
        grid.ClearRows();
        QCOMPARE(changed.size(), 2); // no filter to end
    }
};

SORTELLE_TEST_MAIN(TestGridFilter)
#include "tst_gridfilter.moc"

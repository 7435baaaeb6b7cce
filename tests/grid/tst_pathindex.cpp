// The path index answers the duplicate test exactly as the scan over every row
// does: on random paths over a small alphabet (so that paths contain each other
// often), with letters whose lower case differs in length or lies outside the
// basic plane, on the adversarial cases (prefixes, suffixes such as ".old",
// case variants, very short paths, one gram repeated), and through the grid
// while rows are appended, sorted, deleted and changed.

#include "common/TestMain.h"

#include "ui/grid/uGridRows.h"
#include "ui/grid/uGridSearch.h"
#include "ui/grid/uItemGrid.h"
#include "ui/grid/uPathIndex.h"

#include <random>

namespace {

int Scan(const TRowStore& rows, const QString& path) {
    return FindRow(rows, colPathIndex, path, soCaseInsensitive, -1);
}

void AppendPaths(TRowStore& rows, const QStringList& paths) {
    const int first = rows.RowCount();
    rows.Append(int(paths.size()));
    for (int i = 0; i < paths.size(); ++i)
        rows.SetCellString(colPathIndex, first + i, paths.at(i));
}

// Pieces of paths: letters in both cases, separators, dots, and letters whose
// lower case is longer (U+0130), outside the basic plane (U+10400 and its
// lower case U+10428, a surrogate pair each), or special (final sigma, sharp s).
const QStringList& Pieces() {
    static const QStringList pieces{QStringLiteral("a"),
                                    QStringLiteral("A"),
                                    QStringLiteral("b"),
                                    QStringLiteral("B"),
                                    QStringLiteral("/"),
                                    QStringLiteral("."),
                                    QStringLiteral("old"),
                                    QStringLiteral("mp3"),
                                    QStringLiteral("\u00e9"),
                                    QStringLiteral("\u00c9"),
                                    QStringLiteral("\u03a3"),
                                    QStringLiteral("\u03c2"),
                                    QStringLiteral("\u0130"),
                                    QStringLiteral("\u00df"),
                                    QString::fromUcs4(U"\U00010400"),
                                    QString::fromUcs4(U"\U00010428"),
                                    QStringLiteral(" ")};
    return pieces;
}

QString RandomPath(std::mt19937& random, int maxPieces) {
    std::uniform_int_distribution<int> count(0, maxPieces);
    std::uniform_int_distribution<int> piece(0, int(Pieces().size()) - 1);
    QString path;
    for (int i = count(random); i > 0; --i)
        path += Pieces().at(piece(random));
    return path;
}

// A path that a row's path is likely to contain: a slice of it, its letters'
// case changed at random.
QString SliceOf(std::mt19937& random, const QString& path) {
    if (path.isEmpty())
        return path;
    std::uniform_int_distribution<qsizetype> at(0, path.size() - 1);
    qsizetype from = at(random);
    qsizetype to = at(random);
    if (from > to)
        std::swap(from, to);
    QString slice = path.mid(from, to - from + 1);
    std::bernoulli_distribution flip(0.3);
    for (QChar& c : slice)
        if (flip(random))
            c = c.isUpper() ? c.toLower() : c.toUpper();
    return slice;
}

QStringList Needles(std::mt19937& random, const QStringList& held, int count) {
    QStringList needles;
    std::uniform_int_distribution<int> pick(0, std::max(0, int(held.size()) - 1));
    std::uniform_int_distribution<int> kind(0, 3);
    for (int i = 0; i < count; ++i) {
        const QString row = held.isEmpty() ? QString() : held.at(pick(random));
        switch (kind(random)) {
        case 0:
            needles << RandomPath(random, 14);
            break;
        case 1:
            needles << row.toUpper();
            break;
        default:
            needles << SliceOf(random, row);
            break;
        }
    }
    return needles;
}

} // namespace

class TestPathIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void randomPathsGiveTheScansRow_data() {
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("maxPieces");
        QTest::newRow("few short rows") << 1 << 40 << 6;
        QTest::newRow("many short rows") << 2 << 3000 << 8;
        QTest::newRow("long rows") << 3 << 800 << 40;
        QTest::newRow("mixed") << 4 << 2000 << 20;
        QTest::newRow("one row") << 5 << 1 << 20;
        QTest::newRow("no rows") << 6 << 0 << 20;
    }
    void randomPathsGiveTheScansRow() {
        QFETCH(int, seed);
        QFETCH(int, rows);
        QFETCH(int, maxPieces);
        std::mt19937 random(seed);
        QStringList held;
        for (int i = 0; i < rows; ++i)
            held << RandomPath(random, maxPieces);
        TRowStore store;
        AppendPaths(store, held);
        TPathIndex index;
        index.Build(store);
        int found = 0;
        for (const QString& needle : Needles(random, held, 3000)) {
            const int expected = Scan(store, needle);
            QCOMPARE(index.FirstContaining(store, needle), expected);
            found += expected >= 0;
        }
        if (rows > 0)
            QVERIFY2(found > 300, "the needles must find rows often enough to compare");

        // Told what the paths looked for share (the beginning of a row, in
        // other case, as an import's files share their folder): the rows
        // without it are left out, and a path without it is scanned for.
        for (int round = 0; round < 10 && rows > 0; ++round) {
            const QString row = held.at(int(random() % std::uint32_t(held.size())));
            const QString begin = row.left(row.size() / 2).toUpper();
            QStringList looked;
            for (int i = 0; i < 40; ++i)
                looked << begin +
                              SliceOf(random, held.at(int(random() % std::uint32_t(held.size()))));
            TPathIndex told;
            told.Build(store, TPathIndex::SharedText(looked));
            for (const QString& needle : looked + Needles(random, held, 40))
                QCOMPARE(told.FirstContaining(store, needle), Scan(store, needle));
        }

        // Rows appended after the build, indexed as they come (an import's rows).
        for (int round = 0; round < 20; ++round) {
            QStringList more;
            for (int i = 0; i < 25; ++i)
                more << RandomPath(random, maxPieces);
            held << more;
            AppendPaths(store, more);
            index.CatchUp(store);
            QCOMPARE(index.IndexedCount(), store.RowCount());
            for (const QString& needle : Needles(random, held, 150))
                QCOMPARE(index.FirstContaining(store, needle), Scan(store, needle));
        }
    }

    void adversarialPaths_data() {
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("row"); // what the scan finds, as a check of the case itself
        const QString song = QStringLiteral("/home/me/Music/Album/01 Song.mp3");
        QTest::newRow("the same path")
            << QStringList{QStringLiteral("/x/y.mp3"), song} << song << 1;
        QTest::newRow("other case") << QStringList{song} << song.toUpper() << 0;
        QTest::newRow("a longer row: .old")
            << QStringList{QStringLiteral("/a/b"), song + ".old"} << song << 1;
        QTest::newRow("a shorter row is no match") << QStringList{song.chopped(4)} << song << -1;
        QTest::newRow("a prefix of the row")
            << QStringList{QStringLiteral("/mnt/backup") + song} << song << 0;
        QTest::newRow("the first of several")
            << QStringList{QStringLiteral("/q"), song + ".1", song + ".2", song} << song << 1;
        QTest::newRow("one letter") << QStringList{QStringLiteral("/abc"), QStringLiteral("/xyz")}
                                    << QStringLiteral("Y") << 1;
        QTest::newRow("shorter than a window")
            << QStringList{QStringLiteral("/a/bc.d"), QStringLiteral("/a/bcd")}
            << QStringLiteral("BCD") << 1;
        QTest::newRow("exactly one window")
            << QStringList{QStringLiteral("xx/a/bcd.e"), QStringLiteral("/a/bcd")}
            << QStringLiteral("/A/BCD") << 0;
        QTest::newRow("empty needle") << QStringList{song} << QString() << -1;
        QTest::newRow("empty row") << QStringList{QString(), song} << song << 1;
        QTest::newRow("one gram repeated")
            << QStringList{QString(300, u'a') + u'b', QString(301, u'a')} << QString(200, u'A')
            << 0;
        QTest::newRow("repeated gram, end differs")
            << QStringList{QString(300, u'a') + u'b', QString(301, u'a')}
            << QString(200, u'a') + u'c' << -1;
        QTest::newRow("non-ASCII case")
            << QStringList{QStringLiteral("/Musik/\u00dcber \u00c9t\u00e9.flac")}
            << QStringLiteral("/musik/\u00fcber \u00e9T\u00c9.FLAC") << 0;
        QTest::newRow("dotted capital I lowers to two units")
            << QStringList{QStringLiteral("/d/\u0130stanbul/a.mp4")}
            << QStringLiteral("/D/\u0130STANBUL/A.MP4") << 0;
        QTest::newRow("surrogate pairs, both cases")
            << QStringList{QStringLiteral("/d/") + QString::fromUcs4(U"\U00010400\U00010401") +
                           QStringLiteral("/a.mkv")}
            << QStringLiteral("/D/") + QString::fromUcs4(U"\U00010428\U00010429") +
                   QStringLiteral("/A.MKV")
            << 0;
    }
    void adversarialPaths() {
        QFETCH(QStringList, held);
        QFETCH(QString, needle);
        QFETCH(int, row);
        TRowStore store;
        AppendPaths(store, held);
        QCOMPARE(Scan(store, needle), row);
        TPathIndex index;
        index.Build(store);
        QCOMPARE(index.FirstContaining(store, needle), row);
        // Also when the rows came after the build.
        TRowStore later;
        TPathIndex growing;
        growing.Build(later);
        for (const QString& path : held) {
            AppendPaths(later, {path});
            growing.CatchUp(later);
        }
        QCOMPARE(growing.FirstContaining(later, needle), row);
    }

    void sharedText_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("shared");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("one") << QStringList{QStringLiteral("/A/b.mp3")}
                             << QStringLiteral("/a/b.mp3");
        QTest::newRow("a folder") << QStringList{QStringLiteral("/M/Season 1/E01.mp4"),
                                                 QStringLiteral("/m/season 1/e02.mp4")}
                                  << QStringLiteral("/m/season 1/e0");
        QTest::newRow("nothing shared")
            << QStringList{QStringLiteral("/a"), QStringLiteral("b")} << QString();
    }
    void sharedText() {
        QFETCH(QStringList, paths);
        QFETCH(QString, shared);
        QCOMPARE(TPathIndex::SharedText(paths), shared);
    }

    void manyRowsWithTheSameFolder() {
        // 20,000 paths that share everything but a number, as a large
        // collection of one folder does; every row searched for, in other case.
        TRowStore store;
        QStringList held;
        for (int i = 0; i < 20000; ++i)
            held << QStringLiteral("/srv/Archive/Season/Episode %1.mkv").arg(i);
        AppendPaths(store, held);
        TPathIndex index;
        index.Build(store);
        for (int i = 0; i < held.size(); i += 7)
            QCOMPARE(index.FirstContaining(store, held.at(i).toUpper()), Scan(store, held.at(i)));
        // "Episode 1.mkv" is in "Episode 1.mkv" only, "Episode 1" in many.
        QCOMPARE(index.FirstContaining(store, QStringLiteral("/SRV/Archive/Season/Episode 1")), 1);
        QCOMPARE(index.FirstContaining(store, QStringLiteral("Season/Episode 19999.mkv")), 19999);
        QCOMPARE(index.FirstContaining(store, QStringLiteral("Season/Episode 20000.mkv")), -1);
        // Told what the paths looked for share: the same answers.
        QStringList again;
        for (int i = 0; i < held.size(); i += 13)
            again << held.at(i).toUpper();
        TPathIndex told;
        told.Build(store, TPathIndex::SharedText(again));
        for (const QString& path : again)
            QCOMPARE(told.FirstContaining(store, path), Scan(store, path));
        QCOMPARE(told.FirstContaining(store, QStringLiteral("/srv/archive/season/episode 1")), 1);
    }

    void theGridAnswersFromTheIndexAsFromTheScan() {
        // Two grids with the same rows, one keeping the index: every change of
        // the rows (append, sort, delete, a path changed, a load) leaves both
        // finding and selecting the same row.
        std::mt19937 random(7);
        TItemGrid scanned;
        TItemGrid indexed;
        // Its holder looks for paths that begin with "/": the rows without it
        // are not indexed, and a path without it is scanned for.
        const TPathIndexKeeper keeper(indexed, QStringLiteral("/"));
        QStringList held;
        auto append = [&](int count) {
            for (int i = 0; i < count; ++i) {
                const QString path = RandomPath(random, 12);
                held << path;
                for (TItemGrid* g : {&scanned, &indexed}) {
                    const int row = g->AddRow(1);
                    g->Cell(colPathIndex, row).SetAsString(path);
                    g->Cell(colNameIndex, row).SetAsString(QString::number(row));
                }
            }
        };
        auto compare = [&](int count) {
            const QStringList needles = Needles(random, held, count);
            for (const QString& needle : needles) {
                const bool a = scanned.FindText(colPathIndex, needle, soCaseInsensitive);
                const bool b = indexed.FindText(colPathIndex, needle, soCaseInsensitive);
                QCOMPARE(b, a);
                QCOMPARE(indexed.SelectedRow(), scanned.SelectedRow());
                QCOMPARE(indexed.LastFoundRow(), scanned.LastFoundRow());
                QCOMPARE(indexed.FindPathRow(needle), a ? scanned.SelectedRow() : -1);
            }
        };
        append(500);
        compare(300);
        append(40); // appended after the index was built
        compare(200);
        {
            // A second holder whose paths share "/a" too: nothing changes.
            const TPathIndexKeeper second(indexed, QStringLiteral("/a"));
            compare(100);
        }
        for (TItemGrid* g : {&scanned, &indexed})
            g->ClickHeader(colPathIndex); // sorted: the rows move
        compare(200);
        for (TItemGrid* g : {&scanned, &indexed}) {
            g->DeleteRow(3);
            g->DeleteRow(0);
        }
        compare(200);
        // A path changed in place, in a row indexed before.
        const QString changed = QStringLiteral("/changed/") + held.at(0);
        for (TItemGrid* g : {&scanned, &indexed})
            g->SetCells(colPathIndex, 10, changed);
        held << changed;
        QCOMPARE(indexed.FindPathRow(changed), 10);
        compare(200);
        for (TItemGrid* g : {&scanned, &indexed})
            g->LoadFromBytes(scanned.SaveToBytes());
        compare(200);
    }
};

SORTELLE_TEST_MAIN(TestPathIndex)
#include "tst_pathindex.moc"

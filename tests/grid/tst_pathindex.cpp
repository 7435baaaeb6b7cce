// The path index answers the duplicate test exactly as the scan over every row
// does: the first row naming the same file (normal forms equal, byte for
// byte). On random paths over a small alphabet (so that paths contain each
// other, repeat and differ only in case often, and "." and "//" make paths
// written otherwise), on the cases that an older containment rule confused
// (a path inside a longer one, another case, a longer extension), and through
// the grid while rows are appended, sorted, deleted and changed.

#include "common/TestMain.h"

#include "platform/NativePath.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uGridSearch.h"
#include "ui/grid/uItemGrid.h"
#include "ui/grid/uPathIndex.h"

#include <random>

namespace {

int Scan(const TRowStore& rows, const QString& path) {
    return FindRow(rows, colPathIndex, path, soSameFile | soSearchInvisible, -1);
}

void AppendPaths(TRowStore& rows, const QStringList& paths) {
    const int first = rows.RowCount();
    rows.Append(int(paths.size()));
    for (int i = 0; i < paths.size(); ++i)
        rows.SetCellString(colPathIndex, first + i, paths.at(i));
}

// Pieces of paths: letters in both cases, separators and dots (which make
// "//", "/./" and "/../"), a byte that is not UTF-8 (U+DCFF), a pair.
const QStringList& Pieces() {
    static const QStringList pieces{QStringLiteral("a"),
                                    QStringLiteral("A"),
                                    QStringLiteral("/"),
                                    QStringLiteral("."),
                                    QStringLiteral("old"),
                                    QStringLiteral("mp3"),
                                    QStringLiteral("\u00e9"),
                                    QString(QChar(char16_t(0xDCFF))),
                                    QString::fromUcs4(U"\U00010400")};
    return pieces;
}

QString RandomPath(std::mt19937& random, int maxPieces) {
    std::uniform_int_distribution<int> count(0, maxPieces);
    std::uniform_int_distribution<int> piece(0, int(Pieces().size()) - 1);
    QString path = QStringLiteral("/");
    for (int i = count(random); i > 0; --i)
        path += Pieces().at(piece(random));
    return path;
}

QStringList Needles(std::mt19937& random, const QStringList& held, int count) {
    QStringList needles;
    std::uniform_int_distribution<int> pick(0, std::max(0, int(held.size()) - 1));
    std::uniform_int_distribution<int> kind(0, 4);
    for (int i = 0; i < count; ++i) {
        const QString row = held.isEmpty() ? QString() : held.at(pick(random));
        switch (kind(random)) {
        case 0:
            needles << RandomPath(random, 6);
            break;
        case 1:
            needles << row.toUpper();
            break;
        case 2:
            needles << NormalPath(row);
            break;
        case 3:
            needles << row.chopped(std::min<qsizetype>(row.size(), 1));
            break;
        default:
            needles << row;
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
        QTest::addColumn<int>("pieces");
        QTest::newRow("few short rows") << 1 << 40 << 3;
        QTest::newRow("many short rows") << 2 << 3000 << 4;
        QTest::newRow("long rows") << 3 << 800 << 20;
        QTest::newRow("one row") << 5 << 1 << 6;
        QTest::newRow("no rows") << 6 << 0 << 6;
    }
    void randomPathsGiveTheScansRow() {
        QFETCH(int, seed);
        QFETCH(int, rows);
        QFETCH(int, pieces);
        std::mt19937 random(seed);
        QStringList held;
        for (int i = 0; i < rows; ++i)
            held << RandomPath(random, pieces);
        TRowStore store;
        AppendPaths(store, held);
        TPathIndex index;
        index.Build(store);
        QCOMPARE(index.IndexedCount(), rows);
        const QStringList needles = Needles(random, held, 400);
        for (const QString& needle : needles)
            QCOMPARE(index.FirstSameFile(needle), Scan(store, needle));
        // Told what the paths looked for share: only those rows are indexed,
        // and the paths it covers get the scan's answer.
        for (int from = 0; from + 4 <= needles.size(); from += 40) {
            TPathIndex told;
            told.Build(store, TPathIndex::SharedText(needles.mid(from, 4)));
            for (const QString& needle : needles.mid(from, 4)) {
                QVERIFY(told.Covers(needle));
                QCOMPARE(told.FirstSameFile(needle), Scan(store, needle));
            }
        }
        // Rows appended later are caught up with.
        QStringList later;
        for (int i = 0; i < rows / 2 + 1; ++i)
            later << RandomPath(random, pieces);
        AppendPaths(store, later);
        index.CatchUp(store);
        QCOMPARE(index.IndexedCount(), store.RowCount());
        held << later;
        for (const QString& needle : Needles(random, held, 400))
            QCOMPARE(index.FirstSameFile(needle), Scan(store, needle));
    }

    void sharedText_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("shared");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("one") << QStringList{QStringLiteral("/A/b.mp3")}
                             << QStringLiteral("/A/b.mp3");
        QTest::newRow("a folder") << QStringList{QStringLiteral("/M/S1/E01.mp4"),
                                                 QStringLiteral("/M/S1/E02.mp4")}
                                  << QStringLiteral("/M/S1/E0");
        QTest::newRow("case counts")
            << QStringList{QStringLiteral("/M/a"), QStringLiteral("/m/a")} << QStringLiteral("/");
        QTest::newRow("in normal form")
            << QStringList{QStringLiteral("/M//x/./a"), QStringLiteral("/M/x/b")}
            << QStringLiteral("/M/x/");
    }
    void sharedText() {
        QFETCH(QStringList, paths);
        QFETCH(QString, shared);
        QCOMPARE(TPathIndex::SharedText(paths), shared);
    }

    void theSameFileOnly_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("row");
        const QString song = QStringLiteral("/music/Song.mp3");
        QTest::newRow("the same path") << QStringList{QStringLiteral("/x"), song} << song << 1;
        QTest::newRow("other case") << QStringList{QStringLiteral("/music/song.mp3")} << song << -1;
        QTest::newRow("a longer row: .old")
            << QStringList{song + QStringLiteral(".old")} << song << -1;
        QTest::newRow("a row that ends with it")
            << QStringList{QStringLiteral("/backup") + song} << song << -1;
        QTest::newRow("a longer extension")
            << QStringList{QStringLiteral("/m/file.mkv")} << QStringLiteral("/m/file.m") << -1;
        QTest::newRow("the first of several") << QStringList{song, song} << song << 0;
        QTest::newRow("a row written otherwise")
            << QStringList{QStringLiteral("/music//./Song.mp3")} << song << 0;
        QTest::newRow("a path written otherwise")
            << QStringList{song} << QStringLiteral("/video/../music/Song.mp3") << 0;
        QTest::newRow("bytes that are no UTF-8")
            << QStringList{QStringLiteral("/m/caf") + QChar(char16_t(0xDCE9))}
            << QStringLiteral("/m/caf\u00e9") << -1;
        QTest::newRow("empty needle") << QStringList{song} << QString() << -1;
        QTest::newRow("empty row") << QStringList{QString(), song} << song << 1;
    }
    void theSameFileOnly() {
        QFETCH(QStringList, rows);
        QFETCH(QString, path);
        QFETCH(int, row);
        TRowStore store;
        AppendPaths(store, rows);
        QCOMPARE(Scan(store, path), row);
        TPathIndex index;
        index.Build(store);
        QCOMPARE(index.FirstSameFile(path), row);
        TPathIndex told;
        told.Build(store, TPathIndex::SharedText({path}));
        QVERIFY(told.Covers(path));
        QCOMPARE(told.FirstSameFile(path), row);
        // Indexed by catching up, one row at a time.
        TRowStore growing;
        TPathIndex caught;
        for (const QString& p : rows) {
            AppendPaths(growing, {p});
            caught.CatchUp(growing);
        }
        QCOMPARE(caught.FirstSameFile(path), row);
    }

    void theGridAnswersFromTheIndexAsFromTheScan() {
        // Two grids with the same rows, one keeping the index: every change of
        // the rows (append, sort, delete, a path changed, a load) leaves both
        // finding and selecting the same row.
        std::mt19937 random(7);
        TItemGrid scanned;
        TItemGrid indexed;
        // Its holder looks for paths that begin with "/a": the rows without it
        // are not indexed, and a path without it is scanned for.
        const TPathIndexKeeper keeper(indexed, QStringLiteral("/a"));
        QStringList held;
        auto append = [&](int count) {
            for (int i = 0; i < count; ++i) {
                const QString path = RandomPath(random, 8);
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
                const bool a = scanned.FindText(colPathIndex, needle, soSameFile);
                const bool b = indexed.FindText(colPathIndex, needle, soSameFile);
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
            // A second holder whose paths share only "/": nothing changes.
            const TPathIndexKeeper second(indexed, QStringLiteral("/"));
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
        const QString changed = QStringLiteral("/changed") + held.at(0);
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

// Relinking: the names in stored paths, the one walk over a folder, the
// choice among candidates (nearest folders first, ties never guessed) and the
// plan against the table (a path already in it, by the import's containment
// rule, is never given out again).
#include "common/TestMain.h"

#include "platform/Errors.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uRelink.h"

#include <QFile>

#include <unistd.h>

using sortelle_test::HomeDir;

namespace {
// Every file the tests make lies under this folder, and init empties it before each test.
QString Base() {
    return HomeDir() + QStringLiteral("/relink");
}
// Creates the missing parent folders, then creates or truncates an empty file, which QFile closes
// on return. A failure stops the whole run through qFatal rather than failing one test.
QString Make(const QString& relative) {
    const QString path = Base() + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot make %s", qPrintable(path));
    return path;
}
// The wanted names are lower-cased here, so Scan is always given lower-case names; the tests below
// show it still finds files whose names differ in case.
QSet<QString> Names(std::initializer_list<const char*> names) {
    QSet<QString> set;
    for (const char* name : names)
        set.insert(QString::fromUtf8(name).toLower());
    return set;
}
// The order in which the walk returns candidates is not checked, so lists are compared after
// sorting.
QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}
} // namespace

class TestRelink : public QObject {
    Q_OBJECT

    TRowStore fRows;
    // A table of these paths.
    void Table(const QStringList& paths) {
        // Clearing first makes each call replace the table; every path gets a new row holding only
        // that path cell.
        fRows.Clear();
        for (const QString& path : paths) {
            fRows.Append(1);
            fRows.SetCellString(colPathIndex, fRows.RowCount() - 1, path);
        }
    }

private Q_SLOTS:
    // QtTest calls init before each test function, so no test sees another test's files.
    void init() { QDir(Base()).removeRecursively(); }

    // The file name is the last part of the path, and the folders are listed nearest first. Slash
    // and backslash both separate. A drive such as C: counts as a folder, a comma stays inside its
    // folder name, empty parts from a doubled separator are skipped, and a file at the root or
    // with no folder gives an empty list.
    void namesOfStoredPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("unix") << "/media/Music/Artist/a.mp3"
                              << "a.mp3" << QStringList{"Artist", "Music", "media"};
        QTest::newRow("windows") << "C:\\Music\\Live, 2013\\intro.mp3"
                                 << "intro.mp3" << QStringList{"Live, 2013", "Music", "C:"};
        QTest::newRow("no folder") << "a.mp3"
                                   << "a.mp3" << QStringList{};
        QTest::newRow("at the root") << "/a.mp3"
                                     << "a.mp3" << QStringList{};
        QTest::newRow("doubled separator") << "/x//y/a.mp3"
                                           << "a.mp3" << QStringList{"y", "x"};
        QTest::newRow("empty") << ""
                               << "" << QStringList{};
    }
    void namesOfStoredPaths() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QStringList, folders);
        QCOMPARE(StoredFileName(path), name);
        QCOMPARE(StoredFolderNames(path), folders);
    }

    // The tree holds the exact spelling, another-case spelling in another folder, a name that
    // exists only in another case deep down, an unwanted file, and a folder named like a wanted
    // file with a file inside.
    void oneWalkFindsTheWantedNames() {
        const QString exact = Make(QStringLiteral("new/Music/Song.mp3"));
        const QString otherCase = Make(QStringLiteral("new/Old/SONG.MP3"));
        const QString onlyOtherCase = Make(QStringLiteral("new/deep/a/b/c/d/Clip.MKV"));
        Make(QStringLiteral("new/unwanted.txt"));
        Make(QStringLiteral("new/folder.mp3/inner.mp3"));
        // A link to a file is a file of that name where the link is.
        QVERIFY(QDir().mkpath(Base() + QStringLiteral("/new/link")));
        QVERIFY(QFile::link(exact, Base() + QStringLiteral("/new/link/Song.mp3")));
        // A link to a folder is not followed: it would find the files twice,
        // or loop for ever.
        QVERIFY(QFile::link(Base() + QStringLiteral("/new"), Base() + QStringLiteral("/new/loop")));

        // The folder is given with a trailing slash, yet the candidates equal paths built without
        // one, so no doubled separator appears in them.
        const TFolderIndex index = TFolderIndex::Scan(
            Base() + QStringLiteral("/new/"), Names({"song.mp3", "clip.mkv", "folder.mp3"}));
        QVERIFY(!index.Cancelled());
        // Exact name first: the other spelling is not a candidate then.
        QCOMPARE(Sorted(index.Candidates(QStringLiteral("Song.mp3"))),
                 Sorted({exact, Base() + QStringLiteral("/new/link/Song.mp3")}));
        // Asked in the other spelling, only the file of exactly that spelling is returned.
        QCOMPARE(index.Candidates(QStringLiteral("SONG.MP3")), QStringList{otherCase});
        // No exact name: every spelling.
        QCOMPARE(Sorted(index.Candidates(QStringLiteral("song.mp3"))),
                 Sorted({exact, otherCase, Base() + QStringLiteral("/new/link/Song.mp3")}));
        // No file is spelled clip.mkv, so the one in another case is returned, from five folders
        // down.
        QCOMPARE(index.Candidates(QStringLiteral("clip.mkv")), QStringList{onlyOtherCase});
        // A folder of the name is not a file of it.
        QVERIFY(index.Candidates(QStringLiteral("folder.mp3")).isEmpty());
        QVERIFY(index.Candidates(QStringLiteral("unwanted.txt")).isEmpty());
        QVERIFY(index.FilesSeen() >= 8);
    }

    // The cancel flag is set before the walk starts, so Scan reports itself cancelled and returns
    // no candidates, although 1.mp3 exists. seen only counts progress and is not checked here.
    void aWalkCanBeCancelled() {
        for (int i = 0; i < 50; ++i)
            Make(QStringLiteral("many/%1.mp3").arg(i));
        std::atomic<bool> cancel{true};
        std::atomic<qint64> seen{0};
        const TFolderIndex index =
            TFolderIndex::Scan(Base() + QStringLiteral("/many"), Names({"1.mp3"}), &cancel, &seen);
        QVERIFY(index.Cancelled());
        QVERIFY(index.Candidates(QStringLiteral("1.mp3")).isEmpty());
    }

    // A missing folder, or a path that names a file, fails the whole walk with EOSError, unlike a
    // subfolder that cannot be entered.
    void aFolderThatCannotBeReadRaises() {
        QVERIFY_THROWS_EXCEPTION(
            EOSError, TFolderIndex::Scan(Base() + QStringLiteral("/absent"), Names({"a.mp3"})));
        const QString file = Make(QStringLiteral("plain.mp3"));
        QVERIFY_THROWS_EXCEPTION(EOSError, TFolderIndex::Scan(file, Names({"a.mp3"})));
    }

    void aSubfolderThatCannotBeEnteredIsPassedOver() {
        // Root passes permission checks, so the lock would have no effect and the test would prove
        // nothing.
        if (geteuid() == 0)
            QSKIP("root enters every folder");
        const QString open = Make(QStringLiteral("tree/open/a.mp3"));
        Make(QStringLiteral("tree/locked/a.mp3"));
        // Empty permissions leave the folder neither readable nor enterable.
        QVERIFY(QFile::setPermissions(Base() + QStringLiteral("/tree/locked"), {}));
        const TFolderIndex index =
            TFolderIndex::Scan(Base() + QStringLiteral("/tree"), Names({"a.mp3"}));
        // Owner rights are restored before the check, so a failing QCOMPARE cannot leave behind a
        // folder that the next init cannot remove.
        QFile::setPermissions(Base() + QStringLiteral("/tree/locked"), QFileDevice::ReadOwner |
                                                                           QFileDevice::WriteOwner |
                                                                           QFileDevice::ExeOwner);
        QCOMPARE(index.Candidates(QStringLiteral("a.mp3")), QStringList{open});
    }

    // The rows set out the ranking. Folders are matched from the nearest outward, ignoring case;
    // where that is equal, the candidate sharing more folder names wins; -1 means no candidate or
    // a tie at the top. In "the nearest folders match", the old folders Album, Artist, Music meet
    // candidate 1 in all three nearest places, candidate 0 only in Album, and candidate 2 in none.
    void theBestCandidate_data() {
        QTest::addColumn<QString>("oldPath");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<int>("best");
        QTest::newRow("one") << "/old/a.mp3" << QStringList{"/new/x/a.mp3"} << 0;
        QTest::newRow("none") << "/old/a.mp3" << QStringList{} << -1;
        QTest::newRow("the nearest folders match")
            << "/media/usb/Music/Artist/Album/t.mp3"
            << QStringList{"/disk/Other/Album/t.mp3", "/disk/Music/Artist/Album/t.mp3",
                           "/disk/Artist/t.mp3"}
            << 1;
        QTest::newRow("case of folders ignored")
            << "/old/MUSIC/t.mp3" << QStringList{"/new/video/t.mp3", "/new/music/t.mp3"} << 1;
        // The nearest folder differs for both candidates, so names in common decide: candidate 1
        // shares Artist, candidate 0 shares nothing.
        QTest::newRow("nearest equal, more names in common")
            << "/m/Artist/Album/t.mp3"
            << QStringList{"/n/Other/Misc/t.mp3", "/n/Artist/Album (2019)/t.mp3"} << 1;
        QTest::newRow("a tie is not guessed")
            << "/old/c/t.mp3" << QStringList{"/new/a/t.mp3", "/new/b/t.mp3"} << -1;
        // a and b tie with each other, but both rank below Album, which matches the nearest
        // folder, so there is a single best.
        QTest::newRow("a tie below a winner does not matter")
            << "/old/Album/t.mp3" << QStringList{"/new/a/t.mp3", "/new/Album/t.mp3", "/new/b/t.mp3"}
            << 1;
        // The backslash path splits into Album, Music, me, Users, C:. Candidate 1 has Album,
        // Music, me nearest first, as the old path does; candidate 0 has x nearest.
        QTest::newRow("windows path against a unix tree")
            << "C:\\Users\\me\\Music\\Album\\t.mp3"
            << QStringList{"/home/me/Album/x/t.mp3", "/home/me/Music/Album/t.mp3"} << 1;
    }
    void theBestCandidate() {
        QFETCH(QString, oldPath);
        QFETCH(QStringList, candidates);
        QFETCH(int, best);
        QCOMPARE(BestCandidate(oldPath, candidates), best);
    }

    // Rows 6 and 8 are present files and are not passed to PlanRelink. They stand in the table
    // only as paths that might clash; the comments on the table rows give each row's expected
    // outcome.
    void thePlan() {
        const QString folder = Base() + QStringLiteral("/New");
        const QString song = Make(QStringLiteral("New/Music/song.mp3"));
        const QString tieA = Make(QStringLiteral("New/a/tie.mp3"));
        const QString tieB = Make(QStringLiteral("New/b/tie.mp3"));
        const QString twin = Make(QStringLiteral("New/Music/twin.mp3"));
        const QString known = Make(QStringLiteral("New/Music/known.mp3"));
        const QString contained = Make(QStringLiteral("New/Music/part.mp3"));
        const QString upper = Make(QStringLiteral("New/Music/UPPER.MP3"));
        Table({
            QStringLiteral("/gone/Music/song.mp3"),  // 0 relinked
            QStringLiteral("/gone/c/tie.mp3"),       // 1 two equally good: listed
            QStringLiteral("/gone/nowhere.mp3"),     // 2 not found
            QStringLiteral("/gone/Music/twin.mp3"),  // 3 relinked
            QStringLiteral("/gone/Other/twin.mp3"),  // 4 same file as row 3: a duplicate
            QStringLiteral("/gone/Music/known.mp3"), // 5 row 6 is another file (case differs)
            known.toUpper(),                         // 6 present (case differs)
            QStringLiteral("/gone/part.mp3"),        // 7 row 8's path only contains the new one
            contained + QStringLiteral(".old"),      // 8 present
            QStringLiteral("/gone/upper.mp3"),       // 9 found ignoring case
        });
        const TFolderIndex index =
            TFolderIndex::Scan(folder, Names({"song.mp3", "tie.mp3", "nowhere.mp3", "twin.mp3",
                                              "known.mp3", "part.mp3", "upper.mp3"}));
        // Missing counts the rows passed in, 8 here, whatever their outcome.
        const TRelinkPlan plan = PlanRelink(fRows, {0, 1, 2, 3, 4, 5, 7, 9}, index, folder);
        QCOMPARE(plan.Missing, 8);

        // Relinked lists rows in the order passed. Rows 5 and 7 show that a table path differing
        // only in case, or merely beginning with the new path, does not block that path.
        QCOMPARE(plan.Relinked.size(), std::size_t(5));
        QCOMPARE(plan.Relinked[0].Row, 0);
        QCOMPARE(plan.Relinked[0].NewPath, song);
        QCOMPARE(plan.Relinked[0].OldPath, QStringLiteral("/gone/Music/song.mp3"));
        QCOMPARE(plan.Relinked[1].Row, 3);
        QCOMPARE(plan.Relinked[1].NewPath, twin);
        QCOMPARE(plan.Relinked[2].Row, 5);
        QCOMPARE(plan.Relinked[2].NewPath, known);
        QCOMPARE(plan.Relinked[3].Row, 7);
        QCOMPARE(plan.Relinked[3].NewPath, contained);
        QCOMPARE(plan.Relinked[4].Row, 9);
        QCOMPARE(plan.Relinked[4].NewPath, upper);

        // Row 1's two candidates tie, so the row is listed with both rather than relinked.
        QCOMPARE(plan.Ambiguous.size(), std::size_t(1));
        QCOMPARE(plan.Ambiguous[0].Row, 1);
        QCOMPARE(Sorted(plan.Ambiguous[0].Candidates), Sorted({tieA, tieB}));

        // NotFound holds the row numbers and NotFoundPaths their old paths, in the same order.
        QCOMPARE(plan.NotFound, std::vector<int>{2});
        QCOMPARE(plan.NotFoundPaths, QStringList{QStringLiteral("/gone/nowhere.mp3")});

        // Row 3 took twin.mp3 first, so row 4, whose best candidate is the same file, is listed as
        // a duplicate with that path.
        QCOMPARE(plan.Duplicates.size(), std::size_t(1));
        QCOMPARE(plan.Duplicates[0].Row, 4);
        QCOMPARE(plan.Duplicates[0].NewPath, twin);
    }

    void aRowsOwnOldPathIsNoDuplicate() {
        // The old path ends with the new one (the new folder lay inside the
        // old mount): the row itself holds it, but it is the row being moved.
        const QString folder = Base() + QStringLiteral("/lib");
        const QString now = Make(QStringLiteral("lib/x/a.mp3"));
        // Row 0's old path is /mnt/old followed by the new path, so the table already holds a path
        // ending with it, in the very row being moved.
        Table({QStringLiteral("/mnt/old") + now, QStringLiteral("/elsewhere/b.mp3")});
        const TFolderIndex index = TFolderIndex::Scan(folder, Names({"a.mp3"}));
        const TRelinkPlan plan = PlanRelink(fRows, {0}, index, folder);
        QCOMPARE(plan.Relinked.size(), std::size_t(1));
        QCOMPARE(plan.Relinked[0].NewPath, now);
    }

    void aPathGivenOutCountsForTheRowsAfter() {
        // Two missing entries whose best candidate is the same file: the first
        // is given it, the second is listed as already there. A file whose
        // path only contains another's is a file of its own.
        const QString folder = Base() + QStringLiteral("/lib");
        const QString longer = Make(QStringLiteral("lib/a.mp3.mp3"));
        const QString shorter = Make(QStringLiteral("lib/a.mp3"));
        Table({QStringLiteral("/old/a.mp3.mp3"), QStringLiteral("/old/a.mp3"),
               QStringLiteral("/older/a.mp3")});
        const TFolderIndex index = TFolderIndex::Scan(folder, Names({"a.mp3.mp3", "a.mp3"}));
        // Row 0 takes a.mp3.mp3, and row 1 still gets a.mp3 even though a path already given out
        // begins with it. Row 2's only candidate is then lib/a.mp3, already given to row 1, so row
        // 2 becomes the duplicate.
        const TRelinkPlan plan = PlanRelink(fRows, {0, 1, 2}, index, folder);
        QCOMPARE(plan.Relinked.size(), std::size_t(2));
        QCOMPARE(plan.Relinked[0].NewPath, longer);
        QCOMPARE(plan.Relinked[1].NewPath, shorter);
        QCOMPARE(plan.Duplicates.size(), std::size_t(1));
        QCOMPARE(plan.Duplicates[0].Row, 2);
        QCOMPARE(plan.Duplicates[0].NewPath, shorter);
    }
};

SORTELLE_TEST_MAIN(TestRelink)
#include "tst_relink.moc"

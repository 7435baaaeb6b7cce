// The search across all collections on its worker thread, over real table
// files: hits in the collections' order, "started, not finished" only, the
// limit, a new search cancelling the one running, files that are no plain
// files or stop at a bad field, and that the search never changes a file.

#include "common/HungMount.h"
#include "common/TestMain.h"

#include "GridTestUtil.h"
#include "ui/grid/uCollectionSearch.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>

namespace {
using grid_test::Utf16Le;

// A table file line: path, position, name, type, progress, extension, added, duration, size.
QString Line(const QString& path, const QString& name, const QString& ext,
             const QString& progress = QStringLiteral("0")) {
    return QStringLiteral("%1,0,%2,9,%3,%4,4/27/2014,,3.4\r\n").arg(path, name, progress, ext);
}

void Write(const QString& fileName, const QString& text) {
    QFile f(fileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Utf16Le(text));
}

// Every file below a folder with its bytes and time of change.
QMap<QString, QPair<QByteArray, qint64>> Snapshot(const QString& folder) {
    QMap<QString, QPair<QByteArray, qint64>> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray bytes;
        if (info.isFile() && !info.isSymLink()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                bytes = f.readAll();
        }
        files.insert(info.fileName(), {bytes, info.lastModified().toMSecsSinceEpoch()});
    }
    return files;
}

struct TRun {
    QList<TSearchHit> Hits;
    QStringList Skipped, Partly;
    int Finished = 0;
    bool Limited = false;

    explicit TRun(TCollectionSearch& search) {
        QObject::connect(&search, &TCollectionSearch::Found, &search,
                         [this](const QList<TSearchHit>& hits) { Hits += hits; });
        QObject::connect(&search, &TCollectionSearch::Skipped, &search,
                         [this](std::int32_t id, const QString& why) {
                             Skipped << QString::number(id) + u':' + why;
                         });
        QObject::connect(
            &search, &TCollectionSearch::PartlyRead, &search,
            [this](std::int32_t id, const QString&) { Partly << QString::number(id); });
        QObject::connect(&search, &TCollectionSearch::Finished, &search, [this](bool limited) {
            ++Finished;
            Limited = limited;
        });
    }
    QStringList Names() const {
        QStringList names;
        for (const TSearchHit& h : Hits)
            names << QString::number(h.CollectionID) + u'/' + h.Name;
        return names;
    }
};
} // namespace

class TestCollectionSearch : public QObject {
    Q_OBJECT
    QTemporaryDir fDir;
    grid_test::TLocaleScope fLocale{"en_US"};

    QString File(int id) const { return fDir.filePath(QStringLiteral("table%1.txt").arg(id)); }
    QList<TSearchCollection> Collections(const QList<int>& ids) const {
        QList<TSearchCollection> out;
        for (int id : ids)
            out.append({id, File(id)});
        return out;
    }
    static bool Wait(TRun& run, int finished = 1) {
        return QTest::qWaitFor([&] { return run.Finished >= finished; }, 10000);
    }

private Q_SLOTS:
    void init() {
        QDir(fDir.path()).removeRecursively();
        QDir().mkpath(fDir.path());
    }

    // Hits come in the order of the collections given, each table's in its
    // row order, with the row, name, path and progress of each.
    void hitsInTheCollectionsOrder() {
        Write(File(3), Line("/a/Night Train.mp3", "Night Train", "mp3", "45") +
                           Line("/a/Day.mp3", "Day", "mp3") +
                           Line("/a/x1.mp4", "Tonight Show", "mp4"));
        Write(File(1), Line("/b/NIGHTS/one.ogg", "one", "ogg"));
        TCollectionSearch search;
        TRun run(search);
        search.Start({QStringLiteral("night"), false, 100}, Collections({3, 7, 1}));
        QVERIFY(Wait(run));
        // "/b/NIGHTS/one.ogg": a folder's name is no word of the entry.
        QCOMPARE(run.Names(), (QStringList{"3/Night Train", "3/Tonight Show"}));
        QCOMPARE(run.Hits[1].Row, 2);
        QCOMPARE(run.Hits[0].Progress, 45.0);
        QCOMPARE(run.Hits[0].Path, QStringLiteral("/a/Night Train.mp3"));
        QVERIFY(!run.Limited);
        QVERIFY(run.Skipped.isEmpty()); // table7.txt does not exist: a collection never changed
        QVERIFY(!search.Running());
    }

    void startedNotFinishedOnly_data() {
        QTest::addColumn<QString>("progress");
        QTest::addColumn<bool>("found");
        QTest::newRow("not started") << "0" << false;
        QTest::newRow("a little") << "0.5" << true;
        QTest::newRow("half") << "50" << true;
        QTest::newRow("almost") << "99.9" << true;
        QTest::newRow("finished") << "100" << false;
        QTest::newRow("beyond") << "120" << false;
    }
    void startedNotFinishedOnly() {
        QFETCH(QString, progress);
        QFETCH(bool, found);
        Write(File(0), Line("/a/film.mkv", "film", "mkv", progress));
        TCollectionSearch search;
        TRun run(search);
        // No words: every entry started and not finished.
        search.Start({QString(), true, 100}, Collections({0}));
        QVERIFY(Wait(run));
        QCOMPARE(run.Hits.size(), found ? 1 : 0);
    }

    void stopsAtTheLimit() {
        QString text;
        for (int i = 0; i < 50; ++i)
            text += Line(QStringLiteral("/a/song %1.mp3").arg(i), QStringLiteral("song %1").arg(i),
                         "mp3");
        Write(File(0), text);
        Write(File(1), text);
        TCollectionSearch search;
        TRun run(search);
        search.Start({QStringLiteral("song"), false, 70}, Collections({0, 1}));
        QVERIFY(Wait(run));
        QCOMPARE(run.Hits.size(), 70);
        QVERIFY(run.Limited);
    }

    // A new search cancels the one running: nothing of the first arrives
    // after the second has started, and only the second finishes.
    void aNewSearchCancelsTheOneRunning() {
        QString text;
        for (int i = 0; i < 4000; ++i)
            text += Line(QStringLiteral("/a/alpha %1.mp3").arg(i),
                         QStringLiteral("alpha beta %1").arg(i), "mp3");
        QList<int> ids;
        for (int id = 0; id < 40; ++id) {
            Write(File(id), text);
            ids << id;
        }
        TCollectionSearch search;
        TRun run(search);
        search.Start({QStringLiteral("alpha"), false, 1000000}, Collections(ids));
        QVERIFY(QTest::qWaitFor([&] { return !run.Hits.isEmpty(); }, 5000));
        run.Hits.clear();
        search.Start({QStringLiteral("beta 17"), false, 1000000}, Collections(ids));
        QVERIFY(Wait(run));
        QTest::qWait(50);
        QCOMPARE(run.Finished, 1);
        int perTable = 0; // both words: every name has "beta", some numbers "17"
        for (int i = 0; i < 4000; ++i)
            perTable += QString::number(i).contains(QLatin1String("17"));
        QCOMPARE(run.Hits.size(), 40 * perTable);
        for (const TSearchHit& hit : run.Hits)
            QVERIFY(hit.Name.contains(QLatin1String("17")));
    }

    // Closing the window while the search's worker is stuck in a table file
    // on a drive that does not answer: the search object goes within half a
    // second (and some slack for a busy machine), the worker is left to end
    // on its own, and nothing it finds later is delivered.
    void closingWaitsForTheWorkerHalfASecondAtMost() {
        const QString mount = sortelle_test::HomeDir() + QStringLiteral("/share");
        sortelle_test::THungMount share;
        if (const QString why = share.Start(mount); !why.isEmpty())
            QSKIP(qPrintable(why));
        auto* search = new TCollectionSearch;
        TRun run(*search);
        search->Start({QStringLiteral("night"), false, 100},
                      {{5, mount + QStringLiteral("/hang/table5.txt")}});
        QTest::qWait(300); // the worker is blocked in the file by now
        std::atomic<bool> gone{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 100 && !gone; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!gone)
                qFatal("closing the search waited for its stuck worker");
        });
        QElapsedTimer t;
        t.start();
        delete search;
        const qint64 ms = t.elapsed();
        gone = true;
        watchdog.join();
        QVERIFY2(ms < 1500, qPrintable(QString::number(ms)));
        share.Stop(); // the worker's read fails now, and it ends
        QTest::qWait(200);
        QCOMPARE(run.Finished, 0);
    }

    // A pipe, a folder and a link to a pipe where a table file should be are
    // skipped and named, without waiting; a table that stops at a bad field
    // gives the rows read before it. Nothing in the folder changes: no file
    // written, renamed, backed up or touched.
    void onlyReadsAndSkipsWhatIsNoFile() {
        Write(File(0), Line("/a/song one.mp3", "song one", "mp3"));
        QCOMPARE(::mkfifo(QFile::encodeName(File(1)).constData(), 0600), 0);
        QVERIFY(QDir().mkdir(File(2)));
        QVERIFY(QFile::link(File(1), File(3)));
        Write(File(4),
              Line("/b/song two.mp3", "song two", "mp3") +
                  QStringLiteral("/b/song three.mp3,not a number,song three,9,0,mp3,,,\r\n") +
                  Line("/b/song four.mp3", "song four", "mp3"));
        Write(File(5), Line("/c/song five.mp3", "song five", "mp3"));
        QFile(File(0)).setPermissions(QFileDevice::ReadOwner); // read-only is enough
        const auto before = Snapshot(fDir.path());
        QTest::qWait(20); // a write now would show in the times

        TCollectionSearch search;
        TRun run(search);
        search.Start({QStringLiteral("song"), false, 100}, Collections({0, 1, 2, 3, 4, 5}));
        QVERIFY(Wait(run));
        // table4.txt: "song two", and the row the bad field stopped (its path
        // alone was read); "song four" after it is not.
        QCOMPARE(run.Names(), (QStringList{"0/song one", "4/song two", "4/", "5/song five"}));
        QCOMPARE(run.Hits[2].Path, QStringLiteral("/b/song three.mp3"));
        QCOMPARE(run.Partly, QStringList{"4"});
        QCOMPARE(run.Skipped.size(), 3);
        QVERIFY2(run.Skipped[0].startsWith(QLatin1String("1:it is a named pipe")),
                 qPrintable(run.Skipped[0]));
        QVERIFY2(run.Skipped[1].startsWith(QLatin1String("2:it is a folder")),
                 qPrintable(run.Skipped[1]));
        QVERIFY2(run.Skipped[2].startsWith(QLatin1String("3:it is a symbolic link")),
                 qPrintable(run.Skipped[2]));
        QCOMPARE(Snapshot(fDir.path()), before);
    }
};

SORTELLE_TEST_MAIN(TestCollectionSearch)
#include "tst_collectionsearch.moc"

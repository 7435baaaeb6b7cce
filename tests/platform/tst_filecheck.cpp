// Whether files are there, found out on worker threads: what a stat says of
// each kind of path, many paths checked at once, a check replaced or dropped
// while it runs, and a mount that hangs (a real FUSE mount that never
// answers): the path is given up on in bounded time, no further thread is sent
// into that mount, and the event loop never waits.
#include "common/HungMount.h"
#include "common/RealFaults.h"
#include "common/TestMain.h"

#include "platform/FileCheck.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using sortelle_test::HomeDir;

namespace {
QString Base() {
    return HomeDir() + QStringLiteral("/check");
}
QString MakeFile(const QString& relative) {
    const QString path = Base() + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot make %s", qPrintable(path));
    f.write("x");
    return path;
}

// The longest gap between the ticks of a 10 ms timer while `body` runs the
// event loop: how long the window would have stood still.
template <typename TBody> qint64 LongestStall(TBody body) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(10);
    body();
    longest = std::max(longest, clock.elapsed() - last);
    return longest;
}
} // namespace

class TestFileCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        QDir(Base()).removeRecursively();
        TFileCheck::SetTimeout(2000);
    }

    void statSaysWhatIsThere_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("state");
        QTest::newRow("regular file") << "file" << int(TFileState::Present);
        QTest::newRow("link to a file") << "link" << int(TFileState::Present);
        QTest::newRow("nothing there") << "missing" << int(TFileState::Missing);
        QTest::newRow("a folder in its place") << "folder" << int(TFileState::Missing);
        QTest::newRow("link to nothing") << "dangling" << int(TFileState::Missing);
        QTest::newRow("link to a folder") << "folderlink" << int(TFileState::Missing);
        QTest::newRow("named pipe") << "fifo" << int(TFileState::Missing);
        QTest::newRow("below a file") << "belowfile" << int(TFileState::Missing);
        QTest::newRow("empty path") << "empty" << int(TFileState::Missing);
        QTest::newRow("relative path of a file") << "relative" << int(TFileState::Present);
    }
    void statSaysWhatIsThere() {
        QFETCH(QString, kind);
        QFETCH(int, state);
        const QString file = MakeFile(QStringLiteral("a/song.mp3"));
        const QString path = Base() + QStringLiteral("/probe");
        if (kind == QLatin1String("file")) {
            QVERIFY(QFile::copy(file, path));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(file, path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(Base() + QStringLiteral("/gone"), path));
        } else if (kind == QLatin1String("folderlink")) {
            QVERIFY(QFile::link(Base() + QStringLiteral("/a"), path));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        QString probe = path;
        if (kind == QLatin1String("belowfile"))
            probe = file + QStringLiteral("/inside.mp3");
        else if (kind == QLatin1String("empty"))
            probe.clear();
        else if (kind == QLatin1String("relative")) {
            QVERIFY(QDir::setCurrent(Base()));
            probe = QStringLiteral("a/song.mp3");
        }
        QCOMPARE(int(StatFileState(probe)), state);
        QCOMPARE(int(TFileCheck::CheckNow(probe, 5000)), state);
    }

    void aFolderThatCannotBeEnteredHidesItsFiles() {
        if (geteuid() == 0)
            QSKIP("root enters every folder; the unplugged drive (tmpfs unmounted) stands for "
                  "this in tst_missingfiles");
        const QString file = MakeFile(QStringLiteral("locked/song.mp3"));
        QCOMPARE(StatFileState(file), TFileState::Present);
        QVERIFY(QFile::setPermissions(Base() + QStringLiteral("/locked"), QFileDevice::ReadOwner));
        QCOMPARE(StatFileState(file), TFileState::Missing);
        QFile::setPermissions(Base() + QStringLiteral("/locked"), QFileDevice::ReadOwner |
                                                                      QFileDevice::WriteOwner |
                                                                      QFileDevice::ExeOwner);
    }

    void manyPathsAreCheckedOffTheEventLoop() {
        std::vector<QString> paths;
        std::vector<TFileState> expected;
        for (int i = 0; i < 1500; ++i) {
            paths.push_back(MakeFile(QStringLiteral("d%1/f%2.mp3").arg(i % 30).arg(i)));
            expected.push_back(TFileState::Present);
            paths.push_back(Base() + QStringLiteral("/gone/f%1.mp3").arg(i));
            expected.push_back(TFileState::Missing);
            if (i % 100 == 0) {
                paths.push_back(Base() + QStringLiteral("/d%1").arg(i % 30)); // a folder
                expected.push_back(TFileState::Missing);
            }
        }
        TFileCheck check;
        QSignalSpy finished(&check, &TFileCheck::Finished);
        check.Start(paths);
        QVERIFY(check.Running());
        QCOMPARE(check.Path(1), paths[1]);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!check.Running());
        QCOMPARE(check.Count(), int(paths.size()));
        QCOMPARE(check.Unanswered(), 0);
        int wrong = 0;
        for (int i = 0; i < check.Count(); ++i)
            wrong += check.State(i) == expected[std::size_t(i)] ? 0 : 1;
        QCOMPARE(wrong, 0);
    }

    void anEmptyCheckFinishesToo() {
        TFileCheck check;
        QSignalSpy finished(&check, &TFileCheck::Finished);
        check.Start({});
        QVERIFY(finished.wait(2000));
        QCOMPARE(check.Count(), 0);
    }

    void aNewCheckReplacesTheRunningOne() {
        std::vector<QString> many;
        for (int i = 0; i < 20000; ++i)
            many.push_back(Base() + QStringLiteral("/none/%1").arg(i));
        const QString file = MakeFile(QStringLiteral("one.mp3"));
        TFileCheck check;
        QSignalSpy finished(&check, &TFileCheck::Finished);
        check.Start(many);
        check.Start({file});
        QVERIFY(finished.wait(5000));
        QTest::qWait(200); // nothing more comes from the first
        QCOMPARE(finished.size(), 1);
        QCOMPARE(check.Count(), 1);
        QCOMPARE(check.State(0), TFileState::Present);
    }

    // Three checks started in one turn of the event loop (a collection shown,
    // then another, then a third, before any event is handled): the only
    // Finished is the last check's, sent once its every path has an answer,
    // and its paths are still there when it is handled. An earlier check's
    // message must never count for a later one, even when the later one's
    // job sits where the earlier one's was.
    void threeChecksStartedInOneTurn() {
        std::vector<QString> first, last;
        for (int i = 0; i < 300; ++i)
            first.push_back(Base() + QStringLiteral("/none/%1").arg(i));
        for (int i = 0; i < 2000; ++i)
            last.push_back(i % 2 ? Base() + QStringLiteral("/none/%1").arg(i)
                                 : MakeFile(QStringLiteral("here/%1.mp3").arg(i)));
        for (int round = 0; round < 20; ++round) {
            TFileCheck check;
            int finished = 0;
            bool whole = false;
            connect(&check, &TFileCheck::Finished, this, [&] {
                ++finished;
                whole = check.Count() == int(last.size());
                for (int i = 0; whole && i < check.Count(); ++i)
                    whole = check.Path(i) == last[std::size_t(i)] &&
                            check.State(i) == (i % 2 ? TFileState::Missing : TFileState::Present);
            });
            check.Start({});
            check.Start(first);
            check.Start(last);
            QTRY_VERIFY_WITH_TIMEOUT(finished > 0, 10000);
            QTest::qWait(50); // nothing more comes from the earlier ones
            QCOMPARE(finished, 1);
            QVERIFY2(whole, qPrintable(QStringLiteral("round %1").arg(round)));
        }
    }

    void aCheckCanBeDroppedWhileItRuns() {
        std::vector<QString> many;
        for (int i = 0; i < 20000; ++i)
            many.push_back(Base() + QStringLiteral("/none/%1").arg(i));
        {
            TFileCheck check;
            check.Start(many, std::make_shared<QString>(QStringLiteral("kept")));
        } // its workers find no one to tell, and end
        auto* check = new TFileCheck;
        QSignalSpy finished(check, &TFileCheck::Finished);
        check->Start(many);
        check->Cancel();
        QVERIFY(!check->Running());
        QTest::qWait(300);
        QCOMPARE(finished.size(), 0);
        delete check;
    }

    void mountPointOfAPath() {
        QCOMPARE(MountPointOf(QStringLiteral("/")), QStringLiteral("/"));
        const QString mount = Base() + QStringLiteral("/a drive");
        const real_faults::TSmallDisk drive(mount);
        if (!drive.Mounted())
            QSKIP(qPrintable(drive.SkipReason()));
        // The mount point's name holds a space, which mountinfo writes as \040.
        QCOMPARE(MountPointOf(mount + QStringLiteral("/Music/a.mp3")), mount);
        QCOMPARE(MountPointOf(mount), mount);
        QVERIFY(MountPointOf(mount + QStringLiteral("x/a.mp3")) != mount);
    }

    void aHungMountIsGivenUpOnInBoundedTime() {
        const QString mount = Base() + QStringLiteral("/share");
        sortelle_test::THungMount share;
        if (const QString why = share.Start(mount); !why.isEmpty())
            QSKIP(qPrintable(why));
        TFileCheck::SetTimeout(400);
        // The share answers for names it does not have...
        QCOMPARE(TFileCheck::CheckNow(mount + QStringLiteral("/nothing.mp3"), 2000),
                 TFileState::Missing);
        // ...and never for these.
        const std::vector<QString> paths = {
            MakeFile(QStringLiteral("local/a.mp3")), mount + QStringLiteral("/hang/a.mp3"),
            Base() + QStringLiteral("/local/b.mp3"), mount + QStringLiteral("/hang/b.mp3"),
            mount + QStringLiteral("/hangs/c.mp3"),  MakeFile(QStringLiteral("local/d.mp3")),
        };
        TFileCheck check;
        QSignalSpy finished(&check, &TFileCheck::Finished);
        QElapsedTimer clock;
        clock.start();
        const qint64 stall = LongestStall([&] {
            check.Start(paths);
            QVERIFY(finished.wait(5000));
        });
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(stall < 200,
                 qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(stall)));
        QCOMPARE(check.State(0), TFileState::Present);
        QCOMPARE(check.State(1), TFileState::Unreachable);
        QCOMPARE(check.State(2), TFileState::Missing);
        QCOMPARE(check.State(3), TFileState::Unreachable);
        QCOMPARE(check.State(4), TFileState::Unreachable);
        QCOMPARE(check.State(5), TFileState::Present);
        QCOMPARE(check.Unanswered(), 3);

        // While a worker is still blocked there, the mount is not asked again.
        QVERIFY(FileOnHungMount(mount + QStringLiteral("/elsewhere.mp3")));
        QVERIFY(!FileOnHungMount(Base() + QStringLiteral("/local/a.mp3")));
        clock.restart();
        QCOMPARE(TFileCheck::CheckNow(mount + QStringLiteral("/hang/e.mp3"), 5000),
                 TFileState::Unreachable);
        QVERIFY(clock.elapsed() < 100);

        // The server comes back (here: the daemon ends): the blocked workers
        // return, and the mount is asked again.
        share.Stop();
        QTRY_VERIFY_WITH_TIMEOUT(!FileOnHungMount(mount + QStringLiteral("/x.mp3")), 5000);
        QCOMPARE(TFileCheck::CheckNow(mount + QStringLiteral("/hang/a.mp3"), 2000),
                 TFileState::Missing);
    }

    void checkNowWaitsNoLongerThanAsked() {
        const QString mount = Base() + QStringLiteral("/share2");
        sortelle_test::THungMount share;
        if (const QString why = share.Start(mount); !why.isEmpty())
            QSKIP(qPrintable(why));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(TFileCheck::CheckNow(mount + QStringLiteral("/hang/x.mp3"), 300),
                 TFileState::Unreachable);
        QVERIFY2(clock.elapsed() >= 250 && clock.elapsed() < 1500,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY(FileOnHungMount(mount + QStringLiteral("/hang/y.mp3")));
        share.Stop();
        QTRY_VERIFY_WITH_TIMEOUT(!FileOnHungMount(mount + QStringLiteral("/hang/y.mp3")), 5000);
    }
};

SORTELLE_TEST_MAIN(TestFileCheck)
#include "tst_filecheck.moc"

// What the program remembers of a data file, and when it counts as changed
// by another program: the file is replaced, touched, rewritten and deleted
// for real between a write of the program and its next look.
#include "common/TestMain.h"

#include "platform/FileIdentity.h"
#include "platform/SafeFile.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

class TestFileIdentity : public QObject {
    Q_OBJECT

    static void Put(const QString& path, const QByteArray& data) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(data), data.size());
    }
    // Another program writes `data` beside the file and renames it over it.
    static void ReplaceWith(const QString& path, const QByteArray& data) {
        Put(path + QStringLiteral(".other"), data);
        QVERIFY(::rename(QFile::encodeName(path + QStringLiteral(".other")).constData(),
                         QFile::encodeName(path).constData()) == 0);
    }

private Q_SLOTS:
    void changedOutside_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing happened") << "none" << false;
        QTest::newRow("replaced, other bytes") << "replace" << true;
        QTest::newRow("replaced, same size, other bytes") << "replace same size" << true;
        QTest::newRow("replaced with the same bytes") << "replace same" << false;
        QTest::newRow("touched") << "touch" << false;
        QTest::newRow("written in place") << "in place" << true;
        QTest::newRow("deleted") << "delete" << false;
    }
    // After a write of the program.
    void changedOutside() {
        QFETCH(QString, what);
        QFETCH(bool, changed);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/table1.txt");
        const QByteArray ours = "the program's rows";
        WriteWholeFile(path, ours);
        if (what == QLatin1String("replace"))
            ReplaceWith(path, "another program's rows, more of them");
        else if (what == QLatin1String("replace same size"))
            ReplaceWith(path, "THE PROGRAM'S ROWS");
        else if (what == QLatin1String("replace same"))
            ReplaceWith(path, ours);
        else if (what == QLatin1String("touch")) {
            struct utimbuf times {
                1700000000, 1700000000
            };
            QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
        } else if (what == QLatin1String("in place"))
            Put(path, "rows written in place");
        else if (what == QLatin1String("delete"))
            QVERIFY(QFile::remove(path));
        QCOMPARE(ChangedOutside(path), changed);
        // Asked again, the answer stays (a touch is remembered as no change).
        QCOMPARE(ChangedOutside(path), changed);
    }

    // A file read, and a file found absent, are remembered as well.
    void readAndAbsentFiles() {
        QTemporaryDir dir;
        const QString read = dir.path() + QStringLiteral("/categories.xml");
        Put(read, "<xml/>");
        QCOMPARE(ReadRememberedFile(read), QByteArray("<xml/>"));
        QVERIFY(!ChangedOutside(read));
        ReplaceWith(read, "<xml><item text=\"x\" NodeID=\"0\" NodeType=\"0\"/></xml>");
        QVERIFY(ChangedOutside(read));

        const QString absent = dir.path() + QStringLiteral("/table7.txt");
        RememberAbsent(absent);
        QVERIFY(!ChangedOutside(absent));
        Put(absent, "rows from elsewhere");
        QVERIFY(ChangedOutside(absent));

        // A file the program never knew counts as unchanged.
        QVERIFY(!ChangedOutside(dir.path() + QStringLiteral("/frmMain.ini")));
    }

    // Changed outside: the other program's file stays, the program's bytes
    // go beside it under a conflict name; a second save makes a second copy.
    void writeUnlessChangedOutside() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/table1.txt");
        WriteWholeFile(path, "first");
        QStringList told;
        SetConflictHandler([&](const QString& file, const QString& copy) { told << file << copy; });
        const auto write = [](const QByteArray& data) {
            return [data](const QString& target) { WriteWholeFile(target, data); };
        };
        QCOMPARE(WriteUnlessChangedOutside(path, write("second")), path);
        QVERIFY(told.isEmpty());
        ReplaceWith(path, "theirs");
        const QString copy1 = WriteUnlessChangedOutside(path, write("third"));
        const QString copy2 = WriteUnlessChangedOutside(path, write("fourth"));
        SetConflictHandler({});
        QCOMPARE(QFile(path).size(), 6);
        QVERIFY2(copy1 != copy2 &&
                     QFileInfo(copy1).fileName().startsWith(QStringLiteral("table1 (conflict ")),
                 qPrintable(copy1));
        QCOMPARE(told, (QStringList{path, copy1, path, copy2}));
        QFile a(copy1), b(copy2), t(path);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) &&
                t.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), QByteArray("third"));
        QCOMPARE(b.readAll(), QByteArray("fourth"));
        QCOMPARE(t.readAll(), QByteArray("theirs"));
    }

    // The program's writer hashes what it writes piece by piece, a reader
    // the whole file: the same bytes hash the same, other bytes differently.
    void contentHashIgnoresPieces_data() {
        QTest::addColumn<int>("piece");
        QTest::newRow("1 byte") << 1;
        QTest::newRow("7 bytes") << 7;
        QTest::newRow("a block") << 64 * 1024;
        QTest::newRow("more than a block") << 70000;
    }
    void contentHashIgnoresPieces() {
        QFETCH(int, piece);
        QByteArray data(200 * 1024 + 13, Qt::Uninitialized);
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = char((i * 7919) >> 3);
        TContentHasher hasher;
        for (qsizetype at = 0; at < data.size(); at += piece)
            hasher.Add(QByteArrayView(data).sliced(at, qMin<qsizetype>(piece, data.size() - at)));
        QCOMPARE(hasher.Result(), ContentHash(data));
        QByteArray other = data;
        other[150000] = char(other[150000] ^ 1);
        QVERIFY(ContentHash(other) != ContentHash(data));
        QVERIFY(ContentHash(data.left(data.size() - 1)) != ContentHash(data));
    }

    void asideNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("table") << "table12.txt"
                               << "table12 (conflict 2026-12-13 10.24).txt";
        QTest::newRow("tree") << "categories.xml"
                              << "categories (conflict 2026-12-13 10.24).xml";
        QTest::newRow("no extension") << "notes"
                                      << "notes (conflict 2026-12-13 10.24)";
    }
    void asideNames() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QDateTime when(QDate(2026, 12, 13), QTime(10, 24, 59));
        const QString path = dir.path() + u'/' + name;
        const QString first = AsideName(path, QStringLiteral("conflict"), when);
        QCOMPARE(first, dir.path() + u'/' + expected);
        // A name taken gets a number, never the same name twice.
        Put(first, "taken");
        const QString second = AsideName(path, QStringLiteral("conflict"), when);
        QCOMPARE(QFileInfo(second).fileName(),
                 QString(expected).replace(QStringLiteral("10.24)"), QStringLiteral("10.24 2)")));
    }

    // Moving aside never replaces a file and keeps the bytes.
    void moveAside() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/table3.txt");
        Put(path, "lost rows");
        const QString kept = MoveAside(path, QStringLiteral("orphaned"));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY2(QFileInfo(kept).fileName().startsWith(QStringLiteral("table3 (orphaned ")),
                 qPrintable(kept));
        Put(path, "more lost rows");
        const QString again = MoveAside(path, QStringLiteral("orphaned"));
        QVERIFY(again != kept);
        QFile a(kept), b(again);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), QByteArray("lost rows"));
        QCOMPARE(b.readAll(), QByteArray("more lost rows"));
    }
};

SORTELLE_TEST_MAIN(TestFileIdentity)
#include "tst_fileidentity.moc"

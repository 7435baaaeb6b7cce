// The data folder rules and whole-file writing.
#include "common/RealFaults.h"
#include "common/TestMain.h"

#include "platform/DataFolder.h"
#include "platform/Errors.h"
#include "platform/Recovery.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

class TestPlatform : public QObject {
    Q_OBJECT
    QTemporaryDir fDir;

    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private Q_SLOTS:
    void dataFolder_data() {
        QTest::addColumn<QString>("documents");
        QTest::addColumn<QString>("folder");
        QTest::newRow("home") << "/home/user/Documents"
                              << "/home/user/Documents/quendrix/Sortelle/Options";
        QTest::newRow("trailing delimiter") << "/mnt/d/"
                                            << "/mnt/d/quendrix/Sortelle/Options";
        QTest::newRow("root") << "/"
                              << "/quendrix/Sortelle/Options";
        QTest::newRow("lookup failed") << ""
                                       << "/quendrix/Sortelle/Options";
        QTest::newRow("cut at NUL")
            << QStringLiteral("/home/a") + QChar(u'\0') + QStringLiteral("junk")
            << "/home/a/quendrix/Sortelle/Options";
    }
    void dataFolder() {
        QFETCH(QString, documents);
        QFETCH(QString, folder);
        QCOMPARE(DataFolderFor(documents), folder);
        SetDocumentsFolderLookup([&] { return documents; });
        QCOMPARE(ComputeDataFolder(), folder);
        SetDocumentsFolderLookup({});
    }

    void documentsFollowsTheHome() {
        QCOMPARE(ComputeDataFolder(),
                 sortelle_test::HomeDir() + QStringLiteral("/Documents/quendrix/Sortelle/Options"));
    }

    void wholeFileWrite() {
        const QString path = fDir.filePath(QStringLiteral("a/b/c/file.txt"));
        WriteWholeFile(path, "first"); // creates the folders
        QCOMPARE(ReadAll(path), QByteArray("first"));
        SetWriteFaultHook(
            [](const QString&, qint64) { return QStringLiteral("No space left on device"); });
        try {
            WriteWholeFile(path, "second");
            QFAIL("write reported success");
        } catch (const EWriteError& e) {
            QVERIFY(e.Message().contains(QStringLiteral("No space left on device")));
        }
        SetWriteFaultHook({});
        QCOMPARE(ReadAll(path), QByteArray("first"));
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
                 QStringList{"file.txt"});
    }

    // The disk fills up part-way through a write: the kernel takes what fits
    // and says nothing of it (a short write); the message still names the
    // real cause, and the old file stays.
    void shortWriteNamesItsCause() {
        const QString folder = fDir.filePath(QStringLiteral("small"));
        real_faults::TSmallDisk disk(folder);
        if (!disk.Mounted())
            QSKIP(qPrintable(disk.SkipReason()));
        const QString path = folder + QStringLiteral("/table1.txt");
        WriteWholeFile(path, "old");
        const QByteArray big(256 * 1024, 'x'); // four times the disk, in one write
        try {
            TWholeFileWriter file(path);
            file.Write(big.constData(), big.size());
            file.Commit();
            QFAIL("write reported success");
        } catch (const EWriteError& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("No space left on device")),
                     qPrintable(e.Message()));
        }
        QCOMPARE(ReadAll(path), QByteArray("old"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"table1.txt"});
    }

    void wholeFileInPieces() {
        const QString path = fDir.filePath(QStringLiteral("pieces.txt"));
        WriteWholeFile(path, "old");
        {
            TWholeFileWriter file(path);
            file.Write("ne", 2);
            QCOMPARE(ReadAll(path), QByteArray("old")); // nothing in place before the commit
            file.Write("w", 1);
            file.Commit();
        }
        QCOMPARE(ReadAll(path), QByteArray("new"));
        {
            TWholeFileWriter file(path);
            file.Write("abandoned", 9); // e.g. a row that could not be written raised
        }
        QCOMPARE(ReadAll(path), QByteArray("new"));
        QCOMPARE(QDir(fDir.path()).entryList({QStringLiteral("pieces*")}, QDir::Files),
                 QStringList{"pieces.txt"});
    }

    // A recovery file goes beside the file it stands for, never replacing
    // one there; when nothing can be written beside it, into the state folder.
    void recoveryFiles() {
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("table3.txt"));
        const auto write = [](const QByteArray& data) {
            return [data](const QString& target) { WriteWholeFile(target, data); };
        };
        QCOMPARE(WriteRecoveryFile(table, write("one")), table + QStringLiteral(".recovered"));
        QCOMPARE(WriteRecoveryFile(table, write("two")), table + QStringLiteral(".2.recovered"));
        QCOMPARE(ReadAll(table + QStringLiteral(".recovered")), QByteArray("one"));
        QVERIFY(!QFile::exists(table));

        // A file stands where the folder should be: the state folder then.
        const QString blocked = dir.filePath(QStringLiteral("blocker"));
        WriteWholeFile(blocked, "in the way");
        const QString ini = blocked + QStringLiteral("/frmMain.ini");
        const QString kept = WriteRecoveryFile(ini, write("[frmMain]"));
        QCOMPARE(kept, RecoveryFolder() + QStringLiteral("/frmMain.ini.recovered"));
        QCOMPARE(ReadAll(kept), QByteArray("[frmMain]"));
        QCOMPARE(RecoveryFiles(dir.path()),
                 (QStringList{table + QStringLiteral(".2.recovered"),
                              table + QStringLiteral(".recovered"), kept}));
        QVERIFY(RecoveryNotice(RecoveryFiles(dir.path())).contains(kept));
        QFile::remove(kept);
    }

    void folderBlockedByAFile() {
        const QString blocker = fDir.filePath(QStringLiteral("blocker"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY_THROWS_EXCEPTION(EWriteError,
                                 WriteWholeFile(blocker + QStringLiteral("/x/file.txt"), "data"));
        QVERIFY_THROWS_EXCEPTION(EWriteError, EnsureFolder(blocker));
    }

    void backupCopiesAreNeverReplaced() {
        const QString path = fDir.filePath(QStringLiteral("orig.txt"));
        const QString bak = path + QStringLiteral(".bak");
        const QString bak2 = path + QStringLiteral(".2.bak");
        const QString bak3 = path + QStringLiteral(".3.bak");
        WriteWholeFile(path, "v1");
        QCOMPARE(KeepBackupCopy(path), bak);
        WriteWholeFile(path, "v2");
        QCOMPARE(KeepBackupCopy(path), bak2); // the first copy stays
        QCOMPARE(KeepBackupCopy(path), bak2); // the same content is not copied twice
        WriteWholeFile(path, "v1");
        QCOMPARE(KeepBackupCopy(path), bak);
        // Something else in the way of a name is passed over, not replaced.
        QVERIFY(QDir().mkpath(bak3));
        WriteWholeFile(path, "v4");
        QCOMPARE(KeepBackupCopy(path), path + QStringLiteral(".4.bak"));
        QCOMPARE(ReadAll(bak), QByteArray("v1"));
        QCOMPARE(ReadAll(bak2), QByteArray("v2"));
        QVERIFY(QFileInfo(bak3).isDir());
        QCOMPARE(ReadAll(path + QStringLiteral(".4.bak")), QByteArray("v4"));
    }

    // The message names the file that could not be read, not the copy.
    void backupOfWhatIsNoFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing"
                                 << "No such file or directory";
        QTest::newRow("folder") << "folder"
                                << "it is a folder, not a file";
        QTest::newRow("FIFO") << "fifo"
                              << "it is a named pipe (FIFO), not a file";
        // A link is not followed to see what it points at.
        QTest::newRow("link to a FIFO") << "link"
                                        << "it is a symbolic link to \"%1\"; a link at a data "
                                           "file's name is never read or written through";
    }
    void backupOfWhatIsNoFile() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("table4.txt"));
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("fifo"))
            QVERIFY(QFile::rename(fifo, path));
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(fifo, path));
        if (kind == QLatin1String("link"))
            reason = reason.arg(QDir::toNativeSeparators(fifo));
        try {
            KeepBackupCopy(path); // a pipe would block here for good
            QFAIL("a copy was made");
        } catch (const EOSError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Could not read the file \"%1\": %2")
                                      .arg(QDir::toNativeSeparators(path), reason));
        }
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".bak")));
    }

    // A folder, a pipe or a link to a pipe where a file is to be written stays
    // what it is; the message says which file and why.
    void writeOverWhatIsNoFile_data() { backupOfWhatIsNoFile_data(); }
    void writeOverWhatIsNoFile() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        if (kind == QLatin1String("missing"))
            QSKIP("a missing file is simply written");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("frmMain.ini"));
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("fifo"))
            QVERIFY(QFile::rename(fifo, path));
        else
            QVERIFY(QFile::link(fifo, path));
        // What was to be written through the link is kept beside it.
        if (kind == QLatin1String("link"))
            reason = reason.arg(QDir::toNativeSeparators(fifo)) +
                     QStringLiteral(". What it would have held was kept in \"%1.recovered\".")
                         .arg(QDir::toNativeSeparators(path));
        try {
            WriteWholeFile(path, "[frmMain]\r\n");
            QFAIL("written over");
        } catch (const EWriteError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Could not write the file \"%1\": %2")
                                      .arg(QDir::toNativeSeparators(path), reason));
        }
        const QFileInfo after(kind == QLatin1String("link") ? fifo : path);
        QCOMPARE(after.isDir(), kind == QLatin1String("folder"));
        QCOMPARE(after.isFile(), false);
        if (kind == QLatin1String("link"))
            QVERIFY(QFileInfo(path).isSymLink());
        // No temporary file is left beside it either (only the recovery
        // file of what was to be written through a link).
        QCOMPARE(QDir(dir.path())
                     .entryList({QStringLiteral("frmMain.ini?*")},
                                QDir::AllEntries | QDir::Hidden | QDir::System),
                 kind == QLatin1String("link")
                     ? QStringList{QStringLiteral("frmMain.ini.recovered")}
                     : QStringList());
    }
};

SORTELLE_TEST_MAIN(TestPlatform)
#include "tst_platform.moc"

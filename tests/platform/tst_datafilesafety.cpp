// Data files are used by their own name only (a link at the name is never
// read or written through), and what the program makes from a file is never
// more readable than that file: backups, recovery files, the same file
// written again; new files follow the umask.
#include "common/RealFaults.h"
#include "common/TestMain.h"

#include "platform/DataFileSafety.h"
#include "platform/Errors.h"
#include "platform/Recovery.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct TUmask {
    mode_t Previous;
    explicit TUmask(mode_t mask) : Previous(::umask(mask)) {}
    ~TUmask() { ::umask(Previous); }
};

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool Write(const QString& path, const QByteArray& data, mode_t mode) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}
} // namespace

class TestDataFileSafety : public QObject {
    Q_OBJECT
    QTemporaryDir fDir;
    QString fOutside;
    QString Path(const QString& name) const {
        return fDir.filePath(QStringLiteral("data/") + name);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(fDir.isValid());
        QVERIFY(QDir().mkpath(fDir.filePath(QStringLiteral("data"))));
        fOutside = fDir.filePath(QStringLiteral("authorized_keys"));
    }
    void init() {
        QDir(fDir.filePath(QStringLiteral("data"))).removeRecursively();
        QVERIFY(QDir().mkpath(fDir.filePath(QStringLiteral("data"))));
        QVERIFY(Write(fOutside, "ssh-ed25519 AAAA precious\n", 0600));
        qputenv("XDG_STATE_HOME", QFile::encodeName(fDir.filePath(QStringLiteral("state"))));
    }

    // Every file written from an original of `source` mode under `mask`.
    void modes_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("expected");
        for (const char* what : {"backup", "second backup", "recovery file", "written again"}) {
            QTest::addRow("%s of a 0600 file, umask 022", what) << what << 0600 << 022 << 0600;
            QTest::addRow("%s of a 0640 file, umask 022", what) << what << 0640 << 022 << 0640;
        }
        // The umask still applies to a copy, as to any new file.
        QTest::newRow("backup of a 0666 file, umask 027") << "backup" << 0666 << 027 << 0640;
        QTest::newRow("recovery file of a 0644 file, umask 077")
            << "recovery file" << 0644 << 077 << 0600;
        // A file written again keeps its own mode, whatever the umask.
        QTest::newRow("written again, 0644 file, umask 077")
            << "written again" << 0644 << 077 << 0644;
        // New data files follow the umask.
        QTest::newRow("new file, umask 022") << "new file" << 0 << 022 << 0644;
        QTest::newRow("new file, umask 077") << "new file" << 0 << 077 << 0600;
        QTest::newRow("recovery of a missing file, umask 022")
            << "recovery file" << 0 << 022 << 0644;
    }
    void modes() {
        QFETCH(QString, what);
        QFETCH(int, source);
        QFETCH(int, mask);
        QFETCH(int, expected);
        const QString original = Path(QStringLiteral("table3.txt"));
        if (source != 0)
            QVERIFY(Write(original, "rows", mode_t(source)));
        const TUmask withMask{mode_t(mask)};
        QString made;
        if (what == QLatin1String("backup")) {
            made = KeepBackupCopy(original);
        } else if (what == QLatin1String("second backup")) {
            QCOMPARE(KeepBackupCopy(original), original + QStringLiteral(".bak"));
            QVERIFY(Write(original, "other rows", mode_t(source)));
            made = KeepBackupCopy(original);
            QCOMPARE(made, original + QStringLiteral(".2.bak"));
        } else if (what == QLatin1String("recovery file")) {
            made = WriteRecoveryFile(
                original, [](const QString& target) { WriteWholeFile(target, "unsaved rows"); });
        } else {
            made = original;
            WriteWholeFile(original, "new rows");
        }
        QCOMPARE(QString::number(ModeOf(made), 8), QString::number(expected, 8));
        if (source != 0)
            QCOMPARE(QString::number(ModeOf(original), 8), QString::number(source, 8));
    }

    // A link at the name: never read, never copied, never written through;
    // what was to be written is kept in a recovery file, and the failure
    // names the link's target and the recovery file.
    void linkAtTheName() {
        const QString link = Path(QStringLiteral("table1.txt"));
        QVERIFY(QFile::link(fOutside, link));
        const QByteArray before = ReadAll(fOutside);

        QVERIFY(NotRegularFileReason(link).contains(QLatin1String("symbolic link")));
        QVERIFY(SymLinkReason(link).contains(fOutside));
        QVERIFY(SymLinkReason(fOutside).isEmpty());
        try {
            ReadRegularFile(link);
            QFAIL("a link was read through");
        } catch (const EOSError& e) {
            QVERIFY2(e.Message().contains(QLatin1String("symbolic link")), qPrintable(e.Message()));
        }
        QVERIFY_THROWS_EXCEPTION(EOSError, KeepBackupCopy(link));
        QVERIFY(!QFileInfo::exists(link + QStringLiteral(".bak")));

        const TUmask withMask{022};
        try {
            WriteWholeFile(link, "the table's rows");
            QFAIL("a link was written through");
        } catch (const EWriteError& e) {
            QVERIFY2(e.Message().contains(QDir::toNativeSeparators(link)), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(fOutside), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(link + QStringLiteral(".recovered")),
                     qPrintable(e.Message()));
        }
        QCOMPARE(ReadAll(fOutside), before);
        QCOMPARE(ModeOf(fOutside), mode_t(0600));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(ReadAll(link + QStringLiteral(".recovered")), QByteArray("the table's rows"));
        QCOMPARE(ModeOf(link + QStringLiteral(".recovered")), mode_t(0644));

        // Written in pieces, the same; a second attempt takes the next name.
        try {
            TWholeFileWriter writer(link);
            writer.Write("ab", 2);
            writer.Write("cd", 2);
            writer.Commit();
            QFAIL("a link was written through");
        } catch (const EWriteError& e) {
            QVERIFY2(e.Message().contains(link + QStringLiteral(".2.recovered")),
                     qPrintable(e.Message()));
        }
        QCOMPARE(ReadAll(link + QStringLiteral(".2.recovered")), QByteArray("abcd"));
        QCOMPARE(ReadAll(fOutside), before);

        // A dangling link: nothing is made where it points.
        const QString dangling = Path(QStringLiteral("frmMain.ini"));
        const QString nowhere = fDir.filePath(QStringLiteral("created-through-link"));
        QVERIFY(QFile::link(nowhere, dangling));
        QVERIFY_THROWS_EXCEPTION(EWriteError, WriteWholeFile(dangling, "[frmMain]\r\n"));
        QVERIFY(!QFileInfo::exists(nowhere));
        QVERIFY(QFileInfo(dangling).isSymLink());
    }

    // A link in a data folder on a full disk: the recovery file cannot be
    // written beside it, so it goes to the recovery folder; the link and
    // the file it points at stay as they were.
    void linkOnAFullDisk() {
        const QString folder = fDir.filePath(QStringLiteral("full"));
        real_faults::TSmallDisk disk(folder);
        if (!disk.Mounted())
            QSKIP(qPrintable(disk.SkipReason()));
        const QString link = folder + QStringLiteral("/categories.xml");
        QVERIFY(QFile::link(fOutside, link));
        disk.Fill();
        const QByteArray before = ReadAll(fOutside);
        const QString kept = RecoveryFolder() + QStringLiteral("/categories.xml.recovered");
        QFile::remove(kept);
        try {
            WriteWholeFile(link, QByteArray(8192, 'x'));
            QFAIL("a link was written through");
        } catch (const EWriteError& e) {
            QVERIFY2(e.Message().contains(QDir::toNativeSeparators(kept)), qPrintable(e.Message()));
        }
        QCOMPARE(ReadAll(kept), QByteArray(8192, 'x'));
        QCOMPARE(ReadAll(fOutside), before);
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(!QFileInfo::exists(link + QStringLiteral(".recovered")));
    }

    // The descriptor-level functions for files appended to in place.
    void openWithoutFollowing() {
        const QString link = Path(QStringLiteral("journal"));
        QVERIFY(QFile::link(fOutside, link));
        for (int flags : {O_RDONLY, O_WRONLY | O_APPEND, O_WRONLY | O_APPEND | O_CREAT}) {
            try {
                ::close(OpenDataFileNoFollow(link, flags));
                QFAIL("a link was opened");
            } catch (const EOSError& e) {
                QVERIFY2(e.Message().contains(QLatin1String("symbolic link")),
                         qPrintable(e.Message()));
                QVERIFY2(e.Message().contains(fOutside), qPrintable(e.Message()));
            }
        }
        // A pipe is refused without waiting for a writer.
        const QString fifo = Path(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY_THROWS_EXCEPTION(EOSError, OpenDataFileNoFollow(fifo, O_RDONLY));

        // A new file made from a 0600 source under umask 022 is 0600; then
        // appended to by its own name.
        const QString source = Path(QStringLiteral("categories.xml"));
        QVERIFY(Write(source, "<xml/>", 0600));
        const TUmask withMask{022};
        const QString made = Path(QStringLiteral("made"));
        const int fd =
            OpenDataFileNoFollow(made, O_WRONLY | O_APPEND | O_CREAT, NewFileModeFrom(source));
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "x", 1), ssize_t(1));
        ::close(fd);
        QCOMPARE(ModeOf(made), mode_t(0600));
        QCOMPARE(NewFileModeFrom(Path(QStringLiteral("missing"))), mode_t(0666));
        QCOMPARE(NewFileModeFrom(link), mode_t(0666)); // a link is no source

        // A file made before its source was known, limited afterwards.
        const int other = ::open(QFile::encodeName(Path(QStringLiteral("other"))).constData(),
                                 O_WRONLY | O_CREAT | O_EXCL, 0666);
        QVERIFY(other >= 0);
        QVERIFY(LimitFileMode(other, 0640));
        ::close(other);
        QCOMPARE(ModeOf(Path(QStringLiteral("other"))), mode_t(0640));
    }
};

SORTELLE_TEST_MAIN(TestDataFileSafety)
#include "tst_datafilesafety.moc"

// A power cut right after a save, for real: a loop-mounted ext4 or XFS image
// is shut down with `xfs_io -x -c shutdown` (the file system stops at once,
// nothing more reaches the disk, as when the power goes), then mounted again.
// What the program wrote, and the folder it made, must be there. Needs root,
// mkfs.ext4, mkfs.xfs and xfs_io; skipped with a message otherwise.
#include "common/TestMain.h"

#include "platform/SafeFile.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

namespace {
// A file system of its own in an image file, mounted through a loop device.
class TImage {
public:
    TImage(const QString& type, const QString& dir) : fMount(dir + QStringLiteral("/mnt")) {
        if (::geteuid() != 0) {
            fSkip = QStringLiteral("a loop device can be mounted only as root, as CI runs");
            return;
        }
        for (const char* tool : {"mkfs.ext4", "mkfs.xfs", "xfs_io", "mount", "umount"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                fSkip = QStringLiteral("%1 is missing (e2fsprogs, xfsprogs)").arg(tool);
                return;
            }
        fImage = dir + QStringLiteral("/") + type + QStringLiteral(".img");
        QFile image(fImage);
        // XFS needs 300 MB at least; the file stays sparse.
        if (!image.open(QIODevice::WriteOnly) || !image.resize(320LL * 1024 * 1024)) {
            fSkip = QStringLiteral("no room for the image");
            return;
        }
        image.close();
        QDir().mkpath(fMount);
        if (Run(QStringLiteral("mkfs.") + type, {QStringLiteral("-q"), fImage}) != 0) {
            fSkip = QStringLiteral("mkfs.%1 failed").arg(type);
            return;
        }
        fMounted = Mount();
        if (!fMounted)
            fSkip = QStringLiteral("the image cannot be mounted here (%1)").arg(fError);
    }
    ~TImage() {
        if (fMounted)
            Run(QStringLiteral("umount"), {fMount});
    }

    QString SkipReason() const { return fSkip; }
    QString Path() const { return fMount; }

    // The power goes: nothing more reaches the disk. Then the disk is
    // mounted again, as at the next boot (its journal is replayed).
    bool PowerCutAndRemount() {
        if (Run(QStringLiteral("xfs_io"), {QStringLiteral("-x"), QStringLiteral("-c"),
                                           QStringLiteral("shutdown"), fMount}) != 0)
            return false;
        fMounted = Run(QStringLiteral("umount"), {fMount}) != 0;
        if (fMounted)
            return false;
        fMounted = Mount();
        return fMounted;
    }

private:
    bool Mount() {
        return Run(QStringLiteral("mount"),
                   {QStringLiteral("-o"), QStringLiteral("loop"), fImage, fMount}) == 0;
    }
    int Run(const QString& program, const QStringList& args) {
        QProcess process;
        process.start(program, args);
        if (!process.waitForFinished(60000)) {
            fError = program + QStringLiteral(" did not finish");
            return -1;
        }
        fError = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString fImage;
    QString fMount;
    QString fSkip;
    QString fError;
    bool fMounted = false;
};

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

class TestPowerCut : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saveThenPowerCut_data() {
        QTest::addColumn<QString>("type");
        QTest::newRow("ext4") << QStringLiteral("ext4");
        QTest::newRow("xfs") << QStringLiteral("xfs");
    }

    // A data file saved over an older one, three times, each followed at
    // once by a power cut: every time the new content is there afterwards.
    void saveThenPowerCut() {
        QFETCH(QString, type);
        QTemporaryDir dir;
        TImage image(type, dir.path());
        if (!image.SkipReason().isEmpty())
            QSKIP(qPrintable(image.SkipReason()));
        const QString file = image.Path() + QStringLiteral("/Options/categories.xml");
        WriteWholeFile(file, "<xml/>");
        ::sync(); // the old file is on the disk for sure
        for (int round = 1; round <= 3; ++round) {
            const QByteArray content = "<xml><item text=\"round " + QByteArray::number(round) +
                                       "\" NodeID=\"0\" NodeType=\"0\"/></xml>";
            WriteWholeFile(file, content);
            QVERIFY2(image.PowerCutAndRemount(), "the image could not be shut down and remounted");
            QCOMPARE(ReadAll(file), content);
        }
    }

    // The data folder is made, with its parents, and a file is written in
    // it; the power goes right after: the folder and the file are there.
    void newFolderThenPowerCut_data() { saveThenPowerCut_data(); }
    void newFolderThenPowerCut() {
        QFETCH(QString, type);
        QTemporaryDir dir;
        TImage image(type, dir.path());
        if (!image.SkipReason().isEmpty())
            QSKIP(qPrintable(image.SkipReason()));
        ::sync();
        const QString file =
            image.Path() + QStringLiteral("/Documents/quendrix/Sortelle/Options/frmMain.ini");
        WriteWholeFile(file, "[frmMain]\r\nFormVersion=0\r\n\r\n");
        QVERIFY2(image.PowerCutAndRemount(), "the image could not be shut down and remounted");
        QCOMPARE(ReadAll(file), QByteArray("[frmMain]\r\nFormVersion=0\r\n\r\n"));
    }
};

SORTELLE_TEST_MAIN(TestPowerCut)
#include "tst_powercut.moc"

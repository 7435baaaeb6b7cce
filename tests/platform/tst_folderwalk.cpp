// The walk of a folder for "Import Folder…", on a real folder tree: nested
// folders, hidden files and folders, links to files and folders (one in a
// loop, one to a folder of the tree, one outside it, one leading nowhere), a
// pipe, an unreadable folder, names outside ASCII; the order of the files;
// and a walk stopped early.

#include "common/TestMain.h"
#include "common/Unreadable.h"

#include "FolderWalk.h"

#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {
void MakeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
}
void MakeLink(const QString& target, const QString& link) {
    QVERIFY2(
        ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0,
        qPrintable(link));
}
} // namespace

class TestFolderWalk : public QObject {
    Q_OBJECT
    QTemporaryDir fDir;
    QString fRoot;

private Q_SLOTS:
    void init() {
        QVERIFY(fDir.isValid());
        fRoot = fDir.filePath(QStringLiteral("root"));
        QDir(fRoot).removeRecursively();
        QDir(fDir.filePath(QStringLiteral("other"))).removeRecursively();
        QDir().mkpath(fRoot);
    }

    void aTreeGivesItsRegularFilesInPathOrder() {
        const QString r = fRoot;
        for (const char* name :
             {"b.txt", "A.txt", "Zeta.txt", "a-b.txt", "a/z.mp3", "a/deep/x/y/f.mp4",
              "a/.hidden.mp3", ".cache/g.mp3", "a/.git/objects/o", "\xc3\x84rger.mp3"})
            MakeFile(r + u'/' + QString::fromUtf8(name));
        MakeFile(fDir.filePath(QStringLiteral("other/o.txt")));
        MakeLink(QStringLiteral("."), r + QStringLiteral("/loop"));          // back to the root
        MakeLink(QStringLiteral("../.."), r + QStringLiteral("/a/deep/up")); // back to a
        MakeLink(QStringLiteral("a"), r + QStringLiteral("/0alias"));        // a folder of the tree
        MakeLink(QStringLiteral("../other"), r + QStringLiteral("/outside"));
        MakeLink(QStringLiteral("a/z.mp3"), r + QStringLiteral("/filelink.mp3"));
        MakeLink(QStringLiteral("nowhere"), r + QStringLiteral("/dangling.mp3"));
        MakeLink(QStringLiteral("self"), r + QStringLiteral("/self"));
        QCOMPARE(::mkfifo(QFile::encodeName(r + QStringLiteral("/pipe.mp3")).constData(), 0644), 0);
        QDir().mkpath(r + QStringLiteral("/empty/inner"));

        const std::atomic<bool> stop{false};
        std::atomic<int> found{0};
        const TFolderWalk walk = WalkFolder(r, stop, &found);
        const QStringList expected{
            r + QStringLiteral("/A.txt"),         r + QStringLiteral("/Zeta.txt"),
            r + QStringLiteral("/a-b.txt"),       r + QStringLiteral("/a/deep/x/y/f.mp4"),
            r + QStringLiteral("/a/z.mp3"),       r + QStringLiteral("/b.txt"),
            r + QStringLiteral("/filelink.mp3"),  r + QStringLiteral("/outside/o.txt"),
            r + QStringLiteral("/\u00c4rger.mp3")};
        QCOMPARE(walk.Files, expected);
        QCOMPARE(found.load(), int(expected.size()));
        QVERIFY(walk.UnreadableFolders.isEmpty());
        QVERIFY(!walk.Stopped);
        // A trailing separator changes nothing.
        QCOMPARE(WalkFolder(r + u'/', stop).Files, expected);
    }

    void aRootThatIsALinkIsFollowed() {
        MakeFile(fRoot + QStringLiteral("/x/f.txt"));
        const QString link = fDir.filePath(QStringLiteral("link-to-root"));
        QFile::remove(link);
        MakeLink(fRoot, link);
        const std::atomic<bool> stop{false};
        QCOMPARE(WalkFolder(link, stop).Files, QStringList{link + QStringLiteral("/x/f.txt")});
    }

    void anUnreadableFolderIsToldAndTheRestWalked() {
        MakeFile(fRoot + QStringLiteral("/a.txt"));
        MakeFile(fRoot + QStringLiteral("/locked/secret.txt"));
        MakeFile(fRoot + QStringLiteral("/z/b.txt"));
        const QString locked = fRoot + QStringLiteral("/locked");
        const sortelle_test::TUnreadableFolder unreadable(locked);
        if (!unreadable.Denied())
            QSKIP("this process can read a folder of mode 000 (the capabilities that let root "
                  "read any folder could not be given up)");
        const std::atomic<bool> stop{false};
        const TFolderWalk walk = WalkFolder(fRoot, stop);
        QCOMPARE(walk.Files, (QStringList{fRoot + QStringLiteral("/a.txt"),
                                          fRoot + QStringLiteral("/z/b.txt")}));
        QCOMPARE(walk.UnreadableFolders, QStringList{locked});
        // The folder chosen itself.
        const TFolderWalk alone = WalkFolder(locked, stop);
        QVERIFY(alone.Files.isEmpty());
        QCOMPARE(alone.UnreadableFolders, QStringList{locked});
    }

    void aFolderThatIsNotThereGivesNothing() {
        const std::atomic<bool> stop{false};
        const TFolderWalk walk = WalkFolder(fRoot + QStringLiteral("/gone"), stop);
        QVERIFY(walk.Files.isEmpty());
        QVERIFY(walk.UnreadableFolders.isEmpty());
    }

    void foldersAndFilesThatVanishDuringTheWalk() {
        // Another thread makes and removes folders and files under the tree
        // while it is walked again and again: what goes is left out, never
        // told as unreadable, and the files that stay are always found.
        const QStringList stay{fRoot + QStringLiteral("/a/keep.txt"),
                               fRoot + QStringLiteral("/z/keep.txt")};
        for (const QString& path : stay)
            MakeFile(path);
        std::atomic<bool> done{false};
        std::atomic<int> rounds{0};
        std::thread churn([&] {
            for (int i = 0; !done; ++i, ++rounds) {
                const QString folder = fRoot + QStringLiteral("/m/d%1").arg(i % 40);
                QDir().mkpath(folder + QStringLiteral("/inner"));
                QFile(folder + QStringLiteral("/inner/f.txt")).open(QIODevice::WriteOnly);
                QFile(folder + QStringLiteral("/g.txt")).open(QIODevice::WriteOnly);
                QDir(fRoot + QStringLiteral("/m/d%1").arg((i + 20) % 40)).removeRecursively();
            }
        });
        const std::atomic<bool> stop{false};
        bool allFound = true;
        QStringList unreadable;
        // Until the other thread has made and removed many folders meanwhile.
        for (int walk = 0; walk < 300 || rounds < 300; ++walk) {
            const TFolderWalk found = WalkFolder(fRoot, stop);
            allFound =
                allFound && found.Files.contains(stay.at(0)) && found.Files.contains(stay.at(1));
            unreadable << found.UnreadableFolders;
        }
        done = true;
        churn.join();
        QVERIFY(allFound);
        QCOMPARE(unreadable, QStringList());
    }

    void aStoppedWalkEndsAtOnce() {
        for (int i = 0; i < 50; ++i)
            MakeFile(fRoot + QStringLiteral("/d%1/f.txt").arg(i));
        const std::atomic<bool> stop{true};
        const TFolderWalk walk = WalkFolder(fRoot, stop);
        QVERIFY(walk.Stopped);
        QVERIFY(walk.Files.isEmpty());
    }
};

SORTELLE_TEST_MAIN(TestFolderWalk)
#include "tst_folderwalk.moc"

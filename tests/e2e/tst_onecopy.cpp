// One copy per data folder, with the program in processes of its own (this
// test program in its --program modes runs the program entry): a second start
// hands over to the first, whose window comes to the front, and ends without
// touching a file; a folder locked by another process (another machine
// sharing it) is told of and left alone; a copy killed with SIGKILL leaves
// nothing that blocks the next start.
#include "common/ChildProgram.h"
#include "common/DataFiles.h"
#include "common/TestMain.h"

#include "app/uProgram.h"
#include "platform/DataFolderLock.h"
#include "platform/Dialogs.h"
#include "ui/main/uMain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace data_files;

namespace {
const QByteArray SmallTree =
    "<xml><item text=\"Music\" NodeID=\"0\" NodeType=\"0\"><item text=\"Jazz\" "
    "NodeID=\"1\" NodeType=\"2\"/></item></xml>";

void Say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

class TChild : public TChildProgram {
public:
    explicit TChild(const QString& mode) : TChildProgram({mode}) {}
};
} // namespace

class TestOneCopy : public QObject {
    Q_OBJECT

    // Every file of the data folder with its bytes.
    static QMap<QString, QByteArray> Snapshot() {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(Folder()).entryList(QDir::Files | QDir::Hidden))
            files.insert(name, ReadAll(File(name)));
        return files;
    }

private Q_SLOTS:
    void init() {
        QDir(sortelle_test::HomeDir() + QStringLiteral("/Documents")).removeRecursively();
        WriteAll(File(QStringLiteral("categories.xml")), SmallTree);
    }

    // Two clicks on the launcher: the second start brings the first copy's
    // window to the front (another window of it was active) and ends at once;
    // it shows no window and writes nothing.
    void secondStartHandsOverToTheFirst() {
        TChild first(QStringLiteral("--program-first"));
        QVERIFY2(first.WaitFor("behind", 20000), first.Output().constData());
        const QMap<QString, QByteArray> before = Snapshot();
        QVERIFY(before.contains(QStringLiteral(".lock")));

        TChild second(QStringLiteral("--program"));
        QVERIFY2(second.WaitForEnd(15000), "the second start did not end");
        QVERIFY2(second.EndedCleanly(), second.Output().constData());
        QVERIFY2(!second.Output().contains("shown"), second.Output().constData());
        QVERIFY2(first.WaitFor("in front", 5000), first.Output().constData());
        QCOMPARE(Snapshot(), before);

        // A third start is handed over the same way: the first copy still answers.
        TChild third(QStringLiteral("--program"));
        QVERIFY(third.WaitForEnd(15000));
        QVERIFY2(third.EndedCleanly() && !third.Output().contains("shown"),
                 third.Output().constData());

        first.Signal(SIGTERM);
        QVERIFY(first.WaitForEnd(10000));
        QVERIFY2(first.EndedCleanly(), first.Output().constData());
        // Once the first has ended, a start is the first again.
        TChild again(QStringLiteral("--program"));
        QVERIFY2(again.WaitFor("shown", 20000), again.Output().constData());
        again.Signal(SIGTERM);
        QVERIFY(again.WaitForEnd(10000));
    }

    // Two starts at the same moment: one copy runs, the other hands over to
    // it, however their steps interleave.
    void twoStartsAtOnceMakeOneCopy() {
        for (int round = 0; round < 3; ++round) {
            TChild a(QStringLiteral("--program"));
            TChild b(QStringLiteral("--program"));
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 20000 && !a.Output().contains("shown") &&
                   !b.Output().contains("shown"))
                QTest::qWait(20);
            TChild& shown = a.Output().contains("shown") ? a : b;
            TChild& other = &shown == &a ? b : a;
            QVERIFY2(shown.Output().contains("shown"), "no copy came up");
            QVERIFY2(other.WaitForEnd(15000), other.Output().constData());
            QVERIFY2(other.EndedCleanly() && !other.Output().contains("shown"),
                     other.Output().constData());
            shown.Signal(SIGTERM);
            QVERIFY(shown.WaitForEnd(10000));
            QVERIFY2(shown.EndedCleanly(), shown.Output().constData());
        }
    }

    // The folder is locked by a process this start cannot hand over to (a
    // copy on another machine sharing the folder): the start says which
    // machine and process hold the catalogue, shows no window and ends,
    // leaving every file as it was.
    void folderHeldElsewhereIsToldAndLeftAlone() {
        WriteAll(File(QStringLiteral("table1.txt")), QByteArray("\xFF\xFE", 2));
        const int fd = ::open(QFile::encodeName(TDataFolderLock::FileName(Folder())).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const QByteArray who = "host: far-away-box\nprocess: 4242\nsince: 2026-12-13T09:15:00\n";
        QCOMPARE(::write(fd, who.constData(), size_t(who.size())), ssize_t(who.size()));
        const QMap<QString, QByteArray> before = Snapshot();

        TChild child(QStringLiteral("--program"));
        const bool ended = child.WaitForEnd(20000);
        ::close(fd);
        QVERIFY2(ended, child.Output().constData());
        QVERIFY2(child.EndedCleanly(), child.Output().constData());
        const QByteArray out = child.Output();
        QVERIFY2(out.contains("told: The catalogue in") && out.contains("\"far-away-box\"") &&
                     out.contains("process 4242") && out.contains("2026-12-13 09:15"),
                 out.constData());
        QVERIFY2(!out.contains("shown"), out.constData());
        QCOMPARE(Snapshot(), before);
    }

    // A copy killed with SIGKILL leaves its lock file and its socket: neither
    // blocks the next start, which runs and writes as usual.
    void crashedCopyNeverBlocksAStart() {
        {
            TChild crashed(QStringLiteral("--program"));
            QVERIFY2(crashed.WaitFor("shown", 20000), crashed.Output().constData());
            crashed.Signal(SIGKILL);
            QVERIFY(crashed.WaitForEnd(5000));
        }
        QVERIFY(QFileInfo::exists(TDataFolderLock::FileName(Folder())));
        TChild next(QStringLiteral("--program"));
        QVERIFY2(next.WaitFor("shown", 20000), next.Output().constData());
        QVERIFY(!next.Output().contains("told:"));
        next.Signal(SIGTERM);
        QVERIFY(next.WaitForEnd(10000));
        QVERIFY2(next.EndedCleanly(), next.Output().constData());
        QVERIFY(ReadAll(File(QStringLiteral("frmMain.ini"))).startsWith("[frmMain]"));
    }
};

int main(int argc, char** argv) {
    if (argc == 2 &&
        (qstrcmp(argv[1], "--program") == 0 || qstrcmp(argv[1], "--program-first") == 0)) {
        const bool first = qstrcmp(argv[1], "--program-first") == 0;
        // What the program would show in a message box is printed.
        SetMessageBoxHandler([](const QString& text, const QString&, TMessageIcon) {
            std::printf("told: %s\n", qUtf8Printable(text));
            std::fflush(stdout);
        });
        int programArgc = 1;
        return RunProgram(programArgc, argv, [first] {
            Say("shown");
            if (!first)
                return;
            // Another window of the program is active, the main window behind it.
            auto* other = new QWidget();
            other->setWindowTitle(QStringLiteral("Other"));
            other->show();
            other->activateWindow();
            auto* watch = new QTimer(frmMain);
            auto phase = std::make_shared<int>(0);
            QObject::connect(watch, &QTimer::timeout, frmMain, [phase] {
                const bool active = frmMain->isActiveWindow();
                if (*phase == 0 && !active) {
                    *phase = 1;
                    Say("behind");
                } else if (*phase == 1 && active) {
                    *phase = 2;
                    Say("in front");
                }
            });
            watch->start(20);
        });
    }
    sortelle_test::PrepareEnvironment();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestOneCopy tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_onecopy.moc"

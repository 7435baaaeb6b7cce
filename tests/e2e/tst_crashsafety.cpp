// A crash in the middle of a write: a child process writes a large table file,
// or a large window-state file, over and over and is killed with SIGKILL at
// random moments. The file on disk must always be the complete old or the
// complete new content, and load.
#include "common/TestMain.h"

#include "settings/uWindowStateWidget.h"
#include "ui/grid/uItemGrid.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {
// At this many rows the saved file exceeds the 5,000,000 bytes checked in killedTableWriter, so a
// save takes long enough that a random kill can land in the middle of the write.
constexpr int Rows = 100000;

// The table, with every name marked `mark`.
void FillGrid(TItemGrid& grid, const QString& mark) {
    grid.BeginUpdate();
    // All rows are added in one call and then filled by index; the album number is r / 10, so row
    // 25 becomes "Album 2/Track 25.mp3" and each album holds ten tracks.
    grid.AddRow(Rows);
    for (int r = 0; r < Rows; ++r) {
        grid.SetCells(colPathIndex, r,
                      QStringLiteral("/home/user/Music/Album %1/Track %2.mp3").arg(r / 10).arg(r));
        // Only this column differs between the two grids, and "old" and "new" have the same
        // length, so both files have the same size and only a byte comparison can tell them apart.
        grid.SetCells(colNameIndex, r, QStringLiteral("%1 track %2").arg(mark).arg(r));
        grid.SetCells(colTypeIndex, r, QStringLiteral("9"));
        grid.SetCells(colSizeIndex, r, QStringLiteral("3.4"));
    }
    grid.EndUpdate();
}

// A window-state file of many lines (another program's section passed through).
QByteArray BigIni() {
    // The header sections come first; the [Other] section is the other program's part, and its
    // lines are carried through each save unchanged.
    QByteArray text = "[frmMain]\r\nFormVersion=0\r\n\r\n[Other]\r\n";
    for (int i = 0; i < 40000; ++i)
        text += "Key" + QByteArray::number(i) + "=a value that is kept as it stands " +
                QByteArray::number(i) + "\r\n";
    return text;
}

// The two documents the ini writer alternates between: the window's state at
// two sizes.
struct TIniWriters {
    QWidget a, b;
    // Both storages use the section name frmMain and are later pointed at the same file, so each
    // write replaces the other's document.
    TWindowStateStorage sa{WidgetWindow(&a), QStringLiteral("frmMain"), true,
                           TFirstShowRule::PlatformDefault};
    TWindowStateStorage sb{WidgetWindow(&b), QStringLiteral("frmMain"), true,
                           TFirstShowRule::PlatformDefault};
    explicit TIniWriters(const QString& source) {
        a.resize(500, 300);
        b.resize(640, 480);
        for (auto [w, s] : {std::pair{&a, &sa}, std::pair{&b, &sb}}) {
            s->SetFileName(source);
            s->RestoreState();
            // RestoreState may have applied the size stored in the file. Setting the size again
            // makes SaveState capture 500x300 for a and 640x480 for b, whichever version was read,
            // so the two documents stay distinct and predictable.
            w->resize(w == &a ? 500 : 640, w == &a ? 300 : 480);
            s->SaveState();
        }
    }
};

// Runs in the child process only. Even passes save grid a ("old") and odd passes save grid b
// ("new"). The loop never ends and no return is reached: the process stops only when it is killed.
// The counter is unsigned, so its wraparound is defined.
int RunTableWriter(const QString& path) {
    TItemGrid a, b;
    FillGrid(a, QStringLiteral("old"));
    FillGrid(b, QStringLiteral("new"));
    for (unsigned i = 0;; ++i)
        (i % 2 ? b : a).SaveToTextFile(path, u',', u'|', ekUnicode);
}

// The storages read the file they write, as at every start of the program:
// whichever complete version they find, they make the same two documents.
int RunIniWriter(const QString& path) {
    TIniWriters writers(path);
    for (unsigned i = 0;; ++i)
        (i % 2 ? writers.sb : writers.sa).WriteStateFile();
}

// A file that cannot be opened yields an empty array. That matches neither expected content, so
// `which` reports it as -1.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT
public:
    // Set in main to this test binary's own path, so the children can be started in writer mode.
    QString fSelf;

private:
    // Kills `args` 50 times at random moments; `check` judges the file each time.
    void KillRepeatedly(const QStringList& args, const QString& path, int minMs, int maxMs,
                        const std::function<int(const QByteArray&)>& which) {
        auto* rng = QRandomGenerator::global();
        // seen[0] counts rounds that found the complete old content and seen[1] rounds that found
        // the new one; `which` returns those indexes, or -1 for anything else.
        int seen[2] = {0, 0};
        for (int round = 0; round < 50; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(fSelf, args);
            QVERIFY(child.waitForStarted());
            // bounded returns a value from minMs up to maxMs - 1, which spreads the kills over
            // many points of the write cycle.
            QThread::msleep(rng->bounded(minMs, maxMs));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished());
            // If the child is killed before its first save finishes, there is no file yet. The
            // round is skipped and counted in neither slot.
            if (!QFile::exists(path))
                continue;
            const int kind = which(ReadAll(path));
            QVERIFY2(kind >= 0,
                     qPrintable(
                         QStringLiteral("round %1: the file is neither the old nor the new content")
                             .arg(round)));
            ++seen[kind];
        }
        qInfo("complete old content %d times, complete new content %d times", seen[0], seen[1]);
        // At least 21 of the 50 rounds must have found a file. Otherwise kills that always came
        // too early would let the test pass without checking anything; with 30 skipped rounds the
        // sum is 20 and the check fails.
        QVERIFY(seen[0] + seen[1] > 20);
    }

private Q_SLOTS:
    void killedTableWriter() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("table7.txt"));
        QByteArray contents[2];
        {
            TItemGrid a, b;
            FillGrid(a, QStringLiteral("old"));
            FillGrid(b, QStringLiteral("new"));
            // The expected bytes come from saving the same two grids, in the same format, to side
            // files in the same folder.
            a.SaveToTextFile(dir.filePath(QStringLiteral("a")), u',', u'|', ekUnicode);
            b.SaveToTextFile(dir.filePath(QStringLiteral("b")), u',', u'|', ekUnicode);
            contents[0] = ReadAll(dir.filePath(QStringLiteral("a")));
            contents[1] = ReadAll(dir.filePath(QStringLiteral("b")));
        }
        QVERIFY(contents[0].size() > 5000000);
        // Kills land 400 to 2499 ms after the start, which leaves time to build both 100000-row
        // grids before the writes begin.
        KillRepeatedly({QStringLiteral("--table"), path}, path, 400, 2500,
                       [&](const QByteArray& bytes) {
                           for (int k : {0, 1})
                               if (bytes == contents[k]) {
                                   TItemGrid grid;
                                   // Matching bytes alone are not enough: the file must also load
                                   // back as all 100000 rows.
                                   grid.LoadFromTextFile(path, u',', u'|', 0);
                                   return grid.RowCount() == Rows ? k : -1;
                               }
                           return -1;
                       });
    }

    void killedStateFileWriter() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("frmMain.ini"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Seeding the file with BigIni makes the writers' first RestoreState read the large
            // passed-through section, so every document they write is over a megabyte.
            f.write(BigIni());
        }
        QByteArray contents[2];
        {
            // The expected texts are taken from the documents built in memory, not from the disk,
            // just as the child builds them from the same seeded file.
            TIniWriters writers(path);
            contents[0] = writers.sa.DocumentText().toUtf8();
            contents[1] = writers.sb.DocumentText().toUtf8();
        }
        // If the two sizes gave equal documents, old and new could not be told apart.
        QVERIFY(contents[0] != contents[1]);
        QVERIFY(contents[0].size() > 1000000);
        KillRepeatedly(
            {QStringLiteral("--ini"), path}, path, 150, 900, [&](const QByteArray& bytes) {
                for (int k : {0, 1})
                    if (bytes == contents[k]) {
                        QWidget w;
                        TWindowStateStorage s(WidgetWindow(&w), QStringLiteral("frmMain"), true,
                                              TFirstShowRule::PlatformDefault);
                        s.SetFileName(path);
                        // A fresh storage given the file's name must yield exactly the bytes on
                        // disk as its document, which shows that the surviving file loads.
                        return s.DocumentText().toUtf8() == bytes ? k : -1;
                    }
                return -1;
            });
    }
};

int main(int argc, char** argv) {
    // The same binary is both the test runner and the writer child: "--table path" or "--ini path"
    // selects a writer.
    const bool table = argc == 3 && qstrcmp(argv[1], "--table") == 0;
    const bool ini = argc == 3 && qstrcmp(argv[1], "--ini") == 0;
    sortelle_test::PrepareEnvironment();
    QApplication app(argc, argv);
    // Writer modes return before any test runs; the writer functions loop until the process is
    // killed.
    if (table)
        return RunTableWriter(QString::fromLocal8Bit(argv[2]));
    if (ini)
        return RunIniWriter(QString::fromLocal8Bit(argv[2]));
    TestCrashSafety tc;
    // applicationFilePath needs the QApplication built above.
    tc.fSelf = QCoreApplication::applicationFilePath();
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_crashsafety.moc"

// Faults on the program's worker threads: memory that runs out while a
// thread other than the window's works must end as an error message, never
// as the end of the program (with the user's unsaved work). The program runs
// in a child process whose address space is limited for real (RLIMIT_AS).
#include "common/TestMain.h"

#include "app/uProgram.h"
#include "platform/ErrorReport.h"
#include "ui/grid/uItemGrid.h"
#include "ui/main/uMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTreeWidget>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

namespace {
QString Folder() {
    return sortelle_test::HomeDir() + QStringLiteral("/Documents/quendrix/Sortelle/Options");
}

void WriteAll(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The process's address space now, in bytes.
qint64 AddressSpace() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

void SetAddressSpaceLimit(rlim_t bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_AS, &limit);
}

void Say(const QByteArray& text) {
    std::fputs(text.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The child: shows collection 1, whose second half of rows has long paths
// with capitals, then limits its address space and types in the filter,
// which makes the lower-cased paths, half of them on a second thread.
int LowerCasingChild(char** argv) {
    int argc = 1;
    return RunProgram(argc, argv, [] {
        SetErrorReportHandler([](const QString& message) {
            SetAddressSpaceLimit(RLIM_INFINITY);
            Say("reported: " + message.toUtf8());
            return TErrorChoice::Continue;
        });
        QTreeWidget* tree = frmMain->tvwCategories;
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        QElapsedTimer t;
        t.start();
        while (frmMain->grdTable->Loading() && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        Say("rows: " + QByteArray::number(frmMain->grdTable->RowCount()));
        // Room for the second thread's stack, not for its lower-cased paths
        // (60 MB); memory freed before is given back first, so that it does
        // not count as room.
        QCoreApplication::processEvents();
        ::malloc_trim(0);
        const qint64 space = AddressSpace();
        Say("address space: " + QByteArray::number(space / 1024 / 1024) + " MiB");
        SetAddressSpaceLimit(rlim_t(space + 32 * 1024 * 1024));
        QMetaObject::invokeMethod(
            frmMain, [] { frmMain->grdTable->SetFilterText(QStringLiteral("song")); },
            Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            frmMain,
            [] {
                SetAddressSpaceLimit(RLIM_INFINITY);
                Say("alive");
                frmMain->close();
            },
            Qt::QueuedConnection);
    });
}
} // namespace

class TestWorkerFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The paths of a large table are lower-cased on two threads at the first
    // keystroke in the filter; the second thread's allocation fails. The
    // program says so and goes on.
    void memoryRunsOutInTheLowerCasingThread() {
        WriteAll(Folder() + QStringLiteral("/categories.xml"),
                 "<xml><item text=\"Music\" NodeID=\"0\" NodeType=\"0\"><item text=\"Big\" "
                 "NodeID=\"1\" NodeType=\"2\"/></item></xml>");
        constexpr int Rows = 20000;
        const QString capitals = QStringLiteral("/Music/Long Folder Name ").repeated(125);
        QString text;
        for (int i = 0; i < Rows; ++i) {
            const QString path = i < Rows / 2 ? QStringLiteral("/music/%1.mp3").arg(i)
                                              : capitals + QStringLiteral("Song %1.mp3").arg(i);
            text += path + QStringLiteral(",0,song %1,9,0,mp3,,,1\r\n").arg(i);
        }
        QByteArray table("\xFF\xFE", 2);
        table.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        WriteAll(Folder() + QStringLiteral("/table1.txt"), table);

        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        // One heap for all threads and every large block a mapping of its own:
        // the lower-cased paths need new address space, none that a thread's
        // heap reserved before the limit.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("1"));
        env.insert(QStringLiteral("MALLOC_MMAP_THRESHOLD_"), QStringLiteral("131072"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--lower-casing")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        qInfo("%s", output.constData());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, output.constData());
        QVERIFY2(output.contains("rows: 20000"), output.constData());
        QVERIFY2(output.contains("reported: Out of memory."), output.constData());
        QVERIFY2(output.contains("alive"), output.constData());
        QCOMPARE(child.exitCode(), 0);
    }
};

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], "--lower-casing") == 0)
        return LowerCasingChild(argv);
    sortelle_test::PrepareEnvironment();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestWorkerFaults tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_workerfaults.moc"

// Category trees at their extremes, through the whole program in a process of
// its own: a tree 20,000 levels deep and 1,000,000 sibling collections. Each
// run starts the program on the file, times it until the main window is
// shown, ends it with SIGTERM as a logout does, times that, and checks that it
// ended cleanly and wrote the same file back. Side by side in one run with
// the floors: a bare Qt window's start plus reading and tokenising the file,
// writing the same bytes whole, and a bare Qt window's memory plus the file.
#include "app/uProgram.h"
#include "platform/SafeFile.h"
#include "ui/main/uMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <QXmlStreamReader>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>

namespace {
long PeakKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double ProcessMs() {
    // Milliseconds since this process started, from its own start time.
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void WaitShown(QWidget* w) {
    while (!(w->windowHandle() && w->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

QByteArray Item(int id, int type, bool leaf) {
    return "<item text=\"Node " + QByteArray::number(id) + "\" NodeID=\"" + QByteArray::number(id) +
           "\" NodeType=\"" + QByteArray::number(type) + (leaf ? "\"/>" : "\">");
}

// Written the way the program writes it, so the close must give the same bytes.
QByteArray DeepTree(int levels) {
    QByteArray xml = "<xml>";
    for (int i = 0; i < levels; ++i)
        xml += Item(i, i == 0 ? 0 : (i == levels - 1 ? 2 : 1), i == levels - 1);
    for (int i = 0; i < levels - 1; ++i)
        xml += "</item>";
    return xml + "</xml>";
}

QByteArray WideTree(int siblings) {
    QByteArray xml = "<xml>" + Item(0, 0, false);
    xml.reserve(siblings * 52);
    for (int i = 1; i <= siblings; ++i)
        xml += Item(i, 2, true);
    return xml + "</item></xml>";
}

struct TRun {
    double ShownMs = -1;   // from the process's start to the main window shown
    double EndMs = -1;     // from SIGTERM to the process's end
    long PeakKiB = -1;     // the process's peak memory
    bool Clean = false;    // exit code 0, not killed
    bool SameFile = false; // categories.xml written back byte for byte
};

TRun RunProgramOn(const QString& self, const QString& home, const QByteArray& tree) {
    const QString folder = home + QStringLiteral("/Documents/quendrix/Sortelle/Options");
    const QString file = folder + QStringLiteral("/categories.xml");
    QDir(home + QStringLiteral("/Documents")).removeRecursively();
    WriteWholeFile(file, tree);
    TRun run;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QStringLiteral("--program")});
    child.waitForStarted();
    QByteArray out;
    while (!out.contains('\n') && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(60000);
        out += child.readAllStandardOutput();
    }
    if (!out.startsWith("shown ")) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    run.ShownMs = out.mid(6).trimmed().toDouble();
    QElapsedTimer t;
    t.start();
    ::kill(pid_t(child.processId()), SIGTERM);
    child.waitForFinished(120000);
    run.EndMs = double(t.nsecsElapsed()) / 1e6;
    out += child.readAllStandardOutput();
    const qsizetype peak = out.indexOf("peak ");
    if (peak >= 0)
        run.PeakKiB = out.mid(peak + 5).trimmed().toLong();
    run.Clean = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    QFile f(file);
    run.SameFile = f.open(QIODevice::ReadOnly) && f.readAll() == tree;
    return run;
}

double MedianBareStartMs(const QString& self) {
    QList<double> runs;
    for (int i = 0; i < 5; ++i) {
        QProcess child;
        child.start(self, {QStringLiteral("--bare")});
        child.waitForFinished(60000);
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        runs.append(out.value(1).toDouble());
    }
    std::sort(runs.begin(), runs.end());
    return runs.at(runs.size() / 2);
}

long BarePeakKiB(const QString& self) {
    QProcess child;
    child.start(self, {QStringLiteral("--bare")});
    child.waitForFinished(60000);
    return child.readAllStandardOutput().trimmed().split(' ').value(3).toLong();
}

double TokeniseMs(const QByteArray& tree) {
    QElapsedTimer t;
    t.start();
    QXmlStreamReader xml(tree);
    qint64 elements = 0;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement)
            elements += xml.attributes().size();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return elements > 0 ? ms : -1;
}

double WriteMs(const QString& home, const QByteArray& tree) {
    const QString path = home + QStringLiteral("/floor/categories.xml");
    WriteWholeFile(path, tree);
    QElapsedTimer t;
    t.start();
    WriteWholeFile(path, tree); // over the file there, as the close does
    return double(t.nsecsElapsed()) / 1e6;
}

void Report(const char* name, const TRun& run, double startFloor, double endFloor, long memFloorKiB,
            double startTarget, double memTargetMiB) {
    std::printf("%s\n", name);
    std::printf("  %-44s %9.1f ms  floor %9.1f ms  ratio %6.2f  target %.0f ms\n",
                "start to the main window shown", run.ShownMs, startFloor, run.ShownMs / startFloor,
                startTarget);
    std::printf("  %-44s %9.1f ms  floor %9.1f ms  ratio %6.2f\n",
                "SIGTERM to the end (the tree written back)", run.EndMs, endFloor,
                run.EndMs / endFloor);
    std::printf("  %-44s %9.1f MiB floor %9.1f MiB ratio %6.2f", "peak memory",
                double(run.PeakKiB) / 1024, double(memFloorKiB) / 1024,
                double(run.PeakKiB) / double(memFloorKiB));
    if (memTargetMiB > 0)
        std::printf("  target %.0f MiB", memTargetMiB);
    std::printf("\n  %s, %s\n", run.Clean ? "ended cleanly" : "!! did not end cleanly",
                run.SameFile ? "the same file written back" : "!! the file written back differs");
}
} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], "--bare") == 0) {
        QApplication app(argc, argv);
        QMainWindow window;
        window.resize(787, 446);
        window.show();
        WaitShown(&window);
        std::printf("shown %f peak %ld\n", ProcessMs(), PeakKiB());
        return 0;
    }
    if (argc == 2 && qstrcmp(argv[1], "--program") == 0) {
        const int result = RunProgram(argc, argv, [] {
            WaitShown(frmMain);
            std::printf("shown %f\n", ProcessMs());
            std::fflush(stdout);
        });
        std::printf("peak %ld\n", PeakKiB());
        return result;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir home;
    const double bare = MedianBareStartMs(self);
    const long barePeak = BarePeakKiB(self);

    const QByteArray deep = DeepTree(20000);
    const TRun deepRun = RunProgramOn(self, home.path(), deep);
    Report("tree 20,000 levels deep (one node per level)", deepRun, bare + TokeniseMs(deep),
           WriteMs(home.path(), deep), barePeak + long(deep.size() / 1024), 3000, 0);

    const QByteArray wide = WideTree(1000000);
    std::printf("(file of %.1f MB)\n", double(wide.size()) / 1e6);
    const TRun wideRun = RunProgramOn(self, home.path(), wide);
    Report("1,000,000 sibling collections under one category", wideRun, bare + TokeniseMs(wide),
           WriteMs(home.path(), wide), barePeak + long(wide.size() / 1024), 5000, 1024);
    return deepRun.Clean && deepRun.SameFile && wideRun.Clean && wideRun.SameFile ? 0 : 1;
}

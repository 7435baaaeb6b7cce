// The whole program at scale: start-up with a 5,000-node tree, selecting a
// collection of 100,000 rows, closing with that tree and the changed table,
// and the session's peak memory; each against its floor, in one run. Then, in
// a session of its own, selecting a collection of 1,000,000 rows, and the
// longest time the window went without answering a timer meanwhile.
#include "BenchUtil.h"

#include "app/uApplication.h"
#include "app/uProgram.h"
#include "platform/DataFolder.h"
#include "platform/SafeFile.h"
#include "ui/grid/uItemGrid.h"
#include "ui/main/uMain.h"
#include "ui/main/uTreeViewAdapter.h"

#include "../tests/common/MemoryTreeView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int TreeNodes = 5000;
constexpr int TableRows = 100000;
// Both big IDs lie above every ID that MakeTree numbers from 0 upward, so they never clash.
constexpr int BigID = 100000; // the collection holding the big table
constexpr int MillionRows = 1000000;
constexpr int MillionID = 100001; // the collection of a million rows

void WaitShown(QWidget* w) {
    while (!(w->windowHandle() && w->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// 5,000 nodes at most 10 levels deep; collection 0 is the big one.
QByteArray MakeTree() {
    TTree tree;
    TMemoryTreeView view;
    QList<QPair<ITreeView::Handle, int>> open; // containers with their depth
    int id = 0;
    // The two big collections are the first children of the first top-level node, which is where
    // main later finds the 100,000-row one.
    view.AddNode(nullptr, QStringLiteral("Music"), tree.CreateNode(id++, ntCategory));
    auto first = view.Child(nullptr, 0);
    view.AddNode(first, QStringLiteral("Everything"), tree.CreateNode(BigID, ntCollection));
    view.AddNode(first, QStringLiteral("Everything, ten times"),
                 tree.CreateNode(MillionID, ntCollection));
    open.append({first, 1});
    while (id < TreeNodes) {
        // Parents are taken in turn by id modulo the number of open containers; for example, at id
        // 1 only Music is open, so it is the parent.
        const auto [parent, depth] = open.at(id % open.size());
        // Nodes whose id is not a multiple of 3 become subcategories, unless their parent is
        // already at depth 10; the rest become collections.
        const bool container = depth < 10 && id % 3 != 0;
        const TNodeType type = container ? ntSubCategory : ntCollection;
        auto h = view.AddNode(parent, QStringLiteral("Node %1").arg(id), tree.CreateNode(id, type));
        if (container)
            open.append({h, depth + 1});
        ++id;
        // Every 100th id adds a new top-level category, which takes the next id; after node 99 the
        // category gets id 100 and the next node gets 101.
        if (id % 100 == 0) {
            auto top = view.AddNode(nullptr, QStringLiteral("Category %1").arg(id),
                                    tree.CreateNode(id, ntCategory));
            ++id;
            open.append({top, 1});
        }
    }
    return tree.SaveToBytes(view);
}

void MakeTable(const QString& path, int rows) {
    TItemGrid grid;
    grid.BeginUpdate();
    grid.AddRow(rows);
    for (int r = 0; r < rows; ++r) {
        const QString name = QStringLiteral("Track %1 - Some Artist - A Longer Song Title").arg(r);
        grid.SetCells(
            colPathIndex, r,
            QStringLiteral("/home/user/Music/Library/Album %1/%2.mp3").arg(r / 12).arg(name));
        // Each row varies in position, progress and size, and twelve rows share an album folder.
        grid.SetCells(colCurrentPositionIndex, r, QString::number(r % 300));
        grid.SetCells(colNameIndex, r, name);
        grid.SetCells(colTypeIndex, r, QStringLiteral("9"));
        grid.SetCells(colProgressIndex, r, QString::number(r % 101));
        grid.SetCells(colExtensionIndex, r, QStringLiteral("mp3"));
        grid.Cell(colAddedIndex, r).SetAsDateTime(41756 + r % 3000);
        grid.SetCells(colDurationIndex, r, QString());
        grid.SetCells(colSizeIndex, r, QStringLiteral("%1.%2").arg(r % 12).arg(r % 10));
    }
    grid.EndUpdate();
    grid.SaveToTextFile(path, u',', u'|', ekUnicode);
}

// Runs this program in the given mode five times and times each run from the start until "shown"
// is read or the child has ended; returns the median.
double MedianStartMs(const QString& self, const QString& mode) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        QProcess child;
        QElapsedTimer t;
        t.start();
        child.start(self, {mode});
        child.waitForStarted();
        while (!child.readAllStandardOutput().contains("shown") &&
               child.state() != QProcess::NotRunning)
            child.waitForReadyRead(2000);
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
        child.waitForFinished(60000);
    }
    return bench::Median(runs);
}

// The shared libraries mapped into this process, from the kernel's list, and
// whether libmpv and libavformat are among them.
struct TMapped {
    int Libraries = 0;
    bool Mpv = false;
    bool AvFormat = false;
};
// Each line that has a '/' and ".so" yields the path from that slash onward; a library maps
// several regions, so the set keeps each path once.
TMapped MappedLibraries() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    maps.open(QIODevice::ReadOnly);
    QSet<QByteArray> files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            files.insert(line.mid(slash));
    }
    TMapped mapped;
    mapped.Libraries = int(files.size());
    for (const QByteArray& file : files) {
        mapped.Mpv = mapped.Mpv || file.contains("/libmpv.so");
        mapped.AvFormat = mapped.AvFormat || file.contains("/libavformat.so");
    }
    return mapped;
}

void Print(const char* what, double ms, double floorMs) {
    // The ratio is the time over its floor, so 1.00 means the floor was reached.
    std::printf("%-52s %9.1f ms  floor %9.1f ms  ratio %5.2f\n", what, ms, floorMs, ms / floorMs);
}
} // namespace

int main(int argc, char** argv) {
    // A plain window with no program code: the floor for the start-up time.
    if (argc == 2 && qstrcmp(argv[1], "--bare") == 0) {
        QApplication app(argc, argv);
        QMainWindow window;
        window.resize(787, 446);
        window.show();
        WaitShown(&window);
        std::printf("shown\n");
        std::fflush(stdout);
        return 0;
    }
    if (argc == 3 && qstrcmp(argv[1], "--make") == 0) {
        // The fixture is made in a process of its own so it does not count in
        // the session's peak memory.
        QApplication app(argc, argv);
        const QString folder = QString::fromLocal8Bit(argv[2]);
        WriteWholeFile(folder + QStringLiteral("/categories.xml"), MakeTree());
        MakeTable(folder + QStringLiteral("/table%1.txt").arg(BigID), TableRows);
        MakeTable(folder + QStringLiteral("/table%1.txt").arg(MillionID), MillionRows);
        return 0;
    }
    // Reads the file whole and decodes it as UTF-16 after its first two bytes, then prints the
    // time and the size of the decoded text in bytes, two per UTF-16 unit.
    if (argc == 3 && qstrcmp(argv[1], "--read-floor") == 0) {
        QElapsedTimer t;
        t.start();
        QFile f(QString::fromLocal8Bit(argv[2]));
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        const QString text = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        std::printf("%f %lld\n", ms, static_cast<long long>(text.size() * 2));
        return 0;
    }
    if (argc == 2 && qstrcmp(argv[1], "--million") == 0) {
        // Selecting the million rows in a session of its own: the time to the
        // rows shown, and the longest gap between two ticks of a 1 ms timer.
        TApplication app(argc, argv);
        CreateWindows();
        frmMain->show();
        WaitShown(frmMain);
        QTreeWidgetItem* item = FindItemOfNode(*frmMain->tvwCategories, MillionID);
        bool busyShown = false;
        // Latches true if the grid ever reports that it is loading.
        QObject::connect(frmMain->grdTable, &TItemGrid::LoadingChanged,
                         [&](bool loading) { busyShown = busyShown || loading; });
        QElapsedTimer clock;
        clock.start();
        const double longest = bench::TGapWatch().Watch([&] {
            frmMain->tvwCategories->setCurrentItem(item);
            QCoreApplication::processEvents();
        });
        const qint64 end = clock.nsecsElapsed();
        // Prints four fields: time, longest gap, rows shown and the busy flag, which the parent
        // reads back by position.
        std::printf("%f %f %d %d\n", end / 1e6, longest, frmMain->grdTable->RowCount(),
                    int(busyShown));
        std::fflush(stdout);
        DestroyWindows();
        return 0;
    }
    if (argc == 2 && qstrcmp(argv[1], "--app") == 0) {
        TApplication app(argc, argv);
        CreateWindows();
        frmMain->show();
        WaitShown(frmMain);
        std::printf("shown\n");
        std::fflush(stdout);
        DestroyWindows();
        return 0;
    }

    QTemporaryDir home;
    // Children inherit this environment, so the --make child and every session use the same
    // temporary home.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const QString folder = home.path() + QStringLiteral("/Documents/quendrix/Sortelle/Options");
    const QString tableFile = folder + QStringLiteral("/table%1.txt").arg(BigID);
    const QString self = QCoreApplication::applicationFilePath();
    // A failed fixture ends the run with exit code 1 before anything is timed.
    if (QProcess::execute(self, {QStringLiteral("--make"), folder}) != 0)
        return 1;

    std::printf("tree of %d nodes, table of %d rows (%lld bytes)\n", TreeNodes, TableRows,
                QFileInfo(tableFile).size());
    const double bare = MedianStartMs(self, QStringLiteral("--bare"));
    const double start = MedianStartMs(self, QStringLiteral("--app"));
    Print("start-up to main window shown (median of 5)", start, bare);

    // VmHWM is the peak resident size so far; the later figures subtract this value taken before
    // the windows are made.
    const long baseKiB = bench::StatusKb("VmHWM");
    CreateWindows();
    frmMain->show();
    WaitShown(frmMain);
    const long shownKiB = bench::StatusKb("VmHWM");
    // Shows which libraries are mapped by the time the window is shown.
    const TMapped mapped = MappedLibraries();
    std::printf(
        "  at the main window shown: %d shared libraries mapped; libmpv %s, libavformat %s\n",
        mapped.Libraries, mapped.Mpv ? "loaded" : "not loaded",
        mapped.AvFormat ? "loaded" : "not loaded");

    // Read floor: the file's bytes decoded to text, timed in a process of its
    // own so that its buffers do not count in the session's peak memory.
    double readFloor = 0;
    qsizetype decodedBytes = 0;
    {
        QProcess child;
        child.start(self, {QStringLiteral("--read-floor"), tableFile});
        child.waitForFinished(60000);
        // The child prints "ms bytes"; value() gives an empty field, and so 0, if the child
        // printed less.
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        readFloor = out.value(0).toDouble();
        decodedBytes = out.value(1).toLongLong();
    }
    QElapsedTimer t;

    // The first child of the first top-level item is the 100,000-row collection that MakeTree
    // placed there.
    QTreeWidgetItem* big = frmMain->tvwCategories->topLevelItem(0)->child(0);
    t.start();
    frmMain->tvwCategories->setCurrentItem(big);
    QCoreApplication::processEvents();
    const double select = double(t.nsecsElapsed()) / 1e6;
    Print("select the 100,000-row collection (load + show)", select, readFloor);
    if (frmMain->grdTable->RowCount() != TableRows)
        std::printf("  !! %d rows shown\n", frmMain->grdTable->RowCount());

    const long selectedKiB = bench::StatusKb("VmHWM");
    // Marked as changed, so the close writes the table as well as the tree.
    CurrentTable->SetIsChanged(true);
    t.restart();
    frmMain->close();
    const double close = double(t.nsecsElapsed()) / 1e6;
    // The peak after the close includes whatever memory the writes needed.
    const long peakKiB = bench::StatusKb("VmHWM");

    // Write floor: the bytes the close wrote, written whole over files that
    // are there, as the close replaces the collection's and the tree's files;
    // and, for comparison, into new files.
    QByteArray tableBytes, treeBytes;
    {
        QFile f(tableFile);
        f.open(QIODevice::ReadOnly);
        tableBytes = f.readAll();
        QFile g(folder + QStringLiteral("/categories.xml"));
        g.open(QIODevice::ReadOnly);
        treeBytes = g.readAll();
    }
    const QString floorTable = home.path() + QStringLiteral("/floor/table.txt");
    const QString floorTree = home.path() + QStringLiteral("/floor/categories.xml");
    // These untimed writes create the files, so the timed writes below replace files that already
    // exist, as the close does.
    WriteWholeFile(floorTable, tableBytes);
    WriteWholeFile(floorTree, treeBytes);
    t.restart();
    WriteWholeFile(floorTable, tableBytes);
    WriteWholeFile(floorTree, treeBytes);
    const double writeFloor = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    // The same bytes written under new names, which gives the floor for writing into new files.
    WriteWholeFile(floorTable + QStringLiteral(".new"), tableBytes);
    WriteWholeFile(floorTree + QStringLiteral(".new"), treeBytes);
    const double newFileFloor = double(t.nsecsElapsed()) / 1e6;
    Print("close with the tree and the changed table", close, writeFloor);
    Print("  (floor: the same bytes into new files)", close, newFileFloor);

    std::printf("%-52s %9.1f MiB  decoded text %6.1f MiB  ratio %5.2f\n",
                "peak memory of the session", peakKiB / 1024.0, decodedBytes / 1048576.0,
                peakKiB * 1024.0 / double(decodedBytes));
    std::printf("%-52s %9.1f MiB  decoded text %6.1f MiB  ratio %5.2f\n",
                "  of which grown after start-up", (peakKiB - baseKiB) / 1024.0,
                decodedBytes / 1048576.0, (peakKiB - baseKiB) * 1024.0 / double(decodedBytes));
    std::printf("  peak after: windows made and shown %.1f MiB, collection selected %.1f MiB, "
                "closed %.1f MiB\n",
                (shownKiB - baseKiB) / 1024.0, (selectedKiB - baseKiB) / 1024.0,
                (peakKiB - baseKiB) / 1024.0);
    DestroyWindows();

    // A million rows, in a session of their own.
    const QString millionFile = folder + QStringLiteral("/table%1.txt").arg(MillionID);
    double millionFloor = 0;
    {
        QProcess child;
        child.start(self, {QStringLiteral("--read-floor"), millionFile});
        child.waitForFinished(120000);
        // Only the time is read; the byte count is not needed here.
        millionFloor = child.readAllStandardOutput().trimmed().split(' ').value(0).toDouble();
    }
    QProcess child;
    child.start(self, {QStringLiteral("--million")});
    // Waits up to 300 s for the million-row child, which prints four fields.
    child.waitForFinished(300000);
    const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
    const double millionMs = out.value(0).toDouble();
    const double blockedMs = out.value(1).toDouble();
    std::printf("table of %d rows (%lld bytes)\n", MillionRows, QFileInfo(millionFile).size());
    Print("select the 1,000,000-row collection (load + show)", millionMs, millionFloor);
    // Both targets are checked against the child's time: three times the read floor, and 1,500 ms.
    std::printf("  (targets: ratio <= 3: %s; <= 1500 ms: %s; %d rows shown, busy indication %s)\n",
                millionMs / millionFloor <= 3 ? "met" : "NOT met",
                millionMs <= 1500 ? "met" : "NOT met", out.value(2).toInt(),
                out.value(3).toInt() ? "shown" : "NOT shown");
    std::printf("%-52s %9.1f ms  (target <= 100 ms: %s)\n",
                "  longest the window went without answering", blockedMs,
                blockedMs <= 100 ? "met" : "NOT met");
    return 0;
}

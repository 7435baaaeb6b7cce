// Missing files at scale, in the real main window: marking the rows of a
// 100,000-row collection (half of whose files are gone) against a plain stat
// loop over the same paths; relinking 10,000 missing entries of a 100,000-row
// collection against a folder of 100,000 files, against a walk over that
// folder. Real files on the build machine's disk, the cache warm.
#include "BenchUtil.h"

#include "app/uApplication.h"
#include "app/uProgram.h"
#include "platform/DataFolder.h"
#include "platform/FileCheck.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uItemGrid.h"
#include "ui/grid/uRelink.h"
#include "ui/main/uMain.h"
#include "ui/main/uMissingFiles.h"
#include "ui/main/uTreeViewAdapter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWindow>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {
// Number of files made on disk, and the row count of each large collection below.
constexpr int Files = 100000;
// Files per folder, so the 100,000 files fill 1,000 folders.
constexpr int PerFolder = 100;
constexpr int Moved = 10000;

// Path of file i below lib/, with the folder number zero-padded to four digits and the file number
// to six; for example, i = 12345 gives lib/d0123/f012345.mp3.
QString LibPath(const QString& files, int i) {
    return files + QStringLiteral("/lib/d%1/f%2.mp3")
                       .arg(i / PerFolder, 4, 10, QLatin1Char('0'))
                       .arg(i, 6, 10, QLatin1Char('0'));
}

// Uses nanoseconds so that timings under a millisecond keep their fraction.
double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Spins the event loop in slices of at most 5 ms until the native window exists and is exposed,
// then runs one more pass so pending show and paint events are handled before any timing starts.
void WaitShown(QWidget* w) {
    while (!(w->windowHandle() && w->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// A table file of these paths, every other field as an import writes it.
void WriteTable(const QString& fileName, const std::vector<QString>& paths) {
    // Cells are set between BeginUpdate and EndUpdate, and the grid is saved only after EndUpdate.
    TItemGrid grid;
    grid.BeginUpdate();
    grid.AddRow(int(paths.size()));
    for (int r = 0; r < int(paths.size()); ++r) {
        grid.SetCells(colPathIndex, r, paths[std::size_t(r)]);
        grid.SetCells(colNameIndex, r, QFileInfo(paths[std::size_t(r)]).completeBaseName());
        grid.SetCells(colTypeIndex, r, QStringLiteral("9"));
        grid.SetCells(colExtensionIndex, r, QStringLiteral("mp3"));
        grid.SetCells(colSizeIndex, r, QStringLiteral("3.4"));
    }
    grid.EndUpdate();
    grid.SaveToTextFile(fileName, u',', u'|', ekUnicode);
}

// Writes the table file under the name given for the new node's ID before the node enters the tree
// view, so selecting the item loads these rows; an empty list gives a table of no rows.
QTreeWidgetItem* AddCollection(const QString& caption, const std::vector<QString>& paths) {
    TNode* node = Tree->CreateNode(Tree->GenerateUniqueNodeID(), ntCollection);
    WriteTable(TCurrentTable::TableFileName(node->ID()), paths);
    return static_cast<QTreeWidgetItem*>(frmMain->TreeView().AddNode(nullptr, caption, node));
}

// Runs the event loop until the shown rows' check has ended.
void WaitChecked() {
    // The loop is connected before Checking() is asked, so a CheckFinished sent while the loop
    // runs always ends it; with no check running, the function returns at once.
    QEventLoop loop;
    QObject::connect(frmMain->MissingFiles, &TMissingFiles::CheckFinished, &loop,
                     &QEventLoop::quit);
    if (frmMain->MissingFiles->Checking())
        loop.exec();
}

// The floor of a walk: every entry of every folder below, by its type as
// the folder lists it, nothing kept.
qint64 Walk(const QByteArray& folder) {
    // A folder that cannot be opened counts as empty.
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return 0;
    qint64 n = 0;
    while (const dirent* e = readdir(dir)) {
        // Skips the "." and ".." entries, which would otherwise recurse forever.
        if (e->d_name[0] == '.' &&
            (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        ++n;
        // For lib/ this counts 1,000 folders plus 100,000 files, 101,000 entries.
        if (e->d_type == DT_DIR)
            n += Walk(folder + '/' + e->d_name);
    }
    closedir(dir);
    return n;
}
} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::UseHome(home.path());
    // A platform the caller already chose is kept; offscreen is only the default.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    bench::KeepFreedMemory();
    const QString files = home.path() + QStringLiteral("/files");

    QElapsedTimer t;
    t.start();
    for (int i = 0; i < Files; ++i) {
        // The first file of each folder (i = 0, 100, 200, ...) makes that folder.
        if (i % PerFolder == 0)
            QDir().mkpath(QFileInfo(LibPath(files, i)).absolutePath());
        // A raw open and close creates each empty file with the least work; failure stops the run
        // with exit code 1.
        const int fd = ::open(QFile::encodeName(LibPath(files, i)).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror("bench_missingfiles: making the files");
            return 1;
        }
        ::close(fd);
    }
    std::printf("made %d files in %d folders (%.1f s), below %s\n", Files, Files / PerFolder,
                Ms(t) / 1000, qPrintable(files));

    CreateWindows();
    frmMain->show();
    WaitShown(frmMain);
    QDir().mkpath(DataFolder);

    // ---------------------------------------------------------------------
    // Marking: 100,000 rows, every other file gone.
    std::vector<QString> markPaths;
    // Even i points at a file that exists; odd i points below gone/, which is never made, so
    // 50,000 of the rows are missing.
    for (int i = 0; i < Files; ++i)
        markPaths.push_back(
            i % 2 == 0 ? LibPath(files, i)
                       : files + QStringLiteral("/gone/d%1/f%2.mp3").arg(i / PerFolder).arg(i));
    QTreeWidgetItem* marks = AddCollection(QStringLiteral("Marks"), markPaths);
    // The empty collection is what the loop selects between runs, so each selection of Marks loads
    // the table again.
    QTreeWidgetItem* empty = AddCollection(QStringLiteral("Empty"), {});
    // Paths are encoded once, outside the timing, so the stat loop times only the system calls.
    std::vector<QByteArray> native;
    for (const QString& p : markPaths)
        native.push_back(QFile::encodeName(p));
    auto statLoop = [&] {
        int present = 0;
        struct stat st {};
        for (const QByteArray& p : native)
            present += ::stat(p.constData(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
        return present;
    };
    // One untimed pass fills the file system cache before the best of three is taken.
    statLoop(); // warm
    const double statFloor = bench::BestMs(3, {}, [&] { statLoop(); });

    std::vector<double> selects, marked, starts, checks;
    for (int run = 0; run < 3; ++run) {
        frmMain->tvwCategories->setCurrentItem(empty);
        QCoreApplication::processEvents();
        // One clock gives both the time for setCurrentItem to return and the time until the check
        // ends.
        t.restart();
        frmMain->tvwCategories->setCurrentItem(marks);
        selects.push_back(Ms(t));
        WaitChecked();
        marked.push_back(Ms(t));
        // The check alone: what the window does on its own thread, and until
        // the last mark is in.
        t.restart();
        // Starts the check again on rows that are already shown, with no load, so starts and
        // checks time the check alone.
        frmMain->MissingFiles->TableShown();
        starts.push_back(Ms(t));
        WaitChecked();
        checks.push_back(Ms(t));
    }
    // After every other file was made missing, this should be 50,000.
    const std::size_t missing = frmMain->MissingFiles->MissingRows().size();
    std::printf("100,000 rows, %zu of their files missing (every other)\n", missing);
    bench::PrintRatio("select, to every mark in its row", bench::Median(marked), statFloor,
                      "stat loop, one thread");
    bench::PrintRatio("check again, to every mark in its row", bench::Median(checks), statFloor,
                      "stat loop, one thread");
    std::printf("  the window's own share: select (load + show + start of the check) %.1f ms, "
                "of which starting the check %.2f ms\n",
                bench::Median(selects), bench::Median(starts));

    // ---------------------------------------------------------------------
    // Relinking: 10,000 entries whose files moved into lib/, among 90,000
    // whose files are there already.
    std::vector<QString> relinkPaths;
    // The first 10,000 entries point below old/, which is never made, with the same padded names
    // their files have below lib/; the other 90,000 are lib/ paths that exist.
    for (int i = 0; i < Files; ++i)
        relinkPaths.push_back(i < Moved ? files + QStringLiteral("/old/d%1/f%2.mp3")
                                                      .arg(i / PerFolder, 4, 10, QLatin1Char('0'))
                                                      .arg(i, 6, 10, QLatin1Char('0'))
                                        : LibPath(files, i));
    QTreeWidgetItem* moved = AddCollection(QStringLiteral("Moved"), relinkPaths);
    const QString lib = files + QStringLiteral("/lib");
    QString headline;
    // These handlers stand in for the folder dialog and the summary, so the relink runs without
    // user input and its headline is kept.
    TMissingFiles::SetFolderHandler([&](const QString&, const QString&) { return lib; });
    TMissingFiles::SetRelinkSummaryHandler([&](const QString& h, const QString&) { headline = h; });

    const QByteArray libNative = QFile::encodeName(lib);
    Walk(libNative); // warm
    const double walkFloor = bench::BestMs(3, {}, [&] { Walk(libNative); });
    // The lowercased names of the 10,000 moved entries, all of them distinct.
    QSet<QString> names;
    for (int i = 0; i < Moved; ++i)
        names.insert(QFileInfo(relinkPaths[std::size_t(i)]).fileName().toLower());
    qint64 found = 0;
    // Times the folder index on its own, with the same names as the relink looks for.
    const double scan =
        bench::BestMs(3, {}, [&] { found = TFolderIndex::Scan(lib, names).FilesSeen(); });

    std::vector<double> relinks;
    for (int run = 0; run < 3; ++run) {
        // Shown afresh from its file, which the relink never wrote.
        CurrentTable->SetIsChanged(false);
        // Switching to Empty and back reloads Moved, so each run starts with the same 10,000
        // missing entries.
        frmMain->tvwCategories->setCurrentItem(empty);
        frmMain->tvwCategories->setCurrentItem(moved);
        // The check started by the selection ends here, before the relink is timed.
        WaitChecked();
        headline.clear();
        t.restart();
        // The time is taken when trigger returns, so it covers the whole relink started from the
        // menu.
        frmMain->MissingFiles->mnuRelinkMissingFiles->trigger();
        relinks.push_back(Ms(t));
    }
    std::printf("100,000 rows, 10,000 of them missing; the folder: %lld entries; \"%s\"\n",
                static_cast<long long>(found), qPrintable(headline));
    bench::PrintRatio("relink (check, walk, choose, repoint)", bench::Median(relinks), walkFloor,
                      "directory walk");
    bench::PrintRatio("  the walk over the folder alone", scan, walkFloor, "directory walk");

    // Cleared again before the windows go, as in the loop above.
    CurrentTable->SetIsChanged(false);
    DestroyWindows();
    return 0;
}

// Benchmark of "Import File(s)" and "Import Folder…" through the real commands
// of the main window (the dialogs answered by their seams):
//   1. 1,000 generated audio files into an empty collection, against the
//      floor "stat the same files and append the rows to a plain vector";
//   2. the same files into a collection of 100,000 rows: against that floor
//      plus a plain case-insensitive containment loop over the 100,000 paths
//      (the old floor), against the import into an empty collection (the
//      target: at most 3 times), and as before, with the duplicate test a
//      scan over every row;
//   3. the duplicate test alone over 100,000 rows for each of the 1,000
//      paths: the scan (FindText with soSameFile) and the hash of the paths
//      (built once, then asked), against the containment loop of the old
//      rule and a plain hash set of the paths;
//   4. 10,000 files into 100,000 rows (target: within 1 s), by the open
//      dialog and as a folder, with the worst time the window went without
//      answering;
//   5. 1,000 videos whose duration takes 20 ms each to read (a latency seam
//      standing in for a slow disk): the durations read ahead on the probe
//      pool (target: within 6 s, the window never more than 50 ms without
//      answering) against one after the other in the loop, as before
//      (measured on 100 of them).
// Also shown: the import with pending events processed after every file, so
// the share of repainting between files can be read off.
// Run offscreen (QT_QPA_PLATFORM=offscreen is set when no platform is given).

#include "BenchUtil.h"

#include "platform/DataFolder.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "player/uMediaPlayer.h"
#include "settings/uOptions.h"
#include "ui/grid/uItemGrid.h"
#include "ui/main/uMain.h"
#include "ui/main/uProbePool.h"
#include "ui/main/uStatusBar.h"
#include "ui/main/uTreeViewAdapter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int FileCount = 1000;
constexpr int BigFileCount = 10000;
constexpr int HeldRows = 100000;
constexpr int Runs = 3;
constexpr int LatencyMs = 20;

struct TPlainRow {
    QString Path, Name, Extension, Size;
    double Added;
    int Type;
};

// The floor of an import: stat each file and append its row to a vector.
void StatAndAppend(const QStringList& files, std::vector<TPlainRow>& rows) {
    for (const QString& path : files) {
        struct stat st {};
        const QByteArray native = QFile::encodeName(path);
        if (::stat(native.constData(), &st) != 0)
            continue;
        rows.push_back(TPlainRow{path, QString(), QString(), QString(), 0, 9});
        rows.back().Size = QString::number(double(st.st_size) / 1048576.0, 'f', 1);
    }
}

// The floor of the duplicate test: a plain case-insensitive containment loop.
int ContainmentLoop(const QStringList& held, const QStringList& files) {
    int found = 0;
    for (const QString& path : files)
        for (const QString& h : held)
            if (h.contains(path, Qt::CaseInsensitive)) {
                ++found;
                break;
            }
    return found;
}

QStringList MakeFiles(const QString& folder, const QString& prefix, int count = FileCount) {
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path =
            QStringLiteral("%1/%2 track %3.mp3").arg(folder, prefix).arg(i, 5, 10, QChar(u'0'));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(i % 1000) * 1000))
            qFatal("cannot make %s", qPrintable(path));
        files << path;
    }
    return files;
}

// A small video made by ffmpeg, copied `count` times; empty files named .mp4
// when there is no ffmpeg (their durations then read as unknown, quickly).
QStringList MakeVideos(const QString& folder, int count) {
    QDir().mkpath(folder);
    const QString base = folder + QStringLiteral("/base.mp4.src");
    bool made = false;
    if (!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=160x120:rate=25"), QStringLiteral("-t"),
                      QStringLiteral("3"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                      QStringLiteral("-f"), QStringLiteral("mp4"), base});
        made = ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
    }
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path =
            QStringLiteral("%1/clip %2.mp4").arg(folder).arg(i, 4, 10, QChar(u'0'));
        if (made ? !QFile::copy(base, path) : !QFile(path).open(QIODevice::WriteOnly))
            qFatal("cannot make %s", qPrintable(path));
        files << path;
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/sortelle-bench-XXXXXX"));
    bench::UseHome(home.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    SetErrorReportHandler([](const QString& message) {
        std::fprintf(stderr, "error: %s\n", qPrintable(message));
        return TErrorChoice::Continue;
    });

    const QStringList files =
        MakeFiles(home.path() + QStringLiteral("/Music"), QStringLiteral("Artist"));
    QStringList held;
    held.reserve(HeldRows);
    for (int i = 0; i < HeldRows; ++i)
        held << QStringLiteral("/srv/Archive/Album %1/Some Artist - Song Title %2.mp3")
                    .arg(i / 12)
                    .arg(i);

    DataFolder = ComputeDataFolder();
    frmOptions = new TfrmOptions();
    frmMain = new TfrmMain();
    TfrmMain& w = *frmMain;
    w.show();
    QCoreApplication::processEvents();

    QStringList answer;
    QString folderAnswer;
    SetOpenFilesHandler([&answer](QWidget*) { return answer; });
    SetOpenFolderHandler([&folderAnswer](QWidget*) { return folderAnswer; });

    int collections = 0;
    // A new, empty collection is shown (the one shown before is written if changed).
    auto newCollection = [&] {
        TNode* node = Tree->CreateNode(Tree->GenerateUniqueNodeID(), ntCollection);
        auto* item = static_cast<QTreeWidgetItem*>(
            w.TreeView().AddNode(nullptr, QStringLiteral("Bench %1").arg(++collections), node));
        w.tvwCategories->setCurrentItem(item);
    };
    auto fillHeld = [&] {
        TItemGrid& g = *w.grdTable;
        g.BeginUpdate();
        g.AddRow(HeldRows);
        for (int i = 0; i < HeldRows; ++i)
            g.SetCells(colPathIndex, i, held.at(i));
        g.EndUpdate();
        QCoreApplication::processEvents();
    };
    auto importThese = [&](const QStringList& chosen) {
        answer = chosen;
        w.mnuImportFiles->trigger();
        const QString added = QString::number(chosen.size()) + u' ';
        if (!w.StatusBar->PanelText(0).startsWith(added))
            qFatal("import did not add every file: %s", qPrintable(w.StatusBar->PanelText(0)));
    };
    auto import = [&] { importThese(files); };

    std::printf("bench_import: %d files, %d rows held, best of %d runs (the containment floor: 1 "
                "run)\n",
                FileCount, HeldRows, Runs);
    const int interval = TfrmMain::ImportEventInterval();
    // For profiling: only the import into empty collections, this many times.
    if (const int loops = qEnvironmentVariableIntValue("SORTELLE_BENCH_IMPORT_LOOPS"); loops > 0) {
        std::printf("import into an empty collection x%d: %.2f ms\n", loops,
                    bench::BestMs(1, {}, [&] {
                        for (int i = 0; i < loops; ++i) {
                            newCollection();
                            import();
                        }
                    }));
        return 0;
    }
    // For profiling: only the import into collections of 100,000 rows, this many times.
    if (const int loops = qEnvironmentVariableIntValue("SORTELLE_BENCH_IMPORT_HELD_LOOPS");
        loops > 0) {
        double total = 0;
        for (int i = 0; i < loops; ++i) {
            newCollection();
            fillHeld();
            total += bench::BestMs(1, {}, import);
        }
        std::printf("import into 100,000 rows x%d: %.2f ms\n", loops, total);
        return 0;
    }

    // 1. Into an empty collection.
    std::vector<TPlainRow> rows;
    const double floorImport = bench::BestMs(
        Runs,
        [&] {
            rows.clear();
            rows.shrink_to_fit();
        },
        [&] { StatAndAppend(files, rows); });
    const double importEmpty = bench::BestMs(Runs, newCollection, import);
    bench::PrintRatio("import into an empty collection", importEmpty, floorImport,
                      "stat + vector append", 3);
    // The same with pending events processed (and the window repainted) after every file.
    TfrmMain::SetImportEventInterval(0);
    const double importEmptyEvery = bench::BestMs(Runs, newCollection, import);
    TfrmMain::SetImportEventInterval(interval);
    bench::PrintRatio("  ... with events after every file", importEmptyEvery, floorImport,
                      "stat + vector append", 3);

    // 2. Into a collection of 100,000 rows.
    int found = 0;
    const double floorDuplicates =
        bench::BestMs(1, {}, [&] { found = ContainmentLoop(held, files); });
    if (found != 0)
        qFatal("the generated paths must not be duplicates");
    const auto newHeld = [&] {
        newCollection();
        fillHeld();
    };
    const double importHeld = bench::BestMs(Runs, newHeld, import);
    bench::PrintRatio("import into 100,000 rows", importHeld, floorImport + floorDuplicates,
                      "stat + vector + containment loop", 3);
    bench::PrintRatio("import into 100,000 rows", importHeld, importEmpty,
                      "import into an empty collection", 3);
    // As before: the duplicate test a scan over every row.
    TfrmMain::SetImportIndexFromFiles(std::numeric_limits<int>::max());
    const double importHeldScan = bench::BestMs(1, newHeld, import);
    TfrmMain::SetImportIndexFromFiles(8);
    bench::PrintRatio("  ... before: the duplicate test a scan", importHeldScan, importEmpty,
                      "import into an empty collection", 3);

    // 3. The duplicate test alone, on a grid of the 100,000 rows.
    newHeld();
    int gridFound = 0;
    const double floorSet = bench::BestMs(Runs, {}, [&] {
        const QSet<QString> set(held.begin(), held.end());
        gridFound = 0;
        for (const QString& path : files)
            gridFound += set.contains(path) ? 1 : 0;
    });
    bench::PrintRatio("plain QSet of the paths, built + 1,000 asked", floorSet, floorDuplicates,
                      "case-insensitive containment", 2);
    const double findText = bench::BestMs(Runs, {}, [&] {
        gridFound = 0;
        for (const QString& path : files)
            gridFound += w.grdTable->FindText(colPathIndex, path, soSameFile) ? 1 : 0;
    });
    if (gridFound != 0)
        qFatal("unexpected duplicates");
    bench::PrintRatio("duplicate test, scan (FindText, 100,000 rows)", findText, floorDuplicates,
                      "case-insensitive containment", 2);
    const double findIndexed = bench::BestMs(Runs, {}, [&] {
        const TPathIndexKeeper keeper(*w.grdTable); // built at the first search
        gridFound = 0;
        for (const QString& path : files)
            gridFound += w.grdTable->FindText(colPathIndex, path, soSameFile) ? 1 : 0;
    });
    if (gridFound != 0)
        qFatal("unexpected duplicates");
    bench::PrintRatio("duplicate test, index built + 1,000 asked", findIndexed, floorDuplicates,
                      "case-insensitive containment", 2);
    bench::PrintRatio("duplicate test, index built + 1,000 asked", findIndexed, floorSet,
                      "plain QSet of the paths", 2);
    // And every held path found again (each search a hit).
    const double findHits = bench::BestMs(Runs, {}, [&] {
        const TPathIndexKeeper keeper(*w.grdTable);
        gridFound = 0;
        for (int i = 0; i < HeldRows; i += HeldRows / FileCount)
            gridFound += w.grdTable->FindText(colPathIndex, held.at(i), soSameFile);
    });
    if (gridFound != FileCount)
        qFatal("the held paths must be found");
    std::printf("%-44s %9.2f ms\n", "  ... 1,000 held paths found (index built)", findHits);

    // 4. 10,000 files into 100,000 rows, by the dialog and as a folder.
    bench::TGapWatch gaps;
    const QString bigFolder = home.path() + QStringLiteral("/Big");
    const QStringList big = MakeFiles(bigFolder, QStringLiteral("Artist"), BigFileCount);
    std::vector<TPlainRow> bigRows;
    const double floorBig = bench::BestMs(
        Runs,
        [&] {
            bigRows.clear();
            bigRows.shrink_to_fit();
        },
        [&] { StatAndAppend(big, bigRows); });
    double gapBig = 0;
    const double importBig =
        bench::BestMs(Runs, newHeld, [&] { gapBig = gaps.Watch([&] { importThese(big); }); });
    bench::PrintRatio("10,000 files into 100,000 rows", importBig, floorBig,
                      "stat + vector append");
    std::printf("%-44s %9.2f ms   target <= 1000 ms: %s;  before (the scan): %.1f s (10 x the "
                "1,000 files' import)\n",
                "  ... 10,000 files into 100,000 rows", importBig,
                importBig <= 1000 ? "met" : "NOT met", 10 * importHeldScan / 1000);
    std::printf("%-44s %9.2f ms\n", "  ... worst time without answering events", gapBig);
    double gapFolder = 0;
    const double importFolder = bench::BestMs(Runs, newHeld, [&] {
        gapFolder = gaps.Watch([&] {
            folderAnswer = bigFolder;
            w.mnuImportFolder->trigger();
        });
        if (!w.StatusBar->PanelText(0).startsWith(QStringLiteral("10000 ")))
            qFatal("folder import did not add every file: %s",
                   qPrintable(w.StatusBar->PanelText(0)));
    });
    bench::PrintRatio("a folder of 10,000 files into 100,000 rows", importFolder, floorBig,
                      "stat + vector append");
    std::printf("%-44s %9.2f ms\n", "  ... worst time without answering events", gapFolder);

    // 5. 1,000 videos, each duration taking 20 ms more to read (a slow disk).
    const QStringList videos = MakeVideos(home.path() + QStringLiteral("/Videos"), FileCount);
    TfrmMain::SetDurationLookup([](const QString& path) {
        QThread::msleep(LatencyMs);
        return TMediaItem(path).durationString();
    });
    double gapVideos = 0;
    newCollection();
    const double importVideos =
        bench::BestMs(1, {}, [&] { gapVideos = gaps.Watch([&] { importThese(videos); }); });
    if (w.grdTable->Cells(colDurationIndex, 0).isEmpty() &&
        !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        qFatal("the videos' durations were not read");
    // Before: one after the other in the loop, on 100 of the files.
    TfrmMain::SetImportProbeThreads(0);
    newCollection();
    double gapSequential = 0;
    const double sequential100 = bench::BestMs(
        1, {}, [&] { gapSequential = gaps.Watch([&] { importThese(videos.mid(0, 100)); }); });
    TfrmMain::SetImportProbeThreads(TProbePool::ThreadCount);
    TfrmMain::SetDurationLookup({});
    const double floorVideos = double(FileCount) * LatencyMs / TProbePool::ThreadCount;
    bench::PrintRatio("1,000 videos, 20 ms latency each", importVideos, floorVideos,
                      "latency / 8 threads");
    std::printf("%-44s %9.2f ms   target <= 6000 ms: %s;  before (one after the other): %.1f s "
                "(10 x 100 files)\n",
                "  ... 1,000 videos, 20 ms latency each", importVideos,
                importVideos <= 6000 ? "met" : "NOT met", 10 * sequential100 / 1000);
    std::printf("%-44s %9.2f ms   target <= 50 ms: %s;  before: %.2f ms\n",
                "  ... worst time without answering events", gapVideos,
                gapVideos <= 50 ? "met" : "NOT met", gapSequential);

    // "Delete Selected Rows" on the 100,000 rows: every tenth row, and all of them.
    auto selectEvery = [&](int step) {
        newCollection();
        fillHeld();
        for (int i = 0; i < HeldRows; i += step)
            w.grdTable->SetRowSelected(i, true);
    };
    const double deleteTenth = bench::BestMs(
        1, [&] { selectEvery(10); }, [&] { w.mnuDeleteSelectedRows->trigger(); });
    const double deleteAll = bench::BestMs(
        1, [&] { selectEvery(1); }, [&] { w.mnuDeleteSelectedRows->trigger(); });
    std::printf("%-44s %9.2f ms (every tenth row), %.2f ms (all rows)\n",
                "Delete Selected Rows, 100,000 rows", deleteTenth, deleteAll);
    std::printf(
        "events processed at most every %d ms during an import; after every file they cost %.2f ms "
        "of %.2f ms (%.0f %%), nearly all of it repainting the grid\n",
        interval, importEmptyEvery - importEmpty, importEmptyEvery,
        100.0 * (importEmptyEvery - importEmpty) / importEmptyEvery);

    delete frmMain;
    frmMain = nullptr;
    delete frmOptions;
    frmOptions = nullptr;
    return 0;
}

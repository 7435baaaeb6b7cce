// Benchmark of the journal of changes:
// 1. "Import File(s)" of 10,000 files into a collection of 100,000 rows
//    through the main window, with the journal on and off (goal: at most
//    1.1 times as long with it);
// 2. the replay of 100,000 rows added against loading the same rows from
//    their table file (goal: at most twice as long), the journal's size;
// 3. the size and replay of a journal of 1,000,000 changes;
// 4. the longest time the window's thread does not answer while it records
//    a burst of changes (goal: at most 16 ms).
#include "BenchUtil.h"

#include "journal/uJournal.h"
#include "journal/uJournalReplay.h"
#include "model/uProjectClasses.h"
#include "platform/DataFolder.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/SafeFile.h"
#include "settings/uOptions.h"
#include "ui/grid/uItemGrid.h"
#include "ui/grid/uTableTextFile.h"
#include "ui/main/uMain.h"
#include "ui/main/uStatusBar.h"
#include "ui/main/uTreeViewAdapter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {
constexpr int FileCount = 10000;
constexpr int HeldRows = 100000;
constexpr int Runs = 3;

TEntryValues Entry(int i) {
    TEntryValues e;
    e.Texts[0] =
        QStringLiteral("/srv/Archive/Album %1/Some Artist - Song Title %2.mp3").arg(i / 12).arg(i);
    e.Texts[1] = QStringLiteral("Some Artist - Song Title %1").arg(i);
    e.Texts[2] = QStringLiteral("mp3");
    e.Texts[4] = QStringLiteral("4.2");
    e.Added = 46000 + i % 300;
    e.Type = 9;
    return e;
}

const QByteArray TreeFile =
    "<xml><item text=\"Music\" NodeID=\"0\" NodeType=\"0\"><item text=\"Jazz\" NodeID=\"1\" "
    "NodeType=\"2\"/></item></xml>";

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A data folder whose journal holds what `record` gives it; returns the
// journal's bytes.
QByteArray MakeJournal(const QString& folder, const std::function<void(TJournal&)>& record) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    WriteAll(folder + QStringLiteral("/categories.xml"), TreeFile);
    {
        TJournal journal(folder);
        journal.TreeBase(TFileDigest::Of(TreeFile));
        journal.TableBase(1, TFileDigest::Absent());
        record(journal);
        journal.WaitSynced(60000);
    }
    return ReadAll(TJournal::FileName(folder));
}

// The replay of `log` onto a folder as MakeJournal left it, best of Runs.
double ReplayMs(const QString& folder, const QByteArray& log) {
    return bench::BestMs(
        Runs,
        [&] {
            QFile::remove(folder + QStringLiteral("/table1.txt"));
            WriteAll(folder + QStringLiteral("/categories.xml"), TreeFile);
            WriteAll(TJournal::FileName(folder), log);
        },
        [&] {
            const TJournalRecovery r = RecoverFromJournal(folder);
            if (!r.Problems.isEmpty())
                qFatal("replay: %s", qPrintable(r.Problems.join(u'\n')));
        });
}
} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/sortelle-bench-XXXXXX"));
    bench::UseHome(home.path());
    bench::TApplication app(argc, argv);
    SetErrorReportHandler([](const QString& message) {
        std::fprintf(stderr, "error: %s\n", qPrintable(message));
        return TErrorChoice::Continue;
    });
    std::printf("bench_journal: best of %d runs\n", Runs);

    // 1. The import with the journal on and off, in turns.
    QStringList files;
    const QString music = home.path() + QStringLiteral("/Music");
    QDir().mkpath(music);
    for (int i = 0; i < FileCount; ++i) {
        const QString path = music + QStringLiteral("/Artist - Track %1.mp3").arg(i);
        WriteAll(path, QByteArray(i % 200 + 1, 'x'));
        files << path;
    }
    DataFolder = ComputeDataFolder();
    frmOptions = new TfrmOptions();
    frmMain = new TfrmMain();
    TfrmMain& w = *frmMain;
    w.show();
    QCoreApplication::processEvents();
    SetOpenFilesHandler([&files](QWidget*) { return files; });
    int collections = 0;
    const auto newHeld = [&] {
        TNode* node = Tree->CreateNode(Tree->GenerateUniqueNodeID(), ntCollection);
        auto* item = static_cast<QTreeWidgetItem*>(
            w.TreeView().AddNode(nullptr, QStringLiteral("Bench %1").arg(++collections), node));
        w.tvwCategories->setCurrentItem(item);
        TItemGrid& g = *w.grdTable;
        g.BeginUpdate();
        g.AddRow(HeldRows);
        for (int i = 0; i < HeldRows; ++i)
            g.SetCells(colPathIndex, i, Entry(i).Texts[0]);
        g.EndUpdate();
        QCoreApplication::processEvents();
    };
    const auto import = [&] {
        w.mnuImportFiles->trigger();
        if (!w.StatusBar->PanelText(0).startsWith(QString::number(FileCount) + u' '))
            qFatal("import did not add every file: %s", qPrintable(w.StatusBar->PanelText(0)));
    };
    TJournal* const on = Journal;
    if (!on)
        qFatal("the main window opened no journal");
    double withJournal = std::numeric_limits<double>::max();
    double without = std::numeric_limits<double>::max();
    qint64 journalBytes = 0;
    for (int run = 0; run < Runs; ++run) {
        Journal = on;
        withJournal = std::min(withJournal, bench::BestMs(1, newHeld, import));
        on->WaitSynced(60000);
        journalBytes = std::max(journalBytes, on->FileSize());
        Journal = nullptr;
        without = std::min(without, bench::BestMs(1, newHeld, import));
    }
    Journal = on;
    bench::PrintRatio("import of 10,000 files into 100,000 rows, journal on", withJournal, without,
                      "journal off", 1.1);
    std::printf("  journal after the import: %.1f MB\n", double(journalBytes) / 1e6);

    // 2. The replay of 100,000 rows added, against loading them from their file.
    const QString folder = home.path() + QStringLiteral("/replay");
    const QByteArray added = MakeJournal(folder, [](TJournal& j) {
        for (int i = 0; i < HeldRows; ++i)
            j.Record(TRowsInserted(1, i, {Entry(i)}));
    });
    const double replayAdded = ReplayMs(folder, added);
    const QString tableFile = folder + QStringLiteral("/table1.txt");
    const double load = bench::BestMs(Runs, {}, [&] {
        TRowStore rows;
        ReadTableBytes(rows, ReadTableFile(tableFile));
        if (rows.RowCount() != HeldRows)
            qFatal("the replay wrote %d rows", rows.RowCount());
    });
    bench::PrintRatio("replay of 100,000 rows added", replayAdded, load,
                      "loading them from their table file", 2);
    // The part of the replay no replay can skip: the table file written
    // whole and synced, as every save writes it.
    TRowStore written;
    ReadTableBytes(written, ReadTableFile(tableFile));
    const double write = bench::BestMs(Runs, {}, [&] {
        WriteWholeFile(folder + QStringLiteral("/written.txt"), TableFileBytes(written));
    });
    std::printf("  of which writing the table file (as a save writes it): %.1f ms; the rest "
                "%.1f ms (%.2f x loading)\n",
                write, replayAdded - write, (replayAdded - write) / load);
    std::printf("  journal of 100,000 rows added: %.1f MB (table file %.1f MB)\n",
                double(added.size()) / 1e6, double(QFileInfo(tableFile).size()) / 1e6);

    // 3. 1,000,000 changes: 100,000 rows added, then positions played and
    // rows changed, as a long session of listening makes them.
    constexpr int Changes = 1000000;
    const QByteArray million = MakeJournal(folder, [](TJournal& j) {
        for (int i = 0; i < HeldRows; ++i)
            j.Record(TRowsInserted(1, i, {Entry(i)}));
        for (int i = HeldRows; i < Changes; ++i) {
            // In 64 bits: i * 7919 passes the range of int.
            const int row = int((qint64(i) * 7919) % HeldRows);
            if (i % 10 == 0) {
                TEntryValues after = Entry(row);
                after.CurrentPosition = i % 3600;
                j.Record(TRowsChanged(1, QStringLiteral("Play"), {{row, Entry(row), after}}));
            } else {
                j.Record(TPlaybackPosition(1, row, i % 3600, i % 100));
            }
        }
    });
    const double replayMillion = ReplayMs(folder, million);
    std::printf("journal of %d changes: %.1f MB, replayed in %.0f ms (%.2f x loading the "
                "100,000 rows from their file)\n",
                Changes, double(million.size()) / 1e6, replayMillion, replayMillion / load);

    // 4. A burst of changes from the window's thread: the disk is never waited for.
    {
        TJournal burst(home.path() + QStringLiteral("/burst"));
        bench::TGapWatch watch;
        int recorded = 0;
        const double gap = watch.Watch([&] {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 2000) {
                for (int i = 0; i < 100; ++i, ++recorded)
                    burst.Record(TRowsInserted(1, recorded, {Entry(recorded)}));
                QCoreApplication::processEvents();
            }
        });
        burst.WaitSynced(60000);
        std::printf("longest gap of the window's thread while recording %d changes in 2 s: "
                    "%.2f ms (goal <= 16 ms: %s)\n",
                    recorded, gap, gap <= 16 ? "met" : "NOT met");
    }

    delete frmMain;
    frmMain = nullptr;
    delete frmOptions;
    frmOptions = nullptr;
    return 0;
}

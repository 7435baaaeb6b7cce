// Benchmark of undo and paste through the main window:
// 1. Undo of "Delete Selected Rows" that took 10,000 rows out of a collection
//    of 100,000 (goal: at most 100 ms, the window's longest gap at most 50 ms);
// 2. Paste of 10,000 copied entries into a collection of 100,000 (the
//    import's duplicate test on each; same goals).
// Both run on the window's thread, so the gap is the command's whole time;
// printed side by side with the deletion that the undo takes back.
#include "BenchUtil.h"

#include "model/uProjectClasses.h"
#include "platform/DataFolder.h"
#include "platform/ErrorReport.h"
#include "settings/uOptions.h"
#include "ui/grid/uItemGrid.h"
#include "ui/main/uMain.h"
#include "ui/main/uRowsTransfer.h"
#include "ui/main/uTreeViewAdapter.h"
#include "ui/main/uUndo.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUndoStack>

namespace {
// Held starts with 100,000 rows. Selecting every tenth row deletes exactly Moved of them, and
// Source holds Moved rows for the paste, so one constant sizes both tests.
constexpr int HeldRows = 100000;
constexpr int Moved = 10000;
constexpr int Runs = 5;

// For example, i = 25 with folder "Held" gives "/srv/Archive/Held/Album 2/Some Artist - Song Title
// 25.mp3". Because the folder is part of the path, no Source path matches a Held path, and the
// check after each paste expects all of them to be added.
QString PathOf(int i, const char* folder) {
    return QStringLiteral("/srv/Archive/%1/Album %2/Some Artist - Song Title %3.mp3")
        .arg(QLatin1String(folder))
        .arg(i / 12)
        .arg(i);
}

// Rows are added once in bulk and then filled by index 0 to count-1, so this assumes the grid of
// the current collection is empty. Both collections are new when it is called.
void Fill(TItemGrid& g, int count, const char* folder) {
    g.BeginUpdate();
    g.AddRow(count);
    for (int i = 0; i < count; ++i) {
        g.SetCells(colPathIndex, i, PathOf(i, folder));
        g.SetCells(colNameIndex, i, QStringLiteral("Some Artist - Song Title %1").arg(i));
        g.SetCells(colExtensionIndex, i, QStringLiteral("mp3"));
        // Progress runs from 0 to 100 and the added date cycles through 300 values from 46000.
        g.Cell(colProgressIndex, i).SetAsInteger(i % 101);
        g.Cell(colAddedIndex, i).SetAsDateTime(46000 + i % 300);
    }
    g.EndUpdate();
    CurrentTable->SetIsChanged(true);
}

const char* Met(double ms, double goal) {
    return ms <= goal ? "met" : "NOT met";
}
} // namespace

int main(int argc, char** argv) {
    // QTemporaryDir removes this folder when home goes out of scope at the end of main.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/sortelle-bench-XXXXXX"));
    bench::UseHome(home.path());
    bench::TApplication app(argc, argv);
    // Reported errors are printed to stderr and the run goes on.
    SetErrorReportHandler([](const QString& message) {
        std::fprintf(stderr, "error: %s\n", qPrintable(message));
        return TErrorChoice::Continue;
    });
    DataFolder = ComputeDataFolder();
    frmOptions = new TfrmOptions();
    frmMain = new TfrmMain();
    TfrmMain& w = *frmMain;
    w.show();
    QCoreApplication::processEvents();
    TItemGrid& g = *w.grdTable;

    // Makes a top-level collection node with a fresh ID and adds its item to the tree view.
    const auto collection = [&](const QString& caption) {
        TNode* node = Tree->CreateNode(Tree->GenerateUniqueNodeID(), ntCollection);
        auto* item = static_cast<QTreeWidgetItem*>(w.TreeView().AddNode(nullptr, caption, node));
        return item;
    };
    QTreeWidgetItem* source = collection(QStringLiteral("Source"));
    QTreeWidgetItem* held = collection(QStringLiteral("Held"));
    // Making a collection current makes the grid show it, so each Fill lands in its own
    // collection.
    w.tvwCategories->setCurrentItem(source);
    Fill(g, Moved, "Source");
    w.tvwCategories->setCurrentItem(held);
    Fill(g, HeldRows, "Held");
    QCoreApplication::processEvents();
    std::printf("bench_undo: best of %d runs, %d rows held\n", Runs, HeldRows);

    // 1. Every tenth row deleted, then the deletion undone.
    bench::TGapWatch watch;
    // These start at 1e9 so the first run's figures always replace them; std::min then keeps the
    // best of Runs.
    double deleteMs = 1e9, undoMs = 1e9, undoGap = 1e9;
    for (int run = 0; run < Runs; ++run) {
        // Selects rows 3, 13, 23 and so on, which is 10,000 of the 100,000.
        for (int i = 0; i < g.RowCount(); ++i)
            g.SetRowSelected(i, i % 10 == 3);
        QElapsedTimer t;
        t.start();
        w.mnuDeleteSelectedRows->trigger();
        deleteMs = std::min(deleteMs, t.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents(); // the step ends
        // qFatal stops the run if the counts are wrong, so times from an incomplete command are
        // never printed.
        if (g.RowCount() != HeldRows - Moved)
            qFatal("the deletion took %d rows", HeldRows - g.RowCount());
        t.restart();
        // The undo runs on the window's thread, so the gap the watch sees covers the whole
        // command.
        const double gap = watch.Watch([&] { w.Undo->actUndo->trigger(); });
        undoMs = std::min(undoMs, t.nsecsElapsed() / 1e6);
        undoGap = std::min(undoGap, gap);
        if (g.RowCount() != HeldRows)
            qFatal("the undo put back %d rows", g.RowCount() - (HeldRows - Moved));
        QCoreApplication::processEvents();
    }
    std::printf("undo of %d rows deleted from %d: %.1f ms (goal <= 100 ms: %s), longest gap "
                "%.1f ms (goal <= 50 ms: %s); the deletion itself %.1f ms\n",
                Moved, HeldRows, undoMs, Met(undoMs, 100), undoGap, Met(undoGap, 50), deleteMs);

    // 2. 10,000 entries copied from Source, pasted into Held.
    w.tvwCategories->setCurrentItem(source);
    // Every Source row is selected and copied, which gives the Moved entries to paste.
    for (int i = 0; i < g.RowCount(); ++i)
        g.SetRowSelected(i, true);
    w.RowsTransfer->Copy();
    w.tvwCategories->setCurrentItem(held);
    QCoreApplication::processEvents();
    double pasteMs = 1e9, pasteGap = 1e9;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer t;
        t.start();
        const double gap = watch.Watch([&] { w.RowsTransfer->Paste(); });
        pasteMs = std::min(pasteMs, t.nsecsElapsed() / 1e6);
        pasteGap = std::min(pasteGap, gap);
        if (g.RowCount() != HeldRows + Moved)
            qFatal("the paste added %d rows", g.RowCount() - HeldRows);
        QCoreApplication::processEvents();
        // Each paste is undone so the next run starts again from HeldRows rows, and no earlier
        // pasted row is there for the duplicate test to match.
        w.Undo->actUndo->trigger();
        QCoreApplication::processEvents();
    }
    std::printf("paste of %d entries into %d: %.1f ms (goal <= 100 ms: %s), longest gap %.1f ms "
                "(goal <= 50 ms: %s)\n",
                Moved, HeldRows, pasteMs, Met(pasteMs, 100), pasteGap, Met(pasteGap, 50));

    w.Undo->Stack().clear();
    CurrentTable->SetIsChanged(false);
    delete frmMain;
    frmMain = nullptr;
    return 0;
}

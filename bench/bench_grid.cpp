// Benchmark of the item grid with 100,000 and with 1,000,000 rows (or the
// counts given). Every figure is printed as a ratio against a floor measured
// in the same run: filling a plain std::vector with the same values,
// std::sort of the same keys, a plain loop with QString::contains. Run with
// QT_QPA_PLATFORM=offscreen.

#include "BenchUtil.h"

#include "platform/RegionalSettings.h"
#include "ui/grid/uItemGrid.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QScrollBar>

#include <clocale>
#include <vector>

namespace {

struct TValues {
    QString Path, Name, Extension, Duration, Size;
    double CurrentPosition = 0, Progress = 0, Added = 0;
    int Type = 0;
};

std::vector<TValues> Generate(int n) {
    // The seed is fixed, so a given row count always produces the same rows, and the grid and
    // every floor work on identical data.
    QRandomGenerator rng(20140427);
    const char* exts[] = {"mp3", "mp4", "flac", "pdf", "mkv", "jpg", "zip", "txt"};
    std::vector<TValues> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        TValues v;
        const int artist = rng.bounded(2000);
        const QString ext = QString::fromLatin1(exts[rng.bounded(8)]);
        // The first number is 1 to 29, padded to two digits, and the second is 0 to 99999, giving
        // for example "07 Track Title 4521". The search below relies on "Track Title 100000"
        // therefore never occurring.
        v.Name = QStringLiteral("%1 Track Title %2")
                     .arg(rng.bounded(1, 30), 2, 10, QChar(u'0'))
                     .arg(rng.bounded(100000));
        v.Path = QStringLiteral("/home/user/Music/Artist %1/Album %2/%3.%4")
                     .arg(artist)
                     .arg(rng.bounded(40))
                     .arg(v.Name, ext);
        v.Extension = ext;
        // Only mp4 and mkv rows get a duration such as "37:05"; every other extension leaves it
        // empty, so the column mixes empty and filled strings.
        v.Duration = ext == QLatin1String("mp4") || ext == QLatin1String("mkv")
                         ? QStringLiteral("%1:%2")
                               .arg(rng.bounded(120))
                               .arg(rng.bounded(60), 2, 10, QChar(u'0'))
                         : QString();
        // The tenths run from 0.1 to 899.9.
        v.Size = FloatToStr(rng.bounded(1, 9000) / 10.0);
        // The value is 0 to 4999 divided by 4, so it moves in quarter steps up to 1249.75.
        v.CurrentPosition = rng.bounded(0, 5000) / 4.0;
        v.Progress = rng.bounded(101);
        // The values are 40000 to 43999, passed to SetAsDateTime as a plain double.
        v.Added = 40000 + rng.bounded(4000);
        v.Type = rng.bounded(9, 17);
        out.push_back(std::move(v));
    }
    return out;
}

void FillGrid(TItemGrid& grid, const std::vector<TValues>& values) {
    // All rows are added between BeginUpdate and EndUpdate, so the measured fill is the batched
    // path rather than one update per cell.
    grid.BeginUpdate();
    for (const TValues& v : values) {
        // AddRow(1) returns the new row's index, which every Cell call that follows depends on.
        const int r = grid.AddRow(1);
        grid.Cell(colPathIndex, r).SetAsString(v.Path);
        grid.Cell(colCurrentPositionIndex, r).SetAsFloat(v.CurrentPosition);
        grid.Cell(colNameIndex, r).SetAsString(v.Name);
        grid.Cell(colTypeIndex, r).SetAsInteger(v.Type);
        grid.Cell(colProgressIndex, r).SetAsFloat(v.Progress);
        grid.Cell(colExtensionIndex, r).SetAsString(v.Extension);
        grid.Cell(colAddedIndex, r).SetAsDateTime(v.Added);
        grid.Cell(colDurationIndex, r).SetAsString(v.Duration);
        grid.Cell(colSizeIndex, r).SetAsString(v.Size);
    }
    grid.EndUpdate();
}

} // namespace

namespace {
void Run(int n) {
    // A million rows get three runs instead of five to keep the total time bounded.
    const int runs = n > 200000 ? 3 : 5;
    // The sorts' target: 2 at 100,000 rows; by name and by date 1.5 at a million.
    const double sortTarget = n > 200000 ? 1.5 : 2;
    std::printf("item grid, %d rows, best of %d runs\n", n, runs);
    const std::vector<TValues> values = Generate(n);

    // Filling.
    {
        // This is the floor: each run empties the vector and pushes copies of the same values.
        std::vector<TValues> plain;
        const double floorMs = bench::BestMs(
            runs, [&] { plain = {}; },
            [&] {
                for (const TValues& v : values)
                    plain.push_back(v);
            });
        std::unique_ptr<TItemGrid> grid;
        const double ms = bench::BestMs(
            runs,
            [&] {
                // The old grid is destroyed before the new one is built, so two full grids never
                // exist at once.
                grid.reset();
                grid = std::make_unique<TItemGrid>();
            },
            [&] { FillGrid(*grid, values); });
        bench::PrintRatio("AddRow + fill all cells (BeginUpdate)", ms, floorMs,
                          "std::vector push_back of values");
    }

    // This one grid is reused by the sort, search and scroll sections, and each sort leaves its
    // row order for the next.
    TItemGrid grid;
    FillGrid(grid, values);

    // Sorting: each sort starts from the rows' present order, and the floor
    // sorts the same keys taken in that same order.
    auto sortCase = [&](const char* what, int col) {
        double floorMs = 0, ms = 0;
        // Name keys are compared as strings, while the other columns are compared by their AsFloat
        // value.
        if (col == colNameIndex) {
            std::vector<QString> keys;
            floorMs = bench::BestMs(
                runs,
                [&] {
                    keys.clear();
                    // The keys are read in the grid's current row order, the same order the timed
                    // sort starts from.
                    for (int i = 0; i < grid.RowCount(); ++i)
                        keys.push_back(grid.Cells(col, i));
                },
                [&] { std::sort(keys.begin(), keys.end()); });
        } else {
            std::vector<double> keys;
            floorMs = bench::BestMs(
                runs,
                [&] {
                    keys.clear();
                    for (int i = 0; i < grid.RowCount(); ++i)
                        keys.push_back(grid.Cell(col, i).AsFloat());
                },
                [&] { std::sort(keys.begin(), keys.end()); });
        }
        // A different column first, so that each click is a real sort, not a reversal.
        ms = bench::BestMs(
            runs, [&] { grid.ClickHeader(col == colPathIndex ? colSizeIndex : colPathIndex); },
            [&] { grid.ClickHeader(col); });
        // Progress keeps a target of 2 at every row count; only Name and Added use 1.5 above
        // 200,000 rows.
        bench::PrintRatio(what, ms, floorMs, "std::sort of the keys",
                          col == colProgressIndex ? 2 : sortTarget);
    };
    sortCase("sort by Name (alphabetic)", colNameIndex);
    sortCase("sort by Progress (numeric)", colProgressIndex);
    sortCase("sort by Added (date)", colAddedIndex);
    {
        // This guarantees some column is sorted before timing, so each timed click on the sorted
        // column is the reversal case.
        grid.ClickHeader(colNameIndex == grid.SortedColumn() ? colPathIndex : colNameIndex);
        const double ms =
            bench::BestMs(runs, nullptr, [&] { grid.ClickHeader(grid.SortedColumn()); });
        std::printf("%-44s %9.2f ms\n", "second click (reverse without comparing)", ms);
    }

    // Search: the import's duplicate test, a path that is in no row, so every row is looked at.
    {
        std::vector<QString> paths;
        for (int i = 0; i < grid.RowCount(); ++i)
            paths.push_back(grid.Cells(colPathIndex, i));
        // The needle is lowercase, unlike the generated paths, and ends in a name no row has. The
        // case-insensitive search must therefore fold case on every row and still miss.
        const QString needle = QStringLiteral("/home/user/music/artist 77/album 3/not there.mp3");
        // Hits from both floors accumulate here and are checked together at the end.
        int hits = 0;
        const double floorMs = bench::BestMs(runs, nullptr, [&] {
            for (const QString& p : paths)
                if (p.contains(needle, Qt::CaseInsensitive))
                    ++hits;
        });
        bool found = true;
        const double ms = bench::BestMs(
            runs, nullptr, [&] { found = grid.FindText(colPathIndex, needle, soCaseInsensitive); });
        bench::PrintRatio("FindText colPath soCaseInsensitive (miss)", ms, floorMs,
                          "loop QString::contains(ci)");
        std::vector<QString> names;
        for (int i = 0; i < grid.RowCount(); ++i)
            names.push_back(grid.Cells(colNameIndex, i));
        const QString name = QStringLiteral("Track Title 100000");
        const double floor2 = bench::BestMs(runs, nullptr, [&] {
            for (const QString& s : names)
                if (s.contains(name))
                    ++hits;
        });
        const double ms2 =
            bench::BestMs(runs, nullptr, [&] { found = grid.FindText(colNameIndex, name, {}); });
        bench::PrintRatio("FindText colName case-sensitive (miss)", ms2, floor2,
                          "loop QString::contains");
        // Any hit means the data stopped guaranteeing a miss, which would invalidate the search
        // timings.
        if (found || hits)
            std::printf("(unexpected hit)\n");
    }

    // Scrolling: one full repaint of the viewport at the top, the middle and the end.
    {
        grid.resize(1000, 700);
        grid.show();
        // Processing events lets the show and resize take effect before repaints are timed.
        QApplication::processEvents();
        QScrollBar* bar = grid.verticalScrollBar();
        double worst = 0, total = 0;
        int frames = 0;
        for (int step = 0; step <= 20; ++step) {
            // Steps 0 to 20 give 21 positions at 0 %, 5 %, … 100 % of the range. For example, step
            // 10 is the middle.
            bar->setValue(bar->maximum() * step / 20);
            const double ms = bench::BestMs(3, nullptr, [&] { grid.viewport()->repaint(); });
            worst = std::max(worst, ms);
            total += ms;
            ++frames;
        }
        // The visible row count is the viewport height divided by the first row's height. The max
        // with 1 avoids dividing by zero.
        std::printf("%-44s %9.2f ms   worst %.2f ms (%d visible rows, %d positions)\n",
                    "scroll: full viewport repaint, mean", total / frames, worst,
                    grid.viewport()->height() / std::max(1, grid.rowHeight(0)), frames);
    }
}
} // namespace

int main(int argc, char** argv) {
    bench::TApplication app(argc, argv);
    bench::KeepFreedMemory();
    std::vector<int> counts;
    // Each argument is read with atoi, so a non-numeric argument becomes a count of 0.
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    // With no arguments, both 100,000 and 1,000,000 rows are run.
    if (counts.empty())
        counts = {100000, 1000000};
    for (int n : counts)
        Run(n);
    return 0;
}

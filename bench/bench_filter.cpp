// The grid's filter over 100,000 rows: twelve-letter words typed letter by
// letter into the filter field, each keystroke timed from the key press to
// the grid's rows filtered and its model reset, and the repaint of the view
// after it; side by side with a plain loop of case-insensitive containment
// (QString::contains) over the same rows' names, extensions and paths. The
// rows shown are checked against that loop's count.
#include "BenchTables.h"
#include "BenchUtil.h"

#include "ui/grid/uGridColumns.h"
#include "ui/grid/uGridFilterEdit.h"
#include "ui/grid/uItemGrid.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <cstdio>
#include <vector>

namespace {
void Type(QWidget* w, QChar c) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}
} // namespace

int main(int argc, char** argv) {
    bench::TApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    bench::KeepFreedMemory();

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new TItemGrid(&window);
    auto* edit = new TGridFilterEdit(*grid, &window);
    layout->addWidget(edit);
    layout->addWidget(grid, 1);
    window.resize(1000, 700);
    window.show();
    QCoreApplication::processEvents();
    grid->LoadFromBytes(bench::MakeTableBytes(n, 20140427));
    QCoreApplication::processEvents();
    std::printf("grid filter, %d rows; %lld twelve-letter words typed letter by letter\n",
                grid->RowCount(), static_cast<long long>(bench::LongWords().size()));

    std::vector<std::array<QString, 3>> plain;
    plain.reserve(std::size_t(grid->RowCount()));
    for (int i = 0; i < grid->RowCount(); ++i)
        plain.push_back({grid->Cells(colNameIndex, i), grid->Cells(colExtensionIndex, i),
                         grid->Cells(colPathIndex, i)});

    std::vector<double> measured, floors, paints;
    // The first keystroke after the load: it pays for whatever the filter
    // makes when first used (the rows' lower-cased paths).
    double firstMs = -1, firstFloorMs = -1;
    bool agree = true;
    for (int round = 0; round < 2; ++round) { // the first round warms up
        for (const QString& word : bench::LongWords()) {
            edit->clear();
            QCoreApplication::processEvents();
            for (qsizetype k = 1; k <= word.size(); ++k) {
                QElapsedTimer t;
                t.start();
                Type(edit, word.at(k - 1));
                const double ms = t.nsecsElapsed() / 1e6;
                t.restart();
                grid->viewport()->repaint();
                const double paintMs = t.nsecsElapsed() / 1e6;

                const QString typed = word.left(k);
                int count = 0;
                t.restart();
                for (const auto& row : plain)
                    if (row[0].contains(typed, Qt::CaseInsensitive) ||
                        row[1].contains(typed, Qt::CaseInsensitive) ||
                        row[2].contains(typed, Qt::CaseInsensitive))
                        ++count;
                const double floorMs = t.nsecsElapsed() / 1e6;
                if (count != grid->ShownRowCount()) {
                    agree = false;
                    std::printf("\"%s\": %d rows shown, the loop finds %d\n", qPrintable(typed),
                                grid->ShownRowCount(), count);
                }
                if (firstMs < 0) {
                    firstMs = ms;
                    firstFloorMs = floorMs;
                }
                if (round == 1) {
                    measured.push_back(ms);
                    floors.push_back(floorMs);
                    paints.push_back(paintMs);
                }
            }
        }
    }
    const double worst = *std::max_element(measured.begin(), measured.end());
    const double floorWorst = *std::max_element(floors.begin(), floors.end());
    bench::PrintRatio("keystroke, median (target <= 20 ms)", bench::Median(measured),
                      bench::Median(floors), "loop QString::contains(ci)");
    bench::PrintRatio("keystroke, worst (target <= 40 ms)", worst, floorWorst,
                      "loop QString::contains(ci)");
    bench::PrintRatio("first keystroke after the load (target <= 40 ms)", firstMs, firstFloorMs,
                      "loop QString::contains(ci)");
    std::printf("%-44s %9.2f ms   worst %.2f ms\n", "repaint after a keystroke, median",
                bench::Median(paints), *std::max_element(paints.begin(), paints.end()));
    std::printf("rows shown %s the loop's count at every keystroke\n",
                agree ? "equal" : "DIFFER from");
    return agree ? 0 : 1;
}

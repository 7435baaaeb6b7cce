// "Find in All Collections" at scale: 100 collections holding 1,000,000 rows
// together (about 200 MB of table files), the program's own main window with
// one of them shown and the find window open. Twelve-letter words are typed
// letter by letter, as a user types (each keystroke cancels the search
// running); from the last keystroke the benchmark times the first hits read
// from a table file, the end of the search, and the longest time the UI
// thread did not answer (a 5 ms timer's longest gap, less its interval),
// over the whole typing and searching. The floor reads the same files, decodes
// them and looks for the word in their text with QString::contains, ignoring
// case, on one thread: the least any search of them must do.
#include "BenchTables.h"
#include "BenchUtil.h"

#include "../tests/common/MemoryTreeView.h"
#include "app/uApplication.h"
#include "app/uProgram.h"
#include "platform/SafeFile.h"
#include "ui/main/uFindWindow.h"
#include "ui/main/uMain.h"

#include <QDirIterator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {
constexpr int Collections = 100;
constexpr int RowsEach = 10000;

// The UI thread's processor time, and the most of it one step took: a step
// is a keystroke or one pass of the event loop. Unlike the wall clock, it
// does not count the time the thread waited for a processor (the machine is
// shared, and the search's worker runs beside it).
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
double gWorstStepCpu = 0;
template <typename TStep> void Step(TStep step) {
    const double before = ThreadCpuMs();
    step();
    gWorstStepCpu = std::max(gWorstStepCpu, ThreadCpuMs() - before);
}

void ProcessEvents() {
    Step([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); });
}

void Wait(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        ProcessEvents();
}

void Type(QWidget* w, QChar c) {
    Step([&] {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    });
}

// The tree: ten categories of ten collections each.
QByteArray MakeTree() {
    TTree tree;
    TMemoryTreeView view;
    int id = 0;
    for (int c = 0; c < Collections / 10; ++c) {
        auto category = view.AddNode(nullptr, QStringLiteral("Category %1").arg(c),
                                     tree.CreateNode(1000 + c, ntCategory));
        for (int i = 0; i < 10; ++i, ++id)
            view.AddNode(category, QStringLiteral("Collection %1").arg(id),
                         tree.CreateNode(id, ntCollection));
    }
    return tree.SaveToBytes(view);
}
} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(home.path() + QStringLiteral("/Documents")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    SetRegionalSettings(TRegionalSettings::FromLocale(QLocale(QStringLiteral("en_US"))));
    bench::KeepFreedMemory();
    const QString folder = home.path() + QStringLiteral("/Documents/quendrix/Sortelle/Options");
    QDir().mkpath(folder);
    WriteWholeFile(folder + QStringLiteral("/categories.xml"), MakeTree());
    qint64 bytes = 0;
    QStringList files;
    for (int id = 0; id < Collections; ++id) {
        files << folder + QStringLiteral("/table%1.txt").arg(id);
        const QByteArray table = bench::MakeTableBytes(RowsEach, quint32(1000 + id));
        WriteWholeFile(files.last(), table);
        bytes += table.size();
    }
    std::printf("find in all collections: %d collections, %d rows, %.1f MB of table files\n",
                Collections, Collections * RowsEach, bytes / 1e6);

    CreateWindows();
    frmMain->show();
    QCoreApplication::processEvents();
    // One of them shown: its rows are searched in the grid.
    frmMain->tvwCategories->setCurrentItem(frmMain->tvwCategories->topLevelItem(0)->child(0));
    QCoreApplication::processEvents();
    frmMain->ShowFindWindow();
    TfrmFind* find = frmMain->frmFind;

    // The UI thread's answers: a timer every 5 ms, its longest gap.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, worstGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick > 0)
            worstGap = std::max(worstGap, now - lastTick);
        lastTick = now;
    });

    std::vector<double> totals, firsts;
    int hits = 0;
    for (int round = 0; round < 2; ++round) { // the first round warms the page cache
        for (const QString& word : bench::LongWords()) {
            find->edtFind->clear();
            Wait(50);
            ticker.start(5);
            lastTick = 0;
            if (round == 0) { // only the second round counts
                gWorstStepCpu = 0;
                worstGap = 0;
            }
            for (const QChar c : word) {
                Type(find->edtFind, c);
                Wait(80); // a quick typist
            }
            // The last keystroke again, timed: it starts the search that finishes.
            find->edtFind->backspace();
            const int shownHits = find->ResultCount();
            bool finished = false;
            const QMetaObject::Connection done =
                QObject::connect(find, &TfrmFind::SearchFinished, [&] { finished = true; });
            QElapsedTimer t;
            t.start();
            Type(find->edtFind, word.back());
            const int fromShown = find->ResultCount();
            double first = -1;
            while (!finished) {
                ProcessEvents();
                if (first < 0 && find->ResultCount() > fromShown)
                    first = t.nsecsElapsed() / 1e6;
            }
            const double total = t.nsecsElapsed() / 1e6;
            QObject::disconnect(done);
            ticker.stop();
            Q_UNUSED(shownHits);
            if (round == 1) {
                totals.push_back(total);
                firsts.push_back(first);
                hits += find->ResultCount();
            }
        }
    }
    const double worstGapMs = worstGap / 1e6 - 5;

    // The floor: every file read, decoded and searched for the word, ignoring case.
    std::vector<double> floors;
    int found = 0;
    for (const QString& word : bench::LongWords()) {
        QElapsedTimer t;
        t.start();
        for (const QString& name : files) {
            QFile f(name);
            f.open(QIODevice::ReadOnly);
            const QByteArray data = f.readAll();
            const QString text = QString::fromUtf16(
                reinterpret_cast<const char16_t*>(data.constData() + 2), (data.size() - 2) / 2);
            found += text.contains(word, Qt::CaseInsensitive);
        }
        floors.push_back(t.nsecsElapsed() / 1e6);
    }
    bench::PrintRatio("search, median (target <= 2000 ms)", bench::Median(totals),
                      bench::Median(floors), "read, decode, contains(ci)");
    std::printf("%-44s %9.2f ms   worst %.2f ms (target <= 100 ms)\n",
                "first hits from a table file, median", bench::Median(firsts),
                *std::max_element(firsts.begin(), firsts.end()));
    std::printf("%-44s %9.2f ms   (target <= 50 ms)\n", "UI thread's longest time unanswered",
                worstGapMs);
    std::printf("%-44s %9.2f ms   (processor time of one keystroke or event-loop pass)\n",
                "  of which its own work, at most", gWorstStepCpu);
    std::printf("%d hits for %lld words; the floor found the words in %d files\n", hits,
                static_cast<long long>(bench::LongWords().size()), found);
    find->close();
    DestroyWindows();
    return 0;
}

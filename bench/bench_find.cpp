// "Find in All Collections" at scale: 100 collections holding 1,000,000 rows
// together (about 200 MB of table files), the program's own main window with
// one of them shown and the find window open. Twelve-letter words are typed
// letter by letter, as a user types (each keystroke starts the search anew);
// from the last keystroke the benchmark times the first hits read from a table
// file and the end of the search. Over the whole typing and searching it
// measures how long the UI thread did not answer: a 5 ms timer's longest gap
// (less its interval) on the wall clock, and the processor time of the
// longest single event the thread handled (the window's own work, without the
// time the thread waited for a processor on this shared machine). The event
// loop runs as the program's does, waiting when there is nothing to do. The
// floor reads the same files, decodes them and looks for the word in their
// text with QString::contains, ignoring case, on one thread: the least any
// search of them must do.
#include "BenchTables.h"
#include "BenchUtil.h"

#include "../tests/common/MemoryTreeView.h"
#include "app/uApplication.h"
#include "app/uProgram.h"
#include "platform/SafeFile.h"
#include "ui/main/uFindWindow.h"
#include "ui/main/uMain.h"

#include <QAbstractItemModel>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <ctime>

namespace {
constexpr int Collections = 100;
constexpr int RowsEach = 10000;

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The program's application, timing each event the UI thread handles.
class TTimedApplication : public TApplication {
public:
    using TApplication::TApplication;
    bool Measuring = false;
    double WorstEventMs = 0;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!Measuring || fDepth > 0)
            return TApplication::notify(receiver, event);
        const double before = ThreadCpuMs();
        ++fDepth;
        const bool result = TApplication::notify(receiver, event);
        --fDepth;
        WorstEventMs = std::max(WorstEventMs, ThreadCpuMs() - before);
        return result;
    }

private:
    int fDepth = 0;
};

// Runs the event loop for `ms`, or until `done` is emitted.
void Wait(int ms, const QObject* sender = nullptr, const char* done = nullptr) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (sender)
        QObject::connect(sender, done, &loop, SLOT(quit()));
    loop.exec();
}

void Type(QWidget* w, QChar c) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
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
    bench::UseHome(home.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TTimedApplication app(argc, argv);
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
    Wait(100);
    // One of them shown: its rows are searched in the grid.
    frmMain->tvwCategories->setCurrentItem(frmMain->tvwCategories->topLevelItem(0)->child(0));
    frmMain->ShowFindWindow();
    TfrmFind* find = frmMain->frmFind;
    Wait(100);

    // The UI thread's answers: a timer every 5 ms, its longest gap.
    QElapsedTimer clock;
    clock.start();
    // The processor time the thread spent in that gap tells its own work from
    // waiting for a processor.
    qint64 lastTick = 0, worstGap = 0;
    double lastCpu = 0, gapCpu = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = ThreadCpuMs();
        if (lastTick > 0 && now - lastTick > worstGap) {
            worstGap = now - lastTick;
            gapCpu = cpu - lastCpu;
        }
        lastTick = now;
        lastCpu = cpu;
    });

    std::vector<double> totals, firsts;
    int hits = 0;
    for (int round = 0; round < 2; ++round) { // the first round warms the page cache
        app.Measuring = round == 1;
        worstGap = 0;
        for (const QString& word : bench::LongWords()) {
            find->edtFind->clear();
            Wait(50);
            ticker.start(5);
            lastTick = 0;
            for (const QChar c : word.left(word.size() - 1)) {
                Type(find->edtFind, c);
                Wait(80); // a quick typist
            }
            // The last keystroke, timed: it starts the search that finishes.
            QElapsedTimer t;
            double first = -1;
            const std::int32_t shown = CurrentTable->ID();
            const QMetaObject::Connection listed =
                QObject::connect(find->lvwResults->model(), &QAbstractItemModel::rowsInserted,
                                 [&](const QModelIndex&, int from, int to) {
                                     for (int row = from; row <= to && first < 0; ++row)
                                         if (find->Result(row).CollectionID != shown)
                                             first = t.nsecsElapsed() / 1e6;
                                 });
            t.start();
            Type(find->edtFind, word.back());
            if (find->Searching())
                Wait(60000, find, SIGNAL(SearchFinished()));
            const double total = t.nsecsElapsed() / 1e6;
            QObject::disconnect(listed);
            ticker.stop();
            if (round == 1) {
                totals.push_back(total);
                firsts.push_back(first);
                hits += find->ResultCount();
            }
        }
    }
    app.Measuring = false;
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
    std::printf("%-44s %9.2f ms   (the rest it waited for a processor)\n",
                "  of which the thread's processor time", gapCpu);
    std::printf("%-44s %9.2f ms   (processor time)\n", "the UI thread's longest single event",
                app.WorstEventMs);
    std::printf("%d hits for %lld words; the floor found the words in %d files\n", hits,
                static_cast<long long>(bench::LongWords().size()), found);
    find->close();
    DestroyWindows();
    return 0;
}

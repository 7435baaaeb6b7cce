#pragma once
// Helpers for the benchmark programs: the application they run in, a
// monotonic stopwatch that keeps the best of several runs, the printed line of
// a ratio, and heap/RSS readings from glibc and /proc.

#include "platform/RegionalSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <limits>
#include <malloc.h>
#include <vector>

namespace bench {

// Points every folder the program keeps files in below `home` (a temporary
// folder), so a benchmark never reads or writes the user's catalogue.
inline void UseHome(const QString& home) {
    const QByteArray path = QFile::encodeName(home);
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_STATE_HOME", path + "/.local/state");
    qputenv("XDG_DOCUMENTS_DIR", path + "/Documents");
}

// The application of a benchmark program: offscreen unless a platform is
// given, the C numeric locale (as the program sets it for libmpv) and the
// regional settings of en_US, so the figures do not depend on the machine.
class TApplication {
public:
    TApplication(int& argc, char** argv) : fApp(Offscreen(argc), argv) {
        std::setlocale(LC_NUMERIC, "C");
        SetRegionalSettings(TRegionalSettings::FromLocale(QLocale(QStringLiteral("en_US"))));
    }

private:
    static int& Offscreen(int& argc) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }
    QApplication fApp;
};

// Best time of `runs` calls of `body`, in milliseconds; `prepare` runs untimed before each.
inline double BestMs(int runs, const std::function<void()>& prepare,
                     const std::function<void()>& body) {
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer t;
        t.start();
        body();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// One line: the measured time, the floor's and their ratio; with a target
// ratio, whether it is met.
inline void PrintRatio(const char* what, double ms, double floorMs, const char* floorName,
                       double target = 0) {
    std::printf("%-44s %9.2f ms   floor %-34s %9.2f ms   ratio %5.2f", what, ms, floorName, floorMs,
                ms / floorMs);
    if (target > 0)
        std::printf("  (target <= %g: %s)", target, ms / floorMs <= target ? "met" : "NOT met");
    std::printf("\n");
}

// The median of some measurements.
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Bytes of heap in use (glibc): small blocks plus mmapped ones.
inline long long HeapInUse() {
    malloc_trim(0);
    const struct mallinfo2 mi = mallinfo2();
    return static_cast<long long>(mi.uordblks + mi.hblkhd);
}

// A field of /proc/self/status in kB (VmRSS, VmHWM).
inline long long StatusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Keeps freed memory in the process, so that what a run frees the next run
// reuses, for the floor and the measured code alike. Without it every run pays
// the kernel's first-touch page faults for whatever large blocks glibc handed
// back, which on a virtual machine (several microseconds per fault) swamps
// the work being measured.
inline void KeepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}

// Resets VmHWM to the present RSS (Linux: writing 5 to clear_refs).
inline bool ResetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write("5") == 1;
}

// The longest time between two turns of the UI thread's event loop while
// it runs: a 1 ms timer notes how late each of its ticks comes.
class TGapWatch {
public:
    TGapWatch() {
        fTimer.setTimerType(Qt::PreciseTimer);
        fTimer.setInterval(1);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            fWorst = std::max(fWorst, fSince.nsecsElapsed() / 1e6);
            fSince.restart();
        });
    }
    template <typename TBody> double Watch(TBody body) {
        fWorst = 0;
        fSince.start();
        fTimer.start();
        body();
        fTimer.stop();
        return std::max(fWorst, fSince.nsecsElapsed() / 1e6);
    }

private:
    QTimer fTimer;
    QElapsedTimer fSince;
    double fWorst = 0;
};

} // namespace bench

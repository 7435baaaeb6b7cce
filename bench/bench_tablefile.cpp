// Benchmark of the table text file with 100,000 and 1,000,000 rows of
// realistic paths and names (about 20 and 200 MB): SaveToTextFile and
// LoadFromTextFile, each as a ratio against its floor in the same run, and the
// longest time the window's thread went without answering a timer while the
// table loaded. Read floor: reading the same file's
// bytes and decoding the UTF-16 into a QString. Write floor: encoding the
// same text to UTF-16 bytes and writing them through the same whole-file
// write. Memory: heap in use (glibc mallinfo2) and the RSS peak (VmHWM after
// a reset through /proc/self/clear_refs), both against the decoded text's size.
// The memory is also given against the file's size on disk.
// Run with QT_QPA_PLATFORM=offscreen.

#include "BenchUtil.h"

#include "platform/RegionalSettings.h"
#include "platform/SafeFile.h"
#include "ui/grid/uItemGrid.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <clocale>
#include <memory>
#include <vector>

namespace {

void Fill(TItemGrid& grid, int n) {
    QRandomGenerator rng(20140427);
    const char* exts[] = {"mp3", "mp4", "flac", "pdf", "mkv", "jpg", "zip", "txt"};
    const char* words[] = {"Blue",  "River", "Night",  "Summer", "Live",
                           "Dance", "Echo",  "Golden", "Rain",   "Road"};
    grid.BeginUpdate();
    for (int i = 0; i < n; ++i) {
        const QString ext = QString::fromLatin1(exts[rng.bounded(8)]);
        const QString name = QStringLiteral("%1 %2 %3")
                                 .arg(rng.bounded(1, 20), 2, 10, QChar(u'0'))
                                 .arg(QString::fromLatin1(words[rng.bounded(10)]),
                                      QString::fromLatin1(words[rng.bounded(10)]));
        const QString path = QStringLiteral("/home/user/Music/Artist %1/Album %2/%3.%4")
                                 .arg(rng.bounded(3000))
                                 .arg(rng.bounded(30))
                                 .arg(name, ext);
        const int r = grid.AddRow(1);
        grid.Cell(colPathIndex, r).SetAsString(path);
        grid.Cell(colCurrentPositionIndex, r)
            .SetAsFloat(rng.bounded(4) == 0 ? rng.bounded(0, 20000) / 4.0 : 0);
        grid.Cell(colNameIndex, r).SetAsString(name);
        grid.Cell(colTypeIndex, r).SetAsInteger(rng.bounded(9, 17));
        grid.Cell(colProgressIndex, r).SetAsFloat(rng.bounded(4) == 0 ? rng.bounded(101) : 0);
        grid.Cell(colExtensionIndex, r).SetAsString(ext);
        grid.Cell(colAddedIndex, r).SetAsDateTime(40000 + rng.bounded(4000));
        if (ext == QLatin1String("mp4") || ext == QLatin1String("mkv"))
            grid.Cell(colDurationIndex, r)
                .SetAsString(QStringLiteral("%1:%2")
                                 .arg(rng.bounded(120))
                                 .arg(rng.bounded(60), 2, 10, QChar(u'0')));
        grid.Cell(colSizeIndex, r).SetAsString(FloatToStr(rng.bounded(1, 9000) / 10.0));
    }
    grid.EndUpdate();
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Loads the table once in this fresh process and prints its memory against
// the decoded text's size (the file's characters as a QString).
int MeasureMemory(const QString& file) {
    const double fileBytes = QFileInfo(file).size();
    const double decodedBytes = fileBytes - 2;
    const long long heap0 = bench::HeapInUse();
    const long long rss0 = bench::StatusKb("VmRSS");
    const bool peakReset = bench::ResetPeak();
    TItemGrid grid;
    grid.LoadFromTextFile(file, u',', u'|', 0);
    const long long hwm = bench::StatusKb("VmHWM");
    const long long heap1 = bench::HeapInUse();
    const long long rss1 = bench::StatusKb("VmRSS");
    std::printf("memory of the loaded grid (%d rows), fresh process, decoded text %.1f MB:\n",
                grid.RowCount(), decodedBytes / 1e6);
    std::printf("  heap in use after load (mallinfo2 delta)     %9.1f MB   ratio %5.2f\n",
                (heap1 - heap0) / 1e6, (heap1 - heap0) / decodedBytes);
    std::printf("  RSS after load (VmRSS delta)                 %9.1f MB   ratio %5.2f\n",
                (rss1 - rss0) * 1024 / 1e6, (rss1 - rss0) * 1024 / decodedBytes);
    const double againstFile = (rss1 - rss0) * 1024 / fileBytes;
    std::printf("  RSS after load against the file on disk      %9.1f MB   ratio %5.2f"
                "  (target <= 1.5: %s)\n",
                fileBytes / 1e6, againstFile, againstFile <= 1.5 ? "met" : "NOT met");
    if (peakReset)
        std::printf("  peak RSS during load (VmHWM - VmRSS before)  %9.1f MB   ratio %5.2f\n",
                    (hwm - rss0) * 1024 / 1e6, (hwm - rss0) * 1024 / decodedBytes);
    else
        std::printf("  peak RSS: /proc/self/clear_refs not writable, not measured\n");
    std::fflush(stdout);
    return 0;
}

// The longest time the window's thread went without answering a timer of
// 1 ms while the grid loaded the file, from the call to its return.
double LongestUnansweredMs(TItemGrid& grid, const QString& file) {
    return bench::TGapWatch().Watch([&] { grid.LoadFromTextFile(file, u',', u'|', 0); });
}

void Run(int n, const QString& self) {
    const int runs = n > 200000 ? 3 : 5;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("table1.txt"));
    const QString floorFile = dir.filePath(QStringLiteral("floor.txt"));

    auto source = std::make_unique<TItemGrid>();
    Fill(*source, n);

    // Write.
    const double saveMs =
        bench::BestMs(runs, nullptr, [&] { source->SaveToTextFile(file, u',', u'|', ekUnicode); });
    QByteArray bytes = ReadAll(file);
    const qsizetype fileSize = bytes.size();
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                      (bytes.size() - 2) / 2);
    bytes = {};
    const double writeFloorMs = bench::BestMs(runs, nullptr, [&] {
        QByteArray out(2 + text.size() * 2, Qt::Uninitialized);
        out[0] = char(0xFF);
        out[1] = char(0xFE);
        qToLittleEndian<quint16>(text.utf16(), text.size(), out.data() + 2);
        WriteWholeFile(floorFile, out);
    });
    const qsizetype textSize = text.size();
    text = {};
    QFile::remove(floorFile);
    source.reset();

    std::printf("table file, %d rows, %.1f MB on disk, best of %d runs\n", n, fileSize / 1e6, runs);
    bench::PrintRatio("SaveToTextFile", saveMs, writeFloorMs, "encode UTF-16 + WriteWholeFile",
                      n > 200000 ? 2 : 3);

    // Read.
    const double readFloorMs = bench::BestMs(runs, nullptr, [&] {
        const QByteArray b = ReadAll(file);
        const QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + 2),
                                             (b.size() - 2) / 2);
        if (s.size() != textSize)
            std::printf("(size differs)\n");
    });
    std::unique_ptr<TItemGrid> grid;
    const double loadMs = bench::BestMs(
        runs,
        [&] {
            grid.reset();
            grid = std::make_unique<TItemGrid>();
        },
        [&] { grid->LoadFromTextFile(file, u',', u'|', 0); });
    bench::PrintRatio("LoadFromTextFile", loadMs, readFloorMs, "read bytes + decode to QString", 3);
    if (n > 200000)
        std::printf("%-44s %9.2f ms   (target <= 1500 ms: %s)\n", "  LoadFromTextFile, time",
                    loadMs, loadMs <= 1500 ? "met" : "NOT met");
    if (grid->RowCount() != n)
        std::printf("(loaded %d rows)\n", grid->RowCount());
    grid.reset();
    grid = std::make_unique<TItemGrid>();
    const double blockedMs = LongestUnansweredMs(*grid, file);
    std::printf("%-44s %9.2f ms   (target <= 100 ms: %s)\n",
                "  longest the window went without answering", blockedMs,
                blockedMs <= 100 ? "met" : "NOT met");
    grid.reset();

    // Memory: in a fresh process of this program, so that nothing freed here
    // is reused and the figures are the load's own.
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(self, {QStringLiteral("--memory"), file});
    child.waitForFinished(300000);
}

} // namespace

int main(int argc, char** argv) {
    bench::TApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--memory")
        return MeasureMemory(QString::fromLocal8Bit(argv[2]));
    bench::KeepFreedMemory();
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {100000, 1000000};
    for (int n : counts)
        Run(n, QCoreApplication::applicationFilePath());
    return 0;
}

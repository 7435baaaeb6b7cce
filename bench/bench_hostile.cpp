// Each file reader on its worst shapes against a valid file of the same size
// (100 MB unless a size in MB is given; lastsession.json is never read
// beyond 4 MB): the time each takes where the window's start runs it, and
// the difference, which should stay well below 2 s.
#include "BenchUtil.h"
#include "HostileInputs.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    bench::TApplication app(argc, argv);
    const qsizetype mb = argc > 1 ? std::atoll(argv[1]) : 100;
    const qsizetype size = mb << 20;
    const char* only = argc > 2 ? argv[2] : nullptr;
    std::printf("Readers on %lld MB files: hostile shapes against a valid file of the same size\n",
                static_cast<long long>(mb));
    QByteArray last;
    double validMs = 0;
    for (const hostile::TShape& shape : hostile::Shapes()) {
        if (only && qstrcmp(only, shape.Reader) != 0)
            continue;
        if (last != shape.Reader) {
            last = shape.Reader;
            const QByteArray valid = hostile::ValidFile(last, size);
            validMs = bench::BestMs(2, nullptr, [&] { hostile::Read(last, valid); });
            std::printf("%-12s %-42s %9.1f MB %9.1f ms\n", shape.Reader, "valid file",
                        valid.size() / 1048576.0, validMs);
        }
        const QByteArray data = shape.Make(size);
        const double ms = bench::BestMs(1, nullptr, [&] { hostile::Read(last, data); });
        std::printf("%-12s %-42s %9.1f MB %9.1f ms   %+9.1f ms against valid\n", shape.Reader,
                    shape.Name, data.size() / 1048576.0, ms, ms - validMs);
        std::fflush(stdout);
    }
    return 0;
}

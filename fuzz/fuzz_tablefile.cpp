// Arbitrary bytes as a table file: the reader must load or stop with a
// conversion error, never crash, hang or grow without bound. What it loaded
// must write and read back to the same bytes.
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uTableTextFile.h"

#include <QCoreApplication>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_tablefile";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        auto* a = new QCoreApplication(argc, argv);
        SetRegionalSettings(TRegionalSettings::FromLocale(QLocale(QStringLiteral("en_US"))));
        return a;
    }();
    (void)app;
    static TRowStore rows; // reused: each load replaces the rows of the one before
    static TRowStore again;

    rows.Clear();
    try {
        ReadTableBytes(rows, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const EConvertError&) {
        // the rows read up to the bad field stay
    }
    // Written form of what was read is a fixed point: reading it loses nothing.
    const QByteArray written = TableFileBytes(rows);
    again.Clear();
    ReadTableBytes(again, written); // must not raise: every cell's text form parses
    if (again.RowCount() != rows.RowCount() || TableFileBytes(again) != written)
        __builtin_trap();
    return 0;
}

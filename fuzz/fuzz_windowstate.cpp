// Arbitrary bytes as a window-state file: read into the document, applied to
// a hidden window with a few properties, copied back and encoded as the file
// would be written; must never crash, hang or grow without bound. What would
// be written reads back to the same document. All in memory: the bytes go
// through the same reader and writer as the file's, without the disk's sync.
#include "platform/Errors.h"
#include "settings/uWindowStateStorage.h"

#include <QApplication>
#include <QWidget>

namespace {
struct TFuzzWindow : QWidget {
    int Width = 185;
    bool Down = true;
    int Alignment = 2;
    QString Text = QStringLiteral("mp3, wav");

    // As at the program's start, for every input alike.
    void Reset() {
        Width = 185;
        Down = true;
        Alignment = 2;
        Text = QStringLiteral("mp3, wav");
        setWindowState(Qt::WindowNoState);
        setGeometry(50, 60, 300, 200);
    }

    // Made once: the properties and their accessors are the same for every input.
    const QList<TStoredProp>& Props() {
        static const QList<TStoredProp> props{
            IntegerProp(
                QStringLiteral("Panel1.Width"), [this] { return Width; },
                [this](int v) { Width = qMax(8, v); }),
            BooleanProp(
                QStringLiteral("btnCategoryView.Down"), [this] { return Down; },
                [this](bool v) { Down = v; }),
            EnumerationProp(
                QStringLiteral("colType.Alignment"),
                {QStringLiteral("taLeftJustify"), QStringLiteral("taRightJustify"),
                 QStringLiteral("taCenter")},
                [this] { return Alignment; },
                [this](int v) {
                    if (v < 0 || v > 2)
                        __builtin_trap(); // an out-of-range ordinal must never arrive
                    Alignment = v;
                }),
            StringProp(
                QStringLiteral("edtAudio.Text"), [this] { return Text; },
                [this](const QString& v) { Text = v; }),
        };
        return props;
    }
};

QApplication& App() {
    static int argc = 1;
    static char name[] = "fuzz_windowstate";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    // A screen of fixed facts: an input that fails fails on every machine
    // alike, and no screen is asked per input.
    static const bool metrics = [] {
        TScreenMetrics fixed;
        fixed.VirtualDesktopSize = [] { return QSize(1920, 1080); };
        fixed.PixelsPerInch = [](const QWidget*) { return 96; };
        fixed.PointOnMonitor = [](const QPoint& p) { return QRect(0, 0, 1920, 1080).contains(p); };
        TWindowStateStorage::SetScreenMetrics(fixed);
        return true;
    }();
    (void)metrics;
    return app;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App();
    static TFuzzWindow window;
    static TFuzzWindow again;
    static const QList<TStoredProp>& props = window.Props();
    QByteArray written;
    QString text;
    {
        TWindowStateStorage storage(&window, QStringLiteral("frmMain"), true,
                                    TFirstShowRule::CentreOnDesktop);
        storage.SetStoredProps(props);
        storage.LoadDocument(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        try {
            storage.RestoreState();
        } catch (const Exception&) {
        }
        storage.SaveState();
        text = storage.DocumentText();
        written = storage.DocumentBytes();
    } // no file name: nothing is written at its end
    // What would be written reads again as the same document.
    TWindowStateStorage reread(&again, QStringLiteral("frmMain"), true,
                               TFirstShowRule::CentreOnDesktop);
    reread.LoadDocument(written);
    if (reread.DocumentText() != text)
        __builtin_trap();
    // What this input left in the window is released within the input (a
    // leak check runs on inputs that end with more blocks than they began
    // with), and the events its moves and state changes queued are delivered, as
    // a loop would.
    window.Reset();
    QCoreApplication::processEvents();
    return 0;
}

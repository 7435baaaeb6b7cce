// Arbitrary bytes as a window-state file: read into the document, applied to
// a window in memory with a few properties, copied back and encoded as the
// file would be written; must never crash, hang or grow without bound. What
// would be written reads back to the same document. All in memory: the bytes
// go through the same reader and writer as the file's, without the disk and
// its sync (which cost nearly all of each input's time).
#include "platform/Errors.h"
#include "settings/uWindowStateStorage.h"

#include <QCoreApplication>

namespace {
// A window on a 1920 x 1080 desktop at 96 dpi, with no window system.
class TFuzzWindow final : public IStateWindow {
public:
    QRect Geometry() const override { return fClient; }
    QRect NormalGeometry() const override { return fClient; }
    QRect FrameGeometry() const override { return fClient.adjusted(-4, -24, 4, 4); }
    Qt::WindowStates WindowState() const override { return fState; }
    void SetGeometry(const QRect& client) override { fClient = client; }
    void MoveFrame(const QPoint& topLeft) override { fClient.moveTopLeft(topLeft + QPoint(4, 24)); }
    void SetWindowState(Qt::WindowStates state) override { fState = state; }
    void Repaint() override {}
    int PixelsPerInch() const override { return 96; }
    QSize VirtualDesktopSize() const override { return {1920, 1080}; }
    bool PointOnMonitor(const QPoint& point) const override {
        return QRect(0, 0, 1920, 1080).contains(point);
    }
    QRect DesktopArea() const override { return {0, 0, 1920, 1040}; }
    bool MainWindowArea(QRect&, QRect&) const override { return false; }

private:
    QRect fClient{50, 60, 300, 200};
    Qt::WindowStates fState;
};

struct TProps {
    int Width = 185;
    bool Down = true;
    int Alignment = 2;
    QString Text = QStringLiteral("mp3, wav");

    QList<TStoredProp> List() {
        return {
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
    }
};

std::unique_ptr<TWindowStateStorage> NewStorage() {
    return std::make_unique<TWindowStateStorage>(std::make_unique<TFuzzWindow>(),
                                                 QStringLiteral("frmMain"), true,
                                                 TFirstShowRule::CentreOnDesktop);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_windowstate";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QString text;
    QByteArray written;
    {
        TProps props;
        std::unique_ptr<TWindowStateStorage> storage = NewStorage();
        storage->SetStoredProps(props.List());
        storage->LoadDocument(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        try {
            storage->RestoreState();
        } catch (const Exception&) {
        }
        storage->SaveState();
        text = storage->DocumentText();
        written = storage->DocumentBytes();
    } // no file name: nothing is written at its end
    // What would be written reads again as the same document.
    std::unique_ptr<TWindowStateStorage> reread = NewStorage();
    reread->LoadDocument(written);
    if (reread->DocumentText() != text)
        __builtin_trap();
    return 0;
}

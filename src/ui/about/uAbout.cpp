/*
 * The About dialog builds its panels, two group boxes of labels and a Close button in the
 * constructor. FormCreate then appends the product's version record and the system's facts to the
 * labels' design captions. ArrangeControls starts from the design's 96 dpi measures and lets each
 * box and the window grow wherever the real font needs more room. showEvent centres the dialog on
 * an owner window, or else on the primary screen, each time it is shown.
 */
#include "uAbout.h"

#include "platform/ErrorReport.h"
#include "platform/SystemInfo.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

TfrmAbout* frmAbout = nullptr;

namespace {

// A function-local static, so the reader exists at first use whatever the order of static
// initialisation; while it is empty, FormCreate falls back to ReadVersionRecord.
std::function<TVersionRecord()>& VersionRecordReader() {
    static std::function<TVersionRecord()> reader;
    return reader;
}

// The design's measures at 96 dpi.
constexpr int kClientWidth = 352;
constexpr int kClientHeight = 269;
constexpr int kPanel1Height = 41;
constexpr int kGroupLeft = 145;
constexpr int kProgramTop = 30;
constexpr int kRunningOnTop = 129;
constexpr int kGroupWidth = 176;
constexpr int kGroupHeight = 71;
constexpr int kLabelLeft = 20;
constexpr int kRowStep = 13;

// Labels inherit the bold font of the group box they sit in, so the regular weight is set
// explicitly; plain text keeps a caption containing '<' from being read as markup.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    QFont regular = label->font();
    regular.setBold(false);
    label->setFont(regular);
    return label;
}

QGroupBox* NewGroupBox(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    return box;
}

// Lays three labels out in a group box from their design tops; returns the
// width and height the box needs so that none of them is cut.
QSize PlaceLabels(QGroupBox* box, const QList<QLabel*>& labels, int firstTop) {
    // Starting at kRowStep keeps rows from being tighter than the design; with a sizeHint 16 high,
    // every row is 16 high and steps by 16.
    int lineHeight = kRowStep;
    int widest = 0;
    for (QLabel* label : labels) {
        lineHeight = std::max(lineHeight, label->sizeHint().height());
        widest = std::max(widest, label->sizeHint().width());
    }
    // Below the caption, where the style draws it taller than the design's.
    const int top = std::max(firstTop, box->contentsRect().top() + 2);
    int y = top;
    for (QLabel* label : labels) {
        label->setGeometry(kLabelLeft, y, label->sizeHint().width(), lineHeight);
        y += std::max(kRowStep, lineHeight);
    }
    // QRect::bottom is top + height - 1, hence the +1; a last label at y 48, 16 high, gives 64,
    // and the box height stays max(71, 72) = 72.
    const int lastBottom = labels.isEmpty() ? top : labels.last()->geometry().bottom() + 1;
    // The title's width plus the label margin on both sides, so a wider caption widens the box
    // rather than being clipped.
    const int captionWidth = box->fontMetrics().horizontalAdvance(box->title()) + 2 * kLabelLeft;
    return {std::max({kGroupWidth, kLabelLeft + widest + kLabelLeft, captionWidth}),
            std::max(kGroupHeight, lastBottom + 8)};
}

} // namespace

// Read in every dialog's constructor, so it affects only dialogs created afterwards; an empty
// function restores ReadVersionRecord.
void SetVersionRecordReader(std::function<TVersionRecord()> reader) {
    VersionRecordReader() = std::move(reader);
}

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    // Fixed dialog frame, no minimise or maximise, above other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setSizeGripEnabled(false);

    // Panel2 holds the emblem and group boxes, Panel1 the button strip below it; ArrangeControls
    // places both.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));

    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/about-emblem.png")));
    Image1->setGeometry(31, 30, 64, 64);
    Image1->setAccessibleName(QStringLiteral("Quendrix Sortelle"));

    gbxProgram = NewGroupBox(Panel2, "gbxProgram", QStringLiteral("Program: "));
    lblName = NewLabel(gbxProgram, "lblName", QStringLiteral("Name: "));
    lblVersion = NewLabel(gbxProgram, "lblVersion", QStringLiteral("Version: "));
    lblCopyright = NewLabel(gbxProgram, "lblCopyright", QStringLiteral("Copyright: "));

    gbxRunningOn = NewGroupBox(Panel2, "gbxRunningOn", QStringLiteral("Running On: "));
    lblOSName = NewLabel(gbxRunningOn, "lblOSName", QStringLiteral("OS Name"));
    lblMajorVersion = NewLabel(gbxRunningOn, "lblMajorVersion", QStringLiteral("Major Version: "));
    lblMinorVersion = NewLabel(gbxRunningOn, "lblMinorVersion", QStringLiteral("Minor Version: "));

    btnClose = new QPushButton(QStringLiteral("Close"), Panel1);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &TfrmAbout::btnCloseClick);

    // A failing read is reported and the window is still created, every label
    // keeping its design caption.
    ReportErrors([this] { FormCreate(); });
    // Must follow FormCreate: the layout measures the labels' final texts through their sizeHint.
    ArrangeControls();
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::FormCreate() {
    const TVersionRecord record =
        VersionRecordReader() ? VersionRecordReader()() : ReadVersionRecord();
    // Each value follows the design caption's trailing space.
    lblName->setText(lblName->text() + record.ProductName);
    lblVersion->setText(lblVersion->text() + record.ProductVersion);
    lblCopyright->setText(lblCopyright->text() + record.LegalCopyright);

    const TSystemInfo& system = SystemInfo();
    // The design caption is replaced, not extended, then " <bitness> bit" is appended.
    lblOSName->setText(PlatformName(system.KernelType));
    lblOSName->setText(
        lblOSName->text() + u' ' +
        QString::number(BitnessNumber(system.CpuArchitecture, system.ProcessWordSize)) +
        QStringLiteral(" bit"));
    lblMajorVersion->setText(lblMajorVersion->text() +
                             QString::number(MajorVersion(system.KernelVersion)));
    lblMinorVersion->setText(lblMinorVersion->text() +
                             QString::number(MinorVersion(system.KernelVersion)));
}

void TfrmAbout::ArrangeControls() {
    // 22 and 24 are the design tops of each box's first label.
    const QSize program = PlaceLabels(gbxProgram, {lblName, lblVersion, lblCopyright}, 22);
    const QSize runningOn =
        PlaceLabels(gbxRunningOn, {lblOSName, lblMajorVersion, lblMinorVersion}, 24);
    const int groupWidth = std::max(program.width(), runningOn.width());
    gbxProgram->setGeometry(kGroupLeft, kProgramTop, groupWidth, program.height());
    // With the design's program box (top 30, height 71) the bottom is 100, and 100 + 1 + 28 gives
    // 129, the design top; a taller program box pushes this box down by the same amount.
    const int runningOnTop = std::max(kRunningOnTop, gbxProgram->geometry().bottom() + 1 + 28);
    gbxRunningOn->setGeometry(kGroupLeft, runningOnTop, groupWidth, runningOn.height());

    // 352 - (145 + 176) = 31 on the right; (269 - 41) - (129 + 71) = 28 below the lower box, both
    // kept as the boxes grow.
    const int rightMargin = kClientWidth - (kGroupLeft + kGroupWidth);
    const int bottomMargin = (kClientHeight - kPanel1Height) - (kRunningOnTop + kGroupHeight);
    const int width = std::max(kClientWidth, kGroupLeft + groupWidth + rightMargin);
    const int panel2Height = std::max(kClientHeight - kPanel1Height,
                                      gbxRunningOn->geometry().bottom() + 1 + bottomMargin);
    Panel2->setGeometry(0, 0, width, panel2Height);
    // Placed right under Panel2, so the button strip moves down when the content grows.
    Panel1->setGeometry(0, panel2Height, width, kPanel1Height);

    // The button keeps its distance from the right edge as the window grows.
    // The design's 75 x 25 unless the caption needs more (the style's own
    // minimum width is wider than the design's button).
    const QFontMetrics buttonFont(btnClose->font());
    const QSize button(std::max(75, buttonFont.horizontalAdvance(btnClose->text()) + 24),
                       std::max(25, buttonFont.height() + 10));
    // The design button's right edge lies 31 from the client's right edge; at width 352 with a
    // 75-wide button, x = 352 - 31 - 75 = 246.
    const int buttonRight = kClientWidth - (246 + 75);
    btnClose->setGeometry(width - buttonRight - button.width(),
                          (kPanel1Height - button.height()) / 2, button.width(), button.height());
    // Fixes both the minimum and maximum size, so the dialog cannot be resized.
    setFixedSize(width, panel2Height + kPanel1Height);
}

// The parent's top-level window if there is a parent; otherwise the first visible QMainWindow
// among the other top-level widgets, else the first visible one that is not a dialog, else null.
QWidget* TfrmAbout::OwnerWindow() const {
    if (parentWidget())
        return parentWidget()->window();
    QWidget* fallback = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget == this || !widget->isVisible())
            continue;
        if (qobject_cast<QMainWindow*>(widget))
            return widget;
        if (!fallback && !qobject_cast<QDialog*>(widget))
            fallback = widget;
    }
    return fallback;
}

void TfrmAbout::showEvent(QShowEvent* event) {
    // Centred on the main window each time it is shown, before it appears.
    QRect area;
    // The primary screen's available geometry is used only when no owner is found; with neither,
    // the position is left as it was.
    if (QWidget* owner = OwnerWindow())
        area = owner->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) {
        // Frame minus client size is the title bar and borders, so the whole outer window is
        // centred: in an area 1000 wide, an outer width of 360 puts x at 320 from the area's left.
        const QSize frameExtra = frameGeometry().size() - geometry().size();
        const QSize outer = size() + frameExtra;
        move(area.x() + (area.width() - outer.width()) / 2,
             area.y() + (area.height() - outer.height()) / 2);
    }
    QDialog::showEvent(event);
}

void TfrmAbout::btnCloseClick() {
    close();
}

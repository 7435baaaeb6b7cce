/*
 * The player's views: an OpenGL widget into which libmpv draws video frames, a painted display
 * shown for items without a picture, an area that stacks the two and reports double-clicks, and
 * the control bar with its painted icons, seek and volume sliders. The video widget makes its
 * libmpv render context once it has both a handle and a GL context, whichever comes second, and
 * frees it when that GL context goes. libmpv's update callback only queues ProcessUpdate onto the
 * GUI thread. The control bar reads the player's state in Refresh and sends clicks and slider
 * moves to the player's controls, SetMute and SetVolume.
 */
#include "uMediaPlayerViews.h"

#include "uMediaPlayer.h"
#include "uMpvApi.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QSlider>
#include <QToolButton>

#include <cmath>

// ---------------------------------------------------------------------------
// TMpvVideoWidget

namespace {
// libmpv looks up GL functions through this callback. It asks the context current on the calling
// thread, so it finds them only while a context is current, and returns null otherwise.
void* GetProcAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(QByteArray(name))) : nullptr;
}
} // namespace

TMpvVideoWidget::TMpvVideoWidget(QWidget* parent) : QOpenGLWidget(parent) {
    setObjectName(QStringLiteral("wmpVideo"));
    setAccessibleName(QStringLiteral("Video"));
}

// The context is made current around the creation because GetProcAddress reads the current
// context.
void TMpvVideoWidget::SetHandle(mpv_handle* mpv) {
    fMpv = mpv;
    if (!isValid())
        return; // initializeGL makes it
    makeCurrent();
    CreateRenderContext();
    doneCurrent();
}

TMpvVideoWidget::~TMpvVideoWidget() {
    // The base class destroys the GL context after this part of the widget is
    // gone: its signal must not reach this widget any more.
    disconnect(fContextGone);
    // The render context was made in this widget's GL context, so it is freed with that context
    // current.
    if (fRender) {
        makeCurrent();
        FreeRenderContext();
        doneCurrent();
    }
}

// Qt calls this again whenever the widget gets a new GL context, as when it moves to another
// top-level window. The old connection is dropped so that only the current context's destruction
// frees the render context.
void TMpvVideoWidget::initializeGL() {
    // libmpv allows one render context per handle: the old one goes with the
    // GL context it was made in.
    disconnect(fContextGone);
    // A direct connection makes the free run inside the destroy signal, while the old context can
    // still be made current; the new render context is then made below.
    fContextGone = connect(
        context(), &QOpenGLContext::aboutToBeDestroyed, this,
        [this] {
            makeCurrent();
            FreeRenderContext();
            doneCurrent();
        },
        Qt::DirectConnection);
    CreateRenderContext();
}

// Does nothing while a render context exists or before a handle is set. The first attempt is
// always reported, and later attempts only when they succeed. So a failure, then another failure,
// then a success emits false once and true once, and a re-creation in a new GL context reports
// true again.
void TMpvVideoWidget::CreateRenderContext() {
    if (fRender || !fMpv)
        return;
    // The second field is the context pointer passed to GetProcAddress; it is not used there.
    mpv_opengl_init_params gl{GetProcAddress, nullptr};
    // libmpv reads the parameter list up to the MPV_RENDER_PARAM_INVALID entry.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // A negative result is libmpv's error code. fRender is reset to null so that paintGL only
    // clears to black.
    const bool ok = Mpv().mpv_render_context_create(&fRender, fMpv, params) >= 0;
    if (!ok)
        fRender = nullptr;
    else
        Mpv().mpv_render_context_set_update_callback(fRender, &TMpvVideoWidget::OnUpdate, this);
    if (!fReported || ok) {
        fReported = true;
        Q_EMIT RenderContextReady(ok);
    }
}

// Without a render context the widget shows black. Otherwise libmpv draws into the widget's own
// framebuffer, sized in device pixels: a 640×360 widget at a ratio of 1.5 gives 960×540.
void TMpvVideoWidget::paintGL() {
    if (!fRender) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(std::lround(width() * ratio)),
                       int(std::lround(height() * ratio)), 0};
    // The frame is flipped vertically, as libmpv needs when drawing into a window's framebuffer.
    int flip = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    Mpv().mpv_render_context_render(fRender, params);
}

void TMpvVideoWidget::OnUpdate(void* ctx) {
    // libmpv's thread: only queue a call to the GUI thread, once at a time.
    auto* self = static_cast<TMpvVideoWidget*>(ctx);
    // exchange returns the previous flag, so while one call is queued further updates queue
    // nothing.
    if (!self->fUpdatePending.exchange(true))
        QMetaObject::invokeMethod(self, &TMpvVideoWidget::ProcessUpdate, Qt::QueuedConnection);
}

// The flag is cleared first, so an update arriving during this call queues a new one. The widget
// repaints only when libmpv reports a new frame; update() schedules paintGL.
void TMpvVideoWidget::ProcessUpdate() {
    fUpdatePending = false;
    if (fRender && (Mpv().mpv_render_context_update(fRender) & MPV_RENDER_UPDATE_FRAME))
        update();
}

void TMpvVideoWidget::FreeRenderContext() {
    if (!fRender)
        return;
    // The callback is removed first, so libmpv cannot call it for a context that is being freed.
    Mpv().mpv_render_context_set_update_callback(fRender, nullptr, nullptr);
    Mpv().mpv_render_context_free(fRender);
    fRender = nullptr;
}

// ---------------------------------------------------------------------------
// TAudioDisplay

TAudioDisplay::TAudioDisplay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("wmpAudioDisplay"));
    setAccessibleName(QStringLiteral("Audio"));
    // The gradient covers every pixel, so Qt need not clear the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TAudioDisplay::SetTitle(const QString& title) {
    fTitle = title;
    update();
}

// Every size comes from unit. A 400×300 widget gives unit 30 and a centre at (200, 123). The note
// heads sit at (176, 150) and (224, 141), and the name starts at y 171 in a 21-pixel bold font.
void TAudioDisplay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(0x1c, 0x24, 0x33));
    background.setColorAt(1, QColor(0x05, 0x07, 0x0b));
    p.fillRect(rect(), background);

    // A note drawn as shapes, so no font needs the glyph.
    const qreal unit = std::max<qreal>(12, std::min(width(), height()) / 10.0);
    const QPointF centre(width() / 2.0, height() / 2.0 - unit * 0.9);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6f, 0xa8, 0xdc));
    const QPointF head1 = centre + QPointF(-unit * 0.8, unit * 0.9);
    const QPointF head2 = centre + QPointF(unit * 0.8, unit * 0.6);
    p.drawEllipse(head1, unit * 0.42, unit * 0.32);
    p.drawEllipse(head2, unit * 0.42, unit * 0.32);
    const qreal stem = unit * 0.12;
    p.drawRect(QRectF(head1.x() + unit * 0.3, centre.y() - unit * 1.1, stem, unit * 2.0));
    p.drawRect(QRectF(head2.x() + unit * 0.3, centre.y() - unit * 1.4, stem, unit * 2.0));
    QPainterPath beam;
    beam.moveTo(head1.x() + unit * 0.3, centre.y() - unit * 1.1);
    beam.lineTo(head2.x() + unit * 0.3 + stem, centre.y() - unit * 1.4);
    beam.lineTo(head2.x() + unit * 0.3 + stem, centre.y() - unit * 1.0);
    beam.lineTo(head1.x() + unit * 0.3, centre.y() - unit * 0.7);
    beam.closeSubpath();
    p.drawPath(beam);

    QFont font = p.font();
    font.setPixelSize(int(std::max<qreal>(12, unit * 0.7)));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0xe8, 0xee, 0xf6));
    // The name is kept 16 pixels from each side and is elided in the middle, so that both the
    // start and the end of a long name stay readable.
    const QRect textRect(16, int(centre.y() + unit * 1.6), width() - 32, int(unit * 1.2));
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
               p.fontMetrics().elidedText(fTitle, Qt::ElideMiddle, textRect.width()));
}

// ---------------------------------------------------------------------------
// TMediaVideoArea

TMediaVideoArea::TMediaVideoArea(QWidget* parent)
    : QWidget(parent), fAudio(new TAudioDisplay(this)) {
    setObjectName(QStringLiteral("wmpVideoArea"));
    setAccessibleName(QStringLiteral("Picture"));
    setAccessibleDescription(QStringLiteral("A double-click or F turns full screen on and off"));
    // The black background shows wherever no video widget covers the area.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    fAudio->hide();
}

// The video widget fills the area. The audio display is raised so that, when shown, it lies above
// the video.
void TMediaVideoArea::SetVideoWidget(QWidget* video) {
    fVideo = video;
    fVideo->setGeometry(rect());
    fAudio->raise();
}

// Both children always take the area's full size.
void TMediaVideoArea::resizeEvent(QResizeEvent*) {
    if (fVideo)
        fVideo->setGeometry(rect());
    fAudio->setGeometry(rect());
}

// Only a left double-click is taken; other buttons go on to the base class.
void TMediaVideoArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Q_EMIT DoubleClicked();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

// ---------------------------------------------------------------------------
// TMediaControlBar

namespace {
enum class TGlyph { Play, Pause, Stop, Sound, Muted, Previous, Next };

// Shapes are laid out on a 16-unit grid scaled by s. A 32-pixel glyph has s = 2, so the play
// triangle's tip lands at (26, 16). The transparent fill leaves only the shape visible.
QPixmap DrawGlyph(TGlyph glyph, int size, const QColor& colour) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const qreal s = size / 16.0;
    switch (glyph) {
    case TGlyph::Play: {
        QPainterPath path;
        path.moveTo(4.5 * s, 3 * s);
        path.lineTo(13 * s, 8 * s);
        path.lineTo(4.5 * s, 13 * s);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case TGlyph::Pause:
        p.drawRect(QRectF(4 * s, 3 * s, 3 * s, 10 * s));
        p.drawRect(QRectF(9 * s, 3 * s, 3 * s, 10 * s));
        break;
    case TGlyph::Stop:
        p.drawRect(QRectF(4 * s, 4 * s, 8 * s, 8 * s));
        break;
    case TGlyph::Previous:
    case TGlyph::Next: {
        // A bar and a triangle pointing away from the middle, mirrored for previous.
        QPainterPath path;
        path.moveTo(3.5 * s, 3.5 * s);
        path.lineTo(10.5 * s, 8 * s);
        path.lineTo(3.5 * s, 12.5 * s);
        path.closeSubpath();
        path.addRect(QRectF(10.5 * s, 3.5 * s, 2 * s, 9 * s));
        if (glyph == TGlyph::Previous)
            path = QTransform(-1, 0, 0, 1, 16 * s, 0).map(path);
        p.drawPath(path);
        break;
    }
    case TGlyph::Sound:
    case TGlyph::Muted: {
        QPainterPath path;
        path.moveTo(2 * s, 6 * s);
        path.lineTo(5 * s, 6 * s);
        path.lineTo(9 * s, 2.5 * s);
        path.lineTo(9 * s, 13.5 * s);
        path.lineTo(5 * s, 10 * s);
        path.lineTo(2 * s, 10 * s);
        path.closeSubpath();
        p.drawPath(path);
        QPen pen(colour, 1.3 * s, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (glyph == TGlyph::Sound) {
            // Qt angles are in sixteenths of a degree: each arc runs from −60° to 60°, on the side
            // facing away from the speaker.
            p.drawArc(QRectF(7 * s, 5 * s, 5 * s, 6 * s), -60 * 16, 120 * 16);
            p.drawArc(QRectF(7 * s, 3 * s, 8 * s, 10 * s), -60 * 16, 120 * 16);
        } else {
            // A cross replaces the sound waves when muted.
            p.drawLine(QPointF(11 * s, 6 * s), QPointF(15 * s, 10 * s));
            p.drawLine(QPointF(15 * s, 6 * s), QPointF(11 * s, 10 * s));
        }
        break;
    }
    }
    return pixmap;
}

// Each mode gets its own colour, at 16 and 32 pixels. QIcon chooses by size and mode, so the hover
// (Active) and disabled buttons look different without a stylesheet.
QIcon GlyphIcon(TGlyph glyph) {
    QIcon icon;
    for (int size : {16, 32}) {
        icon.addPixmap(DrawGlyph(glyph, size, QColor(0xe6, 0xe9, 0xee)), QIcon::Normal);
        icon.addPixmap(DrawGlyph(glyph, size, QColor(0x7c, 0xc4, 0xff)), QIcon::Active);
        icon.addPixmap(DrawGlyph(glyph, size, QColor(0x70, 0x74, 0x7a)), QIcon::Disabled);
    }
    return icon;
}

// A click on the seek bar goes to where it was clicked, as in every media
// player, rather than a page toward the pointer per click; dragging the
// handle is unchanged.
class TJumpToClickStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // SH_Slider_AbsoluteSetButtons names the mouse buttons that set the slider straight to the
    // pointer's position.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Fixed 24×24 buttons match the places resizeEvent gives them. With no focus policy, a click never
// takes keyboard focus from another widget.
QToolButton* MakeButton(QWidget* parent, const QString& name, const QIcon& icon,
                        const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(24, 24);
    return button;
}

QLabel* MakeTimeLabel(QWidget* parent, const QString& name, Qt::Alignment alignment) {
    auto* label = new QLabel(QStringLiteral("00:00"), parent);
    label->setObjectName(name);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xd8, 0xdc, 0xe2));
    label->setPalette(palette);
    return label;
}
} // namespace

// The icons are drawn once here; Refresh only swaps them.
TMediaControlBar::TMediaControlBar(TMediaPlayer& player) : QWidget(&player), fPlayer(player) {
    setObjectName(QStringLiteral("wmpControls"));
    setFixedHeight(BarHeight);
    fPlayIcon = GlyphIcon(TGlyph::Play);
    fPauseIcon = GlyphIcon(TGlyph::Pause);
    fStopIcon = GlyphIcon(TGlyph::Stop);
    fSoundIcon = GlyphIcon(TGlyph::Sound);
    fMutedIcon = GlyphIcon(TGlyph::Muted);
    fPreviousIcon = GlyphIcon(TGlyph::Previous);
    fNextIcon = GlyphIcon(TGlyph::Next);

    fPlay = MakeButton(this, QStringLiteral("wmpPlayPause"), fPlayIcon, QStringLiteral("Play"));
    fStop = MakeButton(this, QStringLiteral("wmpStop"), fStopIcon, QStringLiteral("Stop"));
    fPrevious = MakeButton(this, QStringLiteral("wmpPrevious"), fPreviousIcon,
                           QStringLiteral("Previous (P)"));
    fNext = MakeButton(this, QStringLiteral("wmpNext"), fNextIcon, QStringLiteral("Next (N)"));
    fTime = MakeTimeLabel(this, QStringLiteral("wmpTime"), Qt::AlignRight);
    fSeek = new QSlider(Qt::Horizontal, this);
    fSeek->setObjectName(QStringLiteral("wmpSeek"));
    fSeek->setFocusPolicy(Qt::NoFocus);
    // The range stays empty until Refresh learns a length.
    fSeek->setRange(0, 0);
    // setStyle does not take ownership of the style, so the slider is made its parent and it is
    // deleted with the slider.
    auto* jump = new TJumpToClickStyle();
    jump->setParent(fSeek); // goes with the slider
    fSeek->setStyle(jump);
    fLength = MakeTimeLabel(this, QStringLiteral("wmpLength"), Qt::AlignLeft);
    fMute = MakeButton(this, QStringLiteral("wmpMute"), fSoundIcon, QStringLiteral("Mute"));
    fVolume = new QSlider(Qt::Horizontal, this);
    fVolume->setObjectName(QStringLiteral("wmpVolume"));
    fVolume->setFocusPolicy(Qt::NoFocus);
    fVolume->setRange(0, 100);
    // The valueChanged connection is made later, so this initial value does not call SetVolume.
    fVolume->setValue(player.volume());
    fVolume->setToolTip(QStringLiteral("Volume"));
    // For screen readers: the buttons are images only, and the sliders read
    // as a time and a percentage rather than a bare number.
    fPlay->setAccessibleName(QStringLiteral("Play"));
    fStop->setAccessibleName(QStringLiteral("Stop"));
    fPrevious->setAccessibleName(QStringLiteral("Previous"));
    fPrevious->setAccessibleDescription(QStringLiteral("The previous entry (P)"));
    fNext->setAccessibleName(QStringLiteral("Next"));
    fNext->setAccessibleDescription(QStringLiteral("The next entry (N)"));
    fMute->setAccessibleName(QStringLiteral("Mute"));
    fMute->setCheckable(true);
    fSeek->setAccessibleName(QStringLiteral("Position"));
    fVolume->setAccessibleName(QStringLiteral("Volume"));
    fTime->setAccessibleDescription(QStringLiteral("Position"));
    fLength->setAccessibleDescription(QStringLiteral("Length"));

    // Only the playing state pauses; paused, stopped, ended and every other state start playback.
    connect(fPlay, &QToolButton::clicked, this, [this] {
        if (fPlayer.playState() == psPlaying)
            fPlayer.controls().pause();
        else
            fPlayer.controls().play();
    });
    connect(fStop, &QToolButton::clicked, this, [this] { fPlayer.controls().stop(); });
    connect(fPrevious, &QToolButton::clicked, this, [this] { fPlayer.controls().previous(); });
    connect(fNext, &QToolButton::clicked, this, [this] { fPlayer.controls().next(); });
    // A drag seeks once, on release. Other actions, such as page steps, seek through a queued call
    // that runs after the slider has finished handling the action. SliderMove is left out because
    // moves during a drag are handled on release.
    connect(fSeek, &QSlider::sliderReleased, this, &TMediaControlBar::SeekToSlider);
    connect(fSeek, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(this, &TMediaControlBar::SeekToSlider, Qt::QueuedConnection);
    });
    connect(fMute, &QToolButton::clicked, this, [this] { fPlayer.SetMute(!fPlayer.mute()); });
    connect(fVolume, &QSlider::valueChanged, this, [this](int value) { fPlayer.SetVolume(value); });
    Refresh();
}

// The slider counts milliseconds: a handle at 83500 seeks to 83.5 seconds. Nothing happens without
// a current item.
void TMediaControlBar::SeekToSlider() {
    if (fPlayer.currentMedia())
        fPlayer.controls().setCurrentPosition(fSeek->sliderPosition() / 1000.0);
}

// Reads the player's fLength and fTimePos directly, as a friend of the player. The play button's
// icon, tip and accessible name change only when the playing state flips.
void TMediaControlBar::Refresh() {
    const TPlayState state = fPlayer.playState();
    const bool playing = state == psPlaying;
    if (playing != fShowsPause) {
        fShowsPause = playing;
        fPlay->setIcon(playing ? fPauseIcon : fPlayIcon);
        fPlay->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
        fPlay->setAccessibleName(fPlay->toolTip());
    }
    const bool hasItem = fPlayer.currentMedia() != nullptr;
    // Play stays usable without an item as long as the playlist has entries to start.
    fPlay->setEnabled(hasItem ||
                      (fPlayer.currentPlaylist() && fPlayer.currentPlaylist()->count() > 0));
    fStop->setEnabled(hasItem);
    fPrevious->setEnabled(fPlayer.canGoPrevious());
    fNext->setEnabled(fPlayer.canGoNext());
    const double length = fPlayer.fLength;
    const double position = fPlayer.fTimePos;
    fSeek->setEnabled(hasItem && length > 0);
    if (!fSeek->isSliderDown()) {
        // Milliseconds, capped at 2e9 so they fit an int. A 3-minute item gives 180000; anything
        // past about 555 hours stops at the cap. While the handle is held down nothing moves, so
        // the bar does not pull it from under the pointer.
        const int maximum = length > 0 ? int(std::min(length * 1000.0, 2.0e9)) : 0;
        if (fSeek->maximum() != maximum)
            fSeek->setRange(0, maximum);
        fSeek->setValue(int(std::clamp(position * 1000.0, 0.0, double(maximum))));
    }
    fTime->setText(FormatDuration(hasItem ? std::max(0.0, position) : 0));
    fLength->setText(FormatDuration(hasItem ? std::max(0.0, length) : 0));
    fMute->setIcon(fPlayer.mute() ? fMutedIcon : fSoundIcon);
    fMute->setChecked(fPlayer.mute());
    // Blocking the signal keeps the update from echoing back through SetVolume.
    if (fVolume->value() != fPlayer.volume()) {
        const QSignalBlocker block(fVolume);
        fVolume->setValue(fPlayer.volume());
    }
    // Set only when they change: each change is an event a screen reader gets.
    const QString where = fTime->text() + QStringLiteral(" of ") + fLength->text();
    if (fSeek->accessibleDescription() != where)
        fSeek->setAccessibleDescription(where);
    const QString volume = QString::number(fPlayer.volume()) + QStringLiteral(" %");
    if (fVolume->accessibleDescription() != volume)
        fVolume->setAccessibleDescription(volume);
}

void TMediaControlBar::resizeEvent(QResizeEvent*) {
    // Fixed places at the left, so that the stop button is always at the
    // same spot of the component's lower left; the slider takes the rest.
    const int top = (height() - 24) / 2 + 1;
    fPlay->move(6, top);
    fStop->move(35, top);
    fPrevious->move(64, top);
    fNext->move(93, top);
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 6;
    fTime->setGeometry(122, top, labelWidth, 24);
    const int volumeWidth = 80;
    const int volumeLeft = width() - 8 - volumeWidth;
    fVolume->setGeometry(volumeLeft, top, volumeWidth, 24);
    fMute->move(volumeLeft - 4 - 24, top);
    const int lengthLeft = fMute->x() - 8 - labelWidth;
    fLength->setGeometry(lengthLeft, top, labelWidth, 24);
    const int seekLeft = fTime->geometry().right() + 8;
    fSeek->setGeometry(seekLeft, top, std::max(20, lengthLeft - 6 - seekLeft), 24);
}

// A vertical gradient with a lighter line along the top edge.
void TMediaControlBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(0x3a, 0x40, 0x4a));
    background.setColorAt(1, QColor(0x1e, 0x22, 0x28));
    p.fillRect(rect(), background);
    p.setPen(QColor(0x55, 0x5c, 0x68));
    p.drawLine(0, 0, width(), 0);
}

/*
 * Publishes the player on the session bus as an MPRIS media player. TMprisService creates both
 * adaptors as its children before it registers its object path, so ExportAdaptors publishes both
 * interfaces. The player adaptor forwards transport calls to the TMediaPlayer component, each
 * inside ReportErrors. Once a bus name is taken, play-state and volume changes rebuild the Player
 * properties, and PropertiesChanged goes out with only the values that differ from fSent, the
 * snapshot last sent.
 */
#include "uMpris.h"

#include "uMediaPlayer.h"
#include "uPlayer.h"
#include "uPlayerKeys.h"

#include "platform/ErrorReport.h"
#include "platform/NativePath.h"
#include "platform/ProductInfo.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QPushButton>
#include <QUrl>

#include <cmath>

namespace {
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Converts to the integer microseconds MPRIS uses, rounding to the nearest: 1.5 s gives 1500000,
// and NaN or infinity gives 0.
qlonglong Microseconds(double seconds) {
    return std::isfinite(seconds) ? qlonglong(std::llround(seconds * 1e6)) : 0;
}
} // namespace

// ---------------------------------------------------------------------------
// TMprisService

TMprisService::TMprisService(TfrmPlayer& player, const QDBusConnection& connection)
    : fPlayer(player), fConnection(connection) {
    setObjectName(QStringLiteral("mprisService"));
    // Both adaptors are made whether or not a bus exists, so findChild in PlayerProperties can
    // always find the player adaptor.
    new TMprisRootAdaptor(*this);
    auto* playerAdaptor = new TMprisPlayerAdaptor(*this);
    // On either early return fServiceName stays empty, so Registered() is false and the destructor
    // touches nothing.
    if (!fConnection.isConnected())
        return;
    if (!fConnection.registerObject(ObjectPath(), this, QDBusConnection::ExportAdaptors))
        return;
    // A second copy of the program takes a name of its own, as the media
    // player interface asks.
    for (const QString& name :
         {BaseServiceName(), BaseServiceName() + QStringLiteral(".instance") +
                                 QString::number(QCoreApplication::applicationPid())}) {
        // With no queueing and no replacement the request succeeds at once or fails. The plain
        // name is tried first, then the pid-suffixed one, for example ".instance4321" for pid
        // 4321.
        if (fConnection.interface()
                ->registerService(name, QDBusConnectionInterface::DontQueueService,
                                  QDBusConnectionInterface::DontAllowReplacement)
                .value() == QDBusConnectionInterface::ServiceRegistered) {
            fServiceName = name;
            break;
        }
    }
    // No name could be taken, so the object path is withdrawn as well and no change signals are
    // connected.
    if (fServiceName.isEmpty()) {
        fConnection.unregisterObject(ObjectPath());
        return;
    }
    TMediaPlayer& wmp = Component();
    connect(&wmp, &TMediaPlayer::PlayStateChange, this, &TMprisService::NotifyChanges);
    connect(&wmp, &TMediaPlayer::VolumeChange, this, &TMprisService::NotifyChanges);
    // Relays the component's Seeked, given in seconds, as the MPRIS Seeked signal in microseconds.
    // Using playerAdaptor as the context ties the connection to the adaptor's lifetime.
    connect(&wmp, &TMediaPlayer::Seeked, playerAdaptor, [playerAdaptor](double seconds) {
        Q_EMIT playerAdaptor->Seeked(Microseconds(seconds));
    });
    // This baseline lets the first NotifyChanges send only what differs from the state at
    // registration.
    fSent = PlayerProperties();
}

TMprisService::~TMprisService() {
    if (!Registered())
        return;
    fConnection.unregisterObject(ObjectPath());
    fConnection.interface()->unregisterService(fServiceName);
}

TMediaPlayer& TMprisService::Component() const {
    return *fPlayer.wmpPlayer;
}

QDBusObjectPath TMprisService::TrackId() const {
    TMediaPlayer& wmp = Component();
    const int index = wmp.currentIndex();
    // A negative index means no current item.
    if (index < 0)
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    const TPlaylistPtr playlist = wmp.currentPlaylist();
    // The playlist is compared by pointer, and each new playlist object advances the serial.
    // Holding the last one keeps its memory from being reused by a later playlist. With serial 2
    // and index 3 the id ends in "2_3". Because TrackId is const yet writes mutable members,
    // reading Metadata can advance the serial.
    if (playlist != fLastPlaylist) {
        fLastPlaylist = playlist;
        ++fPlaylistSerial;
    }
    return QDBusObjectPath(
        QStringLiteral("/org/quendrix/Sortelle/Track/%1_%2").arg(fPlaylistSerial).arg(index));
}

QString TMprisService::PlaybackStatus() const {
    TMediaPlayer& wmp = Component();
    switch (wmp.playState()) {
    case psPlaying:
        return QStringLiteral("Playing");
    case psPaused:
        return QStringLiteral("Paused");
    case psTransitioning:
    case psMediaEnded:
        // Between two items of the playlist, or loading one to play it.
        return wmp.currentMedia() ? QStringLiteral("Playing") : QStringLiteral("Stopped");
    default:
        return QStringLiteral("Stopped");
    }
}

QVariantMap TMprisService::Metadata() const {
    QVariantMap metadata;
    // The track id is included even with no item, and then it is the NoTrack path.
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackId()));
    const TMediaItemPtr item = Component().currentMedia();
    if (!item)
        return metadata;
    metadata.insert(QStringLiteral("xesam:title"), item->name());
    metadata.insert(QStringLiteral("xesam:url"),
                    LocalFileUrl(item->sourceURL()).toString(QUrl::FullyEncoded));
    const double length = Component().currentLength();
    // The length is omitted while it is unknown: zero, negative and NaN all fail this test.
    if (length > 0)
        metadata.insert(QStringLiteral("mpris:length"), Microseconds(length));
    return metadata;
}

QVariantMap TMprisService::PlayerProperties() const {
    // This is never null, since the constructor always creates the player adaptor as a child.
    const auto* adaptor = findChild<TMprisPlayerAdaptor*>();
    QVariantMap properties;
    properties.insert(QStringLiteral("PlaybackStatus"), PlaybackStatus());
    properties.insert(QStringLiteral("Metadata"), Metadata());
    properties.insert(QStringLiteral("Volume"), adaptor->Volume());
    properties.insert(QStringLiteral("CanGoNext"), adaptor->CanGoNext());
    properties.insert(QStringLiteral("CanGoPrevious"), adaptor->CanGoPrevious());
    properties.insert(QStringLiteral("CanPlay"), adaptor->CanPlay());
    properties.insert(QStringLiteral("CanPause"), adaptor->CanPause());
    properties.insert(QStringLiteral("CanSeek"), adaptor->CanSeek());
    return properties;
}

void TMprisService::NotifyChanges() {
    const QVariantMap now = PlayerProperties();
    QVariantMap changed;
    // A key absent from fSent counts as changed. Metadata compares as one whole map, so a change
    // to any field resends the entire map.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!fSent.contains(it.key()) || fSent.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    if (changed.isEmpty())
        return;
    fSent = now;
    QDBusMessage signal =
        QDBusMessage::createSignal(ObjectPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The PropertiesChanged arguments are the interface name, the changed values and an empty list
    // of invalidated names.
    signal << PlayerInterface << changed << QStringList();
    fConnection.send(signal);
}

// ---------------------------------------------------------------------------
// org.mpris.MediaPlayer2

TMprisRootAdaptor::TMprisRootAdaptor(TMprisService& service)
    : QDBusAbstractAdaptor(&service), fService(service) {}

QString TMprisRootAdaptor::Identity() const {
    return ReadVersionRecord().ProductName;
}

QString TMprisRootAdaptor::DesktopEntry() const {
    const QString entry = QGuiApplication::desktopFileName();
    // Used only when the application has set no desktop file name.
    return entry.isEmpty() ? QStringLiteral("quendrix-sortelle") : entry;
}

void TMprisRootAdaptor::Raise() {
    TfrmPlayer& window = fService.Player();
    // Only the minimized flag is cleared, so a window that was maximized comes back maximized.
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

// ---------------------------------------------------------------------------
// org.mpris.MediaPlayer2.Player

TMprisPlayerAdaptor::TMprisPlayerAdaptor(TMprisService& service)
    : QDBusAbstractAdaptor(&service), fService(service) {}

double TMprisPlayerAdaptor::Volume() const {
    // The component's volume of 0 to 100 maps to MPRIS's 0.0 to 1.0, so 35 becomes 0.35.
    return fService.Component().volume() / 100.0;
}

void TMprisPlayerAdaptor::SetVolume(double value) {
    // NaN and infinity are ignored. Any other value is clamped to 0..1 and rounded to a whole
    // percent, so 1.7 gives 100 and 0.456 gives 46.
    if (!std::isfinite(value))
        return;
    fService.Component().SetVolume(int(std::lround(std::clamp(value, 0.0, 1.0) * 100)));
}

qlonglong TMprisPlayerAdaptor::Position() const {
    return Microseconds(fService.Component().controls().currentPosition());
}

bool TMprisPlayerAdaptor::CanGoNext() const {
    return fService.Component().canGoNext();
}
bool TMprisPlayerAdaptor::CanGoPrevious() const {
    return fService.Component().canGoPrevious();
}
bool TMprisPlayerAdaptor::CanPlay() const {
    const TPlaylistPtr playlist = fService.Component().currentPlaylist();
    // Playing is possible with a loaded item, or with a playlist that still holds items to start.
    return fService.Component().currentMedia() || (playlist && playlist->count() > 0);
}
bool TMprisPlayerAdaptor::CanPause() const {
    return fService.Component().currentMedia() != nullptr;
}
bool TMprisPlayerAdaptor::CanSeek() const {
    // Seeking needs a known, positive length as well as a loaded item.
    return fService.Component().currentMedia() && fService.Component().currentLength() > 0;
}

void TMprisPlayerAdaptor::Next() {
    ReportErrors([this] { fService.Component().controls().next(); });
}

void TMprisPlayerAdaptor::Previous() {
    ReportErrors([this] { fService.Component().controls().previous(); });
}

void TMprisPlayerAdaptor::Pause() {
    ReportErrors([this] {
        // Pause acts only while playing, so on a paused or stopped player it does nothing.
        if (fService.Component().playState() == psPlaying)
            fService.Component().controls().pause();
    });
}

void TMprisPlayerAdaptor::PlayPause() {
    ReportErrors([this] {
        // With no item and an empty or missing playlist, PlayPause does nothing.
        if (CanPlay())
            TogglePlayPause(fService.Component());
    });
}

void TMprisPlayerAdaptor::Stop() {
    // The window's stop button: position and percentage go into the row first.
    ReportErrors([this] {
        // With no item loaded nothing is clicked, so an idle player leaves every row as it is.
        if (fService.Component().currentMedia())
            fService.Player().btnStop->click();
    });
}

void TMprisPlayerAdaptor::Play() {
    ReportErrors([this] {
        // Play starts from any state other than Playing, including Paused and Stopped.
        if (fService.Component().playState() != psPlaying)
            fService.Component().controls().play();
    });
}

void TMprisPlayerAdaptor::Seek(qlonglong Offset) {
    // Offset is in microseconds and may be negative: -5000000 seeks back 5 s.
    ReportErrors([&] { SeekRelative(fService.Component(), double(Offset) / 1e6); });
}

void TMprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
    ReportErrors([&] {
        // Only for the item playing now, and only within it.
        TMediaPlayer& wmp = fService.Component();
        const double seconds = double(Position) / 1e6;
        const double length = wmp.currentLength();
        // The current id is computed afresh, so an id from an earlier playlist never matches. With
        // a length of 120 s, a Position of 130000000 (130 s) is ignored. While the length is
        // unknown (0), any non-negative position is accepted.
        if (TrackId != fService.TrackId() || !wmp.currentMedia() || seconds < 0 ||
            (length > 0 && seconds > length))
            return;
        wmp.controls().setCurrentPosition(seconds);
    });
}

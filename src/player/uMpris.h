#pragma once
// The player on the session bus as an MPRIS media player
// (org.mpris.MediaPlayer2.quendrix_sortelle, object /org/mpris/MediaPlayer2),
// so that a keyboard's media keys and the desktop's media controls reach it.
// Both interfaces: org.mpris.MediaPlayer2 (Raise shows the player window) and
// org.mpris.MediaPlayer2.Player (play, pause, stop, next, previous, seek;
// status, metadata, volume, position). Stop does what the window's stop
// button does, so position and percentage are saved into the entry's row.
// Without a session bus nothing is registered and the player works as before.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class TfrmPlayer;
class TMediaPlayer;
class TPlaylist;

class TMprisService : public QObject {
    Q_OBJECT
public:
    explicit TMprisService(TfrmPlayer& player,
                           const QDBusConnection& connection = QDBusConnection::sessionBus());
    ~TMprisService() override;

    // The bus name taken: the plain name, or with ".instance<pid>" when another
    // copy of the program holds it; empty when nothing is registered.
    QString ServiceName() const { return fServiceName; }
    bool Registered() const { return !fServiceName.isEmpty(); }

    static QString BaseServiceName() {
        return QStringLiteral("org.mpris.MediaPlayer2.quendrix_sortelle");
    }
    static QString ObjectPath() { return QStringLiteral("/org/mpris/MediaPlayer2"); }

    TfrmPlayer& Player() const { return fPlayer; }
    TMediaPlayer& Component() const;
    // The track id of the current item ("/org/mpris/MediaPlayer2/TrackList/NoTrack"
    // when none).
    QDBusObjectPath TrackId() const;
    // The Player interface's properties as they are now (Position aside).
    QVariantMap PlayerProperties() const;
    QString PlaybackStatus() const;
    QVariantMap Metadata() const;

private:
    // Sends PropertiesChanged with the properties that differ from the last sent.
    void NotifyChanges();

    TfrmPlayer& fPlayer;
    QDBusConnection fConnection;
    QString fServiceName;
    QVariantMap fSent;
    // Track ids stay unique across playlists: each playlist gets a number of
    // its own (the last one is held, so its address cannot come back).
    mutable quint64 fPlaylistSerial = 0;
    mutable std::shared_ptr<TPlaylist> fLastPlaylist;
};

// org.mpris.MediaPlayer2
class TMprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    explicit TMprisRootAdaptor(TMprisService& service);
    bool CanQuit() const { return false; } // the catalogue is not closed from a media control
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const;
    QString DesktopEntry() const;
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise();
    void Quit() {}

private:
    TMprisService& fService;
};

// org.mpris.MediaPlayer2.Player
class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ MinimumRate)
    Q_PROPERTY(double MaximumRate READ MaximumRate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    explicit TMprisPlayerAdaptor(TMprisService& service);
    QString PlaybackStatus() const { return fService.PlaybackStatus(); }
    double Rate() const { return 1.0; }
    void SetRate(double) {} // playback runs at its normal speed only
    QVariantMap Metadata() const { return fService.Metadata(); }
    double Volume() const;
    void SetVolume(double value);
    qlonglong Position() const;
    double MinimumRate() const { return 1.0; }
    double MaximumRate() const { return 1.0; }
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;
    bool CanControl() const { return true; }

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    void OpenUri(const QString&) {} // entries are opened from the catalogue only

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    TMprisService& fService;
};

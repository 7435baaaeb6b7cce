#pragma once
// Keeps the session's screen saver away while a video plays, through the
// desktop's org.freedesktop.ScreenSaver service (Inhibit / UnInhibit) on the
// session bus. The calls never wait on the user-interface thread: each is
// answered asynchronously, and a release asked for before the inhibition was
// granted follows as soon as the cookie arrives. Without a session bus or
// without the service nothing happens and nothing is reported.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <optional>

class QDBusPendingCallWatcher;

class TScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    explicit TScreenSaverInhibitor(QObject* parent = nullptr, const QDBusConnection& connection =
                                                                  QDBusConnection::sessionBus());
    // Releases an inhibition still held, waiting at most a second for the
    // service, so that the screen saver works again once the program has ended.
    ~TScreenSaverInhibitor() override;

    // Asks for the screen saver to be held off (true) or allowed again (false).
    void SetInhibited(bool on);
    bool Wanted() const { return fWanted; }
    // True while the service holds an inhibition for this program.
    bool Held() const { return fCookie.has_value(); }

    static QString ServiceName() { return QStringLiteral("org.freedesktop.ScreenSaver"); }
    static QString ObjectPath() { return QStringLiteral("/org/freedesktop/ScreenSaver"); }

Q_SIGNALS:
    // The service granted (true) or gave back (false) an inhibition.
    void HeldChanged(bool held);

private:
    void Sync();
    void InhibitDone(QDBusPendingCallWatcher* call);
    void UnInhibitDone(QDBusPendingCallWatcher* call);

    QDBusConnection fConnection;
    bool fWanted = false;
    bool fRefused = false; // the last Inhibit failed: not asked again until wanted anew
    QDBusPendingCallWatcher* fPending = nullptr; // the call on its way, if any
    bool fPendingInhibit = false;                // ... is an Inhibit (else an UnInhibit)
    std::optional<uint> fCookie;
};

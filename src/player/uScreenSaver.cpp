#include "uScreenSaver.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
// A service that does not answer within this many milliseconds is taken as absent.
constexpr int CallTimeout = 3000;
// At exit the release waits at most this long.
constexpr int ExitTimeout = 1000;

QDBusMessage ScreenSaverCall(const QString& method) {
    return QDBusMessage::createMethodCall(TScreenSaverInhibitor::ServiceName(),
                                          TScreenSaverInhibitor::ObjectPath(),
                                          TScreenSaverInhibitor::ServiceName(), method);
}
} // namespace

TScreenSaverInhibitor::TScreenSaverInhibitor(QObject* parent, const QDBusConnection& connection)
    : QObject(parent), fConnection(connection) {}

TScreenSaverInhibitor::~TScreenSaverInhibitor() {
    if (!fConnection.isConnected())
        return;
    if (fPending) {
        // An Inhibit still on its way: its cookie is needed to give it back.
        fPending->waitForFinished();
        const QDBusPendingReply<uint> reply = *fPending;
        if (!reply.isError())
            fCookie = reply.value();
        delete fPending;
        fPending = nullptr;
    }
    if (fCookie) {
        QDBusMessage call = ScreenSaverCall(QStringLiteral("UnInhibit"));
        call << *fCookie;
        fConnection.call(call, QDBus::Block, ExitTimeout);
        fCookie.reset();
    }
}

void TScreenSaverInhibitor::SetInhibited(bool on) {
    if (on == fWanted)
        return;
    fWanted = on;
    if (!on)
        fRefused = false;
    Sync();
}

void TScreenSaverInhibitor::Sync() {
    if (fPending || !fConnection.isConnected())
        return; // the answer to the call on its way decides what follows
    if (fWanted && !fCookie && !fRefused) {
        QDBusMessage call = ScreenSaverCall(QStringLiteral("Inhibit"));
        call << QCoreApplication::applicationName() << QStringLiteral("Playing a video");
        fPending = new QDBusPendingCallWatcher(fConnection.asyncCall(call, CallTimeout), this);
        connect(fPending, &QDBusPendingCallWatcher::finished, this,
                &TScreenSaverInhibitor::InhibitDone);
    } else if (!fWanted && fCookie) {
        QDBusMessage call = ScreenSaverCall(QStringLiteral("UnInhibit"));
        call << *fCookie;
        fCookie.reset();
        Q_EMIT HeldChanged(false);
        fPending = new QDBusPendingCallWatcher(fConnection.asyncCall(call, CallTimeout), this);
        connect(fPending, &QDBusPendingCallWatcher::finished, this,
                &TScreenSaverInhibitor::UnInhibitDone);
    }
}

void TScreenSaverInhibitor::InhibitDone(QDBusPendingCallWatcher* call) {
    fPending = nullptr;
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        fRefused = true; // no service, or it said no: the screen saver stays as it is
        return;
    }
    fCookie = reply.value();
    Q_EMIT HeldChanged(true);
    Sync(); // released meanwhile: give it back at once
}

void TScreenSaverInhibitor::UnInhibitDone(QDBusPendingCallWatcher* call) {
    fPending = nullptr;
    call->deleteLater();
    Sync(); // wanted again meanwhile
}

#include "uScreenSaver.h"

#include "platform/ProductInfo.h"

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
        // A call still on its way; an Inhibit's cookie is needed to give it back.
        QDBusPendingCallWatcher* pending = fPending;
        fPending = nullptr;
        disconnect(pending, nullptr, this, nullptr); // its answer is read here
        const bool inhibiting = fPendingInhibit;
        pending->waitForFinished();
        const QDBusPendingReply<uint> reply = *pending;
        if (inhibiting && !reply.isError())
            fCookie = reply.value();
        delete pending;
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
        call << ReadVersionRecord().ProductName << QStringLiteral("Playing a video");
        fPending = new QDBusPendingCallWatcher(fConnection.asyncCall(call, CallTimeout), this);
        fPendingInhibit = true;
        connect(fPending, &QDBusPendingCallWatcher::finished, this,
                &TScreenSaverInhibitor::InhibitDone);
    } else if (!fWanted && fCookie) {
        QDBusMessage call = ScreenSaverCall(QStringLiteral("UnInhibit"));
        call << *fCookie;
        fCookie.reset();
        Q_EMIT HeldChanged(false);
        fPending = new QDBusPendingCallWatcher(fConnection.asyncCall(call, CallTimeout), this);
        fPendingInhibit = false;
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

// A stand-in for the desktop's screen saver service: takes the name
// org.freedesktop.ScreenSaver on the session bus and answers Inhibit and
// UnInhibit as a desktop does, writing one line per call to its standard
// output ("ready", "Inhibit <application>|<reason> <cookie>", "UnInhibit <cookie>").

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>

#include <cstdio>

class TScreenSaverStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    using QObject::QObject;

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason) {
        const uint cookie = ++fLast;
        Say(QStringLiteral("Inhibit %1|%2 %3").arg(application, reason).arg(cookie));
        return cookie;
    }
    void UnInhibit(uint cookie) { Say(QStringLiteral("UnInhibit %1").arg(cookie)); }

public:
    static void Say(const QString& line) {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    }

private:
    uint fLast = 1000;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    TScreenSaverStandIn standIn;
    if (!bus.isConnected() ||
        !bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &standIn,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
        std::fputs("cannot register org.freedesktop.ScreenSaver\n", stderr);
        return 1;
    }
    TScreenSaverStandIn::Say(QStringLiteral("ready"));
    return app.exec();
}

#include "screensaver_standin.moc"

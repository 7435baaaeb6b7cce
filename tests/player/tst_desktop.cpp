// The player on a desktop session, each test on a private session bus of its
// own: the MPRIS service driven by a real client (playerctl), and the screen
// saver held off while a video plays, against a stand-in
// org.freedesktop.ScreenSaver service (screensaver_standin).
#include "common/PrivateBus.h"
#include "common/TestMain.h"

#include "MediaFixtures.h"
#include "PlayerFixture.h"
#include "platform/DataFolder.h"
#include "platform/ErrorReport.h"
#include "player/uMpris.h"
#include "player/uScreenSaver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace media_fixtures;

namespace {
// A running client program whose output is read while this process goes on
// answering the bus (a blocking wait would leave the player's calls unanswered).
struct TClient {
    // The child program. Its standard output stays buffered until Output reads it.
    QProcess process;
    // Waits up to timeout ms for the start, then polls every 10 ms with qWait, which keeps the
    // event loop running. Returns true only if the program ended within the timeout and did not
    // crash. The exit code is not checked.
    bool Run(const QString& program, const QStringList& args, int timeout = 10000) {
        process.start(program, args);
        if (!process.waitForStarted(timeout))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (process.state() != QProcess::NotRunning && timer.elapsed() < timeout)
            QTest::qWait(10);
        return process.state() == QProcess::NotRunning &&
               process.exitStatus() == QProcess::NormalExit;
    }
    // Trimmed, so output such as "Playing" and a trailing newline compares equal to "Playing". A
    // command that prints nothing gives an empty string.
    QString Output() { return QString::fromUtf8(process.readAllStandardOutput()).trimmed(); }
};

// Signals PropertiesChanged of the MPRIS object, seen from another connection.
class TPropertiesListener : public QObject {
    Q_OBJECT
public:
    // Each changed-properties map of the Player interface, in the order the signals arrived.
    QList<QVariantMap> Changes;
    // Listens on a connection other than the player's, so the signal has to pass through the bus.
    // The slot's arguments match the signal's string, map and list, which QtDBus needs in order to
    // deliver it.
    explicit TPropertiesListener(QDBusConnection& connection, const QString& service) {
        connection.connect(service, TMprisService::ObjectPath(),
                           QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("PropertiesChanged"), this,
                           SLOT(Changed(QString, QVariantMap, QStringList)));
    }
    // True if any recorded change set the name to a value equal to the given one. QTRY_VERIFY
    // polls it while signals keep arriving.
    bool Saw(const QString& name, const QVariant& value) const {
        for (const QVariantMap& change : Changes)
            if (change.contains(name) && change.value(name) == value)
                return true;
        return false;
    }
public Q_SLOTS:
    // Changes on other interfaces are dropped, so Saw only ever looks at Player properties.
    void Changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player"))
            Changes << changed;
    }
};
} // namespace

// One private bus and one temporary folder of generated media serve all the tests. Error reports
// are collected in fReported, and cleanup fails any test that produced one.
class TestDesktop : public QObject {
    Q_OBJECT

    sortelle_test::TPrivateBus fBus;
    QTemporaryDir fDir;
    // Messages given to the error report handler during the current test. init clears them and
    // cleanup checks them.
    QStringList fReported;
    // Full path of playerctl, found once in initTestCase.
    QString fPlayerctl;

    QString Media(const QString& name) const { return fDir.filePath(name); }

    // Addresses only the player named quendrix_sortelle, so no other player on the bus is touched.
    // A failed run returns a marker text, so QCOMPARE shows it rather than the empty output that
    // commands such as play-pause give on success.
    QString Playerctl(const QStringList& args) {
        TClient client;
        if (!client.Run(fPlayerctl,
                        QStringList{QStringLiteral("--player=quendrix_sortelle")} + args))
            return QStringLiteral("<playerctl failed>");
        return client.Output();
    }

    // A connection of the test's own, as another program on the bus has.
    QDBusConnection Client() {
        // connectToBus reuses an existing connection of the same name, so every call within a test
        // returns the same "client" connection.
        return QDBusConnection::connectToBus(fBus.Address(), QStringLiteral("client"));
    }

private Q_SLOTS:
    void initTestCase() {
        // The private bus comes first: the player and playerctl both go through it.
        QVERIFY2(fBus.Start(), qPrintable(fBus.Error()));
        fPlayerctl = QStandardPaths::findExecutable(QStringLiteral("playerctl"));
        QVERIFY2(!fPlayerctl.isEmpty(), "playerctl is needed (scripts/packages.txt)");
        QVERIFY(fDir.isValid());
        DataFolder = ComputeDataFolder();
        // Two 120 s silent WAVs. 120 s is 120000000 µs, the length the metadata test expects.
        for (const char* name : {"a120.wav", "b120.wav"})
            QVERIFY(WriteSilentWav(Media(QString::fromLatin1(name)), 120.0));
        // A 20 s video for the screen saver and no-bus tests.
        QVERIFY(MakeVideo(Media(QStringLiteral("film.mp4")), 20));
        // Reports are recorded instead of shown, and the program is told to go on.
        SetErrorReportHandler([this](const QString& message) {
            fReported.append(message);
            return TErrorChoice::Continue;
        });
    }
    // Runs before each test, so no report or CurrentRow value is carried over from the previous
    // one.
    void init() {
        fReported.clear();
        CurrentRow = 0;
    }
    void cleanup() { QVERIFY2(fReported.isEmpty(), qPrintable(fReported.join(QLatin1Char('\n')))); }

    // The inner block destroys the fixture, and with it the window, before the name is checked on
    // the bus again.
    void mprisNameOnTheBus() {
        {
            TFixture f(true);
            // The MPRIS service appears after the window does, so it is polled for.
            QTRY_VERIFY(f.player->Mpris());
            QVERIFY(f.player->Mpris()->Registered());
            QCOMPARE(f.player->Mpris()->ServiceName(),
                     QStringLiteral("org.mpris.MediaPlayer2.quendrix_sortelle"));
            TClient list;
            // --list-all prints one player name per line. The trailing part of the bus name must
            // be one of them.
            QVERIFY(list.Run(fPlayerctl, {QStringLiteral("--list-all")}));
            QVERIFY2(list.Output()
                         .split(QLatin1Char('\n'))
                         .contains(QStringLiteral("quendrix_sortelle")),
                     qPrintable(list.Output()));
            // Before anything is opened the status is Stopped.
            QCOMPARE(Playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
            // A second copy of the program (a connection of its own) takes
            // a name of its own.
            TMprisService second(
                *f.player, QDBusConnection::connectToBus(fBus.Address(), QStringLiteral("second")));
            // The base name is already held by the first connection, so this one gets a name with
            // the .instance suffix.
            QVERIFY(second.Registered());
            QVERIFY(second.ServiceName().startsWith(
                QStringLiteral("org.mpris.MediaPlayer2.quendrix_sortelle.instance")));
        }
        // Gone with the window.
        QVERIFY(!Client().interface()->isServiceRegistered(TMprisService::BaseServiceName()));
    }

    // What the desktop's media controls do, through playerctl.
    void mediaControlsDrivePlayback() {
        // Row 1 is not played: after next, player index 1 is the entry named "Evening Song", row
        // 2. So the player's indices count only the entries that are played.
        TFixture f(false);
        f.Add(Media("a120.wav"), iiAudio);
        f.Add(QStringLiteral("/docs/notes.pdf"), 13);
        f.Add(Media("b120.wav"), iiAudio);
        f.SetName(0, QStringLiteral("Morning Song"));
        f.SetName(2, QStringLiteral("Evening Song"));
        QDBusConnection client = Client();
        QTRY_VERIFY(f.player->Mpris());
        // Created before Open, so the first change to Playing is recorded.
        TPropertiesListener listener(client, f.player->Mpris()->ServiceName());
        QVERIFY(f.Open(0));
        QVERIFY(f.WaitFor(psPlaying));
        QCOMPARE(Playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
        QCOMPARE(Playerctl({QStringLiteral("metadata"), QStringLiteral("title")}),
                 QStringLiteral("Morning Song"));
        // The url is reported as a file URL of the absolute path.
        QCOMPARE(Playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:url")}),
                 QUrl::fromLocalFile(Media("a120.wav")).toString());
        QCOMPARE(Playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}),
                 QStringLiteral("120000000"));
        QTRY_VERIFY(listener.Saw(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")));

        // Play/pause (the media key).
        QCOMPARE(Playerctl({QStringLiteral("play-pause")}), QString());
        QVERIFY(f.WaitFor(psPaused));
        QTRY_VERIFY(listener.Saw(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")));
        QCOMPARE(Playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));

        // Position: set and read back in seconds.
        QCOMPARE(Playerctl({QStringLiteral("position"), QStringLiteral("30")}), QString());
        // Paused, so the position set is read back exactly, 30.0.
        QCOMPARE(f.wmp->controls().currentPosition(), 30.0);
        QCOMPARE(Playerctl({QStringLiteral("position")}).toDouble(), 30.0);
        // "6+" moves forward from the current position: 30 + 6 = 36.
        QCOMPARE(Playerctl({QStringLiteral("position"), QStringLiteral("6+")}), QString());
        QCOMPARE(f.wmp->controls().currentPosition(), 36.0);

        // Next: the entry left keeps its position; the next one plays.
        QCOMPARE(Playerctl({QStringLiteral("next")}), QString());
        QVERIFY(f.WaitFor(psPlaying));
        QCOMPARE(f.wmp->currentIndex(), 1);
        // The entry that was left keeps 36 s and 30 %, since 36 of 120 s is 30 %.
        QCOMPARE(f.Position(0), 36.0);
        QCOMPARE(f.Progress(0), 30);
        QCOMPARE(Playerctl({QStringLiteral("metadata"), QStringLiteral("title")}),
                 QStringLiteral("Evening Song"));
        // At player index 1 there is an entry before the current one, so CanGoPrevious becomes
        // true.
        QTRY_VERIFY(listener.Saw(QStringLiteral("CanGoPrevious"), true));

        // Volume.
        QCOMPARE(Playerctl({QStringLiteral("volume"), QStringLiteral("0.3")}), QString());
        // playerctl's 0.3 is 30 on the player's 0 to 100 scale, and it is published back as 0.3.
        QCOMPARE(f.wmp->volume(), 30);
        QTRY_VERIFY(listener.Saw(QStringLiteral("Volume"), 0.3));

        // Stop saves position and percentage into the row, as the stop button does.
        QCOMPARE(Playerctl({QStringLiteral("pause")}), QString());
        QVERIFY(f.WaitFor(psPaused));
        QCOMPARE(Playerctl({QStringLiteral("position"), QStringLiteral("54")}), QString());
        QCOMPARE(Playerctl({QStringLiteral("stop")}), QString());
        QCOMPARE(f.wmp->playState(), psStopped);
        QCOMPARE(f.Position(2), 54.0);
        // 54 of 120 s is 45 %, stored in row 2.
        QCOMPARE(f.Progress(2), 45);
        QCOMPARE(Playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
        // Previous from the stopped second entry plays the first again.
        QCOMPARE(Playerctl({QStringLiteral("previous")}), QString());
        QVERIFY(f.WaitFor(psPlaying));
        QCOMPARE(f.wmp->currentIndex(), 0);
        QCOMPARE(f.Position(2), 54.0); // a stopped entry has nothing more to save
        // After close, the service still answers and reports Stopped.
        f.player->close();
        QCOMPARE(Playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
    }

    // Raise shows the player window; SetPosition ignores another track's id.
    void raiseAndSetPosition() {
        TFixture f(false);
        f.Add(Media("a120.wav"), iiAudio);
        QVERIFY(f.Open(0));
        // Paused at 10 s, the reference position for both SetPosition calls below.
        QVERIFY(f.PauseAt(10));
        // Hidden first, so only Raise can make the window visible again.
        f.player->hide();
        QTRY_VERIFY(f.player->Mpris());
        QDBusConnection client = Client();
        const QString service = f.player->Mpris()->ServiceName();
        // An asynchronous call polled with QTRY keeps the event loop running, so the player's
        // connection in this same process can answer.
        const auto call = [&](const QString& interface, const QString& method,
                              const QVariantList& args) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                service, TMprisService::ObjectPath(), interface, method);
            message.setArguments(args);
            QDBusPendingCall pending = client.asyncCall(message);
            QTRY_VERIFY(pending.isFinished());
            QVERIFY2(!pending.isError(), qPrintable(pending.error().message()));
        };
        call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"), {});
        QVERIFY(f.player->isVisible());
        // An object path that is not the current track's id.
        const QDBusObjectPath other(QStringLiteral("/org/quendrix/Sortelle/Track/999_0"));
        call(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("SetPosition"),
             {QVariant::fromValue(other), qlonglong(50000000)});
        QCOMPARE(f.wmp->controls().currentPosition(), 10.0);
        // With the current track's id, the same call moves the position to 50 s.
        call(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("SetPosition"),
             {QVariant::fromValue(f.player->Mpris()->TrackId()), qlonglong(50000000)});
        QCOMPARE(f.wmp->controls().currentPosition(), 50.0);
        f.player->close();
    }

    // The screen saver is held off while a video plays, and only then.
    void screenSaverWhileVideoPlays() {
        QProcess standIn;
        standIn.start(QStringLiteral(SORTELLE_BINARY_DIR "/tests/player/screensaver_standin"));
        QVERIFY(standIn.waitForStarted(10000));
        QString log;
        // readAllStandardOutput drains the buffer, so lines accumulates everything into log and
        // re-splits it, leaving out "ready".
        const auto lines = [&] {
            log += QString::fromUtf8(standIn.readAllStandardOutput());
            QStringList out = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            out.removeAll(QStringLiteral("ready"));
            return out;
        };
        QTRY_VERIFY((log += QString::fromUtf8(standIn.readAllStandardOutput()))
                        .contains(QLatin1String("ready")));
        {
            TFixture f(false);
            f.Add(Media("a120.wav"), iiAudio);
            f.Add(Media("film.mp4"), iiVideo);
            // The inhibitor object appears after the window, so it is polled for.
            QTRY_VERIFY(f.player->ScreenSaver());
            TScreenSaverInhibitor& saver = *f.player->ScreenSaver();

            // Audio: nothing.
            QVERIFY(f.Open(0));
            QVERIFY(f.WaitFor(psPlaying));
            // Leaves time for any call an audio item might cause; none may come.
            QTest::qWait(200);
            QCOMPARE(lines(), QStringList());

            // A video: one Inhibit for as long as it plays.
            QVERIFY(f.Open(1));
            QVERIFY(f.WaitFor(psPlaying));
            QVERIFY(f.wmp->ShowsVideo());
            QTRY_VERIFY(saver.Held());
            // The extra 300 ms shows that a playing video calls Inhibit once, not repeatedly.
            QTest::qWait(300);
            QCOMPARE(lines(),
                     QStringList{QStringLiteral("Inhibit Quendrix Sortelle|Playing a video 1001")});
            // Pause gives it back, playing takes it again.
            f.wmp->controls().pause();
            QVERIFY(f.WaitFor(psPaused));
            // Pausing gives back cookie 1001.
            QTRY_COMPARE(lines().size(), 2);
            QCOMPARE(lines().last(), QStringLiteral("UnInhibit 1001"));
            f.wmp->controls().play();
            QVERIFY(f.WaitFor(psPlaying));
            QTRY_COMPARE(lines().size(), 3);
            // Playing again takes a new cookie, 1002.
            QVERIFY(lines().last().endsWith(QLatin1String(" 1002")));
            // Stop.
            f.player->btnStop->click();
            QTRY_COMPARE(lines().size(), 4);
            QCOMPARE(lines().last(), QStringLiteral("UnInhibit 1002"));
            // Closing the window.
            f.wmp->controls().play();
            QVERIFY(f.WaitFor(psPlaying));
            QTRY_COMPARE(lines().size(), 5);
            f.player->close();
            QTRY_COMPARE(lines().size(), 6);
            QCOMPARE(lines().last(), QStringLiteral("UnInhibit 1003"));
            QVERIFY(!saver.Held());
            // Exit while a video plays.
            QVERIFY(f.Open(1));
            QVERIFY(f.WaitFor(psPlaying));
            QTRY_COMPARE(lines().size(), 7);
        }
        QTRY_COMPARE(lines().size(), 8);
        QCOMPARE(lines().last(), QStringLiteral("UnInhibit 1004"));
        {
            // A video started before the bus was reached is held off once it is.
            TFixture f(false);
            f.Add(Media("film.mp4"), iiVideo);
            // Right after construction there is no inhibitor yet, while the video may already be
            // playing.
            QVERIFY(!f.player->ScreenSaver());
            QVERIFY(f.Open(0));
            QVERIFY(f.WaitFor(psPlaying));
            // Once the inhibitor exists it inhibits for the video already playing, taking cookie
            // 1005, which destroying the fixture gives back.
            QTRY_COMPARE(lines().size(), 9);
            QVERIFY(lines().last().startsWith(QLatin1String("Inhibit ")));
        }
        QTRY_COMPARE(lines().size(), 10);
        QCOMPARE(lines().last(), QStringLiteral("UnInhibit 1005"));
        standIn.terminate();
        standIn.waitForFinished(5000);
    }

    // Without a session bus the player plays as before: nothing registered,
    // nothing held, nothing reported.
    void withoutABus() {
        // A bus address whose socket does not exist, so the connection fails.
        const QDBusConnection none =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=") + sortelle_test::HomeDir() +
                                              QStringLiteral("/.runtime/no-such-bus"),
                                          QStringLiteral("none"));
        QVERIFY(!none.isConnected());
        TFixture f(true);
        // Registration on the unconnected connection fails without a report, which cleanup would
        // catch.
        TMprisService mpris(*f.player, none);
        QVERIFY(!mpris.Registered());
        // Asking for inhibition with no bus leaves nothing held.
        TScreenSaverInhibitor saver(nullptr, none);
        saver.SetInhibited(true);
        QVERIFY(!saver.Held());
        f.Add(Media("film.mp4"), iiVideo);
        QVERIFY(f.Open(0));
        // The video plays to the end (100 %) with neither service working.
        QTRY_COMPARE(f.Progress(0), 100);
    }
};

SORTELLE_TEST_MAIN(TestDesktop)
#include "tst_desktop.moc"

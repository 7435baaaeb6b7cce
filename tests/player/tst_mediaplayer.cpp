#include "common/TestMain.h"

#include "MediaFixtures.h"
#include "player/uMediaPlayer.h"
#include "player/uMediaPlayerViews.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <cmath>

using namespace media_fixtures;

namespace {
// Turns off video and audio output, so the player runs without a display or sound device.
TMediaPlayerOptions Headless(bool untimed) {
    TMediaPlayerOptions options;
    options.Video = TMediaPlayerOptions::TVideo::None;
    options.Audio = TMediaPlayerOptions::TAudio::None;
    options.Untimed = untimed;
    return options;
}

// Records every play state and, at each, the item the component holds.
struct TStateLog {
    // Every state received, in order, including repeats.
    QList<int> States;
    QStringList Urls; // "state:url" for the states 3 and 8
    // The player is the connection's context object, so the lambda is disconnected when the player
    // is destroyed.
    explicit TStateLog(TMediaPlayer& player) {
        QObject::connect(&player, &TMediaPlayer::PlayStateChange, &player,
                         [this, &player](int state) {
                             States.append(state);
                             // currentMedia is read at the moment of the signal, so each entry
                             // shows the item held then, or an empty url when there is none.
                             if (state == psPlaying || state == psMediaEnded) {
                                 const TMediaItemPtr item = player.currentMedia();
                                 Urls.append(QString::number(state) + QLatin1Char(':') +
                                             (item ? item->sourceURL() : QString()));
                             }
                         });
    }
    int Count(int state) const { return int(States.count(state)); }
};

// Polls every 5 ms through qWait so the player's events keep being handled. The state is checked
// again after the loop, so the result is true only if the state was reached within the timeout.
bool WaitForState(TMediaPlayer& player, TPlayState state, int timeout = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (player.playState() != state && timer.elapsed() < timeout)
        QTest::qWait(5);
    return player.playState() == state;
}
} // namespace

class TestMediaPlayer : public QObject {
    Q_OBJECT

    QTemporaryDir fDir;
    QString Path(const QString& name) const { return fDir.filePath(name); }

private Q_SLOTS:
    // notes.txt gives newMedia and the playlist a file that exists but cannot be played.
    void initTestCase() {
        QVERIFY(fDir.isValid());
        QVERIFY(WriteSilentWav(Path("a83.wav"), 83));
        QVERIFY(WriteSilentWav(Path("a2.wav"), 2));
        QVERIFY(WriteSilentWav(Path("a1.wav"), 1));
        QVERIFY(WriteSilentWav(Path("a120.wav"), 120));
        QVERIFY(WriteSilentWav(Path("a30.wav"), 30));
        QFile text(Path("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("just some words, not media\n");
    }

    // Under an hour the text is MM:SS, and from an hour on it is H:MM:SS with unpadded hours.
    // Seconds are rounded before splitting, so 3599.6 becomes 3600, giving 1:00:00, and 82.6
    // becomes 83, giving 01:23. Negative, NaN and infinite values give an empty text.
    void formatDuration_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("83 s") << 83.0 << "01:23";
        QTest::newRow("3723 s") << 3723.0 << "1:02:03";
        QTest::newRow("zero") << 0.0 << "00:00";
        QTest::newRow("just below an hour") << 3599.0 << "59:59";
        QTest::newRow("one hour") << 3600.0 << "1:00:00";
        QTest::newRow("rounds to the hour") << 3599.6 << "1:00:00";
        QTest::newRow("fraction") << 82.6 << "01:23";
        QTest::newRow("ten hours") << 36000.0 << "10:00:00";
        QTest::newRow("unknown") << -1.0 << "";
        QTest::newRow("not a number") << std::nan("") << "";
        QTest::newRow("infinite") << HUGE_VAL << "";
    }
    void formatDuration() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(FormatDuration(seconds), text);
    }

    // The 83 s WAV is measured to within 0.01 s, and its text is 01:23.
    void newMediaReadsDuration() {
        TMediaPlayer player(Headless(true), nullptr);
        const TMediaItemPtr wav = player.newMedia(Path("a83.wav"));
        QCOMPARE(wav->sourceURL(), Path("a83.wav"));
        QVERIFY(qAbs(wav->duration() - 83.0) < 0.01);
        QCOMPARE(wav->durationString(), QStringLiteral("01:23"));

        // Not media, missing, empty: no duration and an empty text, no error.
        for (const QString& path : {Path("notes.txt"), Path("missing.mp4"), QString(), Path("")}) {
            const TMediaItemPtr item = player.newMedia(path);
            QCOMPARE(item->sourceURL(), path);
            QCOMPARE(item->duration(), 0.0);
            QVERIFY(!item->durationKnown());
            QCOMPARE(item->durationString(), QString());
        }
        // The WAV checks above have already run, so only the video part is skipped.
        if (!HaveFfmpeg())
            QSKIP("ffmpeg is not installed: no video to measure");
        QVERIFY(MakeVideo(Path("v3.mp4"), 3));
        const TMediaItemPtr video = player.newMedia(Path("v3.mp4"));
        // An encoded video's measured length may differ from the requested 3 s, hence the 0.2 s
        // tolerance.
        QVERIFY(qAbs(video->duration() - 3.0) < 0.2);
        QCOMPARE(video->durationString(), QStringLiteral("00:03"));
    }

    // Names that a player could take for standard input, a protocol or a URL
    // are files in the working folder, and are read as such.
    void pathsAreAlwaysLocalFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("dash") << "-";
        QTest::newRow("pipe protocol") << "pipe:0";
        QTest::newRow("url") << "http://example.invalid/a.wav";
        QTest::newRow("mpv protocol") << "av://lavfi:sine";
        QTest::newRow("option-like") << "--volume=100";
        QTest::newRow("file prefix") << "file:x.wav";
    }
    // Each name becomes a real file in a fresh working folder. The scope guard restores the old
    // working folder even when a QVERIFY returns early.
    void pathsAreAlwaysLocalFiles() {
        QFETCH(QString, name);
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        const auto restore = qScopeGuard([&] { QDir::setCurrent(saved); });
        QVERIFY(WriteSilentWav(work.filePath(name), 2));

        // A relative name is made absolute in the working folder: with the folder /tmp/w, "-"
        // becomes "/tmp/w/-".
        const QByteArray argument = LocalFileArgument(name);
        QVERIFY(argument.startsWith('/'));
        QCOMPARE(QFile::decodeName(argument), work.path() + QLatin1Char('/') + name);
        QVERIFY(qAbs(ProbeMediaDuration(name) - 2.0) < 0.01);

        TMediaPlayer player(Headless(true), nullptr);
        TStateLog log(player);
        const TPlaylistPtr playlist = player.newPlaylist("Temp", "eee");
        playlist->appendItem(player.newMedia(name));
        player.setCurrentPlaylist(playlist);
        // Our two-second file plays and ends; a generator or standard input
        // would not end, an unreachable URL would not play.
        QTRY_COMPARE_WITH_TIMEOUT(player.playState(), psStopped, 10000);
        // 3 is Playing and 8 is MediaEnded. The url stays the name as given, not the absolute
        // path.
        QCOMPARE(log.Urls, (QStringList{"3:" + name, "8:" + name}));
    }

    // Default settings of a new player. The slider named wmpVolume shows the volume and sets it.
    void embeddedSettings() {
        TMediaPlayer player(Headless(true), nullptr);
        QCOMPARE(player.volume(), 50);
        QCOMPARE(player.mute(), false);
        QCOMPARE(player.rate(), 1.0);
        QCOMPARE(player.fullScreen(), false);
        QVERIFY(!player.UsesOpenGL()); // offscreen: no OpenGL
        QVERIFY(!player.currentMedia());
        QCOMPARE(player.controls().currentPosition(), 0.0);
        auto* volume = player.findChild<QSlider*>("wmpVolume");
        QVERIFY(volume);
        QCOMPARE(volume->value(), 50);
        volume->setValue(20);
        QCOMPARE(player.volume(), 20);
    }

    // The playlist plays in append order and moves on by itself; an item that
    // cannot be played is skipped without being reported as playing.
    void playlistPlaysInOrderAndSkipsUnplayable() {
        // missing.wav and notes.txt never reach Playing, so the log holds only the three playable
        // items, each as one Playing and one MediaEnded pair.
        if (!HaveFfmpeg())
            QSKIP("ffmpeg is not installed");
        QVERIFY(MakeVideo(Path("v2.mp4"), 2));
        TMediaPlayer player(Headless(true), nullptr);
        TStateLog log(player);
        const TPlaylistPtr playlist = player.newPlaylist("Temp", "eee");
        // Clearing a new playlist is allowed and leaves it empty.
        playlist->clear();
        QCOMPARE(playlist->count(), 0);
        for (const char* name : {"a2.wav", "missing.wav", "notes.txt", "v2.mp4", "a1.wav"})
            playlist->appendItem(player.newMedia(Path(name)));
        QCOMPARE(playlist->count(), 5);
        player.setCurrentPlaylist(playlist);
        QCOMPARE(player.currentPlaylist(), playlist);
        QCOMPARE(player.currentMedia()->sourceURL(), Path("a2.wav"));
        QTRY_COMPARE_WITH_TIMEOUT(player.playState(), psStopped, 15000);
        QCOMPARE(log.Urls, (QStringList{"3:" + Path("a2.wav"), "8:" + Path("a2.wav"),
                                        "3:" + Path("v2.mp4"), "8:" + Path("v2.mp4"),
                                        "3:" + Path("a1.wav"), "8:" + Path("a1.wav")}));
        // The first state reported is Transitioning, before anything plays. The last is Stopped,
        // once the fifth item has ended.
        QCOMPARE(log.States.first(), int(psTransitioning));
        QCOMPARE(log.States.last(), int(psStopped));
        QVERIFY(!player.currentMedia()); // the playlist has run out
        QCOMPARE(player.status(), QStringLiteral("Stopped"));
        // With no current item left, the audio title display is hidden again.
        QVERIFY(player.findChild<TAudioDisplay*>()->isHidden());
    }

    // A position set before the item has loaded is where it starts.
    void positionBeforeLoadAppliesWhenLoaded() {
        TMediaPlayer player(Headless(false), nullptr);
        const TPlaylistPtr playlist = player.newPlaylist("Temp", "eee");
        playlist->appendItem(player.newMedia(Path("a120.wav")));
        player.setCurrentPlaylist(playlist);
        // The position is accepted and read back at once, before play has loaded the item.
        player.controls().setCurrentPosition(95.5);
        QCOMPARE(player.controls().currentPosition(), 95.5);
        double atStart = -1;
        // atStart < 0 keeps only the first Playing, the position the item actually started from.
        connect(&player, &TMediaPlayer::PlayStateChange, this, [&](int state) {
            if (state == psPlaying && atStart < 0)
                atStart = player.controls().currentPosition();
        });
        player.controls().play();
        QVERIFY(WaitForState(player, psPlaying));
        // Up to a second of playback may pass before the signal is handled, hence the range 95.5
        // to 96.5.
        QVERIFY2(atStart >= 95.5 && atStart < 96.5, qPrintable(QString::number(atStart)));
        QTest::qWait(300);
        const double later = player.controls().currentPosition();
        // After 300 ms of real-time playback (Untimed false), the position is still between 95.5
        // and 97.5.
        QVERIFY2(later > 95.5 && later < 97.5, qPrintable(QString::number(later)));
        QCOMPARE(player.status().left(7), QStringLiteral("Playing"));
        player.close();
    }

    void pauseResumeStopClose() {
        TMediaPlayer player(Headless(false), nullptr);
        TStateLog log(player);
        const TPlaylistPtr playlist = player.newPlaylist("Temp", "eee");
        playlist->appendItem(player.newMedia(Path("a30.wav")));
        player.setCurrentPlaylist(playlist);
        QVERIFY(WaitForState(player, psPlaying));
        player.controls().pause();
        QVERIFY(WaitForState(player, psPaused));
        QCOMPARE(player.status(), QStringLiteral("Paused"));

        // While paused, a seek is reported at once and stays where it went.
        player.controls().setCurrentPosition(12.25);
        QCOMPARE(player.controls().currentPosition(), 12.25);
        QTest::qWait(200);
        QVERIFY2(qAbs(player.controls().currentPosition() - 12.25) < 0.01,
                 qPrintable(QString::number(player.controls().currentPosition())));

        player.controls().play();
        QVERIFY(WaitForState(player, psPlaying));
        // Playing is logged twice, once at the start and once on resume.
        QCOMPARE(log.States.count(psPlaying), 2); // started, then resumed
        QCOMPARE(log.States.count(psPaused), 1);

        // Stop takes effect synchronously. The state is Stopped at once, the position returns to
        // 0, and the item stays current.
        player.controls().stop();
        QCOMPARE(player.playState(), psStopped);
        QCOMPARE(player.status(), QStringLiteral("Stopped"));
        QCOMPARE(player.controls().currentPosition(), 0.0);
        QVERIFY(player.currentMedia()); // still the current item
        QTest::qWait(200);
        // After 200 ms there is still no Stopped-to-other change and no MediaEnded from the
        // stopped item.
        QCOMPARE(player.playState(), psStopped); // no late event from the old item
        QCOMPARE(log.Count(psMediaEnded), 0);

        // Play after stop starts the item again.
        player.controls().play();
        // Replay begins near the start, under 2 s, not at 12.25 s.
        QVERIFY(WaitForState(player, psPlaying));
        QVERIFY(player.controls().currentPosition() < 2);

        // Close drops the item and the playlist and resets the position. The status then reads
        // neither Playing nor Paused.
        player.close();
        QVERIFY(!player.currentMedia());
        QVERIFY(!player.currentPlaylist());
        QCOMPARE(player.controls().currentPosition(), 0.0);
        QVERIFY(!player.status().startsWith(QLatin1String("Playing")));
        QVERIFY(!player.status().startsWith(QLatin1String("Paused")));
        QTest::qWait(200);
        QCOMPARE(log.Count(psMediaEnded), 0);
    }

    // A new playlist replaces the one playing; nothing of the old one is
    // reported afterwards.
    void newPlaylistReplacesPlayingOne() {
        // Playing a30 is logged, then a1 takes over. a30 gets no MediaEnded, and a83 from the
        // first playlist never plays.
        TMediaPlayer player(Headless(false), nullptr);
        TStateLog log(player);
        TPlaylistPtr first = player.newPlaylist("Temp", "eee");
        first->appendItem(player.newMedia(Path("a30.wav")));
        first->appendItem(player.newMedia(Path("a83.wav")));
        player.setCurrentPlaylist(first);
        QVERIFY(WaitForState(player, psPlaying));
        TPlaylistPtr second = player.newPlaylist("Temp", "eee");
        second->appendItem(player.newMedia(Path("a1.wav")));
        player.setCurrentPlaylist(second);
        QCOMPARE(player.currentMedia()->sourceURL(), Path("a1.wav"));
        QVERIFY(WaitForState(player, psStopped, 15000));
        QCOMPARE(log.Urls, (QStringList{"3:" + Path("a30.wav"), "3:" + Path("a1.wav"),
                                        "8:" + Path("a1.wav")}));
    }

    // The controls follow the component: play shows pause, the time and the
    // length are shown, stop is there where the window's own stop lies.
    void controlsFollowPlayback() {
        TMediaPlayer player(Headless(false), nullptr);
        player.resize(689, 453);
        player.show();
        auto* bar = player.findChild<TMediaControlBar*>();
        QVERIFY(bar);
        // The stop button sits at x 35, 8 px below the top of the bar along the bottom of a 453 px
        // high window, and is 24 by 24 px.
        QCOMPARE(QRect(bar->StopButton()->mapTo(&player, QPoint(0, 0)), bar->StopButton()->size()),
                 QRect(35, 453 - TMediaControlBar::BarHeight + 8, 24, 24));
        // Stop is disabled until something plays.
        QVERIFY(!bar->StopButton()->isEnabled());
        const TPlaylistPtr playlist = player.newPlaylist("Temp", "eee");
        playlist->appendItem(player.newMedia(Path("a83.wav")));
        player.setCurrentPlaylist(playlist);
        QVERIFY(WaitForState(player, psPlaying));
        QCOMPARE(bar->LengthLabel()->text(), QStringLiteral("01:23"));
        QVERIFY(bar->StopButton()->isEnabled());
        QCOMPARE(bar->PlayButton()->toolTip(), QStringLiteral("Pause"));
        // An audio item shows its name instead of a black area.
        auto* audio = player.findChild<TAudioDisplay*>();
        QVERIFY(audio->isVisible());
        // An audio item's title is its file name without the extension.
        QCOMPARE(audio->Title(), QStringLiteral("a83"));
        bar->PlayButton()->click();
        QVERIFY(WaitForState(player, psPaused));
        QCOMPARE(bar->PlayButton()->toolTip(), QStringLiteral("Play"));
        player.controls().setCurrentPosition(61);
        // The time label follows the seek, 61 s shown as 01:01. The slider counts in milliseconds,
        // so it reads 61000 ± 1.
        QTRY_COMPARE(bar->TimeLabel()->text(), QStringLiteral("01:01"));
        QVERIFY(qAbs(bar->SeekSlider()->value() - 61000) <= 1);
        bar->StopButton()->click();
        QCOMPARE(player.playState(), psStopped);
        player.close();
    }

    // A click on the seek bar goes to where it was clicked (a page toward the
    // pointer per click was a few seconds of an 83 s item), paused or playing.
    void seekBarJumpsToTheClick_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("paused");
        QTest::newRow("three quarters, paused") << 0.75 << true;
        QTest::newRow("a fifth, paused") << 0.2 << true;
        QTest::newRow("near the end, playing") << 0.9 << false;
    }
    void seekBarJumpsToTheClick() {
        QFETCH(double, fraction);
        QFETCH(bool, paused);
        TMediaPlayer player(Headless(false), nullptr);
        player.resize(689, 453);
        player.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player));
        auto* bar = player.findChild<TMediaControlBar*>();
        const TPlaylistPtr playlist = player.newPlaylist("Temp", "eee");
        playlist->appendItem(player.newMedia(Path("a83.wav")));
        player.setCurrentPlaylist(playlist);
        QVERIFY(WaitForState(player, psPlaying));
        if (paused) {
            player.controls().pause();
            QVERIFY(WaitForState(player, psPaused));
        }
        QSlider* seek = bar->SeekSlider();
        // Waits until the slider is enabled and its range covers the 83 s item in milliseconds, so
        // the click maps onto the item's length.
        QTRY_VERIFY(seek->isEnabled() && seek->maximum() > 80000);
        // Clicks at the given fraction of the slider's width, at half its height.
        const QPoint at(int(seek->width() * fraction), seek->height() / 2);
        QTest::mouseClick(seek, Qt::LeftButton, {}, at);
        // Where the click lands, within the handle's half width either way.
        const double expected = 83 * fraction;
        // The tolerance is 12 px of slider width in seconds, plus one second. For a 600 px slider
        // that is 83 × 12 / 600 + 1 = 2.66 s.
        const double slack = 83.0 * 12 / seek->width() + 1;
        QTRY_VERIFY2(qAbs(player.controls().currentPosition() - expected) <= slack,
                     qPrintable(QString::number(player.controls().currentPosition())));
        // Seeking does not change play state: a paused item stays paused and a playing one keeps
        // playing.
        QCOMPARE(player.playState(), paused ? psPaused : psPlaying);
        player.close();
    }
};

SORTELLE_TEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"

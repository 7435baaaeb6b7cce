// libmpv and FFmpeg are loaded at their first use: where they cannot be
// loaded, playback fails with a clear error and lengths are unknown, and the
// program goes on. Run in a child process whose library path holds broken
// copies of them, so that the loader really fails.

#include "common/TestMain.h"

#include "MediaFixtures.h"
#include "platform/Errors.h"
#include "player/uMediaPlayer.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace media_fixtures;

namespace {
const char* const kChildVariable = "SORTELLE_BROKEN_MEDIA_LIBRARIES";
}

class TestMediaLibs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutTheLibrariesPlaybackFailsClearly() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char* name : {"libmpv.so.2", "libavformat.so.59", "libavutil.so.57"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a shared library\n");
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), dir.path());
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("inTheChild")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        QVERIFY2(output.contains("PASS   : TestMediaLibs::inTheChild()"), output.constData());
    }

    void inTheChild() {
        if (qEnvironmentVariableIsEmpty(kChildVariable))
            QSKIP("runs in the child process of withoutTheLibrariesPlaybackFailsClearly");
        QTemporaryDir dir;
        const QString song = dir.filePath(QStringLiteral("song.wav"));
        QVERIFY(WriteSilentWav(song, 2));

        // The length of a file is unknown, as for a file FFmpeg cannot read.
        QCOMPARE(ProbeMediaDuration(song), -1.0);
        TMediaItem item(song);
        QVERIFY(!item.durationKnown());
        QCOMPARE(item.durationString(), QString());

        TMediaPlayerOptions options;
        options.Video = TMediaPlayerOptions::TVideo::None;
        options.Audio = TMediaPlayerOptions::TAudio::None;
        TMediaPlayer player(options, nullptr);
        player.SetVolume(20); // kept without libmpv
        QCOMPARE(player.volume(), 20);
        player.controls().play(); // nothing to play: no error
        const TPlaylistPtr playlist = player.newPlaylist("Temp", "eee");
        playlist->appendItem(player.newMedia(song));
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                player.setCurrentPlaylist(playlist);
                QFAIL("playback started without libmpv");
            } catch (const Exception& error) {
                QVERIFY2(error.Message().startsWith(
                             QStringLiteral("The media player could not be started (")),
                         qPrintable(error.Message()));
                QVERIFY2(error.Message().contains(QStringLiteral("libmpv.so.2")),
                         qPrintable(error.Message()));
            }
            QVERIFY(!player.currentMedia());
            QCOMPARE(player.currentPlaylist(), TPlaylistPtr());
        }
        player.controls().stop();
        player.close();
        QCOMPARE(player.status(), QStringLiteral("Ready"));
    }
};

SORTELLE_TEST_MAIN(TestMediaLibs)
#include "tst_medialibs.moc"

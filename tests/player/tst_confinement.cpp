// A catalogue entry plays, and its length is read from, the one local file it
// names: a file that holds an EDL, a playlist or an HLS index naming a server
// makes no request reach that server, on play or on import, and is "could
// not be played" like any unplayable file. The server is a listening socket
// on 127.0.0.1 that this test runs and counts the connections of.

#include "common/TestMain.h"

#include "MediaFixtures.h"
#include "player/uMediaPlayer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace media_fixtures;

namespace {
// A TCP server on 127.0.0.1 that answers nothing and counts who connects.
class TCountingServer {
public:
    TCountingServer() {
        fSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fSocket < 0 || ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(fSocket, 64) != 0 ||
            ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        fPort = ntohs(address.sin_port);
    }
    ~TCountingServer() {
        for (int fd : fAccepted)
            ::close(fd);
        if (fSocket >= 0)
            ::close(fSocket);
    }
    quint16 Port() const { return fPort; }
    QByteArray Url(const char* name) const {
        return "http://127.0.0.1:" + QByteArray::number(fPort) + "/" + name;
    }
    // The connections made so far (a connect completes in the kernel's
    // queue whether or not anyone accepts it yet).
    int Connections() {
        for (;;) {
            const int fd = ::accept4(fSocket, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                break;
            fAccepted.append(fd);
        }
        return int(fAccepted.size());
    }

private:
    int fSocket = -1;
    quint16 fPort = 0;
    QList<int> fAccepted;
};

TMediaPlayerOptions Headless() {
    TMediaPlayerOptions options;
    options.Video = TMediaPlayerOptions::TVideo::None;
    options.Audio = TMediaPlayerOptions::TAudio::None;
    options.Untimed = true;
    return options;
}

bool WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}
} // namespace

class TestConfinement : public QObject {
    Q_OBJECT

    QTemporaryDir fDir;
    TCountingServer fServer;
    QString Path(const QString& name) const { return fDir.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(fDir.isValid());
        QVERIFY(fServer.Port() != 0);
        QVERIFY(WriteSilentWav(Path("after.wav"), 1));
        QVERIFY(WriteSilentWav(Path("local.wav"), 2));
    }

    void onlyTheFileItself_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        const QByteArray local = QFile::encodeName(Path("local.wav"));
        QTest::newRow("EDL naming the server") << "edl.mp3"
                                               << "# mpv EDL v0\n" + fServer.Url("edl.wav") + "\n";
        QTest::newRow("EDL naming a local file") << "edl-local.mp3"
                                                 << "# mpv EDL v0\n" + local + ",0,2\n";
        QTest::newRow("pls") << "list.mp3"
                             << "[playlist]\nFile1=" + fServer.Url("pls.wav") +
                                    "\nTitle1=x\nLength1=-1\nNumberOfEntries=1\nVersion=2\n";
        QTest::newRow("m3u") << "list.ogg"
                             << "#EXTM3U\n#EXTINF:-1,x\n" + fServer.Url("m3u.wav") + "\n";
        QTest::newRow("plain m3u of a local file") << "local-list.mp3" << local + "\n";
        QTest::newRow("HLS index") << "index.mp4"
                                   << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n"
                                      "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:10.0,\n" +
                                          fServer.Url("hls0.ts") + "\n#EXT-X-ENDLIST\n";
        QTest::newRow("HLS master")
            << "master.mp4"
            << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\n" + fServer.Url("variant.m3u8") + "\n";
        QTest::newRow("ffconcat") << "concat.mp3"
                                  << "ffconcat version 1.0\nfile '" + fServer.Url("cc.wav") + "'\n";
    }

    // The length read at import: unknown, and nothing fetched.
    void onlyTheFileItself() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QVERIFY(WriteFile(Path(name), content));
        const int before = fServer.Connections();

        QCOMPARE(ProbeMediaDuration(Path(name)), -1.0);
        QCOMPARE(fServer.Connections(), before);

        // Played, then the next entry: the file is skipped as unplayable and
        // the next one plays to its end.
        TMediaPlayer player(Headless(), nullptr);
        QSignalSpy skipped(&player, &TMediaPlayer::ItemSkipped);
        QStringList played;
        connect(&player, &TMediaPlayer::PlayStateChange, &player, [&](int state) {
            if (state == psPlaying && player.currentMedia())
                played << QFileInfo(player.currentMedia()->sourceURL()).fileName();
        });
        const TPlaylistPtr playlist = player.newPlaylist("Temp", "eee");
        playlist->appendItem(player.newMedia(Path(name)));
        playlist->appendItem(player.newMedia(Path("after.wav")));
        player.setCurrentPlaylist(playlist);
        QTRY_COMPARE_WITH_TIMEOUT(player.playState(), psStopped, 15000);
        // Anything still on its way has time to arrive.
        QTest::qWait(300);
        QCOMPARE(fServer.Connections(), before);
        QCOMPARE(skipped.count(), 1);
        QCOMPARE(skipped.at(0).at(0).toString(), Path(name));
        QCOMPARE(skipped.at(0).at(1).toString(), QStringLiteral("could not be played"));
        QCOMPARE(played, QStringList{QStringLiteral("after.wav")});

        // Alone in its playlist (nothing of ours follows that could take
        // the player's attention first), a few times: what the player does
        // next with what such a file names may race with its own move on.
        for (int attempt = 2; attempt <= 6; ++attempt) {
            const TPlaylistPtr alone = player.newPlaylist("Temp", "eee");
            alone->appendItem(player.newMedia(Path(name)));
            player.setCurrentPlaylist(alone);
            QTRY_COMPARE_WITH_TIMEOUT(skipped.count(), attempt, 15000);
            QTest::qWait(100);
        }
        QTest::qWait(300);
        QCOMPARE(fServer.Connections(), before);
        QCOMPARE(player.playState(), psStopped);
    }

    // An HLS index naming a local segment: the segment is another file, so
    // the index has no length and does not play (nothing to do with the
    // network this time: the file is read by its own name only).
    void hlsOfLocalSegments() {
        if (!HaveFfmpeg())
            QSKIP("ffmpeg is not installed: no segment to name");
        QVERIFY(MakeVideo(Path("segment.ts"), 1));
        QVERIFY(ProbeMediaDuration(Path("segment.ts")) > 0.5);
        QVERIFY(WriteFile(Path("segments.mp4"),
                          "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" +
                              QFile::encodeName(Path("segment.ts")) + "\n#EXT-X-ENDLIST\n"));
        QCOMPARE(ProbeMediaDuration(Path("segments.mp4")), -1.0);
        TMediaPlayer player(Headless(), nullptr);
        QSignalSpy skipped(&player, &TMediaPlayer::ItemSkipped);
        const TPlaylistPtr playlist = player.newPlaylist("Temp", "eee");
        playlist->appendItem(player.newMedia(Path("segments.mp4")));
        player.setCurrentPlaylist(playlist);
        QTRY_COMPARE_WITH_TIMEOUT(skipped.count(), 1, 15000);
        QCOMPARE(skipped.at(0).at(1).toString(), QStringLiteral("could not be played"));
    }

    // What the confinement must not cost: ordinary local media still plays
    // and has its length.
    void localMediaStillPlays() {
        QVERIFY(qAbs(ProbeMediaDuration(Path("local.wav")) - 2.0) < 0.01);
        if (!HaveFfmpeg())
            QSKIP("ffmpeg is not installed: no video or mp3 to play");
        for (const char* name : {"v.mp4", "v.mkv", "v.webm"})
            QVERIFY(MakeVideo(Path(name), 1));
        TMediaPlayer player(Headless(), nullptr);
        QSignalSpy skipped(&player, &TMediaPlayer::ItemSkipped);
        const TPlaylistPtr playlist = player.newPlaylist("Temp", "eee");
        for (const char* name : {"v.mp4", "v.mkv", "v.webm", "local.wav"}) {
            QVERIFY2(ProbeMediaDuration(Path(name)) > 0.5, name);
            playlist->appendItem(player.newMedia(Path(name)));
        }
        player.setCurrentPlaylist(playlist);
        QTRY_COMPARE_WITH_TIMEOUT(player.playState(), psStopped, 20000);
        QCOMPARE(skipped.count(), 0);
    }
};

SORTELLE_TEST_MAIN(TestConfinement)
#include "tst_confinement.moc"

// libmpv and FFmpeg stay out of the process until they are needed: showing
// the windows and a collection maps neither; the first video imported (its
// length is read) brings FFmpeg, the first playback libmpv.

#include "common/TestMain.h"

#include "MainFixture.h"
#include "player/MediaFixtures.h"
#include "player/uMediaPlayer.h"
#include "player/uPlayer.h"

using namespace media_fixtures;

namespace {
// Whether a library whose file name starts with `name` is mapped into this
// process, from the kernel's own list.
bool Mapped(const char* name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    const QByteArray needle = QByteArray("/") + name;
    return maps.readAll().contains(needle);
}
} // namespace

class TestLazyMedia : public QObject {
    Q_OBJECT
    TMainFixture f;

private Q_SLOTS:
    void initTestCase() { f.InstallSeams(); }

    void mediaLibrariesLoadAtFirstUse() {
        if (!HaveFfmpeg())
            QSKIP("ffmpeg is not installed");
        const QString video = TMainFixture::FilesFolder() + QStringLiteral("/clip.mp4");
        const QString song = TMainFixture::FilesFolder() + QStringLiteral("/song.wav");
        QVERIFY(!Mapped("libmpv.so"));
        QVERIFY(!Mapped("libavformat.so"));

        TMediaPlayerOptions options;
        options.Video = TMediaPlayerOptions::TVideo::None;
        options.Audio = TMediaPlayerOptions::TAudio::None;
        TMediaPlayer::SetDefaultOptions(options);
        f.Start();
        frmPlayer = new TfrmPlayer();
        frmPlayer->show();
        // Settings of the component before anything plays are kept by it.
        frmPlayer->wmpPlayer->SetVolume(30);
        frmPlayer->wmpPlayer->SetMute(true);
        frmPlayer->wmpPlayer->controls().pause();
        frmPlayer->wmpPlayer->controls().play();
        QTreeWidgetItem* coll = f.AddNode(nullptr, QStringLiteral("C"), ntCollection);
        f.T().setCurrentItem(coll);
        QVERIFY(WriteSilentWav(song, 30));
        f.DialogFiles = {TMainFixture::MakeFile(QStringLiteral("a.pdf")), song};
        f.W().mnuImportFiles->trigger();
        QCOMPARE(f.G().RowCount(), 2);
        f.T().setCurrentItem(f.AddNode(nullptr, QStringLiteral("Other"), ntCollection));
        f.T().setCurrentItem(coll); // read back from its file
        QCOMPARE(f.G().RowCount(), 2);
        QCoreApplication::processEvents();
        QVERIFY2(!Mapped("libmpv.so"), "libmpv is loaded before any playback");
        QVERIFY2(!Mapped("libavformat.so"), "FFmpeg is loaded before any length is read");
        QCOMPARE(frmPlayer->wmpPlayer->volume(), 30);
        QCOMPARE(frmPlayer->wmpPlayer->mute(), true);
        QCOMPARE(frmPlayer->wmpPlayer->rate(), 1.0);

        // A video imported: its length is read, with FFmpeg; still no player.
        QVERIFY(MakeVideo(video, 2));
        f.DialogFiles = {video};
        f.W().mnuImportFiles->trigger();
        QCOMPARE(f.G().RowCount(), 3);
        QCOMPARE(f.G().CellByName(QStringLiteral("colDuration"), 2).AsString(),
                 QStringLiteral("00:02"));
        QVERIFY(Mapped("libavformat.so"));
        QVERIFY(!Mapped("libmpv.so"));

        // The first playback loads libmpv; the song plays on.
        const QPoint at = f.G().CellRect(colNameIndex, 1).center();
        QTest::mouseClick(f.G().viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(f.G().viewport(), Qt::LeftButton, {}, at);
        QVERIFY(Mapped("libmpv.so"));
        QTRY_VERIFY_WITH_TIMEOUT(frmPlayer->wmpPlayer->controls().currentPosition() > 0.3, 10000);
        QCOMPARE(frmPlayer->wmpPlayer->volume(), 30);
        QCOMPARE(frmPlayer->wmpPlayer->mute(), true);
        QVERIFY(f.Reports.isEmpty());

        f.W().close();
        QCoreApplication::processEvents();
        frmPlayer->close();
        delete frmPlayer;
        frmPlayer = nullptr;
    }
};

SORTELLE_TEST_MAIN(TestLazyMedia)
#include "tst_lazymedia.moc"

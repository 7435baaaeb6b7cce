// The player window as desktop media players have it: its keys, the previous
// and next buttons, and the playing entry's name in a strip of its own.
#include "common/TestMain.h"

#include "MediaFixtures.h"
#include "PlayerFixture.h"
#include "platform/DataFolder.h"
#include "platform/ErrorReport.h"
#include "player/uMediaPlayerViews.h"
#include "player/uMediaTitle.h"
#include "player/uPlayerKeys.h"

#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

using namespace media_fixtures;

class TestPlayerKeys : public QObject {
    Q_OBJECT

    QTemporaryDir fDir;
    QStringList fReported;

    QString Media(const QString& name) const { return fDir.filePath(name); }

    // A paused playlist of the three long files, row 0 loaded.
    static bool ShowAndFocus(TfrmPlayer& w) {
        w.activateWindow();
        return QTest::qWaitForWindowActive(&w);
    }
    static double Position(TFixture& f) { return f.wmp->controls().currentPosition(); }
    static QString Title(TFixture& f) { return f.wmp->findChild<TMediaTitle*>()->Title(); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(fDir.isValid());
        DataFolder = ComputeDataFolder();
        for (const char* name : {"a120.wav", "b120.wav", "c120.wav"})
            QVERIFY(WriteSilentWav(Media(QString::fromLatin1(name)), 120.0));
        SetErrorReportHandler([this](const QString& message) {
            fReported.append(message);
            return TErrorChoice::Continue;
        });
    }
    void init() {
        fReported.clear();
        CurrentRow = 0;
    }
    void cleanup() { QVERIFY2(fReported.isEmpty(), qPrintable(fReported.join(QLatin1Char('\n')))); }

    void spacePausesAndResumes() {
        TFixture f(false);
        f.Add(Media("a120.wav"), iiAudio);
        QVERIFY(f.Open(0));
        QVERIFY(ShowAndFocus(*f.player));
        QVERIFY(f.WaitFor(psPlaying));
        QTest::keyClick(f.player.get(), Qt::Key_Space);
        QVERIFY(f.WaitFor(psPaused));
        QTest::keyClick(f.player.get(), Qt::Key_Space);
        QVERIFY(f.WaitFor(psPlaying));
        // Stopped, Space starts the entry again.
        f.player->btnStop->click();
        QCOMPARE(f.wmp->playState(), psStopped);
        QTest::keyClick(f.player.get(), Qt::Key_Space);
        QVERIFY(f.WaitFor(psPlaying));
        f.player->close();
    }

    // The arrows seek from where the entry stands, never before its start.
    void arrowsSeek_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("to");
        QTest::newRow("Right: 5 s on") << 60.0 << int(Qt::Key_Right) << 0 << 65.0;
        QTest::newRow("Left: 5 s back") << 60.0 << int(Qt::Key_Left) << 0 << 55.0;
        QTest::newRow("Shift+Right: 30 s on")
            << 60.0 << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 90.0;
        QTest::newRow("Shift+Left: 30 s back")
            << 60.0 << int(Qt::Key_Left) << int(Qt::ShiftModifier) << 30.0;
        QTest::newRow("Left near the start: to 0") << 2.0 << int(Qt::Key_Left) << 0 << 0.0;
        QTest::newRow("Shift+Left near the start: to 0")
            << 20.0 << int(Qt::Key_Left) << int(Qt::ShiftModifier) << 0.0;
    }
    void arrowsSeek() {
        QFETCH(double, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(double, to);
        TFixture f(false);
        f.Add(Media("a120.wav"), iiAudio);
        QVERIFY(f.Open(0));
        QVERIFY(ShowAndFocus(*f.player));
        QVERIFY(f.PauseAt(from));
        QTest::keyClick(f.player.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(Position(f), to);
        QCOMPARE(f.wmp->playState(), psPaused);
        // Saved where the keys left it.
        f.player->btnStop->click();
        QCOMPARE(f.Position(0), to);
    }

    void volumeAndMute() {
        TFixture f(true);
        f.player->show();
        QVERIFY(ShowAndFocus(*f.player));
        QCOMPARE(f.wmp->volume(), 50);
        QTest::keyClick(f.player.get(), Qt::Key_Up);
        QCOMPARE(f.wmp->volume(), 50 + PlayerVolumeStep);
        QTest::keyClick(f.player.get(), Qt::Key_Down);
        QTest::keyClick(f.player.get(), Qt::Key_Down);
        QCOMPARE(f.wmp->volume(), 50 - PlayerVolumeStep);
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(f.player.get(), Qt::Key_Down);
        QCOMPARE(f.wmp->volume(), 0);
        auto* slider = f.wmp->findChild<TMediaControlBar*>()->VolumeSlider();
        QCOMPARE(slider->value(), 0);
        QVERIFY(!f.wmp->mute());
        QTest::keyClick(f.player.get(), Qt::Key_M);
        QVERIFY(f.wmp->mute());
        QTest::keyClick(f.player.get(), Qt::Key_M);
        QVERIFY(!f.wmp->mute());
        f.player->close();
    }

    // N and P, and the buttons beside play and stop, move through the
    // playlist; the entry left keeps its position and percentage, as a stop
    // would give them; the strip names the entry playing.
    void nextAndPrevious() {
        TFixture f(false);
        f.Add(Media("a120.wav"), iiAudio);
        f.Add(QStringLiteral("/docs/notes.pdf"), 13);
        f.Add(Media("b120.wav"), iiAudio);
        f.Add(Media("c120.wav"), iiAudio);
        f.SetName(0, QStringLiteral("First song"));
        f.SetName(2, QStringLiteral("Second song"));
        f.SetName(3, QStringLiteral("Third song"));
        QVERIFY(f.Open(0));
        QVERIFY(ShowAndFocus(*f.player));
        auto* bar = f.wmp->findChild<TMediaControlBar*>();
        QVERIFY(f.PauseAt(30));
        QCOMPARE(Title(f), QStringLiteral("First song"));
        QVERIFY(!bar->PreviousButton()->isEnabled());
        QVERIFY(bar->NextButton()->isEnabled());
        // P on the first entry changes nothing.
        QTest::keyClick(f.player.get(), Qt::Key_P);
        QCOMPARE(f.wmp->currentIndex(), 0);
        QCOMPARE(f.wmp->playState(), psPaused);

        QTest::keyClick(f.player.get(), Qt::Key_N);
        QCOMPARE(f.wmp->currentIndex(), 1);
        QCOMPARE(f.Position(0), 30.0);
        QCOMPARE(f.Progress(0), 25);
        QVERIFY(f.WaitFor(psPlaying));
        QCOMPARE(CurrentRow, 2); // the row of the entry playing, found below
        QCOMPARE(Title(f), QStringLiteral("Second song"));
        QVERIFY(f.PauseAt(54));

        bar->NextButton()->click();
        QCOMPARE(f.wmp->currentIndex(), 2);
        QCOMPARE(f.Position(2), 54.0);
        QCOMPARE(f.Progress(2), 45);
        QVERIFY(f.WaitFor(psPlaying));
        QCOMPARE(Title(f), QStringLiteral("Third song"));
        QVERIFY(!bar->NextButton()->isEnabled());
        QTest::keyClick(f.player.get(), Qt::Key_N); // the last entry: nothing
        QCOMPARE(f.wmp->currentIndex(), 2);
        QCOMPARE(f.wmp->playState(), psPlaying);

        // Back up the list; the row above the selection is still the entry's
        // row for the writes.
        QVERIFY(f.PauseAt(12));
        QTest::keyClick(f.player.get(), Qt::Key_P);
        QCOMPARE(f.wmp->currentIndex(), 1);
        QCOMPARE(f.Position(3), 12.0);
        QCOMPARE(f.Progress(3), 10);
        bar->PreviousButton()->click();
        QCOMPARE(f.wmp->currentIndex(), 0);
        QVERIFY(f.PauseAt(60));
        f.player->btnStop->click();
        QCOMPARE(f.Position(0), 60.0);
        QCOMPARE(f.Progress(0), 50);
        // The document row was never written.
        QCOMPARE(f.Progress(1), 0);
        f.player->close();
        QCOMPARE(Title(f), QString());
    }

    // Without an entry name the strip shows the file's name.
    void titleFallsBackToTheFileName() {
        TFixture f(true);
        f.Add(Media("b120.wav"), iiAudio);
        f.SetName(0, QString());
        QVERIFY(f.Open(0));
        QCOMPARE(Title(f), QStringLiteral("b120"));
        QCOMPARE(f.player->windowTitle(), QStringLiteral("Player"));
        f.player->close();
    }
};

SORTELLE_TEST_MAIN(TestPlayerKeys)
#include "tst_playerkeys.moc"

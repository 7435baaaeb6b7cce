// A playlist whose entries' files are missing or cannot be played: each is
// skipped, the next one plays, and a status text names every one skipped;
// a missing entry's row is marked.
#include "common/TestMain.h"

#include "MediaFixtures.h"
#include "PlayerFixture.h"
#include "platform/DataFolder.h"
#include "platform/ErrorReport.h"
#include "platform/FileCheck.h"
#include "ui/grid/uGridRows.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace media_fixtures;

class TestPlayerSkip : public QObject {
    Q_OBJECT
    QTemporaryDir fDir;
    QStringList fReported;

    QString Media(const QString& name) const { return fDir.filePath(name); }
    static TFileState Mark(TFixture& f, int row) {
        return TFileState(f.grid.Rows().Row(row).FileState);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(fDir.isValid());
        DataFolder = ComputeDataFolder();
        QVERIFY(WriteSilentWav(Media(QStringLiteral("a.wav")), 1.0));
        QVERIFY(WriteSilentWav(Media(QStringLiteral("c.wav")), 1.0));
        QFile garbage(Media(QStringLiteral("garbage.wav")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x')); // no sound in it
        SetErrorReportHandler([this](const QString& message) {
            fReported.append(message);
            return TErrorChoice::Continue;
        });
    }
    void init() {
        fReported.clear();
        CurrentRow = 0;
    }
    void cleanup() { QVERIFY2(fReported.isEmpty(), qPrintable(fReported.join(u'\n'))); }

    void missingEntriesAreSkippedAndNamed() {
        TFixture f(true);
        QSignalSpy skipped(f.player.get(), &TfrmPlayer::EntrySkipped);
        const QString gone1 = Media(QStringLiteral("gone1.wav"));
        const QString gone2 = Media(QStringLiteral("gone2.wav"));
        const QString folder = Media(QStringLiteral("folder.wav"));
        QVERIFY(QDir().mkpath(folder));
        f.Add(Media(QStringLiteral("a.wav")), iiAudio);
        f.Add(gone1, iiAudio);
        f.Add(folder, iiAudio); // a folder where the file was
        f.Add(Media(QStringLiteral("garbage.wav")), iiAudio);
        f.Add(gone2, iiVideo);
        f.Add(Media(QStringLiteral("c.wav")), iiAudio);
        QVERIFY(f.Open(0));
        QTRY_COMPARE_WITH_TIMEOUT(f.ended.size(), 2, 10000);
        QVERIFY(f.WaitFor(psStopped));
        // The two files there played; the rest were skipped, each named.
        QCOMPARE(f.ended,
                 (QStringList{Media(QStringLiteral("a.wav")), Media(QStringLiteral("c.wav"))}));
        QStringList texts;
        for (const QList<QVariant>& signal : skipped)
            texts << signal.at(0).toString();
        QCOMPARE(texts.size(), 4);
        QCOMPARE(texts[0], QStringLiteral("Skipped, file not found: ") + gone1);
        QCOMPARE(texts[1], QStringLiteral("Skipped, file not found: ") + gone1 +
                               QStringLiteral(", ") + folder);
        QCOMPARE(texts[3], QStringLiteral("Skipped, file not found: ") + gone1 +
                               QStringLiteral(", ") + folder +
                               QStringLiteral("; could not be played: ") +
                               Media(QStringLiteral("garbage.wav")) +
                               QStringLiteral("; file not found: ") + gone2);
        // What the player found shows in the rows; a file it could not play
        // is there all the same.
        QCOMPARE(Mark(f, 1), TFileState::Missing);
        QCOMPARE(Mark(f, 2), TFileState::Missing);
        QCOMPARE(Mark(f, 3), TFileState::Unknown);
        QCOMPARE(Mark(f, 4), TFileState::Missing);
        // Progress went only to the entries played.
        QCOMPARE(f.Progress(0), 100);
        QCOMPARE(f.Progress(1), 0);
        QCOMPARE(f.Progress(5), 100);
    }

    void aMissingFirstEntryIsSkippedToo() {
        TFixture f(true);
        QSignalSpy skipped(f.player.get(), &TfrmPlayer::EntrySkipped);
        const QString gone = Media(QStringLiteral("first-gone.wav"));
        f.Add(gone, iiAudio);
        f.Add(Media(QStringLiteral("c.wav")), iiAudio);
        QVERIFY(f.Open(0));
        QTRY_COMPARE_WITH_TIMEOUT(f.ended.size(), 1, 10000);
        QCOMPARE(f.ended, QStringList{Media(QStringLiteral("c.wav"))});
        QCOMPARE(skipped.size(), 1);
        QCOMPARE(skipped.at(0).at(0).toString(),
                 QStringLiteral("Skipped, file not found: ") + gone);
        // A new start forgets the entries skipped before.
        QVERIFY(f.WaitFor(psStopped));
        QVERIFY(f.Open(0));
        QTRY_COMPARE_WITH_TIMEOUT(skipped.size(), 2, 10000);
        QCOMPARE(skipped.at(1).at(0).toString(),
                 QStringLiteral("Skipped, file not found: ") + gone);
        f.player->close();
    }
};

SORTELLE_TEST_MAIN(TestPlayerSkip)
#include "tst_playerskip.moc"

// Entries whose files moved or vanished, in the main window with real files:
// the marks for each way a file goes (moved, renamed into another folder,
// deleted, a folder in its place, a drive unplugged while the program runs,
// a share that hangs) and how they clear; a double-click that asks and
// locates; relinking that repoints the right rows and leaves every other
// field of the table file byte for byte as it was; removal that asks first.
#include "common/HungMount.h"
#include "common/RealFaults.h"
#include "common/TestMain.h"

#include "MainFixture.h"
#include "platform/FileCheck.h"
#include "platform/RegionalSettings.h"
#include "player/uMediaPlayer.h"
#include "player/uPlayer.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uItemGridRoles.h"
#include "ui/main/uMissingFiles.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <optional>

class TestMissingFiles : public QObject {
    Q_OBJECT
    TMainFixture f;
    struct TAsked {
        QString Text;
        QString Caption;
    };
    QList<TAsked> fLocateQuestions;
    bool fLocate = false;   // the answer: "Locate…" or "Cancel"
    QString fLocatedFile;   // the file dialog's answer
    QString fFolder;        // the folder dialog's answer
    QStringList fSummaries; // headline, then details

    QString Files() { return TMainFixture::FilesFolder(); }
    QString File(const QString& relative, qint64 size = 0) {
        return TMainFixture::MakeFile(relative, size);
    }
    TMissingFiles& M() { return *f.W().MissingFiles; }

    // A table file's bytes: UTF-16LE with its mark, a CR LF after each row.
    static QByteArray TableBytes(const QStringList& rows) {
        QString text;
        for (const QString& row : rows)
            text += row + QStringLiteral("\r\n");
        QByteArray bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return bytes;
    }
    // A row as the table file holds it, with the fields that must survive a
    // relink unchanged.
    static QString Row(const QString& path, int type = 9, const QString& name = QString()) {
        return path + QStringLiteral(",83.25,") +
               (name.isEmpty() ? QFileInfo(path).completeBaseName() : name) +
               QStringLiteral(",%1,45,mp3,4/27/2014,01:02:03,3.4").arg(type);
    }

    // A collection whose table file holds `rows`, shown, its files checked.
    QTreeWidgetItem* Show(const QString& caption, const QStringList& rows) {
        QTreeWidgetItem* item = f.AddNode(nullptr, caption, ntCollection);
        QDir().mkpath(TMainFixture::Folder());
        QFile file(TCurrentTable::TableFileName(TMainFixture::IdOf(item)));
        if (!file.open(QIODevice::WriteOnly) || file.write(TableBytes(rows)) < 0)
            qFatal("cannot write the table");
        file.close();
        ShowAgain(item);
        return item;
    }
    void ShowAgain(QTreeWidgetItem* item) {
        QSignalSpy checked(&M(), &TMissingFiles::CheckFinished);
        f.T().setCurrentItem(item);
        QVERIFY(checked.wait(5000));
    }
    void CheckAgain() {
        QSignalSpy checked(&M(), &TMissingFiles::CheckFinished);
        M().mnuCheckFilesAgain->trigger();
        QVERIFY(checked.wait(5000));
    }
    TFileState State(int row) {
        return TFileState(f.G().model()->index(row, colNameIndex).data(grFileState).toInt());
    }
    QString Tip(int row) {
        return f.G().model()->index(row, colTypeIndex).data(Qt::ToolTipRole).toString();
    }
    void Open(int row) {
        QVERIFY(f.G().FindText(colPathIndex, f.G().Cells(colPathIndex, row), soExactMatch));
        QCOMPARE(f.G().SelectedRow(), row);
        f.W().actOpenEntry->trigger();
    }
    static void Move(const QString& from, const QString& to) {
        QDir().mkpath(QFileInfo(to).absolutePath());
        QVERIFY(QFile::rename(from, to));
    }

private Q_SLOTS:
    void initTestCase() {
        f.InstallSeams();
        // A player for the media entries, without picture or sound.
        TMediaPlayerOptions options;
        options.Video = TMediaPlayerOptions::TVideo::None;
        options.Audio = TMediaPlayerOptions::TAudio::None;
        TMediaPlayer::SetDefaultOptions(options);
        frmPlayer = new TfrmPlayer();
        TMissingFiles::SetLocateQuestionHandler(
            [this](const QString& text, const QString& caption) {
                fLocateQuestions << TAsked{text, caption};
                return fLocate;
            });
        TMissingFiles::SetLocateFileHandler(
            [this](const QString&, const QString&) { return fLocatedFile; });
        TMissingFiles::SetFolderHandler([this](const QString&, const QString&) { return fFolder; });
        TMissingFiles::SetRelinkSummaryHandler(
            [this](const QString& headline, const QString& details) {
                fSummaries << headline << details;
            });
    }
    void cleanupTestCase() {
        delete frmPlayer;
        frmPlayer = nullptr;
    }
    void init() {
        SetRegionalSettings(TRegionalSettings::FromLocale(QLocale(QStringLiteral("en_US"))));
        TFileCheck::SetTimeout(2000);
        f.Start();
        fLocateQuestions.clear();
        fLocate = false;
        fLocatedFile.clear();
        fFolder.clear();
        fSummaries.clear();
    }
    void cleanup() {
        f.Stop();
        ResetRegionalSettings();
        QVERIFY2(f.Reports.isEmpty(), qPrintable(f.Reports.join(u'\n')));
    }

    void marksForEachWayAFileGoesAndTheirClearing() {
        const QString present = File(QStringLiteral("Music/present.mp3"));
        const QString moved = File(QStringLiteral("Music/moved.mp3"));
        const QString renamed = File(QStringLiteral("Music/renamed.mp3"));
        const QString deleted = File(QStringLiteral("Music/deleted.mp3"));
        const QString folder = File(QStringLiteral("Music/folder.mp3"));
        QTreeWidgetItem* coll = Show(QStringLiteral("Songs"),
                                     {Row(present), Row(moved), Row(renamed), Row(deleted),
                                      Row(folder), Row(QString(), 9, QStringLiteral("no path"))});
        for (int row = 0; row < 5; ++row)
            QCOMPARE(State(row), TFileState::Present);
        // A file that is there: the Type cell's tooltip is only its type.
        QCOMPARE(Tip(0), TypeWord(f.G().Cells(colTypeIndex, 0).toInt()));

        // While the program runs the files go, each its own way.
        Move(moved, Files() + QStringLiteral("/Elsewhere/moved.mp3"));
        Move(renamed, Files() + QStringLiteral("/Other/renamed-later.mp3"));
        QVERIFY(QFile::remove(deleted));
        QVERIFY(QFile::remove(folder) && QDir().mkpath(folder));
        CheckAgain();
        QCOMPARE(State(0), TFileState::Present);
        for (int row = 1; row < 6; ++row)
            QCOMPARE(State(row), TFileState::Missing);
        QCOMPARE(Tip(1), QStringLiteral("File not found: ") + moved);
        QCOMPARE(f.G().model()->index(4, colNameIndex).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("File not found: ") + folder);
        QCOMPARE(f.Panel(1), QStringLiteral("5 files not found."));
        QVERIFY(!CurrentTable->IsChanged()); // marks are no change to the table

        // The mark moves with its row when the rows are sorted.
        f.G().ClickHeader(colNameIndex); // deleted, folder, moved, no path, present, renamed
        QCOMPARE(f.G().Cells(colPathIndex, 4), present);
        QCOMPARE(State(4), TFileState::Present);
        QCOMPARE(State(0), TFileState::Missing);

        // Two come back: their marks go when the files are checked again...
        Move(Files() + QStringLiteral("/Elsewhere/moved.mp3"), moved);
        QVERIFY(QDir().rmdir(folder));
        File(QStringLiteral("Music/folder.mp3"));
        CheckAgain();
        QStringList missing;
        for (const int row : M().MissingRows())
            missing << f.G().Cells(colPathIndex, row);
        QCOMPARE(missing, (QStringList{deleted, QString(), renamed}));
        QCOMPARE(f.Panel(1), QStringLiteral("3 files not found."));

        // ...and when the collection is shown again.
        QVERIFY(QFile::rename(Files() + QStringLiteral("/Other/renamed-later.mp3"), renamed));
        QTreeWidgetItem* other = Show(QStringLiteral("Other"), {});
        QCOMPARE(f.G().RowCount(), 0);
        ShowAgain(coll);
        QCOMPARE(f.G().RowCount(), 6);
        missing.clear();
        for (const int row : M().MissingRows())
            missing << f.G().Cells(colPathIndex, row);
        QCOMPARE(missing, (QStringList{deleted, QString()}));
        QVERIFY(other);

        // Everything there: the check says so.
        const std::vector<int> gone = M().MissingRows();
        for (auto it = gone.rbegin(); it != gone.rend(); ++it)
            f.G().DeleteRow(*it);
        CheckAgain();
        QCOMPARE(f.Panel(1), QStringLiteral("All files found."));
    }

    void aDriveUnpluggedWhileTheProgramRuns() {
        const QString drive = Files() + QStringLiteral("/usb");
        std::optional<real_faults::TSmallDisk> usb(std::in_place, drive, "1m");
        if (!usb->Mounted())
            QSKIP(qPrintable(usb->SkipReason()));
        const QString a = File(QStringLiteral("usb/Music/a.mp3"));
        const QString b = File(QStringLiteral("usb/b.mp3"));
        const QString local = File(QStringLiteral("local.mp3"));
        QTreeWidgetItem* coll = Show(QStringLiteral("USB"), {Row(a), Row(local), Row(b)});
        QCOMPARE(State(0), TFileState::Present);
        QCOMPARE(State(2), TFileState::Present);

        usb.reset(); // unplugged
        CheckAgain();
        QCOMPARE(State(0), TFileState::Missing);
        QCOMPARE(State(1), TFileState::Present);
        QCOMPARE(State(2), TFileState::Missing);
        QCOMPARE(f.Panel(1), QStringLiteral("2 files not found."));

        // Plugged in again: shown again, the marks are gone.
        usb.emplace(drive, "1m");
        QVERIFY(usb->Mounted());
        File(QStringLiteral("usb/Music/a.mp3"));
        File(QStringLiteral("usb/b.mp3"));
        Show(QStringLiteral("Other"), {});
        ShowAgain(coll);
        QCOMPARE(State(0), TFileState::Present);
        QCOMPARE(State(2), TFileState::Present);
    }

    void aMissingRowIsDrawnGreyedWithItsMark() {
        const QString present = File(QStringLiteral("here.mp3"));
        Show(QStringLiteral("Songs"), {Row(present), Row(Files() + QStringLiteral("/gone.mp3"))});
        f.G().resize(600, 200);
        QCoreApplication::processEvents();
        const QImage image = f.G().viewport()->grab().toImage();
        // The mark is the only red in a row: count strongly red pixels per Type cell.
        auto reds = [&](int row) {
            const QRect cell = f.G().CellRect(colTypeIndex, row);
            int n = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    n += c.red() > 150 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
                }
            return n;
        };
        QCOMPARE(reds(0), 0);
        QVERIFY(reds(1) > 10);
        // Its texts are lighter than those of a row whose file is there.
        auto darkest = [&](int row) {
            const QRect cell = f.G().CellRect(colNameIndex, row);
            int value = 255;
            for (int y = cell.top() + 1; y < cell.bottom(); ++y)
                for (int x = cell.left() + 1; x < cell.right(); ++x)
                    value = std::min(value, image.pixelColor(x, y).value());
            return value;
        };
        QVERIFY2(darkest(1) > darkest(0) + 40,
                 qPrintable(QStringLiteral("%1 vs %2").arg(darkest(1)).arg(darkest(0))));
    }

    void aDoubleClickOnAMissingEntryAsksAndLocates() {
        const QString present = File(QStringLiteral("Docs/here.pdf"));
        const QString gone = Files() + QStringLiteral("/Docs/report.pdf");
        const QString elsewhere = Files() + QStringLiteral("/Docs/other.pdf");
        Show(QStringLiteral("Docs"),
             {Row(present, 13), Row(gone, 13, QStringLiteral("My report")), Row(elsewhere, 13)});
        // A file that is there opens at once.
        Open(0);
        QCOMPARE(f.Opened, (QList<QUrl>{QUrl::fromLocalFile(present)}));
        QVERIFY(fLocateQuestions.isEmpty());

        // A missing one: the question names the path; Cancel opens nothing.
        f.Opened.clear();
        Open(1);
        QCOMPARE(fLocateQuestions.size(), 1);
        QCOMPARE(fLocateQuestions[0].Caption, QStringLiteral("File Not Found"));
        QVERIFY(fLocateQuestions[0].Text.contains(gone));
        QVERIFY(fLocateQuestions[0].Text.contains(QStringLiteral("\"My report\"")));
        QVERIFY(f.Opened.isEmpty());
        QCOMPARE(State(1), TFileState::Missing);
        QVERIFY(!CurrentTable->IsChanged());

        // Located: repointed, then opened; only the path changed.
        const QString found = File(QStringLiteral("Archive/2014/report.pdf"));
        const QStringList before = {f.G().Cells(colNameIndex, 1), f.G().Cells(colAddedIndex, 1),
                                    f.G().Cells(colCurrentPositionIndex, 1),
                                    f.G().Cells(colProgressIndex, 1)};
        fLocate = true;
        fLocatedFile = found;
        Open(1);
        QCOMPARE(f.G().Cells(colPathIndex, 1), found);
        QCOMPARE(f.Opened, (QList<QUrl>{QUrl::fromLocalFile(found)}));
        QCOMPARE(State(1), TFileState::Present);
        QVERIFY(CurrentTable->IsChanged());
        QCOMPARE((QStringList{f.G().Cells(colNameIndex, 1), f.G().Cells(colAddedIndex, 1),
                              f.G().Cells(colCurrentPositionIndex, 1),
                              f.G().Cells(colProgressIndex, 1)}),
                 before);

        // Located at a file another entry already has: told, not repointed.
        f.Opened.clear();
        f.Messages.clear();
        fLocatedFile = QFileInfo(present).path() + QStringLiteral("/./") +
                       QFileInfo(present).fileName(); // the same file, written otherwise
        Open(2);
        QCOMPARE(f.G().Cells(colPathIndex, 2), elsewhere);
        QVERIFY(f.Opened.isEmpty());
        QCOMPARE(f.Messages.size(), 1);
        QVERIFY(f.Messages[0].Text.contains(QStringLiteral("already in this collection")));
    }

    void relinkRepointsOnlyThePaths() {
        // Four entries whose files were moved from old/ into a new tree, one
        // whose file is nowhere, one found twice, and one whose new place
        // another entry holds already.
        const QString old = Files() + QStringLiteral("/old");
        const QString song = File(QStringLiteral("new/Music/Artist/song.mp3"));
        File(QStringLiteral("new/Music/Other/song.mp3")); // a worse match
        const QString clip = File(QStringLiteral("new/Video/CLIP.MKV"));
        const QString twiceA = File(QStringLiteral("new/a/twice.mp3"));
        const QString twiceB = File(QStringLiteral("new/b/twice.mp3"));
        const QString dup = File(QStringLiteral("new/dup.mp3"));
        const QString present = File(QStringLiteral("present.mp3"));
        const QStringList rows = {
            Row(old + QStringLiteral("/Music/Artist/song.mp3"), 9,
                QStringLiteral("\"Quoted\" name")),
            Row(present),
            Row(old + QStringLiteral("/Video/clip.mkv"), 10, QStringLiteral("a, b")),
            Row(old + QStringLiteral("/nowhere.mp3")),
            Row(old + QStringLiteral("/c/twice.mp3")),
            Row(old + QStringLiteral("/dup.mp3")),
            Row(dup),
        };
        // Names with a comma or a quote are quoted in the file.
        QStringList fileRows = rows;
        fileRows[0].replace(QStringLiteral("\"Quoted\" name"),
                            QStringLiteral("\"\"\"Quoted\"\" name\""));
        fileRows[2].replace(QStringLiteral("a, b"), QStringLiteral("\"a, b\""));
        QTreeWidgetItem* coll = Show(QStringLiteral("Moved"), fileRows);
        QCOMPARE(M().MissingRows(), (std::vector<int>{0, 2, 3, 4, 5}));

        fFolder = Files() + QStringLiteral("/new");
        M().mnuRelinkMissingFiles->trigger();
        QCOMPARE(fSummaries.size(), 2);
        QCOMPARE(fSummaries[0], QStringLiteral("2 of 5 missing files relinked."));
        const QString details = fSummaries[1];
        QVERIFY2(details.contains(QStringLiteral("Not found (1):\n    ") + old +
                                  QStringLiteral("/nowhere.mp3")),
                 qPrintable(details));
        QVERIFY(details.contains(QStringLiteral("Found more than once, not relinked (1):\n    ") +
                                 old + QStringLiteral("/c/twice.mp3")));
        QVERIFY(details.contains(QStringLiteral("could be ") + twiceA));
        QVERIFY(details.contains(QStringLiteral("could be ") + twiceB));
        QVERIFY(
            details.contains(QStringLiteral("Already in the collection, not relinked (1):\n    ") +
                             old + QStringLiteral("/dup.mp3\n        found as ") + dup));
        QCOMPARE(f.G().Cells(colPathIndex, 0), song);
        QCOMPARE(f.G().Cells(colPathIndex, 2), clip);
        QCOMPARE(State(0), TFileState::Present);
        QCOMPARE(State(2), TFileState::Present);
        QCOMPARE(M().MissingRows(), (std::vector<int>{3, 4, 5}));
        QVERIFY(CurrentTable->IsChanged());

        // Written the usual way: only the two paths differ from the file as it was.
        Show(QStringLiteral("Other"), {});
        QStringList expected = fileRows;
        expected[0].replace(old + QStringLiteral("/Music/Artist/song.mp3"), song);
        expected[2].replace(old + QStringLiteral("/Video/clip.mkv"), clip);
        QCOMPARE(TMainFixture::ReadAll(TCurrentTable::TableFileName(TMainFixture::IdOf(coll))),
                 TableBytes(expected));
    }

    void relinkWithNothingMissingOrCancelled() {
        const QString present = File(QStringLiteral("here.mp3"));
        Show(QStringLiteral("All there"), {Row(present)});
        M().mnuRelinkMissingFiles->trigger();
        QCOMPARE(f.Messages.size(), 1);
        QCOMPARE(f.Messages[0].Text,
                 QStringLiteral("No entry of this collection is missing its file."));
        QVERIFY(fSummaries.isEmpty());

        Show(QStringLiteral("One gone"), {Row(Files() + QStringLiteral("/gone.mp3"))});
        fFolder.clear(); // the folder dialog cancelled
        M().mnuRelinkMissingFiles->trigger();
        QVERIFY(fSummaries.isEmpty());
        QVERIFY(!CurrentTable->IsChanged());
    }

    void removeAsksWithTheCountFirst() {
        const QString a = File(QStringLiteral("a.mp3"));
        const QString b = File(QStringLiteral("b.mp3"));
        const QString back = Files() + QStringLiteral("/back.mp3");
        Show(QStringLiteral("Songs"), {Row(Files() + QStringLiteral("/x.mp3")), Row(a), Row(back),
                                       Row(Files() + QStringLiteral("/y.mp3")), Row(b)});
        QCOMPARE(M().MissingRows(), (std::vector<int>{0, 2, 3}));

        // Asked: No removes nothing.
        f.Answer = false;
        M().mnuRemoveMissingEntries->trigger();
        QCOMPARE(f.Questions.size(), 1);
        QVERIFY2(f.Questions[0].startsWith(QStringLiteral("Remove Missing Entries: ")),
                 qPrintable(f.Questions[0]));
        QVERIFY(f.Questions[0].contains(QStringLiteral("Remove these 3 entries")));
        QCOMPARE(f.G().RowCount(), 5);
        QVERIFY(!CurrentTable->IsChanged());

        // A file that came back meanwhile is neither counted nor removed.
        File(QStringLiteral("back.mp3"));
        f.Answer = true;
        M().mnuRemoveMissingEntries->trigger();
        QCOMPARE(f.Questions.size(), 2);
        QVERIFY(f.Questions[1].contains(QStringLiteral("Remove these 2 entries")));
        QCOMPARE(f.Paths(), (QStringList{a, back, b}));
        QVERIFY(CurrentTable->IsChanged());
        QCOMPARE(f.Panel(0), QStringLiteral("3 items"));
        QCOMPARE(f.Panel(1), QStringLiteral("2 missing entries removed."));

        // Nothing missing: nothing to ask.
        M().mnuRemoveMissingEntries->trigger();
        QCOMPARE(f.Questions.size(), 2);
        QCOMPARE(f.Messages.size(), 1);
    }

    void aHungShareNeverHoldsTheWindow() {
        const QString mount = Files() + QStringLiteral("/share");
        sortelle_test::THungMount share;
        if (const QString why = share.Start(mount); !why.isEmpty())
            QSKIP(qPrintable(why));
        TFileCheck::SetTimeout(300);
        const QString local = File(QStringLiteral("local.mp3"));
        const QString hungA = mount + QStringLiteral("/hang/a.mp3");
        const QString hungB = mount + QStringLiteral("/hang/b.mp3");
        QTreeWidgetItem* coll = f.AddNode(nullptr, QStringLiteral("Share"), ntCollection);
        QDir().mkpath(TMainFixture::Folder());
        {
            QFile file(TCurrentTable::TableFileName(TMainFixture::IdOf(coll)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(TableBytes({Row(local, 13), Row(hungA, 13), Row(hungB, 13),
                                   Row(Files() + QStringLiteral("/gone.mp3"), 13)}));
        }
        // Shown: the window goes on answering while the share does not.
        QSignalSpy checked(&M(), &TMissingFiles::CheckFinished);
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 stall = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] {
            stall = std::max(stall, clock.elapsed() - last);
            last = clock.elapsed();
        });
        tick.start(10);
        f.T().setCurrentItem(coll);
        QVERIFY(checked.wait(5000));
        tick.stop();
        QVERIFY2(stall < 250, qPrintable(QStringLiteral("stood still %1 ms").arg(stall)));
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(State(0), TFileState::Present);
        QCOMPARE(State(1), TFileState::Unreachable);
        QCOMPARE(State(2), TFileState::Unreachable);
        QCOMPARE(State(3), TFileState::Missing);
        QCOMPARE(Tip(1), QStringLiteral("File not reachable, its drive does not answer: ") + hungA);
        QCOMPARE(f.Panel(1), QStringLiteral("No answer within 0.3 s for 2 files: their drive "
                                            "may be unplugged or offline."));

        // A double-click on such an entry asks at once: the share is known to hang.
        clock.restart();
        Open(1);
        QCOMPARE(fLocateQuestions.size(), 1);
        QCOMPARE(fLocateQuestions[0].Caption, QStringLiteral("File Not Reachable"));
        QVERIFY(clock.elapsed() < 200);
        QVERIFY(f.Opened.isEmpty());

        // Relinking against a folder on the share: its walk blocks; the user
        // cancels from the progress window and nothing changes.
        fFolder = mount;
        bool sawProgress = false;
        QTimer cancel;
        connect(&cancel, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<QProgressDialog*>(w);
                    progress && progress->isVisible())
                    for (QPushButton* button : progress->findChildren<QPushButton*>())
                        if (button->text() == QLatin1String("Cancel")) {
                            sawProgress = true;
                            QTest::mouseClick(button, Qt::LeftButton);
                        }
        });
        cancel.start(100);
        const QStringList before = f.Paths();
        M().mnuRelinkMissingFiles->trigger();
        cancel.stop();
        QVERIFY(sawProgress);
        QCOMPARE(f.Panel(1), QStringLiteral("Relinking cancelled; nothing was changed."));
        QCOMPARE(f.Paths(), before);
        QVERIFY(fSummaries.isEmpty());
        QVERIFY(!CurrentTable->IsChanged());
        share.Stop();
    }
};

SORTELLE_TEST_MAIN(TestMissingFiles)
#include "tst_missingfiles.moc"

// The whole system the way a user runs it: two runs of the program in one
// fresh home, with the real windows and real libmpv (no picture, no sound
// device). Only the open dialog, the popup menus, the shell and the error
// report are answered by the test.
#include "common/TestMain.h"

#include "../player/MediaFixtures.h"
#include "app/uProgram.h"
#include "platform/DataFolder.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/Shell.h"
#include "player/uMediaPlayer.h"
#include "player/uPlayer.h"
#include "settings/uOptions.h"
#include "ui/about/uAbout.h"
#include "ui/grid/uItemGrid.h"
#include "ui/main/uMain.h"
#include "ui/main/uStatusBar.h"
#include "ui/main/uTreeViewAdapter.h"

#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace media_fixtures;

// Qt Test runs these slots in the order they are declared, and they form one session. The fields
// carry state from the first run to the second: the tree dump, the rows, the window geometry and
// the paused position are recorded before Stop and compared after the next Start.
class TestEndToEnd : public QObject {
    Q_OBJECT

    QStringList fReports;
    // The popup handler appends each menu here instead of showing it, so RightClick can detect
    // whether a click opened a new menu.
    QList<QMenu*> fPopups;
    // The open-files handler returns this list in place of a dialog; set it just before choosing
    // the import command.
    QStringList fDialogFiles;
    QString fSong, fClip, fNotes;
    QStringList fTreeBefore;
    QList<QStringList> fRowsBefore;
    // This is the requested geometry. changeOptionsAndClose replaces it with the geometry the
    // window really got, and the second run must reproduce that.
    QRect fMainGeometry{60, 50, 700, 420};
    double fSavedPosition = 0;
    int fSavedProgress = 0;

    static QString Folder() {
        return sortelle_test::HomeDir() + QStringLiteral("/Documents/quendrix/Sortelle/Options");
    }
    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        // A missing file reads as "<missing>", so it can never compare equal to real content or to
        // an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTreeWidget& T() { return *frmMain->tvwCategories; }
    TItemGrid& G() { return *frmMain->grdTable; }
    QString Panel(int i) { return frmMain->StatusBar->PanelText(i); }
    TMediaPlayer& Wmp() { return *frmPlayer->wmpPlayer; }

    void Start() {
        fReports.clear();
        CreateWindows();
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    }
    void Stop() {
        frmMain->close();
        QCoreApplication::processEvents();
        // The close must have been accepted; a refused close would leave the window visible.
        QVERIFY(!frmMain->isVisible());
        DestroyWindows();
    }
    // The popup the next right-click opens, with the item chosen from it.
    QMenu* RightClick(QTreeWidgetItem* item) {
        const int before = int(fPopups.size());
        // With no item, the click goes 5 pixels from the left and 3 above the bottom of the
        // viewport, below any row, which opens the menu for empty space.
        QPoint pos =
            item ? T().visualItemRect(item).center() : QPoint(5, T().viewport()->height() - 3);
        QTest::mouseClick(T().viewport(), Qt::RightButton, {}, pos);
        // Returns null if the click produced no popup; Choose then fails on it.
        return fPopups.size() > before ? fPopups.last() : nullptr;
    }
    void Choose(QMenu* menu, const QString& caption) {
        QVERIFY(menu);
        for (QAction* action : menu->actions())
            if (action->text() == caption) {
                action->trigger();
                QCoreApplication::processEvents();
                return;
            }
        // Reached only when no action's text matched the caption exactly.
        QFAIL(qPrintable(QStringLiteral("no menu item ") + caption));
    }
    void TypeCaption(const QString& text) {
        QLineEdit* editor = nullptr;
        // The last visible line editor in the viewport is taken as the inline editor that the
        // new-item command opened.
        for (QLineEdit* e : T().viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        QVERIFY(editor);
        // selectAll makes the typed caption replace the default text rather than add to it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QTreeWidgetItem* Find(const QString& caption) {
        const auto items = T().findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    }
    QStringList TreeDump(QTreeWidgetItem* parent = nullptr, int depth = 0) {
        QStringList lines;
        QTreeWidgetItem* level = parent ? parent : T().invisibleRootItem();
        for (int i = 0; i < level->childCount(); ++i) {
            QTreeWidgetItem* child = level->child(i);
            TNode* node = NodeOfItem(child);
            // Each line is the caption indented two spaces per depth, then the node's ID and type,
            // such as "  Live|<id>|<type>" for a child of a top-level item. The dump therefore
            // compares structure, IDs and types.
            lines << QStringLiteral("%1%2|%3|%4")
                         .arg(QString(depth * 2, u' '), child->text(0))
                         .arg(node->ID())
                         .arg(int(node->NodeType()));
            lines << TreeDump(child, depth + 1);
        }
        return lines;
    }
    QList<QStringList> Rows() {
        QList<QStringList> rows;
        for (int r = 0; r < G().RowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < ColumnCount; ++c)
                cells << G().Cells(c, r);
            rows << cells;
        }
        return rows;
    }
    int RowOf(const QString& path) {
        for (int r = 0; r < G().RowCount(); ++r)
            if (G().Cells(colPathIndex, r) == path)
                return r;
        return -1;
    }
    void DoubleClick(int row) {
        const QRect rect = G().visualRect(G().model()->index(row, colNameIndex));
        // A single click first selects the row; the double click then acts on it.
        QTest::mouseClick(G().viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(G().viewport(), Qt::LeftButton, {}, rect.center());
        QCoreApplication::processEvents();
    }
    bool WaitFor(TPlayState state, int timeout = 15000) {
        QElapsedTimer t;
        t.start();
        // Polls every 5 ms until the state is reached or the timeout passes; the result is the
        // final state check, so a late arrival still counts.
        while (Wmp().playState() != state && t.elapsed() < timeout)
            QTest::qWait(5);
        return Wmp().playState() == state;
    }
    // Shows the options window modally, runs `edit` inside it and closes it.
    void WithOptionsWindow(const std::function<void()>& edit) {
        // The click below shows the window modally and does not return until it closes. The timer
        // is queued first so that it fires inside that modal loop, performs the edit and closes
        // the window.
        QTimer::singleShot(0, frmOptions, [&] {
            QVERIFY(frmOptions->isVisible());
            edit();
            frmOptions->close();
        });
        frmMain->btnOptions->click();
        // Once the click returns, the modal window must be closed again.
        QVERIFY(!frmOptions->isVisible());
    }

private Q_SLOTS:
    void initTestCase() {
        TMediaPlayerOptions options;
        options.Video = TMediaPlayerOptions::TVideo::None;
        options.Audio = TMediaPlayerOptions::TAudio::None;
        options.Untimed = false; // pausing at a position needs playback at its real pace
        TMediaPlayer::SetDefaultOptions(options);
        SetErrorReportHandler([this](const QString& message) {
            fReports << message;
            return TErrorChoice::Continue;
        });
        TfrmMain::SetPopupHandler([this](QMenu* menu, const QPoint&) { fPopups << menu; });
        SetShellHandler([](const QUrl&) { return true; });
        SetOpenFilesHandler([this](QWidget*) { return fDialogFiles; });
        TfrmMain::SetImportEventInterval(0);
        const QString files = sortelle_test::HomeDir() + QStringLiteral("/files");
        fSong = files + QStringLiteral("/Evening song.wav");
        fClip = files + QStringLiteral("/clip.mp4");
        fNotes = files + QStringLiteral("/notes.txt");
        // The song lasts 40 seconds; playPauseAndFinish uses the same 40.0 to derive the expected
        // progress.
        QVERIFY(WriteSilentWav(fSong, 40.0, 8000));
        // Skipping in initTestCase skips every test in this class.
        if (!HaveFfmpeg())
            QSKIP("the ffmpeg program is needed to make the test video");
        QVERIFY(MakeVideo(fClip, 2.0));
        QFile notes(fNotes);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        // The notes file is exactly 1,048,576 bytes, which the size column shows as "1.0".
        notes.write(QByteArray(1048576, 'n'));
    }

    void firstRunStartsEmpty() {
        // Each test run needs a fresh home: the data folder must not exist before the first start.
        QVERIFY(!QDir(Folder()).exists());
        Start();
        QVERIFY(frmMain && frmOptions && frmPlayer && frmAbout);
        QVERIFY(!frmOptions->isVisible() && !frmPlayer->isVisible() && !frmAbout->isVisible());
        QCOMPARE(T().topLevelItemCount(), 0);
        QCOMPARE(G().RowCount(), 0);
        QVERIFY(fReports.isEmpty());
    }

    void buildTheTree() {
        Choose(RightClick(nullptr), QStringLiteral("New Category"));
        TypeCaption(QStringLiteral("Music"));
        QTreeWidgetItem* music = Find(QStringLiteral("Music"));
        QVERIFY(music);
        Choose(RightClick(music), QStringLiteral("New Sub Category"));
        TypeCaption(QStringLiteral("Live"));
        Choose(RightClick(music), QStringLiteral("New collection"));
        TypeCaption(QStringLiteral("Zeta songs"));
        // The new collection's table is shown and is still empty.
        QCOMPARE(Panel(0), QStringLiteral("0 items"));
        Choose(RightClick(music), QStringLiteral("New collection"));
        TypeCaption(QStringLiteral("Alpha songs"));
        // Each rename sorted the level: Live, Zeta songs; then Alpha songs first.
        QStringList captions;
        for (int i = 0; i < music->childCount(); ++i)
            captions << music->child(i)->text(0);
        QCOMPARE(captions, (QStringList{QStringLiteral("Alpha songs"), QStringLiteral("Live"),
                                        QStringLiteral("Zeta songs")}));
        QVERIFY(fReports.isEmpty());
    }

    void importIntoTheFirstCollection() {
        QTreeWidgetItem* zeta = Find(QStringLiteral("Zeta songs"));
        QMenu* menu = RightClick(zeta);
        QCOMPARE(menu, frmMain->pumCollection);
        // A right click also selects the collection, so it is the current table before the import
        // runs.
        QCOMPARE(CurrentTable->ID(), NodeOfItem(zeta)->ID());
        QCOMPARE(Panel(1), QStringLiteral("Zeta songs"));
        fDialogFiles = {fSong, fClip, fNotes};
        Choose(menu, QStringLiteral("Import File(s)"));
        QCOMPARE(G().RowCount(), 3);
        QCOMPARE(Panel(0), QStringLiteral("3 items added."));
        QVERIFY(CurrentTable->IsChanged());
        QVERIFY(!frmMain->ProgressBar->isVisible());
        const int song = RowOf(fSong), clip = RowOf(fClip), notes = RowOf(fNotes);
        // Rows keep the import order: song, clip, notes.
        QCOMPARE(QList<int>({song, clip, notes}), QList<int>({0, 1, 2}));
        QCOMPARE(G().CellsByName(QStringLiteral("colName"), song), QStringLiteral("Evening song"));
        QCOMPARE(G().CellsByName(QStringLiteral("colType"), song), QStringLiteral("9"));
        QCOMPARE(G().CellsByName(QStringLiteral("colType"), clip), QStringLiteral("10"));
        QCOMPARE(G().CellsByName(QStringLiteral("colType"), notes), QStringLiteral("13"));
        QCOMPARE(G().CellsByName(QStringLiteral("colSize"), song), QStringLiteral("0.3"));
        QCOMPARE(G().CellsByName(QStringLiteral("colSize"), notes), QStringLiteral("1.0"));
        QCOMPARE(G().CellsByName(QStringLiteral("colDuration"), song), QString());
        QCOMPARE(G().CellsByName(QStringLiteral("colDuration"), clip), QStringLiteral("00:02"));
        QCOMPARE(G().CellsByName(QStringLiteral("colExtension"), clip), QStringLiteral("mp4"));
        QCOMPARE(G().Cell(colAddedIndex, song).AsDateTime(),
                 DateTimeFromQDate(QDate::currentDate()));
    }

    void playPauseAndFinish() {
        DoubleClick(RowOf(fSong));
        QVERIFY(frmPlayer->isVisible());
        QVERIFY(WaitFor(psPlaying));
        const TPlaylistPtr playlist = Wmp().currentPlaylist();
        // The playlist holds the song and the clip, in row order; the notes file is not in it.
        QCOMPARE(playlist->count(), 2);
        QCOMPARE(playlist->item(0)->sourceURL(), fSong);
        QCOMPARE(playlist->item(1)->sourceURL(), fClip);
        // After seeking to 12 s, the short wait lets playback run at its real pace before the
        // pause, so the saved position lies in [12, 14).
        Wmp().controls().setCurrentPosition(12.0);
        QTest::qWait(200);
        Wmp().controls().pause();
        QVERIFY(WaitFor(psPaused));
        QVERIFY(Wmp().status().startsWith(QStringLiteral("Paused")));
        frmPlayer->close();
        QVERIFY(!frmPlayer->isVisible());
        const int song = RowOf(fSong);
        fSavedPosition = G().Cell(colCurrentPositionIndex, song).AsFloat();
        fSavedProgress = G().CellByName(QStringLiteral("colProgress"), song).AsInteger();
        QVERIFY2(fSavedPosition >= 12.0 && fSavedPosition < 14.0,
                 qPrintable(QString::number(fSavedPosition)));
        // Progress is the rounded percentage of the 40 s length; for example, a position of 12.3 s
        // gives 30.75, which rounds to 31.
        QCOMPARE(fSavedProgress, qRound(fSavedPosition * 100 / 40.0));

        // The video played to its end.
        DoubleClick(RowOf(fClip));
        QVERIFY(WaitFor(psPlaying));
        QTRY_COMPARE_WITH_TIMEOUT(
            G().CellByName(QStringLiteral("colProgress"), RowOf(fClip)).AsInteger(), 100, 15000);
        frmPlayer->close();
        // Playing the clip must leave the song's stored position untouched.
        QCOMPARE(G().Cell(colCurrentPositionIndex, RowOf(fSong)).AsFloat(), fSavedPosition);
        QVERIFY(fReports.isEmpty());
    }

    void switchAwayAndBack() {
        const QList<QStringList> rows = Rows();
        QTreeWidgetItem* zeta = Find(QStringLiteral("Zeta songs"));
        // The file name is taken before the switch, because the switch itself writes the table.
        const QString file = TCurrentTable::TableFileName(NodeOfItem(zeta)->ID());
        QTest::mouseClick(T().viewport(), Qt::LeftButton, {},
                          T().visualItemRect(Find(QStringLiteral("Alpha songs"))).center());
        QCOMPARE(Panel(1), QStringLiteral("Alpha songs"));
        QCOMPARE(G().RowCount(), 0);
        const QByteArray written = ReadAll(file);
        // The table file starts with the UTF-16 little-endian byte-order mark.
        QVERIFY(written.startsWith("\xFF\xFE"));
        QTest::mouseClick(T().viewport(), Qt::LeftButton, {}, T().visualItemRect(zeta).center());
        QCOMPARE(Rows(), rows);
        // Written again unchanged, the file is the same to the byte.
        CurrentTable->SetIsChanged(true);
        CurrentTable->SaveIfChanged();
        QCOMPARE(ReadAll(file), written);
        fRowsBefore = rows;
    }

    void changeOptionsAndClose() {
        WithOptionsWindow([] { frmOptions->edtAudio->setText(QStringLiteral("mp3, wav, flac")); });
        // The geometry is set and then read back, because the stored and restored value is what
        // the window really has.
        frmMain->setGeometry(fMainGeometry);
        QCoreApplication::processEvents();
        fMainGeometry = frmMain->geometry();
        fTreeBefore = TreeDump();
        Stop();
        // Stop must have written the tree file and all three window-state files.
        for (const char* name :
             {"categories.xml", "frmMain.ini", "frmOptions.ini", "frmPlayer.ini"})
            QVERIFY2(QFile::exists(Folder() + u'/' + QLatin1String(name)), name);
        QVERIFY(ReadAll(Folder() + QStringLiteral("/frmOptions.ini"))
                    .contains("edtAudio_Text=mp3, wav, flac"));
    }

    void secondRunRestoresEverything() {
        Start();
        QCOMPARE(TreeDump(), fTreeBefore);
        QCOMPARE(frmMain->geometry(), fMainGeometry);
        // The stored lists reach the options window at its first opening only.
        QCOMPARE(frmOptions->edtAudio->text(), BuiltInExtensionLists().AudioText());
        WithOptionsWindow(
            [] { QCOMPARE(frmOptions->edtAudio->text(), QStringLiteral("mp3, wav, flac")); });
        QTreeWidgetItem* zeta = Find(QStringLiteral("Zeta songs"));
        T().expandItem(zeta->parent()); // a loaded tree shows its top level collapsed
        QTest::mouseClick(T().viewport(), Qt::LeftButton, {}, T().visualItemRect(zeta).center());
        QCOMPARE(Rows(), fRowsBefore);
        QCOMPARE(G().CellByName(QStringLiteral("colProgress"), RowOf(fClip)).AsInteger(), 100);
        QCOMPARE(G().CellByName(QStringLiteral("colProgress"), RowOf(fSong)).AsInteger(),
                 fSavedProgress);

        // The song resumes where it was paused.
        DoubleClick(RowOf(fSong));
        QVERIFY(WaitFor(psPlaying));
        const double position = Wmp().controls().currentPosition();
        // Resuming may land half a second early or up to 3 s late, since playback has already
        // advanced by the time the state reads as playing.
        QVERIFY2(position >= fSavedPosition - 0.5 && position < fSavedPosition + 3,
                 qPrintable(QStringLiteral("%1 vs %2").arg(position).arg(fSavedPosition)));
        frmPlayer->close();
        Stop();
        // The whole second run, including restore and resume, must have raised no error report.
        QVERIFY(fReports.isEmpty());
    }
};

SORTELLE_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"

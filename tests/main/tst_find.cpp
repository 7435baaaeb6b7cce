// Finding entries in the main window, driven by the keyboard: the filter
// field (Ctrl+F, typing, Escape), what it shows and counts, what is written
// with a filter on, the import's duplicate test and "Delete Selected Rows"
// with hidden rows, the playlist of a filtered table; and "Find in All
// Collections" (Ctrl+Shift+F, typing, Enter on a hit) jumping to a hit in
// another collection.
#include "common/TestMain.h"

#include "MainFixture.h"
#include "player/MediaFixtures.h"
#include "player/uMediaPlayer.h"
#include "player/uPlayer.h"
#include "ui/grid/uGridFilterEdit.h"
#include "ui/main/uFindWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QScopeGuard>
#include <QTableView>

class TestFind : public QObject {
    Q_OBJECT
    TMainFixture f;

    QTreeWidgetItem* Collection(const QString& caption, const QStringList& paths,
                                QTreeWidgetItem* parent = nullptr) {
        QTreeWidgetItem* item = f.AddNode(parent, caption, ntCollection);
        f.T().setCurrentItem(item);
        f.AddRows(paths);
        return item;
    }
    void Focus(QWidget* widget) {
        widget->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(widget->window()));
        widget->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), widget);
    }
    QList<int> SelectedRows() {
        QList<int> rows;
        for (int i = 0; i < f.G().RowCount(); ++i)
            if (f.G().RowSelected(i))
                rows << i;
        return rows;
    }
    // Ctrl+F from the grid, then the words typed into the field.
    void Filter(const QString& text) {
        Focus(&f.G());
        QTest::keyClick(&f.G(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), f.W().edtFilter);
        QTest::keyClicks(f.W().edtFilter, text);
    }
    QStringList Songs() {
        return {f.MakeFile(QStringLiteral("Rock/Anthem.mp3")),
                f.MakeFile(QStringLiteral("Jazz/Blue.mp3")),
                f.MakeFile(QStringLiteral("Rock/Cliffs.mp3")),
                f.MakeFile(QStringLiteral("Jazz/Dusk.mp3"))};
    }

private Q_SLOTS:
    void initTestCase() { f.InstallSeams(); }
    void init() { f.Start(); }
    void cleanup() {
        if (f.W().frmFind)
            f.W().frmFind->close();
        f.Stop();
        TfrmFind::SetLimit(10000);
        QVERIFY2(f.Reports.isEmpty(), qPrintable(f.Reports.join(u'\n')));
    }

    // Ctrl+F, typing, the count in panel 0, Escape, and on into the grid.
    void theFilterFieldByKeyboard() {
        Collection(QStringLiteral("Songs"), Songs());
        QCOMPARE(f.W().edtFilter->placeholderText(), QStringLiteral("Filter (Ctrl+F)"));
        Filter(QStringLiteral("ROCK/"));
        QCOMPARE(f.G().ShownRowCount(), 2);
        QCOMPARE(f.G().model()->rowCount(), 2);
        QCOMPARE(f.Panel(0), QStringLiteral("2 of 4 items"));
        QTest::keyClicks(f.W().edtFilter, QStringLiteral(" cliffs"));
        QCOMPARE(f.Panel(0), QStringLiteral("1 of 4 items"));
        // Down goes on into the rows found; Down there selects the first.
        QTest::keyClick(f.W().edtFilter, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), &f.G());
        QTest::keyClick(&f.G(), Qt::Key_Down);
        QCOMPARE(SelectedRows(), QList<int>{2});
        // Escape in the field empties it: every row again, the Parts' count.
        QTest::keyClick(&f.G(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(f.W().edtFilter->selectedText(), QStringLiteral("ROCK/ cliffs"));
        QTest::keyClick(f.W().edtFilter, Qt::Key_Escape);
        QCOMPARE(f.W().edtFilter->text(), QString());
        QCOMPARE(f.G().ShownRowCount(), 4);
        QCOMPARE(f.Panel(0), QStringLiteral("4 items"));
        QCOMPARE(SelectedRows(), QList<int>{2});
    }

    // The table file is the same, byte for byte, with and without a filter,
    // also after a header click sorted the rows with the filter on.
    void aFilterChangesNothingThatIsWritten() {
        const QStringList songs = Songs();
        QTreeWidgetItem* a = Collection(QStringLiteral("A"), songs);
        QTreeWidgetItem* b = Collection(QStringLiteral("B"), songs);
        // A with a filter and sorted by name, B the same without a filter.
        f.T().setCurrentItem(a);
        Filter(QStringLiteral("jazz/"));
        f.G().ClickHeader(colNameIndex);
        f.G().ClickHeader(colNameIndex);
        CurrentTable->SetIsChanged(true);
        f.T().setCurrentItem(b);
        QCOMPARE(f.W().edtFilter->text(), QString()); // switching collections clears the filter
        f.G().ClickHeader(colNameIndex);
        f.G().ClickHeader(colNameIndex);
        CurrentTable->SetIsChanged(true);
        f.T().setCurrentItem(a);
        const QByteArray withFilter = f.ReadAll(CurrentTable->TableFileName(f.IdOf(a)));
        const QByteArray without = f.ReadAll(CurrentTable->TableFileName(f.IdOf(b)));
        QVERIFY(withFilter.size() > 100);
        QCOMPARE(withFilter, without);
        QCOMPARE(f.Paths().first(), songs[3]); // Dusk first, descending by name
    }

    // A file whose row is only hidden is a duplicate: not added twice, and
    // the hidden row is not selected; whether the duplicate test scans the
    // rows or asks the index of the paths (an import of many files).
    void aHiddenRowIsStillADuplicate_data() {
        QTest::addColumn<int>("indexFromFiles");
        QTest::newRow("scan") << 1000;
        QTest::newRow("path index") << 0;
    }
    void aHiddenRowIsStillADuplicate() {
        QFETCH(int, indexFromFiles);
        TfrmMain::SetImportIndexFromFiles(indexFromFiles);
        const auto restore = qScopeGuard([] { TfrmMain::SetImportIndexFromFiles(8); });
        QTreeWidgetItem* item = Collection(QStringLiteral("Songs"), {});
        const QStringList songs = Songs();
        f.DialogFiles = songs;
        f.RightClick(item);
        f.W().mnuImportFiles->trigger();
        QCOMPARE(f.G().RowCount(), 4);
        Filter(QStringLiteral("rock/"));
        f.DialogFiles = {songs[1], songs[2]}; // Blue is hidden, Cliffs shown
        f.W().mnuImportFiles->trigger();
        QCOMPARE(f.G().RowCount(), 4);
        QCOMPARE(f.Panel(0), QStringLiteral("0 items added."));
        QCOMPARE(f.Panel(1), QStringLiteral("2 duplicates found and discarded."));
        QCOMPARE(SelectedRows(), QList<int>{2}); // Cliffs, found last and shown
        QVERIFY(!f.G().RowSelected(1));
    }

    // Ctrl+A and Delete with a filter on delete the rows shown, never a hidden one.
    void deleteSelectedRowsSparesHiddenRows() {
        Collection(QStringLiteral("Songs"), Songs());
        Focus(&f.G());
        QTest::keyClick(&f.G(), Qt::Key_A, Qt::ControlModifier);
        Filter(QStringLiteral("rock/"));
        Focus(&f.G());
        QTest::keyClick(&f.G(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&f.G(), Qt::Key_Delete);
        QCOMPARE(f.Paths().size(), 2);
        QVERIFY(f.Paths()[0].endsWith(QLatin1String("Jazz/Blue.mp3")));
        QVERIFY(f.Paths()[1].endsWith(QLatin1String("Jazz/Dusk.mp3")));
        QCOMPARE(f.Panel(0), QStringLiteral("0 of 2 items"));
    }

    // A double-click with a filter on plays the row and the later media rows shown.
    void theFilteredPlaylist() {
        TMediaPlayerOptions options;
        options.Video = TMediaPlayerOptions::TVideo::None;
        options.Audio = TMediaPlayerOptions::TAudio::None;
        TMediaPlayer::SetDefaultOptions(options);
        frmPlayer = new TfrmPlayer();
        QStringList paths;
        for (const char* name :
             {"live/a.wav", "studio/b.wav", "live/c.wav", "studio/d.wav", "live/e.wav"}) {
            paths << TMainFixture::FilesFolder() + u'/' + QLatin1String(name);
            QVERIFY(media_fixtures::WriteSilentWav(paths.last(), 1));
        }
        Collection(QStringLiteral("Songs"), paths);
        for (int row = 0; row < paths.size(); ++row)
            f.G().SetCells(colTypeIndex, row, QString::number(iiAudio));
        auto playlist = [] {
            QStringList out;
            const TPlaylistPtr list = frmPlayer->wmpPlayer->currentPlaylist();
            for (int i = 0; list && i < list->count(); ++i)
                out << list->item(i)->sourceURL();
            return out;
        };
        auto doubleClick = [&](int row) {
            const QPoint at = f.G().CellRect(colNameIndex, row).center();
            QTest::mouseClick(f.G().viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(f.G().viewport(), Qt::LeftButton, {}, at);
        };
        Filter(QStringLiteral("live/"));
        doubleClick(0);
        QCOMPARE(CurrentRow, 0);
        QCOMPARE(playlist(), (QStringList{paths[0], paths[2], paths[4]}));
        QTest::keyClick(f.W().edtFilter, Qt::Key_Escape);
        doubleClick(1);
        QCOMPARE(playlist(), (QStringList{paths[1], paths[2], paths[3], paths[4]}));
        frmPlayer->close();
        delete frmPlayer;
        frmPlayer = nullptr;
    }

    // Ctrl+Shift+F, a word, Enter on a hit in another collection: the shown
    // table is saved first, the hit's collection shown, its row selected and
    // in view. The collection shown is searched as it is now, unsaved rows too.
    void findInAllCollectionsAndJump() {
        QTreeWidgetItem* films = f.AddNode(nullptr, QStringLiteral("Films"), ntCategory);
        QTreeWidgetItem* holidays = f.AddNode(films, QStringLiteral("Holidays"), ntSubCategory);
        QStringList paths;
        for (int i = 0; i < 200; ++i)
            paths << QStringLiteral("/v/clip %1.mp4").arg(i);
        paths[150] = QStringLiteral("/v/Beach Day.mp4");
        QTreeWidgetItem* y2019 = Collection(QStringLiteral("2019"), paths, holidays);
        QTreeWidgetItem* music =
            Collection(QStringLiteral("Music"), {QStringLiteral("/m/beach boys.mp3")});
        QVERIFY(QFileInfo::exists(CurrentTable->TableFileName(f.IdOf(y2019))));
        QVERIFY(!QFileInfo::exists(CurrentTable->TableFileName(f.IdOf(music)))); // unsaved

        // Ctrl+Shift+F, from the Information menu's item.
        QVERIFY(f.W().pumInformation->actions().contains(f.W().mnuFindAll));
        QCOMPARE(f.W().pumInformation->actions().first(), f.W().mnuHelp);
        Focus(&f.G());
        QTest::keyClick(&f.G(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        TfrmFind* find = f.W().frmFind;
        QVERIFY(find && find->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), find->edtFind);
        QVERIFY(!find->isModal());
        QTest::keyClicks(find->edtFind, QStringLiteral("beach"));
        QTRY_VERIFY(!find->Searching());
        QCOMPARE(find->ResultCount(), 2);
        auto cell = [&](int row, int col) {
            return find->lvwResults->model()->index(row, col).data().toString();
        };
        QCOMPARE(cell(0, 0), QStringLiteral("beach boys")); // the collection shown first
        QCOMPARE(cell(0, 1), QStringLiteral("Music"));
        QCOMPARE(cell(1, 0), QStringLiteral("Beach Day"));
        QCOMPARE(cell(1, 1), QStringLiteral("Films \u203A Holidays \u203A 2019"));
        QCOMPARE(cell(1, 3), QStringLiteral("0%"));
        QVERIFY(find->lblStatus->text().startsWith(QLatin1String("2 entries found.")));

        // Down into the list, Down to the second hit, Enter.
        QTest::keyClick(find->edtFind, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), find->lvwResults);
        QTest::keyClick(find->lvwResults, Qt::Key_Down);
        QTest::keyClick(find->lvwResults, Qt::Key_Return);
        QCOMPARE(CurrentTable->ID(), f.IdOf(y2019));
        QCOMPARE(f.T().currentItem(), y2019);
        QCOMPARE(f.Panel(1), QStringLiteral("2019"));
        QVERIFY(f.ReadAll(CurrentTable->TableFileName(f.IdOf(music))).size() > 2); // saved first
        QCOMPARE(SelectedRows(), QList<int>{150});
        QCOMPARE(f.G().SelectedRow(), 150);
        QVERIFY(f.G().viewport()->rect().intersects(f.G().CellRect(colNameIndex, 150)));

        // Back to the first hit; its row is hidden by a filter: the filter goes.
        QTest::keyClick(find->lvwResults, Qt::Key_Up);
        QTest::keyClick(find->lvwResults, Qt::Key_Return);
        QCOMPARE(CurrentTable->ID(), f.IdOf(music));
        QCOMPARE(SelectedRows(), QList<int>{0});
        Filter(QStringLiteral("nothing like it"));
        Focus(find->lvwResults);
        QTest::keyClick(find->lvwResults, Qt::Key_Return);
        QCOMPARE(f.W().edtFilter->text(), QString());
        QCOMPARE(SelectedRows(), QList<int>{0});

        // The row is gone since the search: the window says so.
        f.G().DeleteRow(0);
        QTest::keyClick(find->lvwResults, Qt::Key_Return);
        QVERIFY2(find->lblStatus->text().contains(QLatin1String("is no longer in \"Music\"")),
                 qPrintable(find->lblStatus->text()));
        QVERIFY(SelectedRows().isEmpty());
        QTest::keyClick(find, Qt::Key_Escape);
        QVERIFY(!find->isVisible());
    }

    // "Started, not finished only", also without words: what to continue; and
    // a search that finds more than the window lists.
    void startedNotFinishedOnlyAndTheLimit() {
        Collection(QStringLiteral("Series"),
                   {QStringLiteral("/s/e1.mkv"), QStringLiteral("/s/e2.mkv"),
                    QStringLiteral("/s/e3.mkv")});
        f.G().CellByName(QStringLiteral("colProgress"), 0).SetAsFloat(100);
        f.G().CellByName(QStringLiteral("colProgress"), 1).SetAsFloat(37);
        f.W().ShowFindWindow();
        TfrmFind* find = f.W().frmFind;
        find->chkStarted->click();
        QTRY_VERIFY(!find->Searching());
        QCOMPARE(find->ResultCount(), 1);
        QCOMPARE(find->Result(0).Path, QStringLiteral("/s/e2.mkv"));
        QCOMPARE(find->lvwResults->model()->index(0, 3).data().toString(), QStringLiteral("37%"));
        QTest::keyClicks(find->edtFind, QStringLiteral("e3"));
        QTRY_VERIFY(!find->Searching());
        QCOMPARE(find->ResultCount(), 0);
        QCOMPARE(find->lblStatus->text(), QStringLiteral("No entry found."));
        TfrmFind::SetLimit(2);
        find->chkStarted->click();
        find->edtFind->setText(QStringLiteral("/s/e"));
        QTRY_VERIFY(!find->Searching());
        QCOMPARE(find->ResultCount(), 2);
        QCOMPARE(find->lblStatus->text(),
                 QStringLiteral("The first 2 entries found are shown; type more to narrow the "
                                "search."));
    }
};

SORTELLE_TEST_MAIN(TestFind)
#include "tst_find.moc"

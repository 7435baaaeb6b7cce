// Screenshots of the main window on a real display: a tree of a few levels
// with a filled grid, each popup menu open, and an import in progress. Runs
// only when SORTELLE_SCREENSHOT_DIR names the folder for the pictures (under
// xvfb-run, with imagemagick's "import"); skipped otherwise.
//
//   SORTELLE_SCREENSHOT_DIR=docs/screenshots QT_QPA_PLATFORM=xcb
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/main_tst_screenshots
#include "common/TestMain.h"

#include "MainFixture.h"
#include "ScreenShots.h"
#include "platform/RegionalSettings.h"

#include "ui/grid/uColumnMenu.h"
#include "ui/grid/uGridFilterEdit.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uTableTextFile.h"
#include "ui/main/uFindWindow.h"
#include "ui/main/uGridHint.h"
#include "ui/main/uTreeHint.h"

#include <QHeaderView>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

// The slots run in the order they are declared and share one window in f, so later slots depend on
// what earlier ones left behind. The tree built in mainWindowWithTreeAndGrid is found again by
// position, and Classics stays the current collection until findWindow.
class TestScreenshots : public QObject {
    Q_OBJECT
    TMainFixture f;
    // The folder the pictures go into. initTestCase hands it to ScreenshotsUnavailable and then
    // creates it with mkpath.
    QString fFolder;
    // Set to "-200" for scaled runs, so both sizes of a picture can sit in one folder. For
    // example, QT_SCALE_FACTOR=2 with the name "window" gives main-window-200.png.
    QString fSuffix;

    // The path is fFolder + "/main-" + name + fSuffix + ".png". For example, "docs/screenshots"
    // and "menu-table" give docs/screenshots/main-menu-table.png.
    void Shot(const QString& name, QWidget* also = nullptr) {
        Settle();
        const QString path =
            fFolder + QStringLiteral("/main-") + name + fSuffix + QStringLiteral(".png");
        // The window and whatever menu is open (or other window given), with a small margin.
        QRect area = f.W().frameGeometry();
        // The popup open at this moment is taken in as well, so the menu opened just before Shot
        // shows in the picture even where it reaches past the window.
        if (QWidget* popup = QApplication::activePopupWidget())
            area = area.united(popup->frameGeometry());
        if (also)
            area = area.united(also->frameGeometry());
        // The frame geometries are in device-independent pixels, so the window's pixel ratio goes
        // along with them.
        QVERIFY(ShootArea(area, f.W().devicePixelRatioF(), path));
    }

private Q_SLOTS:
    // QSKIP here skips every slot with the reason given, so nothing below runs without a folder
    // and a display.
    void initTestCase() {
        if (const QString why = ScreenshotsUnavailable(fFolder); !why.isEmpty())
            QSKIP(qPrintable(why));
        QDir().mkpath(fFolder);
        // When the variable is unset, the empty string converts to 0, which gives no suffix. A
        // value of 2 gives "-200".
        const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
        fSuffix = scale > 1.5 ? QStringLiteral("-200") : QString();
        f.InstallSeams();
        TfrmMain::SetPopupHandler({});
        f.Start();
        // The window is moved a little in from the screen corner, so its frame and any menus lie
        // on the captured screen.
        f.W().move(20, 20);
    }

    // The first start: an empty tree that says how to begin.
    void firstStartHint() {
        // This holds only while no node exists, so this slot must stay ahead of the one that
        // builds the tree.
        QVERIFY(f.W().TreeHint->isVisible());
        Shot(QStringLiteral("first-start"));
    }

    // The tree built here has Music > Rock > Classics and Live, Music > Podcasts, Films >
    // Documentaries, and Work. popupMenus, findWindow and emptyCollectionHint reach these items as
    // child(0) and the like, so their order matters.
    void mainWindowWithTreeAndGrid() {
        QTreeWidgetItem* music = f.AddNode(nullptr, QStringLiteral("Music"), ntCategory);
        QTreeWidgetItem* rock = f.AddNode(music, QStringLiteral("Rock"), ntSubCategory);
        QTreeWidgetItem* classics = f.AddNode(rock, QStringLiteral("Classics"), ntCollection);
        f.AddNode(rock, QStringLiteral("Live"), ntCollection);
        f.AddNode(music, QStringLiteral("Podcasts"), ntCollection);
        QTreeWidgetItem* films = f.AddNode(nullptr, QStringLiteral("Films"), ntCategory);
        f.AddNode(films, QStringLiteral("Documentaries"), ntCollection);
        f.AddNode(nullptr, QStringLiteral("Work"), ntCategory);
        music->setExpanded(true);
        rock->setExpanded(true);
        films->setExpanded(true);
        // Classics becomes the shown collection, so the import below fills its grid.
        f.T().setCurrentItem(classics);

        QStringList files;
        // The sizes are in bytes. For example, 4718592 is 4.5 MiB, 734003200 is 700 MiB and 40960
        // is 40 KiB, so the size column shows a spread of units.
        const QList<QPair<QString, qint64>> names{
            {QStringLiteral("Rock/01 Opening Night.mp3"), 4718592},
            {QStringLiteral("Rock/02 Long Road.mp3"), 6815744},
            {QStringLiteral("Rock/Live at the Hall.mp4"), 734003200},
            {QStringLiteral("Rock/liner notes.pdf"), 1258291},
            {QStringLiteral("Rock/cover.png"), 524288},
            {QStringLiteral("Rock/bonus tracks.zip"), 52428800},
            {QStringLiteral("Rock/03 Quiet Hours.ogg"), 5242880},
            {QStringLiteral("Rock/setup.exe"), 2097152},
            {QStringLiteral("Rock/lyrics.odt"), 40960}};
        for (const auto& [name, size] : names)
            files << TMainFixture::MakeFile(name, size);
        // Every file gets the same duration, 1:32:10, from this lookup.
        TfrmMain::SetDurationLookup([](const QString&) { return QStringLiteral("1:32:10"); });
        f.DialogFiles = files;
        f.W().mnuImportFiles->trigger();
        // The first three rows get progress values of 100, 45 and 12, so the bars show different
        // fills.
        f.G().CellByName(QStringLiteral("colProgress"), 0).SetAsFloat(100);
        f.G().CellByName(QStringLiteral("colProgress"), 1).SetAsFloat(45);
        f.G().CellByName(QStringLiteral("colProgress"), 2).SetAsFloat(12);
        // Panel 0 holds the item count and panel 1 holds the caption of the shown collection, the
        // same pair that tst_tree checks as "2 items|B".
        f.W().StatusBar->SetPanelText(0, ItemsText(f.G().RowCount()));
        f.W().StatusBar->SetPanelText(1, QStringLiteral("Classics"));
        Shot(QStringLiteral("window"));
    }

    void popupMenus() {
        // Classics and Rock are found by their positions under Music, as added in
        // mainWindowWithTreeAndGrid.
        QTreeWidgetItem* classics = f.T().topLevelItem(0)->child(0)->child(0);
        QTreeWidgetItem* rock = f.T().topLevelItem(0)->child(0);
        auto at = [&](QTreeWidgetItem* item) {
            return f.T().viewport()->mapToGlobal(f.T().visualItemRect(item).center());
        };
        // The category menu opens over empty space near the bottom of the tree, where a
        // right-click also pops pumCategory.
        f.W().pumCategory->popup(
            f.T().viewport()->mapToGlobal(QPoint(40, f.T().viewport()->height() - 60)));
        Shot(QStringLiteral("menu-category"));
        // Each menu is closed before the next one opens, so the active popup in Shot is always the
        // one just opened.
        f.W().pumCategory->close();
        f.W().pumSubCategory->popup(at(rock));
        Shot(QStringLiteral("menu-subcategory"));
        f.W().pumSubCategory->close();
        f.W().pumCollection->popup(at(classics));
        Shot(QStringLiteral("menu-collection"));
        f.W().pumCollection->close();
        // Row 1 is selected first, so the table menu is shown over a selected row, at the centre
        // of that row's name cell.
        f.G().SetRowSelected(1, true);
        f.W().pumTable->popup(
            f.G().viewport()->mapToGlobal(f.G().CellRect(colNameIndex, 1).center()));
        Shot(QStringLiteral("menu-table"));
        f.W().pumTable->close();
    }

    // The header's menu of columns.
    void columnMenu() {
        QHeaderView* header = f.G().horizontalHeader();
        // The point is 20 px into the name column's header section, at half the header's height,
        // in header viewport coordinates.
        const QPoint at(header->sectionViewportPosition(colNameIndex) + 20, header->height() / 2);
        f.W().ColumnMenu->Popup(header->viewport()->mapToGlobal(at));
        Shot(QStringLiteral("menu-columns"));
        f.W().ColumnMenu->Menu()->close();
    }

    void informationMenu() {
        // QToolButton::showMenu runs the menu's own loop: take the picture from inside it.
        QTimer::singleShot(400, this, [this] {
            Shot(QStringLiteral("menu-information"));
            f.W().pumInformation->close();
        });
        f.W().btnInformation->showMenu();
    }

    void importInProgress() {
        // A folder import, held at its fifth video (its duration is read on
        // a worker thread and comes only after the picture), with the bar and
        // its Cancel button in the status bar.
        const QString folder = TMainFixture::FilesFolder() + QStringLiteral("/Season 2");
        // This makes Episode 01.mp4 to Episode 08.mp4, sized 1048576 * (120 + 7 * i) bytes. For
        // example, i = 1 gives 127 MiB and i = 8 gives 176 MiB.
        for (int i = 1; i <= 8; ++i)
            TMainFixture::MakeFile(
                QStringLiteral("Season 2/Episode %1.mp4").arg(i, 2, 10, QChar(u'0')),
                1048576 * (120 + 7 * i));
        // The flag is held through a shared pointer that the lookup copies, so it stays alive for
        // the worker thread after this slot returns. It is atomic because the worker reads it
        // while this thread writes it.
        auto release = std::make_shared<std::atomic<bool>>(false);
        TfrmMain::SetDurationLookup([release](const QString& path) {
            // Only Episode 05 waits, checking every 5 ms until the flag is set, so the import
            // stops there and the window can be pictured mid-way.
            if (path.endsWith(QStringLiteral("Episode 05.mp4")))
                while (!release->load())
                    QThread::msleep(5);
            // The last two characters of the base name give the number. For example, Episode 05
            // gives n = 5 and the duration "41:35", and Episode 08 gives "40:56".
            const int n = QFileInfo(path).completeBaseName().right(2).toInt();
            return QStringLiteral("4%1:%2").arg(n % 4).arg(n * 7, 2, 10, QChar(u'0'));
        });
        // The folder handler returns the Season 2 folder, so mnuImportFolder imports it without
        // asking.
        SetOpenFolderHandler([folder](QWidget*) { return folder; });
        // Run alone, no collection is current (ID -1), so a Series collection is made to import
        // into. In the full run, the episodes go into Classics.
        if (CurrentTable->ID() == -1) // run on its own
            f.T().setCurrentItem(f.AddNode(nullptr, QStringLiteral("Series"), ntCollection));
        const int before = f.G().RowCount();
        bool shot = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            // The shot flag lets the picture be taken once. The four-row margin waits until
            // Episodes 01 to 04 are in the grid.
            if (shot || !f.W().Importing() || f.G().RowCount() < before + 4)
                return;
            shot = true;
            QVERIFY(f.W().btnCancelImport->isVisible());
            Shot(QStringLiteral("importing"));
            // Releasing the lookup after the picture lets the import finish.
            release->store(true);
        });
        poll.start();
        // The poll's timeouts are served while this call runs, and the count check below expects
        // all eight rows once it returns.
        f.W().mnuImportFolder->trigger();
        poll.stop();
        // The flag is set again so the lookup is not left waiting when the poll never took the
        // picture.
        release->store(true);
        // The handler is cleared so no later slot imports this folder.
        SetOpenFolderHandler({});
        QVERIFY(shot);
        QCOMPARE(f.G().RowCount(), before + 8);
    }

    // The filter over the grid: two words, the rows that hold both (a word with
    // "/" looks in the path: the rows under the folder Rock).
    void filterInUse() {
        f.W().activateWindow();
        QTest::keyClick(&f.W(), Qt::Key_F, Qt::ControlModifier);
        // At this point Classics holds the nine Rock files and the eight Season 2 episodes. Only
        // the two Rock .mp3 files and Live at the Hall.mp4 hold both "rock/" and ".mp", which
        // gives 3.
        QTest::keyClicks(f.W().edtFilter, QStringLiteral("rock/ .mp"));
        QCOMPARE(f.G().ShownRowCount(), 3);
        Shot(QStringLiteral("filter"));
        QTest::keyClick(f.W().edtFilter, Qt::Key_Escape);
    }

    // Find in all collections: hits from three collections, one of them started.
    void findWindow() {
        // Classics is still current from the earlier slots. Live is Rock's second child, and
        // Documentaries is the first child of Films.
        QTreeWidgetItem* classics = f.T().currentItem();
        QTreeWidgetItem* live = classics->parent()->child(1);
        QTreeWidgetItem* documentaries = f.T().topLevelItem(1)->child(0);
        // For each target collection, fill makes it current, imports the given files into it and
        // marks its first row 30 percent done.
        auto fill = [&](QTreeWidgetItem* item, const QStringList& names) {
            f.T().setCurrentItem(item);
            QStringList files;
            for (const QString& name : names)
                files << TMainFixture::MakeFile(name, 3 * 1048576);
            f.DialogFiles = files;
            f.W().mnuImportFiles->trigger();
            f.G().CellByName(QStringLiteral("colProgress"), 0).SetAsFloat(30);
        };
        fill(live, {QStringLiteral("Live/Opening Night (live).mp3"),
                    QStringLiteral("Live/Long Road (acoustic).mp3")});
        fill(documentaries, {QStringLiteral("Films/Night Trains.mkv"),
                             QStringLiteral("Films/Under the Night Sky.mp4"),
                             QStringLiteral("Films/Coastlines.mkv")});
        f.T().setCurrentItem(classics);
        // Ctrl+Shift+F opens the window that searches all collections.
        QTest::keyClick(&f.W(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        TfrmFind* find = f.W().frmFind;
        QVERIFY(find && find->isVisible());
        // The find window is placed inside the main window and kept small, so the union that Shot
        // takes adds little to the picture.
        find->move(f.W().frameGeometry().left() + 260, f.W().frameGeometry().top() + 200);
        find->resize(760, 300);
        QTest::keyClicks(find->edtFind, QStringLiteral("night"));
        QTRY_VERIFY(!find->Searching());
        // Four rows contain "night", ignoring case: Opening Night in Classics, Opening Night
        // (live) in Live, and Night Trains and Under the Night Sky in Documentaries.
        QCOMPARE(find->ResultCount(), 4);
        Shot(QStringLiteral("find"), find);
        find->close();
    }

    // A large collection being read: the grid empty, "Loading ..." and a
    // running bar in the status bar, the window answering.
    void loadingLargeCollection() {
        QTreeWidgetItem* everything =
            f.AddNode(nullptr, QStringLiteral("Everything"), ntCollection);
        {
            // The table file is written directly, so the switch below has 200000 rows to read. The
            // block ends the store's life before that read.
            TRowStore rows;
            rows.Append(200000);
            for (int i = 0; i < rows.RowCount(); ++i) {
                const QString name = QStringLiteral("Track %1").arg(i);
                rows.SetCellString(
                    colPathIndex, i,
                    QStringLiteral("/media/Music/Album %1/%2.mp3").arg(i / 12).arg(name));
                rows.SetCellString(colNameIndex, i, name);
                rows.SetCellString(colExtensionIndex, i, QStringLiteral("mp3"));
                rows.SetCellInteger(colTypeIndex, i, iiAudio);
            }
            WriteTableFile(rows, TCurrentTable::TableFileName(TMainFixture::IdOf(everything)), u',',
                           u'|', ekUnicode);
        }
        bool shot = false;
        QTimer poll;
        // The short 5 ms interval catches the load while it is still running. The picture is taken
        // on the first tick that sees Loading.
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (shot || !f.G().Loading())
                return;
            shot = true;
            QVERIFY(f.W().ProgressBar->isVisible());
            Shot(QStringLiteral("loading"));
        });
        poll.start();
        // The poll's timeouts are served while this switch loads, which is what the picture shows.
        f.T().setCurrentItem(everything);
        poll.stop();
        QVERIFY(shot);
        QCOMPARE(f.G().RowCount(), 200000);
    }

    // A new collection: its empty table says how to fill it.
    void emptyCollectionHint() {
        QTreeWidgetItem* rock = f.T().topLevelItem(0)->child(0);
        // The new collection is added under Rock and starts with no rows.
        QTreeWidgetItem* fresh = f.AddNode(rock, QStringLiteral("Bootlegs"), ntCollection);
        f.T().setCurrentItem(fresh);
        QVERIFY(f.W().GridHint->isVisible());
        Shot(QStringLiteral("empty-collection"));
    }

    void cleanupTestCase() {
        // When initTestCase skipped, the window may never have started, so Stop runs only when
        // f.Main is set.
        if (f.Main)
            f.Stop();
    }
};

SORTELLE_TEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"

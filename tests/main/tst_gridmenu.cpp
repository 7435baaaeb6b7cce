// The grid's gestures and what the window tells: a right click selects the
// row under the pointer (unless it is part of the selection), "Delete
// Selected Rows" is greyed with nothing selected, the import commands are in
// the grid's menu and greyed unless the node selected is the collection
// shown, an empty collection shows a hint, the filter field is greyed with no
// collection shown, and what used to fail in silence (the opener, Help,
// hidden files left out, a rename of the collection shown) is told.
#include "common/TestMain.h"

#include "MainFixture.h"
#include "platform/Introduction.h"
#include "player/uMediaPlayer.h"
#include "player/uPlayer.h"
#include "ui/grid/uGridFilterEdit.h"
#include "ui/main/uGridHint.h"

#include <QContextMenuEvent>

class TestGridMenu : public QObject {
    Q_OBJECT
    TMainFixture f;
    QTreeWidgetItem* fCategory = nullptr;
    QTreeWidgetItem* fColl = nullptr;

    QList<int> Selected() {
        QList<int> rows;
        for (int i = 0; i < f.G().RowCount(); ++i)
            if (f.G().RowSelected(i))
                rows << i;
        return rows;
    }
    // A right click as the user makes it: the button's press and release,
    // then the context menu event the window system sends with them.
    // `row` -1 is the empty space below the rows.
    void RightClickGrid(int row) {
        QWidget* viewport = f.G().viewport();
        const QPoint at = row >= 0 ? f.G().CellRect(colNameIndex, row).center()
                                   : QPoint(20, viewport->height() - 5);
        QTest::mouseClick(viewport, Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        QTRY_VERIFY(f.W().pumTable->isVisible());
    }
    void ShowCollection() {
        f.T().setCurrentItem(fColl);
        QCOMPARE(CurrentTable->ID(), f.IdOf(fColl));
    }
    QStringList MenuTexts(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

private Q_SLOTS:
    void initTestCase() { f.InstallSeams(); }
    void init() {
        f.Start();
        f.W().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.W()));
        fCategory = f.AddNode(nullptr, QStringLiteral("Media"), ntCategory);
        fColl = f.AddNode(fCategory, QStringLiteral("Songs"), ntCollection);
        fCategory->setExpanded(true);
    }
    void cleanup() {
        if (f.Main)
            f.W().pumTable->hide();
        SetShellHandler([this](const QUrl& url) {
            f.Opened << url;
            return true;
        });
        f.Stop();
        QVERIFY2(f.Reports.isEmpty(), qPrintable(f.Reports.join(u'\n')));
    }

    // The gesture seen losing a row: a row was selected, another one
    // right-clicked and "Delete Selected Rows" chosen from its menu.
    void rightClickSelects_data() {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<bool>("canDelete");
        QTest::addColumn<QStringList>("left"); // the rows after "Delete Selected Rows"
        QTest::newRow("a row not selected is selected alone")
            << QList<int>{0, 2} << 1 << QList<int>{1} << true << QStringList{"r0", "r2", "r3"};
        QTest::newRow("a row not selected, nothing selected before")
            << QList<int>{} << 3 << QList<int>{3} << true << QStringList{"r0", "r1", "r2"};
        QTest::newRow("a selected row keeps the selection")
            << QList<int>{0, 2} << 2 << QList<int>{0, 2} << true << QStringList{"r1", "r3"};
        QTest::newRow("empty space keeps the selection")
            << QList<int>{1} << -1 << QList<int>{1} << true << QStringList{"r0", "r2", "r3"};
        QTest::newRow("empty space, nothing selected: greyed")
            << QList<int>{} << -1 << QList<int>{} << false << QStringList{"r0", "r1", "r2", "r3"};
    }
    void rightClickSelects() {
        QFETCH(QList<int>, before);
        QFETCH(int, clicked);
        QFETCH(QList<int>, after);
        QFETCH(bool, canDelete);
        QFETCH(QStringList, left);
        ShowCollection();
        f.AddRows({"/m/r0.mp3", "/m/r1.mp3", "/m/r2.mp3", "/m/r3.mp3"});
        CurrentTable->SetIsChanged(false);
        for (int row : before)
            f.G().SetRowSelected(row, true);
        RightClickGrid(clicked);
        QCOMPARE(Selected(), after);
        if (clicked >= 0 && !before.contains(clicked))
            QCOMPARE(f.G().SelectedRow(), clicked); // focused, the anchor of a Shift click
        QCOMPARE(f.W().mnuDeleteSelectedRows->isEnabled(), canDelete);
        f.W().pumTable->hide();
        // The Delete key keeps its command once the menu is gone.
        QVERIFY(f.W().mnuDeleteSelectedRows->isEnabled());
        if (!canDelete)
            return;
        f.W().mnuDeleteSelectedRows->trigger();
        QStringList names;
        for (int i = 0; i < f.G().RowCount(); ++i)
            names << f.G().Cells(colNameIndex, i);
        QCOMPARE(names, left);
        QVERIFY(CurrentTable->IsChanged());
    }

    // The grid's menu offers the import into the collection shown.
    void gridMenuImports() {
        ShowCollection();
        RightClickGrid(-1);
        const QStringList texts = MenuTexts(f.W().pumTable);
        QCOMPARE(texts.mid(texts.indexOf(QStringLiteral("Import File(s)\u2026")), 5),
                 (QStringList{QStringLiteral("Import File(s)\u2026"),
                              QStringLiteral("Import Folder\u2026"), QStringLiteral("-"),
                              QStringLiteral("Delete Selected Rows"), QStringLiteral("-")}));
        QVERIFY(f.W().mnuGridImportFiles->isEnabled());
        QCOMPARE(f.W().mnuGridImportFiles->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
        f.W().pumTable->hide();
        f.DialogFiles = {TMainFixture::MakeFile(QStringLiteral("a.mp3"))};
        f.W().mnuGridImportFiles->trigger();
        QCOMPARE(f.DialogShown, 1);
        QCOMPARE(f.Paths(), f.DialogFiles);
        QCOMPARE(f.Panel(0), QStringLiteral("1 items added."));
    }

    // What can act where: the import commands (menu items and Ctrl+I), the
    // filter field and the empty grid's hint, as the tree and grid stand.
    void commandsFollowWhatIsShown_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("canImport");
        QTest::addColumn<bool>("canFilter");
        QTest::addColumn<bool>("hint");
        QTest::newRow("no collection shown") << "none" << false << false << false;
        QTest::newRow("empty collection shown") << "empty" << true << true << true;
        QTest::newRow("collection with entries") << "entries" << true << true << false;
        QTest::newRow("filter hides every row") << "filtered" << true << true << false;
        QTest::newRow("category selected after it") << "category" << false << true << true;
        QTest::newRow("collection shown was deleted") << "deleted" << false << false << false;
    }
    void commandsFollowWhatIsShown() {
        QFETCH(QString, situation);
        QFETCH(bool, canImport);
        QFETCH(bool, canFilter);
        QFETCH(bool, hint);
        if (situation != QLatin1String("none"))
            ShowCollection();
        if (situation == QLatin1String("entries") || situation == QLatin1String("filtered"))
            f.AddRows({"/m/a.mp3"});
        if (situation == QLatin1String("filtered"))
            f.W().edtFilter->setText(QStringLiteral("zzz"));
        if (situation == QLatin1String("category"))
            f.LeftClick(fCategory);
        if (situation == QLatin1String("deleted")) {
            f.T().setCurrentItem(fColl);
            f.W().mnuDeleteCollection->trigger();
            QCOMPARE(CurrentTable->ID(), -1);
        }
        for (QAction* action : {f.W().mnuImportFiles, f.W().mnuImportFolder,
                                f.W().mnuGridImportFiles, f.W().mnuGridImportFolder})
            QCOMPARE(action->isEnabled(), canImport);
        QCOMPARE(f.W().edtFilter->isEnabled(), canFilter);
        QCOMPARE(f.W().GridHint->isVisible(), hint);
        if (hint)
            QCOMPARE(f.W().GridHint->text(),
                     QStringLiteral("Drop files or folders here, or press Ctrl+I"));
        // Ctrl+I as the user presses it, from the tree.
        const int rows = f.G().RowCount();
        f.DialogFiles = {TMainFixture::MakeFile(QStringLiteral("k.mp3"))};
        f.T().setFocus();
        QTest::keyClick(&f.T(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(f.DialogShown, canImport ? 1 : 0);
        QCOMPARE(f.G().RowCount(), rows + (canImport ? 1 : 0));
        if (canImport && !hint)
            return;
        // An import into the empty collection takes the hint away.
        if (canImport)
            QVERIFY(!f.W().GridHint->isVisible());
    }

    void openerFailureIsTold_data() {
        QTest::addColumn<bool>("opened");
        QTest::newRow("an application opens it") << true;
        QTest::newRow("no application for it") << false;
    }
    void openerFailureIsTold() {
        QFETCH(bool, opened);
        if (!frmPlayer) {
            TMediaPlayerOptions headless;
            headless.Video = TMediaPlayerOptions::TVideo::None;
            headless.Audio = TMediaPlayerOptions::TAudio::None;
            TMediaPlayer::SetDefaultOptions(headless);
            frmPlayer = new TfrmPlayer();
        }
        SetShellHandler([opened](const QUrl&) { return opened; });
        ShowCollection();
        const QString path = TMainFixture::MakeFile(QStringLiteral("notes.xyz"), 10);
        f.AddRows({path});
        f.G().CellByName(QStringLiteral("colType"), 0).SetAsInteger(15);
        const QRect cell = f.G().CellRect(colNameIndex, 0);
        QTest::mouseClick(f.G().viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(f.G().viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(f.Panel(1),
                 opened
                     ? QStringLiteral("Songs")
                     : QStringLiteral("No application could be started to open \"%1\".").arg(path));
        QVERIFY(f.Questions.isEmpty());
    }

    void helpWithoutBrowserIsTold_data() {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("told");
        QTest::newRow("a browser shows it") << true << false;
        QTest::newRow("no browser") << false << true;
    }
    void helpWithoutBrowserIsTold() {
        QFETCH(bool, opened);
        QFETCH(bool, told);
        QList<QUrl> asked;
        SetShellHandler([&](const QUrl& url) {
            asked << url;
            return opened;
        });
        ShowCollection();
        f.W().mnuHelp->trigger();
        QCOMPARE(asked, QList<QUrl>{IntroductionPageUrl()});
        QCOMPARE(f.Panel(1),
                 told ? QStringLiteral("No web browser could be started to show the introduction "
                                       "page (%1).")
                            .arg(IntroductionPageUrl().toString())
                      : QStringLiteral("Songs"));
    }

    // Hidden names are left out of a folder import, and counted.
    void hiddenFilesAreCounted_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("folders");
        QTest::addColumn<QString>("told");
        QTest::newRow("none") << 0 << 0 << "";
        QTest::newRow("one file") << 1 << 0 << "1 hidden file left out.";
        QTest::newRow("twelve files") << 12 << 0 << "12 hidden files left out.";
        QTest::newRow("a folder") << 0 << 1 << "1 hidden folder left out.";
        QTest::newRow("files and folders")
            << 12 << 2 << "12 hidden files and 2 hidden folders left out.";
    }
    void hiddenFilesAreCounted() {
        QFETCH(int, files);
        QFETCH(int, folders);
        QFETCH(QString, told);
        const QString root = TMainFixture::FilesFolder() + QStringLiteral("/Music");
        TMainFixture::MakeFile(QStringLiteral("Music/song.mp3"));
        for (int i = 0; i < files; ++i) // in the folder and the one below
            TMainFixture::MakeFile(
                (i % 2 ? QStringLiteral("Music/Sub/.hidden%1") : QStringLiteral("Music/.hidden%1"))
                    .arg(i));
        for (int i = 0; i < folders; ++i) // their contents are not looked at
            TMainFixture::MakeFile(QStringLiteral("Music/.folder%1/inside.mp3").arg(i));
        ShowCollection();
        QVERIFY(f.W().ImportFolder(root));
        QCOMPARE(f.G().RowCount(), 1);
        if (told.isEmpty())
            QVERIFY2(!f.Panel(1).contains(QStringLiteral("hidden")), qPrintable(f.Panel(1)));
        else
            QVERIFY2(f.Panel(1).contains(told), qPrintable(f.Panel(1)));
    }

    // Panel 1 names the collection shown by its caption, also after a rename.
    void panelOneFollowsARename_data() {
        QTest::addColumn<bool>("renameShown");
        QTest::addColumn<QString>("panel1");
        QTest::newRow("the collection shown") << true << "Favourites";
        QTest::newRow("another collection") << false << "Songs";
    }
    void panelOneFollowsARename() {
        QFETCH(bool, renameShown);
        QFETCH(QString, panel1);
        QTreeWidgetItem* other = f.AddNode(fCategory, QStringLiteral("Other"), ntCollection);
        f.T().setCurrentItem(other);
        ShowCollection();
        QCOMPARE(f.Panel(1), QStringLiteral("Songs"));
        QTreeWidgetItem* renamed = renameShown ? fColl : other;
        {
            // Renamed in place, as F2 does, without showing the other collection.
            const QSignalBlocker quiet(f.T());
            f.T().setCurrentItem(renamed);
        }
        f.T().editItem(renamed, 0);
        f.FinishEdit(QStringLiteral("Favourites"));
        QCOMPARE(CurrentTable->ID(), f.IdOf(fColl));
        QCOMPARE(f.Panel(1), panel1);
    }
};

SORTELLE_TEST_MAIN(TestGridMenu)
#include "tst_gridmenu.moc"

// The main window for a keyboard user and a new one: Enter and Delete in the
// grid, F2, Delete and the Menu key in the tree, Ctrl+I, the keys shown in the
// menus, the hint in the empty tree, the question before a collection with
// entries is deleted, and the grid header's column menu.
#include "common/TestMain.h"

#include "MainFixture.h"
#include "player/uMediaPlayer.h"
#include "player/uPlayer.h"
#include "ui/grid/uColumnMenu.h"
#include "ui/main/uTreeHint.h"

#include <QContextMenuEvent>
#include <QHeaderView>

// Every test gets a freshly started main window from init, and cleanup stops it and then fails the
// test if the fixture collected any report, so a stray message is pinned on the test that caused
// it.
class TestKeys : public QObject {
    Q_OBJECT
    TMainFixture f;

    // With a null parent the new collection is a top-level node; it is made current before AddRows
    // is called, and the tests then find those rows in the grid.
    QTreeWidgetItem* Collection(const QString& caption, const QStringList& paths,
                                QTreeWidgetItem* parent = nullptr) {
        QTreeWidgetItem* item = f.AddNode(parent, caption, ntCollection);
        f.T().setCurrentItem(item);
        f.AddRows(paths);
        return item;
    }
    // Activates the main window itself rather than the widget's own window, then waits for the
    // focus change with QTRY_COMPARE because focus can land only after events are processed; a
    // failed check here returns from this helper only, with the test already marked failed.
    void Focus(QWidget* widget) {
        f.W().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.W()));
        widget->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), widget);
    }
    // A plain click on the row's Name cell, with no modifier, followed by a check that this row
    // alone is reported as selected.
    void SelectOnly(int row) {
        QTest::mouseClick(f.G().viewport(), Qt::LeftButton, {},
                          f.G().CellRect(colNameIndex, row).center());
        QCOMPARE(f.G().SelectedRow(), row);
    }
    // Builds a Mouse-reason context-menu event 5 pixels inside the Name section and sends it
    // straight to the header's viewport, so no real pointer position is needed;
    // sectionViewportPosition follows the section wherever it has been moved or scrolled.
    void HeaderRightClick() {
        QHeaderView* header = f.G().horizontalHeader();
        const QPoint at(header->sectionViewportPosition(colNameIndex) + 5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(header->viewport(), &event);
    }
    // Lists the column actions in menu order, with "+" added to the checked ones: a shown Name
    // column gives "Name+" and a hidden Path column gives "Path".
    QStringList MenuColumns() {
        QStringList out;
        for (QAction* action : f.W().ColumnMenu->ColumnActions())
            out << action->text() + (action->isChecked() ? QStringLiteral("+") : QString());
        return out;
    }

private Q_SLOTS:
    void initTestCase() { f.InstallSeams(); }
    void init() { f.Start(); }
    void cleanup() {
        f.Stop();
        QVERIFY2(f.Reports.isEmpty(), qPrintable(f.Reports.join(u'\n')));
    }

    // Enter (either key) on a grid row does what a double-click does.
    void enterOpensTheRow_data() {
        // The key travels as an int, and the test turns it back into a Qt::Key before clicking it.
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
    }
    void enterOpensTheRow() {
        QFETCH(int, key);
        TMediaPlayerOptions options;
        options.Video = TMediaPlayerOptions::TVideo::None;
        options.Audio = TMediaPlayerOptions::TAudio::None;
        TMediaPlayer::SetDefaultOptions(options);
        frmPlayer = new TfrmPlayer();
        const QString doc = TMainFixture::MakeFile(QStringLiteral("a.pdf"));
        Collection(QStringLiteral("C"), {QStringLiteral("/x/first.pdf"), doc});
        // Row 1 is typed as a document, so Enter on it must open the file's URL, which the fixture
        // records in Opened, rather than play it.
        f.G().SetCells(colTypeIndex, 1, QString::number(iiDocument));
        CurrentTable->SetIsChanged(false);
        Focus(&f.G());
        // No row selected: nothing.
        QTest::keyClick(&f.G(), Qt::Key(key));
        QVERIFY(f.Opened.isEmpty());
        SelectOnly(1);
        QTest::keyClick(&f.G(), Qt::Key(key));
        QCOMPARE(f.Opened, (QList<QUrl>{QUrl::fromLocalFile(doc)}));
        QCOMPARE(CurrentRow, 1);
        QVERIFY(!frmPlayer->isVisible());
        delete frmPlayer;
        frmPlayer = nullptr;
    }

    void deleteInTheGridDeletesTheSelectedRows() {
        // Six rows. A plain click on row 2 and a Ctrl+click on row 5 select both, so Delete leaves
        // r0, r1, r3 and r4, gives "4 items", and asks nothing.
        Collection(QStringLiteral("C"),
                   {QStringLiteral("/r0"), QStringLiteral("/r1"), QStringLiteral("/r2"),
                    QStringLiteral("/r3"), QStringLiteral("/r4"), QStringLiteral("/r5")});
        CurrentTable->SetIsChanged(false);
        Focus(&f.G());
        SelectOnly(2);
        QTest::mouseClick(f.G().viewport(), Qt::LeftButton, Qt::ControlModifier,
                          f.G().CellRect(colNameIndex, 5).center());
        // The grid has the focus, so Delete acts on the rows; the check that the tree still has
        // its one node shows that the tree's Delete did not also fire.
        QTest::keyClick(&f.G(), Qt::Key_Delete);
        QCOMPARE(f.Paths(), (QStringList{QStringLiteral("/r0"), QStringLiteral("/r1"),
                                         QStringLiteral("/r3"), QStringLiteral("/r4")}));
        QCOMPARE(f.Panel(0), QStringLiteral("4 items"));
        QVERIFY(CurrentTable->IsChanged());
        QVERIFY(f.Questions.isEmpty());
        QCOMPARE(f.T().topLevelItemCount(), 1); // the tree's Delete is not the grid's
    }

    void f2RenamesInTheTree() {
        QTreeWidgetItem* cat = f.AddNode(nullptr, QStringLiteral("Cat"), ntCategory);
        f.T().setCurrentItem(cat);
        Focus(&f.T());
        QTest::keyClick(&f.T(), Qt::Key_F2);
        QVERIFY(f.Editor());
        f.FinishEdit(QStringLiteral("Films"));
        QCOMPARE(cat->text(0), QStringLiteral("Films"));
    }

    // Delete in the tree: the menu's rules and message box.
    void deleteInTheTree() {
        // Trace: Delete on Cat, which has a child, asks once and is answered No, so Cat stays.
        // Delete on Sub, a leaf, asks nothing and moves the current item up to Cat. Delete on Cat,
        // now childless, also asks nothing, which is why the question count stays at 1.
        QTreeWidgetItem* cat = f.AddNode(nullptr, QStringLiteral("Cat"), ntCategory);
        QTreeWidgetItem* sub = f.AddNode(cat, QStringLiteral("Sub"), ntSubCategory);
        cat->setExpanded(true);
        f.T().setCurrentItem(cat);
        Focus(&f.T());
        f.Answer = false; // a node with children: asked first
        QTest::keyClick(&f.T(), Qt::Key_Delete);
        QCOMPARE(f.Questions.size(), 1);
        QCOMPARE(f.T().topLevelItemCount(), 1);
        f.Answer = true;
        f.T().setCurrentItem(sub);
        QTest::keyClick(&f.T(), Qt::Key_Delete);
        QCOMPARE(cat->childCount(), 0);
        QCOMPARE(f.T().currentItem(), cat);
        QTest::keyClick(&f.T(), Qt::Key_Delete);
        QCOMPARE(f.T().topLevelItemCount(), 0);
        QVERIFY(f.Messages.isEmpty());
        QCOMPARE(f.Questions.size(), 1);
    }

    // Deleting a collection that holds rows asks first; an empty one does not.
    void deletingACollectionWithEntriesAsks_data() {
        // The four rows check that nothing is asked for an empty collection, that the wording is
        // "1 entry" for one and "12 entries" for twelve, and that both answers are handled.
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("question"); // empty: none asked
        const QString text = QStringLiteral(
            "Delete Collection: The collection \"Films\" holds %1.\r\n\r\n"
            "Delete the collection and its entries? The files themselves are not deleted.");
        QTest::newRow("empty: no question") << 0 << false << QString();
        QTest::newRow("1 entry, No") << 1 << false << text.arg(QStringLiteral("1 entry"));
        QTest::newRow("12 entries, No") << 12 << false << text.arg(QStringLiteral("12 entries"));
        QTest::newRow("12 entries, Yes") << 12 << true << text.arg(QStringLiteral("12 entries"));
    }
    void deletingACollectionWithEntriesAsks() {
        QFETCH(int, rows);
        QFETCH(bool, answer);
        QFETCH(QString, question);
        QStringList paths;
        for (int i = 0; i < rows; ++i)
            paths << QStringLiteral("/films/%1.mp4").arg(i);
        QTreeWidgetItem* films = Collection(QStringLiteral("Films"), paths);
        // The id is taken before the node can be deleted, because the tree's node list and the
        // table file's name are both keyed by it.
        const std::int32_t id = f.IdOf(films);
        // Saving first makes sure the table file exists on disk, so the test can show that
        // deleting the collection also removes that file.
        CurrentTable->SaveIfChanged();
        const QString file = TCurrentTable::TableFileName(id);
        QVERIFY(QFileInfo::exists(file));
        f.Answer = answer;
        Focus(&f.T());
        QTest::keyClick(&f.T(), Qt::Key_Delete);
        QCOMPARE(f.Questions, question.isEmpty() ? QStringList() : QStringList{question});
        // Example: with "12 entries, No" a question is asked and answered No, so the node, its
        // entry in Tree->Nodes and its file all stay, and the grid still shows the 12 rows of that
        // collection.
        const bool deleted = question.isEmpty() || answer;
        QCOMPARE(Tree->Nodes().contains(id), !deleted);
        QCOMPARE(f.T().topLevelItemCount(), deleted ? 0 : 1);
        QCOMPARE(QFileInfo::exists(file), !deleted);
        if (!deleted) {
            QCOMPARE(CurrentTable->ID(), id);
            QCOMPARE(f.G().RowCount(), rows);
        }
    }

    // The Menu key and Shift+F10 open the node's menu at the node, or the
    // category menu when no node is current.
    void menuKeyOpensTheNodesMenu_data() {
        // Both keys are run through the same test body.
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Menu") << QKeySequence(Qt::Key_Menu);
        QTest::newRow("Shift+F10") << QKeySequence(Qt::SHIFT | Qt::Key_F10);
    }
    void menuKeyOpensTheNodesMenu() {
        QFETCH(QKeySequence, key);
        QList<QPoint> at;
        TfrmMain::SetPopupHandler([&](QMenu* menu, const QPoint& pos) {
            f.Popups << menu;
            at << pos;
        });
        Focus(&f.T());
        // The tree is still empty, so no node is current and the key falls back to the category
        // menu.
        QTest::keySequence(&f.T(), key);
        QCOMPARE(f.Popups, (QList<QMenu*>{f.W().pumCategory}));

        QTreeWidgetItem* cat = f.AddNode(nullptr, QStringLiteral("Cat"), ntCategory);
        QTreeWidgetItem* coll = Collection(QStringLiteral("Coll"), {QStringLiteral("/a.mp3")}, cat);
        cat->setExpanded(true);
        f.T().setCurrentItem(cat);
        f.Popups.clear();
        at.clear();
        QTest::keySequence(&f.T(), key);
        QCOMPARE(f.Popups, (QList<QMenu*>{f.W().pumSubCategory}));
        // The menu's position must fall inside the node's rectangle on screen, allowing 2 extra
        // pixels below it; at.value(0) gives a null point when no popup was recorded, so the check
        // fails instead of reading past the end.
        const QRect catRect = f.T().visualItemRect(cat);
        QVERIFY(
            QRect(f.T().viewport()->mapToGlobal(catRect.topLeft()), catRect.size() + QSize(0, 2))
                .contains(at.value(0)));
        // Down to the collection: it becomes current, then its menu.
        QTest::keyClick(&f.T(), Qt::Key_Down);
        QCOMPARE(f.T().currentItem(), coll);
        // Moving the current item with the Down key also shows that collection's table, before its
        // menu is requested.
        QCOMPARE(CurrentTable->ID(), f.IdOf(coll));
        QTest::keySequence(&f.T(), key);
        // The popup list was cleared before Cat's menu, so index 1 is the popup opened for the
        // collection.
        QCOMPARE(f.Popups.value(1), f.W().pumCollection);
        TfrmMain::SetPopupHandler([this](QMenu* menu, const QPoint&) { f.Popups << menu; });
    }

    void ctrlIImportsIntoTheCollectionShown() {
        Focus(&f.T());
        f.DialogFiles = {TMainFixture::MakeFile(QStringLiteral("a.mp3"))};
        QTest::keyClick(&f.T(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(f.DialogShown, 0); // no collection shown
        Collection(QStringLiteral("C"), {});
        Focus(&f.G());
        QTest::keyClick(&f.G(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(f.DialogShown, 1);
        QCOMPARE(f.Paths(), f.DialogFiles);
    }

    // The menus show the keys of their commands.
    void menusShowTheirKeys() {
        // Each of the three Delete actions carries the same key, and every listed key must also be
        // shown in context menus, not only in the menu bar.
        const QList<QPair<QAction*, QKeySequence>> expected{
            {f.W().mnuDelete, QKeySequence(Qt::Key_Delete)},
            {f.W().mnuDeleteCollection, QKeySequence(Qt::Key_Delete)},
            {f.W().mnuDeleteSelectedRows, QKeySequence(Qt::Key_Delete)},
            {f.W().mnuImportFiles, QKeySequence(Qt::CTRL | Qt::Key_I)},
            {f.W().mnuImportFolder, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)}};
        for (const auto& [action, key] : expected) {
            QCOMPARE(action->shortcut(), key);
            QVERIFY(action->isShortcutVisibleInContextMenu());
        }
    }

    void hintWhileTheTreeIsEmpty() {
        TTreeHint* hint = f.W().TreeHint;
        // In a fresh, empty tree the hint is visible and covers exactly the tree's viewport.
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(),
                 QStringLiteral(
                     "Right-click here, or press the Menu key, to create your first category."));
        QCOMPARE(hint->geometry(), f.T().viewport()->rect());
        // Clicks go through it to the tree.
        f.RightClick(nullptr);
        QCOMPARE(f.Popups, (QList<QMenu*>{f.W().pumCategory}));
        f.W().mnuNewCategory2->trigger();
        QVERIFY(!hint->isVisible());
        f.FinishEdit(QStringLiteral("Music"));
        f.W().mnuDelete->trigger();
        QCOMPARE(f.T().topLevelItemCount(), 0);
        QVERIFY(hint->isVisible());
    }

    // The header's menu: every column with a check mark, and Reset Columns.
    void headerColumnMenu() {
        Collection(QStringLiteral("C"), {QStringLiteral("/a/b.mp3")});
        HeaderRightClick();
        QCOMPARE(f.Popups, (QList<QMenu*>{f.W().ColumnMenu->Menu()}));
        // The default layout: every column in built-in order, with only Path and Video Position
        // left unchecked.
        const QStringList builtIn{QStringLiteral("Progress+"),      QStringLiteral("Path"),
                                  QStringLiteral("Video Position"), QStringLiteral("Name+"),
                                  QStringLiteral("Type+"),          QStringLiteral("Extension+"),
                                  QStringLiteral("Added+"),         QStringLiteral("Duration+"),
                                  QStringLiteral("Size+")};
        QCOMPARE(MenuColumns(), builtIn);
        QCOMPARE(f.W().ColumnMenu->Menu()->actions().last(), f.W().ColumnMenu->ResetAction());
        QCOMPARE(f.W().ColumnMenu->ResetAction()->text(), QStringLiteral("Reset Columns"));

        // Show Path and Video Position, hide Name; move and widen columns.
        TColumnMenu& menu = *f.W().ColumnMenu;
        QCOMPARE(menu.ColumnAction(colPathIndex)->objectName(),
                 QStringLiteral("mnuColumn_colPath"));
        menu.ColumnAction(colPathIndex)->trigger();
        menu.ColumnAction(colCurrentPositionIndex)->trigger();
        menu.ColumnAction(colNameIndex)->trigger();
        TItemGrid& g = f.G();
        QVERIFY(g.ColumnByName(QStringLiteral("colPath"))->Visible());
        QVERIFY(g.ColumnByName(QStringLiteral("colCurrentPosition"))->Visible());
        QVERIFY(!g.ColumnByName(QStringLiteral("colName"))->Visible());
        // A column that has just been shown starts at a width of 80.
        QCOMPARE(g.ColumnByName(QStringLiteral("colPath"))->Width(), 80);
        // Moving Progress to position 6 shifts the other columns left by one, so the menu lists
        // Path, Video Position, Name, Type, Extension, Added, Progress, Duration, Size. The menu
        // therefore follows the visual order, not the built-in one.
        g.ColumnByName(QStringLiteral("colProgress"))->SetPosition(6);
        g.ColumnByName(QStringLiteral("colSize"))->SetWidth(200);
        HeaderRightClick();
        QCOMPARE(MenuColumns(),
                 (QStringList{QStringLiteral("Path+"), QStringLiteral("Video Position+"),
                              QStringLiteral("Name"), QStringLiteral("Type+"),
                              QStringLiteral("Extension+"), QStringLiteral("Added+"),
                              QStringLiteral("Progress+"), QStringLiteral("Duration+"),
                              QStringLiteral("Size+")}));

        f.W().ColumnMenu->ResetAction()->trigger();
        HeaderRightClick();
        QCOMPARE(MenuColumns(), builtIn);
        // The loop checks every column, so Reset Columns also undoes the width of 200 given to
        // Size, besides restoring order and visibility.
        const QList<int> widths{80, 80, 120, 30, 80, 35, 80, 60, 40};
        for (int i = 0; i < ColumnCount; ++i)
            QCOMPARE(g.Column(i)->Width(), widths[i]);
        // The cells keep their popup menu.
        QCOMPARE(f.Popups.size(), 3);
    }

    // The last column shown cannot be hidden from the menu.
    void lastVisibleColumnStays() {
        // Only the Size column is left visible.
        for (int i = 0; i < ColumnCount; ++i)
            f.G().Column(i)->SetVisible(i == colSizeIndex);
        HeaderRightClick();
        // Size's action is disabled, so the last shown column cannot be unchecked, while every
        // hidden column's action stays enabled.
        for (QAction* action : f.W().ColumnMenu->ColumnActions())
            QCOMPARE(action->isEnabled(),
                     action->objectName() != QLatin1String("mnuColumn_colSize"));
    }
};

SORTELLE_TEST_MAIN(TestKeys)
#include "tst_keys.moc"

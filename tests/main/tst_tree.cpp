// The category tree of the main window: context menus, switching the shown
// collection, new nodes, renaming with the one-level sort, deleting nodes, and
// "Delete Selected Rows".
#include "common/TestMain.h"

#include "MainFixture.h"

#include <QScrollBar>

#include "platform/Introduction.h"

// Each slot gets a fresh main window: init starts it and cleanup stops it. cleanup also fails the
// slot when any report is left in f.Reports, so a slot that expects a report must clear it.
class TestTree : public QObject {
    Q_OBJECT
    TMainFixture f;

    // Two collections under one category; the second has a table file of two rows.
    struct TTwoCollections {
        QTreeWidgetItem* Cat;
        QTreeWidgetItem* A;
        QTreeWidgetItem* B;
    };
    // This returns with A current and empty, B's two rows stored only in B's table file, and Cat
    // expanded so A and B show in the tree.
    TTwoCollections MakeTwoCollections() {
        TTwoCollections t{};
        t.Cat = f.AddNode(nullptr, QStringLiteral("Music"), ntCategory);
        t.A = f.AddNode(t.Cat, QStringLiteral("A"), ntCollection);
        t.B = f.AddNode(t.Cat, QStringLiteral("B"), ntCollection);
        t.Cat->setExpanded(true);
        f.T().setCurrentItem(t.B);
        f.AddRows({QStringLiteral("/m/b1.mp3"), QStringLiteral("/m/b2.mp3")});
        f.T().setCurrentItem(t.A); // writes B's table
        return t;
    }

private Q_SLOTS:
    // The seams are installed once for all slots, before the first Start.
    void initTestCase() { f.InstallSeams(); }
    void init() { f.Start(); }
    void cleanup() {
        f.Stop();
        QVERIFY2(f.Reports.isEmpty(), qPrintable(f.Reports.join(u'\n')));
    }

    void rightClickOnCollectionMakesItCurrentBeforeItsMenu() {
        const TTwoCollections t = MakeTwoCollections();
        QCOMPARE(CurrentTable->ID(), f.IdOf(t.A));
        // What the collection's menu sees when it pops up.
        std::int32_t idAtPopup = -2;
        QString panelsAtPopup;
        TfrmMain::SetPopupHandler([&](QMenu* menu, const QPoint&) {
            f.Popups << menu;
            idAtPopup = CurrentTable->ID();
            panelsAtPopup = f.Panel(0) + u'|' + f.Panel(1);
        });
        f.RightClick(t.B);
        // The handler that only records menus is put back, so the rest of the slot sees no
        // captured state.
        TfrmMain::SetPopupHandler([this](QMenu* menu, const QPoint&) { f.Popups << menu; });
        QCOMPARE(f.Popups, (QList<QMenu*>{f.W().pumCollection}));
        QCOMPARE(idAtPopup, f.IdOf(t.B));
        // At popup time the status bar already shows B's two rows and its caption, so the switch
        // happens before the menu opens.
        QCOMPARE(panelsAtPopup, QStringLiteral("2 items|B"));
        QCOMPARE(f.Paths(),
                 (QStringList{QStringLiteral("/m/b1.mp3"), QStringLiteral("/m/b2.mp3")}));
        QCOMPARE(f.T().currentItem(), t.B);
    }

    void rightClickMenusByNodeType() {
        QTreeWidgetItem* cat = f.AddNode(nullptr, QStringLiteral("Cat"), ntCategory);
        QTreeWidgetItem* sub = f.AddNode(cat, QStringLiteral("Sub"), ntSubCategory);
        cat->setExpanded(true);
        f.RightClick(cat);
        f.RightClick(sub);
        // A category and a subcategory both pop pumSubCategory. Only empty space gets pumCategory.
        QCOMPARE(f.Popups, (QList<QMenu*>{f.W().pumSubCategory, f.W().pumSubCategory}));
        QCOMPARE(f.T().currentItem(), sub);

        // Empty space: the category menu, and the selection stays where it was.
        f.Popups.clear();
        f.RightClick(nullptr);
        QCOMPARE(f.Popups, (QList<QMenu*>{f.W().pumCategory}));
        QCOMPARE(f.T().currentItem(), sub);
        QCOMPARE(f.T().selectedItems(), (QList<QTreeWidgetItem*>{sub}));

        // The left button is the tree view's own: it selects and pops nothing.
        f.Popups.clear();
        f.LeftClick(cat);
        QVERIFY(f.Popups.isEmpty());
        QCOMPARE(f.T().currentItem(), cat);
    }

    void informationButtonPopsItsMenu() {
        // A left click inside the button pops the menu attached to it.
        QTest::mouseClick(f.W().btnInformation, Qt::LeftButton, {}, QPoint(10, 15));
        QCOMPARE(f.Popups, (QList<QMenu*>{f.W().pumInformation}));
        QCOMPARE(f.W().btnInformation->menu(), f.W().pumInformation);
    }

    void selectingACategoryKeepsTheCollectionShown() {
        const TTwoCollections t = MakeTwoCollections();
        f.T().setCurrentItem(t.B);
        QCOMPARE(f.Panel(1), QStringLiteral("B"));
        // Clicking a category leaves B's table and both panels as they were.
        f.LeftClick(t.Cat);
        QCOMPARE(CurrentTable->ID(), f.IdOf(t.B));
        QCOMPARE(f.G().RowCount(), 2);
        QCOMPARE(f.Panel(0), QStringLiteral("2 items"));
        QCOMPARE(f.Panel(1), QStringLiteral("B"));
    }

    void failedSwitchSelectsTheCollectionStillShown() {
        // A shown and changed, then a category selected: the previous item is
        // the category, but the collection still shown is A.
        const TTwoCollections t = MakeTwoCollections();
        f.AddRows({QStringLiteral("/m/a1.mp3")});
        f.LeftClick(t.Cat);
        // With the hook returning "disk full" for every write, saving the changed A fails, so the
        // switch to B cannot go through.
        SetWriteFaultHook([](const QString&, qint64) { return QStringLiteral("disk full"); });
        f.LeftClick(t.B);
        // Events are served here so that whatever the failed switch queued has run before the
        // checks.
        QCoreApplication::processEvents();
        SetWriteFaultHook({});
        QCOMPARE(f.Reports.size(), 1);
        QVERIFY(f.Reports.at(0).contains(QStringLiteral("disk full")));
        f.Reports.clear();
        QCOMPARE(CurrentTable->ID(), f.IdOf(t.A));
        QVERIFY(CurrentTable->IsChanged());
        QCOMPARE(f.Paths(), (QStringList{QStringLiteral("/m/a1.mp3")}));
        // The tree selection goes back to A, the collection still shown, and not to the category
        // that was current before.
        QCOMPARE(f.T().currentItem(), t.A);
        QCOMPARE(f.T().selectedItems(), (QList<QTreeWidgetItem*>{t.A}));

        // A right-click on B fails the same way and pops no menu for it.
        SetWriteFaultHook([](const QString&, qint64) { return QStringLiteral("disk full"); });
        f.RightClick(t.B);
        SetWriteFaultHook({});
        QCOMPARE(f.Reports.size(), 1);
        f.Reports.clear();
        QVERIFY(f.Popups.isEmpty());
        QCOMPARE(f.T().currentItem(), t.A);

        // Once the disk has room again the switch goes through.
        f.LeftClick(t.B);
        QCOMPARE(CurrentTable->ID(), f.IdOf(t.B));
        QCOMPARE(f.G().RowCount(), 2);
    }

    void partlyReadTableIsToldInTheStatusBar() {
        QTreeWidgetItem* c = f.AddNode(nullptr, QStringLiteral("Broken"), ntCollection);
        // One good row, then a size that is no number in a number field.
        const QString file = TCurrentTable::TableFileName(f.IdOf(c));
        QDir().mkpath(TMainFixture::Folder());
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const QString text = QStringLiteral(
            "/m/a.mp3,0,a,9,0,mp3,1/1/2020,,1.0\r\n/m/b.mp3,zz,b,9,0,mp3,1/1/2020,,1.0\r\n");
        // The file starts with the UTF-16 byte-order mark, followed by the text's two-byte code
        // units in host order.
        out.write("\xFF\xFE");
        out.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        out.close();
        f.T().setCurrentItem(c);
        QVERIFY(CurrentTable->LastLoadIncomplete());
        // The good row must be read, and the status bar must name the partial read and the backup
        // copy that was kept.
        QVERIFY(f.G().RowCount() >= 1);
        QCOMPARE(f.Panel(0), ItemsText(f.G().RowCount()));
        QVERIFY2(
            f.Panel(1).startsWith(QStringLiteral("Broken: The table could be read only in part")),
            qPrintable(f.Panel(1)));
        QVERIFY(f.Panel(1).contains(QDir::toNativeSeparators(CurrentTable->LastBackupPath())));
        QVERIFY(QFileInfo::exists(CurrentTable->LastBackupPath()));
    }

    void newCategoryFromASubCategoryMenuIsTopLevel() {
        QTreeWidgetItem* cat = f.AddNode(nullptr, QStringLiteral("Cat"), ntCategory);
        QTreeWidgetItem* sub = f.AddNode(cat, QStringLiteral("Sub"), ntSubCategory);
        cat->setExpanded(true);
        f.RightClick(sub);
        QCOMPARE(f.Popups.value(0), f.W().pumSubCategory);
        // The new category goes to the top level after Cat, not under Sub, and its caption opens
        // for editing.
        f.W().mnuNewCategory->trigger();
        QCOMPARE(f.Captions(), (QStringList{QStringLiteral("Cat"), QStringLiteral("Category")}));
        QCOMPARE(sub->childCount(), 0);
        QTreeWidgetItem* added = f.T().topLevelItem(1);
        QCOMPARE(f.T().currentItem(), added);
        QCOMPARE(NodeOfItem(added)->NodeType(), ntCategory);
        QVERIFY(Tree->Nodes().contains(f.IdOf(added)));
        QVERIFY(f.Editor()); // the caption is being edited in place
    }

    void newSubCategoryAndCollection() {
        const TTwoCollections t = MakeTwoCollections();
        f.AddRows({QStringLiteral("/m/a1.mp3")});
        QTreeWidgetItem* top = f.AddNode(nullptr, QStringLiteral("Top"), ntCategory);
        f.RightClick(top);
        f.W().mnuNewSubCategory->trigger();
        QTreeWidgetItem* sub = top->child(0);
        QVERIFY(sub);
        QCOMPARE(sub->text(0), QStringLiteral("Sub category"));
        QCOMPARE(NodeOfItem(sub)->NodeType(), ntSubCategory);
        QVERIFY(top->isExpanded());
        QCOMPARE(f.T().currentItem(), sub);
        // Accepting the default caption leaves Sub as it is.
        f.FinishEdit(QStringLiteral("Sub category"));

        // A new collection is current at once; the changed table shown before is written.
        f.W().mnuNewCollection->trigger();
        QTreeWidgetItem* coll = sub->child(0);
        QVERIFY(coll);
        QCOMPARE(coll->text(0), QStringLiteral("Collection"));
        QCOMPARE(CurrentTable->ID(), f.IdOf(coll));
        QCOMPARE(f.G().RowCount(), 0);
        QCOMPARE(f.Panel(0), QStringLiteral("0 items"));
        QCOMPARE(f.Panel(1), QStringLiteral("Collection"));
        QVERIFY(sub->isExpanded());
        QVERIFY(f.Editor());
        QVERIFY(TMainFixture::ReadAll(TCurrentTable::TableFileName(f.IdOf(t.A)))
                    .contains("a\0001\000.\000m\000p\0003"));

        // Renaming it: panel 1 names it by its new caption at once.
        f.FinishEdit(QStringLiteral("Songs"));
        QCOMPARE(coll->text(0), QStringLiteral("Songs"));
        QCOMPARE(f.Panel(1), QStringLiteral("Songs"));

        // On a collection, the sub-node commands do nothing.
        const int nodes = Tree->Nodes().size();
        f.T().setCurrentItem(coll);
        f.W().mnuNewSubCategory->trigger();
        f.W().mnuNewCollection->trigger();
        QCOMPARE(coll->childCount(), 0);
        QCOMPARE(Tree->Nodes().size(), nodes);
    }

    void renamedTopLevelNodesSortAndANewDefaultNodeStaysLast() {
        // After each rename the top level is sorted. C gives [C]. The default node renamed A gives
        // [A, C]. The next one renamed B gives [A, B, C].
        for (const QString& caption :
             {QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}) {
            f.W().mnuNewCategory2->trigger();
            f.FinishEdit(caption);
        }
        QCOMPARE(f.Captions(),
                 (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        // The renamed node stays the current one.
        QCOMPARE(f.T().currentItem()->text(0), QStringLiteral("B"));

        // A node that keeps its default caption is not sorted, so Category stays after C.
        f.W().mnuNewCategory2->trigger();
        f.FinishEdit(QStringLiteral("Category")); // the default caption accepted: no rename
        QCOMPARE(f.Captions(), (QStringList{QStringLiteral("A"), QStringLiteral("B"),
                                            QStringLiteral("C"), QStringLiteral("Category")}));
        // A cancelled edit sorts nothing either.
        f.T().editItem(f.T().topLevelItem(3), 0);
        // The second argument cancels the edit, so the caption stays "Category" and nothing moves.
        f.FinishEdit(QStringLiteral("0"), true);
        QCOMPARE(f.Captions().last(), QStringLiteral("Category"));
    }

    void renamingASubCategorySortsOnlyItsLevel() {
        QTreeWidgetItem* zoo = f.AddNode(nullptr, QStringLiteral("Zoo"), ntCategory);
        QTreeWidgetItem* art = f.AddNode(nullptr, QStringLiteral("Art"), ntCategory);
        QTreeWidgetItem* m = f.AddNode(zoo, QStringLiteral("M"), ntSubCategory);
        QTreeWidgetItem* z = f.AddNode(zoo, QStringLiteral("Z"), ntSubCategory);
        QTreeWidgetItem* k = f.AddNode(zoo, QStringLiteral("K"), ntSubCategory);
        f.AddNode(z, QStringLiteral("y"), ntCollection);
        QTreeWidgetItem* deep = f.AddNode(z, QStringLiteral("x"), ntSubCategory);
        f.AddNode(deep, QStringLiteral("2"), ntCollection);
        f.AddNode(deep, QStringLiteral("1"), ntCollection);
        zoo->setExpanded(true);
        z->setExpanded(true);
        deep->setExpanded(true);
        f.T().setCurrentItem(z);
        f.T().editItem(z, 0);
        // Zoo's children were M, Z, K. Renaming Z to A sorts only that level, which gives A, K, M.
        f.FinishEdit(QStringLiteral("A"));

        QCOMPARE(f.Captions(zoo),
                 (QStringList{QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("M")}));
        QCOMPARE(zoo->child(0), z);
        // The levels below and the top level keep their order and expansion.
        QCOMPARE(f.Captions(z), (QStringList{QStringLiteral("y"), QStringLiteral("x")}));
        QCOMPARE(f.Captions(deep), (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
        QCOMPARE(f.Captions(), (QStringList{QStringLiteral("Zoo"), QStringLiteral("Art")}));
        QVERIFY(zoo->isExpanded() && z->isExpanded() && deep->isExpanded());
        QVERIFY(!art->isExpanded() && !m->isExpanded() && !k->isExpanded());
        QCOMPARE(f.T().currentItem(), z);
        QCOMPARE(f.T().selectedItems(), (QList<QTreeWidgetItem*>{z}));
        // The records travel with their items.
        QCOMPARE(NodeOfItem(z)->NodeType(), ntSubCategory);
    }

    void sortUsesTheLocaleAwareComparison() {
        // Locale-aware and case-sensitive: the order of localeAwareCompare itself.
        const QStringList captions{QStringLiteral("b"),      QStringLiteral("B"),
                                   QStringLiteral("a"),      QStringLiteral("A"),
                                   QStringLiteral("\u00e4"), QStringLiteral("c")};
        for (const QString& c : captions)
            f.AddNode(nullptr, c, ntCategory);
        // Only the rename sorts. The six nodes added before it stay unsorted until x is renamed d.
        QTreeWidgetItem* renamed = f.AddNode(nullptr, QStringLiteral("x"), ntCategory);
        f.T().editItem(renamed, 0);
        f.FinishEdit(QStringLiteral("d"));
        QStringList expected = captions;
        expected << QStringLiteral("d");
        // A stable sort keeps the insertion order for captions that compare equal, as the tree's
        // own sort is expected to do.
        std::stable_sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
            return QString::localeAwareCompare(a, b) < 0;
        });
        QCOMPARE(f.Captions(), expected);
    }

    // A node with children: the question counts what goes; No changes nothing.
    void deleteWithChildrenAsksAndNoChangesNothing() {
        QTreeWidgetItem* cat = f.AddNode(nullptr, QStringLiteral("Cat"), ntCategory);
        QTreeWidgetItem* sub = f.AddNode(cat, QStringLiteral("Sub"), ntSubCategory);
        f.T().setCurrentItem(cat);
        // No is answered, so the question is asked once and both nodes stay.
        f.Answer = false;
        f.W().mnuDelete->trigger();
        QCOMPARE(f.Questions.size(), 1);
        QCOMPARE(f.Questions.at(0),
                 QStringLiteral("Delete: The category \"Cat\" holds 1 node with 0 entries.\r\n\r\n"
                                "Delete it with everything in it? The files themselves are not "
                                "deleted."));
        QVERIFY(f.Messages.isEmpty());
        QCOMPARE(f.T().topLevelItemCount(), 1);
        QCOMPARE(Tree->Nodes().size(), 2);
        // From here on, every question is answered Yes.
        f.Answer = true;

        // Deleting the last child makes the node deletable; no file is touched.
        f.T().setCurrentItem(sub);
        f.W().mnuDelete->trigger();
        QCOMPARE(cat->childCount(), 0);
        f.T().setCurrentItem(cat);
        f.W().mnuDelete->trigger();
        QCOMPARE(f.T().topLevelItemCount(), 0);
        QVERIFY(Tree->Nodes().isEmpty());
        QVERIFY(f.Messages.isEmpty());
        // No file of the catalogue; the journal holds the deletions.
        const QStringList files = QDir(TMainFixture::Folder()).entryList(QDir::Files);
        // After the deletions the folder holds no file, or only the journal.
        QVERIFY2(files.isEmpty() || files == QStringList{QStringLiteral("journal")},
                 qPrintable(files.join(u' ')));
    }

    void deletingACollectionRemovesItsTableFile() {
        const TTwoCollections t = MakeTwoCollections();
        const QString file = TCurrentTable::TableFileName(f.IdOf(t.B));
        QVERIFY(QFileInfo::exists(file));
        const std::int32_t id = f.IdOf(t.B);
        f.RightClick(t.B);
        QCOMPARE(f.G().RowCount(), 2);
        // B is current here, having been loaded by the right-click, and its two rows are shown.
        f.W().mnuDeleteCollection->trigger();
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!Tree->Nodes().contains(id));
        QCOMPARE(f.Captions(t.Cat), (QStringList{QStringLiteral("A")}));
        // The selection moved to A, which loaded as usual; nothing dangles.
        QCOMPARE(f.T().currentItem(), t.A);
        QCOMPARE(CurrentTable->ID(), f.IdOf(t.A));
        QCOMPARE(f.Panel(1), QStringLiteral("A"));

        // Deleting the last collection leaves no table current.
        f.W().mnuDeleteCollection->trigger();
        QCOMPARE(t.Cat->childCount(), 0);
        QCOMPARE(CurrentTable->ID(), -1);
        QCOMPARE(f.G().RowCount(), 0);
    }

    void collectionWhoseTableCannotBeWrittenIsNotDeleted() {
        const TTwoCollections t = MakeTwoCollections();
        f.T().setCurrentItem(t.B);
        // B now has a third row that was never written, so deleting it needs a write that the hook
        // makes fail.
        f.AddRows({QStringLiteral("/m/b3.mp3")});
        const QString file = TCurrentTable::TableFileName(f.IdOf(t.B));
        const QByteArray before = TMainFixture::ReadAll(file);
        const std::int32_t id = f.IdOf(t.B);
        SetWriteFaultHook([](const QString&, qint64) { return QStringLiteral("disk full"); });
        f.W().mnuDeleteCollection->trigger();
        SetWriteFaultHook({});
        QCOMPARE(f.Reports.size(), 1);
        f.Reports.clear();
        // Node, record, file and the shown rows stay exactly as they were.
        QCOMPARE(f.Captions(t.Cat), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QVERIFY(Tree->Nodes().contains(id));
        QCOMPARE(NodeOfItem(t.B)->ID(), id);
        // The file's bytes are compared with those read before, to show the failed delete did not
        // touch it.
        QCOMPARE(TMainFixture::ReadAll(file), before);
        QCOMPARE(CurrentTable->ID(), id);
        QVERIFY(CurrentTable->IsChanged());
        QCOMPARE(f.G().RowCount(), 3);
        QCOMPARE(f.T().currentItem(), t.B);

        // With room on the disk it goes.
        f.W().mnuDeleteCollection->trigger();
        QVERIFY(!Tree->Nodes().contains(id));
        QVERIFY(!QFileInfo::exists(file));
    }

    void deleteSelectedRows() {
        QTreeWidgetItem* c = f.AddNode(nullptr, QStringLiteral("C"), ntCollection);
        f.T().setCurrentItem(c);
        f.AddRows({QStringLiteral("/r0"), QStringLiteral("/r1"), QStringLiteral("/r2"),
                   QStringLiteral("/r3"), QStringLiteral("/r4"), QStringLiteral("/r5")});
        // The changed mark is cleared first, so the check below shows the command sets it.
        // Deleting rows 2 and 5 leaves r0, r1, r3 and r4.
        CurrentTable->SetIsChanged(false);
        f.G().SetRowSelected(2, true);
        f.G().SetRowSelected(5, true);
        f.W().mnuDeleteSelectedRows->trigger();
        QCOMPARE(f.Paths(), (QStringList{QStringLiteral("/r0"), QStringLiteral("/r1"),
                                         QStringLiteral("/r3"), QStringLiteral("/r4")}));
        QCOMPARE(f.Panel(0), QStringLiteral("4 items"));
        QVERIFY(CurrentTable->IsChanged());

        // Nothing selected: nothing deleted, still marked changed.
        CurrentTable->SetIsChanged(false);
        for (int i = 0; i < f.G().RowCount(); ++i)
            f.G().SetRowSelected(i, false);
        // With nothing selected, no row goes, but the table is still marked changed.
        f.W().mnuDeleteSelectedRows->trigger();
        QCOMPARE(f.G().RowCount(), 4);
        QVERIFY(CurrentTable->IsChanged());
    }

    void deleteSelectedRowsWithNoCollectionMarksNothing() {
        // With no collection current (ID -1), the command neither marks the table changed nor
        // alters the count.
        f.W().mnuDeleteSelectedRows->trigger();
        QCOMPARE(f.Panel(0), QStringLiteral("0 items"));
        QVERIFY(!CurrentTable->IsChanged());
        // So no table file for "no collection" is ever written.
        QTreeWidgetItem* c = f.AddNode(nullptr, QStringLiteral("C"), ntCollection);
        // Switching to a real collection would write a changed table, so the missing file for -1
        // shows nothing was marked.
        f.T().setCurrentItem(c);
        QVERIFY(!QFileInfo::exists(TCurrentTable::TableFileName(-1)));
    }

    void categoryViewHidesAndShowsTheTreeAsItWas() {
        const TTwoCollections t = MakeTwoCollections();
        f.T().setCurrentItem(t.B);
        QVERIFY(f.W().btnCategoryView->isChecked());
        // Unchecking the button hides the tree panel and its splitter but leaves the grid shown.
        // Checking it again must bring back the same items, selection and shown table.
        f.W().btnCategoryView->click();
        QVERIFY(!f.W().btnCategoryView->isChecked());
        QVERIFY(!f.W().Panel1->isVisible());
        QVERIFY(!f.W().Splitter1->isVisible());
        QVERIFY(f.G().isVisible());
        f.W().btnCategoryView->click();
        QVERIFY(f.W().Panel1->isVisible());
        QCOMPARE(f.T().topLevelItemCount(), 1);
        QCOMPARE(f.Captions(t.Cat), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(f.T().currentItem(), t.B);
        QCOMPARE(f.T().selectedItems(), (QList<QTreeWidgetItem*>{t.B}));
        QCOMPARE(CurrentTable->ID(), f.IdOf(t.B));
    }

    void helpAsksTheShellToOpenTheIntroductionPage() {
        // The help command is expected to make one request to the shell, for a local file at
        // IntroductionPageUrl.
        f.W().mnuHelp->trigger();
        QCOMPARE(f.Opened.size(), 1);
        QVERIFY(f.Opened.at(0).isLocalFile());
        QCOMPARE(f.Opened.at(0), IntroductionPageUrl());
    }
};

SORTELLE_TEST_MAIN(TestTree)
#include "tst_tree.moc"

// The main window without a mouse: Tab goes through the controls in the
// order they are laid out, the toolbar's mnemonics work, the Information
// menu and the grid's menu open where the keyboard is (not at the pointer),
// and Home and End in the find window's list go to the first and last hit.

#include "common/TestMain.h"

#include "MainFixture.h"
#include "ui/grid/uGridFilterEdit.h"
#include "ui/main/uFindWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QTableView>

class TestKeyboardAccess : public QObject {
    Q_OBJECT
    TMainFixture f;
    QList<QPoint> fPopupsAt;

    void Focus(QWidget* widget) {
        widget->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(widget->window()));
        widget->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), widget);
    }
    QTreeWidgetItem* Collection(const QStringList& paths) {
        QTreeWidgetItem* item = f.AddNode(nullptr, QStringLiteral("Songs"), ntCollection);
        f.T().setCurrentItem(item);
        f.AddRows(paths);
        return item;
    }

private Q_SLOTS:
    void initTestCase() {
        f.InstallSeams();
        TfrmMain::SetPopupHandler([this](QMenu* menu, const QPoint& at) {
            f.Popups << menu;
            fPopupsAt << at;
        });
    }
    void init() {
        fPopupsAt.clear();
        f.Start();
    }
    void cleanup() {
        if (f.W().frmFind)
            f.W().frmFind->close();
        f.Stop();
        QVERIFY2(f.Reports.isEmpty(), qPrintable(f.Reports.join(u'\n')));
    }

    // Tab from the toolbar's first button: the toolbar, the tree, the filter
    // above the grid, the grid; and Shift+Tab back the same way.
    void tabFollowsTheLayout() {
        Collection({QStringLiteral("/m/a.mp3")});
        const QList<QWidget*> order = {f.W().btnCategoryView, f.W().btnOptions,
                                       f.W().btnInformation,  f.W().tvwCategories,
                                       f.W().edtFilter,       f.W().grdTable};
        Focus(order.first());
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order.at(i));
        }
        for (int i = int(order.size()) - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), order.at(i));
        }
    }

    // Alt+C is the Category View button, as a click on it.
    void toolbarMnemonics() {
        Focus(f.W().tvwCategories);
        QVERIFY(f.W().btnCategoryView->isChecked());
        // A mnemonic presses the button as a click does, shown for a moment.
        QTest::keyClick(f.W().tvwCategories, Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY(!f.W().btnCategoryView->isChecked());
        QVERIFY(f.W().Panel1->isHidden());
        QTest::keyClick(f.W().grdTable, Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY(f.W().btnCategoryView->isChecked());
        // What a screen reader reads is the caption without its mark.
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(f.W().btnOptions);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Options"));
        QCOMPARE(f.W().mnuAbout->iconText(), QStringLiteral("About"));
    }

    // The Information button pressed from the keyboard opens its menu under
    // the button; a click with the pointer on the button, at the pointer.
    void informationMenuOpensAtTheButton() {
        QToolButton* button = f.W().btnInformation;
        QCursor::setPos(f.W().mapToGlobal(QPoint(f.W().width() - 5, f.W().height() - 5)));
        Focus(button);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(f.Popups, QList<QMenu*>{f.W().pumInformation});
        QCOMPARE(fPopupsAt.last(), button->mapToGlobal(button->rect().bottomLeft()));

        const QPoint on = button->mapToGlobal(QPoint(10, 10));
        QCursor::setPos(on);
        if (QCursor::pos() != on)
            QSKIP("the platform does not move the pointer");
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(f.Popups.size(), 2);
        QCOMPARE(fPopupsAt.last(), on);
    }

    // The Menu key on the grid: its menu at the focused row.
    void gridMenuAtTheFocusedRow() {
        QStringList paths;
        for (int i = 0; i < 30; ++i)
            paths << QStringLiteral("/m/%1.mp3").arg(i);
        Collection(paths);
        f.G().SelectRow(12);
        Focus(&f.G());
        QCursor::setPos(f.W().mapToGlobal(QPoint(1, 1)));
        // What the Menu key and Shift+F10 become: a request from the keyboard,
        // whose position is nowhere near the row.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                  f.G().mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(&f.G(), &request);
        QMenu* menu = f.W().pumTable;
        QTRY_VERIFY(menu->isVisible());
        const QRect row = f.G().CellRect(colNameIndex, 12);
        const QPoint top = f.G().viewport()->mapFromGlobal(menu->geometry().topLeft());
        menu->close();
        // Right below the row (the menu's frame may add a pixel or two).
        QVERIFY2(top.y() >= row.bottom() && top.y() <= row.bottom() + 4,
                 qPrintable(QStringLiteral("menu at %1, row %2..%3")
                                .arg(top.y())
                                .arg(row.top())
                                .arg(row.bottom())));
    }

    // Home and End in the list of hits: the first and the last hit (a
    // table's own keys would only go along the row).
    void findWindowHomeAndEnd() {
        QStringList paths;
        for (int i = 0; i < 40; ++i)
            paths << QStringLiteral("/m/beat %1.mp3").arg(i);
        Collection(paths);
        f.W().ShowFindWindow();
        TfrmFind* find = f.W().frmFind;
        QVERIFY(find);
        QTest::keyClicks(find->edtFind, QStringLiteral("beat"));
        QTRY_VERIFY(!find->Searching());
        QCOMPARE(find->ResultCount(), 40);
        QTest::keyClick(find->edtFind, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), find->lvwResults);
        QTest::keyClick(find->lvwResults, Qt::Key_Down);
        QTest::keyClick(find->lvwResults, Qt::Key_End);
        QCOMPARE(find->lvwResults->currentIndex().row(), 39);
        QVERIFY(find->lvwResults->viewport()->rect().intersects(
            find->lvwResults->visualRect(find->lvwResults->currentIndex())));
        QTest::keyClick(find->lvwResults, Qt::Key_Home);
        QCOMPARE(find->lvwResults->currentIndex().row(), 0);
        QCOMPARE(find->lvwResults->currentIndex().column(), 0);
        // Enter shows the hit Home went to.
        QTest::keyClick(find->lvwResults, Qt::Key_Return);
        QCOMPARE(f.G().SelectedRow(), 0);
    }
};

SORTELLE_TEST_MAIN(TestKeyboardAccess)
#include "tst_keyboardaccess.moc"

// Screenshots of undo and the entries' clipboard on a real display: the
// table's menu after a deletion ("Undo Delete Rows", Cut, Copy, Paste), and
// the same menu once the deletion is undone ("Redo Delete Rows"). Runs only
// when SORTELLE_SCREENSHOT_DIR names the folder for the pictures (under
// xvfb-run, with imagemagick's "import"); skipped otherwise.
//
//   SORTELLE_SCREENSHOT_DIR=docs/screenshots QT_QPA_PLATFORM=xcb
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/main_tst_undoshots
#include "common/TestMain.h"

#include "MainFixture.h"
#include "ScreenShots.h"
#include "ui/main/uUndo.h"

#include <QAction>
#include <QProcess>
#include <QStandardPaths>

class TestUndoShots : public QObject {
    Q_OBJECT
    TMainFixture f;
    QString fFolder;

    // The window with the menu open beside it.
    void Shot(const QString& name) {
        Settle();
        const QString path = fFolder + QStringLiteral("/main-") + name + QStringLiteral(".png");
        QVERIFY(ShootArea(WithWindowsBeside(f.W()), 1, path));
    }

private Q_SLOTS:
    void initTestCase() {
        if (const QString why = ScreenshotsUnavailable(fFolder); !why.isEmpty())
            QSKIP(qPrintable(why));
        QDir().mkpath(fFolder);
        f.InstallSeams();
        TfrmMain::SetPopupHandler({});
        f.Start();
        f.W().move(20, 20);
        f.W().resize(900, 420);
    }

    void undoInTheTablesMenu() {
        QTreeWidgetItem* music = f.AddNode(nullptr, QStringLiteral("Music"), ntCategory);
        QTreeWidgetItem* jazz = f.AddNode(music, QStringLiteral("Jazz"), ntCollection);
        f.AddNode(music, QStringLiteral("Late Night"), ntCollection);
        music->setExpanded(true);
        f.T().setCurrentItem(jazz);
        QStringList files;
        for (const QString& name :
             {QStringLiteral("01 Blue Hour.mp3"), QStringLiteral("02 Slow Walk.mp3"),
              QStringLiteral("03 Rain on Glass.flac"), QStringLiteral("04 Last Set.mp3"),
              QStringLiteral("05 Encore.ogg")})
            files << TMainFixture::MakeFile(QStringLiteral("Jazz/") + name, 5000000);
        f.DialogFiles = files;
        f.W().mnuImportFiles->trigger();
        Settle();
        f.G().SetRowSelected(1, true);
        f.G().SetRowSelected(3, true);
        f.W().mnuDeleteSelectedRows->trigger();
        Settle();
        f.G().SetRowSelected(0, true);
        const QPoint at = f.G().CellRect(colNameIndex, 1).center();
        f.W().pumTable->popup(f.G().viewport()->mapToGlobal(at + QPoint(20, 0)));
        Shot(QStringLiteral("undo-menu"));
        f.W().pumTable->close();
        f.W().Undo->actUndo->trigger();
        Settle();
        f.W().pumTable->popup(f.G().viewport()->mapToGlobal(at + QPoint(20, 0)));
        Shot(QStringLiteral("redo-menu"));
        f.W().pumTable->close();
    }

    void cleanupTestCase() { f.Stop(); }
};

SORTELLE_TEST_MAIN(TestUndoShots)
#include "tst_undoshots.moc"

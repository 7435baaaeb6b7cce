// Screenshots of missing files on a real display: a collection with rows
// whose files are gone (greyed, marked, with the tooltip), the grid's menu
// with the commands for them, and the relink summary. Runs only when
// SORTELLE_SCREENSHOT_DIR names the folder for the pictures (under xvfb-run,
// with imagemagick's "import"); skipped otherwise.
//
//   SORTELLE_SCREENSHOT_DIR=docs/screenshots QT_QPA_PLATFORM=xcb
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/main_tst_missingshots
#include "common/TestMain.h"

#include "MainFixture.h"
#include "ScreenShots.h"
#include "platform/FileCheck.h"
#include "ui/main/uMissingFiles.h"

#include <QDialog>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QToolTip>

class TestMissingShots : public QObject {
    Q_OBJECT
    TMainFixture f;
    QString fFolder;

    // The window with whatever menu, tooltip or dialog is open beside it.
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

    void missingRows() {
        QTreeWidgetItem* music = f.AddNode(nullptr, QStringLiteral("Music"), ntCategory);
        QTreeWidgetItem* usb = f.AddNode(music, QStringLiteral("From the USB disk"), ntCollection);
        f.AddNode(music, QStringLiteral("Podcasts"), ntCollection);
        music->setExpanded(true);
        f.T().setCurrentItem(usb);
        QStringList files;
        const QList<QPair<QString, qint64>> names{
            {QStringLiteral("Albums/01 Opening Night.mp3"), 4718592},
            {QStringLiteral("Albums/02 Long Road.mp3"), 6815744},
            {QStringLiteral("Albums/03 Quiet Hours.ogg"), 5242880},
            {QStringLiteral("Albums/04 Harbour Lights.mp3"), 5767168},
            {QStringLiteral("Albums/05 Night Train.mp3"), 6291456},
            {QStringLiteral("Concerts/Live at the Hall.mp4"), 734003200},
            {QStringLiteral("Concerts/Encore.mp4"), 104857600},
            {QStringLiteral("Albums/liner notes.pdf"), 1258291}};
        for (const auto& [name, size] : names)
            files << TMainFixture::MakeFile(name, size);
        TfrmMain::SetDurationLookup([](const QString&) { return QStringLiteral("1:32:10"); });
        f.DialogFiles = files;
        f.W().mnuImportFiles->trigger();
        f.G().CellByName(QStringLiteral("colProgress"), 0).SetAsFloat(100);
        f.G().CellByName(QStringLiteral("colProgress"), 2).SetAsFloat(64);
        f.G().CellByName(QStringLiteral("colProgress"), 5).SetAsFloat(35);
        // The disk was reorganised: three files moved (one of them copied
        // twice), one to where the relink will not look.
        const QString base = TMainFixture::FilesFolder();
        QDir().mkpath(base + QStringLiteral("/Music/Opening Night"));
        QDir().mkpath(base + QStringLiteral("/Video"));
        QFile::rename(files[1], base + QStringLiteral("/Music/Opening Night/02 Long Road.mp3"));
        QFile::rename(files[3],
                      base + QStringLiteral("/Music/Opening Night/04 Harbour Lights.mp3"));
        QFile::rename(files[5], base + QStringLiteral("/Video/Live at the Hall.mp4"));
        QDir().mkpath(base + QStringLiteral("/Music/Singles"));
        QDir().mkpath(base + QStringLiteral("/Music/Best of"));
        QFile::copy(files[4], base + QStringLiteral("/Music/Singles/05 Night Train.mp3"));
        QFile::rename(files[4], base + QStringLiteral("/Music/Best of/05 Night Train.mp3"));
        QSignalSpy checked(f.W().MissingFiles, &TMissingFiles::CheckFinished);
        f.W().MissingFiles->CheckFilesAgain();
        QVERIFY(checked.wait(5000));
        f.W().StatusBar->SetPanelText(0, ItemsText(f.G().RowCount()));
        const QPoint at = f.G().CellRect(colNameIndex, 3).center();
        QToolTip::showText(f.G().viewport()->mapToGlobal(at + QPoint(10, 12)),
                           f.G().model()->index(3, colNameIndex).data(Qt::ToolTipRole).toString(),
                           f.G().viewport());
        Shot(QStringLiteral("missing-files"));
        QToolTip::hideText();
        Settle();
        f.G().SetRowSelected(3, true);
        f.W().pumTable->popup(f.G().viewport()->mapToGlobal(at + QPoint(20, 0)));
        Shot(QStringLiteral("missing-menu"));
        f.W().pumTable->close();
    }

    void relinkSummary() {
        // The real summary window, pictured while it is open.
        TMissingFiles::SetRelinkSummaryHandler({});
        TMissingFiles::SetFolderHandler([](const QString&, const QString&) {
            return TMainFixture::FilesFolder() + QStringLiteral("/Music");
        });
        bool shown = false;
        QTimer::singleShot(800, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(w);
                    dialog && dialog->isVisible() &&
                    dialog->objectName() == QLatin1String("frmRelinkSummary")) {
                    // Beside the rows, so that the ones relinked show.
                    dialog->resize(560, 260);
                    dialog->move(f.W().frameGeometry().right() - 260,
                                 f.W().frameGeometry().top() + 200);
                    Shot(QStringLiteral("relink-summary"));
                    shown = true;
                    dialog->accept();
                }
        });
        f.W().MissingFiles->mnuRelinkMissingFiles->trigger();
        QVERIFY(shown);
    }

    void cleanupTestCase() {
        TMissingFiles::SetFolderHandler({});
        if (f.Main)
            f.Stop();
    }
};

SORTELLE_TEST_MAIN(TestMissingShots)
#include "tst_missingshots.moc"

// "Import Folder…", a folder dropped on the grid, and stopping an import: a
// real folder tree (nested folders, hidden entries, a link in a loop, an
// unreadable folder) imported in path order with the import's rules; files
// that vanish while the import runs; a folder dropped as a file manager drops
// it; the Cancel button and Escape, also while a duration is awaited from a
// file that does not answer; durations read ahead stored as the sequential
// reading stores them.
#include "common/TestMain.h"
#include "common/Unreadable.h"

#include "MainFixture.h"
#include "platform/Errors.h"
#include "ui/main/uCollectionFiles.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>
#include <utility>

class TestFolderImport : public QObject {
    Q_OBJECT
    TMainFixture f;
    QTreeWidgetItem* fColl = nullptr;
    QString fFolder; // the open-folder dialog's answer; empty is Cancel
    int fFolderDialogShown = 0;
    // Runs once the import has begun, at its first answer to the window's events.
    std::function<void()> fDuringImport;

    // Chooses the folder and runs "Import Folder…" from the collection's menu.
    void ImportFolder(const QString& folder) {
        fFolder = folder;
        f.RightClick(fColl);
        QCOMPARE(f.Popups.value(f.Popups.size() - 1), f.W().pumCollection);
        f.W().mnuImportFolder->trigger();
    }
    static QString Tree(const QString& relative = QString()) {
        return TMainFixture::FilesFolder() + QStringLiteral("/tree") +
               (relative.isEmpty() ? QString() : u'/' + relative);
    }
    static void Link(const QString& target, const QString& link) {
        QCOMPARE(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
            0);
    }
    QString Cell(const char* column, int row) {
        return f.G().CellsByName(QString::fromLatin1(column), row);
    }

private Q_SLOTS:
    void initTestCase() {
        f.InstallSeams();
        SetOpenFolderHandler([this](QWidget*) {
            ++fFolderDialogShown;
            if (fDuringImport)
                QTimer::singleShot(0, this, std::exchange(fDuringImport, {}));
            return fFolder;
        });
    }
    void init() {
        f.Start();
        fFolderDialogShown = 0;
        QTreeWidgetItem* cat = f.AddNode(nullptr, QStringLiteral("Media"), ntCategory);
        fColl = f.AddNode(cat, QStringLiteral("Series"), ntCollection);
        cat->setExpanded(true);
        f.T().setCurrentItem(fColl);
    }
    void cleanup() {
        fDuringImport = {};
        f.Stop();
        QVERIFY2(f.Reports.isEmpty(), qPrintable(f.Reports.join(u'\n')));
    }
    void cleanupTestCase() { SetOpenFolderHandler({}); }

    void theMenuOffersImportFolderAfterImportFiles() {
        const QList<QAction*> items = f.W().pumCollection->actions();
        QCOMPARE(items.size(), 7);
        QCOMPARE(items.at(0), f.W().mnuImportFiles);
        QCOMPARE(items.at(1), f.W().mnuImportFolder);
        QCOMPARE(f.W().mnuImportFolder->text(), QStringLiteral("Import Folder\u2026"));
        QCOMPARE(items.at(2), f.W().CollectionFiles->mnuImportPlaylist);
        QVERIFY(items.at(3)->isSeparator());
        QCOMPARE(items.at(4), f.W().CollectionFiles->mnuExport);
        QVERIFY(items.at(5)->isSeparator());
        QCOMPARE(items.at(6), f.W().mnuDeleteCollection);
        // Ctrl+Shift+I anywhere in the window asks for the folder.
        f.G().setFocus();
        QTest::keyClick(&f.G(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(fFolderDialogShown, 1);
        QCOMPARE(f.Panel(0), QStringLiteral("0 items added."));
    }

    void aFolderTreeIsImportedInPathOrder() {
        f.AddRows({QStringLiteral("/held/one.mp3"), Tree(QStringLiteral("b/old.mp3"))});
        const QStringList made{TMainFixture::MakeFile(QStringLiteral("tree/b/old.mp3"), 10),
                               TMainFixture::MakeFile(QStringLiteral("tree/a/x/deep.pdf"), 1048576),
                               TMainFixture::MakeFile(QStringLiteral("tree/Zed.png")),
                               TMainFixture::MakeFile(QStringLiteral("tree/a-z.zip")),
                               TMainFixture::MakeFile(QStringLiteral("tree/a/.hidden.mp3")),
                               TMainFixture::MakeFile(QStringLiteral("tree/.git/config")),
                               TMainFixture::MakeFile(QStringLiteral("tree/c/song.mp3"))};
        Link(QStringLiteral(".."), Tree(QStringLiteral("c/up"))); // a loop back to the top
        Link(QStringLiteral("c/song.mp3"), Tree(QStringLiteral("linked.mp3")));
        QVERIFY(!f.W().isHidden());
        // The step is taken from the number of files found: 6 files, 17 each.
        QList<int> positions;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (f.W().Importing() &&
                (positions.isEmpty() || positions.last() != f.W().ProgressBar->value()))
                positions << f.W().ProgressBar->value();
        });
        watch.start();
        ImportFolder(Tree());
        watch.stop();
        QCOMPARE(fFolderDialogShown, 1);
        // Capitals before small letters, "-" before "/", hidden names left out,
        // the loop walked once, the link to a file kept under its own name.
        QCOMPARE(
            f.Paths(),
            (QStringList{QStringLiteral("/held/one.mp3"), Tree(QStringLiteral("b/old.mp3")),
                         Tree(QStringLiteral("Zed.png")), Tree(QStringLiteral("a-z.zip")),
                         Tree(QStringLiteral("a/x/deep.pdf")), Tree(QStringLiteral("c/song.mp3")),
                         Tree(QStringLiteral("linked.mp3"))}));
        QVERIFY(positions.contains(17) && positions.contains(34));
        QCOMPARE(f.W().ProgressBar->value(), 100);
        // The import's row values and texts.
        QCOMPARE(Cell("colName", 4), QStringLiteral("deep"));
        QCOMPARE(Cell("colExtension", 4), QStringLiteral("pdf"));
        QCOMPARE(f.G().CellByName(QStringLiteral("colType"), 4).AsInteger(), int(iiDocument));
        QCOMPARE(Cell("colSize", 4), QStringLiteral("1.0"));
        QCOMPARE(f.G().CellByName(QStringLiteral("colType"), 2).AsInteger(), int(iiImage));
        QCOMPARE(f.Panel(0), QStringLiteral("5 items added."));
        // b/old.mp3 is in the second row already; the hidden names are counted.
        QCOMPARE(f.Panel(1), QStringLiteral("1 duplicates found and discarded. 1 hidden file and "
                                            "1 hidden folder left out."));
        QCOMPARE(f.G().SelectedRow(), 1);
        QVERIFY(CurrentTable->IsChanged());
        QVERIFY(!f.W().ProgressBar->isVisible());
        QVERIFY(!f.W().btnCancelImport->isVisible());
        QVERIFY(!f.W().Importing());
        Q_UNUSED(made);
    }

    void anUnreadableFolderIsToldAndTheRestImported() {
        const QString a = TMainFixture::MakeFile(QStringLiteral("tree/a.mp3"));
        TMainFixture::MakeFile(QStringLiteral("tree/locked/secret.mp3"));
        TMainFixture::MakeFile(QStringLiteral("tree/locked2/secret.mp3"));
        const QString z = TMainFixture::MakeFile(QStringLiteral("tree/z/b.mp3"));
        const sortelle_test::TUnreadableFolder locked(Tree(QStringLiteral("locked")));
        const sortelle_test::TUnreadableFolder locked2(Tree(QStringLiteral("locked2")));
        if (!locked.Denied())
            QSKIP("this process can read a folder of mode 000 (the capabilities that let root "
                  "read any folder could not be given up)");
        ImportFolder(Tree());
        QCOMPARE(f.Paths(), (QStringList{a, z}));
        QCOMPARE(f.Panel(0), QStringLiteral("2 items added."));
        QCOMPARE(f.Panel(1), QStringLiteral("2 folders could not be read."));
        QVERIFY(f.W().StatusBar->toolTip().contains(Tree(QStringLiteral("locked2"))));
        QVERIFY(f.Reports.isEmpty());
    }

    void anEmptyFolderAndACancelledDialog() {
        QDir().mkpath(Tree(QStringLiteral("empty/inner")));
        TMainFixture::MakeFile(QStringLiteral("tree/empty/.hidden"));
        ImportFolder(Tree(QStringLiteral("empty")));
        QCOMPARE(f.G().RowCount(), 0);
        QCOMPARE(f.Panel(0), QStringLiteral("0 items added."));
        QCOMPARE(f.Panel(1),
                 QStringLiteral("1 hidden file left out. No files were found to import."));
        QVERIFY(CurrentTable->IsChanged()); // a confirmed import marks the table

        // The dialog's Cancel imports nothing and marks nothing.
        QTreeWidgetItem* other = f.AddNode(nullptr, QStringLiteral("Other"), ntCollection);
        f.T().setCurrentItem(other);
        fColl = other;
        QVERIFY(!CurrentTable->IsChanged());
        ImportFolder(QString());
        QCOMPARE(fFolderDialogShown, 2);
        QCOMPARE(f.Panel(0), QStringLiteral("0 items added."));
        QCOMPARE(f.Panel(1), QStringLiteral("Other"));
        QVERIFY(!CurrentTable->IsChanged());
        QVERIFY(!f.W().ProgressBar->isVisible());
    }

    void filesThatVanishWhileTheImportRunsAreSkipped() {
        // The first file's duration is read ahead; meanwhile two later files
        // and a folder go, as another program might delete them.
        const QString v = TMainFixture::MakeFile(QStringLiteral("tree/0.mp4"));
        const QString a = TMainFixture::MakeFile(QStringLiteral("tree/1.mp3"));
        const QString gone1 = TMainFixture::MakeFile(QStringLiteral("tree/2.mp3"));
        const QString gone2 = TMainFixture::MakeFile(QStringLiteral("tree/sub/3.mp3"));
        const QString b = TMainFixture::MakeFile(QStringLiteral("tree/z.mp3"));
        TfrmMain::SetDurationLookup([=](const QString& path) {
            if (path == v) {
                QFile::remove(gone1);
                QDir(Tree(QStringLiteral("sub"))).removeRecursively();
            }
            return QStringLiteral("00:07");
        });
        ImportFolder(Tree());
        QCOMPARE(f.Paths(), (QStringList{v, a, b}));
        QCOMPARE(Cell("colDuration", 0), QStringLiteral("00:07"));
        QCOMPARE(f.Panel(0), QStringLiteral("3 items added."));
        QCOMPARE(f.Panel(1), QStringLiteral("2 files skipped: they no longer exist."));
        Q_UNUSED(gone2);
    }

    void aFolderDroppedFromAFileManager() {
        // What a file manager's drag carries: the items as file URLs in
        // text/uri-list (CR LF separated), with a plain-text copy beside them.
        const QString loose = TMainFixture::MakeFile(QStringLiteral("loose.pdf"));
        const QString a = TMainFixture::MakeFile(QStringLiteral("tree/Season 1/e01.mp4"));
        const QString b = TMainFixture::MakeFile(QStringLiteral("tree/Season 1/e02.mp4"));
        const QString c = TMainFixture::MakeFile(QStringLiteral("tree/Extras/c.txt"));
        TfrmMain::SetDurationLookup([](const QString&) { return QStringLiteral("42:00"); });
        QMimeData mime;
        const QList<QUrl> urls{QUrl::fromLocalFile(Tree()), QUrl::fromLocalFile(loose)};
        QByteArray list;
        for (const QUrl& url : urls)
            list += url.toEncoded() + "\r\n";
        mime.setData(QStringLiteral("text/uri-list"), list);
        mime.setText(Tree() + u'\n' + loose);
        QWidget* viewport = f.G().viewport();
        const QPoint at = viewport->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime,
                              Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime,
                        Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
        QTRY_COMPARE(f.G().RowCount(), 4);
        QTRY_VERIFY(!f.W().Importing());
        // The folder's files in path order, where the folder was in the drop.
        QCOMPARE(f.Paths(), (QStringList{c, a, b, loose}));
        QCOMPARE(Cell("colDuration", 1), QStringLiteral("42:00"));
        QCOMPARE(Cell("colDuration", 0), QString());
        QCOMPARE(f.Panel(0), QStringLiteral("4 items added."));
        QCOMPARE(fFolderDialogShown, 0);
        QCOMPARE(f.DialogShown, 0);
    }

    void cancelStopsBetweenFiles_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("the Cancel button") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelStopsBetweenFiles() {
        QFETCH(bool, escape);
        f.AddRows({QStringLiteral("/held/0.mp3")});
        QStringList files;
        for (int i = 0; i < 30; ++i)
            files << TMainFixture::MakeFile(
                QStringLiteral("tree/%1.mp3").arg(i, 2, 10, QChar(u'0')));
        // At the third file's events: the button beside the bar is pressed.
        int rowsAtCancel = -1;
        QRect button;
        bool buttonShown = false;
        QTimer poll;
        poll.setInterval(0);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (!f.W().Importing() || rowsAtCancel >= 0 || f.G().RowCount() < 4)
                return;
            rowsAtCancel = f.G().RowCount();
            buttonShown = f.W().btnCancelImport->isVisible() && f.W().btnCancelImport->isEnabled();
            button = f.W().btnCancelImport->geometry();
            if (escape)
                QTest::keyClick(f.W().grdTable, Qt::Key_Escape);
            else
                QTest::mouseClick(f.W().btnCancelImport, Qt::LeftButton);
        });
        poll.start();
        ImportFolder(Tree());
        poll.stop();
        QVERIFY(buttonShown);
        // Beside the progress bar, in the status bar.
        const QRect bar = f.W().StatusBar->PanelRect(2);
        QCOMPARE(f.W().btnCancelImport->parentWidget(), f.W().StatusBar);
        QVERIFY2(button.left() > bar.right() && button.left() - bar.right() < 10 &&
                     button.top() == bar.top(),
                 qPrintable(QStringLiteral("%1,%2").arg(button.left()).arg(bar.right())));
        // The rows added so far stay, in order, and are marked changed.
        QCOMPARE(f.G().RowCount(), rowsAtCancel);
        QCOMPARE(f.Paths().mid(1), files.mid(0, rowsAtCancel - 1));
        QVERIFY(CurrentTable->IsChanged());
        const int added = rowsAtCancel - 1;
        QCOMPARE(f.Panel(0), QStringLiteral("%1 items added.").arg(added));
        QCOMPARE(f.Panel(1),
                 QStringLiteral("The import was cancelled; %1 items were added before the stop.")
                     .arg(added));
        QVERIFY(!f.W().btnCancelImport->isVisible());
        QVERIFY(!f.W().ProgressBar->isVisible());
        QVERIFY(!f.W().actCancelImport->isEnabled());
        // The window works as before: a new import runs to its end.
        ImportFolder(Tree());
        QCOMPARE(f.G().RowCount(), 31);
    }

    void cancelDoesNotWaitForAFileThatDoesNotAnswer() {
        // The second video's duration never comes (a share that hangs): the
        // Cancel ends the import at once, the stuck reading is left behind.
        const QString v1 = TMainFixture::MakeFile(QStringLiteral("tree/1.mp4"));
        const QString v2 = TMainFixture::MakeFile(QStringLiteral("tree/2.mp4"));
        TMainFixture::MakeFile(QStringLiteral("tree/3.mp4"));
        auto release = std::make_shared<std::atomic<bool>>(false);
        TfrmMain::SetDurationLookup([=](const QString& path) {
            if (path == v2)
                while (!release->load())
                    QThread::msleep(5);
            return QStringLiteral("01:00");
        });
        QElapsedTimer clock;
        QTimer::singleShot(300, this, [&] {
            clock.start();
            f.W().btnCancelImport->click();
        });
        ImportFolder(Tree());
        const qint64 afterCancel = clock.elapsed();
        release->store(true);
        QVERIFY2(afterCancel < 2000, qPrintable(QString::number(afterCancel)));
        QCOMPARE(f.Paths(), QStringList{v1});
        QCOMPARE(f.Panel(1),
                 QStringLiteral("The import was cancelled; 1 items were added before the stop."));
    }

    void cancelWhileTheFolderIsWalked() {
        // Enough folders that the walk is still going when the window first
        // answers its events, also on a loaded machine (with 200 the walk
        // was sometimes over and the first file added before the Cancel).
        for (int i = 0; i < 1000; ++i)
            TMainFixture::MakeFile(QStringLiteral("tree/d%1/e/f.mp3").arg(i));
        fDuringImport = [this] { f.W().CancelImport(); };
        ImportFolder(Tree());
        QCOMPARE(f.G().RowCount(), 0);
        QCOMPARE(f.Panel(0), QStringLiteral("0 items added."));
        QCOMPARE(f.Panel(1),
                 QStringLiteral("The import was cancelled; 0 items were added before the stop."));
        QVERIFY(CurrentTable->IsChanged());
    }

    void durationsReadAheadAreTheSequentialOnes() {
        // Thirty videos whose readings end in a shuffled order, some of them
        // duplicates and one whose reading fails: each row gets its own file's
        // text, no duplicate's duration is read, and the failure ends the
        // import at its file as the sequential reading would.
        f.AddRows({Tree(QStringLiteral("07.mp4")), Tree(QStringLiteral("12.mp4"))});
        QStringList files;
        for (int i = 0; i < 30; ++i)
            files << TMainFixture::MakeFile(
                QStringLiteral("tree/%1.mp4").arg(i, 2, 10, QChar(u'0')));
        auto read = std::make_shared<std::set<QString>>();
        auto mutex = std::make_shared<std::mutex>();
        TfrmMain::SetDurationLookup([=](const QString& path) -> QString {
            const int n = QFileInfo(path).completeBaseName().toInt();
            QThread::msleep((n * 7) % 11);
            {
                const std::lock_guard lock(*mutex);
                read->insert(path);
            }
            if (n == 25)
                throw Exception(QStringLiteral("The media item could not be made."));
            return QStringLiteral("00:%1").arg(n, 2, 10, QChar(u'0'));
        });
        ImportFolder(Tree());
        QCOMPARE(f.Reports, QStringList{QStringLiteral("The media item could not be made.")});
        f.Reports.clear();
        QCOMPARE(f.G().RowCount(), 2 + 25 - 2);
        for (int row = 2; row < f.G().RowCount(); ++row) {
            const int n = QFileInfo(f.G().Cells(colPathIndex, row)).completeBaseName().toInt();
            QCOMPARE(f.G().Cells(colDurationIndex, row),
                     QStringLiteral("00:%1").arg(n, 2, 10, QChar(u'0')));
        }
        const std::lock_guard lock(*mutex);
        QVERIFY(!read->count(Tree(QStringLiteral("07.mp4"))));
        QVERIFY(!read->count(Tree(QStringLiteral("12.mp4"))));
        QCOMPARE(f.Panel(1), QStringLiteral("The import stopped at \"25.mp4\". 2 duplicates found "
                                            "and discarded."));
    }

    void theGuardHoldsDuringAFolderImport() {
        for (int i = 0; i < 5; ++i)
            TMainFixture::MakeFile(QStringLiteral("tree/%1.mp3").arg(i));
        bool refused = false;
        fDuringImport = [&] {
            refused = f.W().Importing() && !f.W().mnuImportFolder->isEnabled() &&
                      !f.W().mnuImportFiles->isEnabled() && !f.W().ImportFolder(Tree()) &&
                      !f.W().ImportFiles({Tree(QStringLiteral("0.mp3"))});
        };
        ImportFolder(Tree());
        QVERIFY(refused);
        QCOMPARE(f.G().RowCount(), 5);
        QVERIFY(f.W().mnuImportFolder->isEnabled());
    }
};

SORTELLE_TEST_MAIN(TestFolderImport)
#include "tst_folderimport.moc"

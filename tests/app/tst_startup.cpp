// Start-up and shutdown of the whole program: the windows, the data folder,
// the categories file at start and at close.
#include "common/TestMain.h"

#include "app/uProgram.h"
#include "platform/DataFolder.h"
#include "platform/ErrorReport.h"
#include "platform/SafeFile.h"
#include "player/uPlayer.h"
#include "settings/uOptions.h"
#include "ui/about/uAbout.h"
#include "ui/grid/uItemGrid.h"
#include "ui/main/uMain.h"
#include "ui/main/uTreeViewAdapter.h"

#include <QDir>
#include <QFile>
#include <QTreeWidget>

// The tests drive the program's global windows and objects (frmMain, Tree, CurrentTable,
// DataFolder) through CreateWindows and DestroyWindows. init wipes the Documents folder under the
// test home before each test, and cleanup destroys any windows a test left behind.
class TestStartup : public QObject {
    Q_OBJECT

    QStringList fReports;
    // The data folder the program must settle on below the test home. firstRunWithoutDataFolder
    // compares DataFolder with it.
    QString Folder() const {
        return sortelle_test::HomeDir() + QStringLiteral("/Documents/quendrix/Sortelle/Options");
    }
    QString File(const QString& name) const { return Folder() + u'/' + name; }
    // A file that cannot be opened reads as "<missing>", so a failed comparison shows a clear
    // value instead of an empty array.
    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Parent folders are created first, because init has removed the whole Documents tree.
    static void WriteAll(const QString& path, const QByteArray& data) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Creates all windows but shows only the main one. Waiting for exposure makes sure the show
    // has been handled before the test acts.
    void Start() {
        CreateWindows();
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    }
    // Closes the main window the way the user does; true when it closed.
    bool CloseMain() {
        // A close can be refused, as it is when saving fails. processEvents lets any queued work
        // finish before visibility is checked.
        frmMain->close();
        QCoreApplication::processEvents();
        return !frmMain->isVisible();
    }
    QStringList TopCaptions() const {
        QStringList captions;
        for (int i = 0; i < frmMain->tvwCategories->topLevelItemCount(); ++i)
            captions << frmMain->tvwCategories->topLevelItem(i)->text(0);
        return captions;
    }

private Q_SLOTS:
    // One handler for the whole run collects every report. init empties the list before each test,
    // so counts apply to one test only.
    void initTestCase() {
        SetErrorReportHandler([this](const QString& message) {
            fReports << message;
            return TErrorChoice::Continue;
        });
    }
    void init() {
        fReports.clear();
        // Drops any write hook a failed test left behind, before the folder is wiped.
        SetWriteFaultHook({});
        QDir(sortelle_test::HomeDir() + QStringLiteral("/Documents")).removeRecursively();
    }
    void cleanup() {
        SetWriteFaultHook({});
        if (frmMain)
            DestroyWindows();
    }

    void firstRunWithoutDataFolder() {
        Start();
        QCOMPARE(DataFolder, Folder());
        QVERIFY(frmMain && frmOptions && frmPlayer && frmAbout);
        QCOMPARE(frmMain->windowTitle(), QStringLiteral("Quendrix Sortelle"));
        QCOMPARE(frmMain->tvwCategories->topLevelItemCount(), 0);
        QCOMPARE(frmMain->grdTable->RowCount(), 0);
        QVERIFY(Tree && CurrentTable);
        QCOMPARE(CurrentTable->ID(), -1);
        QVERIFY(fReports.isEmpty());

        // A category made in the first run survives its close.
        const int id = Tree->GenerateUniqueNodeID();
        frmMain->TreeView().AddNode(nullptr, QStringLiteral("Films"),
                                    Tree->CreateNode(id, ntCategory));
        // Closing the main window alone must save the tree and clear Tree and CurrentTable. The
        // windows themselves exist until DestroyWindows.
        QVERIFY(CloseMain());
        QVERIFY(!Tree && !CurrentTable);
        QVERIFY(ReadAll(File(QStringLiteral("categories.xml"))).contains("text=\"Films\""));

        // Records object names in the order the destroyed signals arrive. DestroyWindows must
        // delete About, Player, Options and then Main, and must leave DataFolder empty.
        QStringList destroyed;
        for (QWidget* w : {static_cast<QWidget*>(frmMain), static_cast<QWidget*>(frmOptions),
                           static_cast<QWidget*>(frmPlayer), static_cast<QWidget*>(frmAbout)})
            connect(w, &QObject::destroyed, this,
                    [&destroyed, name = w->objectName()] { destroyed << name; });
        DestroyWindows();
        QCOMPARE(destroyed, (QStringList{QStringLiteral("frmAbout"), QStringLiteral("frmPlayer"),
                                         QStringLiteral("frmOptions"), QStringLiteral("frmMain")}));
        QVERIFY(DataFolder.isEmpty());
        QVERIFY(fReports.isEmpty());
    }

    // An indented file loads like the compact form. A run that does not
    // change the tree leaves the file as it is, byte for byte; once the tree
    // changes, the close writes it compact.
    void indentedFileIsShownAndRewrittenCompactOnceChanged() {
        const QByteArray indented =
            "<?xml version=\"1.0\"?>\n<xml>\n  <item text=\"Zoo\" NodeID=\"4\" NodeType=\"0\">\n"
            "    <item text=\"Cats\" NodeID=\"0\" NodeType=\"2\"/>\n  </item>\n"
            "  <item text=\"Art\" NodeID=\"2\" NodeType=\"0\"/>\n</xml>\n";
        // The file stays indented and keeps its XML declaration, so the byte comparison after the
        // first run proves nothing rewrote it.
        WriteAll(File(QStringLiteral("categories.xml")), indented);
        Start();
        // Only top-level captions are compared, because "Cats" is a child of "Zoo".
        QCOMPARE(TopCaptions(), (QStringList{QStringLiteral("Zoo"), QStringLiteral("Art")}));
        // The file uses IDs 4, 0 and 2, so 1 is the lowest free ID and the one the generator must
        // return.
        QCOMPARE(Tree->GenerateUniqueNodeID(), 1);
        QVERIFY(CloseMain());
        QCOMPARE(ReadAll(File(QStringLiteral("categories.xml"))), indented);
        DestroyWindows();

        Start();
        // A rename made directly on the tree widget item must count as a change. The close then
        // rewrites the whole tree compact, with no declaration, indentation or newline.
        frmMain->tvwCategories->topLevelItem(1)->setText(0, QStringLiteral("Arts")); // a rename
        QVERIFY(CloseMain());
        QCOMPARE(
            ReadAll(File(QStringLiteral("categories.xml"))),
            QByteArray(
                "<xml><item text=\"Zoo\" NodeID=\"4\" NodeType=\"0\"><item text=\"Cats\" "
                "NodeID=\"0\" "
                "NodeType=\"2\"/></item><item text=\"Arts\" NodeID=\"2\" NodeType=\"0\"/></xml>"));
    }

    void malformedFileIsKeptAndReportedOnce() {
        // The file breaks off inside an attribute, so reading fails on its first and only line.
        const QByteArray broken = "<xml><item text=\"A\" NodeID=\"0\" NodeType=\"0\"><item text=";
        WriteAll(File(QStringLiteral("categories.xml")), broken);
        // The second run repeats the first to show the rule holds on every start: one report each
        // time, the same bytes in categories.xml.bak, an empty tree, and no categories.xml.2.bak
        // afterwards.
        for (int run = 0; run < 2; ++run) {
            fReports.clear();
            Start();
            QCOMPARE(fReports.size(), 1);
            QVERIFY(fReports.at(0).contains(QStringLiteral("Line: 1")));
            // The message names the file and where it was kept.
            QVERIFY(fReports.at(0).contains(
                QStringLiteral("File: \"%1\"").arg(File(QStringLiteral("categories.xml")))));
            QVERIFY(fReports.at(0).contains(QStringLiteral("categories.xml.bak")));
            QCOMPARE(frmMain->tvwCategories->topLevelItemCount(), 0);
            QCOMPARE(ReadAll(File(QStringLiteral("categories.xml.bak"))), broken);
            // Start-up went on: the other windows exist and the tree works.
            QVERIFY(frmOptions && frmPlayer && frmAbout && CurrentTable);
            QVERIFY(CloseMain());
            // The file that could not be read is the user's catalogue, not an
            // empty one: the empty tree leaves it as it is (the next start
            // reports it again, and keeps no second copy of the same bytes).
            QCOMPARE(ReadAll(File(QStringLiteral("categories.xml"))), broken);
            DestroyWindows();
        }
        QVERIFY(!QFile::exists(File(QStringLiteral("categories.xml.2.bak"))));
    }

    void partlyReadFileKeepsWhatWasRead() {
        // Both top-level items carry NodeID 0. Reading must keep the first, report the duplicate
        // once, and still keep a .bak copy of the file.
        WriteAll(File(QStringLiteral("categories.xml")),
                 "<xml><item text=\"A\" NodeID=\"0\" NodeType=\"0\"/><item text=\"B\" NodeID=\"0\" "
                 "NodeType=\"0\"/></xml>");
        Start();
        QCOMPARE(fReports.size(), 1);
        QVERIFY(fReports.at(0).startsWith(QStringLiteral("Duplicates not allowed")));
        QCOMPARE(TopCaptions(), QStringList{QStringLiteral("A")});
        QVERIFY(QFile::exists(File(QStringLiteral("categories.xml.bak"))));
    }

    void failedCloseKeepsWindowOpenAndCanBeRetried() {
        Start();
        frmMain->TreeView().AddNode(nullptr, QStringLiteral("Keep me"),
                                    Tree->CreateNode(0, ntCategory));
        QStringList writes;
        // The hook receives each write's path and size. Returning an error text fails the write,
        // and returning an empty string lets it through. Here every write fails, so the close is
        // refused with one report carrying the text, and Tree and CurrentTable stay set for the
        // retry once the hook is cleared.
        SetWriteFaultHook([&writes](const QString& path, qint64) {
            writes << QFileInfo(path).fileName();
            return QStringLiteral("No space left on device");
        });
        QVERIFY(!CloseMain());
        QVERIFY(frmMain->isVisible());
        QCOMPARE(fReports.size(), 1);
        QVERIFY(fReports.at(0).contains(QStringLiteral("No space left on device")));
        QVERIFY(Tree && CurrentTable);
        SetWriteFaultHook({});
        QVERIFY(CloseMain());
        QVERIFY(ReadAll(File(QStringLiteral("categories.xml"))).contains("Keep me"));
    }

    void changedTableIsWrittenBeforeTheTree() {
        Start();
        QTreeWidgetItem* item = static_cast<QTreeWidgetItem*>(frmMain->TreeView().AddNode(
            nullptr, QStringLiteral("C"), Tree->CreateNode(0, ntCollection)));
        // Selecting the collection node makes it the current table, with ID 0, which names the
        // file table0.txt.
        frmMain->tvwCategories->setCurrentItem(item);
        QCOMPARE(CurrentTable->ID(), 0);
        frmMain->grdTable->AddRow(1);
        frmMain->grdTable->SetCells(colPathIndex, 0, QStringLiteral("/music/a.mp3"));
        CurrentTable->SetIsChanged(true);
        QStringList writes;
        SetWriteFaultHook([&writes](const QString& path, qint64) {
            writes << QFileInfo(path).fileName();
            return QString();
        });
        QVERIFY(CloseMain());
        // With the current table marked changed, the first two writes on close must be table0.txt
        // and then categories.xml.
        QCOMPARE(writes.mid(0, 2),
                 (QStringList{QStringLiteral("table0.txt"), QStringLiteral("categories.xml")}));
    }
};

SORTELLE_TEST_MAIN(TestStartup)
#include "tst_startup.moc"

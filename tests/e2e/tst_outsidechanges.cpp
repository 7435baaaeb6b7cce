// Other writers of the data files while the program runs, made for real: a
// file moved over a data file with `mv`, as a sync tool replaces it. A save
// then keeps both versions (the other program's in place, this program's
// beside it) and tells the user; a run that changed nothing leaves every file
// byte for byte as the other program left it, and a shown table without
// changes is read again. Also: a new collection over a table file left by a
// lost one.
#include "common/DataFiles.h"
#include "common/ProgramWindows.h"
#include "common/TestMain.h"

#include "app/uProgram.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/RegionalSettings.h"
#include "player/uMediaPlayer.h"
#include "ui/grid/uItemGrid.h"
#include "ui/main/uMain.h"

#include <QProcess>
#include <QTreeWidget>

using namespace data_files;
using namespace program_windows;

class TestOutsideChanges : public QObject {
    Q_OBJECT

    QStringList fReports;
    QStringList fMessages;

    static QByteArray Table(const QStringList& names) {
        QString text;
        for (const QString& name : names)
            text += QStringLiteral("/music/%1.mp3,0,%1,9,0,mp3,12/13/2026,,1.0\r\n").arg(name);
        QByteArray bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return bytes;
    }
    // What another program puts in place of `name`: written beside it, then
    // moved over it with mv, as a sync tool does.
    static void ReplaceFromOutside(const QString& name, const QByteArray& content) {
        const QString staged = sortelle_test::HomeDir() + QStringLiteral("/staged-") + name;
        WriteAll(staged, content);
        QCOMPARE(QProcess::execute(QStringLiteral("mv"), {staged, File(name)}), 0);
    }
    // The files of the data folder whose names match `pattern`.
    static QStringList Matching(const QString& pattern) {
        return QDir(Folder()).entryList({pattern}, QDir::Files);
    }

    QTreeWidget& T() { return *frmMain->tvwCategories; }
    TItemGrid& G() { return *frmMain->grdTable; }
    void Finish() {
        frmMain->close();
        QCoreApplication::processEvents();
        QVERIFY(!frmMain->isVisible());
        DestroyWindows();
    }

    // A tree as another program may write it: a declaration and indentation.
    const QByteArray fOurTree = "<?xml version=\"1.0\"?>\n<xml>\n  <item text=\"Music\" "
                                "NodeID=\"0\" NodeType=\"0\">\n    <item text=\"Jazz\" "
                                "NodeID=\"1\" NodeType=\"2\"/>\n  </item>\n</xml>\n";
    const QByteArray fTheirTree = "<xml><item text=\"Films\" NodeID=\"0\" NodeType=\"0\"><item "
                                  "text=\"Drama\" NodeID=\"1\" NodeType=\"2\"/></item></xml>";

private Q_SLOTS:
    void initTestCase() {
        TMediaPlayerOptions options;
        options.Video = TMediaPlayerOptions::TVideo::None;
        options.Audio = TMediaPlayerOptions::TAudio::None;
        TMediaPlayer::SetDefaultOptions(options);
        SetErrorReportHandler([this](const QString& message) {
            fReports << message;
            return TErrorChoice::Continue;
        });
        SetMessageBoxHandler(
            [this](const QString& text, const QString&, TMessageIcon) { fMessages << text; });
        SetRegionalSettings(TRegionalSettings::FromLocale(QLocale(QStringLiteral("en_US"))));
    }
    void init() {
        fReports.clear();
        fMessages.clear();
        QDir(sortelle_test::HomeDir() + QStringLiteral("/Documents")).removeRecursively();
    }
    void cleanup() {
        if (frmMain)
            DestroyWindows();
    }

    // categories.xml replaced during the run. With a tree command in the run
    // the close keeps the other program's file and writes the tree beside
    // it, and says so; without one the close does not write the tree at all.
    void categoriesReplacedDuringTheRun_data() {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("changeTree");
        QTest::newRow("replaced, tree changed") << true << true;
        QTest::newRow("replaced, tree unchanged") << true << false;
        QTest::newRow("not replaced, tree unchanged") << false << false;
    }
    void categoriesReplacedDuringTheRun() {
        QFETCH(bool, replace);
        QFETCH(bool, changeTree);
        WriteAll(File(QStringLiteral("categories.xml")), fOurTree);
        Start();
        QCOMPARE(T().topLevelItemCount(), 1);
        if (replace)
            ReplaceFromOutside(QStringLiteral("categories.xml"), fTheirTree);
        if (changeTree) {
            frmMain->mnuNewCategory2->trigger(); // a new top-level "Category"
            QCOMPARE(T().topLevelItemCount(), 2);
        }
        Finish();
        QVERIFY2(fReports.isEmpty(), qPrintable(fReports.join(u'\n')));
        QCOMPARE(ReadAll(File(QStringLiteral("categories.xml"))), replace ? fTheirTree : fOurTree);
        const QStringList conflicts = Matching(QStringLiteral("categories (conflict *).xml"));
        if (!changeTree) {
            QCOMPARE(conflicts, QStringList());
            QCOMPARE(fMessages, QStringList());
            return;
        }
        QCOMPARE(conflicts.size(), 1);
        const QByteArray ours = ReadAll(File(conflicts.first()));
        QVERIFY2(ours.contains("text=\"Music\"") && ours.contains("text=\"Category\""),
                 ours.constData());
        QCOMPARE(fMessages.size(), 1);
        QVERIFY2(fMessages.first().contains(
                     QDir::toNativeSeparators(File(QStringLiteral("categories.xml")))) &&
                     fMessages.first().contains(conflicts.first()),
                 qPrintable(fMessages.first()));
    }

    // The shown table's file replaced during the run. Unchanged in the
    // program, the table is read again (the rows shown are the file's) and
    // the close leaves the file as it is; with changes of the run, the save
    // keeps the other program's file and writes the rows beside it.
    void shownTableReplacedDuringTheRun_data() {
        QTest::addColumn<bool>("changeTable");
        QTest::newRow("table unchanged: read again") << false;
        QTest::newRow("table changed: both kept") << true;
    }
    void shownTableReplacedDuringTheRun() {
        QFETCH(bool, changeTable);
        const QByteArray ours = Table({QStringLiteral("ours")});
        const QByteArray theirs = Table({QStringLiteral("theirs 1"), QStringLiteral("theirs 2")});
        WriteAll(File(QStringLiteral("categories.xml")), fOurTree);
        WriteAll(File(QStringLiteral("table1.txt")), ours);
        Start();
        T().setCurrentItem(Find(QStringLiteral("Jazz")));
        QTRY_COMPARE(G().RowCount(), 1);
        if (changeTable) {
            // Marks the table changed, also with no row selected.
            frmMain->mnuDeleteSelectedRows->trigger();
            QVERIFY(CurrentTable->IsChanged());
        }
        ReplaceFromOutside(QStringLiteral("table1.txt"), theirs);
        if (!changeTable) {
            QTRY_COMPARE(G().RowCount(), 2);
            QCOMPARE(G().Cells(colNameIndex, 1), QStringLiteral("theirs 2"));
        } else {
            QTest::qWait(500);
            QCOMPARE(G().RowCount(), 1); // the run's rows stay
        }
        Finish();
        QVERIFY2(fReports.isEmpty(), qPrintable(fReports.join(u'\n')));
        QCOMPARE(ReadAll(File(QStringLiteral("table1.txt"))), theirs);
        QCOMPARE(ReadAll(File(QStringLiteral("categories.xml"))), fOurTree);
        const QStringList conflicts = Matching(QStringLiteral("table1 (conflict *).txt"));
        if (!changeTable) {
            QCOMPARE(conflicts, QStringList());
            QCOMPARE(fMessages, QStringList());
            return;
        }
        QCOMPARE(conflicts.size(), 1);
        QCOMPARE(ReadAll(File(conflicts.first())), ours);
        QCOMPARE(fMessages.size(), 1);
        QVERIFY2(fMessages.first().contains(conflicts.first()), qPrintable(fMessages.first()));
    }

    // A window-state file replaced during the run: with nothing of the run
    // to keep (the options window was never opened) it stays as the other
    // program left it; the main window, moved in the run, keeps both.
    void windowStateFileReplacedDuringTheRun_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("changed");
        QTest::newRow("frmOptions.ini, options not opened") << "frmOptions.ini" << false;
        QTest::newRow("frmMain.ini, window resized") << "frmMain.ini" << true;
    }
    void windowStateFileReplacedDuringTheRun() {
        QFETCH(QString, name);
        QFETCH(bool, changed);
        WriteAll(File(QStringLiteral("categories.xml")), fOurTree);
        // A first run writes the files as the program writes them.
        Start();
        Finish();
        const QByteArray ours = ReadAll(File(name));
        QVERIFY(ours.startsWith("[frm"));
        const QByteArray theirs = ours + "[Elsewhere]\r\nKey=written on another machine\r\n\r\n";
        Start();
        ReplaceFromOutside(name, theirs);
        if (changed)
            frmMain->resize(frmMain->width() + 40, frmMain->height() + 30);
        Finish();
        QVERIFY2(fReports.isEmpty(), qPrintable(fReports.join(u'\n')));
        QCOMPARE(ReadAll(File(name)), theirs);
        const QString base = QFileInfo(name).completeBaseName();
        const QStringList conflicts = Matching(base + QStringLiteral(" (conflict *).ini"));
        QCOMPARE(conflicts.size(), changed ? 1 : 0);
        QCOMPARE(fMessages.size(), changed ? 1 : 0);
        if (changed) {
            QVERIFY(ReadAll(File(conflicts.first())).startsWith("[frmMain]"));
            QVERIFY(fMessages.first().contains(conflicts.first()));
        }
    }

    // A table file already there for the ID a new collection takes (left by
    // a collection that was lost): the new collection starts empty, the file
    // is kept under another name, and the user is told both names.
    void newCollectionOverAnOrphanedTable() {
        const QByteArray orphan = Table({QStringLiteral("lost 1"), QStringLiteral("lost 2")});
        WriteAll(File(QStringLiteral("categories.xml")), fOurTree);
        WriteAll(File(QStringLiteral("table2.txt")), orphan);
        Start();
        T().setCurrentItem(Find(QStringLiteral("Music")));
        frmMain->mnuNewCollection->trigger();
        QCOMPARE(CurrentTable->ID(), 2);
        QCOMPARE(G().RowCount(), 0);
        QVERIFY(!QFileInfo::exists(File(QStringLiteral("table2.txt"))));
        const QStringList kept = Matching(QStringLiteral("table2 (orphaned *).txt"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(ReadAll(File(kept.first())), orphan);
        QCOMPARE(fMessages.size(), 1);
        QVERIFY2(fMessages.first().contains(kept.first()) &&
                     fMessages.first().contains(QStringLiteral("\"table2.txt\"")),
                 qPrintable(fMessages.first()));
        Finish();
        QVERIFY(ReadAll(File(QStringLiteral("categories.xml"))).contains("NodeID=\"2\""));
        QVERIFY(!QFileInfo::exists(File(QStringLiteral("table2.txt"))));
        QCOMPARE(ReadAll(File(kept.first())), orphan);
    }
};

SORTELLE_TEST_MAIN(TestOutsideChanges)
#include "tst_outsidechanges.moc"

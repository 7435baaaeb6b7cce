// Faults made for real, with the whole program in this process: a data folder
// on a small file system that is full, named pipes, folders and devices where
// data files belong, a table and a categories file that stop loading twice, a
// "|" and a line break in file names, a stored panel width wider than the
// screen, and a category tree 20,000 levels deep. (The session's end with
// SIGTERM is tested with the program in a process of its own: tst_logout.)
#include "common/DataFiles.h"
#include "common/ProgramWindows.h"
#include "common/RealFaults.h"
#include "common/TestMain.h"

#include "../player/MediaFixtures.h"
#include "app/uProgram.h"
#include "platform/DataFolder.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/RegionalSettings.h"
#include "player/uMediaPlayer.h"
#include "player/uPlayer.h"
#include "settings/uOptions.h"
#include "ui/grid/uItemGrid.h"
#include "ui/main/uMain.h"
#include "ui/main/uSplitter.h"
#include "ui/main/uStatusBar.h"
#include "ui/main/uTreeViewAdapter.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeWidget>

#include <sys/sysmacros.h>

using namespace real_faults;

using namespace data_files;
using namespace program_windows;

class TestRealFaults : public QObject {
    Q_OBJECT

    QStringList fReports;
    QStringList fMessages;

    static QString FilesDir() { return sortelle_test::HomeDir() + QStringLiteral("/files"); }
    static QString MakeFile(const QString& name) {
        const QString path = FilesDir() + u'/' + name;
        WriteAll(path, "some content");
        return path;
    }
    static QByteArray Utf16(const QString& text) {
        QByteArray bytes("\xFF\xFE", 2);
        for (const QChar c : text) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
        return bytes;
    }
    // The names in the data folder other than the filler of a full disk.
    static QStringList Entries() {
        QStringList names = QDir(Folder()).entryList(QDir::AllEntries | QDir::Hidden |
                                                     QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

    QTreeWidget& T() { return *frmMain->tvwCategories; }
    TItemGrid& G() { return *frmMain->grdTable; }
    QString Panel(int i) { return frmMain->StatusBar->PanelText(i); }

    bool WaitForPlaying(int timeout = 15000) {
        QElapsedTimer t;
        t.start();
        while (frmPlayer->wmpPlayer->playState() != psPlaying && t.elapsed() < timeout)
            QTest::qWait(5);
        return frmPlayer->wmpPlayer->playState() == psPlaying;
    }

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
        TfrmMain::SetImportEventInterval(0);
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
        SetRegionalSettings(TRegionalSettings::FromLocale(QLocale(QStringLiteral("en_US"))));
    }

    // -----------------------------------------------------------------------
    // A full disk

    // A run that renames a node: the categories file is written again at the
    // close, and the full disk refuses it. The old file stays byte for byte,
    // the user is told, and once there is space the close writes the tree.
    void fullDiskAtCloseKeepsTheCategoriesFile() {
        const QByteArray tree = "<xml><item text=\"Music\" NodeID=\"0\" NodeType=\"0\">"
                                "<item text=\"Jazz\" NodeID=\"1\" NodeType=\"2\"/></item></xml>";
        TSmallDisk disk(Folder());
        if (!disk.Mounted())
            QSKIP(qPrintable(disk.SkipReason()));
        WriteAll(File(QStringLiteral("categories.xml")), tree);
        disk.Fill();
        Start();
        QVERIFY(fReports.isEmpty());
        Find(QStringLiteral("Jazz"))->setText(0, QStringLiteral("Jazz and Blues"));
        QVERIFY(!CloseMain());
        QCOMPARE(fReports.size(), 1);
        QVERIFY2(fReports.at(0).contains(QStringLiteral("categories.xml")) &&
                     fReports.at(0).contains(QStringLiteral("No space left on device")),
                 qPrintable(fReports.at(0)));
        QCOMPARE(ReadAll(File(QStringLiteral("categories.xml"))), tree);
        QCOMPARE(Entries(), QStringList{QStringLiteral("categories.xml")}); // no temporary left
        QVERIFY(Tree && CurrentTable);

        disk.Free();
        Add(Find(QStringLiteral("Music")), QStringLiteral("Blues"), ntCollection);
        QVERIFY(CloseMain());
        QVERIFY(ReadAll(File(QStringLiteral("categories.xml"))).contains("text=\"Blues\""));
    }

    // An import and a switch of collections on a full disk: the table, and at
    // exit the window-state files, are refused; each old file stays whole.
    void fullDiskAtSwitchAndExitKeepsTheOldFiles() {
        TSmallDisk disk(Folder());
        if (!disk.Mounted())
            QSKIP(qPrintable(disk.SkipReason()));
        // A first run leaves a tree, a table with one row and the state files.
        Start();
        QTreeWidgetItem* music = Add(nullptr, QStringLiteral("Music"), ntCategory);
        QTreeWidgetItem* first = Add(music, QStringLiteral("First"), ntCollection);
        Add(music, QStringLiteral("Second"), ntCollection);
        T().setCurrentItem(first);
        QVERIFY(frmMain->ImportFiles({MakeFile(QStringLiteral("old.mp3"))}));
        QVERIFY(CloseMain());
        DestroyWindows();
        const QString table = File(QStringLiteral("table1.txt"));
        QStringList names{QStringLiteral("categories.xml"), QStringLiteral("frmMain.ini"),
                          QStringLiteral("frmOptions.ini"), QStringLiteral("frmPlayer.ini"),
                          QStringLiteral("table1.txt")};
        QMap<QString, QByteArray> before;
        for (const QString& name : names)
            before[name] = ReadAll(File(name));
        QVERIFY(before[QStringLiteral("table1.txt")].size() > 2);

        Start();
        disk.Fill();
        T().setCurrentItem(Find(QStringLiteral("First")));
        QCOMPARE(G().RowCount(), 1);
        QVERIFY(frmMain->ImportFiles({MakeFile(QStringLiteral("new.mp3"))}));
        frmMain->resize(600, 380);
        T().setCurrentItem(Find(QStringLiteral("Second")));
        // Refused: the first collection is still shown with both rows.
        QCOMPARE(fReports.size(), 1);
        QVERIFY2(fReports.at(0).contains(QStringLiteral("table1.txt")) &&
                     fReports.at(0).contains(QStringLiteral("No space left on device")),
                 qPrintable(fReports.at(0)));
        QCOMPARE(T().currentItem(), Find(QStringLiteral("First")));
        QCOMPARE(G().RowCount(), 2);
        QCOMPARE(ReadAll(table), before[QStringLiteral("table1.txt")]);

        // The close is refused too; with space again it writes everything.
        QVERIFY(!CloseMain());
        QCOMPARE(fReports.size(), 2);
        disk.Free();
        QVERIFY(CloseMain());
        disk.Fill();
        fReports.clear();
        DestroyWindows(); // the three state files are refused
        QCOMPARE(fReports.size(), 3);
        for (const QString& name : names.mid(1, 3))
            QCOMPARE(ReadAll(File(name)), before[name]);
        QVERIFY(ReadAll(table).size() > before[QStringLiteral("table1.txt")].size());
        names << QStringLiteral("lastsession.json"); // where the user left off
        names.sort();
        QCOMPARE(Entries(), names); // no temporary file left
    }

    // A table that stopped loading is kept as a backup before it can be
    // written over; on a full disk the copy cannot be made, so nothing is
    // written over it, and the switch away is refused, naming the file.
    void fullDiskRefusesTheBackupAndSoTheWrite() {
        TSmallDisk disk(Folder());
        if (!disk.Mounted())
            QSKIP(qPrintable(disk.SkipReason()));
        const QByteArray table = Utf16(QStringLiteral("/a.mp3,0,a,9,0,mp3,4/27/2014,,0.1\r\n"
                                                      "/b.mp3,x,b,9,0,mp3,4/27/2014,,0.1\r\n"));
        WriteAll(File(QStringLiteral("table1.txt")), table);
        WriteAll(File(QStringLiteral("categories.xml")),
                 "<xml><item text=\"M\" NodeID=\"0\" NodeType=\"0\"><item text=\"C\" NodeID=\"1\" "
                 "NodeType=\"2\"/><item text=\"D\" NodeID=\"2\" NodeType=\"2\"/></item></xml>");
        disk.Fill();
        Start();
        T().setCurrentItem(Find(QStringLiteral("C")));
        QCOMPARE(G().RowCount(), 2); // the row with the bad field, partly
        QVERIFY2(Panel(1).contains(QStringLiteral("will not be written over")),
                 qPrintable(Panel(1)));
        QVERIFY(frmMain->ImportFiles({MakeFile(QStringLiteral("c.mp3"))}));
        T().setCurrentItem(Find(QStringLiteral("D")));
        QCOMPARE(fReports.size(), 1);
        QVERIFY2(fReports.at(0).contains(QStringLiteral("table1.txt.bak")),
                 qPrintable(fReports.at(0)));
        QCOMPARE(ReadAll(File(QStringLiteral("table1.txt"))), table);
        disk.Free();
        T().setCurrentItem(Find(QStringLiteral("D")));
        QCOMPARE(ReadAll(File(QStringLiteral("table1.txt.bak"))), table);
        QVERIFY(CloseMain());
    }

    // -----------------------------------------------------------------------
    // What stands where a data file belongs is no file

    void notAFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        for (const char* name : {"table1.txt", "categories.xml", "frmMain.ini", "frmOptions.ini"})
            for (const char* kind : {"FIFO", "link to a FIFO", "folder", "device"})
                QTest::addRow("%s is a %s", name, kind) << name << kind;
    }
    // Never opened (a pipe would hang the window for good), never written
    // over; the user is told which file and why, and the program goes on.
    void notAFile() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const bool isTable = name == QLatin1String("table1.txt");
        const bool isTree = name == QLatin1String("categories.xml");
        if (!isTree)
            WriteAll(File(QStringLiteral("categories.xml")),
                     "<xml><item text=\"M\" NodeID=\"0\" NodeType=\"0\"><item text=\"C\" "
                     "NodeID=\"1\" NodeType=\"2\"/><item text=\"D\" NodeID=\"2\" "
                     "NodeType=\"2\"/></item></xml>");
        const QString path = File(name);
        const QString fifo = sortelle_test::HomeDir() + QStringLiteral("/pipe-") + name;
        QFile::remove(fifo);
        QString reason;
        QDir().mkpath(Folder());
        if (kind == QLatin1String("FIFO")) {
            QVERIFY(MakeFifo(path));
            reason = QStringLiteral("named pipe (FIFO)");
        } else if (kind == QLatin1String("link to a FIFO")) {
            QVERIFY(MakeFifo(fifo));
            QVERIFY(QFile::link(fifo, path));
            reason = QStringLiteral("symbolic link"); // not followed to see what it is
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
            reason = QStringLiteral("folder");
        } else {
            if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("a device node cannot be made here");
            reason = QStringLiteral("device");
        }
        const QString watched = kind == QLatin1String("link to a FIFO") ? fifo : path;
        std::unique_ptr<TFifoWatch> watch;
        if (kind.contains(QLatin1String("FIFO")))
            watch = std::make_unique<TFifoWatch>(watched);
        const auto told = [&](const QString& text) {
            return text.contains(QDir::toNativeSeparators(path)) && text.contains(reason);
        };

        Start();
        if (isTable) {
            QVERIFY(fReports.isEmpty());
            T().setCurrentItem(Find(QStringLiteral("C")));
            QCOMPARE(G().RowCount(), 0);
            QVERIFY2(told(Panel(1)), qPrintable(Panel(1)));
            QVERIFY(frmMain->ImportFiles({MakeFile(QStringLiteral("a.mp3"))}));
            T().setCurrentItem(Find(QStringLiteral("D"))); // would write over it: refused
            QCOMPARE(fReports.size(), 1);
            QVERIFY2(told(fReports.at(0)), qPrintable(fReports.at(0)));
            QCOMPARE(G().RowCount(), 1); // nothing lost
            QVERIFY(!CloseMain());
            QCOMPARE(fReports.size(), 2);
        } else {
            QCOMPARE(fReports.size(), 1);
            QVERIFY2(told(fReports.at(0)), qPrintable(fReports.at(0)));
            if (name == QLatin1String("frmOptions.ini")) {
                frmOptions->show();
                frmOptions->close();
            }
            if (isTree) {
                // Closing with the empty tree leaves it; with a node, the close
                // is refused rather than writing over it.
                QVERIFY(CloseMain());
                DestroyWindows();
                fReports.clear();
                Start();
                Add(nullptr, QStringLiteral("New"), ntCategory);
                QVERIFY(!CloseMain());
                QVERIFY2(told(fReports.last()), qPrintable(fReports.last()));
            } else {
                QVERIFY(CloseMain());
                DestroyWindows();
            }
        }
        QVERIFY(!watch || !watch->Opened());
        const QFileInfo after(watched);
        QCOMPARE(IsFifo(watched), kind.contains(QLatin1String("FIFO")));
        QCOMPARE(after.isDir(), kind == QLatin1String("folder"));
        QVERIFY(!after.isFile());
        if (kind == QLatin1String("link to a FIFO"))
            QVERIFY(QFileInfo(path).isSymLink());
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".bak")));
        watch.reset();
        if (frmMain) {
            // Out of the way, the program writes what it kept.
            if (QFileInfo(path).isDir())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
            QVERIFY(CloseMain());
            if (isTable)
                QVERIFY(ReadAll(path).size() > 2);
        }
        QFile::remove(fifo);
    }

    // -----------------------------------------------------------------------
    // A file that stops loading a second time

    // The table is read under other regional settings than it was written in,
    // twice: each time the file is kept, and the second copy does not replace
    // the first (the rows never loaded are only in the first).
    void repeatedPartialLoadKeepsEveryBackup() {
        SetRegionalSettings(TRegionalSettings::FromLocale(QLocale(QStringLiteral("de_DE"))));
        Start();
        QTreeWidgetItem* music = Add(nullptr, QStringLiteral("Music"), ntCategory);
        QTreeWidgetItem* first = Add(music, QStringLiteral("First"), ntCollection);
        Add(music, QStringLiteral("Second"), ntCollection);
        T().setCurrentItem(first);
        QStringList files;
        for (int i = 0; i < 4; ++i)
            files << MakeFile(QStringLiteral("song%1.mp3").arg(i));
        QVERIFY(frmMain->ImportFiles(files));
        G().Cell(colProgressIndex, 2).SetAsFloat(45.5); // "45,5" under these settings
        QVERIFY(CloseMain());
        DestroyWindows();
        const QString table = File(QStringLiteral("table1.txt"));
        const QByteArray original = ReadAll(table);

        // Decimal point: the third row's progress no longer reads.
        SetRegionalSettings(TRegionalSettings::FromLocale(QLocale(QStringLiteral("en_US"))));
        Start();
        T().setCurrentItem(Find(QStringLiteral("First")));
        QCOMPARE(G().RowCount(), 3);
        QVERIFY2(Panel(1).contains(QDir::toNativeSeparators(table + QStringLiteral(".bak"))),
                 qPrintable(Panel(1)));
        QCOMPARE(ReadAll(table + QStringLiteral(".bak")), original);
        G().Cell(colProgressIndex, 0).SetAsFloat(12.5); // "12.5" now
        CurrentTable->SetIsChanged(true);
        QVERIFY(CloseMain());
        DestroyWindows();
        const QByteArray shorter = ReadAll(table);
        QVERIFY(shorter != original);

        // Decimal comma again: now the first row no longer reads.
        SetRegionalSettings(TRegionalSettings::FromLocale(QLocale(QStringLiteral("de_DE"))));
        Start();
        T().setCurrentItem(Find(QStringLiteral("First")));
        QCOMPARE(G().RowCount(), 1);
        const QString second = table + QStringLiteral(".2.bak");
        QVERIFY2(Panel(1).contains(QDir::toNativeSeparators(second)), qPrintable(Panel(1)));
        QCOMPARE(ReadAll(second), shorter);
        QCOMPARE(ReadAll(table + QStringLiteral(".bak")), original);
        QVERIFY(fReports.isEmpty());
    }

    // A categories file that cannot be read is kept, and left in place while
    // the tree stays empty; a different unreadable file later gets a copy of
    // its own.
    void repeatedUnreadableCategoriesKeepEveryBackup() {
        const QByteArray first = "<xml><item text=\"A\" NodeID=\"0\" NodeType=\"0\"><item text=";
        const QByteArray second = "<xml><item text=\"B\" NodeID=\"x\" NodeType=\"0\"/></xml>";
        const QString file = File(QStringLiteral("categories.xml"));
        WriteAll(file, first);
        Start();
        QCOMPARE(fReports.size(), 1);
        QVERIFY(CloseMain());
        DestroyWindows();
        QCOMPARE(ReadAll(file), first); // not removed with the empty tree

        WriteAll(file, second);
        fReports.clear();
        Start();
        QCOMPARE(fReports.size(), 1);
        QVERIFY2(fReports.at(0).contains(file + QStringLiteral(".2.bak")),
                 qPrintable(fReports.at(0)));
        QVERIFY(CloseMain());
        QCOMPARE(ReadAll(file + QStringLiteral(".bak")), first);
        QCOMPARE(ReadAll(file + QStringLiteral(".2.bak")), second);
        QCOMPARE(ReadAll(file), second);
    }

    // -----------------------------------------------------------------------
    // File names

    // A "|" is legal in a Linux file name. After a save and a reload the
    // entry still names its file: a double-click plays it (not the next
    // entry), and importing it again finds the duplicate.
    void barInAFileNameSurvivesAReload() {
        const QString piped = FilesDir() + QStringLiteral("/a|b.mp3");
        const QString next = FilesDir() + QStringLiteral("/c.mp3");
        QVERIFY(media_fixtures::WriteSilentWav(piped, 30.0));
        QVERIFY(media_fixtures::WriteSilentWav(next, 30.0));
        Start();
        QTreeWidgetItem* music = Add(nullptr, QStringLiteral("Music"), ntCategory);
        QTreeWidgetItem* songs = Add(music, QStringLiteral("Songs"), ntCollection);
        QTreeWidgetItem* other = Add(music, QStringLiteral("Other"), ntCollection);
        T().setCurrentItem(songs);
        QVERIFY(frmMain->ImportFiles({piped, next}));
        T().setCurrentItem(other); // written
        T().setCurrentItem(songs); // read back
        QCOMPARE(G().RowCount(), 2);
        QCOMPARE(G().Cells(colPathIndex, 0), piped);
        QCOMPARE(G().Cells(colNameIndex, 0), QStringLiteral("a|b"));
        QCOMPARE(G().Cells(colExtensionIndex, 0), QStringLiteral("mp3"));

        QVERIFY(G().FindText(colPathIndex, piped, soExactMatch));
        QVERIFY(frmPlayer->OpenEntry(G()));
        QVERIFY(WaitForPlaying());
        QCOMPARE(frmPlayer->wmpPlayer->currentMedia()->sourceURL(), piped);
        frmPlayer->close();

        QVERIFY(frmMain->ImportFiles({piped}));
        QCOMPARE(G().RowCount(), 2);
        QCOMPARE(Panel(1), QStringLiteral("1 duplicates found and discarded."));
        QVERIFY(fReports.isEmpty());
    }

    // A line break in a file name cannot be kept in a table file: such files
    // are refused at import and counted in the status text.
    void lineBreakInAFileNameIsRefusedAtImport() {
        const QString plain = MakeFile(QStringLiteral("plain.mp3"));
        const QString lf = MakeFile(QStringLiteral("two\nlines.mp3"));
        const QString cr = MakeFile(QStringLiteral("carriage\rreturn.mp3"));
        Start();
        QTreeWidgetItem* songs = Add(Add(nullptr, QStringLiteral("Music"), ntCategory),
                                     QStringLiteral("Songs"), ntCollection);
        T().setCurrentItem(songs);
        QVERIFY(frmMain->ImportFiles({lf, plain, cr}));
        QCOMPARE(G().RowCount(), 1);
        QCOMPARE(G().Cells(colPathIndex, 0), plain);
        QCOMPARE(Panel(0), QStringLiteral("1 items added."));
        QCOMPARE(Panel(1), QStringLiteral("2 files skipped: their names hold a line break, which "
                                          "the collection cannot keep."));
    }

    // -----------------------------------------------------------------------
    // Stored widths that do not fit

    void storedPanelWidthFitsTheWindow_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most");
        QTest::newRow("wider than the screen") << "5000" << 30 << 700 - 3 - 30;
        QTest::newRow("the least integer") << "-2147483648" << 30 << 30;
        QTest::newRow("zero") << "0" << 30 << 30;
        QTest::newRow("fits") << "300" << 300 << 300;
    }
    void storedPanelWidthFitsTheWindow() {
        QFETCH(QString, stored);
        QFETCH(int, least);
        QFETCH(int, most);
        // The stored placement: a window 700 pixels wide.
        WriteAll(File(QStringLiteral("frmMain.ini")),
                 QStringLiteral("[frmMain]\r\nFormVersion=0\r\nNormPos=20,20,720,420\r\n"
                                "Panel1_Width=%1\r\n\r\n")
                     .arg(stored)
                     .toLatin1());
        Start();
        QVERIFY(fReports.isEmpty());
        QCOMPARE(frmMain->width(), 700);
        const int panel = frmMain->Panel1->width();
        QVERIFY2(panel >= least && panel <= most, qPrintable(QString::number(panel)));
        QVERIFY(frmMain->grdTable->width() >= frmMain->Splitter1->MinSize());
        QVERIFY(CloseMain());
        DestroyWindows();
        const QByteArray ini = ReadAll(File(QStringLiteral("frmMain.ini")));
        QVERIFY2(ini.contains("Panel1_Width=" + QByteArray::number(panel) + "\r\n"),
                 ini.constData());
        QVERIFY2(ini.contains("NormPos=20,20,720,420\r\n"), ini.constData());
    }

    // -----------------------------------------------------------------------
    // A deep tree

    // 20,000 levels: shown quickly, and written back without running out of
    // stack (each level was a recursion of the writer and of the items'
    // destruction).
    void deepTreeLoadsAndClosesInLinearTime() {
        constexpr int Levels = 20000;
        const QByteArray xml = DeepTreeXml(Levels);
        WriteAll(File(QStringLiteral("categories.xml")), xml);
        QElapsedTimer t;
        t.start();
        Start();
        const qint64 shownMs = t.elapsed();
        QVERIFY(fReports.isEmpty());
        QCOMPARE(int(Tree->Nodes().size()), Levels);
        QTreeWidgetItem* item = T().topLevelItem(0);
        int depth = 1;
        for (; item->childCount() == 1; item = item->child(0))
            ++depth;
        QCOMPARE(depth, Levels);
        QCOMPARE(NodeOfItem(item)->ID(), Levels - 1);
        t.restart();
        QVERIFY(CloseMain());
        const qint64 closeMs = t.elapsed();
        DestroyWindows();
        QCOMPARE(ReadAll(File(QStringLiteral("categories.xml"))), xml);
        // Generous for a loaded CI machine; this machine takes some 0.3 s each.
        QVERIFY2(
            shownMs < 10000 && closeMs < 10000,
            qPrintable(
                QStringLiteral("shown after %1 ms, closed in %2 ms").arg(shownMs).arg(closeMs)));
    }
};

SORTELLE_TEST_MAIN(TestRealFaults)
#include "tst_realfaults.moc"

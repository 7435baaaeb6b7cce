// The grid menu's commands on the selected rows: "Open Containing Folder"
// (ShowItems seen by a stand-in file manager on a private session bus, and the
// folders opened when no file manager answers), "Copy Path" read back from the
// clipboard, "Mark as Played" and "Mark as Not Played" in the table file and
// in the journal that a crash leaves.
#include "common/TestMain.h"

#include "MainFixture.h"
#include "common/PrivateBus.h"
#include "journal/uJournal.h"
#include "journal/uJournalReplay.h"
#include "ui/main/uRowCommands.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>

#include <numeric>

// What a file manager offers on the session bus, as far as the program uses it.
class TFileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Each ShowItems call appends its whole URI list as one entry, so Calls.size() counts calls,
    // not files; the test expects a single call that carries every selected row.
    QList<QStringList> Calls;
    // Filled in step with Calls, one startup id per call, so index 0 belongs to the first call.
    QStringList StartupIds;
public Q_SLOTS:
    // Exported as a D-Bus method once the object is registered with ExportAllSlots; it only
    // records its arguments and opens nothing.
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Calls << uris;
        StartupIds << startupId;
    }
};

// init and cleanup give each test a fresh main window, while the private bus is started only once
// for the whole case.
class TestRowMenu : public QObject {
    Q_OBJECT
    TMainFixture f;
    // If this bus cannot be started, initTestCase skips every test, because the file manager tests
    // need a session bus they control.
    sortelle_test::TPrivateBus fBus;
    // Switching the current item from fColl to fOther and back writes fColl's table file, which
    // several tests rely on before reading the file.
    QTreeWidgetItem* fColl = nullptr;
    QTreeWidgetItem* fOther = nullptr;

    TRowCommands& R() { return *f.W().RowCommands; }
    // Sets or clears the selection of every row, so rows selected by an earlier call never linger.
    void Select(const std::vector<int>& rows) {
        for (int i = 0; i < f.G().RowCount(); ++i)
            f.G().SetRowSelected(i, std::find(rows.begin(), rows.end(), i) != rows.end());
    }
    // The table file's rows as field lists (no field in these tests holds a comma).
    QList<QStringList> TableRows(std::int32_t id) {
        // The table file is read as UTF-16LE, split into lines on CRLF with empty lines dropped,
        // then split on commas; a field holding a comma would shift every later field.
        const QByteArray bytes = TMainFixture::ReadAll(TCurrentTable::TableFileName(id));
        QStringDecoder utf16(QStringDecoder::Utf16LE);
        const QString text = utf16(bytes);
        QList<QStringList> rows;
        for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            rows << line.split(u',');
        return rows;
    }

private Q_SLOTS:
    void initTestCase() {
        if (!fBus.Start())
            QSKIP(qPrintable(QStringLiteral("no private session bus: ") + fBus.Error()));
        f.InstallSeams();
    }
    // Runs before each test: a category "Media" holding "Songs" and "Other", with "Songs" current
    // so the rows that AddRows adds land in it.
    void init() {
        f.Start();
        QTreeWidgetItem* cat = f.AddNode(nullptr, QStringLiteral("Media"), ntCategory);
        fColl = f.AddNode(cat, QStringLiteral("Songs"), ntCollection);
        fOther = f.AddNode(cat, QStringLiteral("Other"), ntCollection);
        cat->setExpanded(true);
        f.T().setCurrentItem(fColl);
    }
    void cleanup() {
        f.Stop();
        // Checked after Stop, so reports raised during shutdown also fail the test.
        QVERIFY2(f.Reports.isEmpty(), qPrintable(f.Reports.join(u'\n')));
    }

    void theMenuHoldsTheCommandsBeforeDelete() {
        QStringList texts;
        for (QAction* action : f.W().pumTable->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // The six entries from "Open Containing Folder" must appear in this order, and "Delete
        // Selected Rows" must come after the second separator.
        const qsizetype at = texts.indexOf(QStringLiteral("Open Containing Folder"));
        QCOMPARE(texts.mid(at, 6), (QStringList{"Open Containing Folder", "Copy Path", "-",
                                                "Mark as Played", "Mark as Not Played", "-"}));
        QVERIFY(texts.indexOf(QStringLiteral("Delete Selected Rows")) > at + 5);
        // Greyed with nothing selected, offered with a row selected.
        f.AddRows({TMainFixture::MakeFile(QStringLiteral("a.mp3"))});
        Select({});
        // Emitting aboutToShow refreshes which actions are enabled without opening the menu on
        // screen.
        Q_EMIT f.W().pumTable->aboutToShow();
        for (QAction* action : {R().mnuOpenContainingFolder, R().mnuCopyPath, R().mnuMarkAsPlayed,
                                R().mnuMarkAsNotPlayed})
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        Select({0});
        Q_EMIT f.W().pumTable->aboutToShow();
        for (QAction* action : {R().mnuOpenContainingFolder, R().mnuCopyPath, R().mnuMarkAsPlayed,
                                R().mnuMarkAsNotPlayed})
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    }

    void openContainingFolderAsksTheFileManager() {
        // A second, named connection to the same private bus plays the file manager, separate from
        // the connection the program uses.
        QDBusConnection standInBus =
            QDBusConnection::connectToBus(fBus.Address(), QStringLiteral("file-manager"));
        QVERIFY(standInBus.isConnected());
        TFileManagerStandIn fileManager;
        QVERIFY(standInBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                          &fileManager, QDBusConnection::ExportAllSlots));
        // The program finds the file manager by this well-known name, so claiming it is what
        // routes the call here.
        QVERIFY(standInBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        const QString a = TMainFixture::MakeFile(QStringLiteral("Live, 2013/a b.mp3"));
        const QString b = TMainFixture::MakeFile(QStringLiteral("Musik/Größe.mp3"));
        const QString c = TMainFixture::MakeFile(QStringLiteral("c.mp3"));
        // A name that is no UTF-8 (Latin-1 "é") as the catalogue holds it.
        const QString latin = TMainFixture::FilesFolder() + QStringLiteral("/caf") + QChar(0xDCE9) +
                              QStringLiteral(".mp3");
        f.AddRows({a, b, c, latin});
        // Row 2 (c.mp3) is left out, so the call must hold three URIs in row order: a, b, then the
        // Latin-1 name.
        Select({0, 1, 3});
        R().mnuOpenContainingFolder->trigger();
        QTRY_COMPARE(fileManager.Calls.size(), 1);
        // The expected URIs are built from the encoded folder path with '/' left as is; for
        // example "Live, 2013/a b.mp3" becomes "Live%2C%202013/a%20b.mp3", "Größe" becomes its
        // UTF-8 bytes "Gr%C3%B6%C3%9Fe", and the Latin-1 name keeps its single byte as %E9.
        const QString files = QString::fromLatin1(
            QUrl::toPercentEncoding(QFile::encodeName(TMainFixture::FilesFolder()), "/"));
        QCOMPARE(fileManager.Calls.at(0),
                 (QStringList{"file://" + files + "/Live%2C%202013/a%20b.mp3",
                              "file://" + files + "/Musik/Gr%C3%B6%C3%9Fe.mp3",
                              "file://" + files + "/caf%E9.mp3"}));
        QCOMPARE(fileManager.StartupIds.at(0), QString());
        // When the file manager answers, no folder is opened as a fallback as well.
        QVERIFY(f.Opened.isEmpty()); // nothing opened besides

        // Giving up the name and the connection is required: the next test asserts that nobody
        // owns the name.
        standInBus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        standInBus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    }

    void withoutAFileManagerTheFoldersOpen() {
        // No one owns the name on the bus now: each folder once, in the rows' order.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.FileManager1")));
        const QString a = TMainFixture::MakeFile(QStringLiteral("x/a.mp3"));
        const QString b = TMainFixture::MakeFile(QStringLiteral("y/b.mp3"));
        const QString c = TMainFixture::MakeFile(QStringLiteral("x/c.mp3"));
        const QString gone = TMainFixture::FilesFolder() + QStringLiteral("/gone/d.mp3");
        // a and c share folder x, so only two folders open, x before y, in the order they first
        // appear; the folder of the missing file is reported in panel 1 and not opened.
        f.AddRows({a, b, c, gone});
        Select({0, 1, 2, 3});
        R().mnuOpenContainingFolder->trigger();
        QTRY_COMPARE(f.Opened.size(), 2);
        QCOMPARE(f.Opened.at(0), QUrl::fromLocalFile(TMainFixture::FilesFolder() + "/x"));
        QCOMPARE(f.Opened.at(1), QUrl::fromLocalFile(TMainFixture::FilesFolder() + "/y"));
        QTRY_VERIFY(f.Panel(1).contains(QStringLiteral("does not exist")));
        QVERIFY(f.Panel(1).contains(TMainFixture::FilesFolder() + "/gone"));
        // Many folders: only the first ones open, and the user is told.
        f.Opened.clear();
        QStringList many;
        // Creates MaxFolders + 3 distinct folders; the four rows from the first part are still in
        // the grid and are selected too.
        for (int i = 0; i < TRowCommands::MaxFolders + 3; ++i)
            many << TMainFixture::MakeFile(QStringLiteral("m%1/e.mp3").arg(i));
        f.AddRows(many);
        // std::iota fills the list with 0 to RowCount - 1, so every row is selected.
        std::vector<int> all(std::size_t(f.G().RowCount()));
        std::iota(all.begin(), all.end(), 0);
        Select(all);
        R().mnuOpenContainingFolder->trigger();
        QTRY_VERIFY(f.Panel(1).contains(QStringLiteral("Only the first 10 folders were opened.")));
        QCOMPARE(f.Opened.size(), TRowCommands::MaxFolders);
    }

    void copyPathPutsTextAndUris() {
        const QString a = TMainFixture::MakeFile(QStringLiteral("Live, 2013/\"Quote\" ü.mp3"));
        const QString b = TMainFixture::MakeFile(QStringLiteral("b.mp3"));
        const QString latin = TMainFixture::FilesFolder() + QStringLiteral("/caf") + QChar(0xDCE9) +
                              QStringLiteral(".mp3");
        f.AddRows({a, b, latin});
        Select({0, 2});
        // Ctrl+Shift+C in the grid, as the menu shows it.
        f.G().setFocus();
        // The shortcut is sent as a key press in the grid, which checks that it reaches the
        // command just as the menu entry does.
        QTest::keyClick(&f.G(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        // Plain text joins the paths with '\n' and has no newline after the last one; row 1 is not
        // selected.
        QCOMPARE(data->text(), a + u'\n' + latin);
        const QByteArray files =
            QUrl::toPercentEncoding(QFile::encodeName(TMainFixture::FilesFolder()), "/");
        // In text/uri-list every URI ends with CRLF, the last one included, and ',', '"', ' ' and
        // 'ü' are percent-encoded.
        QCOMPARE(data->data(QStringLiteral("text/uri-list")),
                 "file://" + files + "/Live%2C%202013/%22Quote%22%20%C3%BC.mp3\r\n" + "file://" +
                     files + "/caf%E9.mp3\r\n");
        // What a file manager reads back: the files themselves.
        QCOMPARE(data->urls().value(0).toLocalFile(), a);
        QCOMPARE(f.Panel(1), QStringLiteral("2 paths copied."));
    }

    void markAsPlayedAndNotPlayed() {
        f.AddRows({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
        for (int row = 0; row < 3; ++row) {
            // Every row starts half-way through, at position 83.25 and progress 40, so each mark
            // has a visible effect.
            f.G().Cell(colCurrentPositionIndex, row).SetAsFloat(83.25);
            f.G().Cell(colProgressIndex, row).SetAsFloat(40);
        }
        // Written, so the file holds the rows before the marks.
        f.T().setCurrentItem(fOther);
        f.T().setCurrentItem(fColl);
        // Writing the table on the switch leaves nothing changed; only the marks below should set
        // IsChanged.
        QVERIFY(!CurrentTable->IsChanged());

        Select({0, 2});
        R().mnuMarkAsPlayed->trigger();
        QVERIFY(CurrentTable->IsChanged());
        QCOMPARE(f.Panel(1), QStringLiteral("2 entries marked as played."));
        // Row 2 is marked played and then not played, so the last command wins: it must end with
        // position 0 and progress 0.
        Select({1, 2});
        R().mnuMarkAsNotPlayed->trigger();
        QCOMPARE(f.Panel(1), QStringLiteral("2 entries marked as not played."));

        // Field 1 is the position, field 4 the progress.
        f.T().setCurrentItem(fOther);
        const QList<QStringList> rows = TableRows(f.IdOf(fColl));
        QCOMPARE(rows.size(), 3);
        // Marking as played sets position 0 and progress 100; marking as not played sets both to
        // 0, while field 0 still holds the path.
        QCOMPARE(rows.at(0).at(1), QStringLiteral("0"));
        QCOMPARE(rows.at(0).at(4), QStringLiteral("100"));
        QCOMPARE(rows.at(1).at(1), QStringLiteral("0"));
        QCOMPARE(rows.at(1).at(4), QStringLiteral("0"));
        QCOMPARE(rows.at(2).at(1), QStringLiteral("0"));
        QCOMPARE(rows.at(2).at(4), QStringLiteral("0"));
        QCOMPARE(rows.at(0).at(0), QStringLiteral("/m/a.mp3"));
    }

    void marksSurviveACrash() {
        const std::int32_t id = f.IdOf(fColl);
        f.AddRows({"/m/a.mp3", "/m/b.mp3"});
        f.G().Cell(colProgressIndex, 1).SetAsFloat(40);
        f.G().Cell(colCurrentPositionIndex, 1).SetAsFloat(12.5);
        f.T().setCurrentItem(fOther);
        f.T().setCurrentItem(fColl);
        Select({0});
        R().mnuMarkAsPlayed->trigger();
        Select({1});
        R().mnuMarkAsNotPlayed->trigger();
        // Waits until the journal is on disk before the folder is copied, or the copy could miss
        // the marks.
        QVERIFY(Journal && Journal->WaitSynced(5000));

        // The folder as a crash leaves it: the journal synced, the table not written.
        const QString folder = TMainFixture::Folder();
        // The folder is copied, hidden files included, before Stop writes the tables, and the copy
        // then replaces the folder, so only the journal holds the marks.
        const QString crashed = sortelle_test::HomeDir() + QStringLiteral("/crashed");
        QDir(crashed).removeRecursively();
        QDir().mkpath(crashed);
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            QVERIFY(QFile::copy(folder + u'/' + name, crashed + u'/' + name));
        f.Stop();
        QDir(folder).removeRecursively();
        QVERIFY(QDir().rename(crashed, folder));

        // The replay must report no problems and count both marked rows as changed.
        const TJournalRecovery recovery = RecoverFromJournal(folder);
        QVERIFY2(recovery.Problems.isEmpty(), qPrintable(recovery.Problems.join(u'\n')));
        QVERIFY(recovery.Replayed);
        QCOMPARE(recovery.Counts.RowsChanged, 2);
        const QList<QStringList> rows = TableRows(id);
        QCOMPARE(rows.size(), 2);
        // Recovery must give the same result as a normal write: a.mp3 is played (progress 100),
        // and b.mp3 goes from position 12.5 and progress 40 back to 0 and 0.
        QCOMPARE(rows.at(0).mid(0, 5), (QStringList{"/m/a.mp3", "0", "a", "0", "100"}));
        QCOMPARE(rows.at(1).mid(0, 5), (QStringList{"/m/b.mp3", "0", "b", "0", "0"}));
    }
};

SORTELLE_TEST_MAIN(TestRowMenu)
#include "tst_rowmenu.moc"

// Where the user left off, across two runs of the whole program: the tree's
// expansion and the collection shown come back; the three window-state files
// come out byte for byte as they do when the program runs without the file
// that keeps this (lastsession.json).
#include "common/TestMain.h"

#include "app/uProgram.h"
#include "platform/DataFolder.h"
#include "platform/ErrorReport.h"
#include "settings/uLastSession.h"
#include "settings/uOptions.h"
#include "ui/grid/uItemGrid.h"
#include "ui/main/uMain.h"
#include "ui/main/uStatusBar.h"
#include "ui/main/uTreeHint.h"
#include "ui/main/uTreeViewAdapter.h"

#include <QDirIterator>
#include <QTreeWidgetItemIterator>

#include <QTreeWidget>
#include <sys/stat.h>

// Runs the whole program in this process, starting and stopping the windows several times per
// test. Every error report is collected into fReports and answered with Continue, and cleanup
// fails any test that leaves one unclaimed.
class TestLastSession : public QObject {
    Q_OBJECT

    QStringList fReports;

    // The data folder under the test home. Tests remove the Documents folder above it so that each
    // start finds no files.
    static QString Folder() {
        return sortelle_test::HomeDir() + QStringLiteral("/Documents/quendrix/Sortelle/Options");
    }
    // Lies outside Documents, so removing Documents keeps it. It holds a copy of the data folder
    // after the first run, which lets the second run be repeated from the same files.
    static QString Snapshot() { return sortelle_test::HomeDir() + QStringLiteral("/snapshot"); }
    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        // A file that cannot be opened reads as "<missing>" rather than as empty bytes. That way
        // an absent file never compares equal to an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The destination is cleared first so that no file from an earlier copy stays behind. Only
    // plain files at the top level are copied.
    static void CopyFolder(const QString& from, const QString& to) {
        QDir(to).removeRecursively();
        QDir().mkpath(to);
        for (const QString& name : QDir(from).entryList(QDir::Files))
            QVERIFY(QFile::copy(from + u'/' + name, to + u'/' + name));
    }
    // Valid only between Start and Stop, while frmMain exists.
    QTreeWidget& T() { return *frmMain->tvwCategories; }
    // Matches captions exactly at any depth and returns the first match, or nullptr when there is
    // none. The captions in these tests are unique.
    QTreeWidgetItem* Find(const QString& caption) {
        const auto items = T().findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    }
    // Creates the node with a fresh ID in Tree and adds it through the main window's tree view. A
    // null parent makes it a top-level item.
    QTreeWidgetItem* Add(QTreeWidgetItem* parent, const QString& caption, TNodeType type) {
        TNode* node = Tree->CreateNode(Tree->GenerateUniqueNodeID(), type);
        return static_cast<QTreeWidgetItem*>(frmMain->TreeView().AddNode(parent, caption, node));
    }
    // The iterator visits every item in tree order, including items under collapsed parents. So a
    // Rock expanded inside a collapsed Music is listed, and Music comes before Films.
    QStringList Expanded() {
        QStringList out;
        QTreeWidgetItemIterator it(&T());
        for (; *it; ++it)
            if ((*it)->isExpanded())
                out << (*it)->text(0);
        return out;
    }
    // Waits until the window is exposed. The restore of the last session is queued, so callers
    // that check it call Settle next.
    void Start() {
        CreateWindows();
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    }
    // The close is followed by processEvents so that its handling, which writes the data files,
    // has run before the windows are destroyed.
    void Stop() {
        frmMain->close();
        QCoreApplication::processEvents();
        QVERIFY(!frmMain->isVisible());
        DestroyWindows();
    }
    // The state a start leaves once its queued restore has run.
    void Settle() {
        // 50 ms plus one processEvents lets the queued restore run before anything is checked.
        QTest::qWait(50);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase() {
        SetErrorReportHandler([this](const QString& message) {
            fReports << message;
            return TErrorChoice::Continue;
        });
    }
    // A test that expects a report clears fReports itself; any other report fails here, with its
    // text printed.
    void cleanup() { QVERIFY2(fReports.isEmpty(), qPrintable(fReports.join(u'\n'))); }

    void restartComesBackWhereItWasLeft() {
        QDir(sortelle_test::HomeDir() + QStringLiteral("/Documents")).removeRecursively();
        // Run 1: a tree, two nodes expanded, a collection with rows shown.
        Start();
        QVERIFY(!frmMain->TreeHint->isHidden());
        QTreeWidgetItem* music = Add(nullptr, QStringLiteral("Music"), ntCategory);
        QTreeWidgetItem* rock = Add(music, QStringLiteral("Rock"), ntSubCategory);
        Add(rock, QStringLiteral("Classics"), ntCollection);
        QTreeWidgetItem* podcasts = Add(music, QStringLiteral("Podcasts"), ntCollection);
        QTreeWidgetItem* films = Add(nullptr, QStringLiteral("Films"), ntCategory);
        QTreeWidgetItem* docs = Add(films, QStringLiteral("Documentaries"), ntCollection);
        Add(nullptr, QStringLiteral("Work"), ntCategory);
        // Selecting the item shows its collection in the grid. Marking the table changed makes the
        // close write it.
        T().setCurrentItem(podcasts);
        frmMain->grdTable->AddRow(1);
        frmMain->grdTable->SetCells(colPathIndex, 0, QStringLiteral("/p/one.mp3"));
        CurrentTable->SetIsChanged(true);
        T().setCurrentItem(docs);
        for (const QString& path : {QStringLiteral("/f/a.mp4"), QStringLiteral("/f/b.mp4")}) {
            const int row = frmMain->grdTable->AddRow(1);
            frmMain->grdTable->SetCells(colPathIndex, row, path);
            frmMain->grdTable->SetCells(colNameIndex, row, QFileInfo(path).completeBaseName());
        }
        CurrentTable->SetIsChanged(true);
        music->setExpanded(true);
        films->setExpanded(true);
        // Taken before Stop, because the item and frmMain are gone afterwards.
        const std::int32_t docsId = NodeOfItem(docs)->ID();
        Stop();
        // The file the close wrote names Documentaries as shown and the two expanded nodes, Music
        // and Films.
        const TLastSession written =
            TLastSession::Load(Folder() + QStringLiteral("/lastsession.json"));
        QCOMPARE(written.Shown, docsId);
        QCOMPARE(written.Expanded.size(), 2);
        // Everything the first run left, kept so the second run can be repeated without
        // lastsession.json.
        CopyFolder(Folder(), Snapshot());

        // Run 2: the same expansion, the same collection shown as if selected.
        Start();
        Settle();
        QCOMPARE(Expanded(), (QStringList{QStringLiteral("Music"), QStringLiteral("Films")}));
        QCOMPARE(T().currentItem(), Find(QStringLiteral("Documentaries")));
        QCOMPARE(CurrentTable->ID(), docsId);
        QCOMPARE(frmMain->grdTable->RowCount(), 2);
        QCOMPARE(frmMain->grdTable->Cells(colNameIndex, 1), QStringLiteral("b"));
        // Panel 0 shows the row count and panel 1 the collection's caption, as after a selection
        // by the user.
        QCOMPARE(frmMain->StatusBar->PanelText(0), QStringLiteral("2 items"));
        QCOMPARE(frmMain->StatusBar->PanelText(1), QStringLiteral("Documentaries"));
        QVERIFY(frmMain->TreeHint->isHidden());
        Stop();
        // Keeps every file of this run for the comparison at the end. The session file is compared
        // after a parse and a rewrite, not as raw bytes.
        QMap<QString, QByteArray> withSession;
        for (const QString& name : QDir(Folder()).entryList(QDir::Files))
            withSession.insert(name, ReadAll(Folder() + u'/' + name));
        QCOMPARE(TLastSession::FromBytes(withSession.value(QStringLiteral("lastsession.json")))
                     .ToBytes(),
                 written.ToBytes());

        // The same second run without the file: what the program writes without
        // this feature. The window-state files (and every other file) are the same.
        CopyFolder(Snapshot(), Folder());
        // Removed from the restored snapshot, so this start sees exactly the first run's files
        // minus the session.
        QVERIFY(QFile::remove(Folder() + QStringLiteral("/lastsession.json")));
        Start();
        Settle();
        QCOMPARE(Expanded(), QStringList());
        // -1 means that no collection is shown.
        QCOMPARE(CurrentTable->ID(), -1);
        Stop();
        QStringList compared;
        // Each file other than the session must be byte for byte what the run with the session
        // wrote.
        for (const QString& name : QDir(Folder()).entryList(QDir::Files)) {
            if (name == QLatin1String("lastsession.json"))
                continue;
            QCOMPARE(ReadAll(Folder() + u'/' + name), withSession.value(name));
            compared << name;
        }
        // Without this check the loop above would pass if a window-state file or the tree were
        // missing from both runs.
        for (const char* name :
             {"frmMain.ini", "frmOptions.ini", "frmPlayer.ini", "categories.xml"})
            QVERIFY2(compared.contains(QLatin1String(name)), name);
        // "xpand" catches both "Expand" and "expand", so no expansion state has leaked into the
        // main window's state file.
        QVERIFY(!withSession.value(QStringLiteral("frmMain.ini")).contains("xpand"));
    }

    // The collection shown inside nodes the user collapsed: shown again, and
    // its ancestors stay collapsed.
    void shownCollectionInsideCollapsedNodes() {
        QDir(sortelle_test::HomeDir() + QStringLiteral("/Documents")).removeRecursively();
        Start();
        QTreeWidgetItem* music = Add(nullptr, QStringLiteral("Music"), ntCategory);
        QTreeWidgetItem* rock = Add(music, QStringLiteral("Rock"), ntSubCategory);
        QTreeWidgetItem* classics = Add(rock, QStringLiteral("Classics"), ntCollection);
        Add(nullptr, QStringLiteral("Films"), ntCategory);
        // Making Classics current opens Music and Rock to bring it into view.
        T().setCurrentItem(classics); // scrolled into view: Music and Rock open
        QVERIFY(rock->isExpanded());
        music->setExpanded(false); // Rock stays open inside a collapsed Music
        const std::int32_t id = NodeOfItem(classics)->ID();
        Stop();
        Start();
        Settle();
        QCOMPARE(CurrentTable->ID(), id);
        QCOMPARE(T().currentItem(), Find(QStringLiteral("Classics")));
        // The restore shows Classics again without reopening Music, so only Rock is still
        // expanded.
        QCOMPARE(Expanded(), QStringList{QStringLiteral("Rock")});
        QVERIFY(!Find(QStringLiteral("Music"))->isExpanded());
        Stop();
    }

    // The view's parts of the file (columns shown, sort, volume, mute): each
    // read on its own, a part that is absent or malformed keeps nothing.
    void viewPartsRead_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("sort");
        // A row's -1 in volume or muted means the file keeps no value for that part.
        QTest::addColumn<int>("volume"); // -1: not kept
        QTest::addColumn<int>("muted");  // -1: not kept
        QTest::newRow("every part")
            << QByteArray(R"({"columns": ["colName", "colSize"], "muted": true, "sort": )"
                          R"({"ascending": false, "column": "colSize"}, "volume": 35})")
            << "colName,colSize"
            << "colSize descending" << 35 << 1;
        // Holds only the keys of an earlier build, so every view part is absent.
        QTest::newRow("a file of an earlier build")
            << QByteArray(R"({"expanded": [0], "shown": 1, "version": 1})") << ""
            << "" << -1 << -1;
        // Each part has the wrong JSON kind and is dropped on its own, without affecting the
        // others.
        QTest::newRow("wrong kinds")
            << QByteArray(R"({"columns": "colName", "sort": ["colName"], "volume": "loud", )"
                          R"("muted": 1})")
            << ""
            << "" << -1 << -1;
        // Numbers, empty strings and repeats are dropped from the columns, and the first order is
        // kept.
        QTest::newRow("repeats and other values among the columns")
            << QByteArray(R"({"columns": ["colName", 5, "", "colName", "colType"]})")
            << "colName,colType"
            << "" << -1 << -1;
        QTest::newRow("a sort without its direction")
            << QByteArray(R"({"sort": {"column": "colName"}})") << ""
            << "" << -1 << -1;
        QTest::newRow("volume above 100") << QByteArray(R"({"volume": 150})") << ""
                                          << "" << -1 << -1;
        QTest::newRow("volume below 0") << QByteArray(R"({"volume": -1})") << ""
                                        << "" << -1 << -1;
        // 33.6 rounds to 34, and false is kept as 0, not treated as absent.
        QTest::newRow("volume rounded, not muted")
            << QByteArray(R"({"volume": 33.6, "muted": false})") << ""
            << "" << 34 << 0;
    }
    void viewPartsRead() {
        QFETCH(QByteArray, content);
        QFETCH(QString, columns);
        QFETCH(QString, sort);
        QFETCH(int, volume);
        QFETCH(int, muted);
        const TLastSession session = TLastSession::FromBytes(content);
        QCOMPARE(session.Columns.join(u','), columns);
        // The sort becomes "column ascending" or "column descending", or stays empty when there is
        // no sort column.
        QCOMPARE(session.SortColumn.isEmpty()
                     ? QString()
                     : session.SortColumn + (session.SortAscending ? QStringLiteral(" ascending")
                                                                   : QStringLiteral(" descending")),
                 sort);
        QCOMPARE(session.Volume.value_or(-1), volume);
        QCOMPARE(session.Muted ? int(*session.Muted) : -1, muted);
        // Written back, the file says the same.
        const TLastSession again = TLastSession::FromBytes(session.ToBytes());
        QCOMPARE(again.Columns, session.Columns);
        QCOMPARE(again.SortColumn, session.SortColumn);
        QCOMPARE(again.SortAscending, session.SortAscending);
        QCOMPARE(again.Volume, session.Volume);
        QCOMPARE(again.Muted, session.Muted);
    }

    // A file that is damaged, not a file, or names nodes that are gone: the
    // program starts as without it and writes a good one at the close.
    void badFileIsIgnored_data() {
        QTest::addColumn<QByteArray>("content"); // "<fifo>", "<folder>": no regular file
        // The length is given explicitly because the data starts with a NUL byte.
        QTest::newRow("garbage") << QByteArray("\x00\xff{]not json", 12);
        QTest::newRow("an array") << QByteArray("[1, 2, 3]");
        QTest::newRow("wrong kinds") << QByteArray(R"({"expanded": "all", "shown": "Docs"})");
        // Values beyond the int32 range and a fraction are out of range.
        QTest::newRow("out of range")
            << QByteArray(R"({"expanded": [1e300, -5e12, 0.5], "shown": 99999999999})");
        QTest::newRow("nodes that are gone")
            << QByteArray(R"({"expanded": [77, 78], "shown": 79})");
        QTest::newRow("a category as the shown one") << QByteArray(R"({"shown": 0})");
        QTest::newRow("a later format") << QByteArray(R"({"version": 9, "shown": 1})");
        QTest::newRow("a FIFO") << QByteArray("<fifo>");
        QTest::newRow("a folder") << QByteArray("<folder>");
    }
    void badFileIsIgnored() {
        QFETCH(QByteArray, content);
        // The close writes the two-node tree that the bad session file is then checked against.
        QDir(sortelle_test::HomeDir() + QStringLiteral("/Documents")).removeRecursively();
        Start();
        QTreeWidgetItem* films = Add(nullptr, QStringLiteral("Films"), ntCategory);
        Add(films, QStringLiteral("Docs"), ntCollection);
        Stop();
        const QString file = Folder() + QStringLiteral("/lastsession.json");
        // Removes the session file the first run wrote, so only the prepared content is in place.
        QFile::remove(file);
        // A FIFO with no writer would block a plain open for reading; the start must still go on.
        if (content == "<fifo>")
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else if (content == "<folder>")
            QVERIFY(QDir().mkpath(file));
        else {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        Start();
        Settle();
        QCOMPARE(CurrentTable->ID(), -1);
        QCOMPARE(Expanded(), QStringList());
        // The tree itself still loads: only Films is at the top level.
        QCOMPARE(T().topLevelItemCount(), 1);
        // The close writes the session as it is now (a folder or a pipe in the
        // way is left as it is, reported, and the close goes on).
        films = Find(QStringLiteral("Films"));
        films->setExpanded(true);
        T().setCurrentItem(Find(QStringLiteral("Docs")));
        Stop();
        // The obstacle gets exactly one report naming the file. The report is cleared so cleanup
        // passes, and both removals run because the path may be a folder or a FIFO.
        if (content == "<folder>" || content == "<fifo>") {
            QCOMPARE(fReports.size(), 1);
            QVERIFY2(fReports.at(0).contains(QStringLiteral("lastsession.json")),
                     qPrintable(fReports.at(0)));
            fReports.clear();
            QCOMPARE(QFileInfo(file).isDir(), content == "<folder>");
            QVERIFY(!QFileInfo(file).isFile());
            QDir(file).removeRecursively();
            QFile::remove(file);
            return;
        }
        // The close replaced the bad content with a file holding the one expanded node and a shown
        // collection.
        const TLastSession session = TLastSession::Load(file);
        QCOMPARE(session.Expanded.size(), 1);
        QVERIFY(session.Shown >= 0);
    }
};

SORTELLE_TEST_MAIN(TestLastSession)
#include "tst_lastsession.moc"

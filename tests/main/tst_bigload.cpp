// A large collection is read on a worker thread while the window answers:
// a timer of the test keeps firing during the load, the status bar shows the
// load, the rows arrive whole and in the file's order, the file is written
// back byte for byte, and the commands that would change the table or the
// tree wait for the rows instead of acting on the empty grid.
#include "common/TestMain.h"

#include "MainFixture.h"
#include "platform/Errors.h"
#include "platform/SessionEnd.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uTableTextFile.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

namespace {
// The rows of the large table; quoted fields, "|" in names and letters
// outside ASCII among them, so the worker's parse takes every path of the reader.
constexpr int BigRows = 300000;

QString PathOf(int i) {
    QString path =
        QStringLiteral("/media/Music/Artist %1/Album %2/Track %3").arg(i % 977).arg(i % 31).arg(i);
    if (i % 7 == 0)
        path += QStringLiteral(", live"); // a separator: the field is quoted
    if (i % 11 == 0)
        path += QStringLiteral(" a|b"); // stands for itself in a path
    if (i % 13 == 0)
        path += QStringLiteral(" Ünïcødé");
    return path + QStringLiteral(".mp3");
}

QByteArray BigTableBytes() {
    TRowStore rows;
    rows.Append(BigRows);
    for (int i = 0; i < BigRows; ++i) {
        const QString path = PathOf(i);
        rows.SetCellString(colPathIndex, i, path);
        rows.SetCellString(colNameIndex, i, QFileInfo(path).completeBaseName());
        rows.SetCellString(colExtensionIndex, i, QStringLiteral("mp3"));
        rows.SetCellFloat(colCurrentPositionIndex, i, i % 100 + 0.5);
        rows.SetCellInteger(colProgressIndex, i, i % 101);
        rows.SetCellInteger(colTypeIndex, i, 9);
        rows.SetCellDateTime(colAddedIndex, i, 45000 + i / 1000.0);
    }
    return TableFileBytes(rows);
}
} // namespace

class TBigLoadTest : public QObject {
    Q_OBJECT
    TMainFixture f;
    QByteArray fBig;
    QTreeWidgetItem* fLarge = nullptr;
    QTreeWidgetItem* fSmall = nullptr;

    // A window with two collections: the large table and a small one shown.
    void StartWithTables() {
        f.Start();
        fLarge = f.AddNode(nullptr, QStringLiteral("Large"), ntCollection);
        fSmall = f.AddNode(nullptr, QStringLiteral("Small"), ntCollection);
        QDir().mkpath(TMainFixture::Folder());
        QFile file(TCurrentTable::TableFileName(TMainFixture::IdOf(fLarge)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(fBig), fBig.size());
        file.close();
        f.T().setCurrentItem(fSmall);
        f.AddRows({f.MakeFile(QStringLiteral("one.mp3"))});
    }

    // Selects the large collection while a timer runs `tick` every
    // millisecond; returns how many ticks came while the table was read.
    int SelectLargeWhile(const std::function<void()>& tick) {
        int ticks = 0;
        QTimer timer;
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, [&] {
            if (!f.G().Loading())
                return;
            ++ticks;
            tick();
        });
        timer.start();
        f.T().setCurrentItem(fLarge);
        timer.stop();
        return ticks;
    }

private Q_SLOTS:
    void initTestCase() {
        f.InstallSeams();
        fBig = BigTableBytes();
        QVERIFY(fBig.size() > TItemGrid::BackgroundLoadFrom());
    }
    void cleanup() { f.Stop(); }

    void rowsArriveWhileTheWindowAnswers() {
        StartWithTables();
        QSignalSpy loading(&f.G(), &TItemGrid::LoadingChanged);
        bool busyShown = false;
        bool gridEmpty = true;
        const int ticks = SelectLargeWhile([&] {
            busyShown =
                busyShown || (f.W().ProgressBar->isVisible() && f.W().ProgressBar->maximum() == 0 &&
                              f.Panel(0) == QStringLiteral("Loading ...") &&
                              f.Panel(1) == QStringLiteral("Large"));
            gridEmpty = gridEmpty && f.G().RowCount() == 0 && f.G().model()->rowCount() == 0;
        });
        QVERIFY2(ticks >= 3, qPrintable(QStringLiteral("%1 ticks during the load").arg(ticks)));
        QVERIFY(busyShown);
        QVERIFY(gridEmpty);
        QCOMPARE(loading.size(), 2);
        QVERIFY(!f.W().ProgressBar->isVisible());
        QCOMPARE(CurrentTable->ID(), TMainFixture::IdOf(fLarge));
        QVERIFY(!CurrentTable->IsChanged());
        QVERIFY(!CurrentTable->LastLoadIncomplete());
        QCOMPARE(f.Panel(0), ItemsText(BigRows));

        // Every row, in the file's order, through the view too.
        QCOMPARE(f.G().RowCount(), BigRows);
        QCOMPARE(f.G().model()->rowCount(), BigRows);
        for (int i : {0, 1, 7, 11, 13, 1001, BigRows / 2, BigRows - 1}) {
            QCOMPARE(f.G().Cells(colPathIndex, i), PathOf(i));
            QCOMPARE(f.G().Cell(colProgressIndex, i).AsInteger(), i % 101);
        }
        QCOMPARE(f.G().SaveToBytes(), fBig);

        // Changed and switched away: written back, byte for byte.
        CurrentTable->SetIsChanged(true);
        f.T().setCurrentItem(fSmall);
        QCOMPARE(TMainFixture::ReadAll(TCurrentTable::TableFileName(TMainFixture::IdOf(fLarge))),
                 fBig);
        // The small table's row was written when the large one was selected.
        QCOMPARE(f.Paths(), QStringList{f.MakeFile(QStringLiteral("one.mp3"))});
    }

    void commandsWaitForTheLoad() {
        StartWithTables();
        const QString small = TCurrentTable::TableFileName(TMainFixture::IdOf(fSmall));
        bool importRefused = true;
        bool deleteRefused = true;
        bool tried = false;
        const int ticks = SelectLargeWhile([&] {
            if (tried)
                return;
            tried = true;
            // No rows may go into the grid that the loaded rows replace.
            importRefused = !f.W().ImportFiles({f.MakeFile(QStringLiteral("two.mp3"))});
            f.G().selectAll();
            f.W().mnuDeleteSelectedRows->trigger();
            // The tree's node is not deleted under the load either.
            f.T().setCurrentItem(fSmall); // shown once the large table is in
            f.W().mnuDelete->trigger();
            f.W().mnuDeleteCollection->trigger();
            deleteRefused = f.T().topLevelItemCount() == 2;
            QVERIFY(f.W().isVisible());
        });
        QVERIFY(ticks >= 1);
        QVERIFY(importRefused);
        QVERIFY(deleteRefused);
        QCOMPARE(f.G().RowCount(), BigRows);
        QVERIFY(!CurrentTable->IsChanged());
        // The collection selected during the load is shown next.
        QTRY_COMPARE(CurrentTable->ID(), TMainFixture::IdOf(fSmall));
        QCOMPARE(f.Paths(), QStringList{f.MakeFile(QStringLiteral("one.mp3"))});
        QVERIFY(TMainFixture::ReadAll(small).size() > 2);
        QCOMPARE(TMainFixture::ReadAll(TCurrentTable::TableFileName(TMainFixture::IdOf(fLarge))),
                 fBig);
        QVERIFY(f.Reports.isEmpty());
    }

    void aFilterTypedDuringTheLoadAppliesToItsRows() {
        StartWithTables();
        const QString words = QStringLiteral("5/album live");
        SelectLargeWhile([&] {
            if (f.G().FilterText().isEmpty())
                f.G().SetFilterText(words);
        });
        QCOMPARE(f.G().FilterText(), words);
        QCOMPARE(f.G().RowCount(), BigRows);
        int expected = 0;
        for (int i = 0; i < BigRows; ++i) // "5/album" in the path, "live" in the name
            expected += PathOf(i).contains(QStringLiteral("5/Album")) &&
                        PathOf(i).contains(QStringLiteral("live"));
        QVERIFY(expected > 0);
        QCOMPARE(f.G().ShownRowCount(), expected);
        QCOMPARE(f.G().model()->rowCount(), expected);
    }

    void closeWaitsForTheLoad() {
        StartWithTables();
        const QString large = TCurrentTable::TableFileName(TMainFixture::IdOf(fLarge));
        bool refused = false;
        SelectLargeWhile([&] {
            if (!refused)
                refused = !f.W().close(); // runs once the rows are in
        });
        QVERIFY(refused);
        QTRY_VERIFY(!f.W().isVisible());
        // The large table was not written over with the empty grid, the
        // small one was written when it was left.
        QCOMPARE(TMainFixture::ReadAll(large), fBig);
        QVERIFY(QFileInfo::exists(TfrmMain::CategoriesFileName()));
        QVERIFY(f.Reports.isEmpty());
    }

    // Last: the session's end cannot be undone in this process. A logout
    // during the load stops the wait at once; the grid stays empty, the
    // file is left as it is (no copy is made at the session's end), and the
    // close writes nothing over it.
    void theSessionsEndStopsTheLoad() {
        StartWithTables();
        const QString large = TCurrentTable::TableFileName(TMainFixture::IdOf(fLarge));
        QElapsedTimer waited;
        SelectLargeWhile([&] {
            if (!SessionEnding()) {
                BeginSessionEnd(60); // the deadline is not what is tested here
                waited.start();
            }
        });
        QVERIFY(waited.isValid());
        QVERIFY(waited.elapsed() < 1000);
        QCOMPARE(CurrentTable->ID(), TMainFixture::IdOf(fLarge));
        QCOMPARE(f.G().RowCount(), 0);
        QVERIFY(!CurrentTable->IsChanged());
        QVERIFY(CurrentTable->LastLoadIncomplete());
        QVERIFY(CurrentTable->LastBackupPath().isEmpty());
        QVERIFY(!f.G().Loading());
        QVERIFY(!f.W().ProgressBar->isVisible());
        f.W().close();
        QTRY_VERIFY(!f.W().isVisible());
        QCOMPARE(TMainFixture::ReadAll(large), fBig);
        QVERIFY(!QFileInfo::exists(large + QStringLiteral(".bak")));
        FinishSessionEnd();
    }
};

SORTELLE_TEST_MAIN(TBigLoadTest)
#include "tst_bigload.moc"

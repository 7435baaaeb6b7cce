// The current-table store: when a table is written, emptied and loaded.
#include "common/TestMain.h"

#include "model/uProjectClasses.h"
#include "platform/DataFolder.h"
#include "platform/Errors.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
// A grid of plain text rows: one line per row in its file. A row "BAD..." stands
// for a field that does not parse: the load stops there, keeping what it read.
class TFakeGrid final : public ITableGrid {
public:
    // The list holds one entry per row, and the file holds one line per row.
    QStringList rows;
    // Each clear, save and load call is logged with its file name, so tests can check their order.
    QStringList calls;
    int RowCount() const override { return int(rows.size()); }
    void ClearRows() override {
        calls << QStringLiteral("clear");
        rows.clear();
    }
    void SaveToTextFile(const QString& fileName, QChar, QChar, TEncodingKind) override {
        calls << QStringLiteral("save ") + QFileInfo(fileName).fileName();
        // Rows are joined by newlines with no trailing one, so the rows "eight" and "added" give
        // eight\nadded.
        WriteWholeFile(fileName, rows.join(u'\n').toUtf8());
    }
    void LoadFromTextFile(const QString& fileName, QChar, QChar, int) override {
        calls << QStringLiteral("load ") + QFileInfo(fileName).fileName();
        // Rows are cleared before reading, so a failed load keeps only what was read this time.
        rows.clear();
        const QString text = QString::fromUtf8(ReadRegularFile(fileName)); // as the real grid
        // An empty file gives no rows rather than one empty row.
        if (text.isEmpty())
            return;
        for (const QString& line : text.split(u'\n')) {
            if (line.startsWith(QLatin1String("BAD")))
                throw EConvertError(QStringLiteral("'BAD' is not a valid floating point value"));
            rows << line;
        }
    }
};

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as the marker <missing>, so a failed comparison shows a
    // readable value.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
void WriteAll(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}
} // namespace

class TestCurrentTable : public QObject {
    Q_OBJECT
    QTemporaryDir fDir;

private Q_SLOTS:
    void init() {
        // Each test puts the data folder under the temporary folder and removes it first, so every
        // test starts with no data folder and no fault hook.
        DataFolder = fDir.path() + QStringLiteral("/Documents/quendrix/Sortelle/Options");
        QDir(fDir.path() + QStringLiteral("/Documents")).removeRecursively();
        SetWriteFaultHook({});
    }

    void tableFileNames() {
        // The id goes into the name as it is, so -1 keeps its minus sign.
        QCOMPARE(TCurrentTable::TableFileName(7), DataFolder + QStringLiteral("/table7.txt"));
        QCOMPARE(TCurrentTable::TableFileName(-1), DataFolder + QStringLiteral("/table-1.txt"));
    }

    void sameIdDoesNothingEvenWhenChanged() {
        TFakeGrid grid;
        TCurrentTable table(grid);
        table.SetID(5);
        grid.rows << QStringLiteral("row");
        table.SetIsChanged(true);
        grid.calls.clear();
        // Setting the same id as now does nothing: no save, clear or load, even with changes
        // pending.
        table.SetID(5);
        QVERIFY(grid.calls.isEmpty());
        QVERIFY(table.IsChanged());
        QCOMPARE(grid.rows, QStringList{QStringLiteral("row")});
        // The flag is cleared so the destructor has nothing to write.
        table.SetIsChanged(false);
    }

    void switchSavesOnlyWhenChanged() {
        WriteAll(TCurrentTable::TableFileName(8), "eight");
        TFakeGrid grid;
        TCurrentTable table(grid);
        table.SetID(5); // no file: empty grid, no load
        QCOMPARE(grid.calls, QStringList{QStringLiteral("clear")});
        // Table 8 has a file, so it is loaded. Table 5 was unchanged, so no table5.txt is written.
        table.SetID(8);
        QCOMPARE(grid.rows, QStringList{QStringLiteral("eight")});
        QVERIFY(!QFile::exists(TCurrentTable::TableFileName(5)));

        grid.rows << QStringLiteral("added");
        table.SetIsChanged(true);
        grid.calls.clear();
        table.SetID(5);
        // A changed table is saved before the grid is cleared. No load follows because table5.txt
        // does not exist.
        QCOMPARE(grid.calls,
                 (QStringList{QStringLiteral("save table8.txt"), QStringLiteral("clear")}));
        QCOMPARE(ReadAll(TCurrentTable::TableFileName(8)), QByteArray("eight\nadded"));
        // After the switch the changed flag starts over for the new table.
        QVERIFY(!table.IsChanged());
        QCOMPARE(table.ID(), 5);
    }

    void firstRunCreatesTheDataFolder() {
        // init removed the data folder, so the save must create the folders on its way.
        QVERIFY(!QDir(DataFolder).exists());
        TFakeGrid grid;
        TCurrentTable table(grid);
        table.SetID(1);
        grid.rows << QStringLiteral("imported");
        table.SetIsChanged(true);
        table.SetID(2);
        QCOMPARE(ReadAll(TCurrentTable::TableFileName(1)), QByteArray("imported"));
    }

    void failedWriteAbandonsTheSwitch() {
        TFakeGrid grid;
        TCurrentTable table(grid);
        table.SetID(3);
        grid.rows << QStringLiteral("precious");
        table.SetIsChanged(true);
        // From here on, every write fails with this message.
        SetWriteFaultHook(
            [](const QString&, qint64) { return QStringLiteral("No space left on device"); });
        // The failure keeps the old id, the changed flag and the rows, so nothing is lost and the
        // switch can be tried again.
        QVERIFY_THROWS_EXCEPTION(EWriteError, table.SetID(4));
        QCOMPARE(table.ID(), 3);
        QVERIFY(table.IsChanged());
        QCOMPARE(grid.rows, QStringList{QStringLiteral("precious")});
        // Deleting another table first saves the changed one, so it fails the same way and id 3
        // stays.
        QVERIFY_THROWS_EXCEPTION(EWriteError, table.DeleteTable(9));
        QCOMPARE(table.ID(), 3);
        SetWriteFaultHook({});
        // With writes working again, the same switch succeeds and the precious row reaches
        // table3.txt.
        table.SetID(4);
        QCOMPARE(ReadAll(TCurrentTable::TableFileName(3)), QByteArray("precious"));
    }

    void deletingAnotherCollectionUnloadsTheShownOne() {
        WriteAll(TCurrentTable::TableFileName(2), "two");
        WriteAll(TCurrentTable::TableFileName(6), "six");
        TFakeGrid grid;
        TCurrentTable table(grid);
        table.SetID(2);
        grid.rows << QStringLiteral("more");
        table.SetIsChanged(true);
        // Deleting a table other than the shown one saves the shown changes, removes table6.txt
        // and leaves no table loaded: id -1 and an empty grid.
        table.DeleteTable(6);
        QCOMPARE(table.ID(), -1);
        QVERIFY(grid.rows.isEmpty());
        QVERIFY(!QFile::exists(TCurrentTable::TableFileName(6)));
        QCOMPARE(ReadAll(TCurrentTable::TableFileName(2)), QByteArray("two\nmore"));
    }

    void changedWithoutCollectionWritesTableMinusOne() {
        TFakeGrid grid;
        TCurrentTable table(grid);
        table.SetIsChanged(true); // "Delete Selected Rows" on the empty grid
        // A new table starts at id -1, so this switch writes table-1.txt.
        table.SetID(4);
        QVERIFY(QFile::exists(TCurrentTable::TableFileName(-1)));
        // Deleting the current table sets the id back to -1, as the next switch shows.
        table.DeleteTable(4);
        grid.calls.clear();
        table.SetID(-1);
        QVERIFY(grid.calls.isEmpty()); // already -1
    }

    void destructorSavesOnlyWhenChanged() {
        {
            TFakeGrid grid;
            TCurrentTable table(grid);
            // Without the changed flag the destructor writes nothing, whatever the rows hold.
            table.SetID(1);
            grid.rows << QStringLiteral("unchanged rows");
        }
        QVERIFY(!QFile::exists(TCurrentTable::TableFileName(1)));
        {
            TFakeGrid grid;
            TCurrentTable table(grid);
            table.SetID(1);
            grid.rows << QStringLiteral("changed");
            table.SetIsChanged(true);
        }
        QCOMPARE(ReadAll(TCurrentTable::TableFileName(1)), QByteArray("changed"));
    }

    void partlyReadTableIsKeptBeforeAnyWrite() {
        const QString file = TCurrentTable::TableFileName(7);
        WriteAll(file, "one\ntwo\nBAD\nfour");
        TFakeGrid grid;
        TCurrentTable table(grid);
        // The load stops at BAD. Rows one and two stay, the id is taken, and the table stays
        // unchanged.
        table.SetID(7);
        QCOMPARE(grid.rows, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
        QCOMPARE(table.ID(), 7);
        QVERIFY(!table.IsChanged());
        QVERIFY(table.LastLoadIncomplete());
        // Before anything is written, the whole file is copied next to it with .bak appended.
        QCOMPARE(table.LastBackupPath(), file + QStringLiteral(".bak"));
        QCOMPARE(ReadAll(file + QStringLiteral(".bak")), QByteArray("one\ntwo\nBAD\nfour"));

        table.SetIsChanged(true);
        // Saving writes only the two rows that were read, while the .bak keeps the full original.
        table.SetID(-1);
        QCOMPARE(ReadAll(file), QByteArray("one\ntwo"));
        QCOMPARE(ReadAll(file + QStringLiteral(".bak")), QByteArray("one\ntwo\nBAD\nfour"));

        WriteAll(file, "fine");
        // A clean load resets both the incomplete flag and the backup path.
        table.SetID(7);
        QVERIFY(!table.LastLoadIncomplete());
        QVERIFY(table.LastBackupPath().isEmpty());
    }

    void backupNeverReplacesAnEarlierOne() {
        const QString file = TCurrentTable::TableFileName(9);
        WriteAll(file, "a\nBAD");
        // Something is in the way of the first name: the copy takes the next.
        QDir().mkpath(file + QStringLiteral(".bak"));
        TFakeGrid grid;
        TCurrentTable table(grid);
        table.SetID(9);
        QVERIFY(table.LastLoadIncomplete());
        // The next name is .2.bak, with the number placed before the .bak suffix.
        QCOMPARE(table.LastBackupPath(), file + QStringLiteral(".2.bak"));
        QCOMPARE(ReadAll(file + QStringLiteral(".2.bak")), QByteArray("a\nBAD"));
        QVERIFY(QFileInfo(file + QStringLiteral(".bak")).isDir());

        // The shorter table is written; later it stops loading again: its copy
        // is a new one, and the copy of the first, longer file stays.
        grid.rows << QStringLiteral("BAD again");
        table.SetIsChanged(true);
        table.SetID(1);
        table.SetID(9);
        // The new copy takes .3.bak because .2.bak already holds the earlier file.
        QCOMPARE(table.LastBackupPath(), file + QStringLiteral(".3.bak"));
        QCOMPARE(ReadAll(file + QStringLiteral(".3.bak")), QByteArray("a\nBAD again"));
        QCOMPARE(ReadAll(file + QStringLiteral(".2.bak")), QByteArray("a\nBAD"));
    }

    // A table file that is no file (here a folder) is never read, copied or
    // written over; the switch away from a changed table is refused, naming it.
    void tableThatIsNoFileIsLeftAlone() {
        const QString file = TCurrentTable::TableFileName(4);
        QVERIFY(QDir().mkpath(file));
        TFakeGrid grid;
        TCurrentTable table(grid);
        table.SetID(4);
        // The folder counts as an incomplete load, but nothing is copied, so the backup path stays
        // empty.
        QVERIFY(table.LastLoadIncomplete());
        QVERIFY(table.LastBackupPath().isEmpty());
        QVERIFY2(table.LastReadError().contains(QStringLiteral("table4.txt\": it is a folder")),
                 qPrintable(table.LastReadError()));
        grid.rows << QStringLiteral("new row");
        table.SetIsChanged(true);
        try {
            // Switching away from the changed table would write over the folder, so SetID throws
            // EOSError naming it.
            table.SetID(1);
            QFAIL("the switch wrote over the folder");
        } catch (const EOSError& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("table4.txt\": it is a folder")),
                     qPrintable(e.Message()));
        }
        // The switch is refused: id 4 stays, the folder is untouched and no .bak was made.
        QCOMPARE(table.ID(), 4);
        QVERIFY(QFileInfo(file).isDir());
        QVERIFY(!QFileInfo::exists(file + QStringLiteral(".bak")));
        table.SetIsChanged(false); // nothing more to try at its end
    }
};

SORTELLE_TEST_MAIN(TestCurrentTable)
#include "tst_currenttable.moc"

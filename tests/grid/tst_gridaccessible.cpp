// The grid as a screen reader reads it, through Qt's accessibility
// interfaces (what the AT-SPI bridge asks): the columns shown in the order
// shown, the cells' texts (the type in words, "40 %"), the missing file in the
// row's description, the rows the filter shows, and the cell's action that
// opens the entry.

#include "common/TestMain.h"

#include "GridTestUtil.h"
#include "model/uProjectClasses.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uItemGridRoles.h"

#include <QAccessible>
#include <QHeaderView>
#include <QSignalSpy>

using namespace grid_test;

namespace {

QAccessibleTableInterface* Table(TItemGrid& grid) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&grid);
    return iface ? iface->tableInterface() : nullptr;
}

QStringList ColumnNames(QAccessibleTableInterface* table) {
    QStringList names;
    for (int c = 0; c < table->columnCount(); ++c)
        names << table->columnDescription(c);
    return names;
}

// The cell's text in the column of that caption.
QString CellText(QAccessibleTableInterface* table, int row, const QString& caption,
                 QAccessible::Text what = QAccessible::Name) {
    const int column = int(ColumnNames(table).indexOf(caption));
    QAccessibleInterface* cell = table->cellAt(row, column);
    return cell ? cell->text(what) : QStringLiteral("<no cell>");
}

int AddEntry(TItemGrid& grid, const QString& path, int type, const QString& progress = {}) {
    const int row = AddNamed(grid, path, QFileInfo(path).completeBaseName());
    grid.SetCells(colTypeIndex, row, QString::number(type));
    if (!progress.isEmpty())
        grid.SetCells(colProgressIndex, row, progress);
    return row;
}

const QStringList DefaultShown = {QStringLiteral("Progress"), QStringLiteral("Name"),
                                  QStringLiteral("Type"),     QStringLiteral("Extension"),
                                  QStringLiteral("Added"),    QStringLiteral("Duration"),
                                  QStringLiteral("Size")};

} // namespace

class TestGridAccessible : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        SetRegionalSettings(TRegionalSettings::FromLocale(QLocale(QStringLiteral("en_US"))));
    }

    void typeCellReadsTheTypeInWords_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("word");
        QTest::newRow("audio") << int(iiAudio) << QStringLiteral("Audio");
        QTest::newRow("video") << int(iiVideo) << QStringLiteral("Video");
        QTest::newRow("picture") << int(iiImage) << QStringLiteral("Picture");
        QTest::newRow("document") << int(iiDocument) << QStringLiteral("Document");
        QTest::newRow("archive") << int(iiArchive) << QStringLiteral("Archive");
        QTest::newRow("program") << int(iiExecutable) << QStringLiteral("Program");
        QTest::newRow("no list matched") << int(iiUnknown) << QStringLiteral("Other");
        // A type code no list gives (a hand-edited table file).
        QTest::newRow("tree icon code") << int(iiCategory) << QStringLiteral("Other");
    }
    void typeCellReadsTheTypeInWords() {
        QFETCH(int, type);
        QFETCH(QString, word);
        TItemGrid grid;
        AddEntry(grid, QStringLiteral("/m/a.x"), type);
        QCOMPARE(CellText(Table(grid), 0, QStringLiteral("Type")), word);
        // The image's tooltip says the same.
        QCOMPARE(grid.model()->index(0, colTypeIndex).data(Qt::ToolTipRole).toString(), word);
        // The cell still shows no text beside its image.
        QVERIFY(grid.model()->index(0, colTypeIndex).data(Qt::DisplayRole).isNull());
    }

    void progressReadsAsPercent_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("read");
        QTest::newRow("40") << QStringLiteral("40") << QStringLiteral("40 %");
        QTest::newRow("rounded") << QStringLiteral("39.6") << QStringLiteral("40 %");
        QTest::newRow("none") << QString() << QStringLiteral("0 %");
        QTest::newRow("finished") << QStringLiteral("100") << QStringLiteral("100 %");
    }
    void progressReadsAsPercent() {
        QFETCH(QString, value);
        QFETCH(QString, read);
        TItemGrid grid;
        AddEntry(grid, QStringLiteral("/m/a.mp3"), iiAudio, value);
        QCOMPARE(CellText(Table(grid), 0, QStringLiteral("Progress")), read);
    }

    // Only the columns shown, in the order shown, however they were hidden,
    // shown or moved; the cells follow.
    void columnsAreTheShownOnesInTheirOrder() {
        TItemGrid grid;
        AddEntry(grid, QStringLiteral("/m/song.mp3"), iiAudio, QStringLiteral("40"));
        QAccessibleTableInterface* table = Table(grid);
        QVERIFY(table);
        QCOMPARE(ColumnNames(table), DefaultShown);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&grid);
        // A header row, then the rows: as many children as cells shown.
        QCOMPARE(iface->childCount(), 2 * int(DefaultShown.size()));
        QCOMPARE(iface->child(0)->role(), QAccessible::ColumnHeader);
        QCOMPARE(iface->child(0)->text(QAccessible::Name), QStringLiteral("Progress"));
        QCOMPARE(iface->child(int(DefaultShown.size()) + 1)->text(QAccessible::Name),
                 QStringLiteral("song"));
        QCOMPARE(iface->indexOfChild(iface->child(int(DefaultShown.size()) + 2)),
                 int(DefaultShown.size()) + 2);

        QHeaderView* header = grid.horizontalHeader();
        grid.Column(colPathIndex)->SetVisible(true);
        header->moveSection(header->visualIndex(colSizeIndex), 0);
        grid.Column(colAddedIndex)->SetVisible(false);
        const QStringList now = {QStringLiteral("Size"),    QStringLiteral("Progress"),
                                 QStringLiteral("Path"),    QStringLiteral("Name"),
                                 QStringLiteral("Type"),    QStringLiteral("Extension"),
                                 QStringLiteral("Duration")};
        QCOMPARE(ColumnNames(table), now);
        QCOMPARE(CellText(table, 0, QStringLiteral("Path")), QStringLiteral("/m/song.mp3"));
        QCOMPARE(table->cellAt(0, 2)->tableCellInterface()->columnIndex(), 2);
        const QList<QAccessibleInterface*> headers =
            table->cellAt(0, 0)->tableCellInterface()->columnHeaderCells();
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers.first()->text(QAccessible::Name), QStringLiteral("Size"));
        QVERIFY(!table->cellAt(0, int(now.size())));
    }

    // The rows read are the rows shown: a filter leaves out the others.
    void rowsAreTheShownOnes() {
        TItemGrid grid;
        AddEntry(grid, QStringLiteral("/m/jazz.mp3"), iiAudio);
        AddEntry(grid, QStringLiteral("/m/rock.mp3"), iiAudio);
        AddEntry(grid, QStringLiteral("/m/jazz2.mp3"), iiAudio);
        QAccessibleTableInterface* table = Table(grid);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(CellText(table, 1, QStringLiteral("Name")), QStringLiteral("rock"));
        grid.SetFilterText(QStringLiteral("jazz"));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(CellText(table, 1, QStringLiteral("Name")), QStringLiteral("jazz2"));
        grid.SetRowSelected(2, true);
        QCOMPARE(table->selectedRows(), QList<int>{1});
        QVERIFY(table->cellAt(1, 0)->state().selected);
    }

    // A row whose file is missing or does not answer says so in the
    // description of its cells; the others have none.
    void missingFileIsInTheDescription() {
        TItemGrid grid;
        AddEntry(grid, QStringLiteral("/m/here.mp3"), iiAudio);
        AddEntry(grid, QStringLiteral("/m/gone.mp3"), iiAudio);
        AddEntry(grid, QStringLiteral("/net/far.mp3"), iiAudio);
        grid.MarkFiles([](TRowStore& rows) {
            rows.Row(0).FileState = quint8(TFileState::Present);
            rows.Row(1).FileState = quint8(TFileState::Missing);
            rows.Row(2).FileState = quint8(TFileState::Unreachable);
        });
        QAccessibleTableInterface* table = Table(grid);
        QCOMPARE(CellText(table, 0, QStringLiteral("Name"), QAccessible::Description), QString());
        QCOMPARE(CellText(table, 1, QStringLiteral("Name"), QAccessible::Description),
                 QStringLiteral("File not found: /m/gone.mp3"));
        QCOMPARE(CellText(table, 1, QStringLiteral("Type"), QAccessible::Description),
                 QStringLiteral("File not found: /m/gone.mp3"));
        QCOMPARE(CellText(table, 2, QStringLiteral("Size"), QAccessible::Description),
                 QStringLiteral("File not reachable, its drive does not answer: /net/far.mp3"));
        // The Type cell's tooltip keeps the mark's reason, the type is in its name.
        QCOMPARE(grid.model()->index(1, colTypeIndex).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("File not found: /m/gone.mp3"));
        QCOMPARE(CellText(table, 1, QStringLiteral("Type")), QStringLiteral("Audio"));
    }

    // The cell's first action opens the entry as Enter does: the row selected,
    // then the grid's double-click, once the screen reader's call returned.
    void defaultActionOpensTheRow() {
        TItemGrid grid;
        AddEntry(grid, QStringLiteral("/m/a.mp3"), iiAudio);
        AddEntry(grid, QStringLiteral("/m/b.mp3"), iiAudio);
        QSignalSpy opened(&grid, &TItemGrid::DblClick);
        QAccessibleInterface* cell = Table(grid)->cellAt(1, 2);
        QAccessibleActionInterface* action = cell->actionInterface();
        QVERIFY(action);
        QCOMPARE(action->actionNames().value(0), QAccessibleActionInterface::pressAction());
        QCOMPARE(action->localizedActionName(QAccessibleActionInterface::pressAction()),
                 QStringLiteral("Open"));
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened.size(), 0);
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(grid.SelectedRow(), 1);
        QVERIFY(grid.RowSelected(1));
        QVERIFY(!grid.RowSelected(0));

        // A header's action sorts by its column.
        const int nameColumn = int(ColumnNames(Table(grid)).indexOf(u"Name"));
        QAccessibleInterface* header =
            Table(grid)->cellAt(0, nameColumn)->tableCellInterface()->columnHeaderCells().value(0);
        QVERIFY(header);
        header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(grid.SortedColumn(), colNameIndex);
    }
};

SORTELLE_TEST_MAIN(TestGridAccessible)
#include "tst_gridaccessible.moc"

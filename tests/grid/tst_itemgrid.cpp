// The item grid: its columns, cell kinds, addressing by name, search, sorting
// by header click, row deletion, update nesting and the user's gestures.

#include "common/TestMain.h"

#include "GridTestUtil.h"
#include "platform/Errors.h"
#include "ui/grid/uItemGridRoles.h"

#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace grid_test;

namespace {

// Returns the name of the first class in this list that the column casts to, so a class checked
// earlier wins over one checked later if one derives from another; a column that matches none
// gives "?".
QString KindOf(TGridColumn* c) {
    if (dynamic_cast<TProgressColumn*>(c))
        return QStringLiteral("TProgressColumn");
    if (dynamic_cast<TNumberColumn*>(c))
        return QStringLiteral("TNumberColumn");
    if (dynamic_cast<TImageColumn*>(c))
        return QStringLiteral("TImageColumn");
    if (dynamic_cast<TDateColumn*>(c))
        return QStringLiteral("TDateColumn");
    if (dynamic_cast<TTextColumn*>(c))
        return QStringLiteral("TTextColumn");
    return QStringLiteral("?");
}

// Walks every row from the top and returns the selected ones in ascending order. An empty grid
// gives an empty list.
QList<int> SelectedRows(const TItemGrid& grid) {
    QList<int> out;
    for (int i = 0; i < grid.RowCount(); ++i)
        if (grid.RowSelected(i))
            out << i;
    return out;
}

// Reads one column's text top to bottom through Cells, so the sort tests can compare the whole
// visible order in one comparison.
QStringList Column(const TItemGrid& grid, int col) {
    QStringList out;
    for (int i = 0; i < grid.RowCount(); ++i)
        out << grid.Cells(col, i);
    return out;
}

// A grid with rows named r0 .. r(n-1), shown on screen for the gesture tests.
void FillNamed(TItemGrid& grid, int n) {
    // For n = 3 this appends rows with paths /p/r0, /p/r1 and /p/r2 and the names r0, r1 and r2.
    for (int i = 0; i < n; ++i)
        AddNamed(grid, QStringLiteral("/p/r%1").arg(i), QStringLiteral("r%1").arg(i));
}

// Takes the centre of the row's Name cell. The gesture tests hand this point to the viewport, so a
// click there lands on that row and not on a header or an edge.
QPoint RowPoint(const TItemGrid& grid, int row) {
    return grid.CellRect(colNameIndex, row).center();
}

} // namespace

// Each private slot is one QtTest case. Each case builds its own TItemGrid, so no grid state
// carries over from one case to the next.
class TestItemGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        // Runs before every test and resets the regional settings to en_US. The expected texts
        // below depend on this: dates such as "4/27/2014", "." as the decimal point and times with
        // AM/PM.
        SetRegionalSettings(TRegionalSettings::FromLocale(QLocale(QStringLiteral("en_US"))));
    }

    // -------------------------------------------------------------- columns

    void columns_data() {
        // One row per column, in index order. Position is the display order and is separate from
        // the index: Progress has index 4 but position 0, so it is shown first, while Path and
        // Video Position start hidden.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("sortType");
        QTest::newRow("path") << 0 << "colPath"
                              << "TTextColumn"
                              << "Path" << 1 << false << 80 << int(stAlphabetic);
        QTest::newRow("position") << 1 << "colCurrentPosition"
                                  << "TNumberColumn"
                                  << "Video Position" << 2 << false << 80 << int(stNumeric);
        QTest::newRow("name") << 2 << "colName"
                              << "TTextColumn"
                              << "Name" << 3 << true << 120 << int(stAlphabetic);
        QTest::newRow("type") << 3 << "colType"
                              << "TImageColumn"
                              << "Type" << 4 << true << 30 << int(stNumeric);
        QTest::newRow("progress") << 4 << "colProgress"
                                  << "TProgressColumn"
                                  << "Progress" << 0 << true << 80 << int(stNumeric);
        QTest::newRow("extension") << 5 << "colExtension"
                                   << "TTextColumn"
                                   << "Extension" << 5 << true << 35 << int(stAlphabetic);
        QTest::newRow("added") << 6 << "colAdded"
                               << "TDateColumn"
                               << "Added" << 6 << true << 80 << int(stDate);
        QTest::newRow("duration") << 7 << "colDuration"
                                  << "TTextColumn"
                                  << "Duration" << 7 << true << 60 << int(stAlphabetic);
        QTest::newRow("size") << 8 << "colSize"
                              << "TTextColumn"
                              << "Size" << 8 << true << 40 << int(stAlphabetic);
    }
    // Checks one column of a fresh grid against its data row. The header caption must match the
    // column's caption. Looking a column up by its upper-cased name must return the same object,
    // so name lookup ignores case. Only the Type column may have a fixed width; every other column
    // can be resized.
    void columns() {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(int, position);
        QFETCH(bool, visible);
        QFETCH(int, width);
        QFETCH(int, sortType);
        TItemGrid grid;
        auto* c = dynamic_cast<TItemGridColumn*>(grid.Column(index));
        QVERIFY(c);
        QCOMPARE(c->Index(), index);
        QCOMPARE(c->Name(), name);
        QCOMPARE(KindOf(c), kind);
        QCOMPARE(c->Caption(), caption);
        QCOMPARE(grid.model()->headerData(index, Qt::Horizontal).toString(), caption);
        QCOMPARE(c->Position(), position);
        QCOMPARE(c->Visible(), visible);
        QCOMPARE(c->Width(), width);
        QCOMPARE(int(c->SortType()), sortType);
        QCOMPARE(c->Sorted(), false);
        QCOMPARE(grid.ColumnByName(name.toUpper()), c);
        QCOMPARE(grid.horizontalHeader()->sectionResizeMode(index),
                 index == colTypeIndex ? QHeaderView::Fixed : QHeaderView::Interactive);
    }

    void columnAttributes() {
        TItemGrid grid;
        // Size is the only column checked for a header tooltip; Name has none, so its tooltip is a
        // null variant.
        QCOMPARE(grid.model()->headerData(colSizeIndex, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QStringLiteral("Size in MB"));
        QVERIFY(grid.model()->headerData(colNameIndex, Qt::Horizontal, Qt::ToolTipRole).isNull());
        QCOMPARE(grid.Column(colProgressIndex)->SlideCaptionLocation(), clTop);
        QCOMPARE(grid.Column(colTypeIndex)->Alignment(), taCenter);
        QCOMPARE(grid.Column(colTypeIndex)->StyleClass(), QString());
        QVERIFY(grid.ColumnByName(QStringLiteral("colNothing")) == nullptr);
        // Valid indexes run from 0 to 8. Column(9) returns null and does not throw, and neither
        // does an unknown name.
        QVERIFY(grid.Column(9) == nullptr);

        // The pass-through attributes keep what they are given.
        grid.Column(colProgressIndex)->SetSlideCaptionLocation(clLeft);
        grid.Column(colTypeIndex)->SetStyleClass(QStringLiteral("Flat"));
        grid.Column(colTypeIndex)->SetAlignment(taRightJustify);
        QCOMPARE(grid.Column(colProgressIndex)->SlideCaptionLocation(), clLeft);
        QCOMPARE(grid.Column(colTypeIndex)->StyleClass(), QStringLiteral("Flat"));
        QCOMPARE(grid.Column(colTypeIndex)->Alignment(), taRightJustify);

        // Widths: 8 pixels at least, also for hidden columns, which keep their width.
        grid.Column(colNameIndex)->SetWidth(0);
        // A width of 0 is raised to the minimum of 8.
        QCOMPARE(grid.Column(colNameIndex)->Width(), 8);
        grid.Column(colPathIndex)->SetWidth(200);
        QCOMPARE(grid.Column(colPathIndex)->Width(), 200);
        // Path starts hidden, and the width of 200 set while it is hidden must still be used once
        // it is shown.
        QCOMPARE(grid.Column(colPathIndex)->Visible(), false);
        grid.Column(colPathIndex)->SetVisible(true);
        QCOMPARE(grid.horizontalHeader()->sectionSize(colPathIndex), 200);

        // Display position: moving Progress shifts the others, never the index order.
        grid.Column(colProgressIndex)->SetPosition(3);
        // Worked example: the starting positions are Progress 0, Path 1, Video Position 2, Name 3
        // and Type 4. Moving Progress to 3 moves Path, Video Position and Name down one place each
        // (to 0, 1 and 2), and Type stays at 4.
        QCOMPARE(grid.Column(colProgressIndex)->Position(), 3);
        QCOMPARE(grid.Column(colPathIndex)->Position(), 0);
        QCOMPARE(grid.Column(colNameIndex)->Position(), 2);
        QCOMPARE(grid.Column(colTypeIndex)->Position(), 4);
        QCOMPARE(grid.Column(colProgressIndex)->Index(), colProgressIndex);

        // The sorted mark is on one column at most.
        grid.Column(colNameIndex)->SetSorted(true);
        // Marking Size as sorted must clear the mark on Name.
        grid.Column(colSizeIndex)->SetSorted(true);
        QCOMPARE(grid.Column(colNameIndex)->Sorted(), false);
        QCOMPARE(grid.Column(colSizeIndex)->Sorted(), true);
        grid.Column(colSizeIndex)->SetSorted(false);
        // With no column marked, SortedColumn reports -1.
        QCOMPARE(grid.SortedColumn(), -1);
    }

    // ----------------------------------------------------------- cell kinds

    void newRowValues() {
        TItemGrid grid;
        // AddRow returns the index of the last row after the append. On an empty grid AddRow(1)
        // gives 0, AddRow(3) then adds rows 1 to 3 and gives 3, and AddRow(0) adds nothing and
        // still gives 3.
        QCOMPARE(grid.AddRow(1), 0);
        QCOMPARE(grid.AddRow(3), 3);
        QCOMPARE(grid.RowCount(), 4);
        QCOMPARE(grid.AddRow(0), 3);
        // Default texts of a new row, by column index. The numeric columns (Video Position, Type
        // and Progress) show "0". Added shows the date for the value 0.0, which the next line
        // checks. The text columns are empty.
        const QStringList expected = {"", "0", "", "0", "0", "", "12/30/1899", "", ""};
        QCOMPARE(RowTexts(grid, 3), expected);
        QCOMPARE(grid.Cell(colAddedIndex, 3).AsDateTime(), 0.0);
        QCOMPARE(grid.Cell(colTypeIndex, 3).AsInteger(), 0);
        QCOMPARE(grid.RowSelected(3), false);
    }

    void cellTextForms_data() {
        // Every case runs once under en_US and once under de_DE. Under de_DE the decimal separator
        // is "," and the date form is dd.mm.yyyy.
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("assigned");
        QTest::addColumn<QString>("shown");   // AsString afterwards; null when the assignment fails
        QTest::addColumn<QString>("message"); // the error's text
        const QString fp = QStringLiteral("'%1' is not a valid floating point value");
        const QString in = QStringLiteral("'%1' is not a valid integer value");
        for (const char* loc : {"en_US", "de_DE"}) {
            const bool de = QByteArray(loc) == "de_DE";
            const QString point = de ? "," : ".";
            // The text assigned is read back exactly. A null "shown" below means the assignment
            // must throw, and only the message is then compared.
            QTest::addRow("%s %s", loc, "float 83.25")
                << QByteArray(loc) << int(colCurrentPositionIndex) << "83" + point + "25"
                << "83" + point + "25" << QString();
            // Trailing zeros are dropped, so 45.500 reads back as 45.5.
            QTest::addRow("%s %s", loc, "float trailing zeros")
                << QByteArray(loc) << int(colProgressIndex) << "45" + point + "500"
                << "45" + point + "5" << QString();
            // The other locale's decimal separator is rejected, for example "1.5" under de_DE.
            QTest::addRow("%s %s", loc, "float other separator")
                << QByteArray(loc) << int(colProgressIndex) << QString(de ? "1.5" : "1,5")
                << QString() << fp.arg(de ? "1.5" : "1,5");
            // An empty text is not a valid float. The integer column below takes an empty text as
            // 0, so the two numeric kinds differ here.
            QTest::addRow("%s %s", loc, "float empty")
                << QByteArray(loc) << int(colProgressIndex) << "" << QString() << fp.arg("");
            QTest::addRow("%s %s", loc, "float word") << QByteArray(loc) << int(colProgressIndex)
                                                      << "half" << QString() << fp.arg("half");
            // Exponent notation is accepted and shown in the same form, as 5E-5.
            QTest::addRow("%s %s", loc, "float exponent")
                << QByteArray(loc) << int(colProgressIndex) << "5E-5"
                << "5E-5" << QString();
            QTest::addRow("%s %s", loc, "integer") << QByteArray(loc) << int(colTypeIndex) << "10"
                                                   << "10" << QString();
            QTest::addRow("%s %s", loc, "integer empty")
                << QByteArray(loc) << int(colTypeIndex) << ""
                << "0" << QString();
            // An integer cell rejects a decimal fraction.
            QTest::addRow("%s %s", loc, "integer decimal")
                << QByteArray(loc) << int(colTypeIndex) << "9" + point + "5" << QString()
                << in.arg("9" + point + "5");
            // 2147483648 is one more than the largest 32-bit signed integer, so it must fail
            // rather than wrap around.
            QTest::addRow("%s %s", loc, "integer too big")
                << QByteArray(loc) << int(colTypeIndex) << "2147483648" << QString()
                << in.arg("2147483648");
            QTest::addRow("%s %s", loc, "date")
                << QByteArray(loc) << int(colAddedIndex) << QString(de ? "27.04.2014" : "4/27/2014")
                << QString(de ? "27.04.2014" : "4/27/2014") << QString();
            // A text the settings cannot read stays that text, never 30 December 1899.
            QTest::addRow("%s %s", loc, "date other form")
                << QByteArray(loc) << int(colAddedIndex) << QString(de ? "4/27/2014" : "27.04.2014")
                << QString(de ? "4/27/2014" : "27.04.2014") << QString();
            QTest::addRow("%s %s", loc, "date empty") << QByteArray(loc) << int(colAddedIndex) << ""
                                                      << "" << QString();
            // Single-digit fields, with or without a leading zero, are kept as they were typed.
            QTest::addRow("%s %s", loc, "date with a leading zero")
                << QByteArray(loc) << int(colAddedIndex) << QString(de ? "7.04.2014" : "04/27/2014")
                << QString(de ? "7.04.2014" : "04/27/2014") << QString();
            QTest::addRow("%s %s", loc, "date with time")
                << QByteArray(loc) << int(colAddedIndex)
                << QString(de ? "27.04.2014 13:05:07" : "4/27/2014 1:05:07 PM")
                << QString(de ? "27.04.2014 13:05:07" : "4/27/2014 1:05:07 PM") << QString();
            // Size is a text column, so its text is stored as it is, whatever the locale.
            QTest::addRow("%s %s", loc, "text")
                << QByteArray(loc) << int(colSizeIndex) << "10" + point + "5"
                << "10" + point + "5" << QString();
        }
    }
    void cellTextForms() {
        QFETCH(QByteArray, locale);
        QFETCH(int, col);
        QFETCH(QString, assigned);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        // The row's locale is applied through TLocaleScope before the grid is built, so the cell
        // conversions use it.
        TLocaleScope scope(locale.constData());
        TItemGrid grid;
        grid.AddRow(1);
        QString error;
        // Any EConvertError is caught and its message kept. An empty error string then means that
        // no exception was thrown.
        try {
            grid.Cell(col, 0).SetAsString(assigned);
        } catch (const EConvertError& e) {
            error = e.Message();
        }
        QCOMPARE(error, message);
        if (!shown.isNull())
            QCOMPARE(grid.Cells(col, 0), shown);
    }

    void typedAccess() {
        TItemGrid grid;
        grid.AddRow(1);
        grid.Cell(colProgressIndex, 0).SetAsInteger(7);
        // An integer stored in a float column reads back as the same float.
        QCOMPARE(grid.Cell(colProgressIndex, 0).AsFloat(), 7.0);
        grid.Cell(colCurrentPositionIndex, 0).SetAsFloat(0.00005);
        // A very small float is written in exponent form when read as text.
        QCOMPARE(grid.Cells(colCurrentPositionIndex, 0), QStringLiteral("5E-5"));
        grid.Cell(colAddedIndex, 0).SetAsDateTime(41756.5);
        // The serial value 41756.5 must show as a date with time, using the en_US form set in
        // init.
        QCOMPARE(grid.Cells(colAddedIndex, 0), QStringLiteral("4/27/2014 12:00:00 PM"));
        grid.Cell(colTypeIndex, 0).SetAsInteger(16);
        QCOMPARE(grid.Cell(colTypeIndex, 0).AsInteger(), 16);
        grid.SetCells(colSizeIndex, 0, QStringLiteral("12"));
        // A text column can still be read as an integer when its text holds one.
        QCOMPARE(grid.Cell(colSizeIndex, 0).AsInteger(), 12);
        // The Name cell is still empty, and an empty text is not a float, so this must throw.
        QVERIFY_THROWS_EXCEPTION(EConvertError, grid.Cell(colNameIndex, 0).AsFloat());
    }

    // Text access is lenient: Cells returns an empty string and SetCells does nothing for a column
    // or row that does not exist. Cell and DeleteRow instead throw EGridError for the same
    // coordinates.
    void outOfRange() {
        TItemGrid grid;
        grid.AddRow(1);
        QCOMPARE(grid.Cells(9, 0), QString());
        QCOMPARE(grid.Cells(0, 1), QString());
        QCOMPARE(grid.Cells(-1, 0), QString());
        grid.SetCells(0, 5, QStringLiteral("x")); // nothing, no error
        grid.SetCells(12, 0, QStringLiteral("x"));
        QCOMPARE(grid.RowCount(), 1);
        QVERIFY_THROWS_EXCEPTION(EGridError, grid.Cell(0, 1));
        QVERIFY_THROWS_EXCEPTION(EGridError, grid.Cell(9, 0));
        QVERIFY_THROWS_EXCEPTION(EGridError, grid.DeleteRow(1));
    }

    // --------------------------------------------------- addressing by name

    void cellByName_data() {
        // Columns and rows can be given as names, numbers, numeric text or a double. The keywords
        // First, Last and Selected ignore case. The expected errors name the grid as
        // 'TItemGrid:grdTable'.
        QTest::addColumn<QVariant>("col");
        QTest::addColumn<QVariant>("row");
        QTest::addColumn<int>("expectedCol");
        QTest::addColumn<int>("expectedRow");
        QTest::addColumn<QString>("message");
        QTest::newRow("name and Last")
            << QVariant("colName") << QVariant("Last") << 2 << 4 << QString();
        QTest::newRow("keywords ignore case")
            << QVariant("FIRST") << QVariant("lAsT") << 0 << 4 << QString();
        QTest::newRow("Selected row")
            << QVariant("colpath") << QVariant("selected") << 0 << 1 << QString();
        // With nine columns, Last is column 8; with the five rows made below, Last is row 4.
        QTest::newRow("Last column") << QVariant("Last") << QVariant(0) << 8 << 0 << QString();
        // The test expects the Selected column to be column 0. Both searches in the setup run on
        // the Path column, which has index 0.
        QTest::newRow("Selected column")
            << QVariant("Selected") << QVariant(3) << 0 << 3 << QString();
        QTest::newRow("numbers") << QVariant(6) << QVariant(2) << 6 << 2 << QString();
        QTest::newRow("numbers as text") << QVariant("6") << QVariant("2") << 6 << 2 << QString();
        QTest::newRow("double row") << QVariant("colSize") << QVariant(3.0) << 8 << 3 << QString();
        QTest::newRow("bad row") << QVariant("colName") << QVariant("Lastrow") << -1 << -1
                                 << "Invalid Rowname 'Lastrow' for 'TItemGrid:grdTable'.";
        QTest::newRow("bad column") << QVariant("colNom") << QVariant(0) << -1 << -1
                                    << "Invalid Columnname 'colNom' for 'TItemGrid:grdTable'.";
        // When both names are bad, the row is reported, so the row is checked before the column.
        QTest::newRow("bad both: row first") << QVariant("colNom") << QVariant("x") << -1 << -1
                                             << "Invalid Rowname 'x' for 'TItemGrid:grdTable'.";
        // "range" is a marker: only an EGridError is required, and its text is not compared.
        QTest::newRow("row out of range")
            << QVariant("colName") << QVariant(5) << -1 << -1 << "range";
        QTest::newRow("column out of range") << QVariant(9) << QVariant(0) << -1 << -1 << "range";
    }
    void cellByName() {
        QFETCH(QVariant, col);
        QFETCH(QVariant, row);
        QFETCH(int, expectedCol);
        QFETCH(int, expectedRow);
        QFETCH(QString, message);
        TItemGrid grid;
        grid.AddRow(5);
        grid.SetRowSelected(1, true);
        grid.FindText(colPathIndex, QString(), soExactMatch); // row 0 matches: the focused row
        // Only row 1's path is given a value, so the non-exact search for "/x" can find only that
        // row.
        grid.Cell(colPathIndex, 1).SetAsString(QStringLiteral("/x"));
        QVERIFY(grid.FindText(colPathIndex, QStringLiteral("/x"), {}));
        QCOMPARE(grid.SelectedRow(), 1);
        try {
            const TCell cell = grid.CellByName(col, row);
            // Reaching this line means no exception was thrown, which is wrong if the case expects
            // one.
            QVERIFY2(message.isEmpty(), "an error was expected");
            QCOMPARE(cell.Col(), expectedCol);
            QCOMPARE(cell.Row(), expectedRow);
        } catch (const EGridError& e) {
            QVERIFY2(!message.isEmpty(), qPrintable(e.Message()));
            if (message != QLatin1String("range"))
                QCOMPARE(e.Message(), message);
        }
    }

    // The grid is sorted by Name as a, b, and a new row is then appended. Last must mean that new
    // row (index 2), even though "0 first" would sort before "a". Appending does not re-sort the
    // rows, and the Name column stays marked as sorted.
    void lastIsTheAppendedRowAfterASort() {
        TItemGrid grid;
        AddNamed(grid, "/b", "b");
        AddNamed(grid, "/a", "a");
        grid.ClickHeader(colNameIndex);
        const int row = grid.AddRow(1);
        grid.CellByName(QStringLiteral("colName"), QStringLiteral("Last"))
            .SetAsString(QStringLiteral("0 first"));
        QCOMPARE(grid.Cells(colNameIndex, row), QStringLiteral("0 first"));
        QCOMPARE(grid.CellsByName(QStringLiteral("colName"), QStringLiteral("Last")),
                 QStringLiteral("0 first"));
        QCOMPARE(Column(grid, colNameIndex), QStringList({"a", "b", "0 first"}));
        QVERIFY(grid.Column(colNameIndex)->Sorted());
    }

    // --------------------------------------------------------------- search

    void findText_data() {
        // In the case names, "selected" is the focused row set up before the search, and -1 means
        // none. Rows are searched from the top unless soFromSelected is set, and the first match
        // wins.
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("found"); // -1: no match
        const QStringList paths = {"/b/other.mp3", "c:/A/SONG.MP3.OLD", "/a/song.mp3",
                                   "/a/song.mp3x"};
        const int ci = soCaseInsensitive;
        // Row 1's path "c:/A/SONG.MP3.OLD" contains the text when case is ignored, and row 1 comes
        // before row 2.
        QTest::newRow("containment ignoring case") << paths << -1 << "/a/song.mp3" << ci << 1;
        QTest::newRow("exact ignoring case")
            << paths << -1 << "/A/Song.MP3" << (ci | soExactMatch) << 2;
        // When case counts, row 1 no longer matches, so row 2 is the first hit.
        QTest::newRow("containment with case") << paths << -1 << "/a/song.mp3" << 0 << 2;
        QTest::newRow("exact with case") << paths << -1 << "/a/song.mp3x" << int(soExactMatch) << 3;
        QTest::newRow("exact with case, other case")
            << paths << -1 << "/A/song.mp3x" << int(soExactMatch) << -1;
        // An empty text with containment matching finds nothing in these paths.
        QTest::newRow("empty text") << paths << -1 << "" << ci << -1;
        QTest::newRow("from selected, none selected")
            << paths << -1 << "other" << (ci | soFromSelected) << 0;
        // The search starts after the focused row 1, so it passes over row 1's own match and finds
        // row 2.
        QTest::newRow("from selected skips the row itself")
            << paths << 1 << "song" << (ci | soFromSelected) << 2;
        // Starting after the last row, there is nothing left to search and no wrap-around without
        // soContinueFromTop.
        QTest::newRow("from selected at the last row")
            << paths << 3 << "mp3" << (ci | soFromSelected) << -1;
        QTest::newRow("from selected, continue from top")
            << paths << 3 << "other" << (ci | soFromSelected | soContinueFromTop) << 0;
        QTest::newRow("no rows") << QStringList() << -1 << "x" << ci << -1;
        // Ignoring case also works for non-ASCII letters such as Ä and ä.
        QTest::newRow("non-ASCII ignoring case")
            << QStringList{"/Musik/ÄRGER.mp3"} << -1 << "/musik/ärger" << ci << 0;
    }
    void findText() {
        QFETCH(QStringList, paths);
        QFETCH(int, selected);
        QFETCH(QString, text);
        QFETCH(int, options);
        QFETCH(int, found);
        TItemGrid grid;
        for (const QString& p : paths)
            AddNamed(grid, p, QString());
        // Selects row 0 only when there are at least three rows, so the test can see that a hit
        // clears it; for the short path lists, row 0 stays unselected.
        grid.SetRowSelected(0, paths.size() > 2); // to see that a hit clears it
        if (selected >= 0) {
            // The row is marked through its Name cell and focused by searching for the mark,
            // because this is how the focused row is set here.
            grid.SetCells(colNameIndex, selected, QStringLiteral("mark"));
            QVERIFY(grid.FindText(colNameIndex, QStringLiteral("mark"), soExactMatch));
            QCOMPARE(grid.SelectedRow(), selected);
        }
        const int lastBefore = grid.LastFoundRow();
        const QList<int> selectionBefore = SelectedRows(grid);
        const bool hit = grid.FindText(colPathIndex, text, TSearchOptions(options));
        QCOMPARE(hit, found >= 0);
        // A hit selects and focuses only the found row and updates LastFoundRow. A miss leaves
        // LastFoundRow and the selection as they were.
        if (hit) {
            QCOMPARE(grid.LastFoundRow(), found);
            QCOMPARE(grid.SelectedRow(), found);
            QCOMPARE(SelectedRows(grid), QList<int>{found});
        } else {
            QCOMPARE(grid.LastFoundRow(), lastBefore);
            QCOMPARE(SelectedRows(grid), selectionBefore);
        }
    }

    void findTextSeesChangedPaths() {
        // The lower-cased copy of a path follows every change of it.
        TItemGrid grid;
        AddNamed(grid, QStringLiteral("/Old/Song.mp3"), QString());
        QVERIFY(grid.FindText(colPathIndex, QStringLiteral("/old/song"), soCaseInsensitive));
        grid.SetCells(colPathIndex, 0, QStringLiteral("/New/Song.mp3"));
        QVERIFY(!grid.FindText(colPathIndex, QStringLiteral("/old/song"), soCaseInsensitive));
        QVERIFY(grid.FindText(colPathIndex, QStringLiteral("/new/SONG"), soCaseInsensitive));
        // After a sort moves the row, the changed path must still be found.
        grid.ClickHeader(colNameIndex);
        QVERIFY(grid.FindText(colPathIndex, QStringLiteral("/new/SONG"), soCaseInsensitive));
    }

    void findTextOnOtherColumns() {
        TItemGrid grid;
        // The values are given by column index: Path, Video Position, Name, Type, Progress,
        // Extension, Added, Duration and Size.
        AddTextRow(grid, {"/a", "0", "a", "9", "45", "mp3", "4/27/2014", "", "10.5"});
        AddTextRow(grid, {"/b", "0", "b", "10", "100", "MP4", "4/28/2014", "1:00", "9.0"});
        QVERIFY(grid.FindText(colExtensionIndex, QStringLiteral("mp4"), soCaseInsensitive));
        QCOMPARE(grid.LastFoundRow(), 1);
        QVERIFY(grid.FindText(colProgressIndex, QStringLiteral("45"), soExactMatch));
        QCOMPARE(grid.LastFoundRow(), 0);
        // Containment also works on the text of a date cell: "4/28" is part of "4/28/2014" in row
        // 1.
        QVERIFY(grid.FindText(colAddedIndex, QStringLiteral("4/28"), {}));
        QCOMPARE(grid.LastFoundRow(), 1);
        // Searching column 9, which does not exist, returns false and does not throw.
        QVERIFY(!grid.FindText(9, QStringLiteral("a"), {}));
    }

    // -------------------------------------------------------------- sorting

    void sortByHeaderClick() {
        TItemGrid grid;
        for (const char* n : {"b", "d", "a", "c"})
            AddNamed(grid, QStringLiteral("/") + n, QString::fromLatin1(n));
        // The first click on a column that is not marked sorts it in ascending order and moves the
        // header's sort indicator to it.
        grid.ClickHeader(colNameIndex);
        QCOMPARE(Column(grid, colNameIndex), QStringList({"a", "b", "c", "d"}));
        QVERIFY(grid.Column(colNameIndex)->Sorted());
        QCOMPARE(grid.horizontalHeader()->sortIndicatorSection(), int(colNameIndex));

        // The second click reverses without comparing: a changed value is not re-sorted.
        grid.SetCells(colNameIndex, 0, QStringLiteral("z"));
        grid.ClickHeader(colNameIndex);
        // Trace: a, b, c, d with row 0 changed to z gives z, b, c, d. The click reverses this
        // without comparing values, giving d, c, b, z.
        QCOMPARE(Column(grid, colNameIndex), QStringList({"d", "c", "b", "z"}));

        // After an append the click sorts anew (descending now); the new row was at the end.
        AddNamed(grid, "/e", "e");
        QCOMPARE(Column(grid, colNameIndex), QStringList({"d", "c", "b", "z", "e"}));
        // The append broke the known order, so this click sorts again. The current direction is
        // descending, so it flips to ascending.
        grid.ClickHeader(colNameIndex);
        QCOMPARE(Column(grid, colNameIndex), QStringList({"b", "c", "d", "e", "z"}));
        grid.ClickHeader(colNameIndex);
        QCOMPARE(Column(grid, colNameIndex), QStringList({"z", "e", "d", "c", "b"}));

        // Another column takes the mark in its own direction; Name keeps its own.
        grid.ClickHeader(colPathIndex);
        QVERIFY(!grid.Column(colNameIndex)->Sorted());
        QCOMPARE(Column(grid, colPathIndex), QStringList({"/a", "/b", "/c", "/d", "/e"}));
        // Path order is /a to /e. The row named z has the path /a, so the Name column reads z, b,
        // c, d, e.
        QCOMPARE(Column(grid, colNameIndex), QStringList({"z", "b", "c", "d", "e"}));
        grid.ClickHeader(colNameIndex);
        // Name was last sorted descending, and a click after another column has held the mark
        // sorts Name in that kept direction rather than flipping it.
        QCOMPARE(Column(grid, colNameIndex), QStringList({"z", "e", "d", "c", "b"}));
        QVERIFY(!dynamic_cast<TItemGridColumn*>(grid.Column(colNameIndex))->Ascending());
    }

    void sortTypes_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("ascending");
        // Size is a text column, so "10.5" < "100" < "2" < "9.0" by character order.
        QTest::newRow("size sorts as text")
            << int(colSizeIndex) << QStringList{"9.0", "10.5", "100", "2"}
            << QStringList{"10.5", "100", "2", "9.0"};
        // Uppercase comes before lowercase, so the comparison is by character code and not by a
        // locale collation.
        QTest::newRow("text is case-sensitive")
            << int(colNameIndex) << QStringList{"b", "B", "a", "A"}
            << QStringList{"A", "B", "a", "b"};
        QTest::newRow("progress numeric")
            << int(colProgressIndex) << QStringList{"9", "10.5", "100", "2"}
            << QStringList{"2", "9", "10.5", "100"};
        QTest::newRow("type numeric") << int(colTypeIndex) << QStringList{"16", "9", "10", "-1"}
                                      << QStringList{"-1", "9", "10", "16"};
        // Dates are compared by their value and not by their text, so 11/30/2013 comes before
        // 1/5/2014.
        QTest::newRow("dates by value")
            << int(colAddedIndex) << QStringList{"12/1/2013", "4/27/2014", "1/5/2014", "11/30/2013"}
            << QStringList{"11/30/2013", "12/1/2013", "1/5/2014", "4/27/2014"};
    }
    void sortTypes() {
        QFETCH(int, col);
        QFETCH(QStringList, values);
        QFETCH(QStringList, ascending);
        TItemGrid grid;
        for (const QString& v : values)
            grid.SetCells(col, grid.AddRow(1), v);
        // The first click sorts in ascending order, and the second must give exactly the reverse.
        grid.ClickHeader(col);
        QCOMPARE(Column(grid, col), ascending);
        grid.ClickHeader(col);
        std::reverse(ascending.begin(), ascending.end());
        QCOMPARE(Column(grid, col), ascending);
    }

    void sortKeepsTheFocusedRowAndTheSelection() {
        TItemGrid grid;
        for (const char* n : {"c", "a", "d", "b"})
            AddNamed(grid, QStringLiteral("/") + n, QString::fromLatin1(n));
        // The order before the sort is c, a, d, b: d is at row 2 and is focused, and c at row 0 is
        // also selected.
        QVERIFY(grid.FindText(colNameIndex, QStringLiteral("d"), soExactMatch)); // row 2 focused
        grid.SetRowSelected(0, true);                                            // "c" selected too
        grid.ClickHeader(colNameIndex);
        // After the sort (a, b, c, d) the focus follows d to row 3, and the selection follows c
        // and d to rows 2 and 3.
        QCOMPARE(grid.SelectedRow(), 3);
        QCOMPARE(grid.Cells(colNameIndex, grid.SelectedRow()), QStringLiteral("d"));
        QCOMPARE(SelectedRows(grid), QList<int>({2, 3}));
        grid.ClickHeader(colNameIndex);
        // After the reverse (d, c, b, a), d is at row 0 and c is at row 1.
        QCOMPARE(grid.SelectedRow(), 0);
        QCOMPARE(SelectedRows(grid), QList<int>({0, 1}));
    }

    void storedSortMarkSortsOnTheNextClick() {
        // A mark restored from the window state is not an order of the rows: flip and sort.
        TItemGrid grid;
        for (const char* n : {"b", "a", "c"})
            AddNamed(grid, QStringLiteral("/") + n, QString::fromLatin1(n));
        grid.Column(colNameIndex)->SetSorted(true);
        grid.ClickHeader(colNameIndex);
        // b, a, c with a restored ascending mark: the click flips to descending and then compares,
        // giving c, b, a rather than simply reversing the rows.
        QCOMPARE(Column(grid, colNameIndex), QStringList({"c", "b", "a"}));
    }

    void headerClickSorts() {
        TItemGrid grid;
        // The grid is shown so that a real mouse click reaches the header. The click lands 20
        // pixels into the Name section and halfway down the header.
        grid.resize(600, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        for (const char* n : {"b", "a"})
            AddNamed(grid, QStringLiteral("/") + n, QString::fromLatin1(n));
        QHeaderView* h = grid.horizontalHeader();
        const QPoint at(h->sectionViewportPosition(colNameIndex) + 20, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(Column(grid, colNameIndex), QStringList({"a", "b"}));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(Column(grid, colNameIndex), QStringList({"b", "a"}));
    }

    // --------------------------------------------------- rows and updates

    void deleteRow() {
        TItemGrid grid;
        FillNamed(grid, 6);
        grid.SetRowSelected(2, true);
        grid.SetRowSelected(5, true);
        // Deleting from the bottom up means each delete moves only rows that have already been
        // checked, so the remaining indexes stay valid.
        for (int i = grid.RowCount() - 1; i >= 0; --i)
            if (grid.RowSelected(i))
                grid.DeleteRow(i);
        QCOMPARE(Column(grid, colNameIndex), QStringList({"r0", "r1", "r3", "r4"}));
        QCOMPARE(SelectedRows(grid), QList<int>());
    }

    void deleteRowMovesTheFocusedRowOnlyPastTheEnd() {
        TItemGrid grid;
        FillNamed(grid, 4);
        // Trace: r0 to r3 with the focus on row 3. Deleting row 0 leaves three rows, so the focus
        // at 3 is past the end and becomes 2. Deleting row 0 again gives 1.
        QVERIFY(grid.FindText(colNameIndex, QStringLiteral("r3"), {}));
        grid.DeleteRow(0);
        QCOMPARE(grid.SelectedRow(), 2); // past the last row: the last row
        grid.DeleteRow(0);
        QCOMPARE(grid.SelectedRow(), 1);
        QVERIFY(grid.FindText(colNameIndex, QStringLiteral("r2"), {}));
        QCOMPARE(grid.SelectedRow(), 0);
        // The rows are now r2 and r3, with the focus on r2 at row 0. Deleting row 1 leaves the
        // focus at 0, and deleting the last row gives -1.
        grid.DeleteRow(1);
        QCOMPARE(grid.SelectedRow(), 0); // still in range: the index stays
        grid.DeleteRow(0);
        QCOMPARE(grid.SelectedRow(), -1);
        grid.AddRow(2);
        grid.ClearRows();
        QCOMPARE(grid.RowCount(), 0);
        QCOMPARE(grid.SelectedRow(), -1);
    }

    void nestedUpdates() {
        TItemGrid grid;
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // Begin and end calls nest. Screen updates stay off until every BeginUpdate has its
        // EndUpdate, while rows, cells and search keep working in the meantime.
        grid.BeginUpdate();
        grid.BeginUpdate();
        QVERIFY(!grid.updatesEnabled());
        for (int i = 0; i < 100; ++i) {
            const int r = grid.AddRow(1);
            grid.SetCells(colNameIndex, r, QString::number(i));
        }
        QVERIFY(grid.FindText(colNameIndex, QStringLiteral("42"), soExactMatch));
        QCOMPARE(grid.RowCount(), 100);
        grid.EndUpdate();
        QVERIFY(!grid.updatesEnabled());
        QCOMPARE(grid.UpdateCount(), 1);
        grid.EndUpdate();
        QVERIFY(grid.updatesEnabled());
        // Once updates are back on, the model reports all 100 rows and the focus set during the
        // update.
        QCOMPARE(grid.model()->rowCount(), 100);
        QCOMPARE(grid.model()->index(42, colNameIndex).data().toString(), QStringLiteral("42"));
        QCOMPARE(grid.SelectedRow(), 42);
        // An extra EndUpdate does not push the count below zero.
        grid.EndUpdate(); // one too many does nothing
        QCOMPARE(grid.UpdateCount(), 0);
    }

    // ------------------------------------------------------------ the model

    void modelRoles() {
        TItemGrid grid;
        AddTextRow(grid,
                   {"/a/Song.mp3", "83.5", "Song", "9", "45.6", "mp3", "4/27/2014", "", "3.5"});
        AddTextRow(grid, {"/b", "0", "b", "42", "0", "", "", "", ""});
        const QAbstractItemModel* m = grid.model();
        auto at = [m](int row, int col, int role) { return m->index(row, col).data(role); };
        QCOMPARE(at(0, colNameIndex, Qt::DisplayRole).toString(), QStringLiteral("Song"));
        QCOMPARE(at(0, colAddedIndex, Qt::DisplayRole).toString(), QStringLiteral("4/27/2014"));
        // Progress shows 45.6 rounded to a whole percent as "46%", while the edit role gives the
        // stored text and grProgress gives the number.
        QCOMPARE(at(0, colProgressIndex, Qt::DisplayRole).toString(), QStringLiteral("46%"));
        QCOMPARE(at(0, colProgressIndex, Qt::EditRole).toString(), QStringLiteral("45.6"));
        QCOMPARE(at(0, colProgressIndex, grProgress).toDouble(), 45.6);
        QVERIFY(!at(0, colNameIndex, grProgress).isValid());
        QCOMPARE(at(0, colCurrentPositionIndex, grValue).toDouble(), 83.5);
        QCOMPARE(at(0, colTypeIndex, grValue).toInt(), 9);
        QCOMPARE(at(0, colSizeIndex, grValue).toString(), QStringLiteral("3.5"));
        // Type shows no text. It shows an icon for the value 9, and for 42 it shows none.
        QVERIFY(at(0, colTypeIndex, Qt::DisplayRole).toString().isEmpty());
        QCOMPARE(at(0, colTypeIndex, Qt::DecorationRole).typeId(), int(QMetaType::QIcon));
        QVERIFY(!at(1, colTypeIndex, Qt::DecorationRole).isValid()); // no image for 42
        QVERIFY(!at(0, colNameIndex, Qt::DecorationRole).isValid());
        // The column's taCenter alignment maps to horizontal and vertical centring, and other
        // columns are left-aligned.
        QCOMPARE(at(0, colTypeIndex, Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignHCenter | Qt::AlignVCenter));
        QCOMPARE(at(0, colNameIndex, Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignLeft | Qt::AlignVCenter));

        // The selection and the focus, and a change of them told to the views.
        QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
        // The hit on row 1 moves the focus and selection, and the dataChanged signal it causes
        // must list grSelected among its roles so that views repaint.
        QVERIFY(grid.FindText(colNameIndex, QStringLiteral("b"), soExactMatch));
        QVERIFY(!changed.isEmpty());
        QVERIFY(changed.last().at(2).value<QList<int>>().contains(grSelected));
        QCOMPARE(at(1, colPathIndex, grSelected).toBool(), true);
        QCOMPARE(at(1, colPathIndex, grFocused).toBool(), true);
        QCOMPARE(at(0, colPathIndex, grSelected).toBool(), false);
        QCOMPARE(at(0, colPathIndex, grFocused).toBool(), false);
        // Row 2 does not exist, so the role gives an invalid variant.
        QVERIFY(!at(2, colPathIndex, grSelected).isValid());

        // An alignment set from the window state repaints the column.
        changed.clear();
        // Changing the alignment must send exactly one dataChanged for the column.
        grid.Column(colTypeIndex)->SetAlignment(taRightJustify);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(at(0, colTypeIndex, Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
    }

    void persistentIndexesFollowTheirRows() {
        // A sort and a reverse move the rows: indexes a view or proxy keeps
        // still point at the same entries afterwards.
        TItemGrid grid;
        for (const char* n : {"c", "a", "d", "b"})
            AddNamed(grid, QStringLiteral("/") + n, QString::fromLatin1(n));
        // The rows start as c, a, d, b: d is at row 2 and a is at row 1.
        const QPersistentModelIndex d(grid.model()->index(2, colPathIndex));
        const QPersistentModelIndex a(grid.model()->index(1, colExtensionIndex));
        QSignalSpy about(grid.model(), &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy done(grid.model(), &QAbstractItemModel::layoutChanged);
        // A sort must be wrapped in exactly one layoutAboutToBeChanged and layoutChanged pair.
        // That pair is what moves persistent indexes: d goes to row 3 and a to row 0.
        grid.ClickHeader(colNameIndex);
        QCOMPARE(about.size(), 1);
        QCOMPARE(done.size(), 1);
        QCOMPARE(d.row(), 3);
        QCOMPARE(d.column(), int(colPathIndex));
        QCOMPARE(d.data().toString(), QStringLiteral("/d"));
        QCOMPARE(a.row(), 0);
        QCOMPARE(a.column(), int(colExtensionIndex));
        // Reversing a, b, c, d puts d at row 0 and a at row 3, and each index keeps its column.
        grid.ClickHeader(colNameIndex); // reversed without comparing
        QCOMPARE(done.size(), 2);
        QCOMPARE(d.row(), 0);
        QCOMPARE(a.row(), 3);
        QCOMPARE(grid.model()->index(a.row(), colNameIndex).data().toString(), QStringLiteral("a"));
    }

    // --------------------------------------------------------- the gestures

    void mouseSelection() {
        TItemGrid grid;
        grid.resize(600, 400);
        FillNamed(grid, 8);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QWidget* vp = grid.viewport();

        QTest::mouseClick(vp, Qt::LeftButton, {}, RowPoint(grid, 2));
        QCOMPARE(SelectedRows(grid), QList<int>({2}));
        QCOMPARE(grid.SelectedRow(), 2);

        // A Ctrl click adds row 5 to the selection and makes it both the focused row and the
        // anchor.
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, RowPoint(grid, 5));
        QCOMPARE(SelectedRows(grid), QList<int>({2, 5}));
        QCOMPARE(grid.SelectedRow(), 5);
        QCOMPARE(grid.AnchorRow(), 5);

        // Shift: the range from the anchor, nothing else.
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, RowPoint(grid, 3));
        // Shift selects the rows 3 to 5 from the anchor 5 and drops row 2. The anchor stays where
        // it was and the focus moves to the clicked row.
        QCOMPARE(SelectedRows(grid), QList<int>({3, 4, 5}));
        QCOMPARE(grid.AnchorRow(), 5);
        QCOMPARE(grid.SelectedRow(), 3);

        // Ctrl toggles off and moves the anchor; Ctrl+Shift adds a range keeping the rest.
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, RowPoint(grid, 4));
        QCOMPARE(SelectedRows(grid), QList<int>({3, 5}));
        QCOMPARE(grid.AnchorRow(), 4);
        // Ctrl 0 selects row 0 and moves the anchor there. Ctrl+Shift 7 then adds rows 0 to 7 on
        // top of the rest, so every row is selected.
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, RowPoint(grid, 0));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier,
                          RowPoint(grid, 7));
        QCOMPARE(SelectedRows(grid), QList<int>({0, 1, 2, 3, 4, 5, 6, 7}));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, RowPoint(grid, 6));
        // Ctrl 6 unselects row 6 and sets the anchor to 6. Shift 4 then replaces everything with
        // rows 4 to 6, which includes row 6 again.
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, RowPoint(grid, 4));
        QCOMPARE(SelectedRows(grid), QList<int>({4, 5, 6}));

        // A plain click clears the rest.
        QTest::mouseClick(vp, Qt::LeftButton, {}, RowPoint(grid, 1));
        QCOMPARE(SelectedRows(grid), QList<int>({1}));
        QCOMPARE(grid.AnchorRow(), 1);

        // A click below the last row changes nothing.
        QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(20, vp->height() - 3));
        QCOMPARE(SelectedRows(grid), QList<int>({1}));
    }

    void keyboardSelection() {
        TItemGrid grid;
        grid.resize(600, 400);
        FillNamed(grid, 8);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.setFocus();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, RowPoint(grid, 3));
        // Down from row 3 selects row 4 alone and moves the anchor there.
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(SelectedRows(grid), QList<int>({4}));
        QCOMPARE(grid.AnchorRow(), 4);
        QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(SelectedRows(grid), QList<int>({4, 5, 6}));
        // The Shift+Down presses selected 4 to 6 from the anchor 4. Three Shift+Up presses move
        // the focus to 3, so the range becomes 3 to 4.
        QTest::keyClick(&grid, Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(&grid, Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(&grid, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(SelectedRows(grid), QList<int>({3, 4}));
        QCOMPARE(grid.SelectedRow(), 3);
        QTest::keyClick(&grid, Qt::Key_End);
        QCOMPARE(SelectedRows(grid), QList<int>({7}));
        // Down on the last row keeps the focus on row 7.
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(grid.SelectedRow(), 7);
        QTest::keyClick(&grid, Qt::Key_Home);
        QCOMPARE(SelectedRows(grid), QList<int>({0}));
    }

    void doubleClick() {
        TItemGrid grid;
        grid.resize(600, 400);
        FillNamed(grid, 3);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QSignalSpy spy(&grid, &TItemGrid::DblClick);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, RowPoint(grid, 1));
        // A double click on a row sends DblClick once and leaves that row focused.
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, RowPoint(grid, 1));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(grid.SelectedRow(), 1);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          QPoint(20, grid.viewport()->height() - 3));
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {},
                           QPoint(20, grid.viewport()->height() - 3));
        // Below the last row a double click does not send DblClick.
        QCOMPARE(spy.count(), 1); // not on a row
    }

    void noEditingInPlace() {
        TItemGrid grid;
        grid.AddRow(1);
        // Cells report no editable flag and the view has no edit triggers, so no gesture opens an
        // editor.
        QCOMPARE(grid.model()->flags(grid.model()->index(0, colNameIndex)) & Qt::ItemIsEditable,
                 Qt::ItemFlags());
        QCOMPARE(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void popupMenuOnRightClick() {
        TItemGrid grid;
        grid.resize(600, 400);
        FillNamed(grid, 3);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QMenu menu;
        menu.addAction(QStringLiteral("Delete Selected Rows"));
        grid.SetPopupMenu(&menu);
        // The focus starts on row 0, so the test can see the right click move it to row 2.
        QVERIFY(grid.FindText(colNameIndex, QStringLiteral("r0"), {}));
        const QPoint at = RowPoint(grid, 2);
        QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, at);
        // A context menu event is sent to the viewport in addition to the right click, and
        // QTRY_VERIFY then polls until the menu is visible.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid.viewport(), &event);
        QTRY_VERIFY(menu.isVisible());
        // The menu acts on the row it was opened over: selected alone first.
        QCOMPARE(SelectedRows(grid), QList<int>({2}));
        QCOMPARE(grid.SelectedRow(), 2);
        menu.hide();
        // Also on the header.
        Q_EMIT grid.horizontalHeader()->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(menu.isVisible());
        menu.hide();
    }

    void headerDropOutsideHidesTheColumn() {
        TItemGrid grid;
        grid.resize(700, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QHeaderView* h = grid.horizontalHeader();
        QWidget* hv = h->viewport();
        const QPoint start(h->sectionViewportPosition(colExtensionIndex) + 15, h->height() / 2);
        // Sends a mouse event straight to the header viewport. A move reports no button as its
        // cause and the held button in buttons, and a release passes no held buttons.
        auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
            QMouseEvent e(type, pos, hv->mapToGlobal(pos),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
            QApplication::sendEvent(hv, &e);
        };
        const int positionBefore = grid.Column(colAddedIndex)->Position();
        // The Extension section is dragged 120 pixels down, well out of the header, and released
        // there. The column must be hidden, the other positions must stay as they were, and no
        // sort may start.
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(QEvent::MouseMove, start + QPoint(10, 40), Qt::LeftButton);
        send(QEvent::MouseMove, start + QPoint(20, 120), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPoint(20, 120), Qt::NoButton);
        QVERIFY(!grid.Column(colExtensionIndex)->Visible());
        QCOMPARE(grid.Column(colAddedIndex)->Position(), positionBefore);
        QCOMPARE(grid.SortedColumn(), -1); // no click

        // Dropping in the header row moves the column instead.
        const QPoint from(h->sectionViewportPosition(colSizeIndex) + 10, h->height() / 2);
        const QPoint to(h->sectionViewportPosition(colNameIndex) + 5, h->height() / 2);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, from - QPoint(20, 0), Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        QVERIFY(grid.Column(colSizeIndex)->Visible());
        QCOMPARE(grid.Column(colSizeIndex)->Position(), 3);
        QCOMPARE(grid.Column(colNameIndex)->Position(), 4);
        QCOMPARE(grid.Column(colSizeIndex)->Index(), int(colSizeIndex));
    }

    void scrollingLargeTableStaysCheap() {
        // 100,000 rows: the view draws only what is visible and asks for nothing per row.
        TItemGrid grid;
        grid.resize(600, 400);
        grid.AddRow(100000);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // The view is scrolled to the bottom before the search. With no focused row,
        // soFromSelected starts at row 0, whose empty path matches the empty text exactly.
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        QVERIFY(grid.FindText(colPathIndex, QString(), soExactMatch | soFromSelected));
        QCOMPARE(grid.SelectedRow(), 0);
        grid.SetCells(colNameIndex, 99999, QStringLiteral("last"));
        QVERIFY(grid.FindText(colNameIndex, QStringLiteral("last"), {}));
        // The hit on row 99999 must scroll the view so that the rows near the bottom are shown in
        // the middle of the viewport.
        QVERIFY(grid.rowAt(grid.viewport()->height() / 2) > 99000); // scrolled into view
    }
};

SORTELLE_TEST_MAIN(TestItemGrid)
#include "tst_itemgrid.moc"

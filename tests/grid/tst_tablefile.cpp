// The table text file of the grid, byte for byte: what SaveToTextFile writes
// and how LoadFromTextFile reads it back, including damaged and foreign files.

#include "common/TestMain.h"

#include "GridTestUtil.h"
#include "platform/Errors.h"
#include "platform/SafeFile.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uGridSort.h"
#include "ui/grid/uTableTextFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>

using namespace grid_test;

// QTest data columns need a declared metatype; this lets reading_data carry a whole list of rows.
Q_DECLARE_METATYPE(QList<QStringList>)

namespace {
// One double quote, so expected quoted fields below read as Q + text + Q.
const QString Q = QStringLiteral("\"");

// A file that cannot be opened yields empty bytes, so a missing file compares as empty instead of
// stopping the test.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// QVERIFY and QCOMPARE return only from this helper, so a failed write is recorded but the calling
// test goes on.
void WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// A row whose only text is the duration's, encoded as written.
QString LineWithDuration(const QString& encodedDuration) {
    // The fields run: path, current position, name, type, progress, extension, added, duration,
    // size. A new row holds 0 in the numbers and shows the added date of day 0 under en_US as
    // 12/30/1899.
    return QStringLiteral(",0,,0,0,,12/30/1899,") + encodedDuration + QStringLiteral(",\r\n");
}

// The texts a row shows when only defaults are set, in the same field order; tests compare whole
// rows against it.
QStringList EmptyRow() {
    return {QString(),
            QStringLiteral("0"),
            QString(),
            QStringLiteral("0"),
            QStringLiteral("0"),
            QString(),
            QStringLiteral("12/30/1899"),
            QString(),
            QString()};
}

// Fields overlay the defaults by position, and the rest keep theirs. A null QString keeps its
// default, while "" is empty but not null and so clears it: Row({"", "0", "", "0", "0", "", ""})
// empties the added date that would otherwise show 12/30/1899.
QStringList Row(std::initializer_list<QString> fields) {
    QStringList row = EmptyRow();
    int i = 0;
    for (const QString& f : fields) {
        if (!f.isNull())
            row[i] = f;
        ++i;
    }
    return row;
}
} // namespace

class TestTableFile : public QObject {
    Q_OBJECT

private:
    // One temporary folder serves the whole test object and is removed with it. Tests write fixed
    // names there, overwriting earlier files.
    QTemporaryDir fDir;
    QString Path(const QString& name) const { return fDir.filePath(name); }

private Q_SLOTS:
    // Runs after every test, passing or failing, so a write fault installed by one test cannot
    // break the saves of the next.
    void cleanup() { SetWriteFaultHook({}); }

    // Saves with ',' between fields, '|' in place of a line break, and ekUnicode, which the bytes
    // below show to be UTF-16 little-endian with a byte order mark and CR LF after each line. The
    // date uses the en_US short form.
    void exampleRowIsWrittenByteForByte() {
        TLocaleScope en("en_US");
        TItemGrid grid;
        const int row = grid.AddRow(1);
        grid.SetCells(colPathIndex, row, QStringLiteral("/Music/intro.mp3"));
        grid.SetCells(colNameIndex, row, QStringLiteral("intro"));
        grid.Cell(colTypeIndex, row).SetAsInteger(9);
        grid.SetCells(colExtensionIndex, row, QStringLiteral("mp3"));
        grid.Cell(colAddedIndex, row).SetAsDateTime(DateTimeFromQDate(QDate(2014, 4, 27)));
        grid.SetCells(colSizeIndex, row, QStringLiteral("3.4"));

        const QString file = Path(QStringLiteral("table7.txt"));
        grid.SaveToTextFile(file, u',', u'|', ekUnicode);
        const QByteArray bytes = ReadFile(file);
        QCOMPARE(bytes,
                 Utf16Le(QStringLiteral("/Music/intro.mp3,0,intro,9,0,mp3,4/27/2014,,3.4\r\n")));
        // The file begins with the mark FF FE, and each character follows as two bytes, low byte
        // first.
        QCOMPARE(bytes.left(6), QByteArray("\xFF\xFE\x2F\x00\x4D\x00", 6));
        QVERIFY(bytes.endsWith(QByteArray("\x0D\x00\x0A\x00", 4)));

        TItemGrid back;
        back.LoadFromTextFile(file, u',', u'|', 0);
        QCOMPARE(back.RowCount(), 1);
        QCOMPARE(RowTexts(back, 0), RowTexts(grid, 0));
        // The cell reads back as a date value, not only as text.
        QCOMPARE(back.Cell(colAddedIndex, 0).AsDateTime(), DateTimeFromQDate(QDate(2014, 4, 27)));
    }

    // An empty grid writes the mark and no line. Loading that file must drop the three rows
    // already present and leave no row selected.
    void emptyGridWritesOnlyTheMark() {
        TItemGrid grid;
        const QString file = Path(QStringLiteral("empty.txt"));
        grid.SaveToTextFile(file, u',', u'|', ekUnicode);
        QCOMPARE(ReadFile(file), QByteArray("\xFF\xFE", 2));
        grid.AddRow(3);
        grid.LoadFromTextFile(file, u',', u'|', 0);
        QCOMPARE(grid.RowCount(), 0);
        QCOMPARE(grid.SelectedRow(), -1);
    }

    // A field is quoted when it holds a quote or a comma, and each quote inside is doubled. In the
    // duration column a CR LF or a lone CR is written as '|', and a '|' reads back as CR LF, while
    // a lone LF is dropped. Characters outside the BMP pass through as surrogate pairs.
    void fieldEncoding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("readBack");
        const QString crlf = QStringLiteral("\r\n");
        QTest::newRow("quote inside")
            << "a" + Q + "b" << Q + "a" + Q + Q + "b" + Q << "a" + Q + "b";
        QTest::newRow("quote first") << Q + "x" << Q + Q + Q + "x" + Q << Q + "x";
        QTest::newRow("quote last") << "x" + Q << Q + "x" + Q + Q + Q << "x" + Q;
        QTest::newRow("comma") << "a,b" << Q + "a,b" + Q << "a,b";
        QTest::newRow("comma and quote")
            << Q + "a,b" + Q << Q + Q + Q + "a,b" + Q + Q + Q << Q + "a,b" + Q;
        // Two quotes become six: the pair is doubled to four, then wrapped in two more.
        QTest::newRow("only quotes") << Q + Q << Q + Q + Q + Q + Q + Q << Q + Q;
        QTest::newRow("CR LF") << "a" + crlf + "b"
                               << "a|b"
                               << "a" + crlf + "b";
        QTest::newRow("lone LF is lost") << "a\nb"
                                         << "ab"
                                         << "ab";
        QTest::newRow("lone CR") << "a\rb"
                                 << "a|b"
                                 << "a" + crlf + "b";
        QTest::newRow("bar") << "a|b"
                             << "a|b"
                             << "a" + crlf + "b";
        QTest::newRow("plain") << "Live 2013"
                               << "Live 2013"
                               << "Live 2013";
        QTest::newRow("non-BMP and accents") << QString::fromUtf8("Für Elise \xF0\x9F\x8E\xB5")
                                             << QString::fromUtf8("Für Elise \xF0\x9F\x8E\xB5")
                                             << QString::fromUtf8("Für Elise \xF0\x9F\x8E\xB5");
    }
    // The text goes in the duration column. The checks on size and added afterwards show that a
    // quoted or unusual field did not shift the fields after it.
    void fieldEncoding() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QFETCH(QString, readBack);
        TLocaleScope en("en_US");
        TItemGrid grid;
        grid.AddRow(1);
        grid.SetCells(colDurationIndex, 0, text);
        const QByteArray bytes = grid.SaveToBytes();
        QCOMPARE(FromUtf16Le(bytes), LineWithDuration(written));

        TItemGrid back;
        back.LoadFromBytes(bytes);
        QCOMPARE(back.RowCount(), 1);
        QCOMPARE(back.Cells(colDurationIndex, 0), readBack);
        QCOMPARE(back.Cells(colSizeIndex, 0), QString()); // the following field stays in place
        QCOMPARE(back.Cells(colAddedIndex, 0), QStringLiteral("12/30/1899"));
    }

    // The columns that hold a file's path or part of its name read "|" as
    // "|": a Linux file name may hold one (but no line break, which the
    // import refuses), and "pipe|song.mp3" must still name that file after a
    // save and a load. The bytes written are the same as for any text.
    void fileNameColumnsKeepTheBar_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("readBack");
        const QString crlf = QStringLiteral("\r\n");
        QTest::newRow("path") << int(colPathIndex) << "/m/pipe|song.mp3"
                              << "/m/pipe|song.mp3"
                              << "/m/pipe|song.mp3";
        // The comma forces quotes; the bar inside is written and read as it is.
        QTest::newRow("path, quoted")
            << int(colPathIndex) << "/m/a,b|c.mp3" << Q + "/m/a,b|c.mp3" + Q << "/m/a,b|c.mp3";
        QTest::newRow("path, bars only") << int(colPathIndex) << "||"
                                         << "||"
                                         << "||";
        QTest::newRow("name") << int(colNameIndex) << "pipe|song"
                              << "pipe|song"
                              << "pipe|song";
        QTest::newRow("extension") << int(colExtensionIndex) << "m|p3"
                                   << "m|p3"
                                   << "m|p3";
        // A line break in a name of an older file: written as before, read as "|".
        QTest::newRow("name with CR LF") << int(colNameIndex) << "a" + crlf + "b"
                                         << "a|b"
                                         << "a|b";
        QTest::newRow("duration keeps the line break") << int(colDurationIndex) << "1:02|x"
                                                       << "1:02|x"
                                                       << "1:02" + crlf + "x";
    }
    // Row 0's size and row 1's path come after the tested field, so a misread bar or line break
    // would show up as a moved field or a third row.
    void fileNameColumnsKeepTheBar() {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, written);
        QFETCH(QString, readBack);
        TLocaleScope en("en_US");
        TItemGrid grid;
        grid.AddRow(2);
        grid.SetCells(column, 0, text);
        grid.SetCells(colSizeIndex, 0, QStringLiteral("3.4"));
        grid.SetCells(colPathIndex, 1, QStringLiteral("/next.mp3"));
        const QByteArray bytes = grid.SaveToBytes();
        QStringList fields{QString(),
                           QStringLiteral("0"),
                           QString(),
                           QStringLiteral("0"),
                           QStringLiteral("0"),
                           QString(),
                           QStringLiteral("12/30/1899"),
                           QString(),
                           QStringLiteral("3.4")};
        // Only the tested column's text differs from the default line with size 3.4.
        fields[column] = written;
        QCOMPARE(FromUtf16Le(bytes),
                 fields.join(u',') + QStringLiteral("\r\n/next.mp3,0,,0,0,,12/30/1899,,\r\n"));

        TItemGrid back;
        back.LoadFromBytes(bytes);
        QCOMPARE(back.RowCount(), 2);
        QCOMPARE(back.Cells(column, 0), readBack);
        QCOMPARE(back.Cells(colSizeIndex, 0), QStringLiteral("3.4"));
        QCOMPARE(back.Cells(colPathIndex, 1), QStringLiteral("/next.mp3"));
        // A second save gives the same bytes: a name column reads '|' back as '|', and the
        // duration column's CR LF is written out as '|' again.
        QCOMPARE(back.SaveToBytes(), bytes); // nothing on disk changes
    }

    // Each row gives the bytes as they lie in the file and the rows the grid must show after
    // loading them.
    void reading_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("rows");
        const QString line =
            QStringLiteral("/a/song.mp3,83.25,song,9,45,mp3,4/27/2014,1:02,3.4\r\n");
        const QStringList songRow =
            Row({"/a/song.mp3", "83.25", "song", "9", "45", "mp3", "4/27/2014", "1:02", "3.4"});

        QTest::newRow("mark LE") << Utf16Le(line) << QList<QStringList>{songRow};
        // Without a mark, the bytes are taken as little-endian.
        QTest::newRow("no mark") << Utf16Le(line, false) << QList<QStringList>{songRow};
        QTest::newRow("big endian") << Utf16Be(line) << QList<QStringList>{songRow};
        // A lone final byte cannot form a 16-bit unit and is ignored.
        QTest::newRow("odd trailing byte")
            << Utf16Le(line) + QByteArray("\x41", 1) << QList<QStringList>{songRow};
        QTest::newRow("final line without CR LF")
            << Utf16Le(line + line.chopped(2)) << QList<QStringList>{songRow, songRow};
        QTest::newRow("LF only") << Utf16Le(line.chopped(2) + "\n") << QList<QStringList>{songRow};
        // An empty line is a row of its own, holding only defaults.
        QTest::newRow("blank line")
            << Utf16Le(line + "\r\n" + line) << QList<QStringList>{songRow, EmptyRow(), songRow};
        QTest::newRow("fewer fields") << Utf16Le(QStringLiteral("/x.txt,5,x\r\n"))
                                      << QList<QStringList>{Row({"/x.txt", "5", "x"})};
        // Fields past the ninth are ignored.
        QTest::newRow("more fields")
            << Utf16Le(line.chopped(2) + ",extra,more\r\n") << QList<QStringList>{songRow};
        // A line ending in a separator with nothing after it gives the same row as one without the
        // separator.
        QTest::newRow("trailing empty field at the end is dropped")
            << Utf16Le(QStringLiteral("/x.txt,")) << QList<QStringList>{Row({"/x.txt"})};
        QTest::newRow("quoted comma in path")
            << Utf16Le(Q + "/Music/Live, 2013/intro.mp3" + Q + ",0,intro\r\n")
            << QList<QStringList>{Row({"/Music/Live, 2013/intro.mp3", "0", "intro"})};
        // Inside quotes in the path column the bar stays a bar; in the duration column, in the
        // next row, it still becomes CR LF.
        QTest::newRow("bar inside quotes, in a path")
            << Utf16Le(Q + "a|b" + Q + "\r\n") << QList<QStringList>{Row({"a|b"})};
        // This line's added field is empty, so that cell reads as empty text rather than the
        // 12/30/1899 default.
        QTest::newRow("bar inside quotes, in a duration")
            << Utf16Le(QStringLiteral(",0,,0,0,,,") + Q + "x|y" + Q + "\r\n")
            << QList<QStringList>{Row({"", "0", "", "0", "0", "", "", "x\r\ny"})};
        // A date the settings cannot read does not fail the load; its text stays in the cell.
        QTest::newRow("unreadable date stays its text")
            << Utf16Le(QStringLiteral("/x,0,x,1,0,txt,someday,,1\r\n"))
            << QList<QStringList>{Row({"/x", "0", "x", "1", "0", "txt", "someday", "", "1"})};
        QTest::newRow("date with time")
            << Utf16Le(QStringLiteral("/x,0,x,1,0,txt,4/27/2014 1:05:07 PM,,1\r\n"))
            << QList<QStringList>{
                   Row({"/x", "0", "x", "1", "0", "txt", "4/27/2014 1:05:07 PM", "", "1"})};
        // An empty type field reads as 0, whereas an empty float field raises, as badFieldMessages
        // shows.
        QTest::newRow("empty type is 0") << Utf16Le(QStringLiteral("/x,0,x,,7\r\n"))
                                         << QList<QStringList>{Row({"/x", "0", "x", "0", "7"})};
        QTest::newRow("only the mark") << QByteArray("\xFF\xFE", 2) << QList<QStringList>{};
        QTest::newRow("nothing") << QByteArray() << QList<QStringList>{};
        QTest::newRow("one byte") << QByteArray("\xFF", 1) << QList<QStringList>{};
        // With no mark, each two bytes become one little-endian unit, so four one-byte letters
        // read as two unrelated characters in a single field.
        QTest::newRow("single-byte text is garbled, not an error")
            << QByteArray("abcd") << QList<QStringList>{Row({QString::fromUtf16(u"\u6261\u6463")})};
    }
    void reading() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, rows);
        TLocaleScope en("en_US");
        const QString file = Path(QStringLiteral("read.txt"));
        WriteFile(file, bytes);
        TItemGrid grid;
        // Two rows exist before the load, so each row count below also shows that the load
        // replaces the grid rather than adding to it.
        grid.AddRow(2); // replaced by the file's rows
        grid.LoadFromTextFile(file, u',', u'|', 0);
        QCOMPARE(grid.RowCount(), rows.size());
        for (int r = 0; r < rows.size(); ++r)
            QCOMPARE(RowTexts(grid, r), rows.at(r));
    }

    // A number written with one locale's decimal separator cannot be read under the other, and the
    // message quotes the field as written.
    void badNumberStopsTheLoad_data() {
        QTest::addColumn<QByteArray>("writtenLocale");
        QTest::addColumn<QByteArray>("readLocale");
        QTest::addColumn<QString>("message");
        QTest::newRow("decimal comma read with decimal point")
            << QByteArray("de_DE") << QByteArray("en_US")
            << "'83,25' is not a valid floating point value";
        QTest::newRow("decimal point read with decimal comma")
            << QByteArray("en_US") << QByteArray("de_DE")
            << "'83.25' is not a valid floating point value";
    }
    void badNumberStopsTheLoad() {
        QFETCH(QByteArray, writtenLocale);
        QFETCH(QByteArray, readLocale);
        QFETCH(QString, message);
        const QString file = Path(QStringLiteral("locale.txt"));
        {
            TLocaleScope w(writtenLocale.constData());
            TItemGrid grid;
            for (int i = 0; i < 3; ++i) {
                const int r = grid.AddRow(1);
                grid.SetCells(colPathIndex, r, QStringLiteral("/m/%1.mp3").arg(i));
                grid.SetCells(colNameIndex, r, QString::number(i));
                // Only the third row gets a fraction. 12 and 50 are written the same in both
                // locales, so rows 0 and 1 read without error.
                grid.Cell(colCurrentPositionIndex, r).SetAsFloat(i == 2 ? 83.25 : 12);
                grid.Cell(colProgressIndex, r).SetAsFloat(50);
            }
            grid.SaveToTextFile(file, u',', u'|', ekUnicode);
        }
        TLocaleScope rd(readLocale.constData());
        TItemGrid grid;
        try {
            grid.LoadFromTextFile(file, u',', u'|', 0);
            QFAIL("the load should stop at the bad number");
        } catch (const EConvertError& e) {
            QCOMPARE(e.Message(), message);
        }
        // Rows before the bad one are kept whole; the bad row keeps its path only.
        QCOMPARE(grid.RowCount(), 3);
        QCOMPARE(grid.Cells(colNameIndex, 1), QStringLiteral("1"));
        QCOMPARE(grid.Cell(colProgressIndex, 1).AsFloat(), 50.0);
        // The current position is the second field, right after the path, so the failing row holds
        // nothing but its path when the load stops.
        QCOMPARE(grid.Cells(colPathIndex, 2), QStringLiteral("/m/2.mp3"));
        QCOMPARE(grid.Cells(colNameIndex, 2), QString());
        QCOMPARE(grid.Cell(colProgressIndex, 2).AsFloat(), 0.0);
    }

    // An empty float field raises, unlike an empty type. The row count includes the row that
    // failed, so the bad second row gives 2.
    void badFieldMessages_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("rows");
        QTest::newRow("empty float") << "/x,,x\r\n"
                                     << "'' is not a valid floating point value" << 1;
        QTest::newRow("bad integer") << "/x,0,x,nine\r\n"
                                     << "'nine' is not a valid integer value" << 1;
        QTest::newRow("bad progress on second row")
            << "/x,0\r\n/y,0,y,1,lots\r\n"
            << "'lots' is not a valid floating point value" << 2;
    }
    void badFieldMessages() {
        QFETCH(QString, line);
        QFETCH(QString, message);
        QFETCH(int, rows);
        TLocaleScope en("en_US");
        TItemGrid grid;
        // got stays empty if nothing is thrown, and the comparison then fails.
        QString got;
        try {
            grid.LoadFromBytes(Utf16Le(line));
        } catch (const EConvertError& e) {
            got = e.Message();
        }
        QCOMPARE(got, message);
        QCOMPARE(grid.RowCount(), rows);
    }

    // Under de_DE the numbers hold commas, which is the field separator, so they are written in
    // quotes; the date uses dots and is not quoted.
    void decimalCommaRoundTrip() {
        TLocaleScope de("de_DE");
        TItemGrid grid;
        AddTextRow(grid, {"/Musik/Lied.mp3", "83,25", "Lied", "9", "45,5", "mp3", "27.04.2014", "",
                          "3,4"});
        const QByteArray bytes = grid.SaveToBytes();
        QCOMPARE(FromUtf16Le(bytes),
                 QStringLiteral(
                     "/Musik/Lied.mp3,\"83,25\",Lied,9,\"45,5\",mp3,27.04.2014,,\"3,4\"\r\n"));
        TItemGrid back;
        back.LoadFromBytes(bytes);
        QCOMPARE(RowTexts(back, 0), RowTexts(grid, 0));
        QCOMPARE(back.Cell(colCurrentPositionIndex, 0).AsFloat(), 83.25);
    }

    void rowOrderIsTheGridsOrder() {
        TLocaleScope en("en_US");
        TItemGrid grid;
        AddNamed(grid, QStringLiteral("/b"), QStringLiteral("b"));
        AddNamed(grid, QStringLiteral("/a"), QStringLiteral("a"));
        AddNamed(grid, QStringLiteral("/c"), QStringLiteral("c"));
        // Clicking the name header sorts the rows by name, and the file follows that shown order,
        // a, b, c, rather than the order b, a, c in which the rows were added.
        grid.ClickHeader(colNameIndex);
        TItemGrid back;
        back.LoadFromBytes(grid.SaveToBytes());
        QCOMPARE(back.Cells(colNameIndex, 0), QStringLiteral("a"));
        QCOMPARE(back.Cells(colNameIndex, 2), QStringLiteral("c"));
    }

    void failedWriteRaisesAndKeepsTheOldFile() {
        TLocaleScope en("en_US");
        const QString file = Path(QStringLiteral("keep.txt"));
        WriteFile(file, Utf16Le(QStringLiteral("old\r\n")));
        TItemGrid grid;
        AddNamed(grid, QStringLiteral("/new"), QStringLiteral("new"));
        // The hook answers every write with an error text, so the save fails. The old file must
        // keep its old bytes, and the grid its row.
        SetWriteFaultHook(
            [](const QString&, qint64) { return QStringLiteral("No space left on device"); });
        QVERIFY_THROWS_EXCEPTION(EWriteError, grid.SaveToTextFile(file, u',', u'|', ekUnicode));
        QCOMPARE(ReadFile(file), Utf16Le(QStringLiteral("old\r\n")));
        QCOMPARE(grid.RowCount(), 1); // what was in memory stays
    }

    // A plain file stands where the save needs a folder: the save raises EWriteError and leaves
    // that file untouched.
    void fileWhereTheFolderShouldBe() {
        const QString blocker = Path(QStringLiteral("blocker"));
        WriteFile(blocker, "not a folder");
        TItemGrid grid;
        grid.AddRow(1);
        QVERIFY_THROWS_EXCEPTION(
            EWriteError,
            grid.SaveToTextFile(blocker + QStringLiteral("/table1.txt"), u',', u'|', ekUnicode));
        QCOMPARE(ReadFile(blocker), QByteArray("not a folder"));
    }

    // The save creates the missing folders on the way to the file.
    void writeCreatesTheFolder() {
        TItemGrid grid;
        grid.AddRow(1);
        const QString file = Path(QStringLiteral("new/deeper/table3.txt"));
        grid.SaveToTextFile(file, u',', u'|', ekUnicode);
        QVERIFY(QFile::exists(file));
    }

    // Loading a missing file raises through the base class Exception and still leaves the grid
    // emptied of its two rows.
    void unopenableFileRaises() {
        TItemGrid grid;
        grid.AddRow(2);
        QVERIFY_THROWS_EXCEPTION(
            Exception, grid.LoadFromTextFile(Path(QStringLiteral("missing.txt")), u',', u'|', 0));
        QCOMPARE(grid.RowCount(), 0);
    }

    void largeTableRoundTrip() {
        // Several mebibytes: the file is written in pieces, fields straddling them.
        constexpr int Rows = 16000;
        TLocaleScope en("en_US");
        TItemGrid grid;
        grid.BeginUpdate();
        for (int i = 0; i < Rows; ++i) {
            const int r = grid.AddRow(1);
            // Each path holds a comma and quotes, so every row has a quoted field with doubled
            // quotes that can cross a piece boundary.
            grid.SetCells(colPathIndex, r,
                          QStringLiteral("/Music/Artist %1/Song, \"%1\".mp3").arg(i));
            // Multiples of 0.25 are exact in binary, so their texts read back to the same values.
            grid.Cell(colCurrentPositionIndex, r).SetAsFloat(i * 0.25);
            grid.SetCells(colNameIndex, r, QStringLiteral("Song %1").arg(i));
            grid.Cell(colTypeIndex, r).SetAsInteger(i % 17);
            grid.Cell(colProgressIndex, r).SetAsFloat(i % 101);
            grid.Cell(colAddedIndex, r).SetAsDateTime(40000 + i);
        }
        grid.EndUpdate();
        const QByteArray bytes = grid.SaveToBytes();
        TItemGrid back;
        back.LoadFromBytes(bytes);
        QCOMPARE(back.RowCount(), Rows);
        for (int r : {0, 1, 999, Rows - 1})
            QCOMPARE(RowTexts(back, r), RowTexts(grid, r));
        // Loading and saving again gives identical bytes, so nothing was lost where the pieces
        // join.
        QCOMPARE(back.SaveToBytes(), bytes);

        const QString file = Path(QStringLiteral("large.txt"));
        grid.SaveToTextFile(file, u',', u'|', ekUnicode);
        QVERIFY(bytes.size() > 2 * 1024 * 1024); // more than two pieces
        QCOMPARE(ReadFile(file), bytes);
        // A failure after the first pieces went out leaves the whole old file.
        grid.SetCells(colNameIndex, 0, QStringLiteral("changed"));
        qint64 attempted = 0;
        // The hook records the size passed for the failing write, which the check below shows to
        // be the size of the whole new table.
        SetWriteFaultHook([&](const QString&, qint64 size) {
            attempted = size;
            return QStringLiteral("No space left on device");
        });
        QVERIFY_THROWS_EXCEPTION(EWriteError, grid.SaveToTextFile(file, u',', u'|', ekUnicode));
        QCOMPARE(attempted, qint64(bytes.size()) + 2); // "changed" is one unit longer than "Song 0"
        QCOMPARE(ReadFile(file), bytes);
    }

    // A table written under other regional settings: a date the settings in
    // force cannot read stays its text, a table whose every date follows
    // one other form is read in that form when no other form reads it
    // differently, and either way every date is written back as it was.
    // `expected`: the day read ("" when the cell stays text).
    void datesOfOtherSettings_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("C, month/day/year")
            << QByteArray("C") << QStringList{"4/27/2014", "4/5/2014", "12/31/2013"}
            << QStringList{"2014-04-27", "2014-04-05", "2013-12-31"};
        QTest::newRow("C, day.month.year")
            << QByteArray("C") << QStringList{"27.04.2014", "05.04.2014", "1.12.2013"}
            << QStringList{"2014-04-27", "2014-04-05", "2013-12-01"};
        QTest::newRow("C, year-month-day")
            << QByteArray("C") << QStringList{"2014-04-27", "2013-12-01"}
            << QStringList{"2014-04-27", "2013-12-01"};
        QTest::newRow("C, ambiguous: kept as text")
            << QByteArray("C") << QStringList{"4/5/2014", "6/7/2014"} << QStringList{"", ""};
        QTest::newRow("en_US, day/month/year: 4/5 is the 4th of May")
            << QByteArray("en_US") << QStringList{"27/4/2014", "4/5/2014"}
            << QStringList{"2014-04-27", "2014-05-04"};
        QTest::newRow("en_US, ambiguous: the settings' reading holds")
            << QByteArray("en_US") << QStringList{"04/05/2014", "6/7/2014"}
            << QStringList{"2014-04-05", "2014-06-07"};
        QTest::newRow("en_US, no date, empty, a date")
            << QByteArray("en_US") << QStringList{"someday", "", "4/27/2014"}
            << QStringList{"", "", "2014-04-27"};
        QTest::newRow("de_DE, month/day/year")
            << QByteArray("de_DE") << QStringList{"4/27/2014", "12/1/2013"}
            << QStringList{"2014-04-27", "2013-12-01"};
        QTest::newRow("de_DE, in its own form")
            << QByteArray("de_DE") << QStringList{"27.04.2014", "01.12.2013"}
            << QStringList{"2014-04-27", "2013-12-01"};
        QTest::newRow("fr_FR, the C locale's form")
            << QByteArray("fr_FR") << QStringList{"27 Apr 2014", "1 Dec 2013"}
            << QStringList{"2014-04-27", "2013-12-01"};
    }
    // Each date goes in the added field of its own row. The bytes are read once whole and once in
    // halves, and both reads must give the same result.
    void datesOfOtherSettings() {
        QFETCH(QByteArray, locale);
        QFETCH(QStringList, dates);
        QFETCH(QStringList, expected);
        TLocaleScope scope(locale.constData());
        QString text;
        for (int i = 0; i < dates.size(); ++i)
            text += QStringLiteral("/m/%1.mp3,0,s%1,9,0,mp3,%2,,1\r\n").arg(i).arg(dates.at(i));
        const QByteArray bytes = Utf16Le(text);
        // A threshold of 1 << 30 bytes is never reached here, so that read is whole; a threshold
        // of 1 splits even these small tables.
        for (const qsizetype splitFrom : {qsizetype(1) << 30, qsizetype(1)}) { // whole, halves
            SetTableSplitFrom(splitFrom);
            TRowStore rows;
            ReadTableBytes(rows, bytes);
            // The threshold goes back to 4 MiB before any QCOMPARE, since a failing check returns
            // early and would leave splitting on for later tests.
            SetTableSplitFrom(4 * 1024 * 1024);
            QCOMPARE(rows.RowCount(), dates.size());
            for (int i = 0; i < dates.size(); ++i) {
                const TDateTime added = rows.Row(i).Added;
                // A date kept as text is NaN in Added while its cell still shows the text. The
                // bytes written back must equal the input, so no date was rewritten into another
                // form.
                if (expected.at(i).isEmpty())
                    QVERIFY2(std::isnan(added), qPrintable(dates.at(i)));
                else
                    QCOMPARE(DateTimeToQDate(added),
                             QDate::fromString(expected.at(i), Qt::ISODate));
                QCOMPARE(rows.CellString(colAddedIndex, i), dates.at(i)); // shown as it was
            }
            QCOMPARE(FromUtf16Le(TableFileBytes(rows)), text);
        }
    }

    // Dates kept as text sort together (before the dates in ascending order,
    // in the order they had) and keep their texts.
    void datesKeptAsTextSortTogether() {
        TLocaleScope en("en_US");
        const QStringList dates{"5/1/2014", "someday", "1/1/2014", "", "later", "3/1/2014"};
        QString text;
        for (int i = 0; i < dates.size(); ++i)
            text += QStringLiteral("/m/%1.mp3,0,s%1,9,0,mp3,%2,,1\r\n").arg(i).arg(dates.at(i));
        TRowStore rows;
        ReadTableBytes(rows, Utf16Le(text));
        // SortedOrder gives the ascending order by the added column, and Permute applies it.
        // Expected: someday, the empty date and later first, in their input order, then the dates
        // by day.
        rows.Permute(SortedOrder(rows, colAddedIndex, true));
        QStringList sorted;
        for (int i = 0; i < rows.RowCount(); ++i)
            sorted << rows.CellString(colAddedIndex, i);
        QCOMPARE(sorted, (QStringList{"someday", "", "later", "1/1/2014", "3/1/2014", "5/1/2014"}));
    }

    // A large table is parsed in two halves at once: every text reads the
    // same rows, the same bad field and message, as when parsed whole. Random
    // texts over the code units the reader acts on (quotes, separators, line
    // breaks, CR alone, bad numbers) put the cut everywhere.
    void halvesReadAsTheWhole() {
        TLocaleScope en("en_US");
        // The outcome of one read: the table as written back, the row count, and the error
        // message, which is empty when there is no error.
        struct TRead {
            QByteArray Written;
            int Rows = 0;
            QString Error;
        };
        // Exceptions are caught so a failed read still yields the rows it kept, and the whole and
        // the halves must stop the same way. The threshold is restored before returning.
        const auto read = [](const QByteArray& data, qsizetype splitFrom) {
            SetTableSplitFrom(splitFrom);
            TRowStore rows;
            TRead result;
            try {
                ReadTableBytes(rows, data);
            } catch (const Exception& e) {
                result.Error = e.Message();
            }
            SetTableSplitFrom(4 * 1024 * 1024);
            result.Rows = rows.RowCount();
            // Writing the rows back turns every cell of a read into one byte string, so comparing
            // two reads compares all their cells.
            result.Written = TableFileBytes(rows);
            return result;
        };
        // The pieces cover the units the reader acts on, plus numbers, a non-ASCII letter, a path
        // with a space, and dates in several forms, including the ambiguous 4/5/2014.
        const QStringList pieces{QStringLiteral("a"),
                                 QStringLiteral(","),
                                 QStringLiteral("\""),
                                 QStringLiteral("\r\n"),
                                 QStringLiteral("\n"),
                                 QStringLiteral("\r"),
                                 QStringLiteral("|"),
                                 QStringLiteral("12"),
                                 QStringLiteral("3.5"),
                                 QStringLiteral("x"),
                                 QStringLiteral("Ä"),
                                 QStringLiteral("/Music/B c.mp3"),
                                 QStringLiteral("4/27/2014 1:02:03 PM"),
                                 QStringLiteral("27/4/2014"),
                                 QStringLiteral("4/5/2014")};
        // A fixed seed makes every run try the same 3000 texts.
        QRandomGenerator rng(19);
        int split = 0;
        for (int round = 0; round < 3000; ++round) {
            QString text;
            // bounded(1, 60) gives 1 to 59 pieces per text.
            const int n = int(rng.bounded(1, 60));
            for (int i = 0; i < n; ++i)
                text += pieces.at(int(rng.bounded(pieces.size())));
            // The mark, followed by the text's 16-bit units as they lie in memory.
            QByteArray data("\xFF\xFE");
            data.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            const TRead whole = read(data, 1 << 30);
            const TRead halves = read(data, 1);
            // Counts the texts that have a line feed at or after their middle.
            split += text.indexOf(u'\n', text.size() / 2) >= 0;
            QCOMPARE(halves.Error, whole.Error);
            QCOMPARE(halves.Rows, whole.Rows);
            QCOMPARE(halves.Written, whole.Written);
            // What was written reads back to itself, dates kept as text too.
            const TRead again = read(whole.Written, 1 << 30);
            QCOMPARE(again.Error, QString());
            QCOMPARE(again.Written, whole.Written);
        }
        // More than 1000 of the 3000 texts must have had a line feed in their second half, so the
        // random texts really gave the halves line breaks to meet at.
        QVERIFY(split > 1000);
    }
};

SORTELLE_TEST_MAIN(TestTableFile)
#include "tst_tablefile.moc"

// The lower-cased paths of a loaded table are made when first needed: every
// reader that ignores case (the find, the filter, relinking,
// the search over the shown grid) answers on a table loaded from its file
// exactly as on the same rows whose paths were set one by one, each lowered
// as it was set. A reader that skipped the store's guarantee would stop the
// program (TGridRow::LowerPath) or compare the paths' capitals.
#include "common/TestMain.h"

#include "GridTestUtil.h"
#include "ui/grid/uCollectionSearch.h"
#include "ui/grid/uGridFilter.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uGridSearch.h"
#include "ui/grid/uPathIndex.h"
#include "ui/grid/uRelink.h"
#include "ui/grid/uTableTextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using grid_test::TLocaleScope;
using sortelle_test::HomeDir;

namespace {
QString Base() {
    return HomeDir() + QStringLiteral("/lower");
}
QString Make(const QString& relative) {
    const QString path = Base() + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot make %s", qPrintable(path));
    return path;
}

// The paths of the table: capitals in ASCII and beyond, and some without any.
QStringList Paths() {
    QStringList paths{
        QStringLiteral("/gone/Music/Song.mp3"),
        QStringLiteral("/gone/music/twin.mp3"),
        QStringLiteral("/GONE/VIDEO/Holiday 2019.MKV"),
        QStringLiteral("/gone/Ärger/Straße.mp3"),
        QStringLiteral("/gone/ärger/klein.mp3"),
        QStringLiteral("C:\\Users\\Anna\\Music\\Live, 2013\\Intro.mp3"),
        QStringLiteral("/gone/Other/TWIN.mp3"),
        (Base() + QStringLiteral("/New/Known.mp3")).toUpper(),
    };
    for (int i = 0; i < 40; ++i) // enough rows for a reader's lists
        paths.append(QStringLiteral("/Library/Shelf %1/Book %2.PDF").arg(i % 7).arg(i));
    return paths;
}

const QStringList Queries{
    QStringLiteral("music"),
    QStringLiteral("MUSIC/"),
    QStringLiteral("twin"),
    QStringLiteral("ärger"),
    QStringLiteral("STRASSE"),
    QStringLiteral("straße"),
    QStringLiteral("holiday 2019"),
    QStringLiteral("users\\anna\\music"),
    QStringLiteral("/library/shelf 3/book 10.pdf"),
    QStringLiteral("library/SHELF 5"),
    QStringLiteral("nowhere at all"),
};

// The rows with their paths set one by one (each lowered as it is set).
void SetOneByOne(TRowStore& rows, const QStringList& paths) {
    for (const QString& path : paths) {
        rows.Append(1);
        const int row = rows.RowCount() - 1;
        rows.SetCellString(colPathIndex, row, path);
        rows.SetCellString(colNameIndex, row, QFileInfo(path).completeBaseName());
        rows.SetCellString(colExtensionIndex, row, QFileInfo(path).suffix());
    }
}

// The same rows written to a table file and read back by the table reader.
QByteArray TableBytes(const QStringList& paths) {
    TRowStore rows;
    SetOneByOne(rows, paths);
    const QString file = HomeDir() + QStringLiteral("/lower.txt");
    WriteTableFile(rows, file, u',', u'|', ekUnicode);
    return ReadTableFile(file);
}

QString RowsShown(const TRowStore& rows) {
    QStringList shown;
    for (int row = 0; row < rows.RowCount(); ++row)
        if (!rows.Row(row).Hidden)
            shown.append(QString::number(row));
    return shown.join(u' ');
}

// What one reader answers for every query, as text to compare.
QStringList Answers(const QString& reader, TRowStore& rows) {
    QStringList answers;
    if (reader == QLatin1String("find")) {
        for (const QString& q : Queries)
            answers.append(QString::number(
                FindRow(rows, colPathIndex, q, soCaseInsensitive | soSearchInvisible, -1)));
    } else if (reader == QLatin1String("filter")) {
        TGridFilter filter(rows);
        for (const QString& q : Queries) {
            // Each query typed a letter at a time: the narrowing keystrokes too.
            for (qsizetype n = 1; n <= q.size(); ++n)
                filter.SetText(q.left(n));
            answers.append(QString::number(filter.ShownCount()) + u':' + RowsShown(rows));
        }
        // Rows read into the filtered store later are tested as they come.
        filter.SetText(QStringLiteral("TWIN"));
        const int first = rows.RowCount();
        ReadTableBytes(rows, TableBytes({QStringLiteral("/Later/Twin.MP3"),
                                         QStringLiteral("/later/other.mp3")}));
        answers.append(QString::number(filter.TestAppended(first)));
        for (int row = first; row < rows.RowCount(); ++row)
            answers.append(QString::number(filter.Wants(row)));
    } else if (reader == QLatin1String("relink")) {
        const QString folder = Base() + QStringLiteral("/New");
        const QSet<QString> names{QStringLiteral("song.mp3"), QStringLiteral("twin.mp3"),
                                  QStringLiteral("known.mp3"), QStringLiteral("intro.mp3")};
        const TFolderIndex index = TFolderIndex::Scan(folder, names);
        const TRelinkPlan plan = PlanRelink(rows, {0, 1, 5, 6}, index, folder);
        for (const TRelinkPlan::TMove& m : plan.Relinked)
            answers.append(QStringLiteral("relinked %1 %2").arg(m.Row).arg(m.NewPath));
        for (const TRelinkPlan::TMove& m : plan.Duplicates)
            answers.append(QStringLiteral("duplicate %1 %2").arg(m.Row).arg(m.NewPath));
    } else if (reader == QLatin1String("search")) {
        for (const QString& q : Queries) {
            QStringList hits;
            for (const TSearchHit& hit : SearchRows(rows, 7, TFilterWords(q), false, 1000))
                hits.append(QString::number(hit.Row));
            answers.append(hits.join(u' '));
        }
    }
    return answers;
}
} // namespace

class TestLowerPaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        QDir(Base()).removeRecursively();
        Make(QStringLiteral("New/Music/Song.mp3"));
        Make(QStringLiteral("New/Music/twin.mp3"));
        Make(QStringLiteral("New/Known.mp3"));
        Make(QStringLiteral("New/Live/INTRO.mp3"));
    }
    void cleanup() { SetTableSplitFrom(4 * 1024 * 1024); }

    void readersAnswerOnLoadedRowsAsOnRowsSetOneByOne_data() {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<bool>("halves"); // parsed in two halves on two threads
        for (const char* reader : {"find", "filter", "relink", "search"}) {
            QTest::addRow("%s", reader) << QString::fromLatin1(reader) << false;
            QTest::addRow("%s, halves", reader) << QString::fromLatin1(reader) << true;
        }
    }
    void readersAnswerOnLoadedRowsAsOnRowsSetOneByOne() {
        QFETCH(QString, reader);
        QFETCH(bool, halves);
        TLocaleScope en("en_US");
        const QStringList paths = Paths();

        TRowStore byOne;
        SetOneByOne(byOne, paths);
        const QStringList expected = Answers(reader, byOne);

        const QByteArray bytes = TableBytes(paths);
        SetTableSplitFrom(halves ? 64 : 4 * 1024 * 1024);
        TRowStore loaded;
        ReadTableBytes(loaded, bytes);
        SetTableSplitFrom(4 * 1024 * 1024);
        QCOMPARE(loaded.RowCount(), paths.size());
        for (int row = 0; row < loaded.RowCount(); ++row)
            QCOMPARE(loaded.Row(row).Text(0), byOne.Row(row).Text(0));

        QCOMPARE(Answers(reader, loaded), expected);
        // The answers ignore case: a path's capitals never hid it.
        QVERIFY(expected.join(u'\n') != QStringLiteral("-1\n").repeated(Queries.size()).chopped(1));
    }

    void rowsChangedOrReadLaterAreLowered() {
        // A path set after the load, and rows read into the store after its
        // lower-cased paths were made, are found ignoring case as well.
        TLocaleScope en("en_US");
        TRowStore rows;
        ReadTableBytes(rows,
                       TableBytes({QStringLiteral("/a/One.mp3"), QStringLiteral("/a/Two.mp3")}));
        rows.SetCellString(colPathIndex, 1, QStringLiteral("/b/CHANGED.mp3"));
        QCOMPARE(FindRow(rows, colPathIndex, QStringLiteral("one"), soCaseInsensitive, -1), 0);
        QCOMPARE(FindRow(rows, colPathIndex, QStringLiteral("changed"), soCaseInsensitive, -1), 1);
        ReadTableBytes(rows, TableBytes({QStringLiteral("/c/THREE.mp3")}));
        QCOMPARE(FindRow(rows, colPathIndex, QStringLiteral("three"), soCaseInsensitive, -1), 2);
        rows.Delete(0);
        rows.Append(1);
        rows.SetCellString(colPathIndex, 2, QStringLiteral("/d/Four.mp3"));
        QCOMPARE(FindRow(rows, colPathIndex, QStringLiteral("FOUR"), soCaseInsensitive, -1), 2);
        QCOMPARE(FindRow(rows, colPathIndex, QStringLiteral("One"), soCaseInsensitive, -1), -1);
    }
};

SORTELLE_TEST_MAIN(TestLowerPaths)
#include "tst_lowerpaths.moc"

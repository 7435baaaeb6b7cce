// The names a Linux folder holds, imported into a collection on real files by
// folder, by drop and by the open dialog: names that differ only in case, a
// name that is the beginning of another, capital extensions, names that are
// not UTF-8, a path longer than the system opens. Each file is its own entry,
// typed by its extension whatever its case, named by its own bytes after the
// table is written and read again; the same files imported again are the
// duplicates, and no other file is.
#include "common/ByteNames.h"
#include "common/TestMain.h"

#include "MainFixture.h"
#include "platform/NativePath.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

using namespace sortelle_test;

namespace {
struct TFileCase {
    QByteArray Name; // below the library folder, as bytes
    int Size;
    int Type;
};
const QList<TFileCase>& Library() {
    static const QList<TFileCase> files{
        {"Song.mp3", 30000, 9},   {"UPPER.MP3", 1000, 9},
        {"Mixed.Mp4", 1000, 10},  {"bad\xff\xfename.mp3", 2000, 9},
        {"caf\xe9.mp3", 3000, 9}, {"file.m", 10, 15},
        {"file.mkv", 20, 10},     {"song.mp3", 12000, 9},
    };
    return files;
}
} // namespace

class TestFileNames : public QObject {
    Q_OBJECT
    TMainFixture f;
    QTreeWidgetItem* fColl = nullptr;
    QTreeWidgetItem* fOther = nullptr;
    QString fFolder;
    QByteArray fLibrary; // the folder's bytes
    QByteArray fTooLong; // a file below it whose path is past the limit

    void Drop(const QByteArray& uriList) {
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"), uriList);
        QWidget* viewport = f.G().viewport();
        const QPoint at = viewport->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
        QTRY_VERIFY(!f.W().Importing());
        QTRY_VERIFY(f.Panel(0).endsWith(QStringLiteral(" items added.")));
    }
    static QByteArray FileUrl(const QByteArray& path) {
        return "file://" + path.toPercentEncoding("/");
    }
    // Imports the library's files (and the one too long) the way asked.
    void Import(const QString& how) {
        f.W().StatusBar->SetPanelText(0, QString());
        if (how == u"folder") {
            fFolder = CataloguePath(fLibrary);
            f.W().mnuImportFolder->trigger();
        } else if (how == u"drop") {
            Drop(FileUrl(fLibrary) + "\r\n");
        } else if (how == u"dropped files") {
            QByteArray list;
            for (const TFileCase& file : Library())
                list += FileUrl(fLibrary + '/' + file.Name) + "\r\n";
            Drop(list + FileUrl(fTooLong) + "\r\n");
        } else {
            // The dialog shows each byte that is not UTF-8 as U+FFFD.
            f.DialogFiles.clear();
            for (const TFileCase& file : Library())
                f.DialogFiles << QString::fromUtf8(fLibrary + '/' + file.Name);
            f.DialogFiles << QString::fromUtf8(fTooLong);
            f.W().mnuImportFiles->trigger();
        }
    }

private Q_SLOTS:
    void initTestCase() {
        f.InstallSeams();
        SetOpenFolderHandler([this](QWidget*) { return fFolder; });
    }
    void init() {
        f.Start();
        TfrmMain::SetDurationLookup([](const QString&) { return QStringLiteral("00:01"); });
        fLibrary = QFile::encodeName(TMainFixture::FilesFolder()) + "/lib\xe9";
        QVERIFY(::mkdir(fLibrary.constData(), 0755) == 0);
        for (const TFileCase& file : Library())
            QVERIFY(MakeByteFile(fLibrary + '/' + file.Name, file.Size));
        fTooLong = MakeTooLongFile(fLibrary, "deep.mp3");
        QVERIFY(fTooLong.size() > MaxNativePathBytes);
        QTreeWidgetItem* cat = f.AddNode(nullptr, QStringLiteral("Media"), ntCategory);
        fColl = f.AddNode(cat, QStringLiteral("Library"), ntCollection);
        fOther = f.AddNode(cat, QStringLiteral("Other"), ntCollection);
        f.T().setCurrentItem(fColl);
    }
    void cleanup() {
        const TByteTreeRemover remover{QFile::encodeName(TMainFixture::FilesFolder())};
        f.Stop();
        QVERIFY2(f.Reports.isEmpty(), qPrintable(f.Reports.join(u'\n')));
    }

    void eachFileItsOwnEntry_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Import Folder") << QStringLiteral("folder");
        QTest::newRow("a folder dropped") << QStringLiteral("drop");
        QTest::newRow("files dropped") << QStringLiteral("dropped files");
        QTest::newRow("the open dialog") << QStringLiteral("dialog");
    }
    void eachFileItsOwnEntry() {
        QFETCH(QString, how);
        Import(how);
        const int count = int(Library().size());
        QCOMPARE(f.Panel(0), QStringLiteral("%1 items added.").arg(count));
        QCOMPARE(f.Panel(1), QStringLiteral("1 file left out: its path is longer than the system "
                                            "can open (4,096 bytes)."));
        // Written to the table file and read again.
        f.T().setCurrentItem(fOther);
        f.T().setCurrentItem(fColl);
        QTRY_COMPARE(f.G().RowCount(), count);
        QMap<QByteArray, int> rows; // each file's row, by its bytes
        for (int row = 0; row < count; ++row)
            rows.insert(NativePath(f.G().Cells(colPathIndex, row)), row);
        for (const TFileCase& file : Library()) {
            const QByteArray path = fLibrary + '/' + file.Name;
            QVERIFY2(rows.contains(path), path.constData());
            const int row = rows.value(path);
            QCOMPARE(f.G().CellByName(QStringLiteral("colType"), row).AsInteger(), file.Type);
            QCOMPARE(f.G().CellByName(QStringLiteral("colSize"), row).AsString(),
                     QString::number(file.Size / 1048576.0, 'f', 1));
            QVERIFY(!NativePath(f.G().Cells(colNameIndex, row)).isEmpty());
        }

        // The same files again: every one a duplicate, and only those.
        f.W().StatusBar->SetPanelText(1, QString());
        Import(how);
        QCOMPARE(f.Panel(0), QStringLiteral("0 items added."));
        QCOMPARE(f.Panel(1), QStringLiteral("%1 duplicates found and discarded. 1 file left out: "
                                            "its path is longer than the system can open "
                                            "(4,096 bytes).")
                                 .arg(count));
        QCOMPARE(f.G().RowCount(), count);
    }

    void otherFilesAreNoDuplicates_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("imported");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("the same path") << "x/a.mp3"
                                       << "x/a.mp3" << true;
        QTest::newRow("the same file written otherwise") << "x//./a.mp3"
                                                         << "x/a.mp3" << true;
        QTest::newRow("a path that ends with it") << "backup/x/a.mp3"
                                                  << "x/a.mp3" << false;
        QTest::newRow("a longer name") << "x/a.mp3.old"
                                       << "x/a.mp3" << false;
        QTest::newRow("a longer extension") << "x/a.mkv"
                                            << "x/a.m" << false;
        QTest::newRow("other case") << "x/A.MP3"
                                    << "x/a.mp3" << false;
    }
    void otherFilesAreNoDuplicates() {
        QFETCH(QString, held);
        QFETCH(QString, imported);
        QFETCH(bool, duplicate);
        TMainFixture::MakeFile(imported);
        const QString folder = TMainFixture::FilesFolder() + u'/';
        f.AddRows({folder + held});
        // One file and many (the import asks the index of the paths then).
        for (const int others : {0, 20}) {
            QStringList files{folder + imported};
            for (int i = 0; i < others; ++i)
                files << TMainFixture::MakeFile(QStringLiteral("y/%1.mp3").arg(i));
            f.DialogFiles = files;
            f.W().mnuImportFiles->trigger();
            QCOMPARE(
                f.Panel(0),
                QStringLiteral("%1 items added.").arg(others + (duplicate || others > 0 ? 0 : 1)));
            QCOMPARE(f.G().RowCount(), duplicate ? 1 + others : 2 + others);
        }
    }
};

SORTELLE_TEST_MAIN(TestFileNames)
#include "tst_filenames.moc"

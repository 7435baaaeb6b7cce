// Symbolic links in the data folder, with the whole program in this process:
// a link at a data file's name, pointing at a file outside the folder (here
// a shell start-up file), is never read or written through: the file it
// points at stays byte for byte, the user is told which file, and what the
// program would have written is kept in a recovery file. A data folder that
// is itself a link (or below one) works as any other.
#include "common/DataFiles.h"
#include "common/ProgramWindows.h"
#include "common/TestMain.h"

#include "app/uProgram.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/RegionalSettings.h"
#include "player/uMediaPlayer.h"
#include "ui/grid/uItemGrid.h"
#include "ui/main/uMain.h"
#include "ui/main/uStatusBar.h"
#include "ui/main/uTreeViewAdapter.h"

#include <QTreeWidget>

using namespace data_files;
using namespace program_windows;

class TestDataLinks : public QObject {
    Q_OBJECT

    QStringList fReports;

    static QString Documents() { return sortelle_test::HomeDir() + QStringLiteral("/Documents"); }
    static QString Outside() { return sortelle_test::HomeDir() + QStringLiteral("/outside"); }
    static QString MakeFile(const QString& name) {
        const QString path = sortelle_test::HomeDir() + QStringLiteral("/files/") + name;
        WriteAll(path, "some content");
        return path;
    }

    QTreeWidget& T() { return *frmMain->tvwCategories; }
    TItemGrid& G() { return *frmMain->grdTable; }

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
        SetMessageBoxHandler([](const QString&, const QString&, TMessageIcon) {});
        TfrmMain::SetImportEventInterval(0);
        SetRegionalSettings(TRegionalSettings::FromLocale(QLocale(QStringLiteral("en_US"))));
    }
    void init() {
        fReports.clear();
        QDir(Documents()).removeRecursively();
        QDir(Outside()).removeRecursively();
    }
    void cleanup() {
        if (frmMain)
            DestroyWindows();
    }

    void linkAtADataFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("categories.xml") << "categories.xml";
        QTest::newRow("table1.txt") << "table1.txt";
        QTest::newRow("lastsession.json") << "lastsession.json";
        QTest::newRow("frmMain.ini") << "frmMain.ini";
        QTest::newRow("frmOptions.ini") << "frmOptions.ini";
        QTest::newRow("frmPlayer.ini") << "frmPlayer.ini";
    }
    void linkAtADataFileName() {
        QFETCH(QString, name);
        const bool isTree = name == QLatin1String("categories.xml");
        const bool isTable = name == QLatin1String("table1.txt");
        if (!isTree)
            WriteAll(File(QStringLiteral("categories.xml")),
                     "<xml><item text=\"M\" NodeID=\"0\" NodeType=\"0\"><item text=\"C\" "
                     "NodeID=\"1\" NodeType=\"2\"/><item text=\"D\" NodeID=\"2\" "
                     "NodeType=\"2\"/></item></xml>");
        const QString target = Outside() + QStringLiteral("/.bashrc");
        const QByteArray original =
            "# ~/.bashrc\nexport PATH=\"$HOME/bin:$PATH\"\nalias ll='ls -l'\n";
        WriteAll(target, original);
        QVERIFY(QDir().mkpath(Folder()));
        QVERIFY(QFile::link(target, File(name)));
        const auto told = [&](const QString& text) {
            return text.contains(QDir::toNativeSeparators(File(name))) &&
                   text.contains(QLatin1String("symbolic link"));
        };

        Start();
        if (isTable) {
            T().setCurrentItem(Find(QStringLiteral("C")));
            QCOMPARE(G().RowCount(), 0); // the link's target is not read as rows
            QVERIFY2(told(frmMain->StatusBar->PanelText(1)),
                     qPrintable(frmMain->StatusBar->PanelText(1)));
            QVERIFY(frmMain->ImportFiles({MakeFile(QStringLiteral("a.mp3"))}));
            T().setCurrentItem(Find(QStringLiteral("D"))); // the save is refused
            QCOMPARE(G().RowCount(), 1);                   // nothing lost
        } else if (isTree) {
            QCOMPARE(T().topLevelItemCount(), 0);
            Add(nullptr, QStringLiteral("New"), ntCategory);
        } else if (name == QLatin1String("lastsession.json")) {
            T().setCurrentItem(Find(QStringLiteral("C")));
        }
        CloseMain();
        if (frmMain)
            DestroyWindows();

        // Never written through, never read into the folder.
        QCOMPARE(ReadAll(target), original);
        QVERIFY(QFileInfo(File(name)).isSymLink());
        QCOMPARE(QFileInfo(File(name)).symLinkTarget(), target);
        for (const QString& entry : QDir(Folder()).entryList(QDir::Files | QDir::NoSymLinks))
            QVERIFY2(ReadAll(File(entry)) != original, qPrintable(entry));
        // The user is told which file.
        bool wasTold = false;
        for (const QString& report : fReports)
            wasTold = wasTold || told(report);
        QVERIFY2(wasTold, qPrintable(fReports.join(u'\n')));
        // What the program would have written is kept beside it.
        const QString recovered = File(name + QStringLiteral(".recovered"));
        QVERIFY(QFileInfo(recovered).size() > 2);
        if (isTree)
            QVERIFY(ReadAll(recovered).contains("text=\"New\""));
        if (isTable)
            QVERIFY(QString::fromUtf16(
                        reinterpret_cast<const char16_t*>(ReadAll(recovered).constData() + 2),
                        (QFileInfo(recovered).size() - 2) / 2)
                        .contains(QLatin1String("a.mp3")));
        bool namesIt = false;
        for (const QString& report : fReports)
            namesIt = namesIt || report.contains(QDir::toNativeSeparators(recovered));
        QVERIFY2(namesIt, qPrintable(fReports.join(u'\n')));
    }

    // The data folder below a link, and the data folder itself a link: the
    // program reads and writes there as anywhere else.
    void linkedDataFolder_data() {
        QTest::addColumn<QString>("linked"); // the folder that is a link
        QTest::newRow("Documents/quendrix") << "/quendrix";
        QTest::newRow("the data folder itself") << "/quendrix/Sortelle/Options";
    }
    void linkedDataFolder() {
        QFETCH(QString, linked);
        const QString real = Outside() + QStringLiteral("/moved");
        QVERIFY(QDir().mkpath(real));
        QVERIFY(QDir().mkpath(QFileInfo(Documents() + linked).absolutePath()));
        QVERIFY(QFile::link(real, Documents() + linked));

        Start();
        QTreeWidgetItem* music = Add(nullptr, QStringLiteral("Music"), ntCategory);
        QTreeWidgetItem* jazz = Add(music, QStringLiteral("Jazz"), ntCollection);
        Add(music, QStringLiteral("Rock"), ntCollection);
        T().setCurrentItem(jazz);
        QVERIFY(frmMain->ImportFiles({MakeFile(QStringLiteral("b.mp3"))}));
        T().setCurrentItem(Find(QStringLiteral("Rock")));
        QVERIFY(CloseMain());
        DestroyWindows();
        QVERIFY2(fReports.isEmpty(), qPrintable(fReports.join(u'\n')));
        QVERIFY(QFileInfo(Documents() + linked).isSymLink());
        QVERIFY(QFileInfo(File(QStringLiteral("categories.xml"))).isFile());
        QVERIFY(QFileInfo(File(QStringLiteral("table1.txt"))).isFile());

        Start();
        QCOMPARE(T().topLevelItemCount(), 1);
        T().setCurrentItem(Find(QStringLiteral("Jazz")));
        QCOMPARE(G().RowCount(), 1);
        QVERIFY(CloseMain());
        DestroyWindows();
        QVERIFY2(fReports.isEmpty(), qPrintable(fReports.join(u'\n')));
    }
};

SORTELLE_TEST_MAIN(TestDataLinks)
#include "tst_datalinks.moc"

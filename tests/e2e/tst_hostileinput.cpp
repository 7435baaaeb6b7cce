// Every reader takes time in proportion to its input, whatever its shape: a
// file of each reader's worst shapes is read within 2 s of a valid file of
// the same size (bench_hostile measures them at 100 MB). A categories file
// with an attribute flood is malformed input: the usual error, the usual
// backup, and the window is there at once.
#include "common/TestMain.h"

#include "../../bench/HostileInputs.h"

#include "app/uProgram.h"
#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "ui/main/uMain.h"

#include <QElapsedTimer>
#include <QTreeWidget>

namespace {
constexpr qsizetype Size = 3 << 20;

double Ms(const std::function<void()>& body) {
    QElapsedTimer timer;
    timer.start();
    body();
    return timer.nsecsElapsed() / 1e6;
}
} // namespace

class TestHostileInput : public QObject {
    Q_OBJECT

    QStringList fReports;
    static QString Folder() {
        return sortelle_test::HomeDir() + QStringLiteral("/Documents/quendrix/Sortelle/Options");
    }
    static void WriteAll(const QString& path, const QByteArray& data) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(data), data.size());
    }
    // From creating the windows to the main window on the screen.
    double StartMs() {
        QElapsedTimer timer;
        timer.start();
        CreateWindows();
        frmMain->show();
        if (!QTest::qWaitForWindowExposed(frmMain))
            return -1;
        QCoreApplication::processEvents();
        return timer.nsecsElapsed() / 1e6;
    }

private Q_SLOTS:
    void initTestCase() {
        SetErrorReportHandler([this](const QString& message) {
            fReports << message;
            return TErrorChoice::Continue;
        });
    }
    void cleanup() {
        if (frmMain)
            DestroyWindows();
    }

    void readerIsLinear_data() {
        QTest::addColumn<QByteArray>("reader");
        QTest::addColumn<int>("shape");
        for (int i = 0; i < hostile::Shapes().size(); ++i) {
            const hostile::TShape& shape = hostile::Shapes()[i];
            QTest::addRow("%s: %s", shape.Reader, shape.Name) << QByteArray(shape.Reader) << i;
        }
    }
    void readerIsLinear() {
        QFETCH(QByteArray, reader);
        QFETCH(int, shape);
        const QByteArray valid = hostile::ValidFile(reader, Size);
        const QByteArray bad = hostile::Shapes()[shape].Make(Size);
        QVERIFY(bad.size() >= qMin<qsizetype>(valid.size(), Size) / 2);
        const double validMs = Ms([&] { hostile::Read(reader, valid); });
        const double badMs = Ms([&] { hostile::Read(reader, bad); });
        qInfo("%s: valid %.1f ms, this shape %.1f ms", reader.constData(), validMs, badMs);
        QVERIFY2(badMs < validMs + 2000, qPrintable(QString::number(badMs)));
    }

    // Many attributes on one element: refused with the parser's kind of
    // message and the line it is on; a generous number still reads.
    void attributeFlood_data() {
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("reads");
        QTest::newRow("97 more") << 97 << true;
        QTest::newRow("98 more") << 98 << false;
        QTest::newRow("200,000 more") << 200000 << false;
    }
    void attributeFlood() {
        QFETCH(int, extra);
        QFETCH(bool, reads);
        QByteArray data = "<xml>\n<item text=\"a\" NodeID=\"0\" NodeType=\"0\"/>\n<item text=\"b\" "
                          "NodeID=\"1\" NodeType=\"0\"";
        for (int i = 0; i < extra; ++i)
            data += " a" + QByteArray::number(i) + "='>'";
        data += "/>\n</xml>";
        TTree tree;
        hostile::TCountingTreeView view;
        try {
            tree.LoadFromBytes(view, data);
            QVERIFY(reads);
            QCOMPARE(view.Count, 2);
        } catch (const EParseError& e) {
            QVERIFY2(!reads, qPrintable(e.Message()));
            QVERIFY2(e.Message().startsWith(QLatin1String(
                         "An element has more than 100 attributes.\nLine: 3\n<item text=\"b\"")),
                     qPrintable(e.Message().left(200)));
            QCOMPARE(view.Count, 0); // a file that does not parse adds no node
        }
    }

    // An error before the flood is the one reported.
    void errorBeforeTheFlood() {
        QByteArray data = "<xml>\n<item text=\"a\" NodeID=\"0\" NodeType=\"0\">\n</wrong>\n<item";
        for (int i = 0; i < 1000; ++i)
            data += " a" + QByteArray::number(i) + "=\"\"";
        data += "/></xml>";
        TTree tree;
        hostile::TCountingTreeView view;
        try {
            tree.LoadFromBytes(view, data);
            QFAIL("loaded");
        } catch (const EParseError& e) {
            QVERIFY2(!e.Message().contains(QLatin1String("attributes")), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(QLatin1String("Line: 3")), qPrintable(e.Message()));
        }
    }

    // The whole window: a categories file with 200,000 attributes on one
    // element shows the window within 2 s of a valid file of the same size,
    // with the error and the file kept as a backup.
    void floodedCategoriesFileAtStart() {
        const QString file = Folder() + QStringLiteral("/categories.xml");
        QDir(Folder()).removeRecursively();
        QByteArray flood = "<xml><item text=\"x\" NodeID=\"0\" NodeType=\"0\"";
        for (int i = 0; i < 200000; ++i)
            flood += " a" + QByteArray::number(i) + "=\"\"";
        flood += "/></xml>";
        WriteAll(file, hostile::ValidFile("categories", flood.size()));
        const double validMs = StartMs();
        QVERIFY(validMs >= 0);
        QVERIFY(fReports.isEmpty());
        frmMain->close();
        DestroyWindows();

        QDir(Folder()).removeRecursively();
        WriteAll(file, flood);
        const double floodMs = StartMs();
        QVERIFY(floodMs >= 0);
        qInfo("window shown: valid %.0f ms, flooded %.0f ms", validMs, floodMs);
        QVERIFY2(floodMs < validMs + 2000, qPrintable(QString::number(floodMs)));
        QCOMPARE(fReports.size(), 1);
        QVERIFY2(fReports.at(0).contains(QLatin1String("more than 100 attributes")),
                 qPrintable(fReports.at(0).left(300)));
        QVERIFY2(fReports.at(0).contains(QStringLiteral("categories.xml.bak")),
                 qPrintable(fReports.at(0).left(300)));
        QFile backup(file + QStringLiteral(".bak"));
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), flood);
        QCOMPARE(frmMain->tvwCategories->topLevelItemCount(), 0);
    }

    // A list of the same node again and again keeps it once.
    void sessionRepeatsKeptOnce() {
        QByteArray repeated = "{\"version\":1,\"expanded\":[1";
        for (int i = 0; i < 500000; ++i)
            repeated += ",1";
        const TLastSession session = TLastSession::FromBytes(repeated + "]}");
        QCOMPARE(session.Expanded, QList<std::int32_t>{1});
        const TLastSession mixed =
            TLastSession::FromBytes("{\"version\":1,\"expanded\":[3,1,3,2,1],\"shown\":2}");
        QCOMPARE(mixed.Expanded, (QList<std::int32_t>{3, 1, 2}));
    }
};

SORTELLE_TEST_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"

// The end of the desktop session: the whole program runs in a child process
// (this test program in its --program mode, which runs the program entry)
// and gets a real SIGTERM, as at a logout. It must end within a few seconds
// in every state, cleanly, and what cannot be written where it belongs must
// be in a recovery file that the next start names.
#include "common/ChildProgram.h"
#include "common/DataFiles.h"
#include "common/HungMount.h"
#include "common/RealFaults.h"
#include "common/TestMain.h"

#include "app/uProgram.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/Recovery.h"
#include "platform/SessionEnd.h"
#include "ui/main/uMain.h"

#include <QTreeWidget>

#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <cstdio>

using namespace real_faults;

using namespace data_files;

namespace {
const QByteArray SmallTree =
    "<xml><item text=\"Music\" NodeID=\"0\" NodeType=\"0\"><item text=\"Jazz\" "
    "NodeID=\"1\" NodeType=\"2\"/></item></xml>";

// The program in a process of its own, with this process's home.
class TChild : public TChildProgram {
public:
    // `import`: once shown, the program shows collection 1 and imports that
    // file into it, as a user would, so its table has changed.
    explicit TChild(const QString& import = {}) : TChildProgram(Args(import)) {}
    // This test program in another of its modes.
    explicit TChild(const QStringList& args) : TChildProgram(args) {}

private:
    static QStringList Args(const QString& import) {
        QStringList args{QStringLiteral("--program")};
        if (!import.isEmpty())
            args << import;
        return args;
    }
};

// Within the deadline, and some time to spare for a loaded machine.
constexpr int EndWithinMs = SessionEndSeconds * 1000 + 2000;
} // namespace

class TestLogout : public QObject {
    Q_OBJECT

    static QString Recovered(const QString& name) {
        return sortelle_test::HomeDir() +
               QStringLiteral("/.local/state/quendrix/Sortelle/Recovery/") + name +
               QStringLiteral(".recovered");
    }

private Q_SLOTS:
    void init() {
        QDir(sortelle_test::HomeDir() + QStringLiteral("/Documents")).removeRecursively();
        QDir(sortelle_test::HomeDir() + QStringLiteral("/.local/state")).removeRecursively();
    }

    // The start-up error report is open (the main window's state file holds
    // a value that is no number): SIGTERM closes it, writes the tree, and the
    // program ends instead of going on to show a half-closed window.
    void duringTheStartupErrorReport() {
        WriteAll(File(QStringLiteral("categories.xml")), SmallTree);
        WriteAll(File(QStringLiteral("frmMain.ini")), "[frmMain]\r\nFlags=abc\r\n\r\n");
        TChild child;
        // The report logs its message when it opens.
        const bool reportOpen = child.WaitFor("'abc' is not a valid integer value", 20000);
        const qint64 ms = child.Terminate(EndWithinMs);
        QVERIFY2(ms >= 0, "still running after SIGTERM");
        QVERIFY2(reportOpen, child.Output().constData());
        QVERIFY2(child.EndedCleanly(), child.Output().constData());
        QVERIFY(!child.Output().contains("shown"));
        QCOMPARE(ReadAll(File(QStringLiteral("categories.xml"))), SmallTree);
        QVERIFY(ReadAll(File(QStringLiteral("frmOptions.ini"))).startsWith("[frmOptions]"));
        qInfo("ended %lld ms after SIGTERM", ms);
    }

    // The data folder cannot be written at the close (read-only, or full):
    // SIGTERM still ends the program within seconds; the tree and the window
    // states go to recovery files in the state folder, the old files stay
    // as they were, and the next start tells the user where the work is.
    void duringAFailingClose_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-only data folder") << true;
        QTest::newRow("full data folder") << false;
    }
    void duringAFailingClose() {
        QFETCH(bool, readOnly);
        TSmallDisk disk(Folder());
        if (!disk.Mounted())
            QSKIP(qPrintable(disk.SkipReason()));
        // A tree written the way the program writes it; a state file of an
        // earlier run that is to stay as it is.
        WriteAll(File(QStringLiteral("categories.xml")), SmallTree);
        const QByteArray oldState = "[frmMain]\r\nFormVersion=0\r\nPanel1_Width=200\r\n\r\n";
        WriteAll(File(QStringLiteral("frmMain.ini")), oldState);
        const QByteArray oldTable("\xFF\xFE", 2); // collection 1, no entries yet
        WriteAll(File(QStringLiteral("table1.txt")), oldTable);
        const QString song = sortelle_test::HomeDir() + QStringLiteral("/files/song.mp3");
        WriteAll(song, "not really a song");
        const QStringList before = QDir(Folder()).entryList(QDir::Files);
        {
            TChild child(song);
            QVERIFY2(child.WaitFor("shown", 20000), child.Output().constData());
            if (readOnly) // once the journal's writes of the import have ended
                QTRY_VERIFY_WITH_TIMEOUT(disk.SetReadOnly(true), 3000);
            else
                disk.Fill();
            const qint64 ms = child.Terminate(EndWithinMs);
            QVERIFY2(ms >= 0, "still running after SIGTERM");
            QVERIFY2(child.EndedCleanly(), child.Output().constData());
            qInfo("ended %lld ms after SIGTERM", ms);
            QVERIFY(child.Output().contains("Kept instead in"));
        }
        // The old files as they were; nothing beside them.
        QCOMPARE(ReadAll(File(QStringLiteral("categories.xml"))), SmallTree);
        QCOMPARE(ReadAll(File(QStringLiteral("frmMain.ini"))), oldState);
        QCOMPARE(ReadAll(File(QStringLiteral("table1.txt"))), oldTable);
        QStringList after = QDir(Folder()).entryList(QDir::Files);
        // On the read-only disk the journal of the import cannot be removed:
        // it stays, and the next start applies it as well.
        // (Unless the disk turned read-only before it was first written.)
        const bool journalLeft = after.removeOne(QStringLiteral("journal"));
        QVERIFY(readOnly || !journalLeft);
        // On the full disk the journal, removed by the close, leaves room
        // for where the user left off.
        if (!readOnly)
            after.removeOne(QStringLiteral("lastsession.json"));
        QVERIFY2(after == before, qPrintable(after.join(u' ')));
        // The work in the state folder.
        QCOMPARE(ReadAll(Recovered(QStringLiteral("categories.xml"))), SmallTree);
        const QByteArray state = ReadAll(Recovered(QStringLiteral("frmMain.ini")));
        QVERIFY2(state.startsWith("[frmMain]\r\nFormVersion=0\r\nPanel1_Width=200\r\n") &&
                     state.contains("NormPos="),
                 state.constData());
        QVERIFY(ReadAll(Recovered(QStringLiteral("frmOptions.ini"))).startsWith("[frmOptions]"));
        QVERIFY(ReadAll(Recovered(QStringLiteral("frmPlayer.ini"))).startsWith("[frmPlayer]"));
        // The imported entry, in the table's own format.
        const QByteArray table = ReadAll(Recovered(QStringLiteral("table1.txt")));
        QVERIFY(table.startsWith("\xFF\xFE"));
        QVERIFY(QString::fromUtf16(reinterpret_cast<const char16_t*>(table.constData() + 2),
                                   (table.size() - 2) / 2)
                    .startsWith(song + QStringLiteral(",0,song,9,0,mp3,")));

        // The next start names every recovery file.
        if (readOnly)
            QVERIFY(disk.SetReadOnly(false));
        else
            disk.Free();
        QStringList messages;
        SetMessageBoxHandler(
            [&](const QString& text, const QString&, TMessageIcon) { messages << text; });
        SetErrorReportHandler([](const QString&) { return TErrorChoice::Continue; });
        CreateWindows();
        frmMain->show();
        QTRY_COMPARE(messages.size(), journalLeft ? 2 : 1);
        if (journalLeft) {
            QVERIFY2(messages.takeFirst().contains(QStringLiteral("1 collection (1 entry added)")),
                     qPrintable(messages.join(u'\n')));
            QVERIFY(ReadAll(File(QStringLiteral("table1.txt"))).size() > oldTable.size());
        }
        for (const char* name :
             {"categories.xml", "table1.txt", "frmMain.ini", "frmOptions.ini", "frmPlayer.ini"})
            QVERIFY2(messages.at(0).contains(Recovered(QString::fromLatin1(name))),
                     qPrintable(messages.at(0)));
        frmMain->close();
        DestroyWindows();
        SetMessageBoxHandler({});
        SetErrorReportHandler({});
    }

    // A save fails (the disk is full) and the user answers the error report
    // with "Close Application" or "Restart": the program ends as at a logout,
    // what could not be written is in recovery files, the real cause is
    // named, and the next start (the restarted copy too) names the files.
    void closeOrRestartAfterAFailedSave_data() {
        QTest::addColumn<QString>("choice");
        QTest::newRow("Close Application") << QStringLiteral("close");
        QTest::newRow("Restart") << QStringLiteral("restart");
    }
    void closeOrRestartAfterAFailedSave() {
        QFETCH(QString, choice);
        TSmallDisk disk(Folder());
        if (!disk.Mounted())
            QSKIP(qPrintable(disk.SkipReason()));
        WriteAll(File(QStringLiteral("categories.xml")), SmallTree);
        const QByteArray oldTable("\xFF\xFE", 2);
        WriteAll(File(QStringLiteral("table1.txt")), oldTable);
        const QString song = sortelle_test::HomeDir() + QStringLiteral("/files/song.mp3");
        WriteAll(song, "not really a song");
        const QString restarted = sortelle_test::HomeDir() + QStringLiteral("/restarted");
        QFile::remove(restarted);
        {
            TChild child(QStringList{QStringLiteral("--program-answer"), choice, song, restarted});
            QVERIFY2(child.WaitFor("shown", 20000), child.Output().constData());
            disk.Fill();
            child.Send("close\n"); // the user closes the window; the table cannot be written
            QVERIFY2(child.WaitForEnd(EndWithinMs), child.Output().constData());
            const QByteArray output = child.Output();
            QVERIFY2(output.contains("report: Could not write the file") &&
                         output.contains("No space left on device"),
                     output.constData());
            QCOMPARE(output.count("report: "), 1); // asked once, then nothing more
            QCOMPARE(child.ExitCode(), choice == QLatin1String("close") ? 1 : 0);
        }
        QCOMPARE(ReadAll(File(QStringLiteral("table1.txt"))), oldTable);
        const QByteArray table = ReadAll(Recovered(QStringLiteral("table1.txt")));
        QVERIFY(QString::fromUtf16(reinterpret_cast<const char16_t*>(table.constData() + 2),
                                   (table.size() - 2) / 2)
                    .startsWith(song + QStringLiteral(",0,song,9,0,mp3,")));
        QVERIFY(ReadAll(Recovered(QStringLiteral("frmMain.ini"))).startsWith("[frmMain]"));
        if (choice == QLatin1String("restart"))
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(restarted), 10000);
        else
            QVERIFY(!QFile::exists(restarted));

        disk.Free();
        QStringList messages;
        SetMessageBoxHandler(
            [&](const QString& text, const QString&, TMessageIcon) { messages << text; });
        SetErrorReportHandler([](const QString&) { return TErrorChoice::Continue; });
        CreateWindows();
        frmMain->show();
        QTRY_COMPARE(messages.size(), 1);
        QVERIFY2(messages.at(0).contains(Recovered(QStringLiteral("table1.txt"))),
                 qPrintable(messages.at(0)));
        frmMain->close();
        DestroyWindows();
        SetMessageBoxHandler({});
        SetErrorReportHandler({});
    }

    // The deadline: a program that makes no progress after the session's end
    // is ended by it; one that goes on writing is not cut off.
    void deadlineEndsOnlyAProgramWithoutProgress() {
        QProcess stuck;
        QElapsedTimer t;
        t.start();
        stuck.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--stuck")});
        QVERIFY(stuck.waitForFinished(8000));
        QCOMPARE(stuck.exitCode(), 128 + SIGTERM);
        QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(stuck.readAllStandardError().contains("made no progress"));

        QProcess writing;
        t.restart();
        writing.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writing")});
        QVERIFY(writing.waitForFinished(10000));
        QCOMPARE(writing.exitCode(), 0);
        QVERIFY(t.elapsed() >= 3000);
    }

    // The collection shown has its files on a drive that hangs: the workers
    // checking them stay blocked in the kernel, the window goes on, and
    // SIGTERM still ends the program within the deadline with the changed
    // table written.
    void whileTheFilesCheckHangs() {
        const QString mount = sortelle_test::HomeDir() + QStringLiteral("/share");
        sortelle_test::THungMount share;
        if (const QString why = share.Start(mount); !why.isEmpty())
            QSKIP(qPrintable(why));
        WriteAll(File(QStringLiteral("categories.xml")), SmallTree);
        QString rows;
        for (int i = 0; i < 3; ++i)
            rows += mount + QStringLiteral("/hang/%1.mp3,0,song %1,9,0,mp3,,,1.0\r\n").arg(i);
        QByteArray table("\xFF\xFE", 2);
        table.append(reinterpret_cast<const char*>(rows.utf16()), rows.size() * 2);
        WriteAll(File(QStringLiteral("table1.txt")), table);
        const QString local = sortelle_test::HomeDir() + QStringLiteral("/files/notes.txt");
        WriteAll(local, "notes");
        TChild child(local); // shows collection 1, whose files hang, and imports one
        QVERIFY2(child.WaitFor("shown", 20000), child.Output().constData());
        QTest::qWait(500); // the workers are blocked on the share by now
        const qint64 ms = child.Terminate(EndWithinMs);
        QVERIFY2(ms >= 0, "still running after SIGTERM");
        QVERIFY2(child.EndedCleanly(), child.Output().constData());
        const QByteArray written = ReadAll(File(QStringLiteral("table1.txt")));
        const QString text = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(written.constData() + 2), (written.size() - 2) / 2);
        QCOMPARE(text.count(QStringLiteral("\r\n")), 4); // the three rows and the imported one
        QVERIFY(text.contains(mount + QStringLiteral("/hang/2.mp3,")));
        QVERIFY(text.contains(local));
        share.Stop();
        qInfo("ended %lld ms after SIGTERM", ms);
    }

    // An import waits for a video's duration from a share that stopped
    // answering: SIGTERM stops the import, the rows added before it are
    // saved, and the program ends at once and cleanly, not by the deadline
    // (the thread stuck in the file is left behind).
    void duringAnImportStuckOnAFile() {
        WriteAll(File(QStringLiteral("categories.xml")), SmallTree);
        QStringList args{QStringLiteral("--program-stuck-import")};
        for (const char* name : {"1.mp4", "2.mp4", "3.mp4"}) {
            args << sortelle_test::HomeDir() + QStringLiteral("/files/stuck/") +
                        QLatin1String(name);
            WriteAll(args.last(), "not really a video");
        }
        TChild child(args);
        QVERIFY2(child.WaitFor("stuck", 20000), child.Output().constData());
        const qint64 ms = child.Terminate(EndWithinMs);
        QVERIFY2(ms >= 0, "still running after SIGTERM");
        QVERIFY2(child.EndedCleanly(), child.Output().constData());
        QVERIFY2(ms < SessionEndSeconds * 1000, qPrintable(QString::number(ms)));
        qInfo("ended %lld ms after SIGTERM", ms);
        const QByteArray table = ReadAll(File(QStringLiteral("table1.txt")));
        const auto holds = [&](const QString& path) {
            return table.contains(
                QByteArray(reinterpret_cast<const char*>(path.utf16()), path.size() * 2));
        };
        QVERIFY(holds(args.at(1)));
        QVERIFY(!holds(args.at(2)) && !holds(args.at(3)));
    }

    // A tree 20,000 levels deep is shown within seconds and written back at
    // the logout without running out of stack.
    void withATreeTwentyThousandLevelsDeep() {
        constexpr int Levels = 20000;
        const QByteArray xml = DeepTreeXml(Levels);
        WriteAll(File(QStringLiteral("categories.xml")), xml);
        QElapsedTimer t;
        t.start();
        TChild child;
        QVERIFY2(child.WaitFor("shown", 30000), child.Output().constData());
        qInfo("shown after %lld ms", t.elapsed());
        const qint64 ms = child.Terminate(EndWithinMs);
        QVERIFY2(ms >= 0, "still running after SIGTERM");
        QVERIFY2(child.EndedCleanly(), child.Output().constData());
        QCOMPARE(ReadAll(File(QStringLiteral("categories.xml"))), xml);
        QVERIFY(ReadAll(File(QStringLiteral("frmMain.ini"))).startsWith("[frmMain]"));
    }
};

int main(int argc, char** argv) {
    if (argc == 1 && qEnvironmentVariableIsSet("SORTELLE_TEST_RESTARTED")) {
        // The copy that "Restart" started: it only says that it ran.
        QFile mark(qEnvironmentVariable("SORTELLE_TEST_RESTARTED"));
        return mark.open(QIODevice::WriteOnly) ? 0 : 1;
    }
    if (argc == 5 && qstrcmp(argv[1], "--program-answer") == 0) {
        // The program with collection 1 changed by an import; the error
        // report is answered with Close Application or Restart; a line on
        // the standard input closes the main window.
        const bool restart = qstrcmp(argv[2], "restart") == 0;
        const QString import = QString::fromLocal8Bit(argv[3]);
        qputenv("SORTELLE_TEST_RESTARTED", argv[4]);
        int programArgc = 1;
        return RunProgram(programArgc, argv, [restart, import] {
            SetErrorReportHandler([restart](const QString& message) {
                std::printf("report: %s\n", qUtf8Printable(message));
                std::fflush(stdout);
                return restart ? TErrorChoice::Restart : TErrorChoice::Close;
            });
            QTreeWidget* tree = frmMain->tvwCategories;
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));
            frmMain->ImportFiles({import});
            auto* input = new QSocketNotifier(0, QSocketNotifier::Read, frmMain);
            QObject::connect(input, &QSocketNotifier::activated, frmMain, [input] {
                input->setEnabled(false);
                frmMain->close();
            });
            std::printf("shown\n");
            std::fflush(stdout);
        });
    }
    if (argc == 2 && qstrcmp(argv[1], "--stuck") == 0) {
        // The session ends and the program never gets anywhere.
        BeginSessionEnd(1);
        QThread::sleep(10);
        return 0;
    }
    if (argc == 2 && qstrcmp(argv[1], "--writing") == 0) {
        // The session ends while a long write goes on, longer than the deadline.
        BeginSessionEnd(1);
        for (int i = 0; i < 15; ++i) {
            QThread::msleep(200);
            SessionEndProgress();
        }
        FinishSessionEnd();
        return 0;
    }
    if (argc >= 3 && qstrcmp(argv[1], "--program-stuck-import") == 0) {
        // The program imports the videos into collection 1; the second one's
        // duration never comes, as from a share that stopped answering.
        QStringList files;
        for (int i = 2; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        int programArgc = 1;
        return RunProgram(programArgc, argv, [files] {
            TfrmMain::SetDurationLookup([files](const QString& path) {
                if (path == files.value(1)) {
                    // Once the first file's row is there.
                    QThread::msleep(300);
                    std::printf("stuck\n");
                    std::fflush(stdout);
                    for (;;)
                        QThread::sleep(1);
                }
                return QStringLiteral("00:10");
            });
            QTreeWidget* tree = frmMain->tvwCategories;
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));
            frmMain->ImportFiles(files);
        });
    }
    if (argc >= 2 && qstrcmp(argv[1], "--program") == 0) {
        // The program itself, in the home and on the display the test gave it.
        const QString import = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
        int programArgc = 1;
        return RunProgram(programArgc, argv, [import] {
            if (!import.isEmpty()) {
                QTreeWidget* tree = frmMain->tvwCategories;
                tree->setCurrentItem(tree->topLevelItem(0)->child(0));
                frmMain->ImportFiles({import});
                // As after a tree command: the close writes the tree too.
                frmMain->MarkTreeChanged();
            }
            std::printf("shown\n");
            std::fflush(stdout);
        });
    }
    sortelle_test::PrepareEnvironment();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestLogout tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_logout.moc"

// The program as a screen reader reads it: the whole program runs in a child
// process (this test program in its --app mode) on an X display and a session
// bus of the test's own, with Qt's AT-SPI bridge on; tests/e2e/atspi_probe.py
// reads it through AT-SPI (pyatspi), as Orca does. Every control shown must
// have a name; the status bar's texts must be readable and their changes
// announced; the grid must expose the columns shown, in the order shown, with
// the type in words, "40 %" and "File not found" where they belong.
#include "common/DataFiles.h"
#include "common/PrivateBus.h"
#include "common/TestMain.h"

#include "app/uProgram.h"
#include "platform/Dialogs.h"
#include "player/uMediaPlayer.h"
#include "ui/grid/uGridColumns.h"
#include "ui/grid/uGridFilterEdit.h"
#include "ui/grid/uItemGrid.h"
#include "ui/main/uMain.h"
#include "ui/main/uMissingFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

using namespace data_files;

namespace {

const QByteArray SmallTree =
    "<xml><item text=\"Music\" NodeID=\"0\" NodeType=\"0\"><item text=\"Jazz\" "
    "NodeID=\"1\" NodeType=\"2\"/></item></xml>";

// Under the test's home, which the child inherits.
QString MediaDir() {
    return qEnvironmentVariable("HOME") + QStringLiteral("/media");
}
// While this file is missing, a video's duration is not read yet, so an
// import of a video waits (with the window answering) until the test makes it.
QString ReleaseFile() {
    return qEnvironmentVariable("HOME") + QStringLiteral("/release");
}

// The files imported, and the type each must read as.
struct TEntry {
    const char* File;
    const char* Type;
};
constexpr TEntry Entries[] = {
    {"song.wav", "Audio"},    {"clip.mp4", "Video"},   {"paper.pdf", "Document"},
    {"photo.png", "Picture"}, {"pack.zip", "Archive"}, {"setup.exe", "Program"},
    {"notes.xyz", "Other"},
};

// ---------------------------------------------------------------------------
// The child: the program, driven by lines on its standard input.

void Say(const QByteArray& line) {
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

void Command(const QByteArray& line) {
    const QString text = QString::fromUtf8(line);
    const QByteArray cmd = text.section(u' ', 0, 0).toUtf8();
    const QString arg = text.section(u' ', 1);
    TItemGrid* grid = frmMain->grdTable;
    if (cmd == "collection") {
        QTreeWidget* tree = frmMain->tvwCategories;
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    } else if (cmd == "import") {
        QStringList files;
        for (const TEntry& e : Entries)
            files << MediaDir() + u'/' + QLatin1String(e.File);
        // The import runs its own loop until it ends; this one answers first.
        QTimer::singleShot(0, frmMain, [files] {
            frmMain->ImportFiles(files);
            Say("imported");
        });
    } else if (cmd == "progress") {
        grid->SetCells(colProgressIndex, arg.section(u' ', 0, 0).toInt(), arg.section(u' ', 1));
    } else if (cmd == "check") {
        QObject::connect(
            frmMain->MissingFiles, &TMissingFiles::CheckFinished, frmMain, [] { Say("checked"); },
            Qt::SingleShotConnection);
        frmMain->MissingFiles->mnuCheckFilesAgain->trigger();
    } else if (cmd == "move") {
        // Size first: the order shown is no longer the columns' order.
        QHeaderView* header = grid->horizontalHeader();
        header->moveSection(header->visualIndex(colSizeIndex), 0);
    } else if (cmd == "focus") {
        frmMain->activateWindow();
        grid->setFocus(Qt::TabFocusReason);
        grid->SelectRow(0);
    } else if (cmd == "options") {
        QTimer::singleShot(0, frmMain->btnOptions, &QToolButton::click);
    } else if (cmd == "about") {
        QTimer::singleShot(0, frmMain, [] { frmMain->mnuAbout->trigger(); });
    } else if (cmd == "find") {
        frmMain->ShowFindWindow();
    } else if (cmd == "close") {
        // The window on top: a modal one, or the find window.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        else if (QWidget* active = QApplication::activeWindow(); active && active != frmMain)
            active->close();
    } else if (cmd == "quit") {
        frmMain->close();
    }
    Say("ok " + cmd);
}

int RunApp(int argc, char** argv) {
    // Sound goes nowhere (the display is virtual, there is no sound device);
    // the picture is drawn as on a desktop.
    TMediaPlayerOptions options;
    options.Audio = TMediaPlayerOptions::TAudio::None;
    TMediaPlayer::SetDefaultOptions(options);
    TfrmMain::SetDurationLookup([](const QString& path) {
        if (path.endsWith(QLatin1String(".mp4")))
            while (!QFileInfo::exists(ReleaseFile()))
                QThread::msleep(20);
        return QStringLiteral("00:01:00");
    });
    int programArgc = 1;
    Q_UNUSED(argc);
    return RunProgram(programArgc, argv, [] {
        auto* input = new QSocketNotifier(0, QSocketNotifier::Read, frmMain);
        auto* pending = new QByteArray;
        QObject::connect(input, &QSocketNotifier::activated, frmMain, [pending] {
            char buffer[4096];
            const auto n = ::read(0, buffer, sizeof buffer);
            if (n <= 0)
                return;
            pending->append(buffer, int(n));
            int at;
            while ((at = int(pending->indexOf('\n'))) >= 0) {
                const QByteArray line = pending->left(at);
                pending->remove(0, at + 1);
                Command(line);
            }
        });
        Say("shown");
    });
}

// ---------------------------------------------------------------------------
// The test: reading the child through AT-SPI.

// Roles of what a user operates or reads as a control: each must have a name.
const QStringList ControlRoles = {
    QStringLiteral("push button"),   QStringLiteral("toggle button"),
    QStringLiteral("check box"),     QStringLiteral("radio button"),
    QStringLiteral("text"),          QStringLiteral("entry"),
    QStringLiteral("password text"), QStringLiteral("slider"),
    QStringLiteral("spin button"),   QStringLiteral("combo box"),
    QStringLiteral("table"),         QStringLiteral("tree"),
    QStringLiteral("tree table"),    QStringLiteral("list"),
    QStringLiteral("progress bar"),  QStringLiteral("page tab"),
    QStringLiteral("menu item"),     QStringLiteral("check menu item"),
    QStringLiteral("tool bar"),      QStringLiteral("status bar"),
    QStringLiteral("image"),         QStringLiteral("dialog"),
    QStringLiteral("window")};

// Every object under `node`, with its path of roles.
void Walk(const QJsonObject& node, const QString& path,
          const std::function<void(const QJsonObject&, const QString&)>& visit) {
    const QString here = path + u'/' + node.value(QStringLiteral("role")).toString() +
                         QStringLiteral("[") + node.value(QStringLiteral("name")).toString() +
                         QStringLiteral("]");
    visit(node, here);
    for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray())
        Walk(child.toObject(), here, visit);
}

QStringList Unnamed(const QJsonObject& window) {
    QStringList unnamed;
    Walk(window, {}, [&](const QJsonObject& node, const QString& path) {
        if (ControlRoles.contains(node.value(QStringLiteral("role")).toString()) &&
            node.value(QStringLiteral("name")).toString().trimmed().isEmpty())
            unnamed << path;
    });
    return unnamed;
}

QList<QJsonObject> FindAll(const QJsonObject& root, const QString& role) {
    QList<QJsonObject> found;
    Walk(root, {}, [&](const QJsonObject& node, const QString&) {
        if (node.value(QStringLiteral("role")).toString() == role)
            found << node;
    });
    return found;
}

// Edit fields: "text" or "entry", as the bridge names an editable text.
QList<QJsonObject> Edits(const QJsonObject& root) {
    return FindAll(root, QStringLiteral("text")) + FindAll(root, QStringLiteral("entry"));
}

QStringList Names(const QList<QJsonObject>& nodes) {
    QStringList names;
    for (const QJsonObject& n : nodes)
        names << n.value(QStringLiteral("name")).toString();
    return names;
}

QStringList Strings(const QJsonArray& array) {
    QStringList list;
    for (const QJsonValue& v : array)
        list << v.toString();
    return list;
}

// Debian's Python, where python3-pyatspi installs (not another one first on PATH).
QString Python() {
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
               ? QStringLiteral("/usr/bin/python3")
               : QStringLiteral("python3");
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

    QProcess fDisplay;
    std::unique_ptr<sortelle_test::TPrivateBus> fBus;
    QProcess fApp;
    QByteArray fAppOut;
    QString fProbe = QStringLiteral(SORTELLE_SOURCE_DIR "/tests/e2e/atspi_probe.py");
    QString fSkip;

    bool WaitForApp(const QByteArray& line, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            fAppOut += fApp.readAllStandardOutput();
            // Only that line is taken: another may have come before it.
            const int at = int(fAppOut.indexOf(line + '\n'));
            if (at >= 0 && (at == 0 || fAppOut.at(at - 1) == '\n')) {
                fAppOut.remove(at, line.size() + 1);
                return true;
            }
            if (fApp.state() == QProcess::NotRunning)
                return false;
            fApp.waitForReadyRead(100);
        }
        return false;
    }
    bool Send(const QByteArray& command) {
        fApp.write(command + '\n');
        fApp.waitForBytesWritten(1000);
        return WaitForApp("ok " + QString::fromUtf8(command).section(u' ', 0, 0).toUtf8());
    }

    QStringList ProbeArgs(const QStringList& args) const {
        return QStringList{fProbe} << args.first() << QString::number(fApp.processId())
                                   << args.mid(1);
    }
    // The program's windows as the probe reads them.
    QJsonObject Dump() {
        QProcess probe;
        probe.start(Python(), ProbeArgs({QStringLiteral("dump")}));
        if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
            qWarning("probe: %s", probe.readAllStandardError().constData());
            return {};
        }
        const QByteArray out = probe.readAllStandardOutput();
        // SORTELLE_ATSPI_DUMP=<file>: the last reading kept, to see what a failure saw.
        if (qEnvironmentVariableIsSet("SORTELLE_ATSPI_DUMP"))
            WriteAll(qEnvironmentVariable("SORTELLE_ATSPI_DUMP"), out);
        return QJsonDocument::fromJson(out).object();
    }
    // A window by its title; waits for it to appear.
    QJsonObject Window(const QString& title, QJsonObject* all = nullptr) {
        QElapsedTimer t;
        t.start();
        do {
            const QJsonObject dump = Dump();
            if (all)
                *all = dump;
            for (const QJsonValue& w : dump.value(QStringLiteral("windows")).toArray())
                if (w.toObject().value(QStringLiteral("name")).toString() == title &&
                    w.toObject()
                        .value(QStringLiteral("states"))
                        .toArray()
                        .contains(QStringLiteral("showing")))
                    return w.toObject();
            QTest::qWait(200);
        } while (t.elapsed() < 20000);
        return {};
    }
    QJsonObject Grid(const QJsonObject& main) {
        for (const QJsonObject& t : FindAll(main, QStringLiteral("table")))
            if (t.value(QStringLiteral("name")).toString() == QLatin1String("Entries"))
                return t.value(QStringLiteral("table")).toObject();
        return {};
    }
    QJsonObject StatusBar(const QJsonObject& main) {
        const QList<QJsonObject> bars = FindAll(main, QStringLiteral("status bar"));
        return bars.isEmpty() ? QJsonObject() : bars.first();
    }
    // The texts the status bar's labels read (their names and their texts).
    static QStringList StatusTexts(const QJsonObject& bar) {
        QStringList texts;
        for (const QJsonObject& label : FindAll(bar, QStringLiteral("label"))) {
            texts << label.value(QStringLiteral("name")).toString();
            if (label.value(QStringLiteral("text")).toString() !=
                label.value(QStringLiteral("name")).toString())
                texts << QStringLiteral("text differs: ") +
                             label.value(QStringLiteral("text")).toString();
        }
        return texts;
    }
    // The cells of the grid's row whose Name column reads `name`.
    static QJsonArray RowOf(const QJsonObject& grid, const QString& name) {
        const int nameColumn =
            int(Strings(grid.value(QStringLiteral("columns")).toArray()).indexOf(u"Name"));
        for (const QJsonValue& row : grid.value(QStringLiteral("cells")).toArray())
            if (row.toArray().at(nameColumn).toObject().value(QStringLiteral("name")).toString() ==
                name)
                return row.toArray();
        return {};
    }
    static QString CellText(const QJsonObject& grid, const QJsonArray& row, const QString& column,
                            const char* what = "name") {
        const int at =
            int(Strings(grid.value(QStringLiteral("columns")).toArray()).indexOf(column));
        return row.at(at).toObject().value(QLatin1String(what)).toString();
    }

private Q_SLOTS:
    void initTestCase() {
        QProcess check;
        check.start(Python(), {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
        if (!check.waitForFinished(20000) || check.exitCode() != 0)
            QSKIP("python3-pyatspi is not installed (scripts/packages.txt lists it)");
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed");
        if (!QFileInfo::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
            QSKIP("at-spi2-core is not installed (scripts/packages.txt lists it)");

        // An X display of the test's own: the bridge runs on xcb, not offscreen.
        fDisplay.setProgram(QStringLiteral("Xvfb"));
        fDisplay.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                               QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        fDisplay.start();
        QVERIFY(fDisplay.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        while (!fDisplay.canReadLine() && t.elapsed() < 20000)
            fDisplay.waitForReadyRead(200);
        const QByteArray number = fDisplay.readLine().trimmed();
        if (number.isEmpty())
            QSKIP("Xvfb did not start");
        qputenv("DISPLAY", ":" + number);
        // The session bus the program and the probe share, with the
        // accessibility bus launched on it on demand.
        fBus = std::make_unique<sortelle_test::TPrivateBus>();
        if (!fBus->Start())
            QSKIP(qPrintable(QStringLiteral("no private session bus: ") + fBus->Error()));

        WriteAll(File(QStringLiteral("categories.xml")), SmallTree);
        QDir().mkpath(MediaDir());
        for (const TEntry& e : Entries)
            WriteAll(MediaDir() + u'/' + QLatin1String(e.File), QByteArray(1000, 'x'));
        // A real sound: 60 s of silence, long enough to be playing when read.
        {
            QByteArray wav("RIFF");
            const quint32 rate = 8000, seconds = 60, data = rate * seconds;
            auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<char*>(&v), 4); };
            auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<char*>(&v), 2); };
            wav += le32(36 + data) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
                   le32(rate) + le16(1) + le16(8) + "data" + le32(data) +
                   QByteArray(int(data), char(0x80));
            WriteAll(MediaDir() + QStringLiteral("/song.wav"), wav);
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
        fApp.setProcessEnvironment(env);
        fApp.setProcessChannelMode(QProcess::SeparateChannels);
        fApp.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--app")});
        QVERIFY(fApp.waitForStarted(10000));
        QVERIFY2(WaitForApp("shown", 30000), fApp.readAllStandardError().constData());

        // Whether AT-SPI answers here at all.
        QProcess probe;
        probe.start(Python(), ProbeArgs({QStringLiteral("dump")}));
        QVERIFY(probe.waitForFinished(60000));
        if (probe.exitCode() == 77)
            QSKIP(qPrintable(QStringLiteral("AT-SPI cannot be reached: ") +
                             QString::fromLocal8Bit(probe.readAllStandardError())));
        QCOMPARE(probe.exitCode(), 0);
    }

    void cleanupTestCase() {
        if (fApp.state() != QProcess::NotRunning) {
            fApp.write("quit\n");
            if (!fApp.waitForFinished(10000))
                fApp.kill();
            fApp.waitForFinished(5000);
        }
        fBus.reset();
        if (fDisplay.state() != QProcess::NotRunning) {
            fDisplay.terminate();
            fDisplay.waitForFinished(5000);
        }
    }

    // The main window before anything is imported: the toolbar, the tree,
    // the filter and its clear button, the empty grid, the status bar.
    void mainWindowNamesEveryControl() {
        QVERIFY(Send("collection"));
        const QJsonObject main = Window(QStringLiteral("Quendrix Sortelle"));
        QVERIFY(!main.isEmpty());
        QVERIFY2(Unnamed(main).isEmpty(), qPrintable(Unnamed(main).join(u',')));
        QVERIFY(Names(FindAll(main, QStringLiteral("push button")))
                    .contains(QStringLiteral("Options")));
        const QStringList entries = Names(Edits(main));
        QVERIFY2(entries.contains(QStringLiteral("Filter")), qPrintable(entries.join(u',')));
        QVERIFY(!Names(FindAll(main, QStringLiteral("tree"))).isEmpty() ||
                !Names(FindAll(main, QStringLiteral("tree table"))).isEmpty());
        // The status bar reads its panels: no entries, and the collection's name.
        const QJsonObject bar = StatusBar(main);
        QVERIFY(!bar.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(StatusTexts(StatusBar(Window(QStringLiteral("Quendrix Sortelle"))))
                                     .contains(QStringLiteral("Jazz")),
                                 10000);
        QVERIFY(StatusTexts(bar).contains(QStringLiteral("0 items")));
    }

    // During an import the progress bar and the Cancel button are there, with
    // names; after it they are gone, and its end was announced.
    void statusBarDuringAndAfterAnImport() {
        QFile::remove(ReleaseFile());
        QProcess listener;
        listener.start(Python(), ProbeArgs({QStringLiteral("listen"), QStringLiteral("60")}));
        QVERIFY(listener.waitForStarted());
        QElapsedTimer t;
        t.start();
        while (!listener.readAllStandardOutput().contains("ready") && t.elapsed() < 30000)
            listener.waitForReadyRead(200);

        // The status bar tells a panel at most once a second: the collection's
        // "0 items" of the test before must be a second old, as it is when a
        // user starts an import, or "Importing ..." is folded into the count.
        QTest::qWait(1100);
        QVERIFY(Send("import"));
        // The video's duration is held back: the import waits for it.
        QJsonObject main;
        QElapsedTimer w;
        w.start();
        QJsonObject bar;
        do {
            main = Window(QStringLiteral("Quendrix Sortelle"));
            bar = StatusBar(main);
        } while (FindAll(bar, QStringLiteral("progress bar")).isEmpty() && w.elapsed() < 20000);
        QCOMPARE(Names(FindAll(bar, QStringLiteral("progress bar"))),
                 QStringList{QStringLiteral("Import progress")});
        QCOMPARE(Names(FindAll(bar, QStringLiteral("push button"))),
                 QStringList{QStringLiteral("Cancel")});
        // The rows added so far: the first file is in, the second waits.
        QVERIFY2(StatusTexts(bar).contains(QStringLiteral("1 items")),
                 qPrintable(StatusTexts(bar).join(u'|')));
        QVERIFY2(Unnamed(main).isEmpty(), qPrintable(Unnamed(main).join(u',')));

        WriteAll(ReleaseFile(), "go");
        QVERIFY(WaitForApp("imported"));
        main = Window(QStringLiteral("Quendrix Sortelle"));
        bar = StatusBar(main);
        QVERIFY(FindAll(bar, QStringLiteral("progress bar")).isEmpty());
        QVERIFY(FindAll(bar, QStringLiteral("push button")).isEmpty());
        QVERIFY2(StatusTexts(bar).contains(QStringLiteral("7 items added.")),
                 qPrintable(StatusTexts(bar).join(u'|')));

        // What a screen reader was told as it happened (a panel's texts at
        // most once a second: the last one within a second).
        QByteArray heard;
        QElapsedTimer told;
        told.start();
        // Until the text itself came (the name change before it also holds it).
        while (!heard.contains("\"data\": \"7 items added.\"") && told.elapsed() < 10000) {
            listener.waitForReadyRead(200);
            heard += listener.readAllStandardOutput();
        }
        listener.terminate();
        listener.waitForFinished(5000);
        heard += listener.readAllStandardOutput();
        // Each new text comes as inserted text on the panel's label (the name
        // change alone carries no text); that is what a screen reader speaks.
        QByteArray announced;
        for (const QByteArray& line : heard.split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value(QStringLiteral("role")).toString() == QLatin1String("label") &&
                event.value(QStringLiteral("type"))
                    .toString()
                    .startsWith(QLatin1String("object:text-changed:insert")))
                announced += event.value(QStringLiteral("data")).toString().toUtf8() + '|';
        }
        QVERIFY2(announced.contains("Importing ...|"), heard.constData());
        QVERIFY2(announced.contains("7 items added.|"), heard.constData());
        // Not every count on the way: an import of thousands of files would
        // have the screen reader read out every number.
        QVERIFY2(announced.count('|') <= 5, announced.constData());
    }

    // The grid: the columns shown, in the order shown; the type in words;
    // progress as "40 %"; a missing file said in its row's description; the
    // cell's first action opens the entry.
    void gridReadsAsShown() {
        QVERIFY(Send("progress 2 40"));
        QFile::remove(MediaDir() + QStringLiteral("/notes.xyz"));
        QVERIFY(Send("check"));
        QVERIFY(WaitForApp("checked"));
        QJsonObject grid = Grid(Window(QStringLiteral("Quendrix Sortelle")));
        const QStringList shown = {QStringLiteral("Progress"), QStringLiteral("Name"),
                                   QStringLiteral("Type"),     QStringLiteral("Extension"),
                                   QStringLiteral("Added"),    QStringLiteral("Duration"),
                                   QStringLiteral("Size")};
        QCOMPARE(Strings(grid.value(QStringLiteral("columns")).toArray()), shown);
        QCOMPARE(Strings(grid.value(QStringLiteral("headers")).toArray()), shown);
        QCOMPARE(grid.value(QStringLiteral("rows")).toInt(), 7);

        for (const TEntry& e : Entries) {
            const QString name = QFileInfo(QLatin1String(e.File)).completeBaseName();
            const QJsonArray row = RowOf(grid, name);
            QVERIFY2(!row.isEmpty(), e.File);
            QCOMPARE(CellText(grid, row, QStringLiteral("Type")), QLatin1String(e.Type));
            const QString description = CellText(grid, row, QStringLiteral("Name"), "description");
            if (qstrcmp(e.File, "notes.xyz") == 0)
                QCOMPARE(description, QStringLiteral("File not found: ") + MediaDir() +
                                          QStringLiteral("/notes.xyz"));
            else
                QCOMPARE(description, QString());
        }
        QCOMPARE(CellText(grid, RowOf(grid, QStringLiteral("paper")), QStringLiteral("Progress")),
                 QStringLiteral("40 %"));
        const QJsonArray actions = RowOf(grid, QStringLiteral("song"))
                                       .at(0)
                                       .toObject()
                                       .value(QStringLiteral("actions"))
                                       .toArray();
        QVERIFY(!actions.isEmpty());
        QVERIFY2(actions.at(0)
                     .toObject()
                     .value(QStringLiteral("description"))
                     .toString()
                     .startsWith(QLatin1String("Opens the entry")),
                 QJsonDocument(actions).toJson().constData());

        // Columns moved: the order read follows.
        QVERIFY(Send("move"));
        grid = Grid(Window(QStringLiteral("Quendrix Sortelle")));
        QCOMPARE(Strings(grid.value(QStringLiteral("columns")).toArray()),
                 QStringList{QStringLiteral("Size")} + shown.mid(0, 6));
    }

    // The row's default action plays it: the player, while it plays.
    void playerWhilePlaying() {
        QVERIFY(Send("focus"));
        const QJsonObject grid = Grid(Window(QStringLiteral("Quendrix Sortelle")));
        int songRow = -1;
        const QJsonArray rows = grid.value(QStringLiteral("cells")).toArray();
        for (int r = 0; r < rows.size(); ++r)
            if (RowOf(grid, QStringLiteral("song")) == rows.at(r).toArray())
                songRow = r;
        QVERIFY(songRow >= 0);
        QProcess act;
        act.start(Python(), ProbeArgs({QStringLiteral("act"), QString::number(songRow),
                                       QStringLiteral("1"), QStringLiteral("Entries")}));
        QVERIFY(act.waitForFinished(60000));
        QCOMPARE(act.exitCode(), 0);

        QJsonObject player;
        QElapsedTimer t;
        t.start();
        // Playing: the play button has become "Pause".
        do {
            player = Window(QStringLiteral("Player"));
        } while (!Names(FindAll(player, QStringLiteral("push button")))
                      .contains(QStringLiteral("Pause")) &&
                 t.elapsed() < 30000);
        QVERIFY2(
            Names(FindAll(player, QStringLiteral("push button"))).contains(QStringLiteral("Pause")),
            QJsonDocument(player).toJson().constData());
        QVERIFY2(Unnamed(player).isEmpty(), qPrintable(Unnamed(player).join(u',')));
        QStringList sliders;
        for (const QJsonObject& s : FindAll(player, QStringLiteral("slider")))
            sliders << s.value(QStringLiteral("name")).toString() + u'=' +
                           s.value(QStringLiteral("description")).toString();
        QCOMPARE(sliders.size(), 2);
        QVERIFY2(QRegularExpression(QStringLiteral("^Position=\\d\\d:\\d\\d of 01:00$"))
                     .match(sliders.at(0))
                     .hasMatch(),
                 qPrintable(sliders.join(u',')));
        QVERIFY2(
            QRegularExpression(QStringLiteral("^Volume=\\d+ %$")).match(sliders.at(1)).hasMatch(),
            qPrintable(sliders.join(u',')));
        // The entry playing is named.
        QVERIFY(Names(FindAll(player, QStringLiteral("filler")))
                    .join(u',')
                    .contains(QStringLiteral("song")) ||
                QJsonDocument(player).toJson().contains("\"song\""));
    }

    void optionsWindow() {
        QVERIFY(Send("options"));
        const QJsonObject options = Window(QStringLiteral("Options"));
        QVERIFY(!options.isEmpty());
        QVERIFY2(Unnamed(options).isEmpty(), qPrintable(Unnamed(options).join(u',')));
        QStringList edits = Names(Edits(options));
        edits.sort();
        QCOMPARE(edits, (QStringList{QStringLiteral("Archive:"), QStringLiteral("Audio:"),
                                     QStringLiteral("Document:"), QStringLiteral("Executable:"),
                                     QStringLiteral("Picture:"), QStringLiteral("Video:")}));
        QVERIFY(Send("close"));
    }

    void aboutWindow() {
        QVERIFY(Send("about"));
        const QJsonObject about = Window(QStringLiteral("About"));
        QVERIFY(!about.isEmpty());
        QVERIFY2(Unnamed(about).isEmpty(), qPrintable(Unnamed(about).join(u',')));
        QVERIFY(
            Names(FindAll(about, QStringLiteral("push button"))).contains(QStringLiteral("Close")));
        QVERIFY(Send("close"));
    }

    void findWindow() {
        QVERIFY(Send("find"));
        const QJsonObject find = Window(QStringLiteral("Find in All Collections"));
        QVERIFY(!find.isEmpty());
        QVERIFY2(Unnamed(find).isEmpty(), qPrintable(Unnamed(find).join(u',')));
        QVERIFY(Names(Edits(find)).contains(QStringLiteral("Search for")));
        QVERIFY(Names(FindAll(find, QStringLiteral("table")))
                    .contains(QStringLiteral("Entries found")));
        QVERIFY(Send("close"));
    }
};

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], "--app") == 0)
        return RunApp(argc, argv);
    sortelle_test::PrepareEnvironment();
    QApplication app(argc, argv);
    TestAccessibility tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_accessibility.moc"

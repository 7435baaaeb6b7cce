// Work that survives a crash: the program runs as a child process, imports,
// edits the tree, switches collections (each switch a save) or plays, and is
// killed with SIGKILL at a random moment (fixed seeds). The journal it leaves
// is replayed as the next start replays it, and the files must then hold
// every change the child had made a second before the kill, in order, none
// twice, and nothing it did not make. A power cut is a loop-mounted XFS or
// ext4 image shut down under the running program (root only).
//
// One program, one test function per kind of work; CTest runs each as a test
// of its own (tests/e2e/CMakeLists.txt).
#include "common/TestMain.h"

#include "app/uProgram.h"
#include "journal/uJournal.h"
#include "journal/uJournalReplay.h"
#include "model/uProjectClasses.h"
#include "platform/Dialogs.h"
#include "player/uMediaPlayer.h"
#include "player/uPlayer.h"
#include "ui/grid/uItemGrid.h"
#include "ui/grid/uTableTextFile.h"
#include "ui/main/uMain.h"
#include "ui/main/uUndo.h"

#include <QAction>
#include <QUndoStack>

#include <QAbstractItemDelegate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <csignal>
#include <cstdio>
#include <sys/mount.h>

namespace {
constexpr int ImportFiles = 5000;
constexpr int BaseRows = 30000; // rows of each table in the switching work: a save takes a while
constexpr int Batch = 10;

QString DataFolderOf(const QString& documents) {
    return documents + QStringLiteral("/quendrix/Sortelle/Options");
}

void Say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString FileName(const QString& folder, int i) {
    return folder + QStringLiteral("/f%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
}

QStringList Files(const QString& folder, int from, int count) {
    QStringList files;
    for (int i = from; i < from + count; ++i)
        files << FileName(folder, i);
    return files;
}

// The tree work: create a category, name it (the level is then sorted), and
// now and then delete one; the same script in the child and the check.
struct TTreeAction {
    enum { Create, Rename, Delete } Kind;
    int Position; // Delete: the top-level position
    QString Name; // Rename
};

std::vector<TTreeAction> TreeScript() {
    std::vector<TTreeAction> script;
    int count = 0;
    for (int i = 0; i < 400; ++i) {
        script.push_back({TTreeAction::Create, 0, {}});
        // Names out of order, so that the level's sort moves nodes.
        script.push_back({TTreeAction::Rename, 0,
                          QStringLiteral("N%1").arg((i * 37) % 1000, 4, 10, QLatin1Char('0'))});
        ++count;
        if (i % 4 == 3) {
            script.push_back({TTreeAction::Delete, (i * 7) % count, {}});
            --count;
        }
    }
    return script;
}

using TTreeState = QList<std::pair<int, QString>>; // top-level (ID, caption) in order

// The tree after each change the script makes (a rename is two: the caption,
// then the level sorted).
QList<TTreeState> TreeStates(QList<int>& statesAfterAction) {
    QList<TTreeState> states{{}};
    TTreeState now;
    for (const TTreeAction& a : TreeScript()) {
        switch (a.Kind) {
        case TTreeAction::Create: {
            int id = 0;
            const auto taken = [&](int v) {
                for (const auto& n : now)
                    if (n.first == v)
                        return true;
                return false;
            };
            while (taken(id))
                ++id;
            now.append({id, QStringLiteral("Category")});
            states.append(now);
            break;
        }
        case TTreeAction::Rename:
            now.last().second = a.Name;
            states.append(now);
            std::stable_sort(now.begin(), now.end(), [](const auto& x, const auto& y) {
                return QString::localeAwareCompare(x.second, y.second) < 0;
            });
            if (now != states.last())
                states.append(now);
            break;
        case TTreeAction::Delete:
            now.removeAt(a.Position);
            states.append(now);
            break;
        }
        statesAfterAction.append(int(states.size() - 1));
    }
    return states;
}

// --- the child: the real program doing one kind of work --------------------

void ChildImport(const QString& media) {
    QTreeWidget* tree = frmMain->tvwCategories;
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    // Events after every file: the rows are told as they come, and a kill
    // timed by them lands inside the import.
    TfrmMain::SetImportEventInterval(0);
    auto* timer = new QTimer(frmMain);
    QObject::connect(timer, &QTimer::timeout, [] {
        const int rows = frmMain->grdTable->RowCount();
        // The last row may still be filled while the import runs.
        Say("n " + QByteArray::number(frmMain->Importing() ? std::max(0, rows - 1) : rows));
    });
    timer->start(1);
    QTimer::singleShot(0, [media] { frmMain->ImportFiles(Files(media, 0, ImportFiles)); });
}

void ChildTree() {
    auto script = std::make_shared<std::vector<TTreeAction>>(TreeScript());
    auto next = std::make_shared<std::size_t>(0);
    auto* timer = new QTimer(frmMain);
    QObject::connect(timer, &QTimer::timeout, [script, next, timer] {
        // Told at the start of the next step: the level's sort after a rename
        // runs queued, before this.
        Say("n " + QByteArray::number(qulonglong(*next)));
        if (*next >= script->size()) {
            timer->stop();
            return;
        }
        const TTreeAction& a = (*script)[(*next)++];
        QTreeWidget* tree = frmMain->tvwCategories;
        switch (a.Kind) {
        case TTreeAction::Create:
            tree->setCurrentItem(nullptr);
            QMetaObject::invokeMethod(frmMain, "mnuNewCategoryClick");
            break;
        case TTreeAction::Rename: {
            auto* editor = tree->viewport()->findChild<QLineEdit*>();
            if (!editor) {
                Say("error: no editor");
                std::_Exit(3);
            }
            editor->setText(a.Name);
            QAbstractItemDelegate* delegate = tree->itemDelegate();
            Q_EMIT delegate->commitData(editor);
            Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
            break;
        }
        case TTreeAction::Delete:
            tree->setCurrentItem(tree->topLevelItem(a.Position));
            QMetaObject::invokeMethod(frmMain, "mnuDeleteClick");
            break;
        }
    });
    timer->start(5);
}

void ChildSwitch(const QString& media) {
    auto batch = std::make_shared<int>(0);
    auto* timer = new QTimer(frmMain);
    QObject::connect(timer, &QTimer::timeout, [batch, media] {
        if (frmMain->Importing())
            return;
        Say("n " + QByteArray::number(*batch));
        QTreeWidget* tree = frmMain->tvwCategories;
        // Batches go to Jazz and Blues in turn; each switch writes the other.
        tree->setCurrentItem(tree->topLevelItem(0)->child(*batch % 2));
        const QStringList files = Files(media, *batch * Batch, Batch);
        ++*batch;
        frmMain->ImportFiles(files);
    });
    timer->start(1);
}

void ChildPlay() {
    QTreeWidget* tree = frmMain->tvwCategories;
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    frmMain->grdTable->SelectRow(0);
    Q_EMIT frmMain->grdTable->DblClick();
    auto* timer = new QTimer(frmMain);
    QObject::connect(timer, &QTimer::timeout, [] {
        Say("p " + QByteArray::number(frmPlayer->wmpPlayer->controls().currentPosition(), 'f', 3));
    });
    timer->start(100);
}

// An edit undone, then the kill: "rows" deletes two of Jazz's rows, switches
// to Blues (Jazz is written without them) and undoes, which shows Jazz again
// with the rows back; "collection" deletes Blues with its table and undoes,
// which puts the node and its rows back; "redo" does the rows' deletion again
// after its undo. None of it is written before the kill.
void ChildUndo(const QString& scenario) {
    SetQuestionHandler([](const QString&, const QString&) { return true; });
    QTreeWidget* tree = frmMain->tvwCategories;
    tree->setCurrentItem(
        tree->topLevelItem(0)->child(scenario == QLatin1String("collection") ? 1 : 0));
    QTimer::singleShot(100, [scenario] {
        QTreeWidget* tree = frmMain->tvwCategories;
        if (scenario != QLatin1String("collection")) {
            frmMain->grdTable->SetRowSelected(0, true);
            frmMain->grdTable->SetRowSelected(2, true);
            QMetaObject::invokeMethod(frmMain, "mnuDeleteSelectedRowsClick");
            tree->setCurrentItem(tree->topLevelItem(0)->child(1));
        } else {
            QMetaObject::invokeMethod(frmMain, "mnuDeleteClick");
        }
        QTimer::singleShot(100, [scenario] {
            frmMain->Undo->actUndo->trigger();
            if (scenario == QLatin1String("redo"))
                frmMain->Undo->actRedo->trigger(); // and done again
            Say(frmMain->Undo->Stack().count() == 1 ? "undone" : "error: no step");
        });
    });
}

int RunChild(const QString& work, const QString& media, int argc, char** argv) {
    int programArgc = 1;
    (void)argc;
    SetMessageBoxHandler([](const QString& text, const QString&, TMessageIcon) {
        Say("message " + text.toUtf8().replace('\n', ' '));
    });
    return RunProgram(programArgc, argv, [work, media] {
        Say("shown");
        if (work == QLatin1String("import"))
            ChildImport(media);
        else if (work == QLatin1String("tree"))
            ChildTree();
        else if (work == QLatin1String("switch"))
            ChildSwitch(media);
        else if (work == QLatin1String("play"))
            ChildPlay();
        else if (work == QLatin1String("undo"))
            ChildUndo(media);
    });
}

// --- the parent -------------------------------------------------------------

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TreeOf(const QStringList& collections) {
    QByteArray xml = "<xml><item text=\"Music\" NodeID=\"0\" NodeType=\"0\">";
    for (int i = 0; i < collections.size(); ++i)
        xml += "<item text=\"" + collections[i].toUtf8() + "\" NodeID=\"" +
               QByteArray::number(i + 1) + "\" NodeType=\"2\"/>";
    return xml + "</item></xml>";
}

QByteArray TableOf(const QStringList& paths, int type = 9) {
    TRowStore rows;
    rows.Append(int(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        TGridRow& row = rows.Row(i);
        row.SetText(TextSlotOf[colPathIndex], paths[i], rows.Arena());
        row.SetText(TextSlotOf[colNameIndex], QFileInfo(paths[i]).completeBaseName(), rows.Arena());
        row.SetText(TextSlotOf[colExtensionIndex], QFileInfo(paths[i]).suffix(), rows.Arena());
        row.Type = type;
        row.Added = 46000;
    }
    return TableFileBytes(rows);
}

QStringList PathsOf(const QString& tableFile) {
    QStringList paths;
    const QByteArray bytes = ReadAll(tableFile);
    if (bytes.isEmpty())
        return paths;
    TRowStore rows;
    ReadTableBytes(rows, bytes);
    for (int i = 0; i < rows.RowCount(); ++i)
        paths << rows.Row(i).Text(TextSlotOf[colPathIndex]).toString();
    return paths;
}

// One run of the child, killed `killMs` after it showed its window; the
// numbers it told, each with the parent's time when it arrived.
struct TRun {
    QList<std::pair<qint64, double>> Told; // (ms since shown, value)
    qint64 KilledAt = 0;
    QStringList Messages;
    bool Shown = false;
    // The last value told at least `ms` before the kill (0 when none).
    double ToldBefore(qint64 ms) const {
        double value = 0;
        for (const auto& [at, v] : Told)
            if (at <= KilledAt - ms)
                value = v;
        return value;
    }
};

// `killWhen`: the kill comes as soon as it holds of what the child told, or
// after `killMs` at the latest.
TRun RunAndKill(const QString& work, const QString& documents, const QString& media, int killMs,
                const std::function<void()>& beforeKill = {},
                const std::function<bool(const TRun&)>& killWhen = {}) {
    TRun run;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The documents folder is the home's (the XDG user folders are not set).
    env.insert(QStringLiteral("HOME"), QFileInfo(documents).absolutePath());
    env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), documents);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), work, media});
    if (!child.waitForStarted())
        return run;
    QElapsedTimer clock;
    QByteArray pending;
    const auto readLines = [&] {
        pending += child.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (line == "shown") {
                run.Shown = true;
                clock.start();
            } else if (line.startsWith("n ") || line.startsWith("p ")) {
                if (run.Shown)
                    run.Told.append({clock.elapsed(), line.mid(2).toDouble()});
            } else if (line == "undone") {
                run.Told.append({clock.elapsed(), 1});
            } else if (line.startsWith("message ")) {
                run.Messages << QString::fromUtf8(line.mid(8));
            } else if (line.startsWith("error")) {
                qWarning("child: %s", line.constData());
            }
        }
    };
    QElapsedTimer limit;
    limit.start();
    while (!run.Shown && limit.elapsed() < 30000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(50);
        readLines();
    }
    while (run.Shown && clock.elapsed() < killMs && child.state() == QProcess::Running &&
           !(killWhen && killWhen(run))) {
        child.waitForReadyRead(5);
        readLines();
    }
    if (child.state() != QProcess::Running)
        qWarning("the program ended by itself: exit %d, status %d", child.exitCode(),
                 int(child.exitStatus()));
    if (beforeKill)
        beforeKill();
    run.KilledAt = run.Shown ? clock.elapsed() : 0;
    if (child.state() == QProcess::Running && child.processId() > 0)
        ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    readLines();
    return run;
}

bool RunCommand(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

class TestJournalKill : public QObject {
    Q_OBJECT

    QTemporaryDir fDir;
    QString fMedia;

    QString Documents(int round) const {
        return fDir.filePath(QStringLiteral("round%1/Documents").arg(round));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(fDir.isValid());
        fMedia = fDir.filePath(QStringLiteral("media"));
        QDir().mkpath(fMedia);
        for (int i = 0; i < ImportFiles; ++i)
            WriteAll(FileName(fMedia, i), QByteArray(i % 97 + 1, 'x'));
    }

    // SIGKILL during an import of 5,000 files.
    void killedDuringImport() {
        QRandomGenerator generator(23);
        QRandomGenerator* rng = &generator;
        int inside = 0;
        for (int round = 0; round < 60; ++round) {
            const QString data = DataFolderOf(Documents(round));
            WriteAll(data + QStringLiteral("/categories.xml"), TreeOf({QStringLiteral("Jazz")}));
            // Most kills come once the child told a random number of rows,
            // inside the import; the others at a random moment.
            const int rows = rng->bounded(1, ImportFiles);
            const bool byRows = round < 50;
            const TRun run =
                RunAndKill(QStringLiteral("import"), Documents(round), fMedia,
                           byRows ? 30000 : rng->bounded(160, 1600), {}, [&](const TRun& r) {
                               return byRows && !r.Told.isEmpty() && r.Told.last().second >= rows;
                           });
            QVERIFY2(run.Shown, "the program never showed its window");
            const TJournalRecovery recovery = RecoverFromJournal(data);
            QVERIFY2(recovery.Problems.isEmpty(), qPrintable(recovery.Problems.join(u'\n')));
            const QStringList paths = PathsOf(data + QStringLiteral("/table1.txt"));
            // In order, each once, only files the import took.
            QCOMPARE(paths, Files(fMedia, 0, int(paths.size())));
            const int told = int(run.ToldBefore(1000));
            QVERIFY2(paths.size() >= told, qPrintable(QStringLiteral("round %1: %2 rows, %3 told "
                                                                     "a second before the kill")
                                                          .arg(round)
                                                          .arg(paths.size())
                                                          .arg(told)));
            inside += paths.size() > 0 && paths.size() < ImportFiles;
        }
        qInfo("%d of 60 kills came inside the import", inside);
        QVERIFY(inside >= 30);
    }

    // SIGKILL a second after an undo: the next start finds the undone state,
    // each table file byte for byte as it was before the edit.
    void killedAfterUndo_data() {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("rows deleted, switched away, undone") << QStringLiteral("rows");
        QTest::newRow("collection deleted, undone") << QStringLiteral("collection");
        QTest::newRow("rows deleted, undone, redone") << QStringLiteral("redo");
    }
    void killedAfterUndo() {
        QFETCH(QString, scenario);
        const QString documents =
            Documents(300 + int(QStringList{"rows", "collection", "redo"}.indexOf(scenario)));
        const QString data = DataFolderOf(documents);
        const QByteArray tree = TreeOf({QStringLiteral("Jazz"), QStringLiteral("Blues")});
        const QByteArray jazz = TableOf(Files(fMedia, 0, 4));
        const QByteArray blues = TableOf(Files(fMedia, 10, 3), 4);
        WriteAll(data + QStringLiteral("/categories.xml"), tree);
        WriteAll(data + QStringLiteral("/table1.txt"), jazz);
        WriteAll(data + QStringLiteral("/table2.txt"), blues);
        // Killed a second after the undo was told: the journal is synced by then.
        QElapsedTimer sinceUndo;
        const TRun run =
            RunAndKill(QStringLiteral("undo"), documents, scenario, 20000, {}, [&](const TRun& r) {
                if (r.Told.isEmpty())
                    return false;
                if (!sinceUndo.isValid())
                    sinceUndo.start();
                return sinceUndo.elapsed() >= 1000;
            });
        QVERIFY(run.Shown);
        QVERIFY2(!run.Told.isEmpty(), "the child never undid");
        // The edit and its undo reached the table files only through the journal.
        const QByteArray written = ReadAll(data + QStringLiteral("/table1.txt"));
        if (scenario == QLatin1String("collection"))
            QVERIFY(!QFileInfo::exists(data + QStringLiteral("/table2.txt")));
        else
            QVERIFY(written != jazz);
        const TJournalRecovery recovery = RecoverFromJournal(data);
        QVERIFY2(recovery.Problems.isEmpty(), qPrintable(recovery.Problems.join(u'\n')));
        QVERIFY(recovery.Replayed);
        // Redone: Jazz as the deletion left it, rows 1 and 3.
        QCOMPARE(ReadAll(data + QStringLiteral("/table1.txt")),
                 scenario == QLatin1String("redo")
                     ? TableOf({FileName(fMedia, 1), FileName(fMedia, 3)})
                     : jazz);
        QCOMPARE(ReadAll(data + QStringLiteral("/table2.txt")), blues);
        QCOMPARE(ReadAll(data + QStringLiteral("/categories.xml")).contains("text=\"Blues\""),
                 true);
    }

    // SIGKILL while categories are created, named, sorted and deleted.
    void killedDuringTreeEdits() {
        QList<int> afterAction;
        const QList<TTreeState> states = TreeStates(afterAction);
        QRandomGenerator generator(24);
        QRandomGenerator* rng = &generator;
        for (int round = 0; round < 50; ++round) {
            const QString data = DataFolderOf(Documents(100 + round));
            const TRun run = RunAndKill(QStringLiteral("tree"), Documents(100 + round), fMedia,
                                        rng->bounded(150, 2000));
            QVERIFY(run.Shown);
            const TJournalRecovery recovery = RecoverFromJournal(data);
            QVERIFY2(recovery.Problems.isEmpty(), qPrintable(recovery.Problems.join(u'\n')));
            // The tree as the next start reads it.
            TTreeState tree;
            const QByteArray xml = ReadAll(data + QStringLiteral("/categories.xml"));
            QXmlStreamReader reader(xml);
            int depth = 0;
            while (!reader.atEnd()) {
                reader.readNext();
                if (reader.isStartElement()) {
                    ++depth;
                    if (depth == 2)
                        tree.append({reader.attributes().value(QStringLiteral("NodeID")).toInt(),
                                     reader.attributes().value(QStringLiteral("text")).toString()});
                } else if (reader.isEndElement()) {
                    --depth;
                }
            }
            QVERIFY(!reader.hasError() || xml.isEmpty());
            const int actions = int(run.ToldBefore(1000));
            const int from = actions > 0 ? afterAction[actions - 1] : 0;
            bool found = false;
            for (int s = from; s < states.size() && !found; ++s)
                found = states[s] == tree;
            QVERIFY2(found, qPrintable(QStringLiteral("round %1: a tree of %2 nodes that no "
                                                      "moment after action %3 had")
                                           .arg(round)
                                           .arg(tree.size())
                                           .arg(actions)));
        }
    }

    // SIGKILL while the program switches between two collections of 30,000
    // rows, adding a few files to each in turn: many kills land in a save.
    void killedDuringSaves() {
        const QStringList base = [] {
            QStringList paths;
            for (int i = 0; i < BaseRows; ++i)
                paths << QStringLiteral("/library/Album %1/Song %2.mp3").arg(i / 12).arg(i);
            return paths;
        }();
        const QByteArray table = TableOf(base);
        QRandomGenerator generator(25);
        QRandomGenerator* rng = &generator;
        for (int round = 0; round < 50; ++round) {
            const QString data = DataFolderOf(Documents(200 + round));
            WriteAll(data + QStringLiteral("/categories.xml"),
                     TreeOf({QStringLiteral("Jazz"), QStringLiteral("Blues")}));
            WriteAll(data + QStringLiteral("/table1.txt"), table);
            WriteAll(data + QStringLiteral("/table2.txt"), table);
            const TRun run = RunAndKill(QStringLiteral("switch"), Documents(200 + round), fMedia,
                                        rng->bounded(300, 3000));
            QVERIFY(run.Shown);
            const TJournalRecovery recovery = RecoverFromJournal(data);
            QVERIFY2(recovery.Problems.isEmpty(), qPrintable(recovery.Problems.join(u'\n')));
            int batches = 0;
            for (int t = 0; t < 2; ++t) {
                const QStringList paths = PathsOf(data + QStringLiteral("/table%1.txt").arg(t + 1));
                QVERIFY(paths.size() >= BaseRows);
                QCOMPARE(paths.mid(0, BaseRows), base);
                // The batches of this table, in order, each file once.
                QStringList expected;
                for (int b = t; expected.size() < paths.size() - BaseRows; b += 2)
                    expected += Files(fMedia, b * Batch, Batch);
                QCOMPARE(paths.mid(BaseRows), expected.mid(0, paths.size() - BaseRows));
                batches += int((paths.size() - BaseRows) / Batch);
            }
            const int told = int(run.ToldBefore(1000));
            QVERIFY2(batches >= told, qPrintable(QStringLiteral("round %1: %2 batches, %3 told")
                                                     .arg(round)
                                                     .arg(batches)
                                                     .arg(told)));
        }
    }

    // SIGKILL while a file plays: the position comes back as it stood at
    // most 5 s (and the second of the journal) before the kill.
    void killedDuringPlayback() {
        const QString wav = fDir.filePath(QStringLiteral("long.wav"));
        {
            // 8 kHz, 8 bits, mono, 60 s of silence.
            const quint32 samples = 8000 * 60;
            QByteArray h("RIFF");
            const auto u32 = [&](quint32 v) {
                for (int i = 0; i < 4; ++i)
                    h += char((v >> (8 * i)) & 0xff);
            };
            const auto u16 = [&](quint16 v) {
                h += char(v & 0xff);
                h += char(v >> 8);
            };
            u32(36 + samples);
            h += "WAVEfmt ";
            u32(16);
            u16(1);
            u16(1);
            u32(8000);
            u32(8000);
            u16(1);
            u16(8);
            h += "data";
            u32(samples);
            WriteAll(wav, h + QByteArray(int(samples), char(0x80)));
        }
        QRandomGenerator generator(26);
        QRandomGenerator* rng = &generator;
        int positions = 0;
        for (int round = 0; round < 40; ++round) {
            const QString data = DataFolderOf(Documents(300 + round));
            WriteAll(data + QStringLiteral("/categories.xml"), TreeOf({QStringLiteral("Jazz")}));
            WriteAll(data + QStringLiteral("/table1.txt"), TableOf({wav}));
            const TRun run = RunAndKill(QStringLiteral("play"), Documents(300 + round), fMedia,
                                        rng->bounded(1500, 6500));
            QVERIFY(run.Shown);
            const TJournalRecovery recovery = RecoverFromJournal(data);
            QVERIFY2(recovery.Problems.isEmpty(), qPrintable(recovery.Problems.join(u'\n')));
            TRowStore rows;
            ReadTableBytes(rows, ReadAll(data + QStringLiteral("/table1.txt")));
            QCOMPARE(rows.RowCount(), 1);
            const double position = rows.Row(0).CurrentPosition;
            const double told = run.ToldBefore(1000);
            double most = 0;
            for (const auto& t : run.Told)
                most = std::max(most, t.second);
            QVERIFY2(position >= told - 6.0 && position <= most + 0.5,
                     qPrintable(QStringLiteral("round %1: position %2, %3 told a second before "
                                               "the kill, %4 at most")
                                    .arg(round)
                                    .arg(position)
                                    .arg(told)
                                    .arg(most)));
            positions += position > 0;
        }
        qInfo("a position came back in %d of 40 rounds", positions);
        QVERIFY(positions > 20);
    }

    // A power cut: the file system under the data folder stops at once (its
    // log not flushed) while the program imports; after a new mount, every
    // row added more than a second before the cut is there.
    void powerCut_data() {
        QTest::addColumn<QString>("mkfs");
        QTest::newRow("xfs") << QStringLiteral("mkfs.xfs");
        QTest::newRow("ext4") << QStringLiteral("mkfs.ext4");
    }
    void powerCut() {
        QFETCH(QString, mkfs);
        if (::geteuid() != 0)
            QSKIP("a power cut needs a loop-mounted file system, which needs root (as CI has)");
        if (QStandardPaths::findExecutable(mkfs).isEmpty() &&
            !QFile::exists(QStringLiteral("/usr/sbin/") + mkfs))
            QSKIP(qPrintable(mkfs + QStringLiteral(" is not installed")));
        const QString image = fDir.filePath(mkfs + QStringLiteral(".img"));
        {
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(320LL * 1024 * 1024));
        }
        QVERIFY(RunCommand(QStringLiteral("/usr/sbin/") + mkfs,
                           mkfs.endsWith(QLatin1String("xfs"))
                               ? QStringList{QStringLiteral("-q"), QStringLiteral("-f"), image}
                               : QStringList{QStringLiteral("-q"), QStringLiteral("-F"), image}));
        QRandomGenerator generator(27);
        QRandomGenerator* rng = &generator;
        for (int round = 0; round < 3; ++round) {
            const QString documents = Documents(400 + 10 * round + int(mkfs.size()));
            const QString data = DataFolderOf(documents);
            QDir().mkpath(data);
            if (!RunCommand(QStringLiteral("mount"),
                            {QStringLiteral("-o"), QStringLiteral("loop"), image, data}))
                QSKIP("the image cannot be loop-mounted here");
            // A failed check leaves nothing mounted behind it.
            struct TUnmount {
                QString Path;
                ~TUnmount() { ::umount2(QFile::encodeName(Path).constData(), MNT_DETACH); }
            } unmount{data};
            // What was there before is gone; the tree is made durable first.
            for (const QString& name : QDir(data).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(data + u'/' + name);
            WriteAll(data + QStringLiteral("/categories.xml"), TreeOf({QStringLiteral("Jazz")}));
            QVERIFY(RunCommand(QStringLiteral("sync"), {}));
            TRun run = RunAndKill(
                QStringLiteral("import"), documents, fMedia, rng->bounded(1500, 3000), [&] {
                    QVERIFY(RunCommand(QStringLiteral("xfs_io"),
                                       {QStringLiteral("-x"), QStringLiteral("-c"),
                                        QStringLiteral("shutdown"), data}));
                });
            QVERIFY(run.Shown);
            QVERIFY(RunCommand(QStringLiteral("umount"), {data}));
            QVERIFY(RunCommand(QStringLiteral("mount"),
                               {QStringLiteral("-o"), QStringLiteral("loop"), image, data}));
            const TJournalRecovery recovery = RecoverFromJournal(data);
            const QStringList paths = PathsOf(data + QStringLiteral("/table1.txt"));
            QCOMPARE(paths, Files(fMedia, 0, int(paths.size())));
            const int told = int(run.ToldBefore(1000));
            QVERIFY2(paths.size() >= told,
                     qPrintable(QStringLiteral("%1 rows after the power cut, %2 told a second "
                                               "before it (%3)")
                                    .arg(paths.size())
                                    .arg(told)
                                    .arg(recovery.Message())));
            QVERIFY(told > 0);
            QVERIFY(RunCommand(QStringLiteral("umount"), {data}));
        }
    }

    // The next start tells what came back.
    void theNextStartTellsWhatCameBack() {
        const QString data = DataFolderOf(Documents(500));
        WriteAll(data + QStringLiteral("/categories.xml"), TreeOf({QStringLiteral("Jazz")}));
        const TRun killed = RunAndKill(QStringLiteral("import"), Documents(500), fMedia, 1500);
        QVERIFY(killed.Shown);
        QVERIFY(QFileInfo(TJournal::FileName(data)).size() > 0);
        const TRun next = RunAndKill(QStringLiteral("idle"), Documents(500), fMedia, 800);
        QCOMPARE(next.Messages.size(), 1);
        QVERIFY2(next.Messages.first().contains(QStringLiteral("were recovered: 1 collection (")),
                 qPrintable(next.Messages.first()));
        QVERIFY(!QFile::exists(TJournal::FileName(data)) ||
                QFileInfo(TJournal::FileName(data)).size() == 0);
    }
};

int main(int argc, char** argv) {
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return RunChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), argc,
                        argv);
    sortelle_test::PrepareEnvironment();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestJournalKill tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "journalkill.moc"

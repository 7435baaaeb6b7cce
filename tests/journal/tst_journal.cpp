// The catalogue's changes and their journal: every change applies and reverts
// exactly and survives its bytes; a damaged or cut journal gives the records
// before the damage; a replay writes what the files miss and never applies a
// journal whose marks match nothing; the writer on a disk that fills up.
#include "common/RealFaults.h"
#include "common/TestMain.h"

#include "journal/uChanges.h"
#include "journal/uJournal.h"
#include "journal/uJournalFile.h"
#include "journal/uJournalReplay.h"
#include "model/uProjectClasses.h"
#include "platform/Errors.h"
#include "platform/SafeFile.h"
#include "ui/grid/uTableTextFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {
// Builds a test entry whose every field follows from i, so a test can check any row by rebuilding
// Entry(n). For example, Entry(2) has position 3.0, progress 2 and Added 46002. When i % 4 == 3,
// Added is NaN and the date text is kept instead: i = 3 and 11 keep the unreadable date, while i =
// 7 and 15 keep an empty text.
TEntryValues Entry(int i) {
    TEntryValues e;
    e.Texts[0] = QStringLiteral("/music/Track %1.mp3").arg(i);
    e.Texts[1] = QStringLiteral("Track %1").arg(i);
    e.Texts[2] = QStringLiteral("mp3");
    e.Texts[3] = QString();
    e.Texts[4] = QStringLiteral("3.4");
    e.CurrentPosition = i * 1.5;
    e.Progress = i;
    e.Added = 46000 + i;
    if (i % 4 == 3) {
        // A date the regional settings could not read: kept as its text.
        e.Added = std::numeric_limits<double>::quiet_NaN();
        e.AddedText = i % 8 == 3 ? QStringLiteral("31.13.2014") : QStringLiteral("");
    }
    e.Type = 9;
    return e;
}

// Row i holds Entry(i) after this call. The expected row lists in the tests depend on that, as in
// the 'paths' column.
void Fill(TRowStore& rows, int n) {
    rows.Append(n);
    for (int i = 0; i < n; ++i)
        Entry(i).ToRow(rows.Row(i), rows.Arena());
}

// Takes a snapshot of every row as values, so a store can be compared before and after an apply, a
// revert or a refused change.
std::vector<TEntryValues> Values(const TRowStore& rows) {
    std::vector<TEntryValues> v;
    for (int i = 0; i < rows.RowCount(); ++i)
        v.push_back(TEntryValues::FromRow(rows.Row(i)));
    return v;
}

// A file that cannot be opened reads as an empty array, so a missing file compares equal to empty
// bytes.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates, so the file holds exactly these bytes afterwards.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A category (0) holding a collection (1) named Jazz.
const QByteArray TreeFile = "<xml><item text=\"Music\" NodeID=\"0\" NodeType=\"0\"><item "
                            "text=\"Jazz\" NodeID=\"1\" NodeType=\"2\"/></item></xml>";

using TChangeMaker = std::function<TChangePtr()>;
} // namespace
// Registers the maker type so it can be a QTest data column. Each row holds a lambda, so every
// call builds a new change object.
Q_DECLARE_METATYPE(TChangeMaker)

class TestJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Covers every change kind with awkward input: negative node ids, an empty old name, non-ASCII
    // text with an emoji, XML special characters, and two undo wrappers around a row change and a
    // node change.
    void changesSurviveTheirBytes_data() {
        QTest::addColumn<TChangeMaker>("make");
        QTest::newRow("node created") << TChangeMaker([] {
            return TChangePtr(
                new TNodeCreated(7, ntCollection, 3, 2, QStringLiteral("Jazz & <Blues>")));
        });
        QTest::newRow("node renamed") << TChangeMaker([] {
            return TChangePtr(new TNodeRenamed(7, QString(), QStringLiteral("Ünïcödé \U0001F3B5")));
        });
        QTest::newRow("node deleted") << TChangeMaker([] {
            return TChangePtr(new TNodeDeleted(-4, ntSubCategory, -1, 0, QStringLiteral("x")));
        });
        QTest::newRow("children ordered") << TChangeMaker([] {
            return TChangePtr(new TChildrenOrdered(-1, {3, 1, 2}, {1, 2, 3}));
        });
        QTest::newRow("rows inserted") << TChangeMaker([] {
            return TChangePtr(new TRowsInserted(2, 5, {Entry(1), Entry(2)}));
        });
        QTest::newRow("rows deleted") << TChangeMaker([] {
            return TChangePtr(new TRowsDeleted(2, {0, 4}, {Entry(0), Entry(4)}));
        });
        QTest::newRow("rows changed") << TChangeMaker([] {
            return TChangePtr(
                new TRowsChanged(2, QStringLiteral("Relink"), {{3, Entry(3), Entry(9)}}));
        });
        QTest::newRow("rows ordered") << TChangeMaker([] {
            return TChangePtr(new TRowsOrdered(2, {2, 0, 1}));
        });
        QTest::newRow("table touched")
            << TChangeMaker([] { return TChangePtr(new TTableTouched(2)); });
        QTest::newRow("playback position")
            << TChangeMaker([] { return TChangePtr(new TPlaybackPosition(2, 4, 612.25, 41)); });
        QTest::newRow("table shown")
            << TChangeMaker([] { return TChangePtr(new TTableShown(-1, 2)); });
        QTest::newRow("deletion undone") << TChangeMaker([] {
            return TChangePtr(new TChangeReverted(std::make_unique<TRowsDeleted>(
                2, std::vector<int>{0, 4}, std::vector<TEntryValues>{Entry(0), Entry(4)})));
        });
        QTest::newRow("new collection undone") << TChangeMaker([] {
            return TChangePtr(new TChangeReverted(
                std::make_unique<TNodeCreated>(7, ntCollection, 3, 2, QStringLiteral("Jazz"))));
        });
    }
    // Decoding must give back the same kind and table, and re-encoding must give identical bytes.
    // Every proper prefix, starting with the empty one, must throw EChangeMismatch. So must the
    // bytes with one extra byte, which means Decode has to consume the buffer exactly.
    void changesSurviveTheirBytes() {
        QFETCH(TChangeMaker, make);
        const TChangePtr change = make();
        const QByteArray bytes = change->Encode();
        const TChangePtr back = TChange::Decode(bytes);
        QCOMPARE(back->Kind(), change->Kind());
        QCOMPARE(back->TableID(), change->TableID());
        QCOMPARE(back->Encode(), bytes);
        // Every shorter or longer text is no change of this program.
        for (qsizetype cut = 0; cut < bytes.size(); ++cut)
            QVERIFY_THROWS_EXCEPTION(EChangeMismatch, TChange::Decode(bytes.left(cut)));
        QVERIFY_THROWS_EXCEPTION(EChangeMismatch, TChange::Decode(bytes + 'x'));
    }

    void rowChangesApplyAndRevert_data() {
        QTest::addColumn<TChangeMaker>("make");
        // The rows start as Entry(0) to Entry(4), and each number names the Entry expected at that
        // row afterwards.
        QTest::addColumn<QList<int>>("paths"); // the row numbers of the paths afterwards
        // Inserting at 5 in a five-row store appends, so 7 and 8 follow the original rows.
        QTest::newRow("appended") << TChangeMaker([] {
            return TChangePtr(new TRowsInserted(1, 5, {Entry(7), Entry(8)}));
        }) << QList<int>{0, 1, 2, 3, 4, 7, 8};
        // Inserting at position 2 puts Entry(7) before the old row 2.
        QTest::newRow("inserted between")
            << TChangeMaker([] { return TChangePtr(new TRowsInserted(1, 2, {Entry(7)})); })
            << QList<int>{0, 1, 7, 2, 3, 4};
        // The deleted rows are given by their indexes before the deletion, together with the
        // values expected there.
        QTest::newRow("deleted") << TChangeMaker([] {
            return TChangePtr(new TRowsDeleted(1, {0, 2, 4}, {Entry(0), Entry(2), Entry(4)}));
        }) << QList<int>{1, 3};
        QTest::newRow("changed") << TChangeMaker([] {
            return TChangePtr(
                new TRowsChanged(1, QStringLiteral("Relink"), {{1, Entry(1), Entry(9)}}));
        }) << QList<int>{0, 9, 2, 3, 4};
        QTest::newRow("ordered") << TChangeMaker([] {
            return TChangePtr(new TRowsOrdered(1, {4, 3, 2, 1, 0}));
        }) << QList<int>{4, 3, 2, 1, 0};
        // Covers two adjacent rows at the start plus the final row in one deletion.
        QTest::newRow("deleted, neighbours and the last") << TChangeMaker([] {
            return TChangePtr(new TRowsDeleted(1, {0, 1, 4}, {Entry(0), Entry(1), Entry(4)}));
        }) << QList<int>{2, 3};
        // An undo applies the change's revert, and its revert the change.
        QTest::newRow("an import undone") << TChangeMaker([] {
            return TChangePtr(new TChangeReverted(
                std::make_unique<TRowsInserted>(1, 3, std::vector<TEntryValues>{Entry(3)})));
        }) << QList<int>{0, 1, 2, 4};
    }
    // The change is applied, every row is checked against Entry(paths[i]), and then Revert must
    // restore the exact snapshot taken before.
    void rowChangesApplyAndRevert() {
        QFETCH(TChangeMaker, make);
        QFETCH(QList<int>, paths);
        TRowStore rows;
        Fill(rows, 5);
        const std::vector<TEntryValues> before = Values(rows);
        // Applied from its own bytes, as a replay applies it.
        const TChangePtr change = TChange::Decode(make()->Encode());
        change->Apply(rows);
        QCOMPARE(rows.RowCount(), int(paths.size()));
        for (int i = 0; i < rows.RowCount(); ++i)
            QCOMPARE(TEntryValues::FromRow(rows.Row(i)), Entry(paths[i]));
        change->Revert(rows);
        QVERIFY(Values(rows) == before);
    }

    // An undo takes back an edit: one of a mark, a switch or an undo is no
    // change of this program, and what it undoes goes with it.
    void anUndoneChangeKeepsItsMeaning() {
        // Builds an undo of a table switch by hand: the Reverted kind byte followed by the encoded
        // change. Decode has to refuse it.
        const QByteArray shown = TTableShown(-1, 2).Encode();
        QVERIFY_THROWS_EXCEPTION(
            EChangeMismatch, TChange::Decode(QByteArray(1, char(TChangeKind::Reverted)) + shown));
        // Undoing the creation of collection 7 reports that collection as removed. Its table id is
        // -1, not a table of its own.
        const TChangeReverted undone(
            std::make_unique<TNodeCreated>(7, ntCollection, 3, 2, QStringLiteral("Jazz")));
        QCOMPARE(undone.RemovedCollection(), 7);
        QCOMPARE(undone.TableID(), -1);
        // An undo wrapped in a second undo is refused in the same way.
        QVERIFY_THROWS_EXCEPTION(
            EChangeMismatch,
            TChange::Decode(QByteArray(1, char(TChangeKind::Reverted)) + undone.Encode()));
        // A row change tagged with PlaybackWhat is not undoable, while a named edit such as Relink
        // is.
        QVERIFY(!TRowsChanged(1, TRowsChanged::PlaybackWhat(), {}).Undoable());
        QVERIFY(TRowsChanged(1, QStringLiteral("Relink"), {}).Undoable());
    }

    // Every refused apply must leave the store untouched, which the snapshot comparison at the end
    // checks.
    void changesThatDoNotFitAreRefused() {
        TRowStore rows;
        Fill(rows, 3);
        const std::vector<TEntryValues> before = Values(rows);
        // Another row at that place, a row past the end, an order of another size.
        QVERIFY_THROWS_EXCEPTION(EChangeMismatch, TRowsDeleted(1, {1}, {Entry(2)}).Apply(rows));
        QVERIFY_THROWS_EXCEPTION(EChangeMismatch,
                                 TRowsChanged(1, {}, {{3, Entry(0), Entry(1)}}).Apply(rows));
        QVERIFY_THROWS_EXCEPTION(EChangeMismatch, TRowsOrdered(1, {0, 1}).Apply(rows));
        // Has the right size but repeats index 0, so it is not a permutation.
        QVERIFY_THROWS_EXCEPTION(EChangeMismatch, TRowsOrdered(1, {0, 0, 1}).Apply(rows));
        // With three rows, 3 would append; 4 lies beyond the end.
        QVERIFY_THROWS_EXCEPTION(EChangeMismatch, TRowsInserted(1, 4, {Entry(4)}).Apply(rows));
        QVERIFY(Values(rows) == before);
    }

    void aDamagedJournalEndsAtTheDamage_data() {
        QTest::addColumn<int>("damage"); // 0: cut inside the last record; 1: a byte changed in it
        QTest::newRow("torn") << 0;
        QTest::newRow("a byte changed") << 1;
    }
    // Builds a journal from the mark and four framed inserts. Whatever damage falls inside the
    // last frame, the parse must return exactly the first three records and report it not whole.
    void aDamagedJournalEndsAtTheDamage() {
        QFETCH(int, damage);
        QByteArray log = JournalMark;
        QList<QByteArray> frames;
        for (int i = 0; i < 4; ++i)
            frames << FrameRecord(TRecordKind::Change, TRowsInserted(1, i, {Entry(i)}).Encode());
        for (const QByteArray& f : frames)
            log += f;
        // The offset where the fourth frame begins. Damage is applied only from here on.
        const qsizetype lastStart = log.size() - frames.last().size();
        bool whole = false;
        // The undamaged log parses to all four records and reads as whole.
        QCOMPARE(ParseJournal(log, whole).size(), std::size_t(4));
        QVERIFY(whole);
        // A cut starts one byte past lastStart, because cutting at lastStart would leave three
        // complete records rather than a torn fourth. A changed byte covers every byte of the last
        // frame, its first and last included.
        for (qsizetype at = lastStart + (damage == 0 ? 1 : 0); at < log.size(); ++at) {
            QByteArray bad = log;
            if (damage == 0)
                bad.truncate(at);
            else
                bad[at] = char(bad[at] ^ 0x20);
            const std::vector<TJournalRecord> records = ParseJournal(bad, whole);
            QVERIFY2(!whole, qPrintable(QString::number(at)));
            QCOMPARE(records.size(), std::size_t(3));
            // The third record kept is the insert of Entry(2) at 2, so the records that survive
            // are the ones before the damage.
            QCOMPARE(records[2].Payload, TRowsInserted(1, 2, {Entry(2)}).Encode());
        }
        // Not a journal at all.
        QVERIFY(ParseJournal("not a journal", whole).empty());
        // The flag is set false again for input that is not a journal, even though it was false
        // already after the damage loop.
        QVERIFY(!whole);
    }

    // A run that ended without its close: the tree and the table come back.
    void replayWritesWhatTheFilesMiss() {
        QTemporaryDir dir;
        const QString folder = dir.path();
        const QString table = folder + QStringLiteral("/table1.txt");
        const QString tree = folder + QStringLiteral("/categories.xml");
        TRowStore rows;
        Fill(rows, 2);
        WriteAll(tree, TreeFile);
        WriteAll(table, TableFileBytes(rows));
        {
            // Scoped so the journal is destroyed after the records are synced but without Clear,
            // leaving its file on disk.
            TJournal journal(folder);
            // The bases record the digests of the files as they are now. Recovery compares them
            // with the files to decide what to replay.
            journal.TreeBase(TFileDigest::Of(TreeFile));
            journal.TableBase(1, TFileDigest::Of(ReadAll(table)));
            journal.Record(TTableShown(-1, 1));
            journal.Record(TRowsInserted(1, 2, {Entry(5), Entry(6)}));
            journal.Record(TNodeCreated(2, ntCollection, 0, 1, QStringLiteral("Blues")));
            journal.Record(TRowsDeleted(1, {0}, {Entry(0)}));
            journal.Record(TPlaybackPosition(1, 1, 33.5, 12));
            journal.Record(TChildrenOrdered(0, {1, 2}, {2, 1}));
            journal.Record(TNodeRenamed(1, QStringLiteral("Jazz"), QStringLiteral("Swing")));
            // Waits until every record is on disk before the journal goes away.
            QVERIFY(journal.WaitSynced(5000));
        } // ended without Clear: as a crash leaves it
        QVERIFY(QFileInfo(TJournal::FileName(folder)).size() > 0);

        // Recovery must report no problems, replay the records and remove the journal file.
        const TJournalRecovery recovery = RecoverFromJournal(folder);
        QVERIFY2(recovery.Problems.isEmpty(), qPrintable(recovery.Problems.join(u'\n')));
        QVERIFY(recovery.Replayed);
        QVERIFY(!QFile::exists(TJournal::FileName(folder)));
        // The new collection Blues (2) comes before Jazz (1) because of the recorded child order,
        // and Jazz was renamed Swing.
        QCOMPARE(ReadAll(tree),
                 QByteArray("<xml><item text=\"Music\" NodeID=\"0\" NodeType=\"0\"><item "
                            "text=\"Blues\" NodeID=\"2\" NodeType=\"2\"/><item text=\"Swing\" "
                            "NodeID=\"1\" NodeType=\"2\"/></item></xml>"));
        // Built by applying the same row changes by hand. Two rows plus Entry(5) and Entry(6) give
        // four; deleting row 0 leaves Entry(1), Entry(5) and Entry(6). The playback position then
        // lands on row 1, which is Entry(5).
        TRowStore expected;
        Fill(expected, 2);
        TRowsInserted(1, 2, {Entry(5), Entry(6)}).Apply(expected);
        TRowsDeleted(1, {0}, {Entry(0)}).Apply(expected);
        expected.Row(1).CurrentPosition = 33.5;
        expected.Row(1).Progress = 12;
        QCOMPARE(ReadAll(table), TableFileBytes(expected));
        const QString message = recovery.Message();
        // The summary counts the two inserted rows and one deletion under the one table that
        // changed.
        QVERIFY2(message.contains(QStringLiteral("1 collection (2 entries added, 1 removed)")),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("1 playback position")), qPrintable(message));
        // A second start finds nothing to do.
        QVERIFY(RecoverFromJournal(folder).Message().isEmpty());
    }

    // The marks decide: a save that took place covers what came before it; a
    // save that did not leaves everything to apply; files replaced from
    // outside (another catalogue) are never written over.
    void marksDecideWhatIsApplied_data() {
        // A negative rowsAfter means the foreign file must be left as it was.
        QTest::addColumn<int>("fileIs"); // 0: as read, 1: as the save wrote it, 2: another
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("save cut short") << 0 << 4;
        QTest::newRow("save took place") << 1 << 4;
        QTest::newRow("replaced from outside") << 2 << -1;
    }
    // The journal holds the read mark, an insert of Entry(2), the save's mark and an insert of
    // Entry(3). If the file matches the read mark, both inserts apply. If it matches the save's
    // mark, only the second applies. Either way the result is four rows. A file matching neither
    // mark is left alone.
    void marksDecideWhatIsApplied() {
        QFETCH(int, fileIs);
        QFETCH(int, rowsAfter);
        QTemporaryDir dir;
        const QString folder = dir.path();
        const QString table = folder + QStringLiteral("/table1.txt");
        WriteAll(folder + QStringLiteral("/categories.xml"), TreeFile);
        TRowStore rows;
        Fill(rows, 2);
        const QByteArray read = TableFileBytes(rows);
        TRowsInserted(1, 2, {Entry(2)}).Apply(rows);
        const QByteArray saved = TableFileBytes(rows);
        TRowStore other;
        Fill(other, 1);
        const QByteArray foreign = TableFileBytes(other);
        WriteAll(table, fileIs == 0 ? read : fileIs == 1 ? saved : foreign);
        {
            TJournal journal(folder);
            journal.TreeBase(TFileDigest::Of(TreeFile));
            journal.TableBase(1, TFileDigest::Of(read));
            journal.Record(TRowsInserted(1, 2, {Entry(2)}));
            journal.TableBase(1, TFileDigest::Of(saved), 5000); // the save's mark
            journal.Record(TRowsInserted(1, 3, {Entry(3)}));
            QVERIFY(journal.WaitSynced(5000));
        }
        // The bytes before recovery, kept so the foreign case can show the file was not written.
        const QByteArray before = ReadAll(table);
        const TJournalRecovery recovery = RecoverFromJournal(folder);
        if (rowsAfter < 0) {
            QCOMPARE(ReadAll(table), before);
            QVERIFY(!recovery.KeptAs.isEmpty());
            // The journal is set aside under its own name with ".1.bak" added.
            QCOMPARE(recovery.KeptAs, TJournal::FileName(folder) + QStringLiteral(".1.bak"));
            QVERIFY(QFile::exists(recovery.KeptAs));
            QVERIFY(recovery.Message().contains(QStringLiteral("table1.txt")));
            return;
        }
        QVERIFY2(recovery.Problems.isEmpty(), qPrintable(recovery.Problems.join(u'\n')));
        TRowStore back;
        ReadTableBytes(back, ReadAll(table));
        QCOMPARE(back.RowCount(), rowsAfter);
        // Only the texts are compared with Entry(i).
        for (int i = 0; i < rowsAfter; ++i)
            QCOMPARE(TEntryValues::FromRow(back.Row(i)).Texts, Entry(i).Texts);
    }

    // The tree is replaced after the journal was written, so its digest no longer matches the tree
    // mark. Recovery must not replay, must leave the new tree as it is, and must keep a
    // byte-identical copy of the journal aside.
    void aJournalOfAnotherTreeIsKeptAside() {
        QTemporaryDir dir;
        const QString folder = dir.path();
        const QString tree = folder + QStringLiteral("/categories.xml");
        WriteAll(tree, TreeFile);
        {
            TJournal journal(folder);
            journal.TreeBase(TFileDigest::Of(TreeFile));
            journal.Record(TNodeCreated(5, ntCategory, -1, 1, QStringLiteral("Films")));
            QVERIFY(journal.WaitSynced(5000));
        }
        const QByteArray other = "<xml><item text=\"Other\" NodeID=\"0\" NodeType=\"0\"/></xml>";
        WriteAll(tree, other);
        const QByteArray log = ReadAll(TJournal::FileName(folder));
        const TJournalRecovery recovery = RecoverFromJournal(folder);
        QCOMPARE(ReadAll(tree), other);
        QVERIFY(!recovery.Replayed);
        QCOMPARE(ReadAll(recovery.KeptAs), log);
        QVERIFY(recovery.Message().contains(QStringLiteral("categories.xml")));
    }

    // A journal that is a link is neither read through nor written through.
    void aLinkAtTheJournalsNameIsNotFollowed() {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("elsewhere"));
        WriteAll(target, "precious");
        // Creates a symbolic link at the journal's name that points to a file with known content.
        QVERIFY(QFile::link(target, TJournal::FileName(dir.path())));
        // Opening a writer at that name throws EWriteError rather than writing through the link.
        QVERIFY_THROWS_EXCEPTION(EWriteError, TJournalWriter{TJournal::FileName(dir.path())});
        // Recovery sets something aside instead of reading through the link. The target's content
        // stays unchanged.
        const TJournalRecovery recovery = RecoverFromJournal(dir.path());
        QVERIFY(!recovery.KeptAs.isEmpty());
        QCOMPARE(ReadAll(target), QByteArray("precious"));
    }

    // Records reach the file at once and are synced within a fraction of a
    // second; a compaction keeps what is still needed.
    void theWriterKeepsUp() {
        QTemporaryDir dir;
        TJournal journal(dir.path());
        // Recording only a mark does not create the file; the first change does.
        journal.TableBase(1, TFileDigest::Absent());
        QVERIFY(!journal.IsOpen()); // no change yet: no file
        QElapsedTimer clock;
        clock.start();
        // Eight thousand records must be queued within a second, so Record returns without waiting
        // for the disk.
        for (int i = 0; i < 8000; ++i)
            journal.Record(TRowsInserted(1, i, {Entry(i)}));
        QVERIFY(clock.elapsed() < 1000); // the caller never waits for the disk
        QVERIFY(journal.WaitSynced(2000));
        bool whole = false;
        // 8001 records: the table mark plus the 8000 inserts, all whole once synced.
        QCOMPARE(ParseJournal(ReadAll(TJournal::FileName(dir.path())), whole).size(),
                 std::size_t(8001));
        QVERIFY(whole);
        // The table was written: its changes go, its last mark stays.
        journal.TableBase(1, TFileDigest::Of("x"));
        journal.TableWritten(1);
        QVERIFY(journal.WaitSynced(2000));
        QTRY_VERIFY(journal.FileSize() < 200);
        const std::vector<TJournalRecord> left =
            ParseJournal(ReadAll(TJournal::FileName(dir.path())), whole);
        // Only the table's last mark survives the compaction.
        QCOMPARE(left.size(), std::size_t(1));
        QCOMPARE(left[0].Kind, TRecordKind::TableBase);
        // Clear removes the journal file.
        journal.Clear();
        QVERIFY(!QFile::exists(TJournal::FileName(dir.path())));
    }

    // Another program replaces the journal (a sync tool's `mv`): what it put
    // there is kept aside, and the journal is written again whole.
    void aJournalReplacedFromOutsideIsWrittenAgain() {
        QTemporaryDir dir;
        const QString path = TJournal::FileName(dir.path());
        // The first mark and record are synced, and then mv puts another file at the journal's
        // path.
        TJournal journal(dir.path());
        journal.TableBase(1, TFileDigest::Absent());
        journal.Record(TRowsInserted(1, 0, {Entry(0)}));
        QVERIFY(journal.WaitSynced(2000));
        WriteAll(dir.filePath(QStringLiteral("other")), "another program's file");
        QVERIFY(QProcess::execute(QStringLiteral("mv"),
                                  {dir.filePath(QStringLiteral("other")), path}) == 0);
        // The next records make the writer notice the replacement. The other program's file goes
        // to ".1.bak", and the journal is rewritten whole.
        journal.Record(TRowsInserted(1, 1, {Entry(1)}));
        journal.Record(TRowsInserted(1, 2, {Entry(2)}));
        QVERIFY(journal.WaitSynced(2000));
        QCOMPARE(ReadAll(path + QStringLiteral(".1.bak")), QByteArray("another program's file"));
        bool whole = false;
        // The mark and the three rows, once the window's thread has run again.
        QTRY_COMPARE(ParseJournal(ReadAll(path), whole).size(), std::size_t(4));
        const std::vector<TJournalRecord> records = ParseJournal(ReadAll(path), whole);
        QVERIFY(whole);
        // The last record is the final insert, so nothing recorded around the replacement was
        // lost.
        QCOMPARE(records[3].Payload, TRowsInserted(1, 2, {Entry(2)}).Encode());
    }

    // A disk that fills up: the failure is told, the file never holds a torn
    // record, and what waited is written once there is room again.
    void aFullDiskIsToldAndNothingIsTorn() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        // Mounts a 256k disk at the folder. Where that is impossible, the test is skipped.
        real_faults::TSmallDisk disk(folder, "256k");
        if (!disk.Mounted())
            QSKIP(qPrintable(disk.SkipReason()));
        TJournal journal(folder);
        QStringList told;
        // Collects every failure message the journal emits.
        connect(&journal, &TJournal::WriteFailed, this, [&](const QString& why) { told << why; });
        // One record is synced before the disk is filled, so the file already exists with content.
        journal.Record(TRowsInserted(1, 0, {Entry(0)}));
        QVERIFY(journal.WaitSynced(2000));
        disk.Fill();
        // 199 more records go in after the disk is full. The first failure must arrive within five
        // seconds and carry the system's "No space left on device" text.
        for (int i = 1; i < 200; ++i)
            journal.Record(TRowsInserted(1, i, {Entry(i)}));
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 5000);
        QVERIFY2(told.first().contains(QStringLiteral("No space left on device")),
                 qPrintable(told.first()));
        // What fitted into the file's last block is there, every record whole.
        bool whole = false;
        // Some but not all of the 200 records are in the file at this point, and each one is
        // whole.
        const std::size_t kept = ParseJournal(ReadAll(TJournal::FileName(folder)), whole).size();
        QVERIFY(kept >= 1 && kept < 200);
        QVERIFY(whole);
        // Once room is freed, the records that waited are written, so all 200 are present and
        // whole.
        disk.Free();
        QVERIFY(journal.WaitSynced(5000));
        QCOMPARE(ParseJournal(ReadAll(TJournal::FileName(folder)), whole).size(), std::size_t(200));
        QVERIFY(whole);
    }
};

SORTELLE_TEST_MAIN(TestJournal)
#include "tst_journal.moc"

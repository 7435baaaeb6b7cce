#include "journal/uJournal.h"

#include "platform/ErrorReport.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>

TJournal* Journal = nullptr;

QString TJournal::FileName(const QString& dataFolder) {
    return dataFolder + QStringLiteral("/journal");
}

TJournal::TJournal(const QString& dataFolder, QObject* parent)
    : QObject(parent), fFolder(dataFolder), fPath(FileName(dataFolder)) {}

TJournal::~TJournal() {
    fWriter.reset(); // writes and syncs what is queued
}

bool TJournal::EnsureWriter() {
    if (fWriter)
        return true;
    if (fOpenFailed)
        return false;
    try {
        // A new user's folder does not exist before the first close: the
        // journal is the first thing the program keeps there.
        EnsureFolder(fFolder);
        fWriter = std::make_unique<TJournalWriter>(fPath);
    } catch (const std::exception& e) {
        fOpenFailed = true;
        const QString why = ErrorMessage(e);
        QMetaObject::invokeMethod(
            this, [this, why] { Q_EMIT WriteFailed(why); }, Qt::QueuedConnection);
        return false;
    }
    // Told on the window's thread; the writer goes on trying meanwhile.
    QPointer<TJournal> self(this);
    fWriter->SetErrorHandler([self](const QString& why) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, why] {
                if (self)
                    Q_EMIT self->WriteFailed(why);
            },
            Qt::QueuedConnection);
    });
    // A journal removed or replaced from outside is written again whole.
    fWriter->SetLostHandler([self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->WriteAgain();
            },
            Qt::QueuedConnection);
    });
    // What an earlier run left was replayed or kept aside before: this run's
    // log starts empty, with the marks taken so far.
    fWriter->Truncate();
    for (const TLive& live : fLive)
        fLastSeq = fWriter->Append(live.Framed);
    return true;
}

void TJournal::Keep(std::int32_t owner, bool base, QByteArray framed) {
    fLiveBytes += framed.size();
    fLive.push_back({owner, base, framed});
    // The file is made at the first change; marks wait in memory until then.
    if (fWriter)
        fLastSeq = fWriter->Append(std::move(framed));
    else if (!base)
        EnsureWriter();
}

void TJournal::Record(const TChange& change) {
    if (fRecordHook)
        fRecordHook(change);
    if (change.Kind() == TChangeKind::TableShown) {
        // Says what the user did; a replay needs it for nothing.
        fShown = static_cast<const TTableShown&>(change).To;
        if (fWriter)
            fLastSeq = fWriter->Append(FrameRecord(TRecordKind::Change, change.Encode()));
        return;
    }
    // A collection's table file goes with its node: what the journal held
    // of that table is no longer needed.
    if (const std::int32_t removed = change.RemovedCollection(); removed != -1)
        TableWritten(removed);
    Keep(change.TableID(), false, FrameRecord(TRecordKind::Change, change.Encode()));
}

void TJournal::TreeBase(const TFileDigest& digest, int waitMs) {
    Keep(-1, true, FrameRecord(TRecordKind::TreeBase, TreeBasePayload(digest)));
    if (waitMs > 0 && fWriter)
        fWriter->WaitSynced(fLastSeq, waitMs);
}

void TJournal::TableBase(std::int32_t table, const TFileDigest& digest, int waitMs) {
    Keep(table, true, FrameRecord(TRecordKind::TableBase, TableBasePayload(table, digest)));
    if (waitMs > 0 && fWriter)
        fWriter->WaitSynced(fLastSeq, waitMs);
}

void TJournal::FileAboutToBeReplaced(const QString& path, const TFileDigest& content) {
    if (QThread::currentThread() != thread())
        return; // the catalogue's files are written on the window's thread only
    // Bounded: a journal on a disk that does not answer never holds a save.
    constexpr int WaitMs = 1000;
    if (path == fFolder + QStringLiteral("/categories.xml")) {
        TreeBase(content, WaitMs);
        return;
    }
    static const QRegularExpression table(QStringLiteral("^/table(-?[0-9]+)\\.txt$"));
    if (!path.startsWith(fFolder))
        return;
    const QRegularExpressionMatch m = table.match(QStringView(path).mid(fFolder.size()));
    if (!m.hasMatch())
        return;
    bool ok = false;
    const std::int32_t id = m.captured(1).toInt(&ok);
    if (ok &&
        path == fFolder + QStringLiteral("/table") + QString::number(id) + QStringLiteral(".txt"))
        TableBase(id, content, WaitMs);
}

void TJournal::TableWritten(std::int32_t table) {
    // The table's last mark stays (it says what its file is now); the
    // changes and marks before it are in the file.
    std::size_t lastBase = fLive.size();
    for (std::size_t i = fLive.size(); i-- > 0;)
        if (fLive[i].Owner == table && fLive[i].Base) {
            lastBase = i;
            break;
        }
    std::deque<TLive> kept;
    fLiveBytes = 0;
    for (std::size_t i = 0; i < fLive.size(); ++i) {
        if (fLive[i].Owner == table && i != lastBase)
            continue;
        fLiveBytes += fLive[i].Framed.size();
        kept.push_back(std::move(fLive[i]));
    }
    fLive = std::move(kept);
    CompactIfLarge();
}

void TJournal::RewriteLive() {
    std::vector<QByteArray> records;
    records.reserve(fLive.size());
    for (const TLive& live : fLive)
        records.push_back(live.Framed);
    fLastSeq = fWriter->Rewrite(std::move(records));
}

void TJournal::WriteAgain() {
    if (fWriter && fWriter->TakeLost())
        RewriteLive();
}

void TJournal::CompactIfLarge() {
    constexpr qint64 Slack = 1024 * 1024;
    if (fWriter && fWriter->FileSize() > 2 * fLiveBytes + Slack)
        RewriteLive();
}

void TJournal::Clear(int waitMs) {
    fLive.clear();
    fLiveBytes = 0;
    if (!fWriter)
        return;
    fLastSeq = fWriter->Truncate();
    fWriter->WaitSynced(fLastSeq, waitMs);
}

void TJournal::SyncSoon() {
    if (fWriter)
        fWriter->SyncSoon();
}

bool TJournal::WaitSynced(int timeoutMs) {
    return !fWriter || fWriter->WaitSynced(fLastSeq, timeoutMs);
}

qint64 TJournal::FileSize() const {
    return fWriter ? fWriter->FileSize() : 0;
}

// ---------------------------------------------------------------------------

TRowsEdit::TRowsEdit(const TRowStore& rows, std::vector<int> indices)
    : fRows(rows), fIndices(std::move(indices)) {
    if (!Journal)
        return;
    fBefore.reserve(fIndices.size());
    for (int i : fIndices)
        fBefore.push_back(i >= 0 && i < rows.RowCount() ? TEntryValues::FromRow(rows.Row(i))
                                                        : TEntryValues());
}

void TRowsEdit::Record(const QString& what) {
    if (!Journal || Journal->ShownTable() == -1)
        return;
    std::vector<TRowsChanged::TItem> items;
    for (std::size_t k = 0; k < fIndices.size(); ++k) {
        const int i = fIndices[k];
        if (i < 0 || i >= fRows.RowCount())
            continue;
        TEntryValues after = TEntryValues::FromRow(fRows.Row(i));
        if (!(after == fBefore[k]))
            items.push_back({i, std::move(fBefore[k]), std::move(after)});
    }
    if (!items.empty())
        Journal->Record(TRowsChanged(Journal->ShownTable(), what, std::move(items)));
}

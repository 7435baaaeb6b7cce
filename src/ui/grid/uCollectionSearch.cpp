#include "ui/grid/uCollectionSearch.h"

#include "platform/Errors.h"
#include "platform/RegularFile.h"
#include "platform/ThreadPriority.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uTableTextFile.h"

#include <QThreadPool>

#include <algorithm>
#include <cerrno>

namespace {
constexpr qsizetype DeliveryBatch = 1000;
constexpr int NameSlot = TextSlotOf[colNameIndex];
constexpr int ExtensionSlot = TextSlotOf[colExtensionIndex];
} // namespace

TSearchFile ReadSearchFile(const QString& fileName) {
    TSearchFile file;
    QString reason;
    int code = 0;
    if (!TryReadRegularFile(fileName, file.Data, reason, code)) {
        if (code == ENOENT)
            file.Missing = true;
        else
            file.Reason = reason;
    }
    return file;
}

QList<TSearchHit> SearchRows(TRowStore& rows, std::int32_t collectionID, const TFilterWords& words,
                             bool startedOnly, int limit, int first, int last) {
    QList<TSearchHit> hits;
    if (!words.IsEmpty())
        rows.EnsureLowerPaths();
    const int n = last < 0 ? rows.RowCount() : std::min(last, rows.RowCount());
    for (int row = std::max(first, 0); row < n && hits.size() < limit; ++row) {
        TGridRow& r = rows.Row(row);
        if (startedOnly && !(r.Progress > 0 && r.Progress < 100))
            continue;
        if (!words.IsEmpty() && !words.Matches(r))
            continue;
        // Copies: the rows' texts may point into memory that goes with the rows.
        hits.append({collectionID, row, r.Text(NameSlot).toString(),
                     r.Text(ExtensionSlot).toString(), r.Text(0).toString(), r.Progress, r.Type});
    }
    return hits;
}

TCollectionSearch::TCollectionSearch(QObject* parent)
    : QObject(parent), fPool(new QThreadPool(this)) {
    // One worker: a search cancelled by a keystroke ends before the next one reads.
    fPool->setMaxThreadCount(1);
}

TCollectionSearch::~TCollectionSearch() {
    Cancel();
    fPool->waitForDone();
}

void TCollectionSearch::Cancel() {
    if (fCancel)
        *fCancel = true;
    ++fGeneration; // whatever the old search still sends is dropped
    fRunning = false;
}

void TCollectionSearch::Start(const TSearchQuery& query,
                              const QList<TSearchCollection>& collections) {
    Cancel();
    fCancel = std::make_shared<std::atomic_bool>(false);
    const std::uint64_t generation = fGeneration;
    const std::shared_ptr<std::atomic_bool> cancel = fCancel;
    fRunning = true;
    // Delivered on the UI thread, and only while this search is the last one started.
    auto post = [this, generation](auto deliver) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, deliver] {
                if (generation == fGeneration)
                    deliver();
            },
            Qt::QueuedConnection);
    };
    fPool->start([this, query, collections, cancel, post] {
        LowerCurrentThreadPriority(); // the window is served first
        const TFilterWords words(query.Text);
        int total = 0;
        for (const TSearchCollection& collection : collections) {
            if (*cancel)
                return;
            const TSearchFile file = ReadSearchFile(collection.FileName);
            if (!file.Reason.isEmpty()) {
                const std::int32_t id = collection.ID;
                const QString reason = file.Reason;
                post([this, id, reason] { Q_EMIT Skipped(id, reason); });
                continue;
            }
            if (file.Data.isEmpty())
                continue;
            TRowStore rows;
            QString partly;
            try {
                ReadTableBytes(rows, file.Data);
            } catch (const Exception& e) {
                partly = e.Message(); // the rows read before the bad field are searched
            } catch (const std::exception& e) {
                partly = QString::fromLocal8Bit(e.what());
            }
            if (*cancel)
                return;
            const QList<TSearchHit> hits =
                SearchRows(rows, collection.ID, words, query.StartedOnly, query.Limit - total);
            total += int(hits.size());
            // In parts, so that the window takes them in without a pause.
            for (qsizetype from = 0; from < hits.size(); from += DeliveryBatch) {
                const QList<TSearchHit> part = hits.mid(from, DeliveryBatch);
                post([this, part] { Q_EMIT Found(part); });
            }
            if (!partly.isEmpty()) {
                const std::int32_t id = collection.ID;
                post([this, id, partly] { Q_EMIT PartlyRead(id, partly); });
            }
            if (total >= query.Limit) {
                post([this] {
                    fRunning = false;
                    Q_EMIT Finished(true);
                });
                return;
            }
        }
        post([this] {
            fRunning = false;
            Q_EMIT Finished(false);
        });
    });
}

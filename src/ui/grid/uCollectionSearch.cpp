#include "ui/grid/uCollectionSearch.h"

#include "platform/Errors.h"
#include "platform/RegularFile.h"
#include "platform/ThreadPriority.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uTableTextFile.h"

#include "platform/ErrorReport.h"
#include "platform/Workers.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>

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

// What the worker hands to the UI thread goes through this: once the search
// object has gone, nothing more is delivered, and a worker still reading (a
// file on a share that does not answer) touches nothing of it.
struct TCollectionSearch::TDelivery {
    std::mutex Mutex;
    TCollectionSearch* Target = nullptr; // null once the search object goes

    void Post(std::function<void()> deliver) {
        const std::lock_guard lock(Mutex);
        if (Target)
            QMetaObject::invokeMethod(Target, std::move(deliver), Qt::QueuedConnection);
    }
};

TCollectionSearch::TCollectionSearch(QObject* parent)
    : QObject(parent), fDelivery(std::make_shared<TDelivery>()),
      // One worker: a search cancelled by a keystroke ends before the next one reads.
      fWorkers(std::make_unique<TWorkers>(1)) {
    fDelivery->Target = this;
}

TCollectionSearch::~TCollectionSearch() {
    Cancel();
    {
        const std::lock_guard lock(fDelivery->Mutex);
        fDelivery->Target = nullptr;
    }
    // Waits for the worker to notice the cancel, half a second at most; one
    // stuck in a file is left to end on its own.
    fWorkers.reset();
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
    // Delivered on the UI thread, and only while this search is the last one
    // started. The worker reaches this object only through the delivery.
    auto post = [this, generation, delivery = fDelivery](auto deliver) {
        delivery->Post([this, generation, deliver] {
            if (generation == fGeneration)
                deliver();
        });
    };
    fWorkers->Post([self = this, query, collections, cancel, post] {
        QString message;
        try {
            Search(self, query, collections, *cancel, post);
            return;
        } catch (const std::exception& e) {
            message = ErrorMessage(e);
        } catch (...) {
            message = QStringLiteral("Unknown error.");
        }
        // Memory ran out, as a rule: said on the UI thread, and the search ends.
        post([self, message] {
            self->fRunning = false;
            Q_EMIT self->Finished(false);
            ReportError(message);
        });
    });
}

template <typename TPost>
void TCollectionSearch::Search(TCollectionSearch* self, const TSearchQuery& query,
                               const QList<TSearchCollection>& collections,
                               const std::atomic_bool& cancel, const TPost& post) {
    LowerCurrentThreadPriority(); // the window is served first
    const TFilterWords words(query.Text);
    int total = 0;
    for (const TSearchCollection& collection : collections) {
        if (cancel)
            return;
        const TSearchFile file = ReadSearchFile(collection.FileName);
        if (!file.Reason.isEmpty()) {
            const std::int32_t id = collection.ID;
            const QString reason = file.Reason;
            post([self, id, reason] { Q_EMIT self->Skipped(id, reason); });
            continue;
        }
        if (file.Data.isEmpty())
            continue;
        TRowStore rows;
        QString partly;
        try {
            // A search cancelled meanwhile stops its parse.
            ReadTableBytes(rows, file.Data, u',', u'|', 0, &cancel);
        } catch (const ELoadStopped&) {
            return;
        } catch (const Exception& e) {
            partly = e.Message(); // the rows read before the bad field are searched
        } catch (const std::exception& e) {
            partly = ErrorMessage(e); // "Out of memory." rather than the library's name for it
        }
        if (cancel)
            return;
        const QList<TSearchHit> hits =
            SearchRows(rows, collection.ID, words, query.StartedOnly, query.Limit - total);
        total += int(hits.size());
        // In parts, so that the window takes them in without a pause.
        for (qsizetype from = 0; from < hits.size(); from += DeliveryBatch) {
            const QList<TSearchHit> part = hits.mid(from, DeliveryBatch);
            post([self, part] { Q_EMIT self->Found(part); });
        }
        if (!partly.isEmpty()) {
            const std::int32_t id = collection.ID;
            post([self, id, partly] { Q_EMIT self->PartlyRead(id, partly); });
        }
        if (total >= query.Limit) {
            post([self] {
                self->fRunning = false;
                Q_EMIT self->Finished(true);
            });
            return;
        }
    }
    post([self] {
        self->fRunning = false;
        Q_EMIT self->Finished(false);
    });
}

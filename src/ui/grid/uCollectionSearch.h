#pragma once
// The search across all collections: the table files of the collections are
// read on a worker thread and their rows tested with the filter's words
// (uGridFilter); the hits reach the UI thread as they are found, collection by
// collection. A new search cancels the one running. The search only reads:
// it never writes, renames, backs up or locks a file, and a file that is not
// a plain file (a pipe would block the reader) is skipped and named.
// Qt Core only.

#include "ui/grid/uGridFilter.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class TRowStore;
class TWorkers;

// What is looked for.
struct TSearchQuery {
    QString Text;
    bool StartedOnly = false; // progress above 0 and below 100: what to continue
    int Limit = 10000;        // the search stops after this many hits
    // Something to look for: a word, or "Started, not finished only".
    bool IsEmpty() const { return !StartedOnly && TFilterWords(Text).IsEmpty(); }
};

// One entry found.
struct TSearchHit {
    std::int32_t CollectionID = -1;
    int Row = -1; // its row in the table when it was searched
    QString Name;
    QString Extension;
    QString Path;
    double Progress = 0;
    int Type = 0; // the type code, for its image
};

// A collection whose table file is searched.
struct TSearchCollection {
    std::int32_t ID = -1;
    QString FileName;
};

// The hits among the rows from `first` to before `last` (-1: the last row),
// at most `limit`: the rule the search applies to every table.
QList<TSearchHit> SearchRows(TRowStore& rows, std::int32_t collectionID, const TFilterWords& words,
                             bool startedOnly, int limit, int first = 0, int last = -1);

// A table file read for the search, without waiting on what is not a plain
// file: its bytes, or why it was not read. A missing file (a collection never
// changed) is no error: it has no rows.
struct TSearchFile {
    bool Missing = false;
    QString Reason; // empty when read (or missing)
    QByteArray Data;
};
TSearchFile ReadSearchFile(const QString& fileName);

class TCollectionSearch : public QObject {
    Q_OBJECT
public:
    explicit TCollectionSearch(QObject* parent = nullptr);
    // Cancels the search running and waits for the worker to notice, half a
    // second at most (one stuck in a file is left to end on its own).
    ~TCollectionSearch() override;

    // Starts searching the collections' table files in their order; the
    // search running is cancelled, and nothing of it is delivered any more.
    void Start(const TSearchQuery& query, const QList<TSearchCollection>& collections);
    void Cancel();
    bool Running() const { return fRunning; }

Q_SIGNALS:
    // Hits of the search started last, in the collections' order.
    void Found(const QList<TSearchHit>& hits);
    // A table file that was not searched (ID, why), or read only in part.
    void Skipped(std::int32_t collectionID, const QString& reason);
    void PartlyRead(std::int32_t collectionID, const QString& reason);
    // The search started last has ended; `limited` when it stopped at the limit.
    void Finished(bool limited);

private:
    // The work of one search, on the worker thread; `post` hands a call to
    // the UI thread.
    template <typename TPost>
    static void Search(TCollectionSearch* self, const TSearchQuery& query,
                       const QList<TSearchCollection>& collections, const std::atomic_bool& cancel,
                       const TPost& post);
    struct TDelivery;
    std::shared_ptr<TDelivery> fDelivery;
    std::unique_ptr<TWorkers> fWorkers;
    std::shared_ptr<std::atomic_bool> fCancel;
    std::uint64_t fGeneration = 0;
    bool fRunning = false;
};

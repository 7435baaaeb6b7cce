#include "ui/grid/uCollectionSearch.h"

#include "platform/Errors.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uTableTextFile.h"

#include <QFile>
#include <QThreadPool>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {
constexpr qsizetype DeliveryBatch = 1000;
constexpr int NameSlot = TextSlotOf[colNameIndex];
constexpr int ExtensionSlot = TextSlotOf[colExtensionIndex];

QString KindReason(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe (FIFO), not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    return QStringLiteral("it is not a plain file");
}

QString SystemReason(int code) {
    // Thread-safe, unlike strerror.
    return QString::fromStdString(std::error_code(code, std::generic_category()).message());
}

struct TFd {
    int fd = -1;
    ~TFd() {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

TSearchFile ReadSearchFile(const QString& fileName) {
    TSearchFile file;
    const QByteArray native = QFile::encodeName(fileName);
    // Looked at before it is opened: opening a device may already do something.
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        if (errno == ENOENT)
            file.Missing = true;
        else
            file.Reason = SystemReason(errno);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.Reason = KindReason(st.st_mode);
        return file;
    }
    // Opened without waiting, so a pipe put there meanwhile cannot block the
    // worker; read-only, and no lock is taken.
    TFd fd;
    do
        fd.fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd.fd < 0 && errno == EINTR);
    if (fd.fd < 0) {
        if (errno == ENOENT)
            file.Missing = true;
        else
            file.Reason = SystemReason(errno);
        return file;
    }
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file.Reason = S_ISREG(st.st_mode) ? SystemReason(errno) : KindReason(st.st_mode);
        return file;
    }
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == data.size())
            data.resize(data.size() + 64 * 1024); // the file grew meanwhile
        const ssize_t n = ::read(fd.fd, data.data() + got, std::size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            file.Reason = SystemReason(errno);
            return file;
        }
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(got);
    file.Data = std::move(data);
    return file;
}

QList<TSearchHit> SearchRows(TRowStore& rows, std::int32_t collectionID, const TFilterWords& words,
                             bool startedOnly, int limit, int first, int last) {
    QList<TSearchHit> hits;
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

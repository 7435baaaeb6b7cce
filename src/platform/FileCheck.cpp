#include "FileCheck.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
std::atomic<int> gTimeoutMs{2000};
constexpr int LaneCount = 4; // stats wait on disks and servers more than on the processor

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString Absolute(const QString& path) {
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path)
                                      : QDir::cleanPath(QDir::currentPath() + u'/' + path);
}

bool Holds(const QString& mountPoint, const QString& path) {
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(u'/');
    return path == mountPoint || (path.startsWith(mountPoint) && path.size() > mountPoint.size() &&
                                  path.at(mountPoint.size()) == u'/');
}

// A field of mountinfo with its octal escapes (\040 for a space) undone.
QString Unescape(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code >= 0 && code < 256) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}
} // namespace

namespace {
TFileState StatNative(const QByteArray& native) {
    if (native.isEmpty() || native.contains('\0'))
        return TFileState::Missing;
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return TFileState::Missing; // gone, or a folder on the way that cannot be entered
    return S_ISREG(st.st_mode) ? TFileState::Present : TFileState::Missing;
}
} // namespace

TFileState StatFileState(const QString& path) {
    return StatNative(QFile::encodeName(path));
}

QString MountPointOf(const QString& path) {
    const QString absolute = Absolute(path);
    QString best = QStringLiteral("/");
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return best;
    // A process file: it never blocks on the mounts it lists.
    for (const QByteArray& line : info.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        const QString mountPoint = Unescape(fields[4]);
        if (mountPoint.size() > best.size() && Holds(mountPoint, absolute))
            best = mountPoint;
    }
    return best;
}

// ---------------------------------------------------------------------------
// Workers and the mounts they are stuck on

namespace {
// One worker thread. Busy packs the index of the path being statted (plus 1)
// and the moment its stat began, so that one read gives both; 0 when idle.
struct TLane {
    std::atomic<bool> Abandoned{false};
    std::atomic<std::uint64_t> Busy{0};

    static std::uint64_t Pack(int index, std::int64_t sinceEpochMs) {
        return (std::uint64_t(std::uint32_t(index + 1)) << 32) |
               std::uint32_t(std::max<std::int64_t>(sinceEpochMs, 0));
    }
    static int IndexOf(std::uint64_t busy) { return int(busy >> 32) - 1; }
    static std::int64_t SinceOf(std::uint64_t busy) { return std::int64_t(busy & 0xFFFFFFFFu); }
};

// The mounts on which a worker is still blocked. Never destroyed: a worker
// may come back from its stat while the program ends.
struct THungMounts {
    struct TEntry {
        QString MountPoint;
        std::shared_ptr<TLane> Lane;
    };
    std::mutex Mutex;
    std::vector<TEntry> Entries;

    static THungMounts& Instance() {
        static auto* instance = new THungMounts;
        return *instance;
    }
    void Add(const QString& mountPoint, std::shared_ptr<TLane> lane) {
        const std::lock_guard lock(Mutex);
        Entries.push_back({mountPoint, std::move(lane)});
    }
    bool Covers(const QString& path) {
        const std::lock_guard lock(Mutex);
        if (Entries.empty())
            return false;
        // A worker that has come back frees its mount.
        std::erase_if(Entries, [](const TEntry& e) { return e.Lane->Busy.load() == 0; });
        if (Entries.empty())
            return false;
        const QString absolute = Absolute(path);
        return std::any_of(Entries.begin(), Entries.end(),
                           [&](const TEntry& e) { return Holds(e.MountPoint, absolute); });
    }
};
} // namespace

bool FileOnHungMount(const QString& path) {
    return THungMounts::Instance().Covers(path);
}

struct TFileCheck::TJob {
    explicit TJob(std::vector<QString> paths, std::shared_ptr<const void> keepAlive)
        : Paths(std::move(paths)), KeepAlive(std::move(keepAlive)), N(int(Paths.size())),
          States(new std::atomic<std::uint8_t>[Paths.size() + 1]), Epoch(NowMs()) {
        for (int i = 0; i < N; ++i)
            States[i].store(0, std::memory_order_relaxed);
    }

    const std::vector<QString> Paths;
    const std::shared_ptr<const void> KeepAlive;
    const int N;
    std::unique_ptr<std::atomic<std::uint8_t>[]> States;
    const std::int64_t Epoch;
    std::atomic<int> Next{0};
    std::atomic<int> Answered{0};
    std::atomic<int> Unanswered{0};
    std::atomic<bool> Cancelled{false};
    bool Finished = false;    // the receiver has been told (its thread only)
    int ReportedAnswered = 0; // answers when Progress was last sent (its thread only)
    std::vector<std::shared_ptr<TLane>> Lanes; // the receiver's thread only

    std::mutex Mutex; // guards Receiver; the condition is for CheckNow
    std::condition_variable Answer;
    TFileCheck* Receiver = nullptr;

    std::int64_t Elapsed() const { return NowMs() - Epoch; }

    // The first answer for a path counts; the last one tells the receiver.
    bool Set(int index, TFileState state) {
        std::uint8_t expected = 0;
        if (!States[index].compare_exchange_strong(expected, std::uint8_t(state)))
            return false;
        if (Answered.fetch_add(1) + 1 == N) {
            const std::lock_guard lock(Mutex);
            if (Receiver) {
                TFileCheck* receiver = Receiver;
                const void* self = this;
                QMetaObject::invokeMethod(
                    receiver, [receiver, self] { receiver->Done(self); }, Qt::QueuedConnection);
            }
            Answer.notify_all();
        }
        return true;
    }

    // A worker holds the job only between stats: one that stays blocked
    // keeps no table's paths alive, and a job nobody wants any more ends.
    static void Run(const std::weak_ptr<TJob>& weak, const std::shared_ptr<TLane>& lane) {
        for (;;) {
            int i = 0;
            QByteArray native;
            {
                const std::shared_ptr<TJob> job = weak.lock();
                if (!job || job->Cancelled.load() || lane->Abandoned.load())
                    return;
                i = job->Next.fetch_add(1);
                if (i >= job->N)
                    return;
                const QString& path = job->Paths[std::size_t(i)];
                if (FileOnHungMount(path)) {
                    if (job->Set(i, TFileState::Unreachable))
                        ++job->Unanswered;
                    continue;
                }
                native = QFile::encodeName(path);
                lane->Busy.store(TLane::Pack(i, job->Elapsed()));
            }
            const TFileState state = StatNative(native);
            lane->Busy.store(0);
            // Also when abandoned meanwhile: the watchdog may have taken this
            // worker for stuck just as the answer came.
            if (const std::shared_ptr<TJob> job = weak.lock())
                job->Set(i, state);
        }
    }

    void StartLane(const std::shared_ptr<TJob>& self) {
        auto lane = std::make_shared<TLane>();
        Lanes.push_back(lane);
        std::thread([weak = std::weak_ptr<TJob>(self), lane] { Run(weak, lane); }).detach();
    }

    // Gives up on paths whose stat has taken too long: each is answered
    // Unreachable, its mount counts as hung, and a fresh worker takes over.
    void Watch(const std::shared_ptr<TJob>& self, int timeoutMs) {
        const std::int64_t now = Elapsed();
        int working = 0;
        for (const std::shared_ptr<TLane>& lane : Lanes) {
            const std::uint64_t busy = lane->Busy.load();
            if (busy != 0 && now - TLane::SinceOf(busy) > timeoutMs) {
                const int index = TLane::IndexOf(busy);
                if (index >= 0 && index < N && Set(index, TFileState::Unreachable)) {
                    ++Unanswered;
                    THungMounts::Instance().Add(MountPointOf(Paths[std::size_t(index)]), lane);
                }
                lane->Abandoned.store(true);
            }
            if (!lane->Abandoned.load())
                ++working;
        }
        std::erase_if(Lanes, [](const std::shared_ptr<TLane>& lane) {
            return lane->Abandoned.load() && lane->Busy.load() == 0;
        });
        for (; working < LaneCount && Next.load() < N; ++working)
            StartLane(self);
    }
};

// ---------------------------------------------------------------------------
// TFileCheck

TFileCheck::TFileCheck(QObject* parent) : QObject(parent), fTimer(new QTimer(this)) {
    connect(fTimer, &QTimer::timeout, this, &TFileCheck::Tick);
}

TFileCheck::~TFileCheck() {
    Cancel();
}

void TFileCheck::SetTimeout(int ms) {
    gTimeoutMs = std::max(ms, 1);
}

int TFileCheck::Timeout() {
    return gTimeoutMs.load();
}

void TFileCheck::Start(std::vector<QString> paths, std::shared_ptr<const void> keepAlive) {
    Cancel();
    fJob = std::make_shared<TJob>(std::move(paths), std::move(keepAlive));
    if (fJob->N == 0) {
        QMetaObject::invokeMethod(
            this, [this, job = fJob.get()] { Done(job); }, Qt::QueuedConnection);
        return;
    }
    {
        const std::lock_guard lock(fJob->Mutex);
        fJob->Receiver = this;
    }
    const int lanes = std::min(LaneCount, fJob->N);
    for (int i = 0; i < lanes; ++i)
        fJob->StartLane(fJob);
    fTimer->start(std::clamp(Timeout() / 4, 10, 100));
}

void TFileCheck::Cancel() {
    fTimer->stop();
    if (!fJob)
        return;
    fJob->Cancelled = true;
    const std::lock_guard lock(fJob->Mutex);
    fJob->Receiver = nullptr;
}

bool TFileCheck::Running() const {
    return fJob && !fJob->Finished && !fJob->Cancelled.load();
}

int TFileCheck::Count() const {
    return fJob ? fJob->N : 0;
}

QString TFileCheck::Path(int index) const {
    if (!fJob || index < 0 || index >= fJob->N)
        return {};
    return fJob->Paths[std::size_t(index)];
}

TFileState TFileCheck::State(int index) const {
    if (!fJob || index < 0 || index >= fJob->N)
        return TFileState::Unknown;
    return TFileState(fJob->States[index].load());
}

int TFileCheck::Unanswered() const {
    return fJob ? fJob->Unanswered.load() : 0;
}

void TFileCheck::Tick() {
    if (!fJob || fJob->Finished || fJob->Cancelled.load())
        return;
    fJob->Watch(fJob, Timeout());
    const int answered = fJob->Answered.load();
    if (answered != fJob->ReportedAnswered && answered < fJob->N) {
        fJob->ReportedAnswered = answered;
        Q_EMIT Progress();
    }
}

void TFileCheck::Done(const void* job) {
    if (!fJob || fJob.get() != job || fJob->Finished || fJob->Cancelled.load())
        return; // an abandoned check
    fTimer->stop();
    fJob->Finished = true;
    {
        const std::lock_guard lock(fJob->Mutex);
        fJob->Receiver = nullptr;
    }
    Q_EMIT Finished();
}

TFileState TFileCheck::CheckNow(const QString& path, int waitMs) {
    if (FileOnHungMount(path))
        return TFileState::Unreachable;
    auto job = std::make_shared<TJob>(std::vector<QString>{path}, nullptr);
    job->StartLane(job);
    {
        std::unique_lock lock(job->Mutex);
        job->Answer.wait_for(lock, std::chrono::milliseconds(std::max(waitMs, 0)),
                             [&] { return job->Answered.load() == job->N; });
    }
    if (job->Answered.load() == job->N)
        return TFileState(job->States[0].load());
    // No answer in time: the worker stays blocked; its mount counts as hung.
    const std::shared_ptr<TLane>& lane = job->Lanes.front();
    lane->Abandoned.store(true);
    if (!job->Set(0, TFileState::Unreachable))
        return TFileState(job->States[0].load()); // it came just now
    THungMounts::Instance().Add(MountPointOf(path), lane);
    return TFileState::Unreachable;
}

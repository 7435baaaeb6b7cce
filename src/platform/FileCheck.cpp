#include "FileCheck.h"
#include "NativePath.h"

#include "ErrorReport.h"
#include "ThreadPriority.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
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
    return CataloguePath(out);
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
    return StatNative(NativePath(path));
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
    std::mutex Mutex;
    std::vector<int> Claimed; // the paths it has taken on and may not have answered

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
    std::atomic<int> Count{0}; // read without the lock: nearly always 0

    static THungMounts& Instance() {
        static auto* instance = new THungMounts;
        return *instance;
    }
    void Add(const QString& mountPoint, std::shared_ptr<TLane> lane) {
        const std::lock_guard lock(Mutex);
        Entries.push_back({mountPoint, std::move(lane)});
        Count = int(Entries.size());
    }
    bool Covers(const QString& path) {
        if (Count.load() == 0)
            return false;
        const std::lock_guard lock(Mutex);
        // A worker that has come back frees its mount.
        std::erase_if(Entries, [](const TEntry& e) { return e.Lane->Busy.load() == 0; });
        Count = int(Entries.size());
        if (Entries.empty())
            return false;
        const QString absolute = Absolute(path);
        return std::any_of(Entries.begin(), Entries.end(),
                           [&](const TEntry& e) { return Holds(e.MountPoint, absolute); });
    }
};

// The answers of a check: small, and held by every worker to the end, while
// the paths (which may be a whole table's text) are held only by the job.
struct TAnswers {
    explicit TAnswers(int n) : N(n), States(new std::atomic<std::uint8_t>[std::size_t(n) + 1]) {
        for (int i = 0; i < N; ++i)
            States[i].store(0, std::memory_order_relaxed);
    }
    const int N;
    std::unique_ptr<std::atomic<std::uint8_t>[]> States;
    std::atomic<int> Answered{0};
    std::atomic<int> Unanswered{0};
    const std::int64_t Epoch = NowMs();

    std::mutex Mutex; // guards Receiver; the condition is for CheckNow
    std::condition_variable Answer;
    std::function<void()> Receiver; // told once every path has its answer

    std::int64_t Elapsed() const { return NowMs() - Epoch; }

    // The first answer for a path counts; the last one tells the receiver.
    bool Set(int index, TFileState state) {
        std::uint8_t expected = 0;
        if (!States[index].compare_exchange_strong(expected, std::uint8_t(state)))
            return false;
        if (Answered.fetch_add(1) + 1 == N) {
            const std::lock_guard lock(Mutex);
            if (Receiver)
                Receiver();
            Answer.notify_all();
        }
        return true;
    }
    bool GiveUp(int index) {
        if (!Set(index, TFileState::Unreachable))
            return false;
        ++Unanswered;
        return true;
    }
};
} // namespace

bool FileOnHungMount(const QString& path) {
    return THungMounts::Instance().Covers(path);
}

struct TFileCheck::TJob {
    TJob(std::vector<QString> paths, std::shared_ptr<const void> keepAlive,
         std::uint64_t generation)
        : Paths(std::move(paths)), KeepAlive(std::move(keepAlive)), N(int(Paths.size())),
          Generation(generation), Answers(std::make_shared<TAnswers>(N)) {}

    static constexpr int Chunk = 64; // paths a worker takes on at a time

    // Read by the workers under PathsMutex; let go of (on the receiver's
    // thread, under it) once every path has its answer. A path given back by
    // a worker that was given up on may still be claimed after that.
    std::vector<QString> Paths;
    std::shared_ptr<const void> KeepAlive;
    std::mutex PathsMutex;
    bool PathsReleased = false;
    const int N;
    // Which Start this is: a finished message of an earlier check never
    // counts for a later one (whose job may even sit at the same address).
    const std::uint64_t Generation;
    const std::shared_ptr<TAnswers> Answers;
    std::atomic<int> Next{0};
    std::atomic<bool> Cancelled{false};
    // Paths taken on by a worker that was given up on, for the others.
    std::mutex RequeueMutex;
    std::vector<int> Requeued;
    std::atomic<int> RequeuedCount{0};
    bool Finished = false;    // the receiver has been told (its thread only)
    int ReportedAnswered = 0; // answers when Progress was last sent (its thread only)
    std::vector<std::shared_ptr<TLane>> Lanes; // the receiver's thread only

    // The next paths for a worker: those given back first, then the next
    // chunk. Paths on a mount that hangs are answered at once. False when
    // the paths have been let go of: every one has its answer.
    bool Claim(TLane& lane, std::vector<std::pair<int, QByteArray>>& work) {
        std::vector<int> indexes;
        if (RequeuedCount.load() > 0) {
            const std::lock_guard lock(RequeueMutex);
            while (!Requeued.empty() && int(indexes.size()) < Chunk) {
                indexes.push_back(Requeued.back());
                Requeued.pop_back();
            }
            RequeuedCount = int(Requeued.size());
        }
        if (indexes.empty()) {
            const int first = Next.fetch_add(Chunk);
            for (int i = first; i < std::min(first + Chunk, N); ++i)
                indexes.push_back(i);
        }
        {
            const std::lock_guard lock(lane.Mutex);
            lane.Claimed = indexes;
        }
        const std::lock_guard lock(PathsMutex);
        if (PathsReleased)
            return false;
        for (const int i : indexes) {
            const QString& path = Paths[std::size_t(i)];
            if (FileOnHungMount(path))
                Answers->GiveUp(i);
            else
                work.emplace_back(i, NativePath(path));
        }
        return true;
    }

    // The paths (and the text they point into) are let go of.
    void ReleasePaths() {
        std::vector<QString> paths;
        std::shared_ptr<const void> keepAlive;
        {
            const std::lock_guard lock(PathsMutex);
            PathsReleased = true;
            paths.swap(Paths);
            keepAlive.swap(KeepAlive);
        }
    }

    // A worker holds the job only while it takes on paths: one that stays
    // blocked in a stat keeps no table's text alive, and a job nobody wants
    // any more ends.
    static void Run(const std::weak_ptr<TJob>& weak, const std::shared_ptr<TAnswers>& answers,
                    const std::shared_ptr<TLane>& lane) {
        std::vector<std::pair<int, QByteArray>> work;
        for (;;) {
            work.clear();
            {
                const std::shared_ptr<TJob> job = weak.lock();
                if (!job || job->Cancelled.load() || lane->Abandoned.load())
                    return;
                if (job->Next.load() >= job->N && job->RequeuedCount.load() == 0)
                    return;
                if (!job->Claim(*lane, work))
                    return;
            }
            for (const auto& [i, native] : work) {
                if (lane->Abandoned.load())
                    return; // what is left was given to the others
                lane->Busy.store(TLane::Pack(i, answers->Elapsed()));
                const TFileState state = StatNative(native);
                lane->Busy.store(0);
                // Also when given up on meanwhile: the answer may have come
                // just as the watchdog looked.
                answers->Set(i, state);
            }
        }
    }

    void StartLane(const std::shared_ptr<TJob>& self) {
        auto lane = std::make_shared<TLane>();
        Lanes.push_back(lane);
        std::thread([weak = std::weak_ptr<TJob>(self), answers = Answers, lane] {
            // Below the window's thread: on a machine with few cores the
            // workers must not take the time the window needs to answer.
            LowerCurrentThreadPriority();
            try {
                Run(weak, answers, lane);
            } catch (...) {
                GiveBack(weak, answers, *lane);
            }
        }).detach();
    }

    // A worker whose work raised (memory ran out): what it had taken on and
    // not answered goes back to the others, the watchdog starts a fresh
    // worker in its place, and the window's thread says what happened.
    static void GiveBack(const std::weak_ptr<TJob>& weak, const std::shared_ptr<TAnswers>& answers,
                         TLane& lane) noexcept {
        try {
            lane.Busy.store(0);
            if (const std::shared_ptr<TJob> job = weak.lock()) {
                std::vector<int> left;
                {
                    const std::lock_guard lock(lane.Mutex);
                    for (const int i : lane.Claimed)
                        if (answers->States[i].load() == 0)
                            left.push_back(i);
                }
                const std::lock_guard lock(job->RequeueMutex);
                job->Requeued.insert(job->Requeued.end(), left.begin(), left.end());
                job->RequeuedCount = int(job->Requeued.size());
            }
            lane.Abandoned.store(true);
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app,
                    [] {
                        ReportError(QStringLiteral(
                            "Out of memory while checking whether the entries' files are there."));
                    },
                    Qt::QueuedConnection);
        } catch (...) {
            lane.Abandoned.store(true);
        }
    }

    // Gives up on paths whose stat has taken too long: each is answered
    // Unreachable, its mount counts as hung, what its worker had taken on
    // goes to the others, and a fresh worker takes over.
    void Watch(const std::shared_ptr<TJob>& self, int timeoutMs) {
        const std::int64_t now = Answers->Elapsed();
        int working = 0;
        for (const std::shared_ptr<TLane>& lane : Lanes) {
            const std::uint64_t busy = lane->Busy.load();
            if (busy != 0 && !lane->Abandoned.load() && now - TLane::SinceOf(busy) > timeoutMs) {
                lane->Abandoned.store(true);
                const int index = TLane::IndexOf(busy);
                if (index >= 0 && index < N && Answers->GiveUp(index))
                    THungMounts::Instance().Add(MountPointOf(Paths[std::size_t(index)]), lane);
                std::vector<int> left;
                {
                    const std::lock_guard lock(lane->Mutex);
                    for (const int i : lane->Claimed)
                        if (i != index && Answers->States[i].load() == 0)
                            left.push_back(i);
                }
                const std::lock_guard lock(RequeueMutex);
                Requeued.insert(Requeued.end(), left.begin(), left.end());
                RequeuedCount = int(Requeued.size());
            }
            if (!lane->Abandoned.load())
                ++working;
        }
        std::erase_if(Lanes, [](const std::shared_ptr<TLane>& lane) {
            return lane->Abandoned.load() && lane->Busy.load() == 0;
        });
        for (; working < LaneCount && (Next.load() < N || RequeuedCount.load() > 0); ++working)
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
    const std::uint64_t generation = ++fGeneration;
    fJob = std::make_shared<TJob>(std::move(paths), std::move(keepAlive), generation);
    if (fJob->N == 0) {
        QMetaObject::invokeMethod(
            this, [this, generation] { Done(generation); }, Qt::QueuedConnection);
        return;
    }
    {
        // Called on the worker that gives the last answer, while Cancel()
        // cannot take the receiver away.
        const std::lock_guard lock(fJob->Answers->Mutex);
        fJob->Answers->Receiver = [this, generation] {
            QMetaObject::invokeMethod(
                this, [this, generation] { Done(generation); }, Qt::QueuedConnection);
        };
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
    const std::lock_guard lock(fJob->Answers->Mutex);
    fJob->Answers->Receiver = nullptr;
}

bool TFileCheck::Running() const {
    return fJob && !fJob->Finished && !fJob->Cancelled.load();
}

int TFileCheck::Count() const {
    return fJob ? fJob->N : 0;
}

QString TFileCheck::Path(int index) const {
    if (!fJob || index < 0 || index >= int(fJob->Paths.size()))
        return {};
    return fJob->Paths[std::size_t(index)];
}

TFileState TFileCheck::State(int index) const {
    if (!fJob || index < 0 || index >= fJob->N)
        return TFileState::Unknown;
    return TFileState(fJob->Answers->States[index].load());
}

int TFileCheck::Unanswered() const {
    return fJob ? fJob->Answers->Unanswered.load() : 0;
}

void TFileCheck::Tick() {
    if (!fJob || fJob->Finished || fJob->Cancelled.load())
        return;
    fJob->Watch(fJob, Timeout());
    const int answered = fJob->Answers->Answered.load();
    if (answered != fJob->ReportedAnswered && answered < fJob->N) {
        fJob->ReportedAnswered = answered;
        Q_EMIT Progress();
    }
}

void TFileCheck::Done(std::uint64_t generation) {
    if (!fJob || fJob->Generation != generation || fJob->Finished || fJob->Cancelled.load())
        return; // an abandoned check
    fTimer->stop();
    fJob->Finished = true;
    {
        const std::lock_guard lock(fJob->Answers->Mutex);
        fJob->Answers->Receiver = nullptr;
    }
    Q_EMIT Finished();
    // The paths are let go of now rather than when the next check starts:
    // the text they point into may be a whole table's that nothing else
    // holds any more, and the next check is the start of showing a table.
    if (fJob && fJob->Generation == generation)
        fJob->ReleasePaths();
}

TFileState TFileCheck::CheckNow(const QString& path, int waitMs) {
    if (FileOnHungMount(path))
        return TFileState::Unreachable;
    auto job = std::make_shared<TJob>(std::vector<QString>{path}, nullptr, 0);
    const std::shared_ptr<TAnswers> answers = job->Answers;
    job->StartLane(job);
    {
        std::unique_lock lock(answers->Mutex);
        answers->Answer.wait_for(lock, std::chrono::milliseconds(std::max(waitMs, 0)),
                                 [&] { return answers->Answered.load() == answers->N; });
    }
    if (answers->Answered.load() == answers->N)
        return TFileState(answers->States[0].load());
    // No answer in time: the worker stays blocked; its mount counts as hung.
    const std::shared_ptr<TLane>& lane = job->Lanes.front();
    lane->Abandoned.store(true);
    if (!answers->GiveUp(0))
        return TFileState(answers->States[0].load()); // it came just now
    THungMounts::Instance().Add(MountPointOf(path), lane);
    return TFileState::Unreachable;
}

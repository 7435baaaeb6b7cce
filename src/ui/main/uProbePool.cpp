/*
 * Runs probes on worker threads and keeps their outcomes in a map that each queued job shares, so
 * a job outliving the pool still has somewhere to write. A key's entry exists from its first
 * request until Take hands its result out or Forget drops it. The entry's presence stops a second
 * probe and tells a waiting job whether to run at all.
 */
#include "uProbePool.h"

#include <mutex>
#include <unordered_map>

struct TProbePool::TResults {
    struct TResult {
        bool Done = false;
        QString Text;
        std::exception_ptr Error;
    };
    mutable std::mutex Mutex;
    std::unordered_map<int, TResult> ByKey;
};

TProbePool::TProbePool(TProbe probe, int threads)
    : fResults(std::make_shared<TResults>()), fProbe(std::move(probe)), fWorkers(threads) {}

TProbePool::~TProbePool() = default;

void TProbePool::Request(int key, const QString& path) {
    Post(key, path, false);
}

void TProbePool::Post(int key, const QString& path, bool first) {
    {
        const std::lock_guard lock(fResults->Mutex);
        // An existing entry means the key is queued, running or done, so nothing is posted again,
        // not even by Take, which then waits for the job already queued.
        if (!fResults->ByKey.try_emplace(key).second)
            return;
    }
    // The job holds what it needs itself: a job left to end on its own after
    // the pool has gone still finds its results and its probe.
    fWorkers.Post(
        [results = fResults, probe = fProbe, key, path] {
            {
                // Forgotten while it waited: the loop has passed the file.
                const std::lock_guard lock(results->Mutex);
                if (results->ByKey.count(key) == 0)
                    return;
            }
            TResults::TResult result;
            try {
                result.Text = probe(path);
            } catch (...) {
                result.Error = std::current_exception();
            }
            result.Done = true;
            const std::lock_guard lock(results->Mutex);
            const auto it = results->ByKey.find(key);
            // Forget may have dropped the entry while the probe ran; the result is then discarded.
            if (it != results->ByKey.end())
                it->second = std::move(result);
        },
        first);
}

void TProbePool::Forget(int key) {
    const std::lock_guard lock(fResults->Mutex);
    fResults->ByKey.erase(key);
}

bool TProbePool::Requested(int key) const {
    const std::lock_guard lock(fResults->Mutex);
    return fResults->ByKey.count(key) > 0;
}

std::optional<QString> TProbePool::Take(int key, const QString& path,
                                        const std::function<bool()>& stop) {
    Post(key, path, true);
    auto done = [&] {
        const std::lock_guard lock(fResults->Mutex);
        return fResults->ByKey.at(key).Done;
    };
    if (!fWorkers.WaitUntil(done, stop))
        return std::nullopt;
    TResults::TResult result;
    {
        const std::lock_guard lock(fResults->Mutex);
        const auto it = fResults->ByKey.find(key);
        // The entry is erased once taken, so a later Request of the same key probes again.
        result = std::move(it->second);
        fResults->ByKey.erase(it);
    }
    // The probe's exception reaches this thread through the exception_ptr stored by the job.
    if (result.Error)
        std::rethrow_exception(result.Error);
    return result.Text;
}

#pragma once
// The durations of the videos of an import, read ahead of the import's loop
// on a few worker threads: a disk that answers slowly (a USB disk, a network
// share) then costs its latency once for several files at a time, and the
// window keeps answering while a duration is awaited. The loop still takes
// the files strictly in order and stores, for each video, the text the probe
// gave for exactly that file.

#include "platform/Workers.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class TProbePool {
public:
    // The duration text of a video; called on the worker threads, several at once.
    using TProbe = std::function<QString(const QString& path)>;
    // Enough threads to keep a slow disk busy; the work itself is small.
    static constexpr int ThreadCount = 8;

    explicit TProbePool(TProbe probe, int threads = ThreadCount);
    // Probes not started are dropped; one stuck in a file is not waited for.
    ~TProbePool();
    TProbePool(const TProbePool&) = delete;
    TProbePool& operator=(const TProbePool&) = delete;

    // Queues the probe of `path` under `key`; probes start in the order of the
    // requests. A key requested again is not probed again.
    void Request(int key, const QString& path);
    bool Requested(int key) const;
    // The loop has passed the file without its duration (a duplicate, not a
    // video after all): a probe not started yet is not made.
    void Forget(int key);

    // On the UI thread: the duration text of `path` under `key`, once its
    // probe has ended (a key not requested before is probed next, before the
    // queued ones); the window's events are answered meanwhile. Raises what
    // the probe raised. Empty when `stop()` returned true first.
    std::optional<QString> Take(int key, const QString& path, const std::function<bool()>& stop);

private:
    void Post(int key, const QString& path, bool first);
    struct TResults;
    std::shared_ptr<TResults> fResults;
    TProbe fProbe;
    TWorkers fWorkers;
};

#pragma once
// Threads of their own for file and media work that may be slow (a folder
// walked on a network share, durations read from a USB disk), and the UI
// thread's wait for them: while it waits, the window keeps answering, and
// the wait ends at once when the user stops it. A job never touches a widget;
// what it finds is handed to the UI thread, which applies it.
//
// A job stuck in the file system (a share that no longer answers) cannot be
// interrupted: when its workers go, they wait for it only briefly and then
// leave it to end on its own, so neither a Cancel nor the program's exit
// waits for a hung file.

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

class TWorkers {
public:
    // `count` threads run the jobs posted, in the order of posting.
    explicit TWorkers(int count);
    // Drops the jobs not started yet, waits at most `Patience` for those
    // running, then leaves the rest to end on their own.
    ~TWorkers();
    TWorkers(const TWorkers&) = delete;
    TWorkers& operator=(const TWorkers&) = delete;

    static constexpr std::chrono::milliseconds Patience{500};

    // Queues a job, behind the others or (`first`) before them. Its end wakes
    // a WaitUntil of the UI thread.
    void Post(std::function<void()> job, bool first = false);
    // Drops the jobs not started yet.
    void DropQueued();

    // On the UI thread: answers the events of the window until `done()` or
    // `stop()` returns true, asleep while there is nothing to do (a job's end
    // or any event wakes it). True when `done()` ended the wait.
    bool WaitUntil(const std::function<bool()>& done, const std::function<bool()>& stop) const;

private:
    struct TState;
    std::shared_ptr<TState> fState;
};

#include "Workers.h"

#include "ErrorReport.h"
#include "ThreadPriority.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// Shared by the owner and its threads, so a thread left to end on its own
// still finds it.
struct TWorkers::TState {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::deque<std::function<void()>> Queue;
    int Running = 0;
    bool Stopping = false;
    // Receives the wake-ups on the UI thread; null once the owner has gone.
    QObject* Receiver = nullptr;
    std::vector<std::thread> Threads;

    void Wake() {
        // Under the mutex: the owner clears the receiver under it before the
        // receiver goes.
        if (Receiver)
            QMetaObject::invokeMethod(
                Receiver, [] {}, Qt::QueuedConnection);
    }

    static void Run(const std::shared_ptr<TState>& state) {
        // Below the UI thread: on a machine with few cores, work that needs
        // the processor (reading a video's header) must not keep the window
        // from answering.
        LowerCurrentThreadPriority();
        std::unique_lock lock(state->Mutex);
        for (;;) {
            state->Changed.wait(lock, [&] { return state->Stopping || !state->Queue.empty(); });
            if (state->Stopping)
                return;
            std::function<void()> job = std::move(state->Queue.front());
            state->Queue.pop_front();
            ++state->Running;
            lock.unlock();
            // A job catches what it raises itself; what still escapes (memory
            // running out) is reported on the UI thread instead of ending the
            // program with the user's unsaved work.
            QString escaped;
            try {
                try {
                    job();
                } catch (const std::bad_alloc&) {
                    escaped = QStringLiteral("Out of memory."); // needs no memory
                } catch (const std::exception& e) {
                    escaped = ErrorMessage(e);
                } catch (...) {
                    escaped = QStringLiteral("Unknown error.");
                }
            } catch (...) {
                escaped = QStringLiteral("Out of memory."); // the message itself found none
            }
            job = nullptr;
            lock.lock();
            try {
                if (!escaped.isEmpty() && state->Receiver)
                    QMetaObject::invokeMethod(
                        state->Receiver, [escaped] { ReportError(escaped); }, Qt::QueuedConnection);
            } catch (...) {
                // No memory even for the message: the log line is all there is.
                qWarning("A worker's job failed: out of memory");
            }
            --state->Running;
            state->Wake();
            state->Changed.notify_all();
        }
    }
};

TWorkers::TWorkers(int count) : fState(std::make_shared<TState>()) {
    fState->Receiver = new QObject();
    for (int i = 0; i < qMax(1, count); ++i)
        fState->Threads.emplace_back([state = fState] { TState::Run(state); });
}

TWorkers::~TWorkers() {
    std::unique_lock lock(fState->Mutex);
    fState->Queue.clear();
    const bool ended =
        fState->Changed.wait_for(lock, Patience, [&] { return fState->Running == 0; });
    fState->Stopping = true;
    QObject* receiver = fState->Receiver;
    fState->Receiver = nullptr;
    std::vector<std::thread> threads = std::move(fState->Threads);
    lock.unlock();
    fState->Changed.notify_all();
    delete receiver;
    for (std::thread& thread : threads) {
        if (ended)
            thread.join(); // idle: it ends as soon as it sees the stop
        else
            thread.detach(); // one of them is stuck in a file: none is waited for
    }
}

void TWorkers::Post(std::function<void()> job, bool first) {
    {
        const std::lock_guard lock(fState->Mutex);
        if (first)
            fState->Queue.push_front(std::move(job));
        else
            fState->Queue.push_back(std::move(job));
    }
    fState->Changed.notify_one();
}

void TWorkers::DropQueued() {
    const std::lock_guard lock(fState->Mutex);
    fState->Queue.clear();
}

bool TWorkers::WaitUntil(const std::function<bool()>& done,
                         const std::function<bool()>& stop) const {
    for (;;) {
        if (done())
            return true;
        if (stop && stop())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

/*
 * Watches the program while it ends and cuts it off if it stalls. BeginSessionEnd sets the flag
 * and starts one detached thread that waits on the condition variable until the last progress time
 * plus gSeconds. SessionEndProgress moves that time forward, but only once the end has begun.
 * FinishSessionEnd sets gDone under the mutex and wakes the thread, which then returns. If a
 * deadline passes with no progress, the thread writes a line to standard error and exits at once
 * with code 143 (128 + SIGTERM).
 */
#include "SessionEnd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {
using TClock = std::chrono::steady_clock;

std::atomic<bool> gEnding{false};
std::atomic<int> gSeconds{SessionEndSeconds};
std::atomic<TClock::rep> gLastProgress{0};
std::mutex gMutex;
std::condition_variable gFinished;
bool gDone = false;
} // namespace

bool SessionEnding() {
    return gEnding.load();
}

void SessionEndProgress() {
    if (gEnding.load(std::memory_order_relaxed))
        gLastProgress.store(TClock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

void BeginSessionEnd(int seconds) {
    gSeconds = seconds;
    gLastProgress = TClock::now().time_since_epoch().count();
    // A second call still stores the new seconds and progress time above, but returns here and
    // starts no second thread.
    if (gEnding.exchange(true))
        return;
    std::thread([] {
        std::unique_lock lock(gMutex);
        for (;;) {
            const auto deadline = TClock::time_point(TClock::duration(gLastProgress.load())) +
                                  std::chrono::seconds(gSeconds.load());
            if (gFinished.wait_until(lock, deadline, [] { return gDone; }))
                return;
            // wait_until woke at the deadline computed before the wait; progress stored meanwhile
            // gives a later deadline, so the wait starts again.
            if (TClock::now() < TClock::time_point(TClock::duration(gLastProgress.load())) +
                                    std::chrono::seconds(gSeconds.load()))
                continue; // progress meanwhile: a later deadline
            // Only what is safe while the other thread may hold any lock.
            static const char message[] =
                "Quendrix Sortelle: the program was ending (a logout, or Close Application) "
                "and made no progress for too long; ended now.\n";
            [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, message, sizeof message - 1);
            ::_exit(128 + SIGTERM);
        }
    }).detach();
}

void FinishSessionEnd() {
    {
        std::lock_guard lock(gMutex);
        gDone = true;
    }
    gFinished.notify_all();
}

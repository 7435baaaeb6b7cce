#include "SessionEnd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {
std::atomic<bool> gEnding{false};
std::mutex gMutex;
std::condition_variable gFinished;
bool gDone = false;
} // namespace

bool SessionEnding() {
    return gEnding.load();
}

void BeginSessionEnd(int seconds) {
    if (gEnding.exchange(true))
        return;
    std::thread([seconds] {
        std::unique_lock lock(gMutex);
        if (gFinished.wait_for(lock, std::chrono::seconds(seconds), [] { return gDone; }))
            return;
        // Only what is safe while the other thread may hold any lock.
        static const char message[] =
            "Quendrix Sortelle: the session ended and the program could not finish in time; "
            "ended now.\n";
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(128 + SIGTERM);
    }).detach();
}

void FinishSessionEnd() {
    {
        std::lock_guard lock(gMutex);
        gDone = true;
    }
    gFinished.notify_all();
}

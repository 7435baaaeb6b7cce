#pragma once
// Whether the files of entries are there, found out off the user-interface
// thread. A stat on an unplugged drive fails at once, but one on a network
// share whose server has gone away can block its thread for minutes; such a
// thread cannot be stopped. So every path is statted on a worker thread that
// the caller never waits for without a bound: a path that does not answer in
// time is given up on (TFileState::Unreachable), its thread is left to return
// whenever the kernel lets it (its answer is then dropped), and the mount the
// path lies on counts as hung while that thread is still blocked, so that no
// further thread is sent into it.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// What a check says about a path. Stored in a row as one byte.
enum class TFileState : std::uint8_t {
    Unknown = 0,     // not checked (yet)
    Present = 1,     // a regular file (or a link to one)
    Missing = 2,     // nothing there, not a regular file, or no way to it
    Unreachable = 3, // no answer within the time allowed
};

inline bool FileIsMissing(TFileState state) {
    return state == TFileState::Missing || state == TFileState::Unreachable;
}

// One stat on the calling thread, without a bound: what the workers run.
TFileState StatFileState(const QString& path);

// The longest mount point in /proc/self/mountinfo that holds `path` ("/" when
// none is listed).
QString MountPointOf(const QString& path);

// True while an earlier check is still blocked on the mount that holds `path`.
bool FileOnHungMount(const QString& path);

// Checks many paths on a few worker threads. Start() returns at once; the
// answers are collected into States() on the workers and reported on the
// thread this object lives on: Progress() while they come in (every ~100 ms),
// Finished() once every path has an answer. A path whose stat takes longer
// than Timeout() gets TFileState::Unreachable and its worker is replaced.
class TFileCheck : public QObject {
    Q_OBJECT
public:
    explicit TFileCheck(QObject* parent = nullptr);
    ~TFileCheck() override; // a running check is abandoned, never waited for

    // How long a stat may take before the path is given up on (2000 ms
    // unless a test sets it).
    static void SetTimeout(int ms);
    static int Timeout();

    // Checks the paths; a check still running is abandoned first. The
    // `keepAlive` object is held until the workers have let go of the paths
    // (the text the paths point into).
    void Start(std::vector<QString> paths, std::shared_ptr<const void> keepAlive = {});
    // Abandons the running check; nothing more is reported for it.
    void Cancel();
    bool Running() const;

    // The answers so far, one per path (Unknown until answered); valid from
    // Start until the next Start or Cancel. The paths themselves only until
    // Finished() has been handled.
    int Count() const;
    QString Path(int index) const;
    TFileState State(int index) const;
    // Paths given up on in the present check.
    int Unanswered() const;

    // Checks one path, waiting on the calling thread at most `waitMs`
    // (Unreachable when no answer came, or at once when the path lies on a
    // mount that is already hung).
    static TFileState CheckNow(const QString& path, int waitMs);

Q_SIGNALS:
    void Progress();
    void Finished();

private:
    void Tick();
    void Done(std::uint64_t generation);
    struct TJob;
    std::shared_ptr<TJob> fJob;
    std::uint64_t fGeneration = 0; // of the last Start
    class QTimer* fTimer = nullptr;
};

#include "CrashHandler.h"

#include "CrashReports.h"
#include "platform/ProductInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QMutex>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace {

// Text built without allocating, for the signal handler: a fixed buffer that
// silently stops growing when full.
template <size_t N> struct TFixedText {
    char Data[N];
    size_t Length = 0;
    void Add(const char* text, size_t n) {
        if (n > N - Length)
            n = N - Length;
        std::memcpy(Data + Length, text, n);
        Length += n;
    }
    void Add(const char* text) { Add(text, std::strlen(text)); }
    void Dec(long long value) {
        char digits[24];
        int i = 0;
        const bool negative = value < 0;
        unsigned long long v = negative ? 0ULL - (unsigned long long)value : value;
        do {
            digits[i++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative)
            Add("-");
        while (i)
            Add(&digits[--i], 1);
    }
    void Padded(long long value, int width) {
        for (long long p = 10; --width > 0; p *= 10)
            if (value < p)
                Add("0");
        Dec(value);
    }
    void Hex(unsigned long long value) {
        char digits[19] = "0x";
        for (int i = 0; i < 16; ++i)
            digits[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xf];
        Add(digits, 18);
    }
    void Line(const char* key, const char* value) {
        Add(key);
        Add(": ");
        Add(value);
        Add("\n");
    }
};

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Everything the handler needs, made before any crash.
struct TPrepared {
    char Helper[4096] = {};
    char Folder[4096] = {};
    int HelperMilliseconds = 8000;
    bool Installed = false;
} gSetup;

// The facts, rebuilt into the buffer not in use and then switched to, so the
// handler always copies a whole one.
TFixedText<8192> gFacts[2];
std::atomic<int> gFactsCurrent{0};
QMutex gFactsMutex;
QMap<QString, QString> gFactValues;

// The last lines of the log, a ring the handler copies.
constexpr size_t LogSize = 16384;
char gLog[LogSize];
std::atomic<size_t> gLogWritten{0};
QMutex gLogMutex;
QtMessageHandler gPreviousMessageHandler = nullptr;

// What std::terminate found (the handler of SIGABRT reports it).
char gTerminateText[1024] = {};

// The thread inside the handler, so a crash inside it ends at once.
std::atomic<pid_t> gHandlingThread{0};
std::atomic<int> gErrorReports{0};

alignas(16) char gAltStack[256 * 1024];

pid_t ThreadId() {
    return pid_t(::syscall(SYS_gettid));
}

long long MonotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// The report's file name: <kind>-YYYYMMDD-HHMMSS-<pid>[-<n>].txt in UTC,
// computed from the clock alone (no time-zone files read in the handler).
template <size_t N> void AddReportPath(TFixedText<N>& path, const char* kind, int n) {
    path.Add(gSetup.Folder);
    path.Add("/");
    path.Add(kind);
    path.Add("-");
    const long long seconds = ::time(nullptr);
    long long days = seconds / 86400;
    const long long secs = seconds % 86400;
    // Days to a civil date (Howard Hinnant's algorithm).
    days += 719468;
    const long long era = days / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2);
    path.Padded(year, 4);
    path.Padded(month, 2);
    path.Padded(day, 2);
    path.Add("-");
    path.Padded(secs / 3600, 2);
    path.Padded(secs / 60 % 60, 2);
    path.Padded(secs % 60, 2);
    path.Add("-");
    path.Dec(::getpid());
    if (n > 0) {
        path.Add("-");
        path.Dec(n);
    }
    path.Add(".txt");
    path.Add("\0", 1);
}

template <size_t N> void AddLog(TFixedText<N>& text) {
    const size_t written = gLogWritten.load();
    if (written <= LogSize) {
        text.Add(gLog, written);
    } else {
        // Oldest first, from the first whole line.
        const size_t start = written % LogSize;
        size_t skip = start;
        while (skip < LogSize && gLog[skip] != '\n')
            ++skip;
        if (skip < LogSize)
            text.Add(gLog + skip + 1, LogSize - skip - 1);
        text.Add(gLog, start);
    }
    if (text.Length && text.Data[text.Length - 1] != '\n')
        text.Add("\n");
}

#if defined(__x86_64__)
void AddRegisters(TFixedText<65536>& text, const ucontext_t* context) {
    static const struct {
        const char* Name;
        int Index;
    } registers[] = {
        {"rip", REG_RIP}, {"rsp", REG_RSP},    {"rbp", REG_RBP}, {"rax", REG_RAX},
        {"rbx", REG_RBX}, {"rcx", REG_RCX},    {"rdx", REG_RDX}, {"rsi", REG_RSI},
        {"rdi", REG_RDI}, {"r8", REG_R8},      {"r9", REG_R9},   {"r10", REG_R10},
        {"r11", REG_R11}, {"r12", REG_R12},    {"r13", REG_R13}, {"r14", REG_R14},
        {"r15", REG_R15}, {"eflags", REG_EFL}, {"err", REG_ERR}, {"trapno", REG_TRAPNO},
        {"cr2", REG_CR2},
    };
    for (const auto& r : registers) {
        text.Add(r.Name);
        text.Add(": ");
        text.Hex((unsigned long long)context->uc_mcontext.gregs[r.Index]);
        text.Add("\n");
    }
}
#elif defined(__aarch64__)
void AddRegisters(TFixedText<65536>& text, const ucontext_t* context) {
    for (int i = 0; i < 31; ++i) {
        text.Add("x");
        text.Dec(i);
        text.Add(": ");
        text.Hex(context->uc_mcontext.regs[i]);
        text.Add("\n");
    }
    text.Add("sp: ");
    text.Hex(context->uc_mcontext.sp);
    text.Add("\npc: ");
    text.Hex(context->uc_mcontext.pc);
    text.Add("\npstate: ");
    text.Hex(context->uc_mcontext.pstate);
    text.Add("\n");
}
#else
void AddRegisters(TFixedText<65536>& text, const ucontext_t*) {
    text.Add("(not read on this processor)\n");
}
#endif

template <size_t N> void WriteAll(int fd, const TFixedText<N>& text) {
    size_t done = 0;
    while (done < text.Length) {
        const ssize_t n = ::send(fd, text.Data + done, text.Length - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

template <size_t N> void WriteFileAll(int fd, const TFixedText<N>& text) {
    size_t done = 0;
    while (done < text.Length) {
        const ssize_t n = ::write(fd, text.Data + done, text.Length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

// The folder and its parents, as far as they can be made.
void MakeFolder(const char* folder) {
    char path[4096];
    const size_t n = std::strlen(folder);
    if (n >= sizeof path)
        return;
    std::memcpy(path, folder, n + 1);
    for (size_t i = 1; i <= n; ++i) {
        if (path[i] == '/' || path[i] == '\0') {
            const char saved = path[i];
            path[i] = '\0';
            ::mkdir(path, 0700);
            path[i] = saved;
        }
    }
}

// How the helper ended, besides its exit status (0 and up).
constexpr int HelperNotStarted = -1; // `reason` holds the error
constexpr int HelperTimedOut = -2;   // killed at the bound
constexpr int HelperSignalled = -3;  // `reason` holds the signal

// Starts the helper with `payload` on its standard input and waits for it at
// most the set time (then kills it). Returns its exit status or one of the
// above. Async-signal-safe.
template <size_t N> int RunHelper(const TFixedText<N>& payload, int& reason) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        reason = errno;
        return HelperNotStarted;
    }
    char bound[24];
    {
        TFixedText<24> b;
        b.Dec(gSetup.HelperMilliseconds);
        b.Add("\0", 1);
        std::memcpy(bound, b.Data, b.Length);
    }
    char flag[] = "--crash-helper";
    char* argv[] = {gSetup.Helper, flag, bound, nullptr};
    // A plain fork without the atfork handlers of the libraries, which may be
    // what crashed.
    const pid_t child = pid_t(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
    if (child == 0) {
        // The helper starts with no signal blocked (the handler blocks the one
        // it handles, and a mask outlives execve).
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(sockets[0], 0);
        // The helper gets no descriptor of the program (its data folder's lock,
        // its files).
        ::syscall(SYS_close_range, 3U, ~0U, 0U);
        ::execve(gSetup.Helper, argv, environ);
        ::_exit(127);
    }
    ::close(sockets[0]);
    if (child < 0) {
        reason = errno;
        ::close(sockets[1]);
        return HelperNotStarted;
    }
    // Where the system lets only allowed tracers read a process.
    ::prctl(PR_SET_PTRACER, child, 0, 0, 0);
    WriteAll(sockets[1], payload);
    ::close(sockets[1]);
    const long long deadline = MonotonicMs() + gSetup.HelperMilliseconds;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR) {
            reason = errno;
            return HelperNotStarted;
        }
        if (MonotonicMs() >= deadline) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return HelperTimedOut;
        }
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    reason = WTERMSIG(status);
    return HelperSignalled;
}

// The helper did not write the report: what the dying process knows goes
// into it (or makes it), with why the rest is missing.
template <size_t N>
void WriteOwnReport(const char* path, const TFixedText<N>& payload, int status, int reason) {
    MakeFolder(gSetup.Folder);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    static TFixedText<512> note;
    note.Length = 0;
    if (::fstat(fd, &st) == 0 && st.st_size == 0) {
        note.Add(CrashReportTitle);
        note.Add("\n");
        WriteFileAll(fd, note);
        WriteFileAll(fd, payload);
        note.Length = 0;
    }
    note.Add("\n[Helper]\n");
    if (status == HelperTimedOut) {
        note.Add("The report helper did not finish within ");
        note.Dec(gSetup.HelperMilliseconds);
        note.Add(" ms and was stopped.\n");
    } else if (status == HelperNotStarted || status == 127) {
        note.Add("The report helper could not be started (");
        note.Add(gSetup.Helper);
        if (status == HelperNotStarted) {
            note.Add(": ");
            note.Add(::strerror(reason));
        }
        note.Add(").\n");
    } else if (status == HelperSignalled) {
        note.Add("The report helper ended by signal ");
        note.Dec(reason);
        note.Add(".\n");
    } else {
        note.Add("The report helper ended with status ");
        note.Dec(status);
        note.Add(".\n");
    }
    note.Add("What the threads' stacks and the machine would have added is missing.\n");
    WriteFileAll(fd, note);
    ::fsync(fd);
    ::close(fd);
}

void MarkUnseen(const char* path) {
    static TFixedText<4200> marker;
    marker.Length = 0;
    marker.Add(gSetup.Folder);
    marker.Add("/");
    marker.Add(UnseenMarkerName);
    marker.Add("\0", 1);
    const int fd = ::open(marker.Data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    static TFixedText<4200> name;
    name.Length = 0;
    name.Add(path);
    name.Add("\n");
    WriteFileAll(fd, name);
    ::close(fd);
}

template <size_t N> void AddFactsAndLog(TFixedText<N>& payload) {
    payload.Add("[Facts]\n");
    const auto& facts = gFacts[gFactsCurrent.load()];
    payload.Add(facts.Data, facts.Length);
    payload.Add("[Log]\n");
    AddLog(payload);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const pid_t self = ThreadId();
    pid_t expected = 0;
    if (!gHandlingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // A crash inside the handler: end at once by this signal.
            ::signal(signal, SIG_DFL);
            ::syscall(SYS_tgkill, ::getpid(), self, signal);
            return;
        }
        // Another thread is reporting: this one waits for the end it brings.
        for (;;)
            ::pause();
    }
    static TFixedText<65536> payload;
    static TFixedText<4200> path;
    AddReportPath(path, "crash", 0);
    payload.Line("Reason", "signal");
    payload.Add("Signal: ");
    payload.Dec(signal);
    payload.Add(" ");
    payload.Add(SignalName(signal));
    payload.Add("\nSignal code: ");
    payload.Dec(info ? info->si_code : 0);
    payload.Add("\n");
    if (info && info->si_code <= 0) {
        // Sent (by kill, or by abort() in this process itself).
        if (info->si_pid == ::getpid()) {
            payload.Add("Sent by: this process\n");
        } else {
            payload.Add("Sent by process: ");
            payload.Dec(info->si_pid);
            payload.Add("\n");
        }
    } else if (info && signal != SIGABRT) {
        payload.Add("Fault address: ");
        payload.Hex((unsigned long long)info->si_addr);
        payload.Add("\n");
    }
    if (signal == SIGABRT && gTerminateText[0])
        payload.Line("Terminate", gTerminateText);
    payload.Add("Process: ");
    payload.Dec(::getpid());
    payload.Add("\nThread: ");
    payload.Dec(self);
    payload.Add("\n");
    payload.Line("Report", path.Data);
    payload.Add("[Registers]\n");
    if (context)
        AddRegisters(payload, static_cast<const ucontext_t*>(context));
    AddFactsAndLog(payload);

    int reason = 0;
    const int status = RunHelper(payload, reason);
    if (status != 0 || ::access(path.Data, F_OK) != 0) {
        WriteOwnReport(path.Data, payload, status, reason);
        MarkUnseen(path.Data);
    }
    // The end the signal would have brought without this handler: the default
    // action, delivered to this thread when the handler returns (a fault
    // would also come again from the same instruction).
    ::signal(signal, SIG_DFL);
    ::syscall(SYS_tgkill, ::getpid(), self, signal);
    errno = savedErrno;
}

void OnTerminate() {
    // What escaped with no handler: its text, then the abort that the
    // signal handler reports.
    const char* text = "std::terminate called";
    std::string what;
    if (auto error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = std::string("an exception escaped: ") + e.what();
        } catch (...) {
            what = "an exception of an unknown type escaped";
        }
        text = what.c_str();
    }
    std::strncpy(gTerminateText, text, sizeof gTerminateText - 1);
    for (char* c = gTerminateText; *c; ++c)
        if (*c == '\n')
            *c = ' ';
    std::abort();
}

void RebuildFacts() {
    const int next = 1 - gFactsCurrent.load();
    auto& facts = gFacts[next];
    facts.Length = 0;
    for (auto it = gFactValues.cbegin(); it != gFactValues.cend(); ++it) {
        QByteArray value = it.value().toUtf8();
        value.replace('\n', ' ');
        facts.Line(it.key().toUtf8().constData(), value.constData());
    }
    gFactsCurrent.store(next);
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        static const char* levels[] = {"debug", "warning", "critical", "fatal", "info"};
        const QByteArray line = QDateTime::currentDateTime().toString(u"HH:mm:ss.zzz").toUtf8() +
                                ' ' + levels[type <= QtInfoMsg ? type : 0] + ": " +
                                message.toUtf8() + '\n';
        QMutexLocker lock(&gLogMutex);
        size_t written = gLogWritten.load();
        for (char c : line)
            gLog[written++ % LogSize] = c;
        gLogWritten.store(written);
    }
    if (gPreviousMessageHandler) {
        gPreviousMessageHandler(type, context, message);
    } else {
        const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
        [[maybe_unused]] ssize_t n = ::write(2, line.constData(), size_t(line.size()));
    }
}

} // namespace

void InstallCrashHandler(const TCrashSetup& setup) {
    if (gSetup.Installed)
        return;
    QByteArray helper = QFile::encodeName(setup.HelperProgram);
    if (helper.isEmpty()) {
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0)
            helper = QByteArray(self, int(n));
    }
    const QByteArray folder =
        QFile::encodeName(setup.ReportFolder.isEmpty() ? CrashReportFolder() : setup.ReportFolder);
    if (helper.size() >= int(sizeof gSetup.Helper) || folder.size() >= int(sizeof gSetup.Folder))
        return;
    std::memcpy(gSetup.Helper, helper.constData(), size_t(helper.size()));
    std::memcpy(gSetup.Folder, folder.constData(), size_t(folder.size()));
    gSetup.HelperMilliseconds = setup.HelperMilliseconds;

    const TVersionRecord version = ReadVersionRecord();
    SetCrashFact(QStringLiteral("Program"), version.ProductName + u' ' + version.ProductVersion);
    SetCrashFact(QStringLiteral("Executable"), QFile::decodeName(helper));
    SetCrashFact(QStringLiteral("Qt"), QString::fromLatin1(qVersion()));

    stack_t stack{};
    stack.ss_sp = gAltStack;
    stack.ss_size = sizeof gAltStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : FatalSignals)
        ::sigaction(s, &action, nullptr);
    std::set_terminate(OnTerminate);
    gSetup.Installed = true;
}

bool CrashHandlerInstalled() {
    return gSetup.Installed;
}

void SetCrashFact(const QString& key, const QString& value) {
    QMutexLocker lock(&gFactsMutex);
    gFactValues.insert(key, value);
    RebuildFacts();
}

void InstallCrashLog() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    gPreviousMessageHandler = qInstallMessageHandler(OnMessage);
}

QString WriteErrorBugReport(const QString& message) {
    if (!gSetup.Installed)
        return {};
    // One at a time: the handler's buffers are shared, and a report is made
    // only on the user-interface thread anyway.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    static TFixedText<65536> payload;
    static TFixedText<4200> path;
    payload.Length = 0;
    path.Length = 0;
    AddReportPath(path, "error", ++gErrorReports);
    QByteArray text = message.toUtf8();
    text.replace('\n', ' ');
    payload.Line("Reason", "error");
    payload.Line("Message", text.constData());
    payload.Add("Process: ");
    payload.Dec(::getpid());
    payload.Add("\nThread: ");
    payload.Dec(ThreadId());
    payload.Add("\n");
    payload.Line("Report", path.Data);
    AddFactsAndLog(payload);
    // The helper stops this process's threads for the moment it reads them.
    int reason = 0;
    const int status = RunHelper(payload, reason);
    if (status != 0 || ::access(path.Data, F_OK) != 0)
        WriteOwnReport(path.Data, payload, status, reason);
    const QString file = QFile::decodeName(QByteArray(path.Data));
    return QFile::exists(file) ? file : QString();
}

bool IsCrashHelperCall(int argc, char** argv) {
    return argc == 3 && std::strcmp(argv[1], "--crash-helper") == 0;
}

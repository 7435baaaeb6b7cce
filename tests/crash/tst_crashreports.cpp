// Crash reports made by real crashes: this test program started again as a
// child that installs the crash handler (with the built program as its
// helper) and then faults for real, and the program itself killed with
// SIGSEGV from outside. The reports are read back; the children must still end
// by their signal, also when the report cannot be written or the helper hangs.
#include "common/RealFaults.h"
#include "common/TestMain.h"

#include "crash/BugReportWindows.h"
#include "crash/CrashHandler.h"
#include "crash/CrashReports.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReportWindow.h"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The faults, each in a function of its own so the report must name it.
extern "C++" {
// Read through volatile so the store in CrashBySegv really happens when the function runs; for the
// "segv" kind the report's fault address is then zero.
volatile int* gNowhere = nullptr;
// Volatile, like gHundred, so the division by zero is done when CrashByDivision runs and not
// worked out beforehand; the test expects SIGFPE from it.
volatile int gZero = 0;
volatile int gHundred = 100;
// Set by IdleWorker once its thread runs; RunCrashChild spins on it, so a second thread exists
// before any fault and every report has at least two thread blocks.
std::atomic<bool> gWorkerReady{false};

// Each fault sits in a noinline function of its own, so it keeps a frame whose name the crashed
// thread's block must show (the "function" column of crashWritesReport_data).
__attribute__((noinline)) void CrashBySegv() {
    *gNowhere = 1;
}
__attribute__((noinline)) void CrashByIllegalInstruction() {
    // The test data expects this child to end by SIGILL.
    __builtin_trap();
}
__attribute__((noinline)) void CrashByDivision() {
    // The quotient is printed so the division is needed; dividing 100 by 0 is what stops the
    // child.
    std::printf("%d\n", gHundred / gZero);
}
__attribute__((noinline)) void CrashByAbort() {
    // abort raises the signal from inside the process, so the report's "Sent by" is expected to
    // read "this process".
    std::abort();
}
// Kept apart from CrashByTerminate so the throw happens in a callee, and the exception leaves the
// noexcept function below.
__attribute__((noinline)) void ThrowUncaught() {
    throw std::runtime_error("nobody catches this");
}
// An exception leaving a noexcept function calls std::terminate, which aborts: the child ends by
// SIGABRT, and the report's "Terminate" value must carry the exception's text.
__attribute__((noinline)) void CrashByTerminate() noexcept {
    ThrowUncaught();
}
// Deep enough to use up the stack; the handler runs on a stack of its own.
__attribute__((noinline)) int CrashByStackOverflow(int depth) {
    // 512 volatile bytes per level make each call use real stack space.
    volatile char frame[512];
    frame[0] = char(depth);
    // Gives the recursion an exit in form only; with 512 bytes a frame the stack runs out after
    // far fewer than 2^30 levels.
    if (depth > (1 << 30)) // never: the stack ends long before
        return 0;
    // frame[0] is read after the call returns, so the call cannot become a jump that reuses the
    // frame, and each level keeps its stack.
    return CrashByStackOverflow(depth + 1) + frame[0];
}
// Used by the "outside" kind: "ready" is flushed to the out file, which the parent polls before it
// sends SIGSEGV; pause() then waits with this function on the stack.
__attribute__((noinline)) void WaitForSignalFromOutside() {
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
// A second thread that only waits, so every thread of a report is read.
__attribute__((noinline)) void IdleWorker() {
    // Publishes that the thread runs; the main thread waits for this before it faults.
    gWorkerReady = true;
    // pause() returns only after a handled signal, so the loop keeps the thread waiting for the
    // rest of the child's life.
    for (;;)
        ::pause();
}
// The fault happens in a fresh thread while the main thread waits in join, so the crashed thread's
// id must differ from the process id (checked in crashWritesReport).
__attribute__((noinline)) void CrashInWorker() {
    std::thread worker([] { CrashBySegv(); });
    worker.join();
}
// Writes an error report without any signal and prints its path, which errorReport reads back from
// the child's standard output; the child then returns 0.
__attribute__((noinline)) void ReportAnError() {
    std::puts(qPrintable(WriteErrorBugReport(QStringLiteral("The disk is full."))));
}
}

namespace {
// argv: --crash-child <kind> <folder> <helper> <bound ms>
int RunCrashChild(char** argv) {
    // argv[1] is "--crash-child" (checked by main, which also makes sure there are six arguments);
    // argv[2] picks the fault.
    const QByteArray kind = argv[2];
    // The log is set up before the qWarning below, so that line can show up in the report's Log
    // section ("child log line: about to <kind>").
    InstallCrashLog();
    // Report folder, helper program and the helper's time bound all come from the parent's
    // arguments.
    TCrashSetup setup;
    setup.ReportFolder = QFile::decodeName(argv[3]);
    setup.HelperProgram = QFile::decodeName(argv[4]);
    // The bound travels as text; atoi gives 0 for text that is not a number.
    setup.HelperMilliseconds = std::atoi(argv[5]);
    // Installed before the worker starts and before any fault, so every kind below is caught.
    InstallCrashHandler(setup);
    qWarning("child log line: about to %s", kind.constData());
    // Detached because the thread never ends; joining it would block forever.
    std::thread idle(IdleWorker);
    idle.detach();
    while (!gWorkerReady)
        std::this_thread::yield();
    // A kind not listed falls through to the final return 0, as "error" does after its report.
    if (kind == "segv")
        CrashBySegv();
    else if (kind == "ill")
        CrashByIllegalInstruction();
    else if (kind == "fpe")
        CrashByDivision();
    else if (kind == "abort")
        CrashByAbort();
    else if (kind == "terminate")
        CrashByTerminate();
    else if (kind == "overflow")
        return CrashByStackOverflow(0);
    else if (kind == "outside")
        WaitForSignalFromOutside();
    else if (kind == "worker")
        CrashInWorker();
    else if (kind == "error")
        ReportAnError();
    // Only reached by the "error" kind or an unknown one; every other kind ends by a signal before
    // this.
    return 0;
}

// The built program: the crash helper in most tests, and the process killed in
// programKilledBySegv.
QString ProgramPath() {
    return QStringLiteral(SORTELLE_BINARY_DIR "/src/sortelle");
}

struct TEnd {
    int Signal = 0;      // the signal that ended the child, 0 for an exit
    int Code = -1;       // its exit code
    qint64 Ms = 0;       // from start to end
    bool Killed = false; // still running at the time limit (then killed)
    // The child's standard output and error, read from their files after it ended.
    QByteArray Out, Err;
};

// Empty when the file cannot be opened, so a missing report or record shows up as empty text.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Starts `program` with its standard output and error in files, lets
// `running` act on it, and waits for its end (its signal read with waitpid,
// which QProcess does not tell).
TEnd RunChild(const QString& program, const QStringList& args, const QStringList& extraEnv,
              int limitMs, const std::function<void(pid_t, const QString& out)>& running = {}) {
    // Holds the out and err files; they are read before return, while the folder still exists.
    QTemporaryDir dir;
    // Encoded before fork, so the child only handles plain byte strings.
    const QByteArray out = QFile::encodeName(dir.filePath(QStringLiteral("out")));
    const QByteArray err = QFile::encodeName(dir.filePath(QStringLiteral("err")));
    // argv[0] is the program path itself, the file execve runs.
    QList<QByteArray> argBytes{QFile::encodeName(program)};
    for (const QString& a : args)
        argBytes << QFile::encodeName(a);
    // The test's own environment with each "NAME=value" of extraEnv set over it; the split is at
    // the first '=', so "A=b=c" sets A to "b=c".
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& e : extraEnv)
        env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
    // These byte arrays must live until execve, since argv and envp point into them.
    QList<QByteArray> envBytes;
    for (const QString& e : env.toStringList())
        envBytes << e.toLocal8Bit();
    // execve needs arrays of pointers that end with a null entry.
    std::vector<char*> argv, envp;
    for (auto& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Started before fork, so Ms counts the child's start-up and whatever `running` spends.
    QElapsedTimer timer;
    timer.start();
    // Between fork and execve the child uses only system calls and its own copies of the prepared
    // arrays.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child's standard output and error go to the files, which the parent can read while
        // it runs (the "ready" line) and after it ends.
        const int o = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // Standard input from /dev/null, so a child that reads input gets an end of file at once.
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // Signal stays 0 and Code -1 until the status says which applies.
    TEnd end;
    // Runs right after fork, possibly before the child has called execve, so callbacks wait for
    // what they need (WaitUntil); the out path is handed over as text.
    if (running)
        running(pid, QString::fromUtf8(out));
    // Polls every 10 ms without blocking, so the time limit can be enforced.
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            break;
        // Past the limit the child is killed and reaped with a blocking waitpid, so no zombie
        // stays; Killed tells the test this happened.
        if (timer.elapsed() > limitMs) {
            end.Killed = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        QThread::msleep(10);
    }
    end.Ms = timer.elapsed();
    // A child ended by SIGSEGV gives Signal 11 and leaves Code at -1; one that exits gives Code
    // its status and leaves Signal at 0.
    if (WIFSIGNALED(status))
        end.Signal = WTERMSIG(status);
    else if (WIFEXITED(status))
        end.Code = WEXITSTATUS(status);
    // Read only after the end, so the files hold everything the child wrote.
    end.Out = ReadAll(QFile::decodeName(out));
    end.Err = ReadAll(QFile::decodeName(err));
    return end;
}

// Starts this test program again in child mode; the time limit is the bound plus 20 s (8000 gives
// 28000 ms), so a child slower than its bound is still measured by the test's Ms check rather than
// killed.
TEnd RunCrashChild(const QString& kind, const QString& folder, const QString& helper,
                   int boundMs = 8000,
                   const std::function<void(pid_t, const QString&)>& running = {}) {
    return RunChild(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--crash-child"), kind, folder, helper, QString::number(boundMs)}, {},
        boundMs + 20000, running);
}

// The blocks of the [Threads] section: each thread's header and frames.
QList<QStringList> Threads(const QString& report) {
    // A line starting "Thread " opens a new block; later non-empty lines are its frames, and blank
    // lines or lines before the first header are dropped.
    QList<QStringList> threads;
    for (const QString& line : ReportSection(report, QStringLiteral("Threads"))) {
        if (line.startsWith(QStringLiteral("Thread ")))
            threads.append(QStringList{line});
        else if (!line.isEmpty() && !threads.isEmpty())
            threads.last() << line;
    }
    return threads;
}

// The text after the colon of the first "model name" line of /proc/cpuinfo; empty when there is
// none, and the Hardware check is then skipped.
QString CpuModel() {
    for (const QByteArray& line : ReadAll(QStringLiteral("/proc/cpuinfo")).split('\n'))
        if (line.startsWith("model name"))
            return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    return {};
}

// Polls every 20 ms until done or the time is up.
bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QThread::msleep(20);
    // done() is asked once more, so a condition met at the last moment still counts as success.
    return done();
}

// Only the permission bits; when stat fails, st stays zeroed and 0 is returned.
mode_t Mode(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// A stand-in helper: `script` as a shell script in `dir`.
QString Script(const QTemporaryDir& dir, const QString& name, const QByteArray& script) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n" + script + "\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}
} // namespace

// Each slot is one test, run in order by QTest::qExec from main.
class TestCrashReports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the child's fault, the signal it must end by, and the function that must
    // appear in the crashed thread's frames.
    void crashWritesReport_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("function"); // named in the crashed thread's frames
        QTest::newRow("null pointer") << "segv" << SIGSEGV << "CrashBySegv";
        QTest::newRow("illegal instruction") << "ill" << SIGILL << "CrashByIllegalInstruction";
        QTest::newRow("division by zero") << "fpe" << SIGFPE << "CrashByDivision";
        QTest::newRow("abort") << "abort" << SIGABRT << "CrashByAbort";
        QTest::newRow("std::terminate") << "terminate" << SIGABRT << "CrashByTerminate";
        QTest::newRow("stack overflow") << "overflow" << SIGSEGV << "CrashByStackOverflow";
        QTest::newRow("kill -SEGV from outside")
            << "outside" << SIGSEGV << "WaitForSignalFromOutside";
        QTest::newRow("in a worker thread") << "worker" << SIGSEGV << "CrashBySegv";
    }
    void crashWritesReport() {
        QFETCH(QString, kind);
        QFETCH(int, signal);
        QFETCH(QString, function);
        QTemporaryDir dir;
        // The crashes folder lies several levels below a fresh temporary folder, so the child has
        // to make it; its mode is checked below.
        const QString folder = dir.filePath(QStringLiteral("state/quendrix/Sortelle/crashes"));
        const TEnd end =
            RunCrashChild(kind, folder, ProgramPath(), 8000, [&](pid_t pid, const QString& out) {
                // Only the "outside" kind is signalled from here, after its "ready" line; the
                // report must then name this process as the sender.
                if (kind == QLatin1String("outside")) {
                    WaitUntil([&] { return ReadAll(out).contains("ready"); }, 10000);
                    ::kill(pid, SIGSEGV);
                }
            });
        // Killed means the child was still running at bound plus 20 s; its standard error is shown
        // then.
        QVERIFY2(!end.Killed, end.Err.constData());
        QCOMPARE(end.Signal, signal); // still the signal's end, for the shell and coredump
        // The whole run, helper included, must fit in the 8000 ms bound given to the child.
        QVERIFY2(end.Ms < 8000, qPrintable(QString::number(end.Ms)));

        // Exactly one report, folder mode 0700 and file mode 0600, named "crash-...".
        const QStringList reports = CrashReports(folder);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(Mode(folder), mode_t(0700));
        QCOMPARE(Mode(reports[0]), mode_t(0600));
        QVERIFY(QFileInfo(reports[0]).fileName().startsWith(QStringLiteral("crash-")));
        const QString report = QString::fromUtf8(ReadAll(reports[0]));
        // The title opens the report and "[End]" closes it, so the file was written to the end.
        QVERIFY2(report.startsWith(QLatin1String(CrashReportTitle)), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("\n[End]\n")), qPrintable(report));
        // The value starts with the number and a space, e.g. "11 " for SIGSEGV, so "1" would not
        // match "11".
        QVERIFY(ReportValue(report, QStringLiteral("Signal"))
                    .startsWith(QString::number(signal) + u' '));
        QCOMPARE(ReportValue(report, QStringLiteral("Reason")), QStringLiteral("signal"));
        if (kind == QLatin1String("outside"))
            QCOMPARE(ReportValue(report, QStringLiteral("Sent by process")),
                     QString::number(::getpid()));
        // The null pointer write faults at address 0, written as 16 hex digits.
        if (kind == QLatin1String("segv"))
            QCOMPARE(ReportValue(report, QStringLiteral("Fault address")),
                     QStringLiteral("0x0000000000000000"));
        if (kind == QLatin1String("abort"))
            QCOMPARE(ReportValue(report, QStringLiteral("Sent by")),
                     QStringLiteral("this process"));
        if (kind == QLatin1String("terminate"))
            QVERIFY(ReportValue(report, QStringLiteral("Terminate"))
                        .contains(QStringLiteral("nobody catches this")));

        // The faulting thread's registers, from the signal's context.
        const QStringList registers = ReportSection(report, QStringLiteral("Registers"));
#if defined(__x86_64__)
        // On x86-64 the Registers section must hold exactly one rip line with a 16-digit value and
        // one rsp line.
        QVERIFY2(
            registers.filter(QRegularExpression(QStringLiteral("^rip: 0x[0-9a-f]{16}$"))).size() ==
                1,
            qPrintable(registers.join(u'\n')));
        QVERIFY(registers.filter(QRegularExpression(QStringLiteral("^rsp: "))).size() == 1);
#endif
        // Every thread, each with a named frame of this program; the crashed
        // one through the function that faulted.
        const QList<QStringList> threads = Threads(report);
        // At least the main thread and the idle worker; the "worker" kind adds a third.
        QVERIFY2(threads.size() >= 2, qPrintable(report));
        // This test program's file name: each thread block needs a frame of the form "#N 0x...
        // symbol ... in <name>".
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QString crashedThread = ReportValue(report, QStringLiteral("Thread"));
        bool crashedSeen = false;
        for (const QStringList& t : threads) {
            QVERIFY2(
                !t.filter(QRegularExpression(QStringLiteral("^#\\d+ +0x[0-9a-f]+ [A-Za-z_].* in ") +
                                             QRegularExpression::escape(self) + u'$'))
                     .isEmpty(),
                qPrintable(t.join(u'\n')));
            // The trailing space keeps thread 12 from matching a header of thread 123.
            if (t[0].startsWith(QStringLiteral("Thread ") + crashedThread + u' ')) {
                crashedSeen = true;
                QVERIFY(t[0].endsWith(QStringLiteral("(crashed):")));
                // A substring match of the function name in any frame line of the crashed thread.
                QVERIFY2(!t.filter(function).isEmpty(), qPrintable(t.join(u'\n')));
            }
        }
        QVERIFY(crashedSeen);
        // The crashed worker's thread id must not equal the Process value, which is what the main
        // thread would give.
        if (kind == QLatin1String("worker"))
            QVERIFY(crashedThread != ReportValue(report, QStringLiteral("Process")));
        // Source lines where the program's debug information is there.
        QVERIFY2(report.contains(QStringLiteral("tst_crashreports.cpp:")), qPrintable(report));

        const QStringList modules = ReportSection(report, QStringLiteral("Modules"));
        // Exactly one module line for the Qt core library, with a 40-hex-digit build id.
        const QStringList qtCore = modules.filter(QStringLiteral(" libQt6Core.so"));
        QCOMPARE(qtCore.size(), 1);
        QVERIFY2(qtCore[0].contains(QRegularExpression(QStringLiteral("build-id [0-9a-f]{40}"))),
                 qPrintable(qtCore[0]));
        const QString cpu = CpuModel();
        // The first Hardware line must repeat the processor model, where /proc/cpuinfo names one.
        if (!cpu.isEmpty())
            QCOMPARE(ReportSection(report, QStringLiteral("Hardware")).value(0),
                     QStringLiteral("Processor: ") + cpu);
        QVERIFY(!ReportSection(report, QStringLiteral("System"))
                     .filter(QStringLiteral("Kernel: Linux"))
                     .isEmpty());
        // The Processes section lists the parent, this test process, by its id.
        QVERIFY(!ReportSection(report, QStringLiteral("Processes"))
                     .filter(QString::number(::getpid()))
                     .isEmpty());
        QVERIFY(!ReportSection(report, QStringLiteral("Versions"))
                     .filter(QStringLiteral("libmpv: "))
                     .isEmpty());
        // The qWarning line the child wrote before it faulted.
        QVERIFY(!ReportSection(report, QStringLiteral("Log"))
                     .filter(QStringLiteral("child log line: about to ") + kind)
                     .isEmpty());
        // The next start is to tell of it.
        QCOMPARE(TakeUnseenCrashReport(folder), reports[0]);
        // The second take finds nothing, so a crash is told of once only.
        QCOMPARE(TakeUnseenCrashReport(folder), QString());
    }

    // The program itself, killed with SIGSEGV while its window is open: the
    // report holds its main thread in the program's own code.
    void programKilledBySegv() {
        // A home of the program's own; the runtime folder is owner-only (0700), as XDG_RUNTIME_DIR
        // needs.
        QTemporaryDir home;
        const QString h = home.path();
        QDir().mkpath(h + QStringLiteral("/run"));
        QFile::setPermissions(h + QStringLiteral("/run"), QFileDevice::ReadOwner |
                                                              QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner);
        // The program runs offscreen with all its folders under that home; XDG_STATE_HOME puts its
        // crashes folder where `folder` points.
        const QStringList env{
            QStringLiteral("HOME=") + h,
            QStringLiteral("XDG_CONFIG_HOME=") + h + QStringLiteral("/.config"),
            QStringLiteral("XDG_STATE_HOME=") + h + QStringLiteral("/.local/state"),
            QStringLiteral("XDG_RUNTIME_DIR=") + h + QStringLiteral("/run"),
            QStringLiteral("XDG_DOCUMENTS_DIR=") + h + QStringLiteral("/Documents"),
            QStringLiteral("QT_QPA_PLATFORM=offscreen")};
        const QString folder = h + QStringLiteral("/.local/state/quendrix/Sortelle/crashes");
        // 60 s limit; the callback waits for the lock, then signals the program.
        const TEnd end = RunChild(ProgramPath(), {}, env, 60000, [&](pid_t pid, const QString&) {
            // Its window is up once the data folder's lock is held.
            WaitUntil(
                [&] {
                    // The lock file in the data folder shows the program has got as far as holding
                    // it.
                    return QFile::exists(
                        h + QStringLiteral("/Documents/quendrix/Sortelle/Options/.lock"));
                },
                20000);
            // A short pause before the signal, so the window is up when the program is killed.
            QThread::msleep(500);
            ::kill(pid, SIGSEGV);
        });
        QVERIFY2(!end.Killed, end.Err.constData());
        QCOMPARE(end.Signal, SIGSEGV);
        // The program also tells on its standard error where the report went.
        QVERIFY2(end.Err.contains("Quendrix Sortelle crashed; the report is in"),
                 end.Err.constData());
        const QStringList reports = CrashReports(folder);
        QCOMPARE(reports.size(), 1);
        const QString report = QString::fromUtf8(ReadAll(reports[0]));
        QVERIFY(ReportValue(report, QStringLiteral("Program"))
                    .startsWith(QStringLiteral("Quendrix Sortelle ")));
        // The Qt value must equal the Qt version of this running process.
        QCOMPARE(ReportValue(report, QStringLiteral("Qt")), QString::fromLatin1(qVersion()));
        const QList<QStringList> threads = Threads(report);
        QVERIFY(threads.size() >= 2);
        // The first thread block is the main thread; it must show a frame in main of the program
        // itself.
        QVERIFY2(!threads[0]
                      .filter(QRegularExpression(QStringLiteral(" main \\+ 0x.* in sortelle$")))
                      .isEmpty(),
                 qPrintable(threads[0].join(u'\n')));
        QVERIFY(!ReportSection(report, QStringLiteral("Modules"))
                     .filter(QStringLiteral(" libQt6Widgets.so"))
                     .isEmpty());
        // The Hardware section must list screens with their size and dpi, also on the offscreen
        // platform.
        QVERIFY(
            !ReportSection(report, QStringLiteral("Hardware"))
                 .filter(QRegularExpression(QStringLiteral("^Screens: .*\\d+x\\d+ at \\d+ dpi")))
                 .isEmpty());
        QCOMPARE(TakeUnseenCrashReport(folder), reports[0]);
    }

    // Where the report cannot be written, the process still ends by its
    // signal, in time, and the report goes to the standard error output.
    void reportFolderUnwritable_data() {
        // The same crash with the report's disk either read-only or full.
        QTest::addColumn<bool>("full");
        QTest::newRow("read-only") << false;
        QTest::newRow("full") << true;
    }
    void reportFolderUnwritable() {
        QFETCH(bool, full);
        QTemporaryDir dir;
        // A 64 kB tmpfs at "state", mounted for the life of `disk`; without root the test is
        // skipped with the reason.
        real_faults::TSmallDisk disk(dir.filePath(QStringLiteral("state")));
        if (!disk.Mounted())
            QSKIP(qPrintable(disk.SkipReason()));
        const QString folder = dir.filePath(QStringLiteral("state/quendrix/Sortelle/crashes"));
        // The crashes folder does not exist yet, so the handler must make it on a disk that is
        // full or read-only.
        if (full)
            disk.Fill();
        else
            QVERIFY(disk.SetReadOnly(true));
        const TEnd end = RunCrashChild(QStringLiteral("segv"), folder, ProgramPath());
        QVERIFY(!end.Killed);
        QCOMPARE(end.Signal, SIGSEGV);
        QVERIFY2(end.Ms < 8000, qPrintable(QString::number(end.Ms)));
        // The report could not be saved, so standard error must say so and carry the faulting
        // function's name instead.
        QVERIFY2(end.Err.contains("could not be written"), end.Err.constData());
        QVERIFY2(end.Err.contains("CrashBySegv"), end.Err.constData());
        // Makes the tmpfs writable again before `disk` unmounts it.
        disk.SetReadOnly(false);
    }

    // A helper that hangs is stopped at the bound, one that crashes is
    // outlived; the dying process writes what it knows itself.
    void helperFails_data() {
        // Each row is a helper script's body and the text the report's Helper section must give
        // for how it failed.
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("why");
        // exec makes the shell itself the sleeping helper, which the 1500 ms bound must stop.
        QTest::newRow("hangs") << QByteArray("exec sleep 600") << "did not finish within 1500 ms";
        // The shell kills itself with SIGSEGV (signal 11) before writing anything.
        QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << "ended by signal 11";
        // An empty script means a path to a file that is not there.
        QTest::newRow("missing") << QByteArray() << "could not be started";
        QTest::newRow("writes nothing") << QByteArray("exit 0") << "ended with status 0";
    }
    void helperFails() {
        QFETCH(QByteArray, script);
        QFETCH(QString, why);
        QTemporaryDir dir;
        // The helper is either the script or a path that does not exist.
        const QString helper = script.isEmpty() ? dir.filePath(QStringLiteral("no-such-helper"))
                                                : Script(dir, QStringLiteral("helper"), script);
        const QString folder = dir.filePath(QStringLiteral("crashes"));
        // Bound 1500 ms; the child must end by SIGSEGV in under 4000 ms, far below the 21500 ms
        // kill limit.
        const TEnd end = RunCrashChild(QStringLiteral("segv"), folder, helper, 1500);
        QVERIFY(!end.Killed);
        QCOMPARE(end.Signal, SIGSEGV);
        QVERIFY2(end.Ms < 4000, qPrintable(QString::number(end.Ms)));
        const QStringList reports = CrashReports(folder);
        QCOMPARE(reports.size(), 1);
        const QString report = QString::fromUtf8(ReadAll(reports[0]));
        QCOMPARE(Mode(reports[0]), mode_t(0600));
        QVERIFY(ReportValue(report, QStringLiteral("Signal")).startsWith(QStringLiteral("11 ")));
        // Registers come from the dying process itself, so they are there whatever the helper did.
        QVERIFY(!ReportSection(report, QStringLiteral("Registers")).isEmpty());
        QVERIFY2(ReportSection(report, QStringLiteral("Helper")).join(u' ').contains(why),
                 qPrintable(report));
        QCOMPARE(TakeUnseenCrashReport(folder), reports[0]);
    }

    // An error reported while the program goes on: a report of the same
    // kind, without a signal, and the process carries on.
    void errorReport() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("crashes"));
        const TEnd end = RunCrashChild(QStringLiteral("error"), folder, ProgramPath());
        QCOMPARE(end.Signal, 0);
        QCOMPARE(end.Code, 0);
        // ReportAnError printed the report's path on the child's standard output.
        const QString path = QString::fromUtf8(end.Out.trimmed());
        QCOMPARE(CrashReports(folder), QStringList{path});
        // An error report is named "error-..." instead of "crash-...".
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("error-")));
        const QString report = QString::fromUtf8(ReadAll(path));
        QCOMPARE(ReportValue(report, QStringLiteral("Reason")), QStringLiteral("error"));
        QCOMPARE(ReportValue(report, QStringLiteral("Message")),
                 QStringLiteral("The disk is full."));
        // No signal, so no Signal value.
        QCOMPARE(ReportValue(report, QStringLiteral("Signal")), QString());
        const QList<QStringList> threads = Threads(report);
        // The reporting thread comes first and must show ReportAnError among its frames.
        QVERIFY(threads.size() >= 2);
        QVERIFY2(!threads[0].filter(QStringLiteral("ReportAnError")).isEmpty(), qPrintable(report));
        // The header gives the thread's id, its name as the system holds it, and "(reporting the
        // error)" in place of "(crashed)".
        QCOMPARE(threads[0][0],
                 QStringLiteral("Thread %1 \"crash_tst_crash\" (reporting the error):")
                     .arg(ReportValue(report, QStringLiteral("Thread"))));
        QVERIFY(report.contains(QStringLiteral("\n[End]\n")));
        // Not a crash: the next start has nothing to tell.
        QCOMPARE(TakeUnseenCrashReport(folder), QString());
    }

    void keepsTheNewestReports() {
        QTemporaryDir dir;
        QStringList made;
        // 23 reports, even i "error", odd i "crash"; the names differ only in the two-digit i at
        // the end of the time field, so a larger i counts as newer. Each gets a screenshot file
        // too.
        for (int i = 0; i < 23; ++i) {
            const QString name =
                dir.filePath(QStringLiteral("%1-20261201-1200%2-42.txt")
                                 .arg(i % 2 ? QStringLiteral("crash") : QStringLiteral("error"))
                                 .arg(i, 2, 10, QLatin1Char('0')));
            QFile(name).open(QIODevice::WriteOnly);
            QFile(ReportScreenshot(name)).open(QIODevice::WriteOnly);
            // prepend leaves `made` newest first: made[0] is i = 22 and made[22] is i = 0.
            made.prepend(name);
        }
        // A file that does not follow the report naming must be left alone.
        QFile(dir.filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
        PruneCrashReports(dir.path());
        // The 20 newest stay, listed newest first; the 3 oldest (i = 0, 1, 2) go with their
        // screenshots.
        QCOMPARE(CrashReports(dir.path()), made.mid(0, 20));
        for (const QString& gone : made.mid(20)) {
            QVERIFY(!QFile::exists(gone));
            QVERIFY(!QFile::exists(ReportScreenshot(gone)));
        }
        // made[19] is the oldest report kept; its screenshot stays with it.
        QVERIFY(QFile::exists(ReportScreenshot(made[19])));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("notes.txt"))));
    }

    // The mark names a report of the folder only.
    void unseenMarkOutsideTheFolder() {
        QTemporaryDir dir;
        // The mark names a path outside the folder.
        QFile mark(dir.filePath(QLatin1String(UnseenMarkerName)));
        mark.open(QIODevice::WriteOnly);
        mark.write("/etc/passwd\n");
        mark.close();
        // Such a mark gives no report, and is removed all the same.
        QCOMPARE(TakeUnseenCrashReport(dir.path()), QString());
        QVERIFY(!mark.exists());
    }

    // The next start after a crash tells of it once, with what the journal
    // brought back.
    void nextStartTellsOfCrash() {
        // The program's own report folder, prepared as a start would.
        const QString folder = CrashReportFolder();
        QVERIFY(PrepareCrashReportFolder(folder));
        const QString report = folder + QStringLiteral("/crash-20261213-101010-7.txt");
        // An empty report, named in the mark with a newline after it.
        QFile(report).open(QIODevice::WriteOnly);
        QFile mark(folder + u'/' + QLatin1String(UnseenMarkerName));
        mark.open(QIODevice::WriteOnly);
        mark.write(QFile::encodeName(report) + '\n');
        mark.close();
        QStringList told;
        // The notice handler records text and file instead of showing a window.
        SetCrashNoticeHandler(
            [&](const QString& text, const QString& file) { told << text << file; });
        const QString recovered = QStringLiteral("The program did not close properly last time.");
        // The first call tells of the crash: heading, blank line, recovered text, and the report
        // file.
        QVERIFY(TellOfCrash(nullptr, recovered));
        QCOMPARE(told, (QStringList{QStringLiteral("Quendrix Sortelle closed unexpectedly.\n\n") +
                                        recovered,
                                    report}));
        // The mark was taken by the first call, so a second call has nothing to tell.
        QVERIFY(!TellOfCrash(nullptr, recovered));
        SetCrashNoticeHandler({});
    }

    // "Send": the desktop's mail program gets the report and the screenshot
    // attached, the address, the subject and the description.
    void assistantSendsThroughMailProgram() {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("record"));
        // A fake xdg-email, first on PATH, appends each argument and a "--" line to `record`.
        Script(dir, QStringLiteral("xdg-email"),
               "for a in \"$@\"; do printf '%s\\n--\\n' \"$a\" >> '" + QFile::encodeName(record) +
                   "'; done");
        // The old PATH is kept and set back once the record has been read.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()) + ':' + path);
        const QString report = dir.filePath(QStringLiteral("error-20261213-101010-7-1.txt"));
        QFile f(report);
        f.open(QIODevice::WriteOnly);
        f.write("Quendrix Sortelle crash report\nReason: error\n");
        f.close();
        // A 40 by 30 red screenshot saved under the report's screenshot name.
        QImage shot(40, 30, QImage::Format_RGB32);
        shot.fill(Qt::red);
        shot.save(ReportScreenshot(report));

        {
            TBugReportWizard wizard(report, QStringLiteral("bugs@example.org"));
            wizard.show();
            // Pages run contact, description, screenshot; going back and on again must keep the
            // description.
            QCOMPARE(wizard.currentId(), int(TBugReportWizard::ContactPage));
            wizard.edtName->setText(QStringLiteral("Ann Example"));
            wizard.edtEmail->setText(QStringLiteral("ann@example.org"));
            wizard.next();
            QCOMPARE(wizard.currentId(), int(TBugReportWizard::DescriptionPage));
            wizard.memDescription->setPlainText(QStringLiteral("I imported a folder."));
            wizard.back();
            QCOMPARE(wizard.currentId(), int(TBugReportWizard::ContactPage));
            wizard.next();
            wizard.next();
            QCOMPARE(wizard.currentId(), int(TBugReportWizard::ScreenshotPage));
            QVERIFY(wizard.chkScreenshot->isChecked());
            // With an address the finish button reads "&Send" and hands the report to the mail
            // program.
            QCOMPARE(wizard.button(QWizard::FinishButton)->text(), QStringLiteral("&Send"));
            wizard.button(QWizard::FinishButton)->click();
            QCOMPARE(wizard.result(), int(QDialog::Accepted));
            QCOMPARE(wizard.Outcome(),
                     QStringLiteral(
                         "Your e-mail program was opened with the report to bugs@example.org."));
        }
        // Waits for nine arguments: two "--attach" pairs, "--subject" and "--body" pairs, and the
        // address; the fake program may still be writing.
        QVERIFY(WaitUntil([&] { return ReadAll(record).count("\n--\n") >= 9; }, 10000));
        // The text after the last separator is empty, so the address is the next-to-last entry.
        const QStringList args = QString::fromUtf8(ReadAll(record)).split(QStringLiteral("\n--\n"));
        qputenv("PATH", path);
        // The first "--attach" is the report, the last the screenshot.
        QCOMPARE(args.value(args.indexOf(QStringLiteral("--attach")) + 1), report);
        QCOMPARE(args.value(args.lastIndexOf(QStringLiteral("--attach")) + 1),
                 ReportScreenshot(report));
        QVERIFY(ReadAll(args.value(args.indexOf(QStringLiteral("--attach")) + 1))
                    .contains("Reason: error"));
        QVERIFY(
            QImage(args.value(args.lastIndexOf(QStringLiteral("--attach")) + 1)).pixelColor(1, 1) ==
            Qt::red);
        QVERIFY(args.value(args.indexOf(QStringLiteral("--subject")) + 1)
                    .startsWith(QStringLiteral("Quendrix Sortelle bug report")));
        // The body starts with the description and carries the contact lines.
        const QString body = args.value(args.indexOf(QStringLiteral("--body")) + 1);
        QVERIFY2(body.startsWith(QStringLiteral("I imported a folder.")), qPrintable(body));
        QVERIFY(body.contains(QStringLiteral("Name: Ann Example\nE-mail: ann@example.org")));
        QCOMPARE(args.value(args.size() - 2), QStringLiteral("bugs@example.org"));

        // The contact information is there the next time.
        TBugReportWizard again(report, QStringLiteral("bugs@example.org"));
        // A new assistant fills in the contact fields entered the last time.
        QCOMPARE(again.edtName->text(), QStringLiteral("Ann Example"));
        QCOMPARE(again.edtEmail->text(), QStringLiteral("ann@example.org"));
    }

    // A mail program that cannot take the message (xdg-email fails when none
    // is set up): the report is not taken for sent, it is saved instead.
    void assistantMailProgramFails() {
        QTemporaryDir dir;
        // The fake xdg-email fails with status 3.
        Script(dir, QStringLiteral("xdg-email"), "exit 3");
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()) + ':' + path);
        const QString report = dir.filePath(QStringLiteral("crash-20261213-101010-7.txt"));
        QFile f(report);
        f.open(QIODevice::WriteOnly);
        f.write("Quendrix Sortelle crash report\n");
        f.close();
        const QString target = dir.filePath(QStringLiteral("picked"));
        QDir().mkpath(target);
        // The folder pick returns `target` and message boxes are only recorded, so nothing waits
        // for a user.
        SetBugReportFolderHandler([&](QWidget*) { return target; });
        QStringList told;
        SetMessageBoxHandler(
            [&](const QString& text, const QString&, TMessageIcon) { told << text; });
        TBugReportWizard wizard(report, QStringLiteral("bugs@example.org"));
        wizard.show();
        // Two steps forward reach the last page, where Finish sends.
        wizard.next();
        wizard.next();
        wizard.button(QWizard::FinishButton)->click();
        qputenv("PATH", path);
        SetBugReportFolderHandler({});
        SetMessageBoxHandler({});
        // The failure is told with the status, and the report is saved to the picked folder under
        // its own name.
        QCOMPARE(told, QStringList{
                           QStringLiteral("The e-mail program could not be opened (xdg-email ended "
                                          "with status 3). The bug report was saved to %1.")
                               .arg(target)});
        QVERIFY(QFile::exists(target + QStringLiteral("/crash-20261213-101010-7.txt")));
    }

    // Without an address the report is saved to a folder the user picks, and
    // the user is told where; a cancelled pick keeps the assistant open.
    void assistantSavesWithoutAddress() {
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("crash-20261213-101010-7.txt"));
        QFile f(report);
        f.open(QIODevice::WriteOnly);
        f.write("Quendrix Sortelle crash report\nReason: signal\n");
        f.close();
        const QString target = dir.filePath(QStringLiteral("picked"));
        QDir().mkpath(target);
        QString picked;
        // The pick returns `picked`, which starts empty.
        SetBugReportFolderHandler([&](QWidget*) { return picked; });
        QStringList told;
        SetMessageBoxHandler(
            [&](const QString& text, const QString&, TMessageIcon) { told << text; });
        TBugReportWizard wizard(report, QString());
        wizard.show();
        QVERIFY(!wizard.chkScreenshot->isEnabled()); // a crash has none
        wizard.memDescription->setPlainText(QStringLiteral("It closed."));
        wizard.next();
        wizard.next();
        // An empty pick counts as cancelled: the assistant stays open and nothing is told.
        wizard.button(QWizard::FinishButton)->click();
        QVERIFY(wizard.isVisible());
        QVERIFY(told.isEmpty());
        // Now the pick gives a folder, and Finish saves there and closes the assistant.
        picked = target;
        wizard.button(QWizard::FinishButton)->click();
        QVERIFY(!wizard.isVisible());
        QCOMPARE(told, QStringList{QStringLiteral("The bug report was saved to %1.").arg(target)});
        // The report is copied unchanged, and the description goes to a "-description.txt" file
        // beside it.
        QCOMPARE(ReadAll(target + QStringLiteral("/crash-20261213-101010-7.txt")), ReadAll(report));
        QVERIFY(ReadAll(target + QStringLiteral("/crash-20261213-101010-7-description.txt"))
                    .startsWith("It closed."));
        SetBugReportFolderHandler({});
        SetMessageBoxHandler({});
    }

    // The error window keeps its text and choices; the two new buttons show
    // and send the report and leave the choice open.
    void errorWindowOffersTheReport() {
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("error-20261213-101010-7-1.txt"));
        QFile f(report);
        f.open(QIODevice::WriteOnly);
        f.write("Quendrix Sortelle crash report\nReason: error\nMessage: Disk full.\n");
        f.close();
        QStringList made;
        int sent = 0;
        // The make action records the message and returns the prepared report; showing uses the
        // real viewer; the send action counts calls given that report.
        SetBugReportActions({[&](const QString& message) {
                                 made << message;
                                 return report;
                             },
                             ShowBugReportViewer,
                             [&](QWidget*, const QString& r) { sent += r == report; }});
        QStringList seen;
        int step = 0;
        // ShowErrorReportWindow blocks in its own modal windows, so a 50 ms timer finds the active
        // one and acts on it.
        QTimer timer;
        timer.setInterval(50);
        connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // On the message box: step 0 records its buttons and clicks Show, step 1 clicks Send,
            // later steps click Continue.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                QStringList texts;
                for (QAbstractButton* b : box->buttons())
                    texts << b->text();
                seen << box->text();
                const QString next = step == 0   ? QStringLiteral("Show &Bug Report")
                                     : step == 1 ? QStringLiteral("&Send Bug Report…")
                                                 : QStringLiteral("&Continue");
                if (step == 0)
                    seen << texts;
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == next) {
                        ++step;
                        b->click();
                        return;
                    }
            } else if (auto* viewer =
                           modal->findChild<QPlainTextEdit*>(QStringLiteral("memReport"))) {
                seen << viewer->toPlainText();
                static_cast<QDialog*>(modal)->reject();
            }
        });
        timer.start();
        // Continue must be what the window returns.
        QCOMPARE(ShowErrorReportWindow(QStringLiteral("Disk full.")), TErrorChoice::Continue);
        timer.stop();
        SetBugReportActions({});
        QCOMPARE(made, QStringList{QStringLiteral("Disk full.")});
        QCOMPARE(sent, 1);
        // seen holds the box text, its five buttons, the viewer's text and the box texts of later
        // rounds.
        QVERIFY(seen.size() > 6);
        QCOMPARE(seen[0], QStringLiteral("An error occurred in the application."));
        // The five button captions, sorted, because their order in the box is not checked.
        QStringList buttons = seen.mid(1, 5);
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("&Continue"), QStringLiteral("&Restart"),
                                       QStringLiteral("&Send Bug Report…"),
                                       QStringLiteral("C&lose Application"),
                                       QStringLiteral("Show &Bug Report")}));
        // The viewer showed the report file's text.
        QVERIFY(seen.contains(QString::fromUtf8(ReadAll(report))));
    }
};

int main(int argc, char** argv) {
    // Child mode: exactly six arguments and "--crash-child"; it runs with no application object,
    // in the environment the parent gave it.
    if (argc == 6 && std::strcmp(argv[1], "--crash-child") == 0)
        return RunCrashChild(argv);
    // Every other start runs the tests in a temporary home, offscreen, at 96 dpi.
    sortelle_test::PrepareEnvironment();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestCrashReports tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_crashreports.moc"

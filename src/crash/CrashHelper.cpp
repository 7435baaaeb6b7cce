// The report helper: started by a crashing (or erring) process of the program
// with what that process knows on the standard input, it reads the process
// from outside with elfutils' libdwfl (ptrace): every thread's stack with
// function names, and files and lines where debug information is installed;
// the loaded modules with their build IDs. It adds the machine's facts and
// writes the report. It never opens a data file of the program.
#include "CrashHandler.h"
#include "CrashReports.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Holds the parsed standard input. Header keeps the "key: value" lines before the first section,
// in their order, and Sections maps a section name without brackets to its lines. Value returns
// the first header entry with that key, or an empty string when there is none.
struct TPayload {
    QList<std::pair<QString, QString>> Header;
    QHash<QString, QString> Sections;
    QString Value(const QString& key) const {
        for (const auto& [k, v] : Header)
            if (k == key)
                return v;
        return {};
    }
};

// Splits the payload line by line. Only the exact lines "[Registers]", "[Facts]" and "[Log]" open
// a section; any other bracketed line is ordinary text. Once a section has begun, no later line
// goes to the header again.
TPayload ParsePayload(const QByteArray& bytes) {
    TPayload payload;
    QString section;
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n')) {
        if (line.startsWith(u'[') && line.endsWith(u']') &&
            QStringList{QStringLiteral("[Registers]"), QStringLiteral("[Facts]"),
                        QStringLiteral("[Log]")}
                .contains(line)) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        // Before the first section, a line without ": " or with an empty key (colon at 0) is
        // dropped. A value may itself contain ": ", since only the first one splits.
        if (section.isEmpty()) {
            const qsizetype colon = line.indexOf(QStringLiteral(": "));
            if (colon > 0)
                payload.Header.append({line.left(colon), line.mid(colon + 2)});
        } else {
            // Each line gets its newline back, so the empty piece after a final newline adds one
            // more: a section's last text "Qt: 6\n" becomes "Qt: 6\n\n".
            payload.Sections[section] += line + u'\n';
        }
    }
    return payload;
}

// Reads at most max bytes, 1 MiB by default. A file that cannot be opened gives the same empty
// result as an empty file.
QByteArray ReadSmallFile(const QString& path, qint64 max = 1 << 20) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(max) : QByteArray();
}

QString Demangled(const char* name) {
    if (!name)
        return {};
    int status = 0;
    // The demangler returns a malloc'd buffer, or a nonzero status for names that are not mangled
    // C++, such as C functions; those are shown as they stand. free accepts the null it gives on
    // failure.
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString text = QString::fromUtf8(status == 0 && plain ? plain : name);
    std::free(plain);
    return text;
}

// The state that OnThread and OnFrame share through libdwfl's void pointer. Text collects every
// thread in turn. Frames counts the current thread's frames and is reset for each thread. Mark is
// added after the name of the thread whose id equals Crashed.
struct TUnwind {
    Dwfl* Session = nullptr;
    pid_t Crashed = 0; // the thread that crashed or reported the error
    QString Mark;
    QString Text;
    int Frames = 0;
};

QString FrameLine(Dwfl* dwfl, int index, Dwarf_Addr pc, bool activation) {
    // A return address points after the call: look up the call itself.
    const Dwarf_Addr lookup = activation ? pc : pc - 1;
    // The index is left-aligned in three columns and the address padded to 16 hex digits, so frame
    // 2 starts "#2   0x0000".
    QString line = QStringLiteral("#%1 0x%2").arg(index, -3).arg(pc, 16, 16, QLatin1Char('0'));
    Dwfl_Module* module = dwfl_addrmodule(dwfl, lookup);
    if (!module)
        return line + QStringLiteral(" ??");
    GElf_Off offset = 0;
    GElf_Sym symbol{};
    const char* name =
        dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr);
    line += u' ' + (name ? Demangled(name) : QStringLiteral("??"));
    // For a return address the lookup used pc - 1, so 1 is added back to give the offset of pc
    // itself. For example, pc 0x1005 in a function starting at 0x1000 is looked up at 0x1004, gets
    // offset 4, and is shown as + 0x5.
    if (name)
        line += QStringLiteral(" + 0x%1").arg(offset + (activation ? 0 : 1), 0, 16);
    // File and line are added only where debug information for the module is found; otherwise the
    // frame ends with the function name and the module.
    if (Dwfl_Line* source = dwfl_module_getsrc(module, lookup)) {
        int number = 0;
        if (const char* file = dwfl_lineinfo(source, nullptr, &number, nullptr, nullptr, nullptr))
            line += QStringLiteral(" at %1:%2").arg(QString::fromUtf8(file)).arg(number);
    }
    Dwarf_Addr low = 0;
    const char* moduleName =
        dwfl_module_info(module, nullptr, &low, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (moduleName)
        line += QStringLiteral(" in %1").arg(QFileInfo(QString::fromUtf8(moduleName)).fileName());
    return line;
}

// Returns abort when the frame's pc cannot be read or once 256 frames are listed, so a corrupt or
// endlessly recursive stack stops there.
int OnFrame(Dwfl_Frame* frame, void* arg) {
    auto* unwind = static_cast<TUnwind*>(arg);
    Dwarf_Addr pc = 0;
    bool activation = false;
    if (!dwfl_frame_pc(frame, &pc, &activation))
        return DWARF_CB_ABORT;
    unwind->Text += FrameLine(unwind->Session, unwind->Frames++, pc, activation) + u'\n';
    return unwind->Frames < 256 ? DWARF_CB_OK : DWARF_CB_ABORT;
}

int OnThread(Dwfl_Thread* thread, void* arg) {
    auto* unwind = static_cast<TUnwind*>(arg);
    const pid_t tid = dwfl_thread_tid(thread);
    const pid_t pid = dwfl_pid(unwind->Session);
    // The name comes from the thread's comm file; when the thread has gone it reads empty and the
    // quotes stay empty.
    const QString name = QString::fromUtf8(
        ReadSmallFile(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(tid)).trimmed());
    unwind->Text += QStringLiteral("Thread %1 \"%2\"%3:\n")
                        .arg(tid)
                        .arg(name, tid == unwind->Crashed ? unwind->Mark : QString());
    unwind->Frames = 0;
    // An error is shown only when unwinding failed before any frame; a failure after some frames
    // leaves just those frames.
    if (dwfl_thread_getframes(thread, OnFrame, unwind) != 0 && unwind->Frames == 0)
        unwind->Text += QStringLiteral("(no frames: %1)\n").arg(QString::fromUtf8(dwfl_errmsg(-1)));
    unwind->Text += u'\n';
    return DWARF_CB_OK;
}

// Adds one line per module. The start address comes first, zero-padded to 16 hex digits, so the
// plain string sort in ReadProcess orders the lines by address.
int OnModule(Dwfl_Module* module, void**, const char* name, Dwarf_Addr start, void* arg) {
    auto* lines = static_cast<QStringList*>(arg);
    Dwarf_Addr end = 0;
    dwfl_module_info(module, nullptr, nullptr, &end, nullptr, nullptr, nullptr, nullptr);
    Dwarf_Addr bias = 0;
    // Mapped files that are no program code (fonts, locale data) are left out.
    if (!dwfl_module_getelf(module, &bias))
        return DWARF_CB_OK;
    const unsigned char* bits = nullptr;
    GElf_Addr vaddr = 0;
    // The build ID's bytes are written as lowercase hex; a module without one shows "none".
    const int length = dwfl_module_build_id(module, &bits, &vaddr);
    const QString id =
        length > 0
            ? QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bits), length).toHex())
            : QStringLiteral("none");
    const QString path = QString::fromUtf8(name ? name : "");
    lines->append(QStringLiteral("0x%1-0x%2 %3 build-id %4 %5")
                      .arg(start, 16, 16, QLatin1Char('0'))
                      .arg(end, 16, 16, QLatin1Char('0'))
                      .arg(QFileInfo(path).fileName(), id, path));
    return DWARF_CB_OK;
}

// Every thread's stack and the modules, read by libdwfl through ptrace.
void ReadProcess(pid_t pid, pid_t crashed, bool crash, QString& threads, QString& modules) {
    // A null debuginfo path makes the standard lookup use its default search places.
    static char* debuginfoPath = nullptr;
    static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo,
                                             nullptr, &debuginfoPath};
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (!dwfl) {
        threads = QStringLiteral("(not read: %1)\n").arg(QString::fromUtf8(dwfl_errmsg(-1)));
        return;
    }
    dwfl_report_begin(dwfl);
    // The modules come from the process's memory maps. A nonzero result is an errno value, shown
    // through strerror.
    const int reported = dwfl_linux_proc_report(dwfl, pid);
    dwfl_report_end(dwfl, nullptr, nullptr);
    QStringList moduleLines;
    if (reported == 0) {
        dwfl_getmodules(dwfl, OnModule, &moduleLines, 0);
        std::sort(moduleLines.begin(), moduleLines.end());
        modules = moduleLines.join(u'\n') + u'\n';
    } else {
        modules =
            QStringLiteral("(not read: %1)\n").arg(QString::fromUtf8(std::strerror(reported)));
    }
    TUnwind unwind;
    unwind.Session = dwfl;
    unwind.Crashed = crashed;
    unwind.Mark = crash ? QStringLiteral(" (crashed)") : QStringLiteral(" (reporting the error)");
    // With false, libdwfl attaches to each thread by ptrace itself and stops it. A positive result
    // is an errno value; a negative one leaves the reason to dwfl_errmsg.
    const int attached = dwfl_linux_proc_attach(dwfl, pid, false);
    if (attached != 0) {
        threads =
            QStringLiteral("(not read: %1)\n")
                .arg(QString::fromUtf8(attached > 0 ? std::strerror(attached) : dwfl_errmsg(-1)));
    } else {
        dwfl_getthreads(dwfl, OnThread, &unwind);
        threads = unwind.Text;
    }
    dwfl_end(dwfl); // detaches from the threads
}

// Lists the machine's processes in numeric PID order. entryList sorts the names as text, so
// without the sort "100" would come before "20".
QString Processes() {
    QStringList lines{QStringLiteral("PID UID RSS-MB COMMAND")};
    QList<int> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (number)
            pids << pid;
    }
    std::sort(pids.begin(), pids.end());
    for (int pid : pids) {
        const QString base = QStringLiteral("/proc/%1").arg(pid);
        // Reads up to 300 bytes of the command line and turns its NUL separators into spaces. A
        // process gone since the listing also reads empty and is skipped below.
        QByteArray command = ReadSmallFile(base + QStringLiteral("/cmdline"), 300);
        command.replace('\0', ' ');
        // The kernel's own threads have no command line.
        if (command.trimmed().isEmpty())
            continue;
        // The owner of the /proc entry is taken as the process's user ID.
        uint uid = QFileInfo(base).ownerId();
        const QList<QByteArray> statm = ReadSmallFile(base + QStringLiteral("/statm")).split(' ');
        // The second field of statm is the resident set in pages: 25600 pages of 4096 bytes give
        // 100 MB. A missing field gives 0.
        const qint64 rss =
            statm.size() > 1 ? statm[1].toLongLong() * ::sysconf(_SC_PAGESIZE) / (1 << 20) : 0;
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(pid)
                     .arg(uid)
                     .arg(rss)
                     .arg(QString::fromUtf8(command.trimmed()));
    }
    return lines.join(u'\n') + u'\n';
}

// Returns the trimmed text after the first colon of the first line that starts with key. The match
// is a case-sensitive prefix, so "Model" does not match "model name".
QString ProcInfoValue(const QByteArray& text, const QByteArray& key) {
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(key)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                return QString::fromUtf8(line.mid(colon + 1).trimmed());
        }
    return {};
}

QString Hardware(const TPayload& payload) {
    const QByteArray cpu = ReadSmallFile(QStringLiteral("/proc/cpuinfo"));
    QString model = ProcInfoValue(cpu, "model name");
    if (model.isEmpty())
        model = ProcInfoValue(cpu, "Model"); // ARM boards
    const QString memory =
        ProcInfoValue(ReadSmallFile(QStringLiteral("/proc/meminfo")), "MemTotal");
    QString text = QStringLiteral("Processor: %1\nProcessors: %2\nMemory: %3\n")
                       .arg(model.isEmpty() ? QStringLiteral("unknown") : model)
                       .arg(::sysconf(_SC_NPROCESSORS_ONLN))
                       .arg(memory);
    // These two values come from the program's facts, taken from the first line starting with
    // "key: ". They are shown as "unknown" when absent or empty.
    for (const QString& key : {QStringLiteral("OpenGL renderer"), QStringLiteral("Screens")}) {
        const QString value = payload.Sections.value(QStringLiteral("Facts"))
                                  .split(u'\n')
                                  .filter(QRegularExpression(u'^' + key + QStringLiteral(": ")))
                                  .value(0)
                                  .mid(key.size() + 2);
        text += QStringLiteral("%1: %2\n")
                    .arg(key, value.isEmpty() ? QStringLiteral("unknown") : value);
    }
    return text;
}

QString System() {
    utsname name{};
    ::uname(&name);
    QString distribution = QStringLiteral("unknown");
    // Each PRETTY_NAME line overwrites the one before, so the last wins. The 12 characters of
    // "PRETTY_NAME=" and all double quotes are removed from the value.
    for (const QByteArray& line : ReadSmallFile(QStringLiteral("/etc/os-release")).split('\n'))
        if (line.startsWith("PRETTY_NAME="))
            distribution = QString::fromUtf8(line.mid(12)).remove(u'"');
    return QStringLiteral("Kernel: %1 %2 %3\nDistribution: %4\nDesktop: %5\nSession: %6\n")
        .arg(QString::fromUtf8(name.sysname), QString::fromUtf8(name.release),
             QString::fromUtf8(name.machine), distribution,
             qEnvironmentVariable("XDG_CURRENT_DESKTOP", QStringLiteral("unknown")),
             qEnvironmentVariable("XDG_SESSION_TYPE", QStringLiteral("unknown")));
}

// The version a shared library reports, when it can be loaded here.
template <typename F> QString LibraryVersion(const char* library, const char* function, F format) {
    void* handle = ::dlopen(library, RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return QStringLiteral("not installed (%1)").arg(QString::fromLatin1(library));
    void* symbol = ::dlsym(handle, function);
    return symbol ? format(symbol) : QStringLiteral("unknown");
}

QString Versions(const QString& modules) {
    // Looks for the library's file name in the module lines read from the reporting process.
    const auto loaded = [&](const char* library) {
        return modules.contains(QLatin1String(library)) ? QStringLiteral(", loaded")
                                                        : QStringLiteral(", not loaded");
    };
    const QString mpv = LibraryVersion("libmpv.so.2", "mpv_client_api_version", [](void* f) {
        // The client API version packs major and minor in 16 bits each, so 0x20003 reads as 2.3.
        const unsigned long v = reinterpret_cast<unsigned long (*)()>(f)();
        return QStringLiteral("client API %1.%2").arg(v >> 16).arg(v & 0xffff);
    });
    const QString avformat = LibraryVersion("libavformat.so.59", "avformat_version", [](void* f) {
        // Major, minor and micro sit in the bits from 16, 8 and 0, so 0x3b1064 reads as 59.16.100.
        const unsigned v = reinterpret_cast<unsigned (*)()>(f)();
        return QStringLiteral("libavformat %1.%2.%3")
            .arg(v >> 16)
            .arg((v >> 8) & 0xff)
            .arg(v & 0xff);
    });
    const QString ffmpeg = LibraryVersion("libavutil.so.57", "av_version_info", [](void* f) {
        return QString::fromUtf8(reinterpret_cast<const char* (*)()>(f)());
    });
    return QStringLiteral("libmpv: %1 (libmpv.so.2%2)\nFFmpeg: %3, %4 (libavformat.so.59%5)\n")
        .arg(mpv, loaded("libmpv.so.2"), ffmpeg, avformat, loaded("libavformat.so.59"));
}

const char* SignalDescription(int signal) {
    // strsignal may give null; the empty string then leaves the Signal line's parentheses empty.
    const char* text = ::strsignal(signal);
    return text ? text : "";
}

// Writes the report file. O_EXCL makes an existing file at the path an error, like any other open
// failure, and every part then goes to the standard error output.
class TReportFile {
public:
    explicit TReportFile(const QString& path) : fPath(QFile::encodeName(path)) {
        fFd = ::open(fPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        fError = fFd < 0 ? errno : 0;
    }
    ~TReportFile() {
        if (fFd >= 0) {
            ::fsync(fFd);
            ::close(fFd);
        }
    }
    // False when the file could not be created or any write to it failed.
    bool Written() const { return fFd >= 0 && !fFailed; }
    // Each part reaches the file at once: a helper stopped part-way leaves
    // what it had. Once the file cannot take it (a full disk, a read-only
    // folder), the whole report goes to the standard error output instead,
    // into the program's log.
    void Write(const QString& text) {
        const QByteArray bytes = text.toUtf8();
        // Everything written is kept, so the first failure can repeat the whole report, current
        // part included, on the standard error output. Bytes that reached the file before the
        // failure appear in both places.
        fAll += bytes;
        if (fFd >= 0 && !fFailed) {
            qsizetype done = 0;
            while (done < bytes.size()) {
                const ssize_t n =
                    ::write(fFd, bytes.constData() + done, size_t(bytes.size() - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    // A write of zero bytes is treated as a full disk.
                    fError = n < 0 ? errno : ENOSPC;
                    break;
                }
                done += n;
            }
            if (done == bytes.size())
                return;
        }
        if (!fFailed) {
            fFailed = true;
            std::fprintf(stderr,
                         "The crash report could not be written to %s (%s); it follows here.\n",
                         fPath.constData(), std::strerror(fError));
            std::fflush(stderr);
            WriteToLog(fAll);
        } else {
            WriteToLog(bytes);
        }
    }

private:
    static void WriteToLog(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(2, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return;
            done += n;
        }
    }

    QByteArray fPath;
    QByteArray fAll;
    int fFd = -1;
    int fError = 0;
    bool fFailed = false;
};

} // namespace

int RunCrashHelper(int argc, char** argv) {
    // How long the dying process waits, in milliseconds; 8000 without the argument. With 8000 the
    // alarm comes after 7 s; any bound under 3000, or an unreadable argument, gives 1 s.
    const int bound = argc > 2 ? std::atoi(argv[2]) : 8000;
    // Ends itself before the dying process stops waiting, so what was written
    // stays and the dying process adds why the rest is missing.
    ::alarm(unsigned(std::max(1, bound / 1000 - 1)));
    // Reads standard input until the dying process closes its end, or stops once more than 4 MiB
    // have arrived.
    QByteArray input;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        input.append(buffer, n);
        if (input.size() > (4 << 20))
            break;
    }
    const TPayload payload = ParsePayload(input);
    const QString path = payload.Value(QStringLiteral("Report"));
    const pid_t pid = payload.Value(QStringLiteral("Process")).toInt();
    const pid_t thread = payload.Value(QStringLiteral("Thread")).toInt();
    // Exit statuses are 2 when the payload names no report path or process, 3 when the file could
    // not be written fully, and 0 otherwise. Any nonzero one makes the dying process write its own
    // report.
    if (path.isEmpty() || pid <= 0)
        return 2;
    const QString folder = QFileInfo(path).absolutePath();
    // Error reports carry the Reason "error". crash picks the mark put on the reporting thread and
    // decides whether the unseen marker is written.
    const bool crash = payload.Value(QStringLiteral("Reason")) == QLatin1String("signal");

    PrepareCrashReportFolder(folder);
    TReportFile report(path);

    QString head = QLatin1String(CrashReportTitle) + QStringLiteral("\nFormat: 1\nTime: ") +
                   QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + u'\n';
    for (const auto& [key, value] : payload.Header) {
        if (key == QLatin1String("Signal")) {
            // The Signal header holds the number and the name, as in "11 SIGSEGV". Its first word
            // gives the system's description, appended in parentheses. The Report line is left
            // out, since that path is the file itself.
            const int signal = value.section(u' ', 0, 0).toInt();
            head += QStringLiteral("Signal: %1 (%2)\n")
                        .arg(value, QString::fromUtf8(SignalDescription(signal)));
        } else if (key != QLatin1String("Report")) {
            head += key + QStringLiteral(": ") + value + u'\n';
        }
    }
    // The program's own facts (name, version, executable, Qt) first.
    head += payload.Sections.value(QStringLiteral("Facts"))
                .split(u'\n', Qt::SkipEmptyParts)
                .filter(QRegularExpression(QStringLiteral("^(Program|Executable|Qt): ")))
                .join(u'\n') +
            u'\n';
    // Parts are written cheapest first. The head and registers reach the file before the slow
    // ptrace read, so an alarm during that read still leaves them.
    report.Write(head);
    if (payload.Sections.contains(QStringLiteral("Registers")))
        report.Write(QStringLiteral("\n[Registers]\n") +
                     payload.Sections.value(QStringLiteral("Registers")));

    QString threads, modules;
    ReadProcess(pid, thread, crash, threads, modules);
    report.Write(QStringLiteral("\n[Threads]\n") + threads);
    report.Write(QStringLiteral("[Modules]\n") + modules);
    // Versions reads the module text, so it must follow ReadProcess.
    report.Write(QStringLiteral("\n[Versions]\n") + Versions(modules));
    report.Write(QStringLiteral("\n[Hardware]\n") + Hardware(payload));
    report.Write(QStringLiteral("\n[System]\n") + System());
    report.Write(QStringLiteral("\n[Processes]\n") + Processes());
    report.Write(QStringLiteral("\n[Log]\n") + payload.Sections.value(QStringLiteral("Log")));
    report.Write(QStringLiteral("\n[End]\n"));
    if (!report.Written())
        return 3;
    // The marker is overwritten with this report's path, so it names only the newest unseen crash.
    if (crash) {
        QFile marker(folder + u'/' + QLatin1String(UnseenMarkerName));
        if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            marker.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            marker.write(QFile::encodeName(path) + '\n');
        }
        std::fprintf(stderr, "Quendrix Sortelle crashed; the report is in %s\n",
                     qUtf8Printable(path));
    }
    // Pruning runs only after a report was written fully, since every failure returns earlier.
    PruneCrashReports(folder);
    return 0;
}

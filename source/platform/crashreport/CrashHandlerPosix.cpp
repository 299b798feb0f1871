#include "asmCrashReport.h"

#include "CrashInternal.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <boost/stacktrace/safe_dump_to.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

namespace asmCrashReport {

namespace {

using detail::Frame;
using detail::SafeText;

constexpr int handledSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
constexpr int resolveTimeoutMs = 5000;
// Room for the handler and for the callback, which may show a box, also with a sanitizer's
// larger frames.
constexpr size_t alternateStackSize = 8 * 1024 * 1024;
constexpr size_t maxLocationLength = 2000;

// What the handler needs, prepared at install time.
struct Config
{
    char folder[PATH_MAX];
    char applicationName[256];
    char firstLine[512];
    long utcOffset; // seconds east of UTC when installed
    CrashCallback callback;
};

// A re-install (from inside the callback) must not overwrite what a running crash still reads.
Config gConfigSlots[4];
unsigned gNextSlot = 0;
std::atomic<const Config*> gConfig { nullptr };

bool gInstalled = false;
struct sigaction gOriginal[NSIG];
std::terminate_handler gOriginalTerminate = nullptr;

// The thread handling a crash, and whether it is inside the handler's own code.
std::atomic<long> gOwner { 0 };
volatile sig_atomic_t gInKit = 0;

detail::Resolver gResolver;
const void* gRaw[detail::maxFrames + 2];
Frame gFrames[detail::maxFrames + 1];
char gLog[512 * 1024];
char gPath[PATH_MAX + 64];
char gFirstPath[PATH_MAX + 64];
char gScratch[PATH_MAX];
char gReason[1024];

// The process that reports a crash: the program file again, with the crashed process's command
// line (read at install time) and environment plus the crash's facts in reportVariable.
constexpr char reportVariable[] = "SCOPELIX_CRASH_REPORT";
constexpr char selfProgram[] = "/proc/self/exe";
constexpr size_t maxEnvironment = 4096;
std::vector<char> gCommandLine;
std::vector<char*> gArguments;
bool gReporterPrepared = false;
posix_spawn_file_actions_t gReporterActions;
posix_spawnattr_t gReporterAttributes;
char gReportEntry[sizeof reportVariable + PATH_MAX + 128];
char* gReportEnvironment[maxEnvironment + 2];

void copyBytes(char* target, size_t capacity, const QByteArray& bytes)
{
    SafeText text(target, capacity);
    text.append(bytes.constData(), size_t(bytes.size()));
}

long currentThread()
{
    return long(syscall(SYS_gettid));
}

bool writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= size_t(n);
    }
    return true;
}

void setDisposition(int sig, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

void unblock(int sig)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void restoreDispositions()
{
    for (int sig : handledSignals)
        sigaction(sig, &gOriginal[sig], nullptr);
    std::set_terminate(gOriginalTerminate);
}

// Ends the process by sig under its default disposition, without coming back here.
[[noreturn]] void endNow(int sig)
{
    setDisposition(sig, SIG_DFL);
    unblock(sig);
    raise(sig);
    _exit(128 + sig);
}

// Ends the process by sig under the disposition found at install time (a sanitizer's handler
// reports it), else by the default.
[[noreturn]] void endBySignal(int sig)
{
    restoreDispositions();
    unblock(sig);
    raise(sig);
    endNow(sig);
}

// Another thread's crash is being handled; it ends the process.
[[noreturn]] void waitForTheEnd()
{
    for (;;)
        pause();
}

// Takes the crash for this thread. False when this thread is already handling one and the new
// fault lies inside the handler's own code: then nothing can be trusted any more.
enum class Claim
{
    First,
    Nested,
    Broken
};

Claim claimCrash()
{
    const long self = currentThread();
    long expected = 0;
    if (gOwner.compare_exchange_strong(expected, self))
        return Claim::First;
    if (expected != self)
        waitForTheEnd();
    return gInKit ? Claim::Broken : Claim::Nested;
}

struct Civil
{
    long long year;
    unsigned month, day, hour, minute, second;
};

Civil civilTime(long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    Civil t;
    t.hour = unsigned(rest / 3600);
    t.minute = unsigned(rest % 3600 / 60);
    t.second = unsigned(rest % 60);
    // Days since 1970-01-01 to a proleptic Gregorian date, in eras of 400 years.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    t.day = unsigned(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    t.month = unsigned(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    t.year = yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0);
    return t;
}

void makeFolders(const char* folder)
{
    SafeText path(gScratch, sizeof gScratch);
    path.append(folder);
    for (size_t i = 1; i < path.size(); ++i) {
        if (gScratch[i] == '/') {
            gScratch[i] = '\0';
            mkdir(gScratch, 0700);
            gScratch[i] = '/';
        }
    }
    mkdir(gScratch, 0700);
}

void crashLogName(SafeText& name, const Config& config, const Civil& t, unsigned counter)
{
    name.clear();
    name.append(config.folder);
    name.appendChar('/');
    name.appendDecimal((unsigned long long)t.year, 4);
    name.appendDecimal(t.month, 2);
    name.appendDecimal(t.day, 2);
    name.appendChar('_');
    name.appendDecimal(t.hour, 2);
    name.appendDecimal(t.minute, 2);
    name.appendDecimal(t.second, 2);
    name.appendChar(' ');
    name.append(config.applicationName);
    name.append(" Crash");
    if (counter > 1) {
        name.appendChar('_');
        name.appendDecimal(counter);
    }
    name.append(".log");
}

bool isRuntimeLibrary(const char* module)
{
    if (module == nullptr)
        return false;
    const char* base = module;
    for (const char* p = module; *p != '\0'; ++p) {
        if (*p == '/')
            base = p + 1;
    }
    return detail::startsWith(base, "libstdc++") || detail::startsWith(base, "libgcc_s")
        || detail::startsWith(base, "libasan") || detail::startsWith(base, "libubsan")
        || detail::startsWith(base, "liblsan") || detail::startsWith(base, "libtsan");
}

// The frames of this thread; the first ones are the handler's own.
BOOST_NOINLINE size_t captureFrames()
{
    const size_t stored = boost::stacktrace::safe_dump_to(0, gRaw, sizeof gRaw);
    return stored > 0 ? stored - 1 : 0;
}

// The frames of a signal, starting with the faulting instruction.
size_t signalFrames(size_t raw, uintptr_t pc)
{
    size_t first = raw;
    for (size_t i = 0; i < raw; ++i) {
        if (uintptr_t(gRaw[i]) == pc) {
            first = i;
            break;
        }
    }
    size_t count = 0;
    if (first == raw) {
        // The unwinder did not pass the signal frame: the faulting instruction first, then
        // whatever it found.
        if (pc != 0) {
            gFrames[count].address = pc;
            gFrames[count++].returnAddress = false;
        }
        first = 0;
    }
    for (size_t i = first; i < raw && count < detail::maxFrames; ++i) {
        gFrames[count].address = uintptr_t(gRaw[i]);
        gFrames[count].returnAddress = i != first || count > 0;
        ++count;
    }
    gResolver.findModules(gFrames, count);
    return count;
}

// The frames of an uncaught exception, starting with the function that threw: the handler's
// own two frames and the C++ runtime's below them are left out.
size_t terminateFrames(size_t raw)
{
    size_t count = 0;
    for (size_t i = 2; i < raw && count < detail::maxFrames; ++i) {
        gFrames[count].address = uintptr_t(gRaw[i]);
        gFrames[count++].returnAddress = true;
    }
    gResolver.findModules(gFrames, count);
    size_t first = 0;
    while (first + 1 < count && isRuntimeLibrary(gFrames[first].module))
        ++first;
    for (size_t i = first; i < count; ++i)
        gFrames[i - first] = gFrames[i];
    return count - first;
}

// Writes the crash log of the frames in gFrames; gPath holds its name (also when false).
bool writeCrashLog(const Config& config, const char* reason, size_t count)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const Civil t = civilTime((long long)now.tv_sec + config.utcOffset);

    gResolver.resolve(gFrames, count, resolveTimeoutMs);

    SafeText log(gLog, sizeof gLog);
    log.append(config.firstLine);
    log.appendChar('\n');
    log.appendDecimal((unsigned long long)t.year, 4);
    log.appendChar('-');
    log.appendDecimal(t.month, 2);
    log.appendChar('-');
    log.appendDecimal(t.day, 2);
    log.appendChar(' ');
    log.appendDecimal(t.hour, 2);
    log.appendChar(':');
    log.appendDecimal(t.minute, 2);
    log.appendChar(':');
    log.appendDecimal(t.second, 2);
    log.append("\n\n");
    log.append(reason);
    log.append("\n\n");
    for (size_t i = 0; i < count; ++i) {
        log.appendChar('[');
        log.appendDecimal(i);
        log.append("] 0x");
        log.appendHex(gFrames[i].address, 16);
        log.appendChar(' ');
        const char* location = gFrames[i].location;
        if (location == nullptr)
            log.append("?? ??:0");
        else
            log.append(location, std::min(detail::textLength(location), maxLocationLength));
        log.appendChar('\n');
    }

    makeFolders(config.folder);
    SafeText firstName(gFirstPath, sizeof gFirstPath);
    crashLogName(firstName, config, t, 1);
    SafeText name(gPath, sizeof gPath);
    int fd = -1;
    for (unsigned counter = 1; counter < 1000; ++counter) {
        crashLogName(name, config, t, counter);
        fd = open(gPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    if (fd < 0) {
        name.clear();
        name.append(gFirstPath);
        return false;
    }
    bool written = !log.truncated() && writeAll(fd, log.data(), log.size());
    written = fsync(fd) == 0 && written;
    written = close(fd) == 0 && written;
    return written;
}

const char* signalReason(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV: Segmentation fault";
    case SIGBUS:
        return "SIGBUS: Bus error";
    case SIGFPE:
        return "SIGFPE: Floating point exception";
    case SIGILL:
        return "SIGILL: Illegal instruction";
    case SIGABRT:
        return "SIGABRT: Aborted";
    }
    return "Unknown signal";
}

bool isFault(int sig)
{
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

uintptr_t faultingInstruction(void* context)
{
    if (context == nullptr)
        return 0;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(uc->uc_mcontext.pc);
#else
    Q_UNUSED(uc);
    return 0;
#endif
}

// "<name>=": the entry of the environment that names the variable.
bool namesVariable(const char* entry, const char* name)
{
    return detail::startsWith(entry, name) && entry[detail::textLength(name)] == '=';
}

// Starts the reporting process and waits until it has ended. The crashed process's heap and
// locks may be broken (a corrupted heap aborts inside the allocator, a fault may come while
// another thread holds the allocator's lock): the callback, which needs both, runs in a fresh
// process, and this one only makes system calls.
void callBack(const Config& config, bool written)
{
    // What a callback does (a report, a box) needs the application. A crash after it has gone,
    // while the process ends (a leak checker aborting at exit), leaves the log alone. A process
    // that was itself to report a crash and did not take it over reports nothing further.
    if (config.callback == nullptr || QCoreApplication::instance() == nullptr || !gReporterPrepared)
        return;
    size_t count = 0;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (namesVariable(*entry, reportVariable))
            return;
        if (count < maxEnvironment)
            gReportEnvironment[count++] = *entry;
    }
    SafeText report(gReportEntry, sizeof gReportEntry);
    report.append(reportVariable);
    report.appendChar('=');
    report.appendDecimal((unsigned long long)getpid());
    report.append(written ? " 1 " : " 0 ");
    report.append(gPath);
    if (report.truncated())
        return;
    gReportEnvironment[count++] = gReportEntry;
    gReportEnvironment[count] = nullptr;

    pid_t child = -1;
    if (posix_spawn(&child, selfProgram, &gReporterActions, &gReporterAttributes, gArguments.data(),
            gReportEnvironment)
        != 0)
        return;
    int status = 0;
    // ECHILD: the child was reaped elsewhere (SIGCHLD ignored); it has ended all the same.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
}

void onSignal(int sig, siginfo_t* info, void* context)
{
    const Claim claim = claimCrash();
    if (claim == Claim::Broken)
        endNow(sig);

    gInKit = 1;
    const size_t raw = captureFrames();
    const size_t count = signalFrames(raw, faultingInstruction(context));
    const Config& config = *gConfig.load();
    const bool written = writeCrashLog(config, signalReason(sig), count);
    if (claim == Claim::First)
        callBack(config, written);
    gInKit = 0;

    if (isFault(sig) && info != nullptr && info->si_code > 0) {
        // Returning runs the faulting instruction again, under the restored disposition: a
        // sanitizer's handler then sees the real fault.
        restoreDispositions();
        if (gOriginal[sig].sa_handler == SIG_IGN)
            setDisposition(sig, SIG_DFL);
        return;
    }
    endBySignal(sig);
}

[[noreturn]] void onTerminate()
{
    const Claim claim = claimCrash();
    if (claim == Claim::Broken)
        endNow(SIGABRT);

    // Not inside a signal handler: the exception can be named with the heap's help.
    SafeText reason(gReason, sizeof gReason);
    reason.append("Uncaught exception ");
    QString what;
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        reason.append(status == 0 && demangled != nullptr ? demangled : type->name());
        std::free(demangled);
        try {
            std::rethrow_exception(std::current_exception());
        } catch (const std::exception& e) {
            what = QString::fromLocal8Bit(e.what());
        } catch (...) {
        }
    } else {
        reason.append("(none)");
    }
    qWarning().noquote() << QString::fromLocal8Bit(gReason) + QStringLiteral(": ") + what;

    gInKit = 1;
    const size_t raw = captureFrames();
    const size_t count = terminateFrames(raw);
    const Config& config = *gConfig.load();
    const bool written = writeCrashLog(config, gReason, count);
    if (claim == Claim::First)
        callBack(config, written);
    gInKit = 0;

    restoreDispositions();
    std::abort();
}

void installAlternateStack()
{
    void* memory = mmap(nullptr, alternateStackSize, PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack = {};
    stack.ss_sp = memory;
    stack.ss_size = alternateStackSize;
    if (sigaltstack(&stack, nullptr) != 0)
        munmap(memory, alternateStackSize);
}

// The reporting process gets this process's command line as it was started (Qt takes its own
// options out of argv), no other open files and a clean signal state.
void prepareReporter()
{
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = cmdline.readAll();
    if (bytes.isEmpty())
        return;
    gCommandLine.assign(bytes.constData(), bytes.constData() + bytes.size());
    if (gCommandLine.back() != '\0')
        gCommandLine.push_back('\0');
    for (size_t i = 0; i < gCommandLine.size(); i += detail::textLength(&gCommandLine[i]) + 1)
        gArguments.push_back(&gCommandLine[i]);
    gArguments.push_back(nullptr);

    posix_spawn_file_actions_init(&gReporterActions);
    posix_spawn_file_actions_addclosefrom_np(&gReporterActions, STDERR_FILENO + 1);
    detail::initCleanSpawnAttributes(&gReporterAttributes);
    gReporterPrepared = true;
}

} // namespace

bool takePendingCrash(PendingCrash* crash)
{
    const QByteArray value = qgetenv(reportVariable);
    if (value.isNull())
        return false;
    // Whatever this process starts is no report of that crash.
    qunsetenv(reportVariable);
    const int firstBlank = value.indexOf(' ');
    const int secondBlank = value.indexOf(' ', firstBlank + 1);
    bool isNumber = false;
    const qint64 processId = value.left(firstBlank).toLongLong(&isNumber);
    const QByteArray written = value.mid(firstBlank + 1, secondBlank - firstBlank - 1);
    if (firstBlank <= 0 || secondBlank < 0 || !isNumber || (written != "0" && written != "1"))
        return false;
    crash->processId = processId;
    crash->written = written == "1";
    crash->logFile = QFile::decodeName(value.mid(secondBlank + 1));
    return true;
}

void setSignalHandler(const QString& folder, CrashCallback callback)
{
    Config& config = gConfigSlots[gNextSlot++ % (sizeof gConfigSlots / sizeof gConfigSlots[0])];
    QString path = QDir::cleanPath(folder);
    if (path.isEmpty())
        path = QStringLiteral(".");
    copyBytes(config.folder, sizeof config.folder, QFile::encodeName(path));
    QString name = QCoreApplication::applicationName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    copyBytes(config.applicationName, sizeof config.applicationName, QFile::encodeName(name));
    copyBytes(config.firstLine, sizeof config.firstLine,
        (QCoreApplication::applicationName() + QStringLiteral(" v")
            + QCoreApplication::applicationVersion())
            .toLocal8Bit());
    config.utcOffset = QDateTime::currentDateTime().offsetFromUtc();
    config.callback = callback;
    gConfig.store(&config);

    if (gInstalled)
        return;
    gInstalled = true;
    gResolver.prepare();
    prepareReporter();
    // The unwinder's first use may allocate: not inside a crashed process.
    captureFrames();
    installAlternateStack();

    struct sigaction action = {};
    action.sa_sigaction = &onSignal;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER: a fault in the callback (or its box) must reach the handler again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (int sig : handledSignals)
        sigaction(sig, &action, &gOriginal[sig]);
    gOriginalTerminate = std::set_terminate(&onTerminate);
}

} // namespace asmCrashReport

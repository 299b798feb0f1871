// The crash handler in child processes: each run of the helper crashes one way; the test reads
// the crash log (name, layout, reason, frames resolved to the helper's own source lines), the
// callback's marker (written by the helper started again to report the crash) and how the child
// ended. A bounded wait stands for "the child ends": a handler that hangs fails it.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>
#include <memory>

namespace {

struct ChildResult
{
    bool crashed = false;
    int code = 0; // the signal when crashed, else the exit status
    QByteArray err;
    QDateTime started;
    QDateTime ended;
};

// Sanitizer settings of the suite, with the sanitizer's own fault handlers off unless asked:
// the child is then ended by the signal itself.
QProcessEnvironment childEnvironment(bool sanitizerHandlers)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString asan = env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":abort_on_error=1");
    if (!sanitizerHandlers)
        asan += QStringLiteral(":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0");
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    return env;
}

ChildResult runHelper(const QString& mode, const QString& folder, const QString& marker,
    const QProcessEnvironment& env)
{
    ChildResult result;
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    result.started = QDateTime::currentDateTime();
    child.start(QStringLiteral(SCOPELIX_CRASH_HELPER), { mode, folder, marker });
    EXPECT_TRUE(child.waitForFinished(120000)) << "the helper did not end";
    result.ended = QDateTime::currentDateTime();
    result.crashed = child.exitStatus() == QProcess::CrashExit;
    result.code = child.exitCode();
    result.err = child.readAllStandardError();
    return result;
}

// One run of the helper in a scratch folder of its own: the crash folder, the marker file and
// how the child ended.
struct CrashRun
{
    QTemporaryDir scratch;
    QString folder;
    QString marker;
    ChildResult result;
};

std::unique_ptr<CrashRun> crash(const QString& mode,
    const QString& folderName = QStringLiteral("crash"), bool sanitizerHandlers = false)
{
    auto run = std::make_unique<CrashRun>();
    run->folder = run->scratch.filePath(folderName);
    run->marker = run->scratch.filePath(QStringLiteral("marker"));
    run->result = runHelper(mode, run->folder, run->marker, childEnvironment(sanitizerHandlers));
    return run;
}

// The line of the helper's source marked "// fault: <mode>".
int faultLine(const QString& mode)
{
    QFile source(QStringLiteral(SCOPELIX_CRASH_HELPER_SOURCE));
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    QTextStream in(&source);
    const QString tag = QStringLiteral("// fault: ") + mode;
    for (int line = 1; !in.atEnd(); ++line) {
        if (in.readLine().trimmed().endsWith(tag))
            return line;
    }
    return -1;
}

struct CrashLog
{
    QString path;
    QStringList lines;
    QStringList locations; // per frame, in order
};

QList<CrashLog> crashLogs(const QString& folder)
{
    QList<CrashLog> logs;
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        CrashLog log;
        log.path = QDir(folder).filePath(name);
        QFile file(log.path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));
        log.lines = text.left(text.size() - 1).split(QLatin1Char('\n'));
        logs << log;
    }
    return logs;
}

// Checks name and layout of a crash log and fills its frame locations.
void checkLayout(CrashLog& log, const QString& reason, const ChildResult& run)
{
    const QRegularExpression namePattern(
        QStringLiteral(R"(^(\d{8}_\d{6}) CrashHelper Crash(_\d+)?\.log$)"));
    const QRegularExpressionMatch name = namePattern.match(QFileInfo(log.path).fileName());
    ASSERT_TRUE(name.hasMatch()) << log.path.toStdString();
    ASSERT_GE(log.lines.size(), 6);
    EXPECT_EQ(log.lines[0], QStringLiteral("CrashHelper v1.2.3"));
    const QDateTime when =
        QDateTime::fromString(log.lines[1], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(when.isValid()) << log.lines[1].toStdString();
    EXPECT_EQ(when.toString(QStringLiteral("yyyyMMdd_HHmmss")), name.captured(1));
    // Local time, to the second, within the child's run.
    EXPECT_LE(run.started.addSecs(-1), when);
    EXPECT_LE(when, run.ended);
    EXPECT_EQ(log.lines[2], QString());
    EXPECT_EQ(log.lines[3], reason);
    EXPECT_EQ(log.lines[4], QString());
    const QRegularExpression framePattern(QStringLiteral(R"(^\[(\d+)\] 0x([0-9a-f]{16}) (.+)$)"));
    for (int i = 5; i < log.lines.size(); ++i) {
        const QRegularExpressionMatch frame = framePattern.match(log.lines[i]);
        ASSERT_TRUE(frame.hasMatch()) << log.lines[i].toStdString();
        EXPECT_EQ(frame.captured(1).toInt(), i - 5);
        log.locations << frame.captured(3);
    }
}

QString locationPattern(const QString& function, int line)
{
    return QStringLiteral("^") + QRegularExpression::escape(function)
        + QStringLiteral(" at .*/CrashHelper\\.cpp:") + QString::number(line)
        + QStringLiteral("( \\(discriminator \\d+\\))?$");
}

bool anyLocation(const QStringList& locations, const QString& pattern)
{
    const QRegularExpression expression(pattern);
    for (const QString& location : locations) {
        if (expression.match(location).hasMatch())
            return true;
    }
    return false;
}

QStringList markerLines(const QString& marker)
{
    QFile file(marker);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(CrashHandler, CrashesWriteTheLogAndCallBackOnce)
{
    struct Case
    {
        const char* mode;
        const char* reason;
        int signal;
        // The helper's function in the first frame (at the line marked for the mode, where the
        // helper marks one), or, when firstFrame is false, somewhere below it.
        const char* function;
        bool firstFrame;
        // The helper's mark of the first frame's line, when it is not the mode's own.
        const char* faultMark = nullptr;
    };
    const Case cases[] = {
        { "invalid-access", "SIGSEGV: Segmentation fault", SIGSEGV, "crashByInvalidAccess()",
            true },
        { "null-pointer", "SIGSEGV: Segmentation fault", SIGSEGV, "crashByNullPointer()", true },
        // glibc's heap check (or the sanitizer's) aborts inside free().
        { "double-free", "SIGABRT: Aborted", SIGABRT, "crashByDoubleFree()", false },
        // A heap on which every allocation faults: the callback, which allocates, cannot run in
        // the crashed process without crashing it again (a second log) ...
        { "broken-heap", "SIGSEGV: Segmentation fault", SIGSEGV, "allocate(unsigned long)", true },
        // ... or, when the fault came while the allocator's lock was held, waiting for ever.
        { "locked-heap", "SIGSEGV: Segmentation fault", SIGSEGV, "allocate(unsigned long)", true,
            "broken-heap" },
        { "raise-segv", "SIGSEGV: Segmentation fault", SIGSEGV, "crashByRaise()", false },
        { "divide-by-zero", "SIGFPE: Floating point exception", SIGFPE, "crashByDivision(int)",
            true },
        { "illegal-instruction", "SIGILL: Illegal instruction", SIGILL, "crashByTrap()", true },
        { "bus-error", "SIGBUS: Bus error", SIGBUS, "crashByBusError()", true },
        { "abort", "SIGABRT: Aborted", SIGABRT, "crashByAbort()", false },
        { "exception", "Uncaught exception std::runtime_error", SIGABRT, "throwUncaught()", true },
        { "worker-thread", "SIGSEGV: Segmentation fault", SIGSEGV, "crashOnWorker()", true },
        // Under AddressSanitizer the last push may land inside the sanitizer's own code called
        // from the recursion, so the recursing function need not be the very first frame.
        { "stack-overflow", "SIGSEGV: Segmentation fault", SIGSEGV, "overflowStack(int)", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The handler makes the folder and its parents.
        const auto crashed = crash(QLatin1String(c.mode), QStringLiteral("VIRDAK/Crash Reports"));
        const QString& folder = crashed->folder;
        const QString& marker = crashed->marker;
        const ChildResult& run = crashed->result;

        EXPECT_TRUE(run.crashed) << run.err.constData();
        EXPECT_EQ(run.code, c.signal) << run.err.constData();
        QList<CrashLog> logs = crashLogs(folder);
        ASSERT_EQ(logs.size(), 1) << run.err.constData();
        CrashLog& log = logs[0];
        checkLayout(log, QLatin1String(c.reason), run);
        ASSERT_FALSE(log.locations.isEmpty());
        const int line = faultLine(QLatin1String(c.faultMark ? c.faultMark : c.mode));
        const QString pattern = c.firstFrame && line > 0
            ? locationPattern(QLatin1String(c.function), line)
            : QStringLiteral("^") + QRegularExpression::escape(QLatin1String(c.function))
                + QStringLiteral(" at .*/CrashHelper\\.cpp:\\d+");
        if (c.firstFrame) {
            EXPECT_TRUE(QRegularExpression(pattern).match(log.locations[0]).hasMatch())
                << log.locations[0].toStdString() << " / " << pattern.toStdString();
        } else {
            EXPECT_TRUE(anyLocation(log.locations, pattern))
                << log.lines.join(QLatin1Char('\n')).toStdString();
        }
        // main() of the helper lies below every crash of the main thread.
        if (QLatin1String(c.mode) != QLatin1String("worker-thread")
            && QLatin1String(c.mode) != QLatin1String("stack-overflow")) {
            EXPECT_TRUE(
                anyLocation(log.locations, QStringLiteral("^main at .*/CrashHelper\\.cpp:")));
        }
        EXPECT_EQ(markerLines(marker), QStringList { QStringLiteral("callback 1 ") + log.path });
    }
}

TEST(CrashHandler, UncaughtExceptionSaysWhatBeforeTheLog)
{
    const auto crashed = crash(QStringLiteral("exception"));
    const ChildResult& run = crashed->result;
    const QString& folder = crashed->folder;
    EXPECT_TRUE(run.err.contains("Uncaught exception std::runtime_error: helper failure"))
        << run.err.constData();
    // what() stays out of the log itself: the report's fingerprint must not depend on it.
    const QList<CrashLog> logs = crashLogs(folder);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_FALSE(logs[0].lines.join(QLatin1Char('\n')).contains(QLatin1String("helper failure")));
}

TEST(CrashHandler, SecondFaultInTheCallbackWritesItsLogWithoutCallback)
{
    const auto crashed = crash(QStringLiteral("second-fault"));
    const QString& folder = crashed->folder;
    const QString& marker = crashed->marker;
    const ChildResult& run = crashed->result;
    EXPECT_TRUE(run.crashed);
    EXPECT_EQ(run.code, SIGSEGV);
    QList<CrashLog> logs = crashLogs(folder);
    ASSERT_EQ(logs.size(), 2) << run.err.constData();
    const QStringList markers = markerLines(marker);
    ASSERT_EQ(markers.size(), 1);
    for (CrashLog& log : logs) {
        checkLayout(log, QStringLiteral("SIGSEGV: Segmentation fault"), run);
        ASSERT_FALSE(log.locations.isEmpty());
        EXPECT_TRUE(QRegularExpression(locationPattern(QStringLiteral("crashByInvalidAccess()"),
                                           faultLine(QStringLiteral("invalid-access"))))
                        .match(log.locations[0])
                        .hasMatch())
            << log.locations[0].toStdString();
    }
    // The second log is the one whose frames run through the callback.
    const int second = anyLocation(logs[0].locations, QStringLiteral("onCrash")) ? 0 : 1;
    EXPECT_TRUE(anyLocation(logs[second].locations, QStringLiteral("onCrash")));
    EXPECT_FALSE(anyLocation(logs[1 - second].locations, QStringLiteral("onCrash")));
    EXPECT_EQ(markers[0], QStringLiteral("callback 1 ") + logs[1 - second].path);
}

TEST(CrashHandler, AbortAfterTheApplicationWritesTheLogWithoutCallback)
{
    // A leak checker aborts once main has returned: Qt is half torn down, so the program's
    // callback (a report, a box) must not run; the process still ends by the signal.
    const auto crashed = crash(QStringLiteral("abort-after-application"));
    const ChildResult& run = crashed->result;
    EXPECT_TRUE(run.crashed) << run.err.constData();
    EXPECT_EQ(run.code, SIGABRT) << run.err.constData();
    QList<CrashLog> logs = crashLogs(crashed->folder);
    ASSERT_EQ(logs.size(), 1) << run.err.constData();
    checkLayout(logs[0], QStringLiteral("SIGABRT: Aborted"), run);
    EXPECT_TRUE(markerLines(crashed->marker).isEmpty());
}

TEST(CrashHandler, FolderThatCannotBeMadeGivesWrittenFalse)
{
    QTemporaryDir scratch;
    QFile blocker(scratch.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = blocker.fileName() + QStringLiteral("/crash");
    const QString marker = scratch.filePath(QStringLiteral("marker"));
    const ChildResult run =
        runHelper(QStringLiteral("invalid-access"), folder, marker, childEnvironment(false));
    EXPECT_TRUE(run.crashed);
    EXPECT_EQ(run.code, SIGSEGV);
    const QStringList markers = markerLines(marker);
    ASSERT_EQ(markers.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^callback 0 ") + QRegularExpression::escape(folder)
            + QStringLiteral(R"(/\d{8}_\d{6} CrashHelper Crash\.log$)"))
            .match(markers[0])
            .hasMatch())
        << markers[0].toStdString();
}

TEST(CrashHandler, WithoutResolverEveryFrameIsUnknown)
{
    // No addr2line on the path, and one that never answers: both end in "?? ??:0" frames, the
    // second after the resolver's time limit.
    QTemporaryDir scratch;
    const QString empty = scratch.filePath(QStringLiteral("empty"));
    const QString hanging = scratch.filePath(QStringLiteral("hanging"));
    ASSERT_TRUE(QDir().mkpath(empty));
    ASSERT_TRUE(QDir().mkpath(hanging));
    QFile script(hanging + QStringLiteral("/addr2line"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 60\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    for (const QString& path : { empty, hanging }) {
        SCOPED_TRACE(path.toStdString());
        const QString folder =
            scratch.filePath(QStringLiteral("crash-") + QFileInfo(path).fileName());
        const QString marker = folder + QStringLiteral(".marker");
        QProcessEnvironment env = childEnvironment(false);
        env.insert(QStringLiteral("PATH"), path);
        const ChildResult run = runHelper(QStringLiteral("invalid-access"), folder, marker, env);
        EXPECT_EQ(run.code, SIGSEGV);
        QList<CrashLog> logs = crashLogs(folder);
        ASSERT_EQ(logs.size(), 1);
        checkLayout(logs[0], QStringLiteral("SIGSEGV: Segmentation fault"), run);
        ASSERT_FALSE(logs[0].locations.isEmpty());
        for (const QString& location : logs[0].locations)
            EXPECT_EQ(location, QStringLiteral("?? ??:0"));
        EXPECT_EQ(
            markerLines(marker), QStringList { QStringLiteral("callback 1 ") + logs[0].path });
    }
}

#if defined(__SANITIZE_ADDRESS__)
TEST(CrashHandler, SanitizerReportsTheFaultAfterTheLog)
{
    const auto crashed = crash(QStringLiteral("invalid-access"), QStringLiteral("crash"), true);
    const QString& folder = crashed->folder;
    const QString& marker = crashed->marker;
    const ChildResult& run = crashed->result;
    // abort_on_error: the sanitizer aborts after its report.
    EXPECT_TRUE(run.crashed);
    EXPECT_EQ(run.code, SIGABRT);
    EXPECT_TRUE(run.err.contains("AddressSanitizer: SEGV")) << run.err.constData();
    EXPECT_TRUE(run.err.contains("crashByInvalidAccess")) << run.err.constData();
    const QList<CrashLog> logs = crashLogs(folder);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(markerLines(marker), QStringList { QStringLiteral("callback 1 ") + logs[0].path });
}
#endif

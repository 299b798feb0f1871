/*
 * Formats log entries and writes them to a size-rotated file, to stderr, or both, and keeps the
 * most recent entries in a ring for readers. Global atomic switches and per-sink level masks
 * decide where an entry goes; one instance is reachable through gInstance. log() builds the
 * entry's text before taking the mutex, and under it checks levels, records the entry and writes
 * the file, falling back to stderr when the file fails. setLogFileName only records the path, and
 * the file is opened on the next write.
 */
#include "SimpleQtLogger.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMutex>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace simpleqtlogger {

EnableLogLevels ENABLE_LOG_LEVELS;

// The file sink is on by default and the other switches off; they are read at each call, so they
// can change at any time.
std::atomic<bool> ENABLE_LOG_SINK_FILE { true };
std::atomic<bool> ENABLE_LOG_SINK_CONSOLE { false };
std::atomic<bool> ENABLE_LOG_SINK_QDEBUG { false };
std::atomic<bool> ENABLE_LOG_SINK_SIGNAL { false };
std::atomic<bool> ENABLE_FUNCTION_STACK_TRACE { false };
std::atomic<bool> ENABLE_CONSOLE_COLOR { false };

bool EnableLogLevels::enabled(LogLevel level) const
{
    switch (level) {
    case LogLevel_FATAL:
        return logLevel_FATAL;
    case LogLevel_ERROR:
        return logLevel_ERROR;
    case LogLevel_WARNING:
        return logLevel_WARNING;
    case LogLevel_INFO:
        return logLevel_INFO;
    case LogLevel_DEBUG:
        return logLevel_DEBUG;
    }
    // A value outside the enum counts as disabled.
    return false;
}

namespace {

// Set by createInstance and cleared by the destructor only while it still points to that object.
std::atomic<SimpleQtLogger*> gInstance { nullptr };

const char* levelName(LogLevel level)
{
    switch (level) {
    case LogLevel_FATAL:
        return "FATAL";
    case LogLevel_ERROR:
        return "ERROR";
    case LogLevel_WARNING:
        return "WARN ";
    case LogLevel_INFO:
        return "INFO ";
    case LogLevel_DEBUG:
        return "DEBUG";
    }
    return "?????";
}

// Keeps what follows the last '/' or '\\': "src/ui/main.cpp" gives "main.cpp"; null gives empty
// text.
QString baseName(const char* fileName)
{
    if (fileName == nullptr)
        return QString();
    const char* base = fileName;
    for (const char* p = fileName; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    return QString::fromUtf8(base);
}

// "yyyy-MM-dd HH:mm:ss.zzz" without parsing a format text for every entry.
QString timeStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    char text[24];
    int n = 0;
    // Writes digits from the right, padding with zeros: month 3 at width 2 gives "03"; 23 of the
    // 24 bytes are used.
    const auto digits = [&](int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            text[n + i] = char('0' + value % 10);
            value /= 10;
        }
        n += width;
    };
    digits(date.year(), 4);
    text[n++] = '-';
    digits(date.month(), 2);
    text[n++] = '-';
    digits(date.day(), 2);
    text[n++] = ' ';
    digits(time.hour(), 2);
    text[n++] = ':';
    digits(time.minute(), 2);
    text[n++] = ':';
    digits(time.second(), 2);
    text[n++] = '.';
    digits(time.msec(), 3);
    return QString::fromLatin1(text, n);
}

// Loops over partial writes and retries after EINTR; any other error returns false with errno left
// for the caller's message.
bool writeAll(int fd, const char* data, qint64 length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(length));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}

// What readers of a log take for the end of a line: LF, CR, and what text tools split lines at
// besides (vertical tab, form feed, the file, group and record separators, NEL, the line and
// paragraph separators).
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0a:
    case 0x0b:
    case 0x0c:
    case 0x0d:
    case 0x1c:
    case 0x1d:
    case 0x1e:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// An entry's text with every line break as LF (CR LF as one) and every line after the first
// beginning with a blank: lines at the left margin are only those that start an entry, so no
// text a message carries (a path, a name from a file) can pass for an entry of its own. A line
// that is indented already (the arguments of "Args:") stays as it is.
QString indentedLines(const QString& text)
{
    // Text without any break is returned as it is, with no copy made.
    if (std::none_of(text.cbegin(), text.cend(), isLineBreak))
        return text;
    QString lines;
    lines.reserve(text.size() + 16);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isLineBreak(c)) {
            lines += c;
            continue;
        }
        // CR LF becomes a single LF rather than two breaks.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        lines += QLatin1Char('\n');
        // A line already starting with a blank or tab is not indented again: "a\nb" becomes "a\n
        // b" while "a\r\n  b" becomes "a\n  b".
        const bool indented = i + 1 < text.size()
            && (text.at(i + 1) == QLatin1Char(' ') || text.at(i + 1) == QLatin1Char('\t'));
        if (!indented)
            lines += QLatin1String("  ");
    }
    return lines;
}

// Straight to stderr: Qt's message functions would lead back into the sink.
void writeStderr(const QByteArray& text)
{
    writeAll(STDERR_FILENO, text.constData(), text.size());
}

} // namespace

// Every field is guarded by mutex; fileFailed sticks until setLogFileName, so a failed file is not
// retried on each entry.
struct SimpleQtLogger::Private
{
    mutable QMutex mutex;

    QByteArray path;
    // maxSize 0 means the file never rolls over; maxFiles 1 means no backups are kept.
    unsigned int maxSize = 0;
    unsigned int maxFiles = 1;
    int fd = -1;
    qint64 size = 0;
    bool fileFailed = false;
    bool failureSaid = false;

    EnableLogLevels fileLevels;
    EnableLogLevels consoleLevels;

    std::array<QString, lastLogsKept> lastLogs;
    int lastLogsNext = 0;
    int lastLogsCount = 0;

    // Says only the first file fault after each setLogFileName, so a failing disk does not flood
    // stderr.
    void sayOnce(const char* what, const QByteArray& name, int error)
    {
        if (failureSaid)
            return;
        failureSaid = true;
        QByteArray text("Log sink: ");
        text += what;
        text += " \"" + name + "\": ";
        text += std::strerror(error);
        text += "; log entries go to stderr.\n";
        writeStderr(text);
    }

    void closeFile()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    bool openFile(bool truncate)
    {
        // O_APPEND sends every write to the end; a file created here gets mode 0600.
        const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0);
        fd = ::open(path.constData(), flags, 0600);
        if (fd < 0) {
            fileFailed = true;
            sayOnce("cannot open", path, errno);
            return false;
        }
        struct stat info;
        // The existing file's size is counted so rollover includes content from before this
        // process.
        size = ::fstat(fd, &info) == 0 ? info.st_size : 0;
        return true;
    }

    QByteArray backupName(unsigned int number) const
    {
        return path + '.' + QByteArray::number(number);
    }

    // The current file becomes ".1", every backup moves up one, the oldest beyond maxFiles goes.
    void rollOver()
    {
        closeFile();
        // With maxFiles 3: ".2" is removed, ".1" becomes ".2", the file becomes ".1", and a fresh
        // one is opened truncated; with maxFiles 1 the file is only truncated.
        if (maxFiles > 1) {
            ::unlink(backupName(maxFiles - 1).constData());
            for (unsigned int k = maxFiles - 1; k > 1; --k)
                ::rename(backupName(k - 1).constData(), backupName(k).constData());
            // ENOENT means there was no current file, so opening truncated loses nothing.
            if (::rename(path.constData(), backupName(1).constData()) != 0 && errno != ENOENT) {
                // Keep appending rather than truncate entries that were not moved away.
                sayOnce("cannot roll over", path, errno);
                openFile(false);
                return;
            }
        }
        openFile(true);
    }

    // False when the entry could not go to the file.
    bool writeFile(const QByteArray& entry)
    {
        // An empty path means no file sink; this counts as success so log does not fall back to
        // stderr.
        if (path.isEmpty())
            return true;
        if (fileFailed)
            return false;
        if (fd < 0 && !openFile(false))
            return false;
        // size > 0 keeps an entry larger than maxSize from rolling over an empty file again and
        // again; it is written anyway.
        if (maxSize > 0 && size > 0 && size + entry.size() > qint64(maxSize)) {
            rollOver();
            // The reopen after rollover failed and has already set fileFailed.
            if (fd < 0)
                return false;
        }
        if (!writeAll(fd, entry.constData(), entry.size())) {
            fileFailed = true;
            sayOnce("cannot write", path, errno);
            closeFile();
            return false;
        }
        size += entry.size();
        return true;
    }

    void remember(const QString& entry)
    {
        // Overwrites the oldest slot once the ring is full; lastLogsCount stops at lastLogsKept.
        lastLogs[lastLogsNext] = entry;
        lastLogsNext = (lastLogsNext + 1) % lastLogsKept;
        lastLogsCount = std::min(lastLogsCount + 1, int(lastLogsKept));
    }

    QStringList lastLogsList() const
    {
        QStringList list;
        list.reserve(lastLogsCount);
        // Index of the oldest entry: with 4 kept, next 2 and count 2 it is 0; once full, it is
        // next itself.
        const int first = (lastLogsNext - lastLogsCount + lastLogsKept) % lastLogsKept;
        for (int i = 0; i < lastLogsCount; ++i)
            list << lastLogs[(first + i) % lastLogsKept];
        return list;
    }
};

SimpleQtLogger::SimpleQtLogger(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
}

SimpleQtLogger* SimpleQtLogger::createInstance(QObject* parent)
{
    // Returns the existing instance, ignoring parent, when one is already set.
    SimpleQtLogger* existing = gInstance.load();
    if (existing != nullptr)
        return existing;
    auto* logger = new SimpleQtLogger(parent);
    gInstance.store(logger);
    return logger;
}

SimpleQtLogger* SimpleQtLogger::getInstance()
{
    return gInstance.load();
}

SimpleQtLogger::~SimpleQtLogger()
{
    SimpleQtLogger* self = this;
    gInstance.compare_exchange_strong(self, nullptr);
    QMutexLocker lock(&d->mutex);
    d->closeFile();
}

// Closes the old file and clears the failure state; the new file opens on the next write.
void SimpleQtLogger::setLogFileName(
    const QString& path, unsigned int maxSize, unsigned int maxFiles)
{
    QMutexLocker lock(&d->mutex);
    d->closeFile();
    d->path = QFile::encodeName(path);
    d->maxSize = maxSize;
    // maxFiles 0 is taken as 1.
    d->maxFiles = std::max(maxFiles, 1u);
    d->fileFailed = false;
    d->failureSaid = false;
    d->size = 0;
}

void SimpleQtLogger::setLogLevels_file(const EnableLogLevels& levels)
{
    QMutexLocker lock(&d->mutex);
    d->fileLevels = levels;
}

void SimpleQtLogger::setLogLevels_console(const EnableLogLevels& levels)
{
    QMutexLocker lock(&d->mutex);
    d->consoleLevels = levels;
}

void SimpleQtLogger::log(const QString& text, LogLevel level, const QString& functionName,
    const char* fileName, unsigned int lineNumber)
{
    // Source location is appended before indenting, so it ends the entry's last line; a trailing
    // break in the text still indents that suffix.
    const QString entry = timeStamp() + QStringLiteral(" [") + QLatin1String(levelName(level))
        + QStringLiteral("] ")
        + indentedLines(text + QStringLiteral(" (") + functionName + QLatin1Char(' ')
            + baseName(fileName) + QLatin1Char(':') + QString::number(lineNumber)
            + QLatin1Char(')'));
    const QByteArray bytes = entry.toUtf8() + '\n';

    QMutexLocker lock(&d->mutex);
    // Stderr gets the entry when the switch and the console level allow it, or when the file write
    // fails.
    bool toStderr = ENABLE_LOG_SINK_QDEBUG.load() && d->consoleLevels.enabled(level);
    if (d->fileLevels.enabled(level)) {
        // The ring records an entry whenever the file level allows it, even with the file sink
        // switched off.
        d->remember(entry);
        if (ENABLE_LOG_SINK_FILE.load() && !d->writeFile(bytes))
            toStderr = true;
    }
    if (toStderr)
        writeStderr(bytes);
}

QStringList SimpleQtLogger::getLastLogs() const
{
    QMutexLocker lock(&d->mutex);
    return d->lastLogsList();
}

bool SimpleQtLogger::getLastLogs(QStringList* entries, int timeoutMs) const
{
    entries->clear();
    // Waits at most timeoutMs for the mutex; on timeout entries stays empty and false is returned.
    if (!d->mutex.tryLock(timeoutMs))
        return false;
    *entries = d->lastLogsList();
    d->mutex.unlock();
    return true;
}

} // namespace simpleqtlogger

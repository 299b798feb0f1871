#pragma once

// The log sink the program's message handler writes to: what the system expects of it.
//
// - One instance per process, made by createInstance(parent) and owned by that parent;
//   getInstance() is null before it exists and again once the parent has deleted it. Do not
//   delete it while other threads still log.
// - log(text, level, function, file, line) writes one entry: local time with milliseconds, the
//   level, the text, the function and the source file's base name and line, ended by "\n".
//   Only an entry's first line starts at the left margin: every line break in it (CR, CR LF and
//   the other separators text tools split lines at, too) is written as "\n", and each line after
//   it that does not begin with a blank or a tab gets two blanks in front, so that no text a
//   message carries can pass for an entry of its own.
//   Whether it goes anywhere is decided by the level switches of each output and by the sink
//   switches below. Safe to call from any thread.
// - The file output: setLogFileName(path, maxSize, maxFiles). The file stays open; its size is
//   counted in memory. When an entry would take a non-empty file above maxSize, the file rolls
//   over first: path becomes path + ".1", ".1" becomes ".2", ..., and at most maxFiles files are
//   kept (the oldest is deleted). An entry is never split across files: one longer than maxSize
//   goes whole into a fresh file of its own. Each entry is one write (no sync).
// - A file that cannot be opened or written is said once on stderr; its entries then go to
//   stderr. The sink never reports through Qt's message log, which leads back into it.
// - The "Qt debug" output (ENABLE_LOG_SINK_QDEBUG) writes each entry straight to stderr, at the
//   levels set for the console output.
// - getLastLogs(): the last entries (at most lastLogsKept) that passed the file output's level
//   switches, oldest first, whether or not the file could be written.
// - The console and signal outputs and function tracing are not built: their switches exist and
//   do nothing.

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace simpleqtlogger {

enum LogLevel
{
    LogLevel_FATAL = 0,
    LogLevel_ERROR = 1,
    LogLevel_WARNING = 2,
    LogLevel_INFO = 4,
    LogLevel_DEBUG = 5,
};

// Which levels an output writes; all five on unless changed.
struct EnableLogLevels
{
    bool logLevel_FATAL = true;
    bool logLevel_ERROR = true;
    bool logLevel_WARNING = true;
    bool logLevel_INFO = true;
    bool logLevel_DEBUG = true;

    bool enabled(LogLevel level) const;
};

// The library's level switches, which the program hands to the outputs and reads itself.
extern EnableLogLevels ENABLE_LOG_LEVELS;

// Sink and output switches, set once at start-up.
extern std::atomic<bool> ENABLE_LOG_SINK_FILE;
extern std::atomic<bool> ENABLE_LOG_SINK_CONSOLE;
extern std::atomic<bool> ENABLE_LOG_SINK_QDEBUG;
extern std::atomic<bool> ENABLE_LOG_SINK_SIGNAL;
extern std::atomic<bool> ENABLE_FUNCTION_STACK_TRACE;
extern std::atomic<bool> ENABLE_CONSOLE_COLOR;

class SimpleQtLogger : public QObject
{
    Q_OBJECT

public:
    static constexpr int lastLogsKept = 100;

    // The instance, made once; a second call returns the existing one.
    static SimpleQtLogger* createInstance(QObject* parent);
    static SimpleQtLogger* getInstance();
    ~SimpleQtLogger() override;

    // maxSize 0: no limit; maxFiles 0 counts as 1. The file is opened with the first entry.
    void setLogFileName(const QString& path, unsigned int maxSize, unsigned int maxFiles);
    void setLogLevels_file(const EnableLogLevels& levels);
    void setLogLevels_console(const EnableLogLevels& levels);

    void log(const QString& text, LogLevel level, const QString& functionName, const char* fileName,
        unsigned int lineNumber);

    QStringList getLastLogs() const;
    // The same, waiting at most timeoutMs for the sink's lock (a crashed thread may hold it);
    // false and an empty list when it stays taken.
    bool getLastLogs(QStringList* entries, int timeoutMs) const;

private:
    explicit SimpleQtLogger(QObject* parent);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace simpleqtlogger

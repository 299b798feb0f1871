// The log sink: file roll-over by bytes written, entries whole across threads, switches and
// levels, stderr output without Qt's message log, the last entries and the instance's life.

#include "SimpleQtLogger.h"

#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace simpleqtlogger;

namespace {

// The entry layout: "<yyyy-MM-dd HH:mm:ss.zzz> [<level>] <text> (<function> <file>:<line>)".
const QRegularExpression entryPattern(
    QStringLiteral(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(FATAL|ERROR|WARN |INFO |DEBUG)\] (.*) \((.*) ([^ ]*):(\d+)\)$)"),
    QRegularExpression::DotMatchesEverythingOption);

const char* const sourceFile = "/src/dir/x.cpp";

// Bytes of one entry with text of length textLength, logged with function "f" from sourceFile,
// line 1: the layout above, piece by piece.
int entryBytes(int textLength)
{
    // The fixed parts of the layout add up to 45 bytes: 23 for the time stamp, " [" and the
    // five-character level and "] " (9), " (" (2), "f" and a blank (2), "x.cpp" (5, since only the
    // file's last path part is shown, as EntryLayoutPerLevel checks), ":1)" (3) and the line feed
    // (1).
    return 23 + 2 + 5 + 2 + textLength + 2 + 1 + 1 + 5 + 1 + 1 + 1 + 1;
}

// Text that makes an entry of exactly `bytes` bytes, numbered n.
QString entryText(int n, int bytes)
{
    // The number is padded to six digits, so the prefix is always 8 characters ("#000042 ") while
    // n stays below a million; entryNumbers reads it back from characters 1 to 6 of the text.
    QString text = QStringLiteral("#%1 ").arg(n, 6, 10, QLatin1Char('0'));
    // For bytes = 1000 the padding is 1000 - 45 - 8 = 947 characters, giving a 955-character text
    // and a 1000-byte entry. The entry has exactly `bytes` bytes only when bytes is at least 53.
    text += QString(bytes - entryBytes(0) - text.size(), QLatin1Char('x'));
    return text;
}

// Runs `body` with stderr going to a file; returns what it wrote there.
template <class Body> QByteArray captureStderr(const QString& folder, Body body)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/stderr.txt"));
    // The original stderr is duplicated before fd 2 is replaced, so it can be put back once the
    // body has run.
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    // Anything the body writes to fd 2 lands in the file, whether it comes from the sink or from
    // anywhere else in the process.
    body();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    // The file is read only after fd 2 is restored and the descriptor is closed, so the body's
    // writes are complete and later output goes to the real stderr again.
    QFile read(QFile::decodeName(path));
    EXPECT_TRUE(read.open(QIODevice::ReadOnly));
    return read.readAll();
}

class LogSink : public ::testing::Test
{
protected:
    // The switches are globals shared by every test in the process, so each test starts from the
    // same settings: file output on, Qt debug output off and every level enabled.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ENABLE_LOG_LEVELS = EnableLogLevels();
        ENABLE_LOG_SINK_FILE = true;
        ENABLE_LOG_SINK_QDEBUG = false;
        parent = new QObject;
        // The instance is owned by `parent`. Deleting it in TearDown destroys the instance, which
        // lets the next SetUp create a fresh one.
        logger = SimpleQtLogger::createInstance(parent);
        logPath = folder.path() + QStringLiteral("/Log_42.log");
    }

    void TearDown() override
    {
        delete parent;
        // Tests that change these two switches leave them changed, so they are reset here for the
        // tests that follow. Switches a test sets beyond these must be reset by that test.
        ENABLE_LOG_SINK_FILE = true;
        ENABLE_LOG_SINK_QDEBUG = false;
    }

    void logSized(int n, int bytes)
    {
        logger->log(entryText(n, bytes), LogLevel_INFO, QStringLiteral("f"), sourceFile, 1);
    }

    QByteArray read(const QString& path) const
    {
        QFile file(path);
        // A missing file reads as empty, which lets the roll-over cases check files by size
        // without opening them first.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList logFiles() const
    {
        // The pattern matches the current file and its numbered backups. Name order puts ".1" to
        // ".9" after the current file.
        return QDir(folder.path())
            .entryList({ QStringLiteral("Log_42.log*") }, QDir::Files, QDir::Name);
    }

    QTemporaryDir folder;
    QObject* parent = nullptr;
    SimpleQtLogger* logger = nullptr;
    QString logPath;
};

// The numbers of the entries in one file's bytes; every line must be one whole entry.
std::vector<int> entryNumbers(const QByteArray& bytes)
{
    std::vector<int> numbers;
    // An empty file holds no entries and needs no trailing line feed.
    if (bytes.isEmpty())
        return numbers;
    EXPECT_TRUE(bytes.endsWith('\n'));
    // The final line feed is dropped before the split, so no empty last piece is taken for an
    // entry.
    const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    for (const QByteArray& line : lines) {
        const QRegularExpressionMatch match = entryPattern.match(QString::fromUtf8(line));
        EXPECT_TRUE(match.hasMatch()) << line.left(80).constData();
        if (match.hasMatch())
            numbers.push_back(match.captured(2).mid(1, 6).toInt());
    }
    return numbers;
}

// A table row: the size of each entry to log, in order, and the files expected to exist
// afterwards.
struct RollOverCase
{
    const char* name;
    std::vector<int> entrySizes;
    // Per kept file, newest last: its suffix ("" or ".k"), first entry number, entry count, bytes.
    struct File
    {
        const char* suffix;
        int first;
        int count;
        int bytes;
    };
    std::vector<File> files;
};

std::vector<int> repeated(int count, int size, std::vector<int> tail = {})
{
    std::vector<int> sizes(count, size);
    sizes.insert(sizes.end(), tail.begin(), tail.end());
    return sizes;
}

std::vector<int> concat(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(LogSink, RollsOverByBytesWrittenWithoutSplittingEntries)
{
    const std::vector<RollOverCase> cases = {
        { "99,999 bytes", repeated(98, 1000, { 1999 }), { { "", 0, 99, 99999 } } },
        { "100,000 bytes", repeated(100, 1000), { { "", 0, 100, 100000 } } },
        { "100,001 bytes", repeated(99, 1000, { 1001 }),
            { { ".1", 0, 99, 99000 }, { "", 99, 1, 1001 } } },
        { "1.5 MB: the oldest 500 entries dropped", repeated(1500, 1000),
            { { ".9", 500, 100, 100000 }, { ".8", 600, 100, 100000 }, { ".7", 700, 100, 100000 },
                { ".6", 800, 100, 100000 }, { ".5", 900, 100, 100000 }, { ".4", 1000, 100, 100000 },
                { ".3", 1100, 100, 100000 }, { ".2", 1200, 100, 100000 },
                { ".1", 1300, 100, 100000 }, { "", 1400, 100, 100000 } } },
        { "one 250,000-byte entry", concat(repeated(10, 1000, { 250000 }), repeated(10, 1000)),
            { { ".2", 0, 10, 10000 }, { ".1", 10, 1, 250000 }, { "", 11, 10, 10000 } } },
    };
    for (const RollOverCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in one test and share one folder, so the files left by the previous case
        // are removed first.
        for (const QString& name : logFiles())
            QFile::remove(folder.filePath(name));
        logger->setLogFileName(logPath, 100000, 10);
        for (size_t i = 0; i < c.entrySizes.size(); ++i)
            logSized(int(i), c.entrySizes[i]);

        QStringList expectedNames;
        for (const auto& file : c.files)
            expectedNames << QStringLiteral("Log_42.log") + QLatin1String(file.suffix);
        // Both lists are sorted, so the comparison checks which files exist without depending on
        // their order.
        QStringList names = logFiles();
        names.sort();
        expectedNames.sort();
        EXPECT_EQ(names, expectedNames);

        for (const auto& file : c.files) {
            const QByteArray bytes = read(logPath + QLatin1String(file.suffix));
            EXPECT_EQ(bytes.size(), file.bytes) << file.suffix;
            // Each file is expected to hold a consecutive run of entry numbers starting at
            // `first`.
            std::vector<int> expected(file.count);
            for (int k = 0; k < file.count; ++k)
                expected[k] = file.first + k;
            EXPECT_EQ(entryNumbers(bytes), expected) << file.suffix;
        }
    }
}

TEST_F(LogSink, ManyThreadsWriteEveryEntryOnceAndWhole)
{
    constexpr int threads = 8;
    constexpr int perThread = 10000;
    // 80,000 entries of roughly 70 bytes each take about 5.5 MB. That forces several roll-overs
    // but stays under what ten 1 MB files hold, so no entry is dropped. The check that every entry
    // appears once depends on this.
    constexpr unsigned maxSize = 1000000;
    logger->setLogFileName(logPath, maxSize, 10);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([this, t] {
            for (int i = 0; i < perThread; ++i) {
                logger->log(QStringLiteral("thread %1 entry %2").arg(t).arg(i), LogLevel_DEBUG,
                    QStringLiteral("worker"), sourceFile, unsigned(t));
            }
        });
    }
    for (auto& worker : workers)
        worker.join();

    std::map<int, std::vector<int>> seen;
    const QRegularExpression text(QStringLiteral("^thread (\\d+) entry (\\d+)$"));
    QStringList files = logFiles();
    ASSERT_GT(files.size(), 1) << "the test is meant to roll over";
    // Oldest first: ".9" ... ".1", then the current file.
    const auto age = [](const QString& name) {
        // "Log_42.log.3" gives 3, and the current file has no third section, which gives 0.
        const int backup = name.section(QLatin1Char('.'), 2).toInt();
        // The current file sorts last (1000), and ".9" sorts first (91), before ".1" (99).
        return backup == 0 ? 1000 : 100 - backup;
    };
    std::sort(files.begin(), files.end(),
        [&](const QString& a, const QString& b) { return age(a) < age(b); });
    for (const QString& name : files) {
        const QByteArray bytes = read(folder.filePath(name));
        EXPECT_LE(bytes.size(), qint64(maxSize)) << name.toStdString();
        ASSERT_TRUE(bytes.endsWith('\n'));
        // Reading the files oldest first joins them in write order. Each thread logs its entries
        // one after another, so its numbers must come back as 0, 1, 2 and so on.
        for (const QByteArray& line : bytes.left(bytes.size() - 1).split('\n')) {
            const QRegularExpressionMatch entry = entryPattern.match(QString::fromUtf8(line));
            ASSERT_TRUE(entry.hasMatch()) << line.constData();
            const QRegularExpressionMatch numbers = text.match(entry.captured(2));
            ASSERT_TRUE(numbers.hasMatch()) << line.constData();
            // Every entry is recorded under its thread, so any entry that was lost, repeated or
            // reordered shows up in the per-thread sequence.
            seen[numbers.captured(1).toInt()].push_back(numbers.captured(2).toInt());
        }
    }
    // There must be a sequence for each of the eight threads, with none missing.
    ASSERT_EQ(int(seen.size()), threads);
    for (const auto& [thread, numbers] : seen) {
        ASSERT_EQ(int(numbers.size()), perThread) << "thread " << thread;
        for (int i = 0; i < perThread; ++i)
            ASSERT_EQ(numbers[i], i) << "thread " << thread << " in order, each once";
    }
}

TEST_F(LogSink, EntryLayoutPerLevel)
{
    struct Case
    {
        const char* name;
        LogLevel level;
        const char* tag;
        const char* file;
        unsigned line;
        const char* function;
        const char* fileShown;
    };
    const Case cases[] = {
        { "fatal", LogLevel_FATAL, "FATAL", "/a/b/main.cpp", 7, "main", "main.cpp" },
        { "error", LogLevel_ERROR, "ERROR", "C:\\src\\w.cpp", 12, "void f()", "w.cpp" },
        { "warning", LogLevel_WARNING, "WARN ", "plain.cpp", 1, "g", "plain.cpp" },
        { "info", LogLevel_INFO, "INFO ", "/x/y.h", 99999, "h", "y.h" },
        { "debug, no context", LogLevel_DEBUG, "DEBUG", nullptr, 0, "", "" },
    };
    logger->setLogFileName(logPath, 0, 1);
    for (const Case& c : cases)
        logger->log(QStringLiteral("text \u00e4 %1").arg(QLatin1String(c.name)), c.level,
            QString::fromUtf8(c.function), c.file, c.line);

    // The text contains "ä", so lines are decoded as UTF-8 before matching.
    const QList<QByteArray> lines = read(logPath).trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QRegularExpressionMatch match = entryPattern.match(QString::fromUtf8(lines[int(i)]));
        ASSERT_TRUE(match.hasMatch()) << lines[int(i)].constData();
        EXPECT_EQ(match.captured(1), QLatin1String(c.tag));
        EXPECT_EQ(match.captured(2), QStringLiteral("text \u00e4 %1").arg(QLatin1String(c.name)));
        EXPECT_EQ(match.captured(3), QString::fromUtf8(c.function));
        EXPECT_EQ(match.captured(4), QLatin1String(c.fileShown));
        EXPECT_EQ(match.captured(5).toUInt(), c.line);
    }
    // Every one of the five levels passes the default level settings, so each entry is also kept
    // among the last entries.
    EXPECT_EQ(logger->getLastLogs().size(), int(std::size(cases)));
}

// A text with line breaks reaches the log with only the entry's first line at the left margin:
// each break (of whatever kind a reader splits lines at) is a line feed, and each line after it
// begins with a blank, two of them unless it begins with a blank or a tab already. The text read
// back is the row's expected text between the entry's fixed parts.
TEST_F(LogSink, OnlyAnEntrysFirstLineStartsAtTheMargin)
{
    const struct
    {
        const char* name;
        QString text;
        QString written;
    } rows[] = {
        { "line feed before an entry's shape",
            QStringLiteral("x\n2031-01-01 11:11:11.111 [ERROR] forged"),
            QStringLiteral("x\n  2031-01-01 11:11:11.111 [ERROR] forged") },
        { "carriage return", QStringLiteral("x\r2031-01-01 [ERROR]"),
            QStringLiteral("x\n  2031-01-01 [ERROR]") },
        { "CR LF is one break", QStringLiteral("a\r\nb"), QStringLiteral("a\n  b") },
        { "LF CR is two", QStringLiteral("a\n\rb"), QStringLiteral("a\n  \n  b") },
        { "empty lines", QStringLiteral("a\n\nb"), QStringLiteral("a\n  \n  b") },
        { "the other separators",
            QStringLiteral("a\x0b"
                           "b\x0c"
                           "c\x1c"
                           "d\x1d"
                           "e\x1e"
                           "f\u0085g\u2028h\u2029i"),
            QStringLiteral("a\n  b\n  c\n  d\n  e\n  f\n  g\n  h\n  i") },
        { "lines indented already", QStringLiteral("Args:\n  a\n\tb"),
            QStringLiteral("Args:\n  a\n\tb") },
        { "a break at the end", QStringLiteral("a\n"), QStringLiteral("a\n") },
        { "a tab is no break", QStringLiteral("a\tb"), QStringLiteral("a\tb") },
    };
    logger->setLogFileName(logPath, 0, 1);
    for (const auto& row : rows)
        logger->log(row.text, LogLevel_INFO, QStringLiteral("f"), sourceFile, 1);

    // Entries apart where a line starts at the margin, as a reader of the log splits them.
    const QStringList lines = QString::fromUtf8(read(logPath)).split(QLatin1Char('\n'));
    // The file ends with a line feed, so the split leaves one empty piece at the end; the loop
    // below skips it.
    ASSERT_TRUE(lines.last().isEmpty());
    QStringList entries;
    // Lines that begin with a blank or a tab are joined back onto the entry above them. The first
    // line always starts an entry.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (entries.isEmpty()
            || !(lines[i].startsWith(QLatin1Char(' ')) || lines[i].startsWith(QLatin1Char('\t'))))
            entries << lines[i];
        else
            entries.last() += QLatin1Char('\n') + lines[i];
    }
    ASSERT_EQ(entries.size(), int(std::size(rows))) << entries.join(QLatin1Char('|')).toStdString();
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        // The pattern matches across line feeds, so the text group spans all of an entry's joined
        // lines.
        const QRegularExpressionMatch match = entryPattern.match(entries[int(i)]);
        ASSERT_TRUE(match.hasMatch()) << entries[int(i)].toStdString();
        EXPECT_EQ(match.captured(2), rows[i].written);
        EXPECT_EQ(match.captured(3), QStringLiteral("f"));
    }
    // The last entries are kept as written.
    const QStringList last = logger->getLastLogs();
    ASSERT_EQ(last.size(), int(std::size(rows)));
    // The kept entries have the same line breaks and indentation as the file, without the final
    // line feed.
    EXPECT_EQ(last, entries);
}

TEST_F(LogSink, SwitchesAndLevels)
{
    logger->setLogFileName(logPath, 0, 1);

    // File output off: nothing is written, the last entries still hold it.
    ENABLE_LOG_SINK_FILE = false;
    logger->log(QStringLiteral("not in the file"), LogLevel_INFO, QString(), sourceFile, 1);
    // With file output off, the file is not even created.
    EXPECT_FALSE(QFile::exists(logPath));
    // The entry is kept even though it was not written.
    ASSERT_EQ(logger->getLastLogs().size(), 1);
    EXPECT_TRUE(logger->getLastLogs().first().contains(QLatin1String("not in the file")));

    // A level switched off for the file is neither written nor kept.
    ENABLE_LOG_SINK_FILE = true;
    EnableLogLevels noDebug;
    noDebug.logLevel_DEBUG = false;
    logger->setLogLevels_file(noDebug);
    logger->log(QStringLiteral("debug line"), LogLevel_DEBUG, QString(), sourceFile, 1);
    logger->log(QStringLiteral("info line"), LogLevel_INFO, QString(), sourceFile, 1);
    const QByteArray written = read(logPath);
    EXPECT_FALSE(written.contains("debug line"));
    EXPECT_TRUE(written.contains("info line"));
    // Two entries are kept: "not in the file" from above and "info line". The filtered debug entry
    // is not kept.
    EXPECT_EQ(logger->getLastLogs().size(), 2);

    // The switches of the outputs that are not built change nothing.
    ENABLE_LOG_SINK_CONSOLE = true;
    ENABLE_LOG_SINK_SIGNAL = true;
    ENABLE_FUNCTION_STACK_TRACE = true;
    ENABLE_CONSOLE_COLOR = true;
    const QByteArray stderrText = captureStderr(folder.path(), [&] {
        logger->log(QStringLiteral("still one line"), LogLevel_ERROR, QString(), sourceFile, 1);
    });
    // These switches are globals that TearDown does not reset, so they are switched off here
    // before the checks can end the test early.
    ENABLE_LOG_SINK_CONSOLE = false;
    ENABLE_LOG_SINK_SIGNAL = false;
    ENABLE_FUNCTION_STACK_TRACE = false;
    ENABLE_CONSOLE_COLOR = false;
    EXPECT_TRUE(stderrText.isEmpty()) << stderrText.constData();
    EXPECT_EQ(read(logPath).count("still one line"), 1);
}

TEST_F(LogSink, QtDebugOutputWritesStraightToStderr)
{
    logger->setLogFileName(logPath, 0, 1);
    ENABLE_LOG_SINK_QDEBUG = true;
    EnableLogLevels noInfo;
    noInfo.logLevel_INFO = false;
    // This level setting affects only the stderr output. The file still receives both entries, as
    // the two line feeds checked below show.
    logger->setLogLevels_console(noInfo);
    MessageCapture qtMessages;
    const QByteArray text = captureStderr(folder.path(), [&] {
        logger->log(
            QStringLiteral("to stderr"), LogLevel_WARNING, QStringLiteral("f"), sourceFile, 3);
        logger->log(QStringLiteral("file only"), LogLevel_INFO, QStringLiteral("f"), sourceFile, 4);
    });
    // The entry written to stderr must not reach Qt's message handling.
    EXPECT_EQ(qtMessages.all(), QStringList()) << "never through Qt's message log";
    const QList<QByteArray> lines = text.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << text.constData();
    EXPECT_TRUE(entryPattern.match(QString::fromUtf8(lines[0])).hasMatch());
    EXPECT_TRUE(lines[0].contains("to stderr"));
    EXPECT_EQ(read(logPath).count('\n'), 2);
}

TEST_F(LogSink, UnwritablePathIsSaidOnceAndEntriesGoToStderr)
{
    // A regular file stands where the log's folder would need to be, so the log path can be
    // neither made nor opened.
    QFile blocker(folder.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    logger->setLogFileName(blocker.fileName() + QStringLiteral("/Log_42.log"), 100000, 10);
    MessageCapture qtMessages;
    const QByteArray text = captureStderr(folder.path(), [&] {
        for (int i = 0; i < 3; ++i)
            logger->log(QStringLiteral("entry %1").arg(i), LogLevel_INFO, QString(), sourceFile, 1);
    });
    EXPECT_EQ(qtMessages.all(), QStringList());
    // The failure is reported once, not once for each of the three entries. Each entry then goes
    // to stderr exactly once.
    EXPECT_EQ(text.count("Log sink: cannot open"), 1) << text.constData();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(text.count(QByteArray("entry ") + QByteArray::number(i)), 1);
    // Entries are kept among the last entries even when the file cannot be written.
    EXPECT_EQ(logger->getLastLogs().size(), 3);
}

TEST_F(LogSink, KeepsTheLastHundredEntries)
{
    ENABLE_LOG_SINK_FILE = false;
    for (int i = 0; i < 150; ++i)
        logSized(i, 100);
    const QStringList last = logger->getLastLogs();
    // Of the 150 entries, only the newest lastLogsKept are kept, oldest first, so entry i of the
    // list holds number 50 + i.
    ASSERT_EQ(last.size(), SimpleQtLogger::lastLogsKept);
    for (int i = 0; i < last.size(); ++i)
        EXPECT_TRUE(last[i].contains(QStringLiteral("#%1 ").arg(50 + i, 6, 10, QLatin1Char('0'))))
            << last[i].toStdString();
    QStringList bounded;
    // Asking for 100 entries fills the given list with the same entries as the plain call returns.
    EXPECT_TRUE(logger->getLastLogs(&bounded, 100));
    EXPECT_EQ(bounded, last);
}

TEST(LogSinkInstance, LivesWithItsParent)
{
    // There is no fixture here, so no instance exists yet: each earlier fixture's TearDown deleted
    // the parent that owned its instance.
    ASSERT_EQ(SimpleQtLogger::getInstance(), nullptr);
    auto* parent = new QObject;
    SimpleQtLogger* logger = SimpleQtLogger::createInstance(parent);
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(SimpleQtLogger::getInstance(), logger);
    // A second create returns the existing instance and leaves its parent unchanged, even when the
    // second call passes null.
    EXPECT_EQ(SimpleQtLogger::createInstance(nullptr), logger);
    EXPECT_EQ(logger->parent(), parent);
    delete parent;
    // Deleting the parent destroys the instance, and the instance pointer is cleared with it.
    EXPECT_EQ(SimpleQtLogger::getInstance(), nullptr);
}

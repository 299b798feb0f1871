// The program's message handler and crash callback: what reaches the log, the main window's
// queued calls, the parent-less boxes (through scripted dialogs), the reports (read back from
// their local copies) and the anonymised log tail.

#include "MessageHandler.h"

#include "AppTestSupport.h"

#include "Dialogs.h"
#include "Locations.h"
#include "MyIO.h"
#include "ScriptedDialogs.h"
#include "SimpleQtLogger.h"
#include "TestSupport.h"
#include "sentry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QObject>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

using simpleqtlogger::SimpleQtLogger;

namespace {

// Set as the application version; the error boxes' text is the program name, a newline and this
// string.
const QString version = QStringLiteral("2.2.5.22703");

// Stands for the main window: records the queued calls the handler makes, in order.
class FakeWindow : public QObject
{
    Q_OBJECT

public:
    // Each entry is the slot's name, the title and the text, joined by '|', in the order the calls
    // were delivered.
    QStringList calls;

public Q_SLOTS:
    void showErrorMessage(const QString& title, const QString& text)
    {
        calls << QStringLiteral("showErrorMessage|") + title + QLatin1Char('|') + text;
    }
    void showOpenGlErrorMessage(const QString& title, const QString& text)
    {
        calls << QStringLiteral("showOpenGlErrorMessage|") + title + QLatin1Char('|') + text;
    }
};

// For the processes that end inside the handler: says each box on stderr (title, informative
// text, buttons, whether on the GUI thread) and answers Abort or OK.
class PrintingDialogs : public ScriptedDialogs
{
public:
    // The line is written to stderr so that EXPECT_EXIT can match it in the child process. The
    // answer is Abort only when Abort is the only button, and OK otherwise.
    QMessageBox::StandardButton message(QWidget*, const Message& message) override
    {
        const bool guiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        std::fprintf(stderr, "box: %s / %s / %s / %s\n", qPrintable(message.title),
            qPrintable(message.informativeText),
            message.buttons == QMessageBox::Abort ? "Abort" : "other",
            guiThread ? "GUI thread" : "other thread");
        std::fflush(stderr);
        return message.buttons == QMessageBox::Abort ? QMessageBox::Abort : QMessageBox::Ok;
    }
};

// Hex SHA-256 of the text's Latin-1 bytes, as found in the second fingerprint element of a report.
QString sha256(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256).toHex());
}

// Hex MD5 of the SHA-512 of the name, so always 32 characters; the log tail carries this in place
// of the login name.
QString digestOf(const QByteArray& name)
{
    return QString::fromLatin1(QCryptographicHash::hash(
        QCryptographicHash::hash(name, QCryptographicHash::Sha512), QCryptographicHash::Md5)
                                   .toHex());
}

struct Report
{
    QString message;
    nlohmann::json attributes;
};

// The reports' local copies: the message, a blank line, the attributes as one line of JSON.
std::vector<Report> reports()
{
    // Files are read in name order; each is split at its last blank line, so blank lines inside
    // the message stay with the message.
    std::vector<Report> found;
    QDir folder(Locations::sentry());
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const int split = text.lastIndexOf(QStringLiteral("\n\n"));
        // The parse is called without a callback and with exceptions off, so a broken attribute
        // line yields a discarded value instead of throwing.
        found.push_back({ text.left(split),
            nlohmann::json::parse(text.mid(split + 2).toStdString(), nullptr, false) });
    }
    return found;
}

void clearReports()
{
    // Every file in the folder is removed, so a case sees only the reports its own message
    // produced.
    QDir folder(Locations::sentry());
    for (const QString& name : folder.entryList(QDir::Files))
        folder.remove(name);
}

class MessageHandlerTest : public ::testing::Test
{
protected:
    // Dialogs and logger are in place, and old reports are removed, before the handler is
    // installed, so the first message the handler sees already has both.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QCoreApplication::setApplicationVersion(version);
        previousDialogs = Dialogs::install(&dialogs);
        logger = SimpleQtLogger::createInstance(&loggerParent);
        logger->setLogFileName(folder.filePath(QStringLiteral("Log_1.log")), 100000, 10);
        clearReports();
        previousHandler = qInstallMessageHandler(&ScopelixMessageHandler);
    }

    void TearDown() override
    {
        // Undoes SetUp in roughly reverse order: the previous handler first, so nothing logged
        // during the rest of teardown reaches this fixture's handler.
        qInstallMessageHandler(previousHandler);
        setMessageWindow(nullptr);
        Sentry::getInstance()->crashEnabled = false;
        dialogs.verifyAndReset();
        Dialogs::install(previousDialogs);
        QCoreApplication::setApplicationVersion(QString());
    }

    // A message through Qt's message log, from a known place.
    static void issue(QtMsgType type, const QString& text)
    {
        const QMessageLogger logger("src/Where.cpp", 77, "void where()");
        const QByteArray bytes = text.toUtf8();
        switch (type) {
        case QtDebugMsg:
            logger.debug("%s", bytes.constData());
            break;
        case QtInfoMsg:
            logger.info("%s", bytes.constData());
            break;
        case QtWarningMsg:
            logger.warning("%s", bytes.constData());
            break;
        // Any other type, fatal included, is issued as critical, so this helper never aborts the
        // process.
        default:
            logger.critical("%s", bytes.constData());
            break;
        }
    }

    // The log entries whose text is exactly text.
    QStringList entriesOf(const QString& text) const
    {
        // Matches a whole entry: two fields, a five-character level in brackets (e.g. "INFO "),
        // the escaped text, then the context in parentheses. DotMatchesEverything lets multi-line
        // entries match.
        const QRegularExpression own(QStringLiteral("^\\S+ \\S+ \\[.{5}\\] ")
                + QRegularExpression::escape(text) + QStringLiteral(" \\(.*\\)$"),
            QRegularExpression::DotMatchesEverythingOption);
        QStringList found;
        // getLastLogs holds the logger's recent entries, so each check sees earlier tests' lines
        // too; callers count from a starting size.
        for (const QString& entry : logger->getLastLogs()) {
            if (own.match(entry).hasMatch())
                found << entry;
        }
        return found;
    }

    QTemporaryDir folder;
    QObject loggerParent;
    SimpleQtLogger* logger = nullptr;
    ScriptedDialogs dialogs;
    Dialogs* previousDialogs = nullptr;
    FakeWindow window;
    QtMessageHandler previousHandler = nullptr;
};

} // namespace

TEST_F(MessageHandlerTest, MessageTable)
{
    struct Row
    {
        const char* name;
        QtMsgType type;
        QString text;
        bool window;
        bool consent;
        const char* level;
        QStringList windowCalls;
        // Informative text of the parent-less error box, empty for none.
        QString box;
        bool report;
    };
    // In gl, "OpenGL" starts mid-text, so the window gets the text from there on. glLower has no
    // exact "OpenGL" and keeps the whole text. In glMixed, "OpenGl" comes first, yet the cut is at
    // the exact-case "OpenGL", giving "OpenGL differ".
    const QString gl = QStringLiteral("Failed to create OpenGL context: OpenGL 2.1 needed");
    const QString glLower = QStringLiteral("the opengl driver is too old");
    const QString glMixed = QStringLiteral("OpenGl vs. OpenGL differ");
    const std::vector<Row> rows = {
        { "debug", QtDebugMsg, QStringLiteral("just saying"), true, true, "DEBUG", {}, {}, false },
        { "info", QtInfoMsg, QStringLiteral("for the record"), true, true, "INFO ", {}, {}, false },
        { "warning", QtWarningMsg, QStringLiteral("careful"), true, true, "WARN ", {}, {}, false },
        // The program goes on without the thread: no error of the user's, and no box.
        { "a thread that did not start", QtCriticalMsg,
            QStringLiteral("QThread::start: Thread creation error (Resource temporarily "
                           "unavailable)"),
            true, true, "WARN ", {}, {}, false },
        { "critical, window", QtCriticalMsg, QStringLiteral("disk full"), true, true, "ERROR",
            { QStringLiteral("showErrorMessage|Scopelix Error|ERROR: disk full") }, {}, false },
        { "critical, no window", QtCriticalMsg, QStringLiteral("disk full"), false, true, "ERROR",
            {}, QStringLiteral("ERROR: disk full"), false },
        { "OpenGL mid-text, consent", QtCriticalMsg, gl, true, true, "ERROR",
            { QStringLiteral("showOpenGlErrorMessage|OpenGl Error|")
                + gl.mid(gl.indexOf(QLatin1String("OpenGL"))) },
            {}, true },
        { "OpenGL mid-text, no consent", QtCriticalMsg, gl, true, false, "ERROR",
            { QStringLiteral("showOpenGlErrorMessage|OpenGl Error|OpenGL context: OpenGL 2.1 "
                             "needed") },
            {}, false },
        { "lower-case opengl, consent", QtCriticalMsg, glLower, true, true, "ERROR",
            { QStringLiteral("showOpenGlErrorMessage|OpenGl Error|") + glLower }, {}, true },
        { "cut at the exact letter case", QtCriticalMsg, glMixed, true, false, "ERROR",
            { QStringLiteral("showOpenGlErrorMessage|OpenGl Error|OpenGL differ") }, {}, false },
        { "OpenGL before the window, consent", QtCriticalMsg, gl, false, true, "ERROR", {}, {},
            true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearReports();
        window.calls.clear();
        // Window and consent are set per row, since the queued call, the box and the report all
        // depend on them.
        setMessageWindow(row.window ? &window : nullptr);
        Sentry::getInstance()->crashEnabled = row.consent;
        // A row with a box scripts one answer with its title and text; the informative text is
        // checked after the call.
        if (!row.box.isEmpty()) {
            dialogs.answerMessage(ScriptedDialogs::exactly(QStringLiteral("Scopelix Error")),
                ScriptedDialogs::exactly(QStringLiteral("Scopelix\n") + version), QMessageBox::Ok);
        }
        // Counts before the call, since several rows issue the same text ("disk full", gl) and
        // earlier entries stay in the log.
        const size_t requestsBefore = dialogs.requests().size();
        const int loggedBefore = entriesOf(row.text).size();

        issue(row.type, row.text);
        // Delivers the queued slot calls posted to the fake window, so window.calls is complete
        // before it is compared.
        QCoreApplication::sendPostedEvents(&window, QEvent::MetaCall);

        // One log line, at the level of the table, with the message's context.
        const QStringList logged = entriesOf(row.text).mid(loggedBefore);
        ASSERT_EQ(logged.size(), 1) << logger->getLastLogs().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(
            logged[0].contains(QLatin1String("[") + QLatin1String(row.level) + QLatin1String("] ")))
            << logged[0].toStdString();
        EXPECT_TRUE(logged[0].endsWith(QLatin1String("(void where() Where.cpp:77)")))
            << logged[0].toStdString();

        EXPECT_EQ(window.calls, row.windowCalls);

        const auto& requests = dialogs.requests();
        if (row.box.isEmpty()) {
            EXPECT_EQ(requests.size(), requestsBefore);
        } else {
            ASSERT_EQ(requests.size(), requestsBefore + 1);
            const ScriptedDialogs::Request& request = requests.back();
            EXPECT_EQ(request.informativeText, row.box);
            EXPECT_EQ(request.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            // The box must have been asked for without a parent widget.
            EXPECT_FALSE(request.hadParent && request.parent != nullptr);
        }
        EXPECT_EQ(dialogs.pending(), 0);

        const std::vector<Report> sent = reports();
        if (!row.report) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        // The report starts with the title, the message and a blank line; the log tail follows.
        const QString head = QStringLiteral("OpenGl Error\n") + row.text + QStringLiteral("\n\n");
        EXPECT_TRUE(sent[0].message.startsWith(head)) << sent[0].message.toStdString();
        // The tail: the log up to this message's own line.
        const QStringList tail = sent[0].message.mid(head.size()).split(QLatin1Char('\n'));
        EXPECT_EQ(tail.last(), logged[0]);
        EXPECT_EQ(sent[0].attributes.value("level", ""), "error");
        // The fingerprint is the title and the SHA-256 of the message text, so the same text
        // always groups together.
        EXPECT_EQ(sent[0].attributes["fingerprint"],
            nlohmann::json::array({ "OpenGl Error", sha256(row.text).toStdString() }));
        // The report client's own log line, issued inside the handler, is in the log.
        bool clientLine = false;
        for (const QString& entry : logger->getLastLogs())
            clientLine = clientLine || entry.contains(QLatin1String("[DEBUG] log: "));
        EXPECT_TRUE(clientLine);
    }
}

TEST_F(MessageHandlerTest, AMessageInsideTheHandlerIsOnlyLogged)
{
    // The box of a critical message says something critical itself: once through Qt (which
    // keeps a thread inside its handler out of it: the text goes to stderr) and once straight
    // into the handler, as a path around Qt's guard would. Neither gets a box of its own; the
    // second is logged.
    struct Reentering : ScriptedDialogs
    {
        // Counts boxes, so a box raised by the nested messages would show up as a second one.
        int boxes = 0;
        QMessageBox::StandardButton message(QWidget*, const Message&) override
        {
            ++boxes;
            qCritical("said through Qt inside the box");
            ScopelixMessageHandler(QtCriticalMsg,
                QMessageLogContext("src/Box.cpp", 3, "void box()", "default"),
                QStringLiteral("said inside the box"));
            return QMessageBox::Ok;
        }
    } reentering;
    Dialogs::install(&reentering);
    issue(QtCriticalMsg, QStringLiteral("first"));
    Dialogs::install(&dialogs);
    // Only the outer critical message got a box.
    EXPECT_EQ(reentering.boxes, 1);
    // The outer message and the direct nested call are each logged once; the text said through Qt
    // is not checked in the log.
    EXPECT_EQ(entriesOf(QStringLiteral("first")).size(), 1);
    EXPECT_EQ(entriesOf(QStringLiteral("said inside the box")).size(), 1);

    // A message type outside the five is not logged.
    ScopelixMessageHandler(QtMsgType(42), QMessageLogContext(), QStringLiteral("unknown type"));
    EXPECT_TRUE(entriesOf(QStringLiteral("unknown type")).isEmpty());
}

TEST_F(MessageHandlerTest, CriticalFromAWorkerThread)
{
    // With the window: a queued call, delivered on the GUI thread.
    setMessageWindow(&window);
    // The worker is joined before any check, so everything it posted is waiting for the GUI
    // thread.
    std::thread([] { issue(QtCriticalMsg, QStringLiteral("from a worker")); }).join();
    // Nothing has arrived yet: the call is queued, not made on the worker.
    EXPECT_TRUE(window.calls.isEmpty());
    QCoreApplication::sendPostedEvents(&window, QEvent::MetaCall);
    EXPECT_EQ(window.calls,
        QStringList { QStringLiteral("showErrorMessage|Scopelix Error|ERROR: from a worker") });

    // Without: the box is posted to the GUI thread; the worker does not wait for it.
    setMessageWindow(nullptr);
    dialogs.answerMessage(
        ScriptedDialogs::exactly(QStringLiteral("Scopelix Error")), QString(), QMessageBox::Ok);
    std::thread([] { issue(QtCriticalMsg, QStringLiteral("no window yet")); }).join();
    // Still pending after the worker ended, so the box was neither shown on the worker nor waited
    // for there.
    EXPECT_EQ(dialogs.pending(), 1) << "not shown on the worker";
    // Delivering all posted events shows the box on the GUI thread, which uses up the scripted
    // answer.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(dialogs.requests().back().informativeText, QStringLiteral("ERROR: no window yet"));
}

TEST_F(MessageHandlerTest, DataLibraryMessageCarriesFileAndLine)
{
    // The line of the message in the data library's source, found in the source itself.
    QFile source(QStringLiteral(SCOPELIX_SOURCE_DIR "/source/system/MyIO.cpp"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly | QIODevice::Text));
    int line = 0;
    // n counts lines from 1, as the log context does; the first line containing the message text
    // wins.
    for (int n = 1; !source.atEnd(); ++n) {
        if (source.readLine().contains("\"invalid Attribute:\"")) {
            line = n;
            break;
        }
    }
    ASSERT_GT(line, 0);

    MyIO io(nullptr, QStringLiteral("Speed"), IOType::Double, QStringLiteral("m/s"), {});
    // Setting an unknown attribute fails and logs a debug entry from inside the data library.
    EXPECT_FALSE(io.setAttribute(QStringLiteral("NoSuchAttribute"), QStringLiteral("1")));
    const QString last = logger->getLastLogs().last();
    // The entry must name MyIO::setAttribute and end with MyIO.cpp and the line found above.
    EXPECT_TRUE(QRegularExpression(
        QStringLiteral(
            R"(\[DEBUG\] invalid Attribute: "NoSuchAttribute" \(.*MyIO::setAttribute.* MyIO\.cpp:)")
        + QString::number(line) + QStringLiteral(R"(\)$)"))
                    .match(last)
                    .hasMatch())
        << last.toStdString();
}

TEST(LogTail, LoginNameBecomesItsDigest)
{
    struct Case
    {
        const char* name;
        QByteArray user; // null: unset
        QByteArray username;
        QByteArray replaced; // empty: nothing replaced
    };
    // A non-empty USER wins over USERNAME, an empty or unset USER falls back to USERNAME, and with
    // neither usable nothing is replaced.
    const Case cases[] = {
        { "USER", "alice", QByteArray(), "alice" },
        { "empty USER, USERNAME", "", "bob", "bob" },
        { "USER before USERNAME", "alice", "bob", "alice" },
        { "unset USER, USERNAME", QByteArray(), "bob", "bob" },
        { "neither", QByteArray(), QByteArray(), QByteArray() },
        { "both empty", "", "", QByteArray() },
    };
    // "alice" occurs in a path and as a word. "Alice" and "BOB" differ in letter case and stay.
    // The replacement is plain text, so "bobbob" becomes two digests.
    const QStringList entries = { QStringLiteral("opened /home/alice/a.pad as alice"),
        QStringLiteral("Alice and BOB keep their letter case"), QStringLiteral("bob@host bobbob") };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each ScopedEnv sets or unsets the variable for this case's scope, with a null array
        // meaning unset.
        const ScopedEnv user("USER", c.user);
        const ScopedEnv username("USERNAME", c.username);
        QString expected = entries.join(QLatin1Char('\n'));
        if (!c.replaced.isEmpty())
            expected.replace(QString::fromLatin1(c.replaced), digestOf(c.replaced));
        EXPECT_EQ(MessageHandler::anonymisedLogTail(entries), expected);
        if (!c.replaced.isEmpty()) {
            EXPECT_EQ(digestOf(c.replaced).size(), 32);
        }
    }
}

namespace {

// A crash log as the crash handler writes it.
QString writeCrashLog(const QString& folder, const QStringList& frames)
{
    const QString path = folder + QStringLiteral("/20240310_120000 test_app Crash.log");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The layout the parser expects: a version line, a time line, a blank line, the reason, a
    // blank line, then one frame per line.
    QString text = QStringLiteral("test_app v2.2.5.22703\n2024-03-10 12:00:00\n\nSIGSEGV: "
                                  "Segmentation fault\n\n");
    for (const QString& frame : frames)
        text += frame + QLatin1Char('\n');
    file.write(text.toUtf8());
    return path;
}

} // namespace

TEST_F(MessageHandlerTest, CrashCallbackOnCraftedLogs)
{
    const QString application = QCoreApplication::applicationName();
    const QString title = application + QStringLiteral(" Crashed");
    const QStringList frames = {
        QStringLiteral("[0] 0x0000555555554a10 crashNow() at /src/Crash.cpp:12"),
        QStringLiteral("[1] 0x00007ffff7a2d24a ?? ??:0"),
    };
    const QString logFile = writeCrashLog(folder.path(), frames);
    // An entry written before the crash, so that a report sent with a written log must carry it in
    // its log tail.
    logger->log(QStringLiteral("before the crash"), simpleqtlogger::LogLevel_INFO,
        QStringLiteral("f"), "x.cpp", 1);

    struct Case
    {
        const char* name;
        QString file;
        bool written;
        bool consent;
        // The box's text; empty: no box, no report, no log line.
        QString box;
        // The report's message and fingerprint; empty message: none.
        QString reportHead;
        nlohmann::json fingerprint;
    };
    const QString missing = folder.filePath(QStringLiteral("missing Crash.log"));
    // For example, "written, consent" sends the reason, the header lines and the frames;
    // "unreadable log" claims a written log at a path that does not exist and gets neither box nor
    // report; "not written" reports only "Program crashed" with the path.
    const Case cases[] = {
        { "written, consent", logFile, true, true,
            QStringLiteral("Sorry, %1 has crashed. A log file was written to:\n\n%2\n")
                .arg(application, logFile),
            QStringLiteral("SIGSEGV: Segmentation fault\ntest_app v2.2.5.22703\n2024-03-10 "
                           "12:00:00\n\n\n")
                + frames.join(QLatin1Char('\n')) + QStringLiteral("\n\n\n"),
            nlohmann::json::array({ "SIGSEGV: Segmentation fault",
                sha256(QStringLiteral("\ncrashNow() at /src/Crash.cpp:12\n")).toStdString() }) },
        { "written, no consent", logFile, true, false,
            QStringLiteral("Sorry, %1 has crashed. A log file was written to:\n\n%2\n")
                .arg(application, logFile),
            QString(), nullptr },
        { "unreadable log", missing, true, true, QString(), QString(), nullptr },
        { "not written, consent", missing, false, true,
            QStringLiteral("Sorry, %1 has crashed and we could not write a log file to:\n\n%2\n")
                .arg(application, missing),
            QStringLiteral("Program crashed\ncould not write log to\n") + missing,
            nlohmann::json::array({ "Program crashed" }) },
        { "not written, no consent", missing, false, false,
            QStringLiteral("Sorry, %1 has crashed and we could not write a log file to:\n\n%2\n")
                .arg(application, missing),
            QString(), nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearReports();
        Sentry::getInstance()->crashEnabled = c.consent;
        if (!c.box.isEmpty())
            dialogs.answerMessage(
                ScriptedDialogs::exactly(title), ScriptedDialogs::exactly(c.box), QMessageBox::Ok);
        // The title, then the box's lines, each indented as every line after an entry's first.
        QString boxLines = c.box;
        // For example, a box "A\n\nB\n" becomes "[FATAL] title\n  A\n  \n  B\n": the last newline
        // is dropped before indenting, then added back.
        boxLines.chop(1);
        const QString logged = QLatin1String("[FATAL] ") + title + QStringLiteral("\n  ")
            + boxLines.replace(QLatin1Char('\n'), QStringLiteral("\n  ")) + QLatin1Char('\n');
        const auto fatalLines = [&] {
            int n = 0;
            for (const QString& entry : logger->getLastLogs())
                n += entry.contains(logged) ? 1 : 0;
            return n;
        };
        // Counted before the call, since earlier cases log the same box text.
        const int fatalBefore = fatalLines();

        crashCallback(c.file, c.written);

        EXPECT_EQ(dialogs.pending(), 0);
        // With a box comes its fatal log line: the title, then the box's text.
        EXPECT_EQ(fatalLines() - fatalBefore, c.box.isEmpty() ? 0 : 1);
        const std::vector<Report> sent = reports();
        if (c.reportHead.isEmpty()) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(sent[0].message.startsWith(c.reportHead)) << sent[0].message.toStdString();
        // A written log adds the log tail after the head, with the entry from before the crash;
        // without a log the message is exactly the head.
        if (c.written)
            EXPECT_TRUE(sent[0].message.contains(QLatin1String("] before the crash (f x.cpp:1)")));
        else
            EXPECT_EQ(sent[0].message, c.reportHead);
        EXPECT_EQ(sent[0].attributes["fingerprint"], c.fingerprint);
    }
}

TEST_F(MessageHandlerTest, BoxesAsTheUserSeesThem)
{
    // Qt's own boxes, rendered offscreen: the error box before the window exists and the crash
    // box. Each is grabbed into the test output folder and closed with its button.
    ProductionDialogs production;
    Dialogs::install(&production);
    Sentry::getInstance()->crashEnabled = false;
    struct Seen
    {
        QString title, text, informative;
        QSize size;
    };
    std::vector<Seen> seen;
    // The zero timer fires inside the box's modal loop, grabs and records the box, then clicks OK
    // or Abort, so it must be scheduled before the call that blocks in the box.
    const auto grabNext = [&](const QString& file) {
        QTimer::singleShot(0, [&seen, file] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            const QPixmap picture = box->grab();
            picture.save(testOutputDir() + QLatin1Char('/') + file);
            seen.push_back(
                { box->windowTitle(), box->text(), box->informativeText(), picture.size() });
            box->button(
                   box->standardButtons() & QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Abort)
                ->click();
        });
    };
    grabNext(QStringLiteral("error-box.png"));
    issue(QtCriticalMsg, QStringLiteral("Settings file is damaged"));
    const QString missing = folder.filePath(QStringLiteral("x Crash.log"));
    grabNext(QStringLiteral("crash-box.png"));
    crashCallback(missing, false);
    Dialogs::install(&dialogs);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, QStringLiteral("Scopelix Error"));
    EXPECT_EQ(seen[0].text, QStringLiteral("Scopelix\n") + version);
    EXPECT_EQ(seen[0].informative, QStringLiteral("ERROR: Settings file is damaged"));
    EXPECT_EQ(seen[1].title, QCoreApplication::applicationName() + QStringLiteral(" Crashed"));
    EXPECT_TRUE(seen[1].text.endsWith(missing + QLatin1Char('\n')));
    // A width above 100 pixels shows that each box was actually laid out and drawn.
    for (const Seen& box : seen)
        EXPECT_GT(box.size.width(), 100);
}

TEST(CrashLogText, ReasonLogTextAndStackText)
{
    const QStringList lines = { QStringLiteral("App v1"), QStringLiteral("2024-03-10 12:00:00"),
        QString(), QStringLiteral("Uncaught exception std::bad_alloc"), QString(),
        QStringLiteral("[0] 0x0000000000401000 f() at a.cpp:1"),
        QStringLiteral("[1] 0x0000000000401100 ?? ??:0"),
        QStringLiteral("[12] 0x0000000000401200 g(int) at b.cpp:2 (discriminator 3)") };
    // Two blank lines and a reason line between the header and the frames, and a two-digit frame
    // index.
    const MessageHandler::CrashLogText text = MessageHandler::parseCrashLog(lines);
    EXPECT_EQ(text.reason, QStringLiteral("Uncaught exception std::bad_alloc"));
    // The reason line is taken out while the blank lines around it stay, and each remaining line
    // ends with a newline.
    EXPECT_EQ(text.logText,
        QStringLiteral("App v1\n2024-03-10 12:00:00\n\n\n[0] 0x0000000000401000 f() at a.cpp:1\n"
                       "[1] 0x0000000000401100 ?? ??:0\n[12] 0x0000000000401200 g(int) at b.cpp:2 "
                       "(discriminator 3)\n"));
    EXPECT_EQ(
        text.stackText, QStringLiteral("\nf() at a.cpp:1\ng(int) at b.cpp:2 (discriminator 3)\n"));
}

// Processes that end inside the handler.
TEST(MessageHandlerDeath, FatalShowsItsBoxThenAborts)
{
    // The threadsafe style runs each death test in a fresh run of the test binary, which suits the
    // threads started below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QCoreApplication::setApplicationVersion(version);
    // A fatal message on the GUI thread shows its box with Abort, then the process is killed by
    // SIGABRT.
    EXPECT_EXIT(
        {
            PrintingDialogs printing;
            Dialogs::install(&printing);
            ScopelixMessageHandler(QtFatalMsg,
                QMessageLogContext("src/Where.cpp", 9, "void f()", "default"),
                QStringLiteral("out of options"));
        },
        ::testing::KilledBySignal(SIGABRT),
        "box: Scopelix Fatal Error / FATAL: out of options / Abort / GUI thread");
    // The worker is detached and the main thread runs an event loop, so the box posted from the
    // worker is shown on the GUI thread before the abort.
    EXPECT_EXIT(
        {
            PrintingDialogs printing;
            Dialogs::install(&printing);
            std::thread worker([] {
                ScopelixMessageHandler(QtFatalMsg,
                    QMessageLogContext("src/Where.cpp", 9, "void f()", "default"),
                    QStringLiteral("from a worker"));
            });
            worker.detach();
            QEventLoop loop;
            loop.exec();
        },
        ::testing::KilledBySignal(SIGABRT),
        "box: Scopelix Fatal Error / FATAL: from a worker / Abort / GUI thread");
    // The GUI thread never gets to the box: after its wait the worker says it on stderr and
    // ends the process all the same.
    EXPECT_EXIT(
        {
            PrintingDialogs printing;
            Dialogs::install(&printing);
            std::thread([] {
                // The main thread only joins the worker and runs no event loop, so the box is
                // never shown.
                ScopelixMessageHandler(QtFatalMsg,
                    QMessageLogContext("src/Where.cpp", 9, "void f()", "default"),
                    QStringLiteral("nobody looks"));
            }).join();
        },
        ::testing::KilledBySignal(SIGABRT), "Scopelix Fatal Error: Scopelix.*FATAL: nobody looks");
    QCoreApplication::setApplicationVersion(QString());
}

// Run as a child by the test below: the handler over the sink's stderr output.
TEST(DISABLED_MessageHandlerChild, QtDebugOutput)
{
    QObject parent;
    SimpleQtLogger* logger = SimpleQtLogger::createInstance(&parent);
    // Every level goes to the console sink.
    logger->setLogLevels_console(simpleqtlogger::ENABLE_LOG_LEVELS);
    // With the file sink off and the qDebug sink on, each entry is written through qDebug and so
    // reaches the installed handler again.
    simpleqtlogger::ENABLE_LOG_SINK_FILE = false;
    simpleqtlogger::ENABLE_LOG_SINK_QDEBUG = true;
    const QtMessageHandler previous = qInstallMessageHandler(&ScopelixMessageHandler);
    qDebug("marker 7f3a");
    qInstallMessageHandler(previous);
    // The sink flags are globals; they are put back after the handler is restored.
    simpleqtlogger::ENABLE_LOG_SINK_QDEBUG = false;
    simpleqtlogger::ENABLE_LOG_SINK_FILE = true;
}

TEST(MessageHandlerChild, QtDebugOutputDoesNotComeBack)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without this variable, the filter alone would not run the disabled test.
    env.insert(QStringLiteral("GTEST_ALSO_RUN_DISABLED_TESTS"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // The child is this test binary, filtered to the one disabled test.
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=DISABLED_MessageHandlerChild.QtDebugOutput") });
    // Waits at most 60 s; a child that hangs fails here instead of blocking the run.
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    const QByteArray err = child.readAllStandardError();
    const QList<QByteArray> lines = err.split('\n');
    int marked = 0;
    for (const QByteArray& line : lines) {
        // The marker must reach stderr exactly once, as a formatted debug entry, and not again
        // through the handler.
        if (line.contains("marker 7f3a")) {
            ++marked;
            EXPECT_TRUE(line.contains("[DEBUG] marker 7f3a (")) << line.constData();
        }
    }
    EXPECT_EQ(marked, 1) << err.constData();
}

#include "MessageHandlerTest.moc"

#include "Controller.h"
#include "Dialogs.h"
#include "Locations.h"
#include "LogFolders.h"
#include "MainWindow.h"
#include "MessageHandler.h"
#include "ShownText.h"
#include "SingleApplication/SingleApplication.h"
#include "StartUp.h"
#include "sentry.h"

#include <SimpleQtLogger.h>
#include <asmCrashReport.h>

#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QMutex>
#include <QSettings>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace simpleqtlogger;

namespace {

void logLine(LogLevel level, const QString& text, unsigned int line)
{
    if (!ENABLE_LOG_LEVELS.enabled(level))
        return;
    if (SimpleQtLogger* logger = SimpleQtLogger::getInstance())
        logger->log(text, level, QStringLiteral("main"), __FILE__, line);
}

#define MAIN_LOG(level, text) logLine(level, text, __LINE__)

QString logFileOf(qint64 pid)
{
    return Locations::log() + QLatin1String("/Log_") + QString::number(pid) + QLatin1String(".log");
}

void setLogSwitches()
{
    ENABLE_LOG_SINK_FILE = true;
    ENABLE_LOG_SINK_CONSOLE = false;
    ENABLE_LOG_SINK_QDEBUG = true;
    ENABLE_LOG_SINK_SIGNAL = false;
    ENABLE_FUNCTION_STACK_TRACE = true;
    ENABLE_CONSOLE_COLOR = true;
    SimpleQtLogger::getInstance()->setLogLevels_file(ENABLE_LOG_LEVELS);
    SimpleQtLogger::getInstance()->setLogLevels_console(ENABLE_LOG_LEVELS);
}

void readConsent()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("V2"));
    const QString undecided = QStringLiteral("undefined");
    Sentry* sentry = Sentry::getInstance();
    if (settings.value(QStringLiteral("crashEnabled"), undecided).toString()
        == QLatin1String("enabled"))
        sentry->crashEnabled = true;
    if (settings.value(QStringLiteral("statEnabled"), undecided).toString()
        == QLatin1String("enabled"))
        sentry->statEnabled = true;
}

// This program started again by the crash handler to report the crash of the process it
// names, with a heap and a toolkit of its own: the report takes the crashed process's last log
// entries, and the callback's own lines go into that process's log. A batch run that had nobody
// to close a box yet gets its box as a line on stderr.
int reportCrash(SingleApplication& app, const asmCrashReport::PendingCrash& crash)
{
    const QString logFile = logFileOf(crash.processId);
    const QStringList lastEntries =
        MessageHandler::lastEntries(logFile, SimpleQtLogger::lastLogsKept);
    SimpleQtLogger::createInstance(&app);
    SimpleQtLogger::getInstance()->setLogFileName(logFile, 100000, 10);
    setLogSwitches();
    readConsent();

    // Set while the crashed process had nobody to close a box (StartUp::batchRunVariable).
    BatchDialogs batchDialogs;
    const bool batch = !qgetenv(StartUp::batchRunVariable).isEmpty();
    if (batch)
        Dialogs::install(&batchDialogs);
    crashCallback(crash.logFile, crash.written, lastEntries);
    if (batch)
        Dialogs::install(nullptr);
    return 0;
}

// What a batch run says once its window has closed: its info and debug lines go nowhere, a
// warning or worse to stderr, as Qt would write it.
void batchEndMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    const QByteArray line = ShownText::escaped(message).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}

// Qt's messages before the program's handler is installed, above all the platform's while the
// application is made (that XDG_RUNTIME_DIR is not set, that the display could not be opened).
// A batch run's stderr carries only its failure lines: the first ones wait here, bounded, and go
// to the handler once it is installed, which puts them into the log. A fatal one, after which Qt
// ends the process, is written at once.
constexpr int earlyMessagesKept = 64;
QMutex gEarlyMutex;
std::vector<std::pair<QtMsgType, QString>> gEarlyMessages;
// What the platform writes to stderr itself while the application is made, caught for the same
// runs (platformWords).
std::atomic<StartUp::StderrCapture*> gPlatformWords { nullptr };

void keepEarlyMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        if (StartUp::StderrCapture* words = gPlatformWords.load())
            words->giveBack();
        batchEndMessage(type, QMessageLogContext(), message);
        std::fflush(stderr);
        return;
    }
    const QMutexLocker lock(&gEarlyMutex);
    if (gEarlyMessages.size() < std::size_t(earlyMessagesKept))
        gEarlyMessages.emplace_back(type, ShownText::message(message));
}

// The platform's own words on stderr, caught while the application was made, go where Qt's
// early messages go: to the log as a warning, or back to Qt's output in a run with a user.
void keepPlatformWords(StartUp::StderrCapture& capture)
{
    std::size_t passedOver = 0;
    const QByteArray words = capture.take(&passedOver);
    QString text = QString::fromLocal8Bit(words);
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (passedOver > 0)
        text += QStringLiteral(" [%1 more bytes not kept]").arg(passedOver);
    if (!text.isEmpty())
        keepEarlyMessage(QtWarningMsg, QMessageLogContext(), text);
}

std::vector<std::pair<QtMsgType, QString>> takeEarlyMessages()
{
    std::vector<std::pair<QtMsgType, QString>> messages;
    const QMutexLocker lock(&gEarlyMutex);
    messages.swap(gEarlyMessages);
    return messages;
}

// The runs that keep Qt's first messages are those without a user to answer a box: an export, a
// window that cannot be shown, or a run that only answers (help, version, a command line not
// understood). What Qt calls an error there (a platform it tried before the one
// that runs, a display it did not find, the runtime folder) is no failure of the run: it goes to
// the log as a warning.
void handOnEarlyMessages()
{
    for (const auto& message : takeEarlyMessages()) {
        const QtMsgType type = message.first == QtCriticalMsg ? QtWarningMsg : message.first;
        ScopelixMessageHandler(type, QMessageLogContext(), message.second);
    }
}

// A run with a user on a display: Qt's words go to Qt's own output, as they did before it was
// known whether a display would open.
void returnEarlyMessagesToQt()
{
    qInstallMessageHandler(nullptr);
    for (const auto& message : takeEarlyMessages())
        qt_message_output(message.first, QMessageLogContext(), message.second);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("PYTHONPATH", QFile::encodeName(StartUp::pythonPath()));
    {
        QSettings settings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
        settings.beginGroup(QStringLiteral("V2"));
        if (settings.value(QStringLiteral("highDpiScaling"), false).toBool())
            QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        qputenv("QT_SCALE_FACTOR",
            StartUp::scaleFactor(settings.value(QStringLiteral("scale"), QStringLiteral("1.0"))));
    }

    // A desktop platform runs threads of its own (the display's event reader, the session bus's
    // connection), and Qt waits without end for one that did not start. Where the process gets
    // none for them (a small process limit), a batch run goes on without the display; a run with
    // a user says so and ends.
    QList<QByteArray> rawArguments;
    QStringList startArguments;
    for (int i = 0; i < argc; ++i) {
        rawArguments << QByteArray(argv[i]);
        startArguments << QString::fromLocal8Bit(argv[i]);
    }
    // A run that only answers (help, version, a command line not understood) shows no window:
    // it answers on the offscreen platform, before a display that never answers could hold it.
    QStringList ownArguments;
    for (const QByteArray& argument : StartUp::withoutQtOptions(rawArguments))
        ownArguments << QString::fromLocal8Bit(argument);
    const bool answering = StartUp::onlyAnswers(ownArguments);
    // A run that ends after its export shows no window either: it never connects to a display,
    // which might never answer, and its picture is the one a run without a display makes.
    const bool endsAfterExport = !answering && StartUp::endsAfterExport(ownArguments);
    const bool exportRun = StartUp::asksForExport(startArguments);
    // A window, and a picture alone that stays open on its display, connect to the display. An X
    // display that takes the connection and never answers it whole (a stale forwarding) would hold
    // Qt's start for ever: it gets a bounded time to answer the connection setup (one that answers
    // does so at once). Without a whole answer the run goes on offscreen: a picture alone is made
    // as a run without a display makes it, and fails; a window run ends as one that finds no
    // display, after handing its command line over where it joins a running instance (which needs
    // none). A run started again in place of one whose platform's own connection to the display
    // stalled (below) goes on so at once.
    QByteArray silentDisplay = StartUp::unansweredDisplay(
        qgetenv(StartUp::unansweredDisplayVariable), QCoreApplication::applicationPid());
    qunsetenv(StartUp::unansweredDisplayVariable);
    // The display that answered the probe, whose connection by Qt is watched; one that answered as
    // no X display does, which Qt is not given.
    QByteArray answeredDisplay;
    QByteArray noXDisplay;
    if (silentDisplay.isEmpty() && !answering && !endsAfterExport
        && StartUp::onDesktopPlatform(startArguments)
        && StartUp::xcbFirst(
            startArguments, qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"))) {
        const QByteArray display = StartUp::xDisplayName(rawArguments, qgetenv("DISPLAY"));
        const StartUp::DisplayAnswer answer = display.isEmpty()
            ? StartUp::DisplayAnswer::Absent
            : StartUp::probeXDisplay(display, StartUp::displayWaitMs);
        if (answer == StartUp::DisplayAnswer::Silent)
            silentDisplay = display;
        else if (answer == StartUp::DisplayAnswer::NoXDisplay)
            noXDisplay = display;
        if (!display.isEmpty() && answer != StartUp::DisplayAnswer::Silent)
            answeredDisplay = display;
    }
    const bool offscreen = endsAfterExport || !silentDisplay.isEmpty();
    std::vector<QByteArray> answeringBytes;
    std::vector<char*> answeringArgv;
    int answeringArgc = 0;
    int* appArgc = &argc;
    char** appArgv = argv;
    if (answering || offscreen) {
        for (const QByteArray& argument : answering ? StartUp::answeringArguments(rawArguments)
                                                    : StartUp::offscreenArguments(rawArguments))
            answeringBytes.push_back(argument);
        for (QByteArray& argument : answeringBytes)
            answeringArgv.push_back(argument.data());
        answeringArgv.push_back(nullptr);
        answeringArgc = int(answeringBytes.size());
        appArgc = &answeringArgc;
        appArgv = answeringArgv.data();
    }
    const bool displayAsked =
        !answering && !offscreen && StartUp::onDesktopPlatform(startArguments);
    bool noDisplayThreads = false;
    if (displayAsked && !StartUp::threadsStart(2)) {
        if (!exportRun) {
            std::fputs("Scopelix cannot show its window: no thread can be started for the "
                       "display\n",
                stderr);
            return StartUp::sourceNotOpened;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        noDisplayThreads = true;
    }
    // A run that finds no display goes on without one rather than in Qt's abort, which would
    // leave a script with neither an export nor a line, and a server, a container or CI without
    // even the usage: a run that exports goes on offscreen, one that needs no window (help,
    // version, a command line not understood) answers there, and one that would show its window
    // says that it cannot. Qt's words about the display it did not find go to the log.
    const bool userPlatformSet = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const QByteArray userPlatform = qgetenv("QT_QPA_PLATFORM");
    QByteArray platform = answering || offscreen
        ? QByteArray()
        : StartUp::platformWithFallback(startArguments, userPlatform, qgetenv("XDG_SESSION_TYPE"));
    // What answers as no X display does is given no connection: the run goes on as one that finds
    // no display. Where the command line names the platform, Qt connects as it was told.
    if (!noXDisplay.isEmpty() && !platform.isEmpty())
        platform = QByteArrayLiteral("offscreen");
    else
        noXDisplay.clear();
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    std::unique_ptr<StartUp::StderrCapture> platformWords;
    if (exportRun || answering || !platform.isEmpty() || !silentDisplay.isEmpty()) {
        qInstallMessageHandler(keepEarlyMessage);
        platformWords = std::make_unique<StartUp::StderrCapture>();
        gPlatformWords = platformWords.get();
    }

    // A display can answer the probe and then hold Qt's own connection without an answer (another
    // peer behind the same name, a forwarding that stalls on its second connection). Where the
    // start makes no progress for as long as the probe waited, the program starts again in this
    // process with the same command line and the user's environment, and goes on as for a
    // display that did not answer.
    std::unique_ptr<StartUp::PlatformStartWatch> startWatch;
    std::vector<QByteArray> againBytes;
    std::vector<char*> againArgv;
    std::vector<char*> againEnvironment;
    if (displayAsked && !noDisplayThreads && !answeredDisplay.isEmpty()
        && platform != "offscreen") {
        for (const QByteArray& argument : rawArguments)
            againBytes.push_back(argument);
        const std::size_t arguments = againBytes.size();
        for (char** entry = environ; *entry; ++entry) {
            const QByteArray variable(*entry);
            if (!variable.startsWith("QT_QPA_PLATFORM=")
                && !variable.startsWith(QByteArray(StartUp::unansweredDisplayVariable) + '='))
                againBytes.push_back(variable);
        }
        if (userPlatformSet)
            againBytes.push_back("QT_QPA_PLATFORM=" + userPlatform);
        againBytes.push_back(QByteArray(StartUp::unansweredDisplayVariable) + '='
            + StartUp::unansweredDisplayValue(QCoreApplication::applicationPid(), answeredDisplay));
        for (std::size_t i = 0; i < againBytes.size(); ++i)
            (i < arguments ? againArgv : againEnvironment).push_back(againBytes[i].data());
        againArgv.push_back(nullptr);
        againEnvironment.push_back(nullptr);
        const QByteArray stalledLine = "Scopelix cannot show its window: the display "
            + ShownText::escaped(QString::fromLocal8Bit(answeredDisplay)).toLocal8Bit()
            + " did not answer within " + QByteArray::number(StartUp::displayWaitMs / 1000)
            + " seconds\n";
        startWatch = std::make_unique<StartUp::PlatformStartWatch>(StartUp::displayWaitMs,
            [&againArgv, &againEnvironment, stalledLine, words = platformWords.get()] {
                // The program started again, or its line, writes to the run's own stderr.
                if (words)
                    words->giveBack();
                ::execve("/proc/self/exe", againArgv.data(), againEnvironment.data());
                // Not started again: the run ends with its line.
                (void)!::write(
                    STDERR_FILENO, stalledLine.constData(), std::size_t(stalledLine.size()));
                ::_exit(StartUp::sourceNotOpened);
            });
    }
    SingleApplication app(*appArgc, appArgv);
    startWatch.reset();
    if (platformWords) {
        gPlatformWords = nullptr;
        keepPlatformWords(*platformWords);
        platformWords.reset();
    }
    // The application's arguments as bytes: Qt has taken its own options out of the list.
    QList<QByteArray> appArguments;
    for (int i = 0; i < *appArgc; ++i)
        appArguments << QByteArray(appArgv[i]);
    // Nobody sees a window on the offscreen or minimal platform, whether the run was given it or
    // fell back to it because no display opened (displayMissing).
    const bool withoutDisplay = StartUp::withoutDisplay();
    const bool displayMissing = !platform.isEmpty() && withoutDisplay;
    // What the program starts from a window (a viewer for a document) chooses its platform as
    // it would have; a batch run keeps the fallback for the process that reports its crash.
    if (!exportRun && !platform.isEmpty()) {
        if (!userPlatformSet)
            qunsetenv("QT_QPA_PLATFORM");
        else
            qputenv("QT_QPA_PLATFORM", userPlatform);
        if (!displayMissing)
            returnEarlyMessagesToQt();
    }
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName(QStringLiteral("VIRDAK"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("virdak.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Scopelix"));
    QCoreApplication::setApplicationVersion(StartUp::version());

    asmCrashReport::PendingCrash crash;
    if (asmCrashReport::takePendingCrash(&crash))
        return reportCrash(app, crash);

    SimpleQtLogger::createInstance(&app);
    const qint64 pid = QCoreApplication::applicationPid();
    const QString logFolder = Locations::log();
    StartUp::makePrivateFolder(logFolder);
    clearLogs(logFolder, pid);
    SimpleQtLogger::getInstance()->setLogFileName(logFileOf(pid), 100000, 10);

    const QString snapshotFolder = Locations::snapshot();
    StartUp::makePrivateFolder(snapshotFolder);
    clearDirectory(snapshotFolder);

    setLogSwitches();
    // One instance per configuration-tool connection and user: a second one hands its command
    // line to the first and ends. A run that exports does its export itself and ends with its
    // status: it hands nothing over, and it does not stand in the group as its first either, where
    // a window started meanwhile would hand its command line to a run about to end. It is known
    // here, before the first line of the log, whether the run hands over.
    const QString group = StartUp::groupConnection(QCoreApplication::arguments());
    if (!group.isEmpty()) {
        app.startSingle(true, group,
            SingleApplication::UserScope | SingleApplication::SecondaryNotice
                | SingleApplication::IgnoreFilePath,
            1000);
    }
    const bool handsOver = !group.isEmpty() && app.isSecondary();
    // Without a display nobody watches a window's terminal, and a run that only answers (help,
    // version, a command line not understood) shows no window: stderr carries the answer alone.
    // A run that hands over shows no window either, and its terminal gets nothing.
    if (exportRun || withoutDisplay || handsOver
        || StartUp::onlyAnswers(QCoreApplication::arguments()))
        StartUp::setLogOnStderr(false);

    MAIN_LOG(LogLevel_INFO, QLatin1String("Scopelix v") + QCoreApplication::applicationVersion());
    MAIN_LOG(LogLevel_INFO, QLatin1String("PID: ") + QString::number(pid));
    // Each argument on a line of its own, indented: none can be taken for an entry of the log.
    QString argumentLines = QStringLiteral("Args:");
    for (const QString& argument : StartUp::escapedArguments(QCoreApplication::arguments().mid(1)))
        argumentLines += QLatin1String("\n  ") + argument;
    MAIN_LOG(LogLevel_INFO, argumentLines);
    MAIN_LOG(LogLevel_INFO, QDateTime::currentDateTime().toString(Qt::TextDate));
    if (endsAfterExport) {
        MAIN_LOG(LogLevel_INFO,
            QStringLiteral("The run ends after its export: it shows no window and opens no "
                           "display"));
    } else if (!silentDisplay.isEmpty()) {
        MAIN_LOG(LogLevel_WARNING,
            QStringLiteral("The display %1 did not answer within %2 seconds: %3")
                .arg(ShownText::escaped(QString::fromLocal8Bit(silentDisplay)),
                    QString::number(StartUp::displayWaitMs / 1000),
                    exportRun ? QStringLiteral("the batch run goes on without it")
                              : QStringLiteral("the run shows no window")));
        // A window run ends (or hands over) before the program's handler takes Qt's messages.
        if (!exportRun)
            handOnEarlyMessages();
    } else if (!noXDisplay.isEmpty()) {
        MAIN_LOG(LogLevel_WARNING,
            QStringLiteral("The display %1 answered as no X display does: %2")
                .arg(ShownText::escaped(QString::fromLocal8Bit(noXDisplay)),
                    exportRun ? QStringLiteral("the batch run goes on without it")
                              : QStringLiteral("the run shows no window")));
        if (!exportRun)
            handOnEarlyMessages();
    } else if (noDisplayThreads) {
        MAIN_LOG(LogLevel_WARNING,
            QStringLiteral("No thread can be started for the display: the batch run goes on "
                           "without it"));
    } else if (exportRun && displayMissing) {
        MAIN_LOG(LogLevel_WARNING,
            QStringLiteral("No display could be opened: the batch run goes on without it"));
    } else if (displayMissing || answering) {
        // Help, version and a command line not understood end within the parsing below: their
        // stdout and stderr carry the answer alone.
        handOnEarlyMessages();
    }
    MAIN_LOG(LogLevel_INFO, QStringLiteral("Fonts:"));
    QString fonts;
    for (const QString& family : QFontDatabase().families())
        fonts += family + QLatin1String(", ");
    MAIN_LOG(LogLevel_INFO, fonts);

    readConsent();
    Sentry* sentry = Sentry::getInstance();
    if (sentry->statEnabled) {
        sentry->send((QLatin1String("Program start\n") + QCoreApplication::applicationVersion())
                         .toStdString(),
            nlohmann::json { { "level", "info" }, { "fingerprint", { "Program start" } } });
    }

    const QString crashFolder = Locations::crashReport();
    StartUp::pruneCrashReports(crashFolder);
    asmCrashReport::setSignalHandler(crashFolder, crashCallback);

    QCommandLineParser parser;
    StartUp::addCommandLineOptions(parser);
    // Qt's parser would write its complaint itself, and with what the user typed as it is: an
    // option may hold escape sequences for the terminal, or line breaks.
    if (!parser.parse(QCoreApplication::arguments())) {
        const QString line = QCoreApplication::applicationName() + QLatin1String(": ")
            + ShownText::escaped(parser.errorText()) + QLatin1Char('\n');
        const QByteArray bytes = line.toLocal8Bit();
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
        return EXIT_FAILURE;
    }
    // Help, help with Qt's options and the version: Qt's own answers, which end the run.
    parser.process(app);

    const QString showOnlineIO = QStringLiteral("showOnlineIO");
    const QStringList onlineIOs = parser.isSet(showOnlineIO)
        ? parser.value(showOnlineIO).split(QLatin1Char(','))
        : QStringList();
    const QString connection = parser.value(QStringLiteral("ZyvConfigConnection"));
    const QString chsFile = parser.value(QStringLiteral("channel-selection-file"));
    const QString csvFile = parser.value(QStringLiteral("saveCSV"));
    const QString pngFile = parser.value(QStringLiteral("savePNG"));
    const bool restore = parser.isSet(QStringLiteral("restore"));
    const QStringList positionals = parser.positionalArguments();

    const bool batch =
        parser.isSet(QStringLiteral("saveCSV")) || parser.isSet(QStringLiteral("savePNG"));

    if (handsOver)
        return StartUp::handOff(app, QCoreApplication::arguments(), 120, 1000, 5000);

    // A batch run shows no box: each one becomes a line on stderr and in the log.
    BatchDialogs batchDialogs;
    if (batch) {
        Dialogs::install(&batchDialogs);
        qputenv(StartUp::batchRunVariable, "1");
    }

    if (positionals.size() > 2) {
        const QString line = QStringLiteral("Invalid use! More than two file arguments: ")
            + StartUp::escapedArguments(positionals).join(QLatin1Char(' '));
        MAIN_LOG(LogLevel_ERROR, line);
        if (!batch) {
            // The log is not on stderr here: the line goes there by itself, the usage to stdout.
            const QByteArray bytes = line.toLocal8Bit() + '\n';
            std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
            std::fflush(stderr);
            parser.showHelp(-2);
        }
        // A batch run's stdout carries only exported data, and its log has no copy on stderr:
        // the line and the usage go to stderr.
        const QByteArray usage = line.toLocal8Bit() + '\n' + parser.helpText().toLocal8Bit();
        std::fwrite(usage.constData(), 1, std::size_t(usage.size()), stderr);
        std::fflush(stderr);
        Dialogs::install(nullptr);
        return -2;
    }

    if (withoutDisplay && !batch) {
        const QString line = silentDisplay.isEmpty()
            ? QStringLiteral("Scopelix cannot show its window: no display could be opened")
            : QStringLiteral("Scopelix cannot show its window: the display %1 did not answer "
                             "within %2 seconds")
                  .arg(ShownText::escaped(QString::fromLocal8Bit(silentDisplay)),
                      QString::number(StartUp::displayWaitMs / 1000));
        MAIN_LOG(LogLevel_ERROR, line);
        const QByteArray bytes = line.toLocal8Bit() + '\n';
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
        return StartUp::sourceNotOpened;
    }

    MAIN_LOG(LogLevel_DEBUG, StartUp::escapedArguments(onlineIOs).join(QLatin1Char(',')));
    MAIN_LOG(LogLevel_DEBUG, ShownText::escaped(connection));
    MAIN_LOG(LogLevel_DEBUG, ShownText::escaped(chsFile));
    MAIN_LOG(LogLevel_DEBUG, StartUp::escapedArguments(positionals).join(QLatin1Char(' ')));

    qInstallMessageHandler(ScopelixMessageHandler);
    handOnEarlyMessages();

    std::unique_ptr<MainWindow> window(MainWindow::getInstance(&parser));
    window->setWindowIcon(QIcon(QStringLiteral(":Icon_SX.ico")));
    app.installEventFilter(window.get());
    QObject::connect(&app, &SingleApplication::receivedMessage, window.get(),
        &MainWindow::receivedMessage, Qt::QueuedConnection);
    window->show();

    StartUp::CommandLine line;
    line.connection = connection;
    line.onlineIOs = onlineIOs;
    line.chsFile = chsFile;
    line.restore = restore;
    line.positionals = positionals;
    line.pngFile = pngFile;
    line.csvFile = csvFile;
    line.pngAsked = parser.isSet(QStringLiteral("savePNG"));
    line.csvAsked = parser.isSet(QStringLiteral("saveCSV"));
    line.batch = batch;
    line.display = !withoutDisplay;
    if (!silentDisplay.isEmpty())
        line.silentDisplay = ShownText::escaped(QString::fromLocal8Bit(silentDisplay));
    StartUp::findLostNames(QCoreApplication::arguments(), appArguments, &line);
    // Second instances may hand over their command lines once the connection is open.
    const int result = StartUp::runCommandLine(
        *window, line, [&app] { app.setReady(true); }, [&app] { return app.exec(); });
    // A batch run's stderr carries only its failure lines, but the closing window hands Qt's
    // messages back to Qt's own output (stderr), and the window, the sources and the plug-ins
    // still talk while they go, some of them at the process's exit.
    const bool quietEnd = !qEnvironmentVariableIsEmpty(StartUp::batchRunVariable);
    if (quietEnd)
        qInstallMessageHandler(batchEndMessage);
    window.reset();
    if (quietEnd)
        qInstallMessageHandler(batchEndMessage);
    if (batch)
        Dialogs::install(nullptr);
    return result;
}

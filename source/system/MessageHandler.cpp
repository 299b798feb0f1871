#include "MessageHandler.h"

#include "Dialogs.h"
#include "Locations.h"
#include "ShownText.h"
#include "SysInfo.h"
#include "asmCrashReport.h"
#include "sentry.h"

#include "SimpleQtLogger.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

using simpleqtlogger::SimpleQtLogger;

namespace {

QMutex gWindowMutex;
QObject* gWindow = nullptr;

// Set by the crash callback when the crashed thread may hold the log sink: what is logged
// afterwards goes to stderr.
std::atomic<bool> gSinkUnavailable { false };

thread_local int tHandlerDepth = 0;

struct DepthGuard
{
    DepthGuard() { ++tHandlerDepth; }
    ~DepthGuard() { --tHandlerDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

void writeStderr(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, size_t(left));
        if (n <= 0)
            return;
        data += n;
        left -= n;
    }
}

simpleqtlogger::LogLevel levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return simpleqtlogger::LogLevel_DEBUG;
    case QtInfoMsg:
        return simpleqtlogger::LogLevel_INFO;
    case QtWarningMsg:
        return simpleqtlogger::LogLevel_WARNING;
    case QtCriticalMsg:
        return simpleqtlogger::LogLevel_ERROR;
    case QtFatalMsg:
        return simpleqtlogger::LogLevel_FATAL;
    }
    return simpleqtlogger::LogLevel_DEBUG;
}

void logMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    SimpleQtLogger* logger = SimpleQtLogger::getInstance();
    if (logger == nullptr || gSinkUnavailable.load()) {
        // Qt's own layout, written directly: Qt's default output would come back here.
        writeStderr(qFormatLogMessage(type, context, message));
        return;
    }
    logger->log(message, levelOf(type),
        QString::fromUtf8(context.function != nullptr ? context.function : ""), context.file,
        context.line > 0 ? unsigned(context.line) : 0u);
}

bool postToWindow(const char* slot, const QString& title, const QString& text)
{
    QMutexLocker lock(&gWindowMutex);
    if (gWindow == nullptr)
        return false;
    QMetaObject::invokeMethod(
        gWindow, slot, Qt::QueuedConnection, Q_ARG(QString, title), Q_ARG(QString, text));
    return true;
}

Dialogs::Message box(const QString& title, const QString& text, const QString& informativeText,
    QMessageBox::StandardButton button)
{
    Dialogs::Message message;
    message.icon = QMessageBox::Critical;
    message.title = title;
    message.text = text;
    message.informativeText = informativeText;
    message.buttons = button;
    message.defaultButton = button;
    return message;
}

// Where a box stands when its thread waits for it.
struct BoxState
{
    std::mutex mutex;
    std::condition_variable changed;
    bool shown = false;
    bool closed = false;
};

// A parent-less box through the dialog seam, on the GUI thread of a QApplication only. wait:
// the caller needs the box closed before it goes on (fatal, crash).
void showParentless(const Dialogs::Message& message, bool wait)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (qobject_cast<QApplication*>(app) == nullptr) {
        writeStderr(Dialogs::describe(message));
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        Dialogs::get().message(nullptr, message);
        return;
    }
    auto state = std::make_shared<BoxState>();
    QMetaObject::invokeMethod(
        app,
        [message, state] {
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->shown = true;
            }
            state->changed.notify_all();
            Dialogs::get().message(nullptr, message);
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->closed = true;
            }
            state->changed.notify_all();
        },
        Qt::QueuedConnection);
    if (!wait)
        return;
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->changed.wait_for(lock, std::chrono::milliseconds(MessageHandler::boxShownWithinMs),
            [&] { return state->shown; })) {
        // The GUI thread does not get to it (blocked, or no event loop): say it here instead.
        writeStderr(Dialogs::describe(message));
        return;
    }
    state->changed.wait(lock, [&] { return state->closed; });
}

// Qt hands a message issued on a thread that is inside the message handler straight to stderr.
// The report client logs what it sends: on a thread of its own, that line reaches the log.
void sendOutsideHandler(
    Sentry* sentry, const std::string& message, const nlohmann::json& attributes)
{
    try {
        std::thread([&] { sentry->send(message, attributes); }).join();
    } catch (const std::exception&) {
        // No thread left to the process, or no memory for one's state: sent from here.
        sentry->send(message, attributes);
    }
}

QString versionText()
{
    return QStringLiteral("Scopelix\n") + QCoreApplication::applicationVersion();
}

void critical(const QString& message)
{
    if (message.contains(QLatin1String("OpenGL"), Qt::CaseInsensitive)) {
        Sentry* sentry = Sentry::getInstance();
        if (sentry->crashEnabled.load()) {
            SimpleQtLogger* logger = SimpleQtLogger::getInstance();
            const QString tail = MessageHandler::anonymisedLogTail(
                logger != nullptr ? logger->getLastLogs() : QStringList());
            const QString report =
                QStringLiteral("OpenGl Error\n") + message + QStringLiteral("\n\n") + tail;
            nlohmann::json attributes;
            attributes["level"] = "error";
            attributes["fingerprint"] = nlohmann::json::array(
                { "OpenGl Error", MessageHandler::fingerprint(message).toStdString() });
            sendOutsideHandler(sentry, report.toUtf8().toStdString(), attributes);
        }
        const int at = message.indexOf(QLatin1String("OpenGL"));
        postToWindow("showOpenGlErrorMessage", QStringLiteral("OpenGl Error"),
            at >= 0 ? message.mid(at) : message);
        return;
    }
    const QString text = QStringLiteral("ERROR: ") + message;
    if (!postToWindow("showErrorMessage", QStringLiteral("Scopelix Error"), text)) {
        showParentless(
            box(QStringLiteral("Scopelix Error"), versionText(), text, QMessageBox::Ok), false);
    }
}

[[noreturn]] void fatal(const QString& message)
{
    showParentless(box(QStringLiteral("Scopelix Fatal Error"), versionText(),
                       QStringLiteral("FATAL: ") + message, QMessageBox::Abort),
        true);
    // Ending on purpose after telling the user: no crash, so no crash log.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

} // namespace

void ScopelixMessageHandler(
    QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
    case QtWarningMsg:
    case QtCriticalMsg:
    case QtFatalMsg:
        break;
    default:
        return;
    }
    // Qt says a thread that did not start as an error; the program goes on without it (the work
    // on the threads that did start, or on the one that asked), so it is no error of the user's.
    if (type == QtCriticalMsg && message.startsWith(QLatin1String("QThread::start: ")))
        type = QtWarningMsg;
    // A message may carry what a file or a user wrote (a path, a name): the log, the terminal and
    // a box get it bounded and with its control characters escaped.
    const QString shown = ShownText::message(message);
    logMessage(type, context, shown);
    if (tHandlerDepth > 0)
        return;
    const DepthGuard guard;
    if (type == QtCriticalMsg)
        critical(shown);
    else if (type == QtFatalMsg)
        fatal(shown);
}

void setMessageWindow(QObject* window)
{
    QMutexLocker lock(&gWindowMutex);
    gWindow = window;
}

void crashCallback(const QString& logFile, bool written)
{
    QStringList lastEntries;
    SimpleQtLogger* logger = SimpleQtLogger::getInstance();
    if (logger != nullptr && !logger->getLastLogs(&lastEntries, MessageHandler::crashLogWaitMs))
        gSinkUnavailable = true;
    crashCallback(logFile, written, lastEntries);
}

void crashCallback(const QString& logFile, bool written, const QStringList& lastEntries)
{
    const QString application = QCoreApplication::applicationName();
    Sentry* sentry = Sentry::getInstance();
    const bool consent = sentry->crashEnabled.load();
    SimpleQtLogger* logger = SimpleQtLogger::getInstance();

    QString text;
    if (written) {
        text = QStringLiteral("Sorry, %1 has crashed. A log file was written to:\n\n%2\n")
                   .arg(application, logFile);
        QFile file(logFile);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        QStringList lines;
        QTextStream in(&file);
        while (!in.atEnd())
            lines << in.readLine();
        file.close();
        const MessageHandler::CrashLogText log = MessageHandler::parseCrashLog(lines);
        if (consent) {
            const QString report = log.reason + QLatin1Char('\n') + log.logText
                + QStringLiteral("\n\n") + MessageHandler::anonymisedLogTail(lastEntries);
            nlohmann::json attributes;
            attributes["fingerprint"] = nlohmann::json::array({ log.reason.toUtf8().toStdString(),
                MessageHandler::fingerprint(log.stackText).toStdString() });
            sentry->send(report.toUtf8().toStdString(), attributes);
        }
    } else {
        if (consent) {
            nlohmann::json attributes;
            attributes["fingerprint"] = nlohmann::json::array({ "Program crashed" });
            sentry->send((QStringLiteral("Program crashed\ncould not write log to\n") + logFile)
                             .toUtf8()
                             .toStdString(),
                attributes);
        }
        text = QStringLiteral("Sorry, %1 has crashed and we could not write a log file to:\n\n%2\n")
                   .arg(application, logFile);
    }
    // A box inside a crashed process may never return: the report leaves first.
    if (consent)
        sentry->flush(std::chrono::milliseconds(MessageHandler::crashReportFlushMs));

    const QString title = QCoreApplication::translate("main", "%1 Crashed").arg(application);
    if (simpleqtlogger::ENABLE_LOG_LEVELS.logLevel_FATAL && logger != nullptr
        && !gSinkUnavailable.load()) {
        logger->log(title + QLatin1Char('\n') + text, simpleqtlogger::LogLevel_FATAL,
            QStringLiteral("crashCallback"), __FILE__, __LINE__);
    }
    asmCrashReport::setSignalHandler(Locations::crashReport());
    showParentless(box(title, text, QString(), QMessageBox::Ok), true);
}

namespace MessageHandler {

QString anonymisedLogTail(const QStringList& entries)
{
    QString tail = entries.join(QLatin1Char('\n'));
    const QByteArray login = SysInfo::loginName();
    if (!login.isEmpty()) {
        tail.replace(QString::fromLocal8Bit(login),
            QString::fromStdString(SysInfo::anonymise(login)), Qt::CaseSensitive);
    }
    return tail;
}

QStringList lastEntries(const QString& logFile, int maxEntries)
{
    static const QRegularExpression entryStart(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} \\[(FATAL|ERROR|WARN "
                       "|INFO |DEBUG)\\] "));
    QFile file(logFile);
    if (maxEntries <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    QStringList entries;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (entries.isEmpty() || entryStart.match(line).hasMatch())
            entries << line;
        else
            entries.last() += QLatin1Char('\n') + line;
    }
    // The file ends with a line end: the empty piece behind it is no entry.
    if (!entries.isEmpty() && entries.last().isEmpty())
        entries.removeLast();
    else if (!entries.isEmpty() && entries.last().endsWith(QLatin1Char('\n')))
        entries.last().chop(1);
    return entries.mid(qMax(0, entries.size() - maxEntries));
}

CrashLogText parseCrashLog(const QStringList& lines)
{
    static const QRegularExpression framePrefix(QStringLiteral("^\\[\\S*\\] \\S* "));
    CrashLogText log;
    for (int i = 0; i < lines.size(); ++i) {
        if (i == 3)
            log.reason = lines[i];
        else
            log.logText += lines[i] + QLatin1Char('\n');
        if (i >= 4) {
            QString location = lines[i];
            location.remove(framePrefix);
            if (!location.contains(QLatin1String("?? ??:0")))
                log.stackText += location + QLatin1Char('\n');
        }
    }
    return log;
}

QString fingerprint(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256).toHex());
}

} // namespace MessageHandler

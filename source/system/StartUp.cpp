#include "StartUp.h"

#include "Dialogs.h"
#include "MainWindow.h"
#include "Settings.h"
#include "ShownText.h"
#include "SingleApplication/SingleApplication.h"

#include <SimpleQtLogger.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDataStream>
#include <QGuiApplication>
#include <QRect>
#include <QSettings>
#include <QTextCodec>
#include <QUrl>
#include <QThread>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The hand-off's lines, as main's own.
void logLine(simpleqtlogger::LogLevel level, const QString& text, unsigned int line)
{
    if (!simpleqtlogger::ENABLE_LOG_LEVELS.enabled(level))
        return;
    if (simpleqtlogger::SimpleQtLogger* logger = simpleqtlogger::SimpleQtLogger::getInstance())
        logger->log(text, level, QStringLiteral("main"), __FILE__, line);
}

QString translated(const char* text)
{
    return QCoreApplication::translate("main", text);
}

// Where the arguments name Qt's platform: Qt takes the option with one dash or two, and the last
// one given. -1 where none does.
int platformOption(const QStringList& arguments)
{
    for (int i = arguments.size() - 1; i >= 0; --i) {
        if (arguments.at(i) == QLatin1String("-platform")
            || arguments.at(i) == QLatin1String("--platform"))
            return i;
    }
    return -1;
}

} // namespace

namespace StartUp {

QString version()
{
    return QStringLiteral("%1.%2.%3.%4").arg(2).arg(2).arg(5).arg(22703);
}

QString pythonPath()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(program).absolutePath() + QLatin1String("/Lib");
}

QByteArray scaleFactor(const QVariant& stored)
{
    const QByteArray text = stored.toString().trimmed().toLatin1();
    bool ok = false;
    const double scale = text.toDouble(&ok);
    if (ok && scale >= Settings::minScale && scale <= Settings::maxScale)
        return text;
    return QByteArrayLiteral("1.0");
}

bool makePrivateFolder(const QString& folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    QStringList missing;
    for (QString part = path; !QFileInfo::exists(part);) {
        missing.prepend(part);
        const QString parent = QFileInfo(part).path();
        if (parent == part)
            break;
        part = parent;
    }
    for (const QString& part : missing) {
        const QByteArray name = QFile::encodeName(part);
        if (::mkdir(name.constData(), S_IRWXU) != 0 && !QFileInfo(part).isDir())
            return false;
    }
    return QFileInfo(path).isDir();
}

QStringList pruneCrashReports(const QString& folder, int maxReports)
{
    QDir dir(folder);
    QStringList names = dir.entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Name | QDir::IgnoreCase);
    QStringList deleted;
    while (names.size() > maxReports) {
        const QString name = names.takeFirst();
        dir.remove(name);
        deleted.append(name);
    }
    return deleted;
}

void addCommandLineOptions(QCommandLineParser& parser)
{
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("source"), translated("Source file"));
    parser.addPositionalArgument(QStringLiteral("chs"), translated("Channel selection file"));
    parser.addOption(QCommandLineOption(QStringLiteral("showOnlineIO"),
        translated("Which I/Os should be showed"), QStringLiteral("\"io1,io2,...\"")));
    parser.addOption(QCommandLineOption(QStringLiteral("ZyvConfigConnection"),
        translated("Connection String to ZyvConfig"), QStringLiteral("\"grpc://host\"")));
    parser.addOption(QCommandLineOption(QStringLiteral("channel-selection-file"),
        translated("Open Channel selection file"), QStringLiteral("\"filename\"")));
    parser.addOption(QCommandLineOption(QStringLiteral("saveCSV"),
        translated("Save the selection as CSV and exits"), QStringLiteral("\"filename\"")));
    parser.addOption(QCommandLineOption(QStringLiteral("savePNG"), translated("Save the plot as PNG"),
        QStringLiteral("\"filename\"")));
    parser.addOption(QCommandLineOption(QStringLiteral("restore"), translated("Restore last file")));
}

bool asksForExport(const QStringList& arguments)
{
    QCommandLineParser parser;
    addCommandLineOptions(parser);
    parser.parse(arguments);
    return parser.isSet(QStringLiteral("saveCSV")) || parser.isSet(QStringLiteral("savePNG"));
}

bool endsAfterExport(const QStringList& arguments)
{
    QCommandLineParser parser;
    addCommandLineOptions(parser);
    parser.parse(arguments);
    return parser.isSet(QStringLiteral("saveCSV"));
}

bool onlyAnswers(const QStringList& arguments)
{
    QCommandLineParser parser;
    addCommandLineOptions(parser);
    return !parser.parse(arguments) || parser.isSet(QStringLiteral("help"))
        || parser.isSet(QStringLiteral("help-all")) || parser.isSet(QStringLiteral("version"))
        || parser.positionalArguments().size() > 2;
}

QList<QByteArray> withoutQtOptions(const QList<QByteArray>& arguments)
{
    // Qt's options as QCoreApplication, QGuiApplication, QApplication and the platforms take them
    // (the xcb platform's "-display", "-name", "-visual", ... whichever platform runs): those that
    // take the next argument as their value, those given with "=value", and switches.
    static const char* const withValue[] = { "-platform", "-platformpluginpath", "-platformtheme",
        "-plugin", "-qwindowgeometry", "-qwindowtitle", "-qwindowicon", "-geometry", "-title",
        "-icon", "-session", "-style", "-stylesheet", "-qmljsdebugger", "-display", "-name",
        "-visual" };
    static const char* const withEquals[] = { "-style=", "-stylesheet=", "-qmljsdebugger=" };
    static const char* const switches[] = { "-reverse", "-testability", "-widgetcount", "-qdevel",
        "-qdebug", "-nograb", "-dograb", "-sync" };
    QList<QByteArray> own;
    for (int i = 0; i < arguments.size(); ++i) {
        QByteArray option = arguments.at(i);
        if (i == 0 || !option.startsWith('-')) {
            own << option;
            continue;
        }
        if (option.startsWith("--"))
            option.remove(0, 1);
        const auto is = [&option](const char* name) { return option == name; };
        const auto begins = [&option](const char* name) { return option.startsWith(name); };
        if (std::any_of(std::begin(withValue), std::end(withValue), is))
            ++i;
        else if (!std::any_of(std::begin(withEquals), std::end(withEquals), begins)
            && !std::any_of(std::begin(switches), std::end(switches), is))
            own << arguments.at(i);
    }
    return own;
}

QList<QByteArray> answeringArguments(const QList<QByteArray>& arguments)
{
    QList<QByteArray> answering = withoutQtOptions(arguments);
    if (answering.isEmpty())
        answering << QByteArray();
    answering.insert(1, QByteArrayLiteral("offscreen"));
    answering.insert(1, QByteArrayLiteral("-platform"));
    return answering;
}

QList<QByteArray> offscreenArguments(const QList<QByteArray>& arguments)
{
    // The platform's choice, and what the xcb platform takes (or Qt takes where xcb is its
    // platform) and the offscreen platform does not.
    static const char* const withValue[] = { "-platform", "-display", "-name", "-visual",
        "-geometry", "-title", "-icon" };
    static const char* const switches[] = { "-nograb", "-dograb", "-sync" };
    QList<QByteArray> kept;
    for (int i = 0; i < arguments.size(); ++i) {
        QByteArray option = arguments.at(i);
        if (i == 0 || !option.startsWith('-')) {
            kept << option;
            continue;
        }
        if (option.startsWith("--"))
            option.remove(0, 1);
        const auto is = [&option](const char* name) { return option == name; };
        if (std::any_of(std::begin(withValue), std::end(withValue), is))
            ++i;
        else if (!std::any_of(std::begin(switches), std::end(switches), is))
            kept << arguments.at(i);
    }
    if (kept.isEmpty())
        kept << QByteArray();
    kept.insert(1, QByteArrayLiteral("offscreen"));
    kept.insert(1, QByteArrayLiteral("-platform"));
    return kept;
}

QString groupConnection(const QStringList& arguments)
{
    QCommandLineParser parser;
    addCommandLineOptions(parser);
    if (!parser.parse(arguments) || parser.isSet(QStringLiteral("help"))
        || parser.isSet(QStringLiteral("help-all")) || parser.isSet(QStringLiteral("version"))
        || parser.isSet(QStringLiteral("saveCSV")) || parser.isSet(QStringLiteral("savePNG")))
        return QString();
    return parser.value(QStringLiteral("ZyvConfigConnection"));
}

bool onDesktopPlatform(const QStringList& arguments)
{
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const int option = platformOption(arguments);
    if (option >= 0 && option + 1 < arguments.size())
        platform = arguments.at(option + 1);
    const QString name = platform.section(QLatin1Char(':'), 0, 0);
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

QByteArray platformWithFallback(
    const QStringList& arguments, const QByteArray& environment, const QByteArray& sessionType)
{
    if (platformOption(arguments) >= 0)
        return QByteArray();
    if (environment.isEmpty()) {
        return sessionType == "wayland" ? QByteArrayLiteral("wayland;xcb;offscreen")
                                        : QByteArrayLiteral("xcb;offscreen");
    }
    for (const QByteArray& entry : environment.split(';')) {
        const QByteArray name = entry.split(':').value(0).trimmed();
        if (name == "offscreen" || name == "minimal")
            return QByteArray();
    }
    return environment + QByteArrayLiteral(";offscreen");
}

bool withoutDisplay()
{
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

bool xcbFirst(
    const QStringList& arguments, const QByteArray& environment, const QByteArray& sessionType)
{
    QByteArray platform = environment.split(';').value(0);
    const int option = platformOption(arguments);
    if (option >= 0)
        platform =
            option + 1 < arguments.size() ? arguments.at(option + 1).toLocal8Bit() : QByteArray();
    else if (platform.trimmed().isEmpty())
        platform =
            sessionType == "wayland" ? QByteArrayLiteral("wayland") : QByteArrayLiteral("xcb");
    return platform.split(':').value(0).trimmed() == "xcb";
}

QByteArray xDisplayName(const QList<QByteArray>& arguments, const QByteArray& environment)
{
    QByteArray name = environment;
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == "-display" || arguments.at(i) == "--display")
            name = arguments.at(++i);
    }
    return name;
}

namespace {

using ProbeClock = std::chrono::steady_clock;

int millisecondsLeft(ProbeClock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ProbeClock::now()).count();
    return int(std::max<long long>(0, std::min<long long>(left, std::numeric_limits<int>::max())));
}

// A socket file descriptor, closed with the object.
class ProbeSocket
{
public:
    explicit ProbeSocket(int domain)
        : mFd(::socket(domain, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
    }
    ~ProbeSocket()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    ProbeSocket(const ProbeSocket&) = delete;
    ProbeSocket& operator=(const ProbeSocket&) = delete;

    int fd() const { return mFd; }

private:
    int mFd;
};

// Waits for events on fd until the deadline: whether one came.
bool waitFor(int fd, short events, ProbeClock::time_point deadline)
{
    for (;;) {
        pollfd entry { fd, events, 0 };
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// How a read of a given number of bytes ended.
enum class Read
{
    Whole,
    // The peer closed the connection (or reset it) first.
    Closed,
    // The deadline passed first.
    Late,
};

// Reads size bytes from fd into buffer, or passes them by where buffer is null, before the
// deadline.
Read readWhole(int fd, char* buffer, std::size_t size, ProbeClock::time_point deadline)
{
    char passed[4096];
    std::size_t got = 0;
    while (got < size) {
        if (!waitFor(fd, POLLIN, deadline))
            return Read::Late;
        const std::size_t wanted = buffer ? size - got : std::min(size - got, sizeof passed);
        const ssize_t n = ::recv(fd, buffer ? buffer + got : passed, wanted, 0);
        if (n > 0)
            got += std::size_t(n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return Read::Closed;
    }
    return Read::Whole;
}

DisplayAnswer answerOf(Read read)
{
    return read == Read::Late ? DisplayAnswer::Silent : DisplayAnswer::Absent;
}

// The connection setup of the X protocol (11.0, little-endian, no authorisation) sent on a
// connected socket, and its answer read whole, as Qt's library reads it: 8 bytes, whose first
// says refused (0), accepted (1) or authenticate (2) and whose last two the length of the data
// that follow, in 4-byte units and in the byte order asked for. The first byte is judged as soon
// as it comes: a peer that is no X display may send that one and then wait for the program to
// speak, and the bytes after it would only be waited for until the deadline.
DisplayAnswer setUp(int fd, ProbeClock::time_point deadline)
{
    static const char request[12] = { 'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request))
        return DisplayAnswer::Absent;
    unsigned char head[8];
    const Read firstRead = readWhole(fd, reinterpret_cast<char*>(head), 1, deadline);
    if (firstRead != Read::Whole)
        return answerOf(firstRead);
    if (head[0] > 2)
        return DisplayAnswer::NoXDisplay;
    const Read headRead =
        readWhole(fd, reinterpret_cast<char*>(head) + 1, sizeof head - 1, deadline);
    if (headRead != Read::Whole)
        return answerOf(headRead);
    const std::size_t length = 4 * (std::size_t(head[6]) | std::size_t(head[7]) << 8);
    const Read dataRead = readWhole(fd, nullptr, length, deadline);
    return dataRead == Read::Whole ? DisplayAnswer::Answers : answerOf(dataRead);
}

// Connects a non-blocking socket and sets up the connection; Absent where the connection is
// refused, Silent where it is not made in time (a listener whose queue is full, a host that
// never answers). connected tells whether the connection was made: Qt's library tries the next
// address only where it was not, and takes what the first one made answers.
DisplayAnswer probeAt(int domain, const sockaddr* address, socklen_t length,
    ProbeClock::time_point deadline, bool* connected)
{
    *connected = false;
    const ProbeSocket socket(domain);
    if (socket.fd() < 0)
        return DisplayAnswer::Absent;
    if (::connect(socket.fd(), address, length) != 0) {
        if (errno == EAGAIN)
            return DisplayAnswer::Silent;
        if (errno != EINPROGRESS)
            return DisplayAnswer::Absent;
        if (!waitFor(socket.fd(), POLLOUT, deadline))
            return DisplayAnswer::Silent;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return DisplayAnswer::Absent;
    }
    *connected = true;
    return setUp(socket.fd(), deadline);
}

DisplayAnswer probeUnix(
    const QByteArray& path, bool abstract, ProbeClock::time_point deadline, bool* connected)
{
    *connected = false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const int offset = abstract ? 1 : 0;
    if (std::size_t(path.size() + offset) >= sizeof address.sun_path)
        return DisplayAnswer::Absent;
    std::memcpy(address.sun_path + offset, path.constData(), std::size_t(path.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(offset)
        + std::size_t(path.size()) + (abstract ? 0 : 1));
    return probeAt(
        AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, deadline, connected);
}

DisplayAnswer probeTcp(const QByteArray& host, int port, ProbeClock::time_point deadline)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return DisplayAnswer::Absent;
    DisplayAnswer answer = DisplayAnswer::Absent;
    bool connected = false;
    for (const addrinfo* at = found; at && !connected && answer == DisplayAnswer::Absent;
         at = at->ai_next)
        answer = probeAt(at->ai_family, at->ai_addr, at->ai_addrlen, deadline, &connected);
    ::freeaddrinfo(found);
    return answer;
}

} // namespace

DisplayAnswer probeXDisplay(const QByteArray& name, int waitMs)
{
    const ProbeClock::time_point deadline = ProbeClock::now() + std::chrono::milliseconds(waitMs);
    // "[protocol/]host:number[.screen]"; a name of a path (launchd's) and DECnet's "host::number"
    // are not tried.
    QByteArray protocol;
    QByteArray rest = name;
    const int colon = rest.lastIndexOf(':');
    const int slash = rest.indexOf('/');
    if (name.startsWith('/') || colon < 0)
        return DisplayAnswer::Absent;
    if (slash >= 0 && slash < colon) {
        protocol = rest.left(slash);
        rest = rest.mid(slash + 1);
    }
    const int separator = rest.lastIndexOf(':');
    QByteArray host = rest.left(separator);
    if (host.endsWith(':'))
        return DisplayAnswer::Absent;
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    const QByteArray digits = rest.mid(separator + 1).split('.').value(0);
    bool ok = !digits.isEmpty()
        && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int number = ok ? digits.toInt(&ok) : -1;
    if (!ok || number > 65535 - 6000)
        return DisplayAnswer::Absent;
    const int port = 6000 + number;

    if (!protocol.isEmpty() && protocol != "unix")
        return probeTcp(host.isEmpty() ? QByteArrayLiteral("localhost") : host, port, deadline);
    if (protocol.isEmpty() && !host.isEmpty() && host != "unix")
        return probeTcp(host, port, deadline);
    const QByteArray socketFile = "/tmp/.X11-unix/X" + QByteArray::number(number);
    for (const bool abstract : { true, false }) {
        bool connected = false;
        const DisplayAnswer answer = probeUnix(socketFile, abstract, deadline, &connected);
        if (connected || answer != DisplayAnswer::Absent)
            return answer;
    }
    if (!protocol.isEmpty() || !host.isEmpty())
        return DisplayAnswer::Absent;
    return probeTcp(QByteArrayLiteral("localhost"), port, deadline);
}

bool threadsStart(int count)
{
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    std::vector<std::thread> threads;
    bool all = true;
    try {
        threads.reserve(std::size_t(std::max(count, 0)));
        // Each one waits until all were asked for: together they hold as many threads as count.
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&] {
                std::unique_lock<std::mutex> lock(mutex);
                released.wait(lock, [&] { return done; });
            });
        }
    } catch (const std::exception&) {
        all = false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    released.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    return all;
}

namespace {

// What the system says of how long a thread of this process ran and waited to run, and how
// often it ran (/proc/self/task/<thread>/schedstat): it changes whenever the thread runs or is
// woken, and stays as it is while the thread waits. Empty where the system does not say.
QByteArray schedulingOf(pid_t thread)
{
    const QByteArray path = "/proc/self/task/" + QByteArray::number(thread) + "/schedstat";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    return n > 0 ? QByteArray(text, int(n)) : QByteArray();
}

} // namespace

struct PlatformStartWatch::State
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;
};

PlatformStartWatch::PlatformStartWatch(int waitMs, std::function<void()> stalled)
    : PlatformStartWatch(
        waitMs, [thread = ::gettid()] { return schedulingOf(thread); }, std::move(stalled))
{
}

PlatformStartWatch::PlatformStartWatch(
    int waitMs, std::function<QByteArray()> progress, std::function<void()> stalled)
    : mState(new State)
{
    State* const state = mState;
    const auto watch = [state, waitMs, progress = std::move(progress),
                           stalled = std::move(stalled)] {
        const auto step = std::chrono::milliseconds(std::clamp(waitMs / 50, 1, 100));
        const auto bound = std::chrono::milliseconds(waitMs);
        QByteArray seen = progress();
        ProbeClock::time_point still = ProbeClock::now();
        std::unique_lock<std::mutex> lock(state->mutex);
        for (;;) {
            if (state->ended.wait_for(lock, step, [state] { return state->done; }))
                return;
            const QByteArray now = progress();
            if (!now.isEmpty() && now != seen) {
                seen = now;
                still = ProbeClock::now();
            } else if (ProbeClock::now() - still >= bound) {
                break;
            }
        }
        lock.unlock();
        stalled();
    };
    try {
        mState->thread = std::thread(watch);
    } catch (const std::exception&) {
        // No thread: the start goes on unwatched.
    }
}

PlatformStartWatch::~PlatformStartWatch()
{
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        mState->done = true;
    }
    mState->ended.notify_all();
    if (mState->thread.joinable())
        mState->thread.join();
    delete mState;
}

bool PlatformStartWatch::watching() const
{
    return mState->thread.joinable();
}

struct StderrCapture::State
{
    std::size_t keptBytes = 0;
    // stderr as it was, and the file in memory that stands in for it.
    int saved = -1;
    int file = -1;
    std::atomic<bool> givenBack { false };
};

StderrCapture::StderrCapture(std::size_t keptBytes)
    : mState(new State)
{
    mState->keptBytes = keptBytes;
    mState->saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (mState->saved < 0)
        return;
    mState->file = ::memfd_create("stderr", MFD_CLOEXEC);
    std::fflush(stderr);
    if (mState->file < 0 || ::dup2(mState->file, STDERR_FILENO) < 0) {
        ::close(mState->saved);
        mState->saved = -1;
    }
}

StderrCapture::~StderrCapture()
{
    take();
    if (mState->file >= 0)
        ::close(mState->file);
    delete mState;
}

bool StderrCapture::capturing() const
{
    return mState->saved >= 0 && !mState->givenBack;
}

void StderrCapture::giveBack()
{
    if (mState->saved >= 0 && !mState->givenBack.exchange(true))
        ::dup2(mState->saved, STDERR_FILENO);
}

QByteArray StderrCapture::take(std::size_t* passedOver)
{
    if (passedOver)
        *passedOver = 0;
    if (mState->saved < 0)
        return QByteArray();
    std::fflush(stderr);
    giveBack();
    ::close(mState->saved);
    mState->saved = -1;
    // What was written is read from the start, whatever descriptor wrote it (they share the
    // file's offset).
    struct stat status = {};
    if (::fstat(mState->file, &status) != 0 || status.st_size <= 0)
        return QByteArray();
    const auto size = std::size_t(status.st_size);
    QByteArray kept(int(std::min(size, mState->keptBytes)), '\0');
    std::size_t got = 0;
    while (got < std::size_t(kept.size())) {
        const ssize_t n =
            ::pread(mState->file, kept.data() + got, std::size_t(kept.size()) - got, off_t(got));
        if (n > 0)
            got += std::size_t(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    kept.truncate(int(got));
    if (passedOver)
        *passedOver = size - got;
    return kept;
}

QByteArray unansweredDisplayValue(qint64 processId, const QByteArray& display)
{
    return QByteArray::number(processId) + ':' + display;
}

QByteArray unansweredDisplay(const QByteArray& value, qint64 processId)
{
    const int colon = value.indexOf(':');
    if (colon <= 0 || value.left(colon) != QByteArray::number(processId))
        return QByteArray();
    return value.mid(colon + 1);
}

void setLogOnStderr(bool on)
{
    if (simpleqtlogger::SimpleQtLogger* logger = simpleqtlogger::SimpleQtLogger::getInstance())
        logger->setLogLevels_console(on ? simpleqtlogger::ENABLE_LOG_LEVELS
                                        : simpleqtlogger::EnableLogLevels { false, false, false,
                                            false, false });
}

QStringList escapedArguments(const QStringList& arguments)
{
    QStringList shown;
    shown.reserve(arguments.size());
    for (const QString& argument : arguments)
        shown << ShownText::escaped(argument);
    return shown;
}

namespace {

// bytes decoded piece by piece, each piece the shortest that the system's encoding decodes and
// gives back as it was; a byte that begins none as U+DC00 + byte.
QString decodedKeepingBytes(const QByteArray& bytes)
{
    QTextCodec* codec = QTextCodec::codecForLocale();
    QString text;
    for (int at = 0; at < bytes.size();) {
        int taken = 0;
        for (int length = 1; length <= 4 && at + length <= bytes.size() && taken == 0; ++length) {
            const QByteArray piece = bytes.mid(at, length);
            const QString decoded = codec->toUnicode(piece);
            if (!decoded.isEmpty() && codec->fromUnicode(decoded) == piece) {
                text += decoded;
                taken = length;
            }
        }
        if (taken == 0) {
            text += QChar(ushort(0xdc00 + uchar(bytes.at(at))));
            taken = 1;
        }
        at += taken;
    }
    return text;
}

// Whether the character at of text is a byte kept by decodedKeepingBytes: a low surrogate of
// that range without its high one.
bool keptByte(const QString& text, int at)
{
    const ushort code = text.at(at).unicode();
    return code >= 0xdc80 && code <= 0xdcff && (at == 0 || !text.at(at - 1).isHighSurrogate());
}

} // namespace

QStringList bytesKept(const QStringList& decoded, const QList<QByteArray>& raw)
{
    QStringList kept = decoded;
    if (raw.size() != decoded.size())
        return kept;
    for (int i = 0; i < kept.size(); ++i) {
        if (QFile::encodeName(decoded.at(i)) != raw.at(i))
            kept[i] = decodedKeepingBytes(raw.at(i));
    }
    return kept;
}

QString lostName(const QString& name)
{
    QString shown;
    bool lost = false;
    int from = 0;
    for (int at = 0; at < name.size(); ++at) {
        if (!keptByte(name, at))
            continue;
        lost = true;
        shown += ShownText::escaped(name.mid(from, at - from))
            + QStringLiteral("\\x%1").arg(
                uint(name.at(at).unicode() & 0xff), 2, 16, QLatin1Char('0'));
        from = at + 1;
    }
    return lost ? shown + ShownText::escaped(name.mid(from)) : QString();
}

QString localFileKeepingBytes(const QUrl& url)
{
    const QString path = url.toLocalFile();
    if (!url.host().isEmpty())
        return path;
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return bytesKept({ path }, { bytes }).value(0);
}

void findLostNames(const QStringList& decoded, const QList<QByteArray>& raw, CommandLine* line)
{
    QCommandLineParser parser;
    addCommandLineOptions(parser);
    if (!parser.parse(bytesKept(decoded, raw)))
        return;
    line->lostPositionals.clear();
    for (const QString& positional : parser.positionalArguments())
        line->lostPositionals << lostName(positional);
    line->lostChsFile = lostName(parser.value(QStringLiteral("channel-selection-file")));
    line->lostPngFile = lostName(parser.value(QStringLiteral("savePNG")));
    line->lostCsvFile = lostName(parser.value(QStringLiteral("saveCSV")));
}

QByteArray argumentMessage(const QStringList& arguments)
{
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << arguments;
    return message;
}

bool readArgumentMessage(const QByteArray& message, QStringList* arguments)
{
    QDataStream stream(message);
    stream.setVersion(QDataStream::Qt_5_6);
    // The count is read here rather than by QStringList's own operator, which reserves
    // whatever count the bytes announce.
    quint32 count = 0;
    stream >> count;
    // Each element takes at least its 4-byte length.
    if (stream.status() != QDataStream::Ok || count > quint32(message.size() / 4))
        return false;
    QStringList list;
    for (quint32 i = 0; i < count; ++i) {
        QString argument;
        stream >> argument;
        if (stream.status() != QDataStream::Ok)
            return false;
        list.append(argument);
    }
    if (!stream.atEnd())
        return false;
    *arguments = list;
    return true;
}

int handOff(SingleApplication& app, const QStringList& arguments, int waits, int intervalMs,
    int pauseMs)
{
    using namespace simpleqtlogger;
    bool ready = app.isReady();
    for (int wait = 0; !ready && wait < waits; ++wait) {
        logLine(LogLevel_INFO, QLatin1String("Wait for Server ") + QString::number(wait), __LINE__);
        QThread::msleep(static_cast<unsigned long>(intervalMs));
        ready = app.isReady();
    }
    if (!ready) {
        logLine(LogLevel_WARNING, QStringLiteral("Timeout waiting for Server"), __LINE__);
        return 1;
    }
    logLine(LogLevel_INFO,
        QLatin1String("Send Message : ") + escapedArguments(arguments).join(QLatin1Char(' ')),
        __LINE__);
    if (!app.sendMessage(argumentMessage(arguments), 100)) {
        logLine(LogLevel_WARNING,
            QStringLiteral("Send Message failed: the first instance did not take the message"),
            __LINE__);
        return 1;
    }
    QThread::msleep(static_cast<unsigned long>(pauseMs));
    return 0;
}

namespace {

// The first failure of a batch run decides its status.
void fail(int* status, int failure)
{
    if (*status == 0)
        *status = failure;
}

// Why a file named on the command line is not opened or written, though it may exist.
QString notEncodable()
{
    return QStringLiteral("the name is not valid in the system's encoding");
}

} // namespace

QString lostNameRefusal(const QString& name)
{
    const QString lost = lostName(name);
    return lost.isEmpty() ? QString()
                          : QStringLiteral("Open %1 failed: %2").arg(lost, notEncodable());
}

int runCommandLine(MainWindow& window, const CommandLine& line,
    const std::function<void()>& connected, const std::function<int()>& eventLoop)
{
    // The picture of a batch run is the view at the window's size. Without a display the window
    // was fitted into the offscreen screen of 800 x 600, where the tool column leaves the view too
    // narrow to read: it gets the layout of a full-HD screen instead.
    if (line.batch && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        window.setGeometry(QRect(QPoint(0, 0), batchWindowSize));
        QCoreApplication::processEvents();
    }
    int status = 0;
    // The run goes on without the display it was given, and fails: its user is not shown the
    // window that a picture alone stays open in.
    if (!line.silentDisplay.isEmpty()) {
        Dialogs::get().failure(QStringLiteral("Scopelix cannot show its window: the display %1 "
                                              "did not answer within %2 seconds; the picture is "
                                              "made without it")
                                   .arg(line.silentDisplay, QString::number(displayWaitMs / 1000)));
        fail(&status, sourceNotOpened);
    }
    // A name that the system's encoding does not give back names another file than the user's:
    // what the run would read from it is refused, one line each, and nothing is opened.
    if (line.connection.isEmpty() && !line.restore && !line.positionals.isEmpty()) {
        int lost = 0;
        const QString lostSource = line.lostPositionals.value(0);
        const QString lostChs = line.positionals.size() == 2 ? line.lostPositionals.value(1)
            : line.onlineIOs.isEmpty()                       ? line.lostChsFile
                                                             : QString();
        if (!lostSource.isEmpty()) {
            Dialogs::get().failure(
                QStringLiteral("Open %1 failed: %2").arg(lostSource, notEncodable()));
            fail(&lost, sourceNotOpened);
        }
        if (!lostChs.isEmpty()) {
            Dialogs::get().failure(
                QStringLiteral("No Plot selected: the channel selection file %1: %2")
                    .arg(lostChs, notEncodable()));
            fail(&lost, MainWindow::NoView);
        }
        if (lost != 0) {
            fail(&status, lost);
            if (!line.batch)
                return eventLoop();
            window.close();
            return status;
        }
    }
    // The online IOs and a channel selection both name the channels of the one view: a second
    // file wins over the IOs, the IOs over the option's file. What is left unused is said.
    if (line.connection.isEmpty() && line.restore && !line.onlineIOs.isEmpty()) {
        Dialogs::get().failure(
            QStringLiteral("--showOnlineIO is not used: --restore rebuilds the stored views"));
    } else if (line.connection.isEmpty() && !line.onlineIOs.isEmpty()) {
        if (line.positionals.size() == 2) {
            Dialogs::get().failure(
                QStringLiteral("--showOnlineIO is not used: %1 names the channels")
                    .arg(ShownText::escaped(line.positionals[1])));
        } else if (line.positionals.size() == 1 && !line.chsFile.isEmpty()) {
            Dialogs::get().failure(
                QStringLiteral("%1 is not used: --showOnlineIO names the channels")
                    .arg(ShownText::escaped(line.chsFile)));
        }
    }
    // A file read only in part still opens, and its exports hold that part; the run fails as
    // for a file that did not open.
    const auto opened = [&window, &status](DataSource* source) {
        if (!source || window.openedPartly())
            fail(&status, sourceNotOpened);
    };
    if (!line.connection.isEmpty()) {
        if (!window.openPlugin(line.connection, line.onlineIOs))
            fail(&status, sourceNotOpened);
        connected();
    } else if (line.restore) {
        QSettings settings;
        const QString last = settings.value(QStringLiteral("V2/chs/FileName")).toString();
        // With nothing stored no file was named that could fail to open: what such a run lacks
        // is a view, which its export says.
        if (!last.isEmpty())
            opened(window.openFile(last, QString()));
    } else if (line.positionals.size() == 1) {
        opened(line.onlineIOs.isEmpty() ? window.openFile(line.positionals[0], line.chsFile)
                                        : window.openFile(line.positionals[0], line.onlineIOs));
    } else if (line.positionals.size() == 2) {
        opened(window.openFile(line.positionals[0], line.positionals[1]));
    }

    // A target is written under the name given or not at all.
    const auto lostTarget = [&status](const QString& lost) {
        Dialogs::get().failure(QStringLiteral("Failed to save %1: %2").arg(lost, notEncodable()));
        fail(&status, MainWindow::NotWritten);
    };
    // An empty name is no target: without a word the run would end as if it had written one.
    const auto noTarget = [&status](const char* option) {
        Dialogs::get().failure(QStringLiteral("Failed to save: the option --%1 names no file")
                                   .arg(QLatin1String(option)));
        fail(&status, MainWindow::NotWritten);
    };
    bool pngWritten = true;
    if (line.pngAsked && line.pngFile.isEmpty()) {
        noTarget("savePNG");
        pngWritten = false;
    } else if (!line.pngFile.isEmpty() && !line.lostPngFile.isEmpty()) {
        lostTarget(line.lostPngFile);
        pngWritten = false;
    } else if (!line.pngFile.isEmpty()) {
        const MainWindow::ExportStatus exported = window.savePNG(line.pngFile);
        pngWritten = exported == MainWindow::Exported;
        if (!pngWritten)
            fail(&status, exported);
    }

    if (line.csvAsked && line.csvFile.isEmpty()) {
        noTarget("saveCSV");
        window.close();
        return status;
    }
    if (!line.csvFile.isEmpty() && !line.lostCsvFile.isEmpty()) {
        lostTarget(line.lostCsvFile);
        window.close();
        return status;
    }
    if (!line.csvFile.isEmpty()) {
        const MainWindow::ExportStatus exported = window.saveCSV(line.csvFile);
        if (exported != MainWindow::Exported)
            fail(&status, exported);
        return status;
    }
    if (!pngWritten || (line.batch && !line.display)) {
        window.close();
        return status;
    }
    if (line.batch) {
        Dialogs::install(nullptr);
        qunsetenv(batchRunVariable);
        setLogOnStderr(true);
    }
    return eventLoop();
}

} // namespace StartUp

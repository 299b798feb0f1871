#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <functional>

class MainWindow;
class QCommandLineParser;
class QUrl;
class SingleApplication;

// Pieces of the program's start that tests reach without starting the program.
namespace StartUp {

// The program's version text.
QString version();

// The folder PYTHONPATH names: the folder of the running program file (as the system names it,
// whatever argv[0] says) followed by "/Lib".
QString pythonPath();

// What QT_SCALE_FACTOR gets from the stored "scale": its text when it reads as a number within
// the range the display settings accept, else "1.0".
QByteArray scaleFactor(const QVariant& stored);

// Makes folder with its missing parents, each new one readable by the user alone. False when it
// does not exist afterwards.
bool makePrivateFolder(const QString& folder);

// Deletes from the crash-report folder the first names (case-insensitive name order) until at
// most maxReports files are left. Returns the names deleted.
QStringList pruneCrashReports(const QString& folder, int maxReports = 100);

// The program's command line: help, version, the positionals "source" and "chs", and the options
// "showOnlineIO", "ZyvConfigConnection", "channel-selection-file", "saveCSV", "savePNG" and
// "restore", in that order.
void addCommandLineOptions(QCommandLineParser& parser);

// Whether arguments ask for a batch export ("saveCSV" or "savePNG"), read before the command
// line is processed: a batch run's stderr carries only its failure lines from its first log line
// on.
bool asksForExport(const QStringList& arguments);
// Whether arguments ask for a run that ends after its export ("saveCSV"): it shows no window, and
// so needs no display.
bool endsAfterExport(const QStringList& arguments);
// Whether arguments (the application's, without Qt's own options) ask only for an answer and no
// window: help, the version, a command line the parser does not understand or one with more than
// two files. Such a run's stderr carries its answer alone, not the log.
bool onlyAnswers(const QStringList& arguments);
// The command line (program first) without the options Qt takes for itself, with one dash or
// two, and their values ("-platform", "-style", "-display", ...): what the program's parser reads
// once the application is made. Read before that, when it is not yet known which platform runs:
// the options of every platform are left out, whichever one takes them.
QList<QByteArray> withoutQtOptions(const QList<QByteArray>& arguments);
// The command line that a run which only answers makes its application of: arguments without
// Qt's options, on the offscreen platform, so that the answer waits for no display (one that
// never answers holds Qt's connection for ever).
QList<QByteArray> answeringArguments(const QList<QByteArray>& arguments);

// The command line that a run which ends after its export makes its application of: on the
// offscreen platform, as a run without a display makes its own, whatever display or platform it
// names. The options that choose a platform or a display, which the offscreen platform would
// leave for the program's parser ("-platform", "-display", "-geometry", ...), are left out with
// their values; Qt's other options stay for Qt.
QList<QByteArray> offscreenArguments(const QList<QByteArray>& arguments);

// The configuration-tool connection whose group a run joins (one instance per connection and
// user): the value of "ZyvConfigConnection" for a run that would show its window; empty for one
// that exports, that only answers with the usage or the version, or whose command line the
// parser does not understand.
QString groupConnection(const QStringList& arguments);

// Whether Qt would run the program on a desktop platform (a display, a session bus), whose own
// threads it waits for without end where they do not start: not where the platform that the
// arguments ("-platform" or "--platform") or QT_QPA_PLATFORM name is "offscreen" or "minimal".
bool onDesktopPlatform(const QStringList& arguments);
// Whether count threads start side by side now (each one is joined again before this returns).
bool threadsStart(int count);
// What QT_QPA_PLATFORM becomes, so that a display that cannot be opened (none set, or one gone)
// leaves the run on the offscreen platform instead of in Qt's abort: a run that exports goes on
// there, one that needs no window (help, version, a command line not understood) answers, and
// one that would show its window says that it cannot. The platforms Qt would try (environment's
// value; where that is empty, as Qt chooses by sessionType, XDG_SESSION_TYPE: "wayland" then
// "xcb" in a Wayland session, else "xcb"), then "offscreen". Empty where nothing changes: the
// arguments name a platform ("-platform" or "--platform"), or environment's list already names
// "offscreen" or "minimal".
QByteArray platformWithFallback(
    const QStringList& arguments, const QByteArray& environment, const QByteArray& sessionType);
// Whether the platform Qt tries first is "xcb" (an X display): the platform the arguments name
// ("-platform" or "--platform", the last one), else the first of environment's list
// (QT_QPA_PLATFORM), else as Qt chooses by sessionType (XDG_SESSION_TYPE: "wayland" first in a
// Wayland session).
bool xcbFirst(
    const QStringList& arguments, const QByteArray& environment, const QByteArray& sessionType);
// The X display the xcb platform connects to: the value of the last "-display" (or "--display")
// of arguments, else environment (DISPLAY).
QByteArray xDisplayName(const QList<QByteArray>& arguments, const QByteArray& environment);

// How an X display answers the start of a connection.
enum class DisplayAnswer
{
    // It answered the connection setup whole (whether it lets the program in or not): the 8 bytes
    // of its head and the data whose length they announce.
    Answers,
    // Nothing takes the connection, the peer closes it before its answer is whole, or the name is
    // none that is tried here: Qt's own connection fails at once too.
    Absent,
    // It took the connection, or the connection was not made, and no whole answer came within the
    // time given (none, or a part of one): a stale forwarding, whose connection would hold Qt's
    // start for ever.
    Silent,
    // Its answer begins with a byte that begins none of the X protocol's (0 refused, 1 accepted,
    // 2 to authenticate): what listens there is no X display, and Qt's library would wait on it
    // for the rest of an answer that never comes. That first byte decides it, without waiting
    // for the others.
    NoXDisplay,
};
// Connects to the X display called name ("[protocol/][host]:number[.screen]"; an empty host or
// "unix" is the local socket, tried as Qt's xcb library tries it: the abstract one, the file in
// /tmp/.X11-unix, then TCP on localhost where no host was given) and sends the connection setup
// request, waiting at most waitMs milliseconds in all for the whole answer.
DisplayAnswer probeXDisplay(const QByteArray& name, int waitMs);
// How long a run that would show its window (a window run, a picture alone) waits for its X
// display to answer, and for the platform's own connection to it to go on.
constexpr int displayWaitMs = 5000;

// Watches the start of the platform on the thread that makes the watch (the application's
// construction, in which Qt connects to the display): where that thread neither runs nor is woken
// for waitMs milliseconds in one stretch (a display that answered the probe and then holds Qt's
// own connection without an answer), stalled is called once, on the watch's own thread, while
// the watched thread is still held. The watch ends with the object. Where the system does not
// say how the thread runs, the time since the watch began counts instead.
class PlatformStartWatch
{
public:
    PlatformStartWatch(int waitMs, std::function<void()> stalled);
    // The same with what tells the watched thread's progress: a text that changes whenever it
    // makes progress, empty where that is not known.
    PlatformStartWatch(
        int waitMs, std::function<QByteArray()> progress, std::function<void()> stalled);
    ~PlatformStartWatch();
    PlatformStartWatch(const PlatformStartWatch&) = delete;
    PlatformStartWatch& operator=(const PlatformStartWatch&) = delete;

    // False where no thread could be started for the watch: nothing is watched.
    bool watching() const;

private:
    struct State;
    State* mState;
};

// Catches what is written to file descriptor 2 while it lives: the platform's libraries write
// there directly, past Qt's message handler (Xlib's "invalid setup" while it connects to a
// display), where a batch run's stderr must carry its own lines alone. A file in memory stands in
// for stderr meanwhile, so that no writer ever waits on it (as one would on a full pipe) and no
// thread is needed; of what was written, the first keptBytes bytes are kept and the others
// counted. Where no such file can be had, nothing is caught and stderr stays as it was.
class StderrCapture
{
public:
    explicit StderrCapture(std::size_t keptBytes = 65536);
    // Gives stderr back (take()).
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    bool capturing() const;
    // Puts stderr back as it was, at once, for the program's own words (a line before the process
    // ends or starts again): only a descriptor is set, so any thread may call it, more than once.
    // What was caught until then is still taken by take().
    void giveBack();
    // Gives stderr back and returns what was written to it meanwhile: at most keptBytes bytes,
    // and in passedOver how many more were written.
    QByteArray take(std::size_t* passedOver = nullptr);

private:
    struct State;
    State* mState;
};

// The variable through which a run whose platform's connection to its display stalled hands the
// display's name to the same program started again in its place (same process, same command
// line), which goes on as for a display that did not answer: "<process id>:<display>".
constexpr char unansweredDisplayVariable[] = "SCOPELIX_UNANSWERED_DISPLAY";
// The value of unansweredDisplayVariable for the display of the process processId.
QByteArray unansweredDisplayValue(qint64 processId, const QByteArray& display);
// The display that value names for the process processId; empty where it names another process
// (a variable left in the environment of a program this one started) or is none.
QByteArray unansweredDisplay(const QByteArray& value, qint64 processId);

// Whether the application runs without a display ("offscreen" or "minimal"): nobody sees its
// window.
bool withoutDisplay();

// The log's copy on stderr: every level the log writes (a run with a user), or none (a batch
// run, whose failures are each one line of their own on stderr).
void setLogOnStderr(bool on);

// Each argument as the failure lines show a name (ShownText::escaped), for the log: a path may
// hold escape sequences that clear the terminal of whoever reads it, or line breaks that would
// split its entry into lines without a time stamp.
QStringList escapedArguments(const QStringList& arguments);

// The arguments Qt's parser reads, decoded as the application decodes them, with every argument
// whose bytes (raw, the same arguments) the system's encoding does not give back decoded anew:
// each byte it cannot decode as a lone surrogate U+DC00 + byte. Parsed as the program parses
// decoded, a value taken from such an argument carries those bytes, which no decoded text holds.
QStringList bytesKept(const QStringList& decoded, const QList<QByteArray>& raw);
// A file name taken from bytesKept's arguments as the failure lines show a name
// (ShownText::escaped), each byte the system's encoding could not decode as "\xd6". Empty where
// there is none: the name decoded is the one the user gave.
QString lostName(const QString& name);

// The local file that url names, with its name's bytes (a file manager's copy or drag carries
// them percent-encoded) kept where the system's encoding does not decode them, as bytesKept
// keeps them. url is a local file's.
QString localFileKeepingBytes(const QUrl& url);
// Why a file whose name holds bytes the system's encoding does not give back is not opened (as
// the command line, a paste and a drop say it), empty for a name that is whole: "Open <name>
// failed: the name is not valid in the system's encoding", the name as lostName shows it.
QString lostNameRefusal(const QString& name);

// What a second instance hands to the first: its argument list (program path first) in a
// QDataStream of version Qt_5_6, so that arguments with blanks stay whole.
QByteArray argumentMessage(const QStringList& arguments);
// False when message is no such list.
bool readArgumentMessage(const QByteArray& message, QStringList* arguments);

// A second instance hands its arguments to the first instance of its group: it waits until the
// first is ready (at most waits times intervalMs), sends them and pauses pauseMs so that the
// first can read them. Logs to the log sink directly (the message handler is not installed yet).
// 0 when handed over; 1 when the first never became ready or the sending failed.
int handOff(SingleApplication& app, const QStringList& arguments, int waits, int intervalMs,
    int pauseMs);

// What the command line asks of a run once the main window is up.
struct CommandLine
{
    QString connection;
    QStringList onlineIOs;
    QString chsFile;
    bool restore = false;
    QStringList positionals;
    QString pngFile;
    QString csvFile;
    // The options were given, whatever their values: an empty name is refused, not ignored.
    bool pngAsked = false;
    bool csvAsked = false;
    // An export was asked for: main has the batch dialogs installed since before the window was
    // made, so that nothing waits for a user.
    bool batch = false;
    // A batch run with "savePNG" alone stays open for its user once the picture is written, but
    // only on a display: without one nobody could close it, and it ends.
    bool display = true;
    // The display that did not answer (probeXDisplay), as a failure line shows it: the run went
    // on without it, and fails with sourceNotOpened.
    QString silentDisplay;
    // The files whose names the system's encoding does not give back as the user's bytes, as
    // lostName shows them (empty where the name is whole), in the order of positionals and for
    // the options: the name decoded is another file's, which is neither opened nor written.
    QStringList lostPositionals;
    QString lostChsFile;
    QString lostPngFile;
    QString lostCsvFile;
};

// The lost names of line's files (StartUp::lostName) from the application's arguments as decoded
// and as bytes.
void findLostNames(const QStringList& decoded, const QList<QByteArray>& raw, CommandLine* line);

// In the environment while a batch run has its batch dialogs installed: a process started to
// report its crash (which inherits the environment) has nobody to show a box either.
constexpr char batchRunVariable[] = "SCOPELIX_BATCH_RUN";

// The window of a batch run without a display (the offscreen platform): a full-HD screen.
constexpr QSize batchWindowSize(1920, 1080);

// Exit statuses of a batch run beside MainWindow::ExportStatus.
constexpr int sourceNotOpened = 2;

// Opens in window what the command line names and writes the batch exports (a batch run without
// a display first gives the window batchWindowSize). The run then ends (a CSV export; a picture
// that was not written closes the window) or the window stays open: the program's own dialogs
// are installed again, for a user is there from now on, and eventLoop runs. connected is called
// once a configuration-tool connection is open. Returns the first failure of the batch run, else
// the event loop's result (0 when it does not run).
int runCommandLine(MainWindow& window, const CommandLine& line,
    const std::function<void()>& connected, const std::function<int()>& eventLoop);

} // namespace StartUp

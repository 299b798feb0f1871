#pragma once

// Shared support of the program's tests (test_app): the scripted dialog seam installed for the
// whole binary, file-less sources whose opening steps a test scripts, and a recorder of signals.

#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include "Controller.h"
#include "MyAxis.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"

#include <ToolWindowManager.h>

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QList>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPointer>
#include <QStandardItemModel>
#include <QUndoStack>
#include <QProgressDialog>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

// Receives the URLs the program hands to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// Keeps what the clipboard holds while it lives and puts it back when it goes: a case that sets
// the clipboard, or runs a command that does, leaves it to the next case as it found it (a case
// that leaves 16 MiB of text there makes every later paste take them).
class ClipboardKeeper
{
public:
    ClipboardKeeper();
    ~ClipboardKeeper();
    ClipboardKeeper(const ClipboardKeeper&) = delete;
    ClipboardKeeper& operator=(const ClipboardKeeper&) = delete;

private:
    // Each format the clipboard offered, with its bytes; none for an empty clipboard.
    std::vector<std::pair<QString, QByteArray>> mFormats;
};

// The dialog seam every test of this binary runs with. Installed before the first test; at the
// start of each test its queue and record are empty.
ScriptedDialogs& scriptedDialogs();

// A one-shot gate for worker threads: wait() blocks until release() was called (then never
// again).
class Latch
{
public:
    void release();
    void wait();
    // Waits at most timeout; true when released.
    bool waitFor(std::chrono::milliseconds timeout);
    bool isReleased() const;

private:
    mutable std::mutex mMutex;
    std::condition_variable mReleased;
    bool mOpen = false;
};

// A source without a file: its IOs are given in code and appear when it is opened, and each of
// its steps can be scripted. init may throw a std::logic_error (data read but cut) or a
// std::runtime_error (unreadable) and may wait on a latch first (it runs on a worker); open may
// throw; close deletes the object as the file sources do, or keeps it as a plug-in stays with
// its loader. Counters tell which steps ran (any thread).
class ScriptedSource : public TestSource
{
public:
    struct IOSpec
    {
        QString name;
        std::vector<double> samples;
        IOType type = IOType::Double;
        QString unit {};
    };

    enum class Failure
    {
        None,
        Logic,
        Runtime,
        // PartialRead: the file was read in part.
        Partial
    };

    explicit ScriptedSource(const QString& name = QStringLiteral("src"), QObject* parent = nullptr);
    ~ScriptedSource() override;

    // The IOs open() builds (an IO "t" becomes the time IO).
    void setIOs(std::vector<IOSpec> ios) { mSpecs = std::move(ios); }
    // Builds them now, as a successful open does.
    void openNow();
    // A time IO "t" of n samples 0.1 s apart and the named IOs, IO k (from 1) holding k * i at
    // sample i.
    static std::vector<IOSpec> ramps(const QStringList& names, int n);

    void init(const QString& path) override;
    void init(std::istream* stream) override;
    void open(const QString& path) override;
    void close() override;
    QString getFileName() override { return mFileName.isEmpty() ? mName : mFileName; }

    Failure initFailure = Failure::None;
    Failure openFailure = Failure::None;
    QString failureText = QStringLiteral("scripted failure");
    // When set, init waits on it before anything else.
    Latch* initLatch = nullptr;
    // Whether close() deletes the object (a file source) or keeps it (a plug-in).
    bool deleteOnClose = false;
    // Whether open(path) names the source after the file, as the file sources do.
    bool namedByPath = false;

    std::atomic<int> initCalls { 0 };
    std::atomic<int> openCalls { 0 };
    std::atomic<int> closeCalls { 0 };

private:
    void fail(Failure failure) const;

    std::vector<IOSpec> mSpecs;
};

// A source that counts how often the controller ran and stopped it.
class CountingSource : public ScriptedSource
{
public:
    using ScriptedSource::ScriptedSource;
    void run() override { ++runs; }
    void stop() override { ++stops; }
    int runs = 0;
    int stops = 0;
};

// Watches the progress dialogs shown while it lives: how many, their labels, whether one was
// application-modal; with abortAt set, clicks "Abort" (a real click) once a dialog shows that
// value, that is that many channels of a view build done.
class ProgressDialogWatch : public QObject
{
public:
    explicit ProgressDialogWatch(int abortAt = -1);
    ~ProgressDialogWatch() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QList<QPointer<QProgressDialog>> seen;
    QStringList labels;
    int shown = 0;
    bool modal = false;
    bool clicked = false;

private:
    int mAbortAt;
};

// Records the signals of an object in the order they come, each as its name and its arguments
// where they print plainly: "chsChanged(0x0,\"\",false)" is shown as "chsChanged(null,,false)".
// No Q_OBJECT: the recorder answers its dynamic slots itself in qt_metacall.
class SignalRecorder : public QObject
{
public:
    // Records every signal of object declared by its own class (not those of QObject).
    explicit SignalRecorder(QObject* object);
    ~SignalRecorder() override;

    QStringList names() const;
    const QStringList& entries() const { return mEntries; }
    // The entries whose signal is name.
    QStringList of(const QString& name) const;
    void clear() { mEntries.clear(); }

    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;

private:
    QObject* mObject;
    std::vector<QMetaMethod> mSignals;
    QStringList mEntries;
};

// The folder tests write pictures into for a look.
QString testOutputDir();

// Every key below the settings group "V2/chs" with its value ("key=value"), sorted, read with a
// fresh settings object.
QStringList storedChs();

// A controller as the main window makes it: a window shown offscreen with a menu bar and the plot
// area as its central widget, the IO-tree, property and cursor models, hardware rendering off.
// Every signal of the controller is recorded in order. Sources made through source() are
// deleted after the controller unless a test deleted them before. The dialog script must be used
// up when a test ends.
class ControllerTest : public ::testing::Test
{
protected:
    ControllerTest();
    ~ControllerTest() override;

    void SetUp() override;
    void TearDown() override;

    // Whether the controller gets a cursor model.
    virtual bool withCursorModel() const { return true; }

    // A file-less source of these IOs, opened (its IOs built).
    ScriptedSource* source(const QString& name, std::vector<ScriptedSource::IOSpec> ios);
    // A source with "t" (n samples, 0.1 s apart) and ramps of these names.
    ScriptedSource* rampSource(const QString& name, const QStringList& ios, int n = 11);
    // A channel over the IO of source with this name; null when there is none.
    static QSharedPointer<MyChannel> channelOf(DataSource* source, const QString& name);
    // A new view of source through the controller.
    MyCustomPlot* view(DataSource* source, const QString& title = QString());
    // Adds channel to plot on axis (null: the plot chooses) through the stack.
    MyAxis* add(
        MyCustomPlot* plot, const QSharedPointer<MyChannel>& channel, MyAxis* axis = nullptr);
    // The names of the channels registered with source, but its time channel "t", sorted.
    static QStringList registered(DataSource* source);
    // The value axes of a plot, oldest first.
    static QList<MyAxis*> axesOf(MyCustomPlot* plot);
    // Lets queued work run (deferred deletions and the coalesced settings store).
    static void settle();
    QUndoStack* stack() const;

    std::unique_ptr<QMainWindow> window;
    ToolWindowManager* area = nullptr;
    QMenuBar* menuBar = nullptr;
    QStandardItemModel* treeModel = nullptr;
    QStandardItemModel* tableModel = nullptr;
    QStandardItemModel* cursorModel = nullptr;
    Controller* controller = nullptr;
    std::unique_ptr<SignalRecorder> recorder;
    std::vector<QPointer<ScriptedSource>> sources;
    // Channels the test keeps alive (plots and labels hold them weakly).
    QVector<QSharedPointer<MyChannel>> channels;
};

// The tool windows in the order of MainWindow::toolWindows(); a test names them with
// "using namespace ToolWindowIndex".
namespace ToolWindowIndex {
enum Tool
{
    IO,
    Cursors,
    Consent,
    Properties,
    ChannelEditor
};
} // namespace ToolWindowIndex

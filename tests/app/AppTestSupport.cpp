/*
 * Sets up the app tests: a global environment puts one ScriptedDialogs behind the Dialogs seam and
 * a fixed font on the application for the whole binary, and a listener clears that script before
 * each test. ControllerTest builds a main window, plot area, item models and a Controller with a
 * SignalRecorder on it, and tears them down in reverse order, deleting its ScriptedSources last.
 * ScriptedSource serves IOs built from specs and throws scripted failures from init and open,
 * optionally held by a Latch. SignalRecorder turns each signal of an object into a text such as
 * "chsChanged(set,3,true)"; ClipboardKeeper and ProgressDialogWatch restore the clipboard and
 * watch progress dialogs.
 */
#include "AppTestSupport.h"

#include "Dialogs.h"
#include "FileSource.h"
#include "Settings.h"
#include "StructuralCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QMetaType>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Owned by the environment; null outside its SetUp and TearDown, where scriptedDialogs() must not
// be called.
ScriptedDialogs* sDialogs = nullptr;

// Every test of this binary answers the dialog seam from a script and measures text in one
// fixed font.
class AppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // One fixed font makes measured text widths the same on every machine.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(9);
        QApplication::setFont(font);
        sDialogs = new ScriptedDialogs;
        Dialogs::install(sDialogs);
    }

    void TearDown() override
    {
        // Uninstalled before deletion, so the seam never points at a freed script.
        Dialogs::install(nullptr);
        delete sDialogs;
        sDialogs = nullptr;
    }
};

// Forgets what an earlier test left in the script (that test failed for it already).
class DialogsReset : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        // Guarded because the listener is registered apart from the environment that creates the
        // script.
        if (sDialogs)
            sDialogs->reset();
    }
};

// Runs during static initialisation, before the tests start; googletest owns the environment and
// the listener from here on.
const bool sRegistered = [] {
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DialogsReset);
    return true;
}();

} // namespace

ClipboardKeeper::ClipboardKeeper()
{
    // Every format is copied as raw bytes; without clipboard data nothing is kept, and the
    // destructor clears the clipboard.
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) {
        for (const QString& format : data->formats())
            mFormats.emplace_back(format, data->data(format));
    }
}

ClipboardKeeper::~ClipboardKeeper()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (mFormats.empty()) {
        clipboard->clear();
        return;
    }
    // The clipboard takes ownership of the new data object.
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : mFormats)
        data->setData(format, bytes);
    clipboard->setMimeData(data);
}

ScriptedDialogs& scriptedDialogs()
{
    return *sDialogs;
}

void Latch::release()
{
    {
        // Set under the lock and notified outside it; a waiter rechecks mOpen after waking.
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
    }
    mReleased.notify_all();
}

void Latch::wait()
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The predicate also covers a release that came before the wait and spurious wake-ups.
    mReleased.wait(lock, [this] { return mOpen; });
}

bool Latch::waitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // False only when the timeout passed with the latch still closed.
    return mReleased.wait_for(lock, timeout, [this] { return mOpen; });
}

bool Latch::isReleased() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mOpen;
}

ScriptedSource::ScriptedSource(const QString& name, QObject* parent)
    : TestSource(name, parent)
{
}

ScriptedSource::~ScriptedSource() = default;

// t runs 0, 0.1, 0.2 and so on; the k-th named IO (from 0) is (k + 1) times the sample index: with
// n 3, A gives 0, 1, 2 and B gives 0, 2, 4.
std::vector<ScriptedSource::IOSpec> ScriptedSource::ramps(const QStringList& names, int n)
{
    std::vector<IOSpec> specs;
    IOSpec time { QStringLiteral("t"), {}, IOType::Double, QStringLiteral("s") };
    for (int i = 0; i < n; ++i)
        time.samples.push_back(i * 0.1);
    specs.push_back(time);
    for (int k = 0; k < names.size(); ++k) {
        IOSpec io { names[k], {}, IOType::Double, QString() };
        for (int i = 0; i < n; ++i)
            io.samples.push_back(double(k + 1) * i);
        specs.push_back(io);
    }
    return specs;
}

void ScriptedSource::openNow()
{
    std::vector<MyIO> ios;
    for (const IOSpec& spec : mSpecs)
        ios.emplace_back(this, spec.name, spec.type, spec.unit, spec.samples);
    // Each call builds new IOs from the specs, so a reopen starts from the same samples.
    replaceIOs(std::move(ios));
}

void ScriptedSource::fail(Failure failure) const
{
    // Any value other than the three handled here returns without throwing.
    if (failure == Failure::Logic)
        throw std::logic_error(failureText.toStdString());
    if (failure == Failure::Runtime)
        throw std::runtime_error(failureText.toStdString());
    if (failure == Failure::Partial)
        throw PartialRead(failureText.toStdString());
}

void ScriptedSource::init(const QString& path)
{
    ++initCalls;
    // Blocks init on its calling thread until the test releases the latch, so the test can look at
    // a load in progress.
    if (initLatch)
        initLatch->wait();
    // An empty path keeps the earlier file name.
    if (!path.isEmpty())
        mFileName = path;
    fail(initFailure);
}

void ScriptedSource::init(std::istream*)
{
    ++initCalls;
    if (initLatch)
        initLatch->wait();
    fail(initFailure);
}

void ScriptedSource::open(const QString& path)
{
    ++openCalls;
    // Thrown before the name or IOs change, so a failed open leaves the source as it was.
    fail(openFailure);
    if (namedByPath)
        mName = QFileInfo(path).fileName();
    openNow();
}

void ScriptedSource::close()
{
    ++closeCalls;
    if (deleteOnClose) {
        // After this, no member may be touched: return at once; the fixture's guarded pointer
        // reads null and its delete then does nothing.
        delete this;
        return;
    }
    clearChannels();
    dropIOs();
}

SignalRecorder::SignalRecorder(QObject* object)
    : mObject(object)
{
    const QMetaObject* meta = object->metaObject();
    // Starts after QObject's own methods, so destroyed and objectNameChanged are not recorded.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        // Signal number slot arrives in qt_metacall as id slot, counted past this class's own
        // methods.
        const int slot = int(mSignals.size());
        mSignals.push_back(method);
        // A dynamic connection: each signal arrives in qt_metacall with its own slot number.
        QMetaObject::connect(
            object, i, this, staticMetaObject.methodCount() + slot, Qt::DirectConnection, nullptr);
    }
}

SignalRecorder::~SignalRecorder() = default;

QStringList SignalRecorder::names() const
{
    QStringList names;
    for (const QString& entry : mEntries)
        names << entry.left(entry.indexOf(QLatin1Char('(')));
    return names;
}

QStringList SignalRecorder::of(const QString& name) const
{
    QStringList found;
    for (const QString& entry : mEntries) {
        if (entry.startsWith(name + QLatin1Char('(')))
            found << entry;
    }
    return found;
}

int SignalRecorder::qt_metacall(QMetaObject::Call call, int id, void** arguments)
{
    // QObject handles its own methods and returns the id minus its method count; a negative id
    // means the call is done.
    id = QObject::qt_metacall(call, id, arguments);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod)
        return id;
    // Not one of the recorded signals: the id is passed on, reduced by their count, as the
    // meta-call convention expects.
    if (id >= int(mSignals.size()))
        return id - int(mSignals.size());
    const QMetaMethod& method = mSignals[std::size_t(id)];
    QStringList texts;
    for (int p = 0; p < method.parameterCount(); ++p) {
        const int type = method.parameterType(p);
        // arguments[0] is the return value; parameter p sits at p + 1.
        void* value = arguments[p + 1];
        QString text;
        if (type == QMetaType::QString) {
            text = *static_cast<const QString*>(value);
        } else if (type == QMetaType::Bool) {
            text =
                *static_cast<const bool*>(value) ? QStringLiteral("true") : QStringLiteral("false");
        } else if (type == QMetaType::Int) {
            text = QString::number(*static_cast<const int*>(value));
        } else if (method.parameterTypes().at(p).endsWith('*')) {
            // A pointer: only whether it is set prints plainly.
            text =
                *static_cast<void* const*>(value) ? QStringLiteral("set") : QStringLiteral("null");
        } else {
            // Any other type is written as its type name, such as "double", not its value.
            text = QString::fromLatin1(method.parameterTypes().at(p));
        }
        texts << text;
    }
    mEntries << QString::fromLatin1(method.name()) + QLatin1Char('(') + texts.join(QLatin1Char(','))
            + QLatin1Char(')');
    // -1 marks the call as handled.
    return -1;
}

QString testOutputDir()
{
    const QString dir = QStringLiteral(SCOPELIX_TEST_OUTPUT_DIR);
    QDir().mkpath(dir);
    return dir;
}

QStringList storedChs()
{
    // Read straight from the application's settings store and sorted, so comparisons do not depend
    // on key order.
    QSettings settings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
    settings.beginGroup(QStringLiteral("V2/chs"));
    QStringList lines;
    for (const QString& key : settings.allKeys())
        lines << key + QLatin1Char('=') + settings.value(key).toString();
    lines.sort();
    return lines;
}

ControllerTest::ControllerTest() = default;

ControllerTest::~ControllerTest() = default;

void ControllerTest::SetUp()
{
    // Software rendering, so the tests run without a graphics driver.
    Settings::getInstance()->setHardwareRendering(false);
    window = std::make_unique<QMainWindow>();
    menuBar = new QMenuBar(window.get());
    window->setMenuBar(menuBar);
    area = new ToolWindowManager(window.get());
    area->setObjectName(QStringLiteral("Plots"));
    area->setWindowTitle(QStringLiteral("Plots"));
    window->setCentralWidget(area);
    window->resize(900, 800);
    treeModel = new QStandardItemModel(window.get());
    tableModel = new QStandardItemModel(window.get());
    // Only a fixture that asks for it gets a cursor model; otherwise the controller receives
    // nullptr.
    if (withCursorModel())
        cursorModel = new QStandardItemModel(0, 5, window.get());
    controller = new Controller(window.get(), area, menuBar, treeModel, tableModel, cursorModel);
    recorder = std::make_unique<SignalRecorder>(controller);
    window->show();
    // The window must be exposed before tests measure or draw widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

void ControllerTest::TearDown()
{
    // An answer left unused here fails the test before the fixture is torn down.
    scriptedDialogs().verifyAndReset();
    // The recorder goes first so that it records nothing of the controller's destruction; the
    // window, which owns the area and models, goes after the controller; sources last, through
    // their guarded pointers.
    recorder.reset();
    delete controller;
    controller = nullptr;
    channels.clear();
    window.reset();
    for (const QPointer<ScriptedSource>& source : sources)
        delete source.data();
    sources.clear();
}

ScriptedSource* ControllerTest::source(const QString& name, std::vector<ScriptedSource::IOSpec> ios)
{
    auto* made = new ScriptedSource(name);
    made->setIOs(std::move(ios));
    // Opened at once, so the source has its IOs before a test registers it.
    made->openNow();
    sources.emplace_back(made);
    return made;
}

ScriptedSource* ControllerTest::rampSource(const QString& name, const QStringList& ios, int n)
{
    return source(name, ScriptedSource::ramps(ios, n));
}

QSharedPointer<MyChannel> ControllerTest::channelOf(DataSource* source, const QString& name)
{
    const QSharedPointer<MyIO> io = source->getIO(name);
    // A null channel when the source has no IO of that name.
    return io ? QSharedPointer<MyChannel>::create(io) : QSharedPointer<MyChannel>();
}

MyCustomPlot* ControllerTest::view(DataSource* source, const QString& title)
{
    return controller->addPlot(title.isEmpty() ? source->getName() : title, source);
}

MyAxis* ControllerTest::add(
    MyCustomPlot* plot, const QSharedPointer<MyChannel>& channel, MyAxis* axis)
{
    channels.append(channel);
    // Pushed through the controller as one undo step; the result is the shown axis labelled with
    // the channel's id, or null when none is.
    controller->addUndoCommand(new AddChannelCommand(plot, axis, channel, true), true);
    for (MyAxis* shown : axesOf(plot)) {
        if (shown->hasLabel(channel->getId()))
            return shown;
    }
    return nullptr;
}

QStringList ControllerTest::registered(DataSource* source)
{
    QStringList names;
    for (const QSharedPointer<MyChannel>& channel : source->getChannels()) {
        // The time channel is left out and the names sorted, so tests compare only their own
        // channels.
        if (channel->getName() != QLatin1String("t"))
            names << channel->getName();
    }
    names.sort();
    return names;
}

QList<MyAxis*> ControllerTest::axesOf(MyCustomPlot* plot)
{
    QList<MyAxis*> axes;
    const QList<QCPAxis*> left = plot->axisRect()->axes(QCPAxis::atLeft);
    // Walked from the last left axis to the first.
    for (auto it = left.crbegin(); it != left.crend(); ++it) {
        if (auto* axis = qobject_cast<MyAxis*>(*it))
            axes.append(axis);
    }
    return axes;
}

void ControllerTest::settle()
{
    // Three rounds, since a deletion or event handled in one round can post more work for the
    // next.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QUndoStack* ControllerTest::stack() const
{
    // The first QUndoStack child of the controller.
    return controller->findChild<QUndoStack*>();
}

ProgressDialogWatch::ProgressDialogWatch(int abortAt)
    : mAbortAt(abortAt)
{
    qApp->installEventFilter(this);
}

ProgressDialogWatch::~ProgressDialogWatch()
{
    qApp->removeEventFilter(this);
}

bool ProgressDialogWatch::eventFilter(QObject* watched, QEvent* event)
{
    auto* dialog = qobject_cast<QProgressDialog*>(watched);
    // Counts each dialog once, on its first show; later shows are ignored.
    if (!dialog || event->type() != QEvent::Show || seen.contains(dialog))
        return false;
    seen << dialog;
    ++shown;
    labels << dialog->labelText();
    // Stays true once any application-modal dialog was seen.
    modal = modal || dialog->windowModality() == Qt::ApplicationModal;
    auto* bar = dialog->findChild<QProgressBar*>();
    // Without an abort value or a progress bar the dialog is only counted.
    if (mAbortAt < 0 || !bar)
        return false;
    // Clicks Abort when the bar reaches mAbortAt; clicked is shared, so only one click is ever
    // made, across all dialogs.
    QObject::connect(bar, &QProgressBar::valueChanged, this, [this, dialog](int value) {
        if (value != mAbortAt || clicked)
            return;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            // Only a visible button with the text Abort is clicked.
            if (button->text() == QLatin1String("Abort") && button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                clicked = true;
            }
        }
    });
    return false;
}

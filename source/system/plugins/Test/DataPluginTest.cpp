/*
 * A test data source whose Worker thread produces four channels: a time series t, a sine, a square
 * wave and noise. The worker collects samples in its own buffers and, once per cycle, hands them
 * to the shared IOs through tryappend. tryappend only try-locks the mutex, so the worker never
 * waits on the GUI. On the GUI thread, update holds the same mutex while it evaluates channels,
 * and refresh logs and resets the cycle statistics once a second. close stops the worker and the
 * timers and retries every 10 ms until all three are idle; open first finishes any close still
 * pending.
 */
#include "DataPluginTest.h"

#include "MyIO.h"
#include "Settings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCursor>
#include <QDebug>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

namespace {

MyIO* newBuffer(DataPluginTest* owner, const char* name)
{
    return new MyIO(owner, QString::fromLatin1(name), IOType::Double, QString(), {});
}

// The number of leading samples of the time IO strictly older than its newest minus window.
// Time only grows, so a binary search finds it; no copy of the samples is made.
unsigned olderThanWindow(const MyIO& time, double window)
{
    // This is a lower bound: it returns the index of the first sample no older than the limit. For
    // example, with times 0, 1, 2, 3, 4 and a window of 2, the limit is 2 and the result is 2; the
    // sample at exactly the limit is kept.
    const int size = time.size();
    if (size == 0)
        return 0;
    const double limit = time.at(unsigned(size - 1)) - window;
    unsigned low = 0;
    unsigned high = unsigned(size);
    while (low < high) {
        const unsigned middle = low + (high - low) / 2;
        if (time.at(middle) < limit)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

Worker::Worker(DataPluginTest* owner)
    : QThread(owner)
    , mOwner(owner)
{
    mBuffers = { newBuffer(owner, "t"), newBuffer(owner, "Sine"), newBuffer(owner, "Rect"),
        newBuffer(owner, "Noise") };
}

Worker::~Worker()
{
    // Never terminated: the owner asks it to stop and joins it before it goes.
    requestInterruption();
    wait();
    for (MyIO* buffer : mBuffers)
        delete buffer;
}

// The angular frequency is 5, so the period is 2π/5, about 1.26 s.
double Worker::dSine(double t)
{
    return std::sin(5.0 * t);
}

double Worker::dRect(double t)
{
    // floor(2t) mod 2 alternates between 0 and 1 every half second, which maps to -1 and +1. For
    // example t = 0.3 gives -1 and t = 0.7 gives +1.
    return 2.0 * std::fmod(std::floor(2.0 * t), 2.0) - 1.0;
}

double Worker::dNoise(int r)
{
    // r lies in 0 to 32767, so the result spans -0.01 to +0.01.
    return r / 32767.0 / 50.0 - 0.01;
}

double Worker::dBufferedSpan() const
{
    const std::vector<double> time = mBuffers[0]->getArray();
    // The span runs from the oldest to the newest buffered time, so a single sample gives 0.
    return time.empty() ? 0.0 : time.back() - time.front();
}

void Worker::setStep(double seconds)
{
    mStep = seconds;
}

void Worker::setCycleGate(std::function<void()> gate)
{
    mCycleGate = std::move(gate);
}

// Buffers left over from an earlier run are cleared first. Each cycle calls the gate, checks for
// interruption, advances t, records one sample per channel and hands them over. The interruption
// check comes after the gate, so a gate that holds the thread back still lets it stop once it
// returns.
void Worker::run()
{
    for (MyIO* buffer : mBuffers)
        buffer->clear();
    mRunning = true;
    QElapsedTimer timer;
    timer.start();
    double t = 0.0;
    while (mRunning) {
        if (mCycleGate)
            mCycleGate();
        if (isInterruptionRequested()) {
            mRunning = false;
            return;
        }
        // A positive step makes t advance by that fixed amount each cycle whatever the real time;
        // otherwise t follows the elapsed wall-clock time.
        const double dt = mStep > 0.0 ? mStep : double(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        t += dt;
        mOwner->addCycle(dt);
        mBuffers[0]->append(t);
        mBuffers[1]->append(dSine(t));
        mBuffers[2]->append(dRect(t));
        mBuffers[3]->append(dNoise(int(QRandomGenerator::global()->bounded(32768))));
        if (!mOwner->tryappend(mBuffers))
            TrimBuffers();
        // The loop spins until 1 ms has passed since the restart above, so the cycle lasts at
        // least 1 ms even when the hand-over is quick.
        while (timer.nsecsElapsed() < 1000000) { }
    }
}

void Worker::TrimBuffers()
{
    // The next hand-over would drop the older samples anyway.
    const unsigned count = olderThanWindow(*mBuffers[0], mOwner->window());
    // While the GUI holds the mutex, samples keep piling up in the worker's buffers; trimming them
    // to the window keeps that backlog bounded.
    if (count == 0)
        return;
    for (MyIO* buffer : mBuffers)
        buffer->remove(count);
}

DataPluginTest::DataPluginTest(QObject* parent)
    : DataSource(parent)
{
    mName = QStringLiteral("DataPluginTest");
    mWorker = new Worker(this);
    mCloseTimer = new QTimer(this);
    mCloseTimer->setSingleShot(true);
    connect(mCloseTimer, &QTimer::timeout, this, &DataPluginTest::close);
    // A worker still running when the event loop ends would outlive everything it uses.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &DataPluginTest::joinWorker);
}

DataPluginTest::~DataPluginTest()
{
    close();
    // close() may only schedule a retry and return, so the worker is joined here before the object
    // goes away.
    joinWorker();
}

void DataPluginTest::joinWorker()
{
    // This is called from the destructor, from open and on aboutToQuit. It blocks the calling
    // thread until the worker's current cycle and its gate have returned.
    mRunning = false;
    if (mWorker) {
        mWorker->requestInterruption();
        mWorker->wait();
    }
}

QString DataPluginTest::getName()
{
    return QStringLiteral("DataPluginTest");
}

QString DataPluginTest::getFileFilter()
{
    return QString();
}

void DataPluginTest::init(const QString&)
{
    // The calling thread is blocked for mInitSeconds seconds.
    QThread::sleep(mInitSeconds);
}

void DataPluginTest::init(std::istream*) { }

bool DataPluginTest::isOpen()
{
    return mOpen;
}

void DataPluginTest::setWindow(double seconds)
{
    mWindow = seconds;
}

double DataPluginTest::window() const
{
    return mWindow;
}

bool DataPluginTest::isRunning() const
{
    return mRunning;
}

Worker* DataPluginTest::worker() const
{
    return mWorker;
}

void DataPluginTest::addCycle(double seconds)
{
    ++mSampleCount;
    double old = mGenerationTime.load();
    // compare_exchange_weak reloads old whenever it fails, so the loop retries until the sum is
    // stored without losing an addition made at the same time.
    while (!mGenerationTime.compare_exchange_weak(old, old + seconds)) { }
}

void DataPluginTest::createIOs()
{
    // The time IO is kept in mT as well as in mIOs, so that tryappend and the window trimming can
    // reach it without searching by name.
    mT.reset(new MyIO(this, QStringLiteral("t"), IOType::Double, QStringLiteral("s"), {}));
    mIOs.push_back(mT);
    for (const char* name : { "Sine", "Rect", "Noise" })
        mIOs.emplace_back(new MyIO(this, QString::fromLatin1(name), IOType::Double, QString(), {}));
}

void DataPluginTest::open(const QString&)
{
    // A close still pending finishes first: the worker must not be started twice.
    if (mCloseTimer->isActive() || mWorker->isRunning()) {
        mCloseTimer->stop();
        if (mUpdateTimer)
            mUpdateTimer->stop();
        if (mRefreshTimer)
            mRefreshTimer->stop();
        joinWorker();
        // The worker has already been joined, so only the update may still hold the mutex. The IOs
        // are dropped either way, but completeClose unlocks only if this try-lock succeeded.
        completeClose(mMutex.tryLock(1));
    }
    createIOs();
    mRunning = true;
    mOpen = true;
    mCloseRetries = 1000;
    const ViewType view = Settings::getInstance()->getViewType();
    // In automatic mode, up to 39 IOs get the flat view and more get the tree. The four IOs here
    // always give FlatNoRaw.
    if (view != ViewType::Auto)
        mView = view;
    else
        mView = mIOs.size() <= 39 ? ViewType::FlatNoRaw : ViewType::Tree;
    mWorker->start(QThread::TimeCriticalPriority);
    // No thread left to the process: the source stays open without samples, and a close does
    // not wait for a generator that never ran.
    if (!mWorker->isRunning() && !mWorker->isFinished())
        qWarning() << "DataPluginTest: no thread could be started to generate samples";
    // The timers are created on the first open and reused by later ones.
    if (!mUpdateTimer) {
        mUpdateTimer = new QTimer(this);
        connect(mUpdateTimer, &QTimer::timeout, this, &DataPluginTest::update);
    }
    mUpdateTimer->setTimerType(Qt::PreciseTimer);
    mUpdateTimer->start(100);
    if (!mRefreshTimer) {
        mRefreshTimer = new QTimer(this);
        connect(mRefreshTimer, &QTimer::timeout, this, &DataPluginTest::refresh);
    }
    mRefreshTimer->setTimerType(Qt::PreciseTimer);
    mRefreshTimer->start(1000);
}

bool DataPluginTest::tryappend(const std::vector<MyIO*>& buffers)
{
    if (!mRunning || !mMutex.tryLock())
        return false;
    for (MyIO* buffer : buffers) {
        std::vector<double> samples = buffer->getArray();
        // mT is also in mIOs, so the name loop below would append the time samples a second time;
        // the continue prevents that.
        if (buffer->getName() == QLatin1String("t")) {
            if (mT)
                mT->append(samples.begin(), samples.end());
            continue;
        }
        for (const QSharedPointer<MyIO>& io : mIOs) {
            if (io->getName() == buffer->getName())
                io->append(samples.begin(), samples.end());
        }
    }
    if (mT) {
        // Every IO gains one sample per worker cycle, so all of them are as long as mT, and one
        // count taken from the time samples trims them all consistently.
        const unsigned count = olderThanWindow(*mT, mWindow);
        if (count > 0) {
            for (const QSharedPointer<MyIO>& io : mIOs)
                io->remove(count);
        }
    }
    mMutex.unlock();
    // The worker's buffers are emptied only after a successful hand-over. On failure they keep
    // their samples for the next attempt.
    for (MyIO* buffer : buffers)
        buffer->clear();
    return true;
}

void DataPluginTest::update()
{
    if (!mRunning)
        return;
    // The timer is restarted 10 ms after the evaluation ends rather than on a fixed beat.
    // mUpdateBusy stops a nested call from evaluating again while handlers of dataChanged are
    // still running.
    mUpdateTimer->stop();
    if (mSampleCount != 0 && !mUpdateBusy) {
        mUpdateBusy = true;
        ++mUpdateCount;
        mMutex.lock();
        updateChannels({});
        emit dataChanged(this);
        mMutex.unlock();
        mUpdateBusy = false;
    }
    // A close during the evaluation above stopped everything; the timer stays off then.
    if (mRunning)
        mUpdateTimer->start(10);
}

void DataPluginTest::refresh()
{
    qDebug() << mName << ":" << mUpdateCount << " " << quint64(mSampleCount) << " "
             << mGenerationTime.load();
    mUpdateCount = 0;
    mSampleCount = 0;
    mGenerationTime = 0.0;
}

void DataPluginTest::run()
{
    mRunning = true;
}

// Only the hand-over and the updates stop; the worker keeps generating samples and trimming its
// buffers to the window.
void DataPluginTest::stop()
{
    mRunning = false;
}

void DataPluginTest::reload() { }

void DataPluginTest::close()
{
    if (mWorker)
        mWorker->requestInterruption();
    if (mUpdateTimer)
        mUpdateTimer->stop();
    if (mRefreshTimer)
        mRefreshTimer->stop();
    mRunning = false;
    const bool locked = mMutex.tryLock(1);
    const bool workerRunning = mWorker && mWorker->isRunning();
    // A failed try-lock counts as an update in progress, because only the update holds the mutex
    // for longer than one hand-over.
    const bool updateActive = (mUpdateTimer && mUpdateTimer->isActive()) || !locked || mUpdateBusy;
    const bool refreshActive = mRefreshTimer && mRefreshTimer->isActive();
    if (workerRunning || updateActive || refreshActive) {
        // The counter is reset to 1000 by each open. The warning is printed once, when the counter
        // reaches zero after about 10 s of 10 ms retries; retries continue after that.
        if (mCloseRetries > 0 && --mCloseRetries == 0)
            qWarning() << "Error stopping thread";
        if (locked)
            mMutex.unlock();
        QString reason;
        if (workerRunning)
            reason += QStringLiteral("Worker still running, ");
        if (updateActive)
            reason += QStringLiteral("Update still running, ");
        if (refreshActive)
            reason += QStringLiteral("Refresh still running, ");
        if (reason.size() > 2)
            reason.chop(2);
        qInfo().noquote() << QStringLiteral("Delay closing DataPluginTest because ") + reason;
        // The plug-in library deletes its object after the application object has gone.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        // When the single-shot timer fires it calls close() again, so the same checks repeat until
        // nothing is running.
        mCloseTimer->start(10);
        return;
    }
    completeClose(true);
}

void DataPluginTest::completeClose(bool locked)
{
    // Each delayed close pushed one wait cursor, so the loop pops them all rather than just one.
    while (qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        && QApplication::overrideCursor()
        && QApplication::overrideCursor()->shape() == Qt::WaitCursor)
        QApplication::restoreOverrideCursor();
    qInfo() << "Closing DataPluginTest";
    mIOs.clear();
    mT.reset();
    clearChannels();
    mSampleCount = 0;
    if (locked)
        mMutex.unlock();
}

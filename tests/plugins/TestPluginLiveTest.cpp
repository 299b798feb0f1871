// The test data plug-in with its real generator thread (a serial test entry of its own: the
// worker keeps a processor busy): the window while running and stopped, and the close protocol.

#include "PluginTestSupport.h"

#include "MessageCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <memory>

using LiveSource = plugintest::TestSource;

namespace {

// The bound of every wait below. What a case checks never depends on how long something took:
// the bound only keeps a broken build from hanging the suite.
constexpr int waitLimitMs = 60000;

// Processes events until done() holds or the bound passes; true when it held.
template <typename F> bool waitFor(F done, int limitMs = waitLimitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

bool closed(LiveSource& source)
{
    return source.getIOCount() == 0 && !source.getT() && source.worker()->isFinished();
}

// Counts the generator's cycles and holds it at the start of one when asked: there its buffers
// are trimmed and nothing is half handed over, and it is running but not inside a hand-over.
class CycleGate
{
public:
    void install(Worker& worker)
    {
        worker.setCycleGate([this] { pass(); });
    }
    // Returns once the worker waits at the gate; it stays there until release().
    bool hold()
    {
        mHold = true;
        return mArrived.tryAcquire(1, waitLimitMs);
    }
    void release()
    {
        if (!mHold.exchange(false))
            return;
        mResume.release();
    }
    std::uint64_t cycles() const { return mCycles; }

private:
    void pass()
    {
        ++mCycles;
        if (!mHold)
            return;
        mArrived.release();
        mResume.acquire();
    }

    std::atomic<bool> mHold { false };
    std::atomic<std::uint64_t> mCycles { 0 };
    QSemaphore mArrived;
    QSemaphore mResume;
};

// The samples the source holds, read under its mutex.
struct Held
{
    std::vector<std::vector<double>> samples;
    double span() const
    {
        const std::vector<double>& time = samples.front();
        return time.empty() ? 0.0 : time.back() - time.front();
    }
    double newest() const { return samples.front().empty() ? 0.0 : samples.front().back(); }
};

Held held(LiveSource& source)
{
    QMutexLocker lock(&source.mutex());
    Held result;
    for (const QSharedPointer<MyIO>& io : source.ios())
        result.samples.push_back(io->getArray());
    return result;
}

class LiveTestSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugintest::hostWindow();
        gate.install(*source->worker());
    }
    void TearDown() override
    {
        gate.release();
        source->close();
        EXPECT_TRUE(waitFor([&] { return closed(*source); }));
    }

    // Declared before the source: the worker that calls it is joined before the gate goes.
    CycleGate gate;
    std::unique_ptr<LiveSource> source = std::make_unique<LiveSource>();
};

} // namespace

TEST_F(LiveTestSource, KeepsItsWindowWhileRunningAndWhileStopped)
{
    // A fixed step of a millisecond per sample makes the samples' times independent of the
    // scheduler: the window rule can be checked exactly. Samples older than the newest minus the
    // window go; one exactly at the limit stays. So after every hand-over the span of the kept
    // samples is at most the window and, once the window has filled, more than the window less
    // one step.
    const double window = 0.2;
    const double step = 0.001;
    const double rounding = 1e-9;
    source->worker()->setStep(step);
    source->setWindow(window);
    source->open(QString());

    int checks = 0;
    bool sameSizes = true;
    double longest = 0.0;
    ASSERT_TRUE(waitFor([&] {
        const Held now = held(*source);
        if (now.samples.size() != 4u)
            return false;
        for (const std::vector<double>& io : now.samples)
            sameSizes = sameSizes && io.size() == now.samples.front().size();
        longest = std::max(longest, now.span());
        ++checks;
        return now.newest() >= 0.5;
    }));
    EXPECT_TRUE(sameSizes);
    EXPECT_LE(longest, window + rounding);
    EXPECT_GT(held(*source).span(), window - step - rounding);
    EXPECT_GT(checks, 1);

    // Stopped, the worker trims its own buffers to the window: after more than a window's worth
    // of cycles they hold a full window, read while the worker waits at the gate.
    source->stop();
    const std::uint64_t stoppedAt = gate.cycles();
    ASSERT_TRUE(waitFor([&] { return gate.cycles() >= stoppedAt + 400; }));
    ASSERT_TRUE(gate.hold());
    const double buffered = source->worker()->dBufferedSpan();
    gate.release();
    EXPECT_LE(buffered, window + rounding);
    EXPECT_GT(buffered, window - step - rounding);

    // Running again, the backlog arrives at once, trimmed.
    const double before = held(*source).newest();
    source->run();
    ASSERT_TRUE(waitFor([&] { return held(*source).newest() > before + 0.25; }));
    const Held after = held(*source);
    EXPECT_LE(after.span(), window + rounding);
    EXPECT_GT(after.span(), window - step - rounding);
}

TEST_F(LiveTestSource, CloseWhileDataFlowsEndsWithinOneCycle)
{
    source->open(QString());
    ASSERT_TRUE(waitFor([&] { return held(*source).samples.front().size() > 50; }));
    // The worker is running and between two cycles when the close comes.
    ASSERT_TRUE(gate.hold());
    MessageCapture log;
    source->close();
    EXPECT_EQ(log.count(QtInfoMsg,
                  QStringLiteral("^Delay closing DataPluginTest because Worker still running")),
        1)
        << log.all().join(QLatin1Char('\n')).toStdString();
    const std::uint64_t cycles = gate.cycles();
    gate.release();
    EXPECT_TRUE(waitFor([&] { return closed(*source); }));
    // It saw the request at the start of the cycle it was held in: not one sample more.
    EXPECT_EQ(gate.cycles(), cycles);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Closing DataPluginTest$")), 1);
    EXPECT_EQ(source->getIOCount(), 0);
    EXPECT_FALSE(source->getT());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(source->isOpen());
}

TEST_F(LiveTestSource, TwentyOpenCloseCycles)
{
    for (int i = 0; i < 20; ++i) {
        source->open(QString());
        ASSERT_EQ(source->getIOCount(), 4) << i;
        ASSERT_TRUE(waitFor([&] { return source->getT()->size() > 0; })) << i;
        source->close();
        ASSERT_TRUE(waitFor([&] { return closed(*source); })) << i;
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(LiveTestSource, CloseDuringAnUpdateIsDelayedUntilItEnds)
{
    RecordingEvaluator evaluator;
    source->open(QString());
    ASSERT_TRUE(waitFor([&] { return source->getT()->size() > 10; }));
    auto channel = QSharedPointer<MyChannel>::create(source.get(), QStringLiteral("Sine*2//twice"));
    source->addChannel(channel, false);
    MessageCapture log;
    bool closedInside = false;
    int delayedInside = 0;
    evaluator.during = [&](MyChannel&) {
        if (closedInside)
            return;
        closedInside = true;
        source->close();
        delayedInside = log.count(QtInfoMsg,
            QStringLiteral("^Delay closing DataPluginTest because .*Update still running"));
        // The update holds the source mutex: nothing is cleared under the evaluation.
        EXPECT_EQ(source->getIOCount(), 4);
    };
    ASSERT_TRUE(waitFor([&] { return closedInside; }));
    EXPECT_EQ(delayedInside, 1);
    EXPECT_TRUE(waitFor([&] { return closed(*source); }));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Closing DataPluginTest$")), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(LiveTestSource, OpenRightAfterADelayedCloseRunsAgain)
{
    source->open(QString());
    ASSERT_TRUE(waitFor([&] { return source->getT()->size() > 10; }));
    // The worker is held running, so the close must be delayed; no event is processed between it
    // and the open, so the retry is still pending when the open comes.
    ASSERT_TRUE(gate.hold());
    MessageCapture log;
    source->close();
    ASSERT_EQ(log.count(QtInfoMsg, QStringLiteral("^Delay closing")), 1);
    gate.release();
    source->open(QString());
    EXPECT_EQ(source->getIOCount(), 4);
    EXPECT_TRUE(source->isRunning());
    EXPECT_TRUE(source->worker()->isRunning());
    // The new IOs fill, and no pending close empties them: a retry left behind would have run
    // within its 10 ms long before the worker's next 20 cycles are in.
    const std::uint64_t reopened = gate.cycles();
    ASSERT_TRUE(waitFor([&] { return gate.cycles() >= reopened + 20; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(source->getIOCount(), 4);
    EXPECT_TRUE(waitFor([&] { return source->getT() && source->getT()->size() > 10; }));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Closing DataPluginTest$")), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(LiveTestPlugin, AProgramLeavingMainWithTheSourceRunningExitsCleanly)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/plugin_exit_child"),
        QStringList());
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray errors = child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("Sanitizer")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("runtime error")) << errors.toStdString();
}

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
#include <QTest>

#include <memory>

using LiveSource = plugintest::TestSource;

namespace {

// Processes events until done() holds or the limit passes; true when it held.
template <typename F> bool waitFor(F done, int limitMs = 5000)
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

class LiveTestSource : public ::testing::Test
{
protected:
    void SetUp() override { plugintest::hostWindow(); }
    void TearDown() override
    {
        source->close();
        EXPECT_TRUE(waitFor([&] { return closed(*source); }));
    }

    std::unique_ptr<LiveSource> source = std::make_unique<LiveSource>();
};

} // namespace

TEST_F(LiveTestSource, KeepsItsWindowWhileRunningAndWhileStopped)
{
    source->setWindow(0.2);
    source->open(QString());
    QElapsedTimer timer;
    timer.start();
    double longest = 0.0;
    int checks = 0;
    while (timer.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QMutexLocker lock(&source->mutex());
        const std::vector<QSharedPointer<MyIO>> ios = source->ios();
        ASSERT_EQ(ios.size(), 4u);
        const std::vector<double> time = ios[0]->getArray();
        for (const QSharedPointer<MyIO>& io : ios)
            ASSERT_EQ(io->size(), int(time.size())) << io->getName().toStdString();
        if (!time.empty()) {
            longest = std::max(longest, time.back() - time.front());
            ++checks;
        }
    }
    EXPECT_LE(longest, 0.2);
    // The window filled: about 200 samples at 1 kHz span nearly all of it.
    EXPECT_GT(longest, 0.15);
    EXPECT_GT(checks, 10);

    source->stop();
    QElapsedTimer stopped;
    stopped.start();
    double buffered = 0.0;
    while (stopped.elapsed() < 1000) {
        QThread::msleep(10);
        buffered = std::max(buffered, source->worker()->dBufferedSpan());
    }
    // Read from this thread, the buffer may hold the sample just appended before the trim that
    // follows it: the window plus one cycle of about a millisecond.
    EXPECT_LE(buffered, 0.2 + 0.003);
    EXPECT_GT(buffered, 0.15);
    // Running again, the backlog arrives at once, trimmed.
    const double before = source->getT()->at(unsigned(source->getT()->size() - 1));
    source->run();
    ASSERT_TRUE(waitFor([&] {
        QMutexLocker lock(&source->mutex());
        return source->getT()->at(unsigned(source->getT()->size() - 1)) > before + 0.9;
    }));
    QMutexLocker lock(&source->mutex());
    const std::vector<double> time = source->getT()->getArray();
    EXPECT_LE(time.back() - time.front(), 0.2);
}

TEST_F(LiveTestSource, CloseWhileDataFlowsEndsWithinASecond)
{
    source->open(QString());
    ASSERT_TRUE(waitFor([&] { return source->getT() && source->getT()->size() > 50; }));
    MessageCapture log;
    source->close();
    EXPECT_EQ(log.count(QtInfoMsg,
                  QStringLiteral("^Delay closing DataPluginTest because Worker still running")),
        1)
        << log.all().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(waitFor([&] { return closed(*source); }, 1000));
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
        ASSERT_TRUE(waitFor([&] { return closed(*source); }, 2000)) << i;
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
    evaluator.during = [&](MyChannel&) {
        if (closedInside)
            return;
        closedInside = true;
        source->close();
        // The update holds the source mutex: nothing is cleared under the evaluation.
        EXPECT_EQ(source->getIOCount(), 4);
    };
    ASSERT_TRUE(waitFor([&] { return closedInside; }));
    EXPECT_TRUE(waitFor([&] { return closed(*source); }, 1000));
    EXPECT_GE(log.count(QtInfoMsg,
                  QStringLiteral("^Delay closing DataPluginTest because .*Update still running")),
        1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Closing DataPluginTest$")), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(LiveTestSource, OpenRightAfterADelayedCloseRunsAgain)
{
    source->open(QString());
    ASSERT_TRUE(waitFor([&] { return source->getT()->size() > 10; }));
    MessageCapture log;
    source->close();
    ASSERT_EQ(log.count(QtInfoMsg, QStringLiteral("^Delay closing")), 1);
    source->open(QString());
    EXPECT_EQ(source->getIOCount(), 4);
    EXPECT_TRUE(source->isRunning());
    EXPECT_TRUE(source->worker()->isRunning());
    // The new IOs fill, and no pending close empties them.
    QTest::qWait(100);
    EXPECT_EQ(source->getIOCount(), 4);
    EXPECT_TRUE(waitFor([&] { return source->getT() && source->getT()->size() > 10; }));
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

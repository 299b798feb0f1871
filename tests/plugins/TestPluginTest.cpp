// The test data plug-in without its generator thread: the hand-over and its 20-second window, the
// generated signals, and the operations of a source that was never started.

#include "PluginTestSupport.h"

#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QThread>

#include <cmath>
#include <vector>

using plugintest::Buffers;
using plugintest::TestSource;

namespace {

std::vector<double> samples(const QSharedPointer<MyIO>& io)
{
    // A null IO, such as a name io() did not find, gives an empty vector, so a missing IO fails
    // the comparison instead of dereferencing null.
    return io ? io->getArray() : std::vector<double>();
}

// tryappend called from a thread of its own, as the worker calls it.
bool handOverFromWorker(TestSource& source, const Buffers& buffers)
{
    bool taken = false;
    // The lambda captures source, buffers and taken by reference. That is sound only because
    // wait() joins the thread before they go out of scope, and the join also makes the thread's
    // write to taken visible here.
    QThread* thread = QThread::create([&] { taken = source.tryappend(buffers.list()); });
    thread->start();
    thread->wait();
    delete thread;
    return taken;
}

// createIOs() makes the four IOs without the worker, and run() puts the source in the running
// state; tryappend takes samples only in that state, as AStoppedSourceTakesNothing shows.
class HandOver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugintest::hostWindow();
        source.createIOs();
        source.run();
    }

    TestSource source;
    Buffers buffers;
};

} // namespace

TEST_F(HandOver, KeepsExactlyTheLastTwentySecondsInEveryIO)
{
    // 25 - 20 is exact in binary: the sample at 5.0 is exactly 20 s older than the newest.
    const double hair = std::nextafter(5.0, 0.0);
    // Buffers::add scales the values by the buffer index: Sine gets 1x, Rect 2x and Noise 3x. The
    // newest time is 25.0, so the limit is 25 - 20 = 5.0. That drops 4.0 and the hair below 5.0
    // and keeps 5.0, 12.5 and 25.0, leaving Rect as {6, 8, 10} and Noise as {9, 12, 15}.
    buffers.add({ 4.0, hair, 5.0, 12.5, 25.0 }, { 1, 2, 3, 4, 5 });
    ASSERT_TRUE(source.tryappend(buffers.list()));
    EXPECT_EQ(samples(source.io(QStringLiteral("t"))), (std::vector<double> { 5.0, 12.5, 25.0 }));
    EXPECT_EQ(samples(source.io(QStringLiteral("Sine"))), (std::vector<double> { 3, 4, 5 }));
    EXPECT_EQ(samples(source.io(QStringLiteral("Rect"))), (std::vector<double> { 6, 8, 10 }));
    EXPECT_EQ(samples(source.io(QStringLiteral("Noise"))), (std::vector<double> { 9, 12, 15 }));
    EXPECT_EQ(source.getT(), source.io(QStringLiteral("t")));
    for (MyIO* buffer : buffers.list())
        EXPECT_EQ(buffer->size(), 0) << buffer->getName().toStdString();
}

TEST_F(HandOver, ABusyMutexKeepsTheSamplesForTheNextHandOver)
{
    buffers.add({ 1.0, 2.0 }, { 1, 2 });
    // The mutex is held by this thread while tryappend runs on another. If tryappend blocked on
    // the lock, thread->wait() would never return, so a result of false shows that it gives up
    // when the lock is busy.
    source.mutex().lock();
    EXPECT_FALSE(handOverFromWorker(source, buffers));
    source.mutex().unlock();
    EXPECT_EQ(source.getT()->size(), 0);
    // The refused hand-over leaves both samples in the worker's buffers for the next try.
    EXPECT_EQ(buffers.list()[0]->size(), 2);

    // The backlog goes in with the next sample, already trimmed: 1.0 is older than 21.5 - 20.
    buffers.add({ 21.5 }, { 3 });
    EXPECT_TRUE(handOverFromWorker(source, buffers));
    EXPECT_EQ(samples(source.getT()), (std::vector<double> { 2.0, 21.5 }));
    EXPECT_EQ(samples(source.io(QStringLiteral("Sine"))), (std::vector<double> { 2, 3 }));
    EXPECT_EQ(buffers.list()[0]->size(), 0);
}

TEST_F(HandOver, ARenamedIOGetsNothingAndTheBufferIsClearedAllTheSame)
{
    const QSharedPointer<MyIO> sine = source.io(QStringLiteral("Sine"));
    ASSERT_TRUE(sine);
    sine->setName(QStringLiteral("Sinus"), false);
    buffers.add({ 0.5, 1.0 }, { 1, 2 });
    // The source matches buffers to its IOs by name. The renamed IO therefore stays empty, yet its
    // buffer, index 1, is still cleared, while Rect gets 2 * {1, 2}.
    ASSERT_TRUE(source.tryappend(buffers.list()));
    EXPECT_EQ(source.io(QStringLiteral("Sinus")), sine);
    EXPECT_EQ(sine->size(), 0);
    EXPECT_EQ(buffers.list()[1]->size(), 0);
    EXPECT_EQ(samples(source.io(QStringLiteral("Rect"))), (std::vector<double> { 2, 4 }));
}

TEST_F(HandOver, AStoppedSourceTakesNothing)
{
    source.stop();
    buffers.add({ 0.5 }, { 1 });
    EXPECT_FALSE(source.tryappend(buffers.list()));
    for (const QSharedPointer<MyIO>& io : source.ios())
        EXPECT_EQ(io->size(), 0) << io->getName().toStdString();
    // A stopped source leaves the worker's buffers as they were: the one sample stays.
    EXPECT_EQ(buffers.list()[0]->size(), 1);
}

TEST_F(HandOver, AShorterWindowTrimsAsTheLongOne)
{
    // With a 0.2 window and 0.5 as the newest time, only 0.1 lies more than 0.2 back and is
    // dropped.
    source.setWindow(0.2);
    buffers.add({ 0.1, 0.3, 0.5 }, { 1, 2, 3 });
    ASSERT_TRUE(source.tryappend(buffers.list()));
    EXPECT_EQ(samples(source.getT()), (std::vector<double> { 0.3, 0.5 }));
}

TEST(GeneratedSignals, FollowTheirFormulas)
{
    const struct
    {
        double t;
        double rect;
    } rows[] = { { 0.0, -1.0 }, { 0.25, -1.0 }, { 0.5, 1.0 }, { 0.75, 1.0 }, { 1.0, -1.0 },
        { 1.49, -1.0 }, { 1.5, 1.0 }, { 20.75, 1.0 } };
    for (const auto& row : rows) {
        EXPECT_EQ(Worker::dRect(row.t), row.rect) << row.t;
        EXPECT_DOUBLE_EQ(Worker::dSine(row.t), std::sin(5.0 * row.t)) << row.t;
    }
    // dNoise maps 0..32767 linearly onto -0.01..0.01. The midpoint is 16383.5, so 16383 gives
    // about -3e-7, which lies within the 1e-6 tolerance.
    EXPECT_DOUBLE_EQ(Worker::dNoise(0), -0.01);
    EXPECT_DOUBLE_EQ(Worker::dNoise(32767), 0.01);
    EXPECT_NEAR(Worker::dNoise(16383), 0.0, 1e-6);
}

TEST(GeneratedSignals, NoiseStaysWithinOneHundredth)
{
    double low = 1.0;
    double high = -1.0;
    double sum = 0.0;
    const int draws = 100000;
    for (int i = 0; i < draws; ++i) {
        // bounded(32768) draws from 0 to 32767, the whole input range of dNoise.
        const double value = Worker::dNoise(int(QRandomGenerator::global()->bounded(32768)));
        low = std::min(low, value);
        high = std::max(high, value);
        sum += value;
    }
    EXPECT_GE(low, -0.01);
    EXPECT_LE(high, 0.01);
    // Uniform over the whole range: both ends are approached and the mean is near 0.
    EXPECT_LT(low, -0.0099);
    EXPECT_GT(high, 0.0099);
    EXPECT_NEAR(sum / draws, 0.0, 0.0005);
}

TEST(TestSourceOperations, NameFilterAndAClosedSource)
{
    plugintest::hostWindow();
    TestSource source;
    EXPECT_EQ(source.getName(), QStringLiteral("DataPluginTest"));
    EXPECT_TRUE(source.getFileFilter().isEmpty());
    EXPECT_FALSE(source.isOpen());
    MessageCapture log;
    // Never opened: the close completes at once.
    source.close();
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Closing DataPluginTest$")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("Delay closing")), 0);
    EXPECT_EQ(source.getIOCount(), 0);
    EXPECT_FALSE(source.getT());
}

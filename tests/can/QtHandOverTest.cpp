// Plain data handed from one thread to another by the Qt primitives that the conversion uses: a
// semaphore, a mutex and the join of an ended thread. The values arrive in every build; built with
// ThreadSanitizer the binary must also not report the plain accesses as races (Qt itself is not
// built with it, so the test binaries make these primitives visible to it).

#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>

#include <functional>
#include <memory>
#include <string>

namespace {

struct HandOverCase
{
    const char* name;
    // Runs `write` on a thread of its own and returns once the handed value may be read here.
    std::function<void(const std::function<void()>& write)> handOver;
};

void bySemaphore(const std::function<void()>& write)
{
    QSemaphore written(0);
    std::unique_ptr<QThread> thread(QThread::create([&] {
        write();
        written.release();
    }));
    thread->start();
    written.acquire();
    thread->wait();
}

void byMutex(const std::function<void()>& write)
{
    // The thread writes under the mutex and says so under it; this side looks under the mutex
    // until it has (no other synchronisation than the mutex between the two).
    QMutex mutex;
    bool done = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QMutexLocker lock(&mutex);
        write();
        done = true;
    }));
    thread->start();
    for (;;) {
        QMutexLocker lock(&mutex);
        if (done)
            break;
    }
    thread->wait();
}

void byEndedThread(const std::function<void()>& write)
{
    // Only Qt's view of the thread: it has ended, so wait returns at once.
    std::unique_ptr<QThread> thread(QThread::create(write));
    thread->start();
    while (!thread->isFinished())
        QThread::yieldCurrentThread();
    ASSERT_TRUE(thread->wait());
}

class QtHandOver : public ::testing::TestWithParam<HandOverCase>
{
};

} // namespace

TEST_P(QtHandOver, ThePlainValueArrives)
{
    std::string value;
    GetParam().handOver([&value] { value.assign(1000, 'x'); });
    EXPECT_EQ(value, std::string(1000, 'x'));
}

INSTANTIATE_TEST_SUITE_P(Primitives, QtHandOver,
    ::testing::Values(HandOverCase { "Semaphore", &bySemaphore }, HandOverCase { "Mutex", &byMutex },
        HandOverCase { "EndedThread", &byEndedThread }),
    [](const ::testing::TestParamInfo<HandOverCase>& info) { return std::string(info.param.name); });

// Work behind a dialog: what arrives while a run waits for its worker (a second request of the
// same run, a run of its own, a close, a reload that stops the job) and a job left to run on
// alone. Each event is posted before the run starts and the job waits for it, so that it arrives
// while the run waits, however fast or slow the machine is.

#include "WorkerRun.h"
#include "WorkerRunOutcome.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

TEST(WorkerRun, EventsThatArriveWhileItWaits)
{
    struct Case
    {
        const char* name;
        // The posted event: what it does with the waiting run; gate lets the job end.
        std::function<void(WorkerRun& run, QSemaphore& gate, QStringList& log)> arrives;
        // Whether the abort hook lets the job end (a job that stops when asked).
        bool stopsWhenAsked;
        int giveUpAfterMs;
        QStringList log;
    };
    const Case cases[] = {
        { "a second request of the same run is refused",
            [](WorkerRun& run, QSemaphore& gate, QStringList& log) {
                bool ran = false;
                log << QStringLiteral("second ") + outcomeName(run.run([&ran] { ran = true; }));
                if (ran)
                    log << QStringLiteral("second job ran");
                gate.release();
            },
            true, -1, { QStringLiteral("second refused"), QStringLiteral("finished") } },
        { "a run of another object nests and ends first",
            [](WorkerRun&, QSemaphore& gate, QStringList& log) {
                WorkerRun::Options options;
                options.dialog = false;
                options.pollMs = 1;
                WorkerRun other(options);
                log << QStringLiteral("other ") + outcomeName(other.run([] {}));
                gate.release();
            },
            true, -1, { QStringLiteral("other finished"), QStringLiteral("finished") } },
        { "a close asks the job to stop, once however often it comes",
            [](WorkerRun& run, QSemaphore&, QStringList&) {
                run.abort();
                run.abort();
            },
            true, -1, { QStringLiteral("abort hook"), QStringLiteral("aborted") } },
        { "a reload stops the job and takes over once it has ended",
            [](WorkerRun& run, QSemaphore&, QStringList& log) {
                log << (run.stop() ? QStringLiteral("stop returned") : QStringLiteral("no run"));
            },
            true, -1,
            { QStringLiteral("abort hook"), QStringLiteral("stop returned"),
                QStringLiteral("stopped") } },
        { "a stop after Abort asks no second time",
            [](WorkerRun& run, QSemaphore&, QStringList& log) {
                run.abort();
                log << (run.stop() ? QStringLiteral("stop returned") : QStringLiteral("no run"));
            },
            true, -1,
            { QStringLiteral("abort hook"), QStringLiteral("stop returned"),
                QStringLiteral("stopped") } },
        { "a job that does not stop is left to run on alone",
            [](WorkerRun& run, QSemaphore&, QStringList&) { run.abort(); }, false, 0,
            { QStringLiteral("abort hook"), QStringLiteral("abandoned") } },
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shared with the job: an abandoned job outlives this scope's run.
        const auto gate = std::make_shared<QSemaphore>(0);
        const auto ended = std::make_shared<QSemaphore>(0);
        QStringList log;
        QPointer<QThread> worker;

        WorkerRun::Options options;
        options.dialog = false;
        options.pollMs = 1;
        options.giveUpAfterMs = c.giveUpAfterMs;
        options.abort = [&](QThread* running) {
            log << QStringLiteral("abort hook");
            worker = running;
            if (c.stopsWhenAsked)
                gate->release();
        };
        WorkerRun run(options);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { c.arrives(run, *gate, log); },
            Qt::QueuedConnection);

        log << outcomeName(run.run([gate, ended] {
            gate->acquire();
            ended->release();
        }));
        EXPECT_EQ(log, c.log);
        EXPECT_FALSE(run.isRunning());
        // A request after the run has ended changes nothing.
        run.abort();
        EXPECT_FALSE(run.stop());
        EXPECT_FALSE(run.isRunning());

        if (log.last() == QLatin1String("abandoned")) {
            // Still there while its job runs; deleted once it has ended.
            ASSERT_TRUE(worker);
            EXPECT_FALSE(worker->isFinished());
            gate->release();
            worker->wait();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(worker.isNull());
        }
        EXPECT_TRUE(ended->tryAcquire()) << "the job did not end";
    }
}

TEST(WorkerRun, StopRepeatsTheAbortUntilTheJobHasEnded)
{
    // A job that misses the first requests to stop (one that clears its stop flag as it starts):
    // the repeated hook lets it end from the third repetition on, and stop() returns only after
    // its end.
    QSemaphore gate(0);
    QSemaphore ended(0);
    int asked = 0;
    int repeated = 0;
    WorkerRun::Options options;
    options.dialog = false;
    options.pollMs = 1;
    options.repeatAbortMs = 1;
    options.abort = [&asked](QThread*) { ++asked; };
    options.repeatAbort = [&](QThread*) {
        if (++repeated == 3)
            gate.release();
    };
    WorkerRun run(options);
    bool endedBeforeReturn = false;
    bool runningAfterStop = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            run.stop();
            endedBeforeReturn = ended.tryAcquire();
            runningAfterStop = run.isRunning();
        },
        Qt::QueuedConnection);

    EXPECT_EQ(run.run([&] {
        gate.acquire();
        ended.release();
    }),
        WorkerRun::Outcome::Stopped);
    EXPECT_TRUE(endedBeforeReturn);
    EXPECT_TRUE(runningAfterStop) << "the run is over only when run() returns";
    EXPECT_EQ(asked, 1);
    // Repeated until the worker has ended, which may take a few more rounds after the third.
    EXPECT_GE(repeated, 3);
}

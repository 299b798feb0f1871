#pragma once

#include "Datasource.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class DataPluginTest;
class MyIO;
class QTimer;

// The generator thread of the test source: one sample of "t", "Sine", "Rect" and "Noise" about
// every millisecond, handed to the owner after each sample. It owns its four buffer IOs; only
// copies of their samples leave it. It ends within one cycle of an interruption request.
class Worker : public QThread
{
public:
    explicit Worker(DataPluginTest* owner);
    ~Worker() override;

    // The values of the generated signals at time t (seconds since the worker started); noise
    // from a random value r in 0 to 32767.
    static double dSine(double t);
    static double dRect(double t);
    static double dNoise(int r);
    // The time between the oldest and the newest buffered sample. Safe to read only while the
    // worker is not running, or from inside the cycle gate.
    double dBufferedSpan() const;

    // For tests, set before the worker starts. A step greater than 0 replaces the measured cycle
    // time: t then grows by exactly that much per sample, whatever the scheduler does. The gate is
    // called on the worker at the start of every cycle, before the interruption request is
    // looked at, with the buffers trimmed and nothing handed over half-way, so a test can hold
    // the worker at a known point.
    void setStep(double seconds);
    void setCycleGate(std::function<void()> gate);

protected:
    void run() override;

private:
    // Drops the buffered samples older than the owner's window before the newest, for the time
    // the owner takes none of them.
    void TrimBuffers();

    DataPluginTest* mOwner;
    std::vector<MyIO*> mBuffers;
    std::atomic<bool> mRunning { true };
    double mStep = 0.0;
    std::function<void()> mCycleGate;
};

// The smallest live data plug-in: opened, a running source of four synthetic signals that keeps
// the last 20 seconds of them. The worker hands its samples over only when the source mutex is
// free at that instant; the GUI thread takes the mutex to re-evaluate the formula channels and
// announce new data every 10 ms.
//
// Threading: every operation but tryappend runs on the GUI thread; tryappend runs on the worker.
// Running, the sample count and the generation time are shared without the mutex (atomics).
class DataPluginTest : public DataSource
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID DataSource_iid)
    Q_INTERFACES(DataSource)

public:
    explicit DataPluginTest(QObject* parent = nullptr);
    ~DataPluginTest() override;

    // Worker thread: appends the buffers' samples to the IOs of the same name ("t" to the time
    // IO) and trims every IO to the window, when the source runs and its mutex is free now.
    // True when the samples were taken; the buffers are cleared then.
    bool tryappend(const std::vector<MyIO*>& buffers);

    virtual bool isOpen();

    // The span of time kept (20 s); a shorter one for tests.
    void setWindow(double seconds);
    double window() const;
    bool isRunning() const;
    // The worker thread, for tests that wait for it.
    Worker* worker() const;

    // Worker thread: counts one cycle that took seconds.
    void addCycle(double seconds);

public slots:
    QString getName() override;
    QString getFileFilter() override;
    void init(const QString& path) override;
    void init(std::istream* stream) override;
    void open(const QString& path) override;
    void close() override;
    void reload() override;
    void run() override;
    void stop() override;
    void update() override;
    void refresh();

protected:
    // The four IOs of an open source, empty, "t" as the time IO.
    void createIOs();
    // The time init() waits (one second).
    unsigned long mInitSeconds = 1;

private:
    // Stops and joins a running worker (at shut-down and in the destructor).
    void joinWorker();
    // The end of a close: no wait cursor, no IO, no time IO, no channel; unlocks when locked.
    void completeClose(bool locked);

    Worker* mWorker = nullptr;
    QTimer* mUpdateTimer = nullptr;
    QTimer* mRefreshTimer = nullptr;
    QTimer* mCloseTimer = nullptr;
    bool mOpen = false;
    int mCloseRetries = 1000;
    std::uint64_t mUpdateCount = 0;
    std::atomic<std::uint64_t> mSampleCount { 0 };
    std::atomic<bool> mRunning { false };
    bool mUpdateBusy = false;
    std::atomic<double> mGenerationTime { 0.0 };
    std::atomic<double> mWindow { 20.0 };
};

#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A safety net for code that opens a FIFO to read it: such an open waits for a writer, and the
// test would hang until the suite's time limit. From a few seconds on, each FIFO is opened for
// writing without blocking, which succeeds only while someone has it open for reading, and
// closed at once: the reader's open returns and it reads an empty file. stop() tells how often
// that was needed; code that never opens a FIFO leaves it at 0 however long it runs.
class FifoWatchdog
{
public:
    explicit FifoWatchdog(const QStringList& fifos)
    {
        for (const QString& fifo : fifos)
            mFifos.push_back(QFile::encodeName(fifo).toStdString());
        mThread = std::thread([this] { watch(); });
    }
    ~FifoWatchdog() { stop(); }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Ends the watch; the number of readers freed.
    int stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mStopped = true;
        }
        mWake.notify_all();
        if (mThread.joinable())
            mThread.join();
        return mFreed;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mWake.wait_for(lock, std::chrono::seconds(3), [this] { return mStopped; }))
            return;
        do {
            for (const std::string& fifo : mFifos) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    ++mFreed;
                }
            }
        } while (!mWake.wait_for(lock, std::chrono::milliseconds(50), [this] { return mStopped; }));
    }

    std::vector<std::string> mFifos;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopped = false;
    int mFreed = 0;
    std::thread mThread;
};

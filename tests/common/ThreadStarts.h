#pragma once

// Thread starts that fail as under a small process limit: every thread of the process (the
// program's std::threads and QThreads, Qt's own pools) starts through pthread_create, which the
// test binaries that link ThreadStarts.cpp define themselves (ahead of the C library's, whose
// function they call). While a ThreadStarts::Limit lives, its first `allowed` starts go through
// and every later one fails with EAGAIN, as pthread_create fails when no thread is left.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace ThreadStarts {

class Limit
{
public:
    explicit Limit(int allowed);
    // Lets every start through again.
    ~Limit();
    Limit(const Limit&) = delete;
    Limit& operator=(const Limit&) = delete;

    // The starts refused so far.
    int refused() const;
    // The starts let through so far.
    int started() const;
};

// Watches the places of a table while they run under a Limit: a place that waits for ever (for a
// thread that never started) fails the run within the bound, naming the place, instead of
// holding it until the suite's time limit. Made before any Limit, as its own thread must start.
class Watch
{
public:
    explicit Watch(std::chrono::seconds bound);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // While the returned object lives, place runs: when it has not ended within the bound, the
    // process writes "<place> did not end within <bound>" on stderr and ends with status 1 (a hung
    // test cannot fail otherwise).
    class Running
    {
    public:
        ~Running();
        Running(Running&& other) noexcept;
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        Running& operator=(Running&&) = delete;

    private:
        friend class Watch;
        explicit Running(Watch* watch);
        Watch* mWatch;
    };
    Running place(const std::string& name);

private:
    void watch();

    const std::chrono::seconds mBound;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::string mPlace;
    std::chrono::steady_clock::time_point mDeadline;
    bool mRunning = false;
    bool mEnding = false;
    std::thread mThread;
};

} // namespace ThreadStarts

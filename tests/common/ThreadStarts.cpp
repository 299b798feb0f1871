/*
 * Caps the number of threads the process may start. Every pthread_create call passes through the
 * exported override, which asks take() for a slot and returns EAGAIN once a Limit's count is used
 * up. Limit resets both counters and sets the cap, and its destructor lifts it. Watch runs its own
 * thread that ends the process when a section marked by place() is still running past its bound.
 */
#include "ThreadStarts.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <pthread.h>

namespace ThreadStarts {
namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Negative while no limit is set.
std::atomic<int> sAllowed { -1 };
std::atomic<int> sRefused { 0 };
std::atomic<int> sStarted { 0 };

// Takes one start of the limit; false when none is left.
bool take()
{
    // The compare-exchange loop decrements only while the count is positive; a failed exchange
    // reloads allowed. For example, 1 becomes 0 and counts as started, and the next call sees 0
    // and is refused. A negative count passes without counting.
    int allowed = sAllowed.load();
    while (allowed > 0 && !sAllowed.compare_exchange_weak(allowed, allowed - 1)) { }
    if (allowed == 0) {
        ++sRefused;
        return false;
    }
    if (allowed > 0)
        ++sStarted;
    return true;
}

} // namespace
} // namespace ThreadStarts

// Found before the C library's by every library of the process (the binary exports it): the
// sanitizers' own wrapper, where there is one, comes next.
extern "C" __attribute__((visibility("default"))) int pthread_create(
    pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    using ThreadStarts::Create;
    // Resolved once, on the first call.
    static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!ThreadStarts::take())
        return EAGAIN;
    return next(thread, attributes, start, argument);
}

namespace ThreadStarts {

Limit::Limit(int allowed)
{
    sRefused = 0;
    sStarted = 0;
    // A negative cap becomes 0, which refuses every start.
    sAllowed = allowed < 0 ? 0 : allowed;
}

Limit::~Limit()
{
    sAllowed = -1;
}

int Limit::refused() const
{
    return sRefused.load();
}

int Limit::started() const
{
    return sStarted.load();
}

Watch::Watch(std::chrono::seconds bound)
    : mBound(bound)
    , mThread([this] { watch(); })
{
}

Watch::~Watch()
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mEnding = true;
    }
    mChanged.notify_all();
    mThread.join();
}

Watch::Running Watch::place(const std::string& name)
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mPlace = name;
        mDeadline = std::chrono::steady_clock::now() + mBound;
        mRunning = true;
    }
    mChanged.notify_all();
    return Running(this);
}

Watch::Running::Running(Watch* watch)
    : mWatch(watch)
{
}

Watch::Running::Running(Running&& other) noexcept
    : mWatch(other.mWatch)
{
    other.mWatch = nullptr;
}

Watch::Running::~Running()
{
    if (!mWatch)
        return;
    {
        const std::lock_guard<std::mutex> lock(mWatch->mMutex);
        mWatch->mRunning = false;
    }
    mWatch->mChanged.notify_all();
}

void Watch::watch()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mEnding) {
        if (!mRunning) {
            mChanged.wait(lock);
            continue;
        }
        // The re-check is needed because place() may have begun a new section with a later
        // deadline, or the section may have ended, while this wait timed out.
        if (mChanged.wait_until(lock, mDeadline) == std::cv_status::timeout && mRunning
            && std::chrono::steady_clock::now() >= mDeadline) {
            std::fprintf(stderr, "%s did not end within %lld s (a wait for a thread that never "
                                 "started)\n",
                mPlace.c_str(), static_cast<long long>(mBound.count()));
            std::fflush(nullptr);
            // _Exit runs no destructors or exit handlers, so a stuck wait cannot hold up the exit;
            // hence the explicit flush before it.
            std::_Exit(EXIT_FAILURE);
        }
    }
}

} // namespace ThreadStarts

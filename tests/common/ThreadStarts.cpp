#include "ThreadStarts.h"

#include <atomic>
#include <cerrno>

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

} // namespace ThreadStarts

/*
 * A counting semaphore kept in one atomic counter: a lock decrements it and undoes that at once
 * when the result is below zero, the timed lock retries with Sleep between tries until its
 * deadline, Release increments it, and CSemaphoreLocker holds one slot for its own lifetime.
 */
#include "libQ7Plc/Semaphore.h"

#include "libQ7Plc/Functions.h"

#include <cfloat>
#include <cmath>

namespace NVirdak {
namespace NLibQ7Plc {

CSemaphore::CSemaphore(std::int32_t counter)
    : m_iCounter(counter)
{
}

CSemaphore::~CSemaphore() = default;

bool CSemaphore::bLock()
{
    // With a counter of 1, the first call takes it to 0 and succeeds; a second takes it to -1,
    // fails and restores 0.
    if (AtomicDec() >= 0)
        return true;
    AtomicInc();
    return false;
}

bool CSemaphore::bLock(double timeout)
{
    // NaN fails this comparison too, so it is treated as a timeout of zero; DBL_MAX or more waits
    // with no deadline.
    if (!(timeout > 0.0))
        timeout = 0.0;
    const bool forever = timeout >= DBL_MAX;
    const double deadline = dGetTime() + timeout;
    for (;;) {
        if (bLock())
            return true;
        if (forever || dGetTime() <= deadline)
            Sleep(10);
        if (!forever && dGetTime() > deadline)
            return false;
    }
}

void CSemaphore::Release()
{
    AtomicInc();
}

std::int32_t CSemaphore::iGetCounter() const
{
    return m_iCounter.load();
}

bool CSemaphore::bIsLocked() const
{
    return m_iCounter.load() <= 0;
}

std::int32_t CSemaphore::AtomicInc()
{
    return m_iCounter.fetch_add(1) + 1;
}

std::int32_t CSemaphore::AtomicDec()
{
    return m_iCounter.fetch_sub(1) - 1;
}

// A locker releases only a slot it took, so a null semaphore or a failed lock releases nothing
// later.
CSemaphoreLocker::CSemaphoreLocker(CSemaphore* semaphore, double timeout)
    : m_poSemaphore(semaphore)
    , m_bLocked(semaphore != nullptr && semaphore->bLock(timeout))
{
}

CSemaphoreLocker::~CSemaphoreLocker()
{
    if (m_bLocked)
        m_poSemaphore->Release();
}

bool CSemaphoreLocker::bIsLocked() const
{
    return m_bLocked;
}

} // namespace NLibQ7Plc
} // namespace NVirdak

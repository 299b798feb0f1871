#pragma once

#include "BaseClass.h"

#include <atomic>
#include <cstdint>

namespace NVirdak {
namespace NLibQ7Plc {

// A counting semaphore that never blocks in the kernel: a lock takes one count when one is left.
class CSemaphore : public CBaseClass
{
public:
    explicit CSemaphore(std::int32_t counter);
    ~CSemaphore() override;
    CSemaphore(const CSemaphore&) = delete;
    CSemaphore& operator=(const CSemaphore&) = delete;

    // Takes one count when one is left; never waits.
    virtual bool bLock();
    // Tries every 10 ms until `timeout` seconds have passed (a negative timeout counts as 0;
    // DBL_MAX or infinity wait for ever).
    virtual bool bLock(double timeout);
    virtual void Release();
    virtual std::int32_t iGetCounter() const;
    virtual bool bIsLocked() const;
    // Both return the counter after the change.
    virtual std::int32_t AtomicInc();
    virtual std::int32_t AtomicDec();

private:
    std::atomic<std::int32_t> m_iCounter;
};

// Holds a lock of a semaphore for its own lifetime, when it could take one.
class CSemaphoreLocker
{
public:
    CSemaphoreLocker(CSemaphore* semaphore, double timeout);
    virtual ~CSemaphoreLocker();
    CSemaphoreLocker(const CSemaphoreLocker&) = delete;
    CSemaphoreLocker& operator=(const CSemaphoreLocker&) = delete;

    virtual bool bIsLocked() const;

private:
    CSemaphore* m_poSemaphore;
    bool m_bLocked;
};

} // namespace NLibQ7Plc
} // namespace NVirdak

// Preloaded (LD_PRELOAD) into a child test process: operator new and delete go to malloc and free
// and count the bytes that are live, and scopelixSetNewBudget(extra) makes operator new throw
// std::bad_alloc once the live bytes would exceed what they are at that call plus extra, as on a
// machine without more memory (or, from the start, SCOPELIX_NEW_BUDGET_MB in all).
// AddressSanitizer's own operator new ends the process instead, which is no test of what a
// reader does when memory runs out.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<std::size_t> sLive { 0 };
std::atomic<std::size_t> sLimit { 0 };

void* allocate(std::size_t size, std::size_t alignment)
{
    const std::size_t limit = sLimit.load(std::memory_order_relaxed);
    if (limit != 0 && sLive.load(std::memory_order_relaxed) + size > limit)
        throw std::bad_alloc();
    void* p = alignment > alignof(std::max_align_t)
        ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
        : std::malloc(size != 0 ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    sLive.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    return p;
}

void release(void* p) noexcept
{
    if (p == nullptr)
        return;
    sLive.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

} // namespace

// A process that does not call scopelixSetNewBudget (the program itself, run by a test) takes
// its budget from SCOPELIX_NEW_BUDGET_MB when the library loads: that many MiB live in all.
__attribute__((constructor)) void budgetFromEnvironment()
{
    if (const char* megabytes = std::getenv("SCOPELIX_NEW_BUDGET_MB"))
        sLimit.store(std::size_t(std::strtoul(megabytes, nullptr, 10)) << 20);
}

extern "C" __attribute__((visibility("default"))) void scopelixSetNewBudget(std::size_t extra)
{
    sLimit.store(extra == 0 ? 0 : sLive.load() + extra);
}

void* operator new(std::size_t size)
{
    return allocate(size, 0);
}
void* operator new[](std::size_t size)
{
    return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}

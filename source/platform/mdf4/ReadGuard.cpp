#include "ReadGuard.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace mdf::detail {

// One guarded range. The handler reads it while a reader may be registering another: every
// field is atomic, and `begin` is set last and cleared first.
struct ReadGuard::Slot
{
    std::atomic<std::uintptr_t> begin { 0 };
    std::atomic<std::uintptr_t> end { 0 };
    std::atomic<int> fd { -1 };
    std::atomic<std::uint64_t> limit { 0 };
    // 0 while no read failed, 1 for an input/output error, 2 for a file now shorter.
    std::atomic<int> failure { 0 };
};

namespace {

// Readers at once (each open logger file holds one).
constexpr std::size_t kSlots = 64;
ReadGuard::Slot gSlots[kSlots];
std::mutex gRegistration;
// The handler of SIGBUS before ours; written under gRegistration before ours is installed.
struct sigaction gPrevious;
std::uintptr_t gPageSize = 4096;

void onBusError(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // Only a fault of an access (a positive code): one sent by kill() or raise() is no read.
    if (info->si_code > 0) {
        for (ReadGuard::Slot& slot : gSlots) {
            const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
            if (begin == 0 || address < begin
                || address >= slot.end.load(std::memory_order_relaxed))
                continue;
            const std::uintptr_t page = address & ~(gPageSize - 1);
            if (::mmap(reinterpret_cast<void*>(page), gPageSize, PROT_READ,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
                == MAP_FAILED)
                break;
            std::uint64_t limit = page > begin ? page - begin : 0;
            int failure = 1;
            struct stat status;
            const int fd = slot.fd.load(std::memory_order_relaxed);
            if (fd >= 0 && ::fstat(fd, &status) == 0 && status.st_size >= 0
                && std::uint64_t(status.st_size) <= address - begin) {
                failure = 2;
                limit = std::min(limit, std::uint64_t(status.st_size));
            }
            int none = 0;
            slot.failure.compare_exchange_strong(none, failure);
            std::uint64_t current = slot.limit.load(std::memory_order_relaxed);
            while (limit < current && !slot.limit.compare_exchange_weak(current, limit)) {
            }
            errno = savedErrno;
            return;
        }
    }
    // Not a read of guarded bytes: as the handler before would have taken it.
    const struct sigaction previous = gPrevious;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        errno = savedErrno;
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
        // The default ends the process: the faulting access runs again, a sent signal again.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(SIGBUS, &fallback, nullptr);
        if (info->si_code <= 0)
            ::raise(SIGBUS);
        errno = savedErrno;
        return;
    }
    errno = savedErrno;
    previous.sa_handler(signal);
}

// Ours, unless it is installed already (another handler may have replaced it meanwhile).
void install()
{
    struct sigaction current = {};
    if (::sigaction(SIGBUS, nullptr, &current) != 0)
        return;
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == &onBusError)
        return;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0)
        gPageSize = std::uintptr_t(page);
    gPrevious = current;
    struct sigaction ours = {};
    ours.sa_sigaction = &onBusError;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    ::sigaction(SIGBUS, &ours, nullptr);
}

} // namespace

ReadGuard::ReadGuard(std::uint64_t size)
    : mSize(size)
    , mOwnLimit(size)
{
}

ReadGuard::ReadGuard(const std::uint8_t* data, std::uint64_t size, int fd)
    : mSize(size)
    , mOwnLimit(size)
{
    if (data == nullptr || size == 0)
        return;
    std::lock_guard<std::mutex> lock(gRegistration);
    for (Slot& slot : gSlots) {
        if (slot.begin.load(std::memory_order_relaxed) != 0)
            continue;
        const auto begin = reinterpret_cast<std::uintptr_t>(data);
        slot.fd.store(fd, std::memory_order_relaxed);
        slot.limit.store(size, std::memory_order_relaxed);
        slot.failure.store(0, std::memory_order_relaxed);
        slot.end.store(begin + size, std::memory_order_relaxed);
        slot.begin.store(begin, std::memory_order_release);
        mSlot = &slot;
        mLimit = &slot.limit;
        install();
        return;
    }
}

ReadGuard::~ReadGuard()
{
    if (mSlot == nullptr)
        return;
    std::lock_guard<std::mutex> lock(gRegistration);
    mSlot->begin.store(0, std::memory_order_release);
    mSlot->end.store(0, std::memory_order_relaxed);
    mSlot->fd.store(-1, std::memory_order_relaxed);
}

std::string ReadGuard::cause() const
{
    switch (mSlot != nullptr ? mSlot->failure.load(std::memory_order_relaxed) : 0) {
    case 0:
        return std::string();
    case 2:
        return "the file became shorter while it was read";
    default:
        return std::strerror(EIO);
    }
}

} // namespace mdf::detail

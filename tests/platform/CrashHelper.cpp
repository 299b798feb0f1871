// A process that crashes on request, for the crash handler's tests:
//   platform_crash_helper <mode> <crash folder> <marker file>
// Its callback, which the crash handler runs in a process of its own (this program started again),
// appends "callback <written> <log file>" to the marker file. The lines marked "fault:" are where
// the tests expect the first frame of the log to point.

#include "asmCrashReport.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

QString gMode;
QString gFolder;
QString gMarker;
// Read at run time, so that the compiler sees neither a null address nor endless recursion.
volatile uintptr_t gBadAddress = 16;
volatile uintptr_t gNullAddress = 0;
volatile bool gDeeper = true;

// A stand-in for a heap whose bookkeeping is broken, as a corrupted heap leaves glibc's: every
// allocation from then on faults, or faults holding the allocator's lock, so that the next one
// waits for ever.
enum class Heap
{
    Intact,
    Broken,
    BrokenWhileLocked,
};
std::atomic<Heap> gHeap { Heap::Intact };
// Kept, so that the compiler cannot leave the allocation out.
int* volatile gKept = nullptr;
pthread_mutex_t gHeapLock = PTHREAD_MUTEX_INITIALIZER;

} // namespace

__attribute__((noinline)) void* allocate(std::size_t size)
{
    const Heap heap = gHeap.load();
    if (heap == Heap::BrokenWhileLocked)
        pthread_mutex_lock(&gHeapLock);
    if (heap != Heap::Intact) {
        volatile int* address = reinterpret_cast<volatile int*>(gBadAddress);
        *address = 3; // fault: broken-heap
    }
    void* block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

// Every new and delete of the process, the toolkit's included, goes through allocate() and free().
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

// Not static and never inlined: the tests look for these names in the crash log.
__attribute__((noinline)) void crashByInvalidAccess()
{
    volatile int* address = reinterpret_cast<volatile int*>(gBadAddress);
    *address = 1; // fault: invalid-access
}

// The sanitizer would report the null pointer itself; the hardware is to see it.
__attribute__((noinline, no_sanitize("undefined"))) void crashByNullPointer()
{
    volatile int* address = reinterpret_cast<volatile int*>(gNullAddress);
    *address = 1; // fault: null-pointer
}

__attribute__((noinline)) void crashByDoubleFree()
{
    char* volatile block = static_cast<char*>(std::malloc(48));
    std::free(block);
    std::free(block);
    // Keeps the second free from becoming a jump in an optimised build: the crash log is to
    // name this function, not the caller it would return to.
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void crashOnTheHeap(Heap heap)
{
    gHeap = heap;
    gKept = new int(1);
}

__attribute__((noinline)) void crashByRaise()
{
    raise(SIGSEGV);
    // Keeps the call from becoming a jump: this function stays on the stack.
    asm volatile("" ::: "memory");
}

// The sanitizer would report the division itself; the hardware is to see it.
__attribute__((noinline, no_sanitize("undefined"))) int crashByDivision(volatile int divisor)
{
    volatile int dividend = 7;
    return dividend / divisor; // fault: divide-by-zero
}

__attribute__((noinline)) void crashByTrap()
{
    __builtin_trap(); // fault: illegal-instruction
}

__attribute__((noinline)) void crashByBusError()
{
    const char* tmp = std::getenv("TMPDIR");
    QByteArray path = QByteArray(tmp != nullptr ? tmp : "/tmp") + "/crash-helper-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0 || ftruncate(fd, 4096) != 0)
        std::exit(3);
    auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    unlink(path.constData());
    if (ftruncate(fd, 0) != 0)
        std::exit(3);
    std::printf("%d\n", page[0]); // fault: bus-error
}

__attribute__((noinline)) void crashByAbort()
{
    std::abort();
}

__attribute__((noinline)) void throwUncaught()
{
    throw std::runtime_error("helper failure"); // fault: exception
}

__attribute__((noinline)) void crashOnWorker()
{
    volatile int* address = reinterpret_cast<volatile int*>(gBadAddress + 16);
    *address = 2; // fault: worker-thread
}

__attribute__((noinline)) int overflowStack(int depth)
{
    volatile char block[4096];
    block[0] = char(depth);
    if (!gDeeper)
        return block[0];
    return overflowStack(depth + 1) + block[0];
}

namespace {

void onCrash(const QString& logFile, bool written)
{
    QFile marker(gMarker);
    if (marker.open(QIODevice::Append)) {
        marker.write(
            "callback " + QByteArray(written ? "1 " : "0 ") + QFile::encodeName(logFile) + '\n');
        marker.close();
    }
    if (gMode == QLatin1String("second-fault")) {
        // As the program does: no callback for what follows, then something breaks again.
        asmCrashReport::setSignalHandler(gFolder);
        crashByInvalidAccess();
    }
}

} // namespace

int main(int argc, char** argv)
{
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("CrashHelper"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    if (argc != 4)
        return 2;
    gMode = QString::fromLocal8Bit(argv[1]);
    gFolder = QString::fromLocal8Bit(argv[2]);
    gMarker = QString::fromLocal8Bit(argv[3]);
    asmCrashReport::PendingCrash pending;
    if (asmCrashReport::takePendingCrash(&pending)) {
        onCrash(pending.logFile, pending.written);
        return 0;
    }
    asmCrashReport::setSignalHandler(gFolder, &onCrash);

    const std::string mode = argv[1];
    if (mode == "invalid-access" || mode == "second-fault")
        crashByInvalidAccess();
    else if (mode == "null-pointer")
        crashByNullPointer();
    else if (mode == "double-free")
        crashByDoubleFree();
    else if (mode == "broken-heap")
        crashOnTheHeap(Heap::Broken);
    else if (mode == "locked-heap")
        crashOnTheHeap(Heap::BrokenWhileLocked);
    else if (mode == "raise-segv")
        crashByRaise();
    else if (mode == "divide-by-zero")
        return crashByDivision(0);
    else if (mode == "illegal-instruction")
        crashByTrap();
    else if (mode == "bus-error")
        crashByBusError();
    else if (mode == "abort")
        crashByAbort();
    else if (mode == "abort-after-application") {
        // As a leak checker does once main has returned.
        app.reset();
        crashByAbort();
    }
    else if (mode == "exception")
        throwUncaught();
    else if (mode == "worker-thread")
        std::thread(&crashOnWorker).join();
    else if (mode == "stack-overflow")
        return overflowStack(0);
    else
        return 2;
    return 0;
}

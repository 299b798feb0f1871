/*
 * Asks the kernel to back whole pages of a large range with transparent huge pages where
 * MADV_HUGEPAGE is defined; elsewhere it does nothing.
 */
#include "LargeArrays.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

void AdviseHugePages(const void* data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    // Below a few huge pages the rounding would cost more than it saves.
    constexpr std::size_t minimum = std::size_t(4) << 20;
    if (data == nullptr || bytes < minimum)
        return;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Begin rounds up and end rounds down to the page size, so only pages wholly inside the range
    // are advised; with 4096-byte pages, data 0x1001 and 0x400000 bytes give 0x2000 to 0x401000.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

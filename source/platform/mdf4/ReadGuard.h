#pragma once

// Reads from a mapping of a file can fail where a read() would return an error: a page that the
// disk cannot read (an input/output error), or one beyond the end of a file that became shorter
// while mapped, raises SIGBUS when it is touched, and the process would end. A ReadGuard takes
// such faults in the bytes it guards: the page becomes a page of zeros, and the guard's limit,
// the offset from which the bytes are not to be read, falls to the page (or to the file's new
// size where that is lower). The readers read only below the limit and look at it after their
// reads: bytes read while it stayed where it was are the file's.
//
// The handler is installed for SIGBUS when a guard is made; a fault outside the guarded bytes
// goes to the handler that was there before (the default ends the process). A fault in a page
// that holds guarded bytes turns the whole page to zeros, also bytes beside the guarded ones.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace mdf::detail {

class ReadGuard
{
public:
    // Guards [data, data + size), which a mapping of the open file `fd` holds (the caller keeps
    // both). Where no guard can be had (too many at once), the limit never falls.
    ReadGuard(const std::uint8_t* data, std::uint64_t size, int fd);
    // Bytes in memory, which need no guard: the limit stays at their size.
    explicit ReadGuard(std::uint64_t size);
    ~ReadGuard();
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

    // The offset from which the bytes are not to be read: the size while no read failed.
    std::uint64_t limit() const { return mLimit->load(std::memory_order_relaxed); }
    std::uint64_t size() const { return mSize; }
    // Why the first failed read failed: "the file became shorter while it was read" where the
    // file is now shorter than the offset that failed, else "Input/output error"; empty while
    // none failed.
    std::string cause() const;

    struct Slot;

private:
    Slot* mSlot = nullptr;
    std::uint64_t mSize = 0;
    std::atomic<std::uint64_t> mOwnLimit;
    const std::atomic<std::uint64_t>* mLimit = &mOwnLimit;
};

} // namespace mdf::detail

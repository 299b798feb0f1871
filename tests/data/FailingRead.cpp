// Preloaded (LD_PRELOAD) into a child process: read() of the file SCOPELIX_FAIL_READ_FILE fails
// with EIO (Input/output error) once SCOPELIX_FAIL_READ_AFTER bytes of it lie before the read, as
// a disk that cannot read the rest does; the bytes before it are delivered. Other files read as
// they are. The file is known by its device and inode, whatever name opened it.
// With SCOPELIX_FAIL_READ_IN_ALL set, the bytes counted are those read from the file in all (by
// any descriptor), as from a share that goes away while it is read: a zip archive, whose reader
// reads the directory at its end first, then fails in the data of its members.
// With SCOPELIX_FAIL_READ_AT set instead of SCOPELIX_FAIL_READ_AFTER, only a read that takes in
// the byte at that offset fails, as a sector that cannot be read: the rest of the file reads.

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using Read = ssize_t (*)(int, void*, size_t);

// The bytes of the file read so far, for SCOPELIX_FAIL_READ_IN_ALL.
std::atomic<long long> sRead { 0 };

Read nextRead()
{
    static const Read next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    return next;
}

} // namespace

extern "C" __attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t count)
{
    const char* file = std::getenv("SCOPELIX_FAIL_READ_FILE");
    const char* after = std::getenv("SCOPELIX_FAIL_READ_AFTER");
    const char* bad = std::getenv("SCOPELIX_FAIL_READ_AT");
    struct stat target = {};
    struct stat opened = {};
    const bool ours = file != nullptr && (after != nullptr || bad != nullptr)
        && ::stat(file, &target) == 0 && ::fstat(fd, &opened) == 0
        && opened.st_dev == target.st_dev && opened.st_ino == target.st_ino;
    if (ours && bad != nullptr) {
        const off_t sector = static_cast<off_t>(std::strtoll(bad, nullptr, 10));
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (count > 0 && at <= sector && sector < at + static_cast<off_t>(count)) {
            errno = EIO;
            return -1;
        }
        return nextRead()(fd, buffer, count);
    }
    if (ours) {
        const bool inAll = std::getenv("SCOPELIX_FAIL_READ_IN_ALL") != nullptr;
        const off_t limit = static_cast<off_t>(std::strtoll(after, nullptr, 10));
        const off_t at = inAll ? static_cast<off_t>(sRead.load()) : ::lseek(fd, 0, SEEK_CUR);
        if (at >= limit) {
            errno = EIO;
            return -1;
        }
        if (at + static_cast<off_t>(count) > limit)
            count = static_cast<size_t>(limit - at);
        const ssize_t got = nextRead()(fd, buffer, count);
        if (got > 0)
            sRead += got;
        return got;
    }
    return nextRead()(fd, buffer, count);
}

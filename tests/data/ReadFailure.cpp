// Preloaded (LD_PRELOAD) into a child process: once SCOPELIX_FAIL_READ_AFTER bytes have been read
// from the file that SCOPELIX_FAIL_READ_FILE names (through any descriptor, in all), every further
// read of it fails with an input/output error (EIO), as from a disk or a share that goes away
// while it is read: the read that reaches that count gets the bytes up to it, the next one fails.
// Other files read as they are.

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

std::atomic<long long> sRead { 0 };

ReadFunction nextRead()
{
    static const auto next = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    return next;
}

// The bytes that may still be read from fd, -1 for no limit.
long long allowed(int fd)
{
    const char* path = std::getenv("SCOPELIX_FAIL_READ_FILE");
    const char* after = std::getenv("SCOPELIX_FAIL_READ_AFTER");
    if (path == nullptr || after == nullptr)
        return -1;
    struct stat target;
    struct stat file;
    if (stat(path, &target) != 0 || fstat(fd, &file) != 0 || file.st_dev != target.st_dev
        || file.st_ino != target.st_ino)
        return -1;
    const long long limit = std::strtoll(after, nullptr, 10);
    const long long done = sRead.load();
    return done >= limit ? 0 : limit - done;
}

} // namespace

extern "C" __attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t count)
{
    const long long left = allowed(fd);
    if (left < 0)
        return nextRead()(fd, buffer, count);
    if (left == 0 && count > 0) {
        errno = EIO;
        return -1;
    }
    if (static_cast<unsigned long long>(left) < count)
        count = static_cast<size_t>(left);
    const ssize_t got = nextRead()(fd, buffer, count);
    if (got > 0)
        sRead += got;
    return got;
}

extern "C" __attribute__((visibility("default"))) ssize_t __read_chk(
    int fd, void* buffer, size_t count, size_t)
{
    return read(fd, buffer, count);
}

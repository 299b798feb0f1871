#include "GenericFile.h"

#include "Lzss.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace mdf {

namespace {

constexpr char kMagic[12] = {'G', 'e', 'n', 'e', 'r', 'i', 'c', ' ', 'F', 'i', 'l', 'e'};
constexpr std::size_t kHeader = 20;
constexpr std::size_t kCompressedHeader = 28;

// Opens a regular file for reading (a FIFO or device never blocks the caller).
int openRegular(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads up to n bytes; fewer only at the end of the file. -1 on a read error.
ssize_t readFull(int fd, std::uint8_t* p, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        got += std::size_t(r);
    }
    return ssize_t(got);
}

bool writeAll(int fd, const std::uint8_t* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

std::uint32_t be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint16_t typeOf(const std::uint8_t* header)
{
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return generic::FileTypePlain;
    switch (header[14]) {
    case 0x11:
        return generic::FileTypeEncrypted;
    case 0x22:
        return generic::FileTypeCompressed;
    default:
        return generic::FileTypePlain;
    }
}

} // namespace

std::uint16_t generic::getGenericFileType(const boost::filesystem::path& path) noexcept
{
    const int fd = openRegular(path.c_str());
    if (fd < 0)
        return FileTypePlain;
    std::uint8_t header[kHeader];
    const ssize_t n = readFull(fd, header, kHeader);
    ::close(fd);
    if (n != ssize_t(kHeader))
        return FileTypePlain;
    return typeOf(header);
}

bool decompressFile(const std::string& input, const std::string& output,
    const std::atomic<bool>* stop)
{
    const int in = openRegular(input.c_str());
    if (in < 0)
        return false;
    std::uint8_t header[kCompressedHeader] = {};
    const ssize_t n = readFull(in, header, kCompressedHeader);
    unsigned windowBits = 0;
    bool ok = n >= ssize_t(kHeader) && typeOf(header) == generic::FileTypeCompressed
        && header[15] == 1 && n == ssize_t(kCompressedHeader);
    if (ok) {
        switch (be32(header + 24)) {
        case 256:
            windowBits = 8;
            break;
        case 512:
            windowBits = 9;
            break;
        case 1024:
            windowBits = 10;
            break;
        default:
            ok = false;
        }
    }
    const unsigned lookaheadBits = header[23];
    ok = ok && lzss::Decoder::validParameters(windowBits, lookaheadBits);
    if (!ok) {
        ::close(in);
        return false;
    }

    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    lzss::Decoder decoder(windowBits, lookaheadBits);
    const lzss::Decoder::Sink sink = [out](const std::uint8_t* p, std::size_t size) {
        return writeAll(out, p, size);
    };
    std::vector<std::uint8_t> block(64 * 1024);
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            ok = false;
            break;
        }
        const ssize_t got = readFull(in, block.data(), block.size());
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (!decoder.decode(block.data(), std::size_t(got), sink)) {
            ok = false;
            break;
        }
    }
    ok = ok && decoder.finish(sink);
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok)
        ::unlink(output.c_str());
    return ok;
}

} // namespace mdf

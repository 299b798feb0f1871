/*
 * Sorts files by their container header and unpacks compressed containers with plain POSIX calls.
 * getGenericFileType reads only the 20-byte header. decompressFile checks the 28-byte compressed
 * header and feeds the input to lzss::Decoder in 64 KiB reads. Its sink lambda checks each decoded
 * chunk for the MDF identification and the unpackLimit before writeAll puts it into a freshly
 * created output file. The sink and the read loop share the failure state, which later picks the
 * reason text and whether the output is unlinked.
 */
#include "GenericFile.h"

#include "Lzss.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace mdf {

namespace {

constexpr char kMagic[12] = {'G', 'e', 'n', 'e', 'r', 'i', 'c', ' ', 'F', 'i', 'l', 'e'};
constexpr std::size_t kHeader = 20;
constexpr std::size_t kCompressedHeader = 28;

// Opens a regular file for reading (a FIFO or device never blocks the caller).
int openRegular(const char* path)
{
    // O_NONBLOCK only keeps open() from waiting on a FIFO; the S_ISREG check then refuses anything
    // but a regular file and closes the descriptor.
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
        // Zero means end of file, so a short count tells the caller the file ended early, as the
        // 20- and 28-byte header checks rely on.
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
    // A file without the 12-byte magic, or with an unknown type byte at offset 14, counts as plain
    // rather than as an error.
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

bool isMdfIdentification(const std::uint8_t* p)
{
    return std::memcmp(p, "MDF     ", 8) == 0 || std::memcmp(p, "UnFinMF ", 8) == 0;
}

// Free bytes for an unprivileged writer in the folder of `path`; the most there is when the file
// system does not say.
std::uint64_t freeBytesAt(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "logs/a.mf4" gives "logs", "/a.mf4" gives "/" and "a.mf4" gives ".".
    const std::string folder
        = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct statvfs fs;
    if (::statvfs(folder.c_str(), &fs) != 0)
        return std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t blocks = fs.f_bavail;
    // f_bavail counts blocks of f_frsize; a file system that leaves that zero is measured in
    // f_bsize.
    const std::uint64_t size = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    // Saturated rather than wrapped: a wrapped product would report almost no space and refuse
    // every unpacking.
    if (size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / size)
        return std::numeric_limits<std::uint64_t>::max();
    return blocks * size;
}

std::string megabytes(std::uint64_t bytes)
{
    // Rounded to the nearest mebibyte: 1,572,864 bytes plus 524,288 gives 2,097,152, shifted by 20
    // to "2 MB".
    return std::to_string((bytes + (std::uint64_t(1) << 19)) >> 20) + " MB";
}

} // namespace

UnpackLimit unpackLimit(std::uint64_t containerBytes, std::uint64_t freeBytes)
{
    UnpackLimit limit;
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // A 1,000-byte container allows 16,000 bytes, which the floor raises to 1 MiB.
    limit.bytes = containerBytes > most / kUnpackRatio ? most : containerBytes * kUnpackRatio;
    limit.bytes = std::max(limit.bytes, kUnpackFloor);
    // Example: a 10,000,000-byte container allows 160,000,000 bytes; with 100 MiB free only 36 MiB
    // (37,748,736 bytes) is usable, which becomes the limit with byFreeSpace set. Less free space
    // than the reserve gives a limit of 0.
    const std::uint64_t usable = freeBytes > kUnpackReserve ? freeBytes - kUnpackReserve : 0;
    if (usable < limit.bytes) {
        limit.bytes = usable;
        limit.byFreeSpace = true;
    }
    return limit;
}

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
    const std::atomic<bool>* stop, std::string* reason, bool* unreadable)
{
    if (reason)
        reason->clear();
    if (unreadable)
        *unreadable = false;
    const int in = openRegular(input.c_str());
    if (in < 0) {
        if (reason)
            *reason = std::string("cannot read the container: ") + std::strerror(errno);
        if (unreadable)
            *unreadable = true;
        return false;
    }
    // Zeroed so that typeOf reads defined bytes even from a file shorter than 28 bytes, which n ==
    // 28 then rejects.
    std::uint8_t header[kCompressedHeader] = {};
    const ssize_t n = readFull(in, header, kCompressedHeader);
    unsigned windowBits = 0;
    bool ok = n >= ssize_t(kHeader) && typeOf(header) == generic::FileTypeCompressed
        && header[15] == 1 && n == ssize_t(kCompressedHeader);
    if (ok) {
        // Any other window size leaves windowBits at 0, which validParameters refuses as well.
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
    // Checked here so the Decoder constructor below cannot throw; every header failure returns
    // with reason left empty.
    ok = ok && lzss::Decoder::validParameters(windowBits, lookaheadBits);
    if (!ok) {
        ::close(in);
        return false;
    }

    struct stat st;
    // When fstat fails the size counts as 0, so only the 1 MiB floor applies.
    const std::uint64_t containerBytes
        = ::fstat(in, &st) == 0 && st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
    // O_EXCL fails on an existing path, so the unlink below only ever removes a file this call
    // created.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        if (reason)
            *reason = std::string("cannot create the unpacked file: ") + std::strerror(errno);
        ::close(in);
        return false;
    }
    const std::uint64_t freeBytes = freeBytesAt(output);
    const UnpackLimit limit = unpackLimit(containerBytes, freeBytes);

    // Decoded bytes are checked before they are written: the first eight must identify an MDF
    // file, and all of them must stay within the limit.
    enum Failure { None, NotMdf, TooLarge, WriteError };
    Failure failure = None;
    int writeErrno = 0;
    std::uint64_t produced = 0;
    std::uint8_t head[8];
    std::size_t headBytes = 0;
    const lzss::Decoder::Sink sink = [&](const std::uint8_t* p, std::size_t size) {
        // produced counts every decoded byte, the held eight included, before anything of the
        // chunk is written, so a chunk that would cross the limit is not written at all.
        produced += size;
        if (produced > limit.bytes) {
            failure = TooLarge;
            return false;
        }
        // The first eight bytes are gathered across chunks, since a chunk may be shorter than
        // eight; nothing is written until they are complete and identified.
        if (headBytes < sizeof head) {
            const std::size_t take = std::min(size, sizeof head - headBytes);
            std::memcpy(head + headBytes, p, take);
            headBytes += take;
            p += take;
            size -= take;
            if (headBytes < sizeof head)
                return true;
            if (!isMdfIdentification(head)) {
                failure = NotMdf;
                return false;
            }
            // The held identification is written first, then the rest of this chunk after it,
            // keeping the stream's byte order.
            if (!writeAll(out, head, sizeof head)) {
                failure = WriteError;
                writeErrno = errno;
                return false;
            }
        }
        if (!writeAll(out, p, size)) {
            failure = WriteError;
            writeErrno = errno;
            return false;
        }
        return true;
    };
    lzss::Decoder decoder(windowBits, lookaheadBits);
    std::vector<std::uint8_t> block(64 * 1024);
    bool readError = false;
    int readErrno = 0;
    for (;;) {
        // Polled once per 64 KiB block; a stop leaves failure at None, so reason stays empty.
        if (stop && stop->load(std::memory_order_relaxed)) {
            ok = false;
            break;
        }
        const ssize_t got = readFull(in, block.data(), block.size());
        if (got < 0) {
            readError = true;
            readErrno = errno;
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // decode returns false only when the sink refused a chunk, and the sink has then set
        // failure.
        if (!decoder.decode(block.data(), std::size_t(got), sink)) {
            ok = false;
            break;
        }
    }
    // Skipped after any failure, so no further bytes reach the sink.
    ok = ok && decoder.finish(sink);
    // A stream that ends within the first eight bytes is no MDF file either.
    if (ok && headBytes < sizeof head) {
        // An empty stream lands here too: finish has nothing to hand over and returns true.
        failure = NotMdf;
        ok = false;
    }
    ::close(in);
    // close can report a write error the earlier writes did not, so its result counts, but only
    // while nothing else has failed.
    if (::close(out) != 0 && ok) {
        failure = WriteError;
        writeErrno = errno;
        ok = false;
    }
    if (!ok)
        ::unlink(output.c_str());
    if (!ok && reason) {
        switch (failure) {
        case NotMdf:
            *reason = "the unpacked data is no MDF file";
            break;
        case TooLarge:
            *reason = limit.byFreeSpace
                ? "not enough free space to unpack it (" + megabytes(freeBytes) + " free, "
                    + megabytes(kUnpackReserve) + " of them to stay free)"
                : "it would unpack to more than " + std::to_string(kUnpackRatio)
                    + " times its size, more than a logger's file does";
            break;
        case WriteError:
            *reason = std::string("cannot write the unpacked file: ") + std::strerror(writeErrno);
            break;
        case None:
            // failure None covers both a read error and a stop; only the read error gets a reason.
            if (readError)
                *reason = std::string("cannot read the container: ") + std::strerror(readErrno);
            break;
        }
    }
    // Only a read error with no other failure marks the container unreadable; a failed open set it
    // earlier and returned.
    if (unreadable)
        *unreadable = !ok && failure == None && readError;
    return ok;
}

} // namespace mdf

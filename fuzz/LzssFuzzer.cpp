// Any bytes as the logger's container and as an LZSS stream:
// - the container: its type; a container whose header is valid unpacks exactly when decoding its
//   stream in memory gives an MDF identification first and no more bytes than the unpack limit,
//   and then the file holds those bytes; a refusal says why and leaves no file;
// - the stream (window bits 4-15 and lookahead bits 3-8 from the first two bytes) decodes to the same bytes whole and in
//   blocks of 1 to 1024 bytes;
// - the bytes themselves, encoded by the test encoder, decode back to themselves.

#include "GenericFile.h"
#include "Lzss.h"
#include "LzssEncoder.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string& folder()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_lzss-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return path;
}

void checkContainer(const std::uint8_t* data, std::size_t size)
{
    const std::string in = folder() + "/in";
    const std::string out = folder() + "/out";
    {
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const std::uint16_t type = mdf::generic::getGenericFileType(in);
    if (type != 0 && type != 17 && type != 34)
        std::abort();
    ::unlink(out.c_str());
    std::string reason;
    const bool unpacked = mdf::decompressFile(in, out, nullptr, &reason);
    const bool exists = ::access(out.c_str(), F_OK) == 0;
    if (unpacked != exists)
        std::abort();

    // What a valid header's stream decodes to, and whether that may be unpacked.
    const std::uint32_t window = size < 28
        ? 0
        : std::uint32_t(data[24]) << 24 | data[25] << 16 | data[26] << 8 | data[27];
    const unsigned w = window == 256 ? 8 : window == 512 ? 9 : window == 1024 ? 10 : 0;
    const bool validHeader = type == 34 && size >= 28 && data[15] == 1 && w != 0
        && lzss::Decoder::validParameters(w, data[23]);
    if (!validHeader) {
        if (unpacked || !reason.empty())
            std::abort();
        return;
    }
    struct statvfs fs;
    const std::uint64_t freeBytes = ::statvfs(folder().c_str(), &fs) == 0
        ? std::uint64_t(fs.f_bavail) * fs.f_frsize
        : ~std::uint64_t(0);
    const std::uint64_t limit = mdf::unpackLimit(size, freeBytes).bytes;
    // Decoded in memory up to one byte beyond the limit: enough to tell.
    std::vector<std::uint8_t> expected;
    lzss::Decoder decoder(w, data[23]);
    const lzss::Decoder::Sink keep = [&](const std::uint8_t* p, std::size_t n) {
        const std::uint64_t room = limit + 1 - expected.size();
        expected.insert(expected.end(), p, p + std::min<std::uint64_t>(n, room));
        return expected.size() <= limit;
    };
    if (decoder.decode(data + 28, size - 28, keep))
        decoder.finish(keep);
    const bool mdfFile = expected.size() >= 8
        && (std::memcmp(expected.data(), "MDF     ", 8) == 0
            || std::memcmp(expected.data(), "UnFinMF ", 8) == 0);
    const bool withinLimit = expected.size() <= limit;
    if (unpacked != (mdfFile && withinLimit))
        std::abort();
    if (!unpacked) {
        if (reason.empty())
            std::abort();
        return;
    }
    std::ifstream f(out, std::ios::binary);
    const std::vector<std::uint8_t> written(std::istreambuf_iterator<char>(f), {});
    if (written != expected)
        std::abort();
    ::unlink(out.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A token can stand for 2^lookahead bytes: inputs and lookaheads stay small enough that the
    // decoded bytes stay in the megabytes.
    if (size > 16384)
        return 0;
    checkContainer(data, size);
    if (size < 2)
        return 0;

    const unsigned w = 4 + data[0] % 12;
    const unsigned l = 3 + data[1] % (std::min(w - 1, 8u) - 2);
    const std::size_t block = 1 + (std::size_t(data[0]) << 8 | data[1]) % 1024;
    const auto whole = lzsstest::decodeInBlocks(data + 2, size - 2, w, l, 0);
    if (lzsstest::decodeInBlocks(data + 2, size - 2, w, l, block) != whole)
        std::abort();

    // The encoder's chain table grows with the window: round trips up to 8 KiB windows keep the
    // runs fast.
    if (w <= 13) {
        const std::vector<std::uint8_t> input(data + 2, data + size);
        const auto stream = lzsstest::encode(input, w, l, 16);
        if (lzss::decode(stream.data(), stream.size(), w, l) != input)
            std::abort();
    }
    return 0;
}

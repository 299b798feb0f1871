#pragma once

// The logger's file container: a 20-byte header ("Generic File", version, file type, format byte,
// device id) in front of the payload; compressed containers add the decoder's lookahead and
// window sizes (big-endian 32-bit numbers at bytes 20 and 24) and hold an LZSS stream from
// byte 28 that decodes to an MDF 4 file.

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <string>

namespace mdf {
namespace generic {

constexpr std::uint16_t FileTypePlain = 0;
constexpr std::uint16_t FileTypeEncrypted = 17;
constexpr std::uint16_t FileTypeCompressed = 34;

// 17 (encrypted) or 34 (compressed) for a container of that type; 0 for every other file, one
// that is missing or cannot be read included. Never throws.
std::uint16_t getGenericFileType(const boost::filesystem::path& path) noexcept;

} // namespace generic

// How large an unpacked file may grow. A stream of the logger's lookahead of 4 bits cannot
// reach more than 8.5 times its size (16 bytes per 15-bit token), and the logger's files reach
// about 3.6; other lookaheads let a few kilobytes stand for gigabytes. So an unpacked file may be
// at most kUnpackRatio times its container (at least kUnpackFloor bytes), and it must leave
// kUnpackReserve bytes free where it is written.
constexpr std::uint64_t kUnpackRatio = 16;
constexpr std::uint64_t kUnpackFloor = std::uint64_t(1) << 20;
constexpr std::uint64_t kUnpackReserve = std::uint64_t(64) << 20;

struct UnpackLimit
{
    std::uint64_t bytes = 0;
    // The free space, not the ratio, sets the limit.
    bool byFreeSpace = false;
};

// The limit for a container of `containerBytes` with `freeBytes` free in the output's folder.
UnpackLimit unpackLimit(std::uint64_t containerBytes, std::uint64_t freeBytes);

// Unpacks a compressed container into a new file `output` (never an existing one). The header
// must hold the magic, file type 34, format byte 1, a window of 256, 512 or 1024 bytes and a
// lookahead (low byte of bytes 20-23) from 3 to the window's bits - 1; the unpacked bytes must
// begin with an MDF identification ("MDF     " or "UnFinMF ") and stay within unpackLimit, which
// is checked as they are decoded: nothing is written of a stream that is no MDF file, and no more
// than the limit of one that grows beyond it. False when any of this fails, on a read or write
// error, and when `stop` is set while it runs; the output file is then removed, and `reason`
// (when given) says why in a sentence for the user; it stays empty for a header the container
// does not have and for a stop. `unreadable` (when given) tells whether the container itself
// could not be opened or read to its end.
bool decompressFile(const std::string& input, const std::string& output,
    const std::atomic<bool>* stop = nullptr, std::string* reason = nullptr,
    bool* unreadable = nullptr);

} // namespace mdf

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

// Unpacks a compressed container into a new file `output` (never an existing one). The header
// must hold the magic, file type 34, format byte 1, a window of 256, 512 or 1024 bytes and a
// lookahead (low byte of bytes 20-23) from 3 to the window's bits - 1. False when it does not, on
// a read or write error, and when `stop` is set while it runs; the output file is then removed.
bool decompressFile(const std::string& input, const std::string& output,
    const std::atomic<bool>* stop = nullptr);

} // namespace mdf

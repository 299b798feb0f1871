#pragma once

#include <cstdint>
#include <istream>
#include <limits>

namespace NVirdak {
namespace NLibQ7Plc {

// The bytes left in a seekable stream buffer, or max() when it cannot tell (a gzip stream).
inline std::uint64_t ullRemainingBytes(std::streambuf* buffer)
{
    if (buffer == nullptr)
        return std::numeric_limits<std::uint64_t>::max();
    try {
        const std::streampos here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        if (here == std::streampos(-1))
            return std::numeric_limits<std::uint64_t>::max();
        const std::streampos end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
        buffer->pubseekpos(here, std::ios_base::in);
        if (end == std::streampos(-1) || end < here)
            return std::numeric_limits<std::uint64_t>::max();
        return static_cast<std::uint64_t>(end - here);
    } catch (...) {
        return std::numeric_limits<std::uint64_t>::max();
    }
}

// The bytes left in a seekable stream, or max() when the stream cannot tell.
inline std::uint64_t ullRemainingBytes(std::istream* stream)
{
    return ullRemainingBytes(stream->rdbuf());
}

// Whether a seekable stream holds fewer than bytes from its start (its whole length, not what is
// left of it); false when the stream cannot tell (a gzip stream). Bytes that are in the stream's
// buffer right now are there without asking.
inline bool bLongerThanStream(std::istream* stream, std::uint64_t bytes)
{
    std::streambuf* buffer = stream->rdbuf();
    if (buffer == nullptr)
        return false;
    const std::streamsize buffered = buffer->in_avail();
    if (buffered > 0 && bytes <= static_cast<std::uint64_t>(buffered))
        return false;
    const std::uint64_t remaining = ullRemainingBytes(stream);
    if (remaining == std::numeric_limits<std::uint64_t>::max())
        return false;
    try {
        const std::streampos here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        if (here == std::streampos(-1))
            return false;
        return bytes > static_cast<std::uint64_t>(here) + remaining;
    } catch (...) {
        return false;
    }
}

} // namespace NLibQ7Plc
} // namespace NVirdak

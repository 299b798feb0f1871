#pragma once

#include <cstdint>
#include <istream>
#include <limits>

namespace NVirdak {
namespace NLibQ7Plc {

// The bytes left in a seekable stream, or max() when the stream cannot tell (a gzip stream).
inline std::uint64_t ullRemainingBytes(std::istream* stream)
{
    std::streambuf* buffer = stream->rdbuf();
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

} // namespace NLibQ7Plc
} // namespace NVirdak

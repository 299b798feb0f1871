#pragma once

#include "StreamSize.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <streambuf>
#include <vector>

namespace NVirdak {
namespace NLibQ7Plc {

// Takes at most n bytes from buffer: those it holds already, or, where it holds none, those it
// holds once it has filled itself. So a buffer that fails (it throws) loses none of the bytes it
// delivered before: they are taken first, and the failure comes at the next call. -1 at the end
// of its data.
inline std::streamsize nTakeHeld(std::streambuf& buffer, char* bytes, std::streamsize n)
{
    using Traits = std::streambuf::traits_type;
    if (n <= 0)
        return 0;
    if (Traits::eq_int_type(buffer.sgetc(), Traits::eof()))
        return -1;
    const std::streamsize held = buffer.in_avail();
    if (held > 0)
        return buffer.sgetn(bytes, std::min(held, n));
    bytes[0] = Traits::to_char_type(buffer.sbumpc());
    return 1;
}

// Hands out the bytes of another stream buffer and knows where in them the reading stands: the
// offset of the next byte from where the other buffer stood, and, where that buffer can tell its
// length, the bytes left. Bytes the other buffer delivered before it fails are handed out first:
// it is asked only for what it holds already, or to fill itself once. As a stream buffer it
// tells its position (seekoff to the current position and to the end), but does not move.
class CCountingBuffer : public std::streambuf
{
public:
    explicit CCountingBuffer(std::streambuf* source)
        : m_source(source)
        , m_ullLength(ullRemainingBytes(source))
        , m_buffer(kBufferBytes)
    {
    }

    std::uint64_t ullGetOffset() const
    {
        return m_ullTaken - static_cast<std::uint64_t>(egptr() - gptr());
    }
    // The bytes after the offset, or max() where the other buffer cannot tell its length.
    std::uint64_t ullGetRemaining() const
    {
        if (m_ullLength == std::numeric_limits<std::uint64_t>::max())
            return m_ullLength;
        const std::uint64_t offset = ullGetOffset();
        return offset < m_ullLength ? m_ullLength - offset : 0;
    }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        const std::streamsize got =
            nTakeHeld(*m_source, m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        if (got <= 0)
            return traits_type::eof();
        m_ullTaken += static_cast<std::uint64_t>(got);
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + got);
        return traits_type::to_int_type(*gptr());
    }

    pos_type seekoff(
        off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override
    {
        if (offset != 0 || (which & std::ios_base::in) == 0)
            return pos_type(off_type(-1));
        if (direction == std::ios_base::cur)
            return pos_type(off_type(ullGetOffset()));
        if (direction == std::ios_base::end
            && m_ullLength != std::numeric_limits<std::uint64_t>::max())
            return pos_type(off_type(m_ullLength));
        return pos_type(off_type(-1));
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        if ((which & std::ios_base::in) != 0 && position == pos_type(off_type(ullGetOffset())))
            return position;
        return pos_type(off_type(-1));
    }

private:
    static constexpr std::size_t kBufferBytes = 1 << 16;

    std::streambuf* m_source;
    std::uint64_t m_ullLength;
    std::uint64_t m_ullTaken = 0;
    std::vector<char> m_buffer;
};

} // namespace NLibQ7Plc
} // namespace NVirdak

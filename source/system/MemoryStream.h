#pragma once

#include <istream>
#include <streambuf>

// An input stream over bytes held elsewhere (clipboard text, a zip member), without a copy. The
// bytes must outlive the stream. It can be rewound, which a second reading attempt needs.
class MemoryStream : public std::istream
{
public:
    MemoryStream(const char* data, std::size_t size)
        : std::istream(nullptr)
        , mBuffer(data, size)
    {
        rdbuf(&mBuffer);
    }

private:
    class Buffer : public std::streambuf
    {
    public:
        Buffer(const char* data, std::size_t size)
        {
            char* begin = const_cast<char*>(data); // read only: no put area is set
            setg(begin, begin, begin + size);
        }

    protected:
        pos_type seekoff(off_type off, std::ios_base::seekdir dir,
            std::ios_base::openmode which = std::ios_base::in) override
        {
            if (!(which & std::ios_base::in))
                return pos_type(off_type(-1));
            off_type base = 0;
            if (dir == std::ios_base::cur)
                base = gptr() - eback();
            else if (dir == std::ios_base::end)
                base = egptr() - eback();
            const off_type target = base + off;
            if (target < 0 || target > egptr() - eback())
                return pos_type(off_type(-1));
            setg(eback(), eback() + target, egptr());
            return pos_type(target);
        }
        pos_type seekpos(pos_type pos, std::ios_base::openmode which = std::ios_base::in) override
        {
            return seekoff(off_type(pos), std::ios_base::beg, which);
        }
    };

    Buffer mBuffer;
};

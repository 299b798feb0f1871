#pragma once

#include <algorithm>
#include <cerrno>
#include <ios>
#include <streambuf>
#include <string>
#include <system_error>

namespace scopelix_test {

// Serves text and then fails as a file does on an input/output error: its buffer throws once it
// has handed out failAfter bytes, and on every read after that (the failure sticks). It hands
// out block bytes per read. Seekable, it seeks as a file buffer does: a seek drops the bytes the
// buffer holds, and what it hands out again counts as read again.
class FailingBuffer : public std::streambuf
{
public:
    FailingBuffer(
        std::string text, std::size_t failAfter, std::size_t block = 4096, bool seekable = false)
        : mText(std::move(text))
        , mFailAfter(failAfter)
        , mBlock(std::max<std::size_t>(block, 1))
        , mSeekable(seekable)
    {
    }

protected:
    int_type underflow() override
    {
        if (mDelivered >= mFailAfter)
            throw std::ios_base::failure("read", std::error_code(EIO, std::generic_category()));
        if (mPos >= mText.size())
            return traits_type::eof();
        const std::size_t n = std::min({ mBlock, mText.size() - mPos, mFailAfter - mDelivered });
        char* at = mText.data() + mPos;
        setg(at, at, at + n);
        mPos += n;
        mDelivered += n;
        return traits_type::to_int_type(*at);
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        if (!mSeekable)
            return pos_type(off_type(-1));
        const auto here = off_type(mPos) - off_type(egptr() - gptr());
        if (dir == std::ios_base::cur && off == 0)
            return pos_type(here);
        const off_type to = dir == std::ios_base::beg ? off
            : dir == std::ios_base::cur               ? here + off
                                                      : off_type(mText.size()) + off;
        if (to < 0 || to > off_type(mText.size()))
            return pos_type(off_type(-1));
        setg(nullptr, nullptr, nullptr);
        mPos = std::size_t(to);
        return pos_type(to);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    std::string mText;
    std::size_t mFailAfter;
    std::size_t mBlock;
    bool mSeekable;
    std::size_t mPos = 0;
    std::size_t mDelivered = 0;
};

} // namespace scopelix_test

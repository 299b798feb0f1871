#pragma once

#include <algorithm>
#include <cerrno>
#include <ios>
#include <streambuf>
#include <string>
#include <system_error>

namespace scopelix_test {

// Serves text and then fails as a file does on an input/output error: its buffer throws.
class FailingBuffer : public std::streambuf
{
public:
    FailingBuffer(std::string text, std::size_t failAfter)
        : mText(std::move(text))
        , mFailAfter(failAfter)
    {
    }

protected:
    int_type underflow() override
    {
        if (mPos >= mFailAfter)
            throw std::ios_base::failure("read", std::error_code(EIO, std::generic_category()));
        if (mPos >= mText.size())
            return traits_type::eof();
        const std::size_t n =
            std::min({ std::size_t(4096), mText.size() - mPos, mFailAfter - mPos });
        char* at = mText.data() + mPos;
        setg(at, at, at + n);
        mPos += n;
        return traits_type::to_int_type(*at);
    }

private:
    std::string mText;
    std::size_t mFailAfter;
    std::size_t mPos = 0;
};

} // namespace scopelix_test

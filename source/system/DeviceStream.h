#pragma once

#include <QIODevice>
#include <QString>

#include <cstring>
#include <istream>
#include <streambuf>

// An input stream over a QIODevice (a zip member), read in pieces as it is consumed, so that a
// member of any size never has to fit into memory or into one QByteArray (which holds at most
// 2 GiB). The text ends at its first zero byte. A read error of the device ends the text too and
// is kept: the caller asks failed() afterwards, so that an error never passes for the end.
class DeviceStream : public std::istream
{
public:
    explicit DeviceStream(QIODevice& device)
        : std::istream(nullptr)
        , mBuffer(device)
    {
        rdbuf(&mBuffer);
    }

    bool failed() const { return mBuffer.failed; }
    QString errorString() const { return mBuffer.error; }

private:
    class Buffer : public std::streambuf
    {
    public:
        explicit Buffer(QIODevice& device)
            : mDevice(device)
        {
        }

        bool failed = false;
        QString error;

    protected:
        int_type underflow() override
        {
            if (gptr() < egptr())
                return traits_type::to_int_type(*gptr());
            if (mEnded)
                return traits_type::eof();
            const qint64 got = mDevice.read(mData, sizeof mData);
            if (got < 0) {
                failed = true;
                error = mDevice.errorString();
            }
            if (got <= 0) {
                mEnded = true;
                return traits_type::eof();
            }
            std::size_t size = static_cast<std::size_t>(got);
            if (const void* zero = std::memchr(mData, '\0', size)) {
                size = static_cast<std::size_t>(static_cast<const char*>(zero) - mData);
                mEnded = true;
                if (size == 0)
                    return traits_type::eof();
            }
            setg(mData, mData, mData + size);
            return traits_type::to_int_type(*gptr());
        }

    private:
        QIODevice& mDevice;
        char mData[1 << 16];
        bool mEnded = false;
    };

    Buffer mBuffer;
};

#pragma once

#include <QIODevice>
#include <QString>

#include <functional>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <utility>

// An input stream over a QIODevice (a zip member), read in pieces as it is consumed, so that a
// member of any size never has to fit into memory or into one QByteArray (which holds at most
// 2 GiB). Every byte is text, a zero byte too, as in a file. A read error of the device is no end
// of the text: the buffer throws, as a file's does on an input/output error, so that the text
// reader keeps the rows of the whole lines before it and names the cause; end() says afterwards
// why the bytes ended, so that an error never passes for the end.
class DeviceStream : public std::istream
{
public:
    // Why the device's bytes ended: at the end of its data, or at a read that failed.
    struct End
    {
        bool failed = false;
        // The bytes handed out before the end.
        qint64 offset = 0;
        // Why the read failed: what cause gave, else the device's error text.
        QString cause;
    };

    // cause, where given, names a failure of the device better than its own error text (a zip
    // member's is only a number); it is asked right after the failure.
    explicit DeviceStream(QIODevice& device, std::function<QString()> cause = {})
        : std::istream(nullptr)
        , mBuffer(device, std::move(cause))
    {
        rdbuf(&mBuffer);
    }

    const End& end() const { return mBuffer.end; }

private:
    class Buffer : public std::streambuf
    {
    public:
        Buffer(QIODevice& device, std::function<QString()> cause)
            : mDevice(device)
            , mCause(std::move(cause))
        {
        }

        End end;

    protected:
        int_type underflow() override
        {
            if (gptr() < egptr())
                return traits_type::to_int_type(*gptr());
            if (end.failed)
                fail();
            if (mEnded)
                return traits_type::eof();
            const qint64 got = mDevice.read(mData, sizeof mData);
            if (got < 0) {
                end.failed = true;
                end.cause = mCause ? mCause() : QString();
                if (end.cause.isEmpty())
                    end.cause = mDevice.errorString();
                fail();
            }
            if (got == 0) {
                mEnded = true;
                return traits_type::eof();
            }
            end.offset += got;
            setg(mData, mData, mData + got);
            return traits_type::to_int_type(*gptr());
        }

    private:
        // As a file's buffer fails, again at every later read.
        [[noreturn]] void fail()
        {
            throw std::runtime_error(end.cause.toLocal8Bit().toStdString());
        }

        QIODevice& mDevice;
        std::function<QString()> mCause;
        char mData[1 << 16];
        bool mEnded = false;
    };

    Buffer mBuffer;
};

/*
 * Serves reads of a file through one cached block, while reads of a block or more go to the file
 * directly. open records the file's size, and readData compares each position with it before
 * touching the file. errorString follows the latest failure, but mFailure keeps the first failure
 * since open.
 */
#include "BlockCachedFile.h"

#include <cstring>

BlockCachedFile::BlockCachedFile(const QString& path)
    : mFile(path)
{
}

BlockCachedFile::~BlockCachedFile() = default;

bool BlockCachedFile::open(OpenMode mode)
{
    // Any write bit refuses the open; only ReadOnly passes.
    if ((mode & ReadWrite) != ReadOnly) {
        setErrorString(QStringLiteral("read-only"));
        return false;
    }
    if (!mFile.open(ReadOnly | Unbuffered)) {
        setErrorString(mFile.errorString());
        return false;
    }
    mBlockStart = -1;
    mBlock.clear();
    mSize = mFile.size();
    mFailure.clear();
    return QIODevice::open(ReadOnly | Unbuffered);
}

void BlockCachedFile::close()
{
    QIODevice::close();
    mFile.close();
    mBlock.clear();
    mBlockStart = -1;
    mSize = 0;
}

qint64 BlockCachedFile::size() const
{
    return mFile.size();
}

qint64 BlockCachedFile::readData(char* data, qint64 maxSize)
{
    qint64 at = pos();
    if (at >= mSize)
        return 0;
    // A request of a block or more skips the cache and leaves the cached block as it is.
    if (maxSize >= kBlockBytes) {
        if (!mFile.seek(at))
            return failed(0);
        // Up to the failure that may follow a short read, so that the reader learns its cause.
        qint64 done = 0;
        while (done < maxSize) {
            const qint64 got = mFile.read(data + done, maxSize - done);
            if (got < 0)
                return failed(done);
            if (got == 0)
                break;
            done += got;
        }
        // A short read that stops before the size seen at open means the file has shrunk. The
        // bytes read so far are still returned.
        if (done < maxSize && at + done < mSize)
            setErrorString(QStringLiteral("the file has become shorter while it was read"));
        return done;
    }
    qint64 done = 0;
    while (done < maxSize) {
        if (mBlockStart < 0 || at < mBlockStart || at >= mBlockStart + mBlock.size()) {
            // Blocks start at multiples of kBlockBytes, so a read at position 5000 loads the block
            // that starts at 4096.
            const qint64 start = at - at % kBlockBytes;
            // The block is marked empty before the seek, so a failed seek or read leaves no stale
            // block marked as cached.
            mBlockStart = -1;
            if (!mFile.seek(start))
                return failed(done);
            mBlock = mFile.read(kBlockBytes);
            if (mBlock.isEmpty() && mFile.error() != QFileDevice::NoError)
                return failed(done);
            mBlockStart = start;
            // The end of the file.
            if (at >= mBlockStart + mBlock.size())
                break;
        }
        const qint64 offset = at - mBlockStart;
        // Copies the smaller of what the request still needs and what the block holds past offset.
        // When a read crosses the block's end, the next pass loads the following block.
        const qint64 piece = qMin(maxSize - done, mBlock.size() - offset);
        std::memcpy(data + done, mBlock.constData() + offset, static_cast<std::size_t>(piece));
        done += piece;
        at += piece;
    }
    return done;
}

QString BlockCachedFile::failure() const
{
    return mFailure;
}

qint64 BlockCachedFile::failed(qint64 done)
{
    setErrorString(mFile.errorString());
    if (mFailure.isEmpty())
        mFailure = mFile.errorString();
    // A read that delivered bytes reports them and leaves the failure to the next read; -1 only
    // when nothing was delivered.
    return done > 0 ? done : -1;
}

qint64 BlockCachedFile::writeData(const char*, qint64)
{
    return -1;
}

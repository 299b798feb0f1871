#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

// A file read through one cached block: small reads near each other (a zip archive's directory,
// read a few bytes at a time with a seek before every entry) cost one read of the file per block
// instead of one or more per field, while large reads (a member's compressed data) go to the file
// directly. The cache is one block, so a damaged directory that sends the reader back and forth
// costs at most a block read per seek, never more memory. Read-only; no Qt buffer of its own.
class BlockCachedFile : public QIODevice
{
public:
    static constexpr qint64 kBlockBytes = 4096;

    explicit BlockCachedFile(const QString& path);
    ~BlockCachedFile() override;

    // Only ReadOnly (Unbuffered is implied).
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    // Why the first read of the file that failed since open failed (the file's error text); empty
    // while none did. A reader of the device that takes a failed read for damage (zip does, in
    // the archive's directory and a member's header) can learn the cause here.
    QString failure() const;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    // Takes the file's error text for the device's (errorString) and returns what a read that
    // got done bytes before the failure returns.
    qint64 failed(qint64 done);

    QFile mFile;
    QByteArray mBlock;
    // Offset of the cached block in the file; -1 while none is cached.
    qint64 mBlockStart = -1;
    // The file's size when it was opened: a damaged directory that sends the reader past the end
    // a byte at a time gets nothing at once, without a call to the file for each byte.
    qint64 mSize = 0;
    QString mFailure;
};

#pragma once

#include "SafeFile.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>

#include <vector>

class QMimeData;

// One record of the shell's file group descriptor in its 8-bit form: what a mail program or an
// archive viewer offers for each file it lets the user drag out without a file on disk. 332
// bytes, little-endian: eighteen 32-bit values, then the file name in 260 bytes.
struct FileDescriptor
{
    qint32 dwFlags = 0;
    qint32 clsid[4] = { 0, 0, 0, 0 };
    qint32 sizel[2] = { 0, 0 };
    qint32 pointl[2] = { 0, 0 };
    qint32 dwFileAttributes = 0;
    qint32 ftCreationTime[2] = { 0, 0 };
    qint32 ftLastAccessTime[2] = { 0, 0 };
    qint32 ftLastWriteTime[2] = { 0, 0 };
    qint32 nFileSizeHigh = 0;
    qint32 nFileSizeLow = 0;
    char cFileName[260] = {};

    static constexpr int recordSize = 18 * 4 + 260;

    // The name field: its bytes up to the first zero byte, or all 260 when there is none, in the
    // system's 8-bit encoding. Not yet a plain file name: it may hold folders.
    QString fileName() const;
};

// Reads the eighteen values in the stream's byte order (the caller sets little-endian), then the
// 260 name bytes. A short record leaves the stream's status at ReadPastEnd.
QDataStream& operator>>(QDataStream& stream, FileDescriptor& record);

// The drag formats of the shell's virtual files, as Qt names them.
extern const char fileGroupDescriptorFormat[];
// Followed by the file's index in decimal.
extern const char fileContentsFormat[];

// One virtual file of a drop.
struct DroppedFile
{
    QString name;
    QByteArray contents;
};

// Whether the data carry the shell's list of virtual files.
bool hasVirtualFiles(const QMimeData& data);

// The virtual files of a drop, in order: an unsigned little-endian count, then records read
// while the count and the data last (nothing is reserved from the count). Each name is reduced to
// a plain file name; a file whose name is refused or whose contents are empty (an empty content
// would make a receiver read the name as a path) is skipped with a warning.
std::vector<DroppedFile> droppedVirtualFiles(const QMimeData& data);

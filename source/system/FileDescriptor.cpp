/*
 * Turns a drop of the shell's virtual files into name and contents pairs. droppedVirtualFiles
 * reads a count and then fixed-size records from the group descriptor format through operator>>,
 * reduces each record's name through fileName and plainFileName, and fetches that file's bytes
 * from the contents format suffixed with the record's index.
 */
#include "FileDescriptor.h"

#include <QDebug>
#include <QMimeData>

#include <algorithm>
#include <cstring>

const char fileGroupDescriptorFormat[] =
    "application/x-qt-windows-mime;value=\"FileGroupDescriptor\"";
const char fileContentsFormat[] = "application/x-qt-windows-mime;value=\"FileContents\";index=";

QString FileDescriptor::fileName() const
{
    // Bounded by the field's size, so a name with no zero byte stops at 260 bytes.
    const void* end = std::memchr(cFileName, 0, sizeof(cFileName));
    const int length =
        end ? int(static_cast<const char*>(end) - cFileName) : int(sizeof(cFileName));
    return QString::fromLocal8Bit(cFileName, length);
}

QDataStream& operator>>(QDataStream& stream, FileDescriptor& record)
{
    // The order here is the record's layout: 18 values of 4 bytes (72 bytes), then the 260 name
    // bytes, 332 in all.
    qint32* const values[] = { &record.dwFlags, &record.clsid[0], &record.clsid[1],
        &record.clsid[2], &record.clsid[3], &record.sizel[0], &record.sizel[1], &record.pointl[0],
        &record.pointl[1], &record.dwFileAttributes, &record.ftCreationTime[0],
        &record.ftCreationTime[1], &record.ftLastAccessTime[0], &record.ftLastAccessTime[1],
        &record.ftLastWriteTime[0], &record.ftLastWriteTime[1], &record.nFileSizeHigh,
        &record.nFileSizeLow };
    for (qint32* value : values)
        stream >> *value;
    // A short read marks the stream so that the caller's status check stops at this record.
    if (stream.readRawData(record.cFileName, int(sizeof(record.cFileName)))
        != int(sizeof(record.cFileName)))
        stream.setStatus(QDataStream::ReadPastEnd);
    return stream;
}

bool hasVirtualFiles(const QMimeData& data)
{
    return data.hasFormat(QLatin1String(fileGroupDescriptorFormat));
}

std::vector<DroppedFile> droppedVirtualFiles(const QMimeData& data)
{
    std::vector<DroppedFile> files;
    QDataStream stream(data.data(QLatin1String(fileGroupDescriptorFormat)));
    stream.setByteOrder(QDataStream::LittleEndian);
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return files;
    // With a count of 1000 but only two records present, the loop ends after two.
    for (quint32 i = 0; i < count && !stream.atEnd(); ++i) {
        FileDescriptor record;
        stream >> record;
        if (stream.status() != QDataStream::Ok) {
            qWarning() << "Incomplete file descriptor" << i << "ignored";
            break;
        }
        const QString raw = record.fileName();
        qDebug() << raw;
        const QString name = plainFileName(raw);
        if (name.isEmpty()) {
            qWarning() << "Dropped file" << raw << "skipped: no file name";
            continue;
        }
        // The suffix is the record's position, not the number kept, so record 2 reads index=2 even
        // when record 1 was skipped.
        QByteArray contents = data.data(QLatin1String(fileContentsFormat) + QString::number(i));
        if (contents.isEmpty()) {
            qWarning() << "Dropped file" << name << "skipped: no contents";
            continue;
        }
        files.push_back(DroppedFile { name, std::move(contents) });
    }
    return files;
}

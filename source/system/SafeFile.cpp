/*
 * Writes files through QSaveFile, so a failed write leaves the old file in place. The exception is
 * an existing path that is neither file nor folder, which is opened directly. Both write overloads
 * and writeTemporary end in the Content overload. It turns an open error, a thrown exception or a
 * failed commit into false plus a reason. plainFileName reduces a name from outside before
 * writeTemporary joins it to the temporary folder.
 */
#include "SafeFile.h"

#include "Locations.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

// Fills error only when the caller passed one, and returns false so each failure path is a single
// return statement.
bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool SafeFile::write(const QString& path, const Content& content, QString* error)
{
    const QFileInfo info(path);
    // A missing path is not direct: QSaveFile creates it.
    const bool direct = info.exists() && !info.isFile() && !info.isDir();
    std::unique_ptr<QFileDevice> file;
    QSaveFile* replacement = nullptr;
    if (direct) {
        file = std::make_unique<QFile>(path);
    } else {
        replacement = new QSaveFile(path);
        file.reset(replacement);
    }
    // Unbuffered: a short write (a full disk, a file-size limit) shows in the count write
    // returns; through the buffer it would pass unnoticed and commit a cut file.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(error, file->errorString());
    try {
        content(*file);
    } catch (const std::bad_alloc&) {
        if (replacement)
            replacement->cancelWriting();
        return fail(error, notEnoughMemory());
    } catch (const std::exception& e) {
        if (replacement)
            replacement->cancelWriting();
        return fail(error, QString::fromLocal8Bit(e.what()));
    }
    if (replacement && !replacement->commit())
        return fail(error, replacement->errorString());
    return true;
}

QString SafeFile::notEnoughMemory()
{
    return QStringLiteral("not enough memory");
}

bool SafeFile::write(const QString& path, const QByteArray& bytes, QString* error)
{
    return write(
        path,
        [&bytes](QIODevice& device) {
            // A short count throws, so the Content overload cancels the save instead of committing
            // a cut file.
            if (device.write(bytes) != bytes.size())
                throw std::runtime_error(device.errorString().toLocal8Bit().toStdString());
        },
        error);
}

QString SafeFile::writeTemporary(const QString& name, const QByteArray& bytes, QString* error)
{
    const QString plain = plainFileName(name);
    if (plain.isEmpty()) {
        fail(error, QStringLiteral("Not a file name"));
        return QString();
    }
    const QString folder = Locations::temp();
    if (folder.isEmpty()) {
        fail(error, QStringLiteral("No temporary folder"));
        return QString();
    }
    const QString path = folder + plain;
    return write(path, bytes, error) ? path : QString();
}

QString plainFileName(const QString& name)
{
    // lastIndexOf gives -1 when there is no separator, so cut + 1 is 0 and the whole name stays.
    // "a/b\\c.txt" gives "c.txt", while "dir/" gives an empty name.
    const int cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString plain = name.mid(cut + 1);
    if (plain == QLatin1String(".") || plain == QLatin1String(".."))
        return QString();
    return plain;
}

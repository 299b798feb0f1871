#include "ZipMember.h"

#include "ShownText.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/unzip.h>

#include <QIODevice>

#include <new>

namespace ZipMember {

bool closeChecked(QuaZipFile& file)
{
    // Data that end before the size in the directory are never checked by zip itself.
    const bool whole = file.atEnd();
    file.close();
    return whole && file.getZipError() != UNZ_CRCERROR;
}

QString failureText(const QuaZipFile& file, const QIODevice& archive)
{
    return file.getZipError() == UNZ_ERRNO ? archive.errorString()
                                           : QStringLiteral("its compressed data do not decode");
}

bool isEncrypted(QuaZip& zip)
{
    // Bit 0 of the general purpose flags (APPNOTE 4.4.4).
    QuaZipFileInfo64 info;
    return zip.getCurrentFileInfo(&info) && (info.flags & 1) != 0;
}

QString readFailure(QIODevice& archive)
{
    // zip reads the member's header from where it is and leaves the archive there, at the read
    // that failed; a damaged header was read and reads again.
    char probe[64];
    if (archive.isOpen() && archive.read(probe, sizeof probe) < 0)
        return archive.errorString();
    return QString();
}

Read readChecked(QuaZip& zip, qint64 limit, QByteArray& bytes, QString* cause)
{
    bytes.clear();
    if (isEncrypted(zip))
        return Read::Encrypted;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly)) {
        // zip tells a read of the member's header that failed as a damaged header.
        const QString failure =
            zip.getIoDevice() != nullptr ? readFailure(*zip.getIoDevice()) : QString();
        if (failure.isEmpty())
            return Read::NotOpened;
        if (cause != nullptr)
            *cause = failure;
        return Read::ReadFailed;
    }
    char piece[1 << 16];
    for (;;) {
        const qint64 got = file.read(piece, sizeof piece);
        if (got < 0) {
            // The archive that cannot be read, or compressed data that do not inflate: the
            // member is not what was stored.
            const int error = file.getZipError();
            if (cause != nullptr && zip.getIoDevice() != nullptr)
                *cause = failureText(file, *zip.getIoDevice());
            file.close();
            bytes.clear();
            if (error == Z_MEM_ERROR)
                throw std::bad_alloc();
            return error == UNZ_ERRNO ? Read::ReadFailed : Read::Undecodable;
        }
        if (got == 0)
            break;
        if (bytes.size() + got > limit) {
            file.close();
            bytes.clear();
            return Read::TooLarge;
        }
        bytes.append(piece, static_cast<int>(got));
    }
    if (!closeChecked(file)) {
        bytes.clear();
        return Read::Damaged;
    }
    return Read::Done;
}

QString damagedText(const QString& member, const QString& path)
{
    return QStringLiteral("%1 in %2 is damaged: its CRC-32 does not match the archive's directory")
        .arg(ShownText::shown(member), ShownText::escaped(path));
}

QString encryptedText(const QString& member, const QString& path)
{
    return QStringLiteral("%1 in %2 is encrypted, which is not read")
        .arg(ShownText::shown(member), ShownText::escaped(path));
}

QString unreadText(Read read, const QString& member, const QString& path, const QString& cause)
{
    switch (read) {
    case Read::Encrypted:
        return encryptedText(member, path);
    case Read::Undecodable:
        return QStringLiteral("%1 in %2 is damaged: its compressed data do not decode")
            .arg(ShownText::shown(member), ShownText::escaped(path));
    case Read::ReadFailed:
        return QStringLiteral("%1 in %2 cannot be read: %3")
            .arg(ShownText::shown(member), ShownText::escaped(path), cause);
    default:
        return damagedText(member, path);
    }
}

} // namespace ZipMember

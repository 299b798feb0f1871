#include "ZipMember.h"

#include "ShownText.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/unzip.h>

namespace ZipMember {

bool closeChecked(QuaZipFile& file)
{
    // Data that end before the size in the directory are never checked by zip itself.
    const bool whole = file.atEnd();
    file.close();
    return whole && file.getZipError() != UNZ_CRCERROR;
}

Read readChecked(QuaZip& zip, qint64 limit, QByteArray& bytes)
{
    bytes.clear();
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return Read::NotOpened;
    char piece[1 << 16];
    for (;;) {
        const qint64 got = file.read(piece, sizeof piece);
        if (got < 0) {
            // Compressed data that do not inflate: the member is not what was stored.
            file.close();
            bytes.clear();
            return Read::Damaged;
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

} // namespace ZipMember

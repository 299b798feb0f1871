#pragma once

#include "ScopelixV2DataExport.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QuaZip;
class QuaZipFile;

// Members of a zipped export read with the one check zip makes of its own: the CRC-32 in the
// archive's directory, compared only when a member is closed after it was read to its end. A
// member read in part, or closed unchecked, can hand out changed bytes without a word.
namespace ZipMember {

enum class Read
{
    Done,
    NotOpened,
    TooLarge,
    Damaged
};

// Closes a member read until it gave no more; false when it ended before the size that the
// archive's directory gives, or its bytes do not give the CRC-32 held there.
SCOPELIXV2DATA_EXPORT bool closeChecked(QuaZipFile& file);

// The bytes of the current member of an archive open for unzipping, read to its end and checked,
// up to limit bytes (a longer member is TooLarge and nothing is kept). A member whose data do not
// inflate, or whose bytes fail the check, is Damaged; bytes is empty unless the member was read.
SCOPELIXV2DATA_EXPORT Read readChecked(QuaZip& zip, qint64 limit, QByteArray& bytes);

// "<member> in <path> is damaged: " and why.
SCOPELIXV2DATA_EXPORT QString damagedText(const QString& member, const QString& path);

} // namespace ZipMember

#pragma once

#include "ScopelixV2DataExport.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;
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
    // The bytes do not give the CRC-32 of the directory, or end before its size.
    Damaged,
    // The compressed data do not decode.
    Undecodable,
    // Reading the archive failed (an input/output error); cause says why.
    ReadFailed,
    // The member is encrypted, which is not read.
    Encrypted
};

// Closes a member read until it gave no more; false when it ended before the size that the
// archive's directory gives, or its bytes do not give the CRC-32 held there.
SCOPELIXV2DATA_EXPORT bool closeChecked(QuaZipFile& file);

// Whether the current member of an archive open for unzipping is encrypted: its bytes would
// not decode, or not give its CRC-32, and that is no damage.
SCOPELIXV2DATA_EXPORT bool isEncrypted(QuaZip& zip);

// Why a read of the archive failed where zip gave up opening a member (zip takes a read of the
// member's header that fails for a damaged header): the archive's error text where a read at the
// place zip left it fails again; empty where it reads (the header is damaged).
SCOPELIXV2DATA_EXPORT QString readFailure(QIODevice& archive);

// The bytes of the current member of an archive open for unzipping, read to its end and checked,
// up to limit bytes (a longer member is TooLarge and nothing is kept). An encrypted member is
// Encrypted and not read. A member whose bytes fail the check is Damaged, one whose data do not
// inflate Undecodable; where reading the archive fails (in the member's header too) it is
// ReadFailed, and cause (when given) gets the archive's error text. bytes is empty unless the
// member was read. Memory that runs out while it inflates throws std::bad_alloc.
SCOPELIXV2DATA_EXPORT Read readChecked(
    QuaZip& zip, qint64 limit, QByteArray& bytes, QString* cause = nullptr);

// Why a member's data could not be read, in words (zip gives only a number): the archive's error
// text for an input/output error, else "its compressed data do not decode".
SCOPELIXV2DATA_EXPORT QString failureText(const QuaZipFile& file, const QIODevice& archive);

// "<member> in <path> is damaged: " and why.
SCOPELIXV2DATA_EXPORT QString damagedText(const QString& member, const QString& path);

// "<member> in <path> is encrypted, which is not read".
SCOPELIXV2DATA_EXPORT QString encryptedText(const QString& member, const QString& path);

// What a member that readChecked did not read gives the user: for Encrypted encryptedText, for
// Damaged damagedText, for Undecodable "<member> in <path> is damaged: its compressed data do not
// decode", for ReadFailed "<member> in <path> cannot be read: " and cause.
SCOPELIXV2DATA_EXPORT QString unreadText(
    Read read, const QString& member, const QString& path, const QString& cause);

} // namespace ZipMember

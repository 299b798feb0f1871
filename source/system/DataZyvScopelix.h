#pragma once

#include "ScopelixV2DataExport.h"
#include "TextSource.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <iosfwd>

struct TextAttempt;

// The source of the product family's zipped trace export (".zyvscopelix"): the signals of its
// CSV member "Scopelix.txt" (else "Fpga_Scopelix.txt"), built into IOs as the delimited text
// source builds them, and its configuration snapshots (members whose names contain ".zyvcfg")
// kept as bytes under their member names. The names are only keys: whoever writes a snapshot to
// disk must reduce its name to a plain file name first.
//
// Memory: the text member is parsed while it is read from the archive, so its size does not
// matter; a snapshot above 32 MiB, or beyond 128 MiB for all of them, is left out with a warning.
// When memory runs out, init keeps nothing of the archive and throws std::runtime_error "Read
// error: not enough memory for " and the path (as it does for a column name too long), so that
// the archive does not open.
//
// Integrity: every member read is checked against the CRC-32 of the archive's directory. A
// damaged or encrypted text member refuses the file: init throws std::runtime_error ("Read
// error: " naming the member; "<member> is damaged: its compressed data do not decode" for data
// that do not inflate) and keeps nothing of it; a damaged or encrypted snapshot is left out with
// a warning. A text member whose reading fails (an input/output error of the archive) keeps the
// rows of the whole lines read before the failure, as a text file does: init throws PartialRead
// naming the cause; a read that fails before the text (in the archive's directory, in the text
// member's header) refuses the file with "Read error: ", the path and the cause.
//
// Threading: as TextSource; getSnapshotFiles and getSnapshot on the GUI thread after open.
class SCOPELIXV2DATA_EXPORT DataZyvScopelix : public TextSource
{
    Q_OBJECT

public:
    // Why the reading of the archive's text member ended. Only the end of its data is quiet
    // (where the text reader stopped before it, a bad row, its table says so); init turns every
    // other stop into what the user sees.
    struct TextEnd
    {
        enum class Stop
        {
            // The member read to the end of its data and its CRC-32 checked.
            EndOfData,
            // No text: the file is no archive, holds no text member, or it does not open
            // (cause says which).
            NoText,
            // Reading the archive failed at offset: the rows of the whole lines before are kept.
            // At offset 0 with no member read, the read failed in the archive's directory or in
            // the text member's header, and the file is refused naming the cause.
            ReadFailed,
            // The member's compressed data do not decode from offset on.
            Undecodable,
            // The member's bytes end before the size in the archive's directory, or do not give
            // its CRC-32.
            Damaged,
            // The text member is encrypted, which is not read: the file is refused.
            Encrypted,
            Cancelled
        };
        Stop stop = Stop::EndOfData;
        // Bytes of the member read when the reading ended.
        qint64 offset = 0;
        QString cause;
    };

    explicit DataZyvScopelix(QObject* parent = nullptr);
    ~DataZyvScopelix() override;

    // Why the last init's reading of the text ended.
    TextEnd textEnd() const;

    // The snapshot names in ascending order.
    QStringList getSnapshotFiles() const;
    // The bytes of a snapshot; empty for a name the archive did not hold.
    QByteArray getSnapshot(const QString& name) const;

public slots:
    void init(const QString& path) override;
    void init(std::istream* stream) override;

private:
    // The archive's text into the reader (parsed as it is read from the member) and its
    // snapshots into the map; throws std::bad_alloc when memory runs out.
    void readArchive(const QString& path);
    // After the text of member was read into attempt, as far as mTextEnd says: keeps attempt's
    // table, throws a refusal (a damaged member, refusesText) or logs why there is no text.
    void reportEnd(const QString& path, const QString& member, TextAttempt&& attempt);

    QMap<QString, QByteArray> mSnapshots;
    TextEnd mTextEnd;
};

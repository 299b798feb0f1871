#include "DataZyvScopelix.h"

#include "BlockCachedFile.h"
#include "DeviceStream.h"
#include "ShownText.h"
#include "TextTable.h"
#include "ZipMember.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/unzip.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

const QString sCsvMember = QStringLiteral("Scopelix.txt");
const QString sFpgaCsvMember = QStringLiteral("Fpga_Scopelix.txt");
const QString sSnapshotMark = QStringLiteral(".zyvcfg");

// Configuration snapshots are a configuration tool's project files of kilobytes; an archive's
// members are not held in memory beyond these bounds (a member above them is left out with a
// warning), whatever their headers claim.
constexpr qint64 kMaxSnapshotBytes = qint64(32) << 20;
constexpr qint64 kMaxSnapshotsBytes = qint64(128) << 20;

bool isSnapshot(const QString& member)
{
    return member.contains(sSnapshotMark) && member != QLatin1String("Scopelix.zyvcfg")
        && member != QLatin1String("Fpga_Scopelix.zyvcfg");
}

// The stop of a member whose data could not be read (ZipMember::failureText); memory that ran
// out while they were inflated is memory that ran out.
DataZyvScopelix::TextEnd::Stop failureStop(const QuaZipFile& file)
{
    if (file.getZipError() == Z_MEM_ERROR)
        throw std::bad_alloc();
    return file.getZipError() == UNZ_ERRNO ? DataZyvScopelix::TextEnd::Stop::ReadFailed
                                           : DataZyvScopelix::TextEnd::Stop::Undecodable;
}

// Reads what the text left of a member (behind a row that ended the reading), so that closing it
// checks the whole member.
DataZyvScopelix::TextEnd readRest(
    QuaZipFile& file, QIODevice& archive, qint64 offset, const std::atomic<bool>* cancel)
{
    using Stop = DataZyvScopelix::TextEnd::Stop;
    char piece[1 << 16];
    for (;;) {
        if (cancel != nullptr && cancel->load())
            return { Stop::Cancelled, offset, QString() };
        const qint64 got = file.read(piece, sizeof piece);
        if (got < 0)
            return { failureStop(file), offset, ZipMember::failureText(file, archive) };
        if (got == 0)
            return { Stop::EndOfData, offset, QString() };
        offset += got;
    }
}

} // namespace

DataZyvScopelix::DataZyvScopelix(QObject* parent)
    : TextSource(500, parent)
{
}

DataZyvScopelix::~DataZyvScopelix() = default;

QStringList DataZyvScopelix::getSnapshotFiles() const
{
    return mSnapshots.keys();
}

QByteArray DataZyvScopelix::getSnapshot(const QString& name) const
{
    return mSnapshots.value(name);
}

void DataZyvScopelix::init(const QString& path)
{
    qDebug() << "init(const QString &filename)";
    beginInit();
    QElapsedTimer timer;
    timer.start();
    mSnapshots.clear();
    try {
        readArchive(path);
    } catch (const std::bad_alloc&) {
        mSnapshots.clear();
        mReader.reset();
        throwNotEnoughMemory(path);
    }
    logLoadTime(timer);
    endInit();
}

void DataZyvScopelix::readArchive(const QString& path)
{
    const TextReadControl control = readControl();
    // The archive's directory is read a few bytes at a time with a seek before every entry:
    // through one cached block, an archive of a hundred thousand members opens in a fraction of
    // a second (read unbuffered it took half a minute), and a damaged directory costs no more
    // than a block per seek.
    BlockCachedFile archive(path);
    QuaZip zip(&archive);
    // zip takes a read that fails in the archive's directory or in a member's header for damage:
    // before the text is read, such a failure refuses the file with its cause.
    const auto refuseFailedRead = [&] {
        if (archive.failure().isEmpty())
            return;
        mTextEnd = { TextEnd::Stop::ReadFailed, 0, archive.failure() };
        throw std::runtime_error((QStringLiteral("Read error: ") + ShownText::escaped(path)
            + QStringLiteral(": ") + archive.failure())
                                     .toLocal8Bit()
                                     .toStdString());
    };
    if (!archive.open(QIODevice::ReadOnly) || !zip.open(QuaZip::mdUnzip)) {
        refuseFailedRead();
        // No text at all, as for an archive without a text member, and the reason why.
        mTextEnd = { TextEnd::Stop::NoText, 0,
            QStringLiteral("the archive is damaged or is no zipped export") };
        reportEnd(path, QString(), TextAttempt());
        return;
    }
    const QStringList members = zip.getFileNameList();
    refuseFailedRead();
    const QString csvMember = members.contains(sCsvMember) ? sCsvMember
        : members.contains(sFpgaCsvMember)                 ? sFpgaCsvMember
                                                           : QString();
    // The text is read as a stream while it is parsed: a member of any size, never held whole.
    TextAttempt attempt;
    mTextEnd = TextEnd { TextEnd::Stop::NoText, 0, QString() };
    const bool current = !csvMember.isEmpty() && zip.setCurrentFile(csvMember, QuaZip::csSensitive);
    refuseFailedRead();
    if (current && ZipMember::isEncrypted(zip)) {
        mTextEnd = { TextEnd::Stop::Encrypted, 0, QString() };
        reportEnd(path, csvMember, TextAttempt());
        return;
    }
    if (current) {
        QuaZipFile file(&zip);
        if (file.open(QIODevice::ReadOnly)) {
            DeviceStream stream(file, [&] { return ZipMember::failureText(file, archive); });
            attempt = readTextTable(stream, firstTextFormat(), control);
            const DeviceStream::End& end = stream.end();
            if (attempt.status == TextReadStatus::Cancelled)
                mTextEnd = { TextEnd::Stop::Cancelled, end.offset, QString() };
            else if (end.failed)
                mTextEnd = { failureStop(file), end.offset, end.cause };
            else
                mTextEnd = readRest(file, archive, end.offset, control.cancel);
            if (mTextEnd.stop == TextEnd::Stop::EndOfData && !ZipMember::closeChecked(file))
                mTextEnd.stop = TextEnd::Stop::Damaged;
            if (file.isOpen())
                file.close();
        } else {
            refuseFailedRead();
            mTextEnd.cause = ShownText::shown(csvMember)
                + QStringLiteral(" does not open: its entry is damaged, or its data are "
                                 "compressed in a way that is not read");
        }
    }
    reportEnd(path, csvMember, std::move(attempt));

    // In the archive's order, from one member to the next: looking each up by its name would
    // walk the directory once per snapshot.
    qint64 kept = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString member = zip.getCurrentFileName();
        if (!isSnapshot(member))
            continue;
        QByteArray bytes;
        QString cause;
        const qint64 limit = std::min(kMaxSnapshotBytes, kMaxSnapshotsBytes - kept);
        const ZipMember::Read read = ZipMember::readChecked(zip, limit, bytes, &cause);
        switch (read) {
        case ZipMember::Read::Done:
            kept += bytes.size();
            mSnapshots.insert(member, bytes);
            break;
        case ZipMember::Read::TooLarge:
            qWarning().noquote() << QStringLiteral("Snapshot %1 in %2 left out: snapshots are "
                                                   "kept up to %3 MiB each, %4 MiB in all")
                                        .arg(ShownText::shown(member), ShownText::escaped(path))
                                        .arg(kMaxSnapshotBytes >> 20)
                                        .arg(kMaxSnapshotsBytes >> 20);
            break;
        case ZipMember::Read::Damaged:
        case ZipMember::Read::Undecodable:
        case ZipMember::Read::ReadFailed:
        case ZipMember::Read::Encrypted:
            qWarning().noquote()
                << QStringLiteral("Snapshot %1 left out: ").arg(ShownText::shown(member))
                    + ZipMember::unreadText(read, member, path, cause);
            break;
        case ZipMember::Read::NotOpened:
            break;
        }
    }
    zip.close();
}

void DataZyvScopelix::reportEnd(const QString& path, const QString& member, TextAttempt&& attempt)
{
    switch (mTextEnd.stop) {
    case TextEnd::Stop::EndOfData:
    case TextEnd::Stop::ReadFailed:
        // What the text reader kept and where it stopped; a failed read is in its table, the rows
        // of the whole lines before it kept, as for a file.
        if (mTextEnd.stop == TextEnd::Stop::ReadFailed)
            qWarning().noquote() << QStringLiteral("%1 in %2 cannot be read past byte %3: %4")
                                        .arg(ShownText::shown(member), ShownText::escaped(path))
                                        .arg(mTextEnd.offset)
                                        .arg(mTextEnd.cause);
        if (attempt.status == TextReadStatus::Ok)
            mReader = std::move(attempt.table);
        else if (refusesText(attempt))
            throwRefusal(attempt, path);
        else if (attempt.status != TextReadStatus::Cancelled)
            qCritical().noquote() << attemptError(attempt,
                QStringLiteral("No CSV Header ") + ShownText::escaped(path),
                QStringLiteral("Error reading ") + ShownText::escaped(path) + QLatin1Char('\n'),
                path);
        return;
    case TextEnd::Stop::NoText: {
        QString line = QStringLiteral("No CSV Header ") + ShownText::escaped(path);
        if (!mTextEnd.cause.isEmpty())
            line += QStringLiteral(": ") + mTextEnd.cause;
        qCritical().noquote() << line;
        return;
    }
    case TextEnd::Stop::Cancelled:
        qInfo().noquote() << QStringLiteral("Loading aborted: ") + path;
        return;
    case TextEnd::Stop::Undecodable:
        // A damaged member would load as wrong samples: the file is refused as a trace that
        // does not read is (a reload keeps what it has).
        throw std::runtime_error(
            (ShownText::shown(member) + QStringLiteral(" is damaged: ") + mTextEnd.cause)
                .toLocal8Bit()
                .toStdString());
    case TextEnd::Stop::Damaged:
        throw std::runtime_error(
            (QStringLiteral("Read error: ") + ZipMember::damagedText(member, path))
                .toLocal8Bit()
                .toStdString());
    case TextEnd::Stop::Encrypted:
        throw std::runtime_error(
            (QStringLiteral("Read error: ") + ZipMember::encryptedText(member, path))
                .toLocal8Bit()
                .toStdString());
    }
}

DataZyvScopelix::TextEnd DataZyvScopelix::textEnd() const
{
    return mTextEnd;
}

void DataZyvScopelix::init(std::istream* stream)
{
    qDebug() << "init(std::istream *stream)";
    beginInit();
    QElapsedTimer timer;
    timer.start();

    const TextReadControl control = readControl();
    TextAttempt attempt;
    if (stream != nullptr)
        attempt = readTextTable(*stream, firstTextFormat(), control);
    if (attempt.status == TextReadStatus::NoHeader)
        qDebug() << "No CSV Header"; // a table without columns: open makes only "t"
    if (attempt.status == TextReadStatus::Ok || attempt.status == TextReadStatus::NoHeader)
        mReader = std::move(attempt.table);
    else if (refusesText(attempt))
        throwRefusal(attempt, QStringLiteral("stream"));
    else if (attempt.status == TextReadStatus::Cancelled)
        qInfo() << "Loading aborted: stream";
    else
        qCritical().noquote() << attemptError(attempt, QString(),
            QStringLiteral("Error reading from stream\n"), QStringLiteral("stream"));
    logLoadTime(timer);
    endInit();
}

#include "FileConverterMDF.h"

#include "DataPluginCAN.h"
#include "FileStatistic.h"
#include "ShownText.h"

#include "mdf4/GenericFile.h"

#include <QDebug>
#include <QFile>

#include <boost/filesystem/operations.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <map>

namespace fs = boost::filesystem;

namespace {

QString strPath(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.generic_string()));
}

QString strReason(const boost::system::error_code& error)
{
    return QString::fromLocal8Bit(error.message().c_str());
}

// Whole milliseconds from `start` to `t`, truncated; stamps at the ends of their range saturate
// instead of overflowing.
std::int64_t iElapsedMilliseconds(std::chrono::nanoseconds t, std::chrono::nanoseconds start)
{
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(t.count(), start.count(), &difference))
        difference = t > start ? std::numeric_limits<std::int64_t>::max()
                               : std::numeric_limits<std::int64_t>::min();
    return difference / 1000000;
}

QString strVersion(const mdf::Version& version)
{
    return QStringLiteral("%1.%2.%3").arg(version.Major).arg(version.Minor).arg(version.Patch);
}

} // namespace

FileConverterMDF::FileConverterMDF(DataPluginCAN* source, QString path,
    std::atomic<int>* progress, std::list<DBCReaderLib*>* dbcs, const std::atomic<bool>* abort)
    : FileConverterBase(source, std::move(path), progress, dbcs, abort)
{
}

FileConverterMDF::~FileConverterMDF()
{
    // A failed step or an abort skips Cleanup; the unpacked file goes all the same.
    bRemoveTemporary();
}

bool FileConverterMDF::FilePreparation()
{
    const QString input = strPath(m_oInputPath);
    switch (mdf::generic::getGenericFileType(m_oInputPath)) {
    case mdf::generic::FileTypeEncrypted:
        // Refused whole: the user is told, as every other refusal of the file is.
        qCritical("Encrypted file is currently not supported.: '%s'", qUtf8Printable(input));
        return false;
    case mdf::generic::FileTypeCompressed:
        break;
    default:
        return true;
    }

    qInfo("Compressed file detected");
    if (!bCreateTemporaryFolder())
        return false;
    fs::path output = m_oTemporaryFolder / m_oInputPath.filename();
    if (output.extension() == ".MFC")
        output.replace_extension(".MF4");
    std::string reason;
    bool unreadable = false;
    const bool unpacked = mdf::decompressFile(
        m_oInputPath.string(), output.string(), pbAbortFlag(), &reason, &unreadable);
    m_oInputPath = output;
    m_bTemporary = true;
    if (!unpacked) {
        // A container that cannot be read is the user's file, not the one being unpacked.
        const QString named = unreadable ? input : strPath(output);
        if (bAborted())
            qInfo("Decompression aborted: '%s'", qUtf8Printable(strPath(output)));
        else if (reason.empty())
            qCritical("Decompression failed for file: '%s'", qUtf8Printable(named));
        else
            qCritical("Decompression failed for file: '%s': %s", qUtf8Printable(named),
                reason.c_str());
        bRemoveTemporary();
        return false;
    }
    return true;
}

bool FileConverterMDF::bCreateTemporaryFolder()
{
    boost::system::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) {
        qCritical("No temporary folder: %s", qUtf8Printable(strReason(error)));
        return false;
    }
    // A random name that exists already is taken by someone else: another name is tried, and
    // nothing is ever written into a folder this converter did not make.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path folder = base / fs::unique_path("%%%%-%%%%-%%%%-%%%%", error);
        if (error) {
            qCritical("No temporary folder name below '%s': %s", qUtf8Printable(strPath(base)),
                qUtf8Printable(strReason(error)));
            return false;
        }
        qInfo("Creating temporary folder: %s", qUtf8Printable(strPath(folder)));
        if (::mkdir(folder.c_str(), 0700) == 0) {
            m_oTemporaryFolder = folder;
            return true;
        }
        const int reason = errno;
        if (reason != EEXIST) {
            qCritical("Cannot create temporary folder '%s': %s", qUtf8Printable(strPath(folder)),
                std::strerror(reason));
            return false;
        }
    }
    qCritical("Cannot create a temporary folder below '%s': every name tried exists",
        qUtf8Printable(strPath(base)));
    return false;
}

bool FileConverterMDF::bRemoveTemporary()
{
    if (m_oTemporaryFolder.empty())
        return true;
    bool removed = true;
    boost::system::error_code error;
    if (m_bTemporary) {
        qInfo("Deleting temporary file and parent folder: %s",
            qUtf8Printable(strPath(m_oInputPath)));
        fs::remove(m_oInputPath, error);
        if (error) {
            qCritical("Cannot delete temporary file '%s': %s",
                qUtf8Printable(strPath(m_oInputPath)), qUtf8Printable(strReason(error)));
            removed = false;
        }
    }
    fs::remove(m_oTemporaryFolder, error);
    if (error) {
        qCritical("Cannot delete temporary folder '%s': %s",
            qUtf8Printable(strPath(m_oTemporaryFolder)), qUtf8Printable(strReason(error)));
        removed = false;
    }
    m_oTemporaryFolder.clear();
    return removed;
}

bool FileConverterMDF::Parse()
{
    const QString path = strPath(m_oInputPath);
    m_sFileStatistic.oFilePath = m_oInputPath;
    // The file object lives only in this step: the threads work on copies of its frames.
    std::string failure;
    const std::unique_ptr<mdf::MdfFile> file
        = mdf::MdfFile::Create(m_oInputPath.string(), pbAbortFlag(), &failure);
    if (!file) {
        if (bAborted())
            return false;
        if (failure.empty())
            qCritical("Invalid MDF file: '%s'", qUtf8Printable(path));
        else
            qCritical().noquote() << QStringLiteral("Read error: %1: %2")
                                         .arg(ShownText::escaped(path),
                                             QString::fromLocal8Bit(failure.c_str()));
        return false;
    }

    m_sFileInfo = file->getFileInfo();
    const mdf::ReadEnd end = file->getReadEnd();
    m_sReadEnd.iFramesWithoutData = static_cast<long long>(end.framesWithoutPayload);
    if (end.framesWithoutPayload > 0)
        qWarning("%llu frames left out: their data record is missing",
            static_cast<unsigned long long>(end.framesWithoutPayload));
    TellStop(end);
    const mdf::FileInfo& info = m_sFileInfo;
    std::list<QString>& lines = m_sFileStatistic.oInformationLines;
    lines.push_back(QStringLiteral("MDF4-FileName: %1").arg(path));
    lines.push_back(QStringLiteral("Session: %1").arg(info.Session));
    lines.push_back(QStringLiteral("Split: %1").arg(info.Split));
    lines.push_back(QStringLiteral("LoggerID: %1").arg(info.LoggerID));
    lines.push_back(QStringLiteral("LoggerType: %1").arg(info.LoggerType));
    lines.push_back(QStringLiteral("BitrateCAN1: %1").arg(info.BitrateCAN1));
    lines.push_back(QStringLiteral("BitrateCAN2: %1").arg(info.BitrateCAN2));
    lines.push_back(QStringLiteral("BitrateLIN1: %1").arg(info.BitrateLIN1));
    lines.push_back(QStringLiteral("BitrateLIN2: %1").arg(info.BitrateLIN2));
    lines.push_back(QStringLiteral("Comment: %1").arg(QString::fromUtf8(info.Comment)));
    lines.push_back(QStringLiteral("Time: %1").arg(strFormatTime(info.Time)));
    lines.push_back(QStringLiteral("TimezoneOffsetMinutes: %1").arg(info.TimezoneOffsetMinutes));
    lines.push_back(QStringLiteral("FW_Version: %1").arg(strVersion(info.FW_Version)));
    lines.push_back(QStringLiteral("HW_Version: %1").arg(strVersion(info.HW_Version)));
    lines.push_back(QStringLiteral("Number of CANMessages: %1").arg(info.CANMessages));
    lines.push_back(QStringLiteral("Number of LINMessages: %1").arg(info.LINMessages));

    if (info.CANMessages == 0)
        return true;
    // Samples are counted in int.
    if (info.CANMessages > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        qCritical("Too many CAN frames in '%s': %llu", qUtf8Printable(path),
            static_cast<unsigned long long>(info.CANMessages));
        return false;
    }
    const auto frames = static_cast<std::size_t>(info.CANMessages);

    // The counting pass gave the frames of each identifier: the value arrays are sized on helper
    // threads while the frames are registered below, and the memory is checked once for all.
    bool checkEachMessage = true;
    const auto& fileCounts = file->getCANFrameCounts();
    if (!fileCounts.empty()) {
        std::map<std::uint32_t, std::size_t> counts;
        for (const auto& count : fileCounts)
            counts[count.first & CAN_ID_MASK] += static_cast<std::size_t>(count.second);
        if (!PrepareKnownFrames(
                counts, frames, 0, sizeof(sWorkEntry) + sizeof(mdf::CANRecord)))
            return false;
        checkEachMessage = false;
    }

    qInfo("Calculate TimeStamps");
    m_iSampleCounter = 0;
    ReserveTimeSamples(frames);
    std::size_t count = 0;
    for (const mdf::CANRecord& record : file->getCANIterator()) {
        // The value arrays hold one sample per counted frame, never more.
        if (count == frames)
            break;
        if ((count & 4095) == 0 && bAborted())
            return false;
        if (count == 0)
            m_oStartTime = record.TimeStamp;
        m_oEndTime = record.TimeStamp;
        const int sample = iAddTimeSample(record.TimeStamp,
            static_cast<double>(iElapsedMilliseconds(record.TimeStamp, m_oStartTime)) / 1000.0);
        if (!RegisterDataFrame(mdf::CANRecord(record), sample, frames, checkEachMessage))
            return false;
        ++count;
    }
    // A read that failed while the frames were read ends them there (the value arrays end at
    // the last frame registered).
    if (count < frames && !bAborted())
        TellStop(file->getReadEnd());
    return !bAborted();
}

void FileConverterMDF::TellStop(const mdf::ReadEnd& end)
{
    if (!end.stopped)
        return;
    // The offset is one of the file read: a container's unpacked one.
    m_sReadEnd.strStop = (m_bTemporary ? QStringLiteral("Byte %1 of its unpacked MF4")
                                       : QStringLiteral("Byte %1"))
                             .arg(static_cast<qulonglong>(end.offset));
    // The reader reads the other data groups on (after a read failure, those before the byte):
    // the frames converted are not only those before the stop. Where the file ends, nothing
    // follows.
    if (end.readFailure)
        m_sReadEnd.strCause = QStringLiteral("the file cannot be read to its end: %1")
                                  .arg(QString::fromLocal8Bit(end.cause.c_str()));
    else if (end.fileEnds)
        m_sReadEnd.strCause = QString::fromStdString(end.cause);
    else
        m_sReadEnd.strCause = QString::fromStdString(end.cause)
            + QStringLiteral("; what follows it in its data group was not read");
    m_sReadEnd.bFirstFrames = false;
    qWarning("Byte %llu: %s", static_cast<unsigned long long>(end.offset),
        qUtf8Printable(m_sReadEnd.strCause));
}

bool FileConverterMDF::Cleanup()
{
    return bRemoveTemporary();
}

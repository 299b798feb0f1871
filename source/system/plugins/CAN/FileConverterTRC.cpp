/*
 * Converts a ".trc" text trace into samples, the signals of the DBCs and ten Bool warning and
 * error IOs. Parse reads the trace through the text-trace reader and sends each comment line to
 * HandleComment, which sets the version code and start offset; it accepts only version code 2.
 * CalculateTimeStamps then turns the frames into time samples, passing data frames on and
 * recording each warning or error frame with its sample. CreateIo makes the ten IOs, StartThreads
 * fills their arrays from those records, and FillArraysCopyDataToIos hands them over. The frames
 * stay in m_oFrames until DeleteThreads clears them.
 */
#include "FileConverterTRC.h"

#include "CanText.h"
#include "DataConversionThread.h"
#include "DataPluginCAN.h"
#include "LargeArrays.h"
#include "MyIO.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <limits>


namespace {

// Bound on the start offset in nanoseconds; frame stamps from the text reader stay below 4 * 10^18
// ns, so their sum with the offset stays below 2^63.
constexpr std::int64_t STAMP_LIMIT = std::int64_t(1) << 62;

bool fuzzyEqual(double a, double b)
{
    // Relative tolerance, so a version parsed from text such as "1.1" still equals the constant
    // 1.1.
    return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

// Warnings by the value of the data as written (a big-endian number), errors by identifier.
FileConverterTRC::EIoWarning warningOf(std::int32_t value)
{
    // Only single values match; a combined value such as 6, or 0, gives Warning_Unknown.
    switch (value) {
    case 2:
        return FileConverterTRC::Warning_Overrun;
    case 4:
        return FileConverterTRC::Warning_BusLight;
    case 8:
        return FileConverterTRC::Warning_BusHeavy;
    case 16:
        return FileConverterTRC::Warning_BusOff;
    default:
        return FileConverterTRC::Warning_Unknown;
    }
}

FileConverterTRC::EIoError errorOf(std::uint32_t id)
{
    // As for warnings: an identifier such as 3 or 0 gives Error_Unknown.
    switch (id) {
    case 1:
        return FileConverterTRC::Error_BitError;
    case 2:
        return FileConverterTRC::Error_FormError;
    case 4:
        return FileConverterTRC::Error_StuffError;
    case 8:
        return FileConverterTRC::Error_OtherError;
    default:
        return FileConverterTRC::Error_Unknown;
    }
}

} // namespace

FileConverterTRC::FileConverterTRC(DataPluginCAN* source, QString path,
    std::atomic<int>* progress, std::list<DBCReaderLib*>* dbcs, const std::atomic<bool>* abort)
    : FileConverterBase(source, std::move(path), progress, dbcs, abort)
{
}

FileConverterTRC::~FileConverterTRC()
{
    JoinThreads();
    for (auto& warning : m_oWarnings)
        delete warning.second.poIo;
    for (auto& error : m_oErrors)
        delete error.second.poIo;
}

bool FileConverterTRC::DeleteThreads()
{
    const bool result = FileConverterBase::DeleteThreads();
    // The message threads read the records in place, so the frames are freed only after the base
    // has deleted those threads.
    m_oFrames.clear();
    return result;
}

bool FileConverterTRC::FilePreparation()
{
    return true;
}

bool FileConverterTRC::Cleanup()
{
    return true;
}

bool FileConverterTRC::CreateIo()
{
    // Each enum value gets one IO keyed by it in its map, so both maps hold five entries once this
    // has run.
    const std::pair<EIoWarning, const char*> warnings[] = {
        { Warning_Unknown, "Warning_Unknown" },
        { Warning_Overrun, "Warning_Overrun" },
        { Warning_BusLight, "Warning_BusLight" },
        { Warning_BusHeavy, "Warning_BusHeavy" },
        { Warning_BusOff, "Warning_BusOff" },
    };
    const std::pair<EIoError, const char*> errors[] = {
        { Error_Unknown, "Error_Unknown" },
        { Error_BitError, "Error_BitError" },
        { Error_FormError, "Error_FormError" },
        { Error_StuffError, "Error_StuffError" },
        { Error_OtherError, "Error_OtherError" },
    };
    for (const auto& warning : warnings)
        m_oWarnings[warning.first].poIo = new MyIO(m_poSource,
            QString::fromLatin1(warning.second), IOType::Bool, QString(), {});
    for (const auto& error : errors)
        m_oErrors[error.first].poIo
            = new MyIO(m_poSource, QString::fromLatin1(error.second), IOType::Bool, QString(), {});
    return FileConverterBase::CreateIo();
}

void FileConverterTRC::HandleComment(const std::string& line)
{
    static const QRegularExpression version(QStringLiteral(";\\$FILEVERSION=(\\d+\\.\\d+)"));
    static const QRegularExpression startTime(QStringLiteral(";\\$STARTTIME=(\\d+\\.\\d+)"));
    LogComment(line);
    // The first character, the comment sign, is left out of the information line.
    AddInformationLine(strFromFileText(line.data() + 1, line.size() - 1));
    const QString text = QString::fromLatin1(line.data(), static_cast<int>(line.size()));
    // Every match counts and a later one overrides an earlier one. The code is the 1-based index
    // in the table, so "1.1" gives 2; an unlisted version leaves the code as it was (0 at first).
    for (auto matches = version.globalMatch(text); matches.hasNext();) {
        const double number = matches.next().captured(1).toDouble();
        qInfo().noquote() << QStringLiteral("Found File Version: ") + QString::number(number);
        const double versions[] = { 1.0, 1.1, 1.2, 1.3, 2.0, 2.1 };
        for (int i = 0; i < 6; ++i) {
            if (fuzzyEqual(number, versions[i]))
                m_iVersionCode = i + 1;
        }
    }
    for (auto matches = startTime.globalMatch(text); matches.hasNext();) {
        const double days = matches.next().captured(1).toDouble();
        // Days since 1899-12-30, no time-zone shift.
        const double offset = ((days - 25569.0) * 86400.0) * 1e9;
        // A NaN, infinite or too large value leaves the earlier offset, since casting it to
        // std::int64_t would be undefined.
        if (std::isfinite(offset) && std::abs(offset) < static_cast<double>(STAMP_LIMIT))
            m_iStartOffset = static_cast<std::int64_t>(offset);
    }
}

bool FileConverterTRC::Parse()
{
    std::size_t frames = 0;
    const bool read = ReadTextTrace(
        TextTraceReader::TrcFormat(), m_oFrames,
        [this](const std::string& line, std::size_t, std::size_t) { HandleComment(line); },
        [this] {
            // Only version code 2 (file version 1.1) passes; any other, including 0 when the trace
            // has no version comment, is reported and the check returns false.
            if (m_iVersionCode == 2)
                return true;
            qCritical("FileVersion '%d' currently not supported!", m_iVersionCode);
            return false;
        },
        // "t" and the ten warning and error IOs.
        11, &frames);
    if (!read)
        return false;
    CalculateTimeStamps(frames);
    return !bAborted();
}

void FileConverterTRC::CalculateTimeStamps(std::size_t frames)
{
    // The statistic counts from the start time; both stay below 2^62 in size, so the sums fit.
    m_oStatisticOffset = std::chrono::nanoseconds(m_iStartOffset);
    std::vector<sOtherFrame> others;
    // When RegisterTextFrames handles the frames itself, it returns the non-data frames with their
    // samples, and only those are still counted here; otherwise the loop below makes each sample.
    if (RegisterTextFrames(m_oFrames, frames, std::chrono::nanoseconds(0), &others)) {
        for (const sOtherFrame& other : others)
            AddWarningOrError(other.iSample, *other.poRecord, other.uiKind);
        return;
    }
    qInfo("Calculate TimeStamps");
    m_iSampleCounter = 0;
    ReserveTimeSamples(frames);
    for (auto& block : m_oFrames) {
        std::vector<mdf::CANRecord>& records = block->oFrames;
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Abort is checked once every 4096 records (i = 0, 4096, ...); returning leaves the
            // samples made so far.
            if ((i & 4095) == 0 && bAborted())
                return;
            mdf::CANRecord& record = records[i];
            const std::chrono::nanoseconds stamp = record.TimeStamp;
            // The seconds value is the stamp cut to whole milliseconds: 1234567890 ns gives 1234
            // ms, so 1.234.
            const int sample = iAddTimeSample(stamp,
                static_cast<double>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(stamp).count())
                    / 1000.0);
            const std::uint8_t kind = block->oKinds[i];
            // Warning and error kinds, and any other kind, go to AddWarningOrError, which only
            // logs kinds it does not handle.
            if (kind == TextTraceReader::Kind_Rx || kind == TextTraceReader::Kind_Tx)
                RegisterDataFrame(&record, sample, frames);
            else
                AddWarningOrError(sample, record, kind);
        }
    }
}

void FileConverterTRC::AddWarningOrError(int sample, const mdf::CANRecord& record,
    std::uint8_t kind)
{
    switch (kind) {
    case TextTraceReader::Kind_Warning:
        ++m_sFileStatistic.iWarningCount;
        // All DataLength bytes form the value, so a warning whose value is not exactly 2, 4, 8 or
        // 16 is marked as Warning_Unknown.
        m_oWarningSamples.emplace_back(sample,
            warningOf(iExtractData(&record.DataBytes, 0, record.DataLength * 8u)));
        break;
    case TextTraceReader::Kind_Error:
        ++m_sFileStatistic.iErrorCount;
        m_oErrorSamples.emplace_back(sample, errorOf(record.ID));
        break;
    default:
        qInfo("Not yet implemented. Type: %d", static_cast<int>(kind));
        break;
    }
}

void FileConverterTRC::CollectArrays(std::vector<std::vector<double>*>& arrays)
{
    // Maps iterate in key order, so the arrays come as the five warnings, then the five errors,
    // each by ascending enum value.
    for (auto& warning : m_oWarnings)
        arrays.push_back(&warning.second.oValues);
    for (auto& error : m_oErrors)
        arrays.push_back(&error.second.oValues);
}

bool FileConverterTRC::StartThreads()
{
    const bool result = FileConverterBase::StartThreads();
    FillWarningsAndErrors();
    return result;
}

void FileConverterTRC::FillWarningsAndErrors()
{
    // Each array needs one value per sample made by CalculateTimeStamps.
    const auto count = static_cast<std::size_t>(m_iSampleCounter);
    auto fill = [&](std::vector<double>& values, MyIO* io, auto kind, const auto& samples) {
        // After an abort the arrays are left as they are and the IOs receive nothing.
        if (bAborted())
            return;
        // Prepared arrays hold their zeros already.
        if (values.size() != count) {
            ReserveLarge(values, count);
            values.assign(count, 0.0);
        }
        for (const auto& mark : samples) {
            // Several marks of one kind at the same sample still give 1.0.
            if (mark.second == kind)
                values[static_cast<std::size_t>(mark.first)] = 1.0;
        }
        io->append(std::move(values));
        // The moved-from vector is swapped with an empty one, so any memory it still holds is
        // released at once.
        std::vector<double>().swap(values);
    };
    for (auto& warning : m_oWarnings)
        fill(warning.second.oValues, warning.second.poIo, warning.first, m_oWarningSamples);
    for (auto& error : m_oErrors)
        fill(error.second.oValues, error.second.poIo, error.first, m_oErrorSamples);
}

bool FileConverterTRC::FillArraysCopyDataToIos()
{
    for (auto& warning : m_oWarnings) {
        // On abort the IOs not yet handed over stay in the maps, where the destructor deletes
        // them.
        if (bAborted())
            return false;
        HandOver(warning.second.poIo);
    }
    for (auto& error : m_oErrors) {
        if (bAborted())
            return false;
        HandOver(error.second.poIo);
    }
    return FileConverterBase::FillArraysCopyDataToIos();
}

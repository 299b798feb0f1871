/*
 * Converts a ".log" trace in two passes over the same frames. ReadTextTrace reads the lines into
 * blocks and hands each comment line to HandleComment, which logs it, keeps its "***...***" text
 * as information lines and records start and mode lines as header changes tagged with their block
 * and the frames before them. CalculateTimeStamps then walks the frames in file order, applies
 * each change before the first frame after it, turns each time field into an absolute stamp,
 * enters it into the time base and registers the Rx and Tx frames. The message threads read these
 * records in place, so m_oFrames outlives them.
 */
#include "FileConverterLOG.h"

#include "CanText.h"
#include "DataPluginCAN.h"

#include <QDebug>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <ctime>
#include <limits>
#include <map>


// The two lines per frame cost seconds on long traces and flush the log; they are there for
// looking into a single file ("QT_LOGGING_RULES=scopelix.can.log.frames.info=true").
Q_LOGGING_CATEGORY(lcLogFrames, "scopelix.can.log.frames", QtWarningMsg)

namespace {

constexpr std::int64_t NS_PER_SECOND = 1'000'000'000;
// Clamping every stamp to ±(2^62 − 1) keeps the difference of two stamps, as in stamp − first,
// inside int64.
constexpr std::int64_t STAMP_LIMIT = (std::int64_t(1) << 62) - 1;
constexpr std::int64_t HALF_DAY = std::int64_t(12) * 3600 * NS_PER_SECOND;

// Local midnight of the date in nanoseconds, as mktime gives it without daylight saving time;
// kept within +-2^62.
std::int64_t midnight(int year, int month, int day)
{
    std::tm date {};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    date.tm_isdst = 0;
    // mktime normalizes an out-of-range day, so day + dayOffset past the month's end rolls into
    // the next month. Seconds beyond the limit saturate before the multiplication, so it cannot
    // overflow.
    const std::int64_t seconds = static_cast<std::int64_t>(std::mktime(&date));
    if (seconds > STAMP_LIMIT / NS_PER_SECOND)
        return STAMP_LIMIT;
    if (seconds < -STAMP_LIMIT / NS_PER_SECOND)
        return -STAMP_LIMIT;
    return seconds * NS_PER_SECOND;
}

std::int64_t clampStamp(std::int64_t value)
{
    return std::max(-STAMP_LIMIT, std::min(STAMP_LIMIT, value));
}

} // namespace

FileConverterLOG::FileConverterLOG(DataPluginCAN* source, QString path,
    std::atomic<int>* progress, std::list<DBCReaderLib*>* dbcs, const std::atomic<bool>* abort)
    : FileConverterBase(source, std::move(path), progress, dbcs, abort)
{
}

FileConverterLOG::~FileConverterLOG()
{
    // The body runs before the members are destroyed, so every thread is joined while the records
    // it reads in m_oFrames still exist.
    JoinThreads();
}

bool FileConverterLOG::DeleteThreads()
{
    // The records are freed only after the base step, because the threads hold pointers into them.
    const bool result = FileConverterBase::DeleteThreads();
    m_oFrames.clear();
    return result;
}

bool FileConverterLOG::FilePreparation()
{
    return true;
}

bool FileConverterLOG::Cleanup()
{
    return true;
}

void FileConverterLOG::HandleComment(const std::string& line, std::size_t block,
    std::size_t framesBefore)
{
    // The greedy ".*" takes the text from the first "***" to the last one. Start and mode lines
    // match this pattern too, so they also become information lines.
    static const QRegularExpression information(QStringLiteral("\\*\\*\\*(.*)\\*\\*\\*"));
    // Writers do not always pad day, month and the time of day to two digits.
    static const QRegularExpression start(QStringLiteral(
        "\\*\\*\\*START DATE AND TIME (\\d\\d?):(\\d\\d?):(\\d\\d\\d\\d)\\s(\\d\\d?):(\\d\\d?):"
        "(\\d\\d?):(\\d+)\\*\\*\\*"));
    LogComment(line);
    // fromLatin1 gives one character per byte, so the match offsets used below are byte offsets
    // into `line`.
    const QString text = QString::fromLatin1(line.data(), static_cast<int>(line.size()));
    for (auto matches = information.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        AddInformationLine(strFromFileText(line.data() + match.capturedStart(1),
            static_cast<std::size_t>(match.capturedLength(1))));
    }
    for (auto matches = start.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        sHeaderChange change;
        change.uiBlock = block;
        change.uiFramesBefore = framesBefore;
        change.iDay = match.captured(1).toInt();
        change.iMonth = match.captured(2).toInt();
        change.iYear = match.captured(3).toInt();
        // The last field of the start counts milliseconds.
        const std::int64_t milliseconds = std::min<std::int64_t>(
            match.capturedRef(7).left(12).toLongLong(), std::int64_t(1) << 36);
        // For example, fields 9, 07, 30 and 250 give ((9·60+7)·60+30)·1e9 + 250·1e6 =
        // 32,850,250,000,000 ns.
        change.iStartOfDay = ((match.captured(4).toLongLong() * 60 + match.captured(5).toLongLong()) * 60
                                 + match.captured(6).toLongLong())
                * NS_PER_SECOND
            + milliseconds * 1'000'000;
        m_oHeader.push_back(change);
    }
    const std::pair<const char*, ETimeMode> modes[] = {
        { "***SYSTEM MODE***", ETimeMode::System },
        { "***ABSOLUTE MODE***", ETimeMode::Absolute },
        { "***RELATIVE MODE***", ETimeMode::Relative },
    };
    // Each mode named anywhere in the line adds its own change, so a line naming several ends in
    // the mode listed last here.
    for (const auto& mode : modes) {
        if (line.find(mode.first) != std::string::npos) {
            sHeaderChange change;
            change.uiBlock = block;
            change.uiFramesBefore = framesBefore;
            change.bStart = false;
            change.eMode = mode.second;
            m_oHeader.push_back(change);
        }
    }
}

bool FileConverterLOG::Parse()
{
    std::size_t frames = 0;
    const bool read = ReadTextTrace(
        TextTraceReader::LogFormat(), m_oFrames,
        [this](const std::string& line, std::size_t block, std::size_t framesBefore) {
            HandleComment(line, block, framesBefore);
        },
        [] { return true; },
        // "t".
        1, &frames);
    if (!read)
        return false;
    // This may return early on an abort, which the check below reports as a failed step.
    CalculateTimeStamps(frames);
    return !bAborted();
}

void FileConverterLOG::CalculateTimeStamps(std::size_t frames)
{
    qInfo("Calculate TimeStamps");
    m_iSampleCounter = 0;
    ReserveTimeSamples(frames);
    // Frames before any start line are dated 1970-01-01 and start at its midnight.
    sHeaderChange date;
    ETimeMode mode = ETimeMode::System;
    int dayOffset = 0;
    std::int64_t dayStart = midnight(date.iYear, date.iMonth, date.iDay);
    std::int64_t sessionStart = dayStart;
    // Relative mode: the stamp of the frame before.
    std::int64_t running = sessionStart;
    bool havePrevious = false;
    std::int64_t previous = 0;
    std::int64_t first = 0;
    std::size_t nextChange = 0;
    for (std::size_t b = 0; b < m_oFrames.size(); ++b) {
        std::vector<mdf::CANRecord>& records = m_oFrames[b]->oFrames;
        // i runs up to records.size() so that changes after a block's last frame are applied here.
        // Otherwise nextChange would stay on them, since later blocks only take changes whose
        // uiBlock equals theirs.
        for (std::size_t i = 0; i <= records.size(); ++i) {
            // The header lines before this frame.
            while (nextChange < m_oHeader.size() && m_oHeader[nextChange].uiBlock == b
                && m_oHeader[nextChange].uiFramesBefore <= i) {
                const sHeaderChange& change = m_oHeader[nextChange++];
                if (change.bStart) {
                    date = change;
                    dayOffset = 0;
                    dayStart = midnight(date.iYear, date.iMonth, date.iDay);
                    sessionStart = clampStamp(dayStart + date.iStartOfDay);
                } else {
                    mode = change.eMode;
                }
                // Any start or mode line restarts the relative sum at the session start and the
                // midnight detection.
                running = sessionStart;
                havePrevious = false;
            }
            if (i == records.size())
                break;
            // The abort flag is checked once every 4096 frames.
            if ((i & 4095) == 0 && bAborted())
                return;
            mdf::CANRecord& record = records[i];
            // The record holds the time field so far.
            const std::int64_t timeOfDay = record.TimeStamp.count();
            std::int64_t stamp = 0;
            if (mode == ETimeMode::Relative) {
                running = clampStamp(running + timeOfDay);
                stamp = running;
            } else if (mode == ETimeMode::Absolute) {
                stamp = clampStamp(sessionStart + timeOfDay);
            } else {
                stamp = clampStamp(dayStart + timeOfDay);
                // Past midnight: a frame far before the one before it belongs to the next day.
                if (havePrevious && stamp < previous - HALF_DAY) {
                    ++dayOffset;
                    dayStart = midnight(date.iYear, date.iMonth, date.iDay + dayOffset);
                    stamp = clampStamp(dayStart + timeOfDay);
                }
            }
            previous = stamp;
            havePrevious = true;
            record.TimeStamp = std::chrono::nanoseconds(stamp);
            if (m_iSampleCounter == 0)
                first = stamp;
            // The value is truncated to whole milliseconds since the first frame, so 1,234,567,890
            // ns gives 1.234 s.
            const double seconds = static_cast<double>(
                                       std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::nanoseconds(stamp - first))
                                           .count())
                / 1000.0;
            const std::int64_t secondsOfDay = timeOfDay / NS_PER_SECOND;
            qCInfo(lcLogFrames).noquote()
                << QStringLiteral("Time %1 %2:%3:%4:%5")
                       .arg(stamp)
                       .arg(secondsOfDay / 3600, 2, 10, QLatin1Char('0'))
                       .arg(secondsOfDay / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(secondsOfDay % 60, 2, 10, QLatin1Char('0'))
                       .arg(timeOfDay % NS_PER_SECOND / 100'000);
            // Frames with equal stamps share the sample of the first of them.
            const int sample = iAddTimeSample(record.TimeStamp, seconds);
            qCInfo(lcLogFrames).noquote()
                << QStringLiteral("Time %1").arg(seconds, 0, 'f', 0);
            // Frames of other kinds still take a sample in "t" but are only logged.
            const std::uint8_t kind = m_oFrames[b]->oKinds[i];
            if (kind == TextTraceReader::Kind_Rx || kind == TextTraceReader::Kind_Tx)
                RegisterDataFrame(&record, sample, frames);
            else
                qInfo("Not yet implemented. Type: %d", static_cast<int>(kind));
        }
    }
}

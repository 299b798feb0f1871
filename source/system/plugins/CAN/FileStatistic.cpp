#include "FileStatistic.h"

#include <QDateTime>

#include <cstdint>

QString strFormatTime(std::chrono::nanoseconds t)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(t).count();
    // The count wraps as the 32-bit field of the trace formats does.
    const auto wrapped = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds));
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(wrapped), Qt::LocalTime)
        .toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
}

// The samples of a plot's channels as delimited text lines.

#include "MyCustomPlot.h"

#include "Datasource.h"

#include <QPointer>

#include <algorithm>
#include <vector>

QStringList MyCustomPlot::getCSV(bool cursorRange, char separator, char decimal, char quote)
{
    // Data arriving meanwhile would change the columns between two rows.
    acceptDataChanges = false;
    const QPointer<DataSource> src = source;
    QStringList lines;

    if (const QSharedPointer<MyIO> time = src ? src->getT() : QSharedPointer<MyIO>()) {
        QVector<QSharedPointer<MyIO>> columns { time };
        if (tChannel && tChannel->getName() != time->getName())
            columns.append(tChannel);
        for (const QSharedPointer<MyChannel>& channel : toStrongRef(channels)) {
            if (channel->getName() != time->getName())
                columns.append(channel);
        }

        const QString quoteText(QLatin1Char { quote });
        const QChar separatorChar = QLatin1Char(separator);
        QStringList header;
        for (const QSharedPointer<MyIO>& column : qAsConst(columns))
            header << quoteText + MyIO::validName(column->getName()) + quoteText;
        lines << header.join(separatorChar);

        std::vector<std::vector<double>> samples;
        samples.reserve(static_cast<std::size_t>(columns.size()));
        for (const QSharedPointer<MyIO>& column : qAsConst(columns))
            samples.push_back(column->getArray());

        const int first = getPlotCursorIdx(0);
        const int second = getPlotCursorIdx(1);
        const bool range = cursorRange && first != -1 && second != -1;
        const std::size_t lo = static_cast<std::size_t>(std::max(0, std::min(first, second)));
        const std::size_t hi = static_cast<std::size_t>(std::max(0, std::max(first, second)));
        const std::size_t rows = samples.front().size();
        const QChar decimalChar = QLatin1Char(decimal);
        QStringList fields;
        for (std::size_t i = 0; i < rows; ++i) {
            if (range && (i < lo || i > hi))
                continue;
            fields.clear();
            for (const std::vector<double>& column : samples) {
                const double value = i < column.size() ? column[i] : 0.0;
                QString text = QString::number(value, 'G', 15);
                text.replace(QLatin1Char('.'), decimalChar);
                fields << quoteText + text + quoteText;
            }
            lines << fields.join(separatorChar);
        }
    }

    acceptDataChanges = true;
    if (src)
        src->update();
    return lines;
}

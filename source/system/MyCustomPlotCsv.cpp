// The samples of a plot's channels as trace text: the columns a view exports, as lines or
// streamed into a device.

#include "MyCustomPlot.h"

#include "Datasource.h"

#include <QPointer>

#include <algorithm>
#include <new>

TraceColumns MyCustomPlot::traceColumns(bool cursorRange)
{
    TraceColumns columns;
    const QSharedPointer<MyIO> time = source ? source->getT() : QSharedPointer<MyIO>();
    if (!time)
        return columns;
    // Data arriving meanwhile would change the columns between two of them.
    acceptDataChanges = false;
    QVector<QSharedPointer<MyIO>> ios { time };
    if (tChannel && tChannel->getName() != time->getName())
        ios.append(tChannel);
    for (const QSharedPointer<MyChannel>& channel : toStrongRef(channels)) {
        if (channel->getName() != time->getName())
            ios.append(channel);
    }
    columns.values.reserve(static_cast<std::size_t>(ios.size()));
    for (const QSharedPointer<MyIO>& io : qAsConst(ios)) {
        columns.names << MyIO::validName(io->getName());
        columns.values.push_back(io->samples());
    }
    acceptDataChanges = true;

    columns.endRow = columns.values.front()->size();
    const int first = getPlotCursorIdx(0);
    const int second = getPlotCursorIdx(1);
    if (cursorRange && first != -1 && second != -1) {
        columns.firstRow = static_cast<std::size_t>(std::max(0, std::min(first, second)));
        columns.endRow = std::min(columns.endRow,
            static_cast<std::size_t>(std::max(0, std::max(first, second))) + 1);
    }
    return columns;
}

QStringList MyCustomPlot::getCSV(bool cursorRange, char separator, char decimal, char quote)
{
    const QPointer<DataSource> src = source;
    const QStringList lines =
        traceTextLines(traceColumns(cursorRange), TraceFormat { separator, decimal, quote });
    if (src)
        src->update();
    return lines;
}

void MyCustomPlot::writeTraceText(
    QIODevice& device, bool cursorRange, const TraceFormat& format, unsigned threads)
{
    const QPointer<DataSource> src = source;
    const TraceColumns columns = traceColumns(cursorRange);
    // The source is asked to update whatever the write does, as after getCSV; not when memory
    // ran out, for the update evaluates every formula again.
    try {
        ::writeTraceText(device, columns, format, threads);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        if (src)
            src->update();
        throw;
    }
    if (src)
        src->update();
}

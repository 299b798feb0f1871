// Saving the selected view and the selected source: native trace files, trace text in its three
// flavours, and the view's channel selection.

#include "Controller.h"

#include "Datasource.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "SafeFile.h"
#include "ShownText.h"
#include "TraceText.h"

#include <libQ7Plc/ScopelixQ5Data.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

using NVirdak::NLibQ7Plc::CScopelixQ5Data;
using NVirdak::NLibQ7Plc::CScopelixQ5Io;
using NVirdak::NLibQ7Plc::CScopelixQ5String;

namespace {

bool isNativeSuffix(const QString& suffix)
{
    return suffix.compare(QLatin1String("pad"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("dat"), Qt::CaseInsensitive) == 0;
}

void reportSaveFailure(const QString& path, const QString& reason)
{
    qCritical().noquote()
        << QStringLiteral("Failed to save %1: %2").arg(ShownText::escaped(path), reason);
}

// The native file keeps only whether a type code is zero, and reads zero back as Double and
// anything else as Integer.
CScopelixQ5Io::EType nativeType(IOType type)
{
    switch (type) {
    case IOType::Integer:
        return CScopelixQ5Io::eTypeDigital;
    case IOType::Bool:
        return CScopelixQ5Io::eTypeBoolean;
    case IOType::Double:
    case IOType::Channel:
        break;
    }
    return CScopelixQ5Io::eTypeAnalog;
}

// The samples between the cursors of a view's native save: first those after hi go, then those
// before lo, each only for a placed cursor (index 0 or more).
std::vector<double> cutSamples(std::vector<double> samples, bool selection, int lo, int hi)
{
    if (!selection)
        return samples;
    if (hi >= 0 && samples.size() > std::size_t(hi) + 1)
        samples.resize(std::size_t(hi) + 1);
    if (lo >= 0)
        samples.erase(samples.begin(),
            samples.begin() + std::ptrdiff_t(std::min(samples.size(), std::size_t(lo))));
    return samples;
}

// A native trace as the program writes it: the time record "T", listed again as the first IO,
// then the entries added.
class NativeTrace
{
public:
    explicit NativeTrace(const std::vector<double>& time)
        : mSamples(time.size())
    {
        CScopelixQ5Io* record = mData.poGetIoTime();
        record->SetName(CScopelixQ5String("T"));
        *record->poGetValues() = time;
        add(QStringLiteral("T"), time, IOType::Double);
    }

    // The format's records own their samples (64k at most per record): they take a copy.
    void add(const QString& name, std::vector<double> samples, IOType type)
    {
        auto io = std::make_unique<CScopelixQ5Io>(nativeType(type));
        *io->poGetValues() = std::move(samples);
        io->SetName(CScopelixQ5String(name.toUtf8().toStdString()));
        mData.Add(io.release());
    }

    // Writes the file; a failure and a shortfall of samples are logged at critical level.
    void write(const QString& path)
    {
        unsigned written = 0;
        try {
            written = mData.uiWrite(QFile::encodeName(path).toStdString());
        } catch (const std::exception& e) {
            QString reason = QString::fromLocal8Bit(e.what());
            // The writer names no cause when the file cannot even be made; the system does.
            QSaveFile probe(path);
            if (!probe.open(QIODevice::WriteOnly))
                reason += QLatin1Char(' ') + probe.errorString();
            else
                probe.cancelWriting();
            reportSaveFailure(path, reason);
            return;
        }
        if (written >= mSamples)
            return;
        if (written == CScopelixQ5Data::kMaxSamples)
            qCritical() << "Failed to write " << mSamples
                        << " samples\nThis File Format is limited to 64k samples";
        else
            qCritical() << "Failed to write " << mSamples << " samples\nSamples written:  "
                        << written;
    }

private:
    CScopelixQ5Data mData;
    std::size_t mSamples;
};

} // namespace

void Controller::save(const QString& path, bool selection, const QString& filter)
{
    qInfo() << "save " << path << selection << filter;
    MyDockWidget* dock = getSelectedDock();
    MyCustomPlot* plot = dock ? dock->getPlot().data() : nullptr;
    if (!plot)
        return;
    DataSource* source = plot->getDataSource();
    const QString suffix = QFileInfo(path).suffix();
    const QSharedPointer<MyIO> time = source ? source->getT() : QSharedPointer<MyIO>();
    if (!time) {
        qCritical() << "No time channel";
        return;
    }

    if (suffix.compare(QLatin1String("chs"), Qt::CaseInsensitive) == 0) {
        saveChs(path);
        return;
    }
    if (!isNativeSuffix(suffix)) {
        QString reason;
        if (!SafeFile::write(
                path,
                [&](QIODevice& device) {
                    plot->writeTraceText(device, selection, traceFormatFor(filter));
                },
                &reason))
            reportSaveFailure(path, reason);
        return;
    }

    const int first = plot->getPlotCursorIdx(0);
    const int second = plot->getPlotCursorIdx(1);
    const int lo = std::min(first, second);
    const int hi = std::max(first, second);
    NativeTrace trace(cutSamples(time->getArray(), selection, lo, hi));
    if (const QSharedPointer<MyChannel> t = plot->getT())
        trace.add(t->getName(), cutSamples(t->getArray(), selection, lo, hi), t->getType());
    for (const QSharedPointer<MyChannel>& channel : toStrongRef(plot->getIOs()))
        trace.add(channel->getName(), cutSamples(channel->getArray(), selection, lo, hi),
            channel->getType());
    trace.write(path);
}

void Controller::saveFile(const QString& path, const QString& filter)
{
    qInfo() << "saveFile " << path << filter;
    DataSource* source = getSelectedSource();
    if (!source)
        return;
    const QSharedPointer<MyIO> time = source->getT();
    if (!time) {
        qCritical() << "No time channel";
        return;
    }

    // Every IO, then the channels the user named; the time IO once, first.
    std::vector<QSharedPointer<MyIO>> items;
    for (const QSharedPointer<MyIO>& io : source->getIOs(QString())) {
        if (io->getName() != time->getName())
            items.push_back(io);
    }
    for (const QSharedPointer<MyChannel>& channel : source->getChannels()) {
        if (channel && channel->hasCustomName() && channel->getName() != time->getName())
            items.push_back(channel);
    }

    if (isNativeSuffix(QFileInfo(path).suffix())) {
        const std::vector<double> times = time->getArray();
        NativeTrace trace(times);
        trace.add(time->getName(), times, time->getType());
        for (const QSharedPointer<MyIO>& item : items)
            trace.add(item->getName(), item->getArray(), item->getType());
        trace.write(path);
        return;
    }

    TraceColumns columns;
    columns.names << MyIO::validName(time->getName());
    columns.values.push_back(time->samples());
    for (const QSharedPointer<MyIO>& item : items) {
        columns.names << MyIO::validName(item->getName());
        columns.values.push_back(item->samples());
    }
    columns.endRow = columns.values.front()->size();
    QString reason;
    if (!SafeFile::write(
            path,
            [&](QIODevice& device) { writeTraceText(device, columns, traceFormatFor(filter)); },
            &reason))
        reportSaveFailure(path, reason);
}

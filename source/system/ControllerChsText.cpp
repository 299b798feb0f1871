// A view's full channel-selection text, and reading full and multi-view texts into views.

#include "Controller.h"

#include "ChsEntry.h"
#include "ChsLimits.h"
#include "ChsReading.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "MyAxis.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "ShownText.h"
#include "StructuralCommands.h"
#include "ViewBuild.h"
#include "XAxis.h"

#include <ToolWindowManager.h>

#include <QDebug>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QtMath>

#include <algorithm>
#include <exception>
#include <new>
#include <utility>
#include <vector>

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

bool isTrue(const QString& value)
{
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The reference of a time channel: its formula whole, else the valid form of its name; a
// custom name follows after "//".
QString timeReference(const MyChannel& t)
{
    QString reference = t.getFunction();
    if (reference.isEmpty())
        reference = MyIO::validName(t.getOriginalName());
    if (t.hasCustomName())
        reference += QLatin1String("//") + t.getName();
    return reference;
}

} // namespace

QString Controller::generateChs(MyCustomPlot* plot)
{
    qInfo() << "generateChs " << plot;
    if (!plot)
        return QString();
    QString text = QStringLiteral("[YAXIS]\n");
    const QStringList lines = getChs(plot).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i)
        text += QLatin1String("YAxis") + QString::number(i + 1) + QLatin1Char('=') + lines.at(i)
            + QLatin1Char('\n');

    text += QLatin1String("[XAXIS]\n");
    const QSharedPointer<MyChannel> t = plot->getT();
    const QString function = t ? t->getFunction() : QString();
    const auto* time = qobject_cast<const XAxis*>(plot->xAxis);
    double lower = plot->xAxis->range().lower;
    double upper = plot->xAxis->range().upper;
    if (time && !qIsNaN(time->getDefMin()))
        lower = time->getDefMin();
    if (time && !qIsNaN(time->getDefMax()))
        upper = time->getDefMax();
    text += QLatin1String("Name=") + (t ? timeReference(*t) : QString()) + QLatin1Char('{')
        + QString::number(lower, 'g', 6) + QLatin1Char(',') + QString::number(upper, 'g', 6)
        + QLatin1Char('}');
    text += QLatin1String("\nFourier=") + flag(function.contains(QLatin1String("FourierFrequency")));
    text += QLatin1String("\nHistogram=") + flag(function.contains(QLatin1String("HistogramRange")));
    text += QLatin1String("\nSynchronized=") + flag(time && time->isSynchronized());
    text += QLatin1Char('\n');
    return text;
}

namespace {

// DataSource::getIO for many names: the first IO whose name or original name equals the name,
// or the name without the source's name and "_" in front. One search through the IOs per entry
// would make a selection over a source of many IOs cost entries x IOs.
class IOLookup
{
public:
    explicit IOLookup(DataSource& source)
        : mPrefix(source.getName() + QLatin1Char('_'))
        , mIOs(source.getIOs(QString()))
    {
        for (int i = 0; i < static_cast<int>(mIOs.size()); ++i) {
            if (!mIOs.at(i))
                continue;
            mFirst.insert(mIOs.at(i)->getName(), qMin(i, mFirst.value(mIOs.at(i)->getName(), i)));
            const QString original = mIOs.at(i)->getOriginalName();
            mFirst.insert(original, qMin(i, mFirst.value(original, i)));
        }
    }

    QSharedPointer<MyIO> find(const QString& name) const
    {
        int first = mFirst.value(name, -1);
        if (name.startsWith(mPrefix)) {
            const int rest = mFirst.value(name.mid(mPrefix.size()), -1);
            if (rest >= 0 && (first < 0 || rest < first))
                first = rest;
        }
        return first >= 0 ? mIOs.at(first) : QSharedPointer<MyIO>();
    }

private:
    QString mPrefix;
    std::vector<QSharedPointer<MyIO>> mIOs;
    QHash<QString, int> mFirst;
};

// Opens a channel batch on each source the selection registers channels with and ends them all
// at the end of the reading (or when it is left by an exception): the formulas are evaluated
// there, once each, in the order of what they name.
class ChannelBatches
{
public:
    ChannelBatches() = default;
    ChannelBatches(const ChannelBatches&) = delete;
    ChannelBatches& operator=(const ChannelBatches&) = delete;
    ~ChannelBatches()
    {
        try {
            end();
        } catch (...) {
            // Left by an exception already: what the evaluations could not do stays undone.
        }
    }

    void add(DataSource* source)
    {
        if (!source || std::find(mSources.begin(), mSources.end(), source) != mSources.end())
            return;
        source->beginChannelBatch();
        mSources.emplace_back(source);
    }

    void end()
    {
        // Taken first: an evaluation lets events through, which may end the reading again.
        const std::vector<QPointer<DataSource>> sources = std::exchange(mSources, {});
        for (const QPointer<DataSource>& source : sources) {
            if (source)
                source->endChannelBatch();
        }
    }

private:
    std::vector<QPointer<DataSource>> mSources;
};

} // namespace

// A value axis a selection made, with the limits its entries gave; its range is found once the
// formulas of the selection are evaluated.
struct ChsBuiltAxis
{
    QPointer<MyCustomPlot> plot;
    QPointer<MyAxis> axis;
    double lower = qQNaN();
    double upper = qQNaN();
    bool limitsGiven = false;
};

QString ChsReading::aboutFile(const QString& text) const
{
    return origin.isEmpty() ? text : ShownText::escaped(origin) + QLatin1String(":\n") + text;
}

void ChsReading::reportChannels() const
{
    const QString file =
        origin.isEmpty() ? QStringLiteral("the channel selection") : ShownText::escaped(origin);
    for (const Made& made : this->made) {
        const QSharedPointer<MyChannel> channel = made.channel.toStrongRef();
        if (!channel || channel->isValid())
            continue;
        Dialogs::get().failure(
            QStringLiteral("Channel %1 of %2 not made: %3")
                .arg(ShownText::shown(made.entry), file, channel->getError().trimmed()));
    }
}

bool Controller::readChs(const QString& text, ChsReading& reading, std::vector<ChsBlock>& blocks)
{
    blocks.clear();
    // why by value: it may be a block's own, which the first line drops.
    const auto refuse = [&](QString why) {
        blocks.clear();
        emit errorMessage(QStringLiteral("File Error"), reading.aboutFile(why));
        return false;
    };
    try {
        if (text.size() > ChsLimits::kMaxBytes)
            return refuse(ChsLimits::tooLargeText());
        QStringList pieces = chsLineBreaks(text).split(QLatin1String("[PLOT]\n"));
        if (!pieces.isEmpty() && pieces.first().isEmpty())
            pieces.removeFirst();
        if (pieces.size() > ChsLimits::kMaxViews)
            return refuse(ChsLimits::tooManyViewsText());
        // Everything is taken apart and counted before any view changes.
        blocks.reserve(static_cast<std::size_t>(pieces.size()));
        qint64 channels = 0;
        for (const QString& piece : qAsConst(pieces)) {
            blocks.push_back(ChsBlock::read(piece, reading.notes));
            channels += blocks.back().channels;
            if (!blocks.back().refusal.isEmpty())
                return refuse(blocks.back().refusal);
            if (channels > ChsLimits::kMaxChannels)
                return refuse(ChsLimits::tooManyChannelsText());
        }
        return true;
    } catch (const std::bad_alloc&) {
        return refuse(ChsLimits::memoryText());
    }
}

void Controller::interpretChs(MyCustomPlot* plot, const QString& text)
{
    interpretChs(plot, text, QString());
}

bool Controller::interpretChs(MyCustomPlot* plot, const QString& text, const QString& origin)
{
    qInfo() << "interpretChs" << origin;
    ChsReading reading;
    reading.origin = origin;
    std::vector<ChsBlock> blocks;
    if (!readChs(text, reading, blocks))
        return false;
    return buildChs(plot, blocks, reading);
}

bool Controller::buildChs(
    MyCustomPlot* plot, const std::vector<ChsBlock>& blocks, ChsReading& reading)
{
    const std::vector<QPointer<MyCustomPlot>> before = getPlots();
    try {
        buildViews(plot, blocks, reading);
        return true;
    } catch (const std::bad_alloc&) {
        // The views the selection made go with what they hold: a view of some of its channels
        // would pass for the whole selection.
        for (const QPointer<MyCustomPlot>& made : getPlots()) {
            if (made && std::find(before.begin(), before.end(), made) == before.end())
                removePlot(made);
        }
        emit errorMessage(QStringLiteral("File Error"), reading.aboutFile(ChsLimits::memoryText()));
        return false;
    }
}

void Controller::buildViews(MyCustomPlot* plot, const std::vector<ChsBlock>& blocks, ChsReading& reading)
{
    const auto newViewOfFirstSource = [this](bool& none) -> MyCustomPlot* {
        const std::vector<DataSource*> sources = getSources();
        if (sources.empty()) {
            none = true;
            return nullptr;
        }
        return addPlot(sources.front()->getName(), sources.front());
    };

    // The views draw once, when the whole selection is built; the window goes on meanwhile.
    int entries = 0;
    for (const ChsBlock& block : blocks)
        entries += block.channels;
    qint64 samples = 0;
    for (DataSource* source : getSources())
        samples = qMax(samples, ViewBuild::samplesOf(source));
    ViewBuild build(entries, samples);

    ChannelBatches batches;
    // The views and their time axes first, then the value axes of each: a time channel set
    // later would make every formula read so far out of date.
    std::vector<QPointer<MyCustomPlot>> targets;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        bool none = false;
        QPointer<MyCustomPlot> target;
        if (b == 0 && plot) {
            target = plot;
        } else if (b == 0 && mSelectedDock) {
            target = mSelectedDock->getPlot();
        } else if (b == 0) {
            const QWidgetList windows = mManager->toolWindows();
            auto* first = windows.isEmpty() ? nullptr : qobject_cast<MyDockWidget*>(windows.first());
            if (first && first->getPlot())
                target = first->getPlot();
            else
                target = newViewOfFirstSource(none);
        } else {
            target = newViewOfFirstSource(none);
        }
        if (none)
            break;
        if (!target) {
            qInfo() << "Failed to get plot";
            break;
        }
        build.hold(target);
        batches.add(target->getDataSource());
        interpretTime(target, blocks.at(b), reading);
        targets.push_back(target);
    }

    std::vector<ChsBuiltAxis> built;
    bool pushed = false;
    for (std::size_t b = 0; b < targets.size(); ++b) {
        if (targets.at(b) && !build.aborted())
            pushed = interpretAxes(targets.at(b), blocks.at(b), built, build, reading) || pushed;
    }

    batches.end();
    reading.reportChannels();

    for (const ChsBuiltAxis& entry : built) {
        MyCustomPlot* target = entry.plot;
        MyAxis* axis = entry.axis;
        if (!target || !axis)
            continue;
        int exponent = axis->getExponent();
        const QRectF bounds = target->calculateMinMax(exponent, axis, true, false, false);
        axis->setExponent(exponent);
        axis->setRange(bounds.bottom(), bounds.top());
        if (!entry.limitsGiven)
            continue;
        const double scale = qPow(10.0, exponent);
        if (!qIsNaN(entry.lower)) {
            axis->setRangeLower(entry.lower / scale);
            axis->setAttribute(
                QStringLiteral("Default lower"), QString::number(entry.lower / scale, 'g', 6));
        }
        if (!qIsNaN(entry.upper)) {
            axis->setRangeUpper(entry.upper / scale);
            axis->setAttribute(
                QStringLiteral("Default upper"), QString::number(entry.upper / scale, 'g', 6));
        }
    }
    for (const QPointer<MyCustomPlot>& target : targets) {
        if (target)
            target->scaleGraphs(true);
    }
    // The channel editor and the stored selection once for the whole selection, not once per
    // channel: each would write out every channel read so far.
    if (pushed)
        refreshChs();
}

void Controller::interpretTime(MyCustomPlot* plot, const ChsBlock& block, ChsReading& reading)
{
    const QMap<QString, QString>& x = block.x;
    // Evaluations process events: the view, its axes or its source may go meanwhile.
    const QPointer<MyCustomPlot> target(plot);
    const QPointer<DataSource> source = plot->getDataSource();
    const auto gone = [&] { return !target || !source; };
    if (gone())
        return;

    bool fourier = false;
    bool histogram = false;
    MyDockWidget* dock = target->getDock();
    if (x.contains(QStringLiteral("Fourier")) && isTrue(x.value(QStringLiteral("Fourier")))) {
        fourier = true;
        if (dock)
            dock->setWindowTitle(dock->windowTitle() + QLatin1String(" - Fourier"));
    }
    if (x.contains(QStringLiteral("Histogram")) && isTrue(x.value(QStringLiteral("Histogram")))) {
        histogram = true;
        if (dock)
            dock->setWindowTitle(dock->windowTitle() + QLatin1String(" - Histogram"));
    }
    if (!x.contains(QStringLiteral("Name"))) {
        emit errorMessage(QStringLiteral("T Channel Error"),
            reading.aboutFile(QStringLiteral("t Channel not found")));
        return;
    }
    const QStringList parts = x.value(QStringLiteral("Name")).split(QLatin1Char('{'));
    const QString& reference = parts.at(0);
    QSharedPointer<MyChannel> t;
    try {
        if (const QSharedPointer<MyIO> io = source->getIO(reference)) {
            if (fourier) {
                t = QSharedPointer<MyChannel>::create(source.data(),
                    QLatin1String("FourierFrequency(") + io->getName() + QLatin1Char(')'));
                t->setUnit(QStringLiteral("Hz"));
            } else if (histogram) {
                t = QSharedPointer<MyChannel>::create(source.data(),
                    QLatin1String("HistogramRange(") + io->getName() + QLatin1Char(')'));
                t->setUnit(QString());
            } else {
                t = QSharedPointer<MyChannel>::create(io);
                t->setUnit(QStringLiteral("s"));
            }
        } else {
            QString formula = reference;
            if (fourier && !reference.startsWith(QLatin1String("FourierFrequency"), Qt::CaseInsensitive))
                formula = QLatin1String("FourierFrequency(") + reference + QLatin1Char(')');
            else if (histogram
                && !reference.startsWith(QLatin1String("HistogramRange"), Qt::CaseInsensitive))
                formula = QLatin1String("HistogramRange(") + reference + QLatin1Char(')');
            t = QSharedPointer<MyChannel>::create(source.data(), formula);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        emit errorMessage(QStringLiteral("T Channel Error"),
            reading.aboutFile(QString::fromLocal8Bit(error.what())));
        t.reset();
    }
    // A formula that ran out of memory refuses the selection as memory running out anywhere does.
    if (t && t->ranOutOfMemory())
        throw std::bad_alloc();
    if (gone())
        return;
    if (t) {
        target->setT(t);
        // A time channel that cannot be made is said like every other channel of the selection.
        reading.made.push_back(ChsReading::Made { t, reference });
    }
    if (gone())
        return;
    auto* time = qobject_cast<XAxis*>(target->xAxis);
    if (parts.size() > 1 && time) {
        QString limits = parts.at(1);
        limits.remove(QLatin1Char('}'));
        const QStringList fields = limits.split(QLatin1Char(','));
        // A field that is no number gives 0, as the format has always been read; so does "inf"
        // or "nan", which no axis can show (and which the default limit refuses).
        const auto limit = [](const QString& field) {
            const double value = field.toDouble();
            return qIsFinite(value) ? value : 0.0;
        };
        time->setRangeLower(limit(fields.at(0)));
        time->setAttribute(QStringLiteral("Default lower"), fields.at(0));
        if (fields.size() > 1) {
            time->setRangeUpper(limit(fields.at(1)));
            time->setAttribute(QStringLiteral("Default upper"), fields.at(1));
        }
    }
    if (time && x.contains(QStringLiteral("Synchronized")))
        time->setSynchronized(isTrue(x.value(QStringLiteral("Synchronized"))));
}

bool Controller::interpretAxes(MyCustomPlot* plot, const ChsBlock& block,
    std::vector<ChsBuiltAxis>& built, ViewBuild& build, ChsReading& reading)
{
    const QPointer<MyCustomPlot> target(plot);
    const QPointer<DataSource> source = plot->getDataSource();
    const auto gone = [&] { return !target || !source; };
    if (gone())
        return false;
    const IOLookup ios(*source);
    bool pushed = false;

    // The value axes, one per key in line order.
    for (const QStringList& entries : block.axes) {
        if (gone())
            return pushed;
        ChsBuiltAxis made;
        made.plot = target;
        made.axis = target->addAxis();
        bool created = false;
        for (const QString& text : entries) {
            const ChsEntry entry = ChsEntry::parse(text);
            QSharedPointer<MyChannel> channel;
            if (const QSharedPointer<MyIO> io = ios.find(entry.name)) {
                channel = QSharedPointer<MyChannel>::create(io);
            } else {
                try {
                    channel = QSharedPointer<MyChannel>::create(source.data(), entry.name);
                } catch (const std::bad_alloc&) {
                    throw;
                } catch (const std::exception& error) {
                    emit errorMessage(QStringLiteral("Channel Error"),
                        reading.aboutFile(QString::fromLocal8Bit(error.what())));
                }
            }
            if (channel && channel->ranOutOfMemory())
                throw std::bad_alloc();
            if (gone() || !made.axis)
                return pushed;
            if (!channel)
                continue;
            addUndoCommand(new AddChannelCommand(target, made.axis, channel, false), false);
            pushed = true;
            if (gone() || !made.axis)
                return pushed;
            if (!entry.customName.isEmpty())
                channel->setName(entry.customName, true);
            created = true;
            reading.made.push_back(ChsReading::Made { channel, entry.name });
            entry.readParameters(made.lower, made.upper, made.limitsGiven,
                [&channel](const QColor& color) { channel->setColor(color, true); },
                reading.notes);
            // Aborted, the channels added so far stay, on this axis too.
            if (!build.next())
                break;
            if (gone() || !made.axis)
                return pushed;
        }
        if (gone() || !made.axis)
            return pushed;
        if (!created) {
            target->axisRect()->removeAxis(made.axis);
            continue;
        }
        built.push_back(made);
        if (build.aborted())
            break;
    }
    return pushed;
}

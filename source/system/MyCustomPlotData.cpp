// Keeping the curves up to date with the source's data.

#include "MyCustomPlot.h"

#include "Datasource.h"
#include "MyAxis.h"
#include "MyCurve.h"
#include "PlotRanges.h"
#include "SideBySide.h"
#include "XAxis.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QtMath>

#include <algorithm>
#include <exception>
#include <vector>

MyCustomPlot::EvaluationScope::EvaluationScope(MyCustomPlot* plot)
    : mPlot(plot)
{
    ++plot->evaluationDepth;
}

MyCustomPlot::EvaluationScope::~EvaluationScope()
{
    MyCustomPlot* plot = mPlot;
    if (!plot || --plot->evaluationDepth > 0 || !plot->dataChangePending)
        return;
    plot->dataChangePending = false;
    // Queued with the plot as context: a plot deleted before it runs drops it.
    QMetaObject::invokeMethod(
        plot, [plot] { plot->dataChanged(true); }, Qt::QueuedConnection);
}

void MyCustomPlot::waitForChannel(const MyChannel& channel)
{
    if (!channel.isWorking())
        return;
    qDebug() << "Wait for Channel update" << channel.getName();
    for (int i = 0; i < 1000 && channel.isWorking(); ++i)
        QThread::msleep(1);
}

void MyCustomPlot::dataChanged(bool)
{
    if (!acceptDataChanges || !tChannel)
        return;
    // A formula evaluation of this plot processes events; the change waits until it is over.
    if (evaluationDepth > 0) {
        dataChangePending = true;
        return;
    }
    refreshOnce();
}

void MyCustomPlot::refreshOnce()
{
    // Processing events below may close the source, which deletes it and this plot.
    const QPointer<MyCustomPlot> self(this);
    const QPointer<DataSource> src = source;
    if (!src)
        return;
    const QSharedPointer<MyChannel> t = tChannel;

    const bool reread = followSourceTime(*src, t);
    if (t->size() == 0) {
        showEmptyTime();
        return;
    }
    refreshPlainChannels(*src, *t);
    redrawFormulaChannels(*src);
    if (!reevaluateMeasurements())
        return;
    if (!self || !src || tChannel != t)
        return;
    rescaleAfterRefresh(reread);

    replot(rpQueuedRefresh);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QSharedPointer<MyIO> MyCustomPlot::sourceTimeOf(const DataSource& src, const MyChannel& t)
{
    // A time channel of another source keeps what it has: an IO of this source of the same name
    // is another signal.
    if (!t.getFunction().isEmpty() || t.getDataSource() != &src)
        return {};
    return src.getIO(t.getName());
}

bool MyCustomPlot::followSourceTime(DataSource& src, const QSharedPointer<MyChannel>& t)
{
    // The time channel follows the source's whole time IO: a reload may bring another time base,
    // and a streaming source a moving window.
    const QSharedPointer<MyIO> sourceTime = sourceTimeOf(src, *t);
    if (!sourceTime)
        return false;
    t->share(*sourceTime);
    const bool reread = followsTime && followedTime.toStrongRef() != sourceTime;
    followedTime = sourceTime;
    followsTime = true;
    return reread;
}

void MyCustomPlot::showEmptyTime()
{
    for (QCPCurve* curve : curves()) {
        MyCurve::releasePoints(curve);
        curve->data()->clear();
    }
    updateCursors(false);
    replot(rpQueuedRefresh);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void MyCustomPlot::refreshPlainChannels(DataSource& src, const MyChannel& t)
{
    const SampleBuffer::Shared times = t.samples();
    const bool monotone = t.isMonotone();

    // Plain channels take their source IO's samples again, shared: a reload's new buffers, a
    // streaming window's samples as they are now. Nothing is copied or reread: the curves read
    // the shared buffers, and appending only samples newer than a curve's last key would lose
    // samples at or before it after a reload with an earlier time base.
    for (const QSharedPointer<MyChannel>& channel : toStrongRef(channels)) {
        if (!channel->getFunction().isEmpty() || channel.data() == &t)
            continue;
        const int exponent = exponentOf(channel->getId());
        QCPCurve* curve = findCurve(channel->getId());
        if (!curve)
            continue;
        const QSharedPointer<MyIO> io = src.getIO(channel->getOriginalName());
        if (!io) {
            channel->clear();
            MyCurve::releasePoints(curve);
            curve->data()->clear();
            continue;
        }
        channel->share(*io);
        if (monotone && static_cast<std::size_t>(channel->size()) > times->size()) {
            // A channel over a monotone time keeps no samples beyond the time's: those alone
            // are copied.
            std::vector<double> samples = channel->getArray();
            samples.resize(times->size());
            channel->clear();
            channel->append(std::move(samples));
        }
        // The curve lets go of the points it keeps for drawing, so that a streaming window of
        // the same size is written in place where the curve has points of its own.
        showCurvePoints(curve, times, channel->samples(), monotone, false, 0, 0,
            qPow(10.0, -exponent));
    }
}

void MyCustomPlot::redrawFormulaChannels(DataSource& src)
{
    // Formula channels are drawn anew from their samples; a channel of another view is not waited
    // for.
    const auto redraw = [this](const MyChannel& channel) {
        if (channel.getFunction().isEmpty())
            return;
        if (QCPCurve* curve = findCurve(channel.getId())) {
            waitForChannel(channel);
            rebuildFormulaCurve(channel, curve);
        }
    };
    const QList<QSharedPointer<MyChannel>> registered = src.getChannels();
    for (const QSharedPointer<MyChannel>& channel : registered) {
        if (channel)
            redraw(*channel);
    }
    // Channels that are gone leave the list; formula channels outside the registry are drawn too.
    channels.erase(std::remove_if(channels.begin(), channels.end(),
                       [](const QWeakPointer<MyChannel>& entry) { return !entry.toStrongRef(); }),
        channels.end());
    for (const QSharedPointer<MyChannel>& channel : toStrongRef(channels)) {
        if (!registered.contains(channel))
            redraw(*channel);
    }
}

bool MyCustomPlot::reevaluateMeasurements()
{
    const QPointer<MyCustomPlot> self(this);
    const QPointer<DataSource> src = source;
    // Measurements are evaluated again; the list is copied, since the evaluations process events.
    for (int i = measurements.size() - 1; i >= 0; --i) {
        if (measurements.at(i))
            continue;
        if (i < measurementTexts.size()) {
            if (measurementTexts.at(i))
                removeItem(measurementTexts.at(i));
            measurementTexts.remove(i);
        }
        measurements.remove(i);
    }
    const QVector<QSharedPointer<MyChannel>> measured = measurements;
    {
        EvaluationScope scope(this);
        for (const QSharedPointer<MyChannel>& channel : measured) {
            // A plain channel has no formula to evaluate: evaluating the empty text would only
            // empty it, and with it the curve that may show the same channel.
            if (channel->getFunction().isEmpty())
                continue;
            waitForChannel(*channel);
            try {
                channel->updateFunction(channel->getFunction(), false);
            } catch (const std::exception& error) {
                qDebug() << "Python error:" << error.what();
            }
            if (!self || !src)
                return false;
        }
    }
    return true;
}

void MyCustomPlot::rescaleAfterRefresh(bool reread)
{
    for (MyAxis* axis : valueAxes()) {
        if (axis->hasDefaults() || !axis->getAutoScale())
            continue;
        int exponent = axis->getExponent();
        const QRectF bounds = calculateMinMax(exponent, axis, true, false, false);
        axis->setExponent(exponent);
        axis->setRange(bounds.bottom(), bounds.top());
    }

    int unused = 0;
    const QRectF keys = calculateMinMax(unused, nullptr, true, false, false);
    const double tolerance = xRange.size() / 1000;
    const bool rescaled = plottableCount() > 0 && autoScale
        && (qAbs(xRange.lower - keys.left()) > tolerance
            || qAbs(xRange.upper - keys.right()) > tolerance);
    if (rescaled) {
        xRange = QCPRange(keys.left(), keys.right());
        xAxis->setRange(xRange);
    }
    // A streaming source's cursors stay where they are on the screen while its window moves on;
    // data read anew (a reload of a file that grew, or lost its oldest rows) keep each cursor
    // at its time, wherever the new time range puts it.
    if (reread)
        plotCursors->keepTimes();
    updateCursors(rescaled && !reread);
}

void MyCustomPlot::rebuildFormulaCurve(const MyChannel& channel, QCPCurve* curve)
{
    const QSharedPointer<MyChannel> t = tChannel;
    showCurvePoints(curve, t->samples(), channel.samples(), t->isMonotone(), isHistogram(),
        t->getMin(), t->getMax(), qPow(10.0, -exponentOf(channel.getId())));
}

void MyCustomPlot::refreshIOs()
{
    refreshAll = true;
    if (source)
        source->update();
}

namespace {

// A part of one curve's points whose bounds one thread finds.
struct BoundsScan
{
    const MyCurve::Points* points;
    int begin;
    int end;
    Bounds keys;
    Bounds values;
};

void scanPart(BoundsScan& part, const QCPRange* visible)
{
    const MyCurve::Points& points = *part.points;
    for (int i = part.begin; i < part.end; ++i) {
        const double key = points.key(i);
        const double value = points.value(i);
        if (visible && !visible->contains(key))
            continue;
        if (!std::isfinite(key) || !std::isfinite(value))
            continue;
        part.values.add(value);
        part.keys.add(key);
    }
}

// The bounds of the finite points of the curves (with their keys within visible, where given),
// added to keys and values. An axis of big recordings holds tens of millions of points and this
// runs on the GUI thread while a view is built or rescaled, so the points are scanned in parts
// side by side; the parts' bounds are added in the points' order, which gives what one pass over
// all of them gives.
void scanBounds(const std::vector<MyCurve::Points>& curves, bool fourier, const QCPRange* visible,
    Bounds& keys, Bounds& values)
{
    constexpr int kPartPoints = 1 << 20;
    std::vector<BoundsScan> parts;
    std::size_t total = 0;
    for (const MyCurve::Points& points : curves) {
        MyCurve::Points::Span span;
        if (!visible && !fourier && points.knownSpan(span)) {
            BoundsScan known { &points, 0, 0, {}, {} };
            if (span.any) {
                known.keys.add(span.keyLo);
                known.keys.add(span.keyHi);
                known.values.add(span.valueLo);
                known.values.add(span.valueHi);
            }
            parts.push_back(known);
            continue;
        }
        // A spectrum's second half mirrors the first.
        const int count = fourier ? (points.size() + 1) / 2 : points.size();
        for (int begin = 0; begin < count; begin += kPartPoints)
            parts.push_back({ &points, begin, std::min(count, begin + kPartPoints), {}, {} });
        total += std::size_t(count);
    }
    if (total < 4u * kPartPoints) {
        for (BoundsScan& part : parts)
            scanPart(part, visible);
    } else {
        runSideBySide(parts.size(), [&](std::size_t i) { scanPart(parts[i], visible); });
    }
    for (const BoundsScan& part : parts) {
        if (part.values.found) {
            values.add(part.values.lo);
            values.add(part.values.hi);
        }
        if (part.keys.found) {
            keys.add(part.keys.lo);
            keys.add(part.keys.hi);
        }
    }
}

} // namespace

QRectF MyCustomPlot::calculateMinMax(
    int& exponent, MyAxis* axis, bool margin, bool visibleOnly, bool useDefaults)
{
    const bool fourier = isFourier();
    Bounds keys;
    double lower = 0;
    double upper = 0;

    if (axis) {
        std::vector<MyCurve::Points> shown;
        for (QCPCurve* curve : curves()) {
            bool ok = false;
            const int channelId = curve->name().toInt(&ok, 10);
            if (ok && axis->hasLabel(channelId))
                shown.push_back(MyCurve::pointsOf(curve));
        }
        Bounds values;
        const QCPRange visible = xAxis->range();
        scanBounds(shown, fourier, visibleOnly ? &visible : nullptr, keys, values);
        if (values.found) {
            lower = values.lo;
            upper = values.hi;
        }
        int e = engineeringExponent(lower, upper, axis->getExponent());
        if (margin) {
            // A logarithmic spectrum axis ends below at two thirds of the lowest value instead
            // (not below zero), unless the span counts as none.
            const bool spectrumFloor =
                fourier && axis->getLogarithmic() && !(upper - lower < minimumSpan);
            const QCPRange range = marginRange(lower, upper);
            lower = spectrumFloor ? qMax(lower / 1.5, 0.0) : range.lower;
            upper = range.upper;
        }
        if (useDefaults && axis->hasDefaults()) {
            if (!qIsNaN(axis->getDefMin()))
                lower = axis->getDefMin();
            if (!qIsNaN(axis->getDefMax()))
                upper = axis->getDefMax();
        }
        exponent = e;
    }

    if (!keys.found) {
        keys.lo = keys.hi = 0;
        if (tChannel && tChannel->size() > 0) {
            keys.lo = tChannel->getMin();
            keys.hi = tChannel->getMax();
        }
        if (fourier)
            keys.hi /= 2;
    }
    double left = 0;
    double right = 0;
    const XAxis* time = getXAxis();
    if (useDefaults && time->hasDefaults()) {
        left = qIsNaN(time->getDefMin()) ? keys.lo : time->getDefMin();
        right = qIsNaN(time->getDefMax()) ? keys.hi : time->getDefMax();
    } else {
        const double width = keys.hi - keys.lo;
        left = keys.lo - 0.05 * width;
        right = fourier ? keys.hi : keys.hi + 0.05 * width;
    }
    return QRectF(QPointF(left, upper), QPointF(right, lower));
}

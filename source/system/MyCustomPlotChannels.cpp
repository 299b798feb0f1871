// Channels, value axes and curves of a plot.

#include "MyCustomPlot.h"

#include "Datasource.h"
#include "DiscreteCurve.h"
#include "MyAxis.h"
#include "MyAxisRect.h"
#include "PlotCursors.h"
#include "PlotRanges.h"
#include "ShownText.h"
#include "XAxis.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The most points one curve is built from when a channel is added (the point buffer's limit).
constexpr int maxCurvePoints = 80000000;

// Name of the dynamic Qt property under which each curve keeps the palette slot it holds; a
// missing property or -1 means the curve holds no slot, as with a channel of its own colour.
const char* const colorSlotProperty = "scopelixColorSlot";

// A call's arguments: the outer call of a formula and up to two trailing arguments removed,
// "Histogram(speed, 99)" gives "speed".
QString innerFormula(QString formula)
{
    // Strips the leading call name and its opening parenthesis, so "HistogramRange(a)" becomes
    // "a)" before the tail is removed.
    static const QRegularExpression head(QStringLiteral("^\\s*\\w+\\s*\\("));
    // Matches the closing parenthesis together with at most two comma-separated trailing
    // arguments; replace() removes the leftmost match, which for "speed, 99)" starts at ", 99)".
    static const QRegularExpression tail(
        QStringLiteral("((\\s*,\\s*[^)]+)?\\s*,\\s*[^)]+)?\\s*\\)\\s*$"));
    formula.replace(head, QString());
    formula.replace(tail, QString());
    return formula;
}

} // namespace

// Creates a left value axis on the plot's axis rect, styles it in the axis colour and re-emits its
// range changes as the plot's rangeChanged with the plot and the axis attached. Callers set the
// exponent and labels afterwards.
MyAxis* MyCustomPlot::addAxis()
{
    MyAxisRect* rect = getAxisRect();
    auto* axis = new MyAxis(rect, QCPAxis::atLeft);
    connect(axis, &MyAxis::selectedLabelChanged, this, &MyCustomPlot::axisSelectedLabelChanged);

    const QColor color(axisColor.get());
    const QPen pen(color, lineWidth);
    // The label colour is the channel's.
    styleAxis(axis, pen, pen);
    axis->setSelectedTickLabelFont(font());
    axis->setTickLabelPadding(5);

    // The label font is 1.2 times the plot font. A font set in pixels reports a point size of -1,
    // so its pixel size is scaled instead, e.g. 10 px gives qRound(12.0) = 12 px.
    QFont labelFont = font();
    if (labelFont.pointSizeF() > 0)
        labelFont.setPointSizeF(labelFont.pointSizeF() * 1.2);
    else
        labelFont.setPixelSize(qRound(labelFont.pixelSize() * 1.2));
    qInfo() << "AxisFont:" << labelFont.family();
    axis->setLabelFont(labelFont);
    axis->setSelectedLabelFont(labelFont);
    axis->setLabelPadding(4);
    axis->setPadding(10);

    // The axis joins the rect only after it is fully styled. Its tick numbers then show up to 15
    // significant digits.
    rect->addAxis(QCPAxis::atLeft, axis);
    axis->setNumberPrecision(15);

    connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
        [this, axis](const QCPRange& range) { emit rangeChanged(this, axis, range); });
    return axis;
}

// An id of -1 sets no AxisID attribute, so the axis carries no id of its own.
MyAxis* MyCustomPlot::addAxis(int axisId)
{
    MyAxis* axis = addAxis();
    if (axisId != -1)
        axis->setAttribute(QStringLiteral("AxisID"), QString::number(axisId));
    return axis;
}

// Returns the first value axis whose getId() matches, or nullptr when none does.
MyAxis* MyCustomPlot::findAxis(int axisId)
{
    for (MyAxis* axis : valueAxes()) {
        if (axis->getId() == axisId)
            return axis;
    }
    return nullptr;
}

// The library's plottable accessor is not const, though it changes nothing.
QList<QCPCurve*> MyCustomPlot::curves() const
{
    QList<QCPCurve*> list;
    for (int i = 0; i < plottableCount(); ++i) {
        // Plottables that are not curves are skipped, so the list may be shorter than
        // plottableCount().
        if (auto* curve = qobject_cast<QCPCurve*>(const_cast<MyCustomPlot*>(this)->plottable(i)))
            list.append(curve);
    }
    return list;
}

// Curves are named by their channel id in decimal, as createCurve sets it, so the name is how a
// channel finds its curve again.
QCPCurve* MyCustomPlot::findCurve(int channelId) const
{
    for (int i = 0; i < plottableCount(); ++i) {
        auto* curve = qobject_cast<QCPCurve*>(const_cast<MyCustomPlot*>(this)->plottable(i));
        bool ok = false;
        // The ok check is needed because toInt() returns 0 for a name that is not a number, which
        // would otherwise match channel 0.
        if (curve && curve->name().toInt(&ok, 10) == channelId && ok)
            return curve;
    }
    return nullptr;
}

// Histogram mode always gets a DiscreteCurve (true), Bool and Integer channels get a DiscreteCurve
// (false), and every other type gets a MyCurve. The name set below is what findCurve and channelOf
// parse.
QCPCurve* MyCustomPlot::createCurve(const MyChannel& channel, MyAxis* axis)
{
    QCPCurve* curve = nullptr;
    const IOType type = channel.getType();
    if (isHistogram())
        curve = new DiscreteCurve(xAxis, axis, true);
    else if (type == IOType::Bool || type == IOType::Integer)
        curve = new DiscreteCurve(xAxis, axis, false);
    else
        curve = new MyCurve(xAxis, axis);
    curve->setLayer(QStringLiteral("main"));
    curve->setName(QString::number(channel.getId()));
    connect(curve, qOverload<bool>(&QCPAbstractPlottable::selectionChanged), this,
        &MyCustomPlot::graphSelectionChanged);
    return curve;
}

// Returns a null pointer when the curve's name is not a number or when findIO knows no channel of
// that id.
QSharedPointer<MyChannel> MyCustomPlot::channelOf(const QCPAbstractPlottable* curve)
{
    bool ok = false;
    const int channelId = curve->name().toInt(&ok, 10);
    return ok ? findIO(channelId).toStrongRef() : QSharedPointer<MyChannel>();
}

// Evaluation can destroy this plot. The QPointer notices that, and false tells the caller to
// return at once without touching any member. The scope object ends at the closing brace, before
// the check. refile chooses setFunction over updateFunction.
bool MyCustomPlot::evaluateFormula(MyChannel& channel, const QString& formula, bool refile)
{
    const QPointer<MyCustomPlot> self(this);
    {
        EvaluationScope scope(this);
        if (refile)
            channel.setFunction(formula, true);
        else
            channel.updateFunction(formula, true);
    }
    return !self.isNull();
}

// Rebuilds the channel's curve through channelChanged with a refresh. Returns false, like
// evaluateFormula, when the plot did not survive.
bool MyCustomPlot::rebuildChannel(const QSharedPointer<MyChannel>& channel)
{
    const QPointer<MyCustomPlot> self(this);
    channelChanged(channel, true);
    return !self.isNull();
}

// The exponent of the first axis that labels the channel, or 0 (a scale of 1) when no axis carries
// it.
int MyCustomPlot::exponentOf(int channelId) const
{
    for (const MyAxis* axis : valueAxes()) {
        if (axis->hasLabel(channelId))
            return axis->getExponent();
    }
    return 0;
}

// Adds a channel's curve in five steps: wrap the formula for histogram or Fourier mode, pick or
// make an axis, draw the samples against the time channel, register the channel and its cursor,
// then fit the ranges. It returns nullptr when the channel is gone, a formula step lost the plot,
// or there is no time channel.
MyAxis* MyCustomPlot::addIO(QWeakPointer<MyChannel> weak, bool replotNow, MyAxis* axis)
{
    const QSharedPointer<MyChannel> channel = weak.toStrongRef();
    if (!channel) {
        qWarning() << "io does not exist";
        return nullptr;
    }
    qDebug() << "addIO" << channel.data() << ShownText::shown(channel->getName());

    if (isHistogram() && !makeHistogram(channel))
        return nullptr;

    // An axis that is not one of this plot's value axes is dropped, so chooseAxis picks or makes a
    // fitting one.
    if (!valueAxes().contains(axis))
        axis = nullptr;

    if (isFourier() && !makeSpectrum(*channel))
        return nullptr;

    const QSharedPointer<MyIO> t = curveTime();
    if (!t) {
        qDebug() << "t is null";
        return nullptr;
    }

    // Shared with the channels, not copied: the curve reads them where it can.
    const SampleBuffer::Shared timeSamples = t->samples();
    const SampleBuffer::Shared channelSamples = channel->samples();
    const std::vector<double>& times = *timeSamples;
    const std::vector<double>& samples = *channelSamples;
    // room caps the curve at the time samples and the point limit, and count also caps it at the
    // channel's samples. For example, 100 times and 80 samples give room 100 and count 80.
    const std::size_t room = std::min<std::size_t>(times.size(), maxCurvePoints);
    const std::size_t count = std::min(room, samples.size());
    const bool histogram = isHistogram();

    int exponent = 0;
    axis = chooseAxis(samples, axis, exponent);
    // Samples are drawn divided by 10^exponent: exponent 3 gives a scale of 0.001, so 2500 is
    // drawn as 2.5.
    const double scale = qPow(10.0, -exponent);

    MyAxisRect* rect = getAxisRect();
    // The drag and zoom axes are set again so that an axis chooseAxis just created takes part.
    rect->setRangeDragAxes(rect->axes());
    rect->setRangeZoomAxes(rect->axes());

    QCPCurve* curve = addCurve(channel, axis);
    fillCurve(curve, timeSamples, channelSamples, scale, room, count, histogram);

    // The channel must be in the list, and its label on the axis (set in addCurve), before
    // fitAxisToChannels, which only considers channels that satisfy both.
    channels.append(channel);
    addCursor(channel, curve, axis);

    fitAxisToChannels(axis, scale);
    if (autoScale)
        fitTimeRange(times);

    if (replotNow)
        replot(rpImmediateRefresh);
    return axis;
}

// Wraps the channel in Histogram(...) unless its function already starts with "Histogram" (checked
// case-sensitively). A channel "speed" without a function gets "Histogram(speed)". The channel is
// rebuilt either way.
bool MyCustomPlot::makeHistogram(const QSharedPointer<MyChannel>& channel)
{
    const QString function = channel->getFunction();
    QString formula;
    if (function.isEmpty())
        formula = QLatin1String("Histogram(") + channel->getName() + QLatin1Char(')');
    else if (!function.startsWith(QLatin1String("Histogram")))
        formula = QLatin1String("Histogram(") + function + QLatin1Char(')');
    if (!formula.isEmpty() && formula != function && !evaluateFormula(*channel, formula, true))
        return false;
    return rebuildChannel(channel);
}

bool MyCustomPlot::makeSpectrum(MyChannel& channel)
{
    // A function that already starts with any of these three calls, in any case, is left as it is.
    static const QRegularExpression spectra[] = {
        QRegularExpression(
            QStringLiteral("^FourierSpectrum\\("), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^FourierSpectrumSlow\\("),
            QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^FourierSpectrumTest\\("),
            QRegularExpression::CaseInsensitiveOption),
    };
    const QString function = channel.getFunction();
    const bool wrapped = std::any_of(std::begin(spectra), std::end(spectra),
        [&](const QRegularExpression& re) { return re.match(function).hasMatch(); });
    if (!wrapped) {
        const QString text = function.isEmpty() ? channel.getName() : function;
        // Only the text before the first "//" is wrapped, and the second part is added back after
        // the call: "a//b" becomes "FourierSpectrum(a)//b".
        const QStringList parts = text.split(QLatin1String("//"));
        QString formula = QLatin1String("FourierSpectrum(") + parts.at(0) + QLatin1Char(')');
        // The custom-name part of a formula stays behind the call.
        if (parts.size() > 1)
            formula += QLatin1String("//") + parts.at(1);
        if (!evaluateFormula(channel, formula, false))
            return false;
    }
    return true;
}

// The plot's own time channel wins, then the source's; the result is null when neither exists.
QSharedPointer<MyIO> MyCustomPlot::curveTime() const
{
    QSharedPointer<MyIO> t = tChannel;
    if (!t && source)
        t = source->getT();
    return t;
}

// A given axis passes its own exponent back. Otherwise the range is the samples' finite bounds
// plus a 5% margin.
MyAxis* MyCustomPlot::chooseAxis(const std::vector<double>& samples, MyAxis* axis, int& exponent)
{
    // Exponent and axis: an existing axis of the same exponent whose range is close to what this
    // channel needs takes it, else a new axis.
    exponent = 0;
    if (!axis) {
        const Bounds bounds = finiteBounds(samples);
        double top = bounds.hi + 0.05 * (bounds.hi - bounds.lo);
        // bottom is measured from the already widened top: bounds 0..100 give top 105 and bottom 0
        // - 0.05 * 105 = -5.25.
        double bottom = bounds.lo - 0.05 * (top - bounds.lo);
        exponent = engineeringExponent(bottom, top, 0);
        // The span is widened after the exponent is taken, so the widening does not change the
        // exponent.
        if (top - bottom < minimumSpan) {
            top += 0.5;
            bottom -= 0.5;
        }
        // A candidate must lie within 20% of the span at both ends; with a span of 110.25 that is
        // 22.05. The loop does not stop, so the last matching axis wins.
        const double tolerance = 0.2 * (top - bottom);
        for (MyAxis* candidate : valueAxes()) {
            const QCPRange range = candidate->range();
            if (candidate->getExponent() == exponent && qAbs(range.lower - bottom) < tolerance
                && qAbs(range.upper - top) < tolerance)
                axis = candidate;
        }
    }
    if (axis) {
        exponent = axis->getExponent();
    } else {
        axis = addAxis();
        axis->setExponent(exponent);
    }
    return axis;
}

// Colours the channel from the palette slot used least, unless it has a colour of its own; such a
// curve keeps slot -1, so no count is ever decremented for it. The channel's label joins the axis
// here.
QCPCurve* MyCustomPlot::addCurve(const QSharedPointer<MyChannel>& channel, MyAxis* axis)
{
    // A colour the channel was given by the user (or brought along from another view) stays.
    int slot = -1;
    QColor color = channel->getColor();
    if (!channel->hasCustomColor()) {
        slot = takeColorSlot();
        color = colors.at(slot);
        channel->setColor(color, false);
    }

    QCPCurve* curve = createCurve(*channel, axis);
    setColorSlot(curve, slot);
    axis->addLabel(MyAxisLabel(channel, QRect()));
    setCurvePen(curve, QPen(color, lineWidth));
    return curve;
}

// MyCurve::setSamples may decline the buffers. In histogram mode, for other curve types, or when
// it declines, the points are copied with the scale applied.
void MyCustomPlot::fillCurve(QCPCurve* curve, const SampleBuffer::Shared& timeSamples,
    const SampleBuffer::Shared& channelSamples, double scale, std::size_t room, std::size_t count,
    bool histogram)
{
    const std::vector<double>& times = *timeSamples;
    const std::vector<double>& samples = *channelSamples;
    auto* mine = qobject_cast<MyCurve*>(curve);
    if (histogram || !mine || !mine->setSamples(timeSamples, channelSamples, scale, room)) {
        // Keys spread evenly (histograms) or out of order: the library draws them from points.
        QVector<QCPCurveData> points(static_cast<int>(count));
        for (std::size_t i = 0; i < count; ++i) {
            const double key = histogram
                ? histogramKey(times.front(), times.back(), samples.size(), i, times.front())
                : times[i];
            QCPCurveData& point = points[static_cast<int>(i)];
            point.t = key;
            point.key = key;
            point.value = samples[i] * scale;
        }
        // t and key are equal, and the points are passed as already sorted, so the container does
        // not reorder them.
        curve->data()->set(points, true);
    }
}

// Channels whose bounds are not found add nothing.
void MyCustomPlot::fitAxisToChannels(MyAxis* axis, double scale)
{
    // The axis encloses every channel it carries. Each channel keeps its bounds until its
    // samples change, and the axis' channels are looked up once: adding many channels to one
    // axis stays linear.
    QSet<int> onAxis;
    for (const MyAxisLabel& label : axis->labels()) {
        if (const QSharedPointer<MyChannel> labelled = label.channel.toStrongRef())
            onAxis.insert(labelled->getId());
    }
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    for (const QSharedPointer<MyChannel>& shown : toStrongRef(channels)) {
        if (!onAxis.contains(shown->getId()))
            continue;
        const MyIO::FiniteBounds bounds = shown->getFiniteBounds();
        if (!bounds.found)
            continue;
        lo = qMin(lo, bounds.lo);
        hi = qMax(hi, bounds.hi);
    }
    // No finite bounds on this axis at all leave lo above hi, so the range is built around 0.
    if (lo > hi)
        lo = hi = 0;
    const QCPRange range = marginRange(lo, hi);
    // An axis the user has scaled by hand keeps its range; otherwise the margin range is scaled
    // into the axis' units.
    if (axis->getAutoScale())
        axis->setRange(range.lower * scale, range.upper * scale);
}

void MyCustomPlot::fitTimeRange(const std::vector<double>& times)
{
    const Bounds bounds = finiteBounds(times);
    if (bounds.found) {
        // A spectrum shows only the lower half of the x bounds: times 0..1000 give (-25, 500) in
        // Fourier mode and (-50, 1050) otherwise.
        if (isFourier())
            xRange = QCPRange(bounds.lo - 0.05 * (bounds.hi / 2 - bounds.lo), bounds.hi / 2);
        else
            xRange = QCPRange(bounds.lo - 0.05 * (bounds.hi - bounds.lo),
                bounds.hi + 0.05 * (bounds.hi - bounds.lo));
        xAxis->setRange(xRange);
    }
}

// Every list entry for the channel goes, duplicates included. Its cursor, colour slot, curve and
// axis label go only when it has a curve.
void MyCustomPlot::removeIO(QWeakPointer<MyChannel> weak, bool replotNow, bool removeEmptyAxis)
{
    const QSharedPointer<MyChannel> channel = weak.toStrongRef();
    if (!channel) {
        qWarning() << "io does not exist";
        return;
    }
    qDebug() << "removeIO" << channel.data() << channel->getName();

    channels.erase(
        std::remove_if(channels.begin(), channels.end(),
            [&](const QWeakPointer<MyChannel>& entry) { return entry.toStrongRef() == channel; }),
        channels.end());

    const int channelId = channel->getId();
    if (QCPCurve* curve = findCurve(channelId)) {
        deleteCursor(channel);
        // The axis and the slot are read before removePlottable, which deletes the curve.
        auto* axis = qobject_cast<MyAxis*>(curve->valueAxis());
        releaseColorSlot(curve);
        removePlottable(curve);
        if (axis) {
            QVector<MyAxisLabel> labels = axis->labels();
            for (int i = 0; i < labels.size(); ++i) {
                const QSharedPointer<MyChannel> labelled = labels.at(i).channel.toStrongRef();
                // Only the channel's first label is removed.
                if (labelled && labelled->getId() == channelId) {
                    labels.remove(i);
                    break;
                }
            }
            // An axis left with no labels is removed only when the caller asks; otherwise it stays
            // with an empty label list.
            if (labels.isEmpty() && removeEmptyAxis)
                getAxisRect()->removeAxis(axis);
            else
                axis->setLabels(labels);
        }
    }

    if (replotNow)
        replot(rpRefreshHint);
}

// Records where a channel sits: its list index, axis and label, curve index, colour slot and
// cursor mark, so that restorePlace can put it back. Each search stops at its first match, and an
// unfound curve gives indexOf(nullptr), i.e. -1.
MyCustomPlot::IOPlace MyCustomPlot::placeOf(int channelId) const
{
    IOPlace place;
    const auto isChannel = [channelId](const QWeakPointer<MyChannel>& weak) {
        const QSharedPointer<MyChannel> channel = weak.toStrongRef();
        return channel && channel->getId() == channelId;
    };
    for (int i = 0; i < channels.size() && place.channel < 0; ++i) {
        if (isChannel(channels.at(i)))
            place.channel = i;
    }
    const QList<MyAxis*> axes = valueAxes();
    for (int i = 0; i < axes.size() && place.axis < 0; ++i) {
        const QVector<MyAxisLabel> labels = axes.at(i)->labels();
        for (int k = 0; k < labels.size(); ++k) {
            if (isChannel(labels.at(k).channel)) {
                place.axisId = axes.at(i)->getId();
                place.axis = i;
                place.label = k;
                break;
            }
        }
    }
    QCPCurve* curve = findCurve(channelId);
    place.curve = mPlottables.indexOf(curve);
    if (curve)
        place.colorSlot = colorSlot(curve);
    // Marks are taken from the first cursor point only, so at least one point must exist.
    const QVector<Cursor*>& marks = plotCursors->points().front().marks;
    for (int i = 0; i < marks.size() && place.mark < 0; ++i) {
        if (marks.at(i)->channelId == channelId)
            place.mark = i;
    }
    return place;
}

// Compares the channel's current place with a saved one and moves each part back. The move lambda
// skips any index that is -1 or out of range.
void MyCustomPlot::restorePlace(int channelId, const IOPlace& place)
{
    const IOPlace now = placeOf(channelId);
    // Moves the entry at from to place to, where both are in the list.
    const auto move = [](auto& list, int from, int to) {
        if (from >= 0 && to >= 0 && to < list.size() && from != to)
            list.move(from, to);
    };
    move(channels, now.channel, place.channel);

    if (MyAxis* axis = findAxis(now.axisId)) {
        // The axis is moved back only when the channel is still on the axis it was saved with.
        if (now.axisId == place.axisId)
            getAxisRect()->moveAxis(axis, place.axis);
        QVector<MyAxisLabel> labels = axis->labels();
        if (now.label != place.label && place.label >= 0 && place.label < labels.size()) {
            move(labels, now.label, place.label);
            axis->setLabels(labels);
        }
    }

    if (now.curve >= 0 && place.curve >= 0 && place.curve < mPlottables.size()
        && now.curve != place.curve) {
        mPlottables.move(now.curve, place.curve);
        // A layer draws its children in the order they joined it: the plottables after the
        // channel's curve join theirs again, in order, and so are drawn after it as before.
        for (int i = place.curve + 1; i < mPlottables.size(); ++i)
            mPlottables.at(i)->setLayer(mPlottables.at(i)->layer());
    }

    // The mark indices from the first cursor point are applied to every point.
    for (CursorPoint& cursor : plotCursors->points())
        move(cursor.marks, now.mark, place.mark);

    // A channel brought back takes the least used palette colour, which after other steps may
    // be another one than it had: it gets its own back.
    restoreColorSlot(channelId, place.colorSlot);
}

// Returns early when there is no curve or channel, the channel has its own colour, the slot is out
// of range, or the curve already holds that slot.
void MyCustomPlot::restoreColorSlot(int channelId, int slot)
{
    QCPCurve* curve = findCurve(channelId);
    const QSharedPointer<MyChannel> channel = findIO(channelId).toStrongRef();
    if (!curve || !channel || channel->hasCustomColor() || slot < 0 || slot >= colorCount.size()
        || colorSlot(curve) == slot)
        return;
    releaseColorSlot(curve);
    // The count is raised by hand because takeColorSlot would pick the least used slot rather than
    // this one. The pen keeps the curve's current width.
    ++colorCount[slot];
    setColorSlot(curve, slot);
    const QColor color = colors.at(slot);
    channel->setColor(color, false);
    setCurvePen(curve, QPen(color, curve->pen().widthF()));
    plotCursors->setMarkColor(channelId, color);
}

int MyCustomPlot::colorSlotOf(int channelId) const
{
    const QCPCurve* curve = findCurve(channelId);
    return curve ? colorSlot(curve) : -1;
}

// Entries compare as strong pointers, so expired entries never match.
bool MyCustomPlot::hasIO(QWeakPointer<MyChannel> weak)
{
    const QSharedPointer<MyChannel> channel = weak.toStrongRef();
    if (!channel)
        return false;
    return std::any_of(channels.cbegin(), channels.cend(),
        [&](const QWeakPointer<MyChannel>& entry) { return entry.toStrongRef() == channel; });
}

// Looks at the listed channels first, then the time channel, which need not be in the list; it
// returns an empty pointer when nothing matches.
QWeakPointer<MyChannel> MyCustomPlot::findIO(int channelId)
{
    for (const QWeakPointer<MyChannel>& entry : qAsConst(channels)) {
        const QSharedPointer<MyChannel> channel = entry.toStrongRef();
        if (channel && channel->getId() == channelId)
            return channel;
    }
    if (tChannel && tChannel->getId() == channelId)
        return tChannel;
    return {};
}

// A copy of the list, which may contain expired entries.
QVector<QWeakPointer<MyChannel>> MyCustomPlot::getIOs()
{
    return channels;
}

QVector<QSharedPointer<MyChannel>> MyCustomPlot::getMeasurements()
{
    return measurements;
}

// measurementTexts and measurements run in parallel by index. A text that is not found, or has no
// measurement at its index, gives a null pointer.
QSharedPointer<MyChannel> MyCustomPlot::getMeasurementChannel(QCPItemText* text)
{
    const int index = measurementTexts.indexOf(text);
    if (index < 0 || index >= measurements.size())
        return {};
    return measurements.at(index);
}

// The first slot with the lowest count wins: counts {1, 0, 0} give slot 1, which then counts 1.
// colorCount must not be empty.
int MyCustomPlot::takeColorSlot()
{
    const int least = *std::min_element(colorCount.cbegin(), colorCount.cend());
    const int slot = static_cast<int>(colorCount.indexOf(least));
    ++colorCount[slot];
    return slot;
}

// The slot is counted as used but recorded on no curve; removeColor gives it back by colour.
QColor MyCustomPlot::getNextColor()
{
    return colors.at(takeColorSlot());
}

// Matches the first slot whose colour is equal and never lowers a count below zero.
void MyCustomPlot::removeColor(QColor color)
{
    const int slot = colors.indexOf(color);
    if (slot >= 0 && colorCount.at(slot) > 0)
        --colorCount[slot];
}

int MyCustomPlot::colorSlot(const QCPAbstractPlottable* curve)
{
    const QVariant slot = curve->property(colorSlotProperty);
    return slot.isValid() ? slot.toInt() : -1;
}

void MyCustomPlot::setColorSlot(QCPAbstractPlottable* curve, int slot)
{
    curve->setProperty(colorSlotProperty, slot);
}

// The property is cleared after the decrement, so releasing the same curve twice lowers the count
// only once.
void MyCustomPlot::releaseColorSlot(QCPAbstractPlottable* curve)
{
    const int slot = colorSlot(curve);
    if (slot >= 0 && slot < colorCount.size() && colorCount.at(slot) > 0)
        --colorCount[slot];
    setColorSlot(curve, -1);
}

// Curves whose channel colour no longer equals their palette colour give their slot back, so the
// palette counts only colours still in use.
void MyCustomPlot::releaseRecolouredSlots()
{
    for (QCPCurve* curve : curves()) {
        const int slot = colorSlot(curve);
        if (slot < 0)
            continue;
        const QSharedPointer<MyChannel> channel = channelOf(curve);
        if (channel && channel->getColor() != colors.at(slot))
            releaseColorSlot(curve);
    }
}

// Installs a time channel and wraps its formula for the plot's mode: in histogram mode a channel
// "time" without a function becomes "HistogramRange(time)", and in Fourier mode any function not
// starting with "Fourier" gets FourierFrequency(...).
void MyCustomPlot::setT(QSharedPointer<MyChannel> t)
{
    if (!t) {
        qWarning() << "io does not exist";
        return;
    }
    tChannel = t;
    // The IO the new time channel stands for is the one it follows from now on, so that the
    // first reload after this is known as a re-read, as every later one is. A time channel that
    // stands for no IO of this source follows none until a refresh finds one.
    const QSharedPointer<MyIO> sourceTime =
        source ? sourceTimeOf(*source, *t) : QSharedPointer<MyIO>();
    followedTime = sourceTime;
    followsTime = !sourceTime.isNull();

    const QString function = t->getFunction();
    QString formula;
    if (isHistogram()) {
        if (function.isEmpty())
            formula = QLatin1String("HistogramRange(") + t->getName() + QLatin1Char(')');
        else if (!function.startsWith(QLatin1String("HistogramRange"), Qt::CaseInsensitive))
            formula = QLatin1String("HistogramRange(") + function + QLatin1Char(')');
    } else if (isFourier()) {
        if (function.isEmpty())
            formula = QLatin1String("FourierFrequency(") + t->getName() + QLatin1Char(')');
        else if (!function.startsWith(QLatin1String("Fourier"), Qt::CaseInsensitive))
            formula = QLatin1String("FourierFrequency(") + function + QLatin1Char(')');
    }
    if (!formula.isEmpty() && !evaluateFormula(*t, formula, true))
        return;
    // rebuildChannel runs channelChanged with the new time channel, which relabels the x axis and
    // refreshes every IO.
    if (!rebuildChannel(t))
        return;
    // A time channel belongs to its own source, also one taken from another source's IO: that
    // source keeps it evaluated, this one would mistake it for its own.
    if (DataSource* owner = t->getDataSource())
        owner->addChannel(t, true);
}

// Clearing the time channel leaves channelChanged doing nothing until setT installs a new one.
void MyCustomPlot::resetT()
{
    tChannel.reset();
    xAxis->setLabel(QStringLiteral("t [s]"));
}

// A change to the time channel relabels the x axis, adjusts the histogram formulas of the other
// channels in histogram mode, and refreshes every IO. A change to any other channel replaces its
// curve on the same axis with one drawn from the current samples.
void MyCustomPlot::channelChanged(QWeakPointer<MyChannel> io, bool refresh)
{
    const bool histogram = isHistogram();
    const QSharedPointer<MyChannel> t = tChannel;
    const QSharedPointer<MyChannel> channel = io.toStrongRef();
    if (!channel) {
        qWarning() << "io does not exist";
        return;
    }
    if (!t)
        return;

    if (channel == t) {
        xAxis->setLabel(t->getName() + QLatin1String(" [") + t->getUnit() + QLatin1Char(']'));
        if (histogram && !t->getFunction().isEmpty()) {
            const QString inner = innerFormula(t->getFunction());
            // A copy: the evaluations below may change the list.
            const QVector<QSharedPointer<MyChannel>> shown = toStrongRef(channels);
            for (const QSharedPointer<MyChannel>& other : shown) {
                if (other == t)
                    continue;
                // inner is the argument of the time channel's call, so "HistogramRange(speed)"
                // with a 100-sample channel gives "Histogram(speed, 99)". Channels already holding
                // that formula are not evaluated again.
                const QString formula = QLatin1String("Histogram(") + inner + QLatin1String(", ")
                    + QString::number(other->size() - 1) + QLatin1Char(')');
                if (other->getFunction() == formula)
                    continue;
                // Rebuilding another channel re-enters this method through its non-time branch.
                if (!evaluateFormula(*other, formula, true) || !rebuildChannel(other))
                    return;
            }
        }
        refreshIOs();
        return;
    }

    if (t->size() == 0)
        return;
    // In histogram mode the time channel follows the changed channel's inner formula. Rebuilding
    // it runs the time branch, which may replace or empty the time channel, hence the second
    // check.
    if (histogram && !channel->getFunction().isEmpty()) {
        const QString formula = QLatin1String("HistogramRange(")
            + innerFormula(channel->getFunction()) + QLatin1Char(')');
        if (t->getFunction() != formula) {
            if (!evaluateFormula(*t, formula, true) || !rebuildChannel(t))
                return;
            if (tChannel != t || t->size() == 0)
                return;
        }
    }

    const int channelId = channel->getId();
    const int exponent = exponentOf(channelId);
    QCPCurve* old = findCurve(channelId);
    if (!old)
        return;
    auto* axis = qobject_cast<MyAxis*>(old->valueAxis());
    if (!axis)
        return;
    // The old curve's pen and slot carry over to the new curve, but a channel recoloured since it
    // took its slot gives that slot back and keeps slot -1.
    QPen pen = old->pen();
    int slot = colorSlot(old);
    // A channel the user recoloured gives its palette colour back.
    if (slot >= 0 && channel->getColor() != colors.at(slot)) {
        releaseColorSlot(old);
        slot = -1;
    }
    deleteCursor(channel);
    removePlottable(old);
    QCPCurve* curve = createCurve(*channel, axis);
    setColorSlot(curve, slot);

    Bounds drawn;
    // The samples are scaled by the exponent of the axis that labels the channel, and drawn
    // reports the bounds of what was shown; without found bounds the range is built around 0.
    showCurvePoints(curve, t->samples(), channel->samples(), t->isMonotone(), histogram,
        t->getMin(), t->getMax(), qPow(10.0, -exponent), &drawn);
    if (!drawn.found)
        drawn.lo = drawn.hi = 0;
    const QCPRange range = marginRange(drawn.lo, drawn.hi);
    if (axis->getAutoScale())
        axis->setRange(range);

    pen.setWidthF(lineWidth);
    setCurvePen(curve, pen);

    // A channel rebuilt before it was added joins the list here, so it is listed once. Its label
    // is already on the axis and is not added again.
    if (!hasIO(channel))
        channels.append(channel);
    addCursor(channel, curve, axis);
    if (refresh)
        replot(rpQueuedRefresh);
}

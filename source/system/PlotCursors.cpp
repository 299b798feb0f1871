/*
 * Keeps the state and the plot items of two measuring cursors and lays them out for the current
 * ranges. Each CursorPoint holds a sample index, a key (time) and a pixel pos. placeAt, snap,
 * moveBy, moveTo and keepTimes change these, and layout turns them into item positions in a fixed
 * order of phases, because later phases measure pixel positions and texts that earlier ones set.
 * Per-channel marks are appended to and removed from both cursors together, so the two mark lists
 * stay parallel, and writeMarks pairs them by position. Any move by samples clears the
 * follow-by-position flag, after which follow does nothing until it is set again.
 */
#include "PlotCursors.h"

#include "MyAxis.h"
#include "MyAxisRect.h"
#include "MyCurve.h"
#include "MyCustomPlot.h"
#include "NumberFormat.h"

#include <QDebug>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Six decimals, grouped: 1.5 gives "1.500 000" where the locale's decimal point is '.'.
QString cursorNumber(double value)
{
    return NumberFormat(value, 'f', 6, true);
}

// Callers use it on positions that are absolute and anchored to a parent, so the coordinates are a
// pixel offset from that anchor.
void setOffset(QCPItemPosition* position, double x, double y)
{
    position->setCoords(x, y);
}

// Places position at an offset in pixels from anchor.
void anchorAt(QCPItemPosition* position, QCPItemAnchor* anchor, const QPointF& offset)
{
    position->setParentAnchor(anchor);
    position->setType(QCPItemPosition::ptAbsolute);
    position->setCoords(offset);
}

// With keys in order: the sample whose key is nearest to d, the earlier one of two as near.
int nearestKey(const MyCurve::Points& points, double d)
{
    const int count = points.size();
    // Empty and single-sample curves both give 0, so callers get an index even where the curve has
    // no sample.
    if (count < 2)
        return 0;
    // Bisection to the last probed sample whose key is not above d (the first sample when none
    // is): with keys in order, the last sample at or before d. The probes start at the upper
    // middle and halve the remaining span.
    int low = 0;
    int high = count;
    int middle = (count + 1) / 2;
    // Keys 0, 1, 2, 3 and d = 1.4: probe 2 is above d (high = 2), probe 1 is not (low = 1), then
    // middle (1 + 2) / 2 = 1 equals low and the loop ends on sample 1.
    do {
        if (points.key(middle) > d)
            high = middle;
        else
            low = middle;
        middle = (low + high) / 2;
    } while (middle != low && middle != high);
    // For d = 1.4 sample 2 (0.6 away) does not beat sample 1 (0.4 away), so 1 is returned.
    if (middle + 1 < count && qAbs(d - points.key(middle + 1)) < qAbs(d - points.key(middle)))
        return middle + 1;
    return middle;
}

} // namespace

// Builds the same four items for both cursors and leaves them hidden; setShown leaves the tracer
// out, so it serves only as the anchor that carries the arrow and label along the time axis.
PlotCursors::PlotCursors(MyCustomPlot* plot)
    : mPlot(plot)
{
    const QColor yellow(Qt::yellow);
    for (int n = 0; n < 2; ++n) {
        CursorPoint& cursor = mPoints[n];
        cursor.num = n;
        cursor.index = -1;
        cursor.line = new QCPItemLine(plot);
        cursor.arrow = new QCPItemLine(plot);
        cursor.label = new QCPItemText(plot);
        cursor.tracer = new QCPItemTracer(plot);

        cursor.tracer->setClipToAxisRect(false);
        // x in time coordinates; y as a ratio of the axis rectangle, where 1.0 is its bottom edge
        // along the time axis.
        cursor.tracer->position->setTypeX(QCPItemPosition::ptPlotCoords);
        cursor.tracer->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        cursor.tracer->position->setCoords(0, 1.0);
        cursor.tracer->setSelectable(false);

        // Just below the axis rectangle, in the band of the time axis's tick labels.
        const int textHeight =
            QFontMetrics(cursor.label->font()).boundingRect(cursor.label->text()).height();
        cursor.arrow->setLayer(QStringLiteral("cursors"));
        cursor.arrow->setClipToAxisRect(false);
        cursor.arrow->setPen(QPen(yellow));
        cursor.arrow->setHead(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10));
        // The arrow's end (its head) lies below the tracer by the tick-label padding plus half a
        // text height; its start sits 15 px to the right, so the arrow points left at the line.
        anchorAt(cursor.arrow->end, cursor.tracer->position,
            QPointF(0, plot->xAxis->labelPadding() + (textHeight + 1) / 2));
        anchorAt(cursor.arrow->start, cursor.arrow->end, QPointF(15, 0));
        cursor.arrow->setSelectable(false);

        cursor.label->setLayer(QStringLiteral("cursors"));
        cursor.label->setClipToAxisRect(false);
        cursor.label->setBrush(QBrush(Qt::black));
        cursor.label->setPen(QPen(yellow));
        cursor.label->setColor(yellow);
        cursor.label->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Left-aligned and vertically centred on the arrow's start, so the label reads rightwards
        // from the arrow's tail.
        anchorAt(cursor.label->position, cursor.arrow->start, QPointF(0, 0));
        cursor.label->setSelectable(false);

        cursor.line->setLayer(QStringLiteral("cursors"));
        cursor.line->setClipToAxisRect(false);
        for (QCPItemPosition* end : { cursor.line->start, cursor.line->end }) {
            // Viewport ratios 0 to 1 run the line over the widget's whole height, not just the
            // axis rectangle; placeOnKeys sets its x to the key.
            end->setTypeX(QCPItemPosition::ptPlotCoords);
            end->setTypeY(QCPItemPosition::ptViewportRatio);
        }
        cursor.line->start->setCoords(0, 0);
        cursor.line->end->setCoords(0, 1.0);
        // Selected, the line is drawn in full yellow; otherwise at half opacity.
        cursor.line->setSelectable(true);
        cursor.line->setSelectedPen(QPen(yellow));
        QColor dimmed = yellow;
        dimmed.setAlpha(127);
        cursor.line->setPen(QPen(dimmed));

        for (QCPAbstractItem* item : std::initializer_list<QCPAbstractItem*> {
                 cursor.line, cursor.arrow, cursor.label, cursor.tracer })
            item->setVisible(false);
    }
}

// Marks are owned here and deleted; their items, like the cursors' own, are removed from the plot.
// A QPointer reads null once the plot has deleted its item, so such items are skipped.
PlotCursors::~PlotCursors()
{
    for (CursorPoint& cursor : mPoints) {
        for (Cursor* mark : qAsConst(cursor.marks)) {
            if (mark->arrow)
                mPlot->removeItem(mark->arrow);
            if (mark->text)
                mPlot->removeItem(mark->text);
            delete mark;
        }
        cursor.marks.clear();
        for (QCPAbstractItem* item : std::initializer_list<QCPAbstractItem*> {
                 cursor.line, cursor.arrow, cursor.label, cursor.tracer }) {
            if (item)
                mPlot->removeItem(item);
        }
    }
}

QString PlotCursors::text(double value, bool compare, double reference)
{
    // Value 2 compared with reference 0.5 gives " 2.000 000 , Δ 1.500 000" where the decimal point
    // is '.'.
    QString text = QLatin1Char(' ') + cursorNumber(value);
    if (compare)
        text += QLatin1String(" , ") + QChar(0x0394) + QLatin1Char(' ')
            + cursorNumber(value - reference);
    return text;
}

double PlotCursors::curveKey(const QCPCurve* curve, int i)
{
    // Each call takes the curve's points anew; both helpers return 0 for a negative index, an
    // index past the end or an empty curve.
    const MyCurve::Points points = MyCurve::pointsOf(curve);
    if (i < 0 || i >= points.size())
        return 0;
    return points.key(i);
}

double PlotCursors::curveValue(const QCPCurve* curve, int i)
{
    const MyCurve::Points points = MyCurve::pointsOf(curve);
    if (i < 0 || i >= points.size())
        return 0;
    return points.value(i);
}

// Appends one mark per cursor for the channel, at the end of both lists, which keeps them parallel
// for the comparisons in writeMarks. A new mark is visible exactly when its cursor's line is.
void PlotCursors::addMarks(const MyChannel& channel, QCPCurve* curve, MyAxis* axis)
{
    const QColor color = axis ? axis->getLabelColor(channel.getId()) : channel.getColor();
    const QColor light = MyCustomPlot::lightened(color, 1.0);

    for (CursorPoint& cursor : mPoints) {
        const bool shown = cursor.line && cursor.line->visible();
        auto* mark = new Cursor;
        mark->channelId = channel.getId();
        mark->axis = axis;
        mark->color = color;
        // The mark starts at the curve's value at the cursor's sample, or at the last sample when
        // the cursor stands past the curve's end; with no curve, no samples or an unplaced cursor
        // the value stays 0.
        int i = cursor.index;
        const int count = curve ? curve->dataCount() : 0;
        if (i >= count)
            i = count - 1;
        if (i >= 0)
            mark->value = curveValue(curve, i);

        auto* arrow = new QCPItemLine(mPlot);
        arrow->setVisible(shown);
        arrow->setLayer(QStringLiteral("cursors"));
        arrow->setClipToAxisRect(false);
        arrow->setHead(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10));
        // The head is in plot coordinates on the time axis and the channel's value axis, so it
        // sits at the curve's value; the start hangs 15 px to its right and the box hangs from the
        // start.
        arrow->end->setAxes(mPlot->xAxis, axis);
        arrow->end->setType(QCPItemPosition::ptPlotCoords);
        arrow->end->setCoords(0, 0);
        arrow->start->setParentAnchor(arrow->end);
        arrow->start->setType(QCPItemPosition::ptAbsolute);
        setOffset(arrow->start, 15, 0);
        arrow->setPen(QPen(light));
        arrow->setSelectable(false);
        mark->arrow = arrow;

        auto* text = new QCPItemText(mPlot);
        text->setVisible(shown);
        text->setLayer(QStringLiteral("cursors"));
        text->setClipToAxisRect(false);
        // The first cursor's boxes take the plot background, the second's black at alpha 192.
        text->setBrush(cursor.num == 0 ? QBrush(QColor(mPlot->backgroundColor.get()))
                                       : QBrush(QColor(0, 0, 0, 192)));
        text->setPen(QPen(light));
        text->setColor(color);
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        text->position->setParentAnchor(arrow->start);
        text->position->setType(QCPItemPosition::ptAbsolute);
        setOffset(text->position, 0, 0);
        text->setSelectable(false);
        mark->text = text;

        cursor.marks.append(mark);
    }
}

// Per cursor only the first mark with this id is removed; taking it out of both lists keeps them
// parallel.
void PlotCursors::removeMarks(int channelId)
{
    for (CursorPoint& cursor : mPoints) {
        for (int j = 0; j < cursor.marks.size(); ++j) {
            Cursor* mark = cursor.marks.at(j);
            if (mark->channelId != channelId)
                continue;
            if (mark->arrow)
                mPlot->removeItem(mark->arrow);
            if (mark->text)
                mPlot->removeItem(mark->text);
            cursor.marks.remove(j);
            delete mark;
            break;
        }
    }
}

// Only the first mark with the id in each cursor changes.
void PlotCursors::setMarkColor(int channelId, const QColor& color)
{
    for (CursorPoint& cursor : mPoints) {
        if (Cursor* mark = cursor.markOf(channelId))
            mark->color = color;
    }
}

void PlotCursors::setBoxBrush(const QBrush& brush)
{
    for (CursorPoint& cursor : mPoints) {
        if (cursor.label)
            cursor.label->setBrush(brush);
        for (Cursor* mark : qAsConst(cursor.marks)) {
            if (mark->text)
                mark->text->setBrush(brush);
        }
    }
}

void PlotCursors::setShown(CursorPoint& cursor, bool shown)
{
    cursor.line->setVisible(shown);
    cursor.arrow->setVisible(shown);
    cursor.label->setVisible(shown);
    for (Cursor* mark : qAsConst(cursor.marks)) {
        if (mark->arrow)
            mark->arrow->setVisible(shown);
        if (mark->text)
            mark->text->setVisible(shown);
    }
}

// Shows and selects cursor n exclusively; the mark values are refreshed at the chosen sample.
void PlotCursors::placeAt(int n, const QPoint& pos)
{
    n = qBound(0, n, 1);
    CursorPoint& cursor = mPoints[n];
    setShown(cursor, true);
    cursor.line->setSelected(true);
    mPoints[1 - n].line->setSelected(false);

    // The latest of the curves' nearest samples wins; a curve that finds none (-1) cannot take the
    // index below 0.
    const QList<QCPCurve*> all = mPlot->curves();
    int index = 0;
    for (QCPCurve* curve : all)
        index = qMax(index, nearestSample(curve, pos));
    cursor.index = index;
    // The key comes from each curve in turn, so the last curve decides it, and a curve with fewer
    // samples gives 0. A mark is found by the curve's name read as a channel id.
    for (QCPCurve* curve : all) {
        cursor.pos = pos;
        cursor.key = curveKey(curve, index);
        if (Cursor* mark = cursor.markOf(curve->name().toInt()))
            mark->value = curveValue(curve, index);
    }
}

void PlotCursors::remove(int n)
{
    n = qBound(0, n, 1);
    CursorPoint& cursor = mPoints[n];
    CursorPoint& other = mPoints[1 - n];
    cursor.index = -1;
    cursor.line->setSelected(false);
    // Selection passes to the other cursor only when it stands on a sample.
    if (other.index != -1)
        other.line->setSelected(true);
    setShown(cursor, false);
}

// Does nothing while mByPosition is false, which each move by samples sets through placeOnSample.
// With recompute each curve of a valid channel finds its own sample nearest the stored pos, and
// the last such curve leaves its index and key on the cursor; without it the marks only take the
// values at the current index.
void PlotCursors::follow(bool recompute)
{
    for (CursorPoint& cursor : mPoints) {
        if (!mByPosition || cursor.index == -1)
            continue;
        for (QCPCurve* curve : mPlot->curves()) {
            const QSharedPointer<MyChannel> channel = mPlot->channelOf(curve);
            if (!channel || !channel->isValid())
                continue;
            int index = cursor.index;
            if (recompute) {
                index = nearestSample(curve, cursor.pos);
                cursor.key = curveKey(curve, index);
            }
            cursor.index = index;
            if (Cursor* mark = cursor.markOf(channel->getId()))
                mark->value = curveValue(curve, index);
        }
    }
}

// With ordered keys the cursor goes to the latest sample nearest its old key over all curves,
// bounded by lastIndex. moveToSample goes through placeOnSample, so afterwards the cursors no
// longer follow by position.
void PlotCursors::keepTimes()
{
    for (CursorPoint& cursor : mPoints) {
        if (cursor.index == -1)
            continue;
        // Keys in any order name no place in time: such a cursor keeps its sample.
        int index = cursor.index;
        if (keysInOrder()) {
            index = 0;
            for (QCPCurve* curve : mPlot->curves())
                index = qMax(index, nearestKey(MyCurve::pointsOf(curve), cursor.key));
        }
        moveToSample(cursor, qMin(index, lastIndex()));
    }
}

// Keys are placed first, then texts are set, then the right-side placement that needsLeftSide
// measures, then flipping and stacking; each step reads pixel positions or text sizes the one
// before fixed. The current layer is restored at the end.
void PlotCursors::layout()
{
    QCPLayer* const previousLayer = mPlot->currentLayer();
    mPlot->setCurrentLayer(QStringLiteral("cursors"));

    const Frame shared = frame();
    placeOnKeys(shared);
    for (int c = 0; c < 2; ++c) {
        CursorPoint& cursor = mPoints[c];
        const CursorPoint& other = mPoints[1 - c];
        if (!cursor.line->visible())
            continue;
        // A key outside the visible range still gets its label, drawn at the range's edge by
        // placeOnKeys, but styleLine makes its line and arrow transparent.
        const bool inView = shared.visible.contains(cursor.key);
        // Only the second cursor shows differences, and only against a visible, placed first
        // cursor; they read its value minus the first cursor's.
        const bool compare = c == 1 && other.line->visible() && other.index != -1;

        styleLine(cursor, inView);
        cursor.label->setText(text(cursor.key, compare, other.key));
        QList<Cursor*> shown = writeMarks(cursor, other, compare, shared);
        setArrowSide(cursor, inView);
        if (needsLeftSide(cursor, other, shown))
            putLeft(cursor, shown, inView);
        stackBoxes(cursor, shown, shared);
    }

    mPlot->setCurrentLayer(previousLayer);
}

// The first value axis with a selected label names the channel whose marks stay opaque in
// stackBoxes.
PlotCursors::Frame PlotCursors::frame() const
{
    Frame frame;
    frame.visible = mPlot->xAxis->range();
    frame.axes = mPlot->valueAxes();
    for (const MyAxis* axis : qAsConst(frame.axes)) {
        if (axis->selectedLabel() != -1) {
            frame.selectedChannel = axis->selectedLabel();
            break;
        }
    }
    return frame;
}

// Keys are clamped into the visible range: with range 0..10 a key of 12 is drawn at 10. Hidden
// cursors are placed as well.
void PlotCursors::placeOnKeys(const Frame& frame)
{
    for (CursorPoint& cursor : mPoints) {
        const double k = frame.clamped(cursor.key);
        cursor.tracer->position->setCoords(k, 1.0);
        cursor.line->start->setCoords(k, 0);
        cursor.line->end->setCoords(k, 1.0);
        for (Cursor* mark : qAsConst(cursor.marks)) {
            if (mark->arrow)
                mark->arrow->end->setCoords(k, mark->value);
        }
    }
}

// Label and arrow take the plot's cursor colour at the default width; the line takes lineWidth,
// full colour when selected and half opacity otherwise.
void PlotCursors::styleLine(CursorPoint& cursor, bool inView)
{
    QPen pen { QColor(mPlot->cursorColor.get()) };
    cursor.label->setPen(pen);
    cursor.label->setColor(pen.color());
    cursor.arrow->setPen(pen);
    pen.setWidthF(mPlot->lineWidth);
    cursor.line->setSelectedPen(pen);
    QColor dimmed = pen.color();
    dimmed.setAlpha(127);
    pen.setColor(dimmed);
    cursor.line->setPen(pen);
    if (!inView) {
        cursor.line->setPen(QPen(Qt::transparent));
        cursor.line->setSelectedPen(QPen(Qt::transparent));
        cursor.arrow->setPen(QPen(Qt::transparent));
    }
}

// A mark is shown only when its channel still exists and is valid, the cursor stands on an index
// the channel has, and the mark's axis is still one of the plot's value axes.
QList<Cursor*> PlotCursors::writeMarks(
    CursorPoint& cursor, const CursorPoint& other, bool compare, const Frame& frame)
{
    QList<Cursor*> shownMarks;
    for (int j = 0; j < cursor.marks.size(); ++j) {
        Cursor* mark = cursor.marks.at(j);
        if (!mark->arrow || !mark->text)
            continue;
        const QSharedPointer<MyChannel> channel = mPlot->findIO(mark->channelId).toStrongRef();
        MyAxis* axis = frame.axisOf(mark);
        const bool show = channel && channel->isValid() && cursor.index != -1
            && cursor.index < channel->size() && axis;
        mark->arrow->setVisible(show);
        mark->text->setVisible(show);
        if (!show)
            continue;
        shownMarks.append(mark);
        const int exponent = axis->getExponent();
        // An axis exponent of 3 appends " [10^3]" to the box text.
        const QString power = exponent != 0
            ? QLatin1String(" [10^") + QString::number(exponent) + QLatin1Char(']')
            : QString();
        // Offset and alignment go back to the right side on each layout, so needsLeftSide always
        // measures that placement.
        setOffset(mark->arrow->start, 15, 0);
        mark->text->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Pairs by position j with the other cursor's marks, which holds because both lists change
        // together; a missing partner compares with 0.
        const double reference = j < other.marks.size() ? other.marks.at(j)->value : 0.0;
        mark->text->setText(text(mark->value, compare, reference) + power);
    }
    return shownMarks;
}

// Out of view the arrows shrink to zero length, so label and boxes start right at the clamped
// edge.
void PlotCursors::setArrowSide(CursorPoint& cursor, bool inView)
{
    if (inView) {
        setOffset(cursor.arrow->start, 15, 0);
    } else {
        setOffset(cursor.arrow->start, 0, 0);
        for (Cursor* mark : qAsConst(cursor.marks)) {
            if (mark->arrow)
                setOffset(mark->arrow->start, 0, 0);
        }
    }
    cursor.label->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// When the other cursor is visible and to the right, a box or the label past its line, a box past
// the left edge of any of its visible boxes, or the label past its label forces the left side;
// anything past the widget's right edge does too.
bool PlotCursors::needsLeftSide(
    const CursorPoint& cursor, const CursorPoint& other, const QList<Cursor*>& shown) const
{
    const int widgetRight = mPlot->rect().right();
    bool flip = false;
    if (other.key > cursor.key && other.line->visible()) {
        const double otherLine = other.line->start->pixelPosition().x();
        QList<const QCPItemText*> otherBoxes;
        for (const Cursor* mark : qAsConst(other.marks)) {
            if (mark->text && mark->text->visible())
                otherBoxes.append(mark->text);
        }
        for (const Cursor* mark : qAsConst(shown)) {
            if (flip)
                break;
            const double right = mark->text->right->pixelPosition().x();
            if (right > otherLine) {
                flip = true;
            } else {
                for (const QCPItemText* box : qAsConst(otherBoxes)) {
                    if (right > box->left->pixelPosition().x())
                        flip = true;
                }
            }
        }
        const double labelRight = cursor.label->right->pixelPosition().x();
        if (labelRight > otherLine || labelRight > other.label->left->pixelPosition().x())
            flip = true;
    }
    for (const Cursor* mark : qAsConst(shown)) {
        if (mark->text->right->pixelPosition().x() > widgetRight)
            flip = true;
    }
    if (cursor.label->right->pixelPosition().x() > widgetRight)
        flip = true;
    return flip;
}

// Mirrors the right side: arrows 15 px to the left (in view only) and right-aligned texts ending
// at the arrow's start. If the label or any box then starts left of the widget, everything goes
// back to the right side.
void PlotCursors::putLeft(CursorPoint& cursor, const QList<Cursor*>& shown, bool inView)
{
    const int widgetLeft = mPlot->rect().left();
    if (inView)
        setOffset(cursor.arrow->start, -15, 0);
    cursor.label->setPositionAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (Cursor* mark : qAsConst(shown)) {
        mark->text->setPositionAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (inView)
            setOffset(mark->arrow->start, -15, 0);
    }
    bool outside = cursor.label->left->pixelPosition().x() < widgetLeft;
    for (const Cursor* mark : qAsConst(shown)) {
        if (mark->text->left->pixelPosition().x() < widgetLeft)
            outside = true;
    }
    if (outside) {
        if (inView)
            setOffset(cursor.arrow->start, 15, 0);
        cursor.label->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        for (Cursor* mark : qAsConst(shown)) {
            mark->text->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            if (inView)
                setOffset(mark->arrow->start, 15, 0);
        }
    }
}

void PlotCursors::stackBoxes(const CursorPoint& cursor, QList<Cursor*>& shown, const Frame& frame)
{
    // Top first by the pixel y of each value; stable_sort keeps the mark order for equal pixels.
    // axisOf is not null here, since writeMarks returns only marks with an axis.
    std::stable_sort(shown.begin(), shown.end(), [&](Cursor* a, Cursor* b) {
        return frame.axisOf(a)->coordToPixel(a->value) < frame.axisOf(b)->coordToPixel(b->value);
    });
    const double k = frame.clamped(cursor.key);
    const int bottom = mPlot->getAxisRect()->bottom();
    double height = 0;
    double last = std::numeric_limits<double>::lowest();
    for (int b = 0; b < shown.size(); ++b) {
        Cursor* mark = shown.at(b);
        QColor color = mark->color;
        // The channel's current colour wins over the stored one; while some channel's label is
        // selected, every other channel's arrow and box drop to half opacity.
        if (const QSharedPointer<MyChannel> channel = mPlot->findIO(mark->channelId).toStrongRef())
            color = channel->getColor();
        if (frame.selectedChannel != -1 && mark->channelId != frame.selectedChannel)
            color.setAlpha(127);
        mark->arrow->setPen(QPen(color));
        mark->arrow->end->setCoords(k, mark->value);
        QCPItemText* box = mark->text;
        box->setPen(QPen(MyCustomPlot::lightened(color, color.alphaF())));
        box->setColor(color);
        box->position->setParentAnchor(mark->arrow->start);

        // A text height of 14 gives height 15 and half 8; a box anchored at y 105 under one at 100
        // is pushed down to 115, a full height below it.
        height = QFontMetrics(box->font()).boundingRect(box->text()).height() + 1;
        const double half = std::ceil(height / 2);
        setOffset(box->position, 0, 0);
        if (b > 0) {
            const double y = box->position->pixelPosition().y();
            if (y < last + height)
                setOffset(box->position, 0, last + height - y);
        }
        last = box->position->pixelPosition().y();
        // Keeps the box's top from rising above the widget's top edge.
        if (last - half < 0)
            setOffset(box->position, 0, half - last);
        // Room is kept for this box and all after it above the axis rectangle's bottom, so boxes
        // near the bottom are pulled up.
        const int remaining = shown.size() - b;
        if (last + half + remaining * height > bottom)
            setOffset(box->position, 0, bottom - last - remaining * height - half);
        last = box->position->pixelPosition().y();
    }
}

// At least 0 even with no curves or only empty ones, so it serves as an upper bound for qBound
// with 0.
int PlotCursors::lastIndex() const
{
    int highest = 0;
    for (const QCPCurve* curve : mPlot->curves())
        highest = qMax(highest, curve->dataCount() - 1);
    return highest;
}

int PlotCursors::nearestIndex(const QPoint& pos) const
{
    int index = 0;
    for (QCPCurve* curve : mPlot->curves())
        index = qMax(index, nearestSample(curve, pos));
    return index;
}

bool PlotCursors::keysInOrder() const
{
    // Without a time channel a curve keeps the keys it was built with, which were in order.
    const QSharedPointer<MyChannel> t = mPlot->getT();
    return !t || t->isMonotone();
}

int PlotCursors::nearestSample(QCPCurve* curve, const QPoint& pos) const
{
    // pos in the curve's own coordinates: d on its key axis, f on its value axis.
    const double d = curve->keyAxis()->pixelToCoord(pos.x());
    const double f = curve->valueAxis()->pixelToCoord(pos.y());
    const MyCurve::Points points = MyCurve::pointsOf(curve);
    const int count = points.size();

    if (keysInOrder())
        return nearestKey(points, d);

    // Keys in any order: among the samples where the horizontal distance has a strict local
    // minimum, the one that is close in both directions.
    double bestX = std::numeric_limits<double>::max();
    double bestY = std::numeric_limits<double>::max();
    int result = -1;
    // Fewer than three samples leave no interior sample, so -1; the first and last samples are
    // never candidates.
    if (count < 3)
        return result;
    // The horizontal distances of the samples before, at and after i, moved along by one.
    double before = qAbs(points.key(0) - d);
    double x = qAbs(points.key(1) - d);
    for (int i = 1; i <= count - 2; ++i) {
        const double after = qAbs(points.key(i + 1) - d);
        if (x < before && x < after) {
            const double y = qAbs(points.value(i) - f);
            // A candidate wins when it is no farther in key and nearer in value, or at most 1.5
            // times farther in key but under half as far in value: best (2, 10) loses to (2.5, 4).
            // Units are the axes' coordinates, not pixels.
            if ((x <= bestX && y < bestY) || (x <= 1.5 * bestX && y < bestY / 2)) {
                result = i;
                bestX = x;
                bestY = y;
            }
        }
        before = x;
        x = after;
    }
    return result;
}

// Only the cursor's index and key change; pos and mByPosition stay, and the plot updates its
// cursors at the end.
void PlotCursors::snap(int n, int chid, SnapKind kind)
{
    QCPCurve* curve = mPlot->findCurve(chid);
    if (!curve || n < 0 || n > 1)
        return;
    CursorPoint& cursor = mPoints[n];
    const int start = cursor.index;
    // The cursor has to stand on a sample of this curve.
    if (start < 0 || start >= curve->dataCount())
        return;
    const QCPRange visible = mPlot->xAxis->range();
    const int begin = curve->findBegin(visible.lower, true);
    const int end = curve->findEnd(visible.upper, true);
    // curveValue without taking the points for every sample.
    const MyCurve::Points points = MyCurve::pointsOf(curve);
    const int count = points.size();
    const auto value = [&](int j) { return j < 0 || j >= count ? 0.0 : points.value(j); };
    const bool high = kind == SnapKind::High || kind == SnapKind::NearHigh;
    const auto better = [&](double candidate, double best) {
        return high ? candidate > best : candidate < best;
    };

    int best = start;
    // Scans forward over start..end-1, then back over start..begin+1, replacing the best only on a
    // strictly better value, so ties keep the earlier find.
    if (kind == SnapKind::High || kind == SnapKind::Low) {
        double v = value(start);
        for (int j = start; j < end; ++j) {
            if (better(value(j), v)) {
                best = j;
                v = value(j);
            }
        }
        for (int j = start; j > begin; --j) {
            if (better(value(j), v)) {
                best = j;
                v = value(j);
            }
        }
    } else {
        // The nearest local extreme on either side: a search ends after more than 1 % of the
        // window's samples without improvement.
        const int limit = (end - begin) / 100;
        const auto search = [&](int step, int& found) {
            double v = value(start);
            int worse = 0;
            found = start;
            for (int j = start; step > 0 ? j < end : j > begin; j += step) {
                if (better(v, value(j))) {
                    if (++worse > limit)
                        break;
                }
                if (better(value(j), v)) {
                    worse = 0;
                    found = j;
                    v = value(j);
                }
            }
            return v;
        };
        int forward = start;
        int backward = start;
        const double forwardValue = search(1, forward);
        const double backwardValue = search(-1, backward);
        // The side with the better extreme wins; on equal values the backward one.
        best = better(forwardValue, backwardValue) ? forward : backward;
    }
    cursor.index = best;
    cursor.key = curveKey(curve, best);
    mPlot->updateCursors(false);
}

// pos moves to the sample's pixel position, so a later recompute by position finds the same
// sample; following by position is switched off.
void PlotCursors::placeOnSample(CursorPoint& cursor, QCPCurve* curve, int index)
{
    cursor.index = index;
    cursor.key = curveKey(curve, index);
    const double value = curveValue(curve, index);
    cursor.pos = QPoint(qRound(curve->keyAxis()->coordToPixel(cursor.key)),
        qRound(curve->valueAxis()->coordToPixel(value)));
    mByPosition = false;
}

// Only the side the key lies beyond moves, and the plot is replotted only when the range changed.
void PlotCursors::widenTimeRangeTo(double key)
{
    QCPAxis* timeAxis = mPlot->xAxis;
    const QCPRange range = timeAxis->range();
    if (key > range.upper) {
        timeAxis->setRange(range.lower, key);
        mPlot->replot(QCustomPlot::rpRefreshHint);
    } else if (key < range.lower) {
        timeAxis->setRange(key, range.upper);
        mPlot->replot(QCustomPlot::rpRefreshHint);
    }
}

// Each curve of a valid channel that has the sample sets key and pos in turn, so the last one
// decides; with none of them the cursor only takes the new index.
void PlotCursors::moveToSample(CursorPoint& cursor, int index)
{
    cursor.index = index;
    for (QCPCurve* curve : mPlot->curves()) {
        const QSharedPointer<MyChannel> channel = mPlot->channelOf(curve);
        if (!channel || !channel->isValid() || curve->dataCount() <= index)
            continue;
        placeOnSample(cursor, curve, index);
        if (Cursor* mark = cursor.markOf(channel->getId()))
            mark->value = curveValue(curve, index);
    }
}

int PlotCursors::moveBy(int steps, bool both)
{
    // Cursor 1 moves when its line is selected, otherwise cursor 0.
    const int sel = mPoints[1].line && mPoints[1].line->selected() ? 1 : 0;
    const int highest = lastIndex();

    if (!both && mPoints[sel].index != -1) {
        CursorPoint& cursor = mPoints[sel];
        moveToSample(cursor, qBound(0, cursor.index + steps, highest));
        widenTimeRangeTo(cursor.key);
        mPlot->drawCursors();
    } else if (both && mPoints[0].index != -1 && mPoints[1].index != -1) {
        int r = mPoints[0].index + steps;
        int t = mPoints[1].index + steps;
        // Indices 90 and 95 moved by 10 with highest 100: t = 105 is past the end, so t = 100 and
        // r = 95. Moved by -5 from 3 and 8: r = -2, so r = 0 and t = 5.
        const int dist = qMin(t - r, highest);
        // The pair stays inside the samples and keeps its distance.
        if (r > highest) {
            r = highest;
            t = highest + dist;
        }
        if (t > highest) {
            t = highest;
            r = highest - dist;
        }
        if (r < 0) {
            r = 0;
            t = dist;
        }
        if (t < 0) {
            t = 0;
            r = -dist;
        }
        mPoints[0].index = r;
        mPoints[1].index = t;
        for (QCPCurve* curve : mPlot->curves()) {
            const QSharedPointer<MyChannel> channel = mPlot->channelOf(curve);
            // Only curves that have both samples move the cursors; their keys and positions come
            // from the last such curve.
            if (!channel || !channel->isValid() || curve->dataCount() <= r
                || curve->dataCount() <= t)
                continue;
            placeOnSample(mPoints[0], curve, r);
            placeOnSample(mPoints[1], curve, t);
            if (Cursor* mark = mPoints[0].markOf(channel->getId())) {
                mark->value = curveValue(curve, r);
                if (Cursor* second = mPoints[1].markOf(channel->getId()))
                    second->value = curveValue(curve, t);
            }
        }
        // The later key is checked first, and widenTimeRangeTo moves one side of the range per
        // call.
        const double hi = qMax(mPoints[0].key, mPoints[1].key);
        const double lo = qMin(mPoints[0].key, mPoints[1].key);
        const QCPRange range = mPlot->xAxis->range();
        if (hi > range.upper)
            widenTimeRangeTo(hi);
        else if (lo < range.lower)
            widenTimeRangeTo(lo);
        mPlot->drawCursors();
    }
    return sel;
}

void PlotCursors::moveTo(int n, int index)
{
    if (n < 0 || n > 1 || mPoints[n].index == -1)
        return;
    CursorPoint& cursor = mPoints[n];
    moveToSample(cursor, qMin(index, lastIndex()));
    widenTimeRangeTo(cursor.key);
    mPlot->drawCursors();
}

void PlotCursors::select(int n)
{
    if (n < 0 || n > 1)
        return;
    // A hidden cursor is handed to the plot's setPlotCursor before it is selected.
    if (!mPoints[n].line->visible())
        mPlot->setPlotCursor(n);
    mPoints[n].line->setSelected(true);
    mPoints[1 - n].line->setSelected(false);
    mPlot->drawCursors();
}

int PlotCursors::selected() const
{
    // Cursor 0 is checked first when both lines read selected.
    if (mPoints[0].line->selected())
        return 0;
    if (mPoints[1].line->selected())
        return 1;
    return -1;
}

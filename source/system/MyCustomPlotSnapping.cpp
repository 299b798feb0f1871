// Which sample a cursor stands on: the sample nearest to a pixel, snapping to highs and lows,
// moves by samples and the selection of a cursor.

#include "MyCustomPlot.h"

#include "MyAxis.h"
#include "MyCurve.h"

#include <QtMath>

#include <cmath>
#include <limits>

int MyCustomPlot::highestCurveIndex() const
{
    int highest = 0;
    for (const QCPCurve* curve : curves())
        highest = qMax(highest, curve->dataCount() - 1);
    return highest;
}

int MyCustomPlot::findCurveIndex(QCPCurve* curve, QPoint pos)
{
    const double d = curve->keyAxis()->pixelToCoord(pos.x());
    const double f = curve->valueAxis()->pixelToCoord(pos.y());
    const MyCurve::Points points = MyCurve::pointsOf(curve);
    const int count = points.size();

    // Without a time channel the curve keeps the keys it was built with, which were in order.
    if (!tChannel || tChannel->isMonotone()) {
        if (count < 2)
            return 0;
        // Bisection to the last probed sample whose key is not above d (the first sample when
        // none is): with keys in order, the last sample at or before d. The probes start at the
        // upper middle and halve the remaining span.
        int low = 0;
        int high = count;
        int middle = (count + 1) / 2;
        do {
            if (points.key(middle) > d)
                high = middle;
            else
                low = middle;
            middle = (low + high) / 2;
        } while (middle != low && middle != high);
        if (middle + 1 < count && qAbs(d - points.key(middle + 1)) < qAbs(d - points.key(middle)))
            return middle + 1;
        return middle;
    }

    // Keys in any order: among the samples where the horizontal distance has a strict local
    // minimum, the one that is close in both directions.
    double bestX = std::numeric_limits<double>::max();
    double bestY = std::numeric_limits<double>::max();
    int result = -1;
    if (count < 3)
        return result;
    // The horizontal distances of the samples before, at and after i, moved along by one.
    double before = qAbs(points.key(0) - d);
    double x = qAbs(points.key(1) - d);
    for (int i = 1; i <= count - 2; ++i) {
        const double after = qAbs(points.key(i + 1) - d);
        if (x < before && x < after) {
            const double y = qAbs(points.value(i) - f);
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

void MyCustomPlot::snap(int n, int chid, SnapKind kind)
{
    QCPCurve* curve = findCurve(chid);
    if (!curve || n < 0 || n > 1)
        return;
    CursorPoint& cursor = cursorPoints[n];
    const int start = cursor.index;
    // The cursor has to stand on a sample of this curve.
    if (start < 0 || start >= curve->dataCount())
        return;
    const QCPRange visible = xAxis->range();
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
        best = better(forwardValue, backwardValue) ? forward : backward;
    }
    cursor.index = best;
    cursor.key = curveKey(curve, best);
    updateCursors(false);
}

void MyCustomPlot::snapToHigh(int n, int chid)
{
    snap(n, chid, SnapKind::High);
}

void MyCustomPlot::snapToLow(int n, int chid)
{
    snap(n, chid, SnapKind::Low);
}

void MyCustomPlot::snapToNearHigh(int n, int chid)
{
    snap(n, chid, SnapKind::NearHigh);
}

void MyCustomPlot::snapToNearLow(int n, int chid)
{
    snap(n, chid, SnapKind::NearLow);
}

void MyCustomPlot::placeOnSample(CursorPoint& cursor, QCPCurve* curve, int index)
{
    cursor.index = index;
    cursor.key = curveKey(curve, index);
    const double value = curveValue(curve, index);
    cursor.pos = QPoint(qRound(curve->keyAxis()->coordToPixel(cursor.key)),
        qRound(curve->valueAxis()->coordToPixel(value)));
    cursorsByPosition = false;
}

void MyCustomPlot::widenTimeRangeTo(double key)
{
    const QCPRange range = xAxis->range();
    if (key > range.upper) {
        xAxis->setRange(range.lower, key);
        replot(rpRefreshHint);
    } else if (key < range.lower) {
        xAxis->setRange(key, range.upper);
        replot(rpRefreshHint);
    }
}

void MyCustomPlot::moveToSample(CursorPoint& cursor, int index)
{
    cursor.index = index;
    for (QCPCurve* curve : curves()) {
        const QSharedPointer<MyChannel> channel = channelOf(curve);
        if (!channel || !channel->isValid() || curve->dataCount() <= index)
            continue;
        placeOnSample(cursor, curve, index);
        if (Cursor* mark = cursor.markOf(channel->getId()))
            mark->value = curveValue(curve, index);
    }
}

void MyCustomPlot::movePlotCursor(int steps, bool both)
{
    if (selectedItems().isEmpty())
        return;
    const int sel = cursorPoints[1].line && cursorPoints[1].line->selected() ? 1 : 0;
    const int highest = highestCurveIndex();

    if (!both && cursorPoints[sel].index != -1) {
        CursorPoint& cursor = cursorPoints[sel];
        moveToSample(cursor, qBound(0, cursor.index + steps, highest));
        widenTimeRangeTo(cursor.key);
        drawCursors();
    } else if (both && cursorPoints[0].index != -1 && cursorPoints[1].index != -1) {
        int r = cursorPoints[0].index + steps;
        int t = cursorPoints[1].index + steps;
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
        cursorPoints[0].index = r;
        cursorPoints[1].index = t;
        for (QCPCurve* curve : curves()) {
            const QSharedPointer<MyChannel> channel = channelOf(curve);
            if (!channel || !channel->isValid() || curve->dataCount() <= r
                || curve->dataCount() <= t)
                continue;
            placeOnSample(cursorPoints[0], curve, r);
            placeOnSample(cursorPoints[1], curve, t);
            if (Cursor* mark = cursorPoints[0].markOf(channel->getId())) {
                mark->value = curveValue(curve, r);
                if (Cursor* second = cursorPoints[1].markOf(channel->getId()))
                    second->value = curveValue(curve, t);
            }
        }
        const double hi = qMax(cursorPoints[0].key, cursorPoints[1].key);
        const double lo = qMin(cursorPoints[0].key, cursorPoints[1].key);
        const QCPRange range = xAxis->range();
        if (hi > range.upper)
            widenTimeRangeTo(hi);
        else if (lo < range.lower)
            widenTimeRangeTo(lo);
        drawCursors();
    }
    emit cursorMoveSignal(this, sel, cursorPoints[0].index, cursorPoints[1].index, both);
}

void MyCustomPlot::movePlotCursorTo(int n, int index)
{
    if (n < 0 || n > 1 || cursorPoints[n].index == -1)
        return;
    CursorPoint& cursor = cursorPoints[n];
    // Not raised to 0: a negative index places the cursor on no sample.
    moveToSample(cursor, qMin(index, highestCurveIndex()));
    widenTimeRangeTo(cursor.key);
    drawCursors();
}

void MyCustomPlot::selectPlotCursor(int n)
{
    if (n < 0 || n > 1)
        return;
    if (!cursorPoints[n].line->visible())
        setPlotCursor(n);
    cursorPoints[n].line->setSelected(true);
    cursorPoints[1 - n].line->setSelected(false);
    drawCursors();
    emit cursorSelectSignal(this, n);
}

int MyCustomPlot::selectedPlotCursor()
{
    if (cursorPoints[0].line->selected())
        return 0;
    if (cursorPoints[1].line->selected())
        return 1;
    return -1;
}

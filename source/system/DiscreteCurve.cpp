/*
 * Draws a curve as steps: each sample's level is held until the next key, where the line jumps.
 * stepPoints turns points into a stepped polyline. stepColumnLines turns reduced columns into
 * separate clipped segments in the mLines buffer. drawSteps draws those segments when it can, and
 * otherwise falls back to the clipped polyline. It then paints translucent fill rectangles between
 * the steps and the zero line.
 */
#include "DiscreteCurve.h"

#include <algorithm>
#include <cmath>

DiscreteCurve::DiscreteCurve(QCPAxis* keyAxis, QCPAxis* valueAxis, bool fill)
    : MyCurve(keyAxis, valueAxis)
    , mFill(fill)
{
}

DiscreteCurve::~DiscreteCurve() = default;

QVector<QPointF> DiscreteCurve::stepPoints(const QVector<QPointF>& points)
{
    QVector<QPointF> steps;
    // At most one corner per point plus the point itself.
    steps.reserve(points.size() * 2);
    for (int i = 0; i < points.size(); ++i) {
        // Example: (0,1),(2,3) gives (0,1),(2,1),(2,3); a point at the same level gets no corner.
        if (i > 0 && !qFuzzyCompare(points.at(i).y(), points.at(i - 1).y()))
            steps.append(QPointF(points.at(i).x(), points.at(i - 1).y()));
        steps.append(points.at(i));
    }
    return steps;
}

bool DiscreteCurve::stepColumnLines(const QVector<QPointF>& points, const QVector<int>& columns,
    const QRectF& rect, const QRectF& inner, bool antialiased, QVector<QLineF>& lines)
{
    lines.clear();
    lines.reserve(2 * columns.size());
    const auto add = [&](const QPointF& a, const QPointF& b) {
        // Each segment is clipped alone; a segment wholly outside rect yields fewer than two
        // points and is dropped.
        const QVector<QPointF> part = clipped({ a, b }, rect);
        if (part.size() == 2)
            lines.append(QLineF(part.at(0), part.at(1)));
    };
    const auto finite = [](const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    // The last point of the column before, when the steps go on from there.
    const QPointF* previous = nullptr;
    for (int c = 0; c < columns.size(); ++c) {
        const int begin = columns.at(c);
        const int end = c + 1 < columns.size() ? columns.at(c + 1) : points.size();
        const QPointF& first = points.at(begin);
        // A column of a single non-finite point is a gap: the previous level runs to the gap's key
        // when that key is finite.
        if (end - begin == 1 && !finite(first)) {
            // The level before a gap holds up to it.
            if (previous && std::isfinite(first.x()))
                add(*previous, QPointF(first.x(), previous->y()));
            // Nothing is carried across the gap, so the next column starts without a horizontal
            // step.
            previous = nullptr;
            continue;
        }
        double low = first.y();
        double high = low;
        for (int i = begin; i < end; ++i) {
            if (!finite(points.at(i))) {
                // On failure lines are cleared, and drawSteps falls back to the polyline of
                // stepPoints.
                lines.clear();
                return false;
            }
            low = std::min(low, points.at(i).y());
            high = std::max(high, points.at(i).y());
        }
        // The previous level is joined horizontally to this column's first key, and it widens the
        // range so the vertical stroke also covers the jump into the column.
        if (previous) {
            add(*previous, QPointF(first.x(), previous->y()));
            low = std::min(low, previous->y());
            high = std::max(high, previous->y());
        }
        // Example: levels 10 and 30 entered from 50 give one stroke over 10..50 when both ends lie
        // inside inner; equal low and high take the other branch.
        if (low < high && inner.contains(QPointF(first.x(), low))
            && inner.contains(QPointF(first.x(), high))) {
            const auto stroke = strokeEnds(low, high, antialiased);
            add(QPointF(first.x(), stroke.first), QPointF(first.x(), stroke.second));
        } else {
            // Near the border of the plot the column keeps its own steps.
            QVector<QPointF> own;
            if (previous)
                own.append(QPointF(first.x(), previous->y()));
            own += points.mid(begin, end - begin);
            own = stepPoints(own);
            for (int i = 1; i < own.size(); ++i)
                add(own.at(i - 1), own.at(i));
        }
        // The pointer stays valid because points is not modified during the loop.
        previous = &points.at(end - 1);
    }
    return true;
}

void DiscreteCurve::drawCurveLine(QCPPainter* painter, const QVector<QPointF>& points) const
{
    drawSteps(painter, points, QVector<int>(), nullptr);
}

void DiscreteCurve::drawReducedLine(
    QCPPainter* painter, const QVector<QPointF>& points, const QVector<int>& columns) const
{
    // Both the segments and the fill rectangles are cut to this pen-dependent rectangle.
    const QRectF visible = visibleRect(painter->pen().widthF());
    drawSteps(painter, points, columns, &visible);
}

void DiscreteCurve::drawSteps(QCPPainter* painter, const QVector<QPointF>& points,
    const QVector<int>& columns, const QRectF* visible) const
{
    const QPen pen = painter->pen();
    applyDefaultAntialiasingHint(painter);
    // The segment path needs reduced columns, a visible rectangle, and drawsSegments; if
    // stepColumnLines fails, the polyline is drawn instead.
    if (visible && !columns.isEmpty() && drawsSegments(painter)
        && stepColumnLines(points, columns, *visible, innerRect(),
            painter->testRenderHint(QPainter::Antialiasing), mLines)) {
        drawSegments(painter, mLines);
    } else if (pen.style() != Qt::NoPen && pen.color().alpha() != 0) {
        QVector<QPointF> steps = stepPoints(points);
        if (visible)
            steps = clipped(steps, *visible);
        // A single point is no line.
        if (steps.size() > 1) {
            applyDefaultAntialiasingHint(painter);
            drawPolyline(painter, steps);
        }
    }

    // Fewer than two points leave no step to fill.
    if (!mFill || points.size() < 2)
        return;
    QColor fill = pen.color();
    // The fill uses the pen's colour at alpha 75 of 255.
    fill.setAlpha(75);
    painter->setBrush(QBrush(fill, Qt::SolidPattern));
    painter->setPen(Qt::NoPen);
    applyDefaultAntialiasingHint(painter);
    // This is the pixel y of the value zero, the base of every fill rectangle.
    const double zero = coordsToPixels(0, 0).y();
    const auto fillRect = [&](const QRectF& rect) {
        const QRectF shown = visible ? rect.intersected(*visible) : rect;
        // Without visible, even an empty rectangle is drawn.
        if (!shown.isEmpty() || !visible)
            painter->drawRect(shown);
    };

    // Without columns, each point is its own column, with begin c and end c+1.
    const int columnCount = columns.isEmpty() ? points.size() : columns.size();
    for (int c = 0; c < columnCount; ++c) {
        const int begin = columns.isEmpty() ? c : columns.at(c);
        const int end =
            columns.isEmpty() ? c + 1 : (c + 1 < columnCount ? columns.at(c + 1) : points.size());
        const QPointF& last = points.at(end - 1);
        // A gap has no level.
        if (std::isnan(last.y()))
            continue;
        if (end - begin > 1) {
            // Starting at zero makes the rectangle reach the zero line; single-point columns get
            // only the leaving step.
            double low = zero;
            double high = zero;
            for (int i = begin; i < end; ++i) {
                low = std::min(low, points.at(i).y());
                high = std::max(high, points.at(i).y());
            }
            if (!qFuzzyCompare(low, high))
                fillRect(QRectF(QPointF(points.at(begin).x(), low), QPointF(last.x(), high)));
        }
        // The step that leaves the column, up to the next point.
        if (end < points.size() && !qFuzzyCompare(last.y(), zero))
            fillRect(QRectF(last, QPointF(points.at(end).x(), zero)).normalized());
    }
}

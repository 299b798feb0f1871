#include "DiscreteCurve.h"

DiscreteCurve::DiscreteCurve(QCPAxis* keyAxis, QCPAxis* valueAxis, bool fill)
    : QCPCurve(keyAxis, valueAxis)
    , mFill(fill)
{
}

DiscreteCurve::~DiscreteCurve() = default;

QVector<QPointF> DiscreteCurve::stepPoints(const QVector<QPointF>& points)
{
    QVector<QPointF> steps;
    steps.reserve(points.size() * 2);
    for (int i = 0; i < points.size(); ++i) {
        if (i > 0 && !qFuzzyCompare(points.at(i).y(), points.at(i - 1).y()))
            steps.append(QPointF(points.at(i).x(), points.at(i - 1).y()));
        steps.append(points.at(i));
    }
    return steps;
}

void DiscreteCurve::drawCurveLine(QCPPainter* painter, const QVector<QPointF>& points) const
{
    const QPen pen = painter->pen();
    if (pen.style() != Qt::NoPen && pen.color().alpha() != 0) {
        const QVector<QPointF> steps = stepPoints(points);
        // A single point is no line.
        if (steps.size() > 1) {
            applyDefaultAntialiasingHint(painter);
            drawPolyline(painter, steps);
        }
    }

    if (!mFill || points.size() < 2)
        return;
    QColor fill = pen.color();
    fill.setAlpha(75);
    painter->setBrush(QBrush(fill, Qt::SolidPattern));
    painter->setPen(Qt::NoPen);
    applyDefaultAntialiasingHint(painter);
    const double zero = coordsToPixels(0, 0).y();
    for (int i = 1; i < points.size(); ++i) {
        const QPointF& a = points.at(i - 1);
        if (qFuzzyCompare(a.y(), zero))
            continue;
        painter->drawRect(QRectF(a, QPointF(points.at(i).x(), zero)).normalized());
    }
}

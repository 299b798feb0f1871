#pragma once

#include "MyCurve.h"

#include <QPointF>
#include <QVector>

// A curve drawn as steps: each value holds until the next sample, where the line jumps. With
// fill, every step is also filled between its level and the zero line (histograms).
class DiscreteCurve : public MyCurve
{
    Q_OBJECT

public:
    DiscreteCurve(QCPAxis* keyAxis, QCPAxis* valueAxis, bool fill);
    ~DiscreteCurve() override;

    bool hasFill() const { return mFill; }

    // The polyline of the steps through points (pixels): a corner at the old level before every
    // point whose level differs from its predecessor's.
    static QVector<QPointF> stepPoints(const QVector<QPointF>& points);

    // The steps through a reduced line (points and columns as reduceLine gives them, keys
    // horizontal) as separate segments cut to rect, into lines: the level of each column's last
    // point held up to the next column's first point (or up to a gap), and in each column whose
    // span lies in inner one vertical stroke at its first point over all its levels and the
    // level it is entered at, its ends as strokeEnds gives them (elsewhere, and where all lie
    // level, the column's own steps). A gap (a column of one NaN point) starts nothing. On a
    // raster device a pen one pixel wide sets the pixels of the polyline of the steps to within
    // a pixel, painting each column's span once. False, and lines empty, when a point of a
    // column of several is not finite.
    static bool stepColumnLines(const QVector<QPointF>& points, const QVector<int>& columns,
        const QRectF& rect, const QRectF& inner, bool antialiased, QVector<QLineF>& lines);

protected:
    // reimplemented virtual methods:
    // The steps are drawn from the reduced points.
    bool drawsColumnLines() const override { return false; }
    void drawCurveLine(QCPPainter* painter, const QVector<QPointF>& points) const override;
    void drawReducedLine(QCPPainter* painter, const QVector<QPointF>& points,
        const QVector<int>& columns) const override;

private:
    // The steps through points and their fill. Each column (columns as reduceLine gives them;
    // none: every point is a column of its own) gets one fill rectangle over its steps, from
    // the zero line or its lowest level to the zero line or its highest level, and the step
    // that leaves it one more at its last level. With visible, lines and rectangles are cut to
    // it.
    void drawSteps(QCPPainter* painter, const QVector<QPointF>& points, const QVector<int>& columns,
        const QRectF* visible) const;

    bool mFill;
};

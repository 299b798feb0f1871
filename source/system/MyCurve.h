#pragma once

#include <qcustomplot.h>

#include <QPointF>
#include <QRectF>
#include <QVector>

// The curve of a channel. Recordings hold millions of samples, far more than a plot has pixel
// columns, so where the points are sorted by key (every point's parameter equals its key, as the
// plot builds them over a monotone time channel) the curve draws only the visible samples,
// reduced per device pixel column to the column's first, lowest, highest and last sample: every
// peak, spike and step edge stays, and NaN values stay gaps. It finds itself under the mouse
// from the samples near the mouse instead of from all of them. Curves in any other order are
// drawn and hit-tested as the library does, and curves with scatters or a fill are drawn so (the
// plot's curves have neither). The data container is never changed.
class MyCurve : public QCPCurve
{
    Q_OBJECT

public:
    MyCurve(QCPAxis* keyAxis, QCPAxis* valueAxis);
    ~MyCurve() override;

    // Whether every point's parameter equals its key, so that the points are sorted by key. The
    // answer is kept while the container keeps its address, its size and its end keys and points
    // spread over it still have their keys as parameters; the drawing checks every point it
    // draws again.
    bool isSortedByKey() const;

    // reimplemented virtual methods:
    double selectTest(
        const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;

    // The line of the data points (an index range of the container) as drawn, reduced per
    // column of the grid, into points (pixels; a NaN value gives a point with a NaN y, a gap)
    // and columns (the index in points where each column begins; a gap is a column of its own).
    // scale and offset turn the key axis's pixels into device pixels: device = pixel * scale +
    // offset. False when a point's parameter differs from its key (what was reduced until then
    // is of no use).
    bool reduceLine(const QCPDataRange& range, double scale, double offset,
        QVector<QPointF>& points, QVector<int>& columns) const;

    // The parts of a polyline (pixels) that lie in rect: segments are cut at its border, and
    // where the line leaves it and comes back a gap (a NaN point) takes the place of the part
    // outside. Non-finite points are gaps as well.
    static QVector<QPointF> clipped(const QVector<QPointF>& points, const QRectF& rect);

protected:
    // reimplemented virtual methods:
    void draw(QCPPainter* painter) override;

    // introduced virtual methods:
    // Draws the line of one data segment that reduceLine gave, with the segment's pen already
    // on the painter.
    virtual void drawReducedLine(
        QCPPainter* painter, const QVector<QPointF>& points, const QVector<int>& columns) const;

    // The plottable's clip rectangle widened by a few pixels and the pen width, so that cutting
    // a line there changes nothing that can be seen.
    QRectF visibleRect(double penWidth) const;

private:
    // The data container the sort verdict was made for, told apart by its address, size and
    // end points.
    struct SortState
    {
        const QCPCurveData* begin = nullptr;
        int size = -1;
        double firstKey = 0;
        double lastKey = 0;
        bool sorted = false;
    };

    // The index range of the points in the visible key range, with one point beyond each side.
    QCPDataRange visibleRange() const;

    mutable SortState mSortState;
};

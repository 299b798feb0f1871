// Scaling of the value axes and the time axis from the data, and zooming about a point.

#include "MyCustomPlot.h"

#include "MyAxis.h"
#include "MyAxisRect.h"
#include "PlotRanges.h"
#include "XAxis.h"

#include <QMouseEvent>
#include <QtMath>

#include <limits>

// Returns just the first value axis that has any selected part; with none selected, every value
// axis is returned.
QList<MyAxis*> MyCustomPlot::axesToScale() const
{
    const QList<MyAxis*> all = valueAxes();
    for (MyAxis* axis : all) {
        if (axis->selectedParts() != QCPAxis::spNone)
            return { axis };
    }
    return all;
}

void MyCustomPlot::scaleGraphs(bool useDefaults)
{
    // The time axis scales from the data unless defaults are asked for and it has some.
    autoScale = !(useDefaults && getXAxis()->hasDefaults());
    for (MyAxis* axis : axesToScale()) {
        axis->setAutoScale(!(useDefaults && axis->hasDefaults()));
        int exponent = axis->getExponent();
        // The exponent goes through calculateMinMax and is written back afterwards; the rectangle
        // carries keys left to right and values bottom to top.
        const QRectF bounds = calculateMinMax(exponent, axis, true, false, useDefaults);
        axis->setExponent(exponent);
        axis->setRange(bounds.bottom(), bounds.top());
        // The key range is set once per axis, so the last axis scaled decides the time range.
        xRange = QCPRange(bounds.left(), bounds.right());
        xAxis->setRange(xRange);
    }
    replot(rpRefreshHint);
}

void MyCustomPlot::scaleY()
{
    for (MyAxis* axis : axesToScale()) {
        int exponent = axis->getExponent();
        // Only the value axes change; the time range stays as it is.
        const QRectF bounds = calculateMinMax(exponent, axis, true, true, false);
        axis->setExponent(exponent);
        axis->setRange(bounds.bottom(), bounds.top());
    }
    replot(rpRefreshHint);
}

void MyCustomPlot::alignScales()
{
    const QList<MyAxis*> axes = valueAxes();
    if (axes.isEmpty()) {
        replot(rpRefreshHint);
        return;
    }
    // The extremes start reversed so that the first axis sets both bounds.
    double lower = std::numeric_limits<double>::max();
    double upper = std::numeric_limits<double>::lowest();
    int common = std::numeric_limits<int>::min();
    for (MyAxis* axis : axes) {
        int exponent = axis->getExponent();
        const QRectF bounds = calculateMinMax(exponent, axis, false, false, false);
        // Bounds are in units of 10^exponent, so they are multiplied back before comparing, e.g. 2
        // at exponent 3 becomes 2000.
        const double scale = qPow(10.0, exponent);
        lower = qMin(lower, bounds.bottom() * scale);
        upper = qMax(upper, bounds.top() * scale);
        common = qMax(common, exponent);
    }
    const QCPRange range = marginRange(lower, upper);
    // Every axis takes the largest exponent, e.g. 5 at exponent 0 and 2000 at exponent 3 give
    // 0.005 to 2 after the margin.
    const double scale = qPow(10.0, common);
    for (MyAxis* axis : axes) {
        axis->setExponent(common);
        axis->setRange(range.lower / scale, range.upper / scale);
    }
    replot(rpRefreshHint);
}

void MyCustomPlot::alignZero()
{
    for (MyAxis* axis : valueAxes()) {
        int exponent = axis->getExponent();
        const QRectF bounds = calculateMinMax(exponent, axis, false, false, false);
        // The range is made symmetric about zero, e.g. -2 to 5 becomes -5 to 5.
        double lower = bounds.bottom();
        double upper = bounds.top();
        // The larger magnitude stays; with equal ones the lower bound wins.
        if (qAbs(upper) > qAbs(lower))
            lower = -upper;
        else
            upper = -lower;
        axis->setExponent(exponent);
        axis->setRange(marginRange(lower, upper));
    }
    replot(rpRefreshHint);
}

void MyCustomPlot::zoomAt(QPointF position, Qt::MouseButton button)
{
    // A NaN coordinate zooms about the centre of the axis rect.
    if (qIsNaN(position.x()) || qIsNaN(position.y()))
        position = QRectF(getAxisRect()->rect()).center();
    setInteraction(QCP::iRangeDrag, true);
    setSelectionRectMode(QCP::srmNone);
    // A click of the zoom gesture, pressed and released at the same point.
    QMouseEvent click(QEvent::MouseButtonRelease, position, button, Qt::NoButton,
        Qt::ControlModifier | Qt::ShiftModifier);
    // The same point is passed as the event position and as the start, so press and release
    // coincide; the left button is used for zoomIn, the right for zoomOut.
    getAxisRect()->mouseReleaseEvent(&click, position);
}

void MyCustomPlot::zoomIn(QPointF position)
{
    zoomAt(position, Qt::LeftButton);
}

void MyCustomPlot::zoomOut(QPointF position)
{
    zoomAt(position, Qt::RightButton);
}

bool MyCustomPlot::isAutoScale()
{
    return autoScale;
}

void MyCustomPlot::setAutoScale(bool on)
{
    // Only the flag is stored; nothing is rescaled or replotted.
    autoScale = on;
}

void MyCustomPlot::setXRange(const QCPRange& range)
{
    // The xRange member is left unchanged, and no replot follows.
    xAxis->setRange(range);
}

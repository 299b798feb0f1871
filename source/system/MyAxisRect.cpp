/*
 * Adds two behaviours to the library's axis rectangle: new axes go to the front of their side's
 * list, and the user can zoom and pan with the wheel and with Control+Shift clicks. addAxis and
 * moveAxis only reorder the per-side axis list mAxes, from which the library derives the stacking
 * offsets. wheelEvent and mouseReleaseEvent both zoom through zoomAbout, then ask the parent plot
 * to replot.
 */
#include "MyAxisRect.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QtMath>

MyAxisRect::MyAxisRect(QCustomPlot* parentPlot, bool setupDefaultAxes)
    : QCPAxisRect(parentPlot, setupDefaultAxes)
{
}

MyAxisRect::~MyAxisRect() = default;

// Example: the left list is [A] and B is added. The library gives [A, B]; B takes A's offset and
// is moved to index 0, giving [B, A]. A lone axis is left as the library placed it.
QCPAxis* MyAxisRect::addAxis(QCPAxis::AxisType type, QCPAxis* axis)
{
    QCPAxis* added = QCPAxisRect::addAxis(type, axis);
    if (added) {
        // The library appends; the offsets of stacked axes follow the list order, innermost
        // first. Keep the first axis's offset for the new innermost one.
        QList<QCPAxis*>& list = mAxes[type];
        if (list.size() > 1) {
            added->setOffset(list.first()->offset());
            list.move(list.size() - 1, 0);
        }
    }
    return added;
}

// Does nothing for a null axis, an axis not in its side's list, an index outside 0..size-1, or the
// index it already has. Otherwise the other axes shift by one place.
void MyAxisRect::moveAxis(QCPAxis* axis, int index)
{
    if (!axis)
        return;
    QList<QCPAxis*>& list = mAxes[axis->axisType()];
    const int from = list.indexOf(axis);
    if (from < 0 || index < 0 || index >= list.size() || index == from)
        return;
    list.move(from, index);
}

// A negative exponent gives the reciprocal factor, and 0 gives factor 1. Each axis scales about
// the coordinate under pos along its own orientation, and axes that no longer exist are skipped.
void MyAxisRect::zoomAbout(const QPointF& pos, double exponent)
{
    const auto scale = [&pos](const QList<QPointer<QCPAxis>>& axes, double factor) {
        for (const QPointer<QCPAxis>& axis : axes) {
            if (axis)
                axis->scaleRange(factor,
                    axis->pixelToCoord(axis->orientation() == Qt::Horizontal ? pos.x() : pos.y()));
        }
    };
    if (mRangeZoom.testFlag(Qt::Horizontal))
        scale(mRangeZoomHorzAxis, qPow(mRangeZoomFactorHorz, exponent));
    if (mRangeZoom.testFlag(Qt::Vertical))
        scale(mRangeZoomVertAxis, qPow(mRangeZoomFactorVert, exponent));
}

void MyAxisRect::wheelEvent(QWheelEvent* event)
{
    // One wheel notch reports 120 angle units, so steps is 1 per notch and fractional on
    // fine-grained wheels.
    const double steps = event->angleDelta().y() / 120.0;
    const QPointF pos = event->position();
    const Qt::KeyboardModifiers modifiers = event->modifiers();

    // Control without the zoom interaction falls through to the other branches. So Control+Shift
    // then pans the horizontal axes, and Control alone does nothing.
    if (modifiers.testFlag(Qt::ControlModifier)
        && mParentPlot->interactions().testFlag(QCP::iRangeZoom)) {
        // With no zoom orientation enabled, it returns before the replot.
        if (!mRangeZoom)
            return;
        zoomAbout(pos, steps);
    } else if (modifiers.testFlag(Qt::ShiftModifier)) {
        for (const QPointer<QCPAxis>& axis : qAsConst(mRangeDragHorzAxis)) {
            if (axis)
                axis->moveRange(steps * axis->range().size() / 10);
        }
    } else if (modifiers == Qt::NoModifier) {
        for (const QPointer<QCPAxis>& axis : qAsConst(mRangeDragVertAxis)) {
            if (!axis)
                continue;
            if (axis->scaleType() == QCPAxis::stLinear) {
                // A linear axis moves by a tenth of its range per notch. Example: 0..50, one notch
                // up, gives 5..55.
                axis->moveRange(steps * axis->range().size() / 10);
            } else if (steps != 0) {
                // One notch up shows values ten times larger; a fraction of a notch, a
                // fraction of that.
                const double factor = qPow(10.0, steps);
                // Example: 1..100, one notch up, gives 10..1000.
                axis->setRange(axis->range().lower * factor, axis->range().upper * factor);
            }
        }
    } else {
        return;
    }
    mParentPlot->replot(QCustomPlot::rpRefreshHint);
}

void MyAxisRect::mouseReleaseEvent(QMouseEvent* event, const QPointF& startPos)
{
    QCPAxisRect::mouseReleaseEvent(event, startPos);

    const QPointF pos = event->localPos();
    // Only a click zooms: a release more than 3 pixels (Manhattan) from the press was a drag,
    // which the base class has already handled.
    if ((pos - startPos).manhattanLength() > 3)
        return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (!modifiers.testFlag(Qt::ControlModifier) || !modifiers.testFlag(Qt::ShiftModifier))
        return;

    int exponent = 0;
    // Any other button leaves exponent 0, so zoomAbout scales by 1 and the plot still replots.
    if (event->button() == Qt::LeftButton)
        exponent = 1;
    else if (event->button() == Qt::RightButton)
        exponent = -1;
    zoomAbout(pos, exponent);
    mParentPlot->replot(QCustomPlot::rpRefreshHint);
}

// The plot's side of its two measuring cursors: the overlay does the work, the plot draws the
// cursor layer and reports what changed.

#include "MyCustomPlot.h"

#include "MyAxisRect.h"

#include <QDebug>

// Moves each colour channel halfway towards 1 and sets alpha directly: a red of 0.2 becomes 0.2 +
// (1 - 0.2) / 2 = 0.6.
QColor MyCustomPlot::lightened(const QColor& color, qreal alpha)
{
    QColor light;
    light.setRgbF(color.redF() + (1 - color.redF()) / 2, color.greenF() + (1 - color.greenF()) / 2,
        color.blueF() + (1 - color.blueF()) / 2, alpha);
    return light;
}

void MyCustomPlot::addCursor(QWeakPointer<MyChannel> weak, QCPCurve* curve, MyAxis* axis)
{
    // A channel that is already gone only logs a warning, and no marks are added.
    const QSharedPointer<MyChannel> channel = weak.toStrongRef();
    if (!channel) {
        qWarning() << "io does not exist";
        return;
    }
    plotCursors->addMarks(*channel, curve, axis);
}

void MyCustomPlot::deleteCursor(QWeakPointer<MyChannel> weak)
{
    const QSharedPointer<MyChannel> channel = weak.toStrongRef();
    if (!channel) {
        qWarning() << "io does not exist";
        return;
    }
    plotCursors->removeMarks(channel->getId());
}

void MyCustomPlot::setPlotCursor(int n, const QPoint& pos)
{
    // Only two cursors exist, so n is clamped rather than rejected: 5 becomes 1 and -2 becomes 0.
    n = qBound(0, n, 1);
    plotCursors->placeAt(n, pos);
    drawCursors();
    emit cursorSetSignal(this, n, pos);
}

void MyCustomPlot::setPlotCursor(int n)
{
    const MyAxisRect* rect = getAxisRect();
    // The point is half the axis rect's width and height, given to the positional overload, which
    // places, redraws and emits as usual.
    setPlotCursor(n, QPoint(rect->width() / 2, rect->height() / 2));
}

int MyCustomPlot::getPlotCursorIdx(int n)
{
    // traceColumns treats -1 from here as a cursor that is not placed and then exports all rows.
    return plotCursors->point(n).index;
}

void MyCustomPlot::deletePlotCursor(int n)
{
    n = qBound(0, n, 1);
    plotCursors->remove(n);
    drawCursors();
    emit cursorDeleteSignal(this, n);
}

void MyCustomPlot::updateCursors(bool recompute)
{
    // Data changes are refused while the cursors follow the samples, as traceColumns does, so the
    // data cannot change mid-recompute; they are accepted again before drawing.
    acceptDataChanges = false;
    plotCursors->follow(recompute);
    acceptDataChanges = true;
    drawCursors();
    plotCursors->setFollowsPosition(true);
    emit cursorChanged(this, plotCursors->points().data());
}

void MyCustomPlot::drawCursors()
{
    plotCursors->layout();
    // Only the cursor layer is replotted, so the curves are not redrawn for a cursor change.
    layer(QStringLiteral("cursors"))->replot();
    emit cursorChanged(this, plotCursors->points().data());
}

bool MyCustomPlot::testSelectableAt(const QPoint& globalPos)
{
    // The list holds only the visible layerables whose selectTest lies within the tolerance.
    return !layerableListAt(mapFromGlobal(globalPos), true).isEmpty();
}

int MyCustomPlot::findCurveIndex(QCPCurve* curve, QPoint pos)
{
    return plotCursors->nearestSample(curve, pos);
}

void MyCustomPlot::snapToHigh(int n, int chid)
{
    // The four snap methods differ only in the SnapKind they pass.
    plotCursors->snap(n, chid, PlotCursors::SnapKind::High);
}

void MyCustomPlot::snapToLow(int n, int chid)
{
    plotCursors->snap(n, chid, PlotCursors::SnapKind::Low);
}

void MyCustomPlot::snapToNearHigh(int n, int chid)
{
    plotCursors->snap(n, chid, PlotCursors::SnapKind::NearHigh);
}

void MyCustomPlot::snapToNearLow(int n, int chid)
{
    plotCursors->snap(n, chid, PlotCursors::SnapKind::NearLow);
}

void MyCustomPlot::movePlotCursor(int steps, bool both)
{
    // With nothing selected on the plot, the arrow steps move no cursor and emit nothing.
    if (selectedItems().isEmpty())
        return;
    const int sel = plotCursors->moveBy(steps, both);
    const auto& cursors = plotCursors->points();
    emit cursorMoveSignal(this, sel, cursors[0].index, cursors[1].index, both);
}

void MyCustomPlot::movePlotCursorTo(int n, int index)
{
    plotCursors->moveTo(n, index);
}

void MyCustomPlot::selectPlotCursor(int n)
{
    // Unlike setPlotCursor, an out-of-range n is ignored here, not clamped.
    if (n < 0 || n > 1)
        return;
    plotCursors->select(n);
    emit cursorSelectSignal(this, n);
}

int MyCustomPlot::selectedPlotCursor()
{
    return plotCursors->selected();
}

/*
 * Holds a callback that lists the views, plus two guards. mirror replays one view's cursor action
 * on every other synchronised view of the same source that has its own x axis. mMirroring stops
 * the views that follow from replaying the action back. stepEach runs a key step over all views;
 * while it runs, moved records each view a mirror already moved, so the loop skips it.
 */
#include "CursorSync.h"

#include "MyCustomPlot.h"
#include "ViewSync.h"

#include <algorithm>

CursorSync::CursorSync(Views views)
    : mViews(std::move(views))
{
}

bool CursorSync::hasStepped(MyCustomPlot* plot) const
{
    return std::find(mStepMoved.begin(), mStepMoved.end(), plot) != mStepMoved.end();
}

void CursorSync::stepEach(const std::function<void(MyCustomPlot*)>& move)
{
    mStepping = true;
    mStepMoved.clear();
    for (const QPointer<MyCustomPlot>& plot : mViews()) {
        // Moved already in this step, by following a synchronised view.
        if (!plot || hasStepped(plot))
            continue;
        mStepMoved.push_back(plot);
        move(plot);
    }
    mStepping = false;
    mStepMoved.clear();
}

void CursorSync::mirror(MyCustomPlot* plot, const std::function<void(MyCustomPlot*)>& op)
{
    if (!plot || mMirroring || !ViewSync::isSynchronized(plot))
        return;
    mMirroring = true;
    for (const QPointer<MyCustomPlot>& other : mViews()) {
        // A view sharing plot's x axis is skipped along with plot itself.
        if (!other || other == plot || other->xAxis == plot->xAxis
            || other->getDataSource() != plot->getDataSource() || !ViewSync::isSynchronized(other))
            continue;
        op(other);
    }
    mMirroring = false;
}

void CursorSync::placed(MyCustomPlot* plot, int num, const QPoint& pos)
{
    mirror(plot, [num, pos](MyCustomPlot* other) { other->setPlotCursor(num, pos); });
}

void CursorSync::moved(MyCustomPlot* plot, int index1, int index2)
{
    mirror(plot, [this, index1, index2](MyCustomPlot* other) {
        if (mStepping) {
            if (hasStepped(other))
                return;
            // During a step, a mirror with both indexes at -1 neither moves nor marks the view, so
            // that view still takes its own step.
            if (index1 == -1 && index2 == -1)
                return;
            mStepMoved.push_back(other);
        }
        if (index1 != -1)
            other->movePlotCursorTo(0, index1);
        if (index2 != -1)
            other->movePlotCursorTo(1, index2);
    });
}

void CursorSync::deleted(MyCustomPlot* plot, int num)
{
    mirror(plot, [num](MyCustomPlot* other) { other->deletePlotCursor(num); });
}

void CursorSync::selected(MyCustomPlot* plot, int num)
{
    mirror(plot, [num](MyCustomPlot* other) { other->selectPlotCursor(num); });
}

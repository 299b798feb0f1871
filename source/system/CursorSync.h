#pragma once

#include <QPointer>

#include <functional>
#include <vector>

class MyCustomPlot;
class QPoint;

// The cursors of the synchronised views of one source follow each other: placing, moving,
// deleting and selecting a cursor in one view is done in the others too, and what they report
// while they follow is not given on. GUI thread only.
class CursorSync
{
public:
    // Every view, in the plot list's order.
    using Views = std::function<std::vector<QPointer<MyCustomPlot>>()>;

    explicit CursorSync(Views views);

    // A key step with no view selected: move runs for every view that has not moved in this
    // step yet, by the step or by following another view (each moves once).
    void stepEach(const std::function<void(MyCustomPlot*)>& move);

    // What a view reports of its cursors, done in the other synchronised views of its source.
    void placed(MyCustomPlot* plot, int num, const QPoint& pos);
    // An index of -1 leaves that cursor where it is.
    void moved(MyCustomPlot* plot, int index1, int index2);
    void deleted(MyCustomPlot* plot, int num);
    void selected(MyCustomPlot* plot, int num);

private:
    // Runs op on every synchronised view of plot's source but plot, under the guard.
    void mirror(MyCustomPlot* plot, const std::function<void(MyCustomPlot*)>& op);
    bool hasStepped(MyCustomPlot* plot) const;

    Views mViews;
    // One guard for all four: an operation given to a view may make it report another one
    // (selecting a hidden cursor places it first), which must not come back.
    bool mMirroring = false;
    // While a key step runs with no view selected: the views moved in it.
    bool mStepping = false;
    std::vector<MyCustomPlot*> mStepMoved;
};

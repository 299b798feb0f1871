#include "ViewSync.h"

#include "MyChannel.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "XAxis.h"

#include <QScopedValueRollback>

#include <algorithm>

ViewSync::ViewSync(Views views, Shown shown, QObject* parent)
    : QObject(parent)
    , mViews(std::move(views))
    , mShown(std::move(shown))
{
}

bool ViewSync::isSynchronized(const MyCustomPlot* plot)
{
    const auto* time = plot ? qobject_cast<const XAxis*>(plot->xAxis) : nullptr;
    return time && time->isSynchronized();
}

void ViewSync::timeRangeChanged(MyCustomPlot* plot, const XAxis& time, const QCPRange& range)
{
    // Only the view whose range changed first gives it to the others; what their own range
    // changes report (also when an axis adjusts the range it is given) stays with them.
    if (!plot || !time.isSynchronized() || mMirroringRange)
        return;
    const QSharedPointer<MyChannel> t = plot->getT();
    mMirroringRange = true;
    for (const QPointer<MyCustomPlot>& other : mViews()) {
        if (!other || other == plot || !t || !isSynchronized(other)
            || other->getDataSource() != plot->getDataSource())
            continue;
        const QSharedPointer<MyChannel> otherT = other->getT();
        if (!otherT || otherT->getName() != t->getName())
            continue;
        if (other->xAxis->range() != range) {
            other->xAxis->setRange(range);
            other->replot(QCustomPlot::rpQueuedReplot);
        }
    }
    mMirroringRange = false;
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void ViewSync::alignSourceViews(DataSource* source, QCPAxis* axis)
{
    if (!axis)
        return;
    const QCPRange range = axis->range();
    const QWidgetList windows = mShown();
    std::vector<QPointer<MyCustomPlot>> aligned;
    {
        // Each view is given the range here; nothing is mirrored from them.
        const QScopedValueRollback<bool> mirroring(mMirroringRange, true);
        for (const QPointer<MyCustomPlot>& plot : mViews()) {
            if (!plot || plot->getDataSource() != source || !isSynchronized(plot)
                || !windows.contains(plot->getDock()))
                continue;
            if (plot->xAxis != axis)
                plot->xAxis->setRange(range);
            aligned.push_back(plot);
        }
    }
    alignMargins(source);
    for (const QPointer<MyCustomPlot>& plot : aligned) {
        if (plot)
            plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

void ViewSync::replotting(MyCustomPlot* plot)
{
    if (!plot || plot == mAdjusting || !isSynchronized(plot))
        return;
    if (!mShown().contains(plot->getDock()))
        return;
    // One alignment per source and turn of the event loop: the views of a source replot one
    // after the other, and each alignment looks at all of them. A replot that comes after the
    // alignment of its source in the same turn gets one more alignment at the end of the turn.
    DataSource* source = plot->getDataSource();
    for (AlignmentTurn& turn : mAlignedThisTurn) {
        if (turn.source == source) {
            turn.again = true;
            return;
        }
    }
    if (mAlignedThisTurn.empty())
        QMetaObject::invokeMethod(
            this, [this] { finishAlignmentTurn(); }, Qt::QueuedConnection);
    mAlignedThisTurn.push_back(AlignmentTurn { source, false });
    alignMargins(source);
}

void ViewSync::finishAlignmentTurn()
{
    std::vector<AlignmentTurn> turns;
    turns.swap(mAlignedThisTurn);
    for (const AlignmentTurn& turn : turns) {
        if (turn.again)
            alignMargins(turn.source);
    }
}

void ViewSync::alignMargins(DataSource* source)
{
    const QWidgetList windows = mShown();
    const auto isAligned = [&windows](MyCustomPlot* other) {
        return isSynchronized(other) && windows.contains(other->getDock());
    };

    int edge = 0;
    for (const QPointer<MyCustomPlot>& other : mViews()) {
        if (!other || other->getDataSource() != source)
            continue;
        const QScopedValueRollback<MyCustomPlot*> adjusting(mAdjusting, other);
        QCPAxisRect* rect = other->axisRect();
        rect->setAutoMargins(QCP::msAll);
        rect->setMinimumMargins(QMargins(15, 15, 15, 15));
        rect->update(QCPLayoutElement::upMargins);
        if (isAligned(other))
            edge = std::max(edge, rect->left());
    }
    for (const QPointer<MyCustomPlot>& other : mViews()) {
        if (!other || other->getDataSource() != source || !isAligned(other))
            continue;
        const QScopedValueRollback<MyCustomPlot*> adjusting(mAdjusting, other);
        QCPAxisRect* rect = other->axisRect();
        if (rect->left() != edge && rect->minimumMargins().left() != edge) {
            rect->setMinimumMargins(QMargins(edge, 15, 15, 15));
            other->replot(QCustomPlot::rpRefreshHint);
        }
    }
}

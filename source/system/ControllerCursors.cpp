// Cursors: the cursor table of the selected view, arrow-key steps that speed up while the keys
// repeat, the main window's cursor commands, and the mirroring of cursor operations between the
// synchronised views of one source.

#include "Controller.h"

#include "CursorSync.h"
#include "MyAxis.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "NumberFormat.h"
#include "XAxis.h"

#include <ToolWindowManager.h>

#include <QDebug>
#include <QStandardItemModel>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

QStandardItem* readingItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QString reading(double value)
{
    return NumberFormat(value, 'f', 9, true);
}

// The exponent of the value axis a mark is drawn on: its own axis while the plot still has it,
// else the axis that carries the channel's label.
int markExponent(MyCustomPlot* plot, const Cursor& mark)
{
    // Only the left axes are searched: a mark whose axis is gone from them falls back to the axis
    // that lists its channel id among its labels.
    const QList<QCPAxis*> axes = plot->axisRect()->axes(QCPAxis::atLeft);
    for (QCPAxis* axis : axes) {
        if (axis == mark.axis)
            return mark.axis->getExponent();
    }
    for (QCPAxis* axis : axes) {
        auto* valueAxis = qobject_cast<MyAxis*>(axis);
        if (valueAxis && valueAxis->hasLabel(mark.channelId))
            return valueAxis->getExponent();
    }
    // Neither axis found: exponent 0 makes the scale 10^0 = 1, so the stored value is shown
    // unchanged.
    return 0;
}

// The largest sample count of the plot's curves.
int sampleCount(MyCustomPlot* plot)
{
    int count = 0;
    // Plottables without a 1D data interface add nothing to the count.
    for (int i = 0; i < plot->plottableCount(); ++i) {
        if (QCPPlottableInterface1D* data = plot->plottable(i)->interface1D())
            count = std::max(count, data->dataCount());
    }
    return count;
}

} // namespace

// Created on first use and shared by every cursor step; when it runs out, keyResetEvent puts the
// step factor back to 1.
QTimer* Controller::keyTimer()
{
    if (!mKeyTimer) {
        mKeyTimer = new QTimer(this);
        mKeyTimer->setSingleShot(true);
        connect(mKeyTimer, &QTimer::timeout, this, &Controller::keyResetEvent);
    }
    return mKeyTimer;
}

bool Controller::isKeyTimerActive() const
{
    return mKeyTimer && mKeyTimer->isActive();
}

// cursor must point to two CursorPoints, the first and second cursor. Changes on any view but the
// selected dock's are ignored, so the table always shows the selected view.
void Controller::cursorChanged(MyCustomPlot* plot, const CursorPoint* cursor)
{
    if (!plot || !cursor || !mCursorModel || !mSelectedDock
        || plot->getDock() != mSelectedDock.data())
        return;
    const CursorPoint& first = cursor[0];
    const CursorPoint& second = cursor[1];
    // An index of -1 marks an unplaced cursor: its cells stay blank, and so does the difference
    // cell unless both are placed.
    const bool firstSet = first.index != -1;
    const bool secondSet = second.index != -1;
    const auto row = [&](const QString& label, const QString& name, double value1, double value2,
                         double difference) -> QList<QStandardItem*> {
        auto* nameItem = new QStandardItem(name);
        nameItem->setToolTip(name);
        return { new QStandardItem(label), nameItem,
            readingItem(firstSet ? reading(value1) : QString()),
            readingItem(secondSet ? reading(value2) : QString()),
            readingItem(firstSet && secondSet ? reading(difference) : QString()) };
    };

    // The table is rebuilt whole on each call, not updated row by row.
    mCursorModel->clear();
    if (const QSharedPointer<MyChannel> time = plot->getT())
        mCursorModel->appendRow(row(
            QStringLiteral("X"), time->getName(), first.key, second.key, second.key - first.key));

    const QColor stripe = mManager->palette().color(QPalette::AlternateBase);
    // Marks are paired by position, so marks beyond the shorter list have no row.
    const int marks = std::min(first.marks.size(), second.marks.size());
    for (int i = 0; i < marks; ++i) {
        const Cursor* mark1 = first.marks.at(i);
        const Cursor* mark2 = second.marks.at(i);
        const QSharedPointer<MyChannel> channel = plot->findIO(mark1->channelId).toStrongRef();
        if (!channel)
            continue;
        // Mark values are in the axis's scaled units. With exponent 3, a mark at 1.5 is shown as
        // 1500.
        const double scale = qPow(10.0, markExponent(plot, *mark1));
        const QList<QStandardItem*> items = row(QStringLiteral("Y"), channel->getName(),
            mark1->value * scale, mark2->value * scale, (mark2->value - mark1->value) * scale);
        // The stripe follows the mark's place in the list, also when a row before it is
        // missing.
        if (i % 2 == 0) {
            for (QStandardItem* item : items)
                item->setBackground(stripe);
        }
        mCursorModel->appendRow(items);
    }

    auto* indexName = new QStandardItem(QStringLiteral("Index"));
    indexName->setToolTip(QStringLiteral("Index"));
    // The index row has no difference cell.
    mCursorModel->appendRow({ new QStandardItem(QStringLiteral("Index")), indexName,
        readingItem(firstSet ? NumberFormat(first.index, 'f', 0, true) : QString()),
        readingItem(secondSet ? QString::number(second.index, 'f', 0) : QString()),
        readingItem(QString()) });
    emit cursorModelChanged();
}

// Each call makes steps larger by a factor of 1.025. Restarting the 200 ms timer below keeps the
// factor growing while calls come faster than that. After a pause, keyResetEvent resets it.
void Controller::moveCursor(int n, bool both)
{
    if (n == 0)
        return;
    mCursorStepFactor *= 1.025;
    keyTimer()->stop();
    const int direction = n > 0 ? 1 : -1;
    const int size = std::abs(n);

    const auto move = [this, size, direction, both](MyCustomPlot* plot) {
        // In double and bounded by the samples there are: the factor grows without bound while
        // the keys repeat.
        double step = size;
        // Only a step of 10 is sped up. It becomes floor(10 * factor), or the visible sample span
        // / 1000 * factor if that is larger, capped at the sample count (at least 1). Example:
        // factor 2 and 50000 visible samples give max(20, 100) = 100 samples.
        if (size == 10 && plot->plottableCount() > 0) {
            if (QCPPlottableInterface1D* curve = plot->plottable(0)->interface1D()) {
                const QCPRange range = plot->xAxis->range();
                const double visible =
                    curve->findEnd(range.upper, true) - curve->findBegin(range.lower, true);
                step = std::floor(10 * mCursorStepFactor);
                const double share = visible / 1000 * mCursorStepFactor;
                if (share > step)
                    step = std::floor(share);
            }
            step = std::min(step, double(std::max(sampleCount(plot), 1)));
        }
        plot->movePlotCursor(int(step) * direction, both);
    };
    // With a dock selected, only its view moves; otherwise mCursorSync's stepEach is handed the
    // same step.
    if (mSelectedDock) {
        if (MyCustomPlot* plot = mSelectedDock->getPlot())
            move(plot);
    } else {
        mCursorSync->stepEach(move);
    }
    // Stopped above and started again here, so the 200 ms count begins after the move.
    keyTimer()->start(200);
}

// Resets the speed-up that moveCursor builds from repeated steps.
void Controller::keyResetEvent()
{
    mCursorStepFactor = 1.0;
    keyTimer()->stop();
}

void Controller::selectCursor(int num)
{
    qInfo() << "selectCursor " << num;
    // The selection is applied to each plot that commandPlots returns, not only the selected one.
    for (MyCustomPlot* plot : commandPlots())
        plot->selectPlotCursor(num);
}

void Controller::setCursor(int num)
{
    qInfo() << "setCursor " << num;
    if (MyCustomPlot* plot = mSelectedDock ? mSelectedDock->getPlot().data() : nullptr)
        plot->setPlotCursor(num);
}

void Controller::deleteCursor(int num)
{
    qInfo() << "deleteCursor " << num;
    if (MyCustomPlot* plot = mSelectedDock ? mSelectedDock->getPlot().data() : nullptr)
        plot->deletePlotCursor(num);
}

void Controller::cursorSetSignal(MyCustomPlot* plot, int num, const QPoint& pos)
{
    mCursorSync->placed(plot, num, pos);
}

// Only the two sample indices reach mCursorSync; the cursor number and the both flag are not
// passed on.
void Controller::cursorMoveSignal(MyCustomPlot* plot, int num, int index1, int index2, bool both)
{
    Q_UNUSED(num)
    Q_UNUSED(both)
    mCursorSync->moved(plot, index1, index2);
}

// Deletion, placement and selection are all handed to mCursorSync with the originating plot, so it
// can mirror them to the other views.
void Controller::cursorDeleteSignal(MyCustomPlot* plot, int num)
{
    mCursorSync->deleted(plot, num);
}

void Controller::cursorSelectSignal(MyCustomPlot* plot, int num)
{
    mCursorSync->selected(plot, num);
}

// Mouse and wheel gestures on a plot: cursor placing, grabbing and removal, rubber-band zoom
// and selection, channel drags off the value-axis labels.

#include "MyCustomPlot.h"

#include "MyAxis.h"
#include "MyAxisRect.h"
#include "MyChannelMime.h"
#include "XAxis.h"

#include <QDebug>
#include <QDrag>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

// Moving the mouse this many pixels (Manhattan) from a press on a channel label is still a click.
constexpr int dragThreshold = 5;

// One drag runner for all plots; when set, it runs channel drags in place of QDrag::exec.
MyCustomPlot::DragRunner& dragRunner()
{
    static MyCustomPlot::DragRunner runner;
    return runner;
}

} // namespace

// Returns the runner it replaces, so a caller can put that one back.
MyCustomPlot::DragRunner MyCustomPlot::setDragRunner(DragRunner runner)
{
    DragRunner previous = std::move(dragRunner());
    dragRunner() = std::move(runner);
    return previous;
}

// The override cursor counts as the magnifier only when it is a bitmap cursor with the hot spot
// and pixels of magnifyCursor.
bool MyCustomPlot::isMagnifying() const
{
    const QCursor* pointer = QGuiApplication::overrideCursor();
    return pointer && pointer->shape() == Qt::BitmapCursor
        && pointer->hotSpot() == magnifyCursor.hotSpot()
        && pointer->pixmap().toImage() == magnifyCursor.pixmap().toImage();
}

bool MyCustomPlot::isZoomGesture(Qt::KeyboardModifiers modifiers) const
{
    return isMagnifying()
        || (modifiers.testFlag(Qt::ShiftModifier) && modifiers.testFlag(Qt::ControlModifier));
}

// The first base call records mMousePressPos, which the cursor grab below measures from. Curves
// are made wholly selectable again, then the modifiers pick the mode: zoom is tested first, so
// Ctrl+Shift zooms; Ctrl or Alt without Shift selects a range to place cursors, Alt+Shift one to
// remove them; a press on a cursor line grabs a cursor; anything else drags the range.
void MyCustomPlot::mousePressEvent(QMouseEvent* event)
{
    QCustomPlot::mousePressEvent(event);

    const QList<QCPCurve*> all = curves();
    for (QCPCurve* curve : all)
        curve->setSelectable(QCP::stWhole);

    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    if (isZoomGesture(modifiers)) {
        setInteraction(QCP::iRangeDrag, false);
        setSelectionRectMode(QCP::srmZoom);
    } else if ((control || alt) && !shift) {
        modifierSelect = true;
        setInteraction(QCP::iRangeDrag, false);
        setSelectionRectMode(QCP::srmSelect);
        for (QCPCurve* curve : all)
            curve->setSelectable(QCP::stDataRange);
    } else if (alt && shift) {
        altShiftSelect = true;
        setInteraction(QCP::iRangeDrag, false);
        setSelectionRectMode(QCP::srmSelect);
        for (QCPCurve* curve : all)
            curve->setSelectable(QCP::stDataRange);
    } else if (qobject_cast<QCPItemLine*>(itemAt(event->localPos(), true))) {
        // The only selectable line items are the cursors' vertical lines.
        setInteraction(QCP::iRangeDrag, false);
        setSelectionRectMode(QCP::srmNone);
        setCursor(Qt::SizeHorCursor);
        // The grabbed cursor is the one nearer the press, ties going to cursor 1: a press at x 100
        // with cursors at x 90 and 130 on its height grabs cursor 0.
        const int to0 = (mMousePressPos - plotCursors->point(0).pos).manhattanLength();
        const int to1 = (mMousePressPos - plotCursors->point(1).pos).manhattanLength();
        dragCursor = to0 < to1 ? 0 : 1;
        // No second base call and no pending press: moving now moves the cursor, never the range
        // or a channel.
        return;
    } else {
        setInteraction(QCP::iRangeDrag, true);
        setSelectionRectMode(QCP::srmNone);
    }

    // A pending press may still become a channel drag in mouseMoveEvent.
    mousePressed = true;
    // Again, now with the interaction and selection mode of this press.
    QCustomPlot::mousePressEvent(event);
}

void MyCustomPlot::mouseMoveEvent(QMouseEvent* event)
{
    // A grabbed cursor snaps to the data index nearest the pointer on each move, and listeners get
    // both cursors' indices; the base class is not called, so nothing else moves.
    if (dragCursor != -1) {
        setCursor(Qt::SizeHorCursor);
        CursorPoint& cursor = plotCursors->point(dragCursor);
        cursor.index = plotCursors->nearestIndex(event->pos());
        cursor.pos = event->pos();
        updateCursors(true);
        emit cursorMoveSignal(
            this, dragCursor, plotCursors->point(0).index, plotCursors->point(1).index, false);
        return;
    }

    // Past the threshold the press stops being a click: 3 px right and 3 down give 6, above 5. A
    // press on a channel label starts a channel drag; one on another part of an axis hands that
    // axis's range to the user.
    if (mousePressed && (mMousePressPos - event->pos()).manhattanLength() > dragThreshold) {
        mousePressed = false;
        for (MyAxis* axis : valueAxes()) {
            const int part = axis->getPartAt(mMousePressPos);
            if (part >= 8) {
                axis->stopDragging();
                setInteraction(QCP::iRangeDrag, true);
                setSelectionRectMode(QCP::srmNone);
                modifierSelect = false;
                if (const QSharedPointer<MyChannel> channel = findIO(part / 8 - 1).toStrongRef()) {
                    startChannelDrag(axis, channel, event->modifiers());
                    return;
                }
            } else if (part % 8 != 0) {
                // The user takes the axis's range in hand.
                axis->setAutoScale(false);
            }
        }
    } else {
        // Otherwise the pointer shape tells whether something selectable lies under it.
        setCursor(testSelectableAt(QCursor::pos()) ? Qt::PointingHandCursor : Qt::OpenHandCursor);
    }

    QCustomPlot::mouseMoveEvent(event);
}

void MyCustomPlot::startChannelDrag(
    MyAxis* axis, const QSharedPointer<MyChannel>& channel, Qt::KeyboardModifiers modifiers)
{
    // Deleted later, after the drag's own events: QDrag::exec schedules that too.
    const QPointer<QDrag> drag = new QDrag(this);
    auto* mime = new MyChannelMime(axis, this, channel);
    mime->setText(QString::number(channel->getId()));
    drag->setMimeData(mime);

    QFont labelFont = font();
    // A font sized in pixels has no point size, so whichever size is set grows by 15 percent.
    if (labelFont.pointSizeF() > 0)
        labelFont.setPointSizeF(labelFont.pointSizeF() * 1.15);
    else
        labelFont.setPixelSize(qRound(labelFont.pixelSize() * 1.15));
    const QString name = channel->getName();
    const QRect bounds = QFontMetrics(labelFont).boundingRect(QRect(), Qt::TextDontClip, name);
    // At least one pixel each way, so an empty name still gives a valid pixmap.
    QPixmap image(bounds.size().expandedTo(QSize(1, 1)));
    image.fill(QColor(0, 0, 0, 128));
    {
        QPainter painter(&image);
        painter.setFont(labelFont);
        painter.setPen(axis->getLabelColor(channel->getId()));
        painter.drawText(image.rect(), Qt::AlignCenter, name);
    }
    drag->setPixmap(image);

    // Ctrl proposes a copy, anything else a move; both stay allowed, so the target may pick the
    // other.
    const Qt::DropAction defaultAction =
        modifiers.testFlag(Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    const DragRunner& runner = dragRunner();
    const Qt::DropAction result =
        runner ? runner(*drag, actions, defaultAction) : drag->exec(actions, defaultAction);
    // The receiving plot has turned the drop into a command already.
    if (result == Qt::MoveAction)
        qDebug() << "moveaction";
    // The QPointer is null if the drag was deleted meanwhile.
    if (drag)
        drag->deleteLater();
}

void MyCustomPlot::mouseReleaseEvent(QMouseEvent* event)
{
    const bool zoom = isZoomGesture(event->modifiers());
    // Any release with the zoom gesture hands the time axis's range to the user.
    if (zoom)
        autoScale = false;

    // Zoom mode is set at press, so this also needs the gesture still held at release.
    if (!mMouseHasMoved && selectionRectMode() == QCP::srmZoom && zoom) {
        // A click with the zoom gesture zooms about the clicked point. The press is over: a
        // press still pending would turn the next plain move into a channel drag.
        mousePressed = false;
        if (mSelectionRect)
            mSelectionRect->cancel();
        setInteraction(QCP::iRangeDrag, true);
        setSelectionRectMode(QCP::srmNone);
        // The axis rect gets the release with the press position, to zoom about the click.
        getAxisRect()->mouseReleaseEvent(event, mMousePressPos);
        return;
    }

    mousePressed = false;
    if (dragCursor != -1) {
        setCursor(Qt::PointingHandCursor);
        dragCursor = -1;
    }

    // The library passes the part of a clicked axis on as a QCPAxis::SelectablePart. A channel
    // label's code is none: the library gets its part alone, axisClicked the whole code.
    axisClickPart = 0;
    // For a code of 27 the library sees part 3 while axisClickPart keeps 27, which names channel
    // 2.
    if (qobject_cast<QCPAxis*>(mMouseSignalLayerable)) {
        axisClickPart = mMouseSignalLayerableDetails.toInt();
        mMouseSignalLayerableDetails
            = QVariant::fromValue(static_cast<QCPAxis::SelectablePart>(axisClickPart & 7));
    }
    QCustomPlot::mouseReleaseEvent(event);

    if (isMagnifying())
        emit zoomed();

    // When nothing at all is selected, listeners learn it through an empty channel, no axis and
    // black.
    bool anySelected = !selectedPlottables().isEmpty() || !selectedItems().isEmpty();
    for (const QCPAxis* axis : getAxisRect()->axes()) {
        if (axis->selectedParts() != QCPAxis::spNone)
            anySelected = true;
    }
    if (!anySelected)
        emit selectionChanged(this, QWeakPointer<MyChannel>(), nullptr, QColor(Qt::black));

    // A release that ends a cursor gesture opens no context menu; a right click opens one only
    // over empty space.
    if (modifierSelect)
        placeCursorsByMouse(event);
    else if (altShiftSelect)
        removeCursorsByMouse(event);
    else if (event->button() == Qt::RightButton && !layerableAt(event->localPos(), true))
        emit contextPlot(this, event->pos());
}

// While cursors are placed acceptDataChanges is off, so dataChanged ignores changes until it is
// done. A drag sets cursor 0 at the press and 1 at the release; a left click sets 0, a right click
// 1, both at the release. Each curve whose channel has a mark on both cursors is placed in turn,
// so the cursorSetSignal emits come once per such curve.
void MyCustomPlot::placeCursorsByMouse(const QMouseEvent* event)
{
    modifierSelect = false;
    acceptDataChanges = false;

    const QPoint press = mMousePressPos;
    const QPoint release = event->pos();
    const int s = plotCursors->nearestIndex(press);
    const int e = plotCursors->nearestIndex(release);
    const auto place = [this](CursorPoint& cursor, Cursor* mark, QCPCurve* curve, int index,
                           const QPoint& pos) {
        cursor.line->setVisible(true);
        cursor.arrow->setVisible(true);
        cursor.label->setVisible(true);
        if (mark->arrow)
            mark->arrow->setVisible(true);
        if (mark->text)
            mark->text->setVisible(true);
        cursor.index = index;
        cursor.pos = pos;
        cursor.key = PlotCursors::curveKey(curve, index);
        mark->value = PlotCursors::curveValue(curve, index);
    };
    const auto selectOnly = [this](int n) {
        plotCursors->point(n).line->setSelected(true);
        plotCursors->point(1 - n).line->setSelected(false);
    };

    for (QCPCurve* curve : curves()) {
        const QSharedPointer<MyChannel> channel = channelOf(curve);
        if (!channel || !channel->isValid())
            continue;
        const int count = curve->dataCount();
        // A curve too short for either index is skipped: an index of 500 on a curve of 400 points.
        if (count <= s || count <= e)
            continue;
        Cursor* first = plotCursors->point(0).markOf(channel->getId());
        Cursor* second = plotCursors->point(1).markOf(channel->getId());
        if (!first || !second)
            continue;
        if (mMouseHasMoved) {
            place(plotCursors->point(0), first, curve, s, press);
            place(plotCursors->point(1), second, curve, e, release);
            selectOnly(0);
            emit cursorSetSignal(this, 0, press);
            emit cursorSetSignal(this, 1, release);
        } else if (event->button() == Qt::LeftButton) {
            place(plotCursors->point(0), first, curve, e, release);
            selectOnly(0);
            emit cursorSetSignal(this, 0, release);
        } else if (event->button() == Qt::RightButton) {
            place(plotCursors->point(1), second, curve, e, release);
            selectOnly(1);
            emit cursorSetSignal(this, 1, release);
        }
    }

    acceptDataChanges = true;
    drawCursors();
}

// A drag removes both cursors; a left click removes cursor 0, a right click cursor 1, and the
// other cursor, if still placed (index not -1), becomes the selected one.
void MyCustomPlot::removeCursorsByMouse(const QMouseEvent* event)
{
    altShiftSelect = false;
    const auto remove = [this](int n) {
        CursorPoint& cursor = plotCursors->point(n);
        plotCursors->setShown(cursor, false);
        cursor.index = -1;
        cursor.line->setSelected(false);
    };
    if (mMouseHasMoved) {
        remove(0);
        remove(1);
    } else if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        const int n = event->button() == Qt::LeftButton ? 0 : 1;
        remove(n);
        if (plotCursors->point(1 - n).index != -1)
            plotCursors->point(1 - n).line->setSelected(true);
    }
    drawCursors();
}

// Wheeling over a value axis hands that axis's range to the user; elsewhere the time axis stops
// following the data. The wheel is then passed on to the base class.
void MyCustomPlot::wheelEvent(QWheelEvent* event)
{
    bool onValueAxis = false;
    for (MyAxis* axis : valueAxes()) {
        if (axis->getPartAt(event->position()) != 0) {
            axis->setAutoScale(false);
            onValueAxis = true;
        }
    }
    if (!onValueAxis)
        autoScale = false;
    QCustomPlot::wheelEvent(event);
}

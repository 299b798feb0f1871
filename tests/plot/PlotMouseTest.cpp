// Mouse and wheel gestures on a plot, with synthetic events: cursors placed, removed and grabbed,
// channel drags off a label (through a drag runner, since a drag cannot run offscreen), zooms,
// the plot's context menu request and the auto-scale flags the gestures switch off.

#include "PlotTestSupport.h"

#include "MyChannelMime.h"
#include "MyDockWidget.h"

#include <QApplication>
#include <QSignalSpy>
#include <QDrag>
#include <QDropEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Events as the window system delivers them to the plot.
void sendMouse(MyCustomPlot* plot, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(type, pos, plot->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(plot, &event);
}

void press(MyCustomPlot* plot, const QPoint& pos, Qt::MouseButton button,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(plot, QEvent::MouseButtonPress, pos, button, button, modifiers);
}

void moveTo(MyCustomPlot* plot, const QPoint& pos, Qt::MouseButtons buttons,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(plot, QEvent::MouseMove, pos, Qt::NoButton, buttons, modifiers);
}

void release(MyCustomPlot* plot, const QPoint& pos, Qt::MouseButton button,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(plot, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
}

void click(MyCustomPlot* plot, const QPoint& pos, Qt::MouseButton button,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    press(plot, pos, button, modifiers);
    release(plot, pos, button, modifiers);
}

// A press, two moves on the way and the release at to.
void dragMouse(MyCustomPlot* plot, const QPoint& from, const QPoint& to, Qt::MouseButton button,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    press(plot, from, button, modifiers);
    moveTo(plot, (from + to) / 2, button, modifiers);
    moveTo(plot, to, button, modifiers);
    release(plot, to, button, modifiers);
}

void wheel(MyCustomPlot* plot, const QPoint& pos, int angle)
{
    QWheelEvent event(QPointF(pos), QPointF(plot->mapToGlobal(pos)), QPoint(), QPoint(0, angle),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &event);
}

// Puts a drag runner in place while it lives and restores the one before.
class DragCapture
{
public:
    explicit DragCapture(Qt::DropAction result = Qt::IgnoreAction)
    {
        mPrevious = MyCustomPlot::setDragRunner(
            [this, result](QDrag& drag, Qt::DropActions actions, Qt::DropAction defaultAction) {
                ++count;
                supported = actions;
                proposed = defaultAction;
                pixmapSize = drag.pixmap().size();
                corner = drag.pixmap().toImage().pixelColor(0, 0);
                if (const auto* mime = qobject_cast<const MyChannelMime*>(drag.mimeData())) {
                    channel = mime->getChannel();
                    sender = mime->getSender();
                    plot = mime->getPlot();
                    text = mime->text();
                }
                if (during)
                    return during(drag, defaultAction);
                return result;
            });
    }
    ~DragCapture() { MyCustomPlot::setDragRunner(mPrevious); }
    DragCapture(const DragCapture&) = delete;
    DragCapture& operator=(const DragCapture&) = delete;

    std::function<Qt::DropAction(QDrag&, Qt::DropAction)> during;
    int count = 0;
    Qt::DropActions supported;
    Qt::DropAction proposed = Qt::IgnoreAction;
    QSize pixmapSize;
    QColor corner;
    QSharedPointer<MyChannel> channel;
    MyAxis* sender = nullptr;
    MyCustomPlot* plot = nullptr;
    QString text;

private:
    MyCustomPlot::DragRunner mPrevious;
};

// The override cursor the main window shows while zooming, while it lives.
class MagnifyPointer
{
public:
    MagnifyPointer()
    {
        QApplication::setOverrideCursor(QCursor(QPixmap(QStringLiteral(":magnify.cur")), 9, 9));
    }
    ~MagnifyPointer() { QApplication::restoreOverrideCursor(); }
    MagnifyPointer(const MagnifyPointer&) = delete;
    MagnifyPointer& operator=(const MagnifyPointer&) = delete;
};

// 41 samples over 0..20 s: speed = 2 t (0..40) on one axis and pressure = 1500 + 40 i on
// another (exponent 3).
class Mouse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qRegisterMetaType<MyCustomPlot*>();
        // A fresh view: table rows call this again.
        view = std::make_unique<PlotView>();
        placed.clear();
        feedSpeedAnd(*view, QStringLiteral("pressure"), [](int i) { return 1500 + 40 * i; });
        speedChannel = view->sourceChannel(QStringLiteral("speed"));
        pressureChannel = view->sourceChannel(QStringLiteral("pressure"));
        speedAxis = view->plot->addIO(speedChannel, false, nullptr);
        pressureAxis = view->plot->addIO(pressureChannel, false, nullptr);
        view->render();
        QObject::connect(view->plot, &MyCustomPlot::cursorSetSignal,
            [this](MyCustomPlot*, int n, const QPoint& pos) {
                placed << QStringLiteral("%1@%2").arg(n).arg(pos.x());
            });
    }

    // A point of the plot area at time key, on the speed axis at value.
    QPoint at(double key, double value = 5) const
    {
        return pixelOf(view->plot, speedAxis, key, value);
    }
    const CursorPoint& cursor(int n) { return cursorsOf(view->plot)[n]; }
    QPoint labelCentre(MyAxis* axis, int i = 0) const
    {
        return axis->getPainter()->labelSelectionBoxes().at(i).center();
    }
    // A point of the axis's tick labels away from the axis line.
    static QPoint tickLabelPoint(const MyAxis* axis)
    {
        const QRect box = axis->getPainter()->tickLabelsSelectionBox();
        return QPoint(box.left() + 2, box.center().y());
    }
    double markValue(int n, const MyChannel& channel)
    {
        for (const Cursor* mark : cursor(n).marks) {
            if (mark->channelId == channel.getId())
                return mark->value;
        }
        return qQNaN();
    }

    std::unique_ptr<PlotView> view;
    QSharedPointer<MyChannel> speedChannel;
    QSharedPointer<MyChannel> pressureChannel;
    MyAxis* speedAxis = nullptr;
    MyAxis* pressureAxis = nullptr;
    QStringList placed;
};

} // namespace

TEST_F(Mouse, ModifierGesturesPlaceCursorsAtTheNearestSamples)
{
    // Keys between the samples (every 0.5 s): 7.3 is nearest to sample 15 (7.5), 3.1 to
    // sample 6 (3.0), 12.8 to sample 26 (13.0).
    struct Row
    {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        double pressKey;
        double releaseKey;
        int index0;
        int index1;
        int selected;
    };
    const Row rows[] = {
        { "control_left_click", Qt::LeftButton, Qt::ControlModifier, 7.3, 7.3, 15, -1, 0 },
        { "control_right_click", Qt::RightButton, Qt::ControlModifier, 7.3, 7.3, -1, 15, 1 },
        { "alt_left_click", Qt::LeftButton, Qt::AltModifier, 7.3, 7.3, 15, -1, 0 },
        { "control_drag", Qt::LeftButton, Qt::ControlModifier, 3.1, 12.8, 6, 26, 0 },
        { "alt_drag_right_button", Qt::RightButton, Qt::AltModifier, 3.1, 12.8, 6, 26, 0 },
        { "control_middle_click", Qt::MiddleButton, Qt::ControlModifier, 7.3, 7.3, -1, -1, -1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        const QPoint from = at(row.pressKey);
        const QPoint to = at(row.releaseKey);
        if (from == to)
            click(view->plot, from, row.button, row.modifiers);
        else
            dragMouse(view->plot, from, to, row.button, row.modifiers);

        QStringList expected;
        for (int n = 0; n < 2; ++n) {
            const int index = n == 0 ? row.index0 : row.index1;
            EXPECT_EQ(cursor(n).index, index) << n;
            EXPECT_EQ(cursor(n).line->visible(), index != -1) << n;
            EXPECT_EQ(cursor(n).line->selected(), row.selected == n) << n;
            if (index == -1)
                continue;
            EXPECT_DOUBLE_EQ(cursor(n).key, index * 0.5) << n;
            EXPECT_DOUBLE_EQ(markValue(n, *speedChannel), index) << n;
            // pressure is stored in thousands on its axis.
            EXPECT_DOUBLE_EQ(markValue(n, *pressureChannel), (1500 + 40 * index) / 1000.0) << n;
            const QPoint pos = n == 0 && from != to ? from : to;
            EXPECT_EQ(cursor(n).pos, pos) << n;
            // Once per curve that qualifies.
            expected << QStringLiteral("%1@%2").arg(n).arg(pos.x())
                     << QStringLiteral("%1@%2").arg(n).arg(pos.x());
        }
        if (from != to)
            expected =
                QStringList { expected.at(0), expected.at(2), expected.at(1), expected.at(3) };
        EXPECT_EQ(placed, expected);
    }
}

TEST_F(Mouse, AltShiftGesturesRemoveCursors)
{
    struct Row
    {
        const char* name;
        bool both; // both cursors placed first, else cursor 0 alone
        Qt::MouseButton button;
        bool drag;
        bool placed0;
        bool placed1;
        int selected;
    };
    const Row rows[] = {
        { "left_click_removes_0_selects_1", true, Qt::LeftButton, false, false, true, 1 },
        { "right_click_removes_1_selects_0", true, Qt::RightButton, false, true, false, 0 },
        { "drag_removes_both", true, Qt::LeftButton, true, false, false, -1 },
        { "left_click_with_1_not_placed", false, Qt::LeftButton, false, false, false, -1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        view->plot->setPlotCursor(0, at(4));
        if (row.both)
            view->plot->setPlotCursor(1, at(16));
        QSignalSpy deleted(view->plot, &MyCustomPlot::cursorDeleteSignal);
        const Qt::KeyboardModifiers altShift = Qt::AltModifier | Qt::ShiftModifier;
        if (row.drag)
            dragMouse(view->plot, at(8), at(12), row.button, altShift);
        else
            click(view->plot, at(10), row.button, altShift);

        const bool placedNow[] = { row.placed0, row.placed1 };
        for (int n = 0; n < 2; ++n) {
            EXPECT_EQ(cursor(n).index != -1, placedNow[n]) << n;
            EXPECT_EQ(cursor(n).line->visible(), placedNow[n]) << n;
            EXPECT_EQ(cursor(n).label->visible(), placedNow[n]) << n;
            for (const Cursor* mark : cursor(n).marks)
                EXPECT_EQ(mark->text->visible(), placedNow[n]) << n;
            EXPECT_EQ(cursor(n).line->selected(), row.selected == n) << n;
        }
        // The controller learns of it through cursorChanged.
        EXPECT_EQ(deleted.count(), 0);
    }
}

TEST_F(Mouse, PressOnACursorLineGrabsTheNearerCursor)
{
    // Both cursors on the sample at 10 s, their last pixel positions 100 pixels apart vertically;
    // a press exactly halfway grabs cursor 1.
    struct Row
    {
        const char* name;
        int pressY;
        int grabbed;
    };
    const Row rows[] = {
        { "nearer_to_0", 130, 0 },
        { "halfway", 150, 1 },
        { "nearer_to_1", 170, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        const int x = at(10).x();
        view->plot->setPlotCursor(0, QPoint(x, 100));
        view->plot->setPlotCursor(1, QPoint(x, 200));
        view->render();
        ASSERT_EQ(cursor(0).index, 20);
        ASSERT_EQ(cursor(1).index, 20);

        QList<QList<int>> moves;
        QObject::connect(view->plot, &MyCustomPlot::cursorMoveSignal,
            [&moves](MyCustomPlot*, int n, int index0, int index1, bool both) {
                moves.append({ n, index0, index1, both ? 1 : 0 });
            });
        press(view->plot, QPoint(x, row.pressY), Qt::LeftButton);
        EXPECT_EQ(view->plot->cursor().shape(), Qt::SizeHorCursor);
        // 14.2 s is nearest to sample 28 (14.0).
        const QPoint to(at(14.2).x(), row.pressY);
        moveTo(view->plot, to, Qt::LeftButton);
        const int other = 1 - row.grabbed;
        EXPECT_EQ(cursor(row.grabbed).index, 28);
        EXPECT_DOUBLE_EQ(cursor(row.grabbed).key, 14.0);
        EXPECT_EQ(cursor(row.grabbed).pos, to);
        EXPECT_EQ(cursor(other).index, 20);
        ASSERT_EQ(moves.size(), 1);
        EXPECT_EQ(moves.first(), (QList<int> { row.grabbed, cursor(0).index, cursor(1).index, 0 }));
        release(view->plot, to, Qt::LeftButton);
        EXPECT_EQ(view->plot->cursor().shape(), Qt::PointingHandCursor);

        // Released: moving on moves no cursor.
        moveTo(view->plot, at(18), Qt::NoButton);
        EXPECT_EQ(cursor(row.grabbed).index, 28);
        EXPECT_EQ(moves.size(), 1);
    }
}

TEST_F(Mouse, ChannelDragStartsOnTheSixthPixel)
{
    struct Row
    {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        Qt::DropAction proposed;
    };
    const Row rows[] = {
        { "move_by_default", Qt::NoModifier, Qt::MoveAction },
        { "copy_with_control", Qt::ControlModifier, Qt::CopyAction },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        DragCapture capture;
        const QPoint start = labelCentre(speedAxis);
        ASSERT_EQ(speedAxis->getPartAt(start), (speedChannel->getId() + 1) * 8 + 4);
        press(view->plot, start, Qt::LeftButton);
        moveTo(view->plot, start + QPoint(3, 2), Qt::LeftButton, row.modifiers);
        EXPECT_EQ(capture.count, 0) << "5 pixels are still a click";
        moveTo(view->plot, start + QPoint(3, 3), Qt::LeftButton, row.modifiers);
        ASSERT_EQ(capture.count, 1);
        EXPECT_EQ(capture.supported, Qt::CopyAction | Qt::MoveAction);
        EXPECT_EQ(capture.proposed, row.proposed);
        EXPECT_EQ(capture.channel, speedChannel);
        EXPECT_EQ(capture.sender, speedAxis);
        EXPECT_EQ(capture.plot, view->plot);
        EXPECT_EQ(capture.text, QStringLiteral("speed"));

        // The name in the plot's font enlarged by 15 %, on black at half opacity.
        QFont font = view->plot->font();
        font.setPointSizeF(font.pointSizeF() * 1.15);
        EXPECT_EQ(capture.pixmapSize,
            QFontMetrics(font)
                .boundingRect(QRect(), Qt::TextDontClip, QStringLiteral("speed"))
                .size());
        EXPECT_EQ(capture.corner, QColor(0, 0, 0, 128));

        // One drag per press.
        moveTo(view->plot, start + QPoint(30, 30), Qt::LeftButton, row.modifiers);
        release(view->plot, start + QPoint(30, 30), Qt::LeftButton);
        EXPECT_EQ(capture.count, 1);
    }

    // A zoom click on a label ends its press: moving on afterwards drags nothing.
    SetUp();
    DragCapture capture;
    const QPoint start = labelCentre(speedAxis);
    click(view->plot, start, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    moveTo(view->plot, start + QPoint(30, 0), Qt::NoButton);
    EXPECT_EQ(capture.count, 0);
}

TEST_F(Mouse, ChannelDraggedOntoAnotherAxisBecomesAMoveCommand)
{
    QStringList moved;
    QObject::connect(view->plot, &MyCustomPlot::moveCommand,
        [&moved](MyCustomPlot* plot, MyCustomPlot* from, MyAxis* axis, MyAxis* fromAxis,
            QSharedPointer<MyChannel> channel) {
            moved << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(plot->getId())
                         .arg(from->getId())
                         .arg(axis->getId())
                         .arg(fromAxis->getId())
                         .arg(channel->getId());
        });
    DragCapture capture;
    // The runner delivers the drop on the pressure axis's label, as the window system would.
    const QPoint target = labelCentre(pressureAxis);
    capture.during = [&](QDrag& drag, Qt::DropAction action) {
        // Shift asks the window system for a move, Control for a copy.
        const Qt::KeyboardModifiers keys =
            action == Qt::MoveAction ? Qt::ShiftModifier : Qt::ControlModifier;
        QDropEvent drop(QPointF(target), Qt::CopyAction | Qt::MoveAction, drag.mimeData(),
            Qt::LeftButton, keys);
        EXPECT_EQ(drop.proposedAction(), action);
        // Straight to the plot: the application would route a drop to the target of a drag
        // enter of the window system's drag.
        static_cast<QObject*>(view->plot)->event(&drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    };
    MessageLog log;
    const QPoint start = labelCentre(speedAxis);
    press(view->plot, start, Qt::LeftButton);
    moveTo(view->plot, start + QPoint(10, 0), Qt::LeftButton);
    release(view->plot, start + QPoint(10, 0), Qt::LeftButton);

    // This plot twice, to the pressure axis from the speed axis.
    EXPECT_EQ(moved,
        QStringList { QStringLiteral("%1 %1 %2 %3 %4")
                          .arg(view->plot->getId())
                          .arg(pressureAxis->getId())
                          .arg(speedAxis->getId())
                          .arg(speedChannel->getId()) });
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("^moveaction$")), 1)
        << log.texts(QtDebugMsg).join(QLatin1Char('|')).toStdString();
    // The plot itself changes nothing: the controller's command does.
    EXPECT_TRUE(speedAxis->hasLabel(speedChannel->getId()));
}

TEST_F(Mouse, DraggingFromTheTickLabelsTakesTheAxisOutOfAutoScaling)
{
    DragCapture capture;
    // The axis's own box spans its tick labels: the press hits the axis, not a channel label.
    const QPoint start = tickLabelPoint(pressureAxis);
    ASSERT_GT(pressureAxis->getPartAt(start), 0);
    ASSERT_LT(pressureAxis->getPartAt(start), 8);
    press(view->plot, start, Qt::LeftButton);
    moveTo(view->plot, start + QPoint(0, 5), Qt::LeftButton);
    EXPECT_TRUE(pressureAxis->getAutoScale());
    moveTo(view->plot, start + QPoint(0, 6), Qt::LeftButton);
    release(view->plot, start + QPoint(0, 6), Qt::LeftButton);
    EXPECT_FALSE(pressureAxis->getAutoScale());
    EXPECT_TRUE(speedAxis->getAutoScale());
    EXPECT_TRUE(view->plot->isAutoScale());
    EXPECT_EQ(capture.count, 0);
}

TEST_F(Mouse, ZoomGestures)
{
    QSignalSpy zoomed(view->plot, &MyCustomPlot::zoomed);
    const Qt::KeyboardModifiers zoomKeys = Qt::ShiftModifier | Qt::ControlModifier;
    const QCPRange before = view->plot->xAxis->range();

    // A click zooms in by the rectangle's factor about the clicked time.
    const QPoint point = at(6, 20);
    const double c = view->plot->xAxis->pixelToCoord(point.x());
    click(view->plot, point, Qt::LeftButton, zoomKeys);
    const double factor = view->plot->axisRect()->rangeZoomFactor(Qt::Horizontal);
    EXPECT_NEAR(view->plot->xAxis->range().lower, c + (before.lower - c) * factor, 1e-9);
    EXPECT_NEAR(view->plot->xAxis->range().upper, c + (before.upper - c) * factor, 1e-9);
    EXPECT_FALSE(view->plot->isAutoScale());
    EXPECT_EQ(zoomed.count(), 0);
    EXPECT_TRUE(view->plot->interactions().testFlag(QCP::iRangeDrag));
    EXPECT_EQ(view->plot->selectionRectMode(), QCP::srmNone);

    // A rubber band zooms to the rectangle on the time axis and every value axis.
    view->plot->setAutoScale(true);
    const QPoint from = at(4, 30);
    const QPoint to = at(9, 10);
    const double left = view->plot->xAxis->pixelToCoord(from.x());
    const double right = view->plot->xAxis->pixelToCoord(to.x());
    const double top = speedAxis->pixelToCoord(from.y());
    const double bottom = speedAxis->pixelToCoord(to.y());
    // Within a pixel and a half: the band's rectangle ends at the release pixel or just past it.
    const double keyPixel =
        1.5 * qAbs(view->plot->xAxis->pixelToCoord(1) - view->plot->xAxis->pixelToCoord(0));
    const double valuePixel = 1.5 * qAbs(speedAxis->pixelToCoord(1) - speedAxis->pixelToCoord(0));
    dragMouse(view->plot, from, to, Qt::LeftButton, zoomKeys | Qt::AltModifier);
    EXPECT_NEAR(view->plot->xAxis->range().lower, left, keyPixel);
    EXPECT_NEAR(view->plot->xAxis->range().upper, right, keyPixel);
    EXPECT_NEAR(speedAxis->range().lower, bottom, valuePixel);
    EXPECT_NEAR(speedAxis->range().upper, top, valuePixel);
    EXPECT_FALSE(view->plot->isAutoScale());
    EXPECT_EQ(zoomed.count(), 0);

    // With the zoom pointer no key is needed, and the controller hears of the zoom.
    MagnifyPointer magnify;
    view->plot->setAutoScale(true);
    const QPoint a = at(5, 20);
    const QPoint b = at(7, 15);
    const double newLeft = view->plot->xAxis->pixelToCoord(a.x());
    const double newRight = view->plot->xAxis->pixelToCoord(b.x());
    const double newPixel =
        1.5 * qAbs(view->plot->xAxis->pixelToCoord(1) - view->plot->xAxis->pixelToCoord(0));
    dragMouse(view->plot, a, b, Qt::LeftButton);
    EXPECT_NEAR(view->plot->xAxis->range().lower, newLeft, newPixel);
    EXPECT_NEAR(view->plot->xAxis->range().upper, newRight, newPixel);
    EXPECT_FALSE(view->plot->isAutoScale());
    EXPECT_EQ(zoomed.count(), 1);
    // No cursor was touched by any of it.
    EXPECT_EQ(cursor(0).index, -1);
    EXPECT_EQ(cursor(1).index, -1);
}

TEST_F(Mouse, RightClickOnEmptyAreaAsksForThePlotMenu)
{
    QList<QPoint> asked;
    int cleared = 0;
    QObject::connect(view->plot, &MyCustomPlot::contextPlot,
        [&asked](MyCustomPlot*, QPoint pos) { asked << pos; });
    QObject::connect(view->plot, &MyCustomPlot::selectionChanged,
        [&cleared](MyCustomPlot*, QWeakPointer<MyChannel> channel, MyAxis* axis, QColor color) {
            if (!channel && !axis && color == QColor(Qt::black))
                ++cleared;
        });

    // speed runs from 0 to 40 over 20 s: at 15 s it is at 30, far from 5.
    const QPoint empty = at(15, 5);
    click(view->plot, empty, Qt::RightButton);
    EXPECT_EQ(asked, QList<QPoint> { empty });
    EXPECT_EQ(cleared, 1);

    // On a curve (selectable) there is no plot menu.
    asked.clear();
    click(view->plot, at(10, 20), Qt::RightButton);
    EXPECT_TRUE(asked.isEmpty());
    // Nor on a left click.
    click(view->plot, empty, Qt::LeftButton);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(Mouse, WheelTakesTheAxisUnderItOutOfAutoScaling)
{
    // Over a value axis: only that axis, and the wheel still reaches the axis rectangle, which
    // moves the value ranges.
    const QCPRange range = pressureAxis->range();
    wheel(view->plot, tickLabelPoint(pressureAxis), 120);
    EXPECT_FALSE(pressureAxis->getAutoScale());
    EXPECT_TRUE(speedAxis->getAutoScale());
    EXPECT_TRUE(view->plot->isAutoScale());
    EXPECT_NEAR(pressureAxis->range().lower, range.lower + range.size() / 10, 1e-9);

    // Elsewhere only the time axis.
    SetUp();
    wheel(view->plot, at(10, 5), 120);
    EXPECT_FALSE(view->plot->isAutoScale());
    EXPECT_TRUE(pressureAxis->getAutoScale());
    EXPECT_TRUE(speedAxis->getAutoScale());
}

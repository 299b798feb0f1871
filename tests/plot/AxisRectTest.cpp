// Wheel and click zoom of the axis rectangle, directly and through the plot widget.

#include "PlotTestSupport.h"

#include "MyAxisRect.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtMath>

#include <gtest/gtest.h>

namespace {

// A view with one linear value axis (0 .. 10) that, as once channels are shown, every axis is
// dragged and zoomed by the rectangle.
struct WheelView
{
    // The value axis is added before the drag and zoom lists are set, so both lists hold it along
    // with the time axis; an axis added later is in neither list until the lists are set again.
    // Rendering comes before any test reads rect() or pixelToCoord, so those read a laid-out
    // rectangle.
    WheelView()
    {
        axis = view.plot->addAxis();
        axis->setRange(0, 10);
        rect()->setRangeDragAxes(rect()->axes());
        rect()->setRangeZoomAxes(rect()->axes());
        view.render();
    }
    // The cast holds only while the plot's axis rectangle is a MyAxisRect; the tests call its
    // wheelEvent and mouseReleaseEvent directly through it.
    MyAxisRect* rect() const { return static_cast<MyAxisRect*>(view.plot->axisRect()); }
    // The time axis is the plot's x axis, and every test expects it to start at 0 .. 20.
    QCPAxis* time() const { return view.plot->xAxis; }

    PlotView view;
    MyAxis* axis = nullptr;
};

// Only the vertical angle delta is set, 120 being one wheel notch; the pixel delta stays empty, no
// button is held and the delta is not inverted.
QWheelEvent wheelAt(const QPointF& pos, int delta, Qt::KeyboardModifiers modifiers)
{
    return QWheelEvent(
        pos, pos, QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
}

// The range scaled by factor about center, as zooming around a point does.
QCPRange scaledAbout(const QCPRange& range, double factor, double center)
{
    // Each bound keeps its distance from center times factor, so 0 .. 20 scaled by 0.85 about 10
    // gives 10 - 8.5 = 1.5 and 10 + 8.5 = 18.5.
    return QCPRange(
        center + (range.lower - center) * factor, center + (range.upper - center) * factor);
}

void expectRange(const QCPRange& actual, const QCPRange& expected)
{
    // The tolerance grows with the bound: 1e-9 near 0, about 1e-5 for a bound of 10000 as in the
    // logarithmic rows.
    EXPECT_NEAR(actual.lower, expected.lower, 1e-9 * (1 + qAbs(expected.lower)));
    EXPECT_NEAR(actual.upper, expected.upper, 1e-9 * (1 + qAbs(expected.upper)));
}

} // namespace

// A plain wheel shifts the value axes and Shift shifts the time axis, each by a tenth of its span
// per notch: 120 moves 0 .. 10 by 1 and 0 .. 20 by 2, 60 moves half that and -240 minus twice it.
// Control counts only with zoom allowed; with Shift and no zoom it falls back to the Shift move.
// Alt alone moves nothing, and a wheel that moves nothing must not replot.
TEST(AxisRectWheel, ModifiersChooseWhatMoves)
{
    struct Row
    {
        const char* name;
        int delta;
        Qt::KeyboardModifiers modifiers;
        bool zoomAllowed;
        QCPRange time; // expected, from 0 .. 20
        QCPRange value; // expected, from 0 .. 10
        int replots;
    };
    const Row rows[] = {
        { "notch up moves the value axes", 120, Qt::NoModifier, true, { 0, 20 }, { 1, 11 }, 1 },
        { "notch down", -120, Qt::NoModifier, true, { 0, 20 }, { -1, 9 }, 1 },
        { "half a notch", 60, Qt::NoModifier, true, { 0, 20 }, { 0.5, 10.5 }, 1 },
        { "shift moves the time axis", 120, Qt::ShiftModifier, true, { 2, 22 }, { 0, 10 }, 1 },
        { "shift and alt", -240, Qt::ShiftModifier | Qt::AltModifier, true, { -4, 16 }, { 0, 10 },
            1 },
        { "control and shift without zoom move the time axis", 120,
            Qt::ControlModifier | Qt::ShiftModifier, false, { 2, 22 }, { 0, 10 }, 1 },
        { "control without zoom does nothing", 120, Qt::ControlModifier, false, { 0, 20 },
            { 0, 10 }, 0 },
        { "alt does nothing", 120, Qt::AltModifier, true, { 0, 20 }, { 0, 10 }, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WheelView w;
        // Zoom is switched per row because the Control rows depend on it.
        w.view.plot->setInteraction(QCP::iRangeZoom, row.zoomAllowed);
        QSignalSpy replots(w.view.plot, &QCustomPlot::afterReplot);
        QWheelEvent event = wheelAt(w.rect()->rect().center(), row.delta, row.modifiers);
        // Called directly, so only the rectangle's handling is tested, not the widget's dispatch.
        w.rect()->wheelEvent(&event);
        expectRange(w.time()->range(), row.time);
        expectRange(w.axis->range(), row.value);
        EXPECT_EQ(replots.count(), row.replots);
    }
}

TEST(AxisRectWheel, ControlZoomsAboutThePointUnderTheMouse)
{
    // One notch scales by 0.85, so 120 zooms in to 0.85 of the span, -120 out to 1/0.85, about
    // 1.176, and 240 in to 0.85 squared, 0.7225.
    for (const int delta : { 120, -120, 240 }) {
        SCOPED_TRACE(delta);
        WheelView w;
        const QPointF pos(w.rect()->rect().left() + 100, w.rect()->rect().top() + 50);
        // The centers are read before the event, since afterwards the same pixel maps to other
        // coordinates.
        const double timeCenter = w.time()->pixelToCoord(pos.x());
        const double valueCenter = w.axis->pixelToCoord(pos.y());
        const double factor = qPow(0.85, delta / 120.0);
        QWheelEvent event = wheelAt(pos, delta, Qt::ControlModifier);
        w.rect()->wheelEvent(&event);
        expectRange(w.time()->range(), scaledAbout(QCPRange(0, 20), factor, timeCenter));
        expectRange(w.axis->range(), scaledAbout(QCPRange(0, 10), factor, valueCenter));
    }
}

// With no zoom orientation a Control wheel leaves the time axis at 0 .. 20 and triggers no replot.
TEST(AxisRectWheel, ZoomOrientationsAndVanishedAxes)
{
    WheelView w;
    QSignalSpy replots(w.view.plot, &QCustomPlot::afterReplot);
    w.rect()->setRangeZoom(Qt::Orientations());
    QWheelEvent event = wheelAt(w.rect()->rect().center(), 120, Qt::ControlModifier);
    w.rect()->wheelEvent(&event);
    expectRange(w.time()->range(), QCPRange(0, 20));
    EXPECT_EQ(replots.count(), 0);

    // An axis deleted after it was put in the lists is passed over.
    w.rect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    MyAxis* second = w.view.plot->addAxis();
    second->setRange(0, 1);
    // The drag list is set again so it holds the second axis at the moment it is removed; the zoom
    // list never held it.
    w.rect()->setRangeDragAxes(w.rect()->axes());
    w.rect()->removeAxis(second);
    QWheelEvent move = wheelAt(w.rect()->rect().center(), 120, Qt::NoModifier);
    w.rect()->wheelEvent(&move);
    // The remaining value axis still moves one notch, 0 .. 10 to 1 .. 11.
    expectRange(w.axis->range(), QCPRange(1, 11));
}

// On a logarithmic axis one notch multiplies both bounds by 10 instead of adding a tenth of the
// span: 1 .. 100 becomes 10 .. 1000 for 120 and 0.1 .. 10 for -120, half a notch multiplies by the
// square root of 10, and a zero delta leaves the range as it was.
TEST(AxisRectWheel, LogarithmicAxesScaleByPowersOfTen)
{
    struct Row
    {
        int delta;
        QCPRange expected;
    };
    for (const Row& row : { Row { 120, { 10, 1000 } }, Row { -120, { 0.1, 10 } },
             Row { 240, { 100, 10000 } }, Row { 0, { 1, 100 } }, Row { -240, { 0.01, 1 } },
             Row { 60, { std::sqrt(10.0), 100 * std::sqrt(10.0) } } }) {
        SCOPED_TRACE(row.delta);
        WheelView w;
        w.axis->setLogarithmic(true);
        w.axis->setRange(1, 100);
        QWheelEvent event = wheelAt(w.rect()->rect().center(), row.delta, Qt::NoModifier);
        w.rect()->wheelEvent(&event);
        expectRange(w.axis->range(), row.expected);
    }
}

TEST(AxisRectWheel, ThroughThePlotOverTheAreaAndOverAnAxis)
{
    WheelView w;
    const QRect area = w.rect()->rect();
    // Preconditions: a point two pixels inside the value axis's selection box, at the area's
    // height, has the axis part 1 in the low three bits of its code, and a point eight pixels
    // below the area hits the time axis.
    const QRect axisArea = w.axis->getPainter()->axisSelectionBox();
    ASSERT_FALSE(axisArea.isEmpty());
    const QPoint overAxis(axisArea.left() + 2, area.center().y());
    ASSERT_EQ(w.axis->getPartAt(overAxis) & 7, 1);
    const QPoint overTime(area.center().x(), area.bottom() + 8);
    ASSERT_NE(w.time()->getPartAt(overTime), QCPAxis::spNone);

    QWheelEvent overArea = wheelAt(area.center(), 120, Qt::NoModifier);
    // Sent to the plot widget, so the event takes the widget's dispatch to the rectangle.
    QApplication::sendEvent(w.view.plot, &overArea);
    expectRange(w.axis->range(), QCPRange(1, 11));

    // Over a value axis that is also zoomed: still the rectangle's wheel, not the axis's zoom.
    QWheelEvent onAxis = wheelAt(overAxis, 120, Qt::NoModifier);
    QApplication::sendEvent(w.view.plot, &onAxis);
    // The second notch moves on from 1 .. 11 to 2 .. 12.
    expectRange(w.axis->range(), QCPRange(2, 12));

    QWheelEvent zoomOnAxis = wheelAt(overAxis, 120, Qt::ControlModifier);
    // The center comes from the x of a point over the value axis, outside the area, and is read
    // before the event.
    const double timeCenter = w.time()->pixelToCoord(overAxis.x());
    QApplication::sendEvent(w.view.plot, &zoomOnAxis);
    expectRange(w.time()->range(), scaledAbout(QCPRange(0, 20), 0.85, timeCenter));

    QWheelEvent onTime = wheelAt(overTime, -120, Qt::ShiftModifier);
    // Read after the Control zoom, so the expected shift is a tenth of the zoomed span, negative
    // for -120.
    const QCPRange before = w.time()->range();
    QApplication::sendEvent(w.view.plot, &onTime);
    expectRange(w.time()->range(),
        QCPRange(before.lower - before.size() / 10, before.upper - before.size() / 10));
}

TEST(AxisRectClick, ControlShiftClickZooms)
{
    struct Row
    {
        const char* name;
        QPoint move; // from press to release
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        double factor; // 0: no zoom
        int replots;
    };
    const Qt::KeyboardModifiers zoom = Qt::ControlModifier | Qt::ShiftModifier;
    const Row rows[] = {
        { "left click zooms in", { 0, 0 }, Qt::LeftButton, zoom, 0.85, 1 },
        { "right click zooms out", { 0, 0 }, Qt::RightButton, zoom, 1 / 0.85, 1 },
        { "three pixels away is still a click", { 2, -1 }, Qt::LeftButton, zoom, 0.85, 1 },
        { "four pixels away is a drag", { 2, 2 }, Qt::LeftButton, zoom, 0, 0 },
        { "middle button replots only", { 0, 0 }, Qt::MiddleButton, zoom, 1, 1 },
        { "with alt too", { 0, 0 }, Qt::LeftButton, zoom | Qt::AltModifier, 0.85, 1 },
        { "control alone", { 0, 0 }, Qt::LeftButton, Qt::ControlModifier, 0, 0 },
        { "shift alone", { 0, 0 }, Qt::LeftButton, Qt::ShiftModifier, 0, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WheelView w;
        QSignalSpy replots(w.view.plot, &QCustomPlot::afterReplot);
        const QPoint press(w.rect()->rect().left() + 120, w.rect()->rect().top() + 80);
        const QPoint release = press + row.move;
        // Centers come from the release point, not from the press.
        const double timeCenter = w.time()->pixelToCoord(release.x());
        const double valueCenter = w.axis->pixelToCoord(release.y());
        QMouseEvent event(
            QEvent::MouseButtonRelease, release, release, row.button, Qt::NoButton, row.modifiers);
        // The press position is passed separately, and it decides between click and drag.
        w.rect()->mouseReleaseEvent(&event, press);
        // Factor 0 marks the rows that must leave both ranges untouched.
        if (row.factor == 0) {
            expectRange(w.time()->range(), QCPRange(0, 20));
            expectRange(w.axis->range(), QCPRange(0, 10));
        } else {
            expectRange(w.time()->range(), scaledAbout(QCPRange(0, 20), row.factor, timeCenter));
            expectRange(w.axis->range(), scaledAbout(QCPRange(0, 10), row.factor, valueCenter));
        }
        EXPECT_EQ(replots.count(), row.replots);
    }
}

// Press and release both go through the widget at one point, so the rectangle must get the press
// position from the widget's press event for the release to count as a click.
TEST(AxisRectClick, ThroughThePlotWidget)
{
    WheelView w;
    const QPoint point(w.rect()->rect().left() + 120, w.rect()->rect().top() + 80);
    const double timeCenter = w.time()->pixelToCoord(point.x());
    QMouseEvent press(QEvent::MouseButtonPress, point, point, Qt::LeftButton, Qt::LeftButton,
        Qt::ControlModifier | Qt::ShiftModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, point, Qt::LeftButton, Qt::NoButton,
        Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(w.view.plot, &press);
    QApplication::sendEvent(w.view.plot, &release);
    expectRange(w.time()->range(), scaledAbout(QCPRange(0, 20), 0.85, timeCenter));
}

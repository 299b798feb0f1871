// The step curve: the step polyline and the fill down to the zero line.

#include "PlotTestSupport.h"

#include "DiscreteCurve.h"

#include <QPaintDevice>
#include <QPaintEngine>

#include <limits>

#include <gtest/gtest.h>

namespace {

// A paint device that records what is drawn on it, as it is handed to the paint engine.
class RecordingEngine : public QPaintEngine
{
public:
    struct Polyline
    {
        QVector<QPointF> points;
        QColor color;
    };
    struct Fill
    {
        QRectF rect;
        QBrush brush;
        Qt::PenStyle pen;
    };

    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen)
            mPen = state.pen();
        if (state.state() & DirtyBrush)
            mBrush = state.brush();
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        if (mode == PolylineMode)
            polylines.append({ QVector<QPointF>(points, points + count), mPen.color() });
    }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            polylines.append({ { lines[i].p1(), lines[i].p2() }, mPen.color() });
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            fills.append({ rects[i], mBrush, mPen.style() });
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    Type type() const override { return User; }

    QVector<Polyline> polylines;
    QVector<Fill> fills;

private:
    QPen mPen;
    QBrush mBrush;
};

class RecordingDevice : public QPaintDevice
{
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 265;
        case PdmNumColors:
            return 0;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }
};

// A step curve whose line drawing can be called directly.
class OpenCurve : public DiscreteCurve
{
public:
    using DiscreteCurve::DiscreteCurve;
    using DiscreteCurve::drawCurveLine;
    using DiscreteCurve::drawReducedLine;
};

// Holds one plot with an added axis spanning -10 to 10, plus a curve drawn onto its own recording
// device, so each CurveView starts with empty records.
struct CurveView
{
    // When fill is true, the curve is made with fill; the tests check this through hasFill.
    explicit CurveView(bool fill)
    {
        axis = view.plot->addAxis();
        axis->setRange(-10, 10);
        // The view is rendered before the curve exists, so the axis has its pixel layout by the
        // time zeroY maps value 0 and the tests place points in pixels.
        view.render();
        curve = new OpenCurve(view.plot->xAxis, axis, fill);
    }
    // Draws points (pixels) with pen as the curve library would, and returns what was drawn.
    const RecordingEngine& draw(const QVector<QPointF>& points, const QPen& pen)
    {
        // The painter draws on the recording device, and end flushes what it drew into the engine.
        // The returned reference lives as long as this CurveView.
        QCPPainter painter(&device);
        painter.setPen(pen);
        curve->drawCurveLine(&painter, points);
        painter.end();
        return device.engine;
    }
    // The same for points reduced per pixel column.
    const RecordingEngine& drawReduced(
        const QVector<QPointF>& points, const QVector<int>& columns, const QPen& pen)
    {
        QCPPainter painter(&device);
        painter.setPen(pen);
        curve->drawReducedLine(&painter, points, columns);
        painter.end();
        return device.engine;
    }
    // This is the pixel row of value 0 on the added axis, the baseline that the fill rectangles
    // reach to.
    double zeroY() const { return axis->coordToPixel(0); }

    PlotView view;
    MyAxis* axis = nullptr;
    OpenCurve* curve = nullptr;
    RecordingDevice device;
};

// Joins the points of all recorded polylines and drops any point equal to the one before it. This
// lets a path drawn as separate segments compare equal to one polyline. For example, the segments
// (0,10)-(5,10) and (5,10)-(10,10) give (0,10), (5,10), (10,10). Only repeats that follow each
// other are removed.
QVector<QPointF> allPoints(const QVector<RecordingEngine::Polyline>& lines)
{
    QVector<QPointF> points;
    for (const RecordingEngine::Polyline& line : lines) {
        for (const QPointF& p : line.points) {
            if (points.isEmpty() || points.last() != p)
                points.append(p);
        }
    }
    return points;
}

} // namespace

// stepPoints adds a corner at the next x and the previous y before each change of y, so (5,10) to
// (10,20) gains (10,10). The last row expects no corner for a difference of about 1e-13, so levels
// are compared with a tolerance.
TEST(StepCurve, CornerBeforeEveryChangeOfLevel)
{
    struct Row
    {
        const char* name;
        QVector<QPointF> points;
        QVector<QPointF> steps;
    };
    const Row rows[] = {
        { "example", { { 0, 10 }, { 5, 10 }, { 10, 20 } },
            { { 0, 10 }, { 5, 10 }, { 10, 10 }, { 10, 20 } } },
        { "single point", { { 3, 4 } }, { { 3, 4 } } },
        { "empty", {}, {} },
        { "up and down", { { 0, 1 }, { 1, 2 }, { 2, 1 } },
            { { 0, 1 }, { 1, 1 }, { 1, 2 }, { 2, 2 }, { 2, 1 } } },
        { "almost equal levels count as equal", { { 0, 100 }, { 4, 100.0000000000001 } },
            { { 0, 100 }, { 4, 100.0000000000001 } } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DiscreteCurve::stepPoints(row.points), row.steps);
    }
}

// Without fill, only the step path is drawn, corners included, and no rectangle is drawn.
TEST(StepCurve, DrawsTheStepsWithoutFill)
{
    CurveView c(false);
    EXPECT_FALSE(c.curve->hasFill());
    const RecordingEngine& drawn =
        c.draw({ { 0, 10 }, { 5, 10 }, { 10, 20 } }, QPen(QColor(255, 0, 0), 1));
    EXPECT_EQ(allPoints(drawn.polylines),
        (QVector<QPointF> { { 0, 10 }, { 5, 10 }, { 10, 10 }, { 10, 20 } }));
    EXPECT_TRUE(drawn.fills.isEmpty());
}

// With one point there is no step to draw, so neither mode draws a line or a fill.
TEST(StepCurve, SinglePointDrawsNothing)
{
    for (const bool fill : { false, true }) {
        SCOPED_TRACE(fill);
        CurveView c(fill);
        const RecordingEngine& drawn = c.draw({ { 3, 4 } }, QPen(Qt::red));
        EXPECT_TRUE(drawn.polylines.isEmpty());
        EXPECT_TRUE(drawn.fills.isEmpty());
    }
}

// Each point fills a rectangle from itself to the next point's x and to the zero line. The point
// on the zero line has zero height and gives none, and the last point starts no step. So four
// points yield two rectangles.
TEST(StepCurve, FillsEveryStepTowardsTheZeroLine)
{
    CurveView c(true);
    EXPECT_TRUE(c.curve->hasFill());
    const double z = c.zeroY();
    const double above = z - 40;
    const double below = z + 30;
    // A step above zero, one on the zero line and one below it.
    const RecordingEngine& drawn = c.draw(
        { { 10, above }, { 20, z }, { 30, below }, { 40, below } }, QPen(QColor(0, 200, 0), 1));
    ASSERT_EQ(drawn.fills.size(), 2);
    EXPECT_EQ(drawn.fills[0].rect, QRectF(QPointF(10, above), QPointF(20, z)));
    EXPECT_EQ(drawn.fills[1].rect, QRectF(QPointF(30, z), QPointF(40, below)));
    for (const RecordingEngine::Fill& fill : drawn.fills) {
        // The fill is solid, takes the pen's color with alpha 75, and has no outline.
        EXPECT_EQ(fill.brush.style(), Qt::SolidPattern);
        EXPECT_EQ(fill.brush.color(), QColor(0, 200, 0, 75));
        EXPECT_EQ(fill.pen, Qt::NoPen);
    }
    EXPECT_FALSE(drawn.polylines.isEmpty());
}

// A pen with alpha 0, or no pen at all, suppresses the line but not the fill. The fill still gets
// alpha 75 whatever the pen's alpha is.
TEST(StepCurve, TransparentPenDrawsOnlyTheFill)
{
    CurveView c(true);
    const double z = c.zeroY();
    const RecordingEngine& drawn =
        c.draw({ { 0, z - 10 }, { 10, z - 20 } }, QPen(QColor(63, 63, 255, 0), 1));
    EXPECT_TRUE(drawn.polylines.isEmpty());
    ASSERT_EQ(drawn.fills.size(), 1);
    EXPECT_EQ(drawn.fills[0].brush.color(), QColor(63, 63, 255, 75));

    CurveView noPen(true);
    const RecordingEngine& none = noPen.draw({ { 0, z - 10 }, { 10, z - 20 } }, QPen(Qt::NoPen));
    EXPECT_TRUE(none.polylines.isEmpty());
    EXPECT_EQ(none.fills.size(), 1);
}

// columns holds the index where each pixel column begins, so 0, 4, 5 and 6 split the points into
// [0..3], [4], [5] and [6..7].
TEST(StepCurve, ReducedColumnsGetOneFillRectangleAndTheStepThatLeavesThem)
{
    CurveView c(true);
    const double z = c.zeroY();
    // The points start 100 pixels inside the axis rect, so they lie within the plotted area.
    const double x = c.view.plot->axisRect()->rect().left() + 100;
    // The NaN point at index 5 has no level, so it adds no fill and splits the step path in two.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A column of four points, one of a single point, a gap, and a last column of two points.
    const QVector<QPointF> points { { x, z - 40 }, { x + 0.3, z - 10 }, { x + 0.6, z + 20 },
        { x + 0.9, z - 30 }, { x + 1.2, z - 5 }, { x + 3, nan }, { x + 5, z + 10 },
        { x + 5.5, z + 10 } };
    const QVector<int> columns { 0, 4, 5, 6 };
    const RecordingEngine& drawn = c.drawReduced(points, columns, QPen(QColor(0, 200, 0), 1));

    QVector<QRectF> fills;
    for (const RecordingEngine::Fill& fill : drawn.fills)
        fills.append(fill.rect);
    EXPECT_EQ(fills,
        (QVector<QRectF> {
            // The first column from its highest level to its lowest (the zero line between).
            QRectF(QPointF(x, z - 40), QPointF(x + 0.9, z + 20)),
            // Its last level up to the next point.
            QRectF(QPointF(x + 0.9, z - 30), QPointF(x + 1.2, z)),
            QRectF(QPointF(x + 1.2, z - 5), QPointF(x + 3, z)),
            // The gap has no level; the last column reaches from the zero line to its level.
            QRectF(QPointF(x + 5, z), QPointF(x + 5.5, z + 10)) }));

    // The steps, broken at the gap.
    ASSERT_EQ(drawn.polylines.size(), 2);
    // The path is not reduced. It keeps every step of the first column and runs to x+3 at the last
    // level before the gap.
    EXPECT_EQ(drawn.polylines[0].points,
        (QVector<QPointF> { { x, z - 40 }, { x + 0.3, z - 40 }, { x + 0.3, z - 10 },
            { x + 0.6, z - 10 }, { x + 0.6, z + 20 }, { x + 0.9, z + 20 }, { x + 0.9, z - 30 },
            { x + 1.2, z - 30 }, { x + 1.2, z - 5 }, { x + 3, z - 5 } }));
    EXPECT_EQ(
        drawn.polylines[1].points, (QVector<QPointF> { { x + 5, z + 10 }, { x + 5.5, z + 10 } }));
}

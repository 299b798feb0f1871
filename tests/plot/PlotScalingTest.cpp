// Scaling of a plot's axes from the data: the bounds and exponent of one value axis, automatic
// scaling with and without default limits, scaling to the visible time range, one common scale,
// aligned zero lines, and zooming about a point.

#include "PlotTestSupport.h"

#include "XAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

std::vector<double> seconds(std::size_t count)
{
    std::vector<double> times;
    for (std::size_t i = 0; i < count; ++i)
        times.push_back(static_cast<double>(i));
    return times;
}

// A view whose source has "t" 0, 1, 2, ... and one channel "v" with values, shown on an axis of
// the given exponent.
struct OneAxis
{
    OneAxis(const std::vector<double>& values, int exponent)
    {
        view.feed(
            { { QStringLiteral("t"), seconds(values.size()) }, { QStringLiteral("v"), values } });
        channel = view.sourceChannel(QStringLiteral("v"));
        axis = view.plot->addAxis();
        axis->setExponent(exponent);
        view.plot->addIO(channel, false, axis);
    }

    PlotView view;
    QSharedPointer<MyChannel> channel;
    MyAxis* axis = nullptr;
};

// speed 0..40 and torque 1500..4500 (exponent 3) over 0..20 s, on axes of their own.
class Scaling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        feedSpeedAnd(view, QStringLiteral("torque"), [](int i) { return 1500 + 75 * i; });
        speed = view.sourceChannel(QStringLiteral("speed"));
        torque = view.sourceChannel(QStringLiteral("torque"));
        speedAxis = view.plot->addIO(speed, false, nullptr);
        torqueAxis = view.plot->addIO(torque, false, nullptr);
        view.render();
    }

    // Every axis off its data and out of automatic scaling.
    void disturb()
    {
        for (MyAxis* axis : { speedAxis, torqueAxis }) {
            axis->setRange(0, 1);
            axis->setAutoScale(false);
        }
        view.plot->xAxis->setRange(100, 200);
        view.plot->setAutoScale(false);
    }

    PlotView view;
    QSharedPointer<MyChannel> speed;
    QSharedPointer<MyChannel> torque;
    MyAxis* speedAxis = nullptr;
    MyAxis* torqueAxis = nullptr;
};

void expectRange(const QCPRange& range, double lower, double upper)
{
    EXPECT_NEAR(range.lower, lower, 1e-9 * std::max(1.0, std::abs(lower)));
    EXPECT_NEAR(range.upper, upper, 1e-9 * std::max(1.0, std::abs(upper)));
}

} // namespace

TEST(CalculateMinMax, ExponentAndBoundsOfOneAxis)
{
    struct Row
    {
        const char* name;
        std::vector<double> values;
        int startExponent;
        bool margin;
        int exponent;
        double lower;
        double upper;
        double left;
        double right;
    };
    // Keys are the sample numbers: a margin of 5 % of their span on both sides.
    const Row rows[] = {
        { "all_zero_keeps_the_exponent", { 0, 0, 0 }, 0, true, 0, -0.5, 0.5, -0.1, 2.1 },
        { "thousandths", { 0.002, 0.005, 0.008 }, 0, false, -3, 2, 8, -0.1, 2.1 },
        // 5 % of the span on top, then 5 % of the widened span below.
        { "thousandths_with_margin", { 0.002, 0.005, 0.008 }, 0, true, -3, 1.685, 8.3, -0.1, 2.1 },
        // Raised only while both bounds are at least 1000.
        { "500_to_4.5e6", { 500, 4.5e6 }, 0, false, 0, 500, 4.5e6, -0.05, 1.05 },
        { "1500_to_4.5e6", { 1500, 4.5e6 }, 0, false, 3, 1.5, 4500, -0.05, 1.05 },
        { "negative_thousands", { -4500, -1500 }, 0, false, 3, -4.5, -1.5, -0.05, 1.05 },
        // Values stored in thousands (200 and 800 as 0.2 and 0.8) come down to exponent 0.
        { "from_the_axis_exponent", { 200, 800 }, 3, false, 0, 200, 800, -0.05, 1.05 },
        { "flat_with_margin", { 7, 7, 7 }, 0, true, 0, 6.5, 7.5, -0.1, 2.1 },
        // Infinite ends are passed over, and so are their keys.
        { "infinite_ends", { -inf, 1, 5, inf }, 0, false, 0, 1, 5, 0.95, 2.05 },
        // Nothing finite: no points, and the keys of the time channel.
        { "nothing_finite", { inf, -inf, qQNaN() }, 0, true, 0, -0.5, 0.5, -0.1, 2.1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OneAxis plot(row.values, row.startExponent);
        int exponent = plot.axis->getExponent();
        const QRectF bounds =
            plot.view.plot->calculateMinMax(exponent, plot.axis, row.margin, false, false);
        EXPECT_EQ(exponent, row.exponent);
        EXPECT_NEAR(bounds.bottom(), row.lower, 1e-9);
        EXPECT_NEAR(bounds.top(), row.upper, 1e-9);
        EXPECT_NEAR(bounds.left(), row.left, 1e-12);
        EXPECT_NEAR(bounds.right(), row.right, 1e-12);
        // Read-only.
        EXPECT_EQ(plot.axis->getExponent(), row.startExponent);
    }
}

// An axis of millions of points is scanned in parts side by side: the bounds are those of one pass,
// wherever in the points the extremes, the non-finite values and the visible range's ends lie.
TEST(CalculateMinMax, MillionsOfPointsScannedInParts)
{
    // v = sin over 4.5 million samples, in [-1, 1], with the extremes planted near the ends of
    // parts of 2^20 points and non-finite values around them.
    constexpr std::size_t count = 4'500'000;
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = std::sin(double(i) * 1e-3);
    values[(1u << 20) - 1] = -7.25; // last of the first part
    values[3u << 20] = 9.5; // first of the fourth part
    values[(2u << 20) + 17] = 12.0; // inside the third part
    values[5] = inf;
    values[count - 1] = -inf;
    values[(2u << 20) - 1] = qQNaN();
    OneAxis plot(values, 0);
    MyCustomPlot* p = plot.view.plot;

    struct Row
    {
        const char* name;
        bool visibleOnly;
        double from;
        double to;
        double lower;
        double upper;
    };
    const double last = double(count - 1);
    const Row rows[] = {
        { "everything", false, 0, 1, -7.25, 12.0 },
        { "visible_from_the_second_part_on", true, double(1u << 20), last, -1, 12.0 },
        { "visible_up_to_the_planted_minimum", true, 0, double((1u << 20) - 1), -7.25, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.visibleOnly)
            p->xAxis->setRange(row.from, row.to);
        int exponent = 0;
        const QRectF bounds = p->calculateMinMax(exponent, plot.axis, false, row.visibleOnly, false);
        // sin reaches +-1 only to within its sampling: the closed form's bound, not the exact 1.
        if (row.lower == -1)
            EXPECT_NEAR(bounds.bottom(), -1, 1e-6);
        else
            EXPECT_DOUBLE_EQ(bounds.bottom(), row.lower);
        if (row.upper == 1)
            EXPECT_NEAR(bounds.top(), 1, 1e-6);
        else
            EXPECT_DOUBLE_EQ(bounds.top(), row.upper);
    }
}

TEST(CalculateMinMax, VisiblePointsDefaultsAndNoAxis)
{
    // v = 10 t over t 0..10.
    std::vector<double> values;
    for (int i = 0; i <= 10; ++i)
        values.push_back(10.0 * i);
    OneAxis plot(values, 0);
    MyCustomPlot* p = plot.view.plot;

    // Only the points whose keys are in the visible range, bounds included.
    p->xAxis->setRange(2, 4);
    int exponent = 0;
    QRectF bounds = p->calculateMinMax(exponent, plot.axis, false, true, false);
    EXPECT_EQ(exponent, 0);
    EXPECT_DOUBLE_EQ(bounds.bottom(), 20);
    EXPECT_DOUBLE_EQ(bounds.top(), 40);
    EXPECT_DOUBLE_EQ(bounds.left(), 2 - 0.1);
    EXPECT_DOUBLE_EQ(bounds.right(), 4 + 0.1);

    // No point visible: +-0.5 with the margin, the keys of the time channel.
    p->xAxis->setRange(20, 30);
    bounds = p->calculateMinMax(exponent, plot.axis, true, true, false);
    EXPECT_DOUBLE_EQ(bounds.bottom(), -0.5);
    EXPECT_DOUBLE_EQ(bounds.top(), 0.5);
    EXPECT_DOUBLE_EQ(bounds.left(), -0.5);
    EXPECT_DOUBLE_EQ(bounds.right(), 10.5);

    // Defaults replace what they give, without margin on the time axis.
    plot.axis->setDefMin(-10);
    p->xAxis->setRange(0, 10);
    auto* time = qobject_cast<XAxis*>(p->xAxis);
    ASSERT_NE(time, nullptr);
    time->setDefMin(1);
    bounds = p->calculateMinMax(exponent, plot.axis, true, false, true);
    EXPECT_DOUBLE_EQ(bounds.bottom(), -10);
    EXPECT_DOUBLE_EQ(bounds.top(), 105);
    EXPECT_DOUBLE_EQ(bounds.left(), 1);
    EXPECT_DOUBLE_EQ(bounds.right(), 10);
    // Not asked for: ignored.
    bounds = p->calculateMinMax(exponent, plot.axis, true, false, false);
    EXPECT_DOUBLE_EQ(bounds.bottom(), 0 - 0.05 * 105);
    EXPECT_DOUBLE_EQ(bounds.left(), -0.5);

    // Without an axis: the time channel only, and the exponent untouched.
    exponent = 42;
    bounds = p->calculateMinMax(exponent, nullptr, true, false, false);
    EXPECT_EQ(exponent, 42);
    EXPECT_DOUBLE_EQ(bounds.top(), 0);
    EXPECT_DOUBLE_EQ(bounds.bottom(), 0);
    EXPECT_DOUBLE_EQ(bounds.left(), -0.5);
    EXPECT_DOUBLE_EQ(bounds.right(), 10.5);
}

TEST_F(Scaling, AutomaticScalingOfAllOrTheSelectedAxis)
{
    disturb();
    view.plot->scaleGraphs(false);
    // speed 0..40: 42 on top, 5 % of 42 below; torque in thousands likewise.
    expectRange(speedAxis->range(), -2.1, 42);
    expectRange(torqueAxis->range(), 1.5 - 0.05 * 3.15, 4.65);
    EXPECT_EQ(torqueAxis->getExponent(), 3);
    expectRange(view.plot->xAxis->range(), -1, 21);
    EXPECT_TRUE(view.plot->isAutoScale());
    EXPECT_TRUE(speedAxis->getAutoScale());
    EXPECT_TRUE(torqueAxis->getAutoScale());

    // A selected axis is scaled alone (the time axis with it).
    disturb();
    torqueAxis->setSelectedParts(QCPAxis::spAxis);
    view.plot->scaleGraphs(false);
    expectRange(speedAxis->range(), 0, 1);
    EXPECT_FALSE(speedAxis->getAutoScale());
    expectRange(torqueAxis->range(), 1.5 - 0.05 * 3.15, 4.65);
    EXPECT_TRUE(torqueAxis->getAutoScale());
    expectRange(view.plot->xAxis->range(), -1, 21);
}

TEST_F(Scaling, DefaultLimitsHonoured)
{
    // A default lower limit alone: it and the computed upper bound; the axis leaves automatic
    // scaling, the time axis (without defaults) does not.
    disturb();
    speedAxis->setDefMin(-10);
    view.plot->scaleGraphs(true);
    expectRange(speedAxis->range(), -10, 42);
    EXPECT_FALSE(speedAxis->getAutoScale());
    EXPECT_TRUE(torqueAxis->getAutoScale());
    EXPECT_TRUE(view.plot->isAutoScale());
    expectRange(view.plot->xAxis->range(), -1, 21);

    // Defaults of the time axis are its range, and the plot stops following the data.
    auto* time = qobject_cast<XAxis*>(view.plot->xAxis);
    time->setDefMin(2);
    time->setDefMax(8);
    view.plot->scaleGraphs(true);
    expectRange(view.plot->xAxis->range(), 2, 8);
    EXPECT_FALSE(view.plot->isAutoScale());

    // Without honouring them, everything follows the data again.
    view.plot->scaleGraphs(false);
    expectRange(speedAxis->range(), -2.1, 42);
    expectRange(view.plot->xAxis->range(), -1, 21);
    EXPECT_TRUE(speedAxis->getAutoScale());
    EXPECT_TRUE(view.plot->isAutoScale());
}

TEST_F(Scaling, ValueAxesToTheVisibleTime)
{
    disturb();
    view.plot->xAxis->setRange(5, 10);
    view.plot->scaleY();
    // speed 10..20 and torque 2250..3000 between 5 s and 10 s.
    expectRange(speedAxis->range(), 10 - 0.05 * 10.5, 20.5);
    expectRange(torqueAxis->range(), 2.25 - 0.05 * 0.7875, 3.0375);
    // The time axis and the flags stay.
    expectRange(view.plot->xAxis->range(), 5, 10);
    EXPECT_FALSE(speedAxis->getAutoScale());
    EXPECT_FALSE(view.plot->isAutoScale());
}

TEST(Alignment, ZeroLinesAtTheSameHeight)
{
    PlotView view;
    view.feed({ { QStringLiteral("t"), seconds(3) }, { QStringLiteral("a"), { -2, 4, 10 } },
        { QStringLiteral("b"), { 0, 1, 4 } } });
    MyAxis* first = view.plot->addAxis();
    MyAxis* second = view.plot->addAxis();
    view.plot->addIO(view.sourceChannel(QStringLiteral("a")), false, first);
    view.plot->addIO(view.sourceChannel(QStringLiteral("b")), false, second);
    view.render();

    view.plot->alignZero();
    // The larger magnitude mirrored, then the margin: 1.1 m above zero and 1.105 m below.
    expectRange(first->range(), -11.05, 11);
    expectRange(second->range(), -4.42, 4.4);
    view.render();
    EXPECT_NEAR(first->coordToPixel(0), second->coordToPixel(0), 1e-6);
}

TEST(Alignment, OneCommonScale)
{
    PlotView view;
    view.feed(
        { { QStringLiteral("t"), seconds(3) }, { QStringLiteral("big"), { 1500, 3000, 4500 } },
            { QStringLiteral("small"), { 0.002, 0.005, 0.008 } } });
    MyAxis* thousands = view.plot->addIO(view.sourceChannel(QStringLiteral("big")), false, nullptr);
    MyAxis* thousandths =
        view.plot->addIO(view.sourceChannel(QStringLiteral("small")), false, nullptr);
    ASSERT_NE(thousands, thousandths);
    ASSERT_EQ(thousands->getExponent(), 3);
    ASSERT_EQ(thousandths->getExponent(), -3);

    view.plot->alignScales();
    // Common bounds 0.002..4500 with the margin (4724.9999 on top, -236.247895 below), in the
    // largest exponent.
    for (MyAxis* axis : { thousands, thousandths }) {
        EXPECT_EQ(axis->getExponent(), 3);
        expectRange(axis->range(), -0.236247895, 4.7249999);
    }
}

TEST(Alignment, InfiniteSamplesNeverHangTheScaling)
{
    PlotView view;
    view.feed(
        { { QStringLiteral("t"), seconds(5) }, { QStringLiteral("ends"), { -inf, 1, 2, 3, inf } },
            { QStringLiteral("none"), { inf, inf, -inf, inf, -inf } } });
    MyAxis* ends = view.plot->addIO(view.sourceChannel(QStringLiteral("ends")), false, nullptr);
    MyAxis* none = view.plot->addAxis();
    view.plot->addIO(view.sourceChannel(QStringLiteral("none")), false, none);

    view.plot->scaleGraphs(false);
    expectRange(ends->range(), 1 - 0.05 * 2.1, 3.1);
    expectRange(none->range(), -0.5, 0.5);
    view.plot->alignZero();
    expectRange(ends->range(), -3 - 0.05 * 6.3, 3.3);
    view.plot->alignScales();
    EXPECT_TRUE(std::isfinite(ends->range().lower));
    EXPECT_TRUE(std::isfinite(ends->range().upper));
}

TEST_F(Scaling, ZoomAboutAPoint)
{
    const double factor = view.plot->axisRect()->rangeZoomFactor(Qt::Horizontal);
    view.plot->setInteraction(QCP::iRangeDrag, false);
    view.plot->setSelectionRectMode(QCP::srmZoom);

    struct Row
    {
        const char* name;
        bool in;
        bool centre;
    };
    const Row rows[] = {
        { "in_at_a_point", true, false },
        { "out_at_a_point", false, false },
        { "in_at_the_centre", true, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QCPRange time = view.plot->xAxis->range();
        const QCPRange values = speedAxis->range();
        const QPointF pos = row.centre ? QRectF(view.plot->axisRect()->rect()).center()
                                       : QPointF(pixelOf(view.plot, speedAxis, 6, 30));
        const double key = view.plot->xAxis->pixelToCoord(pos.x());
        const double value = speedAxis->pixelToCoord(pos.y());
        const QPointF given = row.centre ? QPointF(qQNaN(), 10) : pos;
        if (row.in)
            view.plot->zoomIn(given);
        else
            view.plot->zoomOut(given);
        const double f = row.in ? factor : 1 / factor;
        expectRange(
            view.plot->xAxis->range(), key + (time.lower - key) * f, key + (time.upper - key) * f);
        expectRange(speedAxis->range(), value + (values.lower - value) * f,
            value + (values.upper - value) * f);
        EXPECT_TRUE(view.plot->interactions().testFlag(QCP::iRangeDrag));
        EXPECT_EQ(view.plot->selectionRectMode(), QCP::srmNone);
    }
}

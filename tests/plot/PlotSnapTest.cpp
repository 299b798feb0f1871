// The sample a cursor stands on: the nearest sample to a pixel, snapping to highs and lows,
// moves by samples, and selecting a cursor.

#include "PlotTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

std::vector<double> indices(int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(i);
    return values;
}

// A view of 512 x 512 pixels whose axis rectangle fills it, so that 64 pixels are one unit on
// both axes (time 0..8, values 0..8) and pixel positions map back to exact coordinates.
class Pixels
{
public:
    Pixels()
        : view(QStringLiteral("view"), 512, 512)
    {
        axis = view.plot->addAxis();
        view.plot->axisRect()->setAutoMargins(QCP::msNone);
        view.plot->axisRect()->setMargins(QMargins());
        view.plot->xAxis->setRange(0, 8);
        axis->setRange(0, 8);
        view.plot->replot();
    }

    QCPCurve* curve(const std::vector<double>& keys, const std::vector<double>& values)
    {
        auto* result = new QCPCurve(view.plot->xAxis, axis);
        for (std::size_t i = 0; i < keys.size(); ++i)
            result->addData(static_cast<double>(i), keys[i], values[i]);
        return result;
    }

    QPoint at(double key, double value) const
    {
        return QPoint(
            qRound(view.plot->xAxis->coordToPixel(key)), qRound(axis->coordToPixel(value)));
    }

    PlotView view;
    MyAxis* axis = nullptr;
};

// The nearest sample over keys that never decrease, found by walking them: the last sample whose
// key is not greater than d (0 when there is none), or the next one when it is strictly nearer.
int nearestByWalking(const std::vector<double>& keys, double d)
{
    if (keys.size() < 2)
        return 0;
    int i = 0;
    for (std::size_t j = 0; j < keys.size(); ++j) {
        if (keys[j] <= d)
            i = static_cast<int>(j);
    }
    if (i + 1 < static_cast<int>(keys.size()) && qAbs(d - keys[i + 1]) < qAbs(d - keys[i]))
        return i + 1;
    return i;
}

} // namespace

TEST(CurveIndex, MonotoneKeys)
{
    Pixels pixels;
    ASSERT_TRUE(pixels.view.plot->getT()->isMonotone());
    ASSERT_EQ(pixels.view.plot->axisRect()->width(), 512);
    ASSERT_DOUBLE_EQ(pixels.view.plot->xAxis->pixelToCoord(pixels.at(1.5, 0).x()), 1.5);

    struct Row
    {
        const char* name;
        std::vector<double> keys;
        double d;
        int index;
    };
    const Row rows[] = {
        { "below_half", { 0, 1, 2, 3 }, 1.4, 1 },
        { "above_half", { 0, 1, 2, 3 }, 1.6, 2 },
        { "tie_keeps_the_earlier", { 0, 1, 2, 3 }, 1.5, 1 },
        { "left_of_all", { 0, 1, 2, 3 }, -0.5, 0 },
        { "right_of_all", { 0, 1, 2, 3 }, 6, 3 },
        { "on_a_key", { 0, 1, 2, 3 }, 2, 2 },
        { "one_sample", { 2 }, 6, 0 },
        { "no_sample", {}, 1, 0 },
        { "equal_keys", { 0, 1, 1, 2 }, 1, 2 },
        { "equal_keys_between", { 0, 1, 1, 3 }, 1.75, 2 },
        { "two_samples", { 1, 2 }, 1.75, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QCPCurve* curve = pixels.curve(row.keys, row.keys);
        EXPECT_EQ(pixels.view.plot->findCurveIndex(curve, pixels.at(row.d, 0)), row.index);
        pixels.view.plot->removePlottable(curve);
    }

    // Against a walk over the keys, for many pointer positions over uneven keys.
    const std::vector<double> keys { 0, 0.125, 0.5, 0.5, 0.5, 1, 2.25, 2.5, 4, 4.125, 6, 7.5 };
    QCPCurve* curve = pixels.curve(keys, keys);
    for (int x = -20; x < 532; x += 3) {
        const double d = pixels.view.plot->xAxis->pixelToCoord(x);
        EXPECT_EQ(
            pixels.view.plot->findCurveIndex(curve, QPoint(x, 100)), nearestByWalking(keys, d))
            << "x = " << x;
    }
}

TEST(CurveIndex, KeysInAnyOrder)
{
    Pixels pixels;
    // A time channel that runs back: the plot is drawn over another signal.
    pixels.view.feed({ { QStringLiteral("x"), { 0, 1, 2, 1, 0 } } });
    pixels.view.plot->setT(
        QSharedPointer<MyChannel>::create(pixels.view.source.getIO(QStringLiteral("x"))));
    ASSERT_FALSE(pixels.view.plot->getT()->isMonotone());
    // The refresh that the new time channel caused scaled the axes.
    pixels.view.plot->xAxis->setRange(0, 8);
    pixels.axis->setRange(0, 8);

    struct Row
    {
        const char* name;
        std::vector<double> keys;
        std::vector<double> values;
        double d;
        double f;
        int index;
    };
    const Row rows[] = {
        // Samples 1 and 3 both lie on the pointer's key; 3 is also at its value.
        { "back_and_forth", { 0, 1, 2, 1, 0 }, { 0, 0, 0, 5, 5 }, 1, 5, 3 },
        { "first_candidate_kept", { 0, 1, 2, 1, 0 }, { 0, 0, 0, 5, 5 }, 1, 0, 1 },
        { "turning_point", { 0, 1, 2, 1, 0 }, { 0, 0, 0, 5, 5 }, 2, 0, 2 },
        // 1.5 times further away but less than half as far vertically.
        { "much_closer_vertically", { 0, 1, 0, 1.625, 0 }, { 0, 4, 0, 1, 0 }, 1.25, 1.5, 3 },
        { "too_few_samples", { 1, 0 }, { 0, 0 }, 1, 0, -1 },
        { "no_local_minimum", { 0, 1, 2, 3 }, { 0, 0, 0, 0 }, 0, 0, -1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QCPCurve* curve = pixels.curve(row.keys, row.values);
        EXPECT_EQ(pixels.view.plot->findCurveIndex(curve, pixels.at(row.d, row.f)), row.index);
        pixels.view.plot->removePlottable(curve);
    }
}

namespace {

// One channel over 0..count-1 s whose values are given; the whole curve is in view.
class Snapping : public ::testing::Test
{
protected:
    void show(const std::vector<double>& values)
    {
        view.feed({ { QStringLiteral("t"), indices(static_cast<int>(values.size())) },
            { QStringLiteral("a"), values } });
        channel = view.sourceChannel(QStringLiteral("a"));
        axis = view.plot->addIO(channel, false, nullptr);
        view.render();
    }

    void placeAt(int n, int index)
    {
        view.plot->setPlotCursor(n, pixelOf(view.plot, axis, index, 0));
        ASSERT_EQ(view.plot->getPlotCursorIdx(n), index);
    }

    PlotView view;
    QSharedPointer<MyChannel> channel;
    MyAxis* axis = nullptr;
};

} // namespace

TEST_F(Snapping, HighestAndLowestInView)
{
    //                      0  1  2  3  4  5  6  7  8  9
    show(std::vector<double> { 0, 1, 5, 5, 5, 2, 5, 0, -3, 1 });
    struct Row
    {
        const char* name;
        bool high;
        int from;
        int to;
    };
    const Row rows[] = {
        // On a plateau: the first maximum at or after the cursor, that is its own sample.
        { "plateau", true, 3, 3 },
        { "forward_first", true, 1, 2 },
        // Nothing higher after the cursor: the nearest maximum before it.
        { "backward_nearest", true, 7, 6 },
        { "low_forward", false, 3, 8 },
        { "low_stays", false, 8, 8 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        placeAt(0, row.from);
        if (row.high)
            view.plot->snapToHigh(0, channel->getId());
        else
            view.plot->snapToLow(0, channel->getId());
        EXPECT_EQ(view.plot->getPlotCursorIdx(0), row.to);
        EXPECT_DOUBLE_EQ(cursorsOf(view.plot)[0].key, row.to);
        EXPECT_DOUBLE_EQ(cursorsOf(view.plot)[0].marks.first()->value,
            channel->at(static_cast<unsigned>(row.to)));
    }

    // The first sample of the window is never examined going backwards.
    placeAt(1, 1);
    view.plot->snapToLow(1, channel->getId());
    EXPECT_EQ(view.plot->getPlotCursorIdx(1), 8);
    placeAt(1, 7);
    view.plot->xAxis->setRange(6.5, 9.5);
    view.plot->snapToHigh(1, channel->getId());
    // Window 6..9: sample 6 is where the backward walk stops.
    EXPECT_EQ(view.plot->getPlotCursorIdx(1), 9);

    // Unknown channel or cursor number: nothing happens.
    placeAt(0, 4);
    view.plot->snapToHigh(0, channel->getId() + 1000);
    view.plot->snapToHigh(2, channel->getId());
    EXPECT_EQ(view.plot->getPlotCursorIdx(0), 4);
}

namespace {

using Snap = void (MyCustomPlot::*)(int, int);

// The sample cursor 0 stands on after it was placed on sample from of a channel with these
// values (over 0..count-1 s, all in view) and snapped.
int snapped(const std::vector<double>& values, int from, Snap snap)
{
    PlotView view;
    view.feed({ { QStringLiteral("t"), indices(static_cast<int>(values.size())) },
        { QStringLiteral("a"), values } });
    const QSharedPointer<MyChannel> channel = view.sourceChannel(QStringLiteral("a"));
    MyAxis* axis = view.plot->addIO(channel, false, nullptr);
    view.render();
    view.plot->setPlotCursor(0, pixelOf(view.plot, axis, from, 0));
    (view.plot->*snap)(0, channel->getId());
    return view.plot->getPlotCursorIdx(0);
}

std::vector<double> negated(std::vector<double> values)
{
    for (double& v : values)
        v = -v;
    return values;
}

} // namespace

TEST(SnapNear, NearestExtremeWithNoiseTolerance)
{
    // 250 samples (a tolerance of 2 samples): from sample 100 a small peak at 102, then a
    // decline of three samples before a much higher peak at 106; backwards a lower peak at 99
    // and, after three declining samples, a much higher one at 95.
    std::vector<double> values(250, 0.0);
    values[95] = 100;
    values[96] = 0.2;
    values[97] = 0.3;
    values[98] = 0.4;
    values[99] = 0.5;
    values[101] = 1;
    values[102] = 2;
    values[103] = 1.9;
    values[104] = 1.8;
    values[105] = 1.7;
    values[106] = 10;
    // Two samples worse are tolerated: with only two declining samples the higher peak counts.
    std::vector<double> tolerant = values;
    tolerant[105] = 10;
    // Equal extremes on both sides (20 samples, no tolerance): the backward one.
    std::vector<double> tie(20, 0.0);
    tie[7] = 3;
    tie[13] = 3;

    struct Row
    {
        const char* name;
        std::vector<double> values;
        int from;
        Snap snap;
        int index;
    };
    const Row rows[] = {
        { "high_stops_after_three_worse", values, 100, &MyCustomPlot::snapToNearHigh, 102 },
        { "high_tolerates_two_worse", tolerant, 100, &MyCustomPlot::snapToNearHigh, 105 },
        { "low_mirrored", negated(values), 100, &MyCustomPlot::snapToNearLow, 102 },
        { "high_tie_goes_backwards", tie, 10, &MyCustomPlot::snapToNearHigh, 7 },
        { "low_tie_goes_backwards", negated(tie), 10, &MyCustomPlot::snapToNearLow, 7 },
        // The far extremes count when asked for the highest and lowest in view.
        { "highest_in_view", values, 100, &MyCustomPlot::snapToHigh, 95 },
        { "lowest_in_view", negated(values), 100, &MyCustomPlot::snapToLow, 95 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(snapped(row.values, row.from, row.snap), row.index);
    }
}

TEST_F(Snapping, MovingBothCursorsKeepsTheirDistance)
{
    qRegisterMetaType<MyCustomPlot*>();
    show(indices(96));
    QSignalSpy moved(view.plot, &MyCustomPlot::cursorMoveSignal);

    struct Row
    {
        const char* name;
        int first;
        int second;
        int steps;
        int firstAfter;
        int secondAfter;
    };
    const Row rows[] = {
        { "stops_at_the_end", 10, 90, 10, 15, 95 },
        { "stops_at_the_start", 10, 90, -20, 0, 80 },
        { "inside", 10, 90, 3, 13, 93 },
        { "reversed_pair", 90, 10, 10, 95, 15 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        placeAt(0, row.first);
        placeAt(1, row.second);
        moved.clear();
        view.plot->movePlotCursor(row.steps, true);
        EXPECT_EQ(view.plot->getPlotCursorIdx(0), row.firstAfter);
        EXPECT_EQ(view.plot->getPlotCursorIdx(1), row.secondAfter);
        ASSERT_EQ(moved.count(), 1);
        EXPECT_EQ(moved.first().at(1).toInt(), 1);
        EXPECT_EQ(moved.first().at(2).toInt(), row.firstAfter);
        EXPECT_EQ(moved.first().at(3).toInt(), row.secondAfter);
        EXPECT_TRUE(moved.first().at(4).toBool());
        const CursorPoint* cursors = cursorsOf(view.plot);
        EXPECT_DOUBLE_EQ(cursors[0].key, row.firstAfter);
        EXPECT_DOUBLE_EQ(cursors[1].key, row.secondAfter);
        EXPECT_DOUBLE_EQ(cursors[0].marks.first()->value, row.firstAfter);
        EXPECT_DOUBLE_EQ(cursors[1].marks.first()->value, row.secondAfter);
        EXPECT_EQ(cursors[1].pos, pixelOf(view.plot, axis, row.secondAfter, row.secondAfter));
    }
}

TEST_F(Snapping, MovingTheSelectedCursor)
{
    qRegisterMetaType<MyCustomPlot*>();
    show(indices(96));
    QSignalSpy moved(view.plot, &MyCustomPlot::cursorMoveSignal);
    placeAt(0, 10);
    placeAt(1, 50);

    view.plot->movePlotCursor(5, false);
    EXPECT_EQ(view.plot->getPlotCursorIdx(1), 55);
    EXPECT_EQ(view.plot->getPlotCursorIdx(0), 10);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.last().at(1).toInt(), 1);
    EXPECT_FALSE(moved.last().at(4).toBool());

    // Clamped to the samples.
    view.plot->movePlotCursor(100, false);
    EXPECT_EQ(view.plot->getPlotCursorIdx(1), 95);
    view.plot->movePlotCursor(-200, false);
    EXPECT_EQ(view.plot->getPlotCursorIdx(1), 0);

    // Nothing selected: nothing moves, nothing is reported.
    view.plot->deselectAll();
    moved.clear();
    view.plot->movePlotCursor(5, false);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(view.plot->getPlotCursorIdx(0), 10);

    // Something else selected (a measurement box): cursor 0 moves.
    view.plot->addMeasurement(view.looseChannel(QStringLiteral("m"), { 1.5 }));
    QCPAbstractItem* box = nullptr;
    for (int i = 0; i < view.plot->itemCount(); ++i) {
        if (view.plot->item(i)->layer()->name() == QLatin1String("overlay"))
            box = view.plot->item(i);
    }
    ASSERT_NE(box, nullptr);
    box->setSelected(true);
    view.plot->movePlotCursor(5, false);
    EXPECT_EQ(view.plot->getPlotCursorIdx(0), 15);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.last().at(1).toInt(), 0);
}

TEST_F(Snapping, StepsPastTheVisibleRangeWidenIt)
{
    show(indices(96));
    placeAt(0, 40);
    view.plot->xAxis->setRange(30, 50);
    view.plot->movePlotCursor(15, false);
    EXPECT_EQ(view.plot->getPlotCursorIdx(0), 55);
    EXPECT_DOUBLE_EQ(view.plot->xAxis->range().lower, 30);
    EXPECT_DOUBLE_EQ(view.plot->xAxis->range().upper, 55);
    view.plot->movePlotCursor(-30, false);
    EXPECT_DOUBLE_EQ(view.plot->xAxis->range().lower, 25);
    EXPECT_DOUBLE_EQ(view.plot->xAxis->range().upper, 55);

    // Both cursors: the upper bound first.
    placeAt(1, 50);
    view.plot->xAxis->setRange(20, 52);
    view.plot->movePlotCursor(4, true);
    EXPECT_DOUBLE_EQ(view.plot->xAxis->range().upper, 54);
    EXPECT_DOUBLE_EQ(view.plot->xAxis->range().lower, 20);
}

TEST_F(Snapping, DirectMovesAndSelection)
{
    qRegisterMetaType<MyCustomPlot*>();
    show(indices(96));
    QSignalSpy moved(view.plot, &MyCustomPlot::cursorMoveSignal);
    QSignalSpy selected(view.plot, &MyCustomPlot::cursorSelectSignal);
    QSignalSpy set(view.plot, &MyCustomPlot::cursorSetSignal);

    // A hidden cursor is not moved.
    view.plot->movePlotCursorTo(0, 20);
    EXPECT_EQ(view.plot->getPlotCursorIdx(0), -1);

    placeAt(0, 10);
    set.clear();
    view.plot->movePlotCursorTo(0, 20);
    EXPECT_EQ(view.plot->getPlotCursorIdx(0), 20);
    EXPECT_DOUBLE_EQ(cursorsOf(view.plot)[0].key, 20);
    view.plot->movePlotCursorTo(0, 500);
    EXPECT_EQ(view.plot->getPlotCursorIdx(0), 95);
    view.plot->movePlotCursorTo(5, 3);
    EXPECT_EQ(moved.count(), 0);

    // Selecting the hidden cursor 1 places it in the middle of the axis rectangle first.
    view.plot->selectPlotCursor(1);
    EXPECT_EQ(set.count(), 1);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.first().at(1).toInt(), 1);
    EXPECT_EQ(view.plot->selectedPlotCursor(), 1);
    const QRect rect = view.plot->axisRect()->rect();
    EXPECT_EQ(
        view.plot->getPlotCursorIdx(1), qRound(view.plot->xAxis->pixelToCoord(rect.width() / 2)));
    view.plot->selectPlotCursor(0);
    EXPECT_EQ(view.plot->selectedPlotCursor(), 0);
    EXPECT_EQ(set.count(), 1);
    view.plot->selectPlotCursor(2);
    EXPECT_EQ(selected.count(), 2);
}

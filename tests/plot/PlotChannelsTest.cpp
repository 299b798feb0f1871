// Channels as curves of a plot: exponent and axis choice, the palette, the points over the time
// channel, taking channels out again and the time range.

#include "PlotTestSupport.h"

#include "DiscreteCurve.h"
#include "XAxis.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace {

// count values evenly from a to b, both included.
std::vector<double> ramp(double a, double b, int count = 11)
{
    std::vector<double> values;
    // Multiplying by i before dividing by count - 1 puts i = 0 exactly at a and i = count - 1
    // exactly at b; for 0..10 with 11 values each step is 1. The division needs count of 2 or
    // more.
    for (int i = 0; i < count; ++i)
        values.push_back(a + (b - a) * i / (count - 1));
    return values;
}

std::vector<double> seconds(int count)
{
    // Ending the ramp at count - 1 gives steps of exactly one second, so seconds(11) is 0, 1, ...,
    // 10.
    return ramp(0, count - 1, count);
}

// The palette in hand-out order.
const QColor palette[9] = { QColor(255, 63, 63), QColor(0, 200, 0), QColor(63, 63, 255),
    QColor(0, 200, 200), QColor(255, 0, 255), QColor(255, 127, 0), QColor(127, 255, 127),
    QColor(127, 0, 255), QColor(255, 127, 255) };

// A view over 11 seconds of time with channels named after their number.
class Channels : public ::testing::Test
{
protected:
    // Every test starts with the 11-sample time channel t already fed, so each channel added later
    // is plotted over those times.
    void SetUp() override { view.feed({ { QStringLiteral("t"), seconds(11) } }); }

    // Feeds one more named channel into the view's source and returns the channel the source holds
    // for that name.
    QSharedPointer<MyChannel> add(const QString& name, const std::vector<double>& values)
    {
        view.feed({ { name, values } });
        return view.sourceChannel(name);
    }

    // With a null axis the plot chooses or creates the value axis itself; either way the axis the
    // channel ended up on is returned.
    MyAxis* show(const QSharedPointer<MyChannel>& channel, MyAxis* axis = nullptr)
    {
        return view.plot->addIO(channel, false, axis);
    }

    // Each TEST_F gets its own view, so axes and palette counts never carry over between tests.
    PlotView view;
};

} // namespace

TEST(ChannelAxes, ExponentAndRangeOfANewAxis)
{
    struct Row
    {
        const char* name;
        double from;
        double to;
        int exponent;
        double lower;
        double upper;
    };
    // Data bounds lo..hi; top = hi + 5 % of the span, bottom = lo - 5 % of top - lo; the exponent
    // in steps of 3 until one bound is below 1000 or, for small bounds, one is at least 1.
    const Row rows[] = {
        { "milli", 0.001, 0.002, -3, 0.9475, 2.05 },
        { "kilo", 1500, 2500, 3, 1.4475, 2.55 },
        { "unit", -5, 5, 0, -5.525, 5.5 },
        { "zero", 0, 0, 0, -0.5, 0.5 },
        { "below_one", 0.5, 0.9, -3, 479, 920 },
        { "mega", 2e6, 3e6, 6, 1.9475, 3.05 },
        { "negative_milli", -0.002, 0.001, -3, -2.1575, 1.15 },
        // One bound below 1000 in magnitude keeps the exponent.
        { "one_bound_below_1000", 900, 1100, 0, 889.5, 1110 },
    };
    // A worked row, kilo: 1500..2500 gives top 2500 + 50 = 2550 and bottom 1500 - 0.05 * 1050 =
    // 1447.5; both are at least 1000, so the exponent is 3 and the range reads 1.4475..2.55. For
    // below_one, 0.5..0.9 gives 0.479..0.92, both below 1, so the exponent is -3 and the range is
    // 479..920. The zero row shows that a span of 0 still gets a range of width 1.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh view per row, so the one left axis checked below is the only axis of this row.
        PlotView local;
        local.feed({ { QStringLiteral("t"), seconds(11) },
            { QStringLiteral("channel"), ramp(row.from, row.to) } });
        const QSharedPointer<MyChannel> channel = local.sourceChannel(QStringLiteral("channel"));
        MyAxis* axis = local.plot->addIO(channel, false, nullptr);
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(local.plot->axisRect()->axes(QCPAxis::atLeft), QList<QCPAxis*> { axis });
        EXPECT_EQ(axis->getExponent(), row.exponent);
        // The tolerance scales with the bounds' magnitude, so rows from milli to mega are all
        // compared to about nine significant digits.
        const double tolerance = 1e-9 * (qAbs(row.lower) + qAbs(row.upper));
        EXPECT_NEAR(axis->range().lower, row.lower, tolerance);
        EXPECT_NEAR(axis->range().upper, row.upper, tolerance);
        // The curve holds the samples divided by 10^exponent.
        const QCPCurve* curve = curveOf(local.plot, *channel);
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->dataCount(), 11);
        // scale is 10^-exponent: for milli, exponent -3 gives 1000, so the last sample 0.002 is
        // stored as 2.
        const double scale = std::pow(10.0, -row.exponent);
        // The added 1e-300 keeps the tolerance above zero for the zero row, whose expected value
        // is 0.
        EXPECT_NEAR(curveData(curve).back().value, row.to * scale,
            1e-12 * qAbs(row.to * scale) + 1e-300);
    }
}

TEST(ChannelAxes, ASecondChannelCloseToAnAxisJoinsIt)
{
    struct Row
    {
        const char* name;
        double firstFrom, firstTo, secondFrom, secondTo;
        bool joins;
    };
    // The second channel's widened bounds against the first axis's range, 20 % of the second
    // channel's widened span allowed on each side; the exponents must agree.
    const Row rows[] = {
        { "inside", 0, 10, 0.5, 10.2, true },
        { "upper_within", 0, 10, 0, 12, true },
        { "upper_beyond", 0, 10, 0, 13, false },
        { "far_away", 0, 10, 1000, 1010, false },
        { "same_exponent", 1500, 2500, 1600, 2400, true },
        { "other_exponent", 0.5, 0.9, 500, 900, false },
    };
    // Traced by the rule above: first 0..10 widens to -0.525..10.5. For upper_within, 0..12 widens
    // to -0.63..12.6, a span of 13.23 whose 20 % is 2.646; 12.6 lies 2.1 above 10.5, so it joins.
    // For upper_beyond, 0..13 widens to -0.6825..13.65, 20 % is 2.8665 and 13.65 lies 3.15 above,
    // so it gets its own axis.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlotView local;
        local.feed({ { QStringLiteral("t"), seconds(11) },
            { QStringLiteral("first"), ramp(row.firstFrom, row.firstTo) },
            { QStringLiteral("second"), ramp(row.secondFrom, row.secondTo) } });
        const QSharedPointer<MyChannel> first = local.sourceChannel(QStringLiteral("first"));
        const QSharedPointer<MyChannel> second = local.sourceChannel(QStringLiteral("second"));
        MyAxis* firstAxis = local.plot->addIO(first, false, nullptr);
        MyAxis* secondAxis = local.plot->addIO(second, false, nullptr);
        ASSERT_NE(firstAxis, nullptr);
        ASSERT_NE(secondAxis, nullptr);
        EXPECT_EQ(secondAxis == firstAxis, row.joins);
        EXPECT_EQ(local.plot->axisRect()->axes(QCPAxis::atLeft).size(), row.joins ? 1 : 2);
        if (row.joins) {
            // The shared axis encloses both channels.
            EXPECT_TRUE(secondAxis->hasLabel(first->getId()));
            EXPECT_TRUE(secondAxis->hasLabel(second->getId()));
            // The joined axis is widened over both channels together; for same_exponent, lo 1500
            // and hi 2500 give the kilo row's 1.4475..2.55.
            const double scale = std::pow(10.0, -secondAxis->getExponent());
            const double lo = qMin(row.firstFrom, row.secondFrom);
            const double hi = qMax(row.firstTo, row.secondTo);
            const double top = hi + 0.05 * (hi - lo);
            EXPECT_NEAR(secondAxis->range().upper, top * scale, 1e-9 * qAbs(top * scale));
            EXPECT_NEAR(secondAxis->range().lower, (lo - 0.05 * (top - lo)) * scale,
                1e-9 * qAbs(top * scale));
        }
    }
}

TEST_F(Channels, AGivenAxisIsUsedWithItsExponent)
{
    const QSharedPointer<MyChannel> small = add(QStringLiteral("small"), ramp(0.001, 0.002));
    const QSharedPointer<MyChannel> large = add(QStringLiteral("large"), ramp(1500, 2500));
    MyAxis* axis = show(small);
    // The small channel sets up the axis with exponent -3; a large channel placed on that axis
    // keeps the exponent instead of choosing 3.
    ASSERT_EQ(axis->getExponent(), -3);
    EXPECT_EQ(show(large, axis), axis);
    const QCPCurve* curve = curveOf(view.plot, *large);
    ASSERT_NE(curve, nullptr);
    // 1500 divided by 10^-3 is stored as 1500e3 on the shared axis.
    EXPECT_DOUBLE_EQ(curveData(curve).front().value, 1500e3);

    // An axis of another plot counts as none.
    PlotView other;
    // The axis belongs to another plot's axis rect, so passing it to this plot's show must fall
    // back to an axis of this plot.
    MyAxis* foreign = other.plot->addAxis();
    const QSharedPointer<MyChannel> unit = add(QStringLiteral("unit"), ramp(-5, 5));
    MyAxis* chosen = show(unit, foreign);
    EXPECT_NE(chosen, foreign);
    EXPECT_TRUE(view.plot->axisRect()->axes(QCPAxis::atLeft).contains(chosen));
    EXPECT_FALSE(foreign->hasLabel(unit->getId()));
}

TEST_F(Channels, CurveKindsFollowTheChannelType)
{
    struct Row
    {
        IOType type;
        bool step;
    };
    for (const Row& row : { Row { IOType::Bool, true }, Row { IOType::Integer, true },
             Row { IOType::Double, false }, Row { IOType::Channel, false } }) {
        // The cast gives the trace a printable number for the enum.
        SCOPED_TRACE(static_cast<int>(row.type));
        const QSharedPointer<MyChannel> channel =
            add(QStringLiteral("kind%1").arg(static_cast<int>(row.type)), ramp(0, 1));
        channel->setType(row.type);
        show(channel);
        QCPCurve* curve = curveOf(view.plot, *channel);
        ASSERT_NE(curve, nullptr);
        // Bool and Integer channels are drawn as DiscreteCurve step curves without fill; Double
        // and Channel channels are drawn as plain curves.
        auto* step = qobject_cast<DiscreteCurve*>(curve);
        EXPECT_EQ(step != nullptr, row.step);
        if (step) {
            EXPECT_FALSE(step->hasFill());
        }
        EXPECT_EQ(curve->layer()->name(), QStringLiteral("main"));
        EXPECT_EQ(curve->keyAxis(), view.plot->xAxis);
        // Taking each row's channel out again, together with its then empty axis, keeps the next
        // row on a plot without the previous row's curve.
        view.plot->removeIO(channel, false, true);
    }
}

TEST_F(Channels, PaletteInOrderThenTheLeastUsed)
{
    QVector<QSharedPointer<MyChannel>> shown;
    for (int i = 0; i < 10; ++i) {
        shown.append(add(QStringLiteral("c%1").arg(i), ramp(0, 10)));
        show(shown.last());
        SCOPED_TRACE(i);
        // i % 9 wraps the tenth channel, i = 9, back to colour 0, so colour 0 ends up used twice
        // and colours 1..8 once each.
        EXPECT_EQ(shown.last()->getColor(), palette[i % 9]);
        EXPECT_FALSE(shown.last()->hasCustomColor());
        EXPECT_EQ(curveOf(view.plot, *shown.last())->pen().color(), palette[i % 9]);
    }
    // Colour 3 is the only one used once: the next channel gets it, then colour 1 (used once
    // after 0 went twice).
    view.plot->removeIO(shown.at(3), false, true);
    const QSharedPointer<MyChannel> next = add(QStringLiteral("next"), ramp(0, 10));
    show(next);
    EXPECT_EQ(next->getColor(), palette[3]);
    const QSharedPointer<MyChannel> after = add(QStringLiteral("after"), ramp(0, 10));
    show(after);
    // Colours 1..8 are now each used once and colour 0 twice, so the tie among the least used goes
    // to the lowest index, 1.
    EXPECT_EQ(after->getColor(), palette[1]);
}

TEST_F(Channels, CustomColoursTakeNoSlot)
{
    const QColor own(10, 20, 30);
    const QSharedPointer<MyChannel> first = add(QStringLiteral("first"), ramp(0, 10));
    const QSharedPointer<MyChannel> custom = add(QStringLiteral("custom"), ramp(0, 10));
    custom->setColor(own, true);
    show(first);
    show(custom);
    EXPECT_EQ(custom->getColor(), own);
    EXPECT_EQ(curveOf(view.plot, *custom)->pen().color(), own);

    const QSharedPointer<MyChannel> second = add(QStringLiteral("second"), ramp(0, 10));
    show(second);
    // The custom-coloured channel took no slot, so the palette continues at 1 right after first's
    // colour 0.
    EXPECT_EQ(second->getColor(), palette[1]);

    // Taking the custom channel out frees nothing.
    view.plot->removeIO(custom, false, true);
    const QSharedPointer<MyChannel> third = add(QStringLiteral("third"), ramp(0, 10));
    show(third);
    // Removing custom released no count, so first holds 0, second holds 1 and third gets 2.
    EXPECT_EQ(third->getColor(), palette[2]);
}

TEST(ChannelPalette, RecolouredChannelGivesItsSlotBack)
{
    struct Row
    {
        const char* name;
        bool replotBeforeRemoval;
        bool remove;
    };
    // Learnt at the next replot, or at the removal itself; either way exactly once.
    const Row rows[] = {
        { "replot", true, false },
        { "replot_then_remove", true, true },
        { "remove_without_replot", false, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlotView local;
        local.feed({ { QStringLiteral("t"), seconds(11) } });
        QVector<QSharedPointer<MyChannel>> shown;
        for (int i = 0; i < 3; ++i) {
            local.feed({ { QStringLiteral("c%1").arg(i), ramp(0, 10) } });
            shown.append(local.sourceChannel(QStringLiteral("c%1").arg(i)));
            local.plot->addIO(shown.last(), false, nullptr);
        }
        // Setting the Color attribute makes channel 1's colour custom, so slot 1 is released and
        // the other two channels keep slots 0 and 2.
        ASSERT_TRUE(shown.at(1)->setAttribute(QStringLiteral("Color"), QStringLiteral("#123456")));
        if (row.replotBeforeRemoval)
            local.plot->replot();
        if (row.remove)
            local.plot->removeIO(shown.at(1), false, true);
        // Each new channel is replotted right away, so a release noticed at replot is counted
        // before the next channel picks its colour.
        const auto next = [&](const QString& name) {
            local.feed({ { name, ramp(0, 10) } });
            const QSharedPointer<MyChannel> channel = local.sourceChannel(name);
            local.plot->addIO(channel, false, nullptr);
            local.plot->replot();
            return channel->getColor();
        };
        // Slot 1 is the only one at count 0, so d takes colour 1; after that slots 0, 1 and 2 are
        // each used once, and e takes 3, the first unused slot.
        EXPECT_EQ(next(QStringLiteral("d")), palette[1]);
        EXPECT_EQ(next(QStringLiteral("e")), palette[3]);

        // With everything taken out again, the palette starts over: no count was lost or
        // released twice.
        for (const QWeakPointer<MyChannel>& channel : local.plot->getIOs())
            local.plot->removeIO(channel, false, true);
        // again0..again8 receive colours 0..8 in order only if every count is back at zero; a
        // count below zero on slot 1 would hand colour 1 out first.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(next(QStringLiteral("again%1").arg(i)), palette[i]) << i;
    }
}

TEST(ChannelPoints, PointsStopAtTheEndOfTheTimeChannel)
{
    PlotView local;
    std::vector<double> values;
    for (int i = 0; i < 100; ++i)
        values.push_back(i * i);
    // t has 80 samples from 0 to 7.9 while long has 100, so only the first 80 samples of long get
    // a point.
    local.feed({ { QStringLiteral("t"), ramp(0, 7.9, 80) }, { QStringLiteral("long"), values } });
    const QSharedPointer<MyChannel> channel = local.sourceChannel(QStringLiteral("long"));
    MyAxis* axis = local.plot->addIO(channel, false, nullptr);
    const QCPCurve* curve = curveOf(local.plot, *channel);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->dataCount(), 80);
    const double scale = std::pow(10.0, -axis->getExponent());
    int i = 0;
    const std::vector<double> times = ramp(0, 7.9, 80);
    const QVector<QCPCurveData> shown = curveData(curve);
    // Each point carries the time sample as both t and key and i squared divided by 10^exponent as
    // value; i = 79 stands for 6241 in channel units.
    for (auto it = shown.cbegin(); it != shown.cend(); ++it, ++i) {
        EXPECT_DOUBLE_EQ(it->t, times[i]);
        EXPECT_DOUBLE_EQ(it->key, times[i]);
        EXPECT_DOUBLE_EQ(it->value, i * i * scale);
    }
}

TEST_F(Channels, CurveNameLabelPenAndMarks)
{
    const QSharedPointer<MyChannel> channel = add(QStringLiteral("speed"), ramp(0, 10));
    // Items are counted before show, so the difference below is only what showing the channel
    // added.
    const int items = view.plot->itemCount();
    MyAxis* axis = show(channel);
    QCPCurve* curve = curveOf(view.plot, *channel);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->name(), QString::number(channel->getId()));
    EXPECT_EQ(curve->valueAxis(), axis);
    EXPECT_EQ(curve->pen().widthF(), 1.0);
    ASSERT_NE(curve->selectionDecorator(), nullptr);
    // The selection decorator draws in the channel's own colour.
    EXPECT_EQ(curve->selectionDecorator()->pen().color(), channel->getColor());
    ASSERT_EQ(axis->labels().size(), 1);
    EXPECT_EQ(axis->labels().first().channel.toStrongRef(), channel);
    EXPECT_TRUE(view.plot->hasIO(channel));
    EXPECT_EQ(view.plot->findIO(channel->getId()).toStrongRef(), channel);
    // An arrow and a box for each of the two cursors.
    EXPECT_EQ(view.plot->itemCount(), items + 4);
    // Dragging and zooming act on every axis.
    EXPECT_EQ(view.plot->axisRect()->rangeDragAxes(Qt::Vertical).size(), 1);
    EXPECT_EQ(view.plot->axisRect()->rangeZoomAxes(Qt::Horizontal).size(), 1);
    EXPECT_EQ(view.plot->axisRect()->rangeDragAxes(Qt::Horizontal).size(), 1);

    // The time channel is found by its id although it is no plotted channel.
    const QSharedPointer<MyChannel> t = view.plot->getT();
    ASSERT_TRUE(t);
    EXPECT_EQ(view.plot->findIO(t->getId()).toStrongRef(), t);
    EXPECT_FALSE(view.plot->hasIO(t));
    // An id that matches no channel gives a null weak pointer.
    EXPECT_TRUE(view.plot->findIO(-5).isNull());
}

TEST(ChannelRemoval, WithAndWithoutTheEmptyAxis)
{
    struct Row
    {
        const char* name;
        bool removeEmptyAxis;
        bool sharedAxis;
        int axesLeft;
    };
    const Row rows[] = {
        { "last_channel_axis_removed", true, false, 0 },
        { "last_channel_axis_kept", false, false, 1 },
        { "other_channel_keeps_the_axis", true, true, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlotView local;
        local.feed({ { QStringLiteral("t"), seconds(11) }, { QStringLiteral("a"), ramp(0, 10) },
            { QStringLiteral("b"), ramp(0, 10) } });
        const QSharedPointer<MyChannel> a = local.sourceChannel(QStringLiteral("a"));
        const QSharedPointer<MyChannel> b = local.sourceChannel(QStringLiteral("b"));
        // Counted before a is shown, so after a's removal the count is back to this value unless b
        // still shows its four cursor items.
        const int items = local.plot->itemCount();
        MyAxis* axis = local.plot->addIO(a, false, nullptr);
        if (row.sharedAxis)
            local.plot->addIO(b, false, axis);

        // The third argument chooses whether an axis left without labels is removed along with the
        // channel.
        local.plot->removeIO(a, true, row.removeEmptyAxis);
        EXPECT_FALSE(local.plot->hasIO(a));
        EXPECT_EQ(curveOf(local.plot, *a), nullptr);
        EXPECT_EQ(local.plot->axisRect()->axes(QCPAxis::atLeft).size(), row.axesLeft);
        EXPECT_EQ(local.plot->itemCount(), items + (row.sharedAxis ? 4 : 0));
        if (row.axesLeft == 1) {
            EXPECT_FALSE(axis->hasLabel(a->getId()));
            EXPECT_EQ(axis->labels().size(), row.sharedAxis ? 1 : 0);
        }
    }
}

TEST_F(Channels, VanishedChannelsAreRefused)
{
    MessageLog log;
    QWeakPointer<MyChannel> gone;
    {
        // The test relies on channel being the last strong reference, so gone is null once this
        // block ends.
        const QSharedPointer<MyChannel> channel = view.looseChannel(QStringLiteral("x"), { 1 });
        gone = channel;
    }
    EXPECT_EQ(view.plot->addIO(gone, true, nullptr), nullptr);
    view.plot->removeIO(gone, true, true);
    // addIO and removeIO each warn once about the dead pointer.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("io does not exist")), 2);
    EXPECT_EQ(view.plot->plottableCount(), 0);

    // Without a time channel and without a time IO in the source nothing is added.
    TestSource bare(QStringLiteral("bare"));
    MyDockWidget dock(QStringLiteral("bare"));
    MyCustomPlot plot(&dock);
    plot.setDataSource(&bare);
    const QSharedPointer<MyChannel> channel = view.looseChannel(QStringLiteral("y"), { 1, 2 });
    // With no time channel the channel cannot be placed over time, so addIO returns null after one
    // debug message.
    EXPECT_EQ(plot.addIO(channel, false, nullptr), nullptr);
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("t is null")), 1);
    EXPECT_EQ(plot.plottableCount(), 0);
}

TEST_F(Channels, TimeRangeFollowsTheTimeChannel)
{
    const QSharedPointer<MyChannel> channel = add(QStringLiteral("a"), ramp(0, 10));
    show(channel);
    // t runs 0..10, and the time axis gets 5 % of that span, 0.5, on both sides; a value axis
    // would take its lower margin from the already widened span instead.
    EXPECT_DOUBLE_EQ(view.plot->xAxis->range().lower, -0.5);
    EXPECT_DOUBLE_EQ(view.plot->xAxis->range().upper, 10.5);
}

TEST_F(Channels, RangeChangesOfAddedAxesAreReported)
{
    // Registering both pointer types lets QSignalSpy keep the signal's arguments as QVariants.
    qRegisterMetaType<MyCustomPlot*>();
    qRegisterMetaType<MyAxis*>();
    QSignalSpy spy(view.plot, &MyCustomPlot::rangeChanged);
    const QSharedPointer<MyChannel> channel = add(QStringLiteral("a"), ramp(-5, 5));
    MyAxis* axis = show(channel);
    ASSERT_GE(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).value<MyCustomPlot*>(), view.plot);
    EXPECT_EQ(spy.last().at(1).value<MyAxis*>(), axis);
    // The upper bound 5.5 is 5 plus 5 % of the 10-wide span of -5..5.
    EXPECT_DOUBLE_EQ(spy.last().at(2).value<QCPRange>().upper, 5.5);
}

TEST(ChannelAxes, NonFiniteValuesNeverHangTheExponentSearch)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row
    {
        const char* name;
        std::vector<double> values;
        int exponent;
    };
    // Infinities and NaN are passed over; the exponent stays within +-999 even when the margin
    // of the largest doubles overflows.
    const Row rows[] = {
        { "infinities_around_finite", { inf, -inf, 1500, 2500, nan, 2000 }, 3 },
        { "only_infinities", { inf, inf, -inf }, 0 },
        { "only_nan", { nan, nan, nan }, 0 },
        { "largest_doubles", { -1e308, 1e308, 0 }, 999 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlotView view;
        // t gets exactly one sample per value, so every value, finite or not, gets a time.
        view.feed({ { QStringLiteral("t"), ramp(0, 1, static_cast<int>(row.values.size())) },
            { QStringLiteral("x"), row.values } });
        // Row traces: infinities_around_finite keeps only 1500..2500 and so gets the kilo exponent
        // 3; rows with no finite value keep exponent 0.
        const QSharedPointer<MyChannel> channel = view.show(QStringLiteral("x"));
        MyAxis* axis = qobject_cast<MyAxis*>(curveOf(view.plot, *channel)->valueAxis());
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(axis->getExponent(), row.exponent);
        // The refresh scales the axes again.
        view.source.update();
        EXPECT_LE(qAbs(axis->getExponent()), 1001);
    }
}

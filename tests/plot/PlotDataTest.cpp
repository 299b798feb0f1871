// The curves follow the source's data: streaming windows, a time channel in any order, reloads
// with another time base, and data changes that arrive while the plot evaluates formulas.

#include "PlotTestSupport.h"

#include "MyCurve.h"

#include "XAxis.h"
#include "Found.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

std::vector<double> range(double from, double step, int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(from + step * i);
    return values;
}

// The points a curve must hold for a channel over the time samples: the parameter is the time
// when the times never decrease, else the sample number.
QStringList expectedPoints(const std::vector<double>& times, const std::vector<double>& values,
    bool monotone, int exponent)
{
    QStringList points;
    const std::size_t count = std::min(times.size(), values.size());
    for (std::size_t i = 0; i < count; ++i) {
        points << QStringLiteral("%1:%2:%3")
                      .arg(monotone ? times[i] : static_cast<double>(i), 0, 'g', 15)
                      .arg(times[i], 0, 'g', 15)
                      .arg(values[i] / std::pow(10.0, exponent), 0, 'g', 15);
    }
    return points;
}

// Sets a source IO's samples anew, as a reload does.
void replaceSamples(DataSource& source, const QString& name, std::vector<double> values)
{
    const QSharedPointer<MyIO> io = source.getIO(name);
    ASSERT_TRUE(io);
    io->clear();
    io->append(std::move(values));
}

// Feeds a source of "t" and "a" and shows "a" on a new axis, which *axis receives.
QSharedPointer<MyChannel> showA(
    PlotView& view, std::vector<double> times, std::vector<double> values, MyAxis** axis)
{
    view.feed(
        { { QStringLiteral("t"), std::move(times) }, { QStringLiteral("a"), std::move(values) } });
    const QSharedPointer<MyChannel> channel = view.sourceChannel(QStringLiteral("a"));
    *axis = view.plot->addIO(channel, false, nullptr);
    return channel;
}

} // namespace

TEST(DataRefresh, StreamingWindowIsDrawnWhole)
{
    PlotView view;
    // Channel shown before the first sample arrives; the first time stamp is 0.
    MyAxis* axis = nullptr;
    const QSharedPointer<MyChannel> channel = showA(view, {}, {}, &axis);
    ASSERT_NE(axis, nullptr);
    QCPCurve* curve = curveOf(view.plot, *channel);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->dataCount(), 0);

    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        const std::vector<double> times = view.source.getT()->getArray();
        const std::vector<double> values =
            found(view.source.getIO(QStringLiteral("a")), "IO a")->getArray();
        EXPECT_EQ(view.plot->getT()->getArray(), times);
        EXPECT_EQ(channel->getArray(), values);
        EXPECT_EQ(curvePoints(curveOf(view.plot, *channel)),
            expectedPoints(times, values, true, axis->getExponent()));
    };

    view.feed(
        { { QStringLiteral("t"), range(0, 0.1, 10) }, { QStringLiteral("a"), range(5, 1, 10) } });
    check("first samples from time 0");
    EXPECT_EQ(curveOf(view.plot, *channel)->dataCount(), 10);
    EXPECT_DOUBLE_EQ(curveData(curveOf(view.plot, *channel)).front().key, 0.0);

    view.feed({ { QStringLiteral("t"), range(1.0, 0.1, 10) },
        { QStringLiteral("a"), range(15, 1, 10) } });
    check("ten more");
    EXPECT_EQ(curveOf(view.plot, *channel)->dataCount(), 20);

    // Nothing new: no point is added twice.
    view.source.update();
    check("no change");
    EXPECT_EQ(curveOf(view.plot, *channel)->dataCount(), 20);

    // The source keeps a moving window: its oldest samples go.
    for (const QSharedPointer<MyIO>& io : view.source.getIOs(QString()))
        io->remove(7);
    view.source.update();
    check("oldest seven dropped");
    EXPECT_EQ(curveOf(view.plot, *channel)->dataCount(), 13);
    EXPECT_DOUBLE_EQ(curveData(curveOf(view.plot, *channel)).front().key, 0.7);

    view.feed(
        { { QStringLiteral("t"), range(2.0, 0.1, 3) }, { QStringLiteral("a"), range(25, 1, 3) } });
    check("appended after the trim");
    EXPECT_EQ(curveOf(view.plot, *channel)->dataCount(), 16);
}

TEST(DataRefresh, CurvesReadTheSourcesSamplesWithoutCopies)
{
    // Samples are stored once: the source's IOs, the plot's time channel, the channel and its
    // curve share one buffer each, after the view is built, after a streaming source appended
    // and after a reload replaced the buffers; the curve holds no points of its own.
    PlotView view;
    MyAxis* axis = nullptr;
    const QSharedPointer<MyChannel> channel =
        showA(view, range(0, 0.1, 10), range(5, 1, 10), &axis);
    ASSERT_NE(axis, nullptr);
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        const QSharedPointer<MyIO> io = found(view.source.getIO(QStringLiteral("a")), "IO a");
        const auto* curve = qobject_cast<const MyCurve*>(curveOf(view.plot, *channel));
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(channel->samples(), io->samples());
        EXPECT_EQ(view.plot->getT()->samples(), view.source.getT()->samples());
        EXPECT_TRUE(curve->holdsSamples());
        EXPECT_TRUE(curve->data()->isEmpty());
        EXPECT_EQ(curvePoints(curve),
            expectedPoints(
                view.source.getT()->getArray(), io->getArray(), true, axis->getExponent()));
    };
    check("built");
    view.feed(
        { { QStringLiteral("t"), range(1.0, 0.1, 5) }, { QStringLiteral("a"), range(15, 1, 5) } });
    check("streaming appended");
    EXPECT_EQ(curveOf(view.plot, *channel)->dataCount(), 15);
    replaceSamples(view.source, QStringLiteral("t"), range(100, 0.5, 6));
    replaceSamples(view.source, QStringLiteral("a"), range(7, -1, 6));
    view.source.update();
    check("reloaded");
    EXPECT_EQ(curveOf(view.plot, *channel)->dataCount(), 6);
}

TEST(DataRefresh, WindowOfConstantSizeMovesOn)
{
    PlotView view;
    MyAxis* axis = nullptr;
    const QSharedPointer<MyChannel> channel =
        showA(view, range(0, 0.1, 10), range(5, 1, 10), &axis);
    ASSERT_NE(axis, nullptr);

    // Three samples dropped at the front and three appended: the curve keeps ten points, now
    // those of the moved window.
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        for (const QSharedPointer<MyIO>& io : view.source.getIOs(QString()))
            io->remove(3);
        view.feed({ { QStringLiteral("t"), range(0.7 + 0.3 * step, 0.1, 3) },
            { QStringLiteral("a"), range(12 + 3 * step, 1, 3) } });
        // Sample i of the window: time 0.3 * step + 0.1 * i, value 5 + 3 * step + i.
        const QCPCurve* curve = curveOf(view.plot, *channel);
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->dataCount(), 10);
        const double scale = std::pow(10.0, axis->getExponent());
        int i = 0;
        const QVector<QCPCurveData> shown = curveData(curve);
        for (auto it = shown.cbegin(); it != shown.cend(); ++it, ++i) {
            const double time = 0.3 * step + 0.1 * i;
            EXPECT_NEAR(it->key, time, 1e-12) << i;
            EXPECT_EQ(it->t, it->key) << i;
            EXPECT_DOUBLE_EQ(it->value * scale, 5 + 3 * step + i) << i;
        }
        EXPECT_EQ(
            channel->getArray(), found(view.source.getIO(QStringLiteral("a")), "IO a")->getArray());
    }
}

TEST(DataRefresh, AxesAndTimeRangeFollowTheData)
{
    PlotView view;
    MyAxis* axis = nullptr;
    const QSharedPointer<MyChannel> channel = showA(view, range(0, 1, 11), range(0, 1, 11), &axis);
    ASSERT_EQ(axis->getExponent(), 0);

    // Values from 2000 to 3000 over 10 to 20 s after the window moved: the axis takes exponent 3
    // and the range 2000..3000 with its margin (top + 5 % of the span, bottom - 5 % of the
    // widened span); the time axis 10..20 s with 5 % on both sides.
    for (const QSharedPointer<MyIO>& io : view.source.getIOs(QString()))
        io->clear();
    view.feed({ { QStringLiteral("t"), range(10, 1, 11) },
        { QStringLiteral("a"), range(2000, 100, 11) } });
    EXPECT_EQ(axis->getExponent(), 3);
    EXPECT_NEAR(axis->range().upper, 3.05, 1e-12);
    EXPECT_NEAR(axis->range().lower, 2.0 - 0.05 * 1.05, 1e-12);
    EXPECT_NEAR(view.plot->xAxis->range().lower, 9.5, 1e-12);
    EXPECT_NEAR(view.plot->xAxis->range().upper, 20.5, 1e-12);
    EXPECT_DOUBLE_EQ(curveData(curveOf(view.plot, *channel)).front().value, 2.0);

    // A change below 1/1000 of the range leaves the time axis alone.
    replaceSamples(view.source, QStringLiteral("t"), range(10.0001, 1, 11));
    view.source.update();
    EXPECT_NEAR(view.plot->xAxis->range().lower, 9.5, 1e-12);
    // A larger one moves it.
    replaceSamples(view.source, QStringLiteral("t"), range(11, 1, 11));
    view.source.update();
    EXPECT_NEAR(view.plot->xAxis->range().lower, 10.5, 1e-12);
    EXPECT_NEAR(view.plot->xAxis->range().upper, 21.5, 1e-12);
}

TEST(DataRefresh, TimeChannelOutOfOrderDrawsInSampleOrder)
{
    PlotView view;
    view.feed({ { QStringLiteral("t"), range(0, 1, 5) }, { QStringLiteral("x"), { 0, 1, 2, 1, 0 } },
        { QStringLiteral("a"), range(10, 10, 5) } });
    const QSharedPointer<MyIO> x = view.source.getIO(QStringLiteral("x"));
    x->setUnit(QStringLiteral("mm"));
    view.plot->setT(QSharedPointer<MyChannel>::create(x));
    EXPECT_EQ(view.plot->xAxis->label(), QStringLiteral("x [mm]"));
    const QSharedPointer<MyChannel> channel = view.show(QStringLiteral("a"));
    view.source.update();
    EXPECT_FALSE(view.plot->getT()->isMonotone());
    EXPECT_EQ(curvePoints(curveOf(view.plot, *channel)),
        (QStringList { QStringLiteral("0:0:10"), QStringLiteral("1:1:20"), QStringLiteral("2:2:30"),
            QStringLiteral("3:1:40"), QStringLiteral("4:0:50") }));
}

TEST(DataRefresh, ReloadWithAnotherTimeBase)
{
    PlotView view;
    MyAxis* axis = nullptr;
    const QSharedPointer<MyChannel> channel = showA(view, range(0, 1, 10), range(1, 1, 10), &axis);

    // The file was written again: its times start at 100 s now, and it has fewer samples.
    replaceSamples(view.source, QStringLiteral("t"), range(100, 0.5, 6));
    replaceSamples(view.source, QStringLiteral("a"), range(7, -1, 6));
    view.source.update();
    EXPECT_EQ(view.plot->getT()->getArray(), range(100, 0.5, 6));
    EXPECT_EQ(channel->getArray(), range(7, -1, 6));
    EXPECT_EQ(curvePoints(curveOf(view.plot, *channel)),
        expectedPoints(range(100, 0.5, 6), range(7, -1, 6), true, axis->getExponent()));
    EXPECT_NEAR(view.plot->xAxis->range().lower, 100 - 0.125, 1e-12);
    EXPECT_NEAR(view.plot->xAxis->range().upper, 102.5 + 0.125, 1e-12);

    // A signal missing after the reload empties its curve; an empty time channel clears all.
    const QSharedPointer<MyIO> renamed = view.source.getIO(QStringLiteral("a"));
    renamed->setOriginalName(QStringLiteral("renamed"));
    renamed->setAttribute(QStringLiteral("Name"), QStringLiteral("renamed"));
    view.source.update();
    EXPECT_EQ(curveOf(view.plot, *channel)->dataCount(), 0);
    EXPECT_EQ(channel->size(), 0);
}

TEST(DataRefresh, EmptyTimeChannelClearsEveryCurve)
{
    PlotView view;
    view.feed({ { QStringLiteral("t"), range(0, 1, 10) }, { QStringLiteral("a"), range(1, 1, 10) },
        { QStringLiteral("b"), range(1, 2, 10) } });
    const QSharedPointer<MyChannel> a = view.sourceChannel(QStringLiteral("a"));
    const QSharedPointer<MyChannel> b = view.sourceChannel(QStringLiteral("b"));
    view.plot->addIO(a, false, nullptr);
    view.plot->addIO(b, false, nullptr);
    view.source.getT()->clear();
    view.source.update();
    EXPECT_EQ(curveOf(view.plot, *a)->dataCount(), 0);
    EXPECT_EQ(curveOf(view.plot, *b)->dataCount(), 0);
}

TEST(DataRefresh, VanishedChannelsLeaveTheList)
{
    PlotView view;
    view.feed(
        { { QStringLiteral("t"), range(0, 1, 10) }, { QStringLiteral("a"), range(1, 1, 10) } });
    const QSharedPointer<MyIO> io = view.source.getIO(QStringLiteral("a"));
    QSharedPointer<MyChannel> loose = QSharedPointer<MyChannel>::create(io);
    view.plot->addIO(loose, false, nullptr);
    ASSERT_EQ(view.plot->getIOs().size(), 1);
    loose.reset();
    view.source.update();
    EXPECT_TRUE(view.plot->getIOs().isEmpty());
}

TEST(DataRefresh, NestedChangeDuringAnEvaluationRunsOnceAfterwards)
{
    PlotView view;
    view.feed(
        { { QStringLiteral("t"), range(0, 1, 10) }, { QStringLiteral("a"), range(1, 1, 10) } });
    const QSharedPointer<MyChannel> a = view.show(QStringLiteral("a"));

    HookedEvaluator evaluator;
    const QSharedPointer<MyIO> io = view.source.getIO(QStringLiteral("a"));
    const QSharedPointer<MyChannel> first = QSharedPointer<MyChannel>::create(io);
    const QSharedPointer<MyChannel> second = QSharedPointer<MyChannel>::create(io);
    first->updateFunction(QStringLiteral("max(a)"), false);
    second->updateFunction(QStringLiteral("min(a)"), false);
    view.plot->addMeasurement(first);
    view.plot->addMeasurement(second);
    ASSERT_EQ(view.plot->getMeasurements().size(), 2);

    // While the first measurement is evaluated, the source reports new data twice, and the second
    // measurement is deleted: the list being walked must not change under the loop.
    bool fired = false;
    evaluator.during = [&](MyChannel& channel) {
        if (fired || &channel != first.data())
            return;
        fired = true;
        view.feed({ { QStringLiteral("t"), { 10 } }, { QStringLiteral("a"), { 11 } } });
        emit view.source.dataChanged(&view.source);
        view.plot->deleteMeasurement(second->getId());
    };
    evaluator.evaluated.clear();
    view.source.update();

    EXPECT_TRUE(fired);
    // Never an evaluation inside an evaluation; the deferred refresh ran once, with the data
    // that arrived meanwhile.
    EXPECT_EQ(evaluator.deepest, 1);
    EXPECT_EQ(
        evaluator.evaluated, (QList<int> { first->getId(), second->getId(), first->getId() }));
    EXPECT_EQ(view.plot->getMeasurements(), QVector<QSharedPointer<MyChannel>> { first });
    EXPECT_EQ(curveOf(view.plot, *a)->dataCount(), 11);

    // Nothing more is pending.
    evaluator.evaluated.clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(evaluator.evaluated.isEmpty());
}

TEST(DataRefresh, SourceClosedDuringTheEvaluationStopsTheRefresh)
{
    auto* source = new TestSource(QStringLiteral("src"));
    auto* dock = new MyDockWidget(QStringLiteral("view"));
    QPointer<MyCustomPlot> plot = new MyCustomPlot(dock);
    dock->setPlot(plot);
    preparePlot(plot, source);
    dock->resize(600, 400);
    std::vector<MyIO> ios;
    ios.emplace_back(source, QStringLiteral("t"), IOType::Double, QString(), range(0, 1, 10));
    ios.emplace_back(source, QStringLiteral("a"), IOType::Double, QString(), range(1, 1, 10));
    source->append(ios);
    const QSharedPointer<MyChannel> a =
        QSharedPointer<MyChannel>::create(source->getIO(QStringLiteral("a")));
    plot->addIO(a, false, nullptr);

    HookedEvaluator evaluator;
    const QSharedPointer<MyChannel> measured =
        QSharedPointer<MyChannel>::create(source->getIO(QStringLiteral("a")));
    measured->updateFunction(QStringLiteral("max(a)"), false);
    plot->addMeasurement(measured);

    // Closing the source from the evaluation's event loop deletes the source and its views; a
    // data change reported just before is dropped with them.
    bool closed = false;
    evaluator.during = [&](MyChannel&) {
        if (closed)
            return;
        closed = true;
        emit source->dataChanged(source);
        delete dock;
        delete source;
    };
    plot->dataChanged(true);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(plot.isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(evaluator.deepest, 1);
}

TEST(DataRefresh, ChannelsOfOtherViewsAreNotWaitedFor)
{
    PlotView view;
    view.feed(
        { { QStringLiteral("t"), range(0, 1, 10) }, { QStringLiteral("a"), range(1, 1, 10) } });
    const QSharedPointer<MyChannel> shown = view.show(QStringLiteral("a"));

    HookedEvaluator evaluator;
    const QSharedPointer<MyChannel> elsewhere =
        QSharedPointer<MyChannel>::create(view.source.getIO(QStringLiteral("a")));
    elsewhere->updateFunction(QStringLiteral("a*2"), false);
    view.source.addChannel(elsewhere, false);
    // Still evaluating, for example for another view (the source's own re-evaluation would end
    // that, so the plot is refreshed directly).
    HookedEvaluator::markWorking(*elsewhere, true);

    MessageLog log;
    view.plot->dataChanged(true);
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("Wait for Channel update")), 0);
    HookedEvaluator::markWorking(*elsewhere, false);
}

// Formula channels in plots, evaluated by the formula engine: Histogram and Fourier views wrap
// the formulas of their channels and time channel, formula curves and measurements follow the
// data.

#include "PlotTestSupport.h"

#include "DiscreteCurve.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<double> range(double from, double step, int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(from + step * i);
    return values;
}

// A formula channel of the view's source, kept alive by the view.
QSharedPointer<MyChannel> formulaChannel(PlotView& view, const QString& formula)
{
    view.channels.append(QSharedPointer<MyChannel>::create(&view.source, formula));
    return view.channels.last();
}

// The source of a view: "t" 0..9 s, "speed" and "torque".
void feedSpeedAndTorque(PlotView& view)
{
    view.feed({ { QStringLiteral("t"), range(0, 1, 10) },
        { QStringLiteral("speed"), { 3, 1, 4, 1, 5, 9, 2, 6, 5, 3 } },
        { QStringLiteral("torque"), { 2, 7, 1, 8, 2, 8, 1, 8, 2, 8 } } });
}

} // namespace

TEST(HistogramView, FormulasAreWrappedInHistogram)
{
    PlotView view(QStringLiteral("run.pad - Histogram"));
    // The time channel of a Histogram view shows the bins.
    EXPECT_EQ(view.plot->getT()->getFunction(), QStringLiteral("HistogramRange(t)"));
    feedSpeedAndTorque(view);
    HookedEvaluator evaluator;

    struct Row
    {
        const char* name;
        const char* formula; // empty: a plain channel named speed
        const char* wrapped;
    };
    const Row rows[] = {
        { "plain_channel", "", "Histogram(speed)" },
        { "already_a_histogram", "Histogram(speed, 50)", "Histogram(speed, 50)" },
        // The prefix test is case-sensitive.
        { "other_case", "histogram(speed)", "Histogram(histogram(speed))" },
        { "formula", "speed*2", "Histogram(speed*2)" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString formula = QString::fromLatin1(row.formula);
        const QSharedPointer<MyChannel> channel = formula.isEmpty()
            ? view.sourceChannel(QStringLiteral("speed"))
            : formulaChannel(view, formula);
        evaluator.formulas.clear();
        ASSERT_NE(view.plot->addIO(channel, false, nullptr), nullptr);
        EXPECT_EQ(channel->getFunction(), QString::fromLatin1(row.wrapped));
        // Evaluated only when the formula changed.
        EXPECT_EQ(evaluator.formulas.contains(QString::fromLatin1(row.wrapped)),
            formula != QString::fromLatin1(row.wrapped));
        auto* curve = qobject_cast<DiscreteCurve*>(curveOf(view.plot, *channel));
        ASSERT_NE(curve, nullptr);
        EXPECT_TRUE(curve->hasFill());
        view.plot->removeIO(channel, false, true);
    }
}

TEST(HistogramView, TimeChannelAndChannelsFollowEachOther)
{
    PlotView view(QStringLiteral("run.pad - Histogram"));
    feedSpeedAndTorque(view);

    // A channel's formula decides the bins of the time channel.
    const QSharedPointer<MyChannel> speed =
        formulaChannel(view, QStringLiteral("Histogram(speed, 99)"));
    view.plot->addIO(speed, false, nullptr);
    const QSharedPointer<MyChannel> t = view.plot->getT();
    EXPECT_EQ(t->getFunction(), QStringLiteral("HistogramRange(speed)"));
    EXPECT_EQ(view.plot->xAxis->label(),
        t->getName() + QStringLiteral(" [") + t->getUnit() + QLatin1Char(']'));

    // The time channel's formula decides the channels' inputs, with their bin counts.
    ASSERT_TRUE(t->setFunction(QStringLiteral("HistogramRange(torque)"), true));
    view.plot->channelChanged(t, true);
    EXPECT_EQ(speed->getFunction(), QStringLiteral("Histogram(torque, %1)").arg(speed->size() - 1));

    // The bins are the time channel's samples: the channel's points spread evenly over them.
    view.source.update();
    const QCPCurve* curve = curveOf(view.plot, *speed);
    ASSERT_NE(curve, nullptr);
    const std::size_t n = std::min<std::size_t>(t->size(), speed->size());
    ASSERT_EQ(curve->dataCount(), static_cast<int>(n));
    const double tmin = t->getMin();
    const double tmax = t->getMax();
    int m = 0;
    const QVector<QCPCurveData> shown = curveData(curve);
    for (auto it = shown.cbegin(); it != shown.cend(); ++it, ++m) {
        EXPECT_NEAR(it->key, tmin + (tmax - tmin) / (n - 1) * m, 1e-12) << m;
        EXPECT_DOUBLE_EQ(it->value,
            speed->at(m)
                * std::pow(10.0, -qobject_cast<MyAxis*>(curve->valueAxis())->getExponent()));
    }

    // A time channel whose formula is a HistogramRange in any case stays as it is.
    view.feed({ { QStringLiteral("x"), range(0, 1, 10) } });
    const QSharedPointer<MyChannel> upper =
        formulaChannel(view, QStringLiteral("HISTOGRAMRANGE(x)"));
    view.plot->setT(upper);
    EXPECT_EQ(upper->getFunction(), QStringLiteral("HISTOGRAMRANGE(x)"));
}

TEST(HistogramView, OneBinSitsAtTheFirstTimeSample)
{
    PlotView view(QStringLiteral("run.pad - Histogram"));
    view.feed({ { QStringLiteral("t"), { 5 } }, { QStringLiteral("speed"), { 3 } } });
    const QSharedPointer<MyChannel> speed = view.sourceChannel(QStringLiteral("speed"));
    view.plot->addIO(speed, false, nullptr);
    view.source.update();
    // HistogramRange of one sample: one bin edge, at 3 - 0.5.
    const QSharedPointer<MyChannel> t = view.plot->getT();
    ASSERT_EQ(t->size(), 1);
    ASSERT_DOUBLE_EQ(t->at(0), 2.5);
    const QCPCurve* curve = curveOf(view.plot, *speed);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->dataCount(), 1);
    EXPECT_DOUBLE_EQ(curveData(curve).front().key, 2.5);

    // The same through the rebuild of the channel's curve.
    view.plot->channelChanged(speed, true);
    curve = curveOf(view.plot, *speed);
    ASSERT_EQ(curve->dataCount(), 1);
    EXPECT_DOUBLE_EQ(curveData(curve).front().key, 2.5);
}

TEST(FourierView, FormulasAreWrappedInSpectra)
{
    PlotView view(QStringLiteral("run.pad - Fourier"));
    EXPECT_EQ(view.plot->getT()->getFunction(), QStringLiteral("FourierFrequency(t)"));
    feedSpeedAndTorque(view);
    // A channel of the name "Taken": a formula asking for that name keeps its "//" part.
    const QSharedPointer<MyChannel> taken = formulaChannel(view, QStringLiteral("torque//Taken"));
    view.source.addChannel(taken, false);
    HookedEvaluator evaluator;

    struct Row
    {
        const char* name;
        const char* formula; // empty: a plain channel named speed
        const char* evaluated;
    };
    const Row rows[] = {
        { "plain_channel", "", "FourierSpectrum(speed)" },
        { "formula", "speed*2", "FourierSpectrum(speed*2)" },
        // The name part has become the channel's name: the formula alone is wrapped.
        { "named", "speed//Filtered speed", "FourierSpectrum(speed)" },
        // A name part still in the formula stays behind the call.
        { "name_part_kept", "speed//Taken", "FourierSpectrum(speed)//Taken" },
        // The patterns ignore case.
        { "already_a_spectrum", "fourierspectrum(speed)", nullptr },
        { "slow", "FourierSpectrumSlow(speed)", nullptr },
    };
    QSharedPointer<MyChannel> named;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString formula = QString::fromLatin1(row.formula);
        const QSharedPointer<MyChannel> channel = formula.isEmpty()
            ? view.sourceChannel(QStringLiteral("speed"))
            : formulaChannel(view, formula);
        if (formula.endsWith(QLatin1String("//Filtered speed")))
            named = channel;
        evaluator.formulas.clear();
        ASSERT_NE(view.plot->addIO(channel, false, nullptr), nullptr);
        if (row.evaluated)
            EXPECT_EQ(evaluator.formulas, QStringList { QString::fromLatin1(row.evaluated) });
        else
            EXPECT_TRUE(evaluator.formulas.isEmpty());
        view.plot->removeIO(channel, false, true);
    }
    ASSERT_TRUE(named);
    EXPECT_EQ(named->getFunction(), QStringLiteral("FourierSpectrum(speed)"));
    EXPECT_EQ(named->getName(), QStringLiteral("Filtered_speed"));
    EXPECT_TRUE(named->hasCustomName());
}

TEST(FourierView, TimeRangeEndsAtHalfTheFrequenciesWithoutMargin)
{
    PlotView view(QStringLiteral("run.pad - Fourier"));
    feedSpeedAndTorque(view);
    const QSharedPointer<MyChannel> speed = view.show(QStringLiteral("speed"));
    ASSERT_NE(curveOf(view.plot, *speed), nullptr);
    const QSharedPointer<MyChannel> t = view.plot->getT();
    ASSERT_GT(t->size(), 1);
    const double lo = t->getMin();
    const double hi = t->getMax();
    EXPECT_NEAR(view.plot->xAxis->range().upper, hi / 2, 1e-12);
    EXPECT_NEAR(view.plot->xAxis->range().lower, lo - 0.05 * (hi / 2 - lo), 1e-12);
    // The refresh keeps it so.
    view.source.update();
    EXPECT_NEAR(view.plot->xAxis->range().upper, hi / 2, 1e-12);
}

TEST(FormulaCurves, FollowTheirEvaluations)
{
    PlotView view;
    view.feed({ { QStringLiteral("t"), range(0, 1, 5) }, { QStringLiteral("a"), range(1, 1, 5) } });
    // One channel in the source's registry, one outside it.
    const QSharedPointer<MyChannel> doubled = formulaChannel(view, QStringLiteral("a*2"));
    view.source.addChannel(doubled, false);
    const QSharedPointer<MyChannel> loose = formulaChannel(view, QStringLiteral("a*3"));
    view.plot->addIO(doubled, false, nullptr);
    view.plot->addIO(loose, false, nullptr);

    view.feed({ { QStringLiteral("t"), range(5, 1, 3) }, { QStringLiteral("a"), range(6, 1, 3) } });
    // The registered channel was evaluated again by the source and is drawn over all 8 samples.
    const std::vector<double> times = range(0, 1, 8);
    QStringList expected;
    for (int i = 0; i < 8; ++i)
        expected << QStringLiteral("%1:%1:%2").arg(times[i]).arg(2 * (i + 1));
    EXPECT_EQ(curvePoints(curveOf(view.plot, *doubled)), expected);
    // The other one is drawn from the samples it has.
    EXPECT_EQ(curveOf(view.plot, *loose)->dataCount(), 5);
    loose->updateFunction(QStringLiteral("a*3"), false);
    view.source.update();
    expected.clear();
    for (int i = 0; i < 8; ++i)
        expected << QStringLiteral("%1:%1:%2").arg(times[i]).arg(3 * (i + 1));
    EXPECT_EQ(curvePoints(curveOf(view.plot, *loose)), expected);
}

TEST(FormulaCurves, TimeChannelOutOfOrder)
{
    PlotView view;
    view.feed({ { QStringLiteral("t"), range(0, 1, 5) }, { QStringLiteral("x"), { 0, 2, 1, 2, 0 } },
        { QStringLiteral("a"), range(1, 1, 5) } });
    view.plot->setT(QSharedPointer<MyChannel>::create(view.source.getIO(QStringLiteral("x"))));
    const QSharedPointer<MyChannel> doubled = formulaChannel(view, QStringLiteral("a*2"));
    view.source.addChannel(doubled, false);
    view.plot->addIO(doubled, false, nullptr);
    view.source.update();
    EXPECT_EQ(curvePoints(curveOf(view.plot, *doubled)),
        (QStringList { QStringLiteral("0:0:2"), QStringLiteral("1:2:4"), QStringLiteral("2:1:6"),
            QStringLiteral("3:2:8"), QStringLiteral("4:0:10") }));
}

TEST(FormulaMeasurements, EvaluatedAgainWithTheData)
{
    PlotView view;
    view.feed({ { QStringLiteral("t"), range(0, 1, 5) }, { QStringLiteral("a"), range(1, 1, 5) } });
    const QSharedPointer<MyChannel> maximum = formulaChannel(view, QStringLiteral("max(a)"));
    ASSERT_GT(maximum->size(), 0) << maximum->getError().toStdString();
    view.plot->addMeasurement(maximum);
    const auto boxText = [&] {
        for (int i = 0; i < view.plot->itemCount(); ++i) {
            auto* text = qobject_cast<QCPItemText*>(view.plot->item(i));
            if (text && text->layer()->name() == QLatin1String("overlay"))
                return text->text();
        }
        return QString();
    };
    EXPECT_EQ(boxText(), maximum->getOriginalName() + QStringLiteral(": 5.000 000 000"));
    view.feed({ { QStringLiteral("t"), { 5 } }, { QStringLiteral("a"), { 12.5 } } });
    view.render();
    EXPECT_EQ(boxText(), maximum->getOriginalName() + QStringLiteral(": 12.500 000 000"));

    // Its input deleted: the measurement has no value and shows a dash.
    const QSharedPointer<MyChannel> named = formulaChannel(view, QStringLiteral("a*2//Doubled"));
    view.source.addChannel(named, false);
    const QSharedPointer<MyChannel> peak = formulaChannel(view, QStringLiteral("max(Doubled)"));
    ASSERT_GT(peak->size(), 0) << peak->getError().toStdString();
    view.plot->addMeasurement(peak);
    view.source.removeChannel(named);
    view.channels.removeAll(named);
    view.source.update();
    view.render();
    EXPECT_EQ(peak->size(), 0);
    QStringList texts;
    for (int i = 0; i < view.plot->itemCount(); ++i) {
        auto* text = qobject_cast<QCPItemText*>(view.plot->item(i));
        if (text && text->layer()->name() == QLatin1String("overlay"))
            texts << text->text();
    }
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.at(1), peak->getOriginalName() + QStringLiteral(": ") + QChar(0x2013));
}

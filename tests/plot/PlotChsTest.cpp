// Channel-selection lines applied to a plot: a round trip through a writer of the lines, the
// parameter block, the structure of the lines (comments, fewer entries, extra and missing axes)
// and entries whose channel cannot be made.

#include "MessageCapture.h"
#include "PlotTestSupport.h"

#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// The value axes from the outermost inwards, the order the lines address them in.
QList<MyAxis*> axesOutsideIn(MyCustomPlot* plot)
{
    QList<MyAxis*> axes;
    for (QCPAxis* axis : plot->axisRect()->axes(QCPAxis::atLeft))
        axes.prepend(qobject_cast<MyAxis*>(axis));
    return axes;
}

QVector<QSharedPointer<MyChannel>> channelsOn(MyAxis* axis)
{
    QVector<QSharedPointer<MyChannel>> list;
    for (const MyAxisLabel& label : axis->labels()) {
        if (const QSharedPointer<MyChannel> channel = label.channel.toStrongRef())
            list.append(channel);
    }
    return list;
}

// "name,name|name" : the channel names per value axis from the outermost inwards.
std::string layout(MyCustomPlot* plot)
{
    QStringList axes;
    for (MyAxis* axis : axesOutsideIn(plot)) {
        QStringList names;
        for (const QSharedPointer<MyChannel>& channel : channelsOn(axis))
            names << channel->getName();
        axes << names.join(QLatin1Char(','));
    }
    return axes.join(QLatin1Char('|')).toStdString();
}

// The controller's writer of the per-axis lines, as the lines' reader expects them: comments at
// their line numbers, one line per value axis with channels from the outermost inwards, each
// channel as its formula or IO name, "//" and a custom name, and a parameter block with the
// axis's default limits in channel units and a custom colour. Split at line feeds with empty
// lines dropped, as the controller hands them over.
QStringList writeChsLines(MyCustomPlot* plot)
{
    QString text;
    int line = 1;
    const auto comments = [&] {
        while (plot->hasCommentAt(line))
            text += plot->getCommentAt(line++) + QLatin1Char('\n');
    };
    for (MyAxis* axis : axesOutsideIn(plot)) {
        comments();
        const double factor = std::pow(10.0, axis->getExponent());
        const auto limit = [factor](double value) {
            return std::isnan(value) ? QString() : QString::number(value * factor, 'g', 6);
        };
        QStringList entries;
        for (const QSharedPointer<MyChannel>& channel : channelsOn(axis)) {
            QString entry = channel->getFunction().isEmpty()
                ? MyIO::validName(channel->getOriginalName())
                : channel->getFunction().split(QLatin1String("//")).first();
            if (channel->hasCustomName())
                entry += QLatin1String("//") + channel->getName();
            if (axis->hasDefaults() || channel->hasCustomColor()) {
                entry += QLatin1Char('{') + limit(axis->getDefMin()) + QLatin1Char(',')
                    + limit(axis->getDefMax());
                if (channel->hasCustomColor())
                    entry += QLatin1Char(',') + channel->getColor().name();
                entry += QLatin1Char('}');
            }
            entries << entry;
        }
        if (!entries.isEmpty())
            text += entries.join(QLatin1Char('$')) + QLatin1Char('\n');
        ++line;
    }
    // Comments stored after the last axis line.
    for (int number = line; number <= line + 100; ++number) {
        if (plot->hasCommentAt(number))
            text += plot->getCommentAt(number) + QLatin1Char('\n');
    }
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A default limit as text, "none" when there is none.
std::string limitText(double value)
{
    return std::isnan(value) ? std::string("none") : std::to_string(value);
}

// The written lines as one text, for readable comparisons.
std::string writeChs(MyCustomPlot* plot)
{
    return writeChsLines(plot).join(QLatin1Char('\n')).toStdString();
}

// Makes the evaluation of the formula "boom" throw, as a failing interpreter binding would;
// every other formula goes to the evaluator installed before.
class ThrowingEvaluator : public ChannelEvaluator
{
public:
    ThrowingEvaluator()
        : mInner(instance())
    {
        setInstance(this);
    }
    ~ThrowingEvaluator() override { setInstance(mInner); }

    bool evaluate(MyChannel& channel, const QString& function, bool progress) override
    {
        if (function.split(QLatin1String("//")).first().trimmed() == QLatin1String("boom"))
            throw std::runtime_error("evaluation exploded");
        return mInner->evaluate(channel, function, progress);
    }

private:
    ChannelEvaluator* mInner;
};

// "t" 0..9 s and the IOs a, b, speed (10..90), torque and pressure (1500..4500).
void feedSignals(PlotView& view)
{
    view.feed({ { QStringLiteral("t"), { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { QStringLiteral("a"), { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { QStringLiteral("b"), { 2, 2, 2, 2, 2, 3, 3, 3, 3, 3 } },
        { QStringLiteral("speed"), { 10, 20, 30, 40, 50, 60, 70, 80, 90, 50 } },
        { QStringLiteral("torque"), { 5, 4, 3, 2, 1, 0, 1, 2, 3, 4 } },
        { QStringLiteral("pressure"),
            { 1500, 2000, 2500, 3000, 3500, 4000, 4500, 4000, 3500, 3000 } } });
}

class Chs : public ::testing::Test
{
protected:
    void SetUp() override { feedSignals(view); }

    // Applies the lines, lets the deferred data refresh run and lays the labels out (sorted).
    void apply(const QStringList& lines)
    {
        view.plot->setChs(lines);
        QCoreApplication::processEvents();
        view.plot->replot();
    }

    bool registered(const QSharedPointer<MyChannel>& channel)
    {
        return view.source.getChannels().contains(channel);
    }

    PlotView view;
};

} // namespace

TEST_F(Chs, RoundTripKeepsIoAndCustomNamedChannels)
{
    apply({ QStringLiteral("speed$torque//Drehmoment{,,#112233}"), QStringLiteral("a+b//Sum"),
        QStringLiteral("pressure{1000,5000}"), QStringLiteral("a*2") });
    ASSERT_EQ(layout(view.plot), "speed,Drehmoment|Sum|pressure|a_2");
    const QStringList written = writeChsLines(view.plot);
    EXPECT_EQ(writeChs(view.plot),
        "speed$torque//Drehmoment{,,#112233}\na+b//Sum\npressure{1000,5000}\na*2");

    QList<QVector<QSharedPointer<MyChannel>>> before;
    const QList<MyAxis*> axesBefore = axesOutsideIn(view.plot);
    for (MyAxis* axis : axesBefore)
        before << channelsOn(axis);

    apply(written);
    EXPECT_EQ(writeChsLines(view.plot), written);
    const QList<MyAxis*> axes = axesOutsideIn(view.plot);
    ASSERT_EQ(axes, axesBefore);
    // IO channels and custom-named channels stay the same objects; the formula a*2 is named a_2,
    // which is no whole word of its formula, so its axis gets a new channel.
    EXPECT_EQ(channelsOn(axes[0]), before[0]);
    EXPECT_EQ(channelsOn(axes[1]), before[1]);
    EXPECT_EQ(channelsOn(axes[2]), before[2]);
    ASSERT_EQ(channelsOn(axes[3]).size(), 1);
    EXPECT_NE(channelsOn(axes[3]).first(), before[3].first());
    EXPECT_FALSE(registered(before[3].first()));
    for (MyAxis* axis : axes) {
        for (const QSharedPointer<MyChannel>& channel : channelsOn(axis))
            EXPECT_TRUE(registered(channel)) << channel->getName().toStdString();
    }

    // The formula channel holds a + b, evaluated.
    const QSharedPointer<MyChannel> sum = channelsOn(axes[1]).first();
    EXPECT_TRUE(sum->isValid());
    EXPECT_EQ(sum->getArray(), (std::vector<double> { 3, 4, 5, 6, 7, 9, 10, 11, 12, 13 }));
}

TEST(ChsParameters, LimitsAndColours)
{
    const double none = std::nan("");
    struct Row
    {
        const char* line;
        const char* color; // null: the channel keeps its palette colour
        double defMin;
        double defMax;
        int exponent;
        double lower;
        double upper;
        int unknownColor;
        int unknownParameter;
    };
    // speed runs from 10 to 90: without defaults the axis gets 5 % of the span above, 90 + 4,
    // and 5 % of the widened span below, 10 - 0.05 * 84. pressure (1500..4500) has exponent 3.
    const Row rows[] = {
        { "speed", nullptr, none, none, 0, 5.8, 94, 0, 0 },
        { "speed{0,100,dgn}", "#008000", 0, 100, 0, 0, 100, 0, 0 },
        { "speed{,,#00ff00}", "#00ff00", none, none, 0, 5.8, 94, 0, 0 },
        { "speed{,,RD}", "#ff0000", none, none, 0, 5.8, 94, 1, 0 },
        { "speed{,,dRD}", "#800000", none, none, 0, 5.8, 94, 1, 0 },
        { "speed{,,lbl}", "#8080ff", none, none, 0, 5.8, 94, 0, 0 },
        { "speed{,,#zz}", "#ff0000", none, none, 0, 5.8, 94, 1, 0 },
        // The upper limit starts at 0 and counts as given with the lower one.
        { "speed{5}", nullptr, 5, 0, 0, 0, 5, 0, 0 },
        // Said once per kind and line: the first field and how many more.
        { "speed{1,2,gn,x,y}", "#00ff00", 1, 2, 0, 1, 2, 0, 1 },
        { "speed{,abc}", nullptr, none, none, 0, 5.8, 94, 0, 0 },
        { "pressure{1000,5000}", nullptr, 1, 5, 3, 1, 5, 0, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        PlotView fresh;
        feedSignals(fresh);
        MessageCapture log;
        fresh.plot->setChs({ QString::fromLatin1(row.line) });

        const QList<MyAxis*> axes = axesOutsideIn(fresh.plot);
        ASSERT_EQ(axes.size(), 1);
        MyAxis* axis = axes.first();
        const QVector<QSharedPointer<MyChannel>> shown = channelsOn(axis);
        ASSERT_EQ(shown.size(), 1);
        const MyChannel& channel = *shown.first();
        EXPECT_EQ(channel.getName(), QString::fromLatin1(row.line).section(QLatin1Char('{'), 0, 0));
        EXPECT_EQ(channel.hasCustomColor() ? channel.getColor().name().toStdString() : "none",
            row.color ? row.color : "none");

        EXPECT_EQ(axis->getExponent(), row.exponent);
        EXPECT_EQ(limitText(axis->getDefMin()), limitText(row.defMin));
        EXPECT_EQ(limitText(axis->getDefMax()), limitText(row.defMax));
        EXPECT_NEAR(axis->range().lower, row.lower, 1e-9);
        EXPECT_NEAR(axis->range().upper, row.upper, 1e-9);
        // Axes with defaults stay where the line put them.
        EXPECT_EQ(axis->getAutoScale(), !axis->hasDefaults());
        EXPECT_FALSE(axis->getLogarithmic());
        EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^Unknown color ")), row.unknownColor);
        EXPECT_EQ(
            log.count(QtCriticalMsg, QStringLiteral("^Unknown Parameter ")), row.unknownParameter);
    }
}

TEST_F(Chs, FormulaOfACustomNamedChannelChangesInPlace)
{
    apply({ QStringLiteral("a+b//Sum{,,cn}") });
    const QSharedPointer<MyChannel> sum = channelsOn(axesOutsideIn(view.plot).first()).first();
    EXPECT_EQ(sum->getColor().name(), QStringLiteral("#00ffff"));

    MessageCapture log;
    apply({ QStringLiteral("a*b//Sum") });
    ASSERT_EQ(layout(view.plot), "Sum");
    EXPECT_EQ(channelsOn(axesOutsideIn(view.plot).first()).first(), sum);
    EXPECT_EQ(sum->getFunction(), QStringLiteral("a*b"));
    EXPECT_EQ(sum->getArray(), (std::vector<double> { 2, 4, 6, 8, 10, 18, 21, 24, 27, 30 }));
    // A custom colour stays when the entry gives none.
    EXPECT_EQ(sum->getColor().name(), QStringLiteral("#00ffff"));
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("^same Channel")), 1);
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("^set Channel")), 1);
    // The curve shows the new samples.
    const QStringList points = curvePoints(curveOf(view.plot, *sum));
    ASSERT_EQ(points.size(), 10);
    EXPECT_TRUE(points.last().endsWith(QLatin1String(":30"))) << points.last().toStdString();
}

TEST_F(Chs, FewerEntriesKeepTheFirstChannels)
{
    // Names in order of length, the order the axis keeps its labels in.
    apply({ QStringLiteral("a$b$speed$torque$pressure") });
    const QVector<QSharedPointer<MyChannel>> before = channelsOn(axesOutsideIn(view.plot)[0]);
    ASSERT_EQ(before.size(), 5);

    apply({ QStringLiteral("a$b$speed") });
    EXPECT_EQ(layout(view.plot), "a,b,speed");
    EXPECT_EQ(channelsOn(axesOutsideIn(view.plot)[0]), before.mid(0, 3));
    for (int i = 3; i < 5; ++i) {
        EXPECT_FALSE(registered(before[i]));
        EXPECT_FALSE(view.plot->hasIO(before[i]));
        EXPECT_EQ(curveOf(view.plot, *before[i]), nullptr);
    }
    EXPECT_EQ(view.plot->plottableCount(), 3);
}

TEST_F(Chs, CommentsAreStoredAtTheirLines)
{
    apply({ QStringLiteral("speed$//inline"), QStringLiteral("//between"),
        QStringLiteral("torque") });
    EXPECT_EQ(layout(view.plot), "speed|torque");
    EXPECT_EQ(view.plot->getCommentAt(1), QStringLiteral("//inline"));
    EXPECT_EQ(view.plot->getCommentAt(2), QStringLiteral("//between"));
    EXPECT_FALSE(view.plot->hasCommentAt(3));
    EXPECT_EQ(view.plot->getCommentAt(3), QString());

    // The comment line takes the axis at its position away: the lines after it are made again
    // one axis further in.
    apply({ QStringLiteral("speed"), QStringLiteral("torque") });
    const QList<MyAxis*> axes = axesOutsideIn(view.plot);
    const QSharedPointer<MyChannel> speed = channelsOn(axes[0]).first();
    const QSharedPointer<MyChannel> torque = channelsOn(axes[1]).first();
    EXPECT_FALSE(view.plot->hasCommentAt(1));
    apply({ QStringLiteral("speed"), QStringLiteral("//note"), QStringLiteral("torque") });
    EXPECT_EQ(layout(view.plot), "speed|torque");
    EXPECT_EQ(channelsOn(axesOutsideIn(view.plot)[0]).first(), speed);
    EXPECT_NE(channelsOn(axesOutsideIn(view.plot)[1]).first(), torque);
    EXPECT_EQ(view.plot->getCommentAt(2), QStringLiteral("//note"));
    // Written back at its line.
    EXPECT_EQ(writeChs(view.plot), "speed\n//note\ntorque");

    // The table itself.
    view.plot->insertComment(7, QStringLiteral("//seven"));
    view.plot->insertComment(7, QStringLiteral("//replaced"));
    EXPECT_EQ(view.plot->getCommentAt(7), QStringLiteral("//replaced"));
    view.plot->deleteComment(7);
    view.plot->deleteComment(8);
    EXPECT_FALSE(view.plot->hasCommentAt(7));
    view.plot->clearComments();
    EXPECT_FALSE(view.plot->hasCommentAt(2));
}

TEST_F(Chs, AxesFollowTheNumberOfLines)
{
    apply({ QStringLiteral("speed"), QStringLiteral("torque") });
    const QList<MyAxis*> two = axesOutsideIn(view.plot);
    const QSharedPointer<MyChannel> speed = channelsOn(two[0]).first();

    // One more line: the existing axes stay, the last line gets a new innermost axis.
    apply({ QStringLiteral("speed"), QStringLiteral("torque"), QStringLiteral("pressure") });
    const QList<MyAxis*> three = axesOutsideIn(view.plot);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three.mid(0, 2), two);
    EXPECT_EQ(view.plot->axisRect()->axes(QCPAxis::atLeft).first(), three[2]);
    EXPECT_EQ(layout(view.plot), "speed|torque|pressure");
    EXPECT_EQ(channelsOn(three[0]).first(), speed);

    // Fewer lines: the innermost axes go with their channels.
    const QSharedPointer<MyChannel> pressure = channelsOn(three[2]).first();
    apply({ QStringLiteral("speed") });
    EXPECT_EQ(layout(view.plot), "speed");
    EXPECT_FALSE(registered(pressure));
    EXPECT_EQ(view.plot->plottableCount(), 1);

    // An empty list removes every axis and channel.
    struct Selection
    {
        bool channel;
        MyAxis* axis;
        QColor color;
    };
    QVector<Selection> selections;
    QObject::connect(view.plot, &MyCustomPlot::selectionChanged,
        [&selections](MyCustomPlot*, QWeakPointer<MyChannel> channel, MyAxis* axis, QColor color) {
            selections.append({ !channel.isNull(), axis, color });
        });
    apply({});
    EXPECT_TRUE(view.plot->axisRect()->axes(QCPAxis::atLeft).isEmpty());
    EXPECT_EQ(view.plot->plottableCount(), 0);
    EXPECT_FALSE(registered(speed));
    EXPECT_TRUE(toStrongRef(view.plot->getIOs()).isEmpty());
    // Nothing is selected any more.
    ASSERT_EQ(selections.size(), 1);
    EXPECT_FALSE(selections[0].channel);
    EXPECT_EQ(selections[0].axis, nullptr);
    EXPECT_EQ(selections[0].color, QColor(Qt::black));
}

TEST_F(Chs, EntriesWithoutChannel)
{
    ThrowingEvaluator evaluator;
    MessageCapture log;
    // A line whose only entry throws yields no channel: its axis goes, the next line moves up.
    apply({ QStringLiteral("speed"), QStringLiteral("boom"), QStringLiteral("torque") });
    EXPECT_EQ(layout(view.plot), "speed|torque");
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("evaluation exploded")), 1);
    EXPECT_EQ(view.plot->plottableCount(), 2);

    // An existing channel whose new formula throws keeps what it had.
    apply({ QStringLiteral("a+b//Sum") });
    const QSharedPointer<MyChannel> sum = channelsOn(axesOutsideIn(view.plot)[0]).first();
    apply({ QStringLiteral("boom//Sum") });
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("evaluation exploded")), 2);
    EXPECT_EQ(layout(view.plot), "Sum");
    EXPECT_EQ(channelsOn(axesOutsideIn(view.plot)[0]).first(), sum);
    EXPECT_EQ(sum->getFunction(), QStringLiteral("a+b"));

    // A formula the safety check refuses becomes an invalid channel; the others still apply.
    apply({ QStringLiteral("speed$__import__('os').getcwd()$torque") });
    const QVector<QSharedPointer<MyChannel>> shown = channelsOn(axesOutsideIn(view.plot)[0]);
    ASSERT_EQ(shown.size(), 3);
    for (const QSharedPointer<MyChannel>& channel : shown) {
        SCOPED_TRACE(channel->getName().toStdString());
        if (channel->getFunction().startsWith(QLatin1String("__import__"))) {
            EXPECT_FALSE(channel->isValid());
            EXPECT_TRUE(channel->getError().contains(QLatin1String("Formula rejected")))
                << channel->getError().toStdString();
        } else {
            EXPECT_TRUE(channel->isValid());
            EXPECT_EQ(channel->getArray().size(), 10U);
        }
        EXPECT_TRUE(registered(channel));
    }
}

TEST_F(Chs, LabelsOfChannelsThatAreGoneDoNotShiftTheEntries)
{
    apply({ QStringLiteral("a$speed") });
    MyAxis* axis = axesOutsideIn(view.plot)[0];
    QVector<QSharedPointer<MyChannel>> shown = channelsOn(axis);
    ASSERT_EQ(shown.size(), 2);
    const QSharedPointer<MyChannel> speed = shown[1];
    // The channel a leaves the registry, its only owner, behind the plot's back.
    const int goneId = shown[0]->getId();
    view.source.removeChannel(shown[0]);
    shown.clear();
    ASSERT_EQ(axis->labels().size(), 2);

    apply({ QStringLiteral("speed{,,gn}") });
    EXPECT_EQ(layout(view.plot), "speed");
    EXPECT_EQ(channelsOn(axesOutsideIn(view.plot)[0]).first(), speed);
    EXPECT_EQ(speed->getColor().name(), QStringLiteral("#00ff00"));
    EXPECT_EQ(axesOutsideIn(view.plot)[0]->labels().size(), 1);
    // The gone channel's curve and cursor marks went with its label.
    EXPECT_EQ(view.plot->plottableCount(), 1);
    const CursorPoint* cursors = cursorsOf(view.plot);
    ASSERT_NE(cursors, nullptr);
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(cursors[n].marks.size(), 1);
        EXPECT_NE(cursors[n].marks.first()->channelId, goneId);
    }
}

// Limits in the lines, and the axis limits the lines set as attribute texts, keep their point
// under a comma locale.
TEST(DISABLED_CommaLocale, ChsLimits)
{
    ASSERT_EQ(QLocale::system().decimalPoint(), QLatin1Char(','))
        << "this test needs LC_ALL=de_DE.UTF-8";
    PlotView view;
    feedSignals(view);
    view.plot->setChs({ QStringLiteral("speed{0.5,99.5}"), QStringLiteral("torque{,,gn}") });
    const QList<MyAxis*> axes = axesOutsideIn(view.plot);
    ASSERT_EQ(axes.size(), 2);
    EXPECT_DOUBLE_EQ(axes[0]->getDefMin(), 0.5);
    EXPECT_DOUBLE_EQ(axes[0]->getDefMax(), 99.5);
    EXPECT_DOUBLE_EQ(axes[0]->range().lower, 0.5);
    EXPECT_DOUBLE_EQ(axes[0]->range().upper, 99.5);
    // torque runs from 0 to 5: 5 + 0.25 above, 0 - 0.05 * 5.25 below.
    EXPECT_NEAR(axes[1]->range().lower, -0.2625, 1e-12);
    EXPECT_NEAR(axes[1]->range().upper, 5.25, 1e-12);
}

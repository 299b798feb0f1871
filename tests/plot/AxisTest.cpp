// The value axis: ids, order in the axis rectangle, attributes, exponent, logarithmic scale,
// part codes and selection.

#include "PlotTestSupport.h"

#include "DiscreteCurve.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A curve of channel on axis with the points (i, i, sample i), as the plot names its curves.
QCPCurve* curveOf(MyCustomPlot* plot, MyAxis* axis, const QSharedPointer<MyChannel>& channel)
{
    // The plot's x axis is the key axis and the given axis the value axis; each point has t and
    // key i and value sample i, so the curve keeps sample order.
    auto* curve = new QCPCurve(plot->xAxis, axis);
    curve->setName(QString::number(channel->getId()));
    QVector<QCPCurveData> points;
    const std::vector<double> values = channel->getArray();
    for (size_t i = 0; i < values.size(); ++i)
        points.append(QCPCurveData(double(i), double(i), values[i]));
    // The points are passed as already sorted, which holds because t rises with i.
    curve->data()->set(points, true);
    return curve;
}

// Reads the stored values in curve order, which shows what an exponent did to the curve data.
std::vector<double> curveValues(QCPCurve* curve)
{
    std::vector<double> values;
    for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it)
        values.push_back(it->value);
    return values;
}

// Gives n + 1 values 0 .. n, so ramp(100) makes the 101 points checked below.
std::vector<double> ramp(int n)
{
    std::vector<double> values;
    for (int i = 0; i <= n; ++i)
        values.push_back(i);
    return values;
}

// The left axes in the order the axis rectangle keeps them.
QList<QCPAxis*> leftAxes(MyCustomPlot* plot)
{
    return plot->axisRect()->axes(QCPAxis::atLeft);
}

} // namespace

// Each new value axis goes to the front of the left list, and after a render the front one has
// offset 0 and each later one a larger offset, so older axes sit further out. Removing one closes
// the gap: the outermost keeps a positive offset behind the innermost.
TEST(ValueAxisOrder, NewestInnermostOldestOutermost)
{
    PlotView view;
    MyAxis* first = view.plot->addAxis();
    MyAxis* second = view.plot->addAxis();
    MyAxis* third = view.plot->addAxis();
    EXPECT_EQ(leftAxes(view.plot), (QList<QCPAxis*> { third, second, first }));

    // Stacked from the plot area outwards.
    view.render();
    EXPECT_EQ(third->offset(), 0);
    EXPECT_GT(second->offset(), third->offset());
    EXPECT_GT(first->offset(), second->offset());

    view.plot->axisRect()->removeAxis(second);
    EXPECT_EQ(leftAxes(view.plot), (QList<QCPAxis*> { third, first }));
    view.render();
    EXPECT_EQ(third->offset(), 0);
    EXPECT_GT(first->offset(), 0);

    MyAxis* fourth = view.plot->addAxis();
    EXPECT_EQ(leftAxes(view.plot), (QList<QCPAxis*> { fourth, third, first }));
}

TEST(ValueAxisOrder, IdsCountUp)
{
    PlotView view;
    // maxId is read as the next free id; each added axis takes it and the one after takes one
    // more.
    const int next = MyAxis::maxId;
    MyAxis* a = view.plot->addAxis();
    MyAxis* b = view.plot->addAxis();
    EXPECT_EQ(a->getId(), next);
    EXPECT_EQ(b->getId(), next + 1);
    const AttributeList list(b->getAttributes());
    // The AxisID attribute reports the same id.
    EXPECT_EQ(list.find(QStringLiteral("AxisID"))->getValue().toInt(), next + 1);
}

TEST(ValueAxisSetUp, PensFontsAndPaddingsFromThePlot)
{
    PlotView view;
    MessageLog log;
    MyAxis* axis = view.plot->addAxis();
    EXPECT_EQ(axis->basePen(), QPen(QColor(255, 255, 255), 1.0));
    EXPECT_EQ(axis->tickLabelPadding(), 5);
    EXPECT_EQ(axis->labelPadding(), 4);
    EXPECT_EQ(axis->padding(), 10);
    EXPECT_EQ(axis->numberPrecision(), 15);
    EXPECT_DOUBLE_EQ(axis->labelFont().pointSizeF(), view.plot->font().pointSizeF() * 1.2);
    EXPECT_EQ(axis->selectedLabelFont(), axis->labelFont());
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("AxisFont:.*DejaVu Sans")), 1);
}

// rangeChanged carries the plot, the axis and the new range; setting the same range again sends
// nothing, so the count stays 1.
TEST(ValueAxisSetUp, RangeChangesAreReportedWithThePlotAndAxis)
{
    PlotView view;
    MyAxis* axis = view.plot->addAxis();
    QSignalSpy spy(view.plot, &MyCustomPlot::rangeChanged);
    axis->setRange(1, 2);
    axis->setRange(1, 2); // no change: no report
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<MyCustomPlot*>(), view.plot);
    EXPECT_EQ(spy.at(0).at(1).value<MyAxis*>(), axis);
    EXPECT_EQ(spy.at(0).at(2).value<QCPRange>(), QCPRange(1, 2));
}

// The attributes come in a fixed order, each described as four fields split by bars with the value
// last; the range shows 8 and -2 as set, and unset default limits show nan.
TEST(ValueAxisAttributes, ListInOrderWithOrderNumbers)
{
    PlotView view;
    MyAxis* axis = view.plot->addAxis();
    axis->setRange(-2, 8);
    const AttributeList list(axis->getAttributes());
    const QString id = QString::number(axis->getId());
    EXPECT_EQ(list.describe(),
        (QStringList { QStringLiteral("AxisID|false|1|") + id,
            QStringLiteral("Axis Type|false|0|Y-Axis"), QStringLiteral("Upper|true|0|8"),
            QStringLiteral("Lower|true|0|-2"), QStringLiteral("Default upper|true|0|nan"),
            QStringLiteral("Default lower|true|0|nan"), QStringLiteral("Exponent|true|0|0"),
            QStringLiteral("Logarithmic|true|0|false") }));
    // The first items of two calls differ, so each call builds its items anew rather than handing
    // out shared ones.
    const AttributeList again(axis->getAttributes());
    EXPECT_NE(list.items.front(), again.items.front());
}

// Each row ends one of three ways: accepted, refused with a reason in getRefusal while the shown
// value stays, or an unknown name, which returns false, sets no reason and logs one
// invalid-attribute debug message. Names match case by case, as axisid shows. AxisID takes any
// text, "x" reading as 0; Axis Type keeps Y-Axis whatever is given; Logarithmic reads TRUE as true
// and yes as false. An empty Default upper clears it to nan, while an empty Lower is refused.
TEST(ValueAxisAttributes, SetByName)
{
    // A value the axis refuses changes nothing and says why; a name it does not have is logged.
    struct Row
    {
        const char* name;
        const char* value;
        bool accepted;
        const char* attribute; // the attribute that shows the change
        const char* shown;
        const char* refusal; // why a value is refused
    };
    const Row rows[] = {
        { "Upper", "12.5", true, "Upper", "12.5", nullptr },
        { "Lower", "-3.25", true, "Lower", "-3.25", nullptr },
        { "Upper", "abc", false, "Upper", "1", "Upper \"abc\" is no number" },
        { "Lower", "", false, "Lower", "-1", "Lower \"\" is no number" },
        { "Default upper", "7.5", true, "Default upper", "7.5", nullptr },
        { "Default lower", "-1e3", true, "Default lower", "-1000", nullptr },
        { "Default upper", "", true, "Default upper", "nan", nullptr },
        { "Default lower", "x", false, "Default lower", "nan",
            "Default lower \"x\" is no number" },
        // Read as numbers, but no axis can show them.
        { "Upper", "inf", false, "Upper", "1", "Upper \"inf\" is no finite number" },
        { "Lower", "-inf", false, "Lower", "-1", "Lower \"-inf\" is no finite number" },
        { "Lower", "nan", false, "Lower", "-1", "Lower \"nan\" is no finite number" },
        { "Default upper", "inf", false, "Default upper", "nan",
            "Default upper \"inf\" is no finite number" },
        { "Default lower", "nan", false, "Default lower", "nan",
            "Default lower \"nan\" is no finite number" },
        { "Exponent", "6", true, "Exponent", "6", nullptr },
        { "Exponent", "2.5", false, "Exponent", "0", "Exponent \"2.5\" is no whole number" },
        // The exponents whose power of ten is a finite double other than 0, and the first beyond.
        { "Exponent", "308", true, "Exponent", "308", nullptr },
        { "Exponent", "-323", true, "Exponent", "-323", nullptr },
        { "Exponent", "309", false, "Exponent", "0",
            "Exponent 309 is out of range: an axis takes exponents from -323 to 308" },
        { "Exponent", "-324", false, "Exponent", "0",
            "Exponent -324 is out of range: an axis takes exponents from -323 to 308" },
        { "Logarithmic", "TRUE", true, "Logarithmic", "true", nullptr },
        { "Logarithmic", "yes", true, "Logarithmic", "false", nullptr },
        { "AxisID", "42", true, "AxisID", "42", nullptr },
        { "AxisID", "x", true, "AxisID", "0", nullptr },
        { "Axis Type", "X-Axis", true, "Axis Type", "Y-Axis", nullptr },
        { "axisid", "3", false, "AxisID", nullptr, nullptr },
        { "Color", "#ff0000", false, "Upper", "1", nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " = " + row.value);
        PlotView view;
        MyAxis* axis = view.plot->addAxis();
        // Refused Upper and Lower rows expect to still see this range, 1 and -1.
        axis->setRange(-1, 1);
        // The log starts after the axis exists, so only messages from setAttribute are counted.
        MessageLog log;
        EXPECT_EQ(axis->setAttribute(QString::fromLatin1(row.name), QString::fromLatin1(row.value)),
            row.accepted);
        EXPECT_EQ(axis->getRefusal(), QString::fromLatin1(row.refusal));
        // One message is expected only for rows neither accepted nor refused, the unknown names.
        EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("invalid Attribute:")),
            row.accepted || row.refusal ? 0 : 1);
        // Rows without a shown value, here the unknown name, skip the read-back.
        if (row.shown) {
            const AttributeList list(axis->getAttributes());
            EXPECT_EQ(list.find(QString::fromLatin1(row.attribute))->getValue().toString(),
                QString::fromLatin1(row.shown));
        }
    }
    // The bounds are those of the doubles: 10^308 and 10^-323 hold, 10^309 and 10^-324 do not.
    EXPECT_TRUE(std::isfinite(std::pow(10.0, MyAxis::kMaxExponent)));
    EXPECT_FALSE(std::isfinite(std::pow(10.0, MyAxis::kMaxExponent + 1)));
    // 10^-323 is a subnormal double, while 10^-324 lies below half the smallest subnormal, about
    // 4.9e-324, and rounds to 0.
    EXPECT_NE(std::pow(10.0, MyAxis::kMinExponent), 0.0);
    EXPECT_EQ(std::pow(10.0, MyAxis::kMinExponent - 1), 0.0);
}

// Default limits are kept in the units given, not divided by the exponent: with exponent 3, 2500
// stays 2500 in getDefMax and in the attribute list. hasDefaults holds while either limit is a
// number, so clearing the upper one leaves it true until the lower one is set to NaN as well.
TEST(ValueAxisAttributes, DefaultLimitsAreStoredAsGiven)
{
    PlotView view;
    MyAxis* axis = view.plot->addAxis();
    axis->setExponent(3);
    EXPECT_FALSE(axis->hasDefaults());
    EXPECT_TRUE(axis->setAttribute(QStringLiteral("Default upper"), QStringLiteral("2500")));
    EXPECT_DOUBLE_EQ(axis->getDefMax(), 2500);
    EXPECT_TRUE(std::isnan(axis->getDefMin()));
    EXPECT_TRUE(axis->hasDefaults());
    axis->setDefMin(-4);
    EXPECT_DOUBLE_EQ(axis->getDefMin(), -4);
    const AttributeList list(axis->getAttributes());
    EXPECT_DOUBLE_EQ(list.find(QStringLiteral("Default upper"))->getValue().toDouble(), 2500);
    EXPECT_DOUBLE_EQ(list.find(QStringLiteral("Default lower"))->getValue().toDouble(), -4);
    EXPECT_TRUE(axis->setAttribute(QStringLiteral("Default upper"), QString()));
    EXPECT_TRUE(axis->hasDefaults());
    axis->setDefMin(qQNaN());
    EXPECT_FALSE(axis->hasDefaults());
}

// Upper 20 and then Lower 5.5, applied to 0 .. 10, leave 5.5 .. 20.
TEST(ValueAxisAttributes, UpperAndLowerMoveTheRange)
{
    PlotView view;
    MyAxis* axis = view.plot->addAxis();
    axis->setRange(0, 10);
    EXPECT_TRUE(axis->setAttribute(QStringLiteral("Upper"), QStringLiteral("20")));
    EXPECT_TRUE(axis->setAttribute(QStringLiteral("Lower"), QStringLiteral("5.5")));
    EXPECT_EQ(axis->range(), QCPRange(5.5, 20));
}

TEST(ValueAxisExponent, StoredCurveValuesFollowTheExponent)
{
    PlotView view;
    const QSharedPointer<MyChannel> channel = view.channel(QStringLiteral("speed"), ramp(100));
    const QSharedPointer<MyChannel> other = view.channel(QStringLiteral("other"), ramp(10));
    MyAxis* axis = view.axisWith({ channel });
    QCPCurve* curve = curveOf(view.plot, axis, channel);
    MyAxis* otherAxis = view.axisWith({ other });
    QCPCurve* otherCurve = curveOf(view.plot, otherAxis, other);

    axis->setExponent(3);
    EXPECT_EQ(axis->getExponent(), 3);
    // 0 .. 100 widened: 105 at the top, then 5 % of 0 .. 105 below.
    EXPECT_NEAR(axis->range().lower, -0.00525, 1e-15);
    EXPECT_NEAR(axis->range().upper, 0.105, 1e-15);
    const std::vector<double> divided = curveValues(curve);
    ASSERT_EQ(divided.size(), 101u);
    for (int i = 0; i <= 100; ++i)
        EXPECT_DOUBLE_EQ(divided[i], i / 1000.0);
    EXPECT_EQ(curveValues(otherCurve), ramp(10));

    axis->setExponent(0);
    EXPECT_NEAR(axis->range().lower, -5.25, 1e-12);
    EXPECT_NEAR(axis->range().upper, 105, 1e-12);
    const std::vector<double> back = curveValues(curve);
    for (int i = 0; i <= 100; ++i)
        EXPECT_DOUBLE_EQ(back[i], i);
}

// An exponent within the doubles' bounds is still refused where a finite sample divided by its
// power of ten is none: 1e300 / 10^-10 is beyond the largest double (about 1.8e308), while
// 1e300 / 10^-5 = 1e305 is not. An infinite sample is infinite under every exponent and decides
// nothing. Refused, the exponent leaves the curve and the range as they were.
TEST(ValueAxisExponent, AFiniteSampleThatWouldBecomeInfiniteRefusesTheExponent)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> samples = { 0, 1e300, inf };
    PlotView view;
    const QSharedPointer<MyChannel> channel = view.channel(QStringLiteral("huge"), samples);
    MyAxis* axis = view.axisWith({ channel });
    QCPCurve* curve = curveOf(view.plot, axis, channel);
    // The range is set by hand, so a refused exponent can be seen to leave it where it was.
    axis->setRange(-2, 3);

    const struct
    {
        const char* exponent;
        bool taken;
        std::vector<double> curve;
    } rows[] = {
        { "-10", false, samples },
        { "-5", true, { 0, 1e305, inf } },
    };
    // Both rows act on the same axis in order: -10 is refused while the first exponent still
    // holds, then -5 is taken, 1e300 / 10^-5 giving 1e305.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.exponent);
        const QCPRange before = axis->range();
        const int exponentBefore = axis->getExponent();
        EXPECT_EQ(
            axis->setAttribute(QStringLiteral("Exponent"), QLatin1String(row.exponent)), row.taken);
        const std::vector<double> values = curveValues(curve);
        ASSERT_EQ(values.size(), row.curve.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_DOUBLE_EQ(values[i], row.curve[i]) << "point " << i;
        if (row.taken) {
            EXPECT_EQ(axis->getRefusal(), QString());
            // The row's text is turned into a number to compare with the exponent the axis now
            // holds.
            EXPECT_EQ(axis->getExponent(), QByteArray(row.exponent).toInt());
            continue;
        }
        EXPECT_EQ(axis->getRefusal(),
            QStringLiteral("Exponent %1 is out of range for this axis: its values divided by "
                           "10^%1 are beyond what the plot can show")
                .arg(QLatin1String(row.exponent)));
        // After a refusal the exponent and the range keep the values they had before the call.
        EXPECT_EQ(axis->getExponent(), exponentBefore);
        EXPECT_EQ(axis->range(), before);
    }
}

// A constant 5000 gets half a raw unit on each side, 4999.5 .. 5000.5, which exponent 3 turns into
// 4.9995 .. 5.0005.
TEST(ValueAxisExponent, ConstantChannelGetsHalfUnitMargins)
{
    PlotView view;
    MyAxis* axis = view.axisWith({ view.channel(QStringLiteral("level"), { 5000, 5000 }) });
    axis->setExponent(3);
    EXPECT_NEAR(axis->range().lower, 4.9995, 1e-12);
    EXPECT_NEAR(axis->range().upper, 5.0005, 1e-12);
}

// With no labels the axis only stores the exponent: the range stays 2 .. 4, and the curve on it
// keeps its raw values because its channel is no label of the axis.
TEST(ValueAxisExponent, AxisWithoutLabelsChangesOnlyItsExponent)
{
    PlotView view;
    MyAxis* axis = view.plot->addAxis();
    axis->setRange(2, 4);
    const QSharedPointer<MyChannel> channel = view.channel(QStringLiteral("speed"), ramp(10));
    QCPCurve* curve = curveOf(view.plot, axis, channel);
    axis->setExponent(-3);
    EXPECT_EQ(axis->getExponent(), -3);
    EXPECT_EQ(axis->range(), QCPRange(2, 4));
    EXPECT_EQ(curveValues(curve), ramp(10));

    // A label whose channel is gone counts as none.
    QSharedPointer<MyChannel> gone = view.looseChannel(QStringLiteral("gone"), ramp(5));
    axis->setLabels({ MyAxisLabel(gone, QRect()) });
    gone.reset();
    // Back to 0 with only that label, the range is still the hand-set 2 .. 4.
    axis->setExponent(0);
    EXPECT_EQ(axis->range(), QCPRange(2, 4));
}

// Switching the scale keeps the range and swaps the ticker: a logarithmic ticker while
// logarithmic, another kind after switching back. Auto scale is on for a new axis and can be
// turned off.
TEST(ValueAxisScale, LogarithmicSwitch)
{
    PlotView view;
    MyAxis* axis = view.plot->addAxis();
    axis->setRange(1, 100);
    axis->setLogarithmic(true);
    EXPECT_TRUE(axis->getLogarithmic());
    EXPECT_EQ(axis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_NE(qSharedPointerDynamicCast<QCPAxisTickerLog>(axis->ticker()), nullptr);
    EXPECT_EQ(axis->range(), QCPRange(1, 100));

    axis->setLogarithmic(false);
    EXPECT_FALSE(axis->getLogarithmic());
    EXPECT_EQ(axis->scaleType(), QCPAxis::stLinear);
    EXPECT_EQ(qSharedPointerDynamicCast<QCPAxisTickerLog>(axis->ticker()), nullptr);
    EXPECT_EQ(axis->range(), QCPRange(1, 100));
    EXPECT_TRUE(axis->getAutoScale());
    axis->setAutoScale(false);
    EXPECT_FALSE(axis->getAutoScale());
}

// Labels are found by channel id; an unknown id gives black as its colour and a null label.
// toStrongRef turns a found label back into its channel, and once b is reset its label is no
// longer found.
TEST(ValueAxisLabels, LookupByChannelId)
{
    PlotView view;
    const QSharedPointer<MyChannel> a = view.channel(QStringLiteral("a"), { 1 });
    QSharedPointer<MyChannel> b = view.looseChannel(QStringLiteral("b"), { 1 });
    a->setColor(QColor(1, 2, 3), false);
    MyAxis* axis = view.axisWith({ a, b });
    EXPECT_TRUE(axis->hasLabel(a->getId()));
    EXPECT_TRUE(axis->hasLabel(b->getId()));
    EXPECT_FALSE(axis->hasLabel(-5));
    EXPECT_EQ(axis->getLabelColor(a->getId()), QColor(1, 2, 3));
    EXPECT_EQ(axis->getLabelColor(-5), QColor(Qt::black));
    ASSERT_NE(axis->getLabel(a->getId()), nullptr);
    EXPECT_EQ(axis->getLabel(a->getId())->toStrongRef(), a);
    const int bId = b->getId();
    b.reset();
    EXPECT_FALSE(axis->hasLabel(bId));
    EXPECT_EQ(axis->getLabel(bId), nullptr);
}

// Each label box gives (channel id + 1) * 8 + 4: the low three bits 4 match QCPAxis::spAxisLabel
// and the rest carries the id plus one, so id 0 gives 12 and id 5 gives 52. Elsewhere over the
// axis the code is 1, matching spAxis, and far off 0.
TEST(ValueAxisParts, CodesOfLabelsAxisAndTickLabels)
{
    PlotView view;
    const QSharedPointer<MyChannel> a = view.channel(QStringLiteral("alpha"), ramp(3));
    const QSharedPointer<MyChannel> b = view.channel(QStringLiteral("bravo_long"), ramp(3));
    MyAxis* axis = view.axisWith({ a, b });
    axis->setRange(0, 3);
    view.render();

    const QVector<QRect> boxes = axis->getPainter()->labelSelectionBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(axis->getPartAt(boxes[0].center()), (a->getId() + 1) * 8 + 4);
    EXPECT_EQ(axis->getPartAt(boxes[1].center()), (b->getId() + 1) * 8 + 4);

    // Elsewhere on the axis, tick labels included, the axis part; far away nothing.
    const QRect area = axis->getPainter()->axisSelectionBox();
    const QRect plotArea = view.plot->axisRect()->rect();
    // Three pixels left of the plot area lies on the axis itself.
    EXPECT_EQ(axis->getPartAt(QPoint(plotArea.left() - 3, plotArea.center().y())), 1);
    EXPECT_EQ(axis->getPartAt(QPoint(area.right() + 50, plotArea.center().y())), 0);

    QVariant details;
    // selectTest reports a positive distance and hands the same part code back in details.
    EXPECT_GT(axis->selectTest(boxes[0].center(), true, &details), 0);
    EXPECT_EQ(details.toInt(), (a->getId() + 1) * 8 + 4);
    // Far off, selectTest returns a negative value.
    EXPECT_LT(axis->selectTest(QPoint(area.right() + 50, plotArea.center().y()), false), 0);

    axis->setVisible(false);
    // A hidden axis has no parts at all, not even over a label box.
    EXPECT_EQ(axis->getPartAt(boxes[0].center()), 0);
}

// Once the channel is gone its label box no longer maps to a label code, and the point falls back
// to the axis part 1.
TEST(ValueAxisParts, LabelOfAVanishedChannelIsPassedOver)
{
    PlotView view;
    QSharedPointer<MyChannel> a = view.looseChannel(QStringLiteral("alpha"), ramp(3));
    MyAxis* axis = view.axisWith({ a });
    view.render();
    const QRect box = axis->getPainter()->labelSelectionBoxes().value(0);
    ASSERT_FALSE(box.isEmpty());
    a.reset();
    EXPECT_EQ(axis->getPartAt(box.center()), 1);
}

// selectEvent with a label code selects axis, tick labels and label together and records the
// channel id; details 1 selects the plain axis and clears the label to -1. selectedLabelChanged
// carries the axis and the label id, or -1.
TEST(ValueAxisSelection, SelectEventsOnLabelAndAxis)
{
    PlotView view;
    const QSharedPointer<MyChannel> channel = view.channel(QStringLiteral("speed"), ramp(3));
    MyAxis* axis = view.axisWith({ channel });
    const int id = channel->getId();
    QSignalSpy spy(axis, &MyAxis::selectedLabelChanged);
    bool changed = false;

    axis->selectEvent(nullptr, false, QVariant((id + 1) * 8 + 4), &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(
        axis->selectedParts(), QCPAxis::spAxis | QCPAxis::spTickLabels | QCPAxis::spAxisLabel);
    EXPECT_EQ(axis->selectedLabel(), id);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<MyAxis*>(), axis);
    EXPECT_EQ(spy.at(0).at(1).toInt(), id);

    // The same click again changes nothing but is still announced.
    axis->selectEvent(nullptr, false, QVariant((id + 1) * 8 + 4), &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(spy.count(), 2);

    axis->selectEvent(nullptr, false, QVariant(1), &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(axis->selectedParts(), QCPAxis::spAxis | QCPAxis::spTickLabels);
    EXPECT_EQ(axis->selectedLabel(), -1);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(1).toInt(), -1);

    // Additive: the part is toggled.
    axis->selectEvent(nullptr, true, QVariant(2), &changed);
    // Details 2 matches spTickLabels; additive, it is taken off the selected axis and tick labels,
    // leaving the axis, and the signal still goes out, making the count four.
    EXPECT_EQ(axis->selectedParts(), QCPAxis::SelectableParts(QCPAxis::spAxis));

    // A part that is not selectable does nothing, not even the signal.
    axis->setSelectableParts(QCPAxis::spAxis);
    axis->selectEvent(nullptr, false, QVariant(2), &changed);
    EXPECT_EQ(spy.count(), 4);

    changed = false;
    // Deselecting clears every part without sending the signal.
    axis->deselectEvent(&changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(axis->selectedParts(), QCPAxis::SelectableParts(QCPAxis::spNone));
    EXPECT_EQ(spy.count(), 4);
}

// selectLabel returns 0 when it selects the channel's label and -1 for -1, and unlike selectEvent
// sends the signal only when the selection changes. Clearing through it drops every selected part.
TEST(ValueAxisSelection, SelectLabelByChannel)
{
    PlotView view;
    const QSharedPointer<MyChannel> channel = view.channel(QStringLiteral("speed"), ramp(3));
    MyAxis* axis = view.axisWith({ channel });
    const int id = channel->getId();
    QSignalSpy spy(axis, &MyAxis::selectedLabelChanged);

    EXPECT_EQ(axis->selectLabel(-1), -1); // nothing selected: nothing announced
    EXPECT_EQ(spy.count(), 0);

    EXPECT_EQ(axis->selectLabel(id), 0);
    EXPECT_EQ(axis->selectedLabel(), id);
    EXPECT_EQ(
        axis->selectedParts(), QCPAxis::spAxis | QCPAxis::spTickLabels | QCPAxis::spAxisLabel);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(axis->selectLabel(id), 0); // already selected
    EXPECT_EQ(spy.count(), 1);

    EXPECT_EQ(axis->selectLabel(-1), -1);
    EXPECT_EQ(axis->selectedLabel(), -1);
    EXPECT_EQ(axis->selectedParts(), QCPAxis::SelectableParts(QCPAxis::spNone));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(1).toInt(), -1);

    // Without a selectable label part no label counts as selected.
    axis->selectLabel(id);
    // Once the label part is no longer selectable, selectedLabel reports -1 although the label was
    // selected before.
    axis->setSelectableParts(QCPAxis::spAxis | QCPAxis::spTickLabels);
    EXPECT_EQ(axis->selectedLabel(), -1);
}

// The highlight covers the whole axis box while no label is selected, and only the selected
// label's box otherwise. Pixels are sampled just inside the box's bottom-left corner and three
// pixels below the top of each label box.
TEST(ValueAxisSelection, HighlightOfTheAxisOrOfItsSelectedLabel)
{
    PlotView view;
    const QSharedPointer<MyChannel> a = view.channel(QStringLiteral("alpha"), ramp(3));
    const QSharedPointer<MyChannel> b = view.channel(QStringLiteral("bravo"), ramp(3));
    MyAxis* axis = view.axisWith({ a, b });
    axis->setRange(0, 3);
    // Selecting the dock first makes this the selected view, which the last check undoes.
    view.dock->select();

    // The highlight fill, alpha 0.2 of (51, 153, 255), over the black background.
    const QColor highlight(10, 31, 51);
    const QColor black(0, 0, 0);

    QImage image = view.render();
    const QRect area = axis->getPainter()->axisSelectionBox();
    const QPoint corner(area.left() + 4, area.bottom() - 3);
    QVector<QRect> boxes = axis->getPainter()->labelSelectionBoxes();
    ASSERT_EQ(boxes.size(), 2);
    const QPoint labelEnd(boxes[0].center().x(), boxes[0].top() + 3);
    EXPECT_TRUE(nearColor(pixelAt(image, corner), black, 2))
        << pixelAt(image, corner).name().toStdString();
    // Before any selection neither spot is highlighted.
    EXPECT_TRUE(nearColor(pixelAt(image, labelEnd), black, 2));

    // The whole axis area while no label is selected.
    axis->selectEvent(nullptr, false, QVariant(1), nullptr);
    image = view.render();
    EXPECT_TRUE(nearColor(pixelAt(image, corner), highlight, 2))
        << pixelAt(image, corner).name().toStdString();

    // Only the selected label's box while a label is selected.
    axis->selectLabel(a->getId());
    image = view.render();
    // The boxes are read again after the new render.
    boxes = axis->getPainter()->labelSelectionBoxes();
    // The boxes follow the axis's label order, which need not be the order a and b were given in,
    // so the index of a's box is looked up.
    const int index = axis->labels().at(0).channel.toStrongRef() == a ? 0 : 1;
    const QPoint selectedEnd(boxes[index].center().x(), boxes[index].top() + 3);
    const QPoint otherEnd(boxes[1 - index].center().x(), boxes[1 - index].top() + 3);
    EXPECT_TRUE(nearColor(pixelAt(image, selectedEnd), highlight, 2))
        << pixelAt(image, selectedEnd).name().toStdString();
    EXPECT_TRUE(nearColor(pixelAt(image, otherEnd), black, 2));
    EXPECT_TRUE(nearColor(pixelAt(image, corner), black, 2));

    // Nothing in a view that is not the selected one.
    view.dock->deselect();
    // The label stays selected; only the dock's state takes its highlight away.
    image = view.render();
    EXPECT_TRUE(nearColor(pixelAt(image, selectedEnd), black, 2));
}

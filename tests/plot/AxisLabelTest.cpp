// Channel labels of a value axis: their texts, their layout in columns, their order (places by
// name length, the list as given), the shortening of texts longer than the axis, the exponent box
// and the space the axis takes.

#include "PlotTestSupport.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace {

// Gives the plot's axis rectangle exactly the height `height` by fixing its margins.
void fixAxisRectHeight(PlotView& view, int height)
{
    QCPAxisRect* rect = view.plot->axisRect();
    rect->setAutoMargins(QCP::msNone);
    const int vertical = view.plot->height() - height;
    rect->setMargins(QMargins(300, vertical / 2, 10, vertical - vertical / 2));
    view.plot->replot();
    ASSERT_EQ(rect->height(), height);
}

QRect textBounds(const QFont& font, const QString& text)
{
    return QFontMetrics(font).boundingRect(0, 0, 0, 0, Qt::TextDontClip, text);
}

// The width of a tick label as the plot library measures it: its font a twentieth of a point
// larger (against rounding jumps of exact sizes), centred.
int tickLabelWidth(QFont font, const QString& text)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + 0.05);
    return QFontMetrics(font)
        .boundingRect(0, 0, 0, 0, Qt::TextDontClip | Qt::AlignHCenter, text)
        .width();
}

QStringList labelNames(const MyAxis* axis)
{
    QStringList names;
    for (const MyAxisLabel& label : axis->labels())
        names << label.channel.toStrongRef()->getName();
    return names;
}

// The names of the live labels in the order of their places: column by column from the axis
// outwards, in a column the first slot first.
QStringList namesByPlace(const MyAxis* axis)
{
    QVector<MyAxisLabel> labels;
    for (const MyAxisLabel& label : axis->labels()) {
        if (label.channel.toStrongRef())
            labels << label;
    }
    std::stable_sort(labels.begin(), labels.end(), [](const MyAxisLabel& a, const MyAxisLabel& b) {
        if (a.rect.left() != b.rect.left())
            return a.rect.left() > b.rect.left();
        return a.rect.top() < b.rect.top();
    });
    QStringList names;
    for (const MyAxisLabel& label : labels)
        names << label.channel.toStrongRef()->getName();
    return names;
}

} // namespace

TEST(ChannelLabelText, NameUnitCustomNameAndError)
{
    PlotView view;
    RecordingEvaluator evaluator;
    evaluator.failing << QStringLiteral("Speed");

    const QSharedPointer<MyChannel> plain =
        view.channel(QStringLiteral("Speed"), { 1 }, QStringLiteral("m/s"));
    EXPECT_EQ(MyAxisLabel(plain, QRect()).text(), QStringLiteral("Speed [m/s]"));

    const QSharedPointer<MyChannel> noUnit = view.channel(QStringLiteral("Speed"), { 1 });
    EXPECT_EQ(MyAxisLabel(noUnit, QRect()).text(), QStringLiteral("Speed"));

    // The original name, not the valid name derived from it.
    const QSharedPointer<MyChannel> spaced = view.channel(QStringLiteral("Motor speed"), { 1 });
    EXPECT_EQ(spaced->getName(), QStringLiteral("Motor_speed"));
    EXPECT_EQ(MyAxisLabel(spaced, QRect()).text(), QStringLiteral("Motor speed"));

    const QSharedPointer<MyChannel> custom =
        view.channel(QStringLiteral("Speed"), { 1 }, QStringLiteral("m/s"));
    custom->setName(QStringLiteral("Fast"), false);
    ASSERT_TRUE(custom->hasCustomName());
    EXPECT_EQ(MyAxisLabel(custom, QRect()).text(), QStringLiteral("Fast [m/s]"));

    const QSharedPointer<MyChannel> invalid =
        view.channel(QStringLiteral("x"), { 1 }, QStringLiteral("m/s"));
    invalid->setFunction(QStringLiteral("Speed"), false);
    ASSERT_FALSE(invalid->isValid());
    EXPECT_EQ(MyAxisLabel(invalid, QRect()).text(), QStringLiteral("Speed [m/s] *ERROR*"));

    QSharedPointer<MyChannel> gone = view.looseChannel(QStringLiteral("gone"), { 1 });
    const MyAxisLabel label(gone, QRect());
    gone.reset();
    EXPECT_EQ(label.text(), QString());
}

TEST(ChannelLabelLayout, ThreeShortLabelsOnAnAxisOf400Pixels)
{
    // Given to the axis at once and laid out, or added by the plot channel by channel and laid
    // out when the plot is drawn: the same places.
    for (const bool added : { false, true }) {
        SCOPED_TRACE(added ? "added one by one" : "given at once");
        PlotView view;
        fixAxisRectHeight(view, 400);
        const QVector<QSharedPointer<MyChannel>> shown { view.channel(QStringLiteral("a"), { 1 }),
            view.channel(QStringLiteral("bb"), { 1 }), view.channel(QStringLiteral("ccc"), { 1 }) };
        MyAxis* axis = nullptr;
        if (added) {
            axis = view.plot->addAxis();
            for (const QSharedPointer<MyChannel>& channel : shown)
                view.plot->addIO(channel, false, axis);
            view.plot->replot();
        } else {
            axis = view.axisWith(shown);
            axis->recalculateLabels();
        }

        const QVector<MyAxisLabel> labels = axis->labels();
        ASSERT_EQ(labels.size(), 3);
        const int h = textBounds(axis->labelFont(), QStringLiteral("a")).height();
        ASSERT_LE(textBounds(axis->labelFont(), QStringLiteral("ccc")).width(), 100);
        // Two labels share the first column, lower and upper half; the last takes the whole
        // height of the next column.
        EXPECT_EQ(labels[0].rect, QRect(-3, 40, h + 2, 110));
        EXPECT_EQ(labels[1].rect, QRect(-3, 240, h + 2, 110));
        EXPECT_EQ(labels[2].rect, QRect(-7 - h, 140, h + 2, 110));
    }
}

TEST(ChannelLabelLayout, LongLabelTakesAColumnAndTheWholeHeight)
{
    PlotView view;
    fixAxisRectHeight(view, 400);
    const QString longName = QStringLiteral("a_rather_long_channel_name_for_the_axis");
    MyAxis* axis =
        view.axisWith({ view.channel(longName, { 1 }), view.channel(QStringLiteral("s"), { 1 }) });
    axis->recalculateLabels();
    const QVector<MyAxisLabel> labels = axis->labels();
    // The list keeps the order given; the places go by name length.
    ASSERT_EQ(labelNames(axis), (QStringList { longName, QStringLiteral("s") }));

    const QRect bounds = textBounds(axis->labelFont(), longName);
    ASSERT_GT(bounds.width() + 20, 200);
    const int h = bounds.height();
    const int w = qMin(bounds.width(), 400);
    // The short label before a long one has its column alone, over the whole height.
    EXPECT_EQ(labels[1].rect, QRect(-3, 200 - 50 - 10, h + 2, 110));
    EXPECT_EQ(labels[0].rect, QRect(-7 - h, 200 - w / 2 - 10, h + 2, w + 10));
}

TEST(ChannelLabelLayout, LongMeansWiderThanHalfTheHeightLessTwenty)
{
    const QString name = QStringLiteral("measured_label");
    for (const bool wide : { false, true }) {
        SCOPED_TRACE(wide);
        PlotView view;
        const QSharedPointer<MyChannel> s = view.channel(QStringLiteral("s"), { 1 });
        const QSharedPointer<MyChannel> x = view.channel(name, { 1 });
        MyAxis* axis = view.axisWith({ s, x });
        const QRect bounds = textBounds(axis->labelFont(), name);
        // Exactly at the limit the label is short; one pixel less of height makes it long.
        const int height = 2 * (bounds.width() + 20) - (wide ? 2 : 0);
        fixAxisRectHeight(view, height);
        axis->recalculateLabels();
        const QVector<MyAxisLabel> labels = axis->labels();
        ASSERT_EQ(labels.size(), 2);
        EXPECT_EQ(labels[1].rect.left(), wide ? -7 - bounds.height() : -3);
        EXPECT_EQ(labels[0].rect.height(), 110);
        EXPECT_EQ(labels[0].rect.top(), (wide ? height / 2 : height / 4) - 50 - 10);
    }
}

// Labels are laid out before the plot's layout, for the height of the layout before. One replot
// that changes the axis rectangle's height (a view's first drawing after it was built with its
// replots held, a resized window) still draws them laid out for the new height.
TEST(ChannelLabelLayout, OneReplotThatChangesTheHeightLaysThemOutForTheNewOne)
{
    PlotView view;
    fixAxisRectHeight(view, 400);
    MyAxis* axis = view.axisWith({ view.channel(QStringLiteral("a"), { 1 }),
        view.channel(QStringLiteral("bb"), { 1 }), view.channel(QStringLiteral("ccc"), { 1 }) });
    ASSERT_LE(textBounds(axis->labelFont(), QStringLiteral("ccc")).width() + 20, 200 / 2);
    view.plot->replot();
    ASSERT_EQ(axis->labels().first().rect.top(), 400 / 4 - 50 - 10);

    // 200 pixels less of height, as a resized window gives the plot; the margins stay.
    const QRect viewport = view.plot->viewport();
    view.plot->setViewport(viewport.adjusted(0, 0, 0, -200));
    view.plot->replot();
    ASSERT_EQ(view.plot->axisRect()->height(), 200);
    const QVector<MyAxisLabel> labels = axis->labels();
    ASSERT_EQ(labels.size(), 3);
    // Two in the halves of the first column, the third over the whole height of the next, each
    // box 110 pixels long about its middle.
    EXPECT_EQ(labels[0].rect.top(), 200 / 4 - 50 - 10);
    EXPECT_EQ(labels[1].rect.top(), 3 * 200 / 4 - 50 - 10);
    EXPECT_EQ(labels[2].rect.top(), 200 / 2 - 50 - 10);
}

// Channels added to an axis one by one are laid out together when the plot is drawn: each label
// text is measured once, not every label of the axis again for every channel (n^2 / 2).
TEST(ChannelLabelLayout, EachLabelIsMeasuredOnceHoweverManyChannelsAreAdded)
{
    for (const int n : { 64, 128 }) {
        SCOPED_TRACE(n);
        PlotView view;
        MyAxis* axis = view.plot->addAxis();
        const int layouts = axis->labelLayouts();
        for (int k = 0; k < n; ++k)
            view.plot->addIO(view.channel(QStringLiteral("c%1").arg(k), { 1, 2 }), false, axis);
        ASSERT_EQ(axis->labels().size(), n);
        EXPECT_EQ(axis->labelLayouts(), layouts) << "laid out while adding";
        EXPECT_EQ(axis->labelMeasurements(), 0);

        view.render();
        // n different texts.
        EXPECT_EQ(axis->labelMeasurements(), n);

        // One more channel and its replot: its own label.
        view.plot->addIO(view.channel(QStringLiteral("added"), { 1, 2 }), true, axis);
        EXPECT_EQ(axis->labelMeasurements(), n + 1);
        view.render();
        EXPECT_EQ(axis->labelMeasurements(), n + 1);
    }
}

// A label is measured again when its text or the label font changed, and laid out by the new size.
TEST(ChannelLabelLayout, ARenamedChannelAndANewFontAreMeasuredAgain)
{
    PlotView view;
    fixAxisRectHeight(view, 400);
    const QSharedPointer<MyChannel> s = view.channel(QStringLiteral("s"), { 1 });
    const QSharedPointer<MyChannel> x = view.channel(QStringLiteral("x"), { 1 });
    MyAxis* axis = view.axisWith({ s, x });
    view.plot->replot();
    const int h = textBounds(axis->labelFont(), QStringLiteral("s")).height();
    ASSERT_EQ(axis->labels().at(1).rect, QRect(-3, 240, h + 2, 110));
    const qint64 measured = axis->labelMeasurements();

    // Renamed to a text wider than half the height: a column of its own over the whole height.
    const QString longName = QStringLiteral("a_rather_long_channel_name_for_the_axis");
    x->setName(longName, true);
    view.plot->replot();
    EXPECT_EQ(axis->labelMeasurements(), measured + 1);
    const QRect bounds = textBounds(axis->labelFont(), longName);
    ASSERT_GT(bounds.width() + 20, 200);
    const int w = qMin(bounds.width(), 400);
    EXPECT_EQ(axis->labels().at(1).rect, QRect(-7 - h, 200 - w / 2 - 10, h + 2, w + 10));

    // A font twice the size: both texts again, in columns as wide as its text height.
    QFont font = axis->labelFont();
    font.setPointSizeF(font.pointSizeF() * 2);
    axis->setLabelFont(font);
    view.plot->replot();
    EXPECT_EQ(axis->labelMeasurements(), measured + 3);
    const int big = textBounds(font, QStringLiteral("s")).height();
    ASSERT_GT(big, h);
    EXPECT_EQ(axis->labels().at(0).rect.width(), big + 2);
    EXPECT_EQ(axis->labels().at(1).rect.left(), -7 - big);
}

TEST(ChannelLabelOrder, ShorterNamesFirstEqualLengthsKeepTheirOrder)
{
    PlotView view;
    QVector<QSharedPointer<MyChannel>> shown;
    QStringList given;
    QStringList expectedShort;
    QStringList expectedLong;
    for (int i = 0; i < 40; ++i) {
        // Names of two and of three characters, interleaved, in a mixed order of insertion.
        const int n = (i * 17) % 40;
        const QString name = (n % 2 == 0)
            ? QStringLiteral("%1").arg(QChar(QLatin1Char('a' + n / 2)))
                + QChar(QLatin1Char('a' + n / 2))
            : QStringLiteral("x%1").arg(n, 2, 10, QLatin1Char('0'));
        shown.append(view.channel(name, { 1 }));
        given << name;
        (name.size() == 2 ? expectedShort : expectedLong) << name;
    }
    MyAxis* axis = view.axisWith(shown);
    const QStringList expected = expectedShort + expectedLong;
    // The places go by length; the list, which a channel selection is written from, keeps the
    // order the channels were given in.
    for (int round = 0; round < 3; ++round) {
        axis->recalculateLabels();
        EXPECT_EQ(namesByPlace(axis), expected) << "round " << round;
        EXPECT_EQ(labelNames(axis), given) << "round " << round;
    }
    view.render();
    EXPECT_EQ(namesByPlace(axis), expected);
    EXPECT_EQ(labelNames(axis), given);
}

TEST(ChannelLabelOrder, VanishedChannelsTakeNoPlaceAndKeepTheirRectangles)
{
    PlotView view;
    const QSharedPointer<MyChannel> a = view.channel(QStringLiteral("alpha"), { 1 });
    QSharedPointer<MyChannel> gone = view.looseChannel(QStringLiteral("b"), { 1 });
    MyAxis* axis = view.plot->addAxis();
    axis->setLabels({ MyAxisLabel(a, QRect()), MyAxisLabel(gone, QRect()) });
    gone.reset();
    const QRect kept = axis->labels().at(1).rect;
    axis->recalculateLabels();
    const QVector<MyAxisLabel> labels = axis->labels();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0].channel.toStrongRef(), a);
    EXPECT_TRUE(labels[1].channel.isNull());
    EXPECT_EQ(labels[1].rect, kept);
    // The only live label is also the last: the whole height in the first column.
    const int height = view.plot->axisRect()->height();
    const int w = qMax(100, textBounds(axis->labelFont(), QStringLiteral("alpha")).width());
    EXPECT_EQ(labels[0].rect.left(), -3);
    EXPECT_EQ(labels[0].rect.top(), height / 2 - w / 2 - 10);
}

TEST(ChannelLabelText, ShortenedWithLeadingDots)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(11);
    const QString dots = QStringLiteral("...");
    const QString text = QStringLiteral("Engine_speed_of_the_left_hand_drive [1/min]");
    const int full = textBounds(font, text).width();

    EXPECT_EQ(MyAxisPainterPrivate::shortenText(text, font, full), text);

    for (const int width : { full - 1, full / 2, 60 }) {
        SCOPED_TRACE(width);
        const QString shown = MyAxisPainterPrivate::shortenText(text, font, width);
        ASSERT_TRUE(shown.startsWith(dots));
        const QString tail = shown.mid(3);
        EXPECT_TRUE(text.endsWith(tail));
        EXPECT_LE(textBounds(font, shown).width(), width);
        // The text tried before did not fit: the first try puts the dots in place of four
        // characters, every further one drops one character more.
        const QString before =
            tail.size() == text.size() - 4 ? text : dots + text.right(tail.size() + 1);
        EXPECT_GT(textBounds(font, before).width(), width);
    }

    EXPECT_EQ(MyAxisPainterPrivate::shortenText(text, font, 3), dots);
    EXPECT_EQ(MyAxisPainterPrivate::shortenText(QStringLiteral("ab"), font, 0), dots);
}

namespace {

// The text shown in width pixels, found from the end: "..." followed by the longest end of the
// text after its first four characters that fits.
QString shownFromTheEnd(const QFont& font, const QString& text, int width)
{
    const QString dots = QStringLiteral("...");
    QString shown = dots;
    for (int m = 1; m <= text.size() - 4; ++m) {
        const QString candidate = dots + text.right(m);
        if (textBounds(font, candidate).width() > width)
            break;
        shown = candidate;
    }
    return shown;
}

// What measuring costs: calls and characters measured.
struct MeasureWork
{
    int calls = 0;
    qint64 characters = 0;
};

// The thread's processor time in seconds.
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A formula as long as length, as a label shows it.
QString formulaText(int length)
{
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += QStringLiteral("sin(a%1)*").arg(i % 10);
    return text.left(length);
}

} // namespace

TEST(ChannelLabelText, ShorteningMeasuresOnlyTheEndOfALongText)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(11);
    const QFontMetrics metrics(font);
    const int width = 400;
    const auto shorten = [&](const QString& text, MeasureWork& work) {
        return MyAxisPainterPrivate::shortenText(
            text,
            [&](const QString& t) {
                ++work.calls;
                work.characters += t.size();
                return metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip, t).width();
            },
            width);
    };

    const QString fits = QStringLiteral("speed [m/s]");
    ASSERT_LE(textBounds(font, fits).width(), width);
    MeasureWork innocent;
    EXPECT_EQ(shorten(fits, innocent), fits);
    EXPECT_EQ(innocent.calls, 1);

    // A formula of a thousand characters and one of a hundred thousand: the same work, since
    // only their ends can be shown.
    const struct
    {
        const char* name;
        int length;
    } rows[] = { { "thousand", 1000 }, { "hundred thousand", 100000 } };
    MeasureWork work[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i].name);
        const QString text = formulaText(rows[i].length);
        EXPECT_EQ(shorten(text, work[i]), shownFromTheEnd(font, text, width));
        // Bisection: a few dozen measurements of a few hundred characters.
        EXPECT_LE(work[i].calls, 20);
        EXPECT_LE(work[i].characters, 20 * (width + 100));
    }
    EXPECT_LE(work[1].characters, 2 * work[0].characters);

    // Where nothing fits, "..." alone.
    EXPECT_EQ(
        MyAxisPainterPrivate::shortenText(formulaText(100000), font, 0), QStringLiteral("..."));
}

TEST(ChannelLabelDrawing, AFormulaLabelTenTimesLongerCostsNoMoreToReplot)
{
    // The label of a formula channel is its formula: a replot lays it out and draws it
    // shortened. Ten times the length may not cost ten times the work (it cost a hundred times).
    const int lengths[] = { 2000, 20000 };
    double seconds[2] = {};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(lengths[i]);
        PlotView view;
        MyAxis* axis = view.axisWith({ view.channel(formulaText(lengths[i]), { 1, 2 }) });
        axis->setRange(0, 3);
        view.render();
        const QVector<QRect> boxes = axis->getPainter()->labelSelectionBoxes();
        ASSERT_EQ(boxes.size(), 1);
        // Long: the whole height of the axis.
        EXPECT_EQ(axis->labels().at(0).rect.height(), view.plot->axisRect()->height() + 10);
        // The fastest of a few replots: the least disturbed by anything else on the machine.
        double fastest = 1e9;
        for (int k = 0; k < 5; ++k) {
            const double start = threadCpuSeconds();
            view.plot->replot();
            fastest = qMin(fastest, threadCpuSeconds() - start);
        }
        seconds[i] = fastest;
    }
    EXPECT_LT(seconds[1], 10 * seconds[0]) << seconds[0] << " s against " << seconds[1] << " s";
}

TEST(ChannelLabelDrawing, ExponentBoxAtTheTopAgainstTheTickLabels)
{
    for (const int exponent : { 0, -3, 6 }) {
        SCOPED_TRACE(exponent);
        PlotView view;
        MyAxis* axis = view.axisWith({ view.channel(QStringLiteral("speed"), { 1, 2 }) });
        axis->setRange(0, 10);
        axis->setExponent(exponent);
        axis->setRange(0, 10);
        const QImage image = view.render();
        const QRect box = axis->getPainter()->exponentBox();
        if (exponent == 0) {
            EXPECT_TRUE(box.isEmpty());
            continue;
        }
        const QString text = QStringLiteral("[10^%1]").arg(exponent);
        const QRect bounds = textBounds(axis->tickLabelFont(), text);
        const QRect plotArea = view.plot->axisRect()->rect();
        const int distance = qMax(0, qMax(axis->tickLengthOut(), axis->subTickLengthOut()))
            + axis->tickLabelPadding();
        EXPECT_EQ(box.size(), bounds.size());
        EXPECT_EQ(box.top(), view.plot->viewport().top());
        EXPECT_EQ(box.right() + 1, plotArea.left() - axis->offset() - distance);
        // Something is written in it, in the axis colour over the black background.
        int lit = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x)
                lit += qGray(image.pixel(x, y)) > 128 ? 1 : 0;
        }
        EXPECT_GT(lit, 5);
    }
}

TEST(ChannelLabelDrawing, AxisWidthIsTicksTickLabelsPaddingAndLabelColumns)
{
    PlotView view;
    MyAxis* axis = view.plot->addAxis();
    axis->setRange(-1000, 1000);
    view.render();

    int widest = 0;
    for (const QString& text : axis->tickVectorLabels())
        widest = qMax(widest, tickLabelWidth(axis->tickLabelFont(), text));
    ASSERT_GT(widest, 0);
    const int ticks = qMax(0, qMax(axis->tickLengthOut(), axis->subTickLengthOut()));
    const int bare =
        ticks + axis->tickLabelPadding() + widest + axis->labelPadding() + axis->padding();
    EXPECT_EQ(axis->beforeReplot(), bare);

    axis->setLabels({ MyAxisLabel(view.channel(QStringLiteral("a"), { 1 }), QRect()),
        MyAxisLabel(view.channel(QStringLiteral("bb"), { 1 }), QRect()),
        MyAxisLabel(view.channel(QStringLiteral("ccc"), { 1 }), QRect()) });
    const int margin = axis->beforeReplot();
    const QVector<MyAxisLabel> labels = axis->labels();
    EXPECT_EQ(margin, bare + labels.first().rect.right() - labels.last().rect.left());
    // Two columns of labels, each a text height plus the label padding wide.
    const int h = textBounds(axis->labelFont(), QStringLiteral("a")).height();
    EXPECT_EQ(labels.first().rect.right() - labels.last().rect.left(), 2 * h + 5);
}

TEST(ChannelLabelDrawing, SelectionBoxesFollowTheLabelRectangles)
{
    PlotView view;
    const QSharedPointer<MyChannel> a = view.channel(QStringLiteral("a"), { 1 });
    MyAxis* axis = view.axisWith({ a });
    axis->setRange(0, 1);
    view.render();
    const MyAxisLabel label = axis->labels().at(0);
    const QVector<QRect> boxes = axis->getPainter()->labelSelectionBoxes();
    ASSERT_EQ(boxes.size(), 1);
    const QRect plotArea = view.plot->axisRect()->rect();
    // The margin after the tick labels: outer ticks, tick-label padding and the widest label.
    int widest = 0;
    for (const QString& text : axis->tickVectorLabels())
        widest = qMax(widest, tickLabelWidth(axis->tickLabelFont(), text));
    const int margin = qMax(0, qMax(axis->tickLengthOut(), axis->subTickLengthOut()))
        + axis->tickLabelPadding() + widest;
    const int originX = plotArea.left() - axis->offset();
    const int originY = plotArea.bottom();
    // Right edge at the label's offset from the tick labels, extending outwards; lower edge at
    // its height above the bottom, extending upwards.
    EXPECT_EQ(boxes[0].left(), originX + label.rect.left() - margin - label.rect.width());
    EXPECT_EQ(boxes[0].width(), label.rect.width());
    EXPECT_EQ(boxes[0].top(), originY - label.rect.top() - label.rect.height());
    EXPECT_EQ(boxes[0].height(), label.rect.height());
}

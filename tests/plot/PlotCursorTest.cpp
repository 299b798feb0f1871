// The two cursors: their label and box texts, the drawing out of view, the stacking and side
// choice of the boxes, placing, deleting and the clamped cursor numbers.

#include "PlotTestSupport.h"

#include <QFontMetrics>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// 41 samples over 0..20 s: speed = 2 t on one axis (exponent 0), pressure = 1500 + 40 i on
// another (exponent 3).
class Cursors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sample i has time i * 0.5 s, speed i and pressure 1500 + 40 i, so pressure runs from
        // 1500 to 3100.
        std::vector<double> times, speed, pressure;
        for (int i = 0; i <= 40; ++i) {
            times.push_back(i * 0.5);
            speed.push_back(i * 1.0);
            pressure.push_back(1500 + 40 * i);
        }
        view.feed({ { QStringLiteral("t"), times }, { QStringLiteral("speed"), speed },
            { QStringLiteral("pressure"), pressure } });
        speedChannel = view.sourceChannel(QStringLiteral("speed"));
        pressureChannel = view.sourceChannel(QStringLiteral("pressure"));
        speedAxis = view.plot->addIO(speedChannel, false, nullptr);
        // Each addIO with a null axis gives its channel a new axis; the two returned axes are
        // compared in the tests.
        pressureAxis = view.plot->addIO(pressureChannel, false, nullptr);
        // Cursors are placed through pixels, so the plot is laid out once before any test places
        // one.
        view.render();
    }

    // Places cursor n on the sample at time key.
    void placeAt(int n, double key)
    {
        // At 0.5 s per sample, key 12.5 lands on sample 25.
        view.plot->setPlotCursor(n, pixelOf(view.plot, speedAxis, key, 10));
    }

    // cursorsOf returns the two cursors, so n must be 0 or 1.
    const CursorPoint& cursor(int n) { return cursorsOf(view.plot)[n]; }
    // The box of cursor n for channel.
    QCPItemText* box(int n, const MyChannel& channel)
    {
        // Each cursor holds one mark per shown channel, matched here by channel id.
        for (Cursor* mark : cursor(n).marks) {
            if (mark->channelId == channel.getId())
                return mark->text;
        }
        // A channel without a mark yields null, which the tests would then dereference.
        return nullptr;
    }

    PlotView view;
    QSharedPointer<MyChannel> speedChannel;
    QSharedPointer<MyChannel> pressureChannel;
    MyAxis* speedAxis = nullptr;
    MyAxis* pressureAxis = nullptr;
};

} // namespace

TEST_F(Cursors, OneCursorShowsItsTimeAndValues)
{
    // The box texts below rely on these exponents: pressure is shown in thousands, speed as it is.
    ASSERT_EQ(pressureAxis->getExponent(), 3);
    ASSERT_EQ(speedAxis->getExponent(), 0);
    // QSignalSpy can only record the MyCustomPlot* argument once its type is registered.
    qRegisterMetaType<MyCustomPlot*>();
    QSignalSpy placed(view.plot, &MyCustomPlot::cursorSetSignal);
    placeAt(1, 12.5);
    ASSERT_EQ(placed.count(), 1);
    // Argument 1 of the signal is the cursor number.
    EXPECT_EQ(placed.first().at(1).toInt(), 1);

    const CursorPoint& c = cursor(1);
    EXPECT_EQ(c.index, 25);
    EXPECT_DOUBLE_EQ(c.key, 12.5);
    EXPECT_TRUE(c.line->visible());
    EXPECT_TRUE(c.line->selected());
    EXPECT_FALSE(cursor(0).line->visible());
    // Each value is printed with six decimals in two groups of three, after a leading space.
    EXPECT_EQ(c.label->text(), QStringLiteral(" 12.500 000"));
    EXPECT_EQ(box(1, *speedChannel)->text(), QStringLiteral(" 25.000 000"));
    // 1500 + 40 * 25 = 2500, shown in thousands.
    EXPECT_EQ(box(1, *pressureChannel)->text(), QStringLiteral(" 2.500 000 [10^3]"));
    EXPECT_TRUE(box(1, *speedChannel)->visible());
    EXPECT_FALSE(box(0, *speedChannel)->visible());
    EXPECT_EQ(view.plot->getPlotCursorIdx(1), 25);
    // An unplaced cursor reports index -1.
    EXPECT_EQ(view.plot->getPlotCursorIdx(0), -1);
}

TEST_F(Cursors, SecondCursorShowsTheDifference)
{
    placeAt(0, 10);
    // Cursor 1's texts add the difference to cursor 0: 12.5 - 10 = 2.5 s, speed 25 - 20 = 5, and
    // pressure 2500 - 2300 = 200, shown as 0.200 in thousands.
    placeAt(1, 12.5);
    EXPECT_EQ(cursor(0).label->text(), QStringLiteral(" 10.000 000"));
    EXPECT_EQ(cursor(1).label->text(),
        QStringLiteral(" 12.500 000 , ") + deltaSign + QStringLiteral(" 2.500 000"));
    EXPECT_EQ(box(0, *speedChannel)->text(), QStringLiteral(" 20.000 000"));
    EXPECT_EQ(box(1, *speedChannel)->text(),
        QStringLiteral(" 25.000 000 , ") + deltaSign + QStringLiteral(" 5.000 000"));
    EXPECT_EQ(box(1, *pressureChannel)->text(),
        QStringLiteral(" 2.500 000 , ") + deltaSign + QStringLiteral(" 0.200 000 [10^3]"));
    EXPECT_TRUE(cursor(1).line->selected());
    // Only the cursor placed last is selected.
    EXPECT_FALSE(cursor(0).line->selected());

    // Without cursor 0 there is nothing to compare with.
    view.plot->deletePlotCursor(0);
    EXPECT_EQ(cursor(1).label->text(), QStringLiteral(" 12.500 000"));
    EXPECT_EQ(box(1, *speedChannel)->text(), QStringLiteral(" 25.000 000"));
}

TEST_F(Cursors, CursorOutOfViewSitsAtTheEdgeWithoutArrows)
{
    placeAt(0, 5);
    // Cursor 0 at 5 s now lies left of the visible range 8 to 20 s.
    view.plot->xAxis->setRange(8, 20);
    view.render();
    const CursorPoint& c = cursor(0);
    EXPECT_EQ(c.label->text(), QStringLiteral(" 5.000 000"));
    // Out of view, the line and the arrow are drawn with fully transparent pens.
    EXPECT_EQ(c.line->pen().color().alpha(), 0);
    EXPECT_EQ(c.line->selectedPen().color().alpha(), 0);
    EXPECT_EQ(c.arrow->pen().color().alpha(), 0);
    // A start of (0, 0) gives the arrow no length.
    EXPECT_EQ(c.arrow->start->coords(), QPointF(0, 0));
    // The tracer is clamped to the left edge of the view, key 8, while the label still reports 5
    // s.
    EXPECT_DOUBLE_EQ(c.tracer->position->coords().x(), 8.0);
    EXPECT_NEAR(c.label->position->pixelPosition().x(), view.plot->xAxis->coordToPixel(8), 1);
    for (const Cursor* mark : c.marks) {
        EXPECT_EQ(mark->arrow->start->coords(), QPointF(0, 0));
        EXPECT_DOUBLE_EQ(mark->arrow->end->coords().x(), 8.0);
        // The boxes stay visible, each with its arrow ending at the edge.
        EXPECT_TRUE(mark->text->visible());
    }

    // Back in view: the cursor colour, half transparent for the line, arrows of 15 pixels.
    view.plot->xAxis->setRange(0, 20);
    view.render();
    EXPECT_EQ(c.line->pen().color(), QColor(255, 255, 0, 127));
    EXPECT_EQ(c.line->selectedPen().color(), QColor(255, 255, 0));
    // The arrow starts 15 pixels to the right of the line, so the label sits on the right.
    EXPECT_EQ(c.arrow->start->coords(), QPointF(15, 0));
    EXPECT_EQ(c.label->color(), QColor(255, 255, 0));
}

TEST_F(Cursors, BoxesOfEqualValuesStackInTheOrderAdded)
{
    PlotView local;
    std::vector<double> times, values;
    for (int i = 0; i <= 40; ++i) {
        times.push_back(i * 0.5);
        // The three channels share the values i % 7, so their boxes compete for the same height.
        values.push_back(i % 7);
    }
    local.feed({ { QStringLiteral("t"), times }, { QStringLiteral("first"), values },
        { QStringLiteral("second"), values }, { QStringLiteral("third"), values } });
    QVector<QSharedPointer<MyChannel>> shown;
    MyAxis* axis = nullptr;
    for (const char* name : { "first", "second", "third" }) {
        shown.append(local.sourceChannel(QString::fromLatin1(name)));
        // From the second channel on, the first channel's axis is passed in, so all three share
        // one axis.
        axis = local.plot->addIO(shown.last(), false, axis);
    }
    local.render();
    // 8.5 s is sample 17, whose value is 17 % 7 = 3 for all three channels.
    local.plot->setPlotCursor(0, pixelOf(local.plot, axis, 8.5, 3));
    local.render();
    const CursorPoint& c = cursorsOf(local.plot)[0];
    ASSERT_EQ(c.marks.size(), 3);
    const QCPItemText* top = c.marks.at(0)->text;
    // The stacking step is the text's bounding height plus one pixel.
    const double height = QFontMetrics(top->font()).boundingRect(top->text()).height() + 1;
    const double y0 = c.marks.at(0)->text->position->pixelPosition().y();
    EXPECT_NEAR(y0, axis->coordToPixel(c.marks.at(0)->value), 1);
    EXPECT_NEAR(c.marks.at(1)->text->position->pixelPosition().y(), y0 + height, 0.01);
    // The first box sits at its value; each later one moves down one step, in the order the
    // channels were added.
    EXPECT_NEAR(c.marks.at(2)->text->position->pixelPosition().y(), y0 + 2 * height, 0.01);
}

TEST_F(Cursors, BoxesKeepInsideTheAxisRectangle)
{
    // At 300 pixels high, six stacked boxes cannot fit below the lowest sample.
    PlotView local(QStringLiteral("view"), 800, 300);
    std::vector<double> times, values;
    for (int i = 0; i <= 40; ++i) {
        times.push_back(i * 0.5);
        values.push_back(i);
    }
    std::vector<std::pair<QString, std::vector<double>>> ios { { QStringLiteral("t"), times } };
    for (int i = 0; i < 6; ++i)
        ios.emplace_back(QStringLiteral("c%1").arg(i), values);
    local.feed(ios);
    MyAxis* axis = nullptr;
    for (int i = 0; i < 6; ++i)
        axis = local.plot->addIO(local.sourceChannel(QStringLiteral("c%1").arg(i)), false, axis);
    local.render();
    // At the lowest sample the stacked boxes would run below the axis rectangle: they are pushed
    // up so that the last one ends above its bottom.
    local.plot->setPlotCursor(0, pixelOf(local.plot, axis, 0, 0));
    local.render();
    const CursorPoint& c = cursorsOf(local.plot)[0];
    const int bottom = local.plot->axisRect()->bottom();
    double previous = -1e9;
    for (const Cursor* mark : c.marks) {
        const double y = mark->text->position->pixelPosition().y();
        EXPECT_GT(y, previous);
        // The top edges keep their order and each bottom edge stays within the axis rectangle; the
        // + 1 allows a rounding pixel.
        EXPECT_LT(mark->text->bottom->pixelPosition().y(), bottom + 1);
        previous = y;
    }
}

TEST_F(Cursors, BoxesTurnLeftAtTheRightEdgeAndBeforeTheOtherCursor)
{
    // Near the right edge of the widget the boxes and the label go to the left of the line.
    placeAt(0, 20);
    view.render();
    {
        const CursorPoint& c = cursor(0);
        EXPECT_EQ(c.label->positionAlignment(), Qt::AlignRight | Qt::AlignVCenter);
        EXPECT_EQ(c.arrow->start->coords(), QPointF(-15, 0));
        for (const Cursor* mark : c.marks) {
            EXPECT_EQ(mark->text->positionAlignment(), Qt::AlignRight | Qt::AlignVCenter);
            EXPECT_EQ(mark->arrow->start->coords(), QPointF(-15, 0));
            // Right alignment and an arrow starting at -15 put the texts left of the line, inside
            // the widget.
            EXPECT_LE(mark->text->right->pixelPosition().x(), view.plot->rect().right());
        }
    }

    // Cursor 0 just left of cursor 1: its boxes would cover cursor 1's line.
    placeAt(0, 10);
    // The cursors are one sample apart, so cursor 0's boxes turn left away from cursor 1's line
    // while cursor 1 keeps the right side.
    placeAt(1, 10.5);
    view.render();
    EXPECT_EQ(cursor(0).label->positionAlignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(box(0, *speedChannel)->positionAlignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(cursor(1).label->positionAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(box(1, *speedChannel)->positionAlignment(), Qt::AlignLeft | Qt::AlignVCenter);

    // Far enough apart (cursor 1's boxes with their differences still fit on its right), both
    // point right.
    placeAt(0, 2);
    placeAt(1, 9);
    view.render();
    EXPECT_EQ(cursor(0).label->positionAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(box(0, *speedChannel)->positionAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(cursor(1).label->positionAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(box(1, *speedChannel)->positionAlignment(), Qt::AlignLeft | Qt::AlignVCenter);

    // Cursor 1 at 16 s: its boxes turn left (they would leave the widget), and cursor 0 at 10 s
    // turns left as well, since its boxes would reach into cursor 1's.
    placeAt(0, 10);
    placeAt(1, 16);
    view.render();
    EXPECT_EQ(box(1, *speedChannel)->positionAlignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(box(0, *speedChannel)->positionAlignment(), Qt::AlignRight | Qt::AlignVCenter);

    // A hidden cursor 0 left at a stale position right of cursor 1 moves nothing.
    placeAt(0, 10.5);
    placeAt(1, 10);
    view.plot->deletePlotCursor(0);
    // The deleted cursor 0 keeps its stale position right of cursor 1, and the layout ignores it.
    view.render();
    EXPECT_EQ(cursor(1).label->positionAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(box(1, *speedChannel)->positionAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
}

TEST_F(Cursors, SelectedLabelDimsTheOtherChannels)
{
    placeAt(0, 10);
    // The call returns 0 here; the test requires that before checking the colours.
    ASSERT_EQ(speedAxis->selectLabel(speedChannel->getId()), 0);
    view.render();
    EXPECT_EQ(box(0, *speedChannel)->color().alpha(), 255);
    EXPECT_EQ(box(0, *pressureChannel)->color().alpha(), 127);
    // Unselected channels get half alpha but keep their own colour.
    EXPECT_EQ(box(0, *pressureChannel)->color().rgb(), pressureChannel->getColor().rgb());
}

TEST_F(Cursors, DeletingAndClampedNumbers)
{
    qRegisterMetaType<MyCustomPlot*>();
    placeAt(0, 5);
    placeAt(1, 7.5);
    EXPECT_EQ(view.plot->getPlotCursorIdx(5), 15);
    // The number is clamped: 5 counts as cursor 1 (index 15 at 7.5 s), and -3 as cursor 0 (index
    // 10 at 5 s).
    EXPECT_EQ(view.plot->getPlotCursorIdx(-3), 10);

    QSignalSpy deleted(view.plot, &MyCustomPlot::cursorDeleteSignal);
    // Numbers beyond 1 count as 1, below 0 as 0.
    view.plot->deletePlotCursor(7);
    ASSERT_EQ(deleted.count(), 1);
    // Argument 1 of the signal is the clamped cursor number.
    EXPECT_EQ(deleted.first().at(1).toInt(), 1);
    EXPECT_EQ(view.plot->getPlotCursorIdx(1), -1);
    EXPECT_FALSE(cursor(1).line->visible());
    EXPECT_FALSE(cursor(1).label->visible());
    EXPECT_FALSE(box(1, *speedChannel)->visible());
    // The remaining cursor is selected.
    EXPECT_TRUE(cursor(0).line->selected());
    EXPECT_EQ(view.plot->selectedPlotCursor(), 0);

    view.plot->deletePlotCursor(-2);
    EXPECT_EQ(deleted.last().at(1).toInt(), 0);
    EXPECT_EQ(view.plot->getPlotCursorIdx(0), -1);
    EXPECT_FALSE(cursor(0).line->selected());
    // With both cursors gone, none is selected.
    EXPECT_EQ(view.plot->selectedPlotCursor(), -1);

    // Placing with a number beyond 1 places cursor 1.
    view.plot->setPlotCursor(9, pixelOf(view.plot, speedAxis, 3, 0));
    // 9 counts as cursor 1, and 3 s is sample 6.
    EXPECT_EQ(view.plot->getPlotCursorIdx(1), 6);
}

TEST(CursorPlacing, WithoutCurvesOrSamples)
{
    PlotView view;
    view.plot->setPlotCursor(0, QPoint(100, 100));
    const CursorPoint* cursors = cursorsOf(view.plot);
    EXPECT_EQ(cursors[0].index, 0);
    EXPECT_DOUBLE_EQ(cursors[0].key, 0);
    // Without curves the pixel is not kept: pos stays a null QPoint.
    EXPECT_EQ(cursors[0].pos, QPoint());

    // Curves without samples: index 0, key 0 and no boxes.
    view.feed({ { QStringLiteral("a"), {} } });
    const QSharedPointer<MyChannel> channel = view.sourceChannel(QStringLiteral("a"));
    view.plot->addIO(channel, false, nullptr);
    view.plot->setPlotCursor(1, QPoint(120, 80));
    cursors = cursorsOf(view.plot);
    EXPECT_EQ(cursors[1].index, 0);
    EXPECT_DOUBLE_EQ(cursors[1].key, 0);
    // With a curve the pixel is kept even though no sample is found.
    EXPECT_EQ(cursors[1].pos, QPoint(120, 80));
    ASSERT_EQ(cursors[1].marks.size(), 1);
    EXPECT_FALSE(cursors[1].marks.first()->text->visible());
    // The mark exists for the channel, but its box and arrow stay hidden for lack of a sample.
    EXPECT_FALSE(cursors[1].marks.first()->arrow->visible());
}

TEST(CursorPlacing, MarksFollowTheChannels)
{
    PlotView view;
    view.feed({ { QStringLiteral("t"), { 0, 1, 2 } }, { QStringLiteral("a"), { 5, 6, 7 } } });
    const QSharedPointer<MyChannel> channel = view.sourceChannel(QStringLiteral("a"));
    MyAxis* axis = view.plot->addIO(channel, false, nullptr);
    view.render();
    // Key 2 is the last sample, where a has the value 7.
    view.plot->setPlotCursor(0, pixelOf(view.plot, axis, 2, 0));
    const CursorPoint* cursors = cursorsOf(view.plot);
    ASSERT_EQ(cursors[0].marks.size(), 1);
    // Cursor 1 is not placed but still gets a mark for the channel.
    ASSERT_EQ(cursors[1].marks.size(), 1);
    const Cursor* mark = cursors[0].marks.first();
    EXPECT_EQ(mark->channelId, channel->getId());
    EXPECT_EQ(mark->axis, axis);
    EXPECT_EQ(mark->color, channel->getColor());
    EXPECT_DOUBLE_EQ(mark->value, 7);
    // A mark of cursor 1, which is hidden, starts hidden; cursor 0's box has the background.
    EXPECT_FALSE(cursors[1].marks.first()->text->visible());
    EXPECT_EQ(mark->text->brush().color(), QColor(Qt::black));
    // The placed cursor's box has an opaque black background, the unplaced one's a background of
    // alpha 192.
    EXPECT_EQ(cursors[1].marks.first()->text->brush().color(), QColor(0, 0, 0, 192));

    // A channel added while cursor 0 stands on sample 2 gets its value there at once.
    view.feed({ { QStringLiteral("b"), { 1, 2, 3 } } });
    const QSharedPointer<MyChannel> second = view.sourceChannel(QStringLiteral("b"));
    // b goes onto a's axis; cursor 0 still stands on sample 2, where b is 3.
    view.plot->addIO(second, false, axis);
    cursors = cursorsOf(view.plot);
    ASSERT_EQ(cursors[0].marks.size(), 2);
    EXPECT_DOUBLE_EQ(cursors[0].marks.last()->value, 3);

    // Removing a channel drops its marks from both cursors.
    view.plot->removeIO(channel, false, false);
    cursors = cursorsOf(view.plot);
    ASSERT_EQ(cursors[0].marks.size(), 1);
    ASSERT_EQ(cursors[1].marks.size(), 1);
    EXPECT_EQ(cursors[0].marks.first()->channelId, second->getId());

    MessageLog log;
    QWeakPointer<MyChannel> gone = view.looseChannel(QStringLiteral("gone"), { 1 });
    view.plot->addCursor(gone, nullptr, axis);
    view.plot->deleteCursor(gone);
    // The channel was never added to the plot, so addCursor and deleteCursor each log one warning.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("io does not exist")), 2);
}

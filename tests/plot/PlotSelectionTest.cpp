// Selection inside a plot: curves selected through their labels and by clicks, the dimming of
// what is not selected in the selected view, clicks on cursor items and measurement boxes, new
// curve colours, and a channel rebuilt after a change.

#include "PlotTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// What the plot tells the controller, as readable lines: "selection <channel>|none <axis>|null
// <r,g,b,a>", "contextCursor <n> <channel>", "contextMeasurement <channel>", "selectMeasurement
// <channel>".
class Reports
{
public:
    // Each handler turns one plot signal into one line appended to lines. A test can then compare
    // the whole sequence of emissions, in order, against a QStringList.
    explicit Reports(MyCustomPlot* plot)
    {
        QObject::connect(plot, &MyCustomPlot::selectionChanged,
            [this](MyCustomPlot*, QWeakPointer<MyChannel> weak, MyAxis* axis, QColor color) {
                // The weak channel is promoted before printing. A channel that is null at that
                // point prints as "none", and a null axis prints as "null".
                const QSharedPointer<MyChannel> channel = weak.toStrongRef();
                lines << QStringLiteral("selection %1 %2 %3,%4,%5,%6")
                             .arg(channel ? QString::number(channel->getId())
                                          : QStringLiteral("none"))
                             .arg(axis ? QString::number(axis->getId()) : QStringLiteral("null"))
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue())
                             .arg(color.alpha());
            });
        QObject::connect(
            plot, &MyCustomPlot::contextCursor, [this](MyCustomPlot*, int n, int channelId) {
                // The channel id is printed as received. A cursor label with no channel arrives as
                // -1, which the "contextCursor 1 -1" row expects.
                lines << QStringLiteral("contextCursor %1 %2").arg(n).arg(channelId);
            });
        QObject::connect(plot, &MyCustomPlot::contextMeasurement,
            [this](MyCustomPlot*, QWeakPointer<MyChannel> channel) {
                lines
                    << QStringLiteral("contextMeasurement %1").arg(channel.toStrongRef()->getId());
            });
        QObject::connect(plot, &MyCustomPlot::selectMeasurement,
            [this](MyCustomPlot*, QWeakPointer<MyChannel> channel) {
                lines << QStringLiteral("selectMeasurement %1").arg(channel.toStrongRef()->getId());
            });
    }

    // Builds an expected line in exactly the format of the selectionChanged handler, so tests
    // compare plain strings. For example, speed with its red pen (255, 63, 63) gives "selection
    // <id> <axis> 255,63,63,255".
    static QString selection(const MyChannel& channel, const MyAxis* axis, const QColor& color)
    {
        return QStringLiteral("selection %1 %2 %3,%4,%5,%6")
            .arg(channel.getId())
            .arg(axis->getId())
            .arg(color.red())
            .arg(color.green())
            .arg(color.blue())
            .arg(color.alpha());
    }
    // The line expected when the selection is cleared: no channel, no axis, and black colour
    // components with an alpha of 255.
    static QString nothing() { return QStringLiteral("selection none null 0,0,0,255"); }

    // Lines accumulate until a test clears them, so tests clear them right before the action they
    // check.
    QStringList lines;
};

// The press carries the button in both the button and buttons arguments. The release reports
// NoButton as held, as after a real release. sendEvent delivers each event synchronously, so every
// handler and report has run when this returns.
void sendClick(MyCustomPlot* plot, const QPoint& pos, Qt::MouseButton button)
{
    QMouseEvent down(
        QEvent::MouseButtonPress, pos, plot->mapToGlobal(pos), button, button, Qt::NoModifier);
    QApplication::sendEvent(plot, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, pos, plot->mapToGlobal(pos), button, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(plot, &up);
}

// speed rising from 0 to 40 and torque falling from 4500 to 1500 (exponent 3) over 0..20 s on
// axes of their own, cursors at 5 s and 15 s, and the measurements mean and peak.
class Selection : public ::testing::Test
{
public:
    // Public: the rows of a table reach the fixture through a reference.
    void SetUp() override
    {
        // SetUp may also be called again inside a test (see ItemClicks). Each call replaces view
        // and reports, and the unique_ptr resets destroy the previous ones.
        view = std::make_unique<PlotView>();
        // The sample i gives 1500 + 75 × (40 − i): 4500 at i = 0 and 1500 at i = 40. At i = 16 (8
        // s) it gives 1500 + 75 × 24 = 3300.
        feedSpeedAnd(*view, QStringLiteral("torque"), [](int i) { return 1500 + 75 * (40 - i); });
        speed = view->sourceChannel(QStringLiteral("speed"));
        torque = view->sourceChannel(QStringLiteral("torque"));
        // With a null axis argument, each addIO call yields the axis the curve is put on. Tests
        // treat speedAxis and torqueAxis as two distinct axes.
        speedAxis = view->plot->addIO(speed, false, nullptr);
        torqueAxis = view->plot->addIO(torque, false, nullptr);
        // The cursors are placed by pixel, using the speed axis for the conversion; only the time
        // coordinate matters here. Cursor 1 is placed last, and ItemClicks relies on it being the
        // selected cursor.
        view->plot->setPlotCursor(0, pixelOf(view->plot, speedAxis, 5, 0));
        view->plot->setPlotCursor(1, pixelOf(view->plot, speedAxis, 15, 0));
        mean = view->channel(QStringLiteral("mean"), { 20 });
        peak = view->channel(QStringLiteral("peak"), { 4500 });
        // The boxes appear in the order they are added. Tests therefore use boxes().at(0) for mean
        // and boxes().at(1) for peak.
        view->plot->addMeasurement(mean);
        view->plot->addMeasurement(peak);
        view->render();
        // Reports is connected only after rendering, so signals emitted during setup never reach
        // lines.
        reports = std::make_unique<Reports>(view->plot);
    }

    QCPCurve* curve(const MyChannel& channel) { return curveOf(view->plot, channel); }
    // Looks through cursor n's marks for the one belonging to channel, matched by id. Returns
    // nullptr when that cursor has no mark for it.
    Cursor* mark(int n, const MyChannel& channel)
    {
        for (Cursor* m : cursorsOf(view->plot)[n].marks) {
            if (m->channelId == channel.getId())
                return m;
        }
        return nullptr;
    }
    // Measurement boxes are recognised as text items on the "overlay" layer. The list keeps the
    // plot's item order.
    QList<QCPItemText*> boxes()
    {
        QList<QCPItemText*> list;
        for (int i = 0; i < view->plot->itemCount(); ++i) {
            auto* text = qobject_cast<QCPItemText*>(view->plot->item(i));
            if (text && text->layer() == view->plot->layer(QStringLiteral("overlay")))
                list << text;
        }
        return list;
    }
    // A click on item as the library reports it.
    void clickItem(QCPAbstractItem* item, Qt::MouseButton button)
    {
        // The position is arbitrary. Emitting itemClick directly skips hit testing, so the item is
        // handled wherever it is drawn.
        const QPoint pos(10, 10);
        QMouseEvent event(QEvent::MouseButtonRelease, pos, view->plot->mapToGlobal(pos), button,
            Qt::NoButton, Qt::NoModifier);
        // Emitting another object's signal from outside compiles because Qt signals are public
        // member functions.
        emit view->plot->itemClick(item, &event);
    }

    std::unique_ptr<PlotView> view;
    QSharedPointer<MyChannel> speed;
    QSharedPointer<MyChannel> torque;
    QSharedPointer<MyChannel> mean;
    QSharedPointer<MyChannel> peak;
    MyAxis* speedAxis = nullptr;
    MyAxis* torqueAxis = nullptr;
    std::unique_ptr<Reports> reports;
};

} // namespace

TEST_F(Selection, OnlyTheSelectedViewDimsWhatIsNotSelected)
{
    ASSERT_EQ(boxes().size(), 2);
    // Selecting speed's label must select the speed curve only. Both assertions guard the
    // expectations in the loop below.
    speedAxis->selectLabel(speed->getId());
    ASSERT_TRUE(curve(*speed)->selected());
    ASSERT_FALSE(curve(*torque)->selected());
    // The peak box (index 1) is selected, so the mean box (index 0) is the unselected one whose
    // alpha the rows check.
    boxes().at(1)->setSelected(true);

    struct Row
    {
        const char* name;
        bool dockSelected;
        int speedAlpha;
        int torqueAlpha;
        int firstBoxAlpha;
    };
    // Alpha 127 for unselected curves and boxes is expected only when the dock is selected.
    // Selected items keep 255 in both rows.
    const Row rows[] = {
        { "view_not_selected", false, 255, 255, 255 },
        { "view_selected", true, 255, 127, 127 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The dock is never deselected inside the loop. The row order therefore matters:
        // view_not_selected must run first.
        if (row.dockSelected)
            view->dock->select();
        view->plot->replot();
        const QColor speedPen = curve(*speed)->pen().color();
        const QColor torquePen = curve(*torque)->pen().color();
        // rgb() drops alpha, so these checks show that the channel's own colour is kept and only
        // the alpha changes.
        EXPECT_EQ(speedPen.rgb(), speed->getColor().rgb());
        EXPECT_EQ(torquePen.rgb(), torque->getColor().rgb());
        EXPECT_EQ(speedPen.alpha(), row.speedAlpha);
        EXPECT_EQ(torquePen.alpha(), row.torqueAlpha);
        // The selection is drawn with the curve's own pen.
        EXPECT_EQ(curve(*torque)->selectionDecorator()->pen(), curve(*torque)->pen());
        EXPECT_EQ(curve(*speed)->selectionDecorator()->pen(), curve(*speed)->pen());
        // The selected curve is drawn on the "selected" layer, while the unselected one stays on
        // "main".
        EXPECT_EQ(curve(*speed)->layer()->name(), QStringLiteral("selected"));
        EXPECT_EQ(curve(*torque)->layer()->name(), QStringLiteral("main"));
        const QCPItemText* first = boxes().at(0);
        const QCPItemText* second = boxes().at(1);
        EXPECT_EQ(first->color(), QColor(255, 255, 0, row.firstBoxAlpha));
        EXPECT_EQ(first->pen().color(), QColor(255, 255, 0, row.firstBoxAlpha));
        // QColor(Qt::yellow) is (255, 255, 0, 255), so the selected box is never dimmed.
        EXPECT_EQ(second->color(), QColor(Qt::yellow));
        EXPECT_EQ(second->pen().color(), QColor(Qt::yellow));
    }

    // Nothing selected: nothing dimmed, also in the selected view.
    speedAxis->selectLabel(-1);
    // The label is cleared first and then every plot selection, so no selected item is left to
    // keep the dimming on.
    view->plot->deselectAll();
    view->plot->replot();
    EXPECT_EQ(curve(*torque)->pen().color().alpha(), 255);
    EXPECT_EQ(boxes().at(0)->color().alpha(), 255);
}

TEST_F(Selection, LabelSelectionSelectsTheCurveOnThatAxisOnly)
{
    // A one-point channel on the speed axis, and a second label of torque on it that has no
    // curve there.
    view->feed({ { QStringLiteral("single"), { 7 } } });
    const QSharedPointer<MyChannel> single = view->sourceChannel(QStringLiteral("single"));
    // Passing speedAxis puts the one-point curve on the existing axis instead of a new one.
    view->plot->addIO(single, false, speedAxis);
    ASSERT_EQ(curve(*single)->dataCount(), 1);
    view->render();
    reports->lines.clear();

    // Clicked like the user does: the label's box on the axis.
    const QVector<MyAxisLabel> shown = speedAxis->labels();
    int index = 0;
    // Finds the position of single's label. The test then uses the same index into
    // labelSelectionBoxes, treating the two lists as parallel.
    while (index < shown.size() && shown.at(index).channel.toStrongRef() != single)
        ++index;
    ASSERT_LT(index, shown.size());
    // A real click on the centre of the label's selection box, sent through sendClick.
    const QPoint onLabel = speedAxis->getPainter()->labelSelectionBoxes().at(index).center();
    sendClick(view->plot, onLabel, Qt::LeftButton);
    EXPECT_TRUE(curve(*single)->selected());
    EXPECT_EQ(curve(*single)->selection().dataPointCount(), 1);
    EXPECT_FALSE(curve(*speed)->selected());
    EXPECT_FALSE(curve(*torque)->selected());
    EXPECT_EQ(speedAxis->selectedLabel(), single->getId());
    // Exactly one report is expected, with the curve's current pen colour.
    EXPECT_EQ(reports->lines,
        QStringList { Reports::selection(*single, speedAxis, curve(*single)->pen().color()) });

    // Another label: the curve before is deselected, the new one selected whole.
    reports->lines.clear();
    torqueAxis->selectLabel(torque->getId());
    EXPECT_FALSE(curve(*single)->selected());
    EXPECT_TRUE(curve(*torque)->selected());
    // Selecting by label selects every data point: the selection count equals the channel's sample
    // count.
    EXPECT_EQ(curve(*torque)->selection().dataPointCount(), torque->size());
    EXPECT_EQ(reports->lines.size(), 1);

    // A label of a channel whose curve is on another axis selects no curve; a negative id
    // changes nothing.
    QVector<MyAxisLabel> labels = speedAxis->labels();
    // An empty rectangle is enough for the label. Torque has no curve on speedAxis, so selecting
    // this label must not select the torque curve.
    labels.append(MyAxisLabel(torque, QRect()));
    speedAxis->setLabels(labels);
    // Emitting the axis signal directly exercises the plot's handling without going through the
    // label painter.
    emit speedAxis->selectedLabelChanged(speedAxis, torque->getId());
    EXPECT_FALSE(curve(*torque)->selected());
    emit torqueAxis->selectedLabelChanged(torqueAxis, torque->getId());
    EXPECT_TRUE(curve(*torque)->selected());
    // A negative id must leave the current curve selection as it is.
    emit speedAxis->selectedLabelChanged(speedAxis, -1);
    EXPECT_TRUE(curve(*torque)->selected());
}

TEST_F(Selection, CurveClicksSelectThroughThePlottableSelection)
{
    // speed is 16 at 8 s, low on its axis; torque is 3300 there, high on its axis.
    const QPoint onSpeed = pixelOf(view->plot, speedAxis, 8, 16);
    // y grows downward, so this requires the torque point at 8 s to lie more than 50 pixels above
    // the speed point. The click then cannot land on torque.
    ASSERT_GT(onSpeed.y() - pixelOf(view->plot, torqueAxis, 8, 3.3).y(), 50);
    sendClick(view->plot, onSpeed, Qt::LeftButton);
    EXPECT_TRUE(curve(*speed)->selected());
    EXPECT_EQ(speedAxis->selectedLabel(), speed->getId());
    EXPECT_EQ(curve(*speed)->layer()->name(), QStringLiteral("selected"));
    // The others are drawn dimmed until the next replot recolours them.
    EXPECT_EQ(curve(*torque)->pen().color().alpha(), 127);
    EXPECT_EQ(
        reports->lines, QStringList { Reports::selection(*speed, speedAxis, speed->getColor()) });

    // A click on nothing deselects; the curves get their full colours back.
    reports->lines.clear();
    // A point at 17 s and value 1 on the speed axis, taken by the test as lying on no curve.
    sendClick(view->plot, pixelOf(view->plot, speedAxis, 17, 1), Qt::LeftButton);
    EXPECT_FALSE(curve(*speed)->selected());
    EXPECT_EQ(curve(*torque)->pen().color().alpha(), 255);
    EXPECT_EQ(reports->lines, QStringList { Reports::nothing() });
}

TEST_F(Selection, ItemClicks)
{
    struct Row
    {
        const char* name;
        std::function<QCPAbstractItem*(Selection&)> item;
        Qt::MouseButton button;
        bool speedSelectedBefore;
        std::function<QStringList(Selection&)> expected;
        // The value -1 means no cursor is selected after the click.
        int selectedCursor; // after the click; -2: as before
    };
    // The rows that expect nothing except a cleared selection.
    const auto nothing = [](Selection&) { return QStringList { Reports::nothing() }; };
    const Row rows[] = {
        { "measurement_left", [](Selection& s) { return s.boxes().at(1); }, Qt::LeftButton, false,
            [](Selection& s) {
                return QStringList { QStringLiteral("selectMeasurement %1").arg(s.peak->getId()) };
            },
            -2 },
        { "measurement_right", [](Selection& s) { return s.boxes().at(0); }, Qt::RightButton, false,
            [](Selection& s) {
                return QStringList { QStringLiteral("contextMeasurement %1").arg(s.mean->getId()),
                    Reports::nothing() };
            },
            -2 },
        { "measurement_middle", [](Selection& s) { return s.boxes().at(0); }, Qt::MiddleButton,
            false, nothing, -2 },
        { "cursor_0_line_right_with_a_selected_curve",
            [](Selection& s) { return cursorsOf(s.view->plot)[0].line.data(); }, Qt::RightButton,
            true,
            [](Selection& s) {
                return QStringList { QStringLiteral("contextCursor 0 %1").arg(s.speed->getId()),
                    Reports::nothing() };
            },
            -1 },
        { "cursor_1_label_right",
            [](Selection& s) { return cursorsOf(s.view->plot)[1].label.data(); }, Qt::RightButton,
            false,
            [](Selection&) {
                return QStringList { QStringLiteral("contextCursor 1 -1"), Reports::nothing() };
            },
            -2 },
        { "cursor_0_arrow_left",
            [](Selection& s) { return cursorsOf(s.view->plot)[0].arrow.data(); }, Qt::LeftButton,
            false, nothing, -1 },
        { "cursor_1_mark_right", [](Selection& s) { return s.mark(1, *s.torque)->text.data(); },
            Qt::RightButton, true,
            [](Selection& s) {
                return QStringList { Reports::selection(*s.torque, s.torqueAxis,
                                         s.curve(*s.torque)->pen().color()),
                    QStringLiteral("contextCursor 1 %1").arg(s.torque->getId()) };
            },
            -2 },
        { "cursor_0_mark_arrow_right",
            [](Selection& s) { return s.mark(0, *s.speed)->arrow.data(); }, Qt::RightButton, false,
            [](Selection& s) {
                return QStringList { Reports::selection(
                                         *s.speed, s.speedAxis, s.curve(*s.speed)->pen().color()),
                    QStringLiteral("contextCursor 0 %1").arg(s.speed->getId()) };
            },
            -2 },
        { "cursor_1_mark_left", [](Selection& s) { return s.mark(1, *s.torque)->text.data(); },
            Qt::LeftButton, false, nothing, -2 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh fixture. An ASSERT failing inside the loop ends the whole
        // test, not just the row.
        SetUp();
        if (row.speedSelectedBefore)
            speedAxis->selectLabel(speed->getId());
        // Cursor 1 was placed last and is selected; a click on a cursor 0 item drops that.
        ASSERT_EQ(view->plot->selectedPlotCursor(), 1);
        reports->lines.clear();
        clickItem(row.item(*this), row.button);
        // A mark's channel may report its selection more than once on its way.
        reports->lines.removeDuplicates();
        EXPECT_EQ(reports->lines, row.expected(*this));
        EXPECT_EQ(
            view->plot->selectedPlotCursor(), row.selectedCursor == -2 ? 1 : row.selectedCursor);
        // Extra checks that apply only to the right-click on torque's mark at cursor 1.
        if (QString::fromLatin1(row.name) == QLatin1String("cursor_1_mark_right")) {
            // The mark's channel is selected on its axis, every other axis deselected.
            EXPECT_EQ(torqueAxis->selectedLabel(), torque->getId());
            // spNone means no part of the speed axis, including its labels, remains selected.
            EXPECT_EQ(speedAxis->selectedParts(), QCPAxis::spNone);
            EXPECT_TRUE(curve(*torque)->selected());
            EXPECT_FALSE(curve(*speed)->selected());
        }
    }
}

TEST_F(Selection, RightClickOnAMeasurementBoxReachesTheController)
{
    const QCPItemText* box = boxes().at(0);
    // The box's centre is the mean of its two corner pixel positions. toPoint rounds it to whole
    // pixels.
    const QPoint pos =
        ((box->topLeft->pixelPosition() + box->bottomRight->pixelPosition()) / 2).toPoint();
    sendClick(view->plot, pos, Qt::RightButton);
    // Unlike clickItem, a real click goes through hit testing. It yields the context report and
    // then a deselection.
    EXPECT_EQ(reports->lines,
        (QStringList {
            QStringLiteral("contextMeasurement %1").arg(mean->getId()), Reports::nothing() }));
}

TEST_F(Selection, NewColourOfACurve)
{
    // The palette: speed took its first colour, torque its second.
    const QColor red(255, 63, 63);
    const QColor green(0, 200, 0);
    const QColor blue(63, 63, 255);
    ASSERT_EQ(speed->getColor(), red);
    ASSERT_EQ(torque->getColor(), green);

    // Not a palette colour, so it takes no palette slot.
    const QColor chosen(10, 100, 200);
    view->plot->updateColor(speed->getId(), chosen);
    EXPECT_EQ(curve(*speed)->pen().color(), chosen);
    // Changing the colour leaves the pen width at 1.0.
    EXPECT_DOUBLE_EQ(curve(*speed)->pen().widthF(), 1.0);
    // The selection is drawn halfway to white.
    EXPECT_EQ(curve(*speed)->selectionDecorator()->pen().color(),
        QColor::fromRgbF((10 / 255.0 + 1) / 2, (100 / 255.0 + 1) / 2, (200 / 255.0 + 1) / 2, 1.0));
    EXPECT_EQ(mark(0, *speed)->color, chosen);
    EXPECT_EQ(mark(1, *speed)->color, chosen);
    // Marks of other channels keep their colour.
    EXPECT_EQ(mark(0, *torque)->color, green);

    // Both gave their slots back, and a palette colour takes none: the palette starts over.
    view->plot->updateColor(torque->getId(), blue);
    // After both recolours, the palette hands out its colours from the first again, in the order
    // red, green, blue.
    EXPECT_EQ(view->plot->getNextColor(), red);
    EXPECT_EQ(view->plot->getNextColor(), green);
    EXPECT_EQ(view->plot->getNextColor(), blue);
}

TEST_F(Selection, FlatChannelRebuiltAroundItsValue)
{
    // The old curve is watched, not compared by address: the allocator may hand its block to
    // the new one.
    const QPointer<QCPCurve> before = curve(*speed);
    ASSERT_FALSE(before.isNull());
    const int plottables = view->plot->plottableCount();
    // 41 samples all equal to 4.0, which makes the channel flat.
    speed->setArray(std::vector<double>(41, 4.0));
    view->plot->channelChanged(speed, true);
    EXPECT_TRUE(before.isNull());
    // One curve is removed and one added, so the count is unchanged.
    EXPECT_EQ(view->plot->plottableCount(), plottables);
    const QCPCurve* after = curve(*speed);
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(after->dataCount(), 41);
    EXPECT_DOUBLE_EQ(curveData(after)[40].value, 4.0);
    // The last sample keeps the 20 s key of the time channel.
    EXPECT_DOUBLE_EQ(curveData(after)[40].key, 20.0);
    // A flat channel gets an axis range of its value ± 0.5: 4 gives 3.5..4.5.
    EXPECT_DOUBLE_EQ(speedAxis->range().lower, 3.5);
    EXPECT_DOUBLE_EQ(speedAxis->range().upper, 4.5);
    // The cursor marks follow the new curve.
    EXPECT_NE(mark(0, *speed), nullptr);
    EXPECT_NE(mark(1, *speed), nullptr);
}

TEST(HistogramSelection, TimeChannelFormulaReachesEveryChannelWithItsOwnBins)
{
    PlotView view(QStringLiteral("run.pad - Histogram"));
    std::vector<double> times;
    // Time values 0..9, one for each of the ten samples.
    for (int i = 0; i < 10; ++i)
        times.push_back(i);
    view.feed({ { QStringLiteral("t"), times },
        { QStringLiteral("speed"), { 3, 1, 4, 1, 5, 9, 2, 6, 5, 3 } },
        { QStringLiteral("torque"), { 2, 7, 1, 8, 2, 8, 1, 8, 2, 8 } } });
    QVector<QSharedPointer<MyChannel>> shown;
    // Two histograms of speed with different bin arguments, each added to the plot on its own
    // axis.
    for (const char* formula : { "Histogram(speed, 4)", "Histogram(speed, 9)" }) {
        view.channels.append(
            QSharedPointer<MyChannel>::create(&view.source, QString::fromLatin1(formula)));
        shown << view.channels.last();
        ASSERT_NE(view.plot->addIO(shown.last(), false, nullptr), nullptr);
    }
    const QSharedPointer<MyChannel> t = view.plot->getT();
    // Adding the histograms is expected to make the plot's time channel the range function of
    // speed.
    EXPECT_EQ(t->getFunction(), QStringLiteral("HistogramRange(speed)"));
    // The bin counts are read back as each channel's size less one. The rewritten formulas must
    // carry exactly these numbers.
    const int fewer = shown.at(0)->size() - 1;
    const int more = shown.at(1)->size() - 1;
    ASSERT_LT(fewer, more);

    // setFunction returns true when the new formula is accepted.
    ASSERT_TRUE(t->setFunction(QStringLiteral("HistogramRange(torque)"), true));
    // Announcing the changed time channel must rewrite each histogram's formula to the new source,
    // keeping its own bin count.
    view.plot->channelChanged(t, true);
    EXPECT_EQ(shown.at(0)->getFunction(), QStringLiteral("Histogram(torque, %1)").arg(fewer));
    EXPECT_EQ(shown.at(1)->getFunction(), QStringLiteral("Histogram(torque, %1)").arg(more));
    // The x axis label takes the form "name [unit]" of the new time channel.
    EXPECT_EQ(view.plot->xAxis->label(),
        t->getName() + QStringLiteral(" [") + t->getUnit() + QLatin1Char(']'));
}

// Cursors: the cursor table of the selected view, key steps that speed up while the keys repeat,
// the main window's cursor commands, and the mirroring of ranges and cursors between the
// synchronised views of one source.

#include "AppTestSupport.h"
#include "TableRows.h"

#include "XAxis.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Fixture for cursor tests: helpers build long single-channel views, place cursor 0, record the
// steps of repeated key moves and leave no view selected.
class Cursors : public ControllerTest
{
protected:
    // qobject_cast returns null if the view's x axis is not an XAxis.
    static XAxis* timeOf(MyCustomPlot* plot) { return qobject_cast<XAxis*>(plot->xAxis); }

    // A source of n samples 1 ms apart with one IO "a" (a[i] = i), and a view of it showing "a"
    // with every sample visible and cursor 0 selected on sample 0.
    MyCustomPlot* longView(const QString& name, int n)
    {
        ScriptedSource::IOSpec time { QStringLiteral("t"), {}, IOType::Double,
            QStringLiteral("s") };
        ScriptedSource::IOSpec a { QStringLiteral("a"), {}, IOType::Double, QString() };
        for (int i = 0; i < n; ++i) {
            // Sample i lies at i ms with value i, so a cursor's index, its time in ms and its
            // value all equal i.
            time.samples.push_back(i * 0.001);
            a.samples.push_back(i);
        }
        ScriptedSource* made = source(name, { time, a });
        MyCustomPlot* plot = view(made);
        add(plot, channelOf(made, QStringLiteral("a")));
        // The range reaches 1 s past both ends; with n = 5000 it runs from -1 to 6 s, so every
        // sample is visible and the step size depends only on n.
        plot->xAxis->setRange(-1, n * 0.001 + 1);
        placeFirstCursor(plot, 0);
        return plot;
    }

    static void placeFirstCursor(MyCustomPlot* plot, int index)
    {
        // A cursor is first set at a point in the plot and then moved to the wanted sample index.
        plot->setPlotCursor(0, QPoint(plot->axisRect()->center()));
        plot->movePlotCursorTo(0, index);
        // These ASSERTs end only this helper, not the calling test, when they fail.
        ASSERT_EQ(plot->getPlotCursorIdx(0), index);
        ASSERT_EQ(plot->selectedPlotCursor(), 0);
    }

    // The sample steps of Shift+Right presses in a row.
    std::vector<int> shiftSteps(MyCustomPlot* plot, int presses, int size = 10)
    {
        std::vector<int> steps;
        for (int i = 0; i < presses; ++i) {
            const int before = plot->getPlotCursorIdx(0);
            // Each call moves the selected view's cursor, and the step is read back as the change
            // in cursor 0's index.
            controller->moveCursor(size, false);
            steps.push_back(plot->getPlotCursorIdx(0) - before);
        }
        return steps;
    }

    // Leaves no view selected: the selected view's tab is closed (its plot stays listed).
    void selectNoView()
    {
        ScriptedSource* spare = rampSource(QStringLiteral("spare"), { QStringLiteral("x") });
        MyCustomPlot* plot = view(spare);
        area->removeToolWindow(plot->getDock());
        ASSERT_EQ(controller->getSelectedDock(), nullptr);
    }
};

} // namespace

TEST_F(Cursors, ShiftStepsGrowWithTheVisibleSamplesAndTheRepeats)
{
    struct Case
    {
        const char* name;
        int visible;
        int size;
        std::vector<int> steps;
    };
    // With size 10 the first step is 10 at 5000 visible samples and 20 at 20000, and steps grow by
    // one as presses repeat (10, 10, 10, 11; 20, 21). With size 1 every step stays at 1.
    const std::vector<Case> cases = {
        { "5000 visible", 5000, 10, { 10, 10, 10, 11 } },
        { "20000 visible", 20000, 10, { 20, 21 } },
        { "plain steps", 20000, 1, { 1, 1, 1, 1, 1, 1, 1, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MyCustomPlot* plot = longView(QString::fromLatin1(c.name), c.visible);
        // The step factor is reset so each case starts unaccelerated, whatever the previous case
        // left behind.
        controller->keyResetEvent();
        EXPECT_EQ(shiftSteps(plot, int(c.steps.size()), c.size), c.steps);
        // The key timer is running after the presses; its reset is what clears the growth, as the
        // next test shows.
        EXPECT_TRUE(controller->isKeyTimerActive());
    }
}

TEST_F(Cursors, TheKeyTimerResetsTheFactor)
{
    MyCustomPlot* plot = longView(QStringLiteral("twenty"), 20000);
    EXPECT_EQ(controller->cursorStepFactor(), 1.0);
    EXPECT_FALSE(controller->isKeyTimerActive());
    EXPECT_EQ(shiftSteps(plot, 2), (std::vector<int> { 20, 21 }));
    EXPECT_TRUE(controller->isKeyTimerActive());
    controller->keyResetEvent();
    EXPECT_FALSE(controller->isKeyTimerActive());
    EXPECT_EQ(controller->cursorStepFactor(), 1.0);
    // After the reset the first step is back to the base size of 20.
    EXPECT_EQ(shiftSteps(plot, 1), std::vector<int> { 20 });
    // Steps backwards take the same sizes.
    EXPECT_EQ(shiftSteps(plot, 1, -10), std::vector<int> { -21 });
}

// 2000 growing steps of 10 run far past 100000 samples: the index stops at the last sample, 99999,
// and coming back it stops at 0.
TEST_F(Cursors, ThousandsOfQuickStepsReachTheLastSample)
{
    MyCustomPlot* plot = longView(QStringLiteral("long"), 100000);
    for (int i = 0; i < 2000; ++i)
        controller->moveCursor(10, false);
    EXPECT_EQ(plot->getPlotCursorIdx(0), 99999);
    for (int i = 0; i < 2000; ++i)
        controller->moveCursor(-10, false);
    EXPECT_EQ(plot->getPlotCursorIdx(0), 0);
}

TEST_F(Cursors, WithNoViewSelectedEveryViewTakesItsOwnStepOnce)
{
    MyCustomPlot* small = longView(QStringLiteral("small"), 5000);
    MyCustomPlot* large = longView(QStringLiteral("large"), 20000);
    // A synchronised pair of one source: moved once per step, not once by the step and once by
    // the mirroring.
    ScriptedSource* pair = rampSource(QStringLiteral("pair"), { QStringLiteral("a") }, 50);
    MyCustomPlot* first = view(pair, QStringLiteral("first"));
    MyCustomPlot* second = view(pair, QStringLiteral("second"));
    for (MyCustomPlot* plot : { first, second }) {
        add(plot, channelOf(pair, QStringLiteral("a")));
        plot->xAxis->setRange(-1, 10);
        placeFirstCursor(plot, 3);
    }
    // Synchronising only after both cursors are placed keeps the placing from being mirrored.
    for (MyCustomPlot* plot : { first, second })
        timeOf(plot)->setSynchronized(true);
    selectNoView();
    controller->keyResetEvent();

    controller->moveCursor(10, false);
    // Each view takes its own step size for the same key: 10 at 5000 samples, 20 at 20000.
    EXPECT_EQ(small->getPlotCursorIdx(0), 10);
    EXPECT_EQ(large->getPlotCursorIdx(0), 20);
    // 3 + 10 = 13 in both views: each synchronised view moved once, not once by the key and again
    // by the mirroring.
    EXPECT_EQ(first->getPlotCursorIdx(0), 13);
    EXPECT_EQ(second->getPlotCursorIdx(0), 13);
    controller->moveCursor(1, false);
    EXPECT_EQ(first->getPlotCursorIdx(0), 14);
    EXPECT_EQ(second->getPlotCursorIdx(0), 14);
}

TEST_F(Cursors, TheTableOfBothCursors)
{
    ScriptedSource* src =
        rampSource(QStringLiteral("src"), { QStringLiteral("a"), QStringLiteral("b") });
    MyCustomPlot* plot = view(src);
    add(plot, channelOf(src, QStringLiteral("a")));
    add(plot, channelOf(src, QStringLiteral("b")));
    placeFirstCursor(plot, 2);
    // Only the first cursor is set.
    EXPECT_EQ(cursorRows(cursorModel),
        (QStringList { QStringLiteral("X|t|0.200 000 000||"), QStringLiteral("Y|a|2.000 000 000||"),
            QStringLiteral("Y|b|4.000 000 000||"), QStringLiteral("Index|Index|2||") }));
    EXPECT_EQ(cursorModel->item(0, 1)->toolTip(), QStringLiteral("t"));
    EXPECT_EQ(cursorModel->item(3, 1)->toolTip(), QStringLiteral("Index"));
    EXPECT_EQ(cursorModel->item(1, 2)->textAlignment(), Qt::AlignRight | Qt::AlignVCenter);

    // The recorder is cleared so the check below sees only the signals fired by placing the second
    // cursor.
    recorder->clear();
    plot->setPlotCursor(1, QPoint(plot->axisRect()->center()));
    plot->movePlotCursorTo(1, 5);
    // With cursor 1 at index 5, each difference is cursor 1 minus cursor 0: 0.5 − 0.2 = 0.3 for t,
    // 5 − 2 = 3 for a and 10 − 4 = 6 for b. The Index row has no difference.
    EXPECT_EQ(cursorRows(cursorModel),
        (QStringList { QStringLiteral("X|t|0.200 000 000|0.500 000 000|0.300 000 000"),
            QStringLiteral("Y|a|2.000 000 000|5.000 000 000|3.000 000 000"),
            QStringLiteral("Y|b|4.000 000 000|10.000 000 000|6.000 000 000"),
            QStringLiteral("Index|Index|2|5|") }));
    EXPECT_EQ(recorder->names().last(), QStringLiteral("cursorModelChanged"));

    // A view that is not selected leaves the table alone.
    MyCustomPlot* other = view(src, QStringLiteral("other"));
    // The original view is selected again, since the table follows the selected view and other
    // must not be the one it shows.
    controller->dockSelected(plot->getDock());
    const QStringList shown = cursorRows(cursorModel);
    other->setPlotCursor(0, QPoint(other->axisRect()->center()));
    EXPECT_EQ(cursorRows(cursorModel), shown);
}

TEST_F(Cursors, ValuesAreShownInTheChannelsOwnUnits)
{
    ScriptedSource* big = source(QStringLiteral("big"),
        { { QStringLiteral("t"), { 0, 0.1, 0.2 }, IOType::Double, QStringLiteral("s") },
            { QStringLiteral("p"), { 1500, 2500, 4500 }, IOType::Double, QString() } });
    MyCustomPlot* plot = view(big);
    MyAxis* axis = add(plot, channelOf(big, QStringLiteral("p")));
    // Values up to 4500 give the axis exponent 3, yet the table below shows 1500 as it is in the
    // data, not scaled down to 1.5.
    ASSERT_EQ(axis->getExponent(), 3);
    placeFirstCursor(plot, 0);
    EXPECT_EQ(cursorRows(cursorModel).value(1), QStringLiteral("Y|p|1 500.000 000 000||"));
}

// The same in the comma-locale process (test_app_comma_locale).
TEST_F(Cursors, DISABLED_CommaLocaleValues)
{
    // The check stops here unless the process runs with a comma as its system decimal point.
    ASSERT_EQ(QLocale::system().decimalPoint(), QLatin1Char(','));
    ScriptedSource* big = source(QStringLiteral("big"),
        { { QStringLiteral("t"), { 0, 0.1, 0.2 }, IOType::Double, QStringLiteral("s") },
            { QStringLiteral("p"), { 1500, 2500, 4500 }, IOType::Double, QString() } });
    MyCustomPlot* plot = view(big);
    add(plot, channelOf(big, QStringLiteral("p")));
    placeFirstCursor(plot, 0);
    EXPECT_EQ(cursorRows(cursorModel).value(1), QStringLiteral("Y|p|1 500,000 000 000||"));
}

TEST_F(Cursors, TheStripeFollowsTheMarksPlace)
{
    ScriptedSource* src = rampSource(
        QStringLiteral("src"), { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
    MyCustomPlot* plot = view(src);
    // b is held by the test alone (an "Add Channel" entry would keep it).
    QSharedPointer<MyChannel> b = channelOf(src, QStringLiteral("b"));
    add(plot, channelOf(src, QStringLiteral("a")));
    // addIO is called directly and pushes no Add Channel entry, so the test's pointer b stays the
    // channel's only owner.
    plot->addIO(b, true, nullptr);
    add(plot, channelOf(src, QStringLiteral("c")));
    placeFirstCursor(plot, 1);
    // A row counts as striped when its cells use the palette's AlternateBase colour.
    const QColor stripe = area->palette().color(QPalette::AlternateBase);
    const auto striped = [this, &stripe] {
        QStringList rows;
        for (int row = 0; row < cursorModel->rowCount(); ++row) {
            bool all = true;
            // The row is marked striped only when all five columns carry the stripe colour.
            for (int column = 0; column < 5; ++column)
                all = all && cursorModel->item(row, column)->background().color() == stripe;
            rows << cursorModel->item(row, 1)->text()
                    + (all ? QStringLiteral(" striped") : QString());
        }
        return rows;
    };
    // Stripes alternate over the channel rows a, b, c, so a and c are striped and t and Index are
    // not.
    EXPECT_EQ(striped(),
        (QStringList { QStringLiteral("t"), QStringLiteral("a striped"), QStringLiteral("b"),
            QStringLiteral("c striped"), QStringLiteral("Index") }));

    // b's channel is gone while its marks remain: its row goes, c keeps its stripe.
    b.reset();
    plot->drawCursors();
    // c stays striped even though it now sits directly under a, so each stripe belongs to a
    // channel's mark and is not recomputed from row positions.
    EXPECT_EQ(striped(),
        (QStringList { QStringLiteral("t"), QStringLiteral("a striped"),
            QStringLiteral("c striped"), QStringLiteral("Index") }));
}

TEST_F(Cursors, CommandsGoToTheSelectedViewOrToAll)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* first = view(src, QStringLiteral("first"));
    MyCustomPlot* second = view(src, QStringLiteral("second"));
    // The newest view, second, is the selected one, so cursor 1 is set there alone.
    controller->setCursor(1);
    EXPECT_NE(second->getPlotCursorIdx(1), -1);
    EXPECT_EQ(first->getPlotCursorIdx(1), -1);
    controller->deleteCursor(1);
    EXPECT_EQ(second->getPlotCursorIdx(1), -1);

    controller->selectCursor(0);
    EXPECT_EQ(second->selectedPlotCursor(), 0);
    EXPECT_EQ(first->selectedPlotCursor(), -1);

    selectNoView();
    // With no view selected, selecting a cursor applies to every view.
    controller->selectCursor(1);
    EXPECT_EQ(first->selectedPlotCursor(), 1);
    EXPECT_EQ(second->selectedPlotCursor(), 1);
    // Placing and deleting need a selected view.
    controller->deleteCursor(1);
    // Deleting with no view selected does nothing, so first's cursor 1 remains.
    EXPECT_NE(first->getPlotCursorIdx(1), -1);
}

namespace {

// Four synchronised views of one source, one unsynchronised view of it and a synchronised view
// of another source.
class Mirroring : public Cursors
{
protected:
    void SetUp() override
    {
        Cursors::SetUp();
        // 101 samples, so each view has a middle for a cursor to be placed in.
        src = rampSource(QStringLiteral("src"), { QStringLiteral("a") }, 101);
        for (const char* title : { "one", "two", "three", "four" })
            synced.push_back(view(src, QString::fromLatin1(title)));
        loose = view(src, QStringLiteral("loose"));
        ScriptedSource* other = rampSource(QStringLiteral("other"), { QStringLiteral("a") }, 101);
        // elsewhere is synchronised but shows another source, so it must never follow src's views.
        elsewhere = view(other);
        for (MyCustomPlot* plot : all()) {
            add(plot, channelOf(plot->getDataSource(), QStringLiteral("a")));
            // Every view starts on the same range, so any view that later differs was changed by
            // mirroring.
            plot->xAxis->setRange(-1, 11);
            // loose is the one view of src left unsynchronised.
            if (plot != loose)
                timeOf(plot)->setSynchronized(true);
        }
        // first is the view the tests act on, with the other three synchronised views following
        // it.
        first = synced.front();
    }

    std::vector<MyCustomPlot*> all() const
    {
        std::vector<MyCustomPlot*> plots = synced;
        plots.push_back(loose);
        plots.push_back(elsewhere);
        return plots;
    }

    // Spies on signal of every view; counts() gives how often each fired, in all() order.
    template <typename Signal> std::vector<std::unique_ptr<QSignalSpy>> spies(Signal signal)
    {
        // The spies are in all() order: the four synced views, then loose, then elsewhere.
        std::vector<std::unique_ptr<QSignalSpy>> made;
        for (MyCustomPlot* plot : all())
            made.push_back(std::make_unique<QSignalSpy>(plot, signal));
        return made;
    }

    static std::vector<int> counts(const std::vector<std::unique_ptr<QSignalSpy>>& made)
    {
        std::vector<int> result;
        for (const auto& spy : made)
            result.push_back(spy->count());
        return result;
    }

    std::vector<int> indices(int cursor) const
    {
        std::vector<int> result;
        for (MyCustomPlot* plot : all())
            result.push_back(plot->getPlotCursorIdx(cursor));
        return result;
    }

    ScriptedSource* src = nullptr;
    std::vector<MyCustomPlot*> synced;
    MyCustomPlot* loose = nullptr;
    MyCustomPlot* elsewhere = nullptr;
    MyCustomPlot* first = nullptr;
};

} // namespace

TEST_F(Mirroring, ARangeGoesToEachFollowerOnceAndNeverBack)
{
    std::vector<std::unique_ptr<QSignalSpy>> made;
    for (MyCustomPlot* plot : all())
        made.push_back(std::make_unique<QSignalSpy>(
            plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged)));
    // One follower adjusts the range it is given.
    MyCustomPlot* adjusting = synced[2];
    // The handler disconnects itself before widening the range, so it runs once and its own
    // setRange does not call it again.
    QMetaObject::Connection once =
        QObject::connect(adjusting->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
            [&once, adjusting](const QCPRange& range) {
                QObject::disconnect(once);
                adjusting->xAxis->setRange(range.lower, range.upper + 1);
            });

    first->xAxis->setRange(2, 3);
    // The adjusting view fires twice, once for the mirrored range and once for its own adjustment.
    // No other view fires again, so the adjustment is passed neither back to first nor on to the
    // others.
    EXPECT_EQ(counts(made), (std::vector<int> { 1, 1, 2, 1, 0, 0 }));
    EXPECT_EQ(first->xAxis->range(), QCPRange(2, 3));
    EXPECT_EQ(synced[1]->xAxis->range(), QCPRange(2, 3));
    EXPECT_EQ(synced[3]->xAxis->range(), QCPRange(2, 3));
    EXPECT_EQ(adjusting->xAxis->range(), QCPRange(2, 4));
    EXPECT_EQ(loose->xAxis->range(), QCPRange(-1, 11));
    EXPECT_EQ(elsewhere->xAxis->range(), QCPRange(-1, 11));
}

TEST_F(Mirroring, PlacingMovingAndDeletingCursors)
{
    auto set = spies(&MyCustomPlot::cursorSetSignal);
    // 40 pixels in from the left edge keeps the cursor away from the right-hand spot used for
    // cursor 1 below.
    const QPoint pos(first->axisRect()->left() + 40, first->axisRect()->center().y());
    first->setPlotCursor(0, pos);
    EXPECT_EQ(counts(set), (std::vector<int> { 1, 1, 1, 1, 0, 0 }));
    const int placed = first->getPlotCursorIdx(0);
    EXPECT_EQ(indices(0), (std::vector<int> { placed, placed, placed, placed, -1, -1 }));

    // Moving: the followers take the moved view's indices; its unset cursor 1 leaves theirs
    // alone.
    const QPoint right(first->axisRect()->right() - 40, first->axisRect()->center().y());
    synced[1]->setPlotCursor(1, right);
    const int second = synced[1]->getPlotCursorIdx(1);
    ASSERT_NE(second, placed);
    // first is unsynchronised while its cursor 1 is deleted, so only first loses it and the
    // followers keep theirs.
    timeOf(first)->setSynchronized(false);
    first->deletePlotCursor(1);
    timeOf(first)->setSynchronized(true);
    first->selectPlotCursor(0);
    // The move is mirrored as indices: every follower's cursor 0 lands on placed + 5.
    first->movePlotCursor(5, false);
    EXPECT_EQ(
        indices(0), (std::vector<int> { placed + 5, placed + 5, placed + 5, placed + 5, -1, -1 }));
    // first's unset cursor 1 is not passed on as a deletion, so the followers keep theirs at
    // second.
    EXPECT_EQ(indices(1), (std::vector<int> { -1, second, second, second, -1, -1 }));

    auto deleted = spies(&MyCustomPlot::cursorDeleteSignal);
    first->deletePlotCursor(0);
    EXPECT_EQ(counts(deleted), (std::vector<int> { 1, 1, 1, 1, 0, 0 }));
    EXPECT_EQ(indices(0), (std::vector<int> { -1, -1, -1, -1, -1, -1 }));
}

TEST_F(Mirroring, SelectingACursorHiddenInTheFollowers)
{
    // The first view's cursor 1 is placed on its own, away from the middle.
    timeOf(first)->setSynchronized(false);
    const QPoint pos(first->axisRect()->left() + 30, first->axisRect()->center().y());
    first->setPlotCursor(1, pos);
    timeOf(first)->setSynchronized(true);
    const int own = first->getPlotCursorIdx(1);
    ASSERT_NE(own, -1);

    auto selected = spies(&MyCustomPlot::cursorSelectSignal);
    first->selectPlotCursor(1);
    EXPECT_EQ(counts(selected), (std::vector<int> { 1, 1, 1, 1, 0, 0 }));
    // The followers placed it in their middle; nothing came back.
    EXPECT_EQ(first->getPlotCursorIdx(1), own);
    EXPECT_NE(synced[1]->getPlotCursorIdx(1), -1);
    EXPECT_NE(synced[1]->getPlotCursorIdx(1), own);
    EXPECT_EQ(loose->getPlotCursorIdx(1), -1);
    EXPECT_EQ(elsewhere->getPlotCursorIdx(1), -1);
}

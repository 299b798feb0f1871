// The synchronised views of one source: cursors and time ranges that follow each other, and left
// edges that line up, driven through the two collaborators alone with plots built here.

#include "CursorSync.h"
#include "ViewSync.h"

#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "TestSupport.h"
#include "XAxis.h"

#include <QApplication>
#include <QResizeEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

namespace {

// The views built here are expected to carry an XAxis as their time axis; qobject_cast yields null
// otherwise, and every caller uses the result without checking it.
XAxis* timeOf(MyCustomPlot* plot)
{
    return qobject_cast<XAxis*>(plot->xAxis);
}

class SyncTest : public ::testing::Test
{
protected:
    // Gives each source the same two channels: "t", 50 times from 0 to 4.9 in steps of 0.1 with
    // unit "s", and "a", the ramp 0 to 49, so one sample index means the same time in both
    // sources.
    void SetUp() override
    {
        for (TestSource* source : { &one, &other }) {
            std::vector<double> time;
            std::vector<double> ramp;
            for (int i = 0; i < 50; ++i) {
                time.push_back(i * 0.1);
                ramp.push_back(i);
            }
            std::vector<MyIO> ios;
            ios.emplace_back(
                source, QStringLiteral("t"), IOType::Double, QStringLiteral("s"), time);
            ios.emplace_back(source, QStringLiteral("a"), IOType::Double, QString(), ramp);
            source->append(ios);
        }
    }

    // A view of source showing "a" over the whole time range, as the controller prepares one.
    MyCustomPlot* view(TestSource& source, bool synchronized)
    {
        // The fixture owns each dock, and the plot is created with the dock as its parent; plots
        // keeps only a QPointer to the plot, which turns null if the plot is deleted.
        docks.push_back(std::make_unique<MyDockWidget>(QStringLiteral("view")));
        MyDockWidget* dock = docks.back().get();
        auto* plot = new MyCustomPlot(dock);
        dock->setPlot(plot);
        plot->setUpView(&source, 1.0);
        dock->resize(800, 500);
        plot->setGeometry(0, 0, 800, 500);
        // The resize event is delivered at once through sendEvent, so the plot handles its 800 x
        // 500 size before the channel is added and replotted, though no window is shown.
        QResizeEvent resize(QSize(800, 500), QSize());
        QApplication::sendEvent(plot, &resize);
        // The channel is kept alive in channels for the fixture's lifetime, and addIO is given a
        // shared pointer to it.
        channels.append(QSharedPointer<MyChannel>::create(source.getIO(QStringLiteral("a"))));
        plot->addIO(channels.last(), false, nullptr);
        // The range -1 to 6 covers every time of the data, 0 to 4.9; the tests compare unchanged
        // views against this range.
        plot->xAxis->setRange(-1, 6);
        // Synchronisation is set before any collaborator exists or is connected, so nothing done
        // while building the view is forwarded.
        timeOf(plot)->setSynchronized(synchronized);
        plot->replot();
        // The collaborators read this list through the lambdas given to them, in creation order;
        // the range test relies on that order to pair its spies with its rows.
        plots.emplace_back(plot);
        return plot;
    }

    TestSource one { QStringLiteral("one") };
    TestSource other { QStringLiteral("other") };
    std::vector<std::unique_ptr<MyDockWidget>> docks;
    QVector<QSharedPointer<MyChannel>> channels;
    std::vector<QPointer<MyCustomPlot>> plots;
};

// The cursor reports of every view reach the collaborator, as the controller connects them.
void connectCursors(MyCustomPlot* plot, CursorSync& sync)
{
    // sync is captured by reference, so it has to outlive every emission of these signals; each
    // test declares it after its views and connects only after that.
    QObject::connect(plot, &MyCustomPlot::cursorSetSignal,
        [&sync](MyCustomPlot* from, int num, const QPoint& pos) { sync.placed(from, num, pos); });
    QObject::connect(plot, &MyCustomPlot::cursorMoveSignal,
        [&sync](MyCustomPlot* from, int, int index1, int index2, bool) {
            sync.moved(from, index1, index2);
        });
    QObject::connect(plot, &MyCustomPlot::cursorDeleteSignal,
        [&sync](MyCustomPlot* from, int num) { sync.deleted(from, num); });
    QObject::connect(plot, &MyCustomPlot::cursorSelectSignal,
        [&sync](MyCustomPlot* from, int num) { sync.selected(from, num); });
}

} // namespace

TEST_F(SyncTest, CursorsFollowInTheSynchronisedViewsOfTheSourceOnly)
{
    MyCustomPlot* first = view(one, true);
    MyCustomPlot* follower = view(one, true);
    MyCustomPlot* unsynced = view(one, false);
    MyCustomPlot* elsewhere = view(other, true);
    // Only follower shares both the source and synchronisation with first; unsynced has the same
    // source but is not synchronised, and elsewhere is a synchronised view of the other source.
    CursorSync sync([this] { return plots; });
    for (MyCustomPlot* plot : { first, follower, unsynced, elsewhere })
        connectCursors(plot, sync);
    // Cursor 0's data index in each view, in the order first, follower, unsynced, elsewhere; -1
    // where that view has no such cursor.
    const auto indices = [&] {
        std::vector<int> list;
        for (MyCustomPlot* plot : { first, follower, unsynced, elsewhere })
            list.push_back(plot->getPlotCursorIdx(0));
        return list;
    };

    first->setPlotCursor(0, first->axisRect()->center());
    // The index depends on the data under the centre of the axis rect, so the steps below are
    // written relative to it rather than to a fixed layout.
    const int placed = first->getPlotCursorIdx(0);
    ASSERT_NE(placed, -1);
    EXPECT_EQ(indices(), std::vector<int>({ placed, placed, -1, -1 }));

    // A key step moves the selected cursor and is reported; from either view.
    first->movePlotCursor(7 - placed, false);
    EXPECT_EQ(indices(), std::vector<int>({ 7, 7, -1, -1 }));
    // Stepping the follower by 5 takes both views from 7 to 12, so following works in both
    // directions.
    follower->movePlotCursor(5, false);
    EXPECT_EQ(indices(), std::vector<int>({ 12, 12, -1, -1 }));

    // Both sources hold the same samples and the views share size and range, so elsewhere's centre
    // gives the same index as placed; the views of source one keep 12.
    elsewhere->setPlotCursor(0, elsewhere->axisRect()->center());
    EXPECT_EQ(indices(), std::vector<int>({ 12, 12, -1, placed }));

    // Deleting from the follower clears the cursor in first too, while elsewhere's own cursor
    // stays.
    follower->deletePlotCursor(0);
    EXPECT_EQ(indices(), std::vector<int>({ -1, -1, -1, placed }));
}

TEST_F(SyncTest, AKeyStepMovesEveryViewOnce)
{
    MyCustomPlot* first = view(one, true);
    MyCustomPlot* follower = view(one, true);
    MyCustomPlot* alone = view(other, false);
    // alone is an unsynchronised view of the other source, so it forms a group of its own.
    CursorSync sync([this] { return plots; });
    for (MyCustomPlot* plot : { first, follower, alone }) {
        // Each cursor is placed and moved to index 3 before its view is connected, so this setup
        // reaches no other view and every view starts at 3.
        plot->setPlotCursor(0, plot->axisRect()->center());
        plot->movePlotCursorTo(0, 3);
        connectCursors(plot, sync);
    }

    std::vector<MyCustomPlot*> stepped;
    // stepEach calls the step once for first, whose move the follower then follows, and once for
    // alone; a step of 1 takes each view from 3 to 4.
    sync.stepEach([&](MyCustomPlot* plot) {
        stepped.push_back(plot);
        plot->movePlotCursor(1, false);
    });
    // The follower moved with the first view and takes no step of its own.
    EXPECT_EQ(stepped, std::vector<MyCustomPlot*>({ first, alone }));
    EXPECT_EQ(first->getPlotCursorIdx(0), 4);
    EXPECT_EQ(follower->getPlotCursorIdx(0), 4);
    EXPECT_EQ(alone->getPlotCursorIdx(0), 4);

    // Outside a step a move is followed as always.
    first->movePlotCursor(1, false);
    EXPECT_EQ(follower->getPlotCursorIdx(0), 5);
}

TEST_F(SyncTest, ATimeRangeReachesEverySynchronisedViewOnce)
{
    MyCustomPlot* first = view(one, true);
    MyCustomPlot* second = view(one, true);
    MyCustomPlot* third = view(one, true);
    MyCustomPlot* unsynced = view(one, false);
    MyCustomPlot* elsewhere = view(other, true);
    MyCustomPlot* otherTime = view(one, true);
    // otherTime is a synchronised view of the same source whose time channel gets the name "t2",
    // so its time no longer matches the others' by name.
    otherTime->getT()->setName(QStringLiteral("t2"), false);
    // No widgets are reported as shown; this test uses only the forwarding of time ranges.
    ViewSync sync([this] { return plots; }, [] { return QWidgetList(); });
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // plots is in creation order, so spies[i] belongs to the i-th row below.
    for (const QPointer<MyCustomPlot>& plot : plots) {
        MyCustomPlot* reporting = plot;
        // Every axis reports its own range changes, including those the collaborator sets on the
        // other views, so a forwarded range re-enters timeRangeChanged; the counts of one below
        // show each view took it exactly once.
        QObject::connect(plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
            [&sync, reporting](const QCPRange& range) {
                sync.timeRangeChanged(reporting, *timeOf(reporting), range);
            });
        spies.push_back(std::make_unique<QSignalSpy>(
            plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged)));
    }

    // Only first is changed directly; second and third must take 2 to 4 through the collaborator.
    first->xAxis->setRange(2, 4);

    // The range every view got in view().
    const QCPRange before(-1, 6);
    const struct
    {
        const char* name;
        MyCustomPlot* plot;
        int changes;
        QCPRange range;
    } rows[] = {
        { "the first", first, 1, QCPRange(2, 4) },
        { "a second", second, 1, QCPRange(2, 4) },
        { "a third", third, 1, QCPRange(2, 4) },
        { "not synchronised", unsynced, 0, before },
        { "another source", elsewhere, 0, before },
        { "another time channel", otherTime, 0, before },
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(spies[i]->count(), rows[i].changes);
        EXPECT_EQ(rows[i].plot->xAxis->range(), rows[i].range);
    }
}

TEST_F(SyncTest, TheLeftEdgesOfTheShownSynchronisedViewsLineUp)
{
    MyCustomPlot* narrow = view(one, true);
    MyCustomPlot* wide = view(one, true);
    MyCustomPlot* hidden = view(one, true);
    // A second value axis makes the left margin of this view wider.
    wide->addAxis();
    // The replot lays out the new axis before the left edges are compared.
    wide->replot();
    ASSERT_LT(narrow->axisRect()->left(), wide->axisRect()->left());
    // hidden has a dock, but the list of shown widgets below leaves it out; its left edge is
    // recorded to show alignMargins leaves it alone.
    const int hiddenLeft = hidden->axisRect()->left();
    ViewSync sync([this] { return plots; },
        [&] {
            return QWidgetList({ narrow->getDock(), wide->getDock() });
        });

    sync.alignMargins(&one);
    EXPECT_EQ(narrow->axisRect()->left(), wide->axisRect()->left());
    EXPECT_EQ(hidden->axisRect()->left(), hiddenLeft);

    // Given a new range, the shown views take it and stay lined up.
    wide->xAxis->setRange(1, 2);
    // The range set on wide's axis goes to the other shown view only; hidden keeps -1 to 6, and
    // the left edges must still be equal afterwards.
    sync.alignSourceViews(&one, wide->xAxis);
    EXPECT_EQ(narrow->xAxis->range(), QCPRange(1, 2));
    EXPECT_EQ(hidden->xAxis->range(), QCPRange(-1, 6));
    EXPECT_EQ(narrow->axisRect()->left(), wide->axisRect()->left());
}

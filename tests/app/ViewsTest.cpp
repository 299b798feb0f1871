// Views: creating one, the synthetic time IO, the logo, selecting and closing, the left margins
// of synchronised views, and the plot commands forwarded to one view or all.

#include "AppTestSupport.h"
#include "XAxis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fixture for the view tests; everything but the time-axis helper comes from ControllerTest.
class Views : public ControllerTest
{
protected:
    // qobject_cast gives null when the view's x axis is not an XAxis. The tests call through the
    // result without checking, so they rely on each view's x axis being one.
    static XAxis* timeAxis(MyCustomPlot* plot) { return qobject_cast<XAxis*>(plot->xAxis); }
};

// Same fixture, but the controller gets no cursor model. The closing test below checks that
// cursorModelChanged then drops out of the signal sequence.
class ViewsWithoutCursorModel : public ControllerTest
{
protected:
    bool withCursorModel() const override { return false; }
};

// Puts one three-column row in a model, so that clearing it shows as rowCount going from 1 to 0.
void fill(QStandardItemModel* model)
{
    model->setColumnCount(3);
    model->appendRow({ new QStandardItem(QStringLiteral("PlotID")),
        new QStandardItem(QStringLiteral("1")), new QStandardItem(QStringLiteral("Plot")) });
}

} // namespace

// A null source gives a null plot and exactly one "Error creating plot" warning. It creates no
// plot, dock or stack page, and emits no recorded signal.
TEST_F(Views, ANullSourceMakesNoView)
{
    MessageLog log;
    EXPECT_EQ(controller->addPlot(QStringLiteral("none"), nullptr), nullptr);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Error creating plot")), 1);
    EXPECT_TRUE(controller->getPlots().empty());
    EXPECT_TRUE(controller->getDocks().empty());
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_TRUE(recorder->entries().isEmpty());
}

// The source holds only "x" and has no time IO before its first view.
TEST_F(Views, ASourceWithoutTimeGetsOneEmptyTimeIO)
{
    ScriptedSource* src = source(QStringLiteral("src"),
        { ScriptedSource::IOSpec { QStringLiteral("x"), { 1, 2, 3 }, IOType::Double, QString() } });
    ASSERT_FALSE(src->getT());
    MyCustomPlot* first = view(src);
    ASSERT_NE(first, nullptr);
    const QSharedPointer<MyIO> t = src->getT();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->getName(), QStringLiteral("t"));
    EXPECT_EQ(t->getUnit(), QStringLiteral("s"));
    EXPECT_EQ(t->getTypename(), QStringLiteral("Double"));
    EXPECT_EQ(t->size(), 0);
    // Two IOs: the original "x" plus the empty "t" that the first view added.
    EXPECT_EQ(src->getIOCount(), 2);

    // A second view reuses the same time IO pointer, so the count stays at 2.
    MyCustomPlot* second = view(src, QStringLiteral("second"));
    EXPECT_EQ(src->getT(), t);
    EXPECT_EQ(src->getIOCount(), 2);
    EXPECT_EQ(second->getT()->getName(), QStringLiteral("t"));
    EXPECT_EQ(first->getDataSource(), src);
    EXPECT_EQ(first->getDock()->windowTitle(), QStringLiteral("src"));
    EXPECT_EQ(first->getDock()->objectName(), QStringLiteral("src"));
    // The axis label is the time IO's name followed by its unit in brackets: "t" and "s" give "t
    // [s]".
    EXPECT_EQ(first->xAxis->label(), QStringLiteral("t [s]"));
}

// The logo is the area's style sheet as it is before any view exists. A view empties it.
TEST_F(Views, TheLogoStaysAwayWhileAClosedTabIsHeldForUndo)
{
    const QString logo = area->styleSheet();
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* plot = view(src);
    EXPECT_TRUE(area->styleSheet().isEmpty());
    EXPECT_EQ(recorder->names().first(), QStringLiteral("dockAdded"));

    // Removing only the tab keeps the plot in the controller's list, so the style sheet stays
    // empty.
    area->removeToolWindow(plot->getDock());
    EXPECT_TRUE(area->toolWindows().isEmpty());
    EXPECT_EQ(controller->getPlots().size(), 1u);
    EXPECT_TRUE(area->styleSheet().isEmpty());

    // Only removePlot drops the last plot, which restores the logo and empties the dock list.
    controller->removePlot(plot);
    EXPECT_EQ(area->styleSheet(), logo);
    EXPECT_TRUE(controller->getDocks().empty());
}

// The most recently created view is the selected one.
TEST_F(Views, SelectingTheSelectedViewAgainSaysNothing)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* first = view(src, QStringLiteral("first"));
    MyCustomPlot* second = view(src, QStringLiteral("second"));
    EXPECT_EQ(controller->getSelectedDock(), second->getDock());
    EXPECT_TRUE(second->getDock()->isSelected());
    EXPECT_FALSE(first->getDock()->isSelected());

    // Cleared so that only what dockSelected emits is checked.
    recorder->clear();
    controller->dockSelected(second->getDock());
    // Selecting the already selected dock emits nothing at all.
    EXPECT_TRUE(recorder->entries().isEmpty());

    controller->dockSelected(first->getDock());
    EXPECT_EQ(controller->getSelectedDock(), first->getDock());
    EXPECT_TRUE(first->getDock()->isSelected());
    EXPECT_FALSE(second->getDock()->isSelected());
    // The area holding the newly selected dock is selected too, and exactly one
    // dockSelectionChanged(true) is recorded.
    EXPECT_TRUE(area->areaOf(first->getDock())->isSelected());
    EXPECT_EQ(recorder->of(QStringLiteral("dockSelectionChanged")),
        QStringList { QStringLiteral("dockSelectionChanged(true)") });
}

// Closing the selected tab empties both filled models and leaves no dock selected.
TEST_F(Views, ClosingTheSelectedTabClearsTheTablesAndTheEditor)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* plot = view(src);
    fill(tableModel);
    fill(cursorModel);
    recorder->clear();
    area->removeToolWindow(plot->getDock());
    EXPECT_EQ(tableModel->rowCount(), 0);
    EXPECT_EQ(cursorModel->rowCount(), 0);
    EXPECT_EQ(controller->getSelectedDock(), nullptr);
    // The expected order is: channel editor set, table cleared and changed, editor nulled and
    // disabled, cursor model changed, selection lost.
    EXPECT_EQ(recorder->entries(),
        (QStringList { QStringLiteral("chsChanged(set,,true)"), QStringLiteral("tableModelClear()"),
            QStringLiteral("tableModelChanged()"), QStringLiteral("chsChanged(null,,false)"),
            QStringLiteral("cursorModelChanged()"),
            QStringLiteral("dockSelectionChanged(false)") }));
}

// Without a cursor model the sequence is the same minus cursorModelChanged.
TEST_F(ViewsWithoutCursorModel, ClosingTheSelectedTabWithoutCursorTable)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* plot = view(src);
    recorder->clear();
    area->removeToolWindow(plot->getDock());
    EXPECT_EQ(recorder->names(),
        (QStringList { QStringLiteral("chsChanged"), QStringLiteral("tableModelClear"),
            QStringLiteral("tableModelChanged"), QStringLiteral("chsChanged"),
            QStringLiteral("dockSelectionChanged") }));
}

// A null area logs one critical "area is null" message and emits nothing.
TEST_F(Views, AreaSelection)
{
    MessageLog log;
    controller->areaSelected(area, nullptr);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("area is null")), 1);
    EXPECT_TRUE(recorder->entries().isEmpty());

    // An area whose current page is no view: an empty, disabled channel editor.
    auto* other = new QWidget;
    other->setObjectName(QStringLiteral("other"));
    // A page that is no view, added to empty space, yields a single chsChanged(null,,false).
    area->addToolWindow(other, ToolWindowManager::AreaReference(ToolWindowManager::EmptySpace));
    EXPECT_EQ(recorder->entries(), QStringList { QStringLiteral("chsChanged(null,,false)") });
    area->removeToolWindow(other);
    delete other;
}

// "small" is an 11-sample ramp. "wide" runs from 0 down to -1234567.89 at i = 10, so its tick
// labels need a wider left margin. Only narrow and broad are synchronised; alone is the control.
TEST_F(Views, SynchronisedViewsShareTheLargerLeftEdge)
{
    std::vector<ScriptedSource::IOSpec> ios =
        ScriptedSource::ramps({ QStringLiteral("small") }, 11);
    ScriptedSource::IOSpec wide { QStringLiteral("wide"), {}, IOType::Double, QString() };
    // i from 0 to 10 gives 11 samples, the same length as the ramp.
    for (int i = 0; i <= 10; ++i)
        wide.samples.push_back(-123456.789 * i);
    ios.push_back(wide);
    ScriptedSource* src = source(QStringLiteral("src"), ios);
    MyCustomPlot* narrow = view(src, QStringLiteral("narrow"));
    MyCustomPlot* broad = view(src, QStringLiteral("broad"));
    MyCustomPlot* alone = view(src, QStringLiteral("alone"));
    add(narrow, channelOf(src, QStringLiteral("small")));
    add(broad, channelOf(src, QStringLiteral("wide")));
    add(alone, channelOf(src, QStringLiteral("wide")));
    timeAxis(narrow)->setSynchronized(true);
    timeAxis(broad)->setSynchronized(true);
    // Layout is settled, narrow is replotted and layout is settled again before the margins are
    // read.
    settle();
    narrow->replot();
    settle();

    const int edge = broad->axisRect()->left();
    // 15 is the minimum margin that alone keeps. An edge beyond it shows that broad's labels
    // widened the margin.
    EXPECT_GT(edge, 15);
    EXPECT_EQ(narrow->axisRect()->left(), edge);
    // Narrow is held at broad's edge through its minimum left margin. Alone keeps 15 on all sides
    // and fully automatic margins.
    EXPECT_EQ(narrow->axisRect()->minimumMargins().left(), edge);
    EXPECT_EQ(alone->axisRect()->minimumMargins(), QMargins(15, 15, 15, 15));
    EXPECT_EQ(alone->axisRect()->autoMargins(), QCP::msAll);
    // Saves a screenshot of the window for inspection.
    window->grab().save(testOutputDir() + QStringLiteral("/app-synchronised-views.png"));
}

// Both views show "a" and second stays selected, so each zoom should reach exactly one view.
TEST_F(Views, ZoomGoesToOneView)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* first = view(src, QStringLiteral("first"));
    MyCustomPlot* second = view(src, QStringLiteral("second"));
    // A plot zooms the axes of its channels.
    add(first, channelOf(src, QStringLiteral("a")));
    add(second, channelOf(src, QStringLiteral("a")));
    settle();
    // The start range 0..20 has centre 10.
    const QCPRange start(0, 20);
    // Restores both ranges and clears WA_UnderMouse, so one case's hover state does not leak into
    // the next.
    const auto reset = [&] {
        for (MyCustomPlot* plot : { first, second }) {
            plot->xAxis->setRange(start);
            static_cast<QWidget*>(plot)->setAttribute(Qt::WA_UnderMouse, false);
        }
    };
    struct Case
    {
        const char* name;
        MyCustomPlot* underMouse;
        MyCustomPlot* zoomed;
    };
    // A view under the mouse wins over the selected one. With no view under the mouse, the
    // selected view zooms about its centre.
    const std::vector<Case> cases = {
        { "under the mouse, another view selected", first, first },
        { "the selected view about its centre", nullptr, second },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        ASSERT_EQ(controller->getSelectedDock(), second->getDock());
        QPoint global;
        double before = 0;
        if (c.underMouse) {
            static_cast<QWidget*>(c.underMouse)->setAttribute(Qt::WA_UnderMouse, true);
            // The point is 40 px right and 30 px down from the axis rect's top-left. before is the
            // x coordinate under it.
            const QPoint local = c.underMouse->axisRect()->rect().topLeft() + QPoint(40, 30);
            global = c.underMouse->mapToGlobal(local);
            before = c.underMouse->xAxis->pixelToCoord(local.x());
        }
        // The controller's idea of the hovered view must match the WA_UnderMouse flag set here, or
        // null.
        EXPECT_EQ(controller->testMouseOverPlot(), c.underMouse);
        // With no hovered view, global stays at the default QPoint(0, 0).
        controller->zoomIn(QPointF(global));
        for (MyCustomPlot* plot : { first, second }) {
            if (plot == c.zoomed) {
                EXPECT_LT(plot->xAxis->range().size(), start.size());
            } else {
                EXPECT_EQ(plot->xAxis->range(), start);
            }
        }
        if (c.underMouse) {
            const QPoint local = c.underMouse->mapFromGlobal(global);
            // Zooming about the mouse keeps the coordinate under the pointer, to within 0.05 axis
            // units.
            EXPECT_NEAR(c.underMouse->xAxis->pixelToCoord(local.x()), before, 0.05);
        } else {
            // Zooming about the centre keeps it at 10.
            EXPECT_NEAR(c.zoomed->xAxis->range().center(), start.center(), 1e-9);
        }
        const double zoomedIn = c.zoomed->xAxis->range().size();
        // zoomOut widens the range again from the zoomed-in size.
        controller->zoomOut(QPointF(global));
        EXPECT_GT(c.zoomed->xAxis->range().size(), zoomedIn);
    }

    // No view selected: the plot area's first view, about its centre.
    area->removeToolWindow(second->getDock());
    reset();
    // With second's tab gone, first is zoomed about its centre and second keeps 0..20.
    controller->zoomIn(QPointF());
    EXPECT_LT(first->xAxis->range().size(), start.size());
    EXPECT_NEAR(first->xAxis->range().center(), start.center(), 1e-9);
    EXPECT_EQ(second->xAxis->range(), start);

    // No view at all: nothing.
    area->removeToolWindow(first->getDock());
    reset();
    // With both tabs removed, zoomIn changes no range.
    controller->zoomIn(QPointF());
    EXPECT_EQ(first->xAxis->range(), start);
}

// The ranges start at 100..200, away from the ramp data. With second selected, autoscale moves
// only second.
TEST_F(Views, ScaleCommandsReachTheSelectedViewOrAll)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* first = view(src, QStringLiteral("first"));
    MyCustomPlot* second = view(src, QStringLiteral("second"));
    add(first, channelOf(src, QStringLiteral("a")));
    add(second, channelOf(src, QStringLiteral("a")));
    const QCPRange away(100, 200);
    for (MyCustomPlot* plot : { first, second })
        plot->xAxis->setRange(away);

    controller->autoscale();
    EXPECT_EQ(first->xAxis->range(), away);
    EXPECT_NE(second->xAxis->range(), away);

    area->removeToolWindow(second->getDock());
    // Removing the selected tab leaves no selection, and autoscale then rescales both plots.
    // Second is still rescaled even though its tab is gone.
    ASSERT_EQ(controller->getSelectedDock(), nullptr);
    for (MyCustomPlot* plot : { first, second })
        plot->xAxis->setRange(away);
    controller->autoscale();
    EXPECT_NE(first->xAxis->range(), away);
    EXPECT_NE(second->xAxis->range(), away);

    recorder->clear();
    // plotZoomed records one zoomed(), and a view's zoomed signal switches zoomWindowMode off.
    controller->plotZoomed();
    EXPECT_EQ(recorder->entries(), QStringList { QStringLiteral("zoomed()") });
    controller->zoomWindowMode = true;
    emit first->zoomed();
    EXPECT_FALSE(controller->zoomWindowMode);
}

// QPointers observe deletion. Closing the dock destroys the plot at once, while the dock survives
// until pending events are processed.
TEST_F(Views, AViewClosedByItsOwnCloseEventGoesAtOnceAndItsDockLater)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* first = view(src, QStringLiteral("first"));
    MyCustomPlot* middle = view(src, QStringLiteral("middle"));
    MyCustomPlot* last = view(src, QStringLiteral("last"));
    const QPointer<MyDockWidget> dock = middle->getDock();
    const QPointer<MyCustomPlot> plot = middle;
    controller->dockSelected(dock);
    recorder->clear();

    dock->close();
    EXPECT_FALSE(plot);
    EXPECT_TRUE(dock);
    EXPECT_FALSE(area->toolWindows().contains(dock.data()));
    EXPECT_EQ(controller->getSelectedDock(), nullptr);
    // The close emits selection lost, then the table cleared and changed. No channel-editor signal
    // appears here.
    EXPECT_EQ(recorder->names(),
        (QStringList { QStringLiteral("dockSelectionChanged"), QStringLiteral("tableModelClear"),
            QStringLiteral("tableModelChanged") }));
    // Dock and plot lists lose the view together: entry i of one still belongs to entry i of
    // the other.
    const std::vector<QPointer<MyDockWidget>> docks = controller->getDocks();
    const std::vector<QPointer<MyCustomPlot>> plots = controller->getPlots();
    ASSERT_EQ(docks.size(), 2u);
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0], first);
    EXPECT_EQ(plots[1], last);
    for (std::size_t i = 0; i < docks.size(); ++i)
        EXPECT_EQ(docks[i]->getPlot(), plots[i]);
    // Processing events completes the dock's deferred deletion.
    settle();
    EXPECT_FALSE(dock);

    // Removing a plot takes its dock with it, as an undone "Add Plot" that falls off does.
    controller->removePlot(first);
    EXPECT_EQ(controller->getDocks().size(), 1u);
    EXPECT_EQ(controller->getDocks()[0]->getPlot(), last);
}

// Dragging a tab with the mouse: onto another area's tab bar or the empty strip beside its tabs,
// onto each outer quarter of an area, with the properties that forbid it, and onto places where nothing happens. The moved
// window stays the same object and gets no closeTab; no platform drag reaches the windows.

#include "DockingTestSupport.h"
#include "Found.h"

#include <QRubberBand>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using TWM = ToolWindowManager;

namespace {

enum class Spot
{
    TabBar,
    // The strip of the tab bar's height right of the last tab, outside the bar's own widget.
    BesideTabs,
    // Left, Right and Bottom lie a tenth of the area's size in from that edge; Top lies three
    // twentieths down, below the tab bar.
    Left,
    Right,
    Top,
    Bottom,
    Centre
};

// A point of `area` in the coordinates of the manager's window.
QPoint spotOf(ToolWindowManager* manager, ToolWindowManagerArea* area, Spot spot)
{
    // r is the area in the top-level window's coordinates, and every spot is returned in that
    // frame because dragTab sends its events to the window. For an area at 0,0 of size 400 by 600,
    // Left is (40, 299), Top is (200, 90) and Bottom is (200, 539).
    const QRect r(area->mapTo(manager->window(), QPoint(0, 0)), area->size());
    switch (spot) {
    case Spot::TabBar: {
        QTabBar* bar = area->tabBar();
        // The centre of the last tab.
        return bar->mapTo(manager->window(), bar->tabRect(bar->count() - 1).center());
    }
    case Spot::BesideTabs: {
        QTabBar* bar = area->tabBar();
        const QRect barRect(bar->mapTo(manager->window(), QPoint(0, 0)), bar->size());
        // Halfway between the bar widget's right edge and the area's right edge, at the bar's
        // middle height.
        return QPoint((barRect.right() + r.right()) / 2, barRect.center().y());
    }
    case Spot::Left:
        return QPoint(r.left() + r.width() / 10, r.center().y());
    case Spot::Right:
        return QPoint(r.right() - r.width() / 10, r.center().y());
    case Spot::Top:
        return QPoint(r.center().x(), r.top() + r.height() * 3 / 20);
    case Spot::Bottom:
        return QPoint(r.center().x(), r.bottom() - r.height() / 10);
    case Spot::Centre:
        return r.center();
    }
    // Reached only for a value outside the enumerators.
    return r.center();
}

// Presses on the window's tab, moves in steps to `to` and releases there, with the platform's
// mouse events (the pressed tab bar keeps the mouse, as on screen). Reports whether the drop
// hint shows at the end, before the release.
bool dragTab(ToolWindowManager* manager, QWidget* window, const QPoint& to)
{
    // Events go to the QWindow rather than to widgets, so Qt routes them as if they came from the
    // platform, and the pressed tab bar keeps the mouse.
    ToolWindowManagerArea* area = manager->areaOf(window);
    QTabBar* bar = area->tabBar();
    QWindow* handle = manager->window()->windowHandle();
    const QPoint from = bar->mapTo(manager->window(), bar->tabRect(area->indexOf(window)).center());
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    // Eight moves, each at from + (to - from) * step / 8. From (100, 20) to (500, 300), step 1
    // reaches (150, 55).
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(handle, from + (to - from) * step / 8);
    // Sampled before the release, because the drop ends the hint.
    auto* hint = manager->findChild<QRubberBand*>();
    const bool hinted = hint != nullptr && hint->isVisible();
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
    settle();
    return hinted;
}

// Areas: [a, b] on the left, [c] top right, [d] bottom right; b is dragged.
void build(DockingBench& bench, TWM::ToolWindowProperties bProperties = TWM::AlwaysShowTabBar,
    TWM::ToolWindowProperties cProperties = TWM::AlwaysShowTabBar)
{
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("b"), TWM::TabOf, s("a"), 0.5, bProperties);
    bench.add(s("c"), TWM::RightOf, s("a"), 0.5, cProperties);
    bench.add(s("d"), TWM::Below, s("c"), 0.5, TWM::AlwaysShowTabBar);
    bench.show(QSize(800, 600));
}

// d's area is selected because d was added last.
const QStringList kBefore {
    s("split horizontal 50 50"),
    s("  area [a, b*] tabs"),
    s("  split vertical 50 50"),
    s("    area [c*] tabs"),
    s("    area [d*] tabs selected"),
};

// A drag that drops nothing: the press on the tab still made its area the active one.
const QStringList kUnchanged {
    s("split horizontal 50 50"),
    s("  area [a, b*] tabs selected"),
    s("  split vertical 50 50"),
    s("    area [c*] tabs"),
    s("    area [d*] tabs"),
};

} // namespace

TEST(Drag, DropsOnTabBarsAndEdges)
{
    // layout is the printLayout expected after the release.
    struct Row
    {
        const char* name;
        const char* target;
        Spot spot;
        TWM::ToolWindowProperties bProperties;
        TWM::ToolWindowProperties cProperties;
        QStringList layout;
    };
    const TWM::ToolWindowProperties tabs = TWM::AlwaysShowTabBar;
    // An edge drop into a split of the same direction adds a part (top of c gives vertical 25 25
    // 50). An edge in the other direction nests a new split. A window with NoUserMove takes no
    // tabs, but its edges still accept drops.
    const std::vector<Row> rows {
        { "onto another tab bar", "c", Spot::TabBar, tabs, tabs,
            { s("split horizontal 50 50"), s("  area [a*] tabs"), s("  split vertical 50 50"),
                s("    area [c, b*] tabs selected"), s("    area [d*] tabs") } },
        { "onto the empty strip beside another area's tabs", "c", Spot::BesideTabs, tabs, tabs,
            { s("split horizontal 50 50"), s("  area [a*] tabs"), s("  split vertical 50 50"),
                s("    area [c, b*] tabs selected"), s("    area [d*] tabs") } },
        { "onto the empty strip beside the tabs of a lower area", "d", Spot::BesideTabs, tabs,
            tabs,
            { s("split horizontal 50 50"), s("  area [a*] tabs"), s("  split vertical 50 50"),
                s("    area [c*] tabs"), s("    area [d, b*] tabs selected") } },
        { "left quarter", "c", Spot::Left, tabs, tabs,
            { s("split horizontal 50 50"), s("  area [a*] tabs"), s("  split vertical 50 50"),
                s("    split horizontal 50 50"), s("      area [b*] tabs selected"),
                s("      area [c*] tabs"), s("    area [d*] tabs") } },
        { "right quarter", "d", Spot::Right, tabs, tabs,
            { s("split horizontal 50 50"), s("  area [a*] tabs"), s("  split vertical 50 50"),
                s("    area [c*] tabs"), s("    split horizontal 50 50"), s("      area [d*] tabs"),
                s("      area [b*] tabs selected") } },
        { "top quarter", "c", Spot::Top, tabs, tabs,
            { s("split horizontal 50 50"), s("  area [a*] tabs"), s("  split vertical 25 25 50"),
                s("    area [b*] tabs selected"), s("    area [c*] tabs"),
                s("    area [d*] tabs") } },
        { "bottom quarter", "d", Spot::Bottom, tabs, tabs,
            { s("split horizontal 50 50"), s("  area [a*] tabs"), s("  split vertical 50 25 25"),
                s("    area [c*] tabs"), s("    area [d*] tabs"),
                s("    area [b*] tabs selected") } },
        { "bottom quarter of its own area", "a", Spot::Bottom, tabs, tabs,
            { s("split horizontal 50 50"), s("  split vertical 50 50"), s("    area [a*] tabs"),
                s("    area [b*] tabs selected"), s("  split vertical 50 50"),
                s("    area [c*] tabs"), s("    area [d*] tabs") } },
        { "middle of an area", "c", Spot::Centre, tabs, tabs, kUnchanged },
        { "its own tab bar", "a", Spot::TabBar, tabs, tabs, kUnchanged },
        { "the empty strip beside its own tabs", "a", Spot::BesideTabs, tabs, tabs, kUnchanged },
        { "tab not draggable", "c", Spot::TabBar, tabs | TWM::NoTabDrag, tabs, kUnchanged },
        { "window the user may not move", "c", Spot::Left, tabs | TWM::NoUserMove, tabs,
            kUnchanged },
        { "onto the tab bar of a window that takes no tabs", "c", Spot::TabBar, tabs,
            tabs | TWM::NoUserMove, kUnchanged },
        { "beside the tabs of a window that takes no tabs", "c", Spot::BesideTabs, tabs,
            tabs | TWM::NoUserMove, kUnchanged },
        { "beside a window that takes no tabs", "c", Spot::Right, tabs, tabs | TWM::NoUserMove,
            { s("split horizontal 50 50"), s("  area [a*] tabs"), s("  split vertical 50 50"),
                s("    split horizontal 50 50"), s("      area [c*] tabs"),
                s("      area [b*] tabs selected"), s("    area [d*] tabs") } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DockingBench bench;
        build(bench, row.bProperties, row.cProperties);
        ASSERT_EQ(printLayout(bench.manager()), kBefore);
        QSignalSpy closed(bench.manager(), &TWM::closeTab);
        ProbeWindow* b = bench.find(s("b"));
        // The hint must show exactly when the drop changes the layout.
        const bool moves = row.layout != kUnchanged;
        ToolWindowManagerArea* target = bench.areaOf(s(row.target));
        const QPoint to = spotOf(bench.manager(), target, row.spot);
        // Without this check, a BesideTabs row could land on the bar widget itself and just repeat
        // the TabBar case.
        if (row.spot == Spot::BesideTabs) {
            // The place lies beside the bar's widget, in its height.
            QTabBar* bar = target->tabBar();
            const QPoint inBar = bar->mapFrom(bench.manager()->window(), to);
            ASSERT_GT(inBar.x(), bar->width());
            ASSERT_TRUE(inBar.y() >= 0 && inBar.y() < bar->height());
        }

        const bool hinted = dragTab(bench.manager(), b, to);

        EXPECT_EQ(printLayout(bench.manager()), row.layout);
        EXPECT_EQ(hinted, moves) << "the drop place shows while dragging";
        // The hint is hidden once the drop is over.
        EXPECT_FALSE(found(bench.manager()->findChild<QRubberBand*>(), "rubber band")->isVisible());
        EXPECT_EQ(closed.count(), 0);
        // The move keeps the same object inside the manager, with no closeTab, no close event and
        // no platform drag reaching any window.
        EXPECT_EQ(bench.find(s("b")), b) << "the same object";
        EXPECT_TRUE(bench.manager()->toolWindows().contains(b));
        for (const char* name : { "a", "b", "c", "d" }) {
            EXPECT_EQ(bench.find(s(name))->closeEvents, 0) << name;
            EXPECT_EQ(bench.find(s(name))->dragEnters, 0) << name;
        }
    }
}

// Moving the only tab out of an area destroys that area (its QPointer turns null). Its split then
// folds away, so a's area and c's area share the top split.
TEST(Drag, LastTabLeavesItsAreaBehind)
{
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("b"), TWM::RightOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("c"), TWM::Below, s("b"), 0.5, TWM::AlwaysShowTabBar);
    bench.show();
    QPointer<ToolWindowManagerArea> source = bench.areaOf(s("b"));
    QSignalSpy closed(bench.manager(), &TWM::closeTab);

    dragTab(bench.manager(), bench.find(s("b")),
        spotOf(bench.manager(), bench.areaOf(s("a")), Spot::TabBar));

    EXPECT_TRUE(source.isNull());
    EXPECT_EQ(printLayout(bench.manager()),
        (QStringList { s("split horizontal 50 50"), s("  area [a, b*] tabs selected"),
            s("  area [c*] tabs") }));
    EXPECT_EQ(closed.count(), 0);
}

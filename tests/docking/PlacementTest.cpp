// Where windows go: every reference kind with and without areas, the plot area's sequence of
// views, the main window's first start and its show toggles, hiding, raising and references to
// areas that have gone.

#include "DockingTestSupport.h"

#include <QSplitter>

#include <gtest/gtest.h>

using TWM = ToolWindowManager;

namespace {

// One step of a row: add (or move) the window `name` at a reference; `reference` names the
// window whose area is meant.
struct Step
{
    QString name;
    TWM::AreaReferenceType type;
    QString reference;
    double share = 0.5;
    TWM::ToolWindowProperties properties = TWM::AlwaysShowTabBar;
};

struct PlacementRow
{
    const char* name;
    std::vector<Step> steps;
    QStringList layout;
};

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The expected layouts follow from the rules: a new area beside another takes `share` of that
// area's part; along a side of the whole content it takes `share` of the whole, and joins the
// outermost split when that runs the same way.
std::vector<PlacementRow> placementRows()
{
    return {
        { "last used, no area yet", { { s("a"), TWM::LastUsedArea, {} } },
            { s("area [a*] tabs selected") } },
        { "last used is the area that got the last window",
            { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::RightOf, s("a") },
                { s("c"), TWM::LastUsedArea, {} } },
            { s("split horizontal 50 50"), s("  area [a*] tabs"),
                s("  area [b, c*] tabs selected") } },
        { "empty space, no area yet", { { s("a"), TWM::EmptySpace, {} } },
            { s("area [a*] tabs selected") } },
        { "empty space with areas is the last used area",
            { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::Below, s("a") },
                { s("c"), TWM::EmptySpace, {} } },
            { s("split vertical 50 50"), s("  area [a*] tabs"), s("  area [b, c*] tabs selected") } },
        { "no area", { { s("a"), TWM::NoArea, {} } }, { s("(empty)") } },
        { "no area beside areas",
            { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::NoArea, {} } },
            { s("area [a*] tabs selected") } },
        { "tab of an area",
            { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::RightOf, s("a") },
                { s("c"), TWM::TabOf, s("a") } },
            { s("split horizontal 50 50"), s("  area [a, c*] tabs selected"), s("  area [b*] tabs") } },
        { "left of", { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::LeftOf, s("a"), 0.3 } },
            { s("split horizontal 30 70"), s("  area [b*] tabs selected"), s("  area [a*] tabs") } },
        { "right of", { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::RightOf, s("a"), 0.3 } },
            { s("split horizontal 70 30"), s("  area [a*] tabs"), s("  area [b*] tabs selected") } },
        { "above", { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::Above, s("a"), 0.25 } },
            { s("split vertical 25 75"), s("  area [b*] tabs selected"), s("  area [a*] tabs") } },
        { "below", { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::Below, s("a"), 0.25 } },
            { s("split vertical 75 25"), s("  area [a*] tabs"), s("  area [b*] tabs selected") } },
        { "left of a part of a split running the same way",
            { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::RightOf, s("a") },
                { s("c"), TWM::LeftOf, s("b") } },
            { s("split horizontal 50 25 25"), s("  area [a*] tabs"), s("  area [c*] tabs selected"),
                s("  area [b*] tabs") } },
        { "above a part of a split running the other way",
            { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::RightOf, s("a") },
                { s("c"), TWM::Above, s("b"), 0.4 } },
            { s("split horizontal 50 50"), s("  area [a*] tabs"), s("  split vertical 40 60"),
                s("    area [c*] tabs selected"), s("    area [b*] tabs") } },
        { "whole left side of one area",
            { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::ContentLeft, {}, 0.2 } },
            { s("split horizontal 20 80"), s("  area [b*] tabs selected"), s("  area [a*] tabs") } },
        { "whole right side, no area yet", { { s("a"), TWM::ContentRight, {}, 0.2 } },
            { s("area [a*] tabs selected") } },
        { "whole bottom adds a part to a vertical split",
            { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::Below, s("a") },
                { s("c"), TWM::ContentBottom, {}, 0.2 } },
            { s("split vertical 40 40 20"), s("  area [a*] tabs"), s("  area [b*] tabs"),
                s("  area [c*] tabs selected") } },
        { "whole top wraps a horizontal split",
            { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::RightOf, s("a") },
                { s("c"), TWM::ContentTop, {}, 0.3 } },
            { s("split vertical 30 70"), s("  area [c*] tabs selected"), s("  split horizontal 50 50"),
                s("    area [a*] tabs"), s("    area [b*] tabs") } },
        { "left of no area is the last used area",
            { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::RightOf, s("a") },
                { s("c"), TWM::LeftOf, {} } },
            { s("split horizontal 50 50"), s("  area [a*] tabs"), s("  area [b, c*] tabs selected") } },
        { "tab of no area without areas is the empty space", { { s("a"), TWM::TabOf, {} } },
            { s("area [a*] tabs selected") } },
        { "a lone window without the tab bar property shows no tab bar",
            { { s("a"), TWM::EmptySpace, {}, 0.5, TWM::ToolWindowProperties() },
                { s("b"), TWM::RightOf, s("a"), 0.5, TWM::ToolWindowProperties() },
                { s("c"), TWM::TabOf, s("b"), 0.5, TWM::ToolWindowProperties() } },
            { s("split horizontal 50 50"), s("  area [a*]"), s("  area [b, c*] tabs selected") } },
    };
}

void run(DockingBench& bench, const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        ProbeWindow* window = bench.find(step.name);
        if (window != nullptr && bench.manager()->toolWindows().contains(window)) {
            bench.manager()->moveToolWindow(window,
                TWM::AreaReference(step.type,
                    step.reference.isEmpty() ? nullptr : bench.areaOf(step.reference), step.share));
        } else {
            bench.add(step.name, step.type, step.reference, step.share, step.properties);
        }
    }
}

} // namespace

TEST(Placement, EachReferenceKind)
{
    for (const PlacementRow& row : placementRows()) {
        SCOPED_TRACE(row.name);
        DockingBench bench;
        run(bench, row.steps);
        bench.show();
        EXPECT_EQ(printLayout(bench.manager()), row.layout);
        QStringList added;
        for (const Step& step : row.steps) {
            if (!added.contains(step.name))
                added << step.name;
        }
        EXPECT_EQ(namesOf(bench.manager()->toolWindows()), added);
    }
}

TEST(Placement, PlotAreaViewsShareTheHeightEqually)
{
    // The controller's placement of views: the first into the empty space, each further one
    // along the bottom of the whole plot area with 1/(n+1) of the height.
    DockingBench bench;
    for (int n = 0; n < 4; ++n) {
        const QString name = QStringLiteral("view%1").arg(n);
        if (n == 0)
            bench.add(name, TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
        else
            bench.add(name, TWM::ContentBottom, QStringLiteral("view%1").arg(n - 1), 1.0 / (n + 1),
                TWM::AlwaysShowTabBar);
    }
    bench.show(QSize(600, 900));
    EXPECT_EQ(printLayout(bench.manager()),
        (QStringList { s("split vertical 25 25 25 25"), s("  area [view0*] tabs"),
            s("  area [view1*] tabs"), s("  area [view2*] tabs"), s("  area [view3*] tabs selected") }));
    int lowest = 1 << 30;
    int highest = 0;
    for (ToolWindowManagerArea* area : bench.manager()->areas()) {
        lowest = std::min(lowest, area->height());
        highest = std::max(highest, area->height());
    }
    EXPECT_LE(highest - lowest, 2);
    EXPECT_GT(lowest, 150);
}

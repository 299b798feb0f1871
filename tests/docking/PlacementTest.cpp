// Where windows go: every reference kind with and without areas, the plot area's sequence of
// views, the main window's first start and its show toggles, hiding, raising and references to
// areas that have gone.

#include "DockingTestSupport.h"

#include "MessageCapture.h"

#include <QSignalSpy>
#include <QSplitter>

#include <gtest/gtest.h>

#include <cmath>

using TWM = ToolWindowManager;

namespace {

// Chooses which manager call run() makes for a step; Place, the default, adds the window, or moves
// it when the manager already holds it.
enum class Op
{
    Place,
    Hide,
    Remove,
    Raise,
    SelectArea
};

// One step of a row: add (or move, when it is held) the window `name` at a reference, whose
// `reference` names the window whose area is meant; or hide, remove or raise it, or select its
// area.
struct Step
{
    // Serves both as the name bench.find looks up and as the name bench.add gives a new window, so
    // the same name in later steps means the same window.
    QString name;
    TWM::AreaReferenceType type;
    // When empty, run() passes a null area to a move instead of looking one up by name.
    QString reference;
    // Fraction of the referenced part the new area takes; for example, 0.3 left of a gives "split
    // horizontal 30 70".
    double share = 0.5;
    // Reaches the manager only when the step adds a window; a move keeps the properties the window
    // already has.
    TWM::ToolWindowProperties properties = TWM::AlwaysShowTabBar;
    // Defaults to Place so the rows can write plain placements as three or four braced values.
    Op op = Op::Place;
};

// The fields before op are filled only because aggregate initialisation reaches op through them;
// run() reads nothing but the name for these operations.
Step hide(const QString& name)
{
    return { name, TWM::NoArea, {}, 0.5, TWM::AlwaysShowTabBar, Op::Hide };
}

Step removal(const QString& name)
{
    return { name, TWM::NoArea, {}, 0.5, TWM::AlwaysShowTabBar, Op::Remove };
}

Step raise(const QString& name)
{
    return { name, TWM::NoArea, {}, 0.5, TWM::AlwaysShowTabBar, Op::Raise };
}

Step selectAreaOf(const QString& name)
{
    return { name, TWM::NoArea, {}, 0.5, TWM::AlwaysShowTabBar, Op::SelectArea };
}

// The name feeds SCOPED_TRACE; layout holds the lines printLayout is expected to give once the
// steps have run and the bench is shown.
struct PlacementRow
{
    const char* name;
    std::vector<Step> steps;
    QStringList layout;
};

// The expected layouts follow from the rules: a new area beside another takes `share` of that
// area's part; along a side of the whole content it takes `share` of the whole, and joins the
// outermost split when that runs the same way.
std::vector<PlacementRow> placementRows()
{
    // Worked cases: c left of b in "split horizontal 50 50" takes half of b's 50, giving 50 25 25
    // with c before b. c along the whole bottom with 0.2 joins the outer vertical split, and the
    // other parts shrink to 0.8 of 50, giving 40 40 20. c along the whole top with 0.3 finds a
    // horizontal outer split, so a new vertical split of 30 70 wraps it. A "*" marks each area's
    // current tab.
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
            { s("split vertical 50 50"), s("  area [a*] tabs"),
                s("  area [b, c*] tabs selected") } },
        { "no area", { { s("a"), TWM::NoArea, {} } }, { s("(empty)") } },
        { "no area beside areas", { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::NoArea, {} } },
            { s("area [a*] tabs selected") } },
        { "tab of an area",
            { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::RightOf, s("a") },
                { s("c"), TWM::TabOf, s("a") } },
            { s("split horizontal 50 50"), s("  area [a, c*] tabs selected"),
                s("  area [b*] tabs") } },
        { "left of", { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::LeftOf, s("a"), 0.3 } },
            { s("split horizontal 30 70"), s("  area [b*] tabs selected"),
                s("  area [a*] tabs") } },
        { "right of", { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::RightOf, s("a"), 0.3 } },
            { s("split horizontal 70 30"), s("  area [a*] tabs"),
                s("  area [b*] tabs selected") } },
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
            { s("split horizontal 20 80"), s("  area [b*] tabs selected"),
                s("  area [a*] tabs") } },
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
            { s("split vertical 30 70"), s("  area [c*] tabs selected"),
                s("  split horizontal 50 50"), s("    area [a*] tabs"), s("    area [b*] tabs") } },
        { "left of no area is the last used area",
            { { s("a"), TWM::EmptySpace, {} }, { s("b"), TWM::RightOf, s("a") },
                { s("c"), TWM::LeftOf, {} } },
            { s("split horizontal 50 50"), s("  area [a*] tabs"),
                s("  area [b, c*] tabs selected") } },
        { "tab of no area without areas is the empty space", { { s("a"), TWM::TabOf, {} } },
            { s("area [a*] tabs selected") } },
        { "a lone window without the tab bar property shows no tab bar",
            { { s("a"), TWM::EmptySpace, {}, 0.5, TWM::ToolWindowProperties() },
                { s("b"), TWM::RightOf, s("a"), 0.5, TWM::ToolWindowProperties() },
                { s("c"), TWM::TabOf, s("b"), 0.5, TWM::ToolWindowProperties() } },
            { s("split horizontal 50 50"), s("  area [a*]"), s("  area [b, c*] tabs selected") } },
    };
}

// Replays the steps in order on one bench, so a later step can name windows and areas that earlier
// steps made, hid or removed.
void run(DockingBench& bench, const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        // Null when no window of that name has been made yet, which the Place branch reads as "add
        // it".
        ProbeWindow* window = bench.find(step.name);
        if (step.op == Op::Hide) {
            bench.manager()->hideToolWindow(window);
        } else if (step.op == Op::Remove) {
            bench.manager()->removeToolWindow(window);
        } else if (step.op == Op::Raise) {
            bench.manager()->raiseToolWindow(window);
        } else if (step.op == Op::SelectArea) {
            // Selects the area of the named window, so that window must be in an area at this
            // point.
            bench.areaOf(step.name)->select();
        } else if (window != nullptr && bench.manager()->toolWindows().contains(window)) {
            bench.manager()->moveToolWindow(window,
                TWM::AreaReference(step.type,
                    step.reference.isEmpty() ? nullptr : bench.areaOf(step.reference), step.share));
        } else {
            bench.add(step.name, step.type, step.reference, step.share, step.properties);
        }
    }
}

} // namespace

// Each row gets a fresh bench, so no layout carries over between rows.
TEST(Placement, EachReferenceKind)
{
    for (const PlacementRow& row : placementRows()) {
        SCOPED_TRACE(row.name);
        DockingBench bench;
        run(bench, row.steps);
        // Shown only after all steps, so every placement here happens on a manager that is not yet
        // on screen.
        bench.show();
        EXPECT_EQ(printLayout(bench.manager()), row.layout);
        // The expected tool-window list is the placed names in order of first placement, each
        // named once. A window placed with NoArea is listed too, as the "no area" row shows with
        // its "(empty)" layout.
        QStringList added;
        for (const Step& step : row.steps) {
            if (step.op == Op::Place && !added.contains(step.name))
                added << step.name;
        }
        EXPECT_EQ(namesOf(bench.manager()->toolWindows()), added);
    }
}

namespace {

// These texts are both the names the steps use and the tab texts the expected layouts show, so the
// long consent title must match exactly.
const QString kIO = QStringLiteral("I/O");
const QString kCursors = QStringLiteral("Cursors");
const QString kConsent = QStringLiteral("Crash Reporting / Usage Statistics");
const QString kProperties = QStringLiteral("Properties");
const QString kEditor = QStringLiteral("Channel Editor");
const QString kPlots = QStringLiteral("Plots");

// The main window's construction: its tool windows into the outer manager, the plot area at the
// right with 0.9 of the width, the first tool window's area selected, then (first start, no
// remembered places) Properties and I/O raised.
std::vector<Step> mainWindowStart(bool consent)
{
    // Without AlwaysShowTabBar, the plot area's lone window prints as "area [Plots*]" with no tab
    // bar.
    const TWM::ToolWindowProperties plots =
        TWM::NoUserMove | TWM::NoFloating | TWM::NoCloseButton | TWM::NoTabDrag;
    // On an empty manager, LastUsedArea makes the first area, as the "last used, no area yet" row
    // shows.
    std::vector<Step> steps {
        { kIO, TWM::LastUsedArea, {} },
        { kCursors, TWM::TabOf, kIO },
    };
    // With consent, the consent window takes half of I/O's column, and Properties takes half of
    // the consent area: 50, then 25 and 25.
    if (consent) {
        steps.push_back({ kConsent, TWM::Below, kIO });
        steps.push_back({ kProperties, TWM::Below, kConsent });
    } else {
        // Without consent, the consent window is held with no area, and Properties takes half
        // below I/O: 50 50.
        steps.push_back({ kConsent, TWM::NoArea, {} });
        steps.push_back({ kProperties, TWM::Below, kIO });
    }
    steps.push_back({ kEditor, TWM::TabOf, kProperties });
    // The left column's split runs vertically, so the whole-right plot area wraps it in a
    // horizontal split of 10 and 90.
    steps.push_back({ kPlots, TWM::ContentRight, {}, 0.9, plots });
    // Selecting I/O's area first, then raising Properties and then I/O, leaves I/O's area selected
    // with I/O current. It also leaves Properties current over Channel Editor, which as the later
    // tab would otherwise be the one shown.
    steps.push_back(selectAreaOf(kIO));
    steps.push_back(raise(kProperties));
    steps.push_back(raise(kIO));
    return steps;
}

// Takes the base steps by value, so each row extends its own copy of the main window start.
std::vector<Step> then(std::vector<Step> steps, const std::vector<Step>& more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// The show toggles: a window that is no longer held is added at the left edge first; then it
// goes to the place of the first rule that applies.
std::vector<PlacementRow> mainWindowRows()
{
    // The first line of every row: the plot area's 0.9 split.
    const QString base = s("split horizontal 10 90");
    // A window that is hidden and then placed is moved, since it stays listed; it joins the end of
    // the target area's tabs, as Cursors does after I/O. The consent window, held with no area,
    // placed below I/O takes half of I/O's 50, giving 25 25 50. With all four left windows hidden,
    // their column goes, and Channel Editor at the left edge with 0.1 restores 10 90. A removed
    // Cursors is added at the left edge and then moved into I/O's tabs, and the layout ends as the
    // base split.
    return {
        { "first start with the consent window", mainWindowStart(true),
            { base, s("  split vertical 50 25 25"), s("    area [I/O*, Cursors] tabs selected"),
                s("    area [Crash Reporting / Usage Statistics*] tabs"),
                s("    area [Properties*, Channel Editor] tabs"), s("  area [Plots*]") } },
        { "first start with consent decided", mainWindowStart(false),
            { base, s("  split vertical 50 50"), s("    area [I/O*, Cursors] tabs selected"),
                s("    area [Properties*, Channel Editor] tabs"), s("  area [Plots*]") } },
        { "Cursors shown with I/O checked: a tab of the IO tree",
            then(mainWindowStart(false), { hide(kCursors), { kCursors, TWM::TabOf, kIO } }),
            { base, s("  split vertical 50 50"), s("    area [I/O, Cursors*] tabs selected"),
                s("    area [Properties*, Channel Editor] tabs"), s("  area [Plots*]") } },
        { "Properties shown with I/O checked only: below the IO tree",
            then(mainWindowStart(false),
                { hide(kEditor), hide(kProperties), { kProperties, TWM::Below, kIO } }),
            { base, s("  split vertical 50 50"), s("    area [I/O*, Cursors] tabs"),
                s("    area [Properties*] tabs selected"), s("  area [Plots*]") } },
        { "Properties shown with Channel Editor checked: a tab beside it",
            then(mainWindowStart(false),
                { hide(kProperties), { kProperties, TWM::TabOf, kEditor } }),
            { base, s("  split vertical 50 50"), s("    area [I/O*, Cursors] tabs"),
                s("    area [Channel Editor, Properties*] tabs selected"), s("  area [Plots*]") } },
        { "consent shown with I/O checked: below the IO tree",
            then(mainWindowStart(false), { { kConsent, TWM::Below, kIO } }),
            { base, s("  split vertical 25 25 50"), s("    area [I/O*, Cursors] tabs"),
                s("    area [Crash Reporting / Usage Statistics*] tabs selected"),
                s("    area [Properties*, Channel Editor] tabs"), s("  area [Plots*]") } },
        { "I/O shown with Properties checked only: above the property table",
            then(mainWindowStart(false),
                { hide(kCursors), hide(kIO), { kIO, TWM::Above, kProperties } }),
            { base, s("  split vertical 50 50"), s("    area [I/O*] tabs selected"),
                s("    area [Properties*, Channel Editor] tabs"), s("  area [Plots*]") } },
        { "Channel Editor shown alone: the left edge",
            then(mainWindowStart(false),
                { hide(kIO), hide(kCursors), hide(kProperties), hide(kEditor),
                    { kEditor, TWM::ContentLeft, {}, 0.1 } }),
            { base, s("  area [Channel Editor*] tabs selected"), s("  area [Plots*]") } },
        { "a closed window comes back at the left edge and goes to its place",
            then(mainWindowStart(false),
                { removal(kCursors), { kCursors, TWM::ContentLeft, {}, 0.1 },
                    { kCursors, TWM::TabOf, kIO } }),
            { base, s("  split vertical 50 50"), s("    area [I/O, Cursors*] tabs selected"),
                s("    area [Properties*, Channel Editor] tabs"), s("  area [Plots*]") } },
    };
}

} // namespace

TEST(Placement, MainWindowStartAndShowToggles)
{
    // Each row runs on a fresh bench.
    for (const PlacementRow& row : mainWindowRows()) {
        SCOPED_TRACE(row.name);
        DockingBench bench;
        run(bench, row.steps);
        // Wide enough for a tenth of the width to exceed the left areas' minimum width.
        bench.show(QSize(1600, 600));
        EXPECT_EQ(printLayout(bench.manager()), row.layout);
    }
}

TEST(Placement, NoAreaThenMove)
{
    DockingBench bench;
    // A NoArea window is listed, yet it has no area or wrapper and stays hidden until a move gives
    // it a place.
    bench.add(s("a"), TWM::NoArea);
    ProbeWindow* a = bench.find(s("a"));
    EXPECT_EQ(bench.manager()->toolWindows(), QWidgetList { a });
    EXPECT_EQ(bench.manager()->areaOf(a), nullptr);
    EXPECT_EQ(bench.manager()->wrapperOf(a), nullptr);
    EXPECT_TRUE(a->isHidden());

    // Moving it to the empty space makes the first area, inside the manager's own wrapper.
    bench.manager()->moveToolWindow(a, TWM::AreaReference(TWM::EmptySpace));
    bench.show();
    ASSERT_NE(bench.manager()->areaOf(a), nullptr);
    EXPECT_EQ(bench.manager()->wrapperOf(a), bench.manager()->wrapper());
    EXPECT_TRUE(a->isVisible());
    // The expected line has no "tabs": a lone window added this way shows no tab bar.
    EXPECT_EQ(printLayout(bench.manager()), QStringList { s("area [a*] selected") });
}

TEST(Placement, HiddenWindowStaysListed)
{
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace);
    bench.add(s("b"), TWM::RightOf, s("a"));
    bench.add(s("c"), TWM::TabOf, s("a"));
    bench.show();
    // The spy starts after show, so it counts only what the hides emit.
    QSignalSpy closed(bench.manager(), &TWM::closeTab);

    // Hiding b empties its area; hiding c leaves a as the only tab of the first area.
    bench.manager()->hideToolWindow(bench.find(s("b")));
    bench.manager()->hideToolWindow(bench.find(s("c")));
    // Lets the deferred deletion of the emptied area run before the layout is read.
    settle();
    ProbeWindow* b = bench.find(s("b"));
    EXPECT_EQ(bench.manager()->areaOf(b), nullptr);
    EXPECT_EQ(bench.manager()->wrapperOf(b), nullptr);
    EXPECT_TRUE(b->isHidden());
    // Hidden windows stay in the list, in the order they were added.
    EXPECT_EQ(namesOf(bench.manager()->toolWindows()), (QStringList { s("a"), s("b"), s("c") }));
    // The emptied area has gone and its split with it; the selected area reports the tab it
    // shows now.
    EXPECT_EQ(printLayout(bench.manager()), QStringList { s("area [a*] selected") });
    // Hiding is not removal: no closeTab is emitted, and no close event reaches the window.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(b->closeEvents, 0);

    // Hiding what is no tool window says nothing.
    ProbeWindow* stranger = bench.window(s("stranger"));
    MessageCapture log;
    bench.manager()->hideToolWindow(stranger);
    // Expected to give no warning at all, unlike remove, move and raise of such a widget.
    EXPECT_EQ(log.count(QtWarningMsg), 0);
}

TEST(Placement, RaiseMakesTheTabCurrentAndSelectsWhenItChanges)
{
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace);
    bench.add(s("b"), TWM::TabOf, s("a"));
    bench.add(s("c"), TWM::RightOf, s("a"));
    bench.show();
    // Connected after show, so placements made before it are not counted.
    QSignalSpy selected(bench.manager(), &TWM::areaSelected);

    // c is alone in its area and already current, so nothing changes and no signal follows.
    bench.manager()->raiseToolWindow(bench.find(s("c")));
    EXPECT_EQ(selected.count(), 0) << "c is the current tab already";

    // b, added later as a tab, was current; raising a switches the tab, which selects a's area and
    // emits one areaSelected.
    bench.manager()->raiseToolWindow(bench.find(s("a")));
    ASSERT_EQ(selected.count(), 1);
    // The area is the signal's second argument.
    EXPECT_EQ(selected.at(0).at(1).value<ToolWindowManagerArea*>(), bench.areaOf(s("a")));
    EXPECT_EQ(printLayout(bench.manager()),
        (QStringList {
            s("split horizontal 50 50"), s("  area [a*, b] tabs selected"), s("  area [c*]") }));
}

TEST(Placement, ReferenceToAnAreaThatHasGone)
{
    {
        SCOPED_TRACE("an area removed before the reference is used");
        DockingBench bench;
        bench.add(s("a"), TWM::EmptySpace);
        bench.add(s("b"), TWM::RightOf, s("a"));
        // The reference keeps b's area while that area lives. Once the area is deleted, area()
        // reads null, and adding with the reference falls back to a tab of a, the last used area.
        const TWM::AreaReference beside(TWM::LeftOf, bench.areaOf(s("b")), 0.3);
        bench.manager()->removeToolWindow(bench.find(s("b")));
        settle();
        EXPECT_EQ(beside.area(), nullptr) << "the area is deleted once the event loop ran";
        bench.manager()->addToolWindow(bench.window(s("c")), beside, TWM::AlwaysShowTabBar);
        bench.show();
        EXPECT_EQ(printLayout(bench.manager()), QStringList { s("area [a, c*] tabs selected") });
    }
    {
        SCOPED_TRACE("an area the move itself empties");
        DockingBench bench;
        bench.add(s("a"), TWM::EmptySpace);
        bench.add(s("b"), TWM::RightOf, s("a"));
        // Moving b beside its own area empties that area, so the area cannot serve as the
        // reference, and b becomes a tab of a instead.
        bench.manager()->moveToolWindow(
            bench.find(s("b")), TWM::AreaReference(TWM::LeftOf, bench.areaOf(s("b")), 0.3));
        bench.show();
        EXPECT_EQ(printLayout(bench.manager()), QStringList { s("area [a, b*] tabs selected") });
    }
    {
        SCOPED_TRACE("an area still waiting for its deletion");
        DockingBench bench;
        bench.add(s("a"), TWM::EmptySpace);
        bench.add(s("b"), TWM::RightOf, s("a"));
        // Hiding b empties its area, which still exists until the event loop runs; the reference
        // still points at it, yet c is expected to join a's area instead.
        const TWM::AreaReference tab(TWM::TabOf, bench.areaOf(s("b")));
        bench.manager()->hideToolWindow(bench.find(s("b")));
        ASSERT_NE(tab.area(), nullptr) << "not yet deleted";
        bench.manager()->addToolWindow(bench.window(s("c")), tab, TWM::AlwaysShowTabBar);
        bench.show();
        EXPECT_EQ(printLayout(bench.manager()), QStringList { s("area [a, c*] tabs selected") });
    }
}

TEST(Placement, PlotAreaViewsShareTheHeightEqually)
{
    // The controller's placement of views: the first into the empty space, each further one
    // along the bottom of the whole plot area with 1/(n+1) of the height.
    DockingBench bench;
    // The share 1/(n+1) gives each new view its equal part: view1 takes 1/2 for 50 50, view2 takes
    // 1/3 of the whole for about 33 each, and view3 takes 1/4, leaving 25 25 25 25.
    for (int n = 0; n < 4; ++n) {
        const QString name = QStringLiteral("view%1").arg(n);
        if (n == 0)
            bench.add(name, TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
        else
            bench.add(name, TWM::ContentBottom, QStringLiteral("view%1").arg(n - 1), 1.0 / (n + 1),
                TWM::AlwaysShowTabBar);
    }
    // At 900 pixels tall, each view gets about 225, well over the 150 checked below.
    bench.show(QSize(600, 900));
    EXPECT_EQ(printLayout(bench.manager()),
        (QStringList { s("split vertical 25 25 25 25"), s("  area [view0*] tabs"),
            s("  area [view1*] tabs"), s("  area [view2*] tabs"),
            s("  area [view3*] tabs selected") }));
    // Starting values that any real height undercuts or exceeds.
    int lowest = 1 << 30;
    int highest = 0;
    for (ToolWindowManagerArea* area : bench.manager()->areas()) {
        lowest = std::min(lowest, area->height());
        highest = std::max(highest, area->height());
    }
    // Allows two pixels of rounding between the four heights.
    EXPECT_LE(highest - lowest, 2);
    EXPECT_GT(lowest, 150);
}

TEST(Placement, OddRequestsAreWarnedAbout)
{
    DockingBench bench;
    // This bench and its window a serve the later blocks; the share block makes its own benches.
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    {
        SCOPED_TRACE("a share outside (0, 1) is taken as a half");
        // Zero, one, a negative value and NaN all fall outside the open interval. Each gets a
        // fresh bench, with the capture made before it, so exactly the one warning from placing b
        // is counted.
        for (const double share : { 0.0, 1.0, -0.2, std::nan("") }) {
            MessageCapture log;
            DockingBench local;
            local.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
            local.add(s("b"), TWM::Below, s("a"), share, TWM::AlwaysShowTabBar);
            local.show();
            EXPECT_EQ(log.count(QtWarningMsg, s("outside")), 1) << share;
            // Taken as a half, b below a gives 50 50.
            EXPECT_EQ(printLayout(local.manager()).first(), s("split vertical 50 50")) << share;
        }
    }
    {
        SCOPED_TRACE("a window added twice is moved and takes the new properties");
        MessageCapture log;
        // Adding a second time counts as a move to the left edge; the new properties replace the
        // old ones rather than joining AlwaysShowTabBar.
        bench.manager()->addToolWindow(
            bench.find(s("a")), TWM::AreaReference(TWM::ContentLeft), TWM::NoCloseButton);
        EXPECT_EQ(log.count(QtWarningMsg, s("added twice")), 1);
        EXPECT_EQ(bench.manager()->toolWindows().size(), 1);
        EXPECT_EQ(bench.manager()->toolWindowProperties(bench.find(s("a"))), TWM::NoCloseButton);
    }
    {
        SCOPED_TRACE("a manager cannot hold itself or what contains it");
        MessageCapture log;
        QWidget holder;
        // Makes holder contain the manager, so adding holder would put the manager inside itself.
        bench.manager()->setParent(&holder);
        // The manager itself, its container and a null widget each give one warning, and none of
        // them is added.
        bench.manager()->addToolWindow(bench.manager(), TWM::AreaReference());
        bench.manager()->addToolWindow(&holder, TWM::AreaReference());
        bench.manager()->addToolWindow(nullptr, TWM::AreaReference());
        EXPECT_EQ(log.count(QtWarningMsg), 3);
        EXPECT_EQ(bench.manager()->toolWindows().size(), 1);
        // Unparents the manager again; otherwise holder, destroyed at the end of the block, would
        // delete the manager as its child while the bench still uses it.
        bench.manager()->setParent(nullptr);
    }
    {
        SCOPED_TRACE("an area of another manager is the last used area");
        DockingBench other;
        other.add(s("x"), TWM::EmptySpace);
        MessageCapture log;
        // b is a new window; an area owned by the other manager is not accepted as a reference, so
        // b joins a's area, the last used one.
        bench.manager()->addToolWindow(bench.window(s("b")),
            TWM::AreaReference(TWM::LeftOf, other.areaOf(s("x"))), TWM::AlwaysShowTabBar);
        EXPECT_EQ(log.count(QtWarningMsg, s("another manager")), 1);
        EXPECT_EQ(bench.manager()->areaOf(bench.find(s("b"))), bench.areaOf(s("a")));
    }
}

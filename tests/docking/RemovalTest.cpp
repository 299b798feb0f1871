// Removing tool windows: closeTab once, after the window has left everything, whether by a call
// or by its tab's close button; never for moves or hides; slots that change the layout in
// answer; warnings for widgets that are no tool windows.

#include "DockingTestSupport.h"
#include "MessageCapture.h"

#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using TWM = ToolWindowManager;

namespace {

// Finds the close button of a window's tab on the side where the style puts close buttons; it
// returns null when that tab has none, as with NoCloseButton.
QWidget* closeButtonOf(ToolWindowManagerArea* area, QWidget* window)
{
    const auto side = static_cast<QTabBar::ButtonPosition>(
        area->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, area->tabBar()));
    return area->tabBar()->tabButton(area->indexOf(window), side);
}

// What a closeTab slot sees of the window and the manager at the moment of the signal.
struct SeenInSlot
{
    // The defaults are the opposite of what the checks expect, so a slot that never ran fails
    // every check; closeEvents starts at -1 to tell "never seen" from zero.
    int emitted = 0;
    bool hadArea = true;
    bool listed = true;
    bool hadParent = true;
    bool hidden = false;
    int closeEvents = -1;
};

// Records the window's state at the moment closeTab arrives, before anything later changes it;
// using the manager as context drops the connection when the manager is destroyed.
void watch(ToolWindowManager* manager, SeenInSlot* seen)
{
    QObject::connect(manager, &TWM::closeTab, manager, [manager, seen](QWidget* window) {
        ++seen->emitted;
        seen->hadArea = manager->areaOf(window) != nullptr;
        seen->listed = manager->toolWindows().contains(window);
        seen->hadParent = window->parentWidget() != nullptr;
        seen->hidden = window->isHidden();
        seen->closeEvents = static_cast<ProbeWindow*>(window)->closeEvents;
    });
}

} // namespace

TEST(Removal, ByCallAndByCloseButton)
{
    // Both removal paths run on identical fresh layouts and must end the same way.
    for (const bool byButton : { false, true }) {
        SCOPED_TRACE(byButton ? "close button" : "call");
        DockingBench bench;
        bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
        bench.add(s("b"), TWM::TabOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
        bench.add(s("c"), TWM::RightOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
        // Shown first, so the tab bar and its button are on screen for the click.
        bench.show();
        SeenInSlot seen;
        watch(bench.manager(), &seen);
        ProbeWindow* b = bench.find(s("b"));

        if (byButton) {
            // b is a tab in a's area, so its button sits in that shared tab bar.
            QWidget* button = closeButtonOf(bench.areaOf(s("b")), b);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            bench.manager()->removeToolWindow(b);
        }
        // Runs pending events so deferred work has finished before the checks.
        settle();

        // At the signal, b has already left its area, the list and its parent, and is hidden; it
        // never got a close event.
        EXPECT_EQ(seen.emitted, 1);
        EXPECT_FALSE(seen.hadArea);
        EXPECT_FALSE(seen.listed);
        EXPECT_FALSE(seen.hadParent);
        EXPECT_TRUE(seen.hidden);
        EXPECT_EQ(seen.closeEvents, 0);
        EXPECT_EQ(b->closeEvents, 0);
        EXPECT_EQ(namesOf(bench.manager()->toolWindows()), (QStringList { s("a"), s("c") }));
        // a keeps its area after b leaves it.
        EXPECT_EQ(printLayout(bench.manager()),
            (QStringList { s("split horizontal 50 50"), s("  area [a*] tabs"),
                s("  area [c*] tabs selected") }));
    }
}

TEST(Removal, NoCloseButtonProperty)
{
    DockingBench bench;
    // Only a carries NoCloseButton, so only a's tab lacks a button in the shared tab bar.
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar | TWM::NoCloseButton);
    bench.add(s("b"), TWM::TabOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
    bench.show();
    ToolWindowManagerArea* area = bench.areaOf(s("a"));
    EXPECT_EQ(closeButtonOf(area, bench.find(s("a"))), nullptr);
    EXPECT_NE(closeButtonOf(area, bench.find(s("b"))), nullptr);
    // The properties are reported back exactly as given.
    EXPECT_EQ(bench.manager()->toolWindowProperties(bench.find(s("a"))),
        TWM::AlwaysShowTabBar | TWM::NoCloseButton);
}

TEST(Removal, MovesAndHidesEmitNothing)
{
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace);
    bench.add(s("b"), TWM::RightOf, s("a"));
    bench.show();
    QSignalSpy closed(bench.manager(), &TWM::closeTab);
    ProbeWindow* b = bench.find(s("b"));

    // Every kind of change except removal: tab, side, no area, whole top, hide, and back to the
    // last used area.
    bench.manager()->moveToolWindow(b, TWM::AreaReference(TWM::TabOf, bench.areaOf(s("a"))));
    bench.manager()->moveToolWindow(b, TWM::AreaReference(TWM::Below, bench.areaOf(s("a"))));
    bench.manager()->moveToolWindow(b, TWM::AreaReference(TWM::NoArea));
    bench.manager()->moveToolWindow(b, TWM::AreaReference(TWM::ContentTop, nullptr, 0.3));
    bench.manager()->hideToolWindow(b);
    bench.manager()->moveToolWindow(b, TWM::AreaReference(TWM::LastUsedArea));
    settle();
    // None of these changes counts as closing.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(b->closeEvents, 0);
    EXPECT_EQ(bench.find(s("a"))->closeEvents, 0);
}

TEST(Removal, UnknownWidgetIsWarnedAboutAndLeftAlone)
{
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace);
    bench.show();
    ProbeWindow* stranger = bench.window(s("stranger"));
    QSignalSpy closed(bench.manager(), &TWM::closeTab);
    QSignalSpy selected(bench.manager(), &TWM::areaSelected);
    // Taken after show, so each call below must leave this exact layout.
    const QStringList before = printLayout(bench.manager());

    struct Row
    {
        const char* name;
        std::function<void()> call;
    };
    // The three calls that take a tool window; each must warn once with the same text.
    const Row rows[] = {
        { "remove", [&] { bench.manager()->removeToolWindow(stranger); } },
        { "move", [&] { bench.manager()->moveToolWindow(stranger, TWM::AreaReference()); } },
        { "raise", [&] { bench.manager()->raiseToolWindow(stranger); } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MessageCapture log;
        row.call();
        settle();
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("unknown tool window")), 1);
        EXPECT_EQ(printLayout(bench.manager()), before);
        // The manager must not take the stranger as a child.
        EXPECT_EQ(stranger->parentWidget(), nullptr);
        EXPECT_EQ(namesOf(bench.manager()->toolWindows()), QStringList { s("a") });
    }
    // Across all three calls, nothing is closed or selected.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(selected.count(), 0);
}

TEST(Removal, SlotThatRemovesAndAddsWindows)
{
    // The controller answers closeTab with commands that add and remove windows, often from
    // inside the tab bar's own mouse handler.
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("b"), TWM::Below, s("a"), 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("c"), TWM::RightOf, s("b"), 0.5, TWM::AlwaysShowTabBar);
    bench.show();
    ProbeWindow* fresh = bench.window(s("fresh"));
    QStringList closedNames;
    // The slot runs inside b's closeTab; removing c there emits a nested closeTab for c, and the
    // add places fresh along the whole bottom with half the height.
    QObject::connect(bench.manager(), &TWM::closeTab, bench.manager(), [&](QWidget* window) {
        closedNames << window->objectName();
        if (window->objectName() == s("b")) {
            bench.manager()->removeToolWindow(bench.find(s("c")));
            bench.manager()->addToolWindow(
                fresh, TWM::AreaReference(TWM::ContentBottom, nullptr, 0.5), TWM::AlwaysShowTabBar);
        }
    });

    // b is its area's last tab, and its close button removes it.
    ProbeWindow* b = bench.find(s("b"));
    QWidget* button = closeButtonOf(bench.areaOf(s("b")), b);
    ASSERT_NE(button, nullptr);
    // b's area holds only b, so the click empties that area while the tab bar is still handling
    // the mouse.
    QTest::mouseClick(button, Qt::LeftButton);
    settle();

    // b comes first, then c from inside b's slot.
    EXPECT_EQ(closedNames, (QStringList { s("b"), s("c") }));
    EXPECT_EQ(namesOf(bench.manager()->toolWindows()), (QStringList { s("a"), s("fresh") }));
    // With the areas of b and c gone, only a is left, and fresh along the bottom with 0.5 gives 50
    // 50.
    EXPECT_EQ(printLayout(bench.manager()),
        (QStringList { s("split vertical 50 50"), s("  area [a*] tabs"),
            s("  area [fresh*] tabs selected") }));
    EXPECT_EQ(b->closeEvents, 0);
    EXPECT_EQ(bench.find(s("c"))->closeEvents, 0);
}

TEST(Removal, LastTabClosedByItsButtonThenTheWindowDeleted)
{
    // The undo stack may delete a removed view at once; the emptied area goes later.
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("b"), TWM::RightOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
    bench.show();
    QPointer<ProbeWindow> b = bench.find(s("b"));
    QPointer<ToolWindowManagerArea> area = bench.areaOf(s("b"));
    // The slot deletes the window at once inside the signal, as the undo stack may.
    QObject::connect(
        bench.manager(), &TWM::closeTab, bench.manager(), [](QWidget* window) { delete window; });

    QTest::mouseClick(closeButtonOf(area, b), Qt::LeftButton);
    // b is gone right after the click, before any event processing.
    EXPECT_TRUE(b.isNull());
    settle();
    // The area, emptied by the click, is deleted only once events run.
    EXPECT_TRUE(area.isNull());
    // a's area remains but is no longer printed as selected.
    EXPECT_EQ(printLayout(bench.manager()), QStringList { s("area [a*] tabs") });
}

TEST(Removal, WindowDeletedWhileShownLeavesQuietly)
{
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    bench.add(s("b"), TWM::RightOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
    bench.show();
    QSignalSpy closed(bench.manager(), &TWM::closeTab);
    // The window is deleted directly, not through the manager.
    delete bench.find(s("b"));
    // The list drops the window at once, without waiting for events.
    EXPECT_EQ(namesOf(bench.manager()->toolWindows()), QStringList { s("a") });
    settle();
    // A deleted window is not reported as closed.
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(printLayout(bench.manager()), QStringList { s("area [a*] tabs") });
}

TEST(Removal, AreaSelectedSlotThatChangesTheLayout)
{
    // The controller answers areaSelected too, and may remove the window that was just placed
    // (its area empties inside its own signal) or place another one.
    DockingBench bench;
    bench.add(s("a"), TWM::EmptySpace, {}, 0.5, TWM::AlwaysShowTabBar);
    ProbeWindow* late = bench.window(s("late"));
    QStringList reports;
    QObject::connect(bench.manager(), &TWM::areaSelected, bench.manager(),
        [&](ToolWindowManager* manager, ToolWindowManagerArea* area) {
            // The area's current widget names the window whose placement selected the area.
            QWidget* current = area->currentWidget();
            reports << (current != nullptr ? current->objectName() : s("(none)"));
            if (current != nullptr && current->objectName() == s("doomed")) {
                manager->removeToolWindow(current);
                // Places late from inside the areaSelected handler whose area doomed's removal has
                // just emptied.
                manager->addToolWindow(late, TWM::AreaReference(TWM::ContentLeft, nullptr, 0.5),
                    TWM::AlwaysShowTabBar);
            }
        });
    // Removed windows are deleted later, after the slot has returned.
    QObject::connect(bench.manager(), &TWM::closeTab, bench.manager(),
        [](QWidget* window) { window->deleteLater(); });

    // Adding doomed selects its new area, and the slot removes doomed and adds late in answer.
    bench.add(s("doomed"), TWM::RightOf, s("a"), 0.5, TWM::AlwaysShowTabBar);
    bench.show();
    EXPECT_EQ(namesOf(bench.manager()->toolWindows()), (QStringList { s("a"), s("late") }));
    // late along the whole left with 0.5 takes the place doomed's area left, giving 50 50 with
    // late first.
    EXPECT_EQ(printLayout(bench.manager()),
        (QStringList { s("split horizontal 50 50"), s("  area [late*] tabs selected"),
            s("  area [a*] tabs") }));
    // One report comes from doomed's placement and one from late's.
    EXPECT_EQ(reports, (QStringList { s("doomed"), s("late") }));
}

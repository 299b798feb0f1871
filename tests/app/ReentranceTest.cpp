// The undo stack is never entered twice: the plot area's closeTab for removals the program makes
// pushes nothing, a tab the user closes pushes one "Delete Plot", and a push asked for while a
// command runs (an evaluation processes events) lands after it.

#include "AppTestSupport.h"
#include "StructuralCommands.h"

#include <gtest/gtest.h>

namespace {

// What the stack looked like whenever the plot area reported a removed tab.
struct TabProbe
{
    QStringList seen;

    void watch(ToolWindowManager* area, Controller* controller, QUndoStack* stack)
    {
        QObject::connect(
            area, &ToolWindowManager::closeTab, area, [this, controller, stack](QWidget* window) {
                seen << window->windowTitle() + QStringLiteral(" depth=")
                        + QString::number(controller->stackDepth()) + QStringLiteral(" count=")
                        + QString::number(stack->count());
            });
    }
};

// A command that notes the state of the stack when it runs.
class ProbeCommand : public QUndoCommand
{
public:
    ProbeCommand(Controller* controller, QUndoStack* stack, QStringList* notes)
        : mController(controller)
        , mStack(stack)
        , mNotes(notes)
    {
        setText(QStringLiteral("Probe"));
    }

    void redo() override
    {
        *mNotes << QStringLiteral("probe depth=") + QString::number(mController->stackDepth())
                + QStringLiteral(" last=") + mStack->command(mStack->count() - 1)->text();
    }
    void undo() override { }

private:
    Controller* mController;
    QUndoStack* mStack;
    QStringList* mNotes;
};

class Reentrance : public ControllerTest
{
};

} // namespace

TEST_F(Reentrance, UndoingAddPlotAndRedoingDeletePlotPushNothing)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* plot = view(src, QStringLiteral("v"));
    TabProbe probe;
    probe.watch(area, controller, stack());

    controller->undo();
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_EQ(stack()->index(), 0);
    EXPECT_FALSE(area->toolWindows().contains(plot->getDock()));
    EXPECT_EQ(controller->getPlots().size(), 1u);
    EXPECT_EQ(probe.seen, QStringList { QStringLiteral("v depth=1 count=1") });
    controller->redo();
    EXPECT_TRUE(area->toolWindows().contains(plot->getDock()));

    // The user closes the tab: one "Delete Plot"; its redo removes the tab again, pushing
    // nothing.
    probe.seen.clear();
    area->removeToolWindow(plot->getDock());
    EXPECT_EQ(stack()->count(), 2);
    EXPECT_EQ(stack()->undoText(), QStringLiteral("Delete Plot v"));
    // The probe runs after the controller's own slot: its push is done, outside any command.
    EXPECT_EQ(probe.seen, QStringList { QStringLiteral("v depth=0 count=2") });
    controller->undo();
    EXPECT_TRUE(area->toolWindows().contains(plot->getDock()));
    EXPECT_NE(area->areaOf(plot->getDock()), nullptr);
    EXPECT_TRUE(plot->getDock()->isVisible());
    probe.seen.clear();
    controller->redo();
    EXPECT_EQ(stack()->count(), 2);
    EXPECT_EQ(stack()->index(), 2);
    EXPECT_FALSE(area->toolWindows().contains(plot->getDock()));
    EXPECT_EQ(probe.seen, QStringList { QStringLiteral("v depth=1 count=2") });
}

TEST_F(Reentrance, TheDestructorPushesNothing)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    view(src, QStringLiteral("v1"));
    view(src, QStringLiteral("v2"));
    QUndoStack* undo = stack();
    int pushed = 0;
    QObject::connect(undo, &QUndoStack::indexChanged, undo, [&pushed, undo] {
        if (undo->count() > 2)
            ++pushed;
    });
    delete controller;
    controller = nullptr;
    EXPECT_EQ(pushed, 0);
    EXPECT_TRUE(area->toolWindows().isEmpty());
}

TEST_F(Reentrance, APushDuringACommandsRedoLandsAfterIt)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* plot = view(src, QStringLiteral("v"));
    QStringList notes;
    RecordingEvaluator evaluator;
    bool pushed = false;
    evaluator.during = [&](MyChannel&) {
        if (pushed)
            return;
        pushed = true;
        notes << QStringLiteral("evaluating depth=") + QString::number(controller->stackDepth());
        controller->addUndoCommand(new ProbeCommand(controller, stack(), &notes), true);
        notes << QStringLiteral("asked");
    };
    controller->addUndoCommand(
        new SetChsCommand(plot, {}, { QStringLiteral("a$a*2//twice") }), true);
    EXPECT_EQ(notes,
        (QStringList { QStringLiteral("evaluating depth=1"), QStringLiteral("asked"),
            QStringLiteral("probe depth=1 last=Apply Channel Editor Changes") }));
    ASSERT_EQ(stack()->count(), 3);
    EXPECT_EQ(stack()->command(1)->text(), QStringLiteral("Apply Channel Editor Changes"));
    EXPECT_EQ(stack()->command(2)->text(), QStringLiteral("Probe"));

    // An undo asked for meanwhile waits the same way: the redo ends first, then the undo runs.
    controller->undo();
    controller->undo();
    ASSERT_EQ(stack()->index(), 1);
    pushed = false;
    notes.clear();
    evaluator.during = [&](MyChannel&) {
        if (pushed)
            return;
        pushed = true;
        notes << QStringLiteral("undo asked at ") + QString::number(stack()->index())
                + QStringLiteral(" depth=") + QString::number(controller->stackDepth());
        controller->undo();
    };
    controller->redo();
    EXPECT_EQ(notes, QStringList { QStringLiteral("undo asked at 1 depth=1") });
    EXPECT_EQ(stack()->index(), 1);
    EXPECT_EQ(stack()->count(), 3);
}

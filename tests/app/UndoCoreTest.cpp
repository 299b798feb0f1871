// The undo stack's core: the refresh after every push, undo and redo; the undo and redo actions;
// what deleteSelected deletes, by priority; the texts of the commands.

#include "AppTestSupport.h"
#include "StructuralCommands.h"

#include <QAction>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Each test starts with the "V2/chs" settings group empty, so storedChs() shows only what that
// test stored.
class UndoCore : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // This runs after the base SetUp, so the group is empty however the controller was set up.
        clearStoredChs();
    }

    static void clearStoredChs()
    {
        // This uses the same organization and application names as storedChs(), so both work on
        // the same store. The whole group is removed, subgroups included.
        QSettings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"))
            .remove(QStringLiteral("V2/chs"));
    }

    // allKeys() also returns keys from subgroups, as slash paths such as "0_src/XAxis/function".
    // An empty list means nothing has been stored under the group.
    static QStringList storedChs()
    {
        QSettings settings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"));
        settings.beginGroup(QStringLiteral("V2/chs"));
        return settings.allKeys();
    }
};

// The recorded signals but the cursor table's, which every replot of the selected view
// rebuilds.
QStringList withoutCursorTable(const SignalRecorder& recorder)
{
    QStringList entries = recorder.entries();
    // removeAll drops every occurrence, so the result does not depend on how many replots
    // happened.
    entries.removeAll(QStringLiteral("cursorModelChanged()"));
    return entries;
}

QString lastText(QUndoStack* stack)
{
    // Returns the text of the newest command (index count - 1), not of the command at the current
    // index. An empty stack gives "none", the same word the DeleteSelectedByPriority cases use for
    // "nothing pushed".
    return stack->count() ? stack->command(stack->count() - 1)->text() : QStringLiteral("none");
}

} // namespace

TEST_F(UndoCore, RefreshAfterAPushWithTheViewSelected)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* plot = view(src);
    // The chsChanged below carries "set,a,true" only because the new view is the selected one.
    ASSERT_EQ(controller->getSelectedDock(), plot->getDock());
    recorder->clear();
    add(plot, channelOf(src, QStringLiteral("a")));
    // The push refreshes the channel editor exactly once. Cursor-table signals are ignored.
    EXPECT_EQ(
        withoutCursorTable(*recorder), QStringList { QStringLiteral("chsChanged(set,a,true)") });
    // Stored once control is back in the event loop.
    EXPECT_TRUE(storedChs().isEmpty());
    // Letting the event loop run writes the selection of the selected view into the settings.
    settle();
    EXPECT_TRUE(storedChs().contains(QStringLiteral("FileName")));
    EXPECT_TRUE(storedChs().contains(QStringLiteral("0_src/XAxis/function")));
}

TEST_F(UndoCore, RefreshWithoutSelectedViewStoresNothing)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* plot = view(src);
    // Closing the dock leaves no view selected. Settling before the clear means anything stored
    // while it closed is not counted.
    area->removeToolWindow(plot->getDock());
    settle();
    clearStoredChs();
    ASSERT_EQ(controller->getSelectedDock(), nullptr);
    recorder->clear();

    add(plot, channelOf(src, QStringLiteral("a")));
    controller->undo();
    controller->redo();
    const QString empty = QStringLiteral("chsChanged(null,,false)");
    // There is one null refresh each for the push, the undo and the redo, with no table signals
    // because there is no selected view.
    EXPECT_EQ(recorder->entries(), (QStringList { empty, empty, empty }));
    settle();
    EXPECT_TRUE(storedChs().isEmpty());
}

TEST_F(UndoCore, UndoAndRedoWithNothingToDoStillRefresh)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* plot = view(src);
    add(plot, channelOf(src, QStringLiteral("a")));
    recorder->clear();
    // Redo at the top of the stack has nothing to do, yet it still runs the full refresh.
    controller->redo();
    // The property table of the selected view, then the channel editor.
    const QStringList refresh { QStringLiteral("tableModelClear()"),
        QStringLiteral("tableModelChanged()"), QStringLiteral("chsChanged(set,a,true)"),
        QStringLiteral("chsChanged(set,a,true)") };
    EXPECT_EQ(withoutCursorTable(*recorder), refresh);
    recorder->clear();
    controller->undo();
    controller->redo();
    // The first four entries belong to the undo's refresh. From index 4 on, the redo's refresh
    // must equal the one above.
    EXPECT_EQ(withoutCursorTable(*recorder).mid(4), refresh);

    controller->undo();
    controller->undo();
    // Two undos take back the channel add and the step that made the view, leaving nothing to
    // undo.
    ASSERT_EQ(stack()->index(), 0);
    recorder->clear();
    controller->undo();
    // With both steps undone the refresh finds no selected view, so only the null chsChanged is
    // emitted.
    EXPECT_EQ(recorder->entries(), QStringList { QStringLiteral("chsChanged(null,,false)") });
}

TEST_F(UndoCore, TheActionsUndoThroughTheController)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* plot = view(src);
    QAction* undoAction = controller->getUndoAction();
    QAction* redoAction = controller->getRedoAction();
    add(plot, channelOf(src, QStringLiteral("a")));
    // The action's text is "Undo " followed by the text of the command it would undo.
    EXPECT_EQ(undoAction->text(), QStringLiteral("Undo Add Channel a"));
    EXPECT_TRUE(controller->hasUndo());
    EXPECT_FALSE(controller->hasRedo());
    recorder->clear();
    undoAction->trigger();
    // Undoing the add leaves the view selected but with no channel: two empty chsChanged signals
    // and one table rebuild.
    EXPECT_EQ(recorder->of(QStringLiteral("chsChanged")),
        (QStringList {
            QStringLiteral("chsChanged(set,,true)"), QStringLiteral("chsChanged(set,,true)") }));
    EXPECT_EQ(recorder->of(QStringLiteral("tableModelChanged")).size(), 1);
    EXPECT_EQ(redoAction->text(), QStringLiteral("Redo Add Channel a"));
    redoAction->trigger();
    EXPECT_EQ(recorder->entries().last(), QStringLiteral("chsChanged(set,a,true)"));

    // One trigger, one step: the stack's own undo is not run beside the controller's.
    const int index = stack()->index();
    undoAction->trigger();
    // If the stack's own undo also ran on the trigger, the index would fall by two.
    EXPECT_EQ(stack()->index(), index - 1);
    redoAction->trigger();
    EXPECT_EQ(stack()->index(), index);
}

TEST_F(UndoCore, DeleteSelectedByPriority)
{
    enum class Select
    {
        Nothing,
        LabelWithChannel,
        LabelWithoutChannel,
        AxisLine,
        TickLabels,
        MeasurementAndCurve,
        Cursor,
        Curve,
        TimeAxis,
        NoView
    };
    // pushed is the text expected on a newly pushed command, or "none"; "Delete Axis" gets the
    // axis id appended below. The two flags say whether the measurement, and cursor 0, should be
    // gone afterwards.
    struct Case
    {
        const char* name;
        Select select;
        const char* pushed;
        bool measurementGone;
        bool cursorGone;
    };
    // A label with a channel deletes that channel. A label without one, or the axis line or tick
    // labels, deletes the axis. A measurement wins over a selected curve. A cursor is removed
    // without an undo step. The time axis, or no selected view, removes nothing.
    const std::vector<Case> cases = {
        { "nothing", Select::Nothing, "none", false, false },
        { "label with channel", Select::LabelWithChannel, "Delete Channel b", false, false },
        { "label without channel", Select::LabelWithoutChannel, "Delete Axis", false, false },
        { "axis line", Select::AxisLine, "Delete Axis", false, false },
        { "tick labels", Select::TickLabels, "Delete Axis", false, false },
        { "measurement with a curve also selected", Select::MeasurementAndCurve, "none", true,
            false },
        { "cursor", Select::Cursor, "none", false, true },
        { "curve", Select::Curve, "Delete Channel a", false, false },
        { "time axis", Select::TimeAxis, "none", false, false },
        { "no selected view", Select::NoView, "none", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Channels a and b share one axis, and m is shown as a measurement.
        ScriptedSource* src = rampSource(QStringLiteral("src"),
            { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("m") });
        MyCustomPlot* plot = view(src);
        QSharedPointer<MyChannel> a = channelOf(src, QStringLiteral("a"));
        QSharedPointer<MyChannel> b = channelOf(src, QStringLiteral("b"));
        MyAxis* axis = add(plot, a);
        add(plot, b, axis);
        QSharedPointer<MyChannel> m = channelOf(src, QStringLiteral("m"));
        plot->addMeasurement(m);
        // Cursor 0 is placed and drawn, then everything is deselected, so each case starts from an
        // empty selection.
        plot->setPlotCursor(0);
        plot->replot();
        plot->deselectAll();
        // The id is read before deleteSelected, which may remove the axis.
        const int axisId = axis->getId();

        switch (c.select) {
        case Select::Nothing:
            break;
        case Select::LabelWithChannel:
            axis->selectLabel(b->getId());
            break;
        case Select::LabelWithoutChannel: {
            // A label whose channel has gone: nothing else holds this one.
            QSharedPointer<MyChannel> gone = channelOf(src, QStringLiteral("b"));
            plot->addIO(gone, false, axis);
            axis->selectLabel(gone->getId());
            gone.reset();
            break;
        }
        case Select::AxisLine:
            axis->setSelectedParts(QCPAxis::spAxis);
            break;
        case Select::TickLabels:
            axis->setSelectedParts(QCPAxis::spTickLabels);
            break;
        case Select::MeasurementAndCurve:
            // Only measurement texts end up selected, together with part of the curve of a. The
            // expectations require that the measurement goes while the curve stays.
            for (QCPAbstractItem* item : plot->selectedItems())
                item->setSelected(false);
            for (int i = 0; i < plot->itemCount(); ++i) {
                if (auto* text = qobject_cast<QCPItemText*>(plot->item(i)))
                    text->setSelected(plot->getMeasurementChannel(text) != nullptr);
            }
            plot->plottable(0)->setSelection(QCPDataSelection(QCPDataRange(0, 1)));
            break;
        case Select::Cursor:
            plot->selectPlotCursor(0);
            break;
        case Select::Curve:
            // Plottable 0 is a's curve, as the expected "Delete Channel a" confirms.
            plot->plottable(0)->setSelection(QCPDataSelection(QCPDataRange(0, 1)));
            break;
        case Select::TimeAxis:
            plot->xAxis->setSelectedParts(QCPAxis::spAxis | QCPAxis::spAxisLabel);
            break;
        case Select::NoView:
            // The curve stays selected, but with no selected view nothing is deleted.
            area->removeToolWindow(plot->getDock());
            plot->plottable(0)->setSelection(QCPDataSelection(QCPDataRange(0, 1)));
            break;
        }
        const int before = stack()->count();
        controller->deleteSelected();

        QString expected = QLatin1String(c.pushed);
        if (expected == QLatin1String("Delete Axis"))
            expected += QLatin1Char(' ') + QString::number(axisId);
        // The top text is read only if the count grew, so an earlier command is never taken as the
        // one pushed.
        EXPECT_EQ(stack()->count() > before ? lastText(stack()) : QStringLiteral("none"), expected);
        EXPECT_EQ(plot->getMeasurements().isEmpty(), c.measurementGone);
        // An index of -1 means cursor 0 no longer exists.
        EXPECT_EQ(plot->getPlotCursorIdx(0) == -1, c.cursorGone);
        if (c.select == Select::MeasurementAndCurve) {
            EXPECT_TRUE(plot->hasIO(a));
        }
        if (c.select == Select::TimeAxis) {
            // A selected time axis must not be removed: the view keeps its single value axis.
            EXPECT_EQ(axesOf(plot).size(), 1);
        }

        // The view and the test's channel list are dropped so the next case builds its own.
        controller->removePlot(plot);
        channels.clear();
    }
}

TEST_F(UndoCore, CommandTexts)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("Speed") });
    MyCustomPlot* plot = view(src, QStringLiteral("a/b view"));
    const QSharedPointer<MyChannel> speed = channelOf(src, QStringLiteral("Speed"));
    MyAxis* axis = add(plot, speed);
    MyDockWidget* dock = plot->getDock();

    // Each unique_ptr owns a command that is never pushed, so every command is deleted when the
    // test ends and none of them runs.
    std::vector<std::pair<std::unique_ptr<QUndoCommand>, QString>> commands;
    const auto expect = [&commands](QUndoCommand* command, const QString& text) {
        commands.emplace_back(command, text);
    };
    expect(new AddChannelCommand(plot, axis, speed, true), QStringLiteral("Add Channel Speed"));
    expect(new MoveChannelCommand(plot, plot, axis, axis, speed),
        QStringLiteral("Move Channel Speed"));
    expect(
        new DeleteChannelCommand(plot, axis, speed, true), QStringLiteral("Delete Channel Speed"));
    expect(new SetTCommand(plot, speed), QStringLiteral("Set T Speed"));
    // The view name is used as given, slash included.
    expect(new DeletePlotCommand(area, dock, plot), QStringLiteral("Delete Plot a/b view"));
    expect(new DeleteAxisCommand(plot, axis),
        QStringLiteral("Delete Axis ") + QString::number(axis->getId()));
    // The text does not change with the comment's position or content.
    expect(new AddCommentCommand(plot, 3, QStringLiteral("//x")), QStringLiteral("Add Comment"));
    // Empty sets still give the editor's fixed text.
    expect(new SetChsCommand(plot, {}, {}), QStringLiteral("Apply Channel Editor Changes"));
    for (const auto& [command, text] : commands)
        EXPECT_EQ(command->text(), text);
    // Add Plot's text; deleting the command (never pushed) would destroy the view.
    EXPECT_EQ(stack()->command(0)->text(), QStringLiteral("Add Plot a/b view"));
}

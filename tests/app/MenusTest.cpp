// Axis clicks and the plot, axis, cursor and measurement menus: what a click selects, which
// entries a menu offers, what each entry does, and menus whose view is gone or that are done.

#include "OneChannelView.h"
#include "TableRows.h"

#include "Dialogs.h"

#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fixture on the one-channel view whose time axis is widened so the samples at 0.0 to 1.0 s sit
// inside the plot with a margin on both sides.
class Menus : public OneChannelView
{
protected:
    // The range must be set and the plot replotted before any test, because pixelToCoord and the
    // painter's selection boxes used below come from the laid-out plot.
    void SetUp() override
    {
        OneChannelView::SetUp();
        plot->xAxis->setRange(-0.05, 1.05);
        plot->replot();
    }

    // Calls the controller's axis handler directly, bypassing the plot's hit testing: the part is
    // passed in, so the point (1,1) only fills the event. The button is given both as the released
    // button and as the held buttons.
    void click(QCPAxis* clicked, int part, Qt::MouseButton button)
    {
        QMouseEvent event(
            QEvent::MouseButtonRelease, QPointF(1, 1), button, button, Qt::NoModifier);
        controller->axisClicked(clicked, part, &event);
    }

    // Label part codes come in steps of 8 per channel id, offset by one. For example, id 5 gives 6
    // * 8 + spAxisLabel, which the first test pins at 52.
    static int labelPart(int id) { return (id + 1) * 8 + QCPAxis::spAxisLabel; }

    // The pattern of a menu's entries, one per line.
    static QString entries(const QStringList& texts)
    {
        return ScriptedDialogs::exactly(texts.join(QLatin1Char('\n')));
    }

    static void trigger(QMenu& menu, const char* text)
    {
        // ASSERT_NE in a void helper returns from the helper at once, so an entry that is not in
        // the menu fails the test without triggering through a null pointer.
        QAction* action = ScriptedDialogs::action(menu, QString::fromLatin1(text));
        ASSERT_NE(action, nullptr) << text;
        action->trigger();
    }

    // The sample nearest to the time under pixel x of the plot (t = 0.1 s per sample).
    int sampleAt(int x) const
    {
        // Rounding to the nearest multiple of 0.1 s picks the sample. For example, t = 0.26 gives
        // 2.6, so sample 3. qBound clamps pixels in the margins to sample 0 or 10.
        const double t = plot->xAxis->pixelToCoord(x);
        return qBound(0, qRound(t / 0.1), 10);
    }
};

} // namespace

// Each case clicks once on a clean table and recorder, then checks which popup was asked for,
// whether the table was rebuilt and what its "ID" row shows.
TEST_F(Menus, WhatAnAxisClickSelects)
{
    // The parts as the axes report them: the label of channel 5 is 52, the axis line 1, the
    // tick labels 2, the time axis's label 4.
    ASSERT_EQ(labelPart(5), 52);
    const int line = 1;
    const int ticks = 2;
    const int timeLabel = 4;
    // The plot's time channel; its id is what the "ID" row shows after a click on the time axis.
    const QSharedPointer<MyChannel> time = plot->getT();
    struct Case
    {
        const char* name;
        bool timeAxis;
        int part;
        Qt::MouseButton button;
        // The "ID" row afterwards ("(none)": no channel shown), the menu that opens ("axis": the
        // axis menu, else the title of a channel menu; empty: none).
        QString id;
        QString menu;
        bool tableBuilt;
    };
    // For example, a right click on a's label opens a menu titled with a's name and shows a's id,
    // a right click on the time ticks opens nothing and builds no table, and a left click on the
    // tick labels builds a table whose "ID" is "(none)".
    const std::vector<Case> cases = {
        { "right on a channel label", false, labelPart(a->getId()), Qt::RightButton,
            QString::number(a->getId()), a->getName(), true },
        { "right on the axis line", false, line, Qt::RightButton, QString(), QStringLiteral("axis"), false },
        { "right on the tick labels", false, ticks, Qt::RightButton, QString(), QStringLiteral("axis"), false },
        { "right on the time axis label", true, timeLabel, Qt::RightButton,
            QString::number(time->getId()), time->getName(), true },
        { "right on the time axis ticks", true, ticks, Qt::RightButton, QString(), QString(),
            false },
        { "left on a channel label", false, labelPart(a->getId()), Qt::LeftButton, QString(),
            QString(), false },
        { "left on the tick labels", false, ticks, Qt::LeftButton, QStringLiteral("(none)"),
            QString(), true },
        { "left on the time axis", true, line, Qt::LeftButton, QString::number(time->getId()),
            QString(), true },
        { "middle on the tick labels", false, ticks, Qt::MiddleButton, QString(), QString(),
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that tableModelChanged and rowCount below reflect this click only.
        tableModel->clear();
        recorder->clear();
        // The axis menu is matched by its single entry whatever its title; a channel menu is
        // matched by its exact title whatever its entries.
        if (c.menu == QLatin1String("axis"))
            scriptedDialogs().answerPopup(QString(), entries({ QStringLiteral("Delete Axis") }));
        else if (!c.menu.isEmpty())
            scriptedDialogs().answerPopup(ScriptedDialogs::exactly(c.menu), QString());
        click(c.timeAxis ? plot->xAxis : axis, c.part, c.button);
        // A pending count of zero means the popup scripted for this case was asked for.
        EXPECT_EQ(scriptedDialogs().pending(), 0);
        EXPECT_EQ(!recorder->of(QStringLiteral("tableModelChanged")).isEmpty(), c.tableBuilt);
        if (c.tableBuilt)
            EXPECT_EQ(tableValue(tableModel, QStringLiteral("ID")), c.id);
        else
            EXPECT_EQ(tableModel->rowCount(), 0);
        // Reset per case so that a scripted popup cannot carry over into the next click.
        scriptedDialogs().verifyAndReset();
    }
    // The right click on the label selected it.
    scriptedDialogs().answerPopup(ScriptedDialogs::exactly(a->getName()), QString());
    // Repeats the label click outside the loop to check the state it leaves behind: the label is
    // selected and the table names the axis.
    click(axis, labelPart(a->getId()), Qt::RightButton);
    EXPECT_EQ(axis->selectedLabel(), a->getId());
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("AxisID")), QString::number(axis->getId()));

    scriptedDialogs().verifyAndReset();

    // The label of a channel no view shows: no menu, the table stays.
    const QSharedPointer<MyChannel> stray = channelOf(src, QStringLiteral("b"));
    recorder->clear();
    click(axis, labelPart(stray->getId()), Qt::RightButton);
    // No tableModelClear means the table from the previous click was left as it was.
    EXPECT_TRUE(recorder->of(QStringLiteral("tableModelClear")).isEmpty());
    EXPECT_TRUE(scriptedDialogs().requests().empty());
}

TEST_F(Menus, ARightClickWithTheMouseOnAChannelLabelOpensItsMenu)
{
    // The press and the release go through the plot's own event handling, where the label's
    // part code passes the library's click signal (the sanitizers check every value it carries).
    const QVector<QRect> boxes = axis->getPainter()->labelSelectionBoxes();
    ASSERT_EQ(boxes.size(), 1);
    const QPoint label = boxes.front().center();
    // Checks that the chosen point maps back to a's label part before relying on it.
    ASSERT_EQ(axis->getPartAt(label), labelPart(a->getId()));
    scriptedDialogs().answerPopup(ScriptedDialogs::exactly(a->getName()), QString());
    // QTest::mouseClick sends both press and release at the point, so the plot's own hit testing
    // picks the part.
    QTest::mouseClick(plot, Qt::RightButton, Qt::NoModifier, label);
    EXPECT_EQ(scriptedDialogs().pending(), 0);
    EXPECT_EQ(axis->selectedLabel(), a->getId());
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("ID")), QString::number(a->getId()));
    scriptedDialogs().verifyAndReset();

    // The axis line beside it: the axis menu.
    const QRect line = axis->getPainter()->axisSelectionBox();
    ASSERT_FALSE(line.isEmpty());
    scriptedDialogs().answerPopup(QString(), entries({ QStringLiteral("Delete Axis") }));
    QTest::mouseClick(plot, Qt::RightButton, Qt::NoModifier, line.center());
    EXPECT_EQ(scriptedDialogs().pending(), 0);
    scriptedDialogs().verifyAndReset();
}

TEST_F(Menus, ThePlotMenuPlacesCursorsWhereTheRightClickWas)
{
    // Click at a quarter of the axis rect's width and the other point at three quarters, both on
    // its vertical centre.
    const QPoint click(
        plot->axisRect()->left() + plot->axisRect()->width() / 4, plot->axisRect()->center().y());
    const QPoint other(plot->axisRect()->left() + 3 * plot->axisRect()->width() / 4,
        plot->axisRect()->center().y());
    // The two points must map to different samples, or the test could not tell which point placed
    // a cursor.
    ASSERT_NE(sampleAt(click.x()), sampleAt(other.x()));
    // The plot menu is expected with exactly these four entries; the callback chooses an entry
    // while the menu is shown.
    scriptedDialogs().answerPopup(ScriptedDialogs::exactly(QStringLiteral("Plot")),
        entries({ QStringLiteral("Set first Cursor"), QStringLiteral("Set second Cursor"),
            QStringLiteral("Delete first Cursor"), QStringLiteral("Delete second Cursor") }),
        [](QMenu& menu) { trigger(menu, "Set first Cursor"); });
    controller->showContextPlot(plot, click);
    // The entry runs once the menu is done with the click.
    settle();
    EXPECT_EQ(plot->getPlotCursorIdx(0), sampleAt(click.x()));

    // A QPointer turns null if the menu is deleted, so the ASSERT below catches a menu that did
    // not survive until it is used.
    QPointer<QMenu> menu;
    scriptedDialogs().answerPopup(
        QStringLiteral("Plot"), QString(), [&menu](QMenu& shown) { menu = &shown; });
    controller->showContextPlot(plot, other);
    ASSERT_TRUE(menu);
    // Only the Delete entries carry an icon; the Set entries have none.
    for (QAction* action : menu->actions())
        EXPECT_EQ(action->icon().isNull(), !action->text().startsWith(QLatin1String("Delete")))
            << action->text().toStdString();
    // Where the entry is chosen does not count.
    trigger(*menu, "Set second Cursor");
    settle();
    // The cursor lands under the point where this menu was opened, although the entry was
    // triggered after showContextPlot had returned.
    EXPECT_EQ(plot->getPlotCursorIdx(1), sampleAt(other.x()));

    // Two menus, each choosing one delete entry; one settle afterwards runs both deferred entries.
    for (const char* entry : { "Delete first Cursor", "Delete second Cursor" }) {
        scriptedDialogs().answerPopup(
            QStringLiteral("Plot"), QString(), [entry](QMenu& shown) { trigger(shown, entry); });
        controller->showContextPlot(plot, click);
    }
    settle();
    // -1 is the index of a cursor that is not placed.
    EXPECT_EQ(plot->getPlotCursorIdx(0), -1);
    EXPECT_EQ(plot->getPlotCursorIdx(1), -1);
}

TEST_F(Menus, TheCursorMenuOffersSnappingOnlyWithAChannel)
{
    // A peak and a trough in the middle of the visible samples.
    ScriptedSource* bumps = source(QStringLiteral("bumps"),
        { ScriptedSource::ramps({}, 11).front(),
            { QStringLiteral("p"), { 0, 1, 5, 2, 0, -1, -3, -1, 0, 1, 0 }, IOType::Double,
                QString() } });
    MyCustomPlot* shown = view(bumps);
    const QSharedPointer<MyChannel> p = channelOf(bumps, QStringLiteral("p"));
    add(shown, p);
    shown->xAxis->setRange(-0.05, 1.05);
    // The cursor is first placed at the centre, then moved to sample 4, between the peak and the
    // trough.
    shown->setPlotCursor(0, shown->axisRect()->center());
    shown->movePlotCursorTo(0, 4);
    // With a channel id, the cursor menu offers Delete and the four snap entries.
    scriptedDialogs().answerPopup(ScriptedDialogs::exactly(QStringLiteral("Cursor")),
        entries({ QStringLiteral("Delete Cursor"), QStringLiteral("Snap to high point"),
            QStringLiteral("Snap to low point"), QStringLiteral("Snap to near high point"),
            QStringLiteral("Snap to near low point") }),
        [](QMenu& menu) { trigger(menu, "Snap to high point"); });
    controller->showContextCursor(shown, 0, p->getId());
    settle();
    // Snapping to the high point from index 4 moves to index 2, where p is 5.
    EXPECT_EQ(shown->getPlotCursorIdx(0), 2);

    scriptedDialogs().answerPopup(QStringLiteral("Cursor"), QString(),
        [](QMenu& menu) { trigger(menu, "Snap to low point"); });
    controller->showContextCursor(shown, 0, p->getId());
    settle();
    // From index 2, the low point is index 6, where p is -3.
    EXPECT_EQ(shown->getPlotCursorIdx(0), 6);

    scriptedDialogs().answerPopup(QStringLiteral("Cursor"),
        entries({ QStringLiteral("Delete Cursor") }),
        [](QMenu& menu) { trigger(menu, "Delete Cursor"); });
    // A channel id of -1 leaves Delete Cursor as the menu's only entry.
    controller->showContextCursor(shown, 0, -1);
    settle();
    EXPECT_EQ(shown->getPlotCursorIdx(0), -1);
}

TEST_F(Menus, DeleteAxisIsOneUndoStep)
{
    // The undo stack count before the click; the deletion has to add exactly one step.
    const int before = stack()->count();
    scriptedDialogs().answerPopup(QString(), entries({ QStringLiteral("Delete Axis") }),
        [](QMenu& menu) { trigger(menu, "Delete Axis"); });
    // A right click on the tick labels opens the axis menu, whose callback chooses Delete Axis.
    click(axis, QCPAxis::spTickLabels, Qt::RightButton);
    settle();
    EXPECT_EQ(stack()->count(), before + 1);
    EXPECT_TRUE(axesOf(plot).isEmpty());
    EXPECT_FALSE(plot->hasIO(a));
    // One undo brings back both the axis and the channel on the plot.
    controller->undo();
    ASSERT_EQ(axesOf(plot).size(), 1);
    EXPECT_TRUE(plot->hasIO(a));
}

TEST_F(Menus, DeleteMeasurementRemovesTheBox)
{
    // A measurement channel on src, added to the plot directly and not through a menu.
    const auto measured = QSharedPointer<MyChannel>::create(src, QStringLiteral("max(b)"));
    plot->addMeasurement(measured);
    ASSERT_EQ(plot->getMeasurements().size(), 1);
    scriptedDialogs().answerPopup(ScriptedDialogs::exactly(QStringLiteral("Measurement")),
        entries({ QStringLiteral("Delete Measurement") }), [](QMenu& menu) {
            // The Delete Measurement entry carries an icon.
            EXPECT_FALSE(menu.actions().value(0)->icon().isNull());
            trigger(menu, "Delete Measurement");
        });
    controller->showContextMeasurement(plot, measured);
    settle();
    EXPECT_TRUE(plot->getMeasurements().isEmpty());

    // A measurement that is gone opens nothing.
    controller->showContextMeasurement(plot, nullptr);
    EXPECT_TRUE(scriptedDialogs().requests().size() == 1);
}

TEST_F(Menus, AnEntryChosenAfterItsViewWentDoesNothing)
{
    QPointer<QMenu> plotMenu;
    QPointer<QMenu> axisMenu;
    scriptedDialogs().answerPopup(
        QStringLiteral("Plot"), QString(), [&plotMenu](QMenu& shown) { plotMenu = &shown; });
    scriptedDialogs().answerPopup(QString(), entries({ QStringLiteral("Delete Axis") }),
        [&axisMenu](QMenu& shown) { axisMenu = &shown; });
    // Both menus are opened and kept open, while the plot they belong to still exists.
    controller->showContextPlot(plot, plot->axisRect()->center());
    controller->showContextAxis(plot, axis);
    ASSERT_TRUE(plotMenu && axisMenu);

    const int before = stack()->count();
    // The plot is removed before either entry is chosen.
    controller->removePlot(plot);
    trigger(*plotMenu, "Set first Cursor");
    trigger(*axisMenu, "Delete Axis");
    settle();
    // Neither entry pushes an undo step once its view is gone.
    EXPECT_EQ(stack()->count(), before);
}

TEST_F(Menus, MenusAreReleasedOnceDone)
{
    // Four rounds, each opening the plot, cursor and measurement menus. Even rounds choose a plot
    // entry, odd rounds show and hide the plot menu without a choice, and the measurement menu is
    // never shown.
    for (int i = 0; i < 4; ++i) {
        scriptedDialogs().answerPopup(QStringLiteral("Plot"), QString(), [i](QMenu& menu) {
            if (i % 2 == 0) {
                trigger(menu, "Delete first Cursor");
            } else {
                // Shown and closed without a choice.
                menu.show();
                menu.hide();
            }
        });
        controller->showContextPlot(plot, plot->axisRect()->center());
        scriptedDialogs().answerPopup(QStringLiteral("Cursor"), QString(),
            [](QMenu& menu) { trigger(menu, "Delete Cursor"); });
        controller->showContextCursor(plot, 1, -1);
        // Never shown, nothing chosen.
        scriptedDialogs().answerPopup(QStringLiteral("Measurement"), QString());
        controller->showContextMeasurement(plot, a);
    }
    settle();
    // After the deferred work has run, no menu is left as a direct child of the area, however each
    // menu ended.
    EXPECT_TRUE(area->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());

    // The batch form shows no menu at all.
    BatchDialogs batch;
    // install returns the dialogs that were in place, which are put back right after the two calls
    // so later steps keep the scripted dialogs.
    Dialogs* previous = Dialogs::install(&batch);
    controller->showContextPlot(plot, plot->axisRect()->center());
    controller->showContextAxis(plot, axis);
    Dialogs::install(previous);
    settle();
    EXPECT_TRUE(area->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

TEST_F(Menus, APicture)
{
    // The tables as a main window would show them, and a menu, for a look.
    plot->setPlotCursor(0, plot->axisRect()->center());
    // Fills the property table for channel a on its axis, with a cursor placed, so that both
    // tables have rows to draw.
    controller->plotSelectionChanged(plot, a, axis, a->getColor());
    QTableView properties;
    properties.setModel(tableModel);
    properties.resize(520, 720);
    properties.horizontalHeader()->setStretchLastSection(true);
    properties.show();
    // grab renders the shown widget to a pixmap, saved under the test output folder.
    ASSERT_TRUE(
        properties.grab().save(testOutputDir() + QStringLiteral("/app-property-table.png")));

    QTableView cursors;
    cursors.setModel(cursorModel);
    cursors.resize(640, 160);
    cursors.show();
    ASSERT_TRUE(cursors.grab().save(testOutputDir() + QStringLiteral("/app-cursor-table.png")));

    scriptedDialogs().answerPopup(QStringLiteral("Cursor"), QString(), [](QMenu& menu) {
        // adjustSize sizes the menu to its entries before it is shown and grabbed.
        menu.adjustSize();
        menu.show();
        EXPECT_TRUE(menu.grab().save(testOutputDir() + QStringLiteral("/app-cursor-menu.png")));
        menu.hide();
    });
    controller->showContextCursor(plot, 0, a->getId());
    // The two delete icons the menus use are present as resources.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":Delete.svg")));
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/ICONS_16x16px_Delete.png")));
}

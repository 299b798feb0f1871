// The structural commands on real views: axes deleted and rebuilt with their attributes, moves
// that rescale, deleted axes that come back in order, the time channel's round trip, and where
// new views go in the plot area.

#include "AppTestSupport.h"
#include "StructuralCommands.h"
#include "XAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Fixture for the structural command tests: peaks builds a source whose values rise linearly to
// chosen maxima, and labelNames and look turn an axis into strings that one EXPECT_EQ can compare
// before and after undo or redo.
class Commands : public ControllerTest
{
protected:
    // A source with "t" (0..1 s) and values of the given sizes: a ramp to each peak.
    ScriptedSource* peaks(const QString& name, const std::vector<std::pair<QString, double>>& ios)
    {
        std::vector<ScriptedSource::IOSpec> specs;
        ScriptedSource::IOSpec time { QStringLiteral("t"), {}, IOType::Double,
            QStringLiteral("s") };
        // Eleven time samples, 0, 0.1, …, 1.0 s, so every IO of the source has the same eleven
        // points.
        for (int i = 0; i <= 10; ++i)
            time.samples.push_back(i * 0.1);
        specs.push_back(time);
        for (const auto& [io, peak] : ios) {
            ScriptedSource::IOSpec spec { io, {}, IOType::Double, QString() };
            // Sample i is peak * i / 10, so peak 40 gives 0, 4, …, 40 and the largest value sits
            // on the last sample.
            for (int i = 0; i <= 10; ++i)
                spec.samples.push_back(peak * i / 10.0);
            specs.push_back(spec);
        }
        return source(name, specs);
    }

    static QStringList labelNames(MyAxis* axis)
    {
        QStringList names;
        for (const MyAxisLabel& label : axis->labels()) {
            // The label holds its channel weakly, so toStrongRef is null once the channel has been
            // destroyed; "gone" marks such a label instead of dropping it, which keeps the list
            // length equal to the label count.
            const QSharedPointer<MyChannel> channel = label.channel.toStrongRef();
            names << (channel ? channel->getName() : QStringLiteral("gone"));
        }
        return names;
    }

    // Default limits, logarithmic flag and exponent of an axis.
    static QString look(MyAxis* axis)
    {
        // Folding the four values into one string lets a test compare a rebuilt axis with the
        // original in a single assertion and see every difference in the failure message.
        return QStringLiteral("%1..%2 log=%3 e=%4")
            .arg(axis->getDefMin())
            .arg(axis->getDefMax())
            .arg(axis->getLogarithmic())
            .arg(axis->getExponent());
    }
};

} // namespace

TEST_F(Commands, AnAxisDeletedByHandComesBackWithItsAttributes)
{
    ScriptedSource* src =
        peaks(QStringLiteral("src"), { { QStringLiteral("a"), 40 }, { QStringLiteral("b"), 30 } });
    MyCustomPlot* plot = view(src);
    MyAxis* axis = add(plot, channelOf(src, QStringLiteral("a")));
    ASSERT_NE(axis, nullptr);
    // The limits go through setAttribute, the same path a user edit takes, so the rebuilt axis has
    // to carry attribute edits made after it was created.
    axis->setAttribute(QStringLiteral("Default lower"), QStringLiteral("-5"));
    axis->setAttribute(QStringLiteral("Default upper"), QStringLiteral("50"));
    axis->setRange(-5, 50);
    const int id = axis->getId();
    const QString before = look(axis);
    // After this call the newest undo entry adds b to this axis.
    add(plot, channelOf(src, QStringLiteral("b")), axis);

    // The axis is removed straight from the axis rect, not through a command, so the following
    // undo and redo act on the add of b. Redoing it has to rebuild the missing axis.
    plot->axisRect()->removeAxis(axis);
    ASSERT_TRUE(axesOf(plot).size() == 0);
    controller->undo();
    controller->redo();

    // Only b comes back: undoing the add of b never restores a, and redo recreates the axis around
    // b alone, keeping the original id and limits.
    ASSERT_EQ(axesOf(plot).size(), 1);
    MyAxis* rebuilt = axesOf(plot).first();
    EXPECT_EQ(rebuilt->getId(), id);
    EXPECT_EQ(look(rebuilt), before);
    EXPECT_EQ(labelNames(rebuilt), QStringList { QStringLiteral("b") });
}

TEST_F(Commands, UndoingAnAddGivesTheAxisBackAsItWas)
{
    ScriptedSource* src =
        peaks(QStringLiteral("src"), { { QStringLiteral("a"), -40 }, { QStringLiteral("b"), 35 } });
    MyCustomPlot* plot = view(src);
    MyAxis* axis = add(plot, channelOf(src, QStringLiteral("a")));
    ASSERT_NE(axis, nullptr);
    // A range below the one the next channel brings: restoring its upper end first would turn
    // the range round.
    axis->setRange(-30, -10);
    axis->setDefMax(-12);
    const QString before = look(axis);
    // b reaches 35, so adding it widens the range above zero, past the old upper end of -10.
    add(plot, channelOf(src, QStringLiteral("b")), axis);
    ASSERT_GT(axis->range().upper, 0);
    // The default upper limit changes after the add, so undo must restore the -12 recorded before
    // the add rather than keep the newer value.
    axis->setDefMax(100);

    controller->undo();
    ASSERT_EQ(axesOf(plot).size(), 1);
    // Exact comparison: undo must restore the range as it was, not one recomputed from the
    // remaining curve a.
    EXPECT_EQ(axis->range(), QCPRange(-30, -10));
    EXPECT_EQ(look(axis), before);
    EXPECT_EQ(labelNames(axis), QStringList { QStringLiteral("a") });
}

TEST_F(Commands, UndoingAnAddThatEmptiedItsAxisRemovesItAndRedoRebuildsIt)
{
    ScriptedSource* src = peaks(QStringLiteral("src"), { { QStringLiteral("a"), 2000 } });
    MyCustomPlot* plot = view(src);
    MyAxis* axis = add(plot, channelOf(src, QStringLiteral("a")));
    ASSERT_NE(axis, nullptr);
    // Limits and range are changed after the add command, so the redo below must bring back these
    // later values, not the ones the axis had when it was first made.
    axis->setDefMin(0);
    axis->setDefMax(2.5);
    axis->setRange(0, 2.5);
    const int id = axis->getId();
    const QString before = look(axis);

    controller->undo();
    // a was the axis's only channel, so undoing its add leaves the axis empty; the axis is then
    // removed and the source no longer registers a.
    EXPECT_TRUE(axesOf(plot).isEmpty());
    EXPECT_TRUE(registered(src).isEmpty());

    controller->redo();
    ASSERT_EQ(axesOf(plot).size(), 1);
    MyAxis* rebuilt = axesOf(plot).first();
    // The rebuilt axis keeps the id of the axis that was removed, so later commands that refer to
    // that id still find it.
    EXPECT_EQ(rebuilt->getId(), id);
    EXPECT_EQ(look(rebuilt), before);
    EXPECT_EQ(labelNames(rebuilt), QStringList { QStringLiteral("a") });
    EXPECT_EQ(registered(src), QStringList { QStringLiteral("a") });
}

TEST_F(Commands, AMoveRescalesTheTargetAndItsUndoRestoresTheOrigin)
{
    ScriptedSource* src = peaks(QStringLiteral("src"),
        { { QStringLiteral("big"), 800 }, { QStringLiteral("keep"), 600 },
            { QStringLiteral("small"), 1 } });
    MyCustomPlot* from = view(src, QStringLiteral("from"));
    MyCustomPlot* to = view(src, QStringLiteral("to"));
    const QSharedPointer<MyChannel> big = channelOf(src, QStringLiteral("big"));
    MyAxis* origin = add(from, big);
    // keep stays on the origin axis, so moving big does not empty it and the origin survives to
    // take big back on undo.
    add(from, channelOf(src, QStringLiteral("keep")), origin);
    MyAxis* target = add(to, channelOf(src, QStringLiteral("small")));
    ASSERT_NE(origin, nullptr);
    ASSERT_NE(target, nullptr);
    // The target first fits only small, which peaks at 1, so the move must widen it by a factor of
    // about 800.
    target->setRange(0, 1);

    // The arguments name the destination view, then the source view, the target axis, the origin
    // axis and the channel to move.
    controller->addUndoCommand(new MoveChannelCommand(to, from, target, origin, big), true);
    EXPECT_FALSE(from->hasIO(big));
    EXPECT_TRUE(target->hasLabel(big->getId()));
    // The target shows both curves now: 0 to 800 with the plot's margin.
    const double scale = std::pow(10.0, target->getExponent());
    EXPECT_LE(target->range().lower * scale, 0.0);
    EXPECT_GE(target->range().upper * scale, 800.0);
    EXPECT_LT(target->range().upper * scale, 900.0);

    controller->undo();
    EXPECT_FALSE(to->hasIO(big));
    EXPECT_TRUE(from->hasIO(big));
    EXPECT_TRUE(origin->hasLabel(big->getId()));
    EXPECT_EQ(labelNames(target), QStringList { QStringLiteral("small") });
    // The target shows its own curve again as it did before.
    EXPECT_EQ(target->range(), QCPRange(0, 1));
    EXPECT_EQ(target->getExponent(), 0);
}

TEST_F(Commands, ADeletedAxisOfThreeChannelsComesBackInOrder)
{
    ScriptedSource* src = peaks(QStringLiteral("src"),
        { { QStringLiteral("x"), 30 }, { QStringLiteral("yy"), 20 },
            { QStringLiteral("zzz"), 10 } });
    MyCustomPlot* plot = view(src);
    MyAxis* axis = add(plot, channelOf(src, QStringLiteral("x")));
    add(plot, channelOf(src, QStringLiteral("yy")), axis);
    add(plot, channelOf(src, QStringLiteral("zzz")), axis);
    // Default limits and the logarithmic flag are set on the axis that holds all three channels,
    // so the rebuilt axis must restore them as well as the label order.
    axis->setAttribute(QStringLiteral("Default lower"), QStringLiteral("1"));
    axis->setAttribute(QStringLiteral("Default upper"), QStringLiteral("40"));
    axis->setAttribute(QStringLiteral("Logarithmic"), QStringLiteral("true"));
    const QStringList order = labelNames(axis);
    ASSERT_EQ(order.size(), 3);
    const QString before = look(axis);
    const int id = axis->getId();

    controller->addUndoCommand(new DeleteAxisCommand(plot, axis), true);
    // The undo text carries the axis id, so the rebuilt axis can be checked against it.
    EXPECT_EQ(stack()->undoText(), QStringLiteral("Delete Axis ") + QString::number(id));
    EXPECT_TRUE(axesOf(plot).isEmpty());
    EXPECT_TRUE(registered(src).isEmpty());
    // All three channels sat on the deleted axis, so the view keeps no IOs and the source
    // registers none.
    EXPECT_TRUE(plot->getIOs().isEmpty());

    controller->undo();
    ASSERT_EQ(axesOf(plot).size(), 1);
    MyAxis* back = axesOf(plot).first();
    EXPECT_EQ(labelNames(back), order);
    EXPECT_EQ(look(back), before);
    // Registration comes back in the original order x, yy, zzz, not in the order the labels happen
    // to be rebuilt.
    EXPECT_EQ(registered(src),
        (QStringList { QStringLiteral("x"), QStringLiteral("yy"), QStringLiteral("zzz") }));
    // After the undo, the same entry is waiting to be redone under the same text.
    EXPECT_EQ(stack()->redoText(), QStringLiteral("Delete Axis ") + QString::number(id));
}

TEST_F(Commands, UndoingSetTRestoresTheTimeChannelOfItsLastRedo)
{
    ScriptedSource* src =
        peaks(QStringLiteral("src"), { { QStringLiteral("u"), 5 }, { QStringLiteral("v"), 7 } });
    MyCustomPlot* plot = view(src);
    const QSharedPointer<MyChannel> original = plot->getT();
    const QSharedPointer<MyChannel> u = channelOf(src, QStringLiteral("u"));
    const QSharedPointer<MyChannel> v = channelOf(src, QStringLiteral("v"));

    controller->addUndoCommand(new SetTCommand(plot, u), true);
    // Redo replaces the time channel with u and records the channel it replaced, which is
    // original.
    EXPECT_EQ(plot->getT(), u);
    controller->undo();
    EXPECT_EQ(plot->getT(), original);

    // Changed by other means meanwhile: the next redo remembers the channel it replaces now.
    plot->setT(v);
    // The redo replaces v this time, so v is what it records and what the following undo restores,
    // not the channel recorded on the first redo.
    controller->redo();
    EXPECT_EQ(plot->getT(), u);
    controller->undo();
    EXPECT_EQ(plot->getT(), v);
}

TEST_F(Commands, NewViewsShareTheHeightOfThePlotArea)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* first = view(src, QStringLiteral("v1"));
    // settle runs before any area is measured, so the sizes read below are the laid-out sizes.
    settle();
    ToolWindowManagerArea* firstArea = area->areaOf(first->getDock());
    ASSERT_NE(firstArea, nullptr);
    // A single view fills the whole plot area.
    EXPECT_EQ(firstArea->size(), area->wrapper()->size());

    std::vector<MyCustomPlot*> plots { first };
    for (int i = 2; i <= 4; ++i)
        plots.push_back(view(src, QStringLiteral("v") + QString::number(i)));
    settle();
    const int total = area->wrapper()->height();
    int previousY = -1;
    for (MyCustomPlot* plot : plots) {
        ToolWindowManagerArea* shown = area->areaOf(plot->getDock());
        ASSERT_NE(shown, nullptr);
        // A quarter each, the splitter handles taken out.
        EXPECT_NEAR(shown->height(), total / 4.0, 8.0)
            << plot->getDock()->windowTitle().toStdString();
        const int y = shown->mapTo(area, QPoint(0, 0)).y();
        // Each area's top edge lies below the previous one, so the views are stacked in the order
        // they were created.
        EXPECT_GT(y, previousY);
        previousY = y;
    }
    // The screenshot is written to the test output directory so the layout can be inspected by
    // eye.
    window->grab().save(testOutputDir() + QStringLiteral("/app-four-views.png"));
}

namespace {

// Two views of one source: "one" with three value axes, oldest first: "a" and "b" (custom name
// and colour) with default limits, "c" alone, "d" with a default upper limit; "two" with "a"
// on one axis.
struct TwoViews
{
    // Everything a table row needs to act on one freshly built pair of views.
    ScriptedSource* source = nullptr;
    MyCustomPlot* one = nullptr;
    MyCustomPlot* two = nullptr;
    QList<MyAxis*> axes; // of one, oldest first
    QList<QSharedPointer<MyChannel>> channels; // of one: a, b, c, d
};

} // namespace

// Every structural command, done and undone, gives back the channel selection of every view of
// its source, byte for byte, as Copy Channel Selection writes it; its redo gives back what it did.
TEST_F(Commands, EachStructuralCommandUndoneGivesBackEveryViewsSelection)
{
    // Each build makes a source with a new name, src1, src2, …, so the rows never share a source
    // or its views.
    int made = 0;
    const auto build = [&] {
        TwoViews views;
        views.source = peaks(QStringLiteral("src%1").arg(++made),
            { { QStringLiteral("a"), 40 }, { QStringLiteral("b"), 30 }, { QStringLiteral("c"), 2000 },
                { QStringLiteral("d"), 5 } });
        views.one = view(views.source, QStringLiteral("one"));
        views.two = view(views.source, QStringLiteral("two"));
        for (const char* name : { "a", "b", "c", "d" })
            views.channels << channelOf(views.source, QLatin1String(name));
        // b gets its own name and colour so the selection text has to carry them through every
        // command and its undo.
        views.channels.at(1)->setName(QStringLiteral("Bee"), true);
        views.channels.at(1)->setColor(QColor(0, 200, 0), true);
        // Each addAxis call gives view one a new axis, so the order is (a, Bee), then c, then d.
        MyAxis* first = add(views.one, views.channels.at(0), views.one->addAxis());
        add(views.one, views.channels.at(1), first);
        first->setAttribute(QStringLiteral("Default lower"), QStringLiteral("-5"));
        first->setAttribute(QStringLiteral("Default upper"), QStringLiteral("50"));
        add(views.one, views.channels.at(2), views.one->addAxis());
        MyAxis* third = add(views.one, views.channels.at(3), views.one->addAxis());
        third->setAttribute(QStringLiteral("Default upper"), QStringLiteral("7"));
        add(views.two, channelOf(views.source, QStringLiteral("a")), views.two->addAxis());
        // Read after all adds so axes.at(0..2) match the oldest-first order that the rows index
        // into.
        views.axes = axesOf(views.one);
        return views;
    };
    // What Copy Channel Selection writes of each view of the source in the plot area, in the
    // order of the views.
    const auto selections = [this](DataSource* source) {
        QStringList texts;
        for (const QPointer<MyCustomPlot>& plot : controller->getPlots()) {
            // Views whose dock is no longer a tool window of the area are skipped. That is how
            // closing view one's tab changes the text in the Delete Plot row.
            if (plot && plot->getDataSource() == source
                && area->toolWindows().contains(plot->getDock()))
                texts << plot->getDock()->windowTitle() + QLatin1Char(':')
                        + controller->generateChs(plot);
        }
        // One line per view, its title, a colon and its channel selection, so a change in any view
        // of the source shows up as a change in the joined text.
        return texts.join(QLatin1Char('\n'));
    };
    // Every command is pushed through the controller, the same path the application uses, so the
    // stack count check applies to all rows alike.
    const auto push = [this](QUndoCommand* command) { controller->addUndoCommand(command, true); };

    const struct
    {
        const char* name;
        std::function<void(TwoViews&)> run;
    } rows[] = {
        { "Add Channel to an axis with channels",
            [&](TwoViews& v) {
                // The channel is made here from the source rather than taken from it, so the
                // command adds a channel the source did not list before.
                push(new AddChannelCommand(v.one, v.axes.at(0),
                    QSharedPointer<MyChannel>::create(v.source, QStringLiteral("a*2")), true));
            } },
        { "Add Channel onto a new axis",
            [&](TwoViews& v) { push(new AddChannelCommand(v.one, nullptr, channelOf(v.source, QStringLiteral("c")), true)); } },
        { "Move Channel, the first of its axis, to another axis",
            [&](TwoViews& v) { push(new MoveChannelCommand(v.one, v.one, v.axes.at(2), v.axes.at(0), v.channels.at(0))); } },
        { "Move Channel to another view",
            [&](TwoViews& v) {
                // View two has a single axis, holding a, so a moves onto an axis that already
                // holds a curve.
                push(new MoveChannelCommand(v.two, v.one, axesOf(v.two).first(), v.axes.at(0), v.channels.at(0)));
            } },
        { "Move Channel that leaves its axis empty",
            [&](TwoViews& v) { push(new MoveChannelCommand(v.one, v.one, v.axes.at(0), v.axes.at(1), v.channels.at(2))); } },
        { "Move Channel onto a new axis",
            [&](TwoViews& v) { push(new MoveChannelCommand(v.one, v.one, nullptr, v.axes.at(0), v.channels.at(0))); } },
        { "Delete Channel, the first of its axis",
            [&](TwoViews& v) { push(new DeleteChannelCommand(v.one, v.axes.at(0), v.channels.at(0), true)); } },
        { "Delete Channel alone on its axis",
            [&](TwoViews& v) { push(new DeleteChannelCommand(v.one, v.axes.at(1), v.channels.at(2), true)); } },
        { "Delete Axis, the oldest",
            [&](TwoViews& v) { push(new DeleteAxisCommand(v.one, v.axes.at(0))); } },
        { "Delete Axis in the middle",
            [&](TwoViews& v) { push(new DeleteAxisCommand(v.one, v.axes.at(1))); } },
        { "Delete Axis, the newest",
            [&](TwoViews& v) { push(new DeleteAxisCommand(v.one, v.axes.at(2))); } },
        { "Set T",
            [&](TwoViews& v) { push(new SetTCommand(v.one, channelOf(v.source, QStringLiteral("d")))); } },
        { "Add Plot", [&](TwoViews& v) { view(v.source, QStringLiteral("three")); } },
        // What closing the view's tab pushes.
        { "Delete Plot", [&](TwoViews& v) { area->removeToolWindow(v.one->getDock()); } },
        { "Add Comment",
            [&](TwoViews& v) { push(new AddCommentCommand(v.one, 2, QStringLiteral("//note"))); } },
        { "Apply Channel Editor Changes",
            [&](TwoViews& v) { controller->setChs(v.one, QStringLiteral("d\nc$a")); } },
    };
    // Each row starts from a fresh build, so one row's leftover state cannot hide a difference in
    // another.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TwoViews views = build();
        const int count = stack()->count();
        const QString before = selections(views.source);
        row.run(views);
        // Each action must push exactly one undo entry, so the single undo below undoes all of it.
        ASSERT_EQ(stack()->count(), count + 1);
        const QString done = selections(views.source);
        // The action has to change some view's selection; otherwise the undo check below would
        // pass without testing anything.
        ASSERT_NE(done, before);
        controller->undo();
        EXPECT_EQ(selections(views.source), before);
        controller->redo();
        EXPECT_EQ(selections(views.source), done);
        // The second undo checks that a redone command can be undone again and still gives back
        // the original selection.
        controller->undo();
        EXPECT_EQ(selections(views.source), before);
    }
}

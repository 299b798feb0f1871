// The structural commands on real views: axes deleted and rebuilt with their attributes, moves
// that rescale, deleted axes that come back in order, the time channel's round trip, and where
// new views go in the plot area.

#include "AppTestSupport.h"
#include "StructuralCommands.h"
#include "XAxis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Commands : public ControllerTest
{
protected:
    // A source with "t" (0..1 s) and values of the given sizes: a ramp to each peak.
    ScriptedSource* peaks(const QString& name, const std::vector<std::pair<QString, double>>& ios)
    {
        std::vector<ScriptedSource::IOSpec> specs;
        ScriptedSource::IOSpec time { QStringLiteral("t"), {}, IOType::Double,
            QStringLiteral("s") };
        for (int i = 0; i <= 10; ++i)
            time.samples.push_back(i * 0.1);
        specs.push_back(time);
        for (const auto& [io, peak] : ios) {
            ScriptedSource::IOSpec spec { io, {}, IOType::Double, QString() };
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
            const QSharedPointer<MyChannel> channel = label.channel.toStrongRef();
            names << (channel ? channel->getName() : QStringLiteral("gone"));
        }
        return names;
    }

    // Default limits, logarithmic flag and exponent of an axis.
    static QString look(MyAxis* axis)
    {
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
    axis->setAttribute(QStringLiteral("Default lower"), QStringLiteral("-5"));
    axis->setAttribute(QStringLiteral("Default upper"), QStringLiteral("50"));
    axis->setRange(-5, 50);
    const int id = axis->getId();
    const QString before = look(axis);
    add(plot, channelOf(src, QStringLiteral("b")), axis);

    plot->axisRect()->removeAxis(axis);
    ASSERT_TRUE(axesOf(plot).size() == 0);
    controller->undo();
    controller->redo();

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
    add(plot, channelOf(src, QStringLiteral("b")), axis);
    ASSERT_GT(axis->range().upper, 0);
    axis->setDefMax(100);

    controller->undo();
    ASSERT_EQ(axesOf(plot).size(), 1);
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
    axis->setDefMin(0);
    axis->setDefMax(2.5);
    axis->setRange(0, 2.5);
    const int id = axis->getId();
    const QString before = look(axis);

    controller->undo();
    EXPECT_TRUE(axesOf(plot).isEmpty());
    EXPECT_TRUE(registered(src).isEmpty());

    controller->redo();
    ASSERT_EQ(axesOf(plot).size(), 1);
    MyAxis* rebuilt = axesOf(plot).first();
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
    add(from, channelOf(src, QStringLiteral("keep")), origin);
    MyAxis* target = add(to, channelOf(src, QStringLiteral("small")));
    ASSERT_NE(origin, nullptr);
    ASSERT_NE(target, nullptr);
    target->setRange(0, 1);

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
    axis->setAttribute(QStringLiteral("Default lower"), QStringLiteral("1"));
    axis->setAttribute(QStringLiteral("Default upper"), QStringLiteral("40"));
    axis->setAttribute(QStringLiteral("Logarithmic"), QStringLiteral("true"));
    const QStringList order = labelNames(axis);
    ASSERT_EQ(order.size(), 3);
    const QString before = look(axis);
    const int id = axis->getId();

    controller->addUndoCommand(new DeleteAxisCommand(plot, axis), true);
    EXPECT_EQ(stack()->undoText(), QStringLiteral("Delete Axis ") + QString::number(id));
    EXPECT_TRUE(axesOf(plot).isEmpty());
    EXPECT_TRUE(registered(src).isEmpty());
    EXPECT_TRUE(plot->getIOs().isEmpty());

    controller->undo();
    ASSERT_EQ(axesOf(plot).size(), 1);
    MyAxis* back = axesOf(plot).first();
    EXPECT_EQ(labelNames(back), order);
    EXPECT_EQ(look(back), before);
    EXPECT_EQ(registered(src),
        (QStringList { QStringLiteral("x"), QStringLiteral("yy"), QStringLiteral("zzz") }));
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
    EXPECT_EQ(plot->getT(), u);
    controller->undo();
    EXPECT_EQ(plot->getT(), original);

    // Changed by other means meanwhile: the next redo remembers the channel it replaces now.
    plot->setT(v);
    controller->redo();
    EXPECT_EQ(plot->getT(), u);
    controller->undo();
    EXPECT_EQ(plot->getT(), v);
}

TEST_F(Commands, NewViewsShareTheHeightOfThePlotArea)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    MyCustomPlot* first = view(src, QStringLiteral("v1"));
    settle();
    ToolWindowManagerArea* firstArea = area->areaOf(first->getDock());
    ASSERT_NE(firstArea, nullptr);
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
        EXPECT_GT(y, previousY);
        previousY = y;
    }
    window->grab().save(testOutputDir() + QStringLiteral("/app-four-views.png"));
}

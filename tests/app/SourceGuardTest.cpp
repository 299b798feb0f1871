// Commands reach a source only through their living plot: once the views of a source and the
// source itself are gone, undoing and redoing everything does nothing; a channel of another
// source is shown but its registry is left alone.

#include "AppTestSupport.h"
#include "StructuralCommands.h"

#include <gtest/gtest.h>

namespace {

class SourceGuard : public ControllerTest
{
};

} // namespace

TEST_F(SourceGuard, CommandsOfAGoneSourceDoNothing)
{
    auto* src = rampSource(
        QStringLiteral("src"), { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("u") });
    src->deleteOnClose = true;
    MyCustomPlot* plot = view(src);
    add(plot, channelOf(src, QStringLiteral("a")));
    MyAxis* own = add(plot, channelOf(src, QStringLiteral("b")), plot->addAxis());
    ASSERT_NE(own, nullptr);
    controller->addUndoCommand(new DeleteAxisCommand(plot, own), true);
    controller->addUndoCommand(new SetTCommand(plot, channelOf(src, QStringLiteral("u"))), true);
    const int steps = stack()->count();

    controller->removeViewsOf(src);
    src->close();
    settle();
    ASSERT_FALSE(sources[0]);
    channels.clear();
    EXPECT_TRUE(controller->getPlots().empty());

    MessageLog log;
    for (int i = 0; i < steps; ++i)
        controller->undo();
    for (int i = 0; i < steps; ++i)
        controller->redo();
    for (int i = 0; i < steps; ++i)
        controller->undo();
    EXPECT_EQ(stack()->index(), 0);
    EXPECT_TRUE(controller->getPlots().empty());
    EXPECT_TRUE(area->toolWindows().isEmpty());
    EXPECT_EQ(log.count(QtWarningMsg, QString()), 0)
        << log.texts(QtWarningMsg).join(QLatin1Char('\n')).toStdString();
}

TEST_F(SourceGuard, AChannelOfAnotherSourceLeavesItsRegistryAlone)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("a") });
    ScriptedSource* other = rampSource(QStringLiteral("other"), { QStringLiteral("x") });
    MyCustomPlot* plot = view(src);
    const QSharedPointer<MyChannel> foreign = channelOf(other, QStringLiteral("x"));

    MessageLog log;
    add(plot, foreign);
    EXPECT_TRUE(plot->hasIO(foreign));
    EXPECT_TRUE(registered(other).isEmpty());
    EXPECT_TRUE(registered(src).isEmpty());
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("x.*belongs to another source")), 1);

    // The other source goes; the command only looks at the channel's source, never through it.
    delete other;
    controller->undo();
    EXPECT_FALSE(plot->hasIO(foreign));
    controller->redo();
    EXPECT_TRUE(plot->hasIO(foreign));
    EXPECT_TRUE(registered(src).isEmpty());
}

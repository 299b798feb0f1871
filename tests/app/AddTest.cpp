// Adding IOs by their IO-tree names: the questions for many IOs, the group and "rawValue" rules,
// the view chosen, one undo step per addition, and channels that fail.

#include "AppTestSupport.h"
#include "ChannelEvaluator.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Fails every evaluation, as a broken interpreter would.
class ThrowingEvaluator : public ChannelEvaluator
{
public:
    // Every call throws instead of returning, so each channel the controller evaluates fails with
    // this text.
    bool evaluate(MyChannel&, const QString&, bool) override
    {
        throw std::runtime_error("evaluation exploded");
    }
};

// Adds helpers for registered sources, IO-name groups, a plot's channel names and view selection
// to the controller fixture.
class Add : public ControllerTest
{
protected:
    // A registered source with "t" and the IOs named, ten samples each.
    ScriptedSource* registeredSource(const QString& name, const QStringList& ios)
    {
        // Registering makes the source's IOs reachable by the "<source>_<io>" names that addToPlot
        // takes.
        ScriptedSource* made = rampSource(name, ios, 10);
        controller->registerSource(made);
        return made;
    }

    // Numbered names from 1: group("G_", 3) gives G_1, G_2, G_3, the members that "<source>_G"
    // stands for in these tests.
    static QStringList group(const QString& prefix, int n)
    {
        QStringList names;
        for (int i = 1; i <= n; ++i)
            names << prefix + QString::number(i);
        return names;
    }

    // The channel names a plot shows, in order.
    static QStringList shown(MyCustomPlot* plot)
    {
        QStringList names;
        // The plot holds its channels weakly; toStrongRef yields the live ones in plot order.
        for (const QSharedPointer<MyChannel>& channel : toStrongRef(plot->getIOs()))
            names << channel->getName();
        return names;
    }

    MyCustomPlot* lastPlot() const
    {
        const auto plots = controller->getPlots();
        // The newest view is taken to be the last of getPlots; null when there is no view at all.
        return plots.empty() ? nullptr : plots.back().data();
    }

    // Selection goes through the dock, as a click on a view would.
    void select(MyCustomPlot* plot) { controller->dockSelected(plot->getDock()); }
};

} // namespace

TEST_F(Add, ManyIOsAreAskedForAndAddedAsOneStep)
{
    struct Case
    {
        const char* name;
        int count;
        // The question's kind: 0 none, 1 "Yes/No" question, 2 "Ok/No" warning.
        int asks;
        QMessageBox::StandardButton answer;
        bool added;
    };
    // The limits traced: 10 IOs need no question, 11 to 250 a Yes/No question, 251 a warning; a No
    // at either question adds nothing.
    const Case cases[] = {
        { "ten_without_question", 10, 0, QMessageBox::NoButton, true },
        { "eleven_yes", 11, 1, QMessageBox::Yes, true },
        { "eleven_no", 11, 1, QMessageBox::No, false },
        { "two_hundred_fifty_yes", 250, 1, QMessageBox::Yes, true },
        { "two_hundred_fifty_one_ok", 251, 2, QMessageBox::Ok, true },
        { "two_hundred_fifty_one_no", 251, 2, QMessageBox::No, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // A fresh source named after the case, so a case never finds an earlier case's view.
        registeredSource(name, group(QStringLiteral("G_"), c.count));
        const int steps = stack()->index();
        // Anchored pattern, so only this exact title takes the scripted answer.
        const QString title = QStringLiteral("^Add %1 I/Os$").arg(c.count);
        if (c.asks == 1)
            scriptedDialogs().answerMessage(title,
                ScriptedDialogs::exactly(QStringLiteral("Do you really want to add %1 I/Os").arg(c.count)),
                c.answer);
        if (c.asks == 2)
            scriptedDialogs().answerMessage(title,
                ScriptedDialogs::exactly(
                    QStringLiteral("Do you really want to add %1 I/Os?\nThis can cause issues!")
                        .arg(c.count)),
                c.answer);
        // Cleared so the checks below see only this addition's signals.
        recorder->clear();

        controller->addToPlot(name + QStringLiteral("_G"));

        // Every scripted answer was used; with no question scripted, none was expected either.
        EXPECT_EQ(scriptedDialogs().pending(), 0);
        if (c.asks != 0) {
            const auto& request = scriptedDialogs().requests().back();
            EXPECT_EQ(request.parent, area);
            EXPECT_EQ(request.icon, c.asks == 1 ? QMessageBox::Question : QMessageBox::Warning);
            // No default button, so an accidental Enter cannot confirm the addition.
            EXPECT_EQ(request.defaultButton, QMessageBox::NoButton);
        }
        // A new view of the source is in the plot area.
        MyCustomPlot* plot = lastPlot();
        // A view counts as made only when it is the newest, carries the source's name and is
        // docked in the plot area.
        const bool madeView = plot && plot->getDock()->windowTitle() == name
            && area->toolWindows().contains(plot->getDock());
        if (!c.added) {
            EXPECT_FALSE(madeView);
            EXPECT_EQ(stack()->index(), steps);
            // A declined addition leaves no undo step and does not announce a channel change.
            EXPECT_TRUE(recorder->of(QStringLiteral("chsChanged")).isEmpty());
            continue;
        }
        ASSERT_TRUE(madeView);
        EXPECT_EQ(shown(plot), group(QStringLiteral("G_"), c.count));
        EXPECT_EQ(stack()->index(), steps + 1);
        EXPECT_EQ(stack()->text(steps), QStringLiteral("Add %1 I/Os").arg(c.count));
        // The last announcement names the new view's channel set.
        EXPECT_EQ(recorder->of(QStringLiteral("chsChanged")).last(),
            QStringLiteral("chsChanged(set,%1,true)").arg(controller->getChs(plot)));
        // One undo takes the whole addition back, the new view included.
        controller->undo();
        EXPECT_FALSE(area->toolWindows().contains(plot->getDock()));
        // Each case must have used its own script before the next one queues answers.
        scriptedDialogs().verifyAndReset();
    }
}

TEST_F(Add, GroupsOfAShownIOInATree)
{
    ScriptedSource* tree = registeredSource(QStringLiteral("tree"),
        { QStringLiteral("A"), QStringLiteral("A_x"), QStringLiteral("A_y"), QStringLiteral("B"),
            QStringLiteral("B_rawValue"), QStringLiteral("C"), QStringLiteral("D") });
    // The group rules below hold for the tree view; the flat check at the end shows the contrast.
    ASSERT_EQ(tree->getView(), ViewType::Tree);
    MyCustomPlot* plot = view(tree);
    // A, B and C are shown; D is not.
    for (const char* name : { "A", "B", "C" })
        add(plot, channelOf(tree, QString::fromLatin1(name)));
    select(plot);

    struct Case
    {
        const char* name;
        const char* ioname;
        QStringList added;
    };
    // tree_A is shown and has members, so its members are added; tree_B's only member is
    // B_rawValue, so B itself is added; tree_C has no members, so C is added again.
    const Case cases[] = {
        { "shown_with_group", "tree_A", { QStringLiteral("A_x"), QStringLiteral("A_y") } },
        { "lone_raw_value_adds_the_io", "tree_B", { QStringLiteral("B") } },
        { "shown_without_group", "tree_C", { QStringLiteral("C") } },
        { "not_shown", "tree_D", { QStringLiteral("D") } },
        { "group_member", "tree_A_x", { QStringLiteral("A_x") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = shown(plot);
        controller->addToPlot(QString::fromLatin1(c.ioname));
        // An IO that is already shown is appended again, not skipped: C ends up twice.
        EXPECT_EQ(shown(plot), before + c.added);
        // Every addition goes to the selected view; no new view is made.
        EXPECT_EQ(controller->getPlots().size(), 1u);
    }

    // Presented flat, a shown IO is added alone.
    tree->setView(ViewType::Flat);
    const QStringList before = shown(plot);
    controller->addToPlot(QStringLiteral("tree_A"));
    EXPECT_EQ(shown(plot), before + QStringList { QStringLiteral("A") });
}

TEST_F(Add, TheViewAnIOGoesTo)
{
    ScriptedSource* first = registeredSource(QStringLiteral("first"), { QStringLiteral("A") });
    ScriptedSource* second = registeredSource(QStringLiteral("second"), { QStringLiteral("A") });
    // Titled as first's histogram and Fourier views; plain is first's only plain view.
    MyCustomPlot* histogram = view(first, QStringLiteral("first - Histogram"));
    MyCustomPlot* fourier = view(first, QStringLiteral("first - Fourier"));
    MyCustomPlot* other = view(second);
    MyCustomPlot* plain = view(first);

    // A histogram view selected: the first plain view of the source.
    select(histogram);
    controller->addToPlot(QStringLiteral("first_A"));
    // The IO went to the plain view, which also became selected; the spectrum views stay empty.
    EXPECT_EQ(shown(plain), QStringList { QStringLiteral("A") });
    EXPECT_EQ(controller->getSelectedDock(), plain->getDock());
    EXPECT_TRUE(shown(histogram).isEmpty());
    EXPECT_TRUE(shown(fourier).isEmpty());

    // Another source's view selected: that source's IO goes to its own view.
    select(other);
    controller->addToPlot(QStringLiteral("first_A"));
    // An IO goes to its own source's view, not to the selected view of another source.
    EXPECT_EQ(shown(plain).size(), 2);
    EXPECT_TRUE(shown(other).isEmpty());

    // No plain view of the source: a new one.
    controller->removePlot(plain);
    select(histogram);
    // With plain removed, first has no plain view left, so the addition makes a new one named
    // after the source.
    controller->addToPlot(QStringLiteral("first_A"));
    MyCustomPlot* made = lastPlot();
    ASSERT_NE(made, other);
    EXPECT_EQ(made->getDock()->windowTitle(), QStringLiteral("first"));
    EXPECT_EQ(shown(made), QStringList { QStringLiteral("A") });
    EXPECT_EQ(controller->getSelectedDock(), made->getDock());

    // A name no source begins: nothing, and the editor shows the selected view.
    recorder->clear();
    controller->addToPlot(QStringLiteral("third_A"));
    // Even an unmatched name announces one channel change, for the selected view's editor.
    EXPECT_EQ(recorder->of(QStringLiteral("chsChanged")).size(), 1);
}

TEST_F(Add, TwoIOsWithoutViewAreOneStepWithTheirView)
{
    ScriptedSource* pair = registeredSource(QStringLiteral("pair"), { QStringLiteral("G_1"), QStringLiteral("G_2") });
    const int steps = stack()->count();
    controller->addToPlot(QStringLiteral("pair_G"));
    ASSERT_EQ(controller->getPlots().size(), 1u);
    MyCustomPlot* plot = lastPlot();
    EXPECT_EQ(shown(plot), QStringList({ QStringLiteral("G_1"), QStringLiteral("G_2") }));
    EXPECT_EQ(stack()->count(), steps + 1);
    // registered lists the source's channels other than t; both new channels are registered with
    // the source.
    EXPECT_EQ(registered(pair), QStringList({ QStringLiteral("G_1"), QStringLiteral("G_2") }));

    // Undo removes the view and both registrations together; redo brings the view back with both
    // channels.
    controller->undo();
    EXPECT_FALSE(area->toolWindows().contains(plot->getDock()));
    EXPECT_TRUE(registered(pair).isEmpty());
    controller->redo();
    EXPECT_TRUE(area->toolWindows().contains(plot->getDock()));
    EXPECT_EQ(shown(plot).size(), 2);
}

TEST_F(Add, AFailingChannelIsReportedAndTheStepClosed)
{
    ScriptedSource* spectra = registeredSource(QStringLiteral("spectra"), { QStringLiteral("G_1"), QStringLiteral("G_2") });
    MyCustomPlot* fourier = view(spectra, QStringLiteral("spectra - Fourier"));
    MyCustomPlot* plain = view(spectra);
    select(fourier);
    const QStringList registeredBefore = registered(spectra);
    ThrowingEvaluator throwing;
    // The evaluator is process-wide, so it is set back right after the addition.
    ChannelEvaluator::setInstance(&throwing);
    recorder->clear();
    // The selected spectrum view keeps the addition; its formulas fail.
    controller->addToPlot(QStringLiteral("spectra_G"));
    ChannelEvaluator::setInstance(nullptr);

    // One error per channel, G_1 and G_2: a failing channel is reported and the next one is still
    // tried.
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")),
        QStringList({ QStringLiteral("errorMessage(Add Channel failed,evaluation exploded)"),
            QStringLiteral("errorMessage(Add Channel failed,evaluation exploded)") }));
    // The failed channels are not left in the view.
    EXPECT_TRUE(shown(fourier).isEmpty());
    // The spectrum view's own time channel stays; the failed channels are not registered.
    EXPECT_EQ(registered(spectra), registeredBefore);

    // The macro is closed: the next addition is a step of its own.
    const int steps = stack()->count();
    add(plain, channelOf(spectra, QStringLiteral("G_1")));
    // Exactly one new step shows that the failed addition's macro was ended and this add stands
    // alone.
    EXPECT_EQ(stack()->count(), steps + 1);
    controller->undo();
    EXPECT_TRUE(shown(plain).isEmpty());
    EXPECT_EQ(stack()->index(), steps);
}

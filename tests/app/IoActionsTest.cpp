// The IO tree's context actions through Controller::contextTriggered, with the real formula
// engine: derived formulas, Fourier and histogram views, empty channels, presentations, which
// source a path name belongs to, failures, and a time channel taken from another source.

#include "AppTestSupport.h"

#include "MessageCapture.h"
#include "MyIOAction.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// Fixture whose tests each start from one shown source "src" with an IO "Speed". Its helpers fire
// context-menu codes at a path name and read back the newest view and its last channel.
class IoActions : public ControllerTest
{
protected:
    // The base SetUp runs first so that controller exists before the source is shown in it.
    void SetUp() override
    {
        ControllerTest::SetUp();
        src = rampSource(QStringLiteral("src"), { QStringLiteral("Speed") });
        controller->showSource(src, false);
    }

    // Builds the action a tree menu entry would carry: path is the item's path name ("src",
    // "src_Speed") and code the IOAction value. The action lives on the stack, so it is destroyed
    // when trigger returns; the tests check only what contextTriggered did during the call.
    void trigger(const QString& path, int code)
    {
        MyIOAction action(path, QIcon(), QString(), static_cast<IOAction>(code), nullptr);
        controller->contextTriggered(&action);
    }

    // The plot of the newest view.
    MyCustomPlot* newestPlot() const
    {
        // getPlots lists views oldest first, so back() is the one opened last. An empty list gives
        // null, which callers catch with ASSERT before dereferencing.
        const auto plots = controller->getPlots();
        return plots.empty() ? nullptr : plots.back().data();
    }

    // A null plot gives an empty list and so a null result. A weak entry whose channel is already
    // gone also turns into null through toStrongRef.
    static QSharedPointer<MyChannel> lastChannel(MyCustomPlot* plot)
    {
        const auto ios = plot ? plot->getIOs() : QVector<QWeakPointer<MyChannel>>();
        return ios.isEmpty() ? QSharedPointer<MyChannel>() : ios.back().toStrongRef();
    }

    // Set in SetUp from rampSource; the fixture never deletes it.
    ScriptedSource* src = nullptr;
};

} // namespace

// Codes 4 to 14 each add a derived channel into the selected view. The channel's function must
// match the menu's formula exactly and evaluate to a valid, non-empty channel without an error
// message.
TEST_F(IoActions, DerivedChannelsGetTheirFormulaAndAreValid)
{
    // The formulas as the IO menu builds them: before, the IO's short name, after.
    struct Case
    {
        int code;
        const char* formula;
    };
    // Compared character for character: code 13 uses the lower-case function name and the
    // histogram formula has a blank after the comma.
    const std::vector<Case> cases = {
        { 4, "diff(Speed,t)" },
        { 5, "diff(diff(Speed,t),t)" },
        { 6, "int(Speed,t)" },
        { 7, "T1(Speed,0.01,0)" },
        { 8, "FiltFiltT1(Speed,0.001,0)" },
        { 9, "Highpass1(Speed,100)" },
        { 10, "Bandpass2(Speed,10,100)" },
        { 11, "Bandrejection2(Speed,10,100)" },
        { 12, "FourierSpectrum(Speed)" },
        { 13, "fourierspectrumslow(Speed)" },
        { 14, "Histogram(Speed, 20)" },
    };
    // The recorder is cleared per case, so the errorMessage check at the end covers only this
    // case's trigger.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        recorder->clear();
        trigger(QStringLiteral("src_Speed"), c.code);
        // Into the selected view of the source (the first one opens a view for it).
        ASSERT_TRUE(controller->getSelectedDock());
        const QSharedPointer<MyChannel> channel =
            lastChannel(controller->getSelectedDock()->getPlot());
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->getFunction(), QString::fromLatin1(c.formula));
        // On failure the channel's own error text is printed next to the assertion.
        EXPECT_TRUE(channel->isValid()) << channel->getError().toStdString();
        EXPECT_GT(channel->size(), 0);
        EXPECT_TRUE(recorder->of(QStringLiteral("errorMessage")).isEmpty());
    }
}

// Codes 12 to 14 open a new view of their own instead of adding to the selected one. The view is
// titled "src - Fourier" or "src - Histogram", and its time channel is replaced by a formula over
// the source.
TEST_F(IoActions, FourierAndHistogramViews)
{
    struct Case
    {
        int code;
        const char* title;
        const char* timeFormula;
        const char* timeUnit;
        const char* valuesUnit;
    };
    const std::vector<Case> cases = {
        { 12, "src - Fourier", "FourierFrequency(t)", "Hz", nullptr },
        { 13, "src - Fourier", "FourierFrequency(t)", "Hz", nullptr },
        { 14, "src - Histogram", "HistogramRange(Speed)", nullptr, "%" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Views of earlier cases stay open, so the count taken here lets the assertion demand
        // exactly one more; with two cases done it goes, for example, from 2 to 3.
        const std::size_t views = controller->getPlots().size();
        trigger(QStringLiteral("src_Speed"), c.code);
        // One view only: the values went into the view just opened.
        ASSERT_EQ(controller->getPlots().size(), views + 1);
        MyCustomPlot* plot = newestPlot();
        EXPECT_EQ(plot->getDock()->windowTitle(), QString::fromLatin1(c.title));
        // The view just opened also becomes the selected dock.
        EXPECT_EQ(controller->getSelectedDock(), plot->getDock());
        const QSharedPointer<MyChannel> time = plot->getT();
        ASSERT_TRUE(time);
        EXPECT_EQ(time->getFunction(), QString::fromLatin1(c.timeFormula));
        // A null unit in the table skips that check: the Fourier cases leave the values' unit
        // unchecked and the histogram case the time unit.
        if (c.timeUnit) {
            EXPECT_EQ(time->getUnit(), QString::fromLatin1(c.timeUnit));
        }
        // Only the transformed values go into the new view; Speed itself is not added beside them.
        ASSERT_EQ(plot->getIOs().size(), 1);
        const QSharedPointer<MyChannel> values = lastChannel(plot);
        if (c.valuesUnit) {
            EXPECT_EQ(values->getUnit(), QString::fromLatin1(c.valuesUnit));
        }
        EXPECT_TRUE(values->isValid()) << values->getError().toStdString();
        EXPECT_GT(values->size(), 0);
    }
}

// Code 1 on an IO opens a view titled with the source name holding the raw IO, a channel with an
// empty function. Code 2 on the source's own path opens a second, empty view.
TEST_F(IoActions, AddToNewViewAndNewView)
{
    trigger(QStringLiteral("src_Speed"), 1);
    ASSERT_EQ(controller->getPlots().size(), 1u);
    MyCustomPlot* plot = newestPlot();
    EXPECT_EQ(plot->getDock()->windowTitle(), QStringLiteral("src"));
    const QSharedPointer<MyChannel> channel = lastChannel(plot);
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->getName(), QStringLiteral("Speed"));
    EXPECT_TRUE(channel->getFunction().isEmpty());

    trigger(QStringLiteral("src"), 2);
    ASSERT_EQ(controller->getPlots().size(), 2u);
    EXPECT_TRUE(newestPlot()->getIOs().isEmpty());
}

// Code 3 on a source makes an empty channel numbered one past the highest number already used.
// Trace: channels numbered 1 and 4 plus two without a usable number give 5, not 2 or 3.
TEST_F(IoActions, NewChannelNumbers)
{
    // Returns an empty string when there is no view or channel, so a failure shows as a mismatch
    // instead of a crash.
    const auto newest = [this] {
        const QSharedPointer<MyChannel> channel = lastChannel(newestPlot());
        return channel ? channel->getOriginalName() : QString();
    };
    trigger(QStringLiteral("src_NewChannel"), 3);
    EXPECT_EQ(newest(), QStringLiteral("0//Empty Channel 1"));

    // Empty channels numbered 1 and 4 (made in either order), and two without a number.
    for (const char* text : { "0//Empty Channel 4", "0//Empty Channel", "0//Empty Channel x" }) {
        // Added with no view involved; the fixture's channels list holds a strong reference for
        // the rest of the test.
        const auto made = QSharedPointer<MyChannel>::create(src, QString::fromLatin1(text));
        src->addChannel(made, false);
        channels.append(made);
    }
    trigger(QStringLiteral("src_NewChannel"), 3);
    EXPECT_EQ(newest(), QStringLiteral("0//Empty Channel 5"));
    // The display name drops the "0//" part and has underscores in place of blanks.
    EXPECT_EQ(lastChannel(newestPlot())->getName(), QStringLiteral("Empty_Channel_5"));
}

// Codes 19 to 22 switch the source's presentation. Choosing the presentation already in use must
// not rebuild the tree, and a rebuild replaces the source's branch instead of adding a second one,
// so the row count stays 1.
TEST_F(IoActions, PresentationsRebuildOnlyOnChange)
{
    // Precondition of the first case: were the source already Flat, choosing Flat would not
    // rebuild and the case would fail.
    ASSERT_NE(src->getView(), ViewType::Flat);
    struct Case
    {
        int code;
        ViewType view;
        bool rebuilt;
    };
    const std::vector<Case> cases = {
        { 20, ViewType::Flat, true },
        { 20, ViewType::Flat, false },
        { 19, ViewType::Tree, true },
        { 21, ViewType::FlatNoRaw, true },
        { 22, ViewType::Type, true },
        { 22, ViewType::Type, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        recorder->clear();
        trigger(QStringLiteral("src"), c.code);
        EXPECT_EQ(src->getView(), c.view);
        EXPECT_EQ(!recorder->of(QStringLiteral("treeModelChanged")).isEmpty(), c.rebuilt);
        EXPECT_EQ(treeModel->rowCount(), 1);
    }
}

// Codes 17 and 18 emit collapse and expand signals carrying the item's path name unchanged, for a
// group path as well as for a bare source name.
TEST_F(IoActions, CollapseAndExpandSayThePathName)
{
    recorder->clear();
    trigger(QStringLiteral("src_Group"), 17);
    trigger(QStringLiteral("src"), 18);
    EXPECT_EQ(recorder->of(QStringLiteral("collapse")),
        QStringList { QStringLiteral("collapse(src_Group)") });
    EXPECT_EQ(
        recorder->of(QStringLiteral("expand")), QStringList { QStringLiteral("expand(src)") });
}

// A path name belongs to the source whose name is its prefix, not to one whose name merely occurs
// inside it. Code 1 must open a view of "data.pad", and code 16 must close "data.pad" and leave
// "a.pad" open. Closing "a.pad" at the end lets the second round start with only "src" open.
TEST_F(IoActions, APathNameGoesToTheSourceWhoseNameBeginsIt)
{
    // Both orders of opening: "a.pad" occurs in "data.pad_Speed" but does not begin it.
    for (const bool dataFirst : { false, true }) {
        SCOPED_TRACE(dataFirst);
        ScriptedSource* first =
            rampSource(dataFirst ? QStringLiteral("data.pad") : QStringLiteral("a.pad"),
                { QStringLiteral("Speed") });
        ScriptedSource* second =
            rampSource(dataFirst ? QStringLiteral("a.pad") : QStringLiteral("data.pad"),
                { QStringLiteral("Speed") });
        controller->showSource(first, false);
        controller->showSource(second, false);
        ScriptedSource* data = dataFirst ? first : second;
        ScriptedSource* a = dataFirst ? second : first;

        trigger(QStringLiteral("data.pad_Speed"), 1);
        ASSERT_TRUE(newestPlot());
        EXPECT_EQ(newestPlot()->getDataSource(), data);

        trigger(QStringLiteral("data.pad"), 16);
        const std::vector<DataSource*> open = controller->getSources();
        EXPECT_EQ(std::count(open.begin(), open.end(), data), 0);
        EXPECT_EQ(std::count(open.begin(), open.end(), a), 1);
        controller->closeSource(QStringLiteral("a.pad"));
    }
}

// Unknown sources, unknown IOs (for codes 1 and 23) and codes absent from the menu are logged as
// critical messages. None of them opens a view or pushes an undo command.
TEST_F(IoActions, FailuresAreLoggedOrReported)
{
    MessageCapture log;
    // Counted before the failing triggers so that any undo command they pushed would show.
    const int stackBefore = stack()->count();
    trigger(QStringLiteral("nosource_Speed"), 1);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("Source not found")), 1);
    trigger(QStringLiteral("src_Nothing"), 1);
    trigger(QStringLiteral("src_Nothing"), 23);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("IO not found")), 2);
    trigger(QStringLiteral("src_Speed"), 15);
    trigger(QStringLiteral("src_Speed"), 24);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("Action not found: +15")), 1);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("Action not found: +24")), 1);
    EXPECT_TRUE(controller->getPlots().empty());
    EXPECT_EQ(stack()->count(), stackBefore);

    // A formula that does not evaluate is reported and shown all the same.
    recorder->clear();
    // Unlike code 1, code 4 on a missing IO still builds its derived channel: one "Channel Error"
    // message is emitted and the invalid channel is added to a view.
    trigger(QStringLiteral("src_Nothing"), 4);
    const QStringList errors = recorder->of(QStringLiteral("errorMessage"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("errorMessage(Channel Error,")));
    const QSharedPointer<MyChannel> failed = lastChannel(newestPlot());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->getFunction(), QStringLiteral("diff(Nothing,t)"));
    EXPECT_FALSE(failed->isValid());
}

// Code 23 needs a selected view; with none open it changes neither the views nor the undo stack.
TEST_F(IoActions, SetAsTWithoutViewDoesNothing)
{
    const int before = stack()->count();
    trigger(QStringLiteral("src_Speed"), 23);
    EXPECT_EQ(stack()->count(), before);
    EXPECT_TRUE(controller->getPlots().empty());
}

// The other source's time base runs twice as fast as its sample index: t is 0, 2, …, 20 for 11
// samples, and Speed is 0 to 10.
TEST_F(IoActions, ATimeChannelOfAnotherSourceStaysThroughChangesAndItsClose)
{
    // The other source's time base runs 0, 2, 4, ...; this one's 0, 0.1, 0.2, ...
    std::vector<double> slow;
    std::vector<double> speed;
    for (int i = 0; i < 11; ++i) {
        slow.push_back(2.0 * i);
        speed.push_back(i);
    }
    ScriptedSource* other = source(QStringLiteral("other"),
        { { QStringLiteral("t"), slow }, { QStringLiteral("Speed"), speed } });
    other->deleteOnClose = false;
    controller->showSource(other, false);

    // The view is selected so that code 23 has a view to set the time channel of.
    MyCustomPlot* plot = view(src);
    add(plot, channelOf(src, QStringLiteral("Speed")));
    controller->dockSelected(plot->getDock());
    trigger(QStringLiteral("other_t"), 23);
    ASSERT_TRUE(plot->getT());
    EXPECT_EQ(plot->getT()->getArray(), slow);
    EXPECT_EQ(plot->getT()->getDataSource(), other);

    // This view's own source changes: its time channel is not swapped for "src"'s "t".
    std::vector<MyIO> ios;
    std::vector<double> fast;
    for (int i = 0; i < 11; ++i)
        fast.push_back(0.1 * i);
    ios.emplace_back(src, QStringLiteral("t"), IOType::Double, QStringLiteral("s"), fast);
    ios.emplace_back(src, QStringLiteral("Speed"), IOType::Double, QString(), speed);
    src->replaceIOs(std::move(ios));
    // settle lets the queued updates from replaceIOs run before the time channel is checked.
    settle();
    EXPECT_EQ(plot->getT()->getArray(), slow);

    // The other source closes: the view keeps its samples and goes on refreshing.
    controller->closeSource(QStringLiteral("other"));
    settle();
    ASSERT_TRUE(plot->getT());
    EXPECT_EQ(plot->getT()->getArray(), slow);
    // Forces a refresh of the view's data after its time source has closed; the borrowed samples
    // must survive it.
    plot->dataChanged(true);
    settle();
    EXPECT_EQ(plot->getT()->getArray(), slow);

    // Undo gives the view its own time base back.
    controller->undo();
    EXPECT_EQ(plot->getT()->getDataSource(), src);
}

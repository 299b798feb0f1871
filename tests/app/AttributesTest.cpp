// The attribute hub: property edits become undo entries (or none, for a failed edit of a plot,
// axis or time channel), with the follow-up of time-axis defaults, synchronisation and the
// logarithmic switch; formula edits; single values kept current; undo of a formula.

#include "AppTestSupport.h"
#include "TableRows.h"

#include "AttributeCommands.h"
#include "ChsLimits.h"
#include "ScriptedDialogs.h"
#include "Datasource.h"
#include "MyAxisRect.h"
#include "MyCurve.h"
#include "XAxis.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Every case starts from the source "src", which holds a time IO t of 11 samples 0.1 s apart and
// the ramps a (value i at sample i) and b (2 * i). It is opened by rampSource and then registered
// with the controller, so attribute edits can find it by plot and channel.
class Attributes : public ControllerTest
{
protected:
    void SetUp() override
    {
        // The base SetUp has to run first: it builds the window, the models and the controller
        // that registerSource needs.
        ControllerTest::SetUp();
        src = rampSource(QStringLiteral("src"), { QStringLiteral("a"), QStringLiteral("b") });
        controller->registerSource(src);
    }

    // qobject_cast gives null when the plot's x axis is not an XAxis, and the tests dereference
    // the result without checking it.
    static XAxis* timeOf(MyCustomPlot* plot) { return qobject_cast<XAxis*>(plot->xAxis); }

    // A view of the source's channels a and b.
    struct ViewOfTwo
    {
        MyCustomPlot* plot;
        QSharedPointer<MyChannel> a;
        QSharedPointer<MyChannel> b;
    };
    ViewOfTwo viewOfTwo()
    {
        // Braced initialisation runs left to right, so the view is made before the two channels
        // are looked up.
        ViewOfTwo two { view(src), channelOf(src, QStringLiteral("a")),
            channelOf(src, QStringLiteral("b")) };
        // Each add goes through the undo stack with a null axis, so the plot chooses the axis and
        // every add is its own history entry.
        add(two.plot, two.a);
        add(two.plot, two.b);
        return two;
    }

    // A formula channel of the source, registered and shown in plot.
    QSharedPointer<MyChannel> formulaShown(MyCustomPlot* plot, const QString& formula)
    {
        // EXPECT rather than ASSERT: an invalid formula is reported with its error text, and the
        // channel is still registered and added.
        const auto channel = QSharedPointer<MyChannel>::create(src, formula);
        EXPECT_TRUE(channel->isValid()) << channel->getError().toStdString();
        src->addChannel(channel, false);
        add(plot, channel);
        return channel;
    }

    // The texts of the last n entries of the history.
    QStringList lastTexts(int n) const
    {
        QStringList texts;
        // The start is clamped at 0, so asking for more entries than the history holds gives all
        // of them, oldest first. With 5 entries and n = 3 it reads indices 2, 3 and 4.
        for (int i = std::max(0, stack()->count() - n); i < stack()->count(); ++i)
            texts << stack()->command(i)->text();
        return texts;
    }

    // The values of the curve of channel in plot, as drawn.
    static std::vector<double> curveValues(MyCustomPlot* plot, const MyChannel& channel)
    {
        std::vector<double> values;
        // A curve is matched by its name, which is the channel id as text. Plottables that are not
        // QCPCurve are skipped, and if several curves match, their values are appended one after
        // another.
        for (int i = 0; i < plot->plottableCount(); ++i) {
            auto* curve = qobject_cast<QCPCurve*>(plot->plottable(i));
            if (!curve || curve->name() != QString::number(channel.getId()))
                continue;
            const QVector<QCPCurveData> shown = MyCurve::pointsOf(curve).data();
            for (auto it = shown.cbegin(); it != shown.cend(); ++it)
                values.push_back(it->value);
        }
        return values;
    }

    // These are the expected values of a formula factor * a over the 11 samples. For factor 2 they
    // are 0, 2, …, 20.
    static std::vector<double> multiples(double factor)
    {
        std::vector<double> values;
        for (int i = 0; i < 11; ++i)
            values.push_back(factor * i);
        return values;
    }

    // Set in SetUp. Being made through source(), it is deleted after the controller unless a case
    // deletes it first.
    ScriptedSource* src = nullptr;
};

// A value axis that refuses to be switched to logarithmic.
class RefusingAxis : public MyAxis
{
public:
    using MyAxis::MyAxis;
    // Only "Logarithmic" is refused, by returning false before MyAxis sees it. Every other
    // attribute goes to MyAxis as usual.
    bool setAttribute(const QString& name, const QString& value) override
    {
        if (name == QLatin1String("Logarithmic"))
            return false;
        return MyAxis::setAttribute(name, value);
    }
};

} // namespace

// Four views of src, three of them synchronised, plus a synchronised view of another source. An
// edit of "Default upper" on one view gives one entry for each synchronised view of src and leaves
// the rest unset.
TEST_F(Attributes, TimeAxisDefaultsGoToEverySynchronisedViewAsOwnEntries)
{
    std::vector<MyCustomPlot*> plots;
    // "loose" ends up at plots[3] and is never synchronised.
    for (const char* title : { "one", "two", "three", "loose" })
        plots.push_back(view(src, QString::fromLatin1(title)));
    for (int i = 0; i < 3; ++i)
        timeOf(plots[std::size_t(i)])->setSynchronized(true);
    // This view is synchronised too, but it shows another source; its default staying NaN shows
    // the follow-up does not reach it.
    ScriptedSource* other = rampSource(QStringLiteral("other"), { QStringLiteral("a") });
    MyCustomPlot* elsewhere = view(other);
    timeOf(elsewhere)->setSynchronized(true);

    const int before = stack()->count();
    // The plot is given by id. An axis id and channel id of -1 address the plot's time axis
    // through the type "XAxis".
    controller->attributeChanged(plots[1]->getId(), -1, -1, QStringLiteral("XAxis"),
        QStringLiteral("Default upper"), QStringLiteral("5"));
    const QString text = QStringLiteral("Change X-Axis Default upper to 5");
    EXPECT_EQ(stack()->count(), before + 3);
    EXPECT_EQ(lastTexts(3), (QStringList { text, text, text }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(timeOf(plots[std::size_t(i)])->getDefMax(), 5.0) << i;
    // An unset default upper reads as NaN.
    EXPECT_TRUE(std::isnan(timeOf(plots[3])->getDefMax()));
    EXPECT_TRUE(std::isnan(timeOf(elsewhere)->getDefMax()));
    // The table shows the edited time axis again.
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("PlotID")), QString::number(plots[1]->getId()));
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("Default upper")), QStringLiteral("5"));

    // Each is undone on its own: the edited view's first, then the others in view order.
    controller->undo();
    // The entries were pushed as plots[1], then plots[0], then plots[2]. One undo therefore
    // removes only plots[2]'s default, and plots[0] keeps 5.
    EXPECT_TRUE(std::isnan(timeOf(plots[2])->getDefMax()));
    EXPECT_EQ(timeOf(plots[0])->getDefMax(), 5.0);
}

// "Upper" is a range edit, not a default. It is a single entry, yet the range is copied to the
// synchronised view that shares the edited view's time channel.
TEST_F(Attributes, TheUpperLimitIsOneEntryFollowedByTheViewsOfTheSameTimeChannel)
{
    MyCustomPlot* edited = view(src, QStringLiteral("edited"));
    MyCustomPlot* follower = view(src, QStringLiteral("follower"));
    MyCustomPlot* otherTime = view(src, QStringLiteral("other time"));
    MyCustomPlot* loose = view(src, QStringLiteral("loose"));
    for (MyCustomPlot* plot : { edited, follower, otherTime })
        timeOf(plot)->setSynchronized(true);
    // otherTime is synchronised but now takes a as its time channel, so it must not follow the
    // edited view.
    otherTime->setT(channelOf(src, QStringLiteral("a")));
    // The ranges are taken before the edit so the test can prove afterwards that they did not
    // change.
    const QCPRange otherRange = otherTime->xAxis->range();
    const QCPRange looseRange = loose->xAxis->range();

    const int before = stack()->count();
    controller->attributeChanged(edited->getId(), -1, -1, QStringLiteral("XAxis"),
        QStringLiteral("Upper"), QStringLiteral("7.5"));
    EXPECT_EQ(stack()->count(), before + 1);
    EXPECT_EQ(lastTexts(1), QStringList { QStringLiteral("Change X-Axis Upper to 7.5") });
    EXPECT_EQ(edited->xAxis->range().upper, 7.5);
    EXPECT_EQ(follower->xAxis->range(), edited->xAxis->range());
    EXPECT_EQ(otherTime->xAxis->range(), otherRange);
    EXPECT_EQ(loose->xAxis->range(), looseRange);
}

// Each case is an edit that fails: an unknown attribute on the plot, the time channel, a value
// axis or the time axis, the type "Source", or a real attribute sent to a plot id no view has.
// Every case must leave the history and its index as they were and report nothing.
TEST_F(Attributes, FailedEditsOfPlotTimeChannelAndAxesLeaveNoEntry)
{
    MyCustomPlot* plot = view(src);
    MyAxis* axis = add(plot, channelOf(src, QStringLiteral("a")));
    struct Case
    {
        const char* name;
        int axisid;
        int id;
        const char* type;
        const char* attribute;
    };
    // The time channel is addressed by its own id, passed in the channel slot.
    const int time = plot->getT()->getId();
    const Case cases[] = {
        { "plot", -1, -1, "Plot", "Bogus" },
        { "time channel", -1, time, "TChannel", "Bogus" },
        { "value axis", axis->getId(), -1, "YAxis", "Bogus" },
        { "time axis", -1, -1, "XAxis", "Bogus" },
        { "source", -1, -1, "Source", "Source" },
        { "no such plot", -1, -1, "Plot", "Background Color" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = stack()->count();
        const int index = stack()->index();
        recorder->clear();
        // 999999 is taken to be an id that no view of this test has.
        const int plotid = QByteArray(c.name) == "no such plot" ? 999999 : plot->getId();
        controller->attributeChanged(plotid, c.axisid, c.id, QString::fromLatin1(c.type),
            QString::fromLatin1(c.attribute), QStringLiteral("1"));
        EXPECT_EQ(stack()->count(), before);
        EXPECT_EQ(stack()->index(), index);
        EXPECT_TRUE(recorder->of(QStringLiteral("errorMessage")).isEmpty());
    }
    // No case may have asked for a dialog.
    EXPECT_TRUE(scriptedDialogs().requests().empty());
}

// A refused channel edit reports exactly one error, titled and worded per case. It must not touch
// the history, the Undo text, a's name and formula, or the property table.
TEST_F(Attributes, ARefusedChannelEditLeavesNoStepAndNoErrorRow)
{
    const ViewOfTwo two = viewOfTwo();
    MyCustomPlot* plot = two.plot;
    const QSharedPointer<MyChannel>& a = two.a;
    const QSharedPointer<MyChannel>& b = two.b;
    // A custom name puts b into the source's registry of named channels.
    controller->attributeChanged(plot->getId(), -1, b->getId(), QStringLiteral("Channel"),
        QStringLiteral("Name"), QStringLiteral("speed"));
    // The "name in use" case relies on b holding "speed" from this point on.
    ASSERT_EQ(b->getName(), QStringLiteral("speed"));
    settle();
    // The rename's dialog record is checked and emptied so that it does not count against the
    // cases below.
    scriptedDialogs().verifyAndReset();
    // Selecting a makes the property table show a; value(0) gives null when the plot has no value
    // axis.
    controller->plotSelectionChanged(plot, a, axesOf(plot).value(0), a->getColor());

    const QString longName(5000, QLatin1Char('n'));
    // "a" followed by kMaxFunctionChars blanks is one character over the limit, which the expected
    // error text cites as kMaxFunctionChars + 1.
    const QString longFormula =
        QStringLiteral("a") + QString(ChsLimits::kMaxFunctionChars, QLatin1Char(' '));
    // edit returns a closure so each change runs inside the loop, after the counters are read.
    // attribute and value are captured by value because the closure outlives this call.
    const auto edit = [&](const char* attribute, const QString& value) {
        return [&, attribute, value] {
            controller->attributeChanged(plot->getId(), -1, a->getId(), QStringLiteral("Channel"),
                QString::fromLatin1(attribute), value);
        };
    };
    const struct
    {
        const char* name;
        std::function<void()> change;
        QString error; // the one error reported, title and text
    } cases[] = {
        { "name in use", edit("Name", QStringLiteral("speed")),
            QStringLiteral("Channel attribute,Channel name speed is already in use") },
        { "name of 5,000 characters", edit("Name", longName),
            QStringLiteral("Channel attribute,Channel name ") + longName.left(100) + QChar(0x2026)
                + QStringLiteral(" is longer than the 4094 bytes a name may have") },
        { "no such attribute", edit("Bogus", QStringLiteral("1")),
            QStringLiteral("Channel attribute,The channel has no attribute Bogus") },
        { "text that names no colour", edit("Color", QStringLiteral("nocolour")),
            QStringLiteral("Channel attribute,Color \"nocolour\" names no colour") },
        { "formula longer than a channel takes",
            [&] { controller->channelChanged(QStringLiteral("src"), a->getId(), longFormula); },
            QStringLiteral("Function Error,The formula has %1 characters, more than the %2 a "
                           "channel may have")
                .arg(ChsLimits::kMaxFunctionChars + 1)
                .arg(ChsLimits::kMaxFunctionChars) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int count = stack()->count();
        const int index = stack()->index();
        // The Undo text is what the Edit menu shows, so it must be the same after the refused
        // edit.
        const QString undoText = stack()->undoText();
        recorder->clear();
        c.change();
        // Queued work runs before the checks, so a report or entry that would arrive late is still
        // counted.
        settle();
        // One report, and the Edit menu's Undo as it was.
        EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")),
            QStringList { QStringLiteral("errorMessage(%1)").arg(c.error) });
        EXPECT_EQ(stack()->count(), count);
        EXPECT_EQ(stack()->index(), index);
        EXPECT_EQ(stack()->undoText(), undoText);
        EXPECT_EQ(a->getName(), QStringLiteral("a"));
        EXPECT_EQ(a->getFunction(), QString());
        // The table shows the channel as it is: no error row.
        EXPECT_EQ(tableValue(tableModel, QStringLiteral("Name")), QString());
        EXPECT_EQ(tableValue(tableModel, QStringLiteral("Error")), QStringLiteral("(none)"));
        EXPECT_TRUE(a->getError().isEmpty()) << a->getError().left(200).toStdString();
    }

    // A valid name then is one step, and still no error row.
    recorder->clear();
    // The returned closure is called at once.
    edit("Name", QStringLiteral("fast"))();
    settle();
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")), QStringList());
    EXPECT_EQ(a->getName(), QStringLiteral("fast"));
    // The history text names the channel as it was before the rename: "a".
    EXPECT_EQ(lastTexts(1), QStringList { QStringLiteral("Change a Name to fast") });
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("Error")), QStringLiteral("(none)"));
}

TEST_F(Attributes, ARefusedNameKeepsTheErrorOfAFailedFormula)
{
    // The error row tells what is wrong with the channel: a name refused meanwhile leaves it.
    MyCustomPlot* plot = view(src);
    // f computes a*2 and is selected so that the table shows its rows.
    const QSharedPointer<MyChannel> f = formulaShown(plot, QStringLiteral("a*2"));
    controller->plotSelectionChanged(plot, f, axesOf(plot).value(0), f->getColor());
    // The formula names an IO the source does not have, so f becomes invalid and carries an error.
    controller->channelChanged(QStringLiteral("src"), f->getId(), QStringLiteral("nosuchio + 1"));
    ASSERT_FALSE(f->isValid());
    const QString error = f->getError();
    ASSERT_FALSE(error.isEmpty());
    ASSERT_EQ(tableValue(tableModel, QStringLiteral("Error")), error);
    const int count = stack()->count();

    recorder->clear();
    // A 5,000-character name is refused. The refusal must not replace or clear the formula's
    // error.
    controller->attributeChanged(plot->getId(), -1, f->getId(), QStringLiteral("Channel"),
        QStringLiteral("Name"), QString(5000, QLatin1Char('n')));
    settle();
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")).size(), 1);
    EXPECT_EQ(stack()->count(), count);
    EXPECT_EQ(f->getError(), error);
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("Error")), error);
}

TEST_F(Attributes, ARenameReportsTheNameGivenAndTheNameUsed)
{
    const ViewOfTwo two = viewOfTwo();
    MyCustomPlot* plot = two.plot;
    const QSharedPointer<MyChannel>& a = two.a;
    const QSharedPointer<MyChannel>& b = two.b;
    const auto edit = [&](const QSharedPointer<MyChannel>& channel, const QString& attribute,
                          const QString& value) {
        controller->attributeChanged(
            plot->getId(), -1, channel->getId(), QStringLiteral("Channel"), attribute, value);
        settle();
    };
    // b takes "speed_x" so that the case with "speed x", once its blank is written as "_",
    // collides with it.
    edit(b, QStringLiteral("Name"), QStringLiteral("speed_x"));
    ASSERT_EQ(b->getName(), QStringLiteral("speed_x"));
    scriptedDialogs().verifyAndReset();

    // Names hold letters a to z, digits and "_": every other character is written as "_".
    struct Case
    {
        const char* name;
        const char* before; // a's custom name before the edit; empty for none
        const char* attribute;
        const char* value;
        const char* used; // the name a has afterwards
        const char* history; // the new history entry; empty for a refused edit
        const char* box; // what the information box must state; empty for no box
        const char* error; // the error reported; empty for none
    };
    // Take "Bee signal": the blank becomes "_", which gives "Bee_signal". That means one entry and
    // an information box whose text names both the given and the used name. An empty name pushes
    // an entry that brings back the own name "a".
    const Case cases[] = {
        { "a blank is written as an underscore", "", "Name", "Bee signal", "Bee_signal",
            "Change a Name to Bee_signal", "\"Bee signal\".*\"Bee_signal\"", "" },
        { "a valid name is used as given", "", "Name", "Bee_signal", "Bee_signal",
            "Change a Name to Bee_signal", "", "" },
        { "an empty name gives the channel its own name back", "mine", "Name", "", "a",
            "Change mine Name to ", "", "" },
        { "a name made valid that another channel has", "", "Name", "speed x", "a", "", "",
            "Channel name speed_x \\(given as speed x\\) is already in use" },
        { "a text that names no colour", "", "Color", "nocolour", "a", "", "",
            "Color \"nocolour\" names no colour" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with a custom name "before" gives it to a first, so the edit starts from that
        // name.
        if (*c.before) {
            edit(a, QStringLiteral("Name"), QString::fromLatin1(c.before));
            ASSERT_EQ(a->getName(), QString::fromLatin1(c.before));
        }
        const int index = stack()->index();
        recorder->clear();
        if (*c.box) {
            // The box's answer is queued for a message titled exactly "Channel attribute" whose
            // text matches the pattern. pending() being 0 afterwards proves the box was shown.
            scriptedDialogs().answerMessage(ScriptedDialogs::exactly(QStringLiteral("Channel attribute")),
                QString::fromLatin1(c.box), QMessageBox::Ok);
        }
        edit(a, QString::fromLatin1(c.attribute), QString::fromLatin1(c.value));
        EXPECT_EQ(a->getName(), QString::fromLatin1(c.used));
        EXPECT_EQ(scriptedDialogs().pending(), 0);
        const QStringList errors = recorder->of(QStringLiteral("errorMessage"));
        if (*c.error) {
            ASSERT_EQ(errors.size(), 1);
            // The error must follow the title. Parentheses in the case data are escaped because
            // the text is a regular expression.
            EXPECT_TRUE(errors.first().contains(QRegularExpression(
                QStringLiteral("^errorMessage\\(Channel attribute,.*%1")
                    .arg(QString::fromLatin1(c.error)))))
                << errors.first().toStdString();
        } else {
            EXPECT_EQ(errors, QStringList());
        }
        if (*c.history) {
            ASSERT_EQ(stack()->index(), index + 1);
            EXPECT_EQ(stack()->command(index)->text(), QString::fromLatin1(c.history));
            // Undo gives the name back that the channel had.
            controller->undo();
            EXPECT_EQ(a->getName(), *c.before ? QString::fromLatin1(c.before) : QStringLiteral("a"));
        }
        scriptedDialogs().verifyAndReset();
        // The next case starts from a's own name.
        edit(a, QStringLiteral("Name"), QString());
        ASSERT_EQ(a->getName(), QStringLiteral("a"));
        scriptedDialogs().verifyAndReset();
    }
}

TEST_F(Attributes, ARefusedLogarithmicSwitchStillRescales)
{
    MyCustomPlot* plot = view(src);
    // A custom axis is put on the left side of the plot's axis rect. The cast takes that rect to
    // be a MyAxisRect.
    auto* axis = new RefusingAxis(plot->axisRect(), QCPAxis::atLeft);
    static_cast<MyAxisRect*>(plot->axisRect())->addAxis(QCPAxis::atLeft, axis);
    const QSharedPointer<MyChannel> b = channelOf(src, QStringLiteral("b"));
    // The test keeps b alive here because the plot holds it only weakly.
    channels.append(b);
    // addIO is called directly, not through the stack, so it pushes no entry before "before" is
    // read.
    plot->addIO(b, false, axis);
    // A range far from the data makes any rescale visible.
    axis->setRange(1000, 2000);
    const int before = stack()->count();

    controller->attributeChanged(plot->getId(), axis->getId(), -1, QStringLiteral("YAxis"),
        QStringLiteral("Logarithmic"), QStringLiteral("true"));
    EXPECT_EQ(stack()->count(), before);
    EXPECT_FALSE(axis->getLogarithmic());
    // b runs from 0 to 20: the range holds it, with a margin of less than its span.
    const QCPRange range = axis->range();
    EXPECT_LE(range.lower, 0.0);
    EXPECT_GE(range.upper, 20.0);
    EXPECT_LT(range.size(), 40.0);
    EXPECT_EQ(axis->getExponent(), 0);
}

TEST_F(Attributes, UndoOfAPlotColourAndAfterThePlotIsGone)
{
    MyCustomPlot* plot = view(src);
    controller->attributeChanged(plot->getId(), -1, -1, QStringLiteral("Plot"),
        QStringLiteral("Background Color"), QStringLiteral("#102030"));
    EXPECT_EQ(
        lastTexts(1), QStringList { QStringLiteral("Change Plot Background Color to #102030") });
    EXPECT_EQ(
        tableValue(tableModel, QStringLiteral("Background Color")), QStringLiteral("#102030"));
    controller->undo();
    // #000000 is the background before the colour edit.
    EXPECT_EQ(
        tableValue(tableModel, QStringLiteral("Background Color")), QStringLiteral("#000000"));
    controller->redo();
    EXPECT_EQ(
        tableValue(tableModel, QStringLiteral("Background Color")), QStringLiteral("#102030"));

    const int index = stack()->index();
    // Removing the plot is one more entry. Undo and redo of it move the index by one each, while
    // the colour entry stays beneath it.
    controller->removePlot(plot);
    controller->undo();
    EXPECT_EQ(stack()->index(), index - 1);
    controller->redo();
    EXPECT_EQ(stack()->index(), index);
}

TEST_F(Attributes, AFailingFormulaIsUndoneToTheOldOne)
{
    MyCustomPlot* plot = view(src);
    const QSharedPointer<MyChannel> f = formulaShown(plot, QStringLiteral("a*2"));
    // a*2 over a's ramp must draw 0, 2, …, 20 before the edit.
    ASSERT_EQ(curveValues(plot, *f), multiples(2));

    const int before = stack()->count();
    recorder->clear();
    controller->channelChanged(QStringLiteral("src"), f->getId(), QStringLiteral("nosuchio + 1"));
    // A failing formula still pushes one entry, which is what lets undo bring the old formula
    // back.
    EXPECT_EQ(stack()->count(), before + 1);
    EXPECT_FALSE(f->isValid());
    const QStringList errors = recorder->of(QStringLiteral("errorMessage"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("errorMessage(Function Error,")));

    // Undo restores "a*2", makes f valid again and recomputes its curve.
    controller->undo();
    EXPECT_EQ(f->getFunction(), QStringLiteral("a*2"));
    EXPECT_TRUE(f->isValid()) << f->getError().toStdString();
    EXPECT_EQ(curveValues(plot, *f), multiples(2));
}

TEST_F(Attributes, UndoOfAFormulaRecomputesTheChannelInItsView)
{
    MyCustomPlot* plot = view(src);
    const auto f = QSharedPointer<MyChannel>::create(src, QStringLiteral("a*2"));
    src->addChannel(f, false);
    add(plot, f);

    // The name is read before the edit because the history text uses it.
    const QString name = f->getName();
    controller->channelChanged(QStringLiteral("src"), f->getId(), QStringLiteral("a*3"));
    EXPECT_EQ(lastTexts(1).value(0), QStringLiteral("Change %1 Function to a*3").arg(name));
    EXPECT_EQ(curveValues(plot, *f), multiples(3));
    controller->undo();
    EXPECT_EQ(curveValues(plot, *f), multiples(2));
    controller->redo();
    EXPECT_EQ(curveValues(plot, *f), multiples(3));

    // The same formula again pushes nothing.
    const int before = stack()->count();
    recorder->clear();
    // An unchanged formula must push nothing and emit no signal at all.
    controller->channelChanged(QStringLiteral("src"), f->getId(), QStringLiteral("a*3"));
    EXPECT_EQ(stack()->count(), before);
    EXPECT_TRUE(recorder->entries().isEmpty());
}

TEST_F(Attributes, AFormulaEditLooksForChannelThenMeasurementThenTimeChannel)
{
    MyCustomPlot* plot = view(src);
    const auto f = QSharedPointer<MyChannel>::create(src, QStringLiteral("a*2"));
    src->addChannel(f, false);
    add(plot, f);
    // f is also a measurement of the view: the channel comes first (a three-column table).
    plot->addMeasurement(f);
    controller->channelChanged(QStringLiteral("src"), f->getId(), QStringLiteral("a*4"));
    EXPECT_EQ(tableModel->columnCount(), 3);
    EXPECT_EQ(tableValue(tableModel, QStringLiteral("ID")), QString::number(f->getId()));
    EXPECT_EQ(controller->getSelectedChannel(), f);

    // The time channel as a measurement: the measurement comes first (a command and the
    // measurement's table); alone, the time channel is only rebuilt.
    const QSharedPointer<MyChannel> time = plot->getT();
    // The time channel as a measurement gives an entry and the measurement's two-column table.
    plot->addMeasurement(time);
    int before = stack()->count();
    controller->channelChanged(QStringLiteral("src"), time->getId(), QStringLiteral("t*1"));
    EXPECT_EQ(stack()->count(), before + 1);
    EXPECT_EQ(tableModel->columnCount(), 2);

    // Once it is no longer a measurement, the same edit only rebuilds the time channel and pushes
    // no entry.
    plot->deleteMeasurement(time->getId());
    before = stack()->count();
    controller->channelChanged(QStringLiteral("src"), time->getId(), QStringLiteral("t*2"));
    EXPECT_EQ(stack()->count(), before);
}

TEST_F(Attributes, DataChangesUpdateTheShownValues)
{
    // p runs from 1500 to 4500, which gives its axis the exponent 3 that the Min and Max rows are
    // scaled by.
    ScriptedSource* big = source(QStringLiteral("big"),
        { { QStringLiteral("t"), { 0, 0.1, 0.2 }, IOType::Double, QStringLiteral("s") },
            { QStringLiteral("p"), { 1500, 2500, 4500 }, IOType::Double, QString() } });
    MyCustomPlot* plot = view(big);
    const QSharedPointer<MyChannel> p = channelOf(big, QStringLiteral("p"));
    MyAxis* axis = add(plot, p);
    ASSERT_EQ(axis->getExponent(), 3);
    controller->plotSelectionChanged(plot, p, axis, p->getColor());
    ASSERT_EQ(tableValue(tableModel, QStringLiteral("Exponent")), QStringLiteral("3"));

    recorder->clear();
    // For the shown source the table gets three rows: the number of points, then Min and Max
    // divided by 10^3. For example, 1500 and 4500 become 1.5 and 4.5.
    controller->dataChanged(big);
    EXPECT_EQ(recorder->of(QStringLiteral("tableDataChanged")),
        (QStringList { QStringLiteral("tableDataChanged(Data,3 Points)"),
            QStringLiteral("tableDataChanged(Min,%1)").arg(g15(1.5)),
            QStringLiteral("tableDataChanged(Max,%1)").arg(g15(4.5)) }));

    // Another source, or a table without "Data", is left alone.
    recorder->clear();
    // A change of another source is ignored. After selecting the axis, the table has no "Data"
    // row, so a change of big is ignored as well.
    controller->dataChanged(src);
    controller->axisSelectionChanged(axis);
    controller->dataChanged(big);
    EXPECT_TRUE(recorder->of(QStringLiteral("tableDataChanged")).isEmpty());
}

TEST_F(Attributes, SwitchingSynchronisationOnAlignsTheViews)
{
    MyCustomPlot* wide = view(src, QStringLiteral("wide"));
    MyCustomPlot* narrow = view(src, QStringLiteral("narrow"));
    // Two value axes make the left margin of one view wider.
    add(wide, channelOf(src, QStringLiteral("a")));
    add(wide, channelOf(src, QStringLiteral("b")), nullptr);
    wide->addAxis();
    timeOf(wide)->setSynchronized(true);
    // narrow's range differs from wide's before synchronisation is switched on.
    narrow->xAxis->setRange(0.25, 0.75);
    settle();

    // Switching narrow on makes the already synchronised wide take narrow's range. The axis rects
    // also start at the same left edge, and narrow's start beyond 15 shows that narrow's margin
    // widened.
    controller->attributeChanged(narrow->getId(), -1, -1, QStringLiteral("XAxis"),
        QStringLiteral("Synchronized"), QStringLiteral("true"));
    settle();
    EXPECT_TRUE(timeOf(narrow)->isSynchronized());
    EXPECT_EQ(wide->xAxis->range(), QCPRange(0.25, 0.75));
    EXPECT_EQ(wide->axisRect()->left(), narrow->axisRect()->left());
    EXPECT_GT(narrow->axisRect()->left(), 15);
}

TEST_F(Attributes, ValueAxisRangesReachTheTable)
{
    MyCustomPlot* plot = view(src);
    MyAxis* axis = add(plot, channelOf(src, QStringLiteral("a")));
    // The plot chooses the axis, so second may be the same as axis; hence the check before setting
    // it.
    MyAxis* second = add(plot, channelOf(src, QStringLiteral("b")), nullptr);
    controller->axisSelectionChanged(axis);
    recorder->clear();
    // A range change of the selected axis sends its Lower and Upper rows.
    axis->setRange(-1.5, 12.25);
    EXPECT_EQ(recorder->of(QStringLiteral("tableDataChanged")),
        (QStringList { QStringLiteral("tableDataChanged(Lower,%1)").arg(g15(-1.5)),
            QStringLiteral("tableDataChanged(Upper,%1)").arg(g15(12.25)) }));
    recorder->clear();
    if (second != axis)
        second->setRange(3, 4);
    // Ranges of axes that are not selected must not reach the table.
    plot->xAxis->setRange(1, 2);
    EXPECT_TRUE(recorder->of(QStringLiteral("tableDataChanged")).isEmpty());

    // Once the time axis is selected, its range changes reach the table too.
    controller->axisSelectionChanged(plot->xAxis);
    recorder->clear();
    plot->xAxis->setRange(0.5, 0.625);
    EXPECT_EQ(recorder->of(QStringLiteral("tableDataChanged")),
        (QStringList { QStringLiteral("tableDataChanged(Lower,%1)").arg(g15(0.5)),
            QStringLiteral("tableDataChanged(Upper,%1)").arg(g15(0.625)) }));
}

namespace {

// Closing a source as the program does: its views go, the controller forgets it, the source
// closes (a file source deletes itself, a plug-in stays).
void closeAsTheProgramDoes(Controller* controller, ScriptedSource* source)
{
    // The views go first, then the controller forgets the source, then close(). With deleteOnClose
    // set, close() deletes the source, so it must come last.
    controller->removeViewsOf(source);
    controller->unregisterSource(source);
    source->close();
}

} // namespace

TEST_F(Attributes, CommandsOfAClosedFileSourceDoNothing)
{
    // The source is made to act as a file source: close() deletes it.
    src->deleteOnClose = true;
    MyCustomPlot* plot = view(src);
    const QSharedPointer<MyChannel> a = channelOf(src, QStringLiteral("a"));
    add(plot, a);
    controller->attributeChanged(plot->getId(), -1, a->getId(), QStringLiteral("Channel"),
        QStringLiteral("Name"), QStringLiteral("speed"));
    controller->attributeChanged(plot->getId(), -1, a->getId(), QStringLiteral("Channel"),
        QStringLiteral("Unit"), QStringLiteral("km/h"));
    ASSERT_EQ(a->getName(), QStringLiteral("speed"));
    ASSERT_EQ(a->getUnit(), QStringLiteral("km/h"));
    const int steps = stack()->count();

    closeAsTheProgramDoes(controller, src);
    settle();
    // The QPointer is null once the source is deleted.
    ASSERT_FALSE(sources[0]);

    // The channel outlives its source in the commands; none of them reaches the source again.
    MessageLog log;
    // Two rounds of undoing and redoing every step. The name and unit stay as they were at close,
    // so no command reaches the deleted source.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < steps; ++i)
            controller->undo();
        EXPECT_EQ(a->getName(), QStringLiteral("speed"));
        EXPECT_EQ(a->getUnit(), QStringLiteral("km/h"));
        for (int i = 0; i < steps; ++i)
            controller->redo();
        EXPECT_EQ(a->getName(), QStringLiteral("speed"));
    }
    // The log is checked for a "Channel does not exist" warning, which must not occur.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Channel does not exist")), 0);
}

TEST_F(Attributes, APlugInClosedAndReopenedKeepsNoStaleChannel)
{
    // A plug-in stays with its loader when closed and is opened again as the same object.
    MyCustomPlot* plot = view(src);
    const QSharedPointer<MyChannel> a = channelOf(src, QStringLiteral("a"));
    add(plot, a);
    controller->attributeChanged(plot->getId(), -1, a->getId(), QStringLiteral("Channel"),
        QStringLiteral("Name"), QStringLiteral("speed"));
    // The custom name "speed" is the only channel registered with src.
    ASSERT_EQ(registered(src), QStringList { QStringLiteral("speed") });
    // The last entry is kept so its outcome can be read after the redo.
    const SetChannelAttributeCommand* rename =
        dynamic_cast<const SetChannelAttributeCommand*>(stack()->command(stack()->count() - 1));
    ASSERT_NE(rename, nullptr);

    closeAsTheProgramDoes(controller, src);
    // A plug-in is not deleted by close, so the QPointer still holds it.
    ASSERT_TRUE(sources[0]);
    // Closing emptied the source's registry of named channels.
    ASSERT_TRUE(registered(src).isEmpty());

    // Closed: undo and redo leave the registry and the channel alone.
    controller->undo();
    EXPECT_TRUE(registered(src).isEmpty());
    EXPECT_EQ(a->getName(), QStringLiteral("speed"));
    controller->redo();
    EXPECT_TRUE(registered(src).isEmpty());
    // The redo fails and says why: the source is closed.
    EXPECT_FALSE(rename->success());
    EXPECT_EQ(rename->getError(), QStringLiteral("The channel's source is closed"));

    // Reopened: a new opening, which the old commands do not belong to.
    controller->registerSource(src);
    src->openNow();
    controller->undo();
    controller->redo();
    EXPECT_TRUE(registered(src).isEmpty());
    EXPECT_EQ(a->getName(), QStringLiteral("speed"));
}

TEST_F(Attributes, AChannelEditOfAClosedSourceIsReportedAsSuch)
{
    // A formula edit on a channel whose source is closed: the closed source's error, nothing
    // evaluated, no entry (it would undo nothing).
    MyCustomPlot* plot = view(src);
    const auto f = QSharedPointer<MyChannel>::create(src, QStringLiteral("a*2"));
    src->addChannel(f, false);
    add(plot, f);
    controller->plotSelectionChanged(plot, f, axesOf(plot).value(0), f->getColor());
    // The source is only unregistered here; that alone makes the controller treat it as closed.
    controller->unregisterSource(src);

    recorder->clear();
    const int count = stack()->count();
    // The closed source's error is reported under "Function Error", and the formula is not
    // evaluated.
    controller->channelChanged(QStringLiteral("src"), f->getId(), QStringLiteral("a*5"));
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")),
        QStringList {
            QStringLiteral("errorMessage(Function Error,The channel's source is closed)") });
    EXPECT_EQ(f->getFunction(), QStringLiteral("a*2"));
    // No entry is pushed, so the undo that follows cannot bring back a formula; it stays "a*2".
    EXPECT_EQ(stack()->count(), count);
    controller->undo();
    EXPECT_EQ(f->getFunction(), QStringLiteral("a*2"));
}

// A plotted channel's context menu: its entries as built, the formula text each entry makes (the
// channel's formula or its IO), what the real formula engine makes of them, "Remove function",
// measurements, deleting, and entries whose channel or axis has gone.

#include "OneChannelView.h"

#include "FormulaEntries.h"
#include "MyChannelAction.h"
#include "XAxis.h"

#include <QMenu>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// Fixture over one shown channel `a` on `plot` and `axis`, with helpers that trigger an entry
// without opening the menu, show more channels and flatten a real menu into comparable text.
class ChannelMenu : public OneChannelView
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first so that `controller` and `src` exist before the source
        // is registered.
        OneChannelView::SetUp();
        // Formula edits go only to channels of open sources.
        controller->registerSource(src);
    }

    // Carries out the entry of that code for channel on axis, as the menu's entry would.
    void choose(const QSharedPointer<MyChannel>& channel, int code, QCPAxis* on = nullptr)
    {
        // The code is cast straight to `ChannelAction`, so the tests address entries by the
        // numbers `expectedMenu` shows. With no axis given, the fixture's value `axis` is used.
        // The action has no parent and lives only for this call.
        MyChannelAction action(channel, QIcon(), QString(), static_cast<ChannelAction>(code),
            on ? on : static_cast<QCPAxis*>(axis), nullptr);
        // The controller takes channel, code and axis from the action, exactly as it would from an
        // entry picked in the open menu.
        controller->contextChannelTriggered(&action);
    }

    // A channel shown on the view over the IO of source named name.
    QSharedPointer<MyChannel> shown(DataSource* owner, const QString& name, MyCustomPlot* on)
    {
        // `channelOf` gives the channel of the source's IO, and `add` places it on the given plot.
        // The same pointer is returned so the caller can check its function after `choose`.
        const QSharedPointer<MyChannel> channel = channelOf(owner, name);
        add(on, channel);
        return channel;
    }

    // A formula channel of src shown on the view.
    QSharedPointer<MyChannel> formula(const QString& text)
    {
        // The formula text becomes the new channel's function. The channel is added to `src`
        // before it is placed on `plot`.
        const auto channel = QSharedPointer<MyChannel>::create(src, text);
        src->addChannel(channel, false);
        add(plot, channel);
        return channel;
    }

    // The entries of a menu as "text:code", submenus as "[title]" followed by their entries
    // indented, separators as "-".
    static QStringList structure(QMenu& menu, const QString& indent = QString())
    {
        // Worked example: the operator submenu yields "[Add operator]" followed by "  +:42" and so
        // on. A nested submenu recurses with two more blanks of indent.
        QStringList lines;
        for (QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                lines << indent + QStringLiteral("-");
            } else if (QMenu* sub = action->menu()) {
                lines << indent + QLatin1Char('[') + sub->title() + QLatin1Char(']');
                lines << structure(*sub, indent + QStringLiteral("  "));
            } else {
                // An entry that is not a `MyChannelAction` shows "?" instead of a code, so any
                // foreign action makes the comparison with `expectedMenu` fail visibly.
                auto* entry = qobject_cast<MyChannelAction*>(action);
                lines << indent + action->text() + QLatin1Char(':')
                        + (entry ? QString::number(int(entry->code)) : QStringLiteral("?"));
            }
        }
        return lines;
    }
};

// The menu as the channel menu's table lays it out, typed from that table: main entries, four
// submenus, "Remove function" and (on a value axis) "Delete".
QStringList expectedMenu(bool withDelete)
{
    // The list is in menu order, not code order: Integrate (1) precedes Differentiate (0). Codes 0
    // to 49 are formula entries, 50 is Remove and 51 is Delete. Codes 52 to 57 are the
    // measurements, which repeat the texts of codes 33 to 38 under their own codes.
    QStringList lines = {
        QStringLiteral("Integrate: integral(x,[t]):1"),
        QStringLiteral("Differentiate: diff(x,[t]):0"),
        QStringLiteral("LowPass filtered: t1(x,tau,[start],[t]):2"),
        QStringLiteral("LowPass filtered applied twice: filtfiltt1(x,tau,[start],[t]):3"),
        QStringLiteral("HighPass filtered: highpass1(x,f,[t]):4"),
        QStringLiteral("BandPass filtered: bandpass2(x,f,[t]):5"),
        QStringLiteral("BandRejection filtered: bandrejection2(x,f,[t]):6"),
        QStringLiteral("[Add trigonometric functions]"),
        QStringLiteral("  Sine: sin(x):7"),
        QStringLiteral("  Cosine: cos(x):8"),
        QStringLiteral("  Tangent: tan(x):9"),
        QStringLiteral("  Arcus Sine: asin(x):10"),
        QStringLiteral("  Arcus Cosine: acos(x):11"),
        QStringLiteral("  Arcus Tangent: atan(x):12"),
        QStringLiteral("  Two Argument Arcus Tangent: atan2(x, y):13"),
        QStringLiteral("[Add other functions]"),
        QStringLiteral("  Absolut value: abs(x):14"),
        QStringLiteral("  Logical not: not(x):15"),
        QStringLiteral("  Square: sqr(x):16"),
        QStringLiteral("  Square root: sqrt(x):17"),
        QStringLiteral("  Exponential value: exp(x):18"),
        QStringLiteral("  Natural logarithm: ln(x):19"),
        QStringLiteral("  Base 10 logarithm: log(x):20"),
        QStringLiteral("  Base a logarithm: log(a, x):21"),
        QStringLiteral("  Histogram(x):22"),
        QStringLiteral("  Fourier Analysis - Real components: FourierReal(x):23"),
        QStringLiteral("  Fourier Analysis - Imaginary components: FourierImag(x):24"),
        QStringLiteral("  Fourier Analysis - Amplitude Spectrum: FourierSpectrum(x,[window]):25"),
        QStringLiteral("  Fourier Analysis - Frequency: FourierFrequency(x):26"),
        QStringLiteral("  Fourier Analysis - FourierSeries(real, imag):27"),
        QStringLiteral("  Window Fuction - WindowRectangular(x, [start],[end]):28"),
        QStringLiteral("  Window Fuction - WindowHann(x, [start],[end]):29"),
        QStringLiteral("  Window Fuction - WindowHamming(x, [start],[end]):30"),
        QStringLiteral("  Window Fuction - WindowBlackmanHarris(x, [start],[end]):31"),
        QStringLiteral("  Window Fuction - WindowFlatTop(x, [start],[end]):32"),
        QStringLiteral("  Minimum value: min(x):33"),
        QStringLiteral("  Maximum value: max(x):34"),
        QStringLiteral("  Arithmetic Mean: avg(x):35"),
        QStringLiteral("  Root Mean Square: rms(x):36"),
        QStringLiteral("  DutyCycle: DutyCycle(x, threshold):37"),
        QStringLiteral("  Frequency: Frequency(x, WindowFunction):38"),
        QStringLiteral("  Access Channels: Channel(x, y):39"),
        QStringLiteral("  Access samples (Array): [index]:40"),
        QStringLiteral("  ():41"),
        QStringLiteral("[Add operator]"),
        QStringLiteral("  +:42"),
        QStringLiteral("  -:43"),
        QStringLiteral("  *:44"),
        QStringLiteral("  /:45"),
        QStringLiteral("  % - Modulo:46"),
        QStringLiteral("  ** - Power:47"),
        QStringLiteral("  & - Logical AND:48"),
        QStringLiteral("  | - Logical OR:49"),
        QStringLiteral("[Measurement]"),
        QStringLiteral("  Minimum value: min(x):52"),
        QStringLiteral("  Maximum value: max(x):53"),
        QStringLiteral("  Arithmetic Mean: avg(x):54"),
        QStringLiteral("  Root Mean Square: rms(x):55"),
        QStringLiteral("  DutyCycle: DutyCycle(x, threshold):56"),
        QStringLiteral("  Frequency: Frequency(x, WindowFunction):57"),
        QStringLiteral("-"),
        QStringLiteral("Remove function:50"),
    };
    // Delete goes last, after "Remove function", and only when the caller asks for it.
    if (withDelete)
        lines << QStringLiteral("Delete:51");
    return lines;
}

} // namespace

TEST_F(ChannelMenu, TheMenuAsBuilt)
{
    QStringList seen;
    // The scripted popup answers only a menu titled exactly "a". The callback runs while that menu
    // is open, so it can record the structure and grab pictures of it.
    scriptedDialogs().answerPopup(
        ScriptedDialogs::exactly(QStringLiteral("a")), QString(), [&seen](QMenu& menu) {
            seen = structure(menu);
            // For a look at the menu and its "other functions".
            menu.adjustSize();
            EXPECT_TRUE(menu.grab().save(testOutputDir() + QStringLiteral("/channel-menu.png")));
            // Index 8 is "Add other functions": the seven main entries take 0 to 6 and the
            // trigonometric submenu takes 7.
            QMenu* other = menu.actions().at(8)->menu();
            other->adjustSize();
            EXPECT_TRUE(
                other->grab().save(testOutputDir() + QStringLiteral("/channel-menu-other.png")));
        });
    // The menu is opened by channel id here. The call at 170 opens it by axis and channel instead.
    controller->showContextChannel(a->getId());
    EXPECT_EQ(seen, expectedMenu(true));

    // On the time axis: no "Delete".
    scriptedDialogs().answerPopup(ScriptedDialogs::exactly(plot->getT()->getName()), QString(),
        [&seen](QMenu& menu) { seen = structure(menu); });
    controller->showContextChannel(plot->xAxis, plot->getT());
    EXPECT_EQ(seen, expectedMenu(false));

    // A channel that is only a time channel, or not shown at all: nothing opens.
    controller->showContextChannel(plot->getT()->getId());
    controller->showContextChannel(channelOf(src, QStringLiteral("b"))->getId());
    // Exactly two requests means only the two scripted menus above were asked for. The
    // time-channel id and the unshown channel `b` opened nothing.
    EXPECT_EQ(scriptedDialogs().requests().size(), 2u);
}

// The formula an entry writes is built from the channel's IO name or its current formula, not from
// its display name.
TEST_F(ChannelMenu, TheTextAnEntryWorksOn)
{
    ScriptedSource* dev = rampSource(QStringLiteral("dev"), { QStringLiteral("dev_speed") });
    controller->showSource(dev, false);
    MyCustomPlot* devPlot = view(dev);
    // The IO is "dev_speed" but the expected formula reads "speed", so the source's "dev_" prefix
    // is dropped from the text.
    const QSharedPointer<MyChannel> prefixed = shown(dev, QStringLiteral("dev_speed"), devPlot);
    // The channel was placed on `devPlot`, so its first value axis is the one the entry must name.
    MyAxis* devAxis = axesOf(devPlot).value(0);
    ASSERT_NE(devAxis, nullptr);

    const QSharedPointer<MyChannel> named = shown(src, QStringLiteral("b"), plot);
    // The custom name must not reach the formula: the case below expects "sin(b)", not
    // "sin(MyName)".
    named->setName(QStringLiteral("MyName"), false);
    ASSERT_EQ(named->getName(), QStringLiteral("MyName"));
    const QSharedPointer<MyChannel> derived = formula(QStringLiteral("diff(a, t)"));

    struct Case
    {
        const char* name;
        QSharedPointer<MyChannel> channel;
        QCPAxis* on;
        const char* result;
    };
    const std::vector<Case> cases = {
        { "an IO", a, axis, "sin(a)" },
        { "a formula", derived, axis, "sin(diff(a, t))" },
        { "a custom name", named, axis, "sin(b)" },
        { "the source's prefix", prefixed, devAxis, "sin(speed)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Code 7 is Sine, so each case's expected text is its IO name or formula wrapped in
        // "sin(...)".
        choose(c.channel, 7, c.on);
        EXPECT_EQ(c.channel->getFunction(), QString::fromLatin1(c.result));
    }
    // The custom name stays.
    EXPECT_EQ(named->getName(), QStringLiteral("MyName"));
}

// Each formula entry from 0 to 49 is applied once to a positive channel, and every result must
// evaluate except codes 27 and 39.
TEST_F(ChannelMenu, EveryFormulaEntryEvaluatesButTheTwoTemplates)
{
    std::vector<double> positive;
    // Samples run 0.05, 0.10, ... 0.55 (0.05 × 11), so they are all above zero and below one. This
    // keeps sqrt, ln, log, asin and acos defined on every sample.
    for (int i = 0; i < 11; ++i)
        positive.push_back(0.05 * (i + 1));
    ScriptedSource* pos = source(QStringLiteral("pos"),
        { ScriptedSource::ramps({}, 11).front(), { QStringLiteral("p"), positive } });
    controller->showSource(pos, false);
    MyCustomPlot* posPlot = view(pos);
    for (int code = 0; code <= 49; ++code) {
        SCOPED_TRACE(code);
        // The channel is shown anew for each code, so one entry's formula is not wrapped by the
        // next.
        const QSharedPointer<MyChannel> channel = shown(pos, QStringLiteral("p"), posPlot);
        MyAxis* on = nullptr;
        // Searches the view's axes for the one holding the channel's label. If several match, the
        // last one wins.
        for (MyAxis* candidate : axesOf(posPlot)) {
            if (candidate->hasLabel(channel->getId()))
                on = candidate;
        }
        ASSERT_NE(on, nullptr);
        choose(channel, code, on);
        // Code 27 (FourierSeries(real, imag)) and code 39 (Channel(x, y)) leave argument
        // placeholders that name no channel, so only these two stay invalid.
        const bool isTemplate = code == 27 || code == 39;
        EXPECT_EQ(channel->isValid(), !isTemplate) << channel->getError().toStdString();
    }
}

TEST_F(ChannelMenu, LogicalNotAndSquareCompute)
{
    ScriptedSource* values = source(QStringLiteral("values"),
        { { QStringLiteral("t"), { 0, 0.1, 0.2 } }, { QStringLiteral("v"), { 0, 1, 2 } },
            { QStringLiteral("w"), { 2, 3, 4 } } });
    controller->showSource(values, false);
    MyCustomPlot* on = view(values);
    const QSharedPointer<MyChannel> v = shown(values, QStringLiteral("v"), on);
    const QSharedPointer<MyChannel> w = shown(values, QStringLiteral("w"), on);
    choose(v, 15, axesOf(on).value(0));
    // Logical not is written as "lnot". Over v = 0, 1, 2 it gives 1, 0, 0: zero becomes one and
    // anything else becomes zero.
    EXPECT_EQ(v->getFunction(), QStringLiteral("lnot(v)"));
    EXPECT_EQ(v->getArray(), (std::vector<double> { 1, 0, 0 }));
    choose(w, 16, axesOf(on).value(0));
    // Square is written as "pow(w, 2)", so w = 2, 3, 4 becomes 4, 9, 16.
    EXPECT_EQ(w->getFunction(), QStringLiteral("pow(w, 2)"));
    EXPECT_EQ(w->getArray(), (std::vector<double> { 4, 9, 16 }));
}

TEST_F(ChannelMenu, RemoveFunction)
{
    struct Case
    {
        const char* before;
        const char* after;
    };
    // A single outer call is replaced by its first argument. "log(2,A)" gives "2", which shows it
    // is the first argument and not the channel that is kept. A formula that is not one whole
    // call, or whose brackets do not close, comes back unchanged.
    const std::vector<Case> cases = {
        { "BandPass2(A, 10, 100)", "A" },
        { "sin(A)", "A" },
        { "sin(diff(A, t))", "diff(A, t)" },
        { "A+ 0", "A+ 0" },
        { "A[0]", "A[0]" },
        { "(A)", "(A)" },
        { "log(2,A)", "2" },
        { " T1( A , 0.01 ) ", " A" },
        // A trailing argument that is a call goes whole.
        { "pow(A, sqrt(2))", "A" },
        // A call followed by more is not one call around the whole formula.
        { "abs(cos(diff(A, t)))% 1", "abs(cos(diff(A, t)))% 1" },
        { "f(a)+g(b)", "f(a)+g(b)" },
        { "sin(A", "sin(A" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(removeOuterFunction(QString::fromLatin1(c.before)), QString::fromLatin1(c.after));
    }

    // Through the menu: an outer call goes as one undo step; nothing to take off, no step; a
    // channel of one IO gets the IO's name as its formula.
    const QSharedPointer<MyChannel> wrapped = formula(QStringLiteral("sin(diff(a, t))"));
    // The undo-stack count before each choice shows whether "Remove function" pushed a step.
    int before = stack()->count();
    choose(wrapped, 50);
    EXPECT_EQ(wrapped->getFunction(), QStringLiteral("diff(a, t)"));
    EXPECT_EQ(stack()->count(), before + 1);
    const QSharedPointer<MyChannel> sum = formula(QStringLiteral("a+ 0"));
    before = stack()->count();
    choose(sum, 50);
    EXPECT_EQ(sum->getFunction(), QStringLiteral("a+ 0"));
    EXPECT_EQ(stack()->count(), before);
    // `a` is a plain IO with an empty function. Removing a function from it writes the IO's name,
    // "a", as its formula.
    choose(a, 50);
    EXPECT_EQ(a->getFunction(), QStringLiteral("a"));
}

TEST_F(ChannelMenu, OperatorsAreAppendedWithoutABlank)
{
    // Index code − 42 picks the text: code 44 appends "* 1". The neutral operand is 0 for + and −,
    // and 1 for the rest.
    const char* const appended[] = { "+ 0", "- 0", "* 1", "/ 1", "% 1", "** 1", "& 1", "| 1" };
    for (int code = 42; code <= 49; ++code) {
        SCOPED_TRACE(code);
        // A fresh `b` is shown for each operator, so the formulas do not pile up as "b+ 0- 0...".
        const QSharedPointer<MyChannel> channel = shown(src, QStringLiteral("b"), plot);
        MyAxis* on = nullptr;
        for (MyAxis* candidate : axesOf(plot)) {
            if (candidate->hasLabel(channel->getId()))
                on = candidate;
        }
        choose(channel, code, on);
        EXPECT_EQ(
            channel->getFunction(), QStringLiteral("b") + QString::fromLatin1(appended[code - 42]));
    }
}

TEST_F(ChannelMenu, AMeasurementAddsABoxAndNoUndoStep)
{
    const int before = stack()->count();
    // Code 54 is "Arithmetic Mean" in the Measurement submenu, not the "other functions" avg,
    // which is code 35.
    choose(a, 54);
    // A measurement becomes a separate channel in the plot's measurement list. The chosen
    // channel's own function stays empty, and no undo step is pushed.
    const QVector<QSharedPointer<MyChannel>> boxes = plot->getMeasurements();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->getFunction(), QStringLiteral("avg(a)"));
    // The mean of 0, 1, ..., 10, over every sample.
    EXPECT_EQ(boxes[0]->getArray(), std::vector<double>(11, 5.0));
    EXPECT_TRUE(a->getFunction().isEmpty());
    EXPECT_EQ(stack()->count(), before);
}

TEST_F(ChannelMenu, DeleteClearsTheSelectionOnlyOfItsChannel)
{
    const QSharedPointer<MyChannel> b = shown(src, QStringLiteral("b"), plot);
    // Selects `a` the way a click on its label would, with the colour that label has on `axis`.
    controller->plotSelectionChanged(plot, a, axis, axis->getLabelColor(a->getId()));
    ASSERT_EQ(controller->getSelectedChannel().toStrongRef(), a);

    // Another channel goes: the selection stays.
    int before = stack()->count();
    // `b` was added after `a`, so it sits on the last value axis of `plot`.
    choose(b, 51, axesOf(plot).back());
    EXPECT_EQ(stack()->count(), before + 1);
    EXPECT_FALSE(plot->hasIO(b));
    EXPECT_EQ(controller->getSelectedChannel().toStrongRef(), a);

    // The selected channel goes: the selection and the table's channel part are cleared.
    before = stack()->count();
    choose(a, 51);
    EXPECT_EQ(stack()->count(), before + 1);
    EXPECT_FALSE(plot->hasIO(a));
    EXPECT_FALSE(controller->getSelectedChannel().toStrongRef());

    // Never on the time axis.
    before = stack()->count();
    // Delete on the time axis must push no step and leave the view's time channel in place.
    choose(plot->getT(), 51, plot->xAxis);
    EXPECT_EQ(stack()->count(), before);
    EXPECT_TRUE(plot->getT());
}

TEST_F(ChannelMenu, AnEntryWhoseChannelOrAxisHasGoneDoesNothing)
{
    // The axis is added and then taken out of the axis rect before the entry fires, so the entry
    // names an axis the plot no longer has.
    MyAxis* extra = plot->addAxis();
    auto action = std::make_unique<MyChannelAction>(
        a, QIcon(), QString(), ChannelAction::Sine, extra, nullptr);
    plot->axisRect()->removeAxis(extra);
    const int before = stack()->count();
    controller->contextChannelTriggered(action.get());
    EXPECT_TRUE(a->getFunction().isEmpty());
    EXPECT_EQ(stack()->count(), before);

    // The channel is never added to a source or plot. Dropping the test's pointer at 371 leaves
    // the entry naming a channel that has gone.
    QSharedPointer<MyChannel> gone = QSharedPointer<MyChannel>::create(src, QStringLiteral("a*2"));
    action = std::make_unique<MyChannelAction>(
        gone, QIcon(), QString(), ChannelAction::Sine, axis, nullptr);
    gone.reset();
    controller->contextChannelTriggered(action.get());
    EXPECT_EQ(stack()->count(), before);
}

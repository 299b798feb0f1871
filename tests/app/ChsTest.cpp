// A view's channel selection as axis lines (written against goldens and read back by the plot),
// and the views of a source in the settings group "chs".

#include "AppTestSupport.h"
#include "ChsSaveBlock.h"
#include "StructuralCommands.h"
#include "XAxis.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class Chs : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        clearStore();
    }

    static void clearStore()
    {
        QSettings(QStringLiteral("VIRDAK"), QStringLiteral("Scopelix"))
            .remove(QStringLiteral("V2/chs"));
    }

    // The golden view: "Speed" and the formula (custom colour) on the oldest axis (exponent 3,
    // default limits 0 and 2.5), "Current" on a newer one, a comment at line 3.
    MyCustomPlot* goldenView(ScriptedSource* src, const QString& function)
    {
        MyCustomPlot* plot = view(src);
        MyAxis* oldest = plot->addAxis();
        MyAxis* newer = plot->addAxis();
        auto formula = QSharedPointer<MyChannel>::create(src, function);
        EXPECT_TRUE(formula->isValid()) << formula->getError().toStdString();
        formula->setColor(QColor(0, 200, 0), true);
        add(plot, channelOf(src, QStringLiteral("Speed")), oldest);
        add(plot, formula, oldest);
        add(plot, channelOf(src, QStringLiteral("Current")), newer);
        oldest->setExponent(3);
        oldest->setDefMin(0);
        oldest->setDefMax(2.5);
        plot->insertComment(3, QStringLiteral("//note"));
        return plot;
    }

    // A double as the settings store writes it.
    static QString num(double value) { return QVariant(value).toString(); }

    static QStringList stored() { return storedChs(); }

    // A source with "t" 0..1 s, "Speed" up to 3000 and "Current" up to 2.
    ScriptedSource* motor()
    {
        std::vector<ScriptedSource::IOSpec> ios = ScriptedSource::ramps({}, 11);
        ScriptedSource::IOSpec speed { QStringLiteral("Speed"), {}, IOType::Double, QString() };
        ScriptedSource::IOSpec current { QStringLiteral("Current"), {}, IOType::Double, QString() };
        for (int i = 0; i <= 10; ++i) {
            speed.samples.push_back(300.0 * i);
            current.samples.push_back(0.2 * i);
        }
        ios.push_back(speed);
        ios.push_back(current);
        return source(QStringLiteral("motor"), ios);
    }
};

} // namespace

TEST_F(Chs, AxisLinesGolden)
{
    // The oldest axis at exponent 3 with default limits 0 and 2.5, the newer axis, a comment.
    // An axis lists its channels in the order they were added, whatever the length of their
    // names (the labels take their places by length): "Acc" stays after "Speed".
    struct Case
    {
        const char* name;
        const char* formula;
        const char* golden;
    };
    const std::vector<Case> cases = {
        { "custom name longer than Speed", "diff(Speed,t)//Acceleration",
            "Speed{0,2500}$diff(Speed,t)//Acceleration{0,2500,#00c800}\nCurrent\n//note" },
        { "custom name shorter than Speed", "diff(Speed,t)//Acc",
            "Speed{0,2500}$diff(Speed,t)//Acc{0,2500,#00c800}\nCurrent\n//note" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource* src = motor();
        MyCustomPlot* plot = goldenView(src, QString::fromLatin1(c.formula));
        const QString golden = QString::fromLatin1(c.golden);
        EXPECT_EQ(controller->getChs(plot), golden);

        // The plot reads the text back into the same selection (in a source of its own, so
        // that the custom name is free).
        MyCustomPlot* copy = view(motor(), QStringLiteral("copy"));
        copy->setChs(golden.split(QLatin1Char('\n')));
        EXPECT_EQ(controller->getChs(copy), golden);
    }
}

TEST_F(Chs, ParameterBlocksCommentsAndEmptyViews)
{
    ScriptedSource* src = motor();
    MyCustomPlot* plot = view(src);
    EXPECT_EQ(controller->getChs(plot), QString());

    MyAxis* first = add(plot, channelOf(src, QStringLiteral("Current")));
    first->setDefMax(250);
    EXPECT_EQ(controller->getChs(plot), QStringLiteral("Current{,250}"));

    const QSharedPointer<MyChannel> speed = channelOf(src, QStringLiteral("Speed"));
    speed->setColor(QColor(0, 200, 0), true);
    speed->setName(QStringLiteral("Drehzahl"), false);
    add(plot, speed, plot->addAxis());
    EXPECT_EQ(
        controller->getChs(plot), QStringLiteral("Current{,250}\nSpeed//Drehzahl{,,#00c800}"));

    // Comments at 1 and 3 around the axes; one behind a gap is not written.
    plot->insertComment(1, QStringLiteral("//first"));
    plot->insertComment(4, QStringLiteral("//after"));
    plot->insertComment(7, QStringLiteral("//gap"));
    EXPECT_EQ(controller->getChs(plot),
        QStringLiteral("//first\nCurrent{,250}\nSpeed//Drehzahl{,,#00c800}\n//after"));
}

// Run by its own process under a comma locale (test_app_comma_locale).
TEST_F(Chs, DISABLED_CommaLocaleLimitsKeepTheirPoint)
{
    ASSERT_EQ(QLocale::system().decimalPoint(), QLatin1Char(','));
    ScriptedSource* src = motor();
    MyCustomPlot* plot = view(src);
    MyAxis* axis = add(plot, channelOf(src, QStringLiteral("Current")));
    axis->setExponent(0);
    axis->setDefMin(0.5);
    axis->setDefMax(1234567);
    EXPECT_EQ(controller->getChs(plot), QStringLiteral("Current{0.5,1.23457e+06}"));
}

TEST_F(Chs, TheGroupHoldsTheViewsOfTheLastSource)
{
    ScriptedSource* src = motor();
    ScriptedSource* other = rampSource(QStringLiteral("other"), { QStringLiteral("x") });
    MyCustomPlot* slash = view(src, QStringLiteral("a/b"));
    MyCustomPlot* foreign = view(other, QStringLiteral("o"));
    MyCustomPlot* backslash = view(src, QStringLiteral("x\\y"));
    const QSharedPointer<MyChannel> speed = channelOf(src, QStringLiteral("Speed"));
    const QSharedPointer<MyChannel> current = channelOf(src, QStringLiteral("Current"));
    current->setColor(QColor(0, 200, 0), true);
    MyAxis* axis = add(slash, speed);
    add(slash, current, axis);
    add(foreign, channelOf(other, QStringLiteral("x")));
    add(backslash, channelOf(src, QStringLiteral("Current")));
    axis->setRange(-1, 4);
    controller->dockSelected(slash->getDock());
    controller->saveChs(src);
    settle();

    const QString s = QString::number(speed->getId());
    const QString c = QString::number(current->getId());
    const QString b = QString::number(backslash->getIOs().first().toStrongRef()->getId());
    const QString be = QString::number(axesOf(backslash).first()->getExponent());
    const QString bu = num(axesOf(backslash).first()->range().upper);
    const QString bl = num(axesOf(backslash).first()->range().lower);
    const QStringList expected = {
        QStringLiteral("0_a&frasl;b/0_YAxis/") + c + QStringLiteral("_Channel/channel=Current"),
        QStringLiteral("0_a&frasl;b/0_YAxis/") + c + QStringLiteral("_Channel/color=#00c800"),
        QStringLiteral("0_a&frasl;b/0_YAxis/") + c + QStringLiteral("_Channel/function="),
        QStringLiteral("0_a&frasl;b/0_YAxis/") + c + QStringLiteral("_Channel/type=Double"),
        QStringLiteral("0_a&frasl;b/0_YAxis/") + c + QStringLiteral("_Channel/unit="),
        QStringLiteral("0_a&frasl;b/0_YAxis/") + s + QStringLiteral("_Channel/channel=Speed"),
        QStringLiteral("0_a&frasl;b/0_YAxis/") + s + QStringLiteral("_Channel/color=-1"),
        QStringLiteral("0_a&frasl;b/0_YAxis/") + s + QStringLiteral("_Channel/function="),
        QStringLiteral("0_a&frasl;b/0_YAxis/") + s + QStringLiteral("_Channel/type=Double"),
        QStringLiteral("0_a&frasl;b/0_YAxis/") + s + QStringLiteral("_Channel/unit="),
        QStringLiteral("0_a&frasl;b/0_YAxis/exponent=") + QString::number(axis->getExponent()),
        QStringLiteral("0_a&frasl;b/0_YAxis/logarithmic=false"),
        QStringLiteral("0_a&frasl;b/0_YAxis/lower=-1"),
        QStringLiteral("0_a&frasl;b/0_YAxis/upper=4"),
        QStringLiteral("0_a&frasl;b/XAxis/autoscale=")
            + (slash->isAutoScale() ? QStringLiteral("true") : QStringLiteral("false")),
        QStringLiteral("0_a&frasl;b/XAxis/channel=t"),
        QStringLiteral("0_a&frasl;b/XAxis/exponent=0"),
        QStringLiteral("0_a&frasl;b/XAxis/function="),
        QStringLiteral("0_a&frasl;b/XAxis/lower=") + num(slash->xAxis->range().lower),
        QStringLiteral("0_a&frasl;b/XAxis/synchronized=false"),
        QStringLiteral("0_a&frasl;b/XAxis/type=Double"),
        QStringLiteral("0_a&frasl;b/XAxis/unit=s"),
        QStringLiteral("0_a&frasl;b/XAxis/upper=") + num(slash->xAxis->range().upper),
        QStringLiteral("1_x&#92;y/0_YAxis/") + b + QStringLiteral("_Channel/channel=Current"),
        QStringLiteral("1_x&#92;y/0_YAxis/") + b + QStringLiteral("_Channel/color=-1"),
        QStringLiteral("1_x&#92;y/0_YAxis/") + b + QStringLiteral("_Channel/function="),
        QStringLiteral("1_x&#92;y/0_YAxis/") + b + QStringLiteral("_Channel/type=Double"),
        QStringLiteral("1_x&#92;y/0_YAxis/") + b + QStringLiteral("_Channel/unit="),
        QStringLiteral("1_x&#92;y/0_YAxis/exponent=") + be,
        QStringLiteral("1_x&#92;y/0_YAxis/logarithmic=false"),
        QStringLiteral("1_x&#92;y/0_YAxis/lower=") + bl,
        QStringLiteral("1_x&#92;y/0_YAxis/upper=") + bu,
        QStringLiteral("1_x&#92;y/XAxis/autoscale=")
            + (backslash->isAutoScale() ? QStringLiteral("true") : QStringLiteral("false")),
        QStringLiteral("1_x&#92;y/XAxis/channel=t"),
        QStringLiteral("1_x&#92;y/XAxis/exponent=0"),
        QStringLiteral("1_x&#92;y/XAxis/function="),
        QStringLiteral("1_x&#92;y/XAxis/lower=") + num(backslash->xAxis->range().lower),
        QStringLiteral("1_x&#92;y/XAxis/synchronized=false"),
        QStringLiteral("1_x&#92;y/XAxis/type=Double"),
        QStringLiteral("1_x&#92;y/XAxis/unit=s"),
        QStringLiteral("1_x&#92;y/XAxis/upper=") + num(backslash->xAxis->range().upper),
        QStringLiteral("FileName=motor"),
    };
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(stored(), sorted);

    // Blocked: the other source's changes leave the group as it is.
    controller->chsSaveBlocked = true;
    controller->dockSelected(foreign->getDock());
    add(foreign, channelOf(other, QStringLiteral("x")));
    controller->saveChs(other);
    settle();
    EXPECT_EQ(stored(), sorted);
    controller->chsSaveBlocked = false;
}

// Save blocks nest (an open command inside a rebuild of remembered views, a block over the
// window's own blocking at close): the group stays as it is until the outermost block ends, and
// afterwards the store is blocked exactly as it was before the first block.
TEST_F(Chs, SaveBlocksNestAndRestoreWhatWasThere)
{
    ScriptedSource* src = rampSource(QStringLiteral("src"), { QStringLiteral("x") });
    MyCustomPlot* plot = view(src, QStringLiteral("v"));
    add(plot, channelOf(src, QStringLiteral("x")));
    controller->dockSelected(plot->getDock());
    // Whether a request for src's views reaches the group now.
    const auto stores = [this, src] {
        controller->flushChs();
        clearStore();
        controller->saveChs(src);
        settle();
        return !stored().isEmpty();
    };

    const struct
    {
        const char* name;
        bool blockedBefore;
        int depth;
    } cases[] = {
        { "one block", false, 1 },
        { "a block in a block", false, 2 },
        { "three deep", false, 3 },
        { "a block over a blocked store", true, 1 },
        { "nested over a blocked store", true, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->chsSaveBlocked = c.blockedBefore;
        {
            std::vector<std::unique_ptr<ChsSaveBlock>> blocks;
            for (int i = 0; i < c.depth; ++i)
                blocks.push_back(std::make_unique<ChsSaveBlock>(controller));
            // The inner blocks end, innermost first; the outermost still holds.
            while (blocks.size() > 1) {
                blocks.pop_back();
                EXPECT_FALSE(stores()) << blocks.size() << " block(s) left";
            }
            EXPECT_FALSE(stores());
        }
        EXPECT_EQ(stores(), !c.blockedBefore);
        controller->chsSaveBlocked = false;
    }
}

TEST_F(Chs, TheCoalescedStoreEqualsAStoreAtEveryRequest)
{
    ScriptedSource* first = motor();
    ScriptedSource* second = rampSource(QStringLiteral("second"), { QStringLiteral("y") });
    MyCustomPlot* a = view(first, QStringLiteral("a"));
    MyCustomPlot* b = view(second, QStringLiteral("b"));
    const QSharedPointer<MyChannel> speed = channelOf(first, QStringLiteral("Speed"));
    const QSharedPointer<MyChannel> y = channelOf(second, QStringLiteral("y"));
    const QSharedPointer<MyChannel> current = channelOf(first, QStringLiteral("Current"));

    // Each request written at once.
    MessageLog log;
    controller->dockSelected(a->getDock());
    add(a, speed);
    controller->flushChs();
    controller->dockSelected(b->getDock());
    add(b, y);
    controller->flushChs();
    controller->dockSelected(a->getDock());
    add(a, current);
    controller->flushChs();
    const QStringList everyRequest = stored();
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^saveChs")), 3);

    // The same views reached again by undoing and redoing, written once.
    clearStore();
    log.clear();
    for (int i = 0; i < 3; ++i)
        controller->undo();
    for (int i = 0; i < 3; ++i)
        controller->redo();
    EXPECT_TRUE(stored().isEmpty());
    settle();
    EXPECT_EQ(stored(), everyRequest);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^saveChs")), 1);
    EXPECT_TRUE(everyRequest.contains(QStringLiteral("FileName=motor")));

    // Whoever reads the group first writes what is pending.
    clearStore();
    controller->undo();
    controller->flushChs();
    EXPECT_FALSE(stored().isEmpty());
}

TEST_F(Chs, TheFullTextOfTheGoldenView)
{
    ScriptedSource* src = motor();
    MyCustomPlot* plot = goldenView(src, QStringLiteral("diff(Speed,t)//Acceleration"));
    plot->xAxis->setRange(0, 20);
    EXPECT_EQ(controller->generateChs(plot),
        QStringLiteral("[YAXIS]\n"
                       "YAxis1=Speed{0,2500}$diff(Speed,t)//Acceleration{0,2500,#00c800}\n"
                       "YAxis2=Current\n"
                       "YAxis3=//note\n"
                       "[XAXIS]\n"
                       "Name=t{0,20}\n"
                       "Fourier=0\n"
                       "Histogram=0\n"
                       "Synchronized=0\n"));

    // Default limits of the time axis take the place of its range; the empty view gives one
    // empty axis key.
    MyCustomPlot* empty = view(src, QStringLiteral("empty"));
    auto* time = qobject_cast<XAxis*>(empty->xAxis);
    time->setRange(1, 2);
    time->setDefMax(1234567);
    time->setSynchronized(true);
    EXPECT_EQ(controller->generateChs(empty),
        QStringLiteral("[YAXIS]\nYAxis1=\n[XAXIS]\nName=t{1,1.23457e+06}\nFourier=0\nHistogram=0\n"
                       "Synchronized=1\n"));
}

TEST_F(Chs, AFormulaTimeChannelIsWrittenWhole)
{
    ScriptedSource* src = motor();
    MyCustomPlot* plot = view(src, QStringLiteral("motor - Fourier"));
    add(plot, QSharedPointer<MyChannel>::create(src, QStringLiteral("Speed*2//Fast")));
    // The name after "//" is taken by the channel "Fast": the formula keeps its "//" part.
    const auto t = QSharedPointer<MyChannel>::create(src, QStringLiteral("FourierFrequency(Speed)//Fast"));
    ASSERT_FALSE(t->hasCustomName());
    plot->setT(t);
    auto* time = qobject_cast<XAxis*>(plot->xAxis);
    time->setDefMin(0);
    time->setDefMax(50);
    const QString text = controller->generateChs(plot);
    EXPECT_TRUE(text.endsWith(QStringLiteral("[XAXIS]\nName=FourierFrequency(Speed)//Fast{0,50}\n"
                                             "Fourier=1\nHistogram=0\nSynchronized=0\n")))
        << text.toStdString();

    // A custom-named time channel of an IO: its valid name, then the custom name.
    MyCustomPlot* named = view(src, QStringLiteral("named"));
    const QSharedPointer<MyChannel> current = channelOf(src, QStringLiteral("Current"));
    current->setName(QStringLiteral("Strom"), false);
    named->setT(current);
    named->xAxis->setRange(0, 2);
    EXPECT_TRUE(controller->generateChs(named).contains(QStringLiteral("\nName=Current//Strom{0,2}\n")));
}

TEST_F(Chs, TheMultiViewTextHoldsTheSelectedSourcesViews)
{
    const ClipboardKeeper clipboard;
    ScriptedSource* a = motor();
    ScriptedSource* b = rampSource(QStringLiteral("b"), { QStringLiteral("x") });
    MyCustomPlot* a1 = view(a, QStringLiteral("a1"));
    MyCustomPlot* b1 = view(b, QStringLiteral("b1"));
    MyCustomPlot* a2 = view(a, QStringLiteral("a2"));
    MyCustomPlot* a3 = view(a, QStringLiteral("a3"));
    add(a1, channelOf(a, QStringLiteral("Speed")));
    add(a2, channelOf(a, QStringLiteral("Current")));
    add(b1, channelOf(b, QStringLiteral("x")));
    // Closed by the user, held for undo: not part of it.
    area->removeToolWindow(a3->getDock());

    controller->dockSelected(a2->getDock());
    controller->copyMultiChs();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
        QStringLiteral("[PLOT]\n") + controller->generateChs(a1) + QStringLiteral("\n[PLOT]\n")
            + controller->generateChs(a2) + QLatin1Char('\n'));
    controller->dockSelected(b1->getDock());
    controller->copyMultiChs();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
        QStringLiteral("[PLOT]\n") + controller->generateChs(b1) + QLatin1Char('\n'));
}

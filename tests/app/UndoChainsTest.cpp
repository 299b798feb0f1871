// Chains of structural steps over the demo trace's views: every step, Undo and Redo gives back
// the channel selection of every view byte for byte, as each step began or ended it, also where
// a later step deleted and rebuilt what an earlier one changes.

#include "AppTestSupport.h"
#include "SourceTestSupport.h"
#include "AttributeCommands.h"
#include "FileSource.h"
#include "StructuralCommands.h"
#include "WindowTestSupport.h"
#include "MyDockWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <functional>
#include <random>

namespace {

const QString demoChsText = QStringLiteral("[YAXIS]\n"
                                           "YAxis1=Speed$Speed/60//Speed in rps\n"
                                           "YAxis2=Oeltemperatur\n"
                                           "YAxis3=Gear$Brake\n"
                                           "[XAXIS]\n"
                                           "Name=t{0,10}\n"
                                           "Fourier=0\n"
                                           "Histogram=0\n"
                                           "Synchronized=1\n");

// The views of source in the plot area, in the order the multi-view selection writes them.
std::vector<MyCustomPlot*> shownViewsOf(
    const Controller& controller, const ToolWindowManager& area, DataSource* source)
{
    std::vector<MyCustomPlot*> views;
    const QWidgetList windows = area.toolWindows();
    for (const QPointer<MyCustomPlot>& plot : controller.getPlots()) {
        if (plot && plot->getDataSource() == source && windows.contains(plot->getDock()))
            views.push_back(plot);
    }
    return views;
}

// The multi-view channel selection of source, as Copy Multi Channel Selection writes it (empty
// where the plot area shows none of its views).
QString selectionsOf(Controller& controller, const ToolWindowManager& area, DataSource* source)
{
    QString text;
    for (MyCustomPlot* plot : shownViewsOf(controller, area, source))
        text += QLatin1String("[PLOT]\n") + controller.generateChs(plot) + QLatin1Char('\n');
    return text;
}

// What a chain of steps remembers of the last one: the view, the value axis (by its id) and the
// channel (by its name) it touched. The next step acts there, so that it meets what the last one
// changed.
struct ChainFocus
{
    QPointer<MyCustomPlot> plot;
    int axisId = -1;
    QString channel;
};

class UndoChains : public SourceTest
{
protected:
    void SetUp() override
    {
        SourceTest::SetUp();
        // Every step, Undo and Redo draws the views: small ones draw fast.
        window->resize(420, 360);
    }

    // A file opened through the controller, without a view.
    DataSource* openFile(const QString& path)
    {
        expectBusyDialog();
        return controller->showSourceProgress(path, false, false);
    }

    // A new view of source built from channel-selection text, as File > Open Channel Selection
    // builds it.
    MyCustomPlot* viewFrom(DataSource* source, const QString& name, const QString& text)
    {
        const std::size_t before = controller->getPlots().size();
        if (!controller->openChs(write(name, text.toUtf8()), nullptr, source))
            return nullptr;
        const auto plots = controller->getPlots();
        return plots.size() > before ? plots.back().data() : nullptr;
    }

    // The demo trace with the view of samples/demo.chs and two more views of its channels.
    DataSource* demoViews()
    {
        DataSource* demo = openFile(QStringLiteral(SCOPELIX_SOURCE_DIR "/samples/demo.pad"));
        if (!demo)
            return nullptr;
        if (!viewFrom(demo, QStringLiteral("demo.chs"), demoChsText)
            || !viewFrom(demo, QStringLiteral("two.chs"),
                QStringLiteral("[YAXIS]\nYAxis1=Gear\nYAxis2=Speed$Brake\n[XAXIS]\nName=t\n"))
            || !viewFrom(demo, QStringLiteral("three.chs"),
                QStringLiteral("[YAXIS]\nYAxis1=Oeltemperatur\n[XAXIS]\nName=t\n")))
            return nullptr;
        return demo;
    }

    std::vector<MyCustomPlot*> shownViews(DataSource* source) const
    {
        return shownViewsOf(*controller, *area, source);
    }
    QString selections(DataSource* source) const
    {
        return selectionsOf(*controller, *area, source);
    }

    // The selections and, below them, the colour of every channel each view shows, by its axis
    // label: what the user sees of a view beside its selection.
    QString looks(DataSource* source) const
    {
        QString text = selections(source) + QLatin1String("colours:");
        for (MyCustomPlot* plot : shownViews(source)) {
            for (MyAxis* axis : axesOf(plot)) {
                for (const MyAxisLabel& label : axis->labels()) {
                    if (const QSharedPointer<MyChannel> channel = label.channel.toStrongRef())
                        text += QLatin1Char(' ') + channel->getName() + QLatin1Char('=')
                            + channel->getColor().name();
                }
            }
            text += QLatin1Char(';');
        }
        return text;
    }

    static QSharedPointer<MyChannel> shownChannel(MyCustomPlot* plot, const QString& name)
    {
        for (const QWeakPointer<MyChannel>& weak : plot->getIOs()) {
            const QSharedPointer<MyChannel> channel = weak.toStrongRef();
            if (channel && channel->getName() == name)
                return channel;
        }
        return {};
    }

    static MyAxis* carrierOf(MyCustomPlot* plot, const QSharedPointer<MyChannel>& channel)
    {
        if (!plot || !channel)
            return nullptr;
        for (MyAxis* axis : axesOf(plot)) {
            if (channel && axis->hasLabel(channel->getId()))
                return axis;
        }
        return nullptr;
    }

    static QSharedPointer<MyChannel> firstChannelOn(MyAxis* axis)
    {
        if (!axis)
            return {};
        for (const MyAxisLabel& label : axis->labels()) {
            if (const QSharedPointer<MyChannel> channel = label.channel.toStrongRef())
                return channel;
        }
        return {};
    }

    // The view a step acts in: the focus view while it is shown, else the first one shown.
    MyCustomPlot* focusView(DataSource* source, const ChainFocus& focus) const
    {
        const std::vector<MyCustomPlot*> views = shownViews(source);
        for (MyCustomPlot* plot : views) {
            if (plot == focus.plot)
                return plot;
        }
        return views.empty() ? nullptr : views.front();
    }

    // The channel a step takes: the focus channel where plot shows it, else the first one on the
    // focus axis, else the first one plot shows.
    static QSharedPointer<MyChannel> focusChannel(MyCustomPlot* plot, const ChainFocus& focus)
    {
        if (const QSharedPointer<MyChannel> named = shownChannel(plot, focus.channel))
            return named;
        if (const QSharedPointer<MyChannel> onAxis = firstChannelOn(plot->findAxis(focus.axisId)))
            return onAxis;
        for (MyAxis* axis : axesOf(plot)) {
            if (const QSharedPointer<MyChannel> channel = firstChannelOn(axis))
                return channel;
        }
        return {};
    }

    // Where a step finds a channel: in the focus view (see focusChannel), else in the first view
    // that shows the focus channel, else in the first view that shows any.
    std::pair<MyCustomPlot*, QSharedPointer<MyChannel>> channelSite(
        DataSource* source, const ChainFocus& focus) const
    {
        if (MyCustomPlot* plot = focusView(source, focus)) {
            if (const QSharedPointer<MyChannel> channel = focusChannel(plot, focus))
                return { plot, channel };
        }
        const std::vector<MyCustomPlot*> views = shownViews(source);
        for (MyCustomPlot* plot : views) {
            if (const QSharedPointer<MyChannel> channel = shownChannel(plot, focus.channel))
                return { plot, channel };
        }
        for (MyCustomPlot* plot : views) {
            if (const QSharedPointer<MyChannel> channel = focusChannel(plot, focus))
                return { plot, channel };
        }
        return { nullptr, nullptr };
    }

    void push(QUndoCommand* command) { controller->addUndoCommand(command, true); }

    // The two ways a file is read again while a chain is undone: Ctrl+R's (the controller's
    // reload of every source) and the file watcher's (its notice of a change, then the reload
    // its timer runs). The file is the same; a reload is no step, so the views stay as they are.
    enum class Reload
    {
        Asked,
        Watched
    };
    static const char* nameOf(Reload way) { return way == Reload::Asked ? "Ctrl+R" : "watcher"; }
    void reload(DataSource* source, Reload way)
    {
        auto* file = dynamic_cast<FileSource*>(source);
        ASSERT_TRUE(file);
        // The file looks old enough to be read at once: no reload waits for a writer.
        file->setClock([] { return QDateTime::currentDateTime().addDays(1); });
        if (way == Reload::Asked) {
            controller->reload();
        } else {
            file->onFileChanged(file->getFileName());
            ASSERT_EQ(file->scheduledReload(), FileSource::kRetryStep);
            file->reload();
        }
        file->setClock({});
        QApplication::processEvents();
    }

    // The kinds of structural step, each pushing one command where the focus points, as the
    // user's gesture pushes it, and moving the focus to what it changed. False where the views
    // give the step nothing to act on.
    struct ChainStep
    {
        const char* name;
        std::function<bool(DataSource*, ChainFocus&)> run;
    };

    std::vector<ChainStep> chainSteps()
    {
        std::vector<ChainStep> steps;
        steps.push_back({ "delete channel", [this](DataSource* source, ChainFocus& focus) {
                             const auto [plot, channel] = channelSite(source, focus);
                             if (!channel)
                                 return false;
                             MyAxis* axis = carrierOf(plot, channel);
                             focus = { plot, axis ? axis->getId() : -1, channel->getName() };
                             // The channel menu's and the Delete key's command.
                             push(new DeleteChannelCommand(plot, nullptr, channel, true));
                             return true;
                         } });
        steps.push_back({ "delete axis", [this](DataSource* source, ChainFocus& focus) {
                             MyCustomPlot* plot = focusView(source, focus);
                             MyAxis* axis = plot ? plot->findAxis(focus.axisId) : nullptr;
                             if (!axis) {
                                 const auto site = channelSite(source, focus);
                                 plot = site.first;
                                 axis = carrierOf(plot, site.second);
                             }
                             if (!axis)
                                 return false;
                             focus = { plot, axis->getId(), focus.channel };
                             push(new DeleteAxisCommand(plot, axis));
                             return true;
                         } });
        steps.push_back({ "move within the view", [this](DataSource* source, ChainFocus& focus) {
                             const auto [plot, channel] = channelSite(source, focus);
                             MyAxis* from = carrierOf(plot, channel);
                             if (!from)
                                 return false;
                             // Onto the focus axis, else onto the first other axis.
                             MyAxis* to = plot->findAxis(focus.axisId);
                             if (to == from)
                                 to = nullptr;
                             for (MyAxis* axis : axesOf(plot)) {
                                 if (!to && axis != from)
                                     to = axis;
                             }
                             if (!to)
                                 return false;
                             focus = { plot, to->getId(), channel->getName() };
                             push(new MoveChannelCommand(plot, plot, to, from, channel));
                             return true;
                         } });
        steps.push_back({ "move to another view", [this](DataSource* source, ChainFocus& focus) {
                             // From the view that shows the focus channel, else the focus view,
                             // into the focus view where that is another, else the next view.
                             const std::vector<MyCustomPlot*> views = shownViews(source);
                             MyCustomPlot* from = nullptr;
                             for (MyCustomPlot* plot : views) {
                                 if (!from && shownChannel(plot, focus.channel))
                                     from = plot;
                             }
                             if (!from)
                                 from = focusView(source, focus);
                             const QSharedPointer<MyChannel> channel =
                                 from ? focusChannel(from, focus) : nullptr;
                             MyAxis* fromAxis = carrierOf(from, channel);
                             if (!fromAxis)
                                 return false;
                             MyCustomPlot* to = focusView(source, focus);
                             if (to == from) {
                                 to = nullptr;
                                 for (std::size_t i = 0; i < views.size() && !to; ++i) {
                                     if (views.at(i) == from)
                                         to = views.at((i + 1) % views.size());
                                 }
                             }
                             if (!to || to == from)
                                 return false;
                             // Onto the focus axis or the first axis there, else where the drop
                             // makes one.
                             MyAxis* toAxis = to->findAxis(focus.axisId);
                             if (!toAxis && !axesOf(to).isEmpty())
                                 toAxis = axesOf(to).front();
                             if (!toAxis)
                                 toAxis = to->addAxis();
                             focus = { to, toAxis->getId(), channel->getName() };
                             push(new MoveChannelCommand(to, from, toAxis, fromAxis, channel));
                             return true;
                         } });
        steps.push_back({ "move onto a new axis", [this](DataSource* source, ChainFocus& focus) {
                             auto [plot, channel] = channelSite(source, focus);
                             MyAxis* from = carrierOf(plot, channel);
                             if (!from)
                                 return false;
                             // A channel alone on the innermost axis would go to a new axis in
                             // the same place: another one, where the view has one.
                             const QList<MyAxis*> axes = axesOf(plot);
                             if (from == axes.last() && from->labels().size() == 1
                                 && axes.size() > 1) {
                                 from = axes.front();
                                 channel = firstChannelOn(from);
                             }
                             // A drop beside the axes makes the axis first.
                             MyAxis* to = plot->addAxis();
                             focus = { plot, to->getId(), channel->getName() };
                             push(new MoveChannelCommand(plot, plot, to, from, channel));
                             return true;
                         } });
        steps.push_back({ "new view", [this](DataSource* source, ChainFocus& focus) {
                             focus.plot = view(source, QStringLiteral("new view"));
                             focus.axisId = -1;
                             return !focus.plot.isNull();
                         } });
        steps.push_back({ "delete view", [this](DataSource* source, ChainFocus& focus) {
                             MyCustomPlot* plot = focusView(source, focus);
                             if (!plot || shownViews(source).size() < 2)
                                 return false;
                             focus.plot = plot;
                             // What closing the view's tab pushes.
                             area->removeToolWindow(plot->getDock());
                             return true;
                         } });
        steps.push_back({ "set time", [this](DataSource* source, ChainFocus& focus) {
                             MyCustomPlot* plot = focusView(source, focus);
                             if (!plot)
                                 return false;
                             // "Set as T" of the IO tree, with an IO the view does not use as its
                             // time yet.
                             const QString io = plot->getT()
                                     && plot->getT()->getName() == QLatin1String("Speed")
                                 ? QStringLiteral("t")
                                 : QStringLiteral("Speed");
                             focus.plot = plot;
                             push(new SetTCommand(plot,
                                 QSharedPointer<MyChannel>::create(source->getIO(io))));
                             return true;
                         } });
        steps.push_back({ "add channel", [this](DataSource* source, ChainFocus& focus) {
                             MyCustomPlot* plot = focusView(source, focus);
                             if (!plot)
                                 return false;
                             // The focus channel's IO, else the first of the demo's the view does
                             // not show, onto the focus axis (the plot chooses without one).
                             QString io;
                             for (const QString& name : { focus.channel, QStringLiteral("Brake"),
                                      QStringLiteral("Gear"), QStringLiteral("Oeltemperatur"),
                                      QStringLiteral("Speed") }) {
                                 if (io.isEmpty() && source->getIO(name)
                                     && !shownChannel(plot, name))
                                     io = name;
                             }
                             if (io.isEmpty())
                                 io = QStringLiteral("Brake");
                             const auto channel = QSharedPointer<MyChannel>::create(source->getIO(io));
                             MyAxis* axis = plot->findAxis(focus.axisId);
                             push(new AddChannelCommand(plot, axis, channel, true));
                             MyAxis* went = carrierOf(plot, channel);
                             focus = { plot, went ? went->getId() : -1, channel->getName() };
                             return true;
                         } });
        steps.push_back({ "apply channel editor", [this](DataSource* source, ChainFocus& focus) {
                             MyCustomPlot* plot = focusView(source, focus);
                             if (!plot)
                                 return false;
                             // The line of the focus axis (the first line without one) with its
                             // entries the other way round, or one more where it has one.
                             QStringList lines = controller->getChs(plot).split(
                                 QLatin1Char('\n'), Qt::SkipEmptyParts);
                             const int line = std::max(0,
                                 int(axesOf(plot).indexOf(plot->findAxis(focus.axisId))));
                             if (line >= lines.size()) {
                                 lines << QStringLiteral("Gear");
                             } else {
                                 const QString was = lines.at(line);
                                 if (was.contains(QLatin1Char('$')))
                                     lines[line] = was.section(QLatin1Char('$'), 1)
                                         + QLatin1Char('$') + was.section(QLatin1Char('$'), 0, 0);
                                 if (lines.at(line) == was)
                                     lines[line] += QStringLiteral("$Brake");
                             }
                             focus.plot = plot;
                             return controller->setChs(plot, lines.join(QLatin1Char('\n')));
                         } });
        return steps;
    }

    // Runs steps in order from the demo views, then undoes them one by one and redoes them one
    // by one, twice, the file read again between the undos and the redos (by Ctrl+R in the
    // first round, by the watcher in the second): after every step, Undo and Redo the selection
    // must be the one that step began or ended with, as it is without the reload.
    void checkChain(DataSource* source, const std::vector<const ChainStep*>& steps,
        ChainFocus focus, const std::string& what)
    {
        QStringList states { looks(source) };
        for (const ChainStep* step : steps) {
            const int count = stack()->index();
            ASSERT_TRUE(step->run(source, focus)) << what << ": " << step->name << " found nothing";
            ASSERT_EQ(stack()->index(), count + 1) << what << ": " << step->name;
            states << looks(source);
            ASSERT_NE(states.last(), states.at(states.size() - 2))
                << what << ": " << step->name << " changed nothing";
        }
        const int n = int(steps.size());
        for (const Reload way : { Reload::Asked, Reload::Watched }) {
            for (int i = n; i > 0; --i) {
                controller->undo();
                ASSERT_EQ(looks(source), states.at(i - 1))
                    << what << ": Undo of step " << i << " (" << steps.at(i - 1)->name << ")";
            }
            reload(source, way);
            if (HasFatalFailure())
                return;
            ASSERT_EQ(looks(source), states.at(0)) << what << ": the reload by " << nameOf(way);
            for (int i = 1; i <= n; ++i) {
                controller->redo();
                ASSERT_EQ(looks(source), states.at(i))
                    << what << ": Redo of step " << i << " (" << steps.at(i - 1)->name << ")";
            }
        }
    }

};

} // namespace

// Every ordered pair of structural steps, the second where the first acted. Each pair starts
// from the demo views as the last one's undo left them.
TEST_F(UndoChains, EveryPairOfStepsUndoesAndRedoesStepByStep)
{
    const std::vector<ChainStep> steps = chainSteps();
    DataSource* demo = demoViews();
    ASSERT_TRUE(demo);
    const QString start = looks(demo);
    for (const ChainStep& first : steps) {
        for (const ChainStep& second : steps) {
            const std::string what = std::string(first.name) + ", then " + second.name;
            SCOPED_TRACE(what);
            // The steps begin at the demo view's axis of Gear and Brake.
            MyCustomPlot* one = shownViews(demo).front();
            const QSharedPointer<MyChannel> gear = shownChannel(one, QStringLiteral("Gear"));
            ChainFocus focus { one, carrierOf(one, gear)->getId(), QStringLiteral("Gear") };
            checkChain(demo, { &first, &second }, focus, what);
            if (HasFatalFailure())
                return;
            controller->undo();
            controller->undo();
            ASSERT_EQ(looks(demo), start);
        }
    }
}

// The chains that were seen to go astray, each from the demo view of samples/demo.chs.
TEST_F(UndoChains, TheDemoRecipesUndoToWhereTheyBegan)
{
    DataSource* demo = demoViews();
    ASSERT_TRUE(demo);
    MyCustomPlot* one = shownViews(demo).front();
    const auto axisOf = [&](const char* name) {
        return carrierOf(one, shownChannel(one, QLatin1String(name)));
    };
    const QString start = looks(demo);

    // Gear dragged onto the axis of Oeltemperatur, Brake deleted with its axis, both undone.
    push(new MoveChannelCommand(one, one, axisOf("Oeltemperatur"), axisOf("Gear"),
        shownChannel(one, QStringLiteral("Gear"))));
    const QString moved = looks(demo);
    push(new DeleteChannelCommand(one, nullptr, shownChannel(one, QStringLiteral("Brake")), true));
    const QString deleted = looks(demo);
    controller->undo();
    EXPECT_EQ(looks(demo), moved);
    controller->undo();
    EXPECT_EQ(looks(demo), start);
    EXPECT_TRUE(controller->generateChs(one).contains(
        QLatin1String("YAxis2=Oeltemperatur\nYAxis3=Gear$Brake\n")))
        << controller->generateChs(one).toStdString();
    controller->redo();
    controller->redo();
    EXPECT_EQ(looks(demo), deleted);
    controller->undo();
    controller->undo();

    // The same after Delete Axis of the first value axis: its undo puts it back first.
    push(new DeleteAxisCommand(one, axesOf(one).front()));
    push(new MoveChannelCommand(one, one, axisOf("Oeltemperatur"), axisOf("Gear"),
        shownChannel(one, QStringLiteral("Gear"))));
    push(new DeleteChannelCommand(one, nullptr, shownChannel(one, QStringLiteral("Brake")), true));
    for (int i = 0; i < 3; ++i)
        controller->undo();
    EXPECT_EQ(looks(demo), start);
}

// A text t,a,b with each channel on its own axis: b onto a's axis, a onto t's, b deleted, all
// undone, and the first move redone.
TEST_F(UndoChains, ARedoOfAMoveAfterAChainFindsItsAxis)
{
    QByteArray csv = "t,a,b\n";
    for (int i = 0; i < 100; ++i)
        csv += QByteArray::number(i * 0.01) + ',' + QByteArray::number(i % 50) + ','
            + QByteArray::number(i % 70 + 100) + '\n';
    DataSource* text = openFile(write(QStringLiteral("x.csv"), csv));
    ASSERT_TRUE(text);
    MyCustomPlot* plot = viewFrom(text, QStringLiteral("x.chs"),
        QStringLiteral("[YAXIS]\nYAxis1=t\nYAxis2=a\nYAxis3=b\n[XAXIS]\nName=t\n"));
    ASSERT_TRUE(plot);
    const auto named = [&](const char* name) { return shownChannel(plot, QLatin1String(name)); };
    const auto axisOf = [&](const char* name) { return carrierOf(plot, named(name)); };
    QStringList states { selections(text) };
    push(new MoveChannelCommand(plot, plot, axisOf("a"), axisOf("b"), named("b")));
    states << selections(text);
    push(new MoveChannelCommand(plot, plot, axisOf("t"), axisOf("a"), named("a")));
    states << selections(text);
    push(new DeleteChannelCommand(plot, nullptr, named("b"), true));
    states << selections(text);
    for (int i = 3; i > 0; --i) {
        controller->undo();
        EXPECT_EQ(selections(text), states.at(i - 1)) << "Undo of step " << i;
    }
    controller->redo();
    EXPECT_EQ(selections(text), states.at(1));
    EXPECT_TRUE(controller->generateChs(plot).contains(QLatin1String("YAxis2=a$b\n")))
        << controller->generateChs(plot).toStdString();
}

// Seeded chains of twenty steps of every kind over the demo views, undone to the start and
// redone to the end, twice, with the file read again now and then (by either way) while the
// chain is made, undone and redone: a reload leaves the views as they are. A failing chain
// names its seed.
TEST_F(UndoChains, RandomChainsUndoToTheStartAndRedoToTheEnd)
{
    const std::vector<ChainStep> steps = chainSteps();
    for (const unsigned seed : { 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u }) {
        const std::string what = "seed " + std::to_string(seed);
        SCOPED_TRACE(what);
        DataSource* demo = demoViews();
        ASSERT_TRUE(demo);
        std::mt19937 random(seed);
        // Now and then, a reload that must leave the views as they are.
        const auto maybeReload = [&](const char* when, int step) {
            if (random() % 4 != 0)
                return;
            const Reload way = random() % 2 == 0 ? Reload::Asked : Reload::Watched;
            const QString before = looks(demo);
            reload(demo, way);
            ASSERT_EQ(looks(demo), before)
                << what << ": the reload by " << nameOf(way) << " " << when << " " << step;
        };
        // Each step of the chain: a kind that finds something to act on, the focus moved now
        // and then to a view, axis or channel picked at random.
        std::vector<const ChainStep*> chain;
        QStringList states { looks(demo) };
        ChainFocus focus;
        while (chain.size() < 20) {
            const std::vector<MyCustomPlot*> views = shownViews(demo);
            if (random() % 3 == 0 && !views.empty()) {
                MyCustomPlot* plot = views.at(random() % views.size());
                const QList<MyAxis*> axes = axesOf(plot);
                MyAxis* axis = axes.isEmpty() ? nullptr : axes.at(int(random() % axes.size()));
                const QSharedPointer<MyChannel> channel = firstChannelOn(axis);
                focus = { plot, axis ? axis->getId() : -1,
                    channel ? channel->getName() : QString() };
            }
            const ChainStep& step = steps.at(random() % steps.size());
            const int count = stack()->index();
            if (!step.run(demo, focus))
                continue;
            ASSERT_EQ(stack()->index(), count + 1) << what << ": " << step.name;
            chain.push_back(&step);
            states << looks(demo);
            maybeReload("after step", int(chain.size()));
            if (HasFatalFailure())
                return;
        }
        for (int round = 0; round < 2; ++round) {
            for (int i = int(chain.size()); i > 0; --i) {
                maybeReload("before the undo of step", i);
                if (HasFatalFailure())
                    return;
                controller->undo();
                ASSERT_EQ(looks(demo), states.at(i - 1))
                    << what << ": Undo of step " << i << " (" << chain.at(i - 1)->name << ")";
            }
            for (int i = 1; i <= int(chain.size()); ++i) {
                maybeReload("before the redo of step", i);
                if (HasFatalFailure())
                    return;
                controller->redo();
                ASSERT_EQ(looks(demo), states.at(i))
                    << what << ": Redo of step " << i << " (" << chain.at(i - 1)->name << ")";
            }
        }
        controller->closeSource(demo->getName());
    }
}

// An edit of a value axis's limit, then Delete Axis: undone one by one, the edit finds the axis
// that the undo of Delete Axis brought back.
TEST_F(UndoChains, AnAxisEditUndoneFindsItsAxisBroughtBack)
{
    DataSource* demo = demoViews();
    ASSERT_TRUE(demo);
    MyCustomPlot* one = shownViews(demo).front();
    MyAxis* axis = carrierOf(one, shownChannel(one, QStringLiteral("Oeltemperatur")));
    ASSERT_TRUE(axis);
    QStringList states { selections(demo) };
    auto* edit = new SetAxisAttributeCommand(axis, QStringLiteral("Default upper"), QStringLiteral("200"));
    push(edit);
    ASSERT_TRUE(edit->success());
    states << selections(demo);
    ASSERT_NE(states.at(1), states.at(0));
    push(new DeleteAxisCommand(one, axis));
    states << selections(demo);
    for (int i = 2; i > 0; --i) {
        controller->undo();
        EXPECT_EQ(selections(demo), states.at(i - 1)) << "Undo of step " << i;
    }
    for (int i = 1; i <= 2; ++i) {
        controller->redo();
        EXPECT_EQ(selections(demo), states.at(i)) << "Redo of step " << i;
    }
}

// An Undo or Redo that takes the selected view out of the plot area leaves the last view there
// selected, so that the next Undo goes on; without a selected view before it, it selects none.
TEST_F(UndoChains, AStepThatTakesTheSelectedViewAwaySelectsAnother)
{
    DataSource* demo = demoViews();
    ASSERT_TRUE(demo);
    const QString start = looks(demo);
    MyCustomPlot* added = view(demo, QStringLiteral("new view"));
    ASSERT_TRUE(added);
    controller->dockSelected(added->getDock());
    push(new AddChannelCommand(added, nullptr,
        QSharedPointer<MyChannel>::create(demo->getIO(QStringLiteral("Gear"))), true));
    controller->undo();
    controller->undo();
    const std::vector<MyCustomPlot*> shown = shownViews(demo);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(controller->getSelectedDock(), shown.back()->getDock());
    EXPECT_EQ(looks(demo), start);

    // Closing the selected view's tab, then Undo from another view and Redo from it.
    MyCustomPlot* closed = shown.front();
    controller->dockSelected(closed->getDock());
    area->removeToolWindow(closed->getDock());
    EXPECT_EQ(controller->getSelectedDock(), nullptr);
    controller->dockSelected(shown.back()->getDock());
    controller->undo();
    EXPECT_EQ(looks(demo), start);
    controller->dockSelected(closed->getDock());
    controller->redo();
    EXPECT_EQ(controller->getSelectedDock(), shownViews(demo).back()->getDock());
    controller->undo();
    EXPECT_EQ(looks(demo), start);
}

// A step that takes a channel out of every view, the text made longer and read again by either
// way, then the Undo or Redo that brings the channel back: it shows the longer data (a = 2 i,
// every row), and a view's first channel fits the time axis to them, -5 % .. +5 % of their span
// beyond their ends, as the step did.
TEST_F(UndoChains, AChannelBroughtBackAfterAReloadShowsTheDataReadAgain)
{
    const auto fitted = [](double last) {
        return QStringLiteral("Name=t{%1,%2}")
            .arg(-0.05 * last, 0, 'g', 6)
            .arg(last + 0.05 * last, 0, 'g', 6);
    };
    const auto ramp = [](int rows) {
        std::vector<double> values;
        for (int i = 0; i < rows; ++i)
            values.push_back(2.0 * i);
        return values;
    };
    struct Row
    {
        const char* name;
        // Whether the channel comes back by redoing its own "Add Channel" and new view.
        bool redo;
        // Makes the steps on the view of "a" and "b"; the last leaves "a" in no view.
        std::function<void(MyCustomPlot*)> take;
        // What brings "a" back.
        std::function<void()> bringBack;
    };
    const std::vector<Row> rows {
        { "Add Channel undone with its new view, redone", true, [](MyCustomPlot*) {},
            [this] {
                controller->redo();
                controller->redo();
            } },
        { "Delete Channel, undone", false,
            [this](MyCustomPlot* plot) {
                push(new DeleteChannelCommand(
                    plot, nullptr, shownChannel(plot, QStringLiteral("a")), true));
            },
            [this] { controller->undo(); } },
        { "Delete Axis, undone", false,
            [this](MyCustomPlot* plot) {
                push(new DeleteAxisCommand(
                    plot, carrierOf(plot, shownChannel(plot, QStringLiteral("a")))));
            },
            [this] { controller->undo(); } },
    };
    for (const Row& row : rows) {
        for (const Reload way : { Reload::Asked, Reload::Watched }) {
            SCOPED_TRACE(std::string(row.name) + ", read again by " + nameOf(way));
            DataSource* text = openCsv(QStringLiteral("grows.csv"), 11);
            ASSERT_TRUE(text);
            MyCustomPlot* plot = view(text, QStringLiteral("new view"));
            ASSERT_TRUE(plot);
            push(new AddChannelCommand(plot, nullptr, channelOf(text, QStringLiteral("a")), true));
            const QString added = selections(text);
            ASSERT_TRUE(added.contains(fitted(1.0))) << added.toStdString();
            if (row.redo) {
                controller->undo();
                controller->undo();
                ASSERT_TRUE(shownViews(text).empty());
                // The same file: the redos give back what the steps made.
                reload(text, way);
                row.bringBack();
                ASSERT_EQ(selections(text), added);
                controller->undo();
                controller->undo();
            } else {
                push(new AddChannelCommand(
                    plot, nullptr, channelOf(text, QStringLiteral("b")), true));
                row.take(plot);
                ASSERT_FALSE(shownChannel(plot, QStringLiteral("a")));
            }

            // t runs to 2.0 s now.
            write(QStringLiteral("grows.csv"), csv(21));
            reload(text, way);
            row.bringBack();
            ASSERT_EQ(shownViews(text).size(), 1u);
            const QSharedPointer<MyChannel> a =
                shownChannel(shownViews(text).front(), QStringLiteral("a"));
            ASSERT_TRUE(a);
            EXPECT_EQ(a->getArray(), ramp(21));
            if (row.redo) {
                EXPECT_TRUE(selections(text).contains(fitted(2.0)))
                    << selections(text).toStdString();
            }
            controller->closeSource(text->getName());
        }
    }
}

namespace {

// The main window with the demo trace opened as the command line opens it. Undo is Ctrl+Z; Redo
// is taken from the Edit menu (the real menu, opened from the menu bar, its entry clicked) and
// by its key, in turns.
class UndoChainsInWindow : public WindowTest
{
protected:
    QAction* editEntry(int index) const
    {
        return child<QMenu>(*window, "menuEdit")->actions().value(index);
    }
    QAction* undoAction() const { return editEntry(0); }
    QAction* redoAction() const { return editEntry(1); }

    QString selections(DataSource* source) const
    {
        return selectionsOf(*controller(), *plotAreaOf(*window), source);
    }

    // samples/demo.pad with the view of samples/demo.chs, opened as the command line opens them.
    DataSource* openDemo()
    {
        expectBusyDialog();
        DataSource* demo = window->openFile(QStringLiteral(SCOPELIX_SOURCE_DIR "/samples/demo.pad"),
            QStringLiteral(SCOPELIX_SOURCE_DIR "/samples/demo.chs"));
        QApplication::processEvents();
        return demo;
    }

    void press(const QKeySequence& keys)
    {
        QApplication::setActiveWindow(window.get());
        QTest::keySequence(window.get(), keys);
        QApplication::processEvents();
    }

    // Undoes with Ctrl+Z while Undo is enabled, past the first view to an empty plot area, then
    // redoes every step with Redo of the Edit menu and its key in turns, twice: after every Undo
    // and Redo the selections of source's views are those that step began or ended with.
    void undoPastEveryViewAndRedo(DataSource* source, int steps)
    {
        QStringList states { selections(source) };
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round + 1));
            int undone = 0;
            while (undoAction()->isEnabled()) {
                const QString text = undoAction()->text();
                press(undoAction()->shortcut());
                ++undone;
                ASSERT_LE(undone, steps) << "Undo is still enabled after " << steps << " steps";
                if (round == 0) {
                    states.prepend(selections(source));
                } else {
                    ASSERT_EQ(selections(source), states.at(steps - undone))
                        << "Undo of " << text.toStdString();
                }
            }
            ASSERT_EQ(undone, steps);
            ASSERT_TRUE(plotAreaOf(*window)->toolWindows().isEmpty());
            ASSERT_TRUE(states.front().isEmpty());
            for (int redone = 1; redone <= steps; ++redone) {
                ASSERT_TRUE(redoAction()->isEnabled())
                    << "Redo disabled before step " << redone << " of " << steps;
                const QString text = redoAction()->text();
                if (redone % 2 == 1) {
                    clickMenuEntry("menuEdit", redoAction());
                    if (HasFatalFailure())
                        return;
                } else {
                    press(redoAction()->shortcut());
                }
                ASSERT_EQ(selections(source), states.at(redone))
                    << "Redo of " << text.toStdString();
                ASSERT_TRUE(controller()->getSelectedDock()) << "no view selected after " << redone;
            }
            EXPECT_FALSE(redoAction()->isEnabled());
        }
    }
};

} // namespace

// The view samples/demo.chs builds of samples/demo.pad as the command line opens them: its "Add
// Plot" and one "Add Channel" for each of the selection's five entries.
TEST_F(UndoChainsInWindow, TheCommandLineViewUndoesToAnEmptyPlotAreaAndRedoes)
{
    DataSource* demo = openDemo();
    ASSERT_TRUE(demo);
    const QString start = selections(demo);
    ASSERT_TRUE(start.contains(QLatin1String("YAxis3=Gear$Brake\n"))) << start.toStdString();
    undoPastEveryViewAndRedo(demo, 6);
    EXPECT_EQ(selections(demo), start);
}

// Three views pasted with Paste Channel Selection into a plot area without a view: undone past
// all three, then redone.
TEST_F(UndoChainsInWindow, APastedMultiViewSelectionUndoesToAnEmptyPlotAreaAndRedoes)
{
    expectBusyDialog();
    DataSource* demo = controller()->showSourceProgress(
        QStringLiteral(SCOPELIX_SOURCE_DIR "/samples/demo.pad"), false, false);
    ASSERT_TRUE(demo);
    QApplication::processEvents();
    ASSERT_TRUE(plotAreaOf(*window)->toolWindows().isEmpty());
    // Three views: the first with two axes of two channels and one of one, then one channel
    // each; an "Add Plot" and an "Add Channel" for each entry.
    const QString pasted = QStringLiteral("[PLOT]\n[YAXIS]\nYAxis1=Speed$Gear\nYAxis2=Brake\n"
                                          "[XAXIS]\nName=t\n[PLOT]\n[YAXIS]\nYAxis1=Gear\n"
                                          "[XAXIS]\nName=t\n[PLOT]\n[YAXIS]\n"
                                          "YAxis1=Oeltemperatur\n[XAXIS]\nName=t\n");
    const ClipboardKeeper keeper;
    QApplication::clipboard()->setText(pasted);
    QAction* paste = action("actionPaste_channel_selection");
    ASSERT_TRUE(paste->isEnabled());
    press(paste->shortcut());
    ASSERT_EQ(shownViewsOf(*controller(), *plotAreaOf(*window), demo).size(), 3u);
    // The paste leaves its last view selected.
    ASSERT_EQ(controller()->getSelectedDock(),
        shownViewsOf(*controller(), *plotAreaOf(*window), demo).back()->getDock());
    const QString start = selections(demo);
    undoPastEveryViewAndRedo(demo, 3 + 5);
    EXPECT_EQ(selections(demo), start);
}

// The last view's tab closed with its button: Undo brings the view back, selected. The source
// closed with File > Close: its views are gone, and with them every step of theirs, so Undo and
// Redo stay off, although the history still holds those steps.
TEST_F(UndoChainsInWindow, AClosedLastTabIsUndoneAndAClosedSourceLeavesNoStep)
{
    DataSource* demo = openDemo();
    ASSERT_TRUE(demo);
    const QString start = selections(demo);
    ToolWindowManager* plots = plotAreaOf(*window);
    ASSERT_EQ(plots->toolWindows().size(), 1);
    MyDockWidget* dock = shownViewsOf(*controller(), *plots, demo).front()->getDock();
    ToolWindowManagerArea* area = plots->areaOf(dock);
    ASSERT_TRUE(area);
    const auto side = static_cast<QTabBar::ButtonPosition>(area->style()->styleHint(
        QStyle::SH_TabBar_CloseButtonPosition, nullptr, area->toolTabBar()));
    QWidget* close = area->toolTabBar()->tabButton(area->indexOf(dock), side);
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(plots->toolWindows().isEmpty());
    ASSERT_TRUE(selections(demo).isEmpty());

    ASSERT_TRUE(undoAction()->isEnabled());
    press(undoAction()->shortcut());
    EXPECT_EQ(selections(demo), start);
    EXPECT_EQ(controller()->getSelectedDock(), dock);

    clickMenuEntry("menuFile", action("actionClose"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(controller()->getSources().empty());
    EXPECT_TRUE(controller()->hasUndo());
    EXPECT_TRUE(controller()->hasRedo());
    EXPECT_FALSE(undoAction()->isEnabled());
    EXPECT_FALSE(redoAction()->isEnabled());
}

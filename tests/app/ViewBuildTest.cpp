// Building views of many channels at once (a channel selection, a group of IOs by name): each
// view is drawn once, when it is built; the event loop runs between two channels; a build of big
// recordings shows the modal progress dialog, whose "Abort" keeps the channels added so far with
// their undo steps.

#include "SourceTestSupport.h"

#include "ViewBuild.h"

#include <QApplication>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>

namespace {

// Counts the replots of every view made or given while it lives.
class ReplotCount
{
public:
    explicit ReplotCount(Controller* controller)
    {
        mConnection = QObject::connect(controller, &Controller::dockAdded,
            [this](MyDockWidget* dock) { watch(dock->getPlot()); });
    }
    ~ReplotCount() { QObject::disconnect(mConnection); }

    void watch(MyCustomPlot* plot)
    {
        if (!plot || counts.count(plot))
            return;
        counts[plot] = 0;
        mConnections << QObject::connect(plot, &QCustomPlot::afterReplot, [this, plot] { ++counts[plot]; });
    }
    void stop()
    {
        for (const QMetaObject::Connection& connection : qAsConst(mConnections))
            QObject::disconnect(connection);
    }

    std::map<MyCustomPlot*, int> counts;

private:
    QMetaObject::Connection mConnection;
    QList<QMetaObject::Connection> mConnections;
};

class ViewBuilding : public SourceTest
{
protected:
    static QStringList names(int n)
    {
        QStringList list;
        for (int k = 1; k <= n; ++k)
            list << QStringLiteral("g_%1").arg(k);
        return list;
    }
    // A source "rec" of n ramps g_1 .. g_n of the given length, shown in the IO tree.
    ScriptedSource* recording(int n, int samples)
    {
        ScriptedSource* made = rampSource(QStringLiteral("rec"), names(n), samples);
        controller->showSource(made, false);
        return made;
    }
    // The recording of n ramps of samples each, and the view to build into when given is set
    // (null otherwise).
    MyCustomPlot* prepare(bool given, int n, int samples)
    {
        ScriptedSource* source = recording(n, samples);
        MyCustomPlot* plot = given ? view(source) : nullptr;
        settle();
        return plot;
    }
    // Closes the recording with its views; the stack starts empty again.
    void finish()
    {
        scriptedDialogs().verifyAndReset();
        controller->closeSource(QStringLiteral("rec"));
        stack()->clear();
        settle();
    }
    static QStringList shownNames(MyCustomPlot* plot)
    {
        QStringList list;
        for (const QSharedPointer<MyChannel>& channel : toStrongRef(plot->getIOs()))
            list << channel->getName();
        return list;
    }
};

// How a build is started: into the given view (null: the way chooses or makes one).
struct Way
{
    const char* name;
    std::function<void(Controller&, MyCustomPlot*, const QStringList&)> run;
    // Whether the way adds into the view given, else into a view it makes.
    bool intoGiven;
    // Undo steps one build of n channels leaves.
    std::function<int(int)> steps;
    // Whether it asks before adding more than ten.
    bool asks;
};

std::vector<Way> ways()
{
    // A full channel-selection text with every name on one axis.
    const auto text = [](const QStringList& ios) {
        return QStringLiteral("[YAXIS]\nYAxis1=") + ios.join(QLatin1Char('$'))
            + QStringLiteral("\n[XAXIS]\nName=t\n");
    };
    return {
        { "selection into a view",
            [text](Controller& c, MyCustomPlot* plot, const QStringList& ios) {
                c.interpretChs(plot, text(ios));
            },
            true, [](int n) { return n; }, false },
        { "selection making its view",
            [text](Controller& c, MyCustomPlot*, const QStringList& ios) {
                c.interpretChs(nullptr, text(ios));
            },
            false, [](int n) { return n + 1; }, false },
        { "group of IOs by name",
            [](Controller& c, MyCustomPlot*, const QStringList&) {
                c.addToPlot(QStringLiteral("rec_g"));
            },
            false, [](int n) { return n > 0 ? 1 : 0; }, true },
    };
}

} // namespace

TEST_F(ViewBuilding, EachViewIsDrawnOnceWhenItIsBuilt)
{
    const int n = 12;
    for (const Way& way : ways()) {
        SCOPED_TRACE(way.name);
        MyCustomPlot* given = prepare(way.intoGiven, n, 101);
        if (way.asks)
            scriptedDialogs().answerMessage(QStringLiteral("^Add 12 I/Os$"), QString(), QMessageBox::Yes);
        const ProgressDialogWatch dialogs;
        ReplotCount replots(controller);
        replots.watch(given);
        way.run(*controller, given, names(n));
        replots.stop();

        ASSERT_EQ(controller->getPlots().size(), 1u);
        MyCustomPlot* plot = controller->getPlots().front();
        EXPECT_EQ(shownNames(plot), names(n));
        EXPECT_EQ(replots.counts.size(), 1u);
        EXPECT_EQ(replots.counts[plot], 1);
        // Small recordings: no dialog.
        EXPECT_EQ(dialogs.shown, 0);
        finish();
    }
}

// A build lays the labels out when the view is drawn: every label text is measured once, however
// many channels share an axis, and the axes are laid out as often for 128 channels as for 64. A
// channel added to the built view measures its own label.
TEST_F(ViewBuilding, EachLabelIsMeasuredOnceWhenTheViewIsDrawn)
{
    const auto measured = [](MyCustomPlot* plot) {
        qint64 sum = 0;
        for (const MyAxis* axis : axesOf(plot))
            sum += axis->labelMeasurements();
        return sum;
    };
    const auto layouts = [](MyCustomPlot* plot) {
        int most = 0;
        for (const MyAxis* axis : axesOf(plot))
            most = std::max(most, axis->labelLayouts());
        return most;
    };
    for (const Way& way : ways()) {
        std::map<int, int> layoutsOf;
        for (const int n : { 64, 128 }) {
            SCOPED_TRACE(std::string(way.name) + ", " + std::to_string(n));
            MyCustomPlot* given = prepare(way.intoGiven, n, 11);
            if (way.asks)
                scriptedDialogs().answerMessage(
                    QStringLiteral("^Add %1 I/Os$").arg(n), QString(), QMessageBox::Yes);
            way.run(*controller, given, names(n));
            ASSERT_EQ(controller->getPlots().size(), 1u);
            MyCustomPlot* plot = controller->getPlots().front();
            ASSERT_EQ(shownNames(plot), names(n));
            // n different texts: g_1 .. g_n.
            EXPECT_EQ(measured(plot), n);
            layoutsOf[n] = layouts(plot);

            const QSharedPointer<MyChannel> extra =
                channelOf(plot->getDataSource(), QStringLiteral("g_1"));
            extra->setName(QStringLiteral("extra"), true);
            add(plot, extra, axesOf(plot).front());
            plot->replot();
            EXPECT_EQ(measured(plot), n + 1);
            finish();
        }
        EXPECT_EQ(layoutsOf[128], layoutsOf[64]) << way.name;
    }
}

TEST_F(ViewBuilding, TheEventLoopRunsBetweenChannels)
{
    const int n = 6;
    for (const Way& way : ways()) {
        SCOPED_TRACE(way.name);
        MyCustomPlot* given = prepare(way.intoGiven, n, 101);
        // A posted call that posts itself again while the build runs: each turn of the event
        // loop delivers it once and it notes how many channels the view shows by then.
        bool building = true;
        QList<int> shownAtDeliveries;
        std::function<void()> deliver = [&] {
            if (!building)
                return;
            const std::vector<QPointer<MyCustomPlot>> plots = controller->getPlots();
            shownAtDeliveries << (plots.empty() || !plots.front() ? 0 : plots.front()->getIOs().size());
            QMetaObject::invokeMethod(controller, deliver, Qt::QueuedConnection);
        };
        QMetaObject::invokeMethod(controller, deliver, Qt::QueuedConnection);
        way.run(*controller, given, names(n));
        building = false;
        settle();

        // Delivered between two channels: neither before the first nor only after the last.
        const bool between = std::any_of(shownAtDeliveries.begin(), shownAtDeliveries.end(),
            [n](int shown) { return shown > 0 && shown < n; });
        EXPECT_TRUE(between) << shownAtDeliveries.size() << " deliveries";
        finish();
    }
}

TEST_F(ViewBuilding, AbortKeepsTheChannelsAddedSoFarWithTheirUndoSteps)
{
    // Enough samples for the dialog: n channels of this many samples reach the threshold.
    const int n = 12;
    const int samples = int(ViewBuild::kDialogSamples / (n - 2));
    for (const Way& way : ways()) {
        for (const int k : { 1, 5 }) {
            SCOPED_TRACE(std::string(way.name) + ", abort after " + std::to_string(k));
            MyCustomPlot* given = prepare(way.intoGiven, n, samples);
            const int before = stack()->count();
            if (way.asks)
                scriptedDialogs().answerMessage(QStringLiteral("^Add 12 I/Os$"), QString(), QMessageBox::Yes);
            ReplotCount replots(controller);
            replots.watch(given);
            {
                const ProgressDialogWatch dialogs(k);
                way.run(*controller, given, names(n));
                EXPECT_EQ(dialogs.shown, 1);
                EXPECT_TRUE(dialogs.modal);
                EXPECT_EQ(dialogs.labels, QStringList { QStringLiteral("Adding channels") });
                EXPECT_TRUE(dialogs.clicked);
                for (const QPointer<QProgressDialog>& dialog : dialogs.seen)
                    EXPECT_TRUE(!dialog || !dialog->isVisible());
            }
            replots.stop();
            ASSERT_EQ(controller->getPlots().size(), 1u);
            MyCustomPlot* plot = controller->getPlots().front();
            EXPECT_EQ(shownNames(plot), names(k));
            EXPECT_EQ(replots.counts[plot], 1);
            // The steps as a complete build of k channels leaves them; each undoes and redoes.
            EXPECT_EQ(stack()->count() - before, way.steps(k));
            EXPECT_EQ(stack()->index(), stack()->count());
            const int added = stack()->count() - before;
            for (int i = 0; i < added; ++i)
                controller->undo();
            if (way.intoGiven) {
                EXPECT_EQ(shownNames(plot), QStringList());
            }
            for (int i = 0; i < added; ++i)
                controller->redo();
            ASSERT_FALSE(controller->getPlots().empty());
            EXPECT_EQ(shownNames(controller->getPlots().back()), names(k));
            finish();
        }
    }
}

// Memory that runs out while a view is drawn never leaves a build (its end may come while an
// exception unwinds): a build that an exception ends draws nothing then, and one whose last
// draw runs out ends all the same; either way the view draws again later.
TEST_F(ViewBuilding, AViewThatRunsOutOfMemoryWhileDrawnLetsTheBuildEnd)
{
    MyCustomPlot* plot = prepare(true, 1, 101);
    ReplotCount replots(controller);
    replots.watch(plot);
    // While armed, every replot of the view runs out of memory as it begins.
    bool armed = true;
    const QMetaObject::Connection failing =
        QObject::connect(plot, &QCustomPlot::beforeReplot, [&armed] {
            if (armed)
                throw std::bad_alloc();
        });

    bool thrown = false;
    try {
        ViewBuild build(1, 101);
        build.hold(plot);
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(replots.counts[plot], 0);

    {
        ViewBuild build(1, 101);
        build.hold(plot);
    }
    EXPECT_EQ(replots.counts[plot], 0);

    armed = false;
    settle();
    plot->replot();
    EXPECT_GE(replots.counts[plot], 1);
    QObject::disconnect(failing);
    replots.stop();
    finish();
}

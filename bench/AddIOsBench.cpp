// Adding a group of IOs by name: Controller::addToPlot of a group of n IOs of 10,000 samples each
// (n = 100 and 1000; the question for more than 10 IOs answered Yes), which opens a view and adds
// them as one undo step, and the turn of the event loop after it. Counted per addition: replots
// of the new view, formula evaluations and stores of the settings group "chs".

#include "BenchSource.h"
#include "BenchSupport.h"
#include "ChannelEvaluator.h"
#include "Controller.h"
#include "Dialogs.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"

#include <ToolWindowManager.h>

#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kSamples = 10000;

// Answers every question Yes; shows nothing.
class YesDialogs : public BatchDialogs
{
public:
    QMessageBox::StandardButton message(QWidget*, const Message& message) override
    {
        if (message.buttons.testFlag(QMessageBox::Yes))
            return QMessageBox::Yes;
        if (message.buttons.testFlag(QMessageBox::Ok))
            return QMessageBox::Ok;
        return Dialogs::refusal(message.buttons);
    }
};

// Counts the evaluations and leaves them to the evaluator installed before.
class CountingEvaluator : public ChannelEvaluator
{
public:
    CountingEvaluator()
        : mInner(ChannelEvaluator::instance())
    {
    }
    bool evaluate(MyChannel& channel, const QString& function, bool progress) override
    {
        ++count;
        return mInner->evaluate(channel, function, progress);
    }
    int count = 0;

private:
    ChannelEvaluator* mInner;
};

void BM_AddGroupByName(benchmark::State& state)
{
    const int n = int(state.range(0));
    ToolWindowManager area;
    area.resize(1200, 800);
    QMenuBar menuBar;
    QStandardItemModel tree;
    QStandardItemModel table;
    Controller controller(nullptr, &area, &menuBar, &tree, &table, nullptr);
    auto* stack = controller.findChild<QUndoStack*>();

    BenchSource source(QStringLiteral("drive"));
    std::vector<MyIO> ios;
    std::vector<double> time(kSamples);
    for (int i = 0; i < kSamples; ++i)
        time[std::size_t(i)] = i * 1e-3;
    ios.emplace_back(&source, QStringLiteral("t"), IOType::Double, QStringLiteral("s"), time);
    for (int k = 0; k < n; ++k) {
        std::vector<double> values(kSamples);
        for (int i = 0; i < kSamples; ++i)
            values[std::size_t(i)] = std::sin(i * 1e-3 + k);
        ios.emplace_back(&source, QStringLiteral("Axis_%1").arg(k), IOType::Double, QString(),
            std::move(values));
    }
    source.append(std::move(ios));
    controller.registerSource(&source);

    YesDialogs yes;
    Dialogs* previous = Dialogs::install(&yes);
    CountingEvaluator evaluator;
    ChannelEvaluator::setInstance(&evaluator);
    int replots = 0;
    StoreCounter::stores() = 0;
    // Every replot of the new view during the addition counts, from the view's creation on;
    // those of the undo between two runs do not.
    bool counting = false;
    QObject::connect(&controller, &Controller::dockAdded, [&](MyDockWidget* dock) {
        QObject::connect(dock->getPlot(), &QCustomPlot::afterReplot, [&] {
            if (counting)
                ++replots;
        });
    });
    for (auto _ : state) {
        counting = true;
        controller.addToPlot(QStringLiteral("drive_Axis"));
        MyCustomPlot* plot = controller.getPlots().back();
        QCoreApplication::processEvents();
        state.PauseTiming();
        counting = false;
        if (int(plot->getIOs().size()) != n)
            state.SkipWithError("not every IO was added");
        // Undone, the view leaves the plot area; the next addition drops it for good.
        controller.undo();
        stack->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    ChannelEvaluator::setInstance(nullptr);
    Dialogs::install(previous);
    const auto perAddition = benchmark::Counter::kAvgIterations;
    state.counters["replots"] = benchmark::Counter(double(replots), perAddition);
    state.counters["evaluations"] = benchmark::Counter(double(evaluator.count), perAddition);
    state.counters["stores"] = benchmark::Counter(double(StoreCounter::stores()), perAddition);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddGroupByName)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The settings the views are stored in go to a folder of this run, not the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    StoreCounter::install();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

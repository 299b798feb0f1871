// Synchronised views and cursor keys on large sources.
//
// Time range: N views of one source, every time axis synchronised, each showing a curve of
// 1,000 samples. One step sets a new time range on the first view and runs the event loop until
// every view has that range and has been replotted; the step includes what the replots of
// synchronised views cause (the alignment of their left edges). Target: 16x the views (4 to 64)
// at most 20x the time.
//
// Cursor keys: one Shift+Right step (Controller::moveCursor(10, false)) on the selected view of 4
// curves of N samples, all visible, with the cursor table of the view rebuilt. Target: 100x the
// samples (10^5 to 10^7) at most 2x the time.

#include "BenchApp.h"
#include "BenchSource.h"
#include "Controller.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "StructuralCommands.h"
#include "XAxis.h"

#include <ToolWindowManager.h>

#include <QApplication>
#include <QMenuBar>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

QtMessageHandler sPrevious = nullptr;

// Every controller call is logged at info level; only warnings and worse are shown.
void warningsOnly(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        sPrevious(type, context, text);
}

// A source with a time IO "t" of n samples 1 ms apart and the given number of IOs, IO k holding
// sin(i / (100 k)) at sample i.
std::unique_ptr<BenchSource> waveSource(int n, int ios)
{
    auto source = std::make_unique<BenchSource>(QStringLiteral("trace"));
    std::vector<double> time(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        time[std::size_t(i)] = i * 0.001;
    std::vector<MyIO> made;
    made.emplace_back(
        source.get(), QStringLiteral("t"), IOType::Double, QStringLiteral("s"), std::move(time));
    for (int k = 1; k <= ios; ++k) {
        std::vector<double> samples(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            samples[std::size_t(i)] = std::sin(i / (100.0 * k));
        made.emplace_back(source.get(), QStringLiteral("s%1").arg(k), IOType::Double, QString(),
            std::move(samples));
    }
    source->append(std::move(made));
    return source;
}

// The plot area of a main window; views share its height evenly.
struct Window
{
    explicit Window(int height)
        : controller(nullptr, &area, &menuBar, &tree, &table, &cursors)
    {
        area.resize(1200, height);
        area.show();
    }

    ToolWindowManager area;
    QMenuBar menuBar;
    QStandardItemModel tree;
    QStandardItemModel table;
    QStandardItemModel cursors;
    Controller controller;
    std::vector<QSharedPointer<MyChannel>> channels;

    // Shows the source's IO called name in plot, through the stack as the program does.
    void show(MyCustomPlot* plot, DataSource* source, const QString& name)
    {
        channels.push_back(QSharedPointer<MyChannel>::create(source->getIO(name)));
        controller.addUndoCommand(
            new AddChannelCommand(plot, nullptr, channels.back(), true), true);
    }
};

void BM_SynchronisedTimeRangeStep(benchmark::State& state)
{
    const int views = static_cast<int>(state.range(0));
    // The window goes first: its views use the source and report their replots here.
    const std::unique_ptr<BenchSource> source = waveSource(1000, 1);
    std::vector<bool> replotted(static_cast<std::size_t>(views), false);
    int pending = 0;
    long long replots = 0;
    // Each view keeps its size (1200 x 250 less its frame), whatever their number.
    Window window(250 * views);
    std::vector<MyCustomPlot*> plots;
    for (int i = 0; i < views; ++i) {
        MyCustomPlot* plot =
            window.controller.addPlot(QStringLiteral("trace %1").arg(i), source.get());
        window.show(plot, source.get(), QStringLiteral("s1"));
        qobject_cast<XAxis*>(plot->xAxis)->setSynchronized(true);
        plots.push_back(plot);
    }
    for (std::size_t i = 0; i < plots.size(); ++i) {
        QObject::connect(plots[i], &QCustomPlot::afterReplot, [&replotted, &pending, &replots, i] {
            ++replots;
            if (!replotted[i]) {
                replotted[i] = true;
                --pending;
            }
        });
    }
    QCoreApplication::processEvents();
    replots = 0;

    bool flip = false;
    long long wrong = 0;
    for (auto _ : state) {
        flip = !flip;
        const QCPRange range = flip ? QCPRange(0.1, 0.6) : QCPRange(0.2, 0.9);
        std::fill(replotted.begin(), replotted.end(), false);
        pending = views;
        plots.front()->xAxis->setRange(range);
        while (pending > 0)
            QCoreApplication::processEvents();
        for (MyCustomPlot* plot : plots)
            wrong += plot->xAxis->range() != range;
    }
    if (wrong != 0)
        state.SkipWithError("a view did not take the range");
    // Replots of all views per step (once each is the least there can be).
    state.counters["replots"] =
        benchmark::Counter(double(replots), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * views);
}
BENCHMARK(BM_SynchronisedTimeRangeStep)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_ShiftRightCursorStep(benchmark::State& state)
{
    const int samples = static_cast<int>(state.range(0));
    const std::unique_ptr<BenchSource> source = waveSource(samples, 4);
    Window window(900);
    MyCustomPlot* plot = window.controller.addPlot(QStringLiteral("trace"), source.get());
    for (int k = 1; k <= 4; ++k)
        window.show(plot, source.get(), QStringLiteral("s%1").arg(k));
    plot->xAxis->setRange(-0.5, samples * 0.001 + 0.5);
    plot->replot();
    plot->setPlotCursor(0, plot->axisRect()->center());
    plot->movePlotCursorTo(0, 0);
    QCoreApplication::processEvents();
    if (window.controller.getSelectedDock() != plot->getDock() || plot->selectedPlotCursor() != 0) {
        state.SkipWithError("the view or its cursor is not selected");
        return;
    }

    // Every step is a first step (factor 1.025): a thousandth of the visible samples.
    const int step = std::max(10, static_cast<int>(samples / 1000 * 1.025));
    int moved = 0;
    for (auto _ : state) {
        window.controller.keyResetEvent();
        window.controller.moveCursor(10, false);
        state.PauseTiming();
        moved = plot->getPlotCursorIdx(0);
        if (moved + step >= samples)
            plot->movePlotCursorTo(0, 0);
        state.ResumeTiming();
    }
    if (moved % step != 0 || window.cursors.rowCount() != 6)
        state.SkipWithError("the cursor or its table is not where it should be");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShiftRightCursorStep)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInApplication<QApplication>(argc, argv, warningsOnly, &sPrevious);
}

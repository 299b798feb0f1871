// One data refresh of a plot over a streaming source: the source's window moves on by 100
// samples (appended at the end, dropped at the front), the plot rebuilds its time channel and
// four plain channels from their first sample and replots. Windows of 20,000 samples (the test
// plug-in's 20 s at 1 kHz), 200,000 and 2,000,000.
//
// A second figure draws the same plot without a data change (replot alone), so that the share
// of the rebuild can be read off.

#include "BenchSource.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QResizeEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kChannels = 4;
constexpr int kStep = 100;

class StreamSource : public BenchSource
{
public:
    using BenchSource::BenchSource;

    // The window moves on by count samples at 1 kHz.
    void advance(int count)
    {
        const double start = mT->getMax() + 1e-3;
        for (const QSharedPointer<MyIO>& io : mIOs) {
            std::vector<double> values(count);
            for (int i = 0; i < count; ++i)
                values[i] = io == mT ? start + i * 1e-3 : std::sin((start + i * 1e-3) * 7);
            io->append(std::move(values));
            io->remove(count);
        }
    }
};

// A view as the controller builds it, showing kChannels channels of a window of size samples.
struct View
{
    explicit View(int size)
        : source(QStringLiteral("stream"))
        , dock(std::make_unique<MyDockWidget>(QStringLiteral("stream")))
    {
        std::vector<MyIO> ios;
        std::vector<double> times(size);
        for (int i = 0; i < size; ++i)
            times[i] = i * 1e-3;
        ios.emplace_back(&source, QStringLiteral("t"), IOType::Double, QStringLiteral("s"), times);
        for (int c = 0; c < kChannels; ++c) {
            std::vector<double> values(size);
            for (int i = 0; i < size; ++i)
                values[i] = std::sin(times[i] * 7) + c;
            ios.emplace_back(
                &source, QStringLiteral("signal_%1").arg(c), IOType::Double, QString(), values);
        }
        source.append(ios);

        plot = new MyCustomPlot(dock.get());
        dock->setPlot(plot);
        plot->setDataSource(&source);
        plot->setT(QSharedPointer<MyChannel>::create(source.getT()));
        plot->setNotAntialiasedElements(QCP::aePlottables);
        plot->setGeometry(0, 0, 1200, 600);
        // A widget that is not shown gets its size only through the event.
        QResizeEvent resize(plot->size(), QSize());
        QApplication::sendEvent(plot, &resize);
        QObject::connect(
            &source, &DataSource::dataChanged, plot,
            [this](DataSource* changed) { plot->dataChanged(changed != nullptr); },
            Qt::DirectConnection);
        for (int c = 0; c < kChannels; ++c) {
            channels.append(QSharedPointer<MyChannel>::create(
                source.getIO(QStringLiteral("signal_%1").arg(c))));
            plot->addIO(channels.last(), false, nullptr);
        }
        source.update();
    }

    StreamSource source;
    std::unique_ptr<MyDockWidget> dock;
    MyCustomPlot* plot = nullptr;
    QVector<QSharedPointer<MyChannel>> channels;
};

void BM_PlotRefresh(benchmark::State& state)
{
    View view(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        view.source.advance(kStep);
        view.source.update();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kChannels);
    state.counters["points"] = static_cast<double>(state.range(0) * kChannels);
}
BENCHMARK(BM_PlotRefresh)->Arg(20000)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_PlotReplotOnly(benchmark::State& state)
{
    View view(static_cast<int>(state.range(0)));
    for (auto _ : state)
        view.plot->replot(QCustomPlot::rpQueuedRefresh);
    state.SetItemsProcessed(state.iterations() * state.range(0) * kChannels);
}
BENCHMARK(BM_PlotReplotOnly)->Arg(20000)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Every added channel is logged; the figures are what this shows.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

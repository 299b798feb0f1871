// Long curves: a plot of 1600 x 900 pixels with ten curves of 1,000,000 samples each (a noisy
// sine with single-sample spikes per curve, each curve on its own band of the value axis), drawn
// as the plot draws its channels (MyCurve), as a plain QCPCurve and as a QCPGraph with adaptive
// sampling, on the same data in the same run.
//
// Figures: one replot over the whole time range and one zoomed to 1 % of it (each iteration
// shifts the range by about a pixel, as a drag does, so that nothing drawn before can be
// reused), both with curves not antialiased and, over the whole range, antialiased; and one
// QCustomPlot::plottableAt over a set of mouse positions (on a curve, on a spike's flank, between
// curves, on empty space), without and with the data index (a tool tip asks without, a click
// with).

#include "MyCurve.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QResizeEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kCurves = 10;
constexpr int kSamples = 1000000;
constexpr double kDuration = 1000;
constexpr double kPi = 3.14159265358979323846;

enum Kind
{
    Ours,
    PlainCurve,
    Graph,
};

struct Samples
{
    std::vector<double> keys;
    std::vector<std::vector<double>> values;
};

const Samples& samples()
{
    static const Samples s = [] {
        Samples result;
        result.keys.resize(kSamples);
        for (int i = 0; i < kSamples; ++i)
            result.keys[i] = kDuration * i / kSamples;
        std::uint64_t state = 7;
        for (int c = 0; c < kCurves; ++c) {
            std::vector<double> values(kSamples);
            for (int i = 0; i < kSamples; ++i) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                const double noise = double(state >> 11) / double(1ULL << 53) - 0.5;
                values[i] =
                    c * 3 + std::sin(2 * kPi * (0.01 + 0.003 * c) * result.keys[i]) + 0.3 * noise;
            }
            for (int i = 4321 * (c + 1); i < kSamples; i += 99991)
                values[i] += 1.4;
            result.values.push_back(std::move(values));
        }
        return result;
    }();
    return s;
}

// The library keeps an element in its not-antialiased set when it is also put in the antialiased
// one: the other set is emptied first.
void setAntialiased(QCustomPlot& plot, bool antialiased)
{
    if (antialiased) {
        plot.setNotAntialiasedElements(QCP::aeNone);
        plot.setAntialiasedElements(QCP::aePlottables);
    } else {
        plot.setAntialiasedElements(QCP::aeNone);
        plot.setNotAntialiasedElements(QCP::aePlottables);
    }
}

// One plot with the ten curves of one kind; kept while the benchmarks of that kind run.
class Scene
{
public:
    explicit Scene(Kind kind)
        : mKind(kind)
    {
        // A widget that is not shown gets its size only through the event.
        mPlot.resize(1600, 900);
        QResizeEvent resize(mPlot.size(), QSize());
        QApplication::sendEvent(&mPlot, &resize);
        setAntialiased(mPlot, false);
        mPlot.setInteraction(QCP::iSelectPlottables);
        const Samples& s = samples();
        for (int c = 0; c < kCurves; ++c) {
            if (kind == Graph) {
                auto* graph = new QCPGraph(mPlot.xAxis, mPlot.yAxis);
                graph->setAdaptiveSampling(true);
                QVector<QCPGraphData> data(kSamples);
                for (int i = 0; i < kSamples; ++i)
                    data[i] = QCPGraphData(s.keys[i], s.values[c][i]);
                graph->data()->set(data, true);
                graph->setPen(QPen(QColor::fromHsv(36 * c, 255, 200), 1));
                continue;
            }
            QCPCurve* curve = kind == Ours ? new MyCurve(mPlot.xAxis, mPlot.yAxis)
                                           : new QCPCurve(mPlot.xAxis, mPlot.yAxis);
            QVector<QCPCurveData> data(kSamples);
            for (int i = 0; i < kSamples; ++i)
                data[i] = QCPCurveData(s.keys[i], s.keys[i], s.values[c][i]);
            curve->data()->set(data, true);
            curve->setPen(QPen(QColor::fromHsv(36 * c, 255, 200), 1));
        }
        mPlot.yAxis->setRange(-2, kCurves * 3 + 1);
        mPlot.xAxis->setRange(0, kDuration);
        mPlot.replot(QCustomPlot::rpQueuedRefresh);
    }

    Kind kind() const { return mKind; }
    QCustomPlot& plot() { return mPlot; }

    // Mouse positions: on curve 4, on the flank of one of its spikes, between curves 6 and 7,
    // over empty space at the top; each at three times.
    QVector<QPointF> mousePositions()
    {
        const Samples& s = samples();
        QVector<QPointF> positions;
        for (const double fraction : { 0.21, 0.5, 0.83 }) {
            const int i = int(fraction * kSamples);
            const QPointF on(
                mPlot.xAxis->coordToPixel(s.keys[i]), mPlot.yAxis->coordToPixel(s.values[4][i]));
            positions.append(on + QPointF(0, 1));
            positions.append(QPointF(on.x(), mPlot.yAxis->coordToPixel(6 * 3 + 1.5)));
            positions.append(QPointF(on.x(), mPlot.yAxis->coordToPixel(kCurves * 3 + 0.5)));
        }
        const int spike = 4321 * 5 + 99991 * 3;
        positions.append(QPointF(mPlot.xAxis->coordToPixel(s.keys[spike]),
            mPlot.yAxis->coordToPixel(s.values[4][spike] - 0.7)));
        return positions;
    }

private:
    Kind mKind;
    QCustomPlot mPlot;
};

Scene& scene(Kind kind)
{
    static std::unique_ptr<Scene> current;
    if (!current || current->kind() != kind) {
        current.reset();
        current = std::make_unique<Scene>(kind);
    }
    return *current;
}

// Replots with the time range [lower, lower + width], shifted by about a pixel every other
// iteration.
void replot(benchmark::State& state, Kind kind, double lower, double width, bool antialiased)
{
    QCustomPlot& plot = scene(kind).plot();
    setAntialiased(plot, antialiased);
    const double shift = width / 1600;
    bool odd = false;
    for (auto _ : state) {
        const double from = lower + (odd ? shift : 0);
        odd = !odd;
        plot.xAxis->setRange(from, from + width);
        plot.replot(QCustomPlot::rpQueuedRefresh);
    }
    setAntialiased(plot, false);
    state.counters["points"] = double(kCurves) * kSamples * std::min(1.0, width / kDuration);
}

void plottableAt(benchmark::State& state, Kind kind, bool withIndex)
{
    Scene& s = scene(kind);
    s.plot().xAxis->setRange(0, kDuration);
    s.plot().replot(QCustomPlot::rpQueuedRefresh);
    const QVector<QPointF> positions = s.mousePositions();
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const QPointF& pos : positions) {
            int index = -1;
            hits += s.plot().plottableAt(pos, false, withIndex ? &index : nullptr) ? 1 : 0;
            benchmark::DoNotOptimize(index);
        }
    }
    state.counters["hits"] = hits;
    state.counters["per call ms"] = benchmark::Counter(double(positions.size()) * 1e-3,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const char* const kNames[] = { "MyCurve", "QCPCurve", "QCPGraph" };

void registerAll()
{
    for (const Kind kind : { Ours, Graph, PlainCurve }) {
        const std::string name = kNames[kind];
        benchmark::RegisterBenchmark(("BM_CurveReplotWhole/" + name).c_str(),
            [kind](benchmark::State& state) { replot(state, kind, -10, kDuration + 20, false); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_CurveReplotZoomed1Percent/" + name).c_str(),
            [kind](benchmark::State& state) { replot(state, kind, 495, kDuration / 100, false); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_CurveReplotWholeAntialiased/" + name).c_str(),
            [kind](benchmark::State& state) { replot(state, kind, -10, kDuration + 20, true); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_CurvePlottableAt/" + name).c_str(),
            [kind](benchmark::State& state) { plottableAt(state, kind, false); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_CurvePlottableAtWithIndex/" + name).c_str(),
            [kind](benchmark::State& state) { plottableAt(state, kind, true); })
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

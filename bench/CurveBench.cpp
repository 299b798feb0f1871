// Long curves: a plot of 1600 x 900 pixels with ten curves of 1,000,000 samples each, drawn as
// the plot draws its channels (MyCurve), as a QCPGraph with adaptive sampling and (banded data
// only) as a plain QCPCurve, on the same data in the same run. Two data sets:
//
// - banded: a noisy sine with single-sample spikes per curve, each curve on its own band of the
//   value axis, its noise a few pixels high;
// - dense: ten noisy sines sin(k t) + u (k = 1..10, u uniform in +-0.1, t over 0..100 s) sharing
//   one value range, as recordings of similar signals are usually shown: the samples of a pixel
//   column spread over tens of pixels and the curves cross each other everywhere.
//
// Figures: one replot over the whole time range and one zoomed to 1 % of it (each iteration
// shifts the range by about a pixel, as a drag does, so that nothing drawn before can be
// reused), with curves not antialiased and antialiased; MyCurve over the whole range also as
// the first replot after its points changed (it keeps the extremes of blocks of points it has
// drawn before, and reads them all again then); and (banded data) one
// QCustomPlot::plottableAt over a set of mouse positions (on a curve, on a spike's flank, between
// curves, on empty space), without and with the data index (a tool tip asks without, a click
// with). Each replot case also runs MyCurve and QCPGraph in turns within one loop
// (".../MyCurveAndQCPGraphInTurns", counters "MyCurve ms", "QCPGraph ms" and "ratio"), so that
// the ratio is taken under the same conditions for both.

#include "MyCurve.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QResizeEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCurves = 10;
constexpr int kSamples = 1000000;
constexpr double kPi = 3.14159265358979323846;

enum Kind
{
    Ours,
    PlainCurve,
    Graph,
};

enum DataSet
{
    Banded,
    Dense,
};

struct Samples
{
    std::vector<double> keys;
    std::vector<std::vector<double>> values;
    // The time range and the value range shown.
    double duration = 0;
    double low = 0;
    double high = 0;
};

// Uniform in [-0.5, 0.5).
double noise(std::uint64_t& state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(state >> 11) / double(1ULL << 53) - 0.5;
}

Samples banded()
{
    Samples result;
    result.duration = 1000;
    result.low = -2;
    result.high = kCurves * 3 + 1;
    result.keys.resize(kSamples);
    for (int i = 0; i < kSamples; ++i)
        result.keys[i] = result.duration * i / kSamples;
    std::uint64_t state = 7;
    for (int c = 0; c < kCurves; ++c) {
        std::vector<double> values(kSamples);
        for (int i = 0; i < kSamples; ++i) {
            values[i] = c * 3 + std::sin(2 * kPi * (0.01 + 0.003 * c) * result.keys[i])
                + 0.3 * noise(state);
        }
        for (int i = 4321 * (c + 1); i < kSamples; i += 99991)
            values[i] += 1.4;
        result.values.push_back(std::move(values));
    }
    return result;
}

Samples dense()
{
    Samples result;
    result.duration = 100;
    result.low = -1.2;
    result.high = 1.2;
    result.keys.resize(kSamples);
    for (int i = 0; i < kSamples; ++i)
        result.keys[i] = result.duration * i / kSamples;
    std::uint64_t state = 11;
    for (int c = 0; c < kCurves; ++c) {
        std::vector<double> values(kSamples);
        for (int i = 0; i < kSamples; ++i)
            values[i] = std::sin((c + 1) * result.keys[i]) + 0.2 * noise(state);
        result.values.push_back(std::move(values));
    }
    return result;
}

const Samples& samples(DataSet set)
{
    if (set == Banded) {
        static const Samples s = banded();
        return s;
    }
    static const Samples s = dense();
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
    Scene(Kind kind, DataSet set)
        : mKind(kind)
        , mSet(set)
    {
        // A widget that is not shown gets its size only through the event.
        mPlot.resize(1600, 900);
        QResizeEvent resize(mPlot.size(), QSize());
        QApplication::sendEvent(&mPlot, &resize);
        setAntialiased(mPlot, false);
        mPlot.setInteraction(QCP::iSelectPlottables);
        const Samples& s = samples(set);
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
        mPlot.yAxis->setRange(s.low, s.high);
        mPlot.xAxis->setRange(0, s.duration);
        // Twice: the plot's curve keeps the extremes of its points' blocks from the second replot
        // over them on, which is not one of the figures.
        mPlot.replot(QCustomPlot::rpQueuedRefresh);
        mPlot.replot(QCustomPlot::rpQueuedRefresh);
    }

    Kind kind() const { return mKind; }
    DataSet dataSet() const { return mSet; }
    QCustomPlot& plot() { return mPlot; }

    // Mouse positions: on curve 4, on the flank of one of its spikes, between curves 6 and 7,
    // over empty space at the top; each at three times.
    QVector<QPointF> mousePositions()
    {
        const Samples& s = samples(Banded);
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
    DataSet mSet;
    QCustomPlot mPlot;
};

// Every scene stays once made (about 1.5 GB for all of them), so that the repetitions of all
// cases can run in turns (see main) without making a scene again within a figure.
Scene& scene(Kind kind, DataSet set)
{
    static std::map<std::pair<Kind, DataSet>, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene>& current = scenes[{ kind, set }];
    if (!current)
        current = std::make_unique<Scene>(kind, set);
    return *current;
}

// Replots with the time range [lower, lower + width] (fractions of the duration), shifted by
// about a pixel every other iteration.
void replot(benchmark::State& state, Kind kind, DataSet set, double lowerFraction,
    double widthFraction, bool antialiased, bool newPoints = false)
{
    QCustomPlot& plot = scene(kind, set).plot();
    const double duration = samples(set).duration;
    const double lower = lowerFraction * duration;
    const double width = widthFraction * duration;
    setAntialiased(plot, antialiased);
    const double shift = width / 1600;
    bool odd = false;
    for (auto _ : state) {
        const double from = lower + (odd ? shift : 0);
        odd = !odd;
        plot.xAxis->setRange(from, from + width);
        if (newPoints) {
            for (int i = 0; i < plot.plottableCount(); ++i)
                MyCurve::releasePoints(qobject_cast<QCPCurve*>(plot.plottable(i)));
        }
        plot.replot(QCustomPlot::rpQueuedRefresh);
    }
    if (newPoints) {
        // The extremes of the points' blocks made again (on the second replot), outside the
        // figures, for the benchmarks that follow.
        plot.replot(QCustomPlot::rpQueuedRefresh);
        plot.replot(QCustomPlot::rpQueuedRefresh);
    }
    setAntialiased(plot, false);
    state.counters["points"] = double(kCurves) * kSamples * std::min(1.0, widthFraction);
}

// The plot's curve and the graph replotted in turns within one loop, each timed on its own: a
// slow spell of the machine falls on both alike, where figures taken seconds apart can differ by
// a third. The time of an iteration is that of both; the counters give each one's time per
// replot and their ratio.
void replotPair(benchmark::State& state, DataSet set, double lowerFraction, double widthFraction,
    bool antialiased)
{
    QCustomPlot* plots[] = { &scene(Ours, set).plot(), &scene(Graph, set).plot() };
    const double duration = samples(set).duration;
    const double lower = lowerFraction * duration;
    const double width = widthFraction * duration;
    for (QCustomPlot* plot : plots)
        setAntialiased(*plot, antialiased);
    const double shift = width / 1600;
    double seconds[2] = { 0, 0 };
    std::int64_t iteration = 0;
    for (auto _ : state) {
        const double from = lower + (iteration % 2 ? shift : 0);
        // Each peer first every other time.
        for (int turn = 0; turn < 2; ++turn) {
            const int peer = (turn + int(iteration / 2 % 2)) % 2;
            const auto start = std::chrono::steady_clock::now();
            plots[peer]->xAxis->setRange(from, from + width);
            plots[peer]->replot(QCustomPlot::rpQueuedRefresh);
            seconds[peer] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        ++iteration;
    }
    for (QCustomPlot* plot : plots)
        setAntialiased(*plot, false);
    const double count = double(std::max<std::int64_t>(1, iteration));
    state.counters["MyCurve ms"] = 1e3 * seconds[0] / count;
    state.counters["QCPGraph ms"] = 1e3 * seconds[1] / count;
    state.counters["ratio"] = seconds[1] > 0 ? seconds[0] / seconds[1] : 0;
}

void plottableAt(benchmark::State& state, Kind kind, bool withIndex)
{
    Scene& s = scene(kind, Banded);
    s.plot().xAxis->setRange(0, samples(Banded).duration);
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
    // Whole range with a margin of 1 % on each side; zoomed to 1 % in the middle.
    struct Replot
    {
        const char* name;
        double lower;
        double width;
        bool antialiased;
    };
    const Replot replots[] = { { "Whole", -0.01, 1.02, false }, { "Zoomed1Percent", 0.495, 0.01, false },
        { "WholeAntialiased", -0.01, 1.02, true },
        { "Zoomed1PercentAntialiased", 0.495, 0.01, true } };
    const auto name = [](const char* prefix, DataSet set, const char* what, Kind kind) {
        return std::string(prefix) + (set == Banded ? "" : "Dense") + what + "/" + kNames[kind];
    };
    for (const DataSet set : { Banded, Dense }) {
        // The plot's curve and the graph in turns, case by case.
        for (const Replot& r : replots) {
            for (const Kind kind : { Ours, Graph }) {
                benchmark::RegisterBenchmark(name("BM_Curve", set, (std::string("Replot") + r.name).c_str(), kind).c_str(),
                    [kind, set, r](benchmark::State& state) {
                        replot(state, kind, set, r.lower, r.width, r.antialiased);
                    })
                    ->Unit(benchmark::kMillisecond);
            }
            benchmark::RegisterBenchmark(
                (std::string("BM_Curve") + (set == Banded ? "" : "Dense") + "Replot" + r.name
                    + "/MyCurveAndQCPGraphInTurns")
                    .c_str(),
                [set, r](benchmark::State& state) {
                    replotPair(state, set, r.lower, r.width, r.antialiased);
                })
                ->Unit(benchmark::kMillisecond);
            if (std::string(r.name) == "Whole") {
                // Every replot as the first one after the points changed: all of them are read.
                benchmark::RegisterBenchmark(name("BM_Curve", set, "ReplotWholeNewPoints", Ours).c_str(),
                    [set](benchmark::State& state) {
                        replot(state, Ours, set, -0.01, 1.02, false, true);
                    })
                    ->Unit(benchmark::kMillisecond);
            }
        }
        if (set == Dense)
            continue;
        for (const Kind kind : { Ours, Graph }) {
            benchmark::RegisterBenchmark(("BM_CurvePlottableAt/" + std::string(kNames[kind])).c_str(),
                [kind](benchmark::State& state) { plottableAt(state, kind, false); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_CurvePlottableAtWithIndex/" + std::string(kNames[kind])).c_str(),
                [kind](benchmark::State& state) { plottableAt(state, kind, true); })
                ->Unit(benchmark::kMillisecond);
        }
        // The plain curve takes most of a second per replot of the whole range: the banded case
        // is enough.
        for (const Replot& r : replots) {
            benchmark::RegisterBenchmark(name("BM_Curve", set, (std::string("Replot") + r.name).c_str(), PlainCurve).c_str(),
                [set, r](benchmark::State& state) {
                    replot(state, PlainCurve, set, r.lower, r.width, r.antialiased);
                })
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark("BM_CurvePlottableAt/QCPCurve",
            [](benchmark::State& state) { plottableAt(state, PlainCurve, false); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_CurvePlottableAtWithIndex/QCPCurve",
            [](benchmark::State& state) { plottableAt(state, PlainCurve, true); })
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    registerAll();
    // The repetitions of all cases in a random order, unless asked otherwise: on this shared
    // machine a whole process slows down by up to half for some seconds at a time (every function
    // in a profile alike), which, with the repetitions of a case run one after the other, hit all
    // of the plot curve's repetitions and none of the graph's, or the other way round. In turns
    // both peers' figures are taken over the same minutes.
    std::vector<char*> args(argv, argv + argc);
    bool interleavingAsked = false;
    for (int i = 1; i < argc; ++i)
        interleavingAsked |= std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!interleavingAsked)
        args.push_back(interleave);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

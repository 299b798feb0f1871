// Formula evaluation over 10 million samples, a*2 + b*b - a/3: (a) the operators alone, from the
// bound inputs to "res" filled; (b) the whole MyChannel::updateFunction without the progress
// dialog. Beside them, in the same run, numpy (Debian's, in a child /usr/bin/python3.11, timed
// inside Python) evaluating the same expression, and doing the same copies the evaluation makes.
// Then what an evaluation costs besides the arithmetic: the same updateFunction over 1000
// samples, and calls of slots from Python on short vectors (a method, an index, an operator).

#include "BenchSource.h"
#include "FormulaEngine.h"
#include "MyChannel.h"
#include "MyVectorWrapper.h"
#include "PythonQt.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kSamples = 10'000'000;
const char* const kFormula = "a*2 + b*b - a/3";

std::vector<double> ramp(double start, double step)
{
    std::vector<double> values(kSamples);
    for (int i = 0; i < kSamples; ++i)
        values[i] = start + step * i;
    return values;
}

void OperatorsAlone(benchmark::State& state)
{
    FormulaEngine::start();
    std::vector<double> time = ramp(0, 0.001);
    QObject scope;
    auto* a = new MyVectorWrapper(ramp(1, 0.5), &time, IOType::Double, &scope);
    auto* b = new MyVectorWrapper(ramp(-3, 0.25), &time, IOType::Double, &scope);
    auto* res = new MyVectorWrapper(std::vector<double>(), &time, IOType::Bool, &scope);
    PythonQtObjectPtr main = PythonQt::self()->getMainModule();
    main.addObject(QStringLiteral("a"), a);
    main.addObject(QStringLiteral("b"), b);
    main.addObject(QStringLiteral("res"), res);
    const QString statement = QStringLiteral("res.set(%1)").arg(QLatin1String(kFormula));
    for (auto _ : state) {
        main.evalScript(statement);
        // The evaluation drops its intermediate results with its inputs; here they go after
        // every round.
        state.PauseTiming();
        qDeleteAll(a->findChildren<MyVectorWrapper*>(QString(), Qt::FindDirectChildrenOnly));
        qDeleteAll(b->findChildren<MyVectorWrapper*>(QString(), Qt::FindDirectChildrenOnly));
        state.ResumeTiming();
    }
    if (res->getValues().size() != static_cast<std::size_t>(kSamples))
        state.SkipWithError("no result");
    for (const char* name : { "a", "b", "res" })
        main.removeVariable(QLatin1String(name));
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void WholeUpdateFunction(benchmark::State& state)
{
    BenchSource source(QStringLiteral("bench"));
    std::vector<MyIO> ios;
    ios.emplace_back(nullptr, QStringLiteral("t"), IOType::Double, QString(), ramp(0, 0.001));
    ios.emplace_back(nullptr, QStringLiteral("a"), IOType::Double, QString(), ramp(1, 0.5));
    ios.emplace_back(nullptr, QStringLiteral("b"), IOType::Double, QString(), ramp(-3, 0.25));
    source.append(std::move(ios));
    auto channel = QSharedPointer<MyChannel>::create(&source, QStringLiteral("1"));
    for (auto _ : state) {
        if (!channel->updateFunction(QLatin1String(kFormula), false))
            state.SkipWithError(qPrintable(channel->getError()));
    }
    if (channel->size() != kSamples)
        state.SkipWithError("no result");
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// The same evaluation over 1000 samples: the interpreter's fixed costs (the definitions run
// before the formula, the guard, the bindings) rather than the arithmetic.
void SmallUpdateFunction(benchmark::State& state)
{
    constexpr int kShort = 1000;
    const auto shortRamp = [](double start, double step) {
        std::vector<double> values(kShort);
        for (int i = 0; i < kShort; ++i)
            values[i] = start + step * i;
        return values;
    };
    BenchSource source(QStringLiteral("bench"));
    std::vector<MyIO> ios;
    ios.emplace_back(nullptr, QStringLiteral("t"), IOType::Double, QString(), shortRamp(0, 0.001));
    ios.emplace_back(nullptr, QStringLiteral("a"), IOType::Double, QString(), shortRamp(1, 0.5));
    ios.emplace_back(nullptr, QStringLiteral("b"), IOType::Double, QString(), shortRamp(-3, 0.25));
    source.append(std::move(ios));
    auto channel = QSharedPointer<MyChannel>::create(&source, QStringLiteral("1"));
    for (auto _ : state) {
        if (!channel->updateFunction(QLatin1String(kFormula), false))
            state.SkipWithError(qPrintable(channel->getError()));
    }
    if (channel->size() != kShort)
        state.SkipWithError("no result");
}

// 10000 slot calls from one Python loop on a vector of 16 samples, per call: "method" is
// a.at(i % 16) (attribute lookup, bound slot, call), "index" is a[i % 16] (the subscript slot),
// "operator" is a * 2.0 (a new wrapped vector per call).
void SlotCalls(benchmark::State& state, const char* body)
{
    constexpr int kCalls = 10000;
    FormulaEngine::start();
    std::vector<double> time(16);
    QObject scope;
    std::vector<double> values(16);
    for (int i = 0; i < 16; ++i)
        values[i] = i + 0.5;
    auto* a = new MyVectorWrapper(values, &time, IOType::Double, &scope);
    PythonQtObjectPtr main = PythonQt::self()->getMainModule();
    main.addObject(QStringLiteral("a"), a);
    const QString loop =
        QStringLiteral("for i in range(%1):\n    r = %2\n").arg(kCalls).arg(QLatin1String(body));
    for (auto _ : state) {
        main.evalScript(loop);
        state.PauseTiming();
        qDeleteAll(a->findChildren<MyVectorWrapper*>(QString(), Qt::FindDirectChildrenOnly));
        state.ResumeTiming();
    }
    for (const char* name : { "a", "r", "i" })
        main.removeVariable(QLatin1String(name));
    state.SetItemsProcessed(state.iterations() * kCalls);
}

// One function of the vector type over 10 million samples, called directly (no interpreter):
// from the bound input to the result filled. The result goes after every round, as the
// evaluation's intermediate results do.
void FunctionAlone(
    benchmark::State& state, MyVectorWrapper* (*function)(MyVectorWrapper*, MyVectorWrapper*))
{
    std::vector<double> time = ramp(0, 0.001);
    QObject scope;
    auto* a = new MyVectorWrapper(ramp(1, 0.5), &time, IOType::Double, &scope);
    auto* res = new MyVectorWrapper(std::vector<double>(), &time, IOType::Double, &scope);
    std::size_t size = 0;
    for (auto _ : state) {
        MyVectorWrapper* result = function(res, a);
        size = result->getValues().size();
        benchmark::DoNotOptimize(result->getValues().data());
        state.PauseTiming();
        delete result;
        state.ResumeTiming();
    }
    if (size != static_cast<std::size_t>(kSamples))
        state.SkipWithError("no result");
    state.SetItemsProcessed(state.iterations() * kSamples);
}

MyVectorWrapper* squareRoot(MyVectorWrapper* res, MyVectorWrapper* a)
{
    return res->sqrt(a);
}

MyVectorWrapper* runningIntegral(MyVectorWrapper* res, MyVectorWrapper* a)
{
    return res->integral(a);
}

MyVectorWrapper* hannWindow(MyVectorWrapper* res, MyVectorWrapper* a)
{
    return res->windowhann(a);
}

MyVectorWrapper* lowPass(MyVectorWrapper* res, MyVectorWrapper* a)
{
    return res->t1(a, 0.1);
}

// numpy's figures, measured once in a child interpreter: the best of 10 runs of each, in seconds.
struct NumpyFigures
{
    double expression = std::nan("");
    double withCopies = std::nan("");
};

const NumpyFigures& numpyFigures()
{
    static const NumpyFigures figures = [] {
        const char* script = R"PY(
import time
import numpy as np
n = 10_000_000
t = np.arange(n) * 0.001
a = 1 + 0.5 * np.arange(n)
b = -3 + 0.25 * np.arange(n)

def expression():
    return a*2 + b*b - a/3

def with_copies():
    tt = t.copy()
    index = np.arange(n, dtype=np.float64)
    aa = a.copy()
    bb = b.copy()
    r = aa*2 + bb*bb - aa/3
    stored = r.copy()
    return stored.min(), stored.max()

def best(f):
    times = []
    for _ in range(10):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)

print(best(expression), best(with_copies))
)PY";
        NumpyFigures result;
        QProcess child;
        child.start(
            QStringLiteral("/usr/bin/python3.11"), { QStringLiteral("-c"), QLatin1String(script) });
        if (!child.waitForFinished(600000) || child.exitCode() != 0)
            return result;
        const QStringList parts =
            QString::fromLatin1(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        if (parts.size() == 2) {
            result.expression = parts[0].toDouble();
            result.withCopies = parts[1].toDouble();
        }
        return result;
    }();
    return figures;
}

void Numpy(benchmark::State& state, bool withCopies)
{
    const double seconds = withCopies ? numpyFigures().withCopies : numpyFigures().expression;
    if (std::isnan(seconds)) {
        state.SkipWithError("numpy could not be run (python3-numpy installed?)");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(seconds);
    state.SetItemsProcessed(state.iterations() * kSamples);
}

} // namespace

BENCHMARK(OperatorsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(Numpy, NumpyExpression, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(FunctionAlone, Sqrt, squareRoot)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(FunctionAlone, Integral, runningIntegral)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(FunctionAlone, WindowHann, hannWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(FunctionAlone, LowPass, lowPass)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(WholeUpdateFunction)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(Numpy, NumpyWithTheCopies, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The evaluation runs on a thread of its own: the CPU column counts every thread of the process.
BENCHMARK(SmallUpdateFunction)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(SlotCalls, method, "a.at(i % 16)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(SlotCalls, index, "a[i % 16]")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(SlotCalls, operator, "a * 2.0")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Start-up of the program, measured from outside: the Release program run as a child,
// offscreen, each run in a fresh home folder (a first start as far as settings go); every figure
// is the fastest of five runs after one warm-up run.
//   Q  a minimal Qt program (bench_minimal_window: a main window with a menu bar, shown)
//   W  scopelix --saveCSV /dev/null: the window made and shown, nothing to export (status 3)
//   R  scopelix big.pad ten.chs --saveCSV /dev/null: the largest native trace (65535 samples of
//      50 IOs) with ten of its IOs on three axes, all samples written as text
//   D  opening that trace as a DataPad in this process
// Targets: W <= Q + 300 ms; R - W <= 1.5 D + 150 ms.

#include "BenchApp.h"
#include "BenchSupport.h"
#include "DataPad.h"
#include "LargestTrace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

const QString program = QStringLiteral(SCOPELIX_PROGRAM);
const QString minimalWindow = QStringLiteral(SCOPELIX_MINIMAL_WINDOW);

// The largest trace and a channel selection of ten of its IOs on three axes, written once.
struct Inputs
{
    QTemporaryDir dir;
    QString pad;
    QString chs;
    Inputs()
        : pad(dir.filePath(QStringLiteral("big.pad")))
        , chs(dir.filePath(QStringLiteral("ten.chs")))
    {
        writeLargest(QFile::encodeName(pad).toStdString());
        QFile file(chs);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("[YAXIS]\n"
                       "YAxis1=Signal_0$Signal_2$Signal_4$Signal_6\n"
                       "YAxis2=Signal_1$Signal_3$Signal_5\n"
                       "YAxis3=Signal_7$Signal_8$Signal_9\n"
                       "[XAXIS]\n"
                       "Name=t{0,65.534}\n"
                       "Fourier=0\n"
                       "Histogram=0\n"
                       "Synchronized=1\n");
        }
    }
};

const Inputs& inputs()
{
    static const Inputs made;
    return made;
}

// One run of a child in a fresh home folder: its wall time in seconds, or a negative value with
// the reason in error when it did not end with the expected status.
double runChild(
    const QString& executable, const QStringList& arguments, int expected, std::string* error)
{
    const ChildHome home;
    const QProcessEnvironment env = home.environment();

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    child.start(executable, arguments);
    // Only a stuck child meets this bound.
    const bool finished = child.waitForFinished(600000);
    const double seconds = timer.nsecsElapsed() * 1e-9;
    if (!finished) {
        child.kill();
        child.waitForFinished();
        *error = "the child did not end";
        return -1.0;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != expected) {
        *error = "the child ended with status " + std::to_string(child.exitCode()) + ", not "
            + std::to_string(expected);
        return -1.0;
    }
    return seconds;
}

void measureChild(benchmark::State& state, const QString& executable,
    const QStringList& arguments, int expected, bool* warmedUp)
{
    std::string error;
    if (!*warmedUp && runChild(executable, arguments, expected, &error) < 0) {
        state.SkipWithError(error.c_str());
        return;
    }
    *warmedUp = true;
    for (auto _ : state) {
        const double seconds = runChild(executable, arguments, expected, &error);
        if (seconds < 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_StartMinimalQt(benchmark::State& state)
{
    static bool warmedUp = false;
    measureChild(state, minimalWindow, {}, 0, &warmedUp);
}

void BM_StartWindow(benchmark::State& state)
{
    static bool warmedUp = false;
    measureChild(state, program, { QStringLiteral("--saveCSV"), QStringLiteral("/dev/null") }, 3,
        &warmedUp);
}

void BM_StartLargestTrace(benchmark::State& state)
{
    static bool warmedUp = false;
    measureChild(state, program,
        { inputs().pad, inputs().chs, QStringLiteral("--saveCSV"), QStringLiteral("/dev/null") }, 0,
        &warmedUp);
}

void BM_OpenLargestTrace(benchmark::State& state)
{
    const QString path = inputs().pad;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        DataPad pad;
        pad.init(path);
        pad.open(path);
        benchmark::DoNotOptimize(pad.getIOCount());
        state.SetIterationTime(timer.nsecsElapsed() * 1e-9);
    }
}

double fastest(const std::vector<double>& runs)
{
    return runs.empty() ? 0.0 : *std::min_element(runs.begin(), runs.end());
}

void fastestOfFive(benchmark::internal::Benchmark* bench)
{
    bench->Iterations(1)
        ->Repetitions(5)
        ->UseManualTime()
        ->ComputeStatistics("min", fastest)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_StartMinimalQt)->Apply(fastestOfFive);
BENCHMARK(BM_StartWindow)->Apply(fastestOfFive);
BENCHMARK(BM_StartLargestTrace)->Apply(fastestOfFive);
BENCHMARK(BM_OpenLargestTrace)->Apply(fastestOfFive);

int main(int argc, char** argv)
{
    QtMessageHandler previous = nullptr;
    return runBenchmarksInApplication<QCoreApplication>(argc, argv, nullptr, &previous);
}

// Opening a source and reading channel selections through the controller.
//
// Opening: a CSV file of about 100 MB (1,000,000 rows x 10 columns) opened through
// Controller::showSourceProgress, the busy dialog run for real (offscreen), against DataCsv::init
// and open called directly on the calling thread, in the same run. The counter "gui_cpu_%" is
// the CPU time of the GUI thread (CLOCK_THREAD_CPUTIME_ID) in percent of the wall time of the
// opening. BM_AbortToReturn presses "Abort" while the file is read and reports the time from the
// press to the return of showSourceProgress (manual time).
//
// Channel selections: Controller::interpretChs of a full text with N IO entries (ten per axis
// line) into an empty view of a source of N IOs of 1,000 samples, the undo history and the view
// dropped between iterations.

#include "BenchSource.h"
#include "Controller.h"
#include "DataCsv.h"
#include "Dialogs.h"
#include "MyCustomPlot.h"

#include <ToolWindowManager.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

QString sCsvPath;

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// About 100 MB: a time column and nine columns of random numbers with up to 15 digits.
void writeCsv(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    QByteArray block;
    block.reserve(1 << 20);
    block += "t";
    for (int c = 1; c < 10; ++c)
        block += ",c" + QByteArray::number(c);
    block += '\n';
    for (int row = 0; row < 1000000; ++row) {
        block += QByteArray::number(row * 0.001, 'g', 10);
        for (int c = 1; c < 10; ++c)
            block += ',' + QByteArray::number(value(random), 'g', 10);
        block += '\n';
        if (block.size() > (1 << 20) - 256) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
}

// The controller as the main window makes it, over its own plot area and models.
struct Program
{
    Program()
        : controller(nullptr, &area, &menuBar, &tree, &table, nullptr)
    {
        area.resize(1200, 800);
    }

    ToolWindowManager area;
    QMenuBar menuBar;
    QStandardItemModel tree;
    QStandardItemModel table;
    Controller controller;
};

void BM_OpenCsvDirect(benchmark::State& state)
{
    // The CPU time of open alone: the part of an opening that stays on the GUI thread.
    double openCpu = 0;
    for (auto _ : state) {
        auto* source = new DataCsv(nullptr);
        source->init(sCsvPath);
        const double before = threadCpuSeconds();
        source->open(sCsvPath);
        openCpu += threadCpuSeconds() - before;
        state.PauseTiming();
        benchmark::DoNotOptimize(source->getIOCount());
        delete source;
        state.ResumeTiming();
    }
    state.counters["open_cpu_ms"] = benchmark::Counter(
        1000.0 * openCpu, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * QFile(sCsvPath).size());
}
BENCHMARK(BM_OpenCsvDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCsvShowSourceProgress(benchmark::State& state)
{
    Program program;
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        QElapsedTimer elapsed;
        elapsed.start();
        const double before = threadCpuSeconds();
        DataSource* source = program.controller.showSourceProgress(sCsvPath, false, false);
        cpu += threadCpuSeconds() - before;
        wall += double(elapsed.nsecsElapsed()) * 1e-9;
        state.PauseTiming();
        if (source)
            program.controller.closeSource(source->getName());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["gui_cpu_%"] = 100.0 * cpu / wall;
    state.SetBytesProcessed(state.iterations() * QFile(sCsvPath).size());
}
BENCHMARK(BM_OpenCsvShowSourceProgress)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the busy dialog for real and presses "Abort" once the read has run for a while.
class AbortingDialogs : public ProductionDialogs
{
public:
    int exec(QDialog* dialog) override
    {
        // The read takes well over 100 ms; the press comes in its middle.
        QTimer::singleShot(40, dialog, [this, dialog] {
            pressed = std::chrono::steady_clock::now();
            if (auto* button = dialog->findChild<QPushButton*>())
                button->click();
        });
        return ProductionDialogs::exec(dialog);
    }

    std::chrono::steady_clock::time_point pressed;
};

void BM_AbortToReturn(benchmark::State& state)
{
    Program program;
    AbortingDialogs dialogs;
    Dialogs* previous = Dialogs::install(&dialogs);
    for (auto _ : state) {
        DataSource* source = program.controller.showSourceProgress(sCsvPath, false, false);
        const auto returned = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(returned - dialogs.pressed).count());
        if (source)
            state.SkipWithError("the abort was not taken");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Dialogs::install(previous);
}
BENCHMARK(BM_AbortToReturn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_InterpretChs(benchmark::State& state)
{
    const int entries = int(state.range(0));
    Program program;
    BenchSource source(QStringLiteral("source"));
    std::vector<MyIO> ios;
    std::vector<double> time(1000);
    for (int i = 0; i < 1000; ++i)
        time[std::size_t(i)] = i * 0.001;
    ios.emplace_back(&source, QStringLiteral("t"), IOType::Double, QStringLiteral("s"), time);
    QString text = QStringLiteral("[YAXIS]\n");
    for (int n = 0; n < entries; ++n) {
        std::vector<double> samples(1000);
        for (int i = 0; i < 1000; ++i)
            samples[std::size_t(i)] = (n + 1) * std::sin(i * 0.01 * (n % 7 + 1));
        ios.emplace_back(&source, QStringLiteral("io%1").arg(n), IOType::Double, QString(), samples);
        if (n % 10 == 0)
            text += QStringLiteral("YAxis%1=").arg(n / 10 + 1);
        text += QStringLiteral("io%1").arg(n);
        text += n % 10 == 9 ? QStringLiteral("\n") : QStringLiteral("$");
    }
    text += QStringLiteral("[XAXIS]\nName=t{0,1}\nFourier=0\nHistogram=0\nSynchronized=0\n");
    source.append(std::move(ios));
    program.controller.showSource(&source, false);
    auto* stack = program.controller.findChild<QUndoStack*>();

    for (auto _ : state) {
        state.PauseTiming();
        // Clearing the history may take the view with it.
        const QPointer<MyCustomPlot> plot =
            program.controller.addPlot(QStringLiteral("source"), &source);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        program.controller.interpretChs(plot, text);
        QCoreApplication::processEvents();
        state.PauseTiming();
        stack->clear();
        program.controller.removePlot(plot.data());
        source.clearChannels();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    program.controller.closeSource(QStringLiteral("source"));
    state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_InterpretChs)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The settings and the temporary files of this run stay in its own folders.
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", (scratch.path() + QStringLiteral("/config")).toLocal8Bit());
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    sCsvPath = scratch.path() + QStringLiteral("/big.csv");
    writeCsv(sCsvPath);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

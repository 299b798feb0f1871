// Building a view of ten channels of a big recording against reading it: the CSV file of the
// end-to-end benchmark (t + ten columns, 10^6 and 5 x 10^6 rows) opened through the controller as
// a source (the busy dialog answered at once, the reading on its worker), then its channel
// selection of the ten columns read into a new view (Controller::interpretChs). Meanwhile a timer
// on the GUI thread ticks every 5 ms; the longest stall is the longest time between two of its
// ticks (or between the start or the end of the build and the nearest tick).
// Targets: the build at most 1.5x the reading; no stall over 200 ms.

#include "BenchApp.h"
#include "E2EData.h"

#include "Controller.h"
#include "Datasource.h"
#include "Dialogs.h"
#include "MyCustomPlot.h"

#include <ToolWindowManager.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// The longest time between two ticks of a GUI-thread timer while it lives.
class StallWatch
{
public:
    StallWatch()
    {
        mClock.start();
        mLast = 0;
        QObject::connect(&mTimer, &QTimer::timeout, [this] { tick(); });
        mTimer.start(5);
    }
    // The longest stall so far, in ms, counted up to now.
    double longest()
    {
        tick();
        return mLongest;
    }

private:
    void tick()
    {
        const qint64 now = mClock.nsecsElapsed();
        mLongest = std::max(mLongest, (now - mLast) * 1e-6);
        mLast = now;
    }

    QElapsedTimer mClock;
    QTimer mTimer;
    qint64 mLast = 0;
    double mLongest = 0;
};

void BM_BuildTenChannelView(benchmark::State& state)
{
    const long rows = long(state.range(0));
    const QString csv = e2e::csvFile(rows);
    if (csv.isEmpty()) {
        state.SkipWithError("the CSV file could not be written");
        return;
    }
    BatchDialogs batch;
    Dialogs* previous = Dialogs::install(&batch);
    double readSeconds = 0;
    double buildSeconds = 0;
    double stall = 0;
    for (auto _ : state) {
        ToolWindowManager area;
        area.resize(1600, 900);
        area.show();
        QMenuBar menuBar;
        QStandardItemModel tree;
        QStandardItemModel table;
        Controller controller(nullptr, &area, &menuBar, &tree, &table, nullptr);
        QElapsedTimer clock;
        clock.start();
        DataSource* source = controller.showSourceProgress(csv, false, false);
        readSeconds = clock.nsecsElapsed() * 1e-9;
        if (!source) {
            state.SkipWithError("the CSV file did not open");
            break;
        }
        QApplication::processEvents();
        {
            StallWatch watch;
            clock.restart();
            controller.interpretChs(nullptr, QString::fromLatin1(e2e::selectionText()));
            buildSeconds = clock.nsecsElapsed() * 1e-9;
            stall = watch.longest();
        }
        const std::vector<QPointer<MyCustomPlot>> plots = controller.getPlots();
        if (plots.size() != 1 || !plots.front() || plots.front()->getIOs().size() != e2e::kColumns)
            state.SkipWithError("the view does not show the ten channels");
        state.SetIterationTime(buildSeconds);
        controller.closeSource(source->getName());
        QApplication::processEvents();
    }
    Dialogs::install(previous);
    state.counters["read_s"] = readSeconds;
    state.counters["build_s"] = buildSeconds;
    state.counters["build/read"] = readSeconds > 0 ? buildSeconds / readSeconds : 0;
    state.counters["stall_ms"] = stall;
}
BENCHMARK(BM_BuildTenChannelView)
    ->Arg(1000000)
    ->Arg(5000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QtMessageHandler previous = nullptr;
    return runBenchmarksInApplication<QApplication>(
        argc, argv, [](QtMsgType, const QMessageLogContext&, const QString&) {}, &previous);
}

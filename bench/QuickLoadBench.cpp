// The Quick Load menu over a folder of 20,000 matching files with a filter that keeps 10 of them:
// a change of the filter text, which fills the menu again from the listing kept since the button
// was pressed, against filling it after reading the folder again (what a filter change would cost
// if it searched the folders per keystroke). The menu is built, not popped up. After the
// benchmarks the two are timed once more in the same run and their ratio is printed with the
// bound (at least 5x).

#include "BenchApp.h"
#include "QuickLoadListing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const int sFiles = 20000;
QString sFolder;
// Keeps trace_19990.csv to trace_19999.csv.
const QString sFilter = QStringLiteral("TRACE_1999");

void makeFiles(const QString& folder)
{
    for (int i = 0; i < sFiles; ++i) {
        QFile file(folder + QStringLiteral("/trace_%1.csv").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
    }
}

void fillFromListing(QMenu& menu, const QuickLoadListing& listing)
{
    menu.clear();
    listing.fill(&menu, sFilter);
}

void fillAfterReading(QMenu& menu)
{
    menu.clear();
    QuickLoadListing::read({ sFolder }).fill(&menu, sFilter);
}

void BM_QuickLoadFilterChange(benchmark::State& state)
{
    QMenu menu;
    const QuickLoadListing listing = QuickLoadListing::read({ sFolder });
    for (auto _ : state)
        fillFromListing(menu, listing);
    // The header and the ten files kept.
    state.counters["entries"] = double(menu.actions().size());
}
BENCHMARK(BM_QuickLoadFilterChange)->Unit(benchmark::kMillisecond);

void BM_QuickLoadRereadingTheFolder(benchmark::State& state)
{
    QMenu menu;
    for (auto _ : state)
        fillAfterReading(menu);
    state.counters["entries"] = double(menu.actions().size());
}
BENCHMARK(BM_QuickLoadRereadingTheFolder)->Unit(benchmark::kMillisecond);

// Milliseconds per call, over repeats calls.
template <class F> double timed(int repeats, F&& call)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repeats; ++i)
        call();
    return double(timer.nsecsElapsed()) / 1e6 / repeats;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir files;
    sFolder = files.path();
    makeFiles(sFolder);
    QtMessageHandler previous = nullptr;
    const auto quiet = [](QtMsgType, const QMessageLogContext&, const QString&) {};
    return runBenchmarksInApplication<QApplication>(argc, argv, quiet, &previous, [] {
        QMenu menu;
        const QuickLoadListing listing = QuickLoadListing::read({ sFolder });
        const double kept = timed(200, [&] { fillFromListing(menu, listing); });
        const double reread = timed(20, [&] { fillAfterReading(menu); });
        const double ratio = reread / kept;
        std::printf("Quick Load filter change: %.3f ms from the kept listing, %.3f ms re-reading "
                    "the folder: %.1fx (bound 5x: %s)\n",
            kept, reread, ratio, ratio >= 5 ? "met" : "NOT met");
        return 0;
    });
}

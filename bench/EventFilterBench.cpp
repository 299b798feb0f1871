// The main window's application event filter, which sees every event of the program: 100,000
// mouse moves through it with the mouse over the last of 1 or of 20 views and Alt held (the
// I-beam already shown, so every move keeps it), against a filter that returns false at once.
// The keys and buttons come from the window's input-state function, set by the benchmark.
// Targets: 20 views at most 2x one view; no heap allocation per event (operator new is counted
// over the loop: 0). This binary replaces the global operator new to count, so it stands alone.

#include "BenchApp.h"
#include "BenchSource.h"
#include "Controller.h"
#include "MainWindow.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

std::atomic<bool> sCounting { false };
std::atomic<long long> sNews { 0 };

void* counted(std::size_t size)
{
    if (sCounting.load(std::memory_order_relaxed))
        sNews.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return counted(size);
}
void* operator new[](std::size_t size)
{
    return counted(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

const int sMoves = 100000;
QtMessageHandler sPrevious = nullptr;

void warningsOnly(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        sPrevious(type, context, text);
}

// What a filter costs that does nothing.
class NoFilter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent*) override { return false; }
};

// A main window with views of a source of 1,000 samples, the mouse over the last view's plot,
// Alt held.
struct Window
{
    explicit Window(int views)
        : source(QStringLiteral("trace"))
    {
        std::vector<double> time(1000);
        std::vector<double> wave(1000);
        for (std::size_t i = 0; i < time.size(); ++i) {
            time[i] = double(i) * 0.001;
            wave[i] = double(i % 100);
        }
        std::vector<MyIO> ios;
        ios.emplace_back(&source, QStringLiteral("t"), IOType::Double, QStringLiteral("s"),
            std::move(time));
        ios.emplace_back(&source, QStringLiteral("a"), IOType::Double, QString(), std::move(wave));
        source.append(std::move(ios));

        window = std::make_unique<MainWindow>(&parser, nullptr);
        window->resize(1200, 900);
        window->show();
        controller = window->findChild<Controller*>(QString(), Qt::FindDirectChildrenOnly);
        controller->registerSource(&source);
        for (int i = 0; i < views; ++i)
            controller->addPlot(QStringLiteral("view %1").arg(i), &source);
        QCoreApplication::processEvents();
        window->setInputStateSource([] {
            return MainWindow::InputState { Qt::AltModifier, Qt::NoButton };
        });
        const std::vector<QPointer<MyDockWidget>> docks = controller->getDocks();
        // The last view shown: the filter looks at every view before it.
        for (auto dock = docks.rbegin(); dock != docks.rend() && !last; ++dock) {
            if (*dock && (*dock)->isVisible())
                last = (*dock)->getPlot().data();
        }
        if (last)
            last->QWidget::setAttribute(Qt::WA_UnderMouse, true);
        views_ = int(docks.size());
    }

    ~Window()
    {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        if (last)
            last->QWidget::setAttribute(Qt::WA_UnderMouse, false);
        controller->closeSource(source.getName());
        window.reset();
        // The window takes the message handler down with it.
        qInstallMessageHandler(warningsOnly);
    }

    QCommandLineParser parser;
    BenchSource source;
    std::unique_ptr<MainWindow> window;
    Controller* controller = nullptr;
    QPointer<MyCustomPlot> last;
    int views_ = 0;
};

// The moves go to a bystander object: only the filter sees them.
long long moves(QObject* filter, QObject* target, QMouseEvent* event)
{
    // The compiler is not to see which filter it calls.
    benchmark::DoNotOptimize(filter);
    long long consumed = 0;
    for (int i = 0; i < sMoves; ++i)
        consumed += filter->eventFilter(target, event) ? 1 : 0;
    return consumed;
}

void BM_EventFilterMouseMoves(benchmark::State& state)
{
    Window window(int(state.range(0)));
    if (window.views_ != state.range(0) || !window.last
        || window.controller->testMouseOverPlot() != window.last) {
        state.SkipWithError("the views are not made or the mouse is not over the last");
        return;
    }
    QObject bystander;
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::AltModifier);
    QObject* filter = window.window.get();
    moves(filter, &bystander, &move);
    long long consumed = 0;
    long long news = 0;
    for (auto _ : state) {
        sNews = 0;
        sCounting = true;
        consumed += moves(filter, &bystander, &move);
        sCounting = false;
        news += sNews;
    }
    const QCursor* top = QGuiApplication::overrideCursor();
    if (consumed != 0 || !top || top->shape() != Qt::IBeamCursor)
        state.SkipWithError("a move was consumed or the I-beam is not shown");
    state.counters["news_per_move"] = double(news) / double(state.iterations()) / sMoves;
    state.SetItemsProcessed(state.iterations() * sMoves);
}
BENCHMARK(BM_EventFilterMouseMoves)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_EventFilterPeerReturningAtOnce(benchmark::State& state)
{
    NoFilter filter;
    QObject bystander;
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::AltModifier);
    long long news = 0;
    for (auto _ : state) {
        sNews = 0;
        sCounting = true;
        benchmark::DoNotOptimize(moves(&filter, &bystander, &move));
        sCounting = false;
        news += sNews;
    }
    state.counters["news_per_move"] = double(news) / double(state.iterations()) / sMoves;
    state.SetItemsProcessed(state.iterations() * sMoves);
}
BENCHMARK(BM_EventFilterPeerReturningAtOnce)->Unit(benchmark::kMicrosecond);

// Microseconds per 100,000 moves, the fastest of rounds.
double fastest(QObject* filter, QObject* target, QMouseEvent* event, int rounds)
{
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(moves(filter, target, event));
        best = std::min(best, double(timer.nsecsElapsed()) / 1e3);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksInApplication<QApplication>(argc, argv, warningsOnly, &sPrevious, [] {
        QObject bystander;
        QMouseEvent move(
            QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::AltModifier);
        double one = 0;
        double twenty = 0;
        long long news = 0;
        {
            Window window(1);
            one = fastest(window.window.get(), &bystander, &move, 20);
        }
        {
            Window window(20);
            twenty = fastest(window.window.get(), &bystander, &move, 20);
            sNews = 0;
            sCounting = true;
            moves(window.window.get(), &bystander, &move);
            sCounting = false;
            news = sNews;
        }
        NoFilter peer;
        const double none = fastest(&peer, &bystander, &move, 20);
        const double ratio = twenty / one;
        std::printf("Event filter, 100,000 mouse moves (fastest of 20): 1 view %.0f us, 20 views "
                    "%.0f us, a filter returning at once %.0f us; 20 views / 1 view %.2fx (bound "
                    "2x: %s); operator new over the 20-view loop: %lld (bound 0: %s)\n",
            one, twenty, none, ratio, ratio <= 2 ? "met" : "NOT met", news,
            news == 0 ? "met" : "NOT met");
        return 0;
    });
}

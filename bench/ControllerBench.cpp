// The controller's core on large sources.
//
// IO tree: the branch of a source of N CAN-like IOs ("Msg17_Sig3_rawValue": 20 signals of 2 kinds
// per message) in the Tree view, added to the IO-tree model while a sorting, filtering proxy
// (recursive filtering on, a filter word set, dynamic sorting) watches it, against the same item
// tree (texts, accessible texts, flags, icons, IO data) built without any model, in the same run.
//
// Figures are taken with the C library's heap kept (see main).
//
// Undo stack: 200 "Add Channel" pushes in one turn of the event loop, each followed by the
// channel-selection refresh, against the same with the store in the settings blocked; the
// "stores" counter is the number of times the group "chs" was written per turn.

#include "BenchApp.h"
#include "BenchSource.h"
#include "Controller.h"
#include "MyCustomPlot.h"
#include "MyDockWidget.h"
#include "StructuralCommands.h"

#include <ToolWindowManager.h>

#include <QApplication>
#include <QHash>
#include <QMenuBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

int sStores = 0;
QtMessageHandler sPrevious = nullptr;

void countStores(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtInfoMsg && text.startsWith(QLatin1String("saveChs")))
        ++sStores;
    else if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        sPrevious(type, context, text);
}

// A source of n IOs named like the signals of a converted CAN trace.
std::unique_ptr<BenchSource> canSource(int n)
{
    auto source = std::make_unique<BenchSource>(QStringLiteral("trace"));
    std::vector<MyIO> ios;
    ios.emplace_back(source.get(), QStringLiteral("t"), IOType::Double, QStringLiteral("s"),
        std::vector<double> { 0, 1 });
    for (int i = 0; i < n - 1; ++i) {
        const QString name =
            QStringLiteral("Msg%1_Sig%2_%3")
                .arg(i / 20)
                .arg(i % 10)
                .arg(i % 20 < 10 ? QStringLiteral("rawValue") : QStringLiteral("physValue"));
        ios.emplace_back(
            source.get(), name, IOType::Double, QString(), std::vector<double> { 0, 1 });
    }
    source->append(std::move(ios));
    source->setView(ViewType::Tree);
    return source;
}

struct TreeFixture
{
    TreeFixture()
        : controller(nullptr, &area, &menuBar, &model, nullptr, nullptr)
    {
        proxy.setSourceModel(&model);
        proxy.setDynamicSortFilter(true);
        proxy.setRecursiveFilteringEnabled(true);
        proxy.setFilterFixedString(QStringLiteral("Sig3"));
        proxy.sort(0, Qt::AscendingOrder);
    }

    ToolWindowManager area;
    QMenuBar menuBar;
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    Controller controller;
};

void BM_TreeAddToModel(benchmark::State& state)
{
    TreeFixture fixture;
    const std::unique_ptr<BenchSource> source = canSource(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        fixture.controller.addToModel(source->getName(), source.get());
        state.PauseTiming();
        fixture.controller.removeFromModel(source.get());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TreeAddToModel)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same tree, item by item, with no model around it.
void BM_TreeWithoutModel(benchmark::State& state)
{
    const std::unique_ptr<BenchSource> source = canSource(static_cast<int>(state.range(0)));
    const QIcon folder(QPixmap(24, 24));
    const QIcon analog(QPixmap(24, 24));
    for (auto _ : state) {
        auto* root = new QStandardItem(folder, source->getName());
        root->setAccessibleText(source->getName());
        root->setData(QVariant::fromValue(QPointer<DataSource>(source.get())), Qt::UserRole + 1);
        QHash<QStandardItem*, QHash<QString, QStandardItem*>> children;
        for (const QSharedPointer<MyIO>& io : source->getIOs(QString())) {
            const QStringList parts = io->getOriginalName().split(QLatin1Char('_'));
            QStandardItem* node = root;
            for (int i = 0; i < parts.size(); ++i) {
                QHash<QString, QStandardItem*>& known = children[node];
                if (QStandardItem* found = known.value(parts[i])) {
                    node = found;
                    continue;
                }
                auto* item = new QStandardItem(parts[i]);
                item->setAccessibleText(parts[i]);
                item->setEditable(false);
                if (i == parts.size() - 1) {
                    item->setCheckable(false);
                    item->setDragEnabled(true);
                    item->setIcon(analog);
                    item->setData(QVariant::fromValue(io.toWeakRef()), Qt::UserRole + 1);
                } else {
                    item->setIcon(folder);
                }
                node->appendRow(item);
                known.insert(parts[i], item);
                node = item;
            }
        }
        benchmark::DoNotOptimize(root->rowCount());
        state.PauseTiming();
        delete root;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TreeWithoutModel)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

constexpr int kPushes = 200;

// 200 pushes of "Add Channel" on one view and the turn of the event loop after them.
void addChannels(benchmark::State& state, bool blocked)
{
    ToolWindowManager area;
    area.resize(1200, 800);
    QMenuBar menuBar;
    QStandardItemModel tree;
    QStandardItemModel table;
    Controller controller(nullptr, &area, &menuBar, &tree, &table, nullptr);
    controller.chsSaveBlocked = blocked;
    const std::unique_ptr<BenchSource> source = canSource(kPushes + 1);
    MyCustomPlot* plot = controller.addPlot(QStringLiteral("trace"), source.get());
    auto* stack = controller.findChild<QUndoStack*>();
    const int base = stack->index();
    std::vector<QSharedPointer<MyChannel>> channels;
    for (const QSharedPointer<MyIO>& io : source->getIOs(QString())) {
        if (io != source->getT())
            channels.push_back(QSharedPointer<MyChannel>::create(io));
    }
    QCoreApplication::processEvents();

    sStores = 0;
    for (auto _ : state) {
        for (const QSharedPointer<MyChannel>& channel : channels)
            controller.addUndoCommand(new AddChannelCommand(plot, nullptr, channel, true), true);
        QCoreApplication::processEvents();
        state.PauseTiming();
        stack->setIndex(base);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["stores"] =
        benchmark::Counter(double(sStores), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kPushes);
}

void BM_AddChannelPushes(benchmark::State& state)
{
    addChannels(state, false);
}
BENCHMARK(BM_AddChannelPushes)->Unit(benchmark::kMillisecond);

void BM_AddChannelPushesStoreBlocked(benchmark::State& state)
{
    addChannels(state, true);
}
BENCHMARK(BM_AddChannelPushesStoreBlocked)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A tree of tens of thousands of items is made of small allocations. With its defaults the C
    // library hands freed memory back to the system and faults fresh pages in for the next tree,
    // which makes the figures depend on what ran before; kept, they show the work itself. Run
    // with the argument --allocator-defaults to see the defaults.
    bool defaults = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--allocator-defaults") == 0) {
            defaults = true;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    if (!defaults) {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
    }
    // Every call is logged at info level; only the stores of the settings group are counted.
    return runBenchmarksInApplication<QApplication>(argc, argv, countStores, &sPrevious);
}

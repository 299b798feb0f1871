// The IO tree's filter field: the keystrokes "s", "sp", "speed", "speed 1" and "" (the field
// emptied) through MainWindow::on_treeViewFilter_textChanged (pattern, re-filter, expansion) on
// a window of fixed size shown offscreen, with one source of 1,000 or 10,000 IOs named like
// decoded CAN signals ("EngineData_0123_Speed": 40 or 400 messages x 25 signals) in the views
// "Flat" and "Tree" (three levels). The events the change leaves (layout, painting) are
// processed within the timing.
//
// Peer, in the same run: a QSortFilterProxyModel with recursive filtering over a role holding each
// item's precomputed lower-cased path, the same patterns and the same expansion, on a tree view
// of the same size. After the benchmarks the keystroke sequence is timed once more for each
// case and the ratios are printed with their bounds: 10x the IOs at most 12x the time in each
// view, and at 10,000 IOs at most 2x the peer (not when --benchmark_filter picks cases).

#include "BenchApp.h"
#include "BenchSource.h"

#include "Controller.h"
#include "CustomTreeView.h"
#include "Dialogs.h"
#include "IOTreePanel.h"
#include "MainWindow.h"
#include "MyIO.h"
#include "TreeItemModel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

const char* const sKeys[] = { "s", "sp", "speed", "speed 1", "" };
const int sPathRole = Qt::UserRole + 20;

const char* const sMessages[] = { "EngineData", "BrakeData", "GearboxData", "BatteryData",
    "ClimateData", "DoorData", "LightData", "ChassisData" };
const char* const sSignals[] = { "Speed", "Torque", "Temperature", "Pressure", "Voltage",
    "Current", "Status", "Counter", "Checksum", "Mode", "Level", "Flow", "Position", "Angle",
    "Rate", "Gear", "Load", "Power", "Error", "Warning", "Request", "Response", "Target", "Limit",
    "Offset" };

// "EngineData_0123_Speed": message m of 8 kinds numbered on, 25 signals each.
QStringList ioNames(int count)
{
    QStringList names;
    for (int m = 0; names.size() < count; ++m) {
        const QString message = QLatin1String(sMessages[m % 8]) + QLatin1Char('_')
            + QStringLiteral("%1").arg(m, 4, 10, QLatin1Char('0'));
        for (const char* signal : sSignals)
            names << message + QLatin1Char('_') + QLatin1String(signal);
    }
    return names;
}

// The peer's model: the same items with their lower-cased display path under sPathRole.
void copyBranch(const QStandardItem* from, QStandardItem* to, const QString& path)
{
    for (int row = 0; row < from->rowCount(); ++row) {
        const QStandardItem* child = from->child(row);
        const QString childPath = path + QLatin1Char('_') + child->text().toLower();
        auto* copy = new QStandardItem(child->text());
        copy->setData(childPath, sPathRole);
        copyBranch(child, copy, childPath);
        to->appendRow(copy);
    }
}

// One case: the main window with its source, and the peer's tree beside it.
struct Setup
{
    Setup(ViewType view, int count)
    {
        // No digit and no "s" in the source's name: every path holds it.
        source = std::make_unique<BenchSource>(QStringLiteral("bench"));
        std::vector<MyIO> ios;
        ios.emplace_back(source.get(), QStringLiteral("t"), IOType::Double, QStringLiteral("s"),
            std::vector<double> { 0, 1 });
        for (const QString& name : ioNames(count))
            ios.emplace_back(
                source.get(), name, IOType::Double, QString(), std::vector<double> { 0, 1 });
        source->append(std::move(ios));
        source->setView(view);

        window = std::make_unique<MainWindow>(&parser, nullptr);
        window->resize(1200, 800);
        window->show();
        controller = window->findChild<Controller*>(QString(), Qt::FindDirectChildrenOnly);
        treeView = window->findChild<IOTreePanel*>()->view();
        controller->showSource(source.get(), false);
        QApplication::processEvents();

        auto* tree = window->findChild<QStandardItemModel*>(QStringLiteral("treeModel"));
        for (int row = 0; row < tree->rowCount(); ++row) {
            const QStandardItem* top = tree->item(row);
            auto* copy = new QStandardItem(top->text());
            copy->setData(top->text().toLower(), sPathRole);
            copyBranch(top, copy, top->text().toLower());
            peerModel.appendRow(copy);
        }
        peer.setRecursiveFilteringEnabled(true);
        peer.setFilterRole(sPathRole);
        peer.setDynamicSortFilter(true);
        peer.setSourceModel(&peerModel);
        peer.sort(0, Qt::AscendingOrder);
        // The view as the main window sets it up.
        peerView.setHeaderHidden(true);
        peerView.setUniformRowHeights(treeView->uniformRowHeights());
        peerView.setModel(&peer);
        peerView.resize(treeView->size());
        peerView.show();
        QApplication::processEvents();
    }

    ~Setup()
    {
        controller->closeSource(source->getName());
        window.reset();
    }

    void ours(const char* key)
    {
        window->on_treeViewFilter_textChanged(QString::fromUtf8(key));
        QApplication::processEvents();
    }

    void theirs(const char* key)
    {
        const QString text = QString::fromUtf8(key);
        // The expansion as the main window does it, closed first.
        peerView.collapseAll();
        peer.setFilterRegularExpression(TreeItemModel::filterPattern(text));
        if (text.isEmpty())
            peerView.expandToDepth(0);
        else
            peerView.expandAll();
        QApplication::processEvents();
    }

    // How many items each side shows after a keystroke, to check they agree.
    static int shown(const QAbstractItemModel& model, const QModelIndex& parent = {})
    {
        int count = 0;
        for (int row = 0; row < model.rowCount(parent); ++row)
            count += 1 + shown(model, model.index(row, 0, parent));
        return count;
    }

    QCommandLineParser parser;
    std::unique_ptr<BenchSource> source;
    std::unique_ptr<MainWindow> window;
    Controller* controller = nullptr;
    CustomTreeView* treeView = nullptr;
    QStandardItemModel peerModel;
    QSortFilterProxyModel peer;
    QTreeView peerView;
};

// The keystroke sequence of one side, once.
template <class F> void sequence(F&& key)
{
    for (const char* text : sKeys)
        key(text);
}

void run(benchmark::State& state, bool peer)
{
    const ViewType view = ViewType(state.range(0));
    const int count = int(state.range(1));
    Setup setup(view, count);
    // The two must show the same items after each keystroke.
    for (const char* key : sKeys) {
        setup.ours(key);
        setup.theirs(key);
        if (Setup::shown(*setup.treeView->model()) != Setup::shown(setup.peer)) {
            state.SkipWithError("the peer shows other items");
            return;
        }
    }
    for (auto _ : state) {
        if (peer)
            sequence([&](const char* key) { setup.theirs(key); });
        else
            sequence([&](const char* key) { setup.ours(key); });
    }
    state.SetItemsProcessed(state.iterations() * int(std::size(sKeys)));
    state.SetLabel(view == ViewType::Flat ? "Flat" : "Tree");
}

void BM_IoTreeFilter(benchmark::State& state)
{
    run(state, false);
}
void BM_IoTreeFilterPeer(benchmark::State& state)
{
    run(state, true);
}

void cases(benchmark::internal::Benchmark* b)
{
    for (ViewType view : { ViewType::Flat, ViewType::Tree })
        for (int count : { 1000, 10000 })
            b->Args({ int(view), count });
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_IoTreeFilter)->Apply(cases);
BENCHMARK(BM_IoTreeFilterPeer)->Apply(cases);

// The median of repeats timings of call, in milliseconds.
template <class F> double median(int repeats, F&& call)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        call();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int ratios()
{
    for (ViewType view : { ViewType::Flat, ViewType::Tree }) {
        const char* name = view == ViewType::Flat ? "Flat" : "Tree";
        std::map<int, std::pair<double, double>> times;
        for (int count : { 1000, 10000 }) {
            Setup setup(view, count);
            const double ours =
                median(7, [&] { sequence([&](const char* key) { setup.ours(key); }); });
            const double theirs =
                median(7, [&] { sequence([&](const char* key) { setup.theirs(key); }); });
            times[count] = { ours, theirs };
            std::printf("%s, %5d IOs: %.2f ms per keystroke, peer %.2f ms: %.2fx the peer\n", name,
                count, ours / 5, theirs / 5, ours / theirs);
        }
        const double growth = times[10000].first / times[1000].first;
        const double peer = times[10000].first / times[10000].second;
        std::printf("%s: 10x the IOs %.1fx the time (bound 12x: %s); at 10,000 IOs %.2fx the "
                    "peer (bound 2x: %s)\n",
            name, growth, growth <= 12 ? "met" : "NOT met", peer, peer <= 2 ? "met" : "NOT met");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QtMessageHandler previous = nullptr;
    const auto quiet = [](QtMsgType, const QMessageLogContext&, const QString&) {};
    BatchDialogs batch;
    Dialogs::install(&batch);
    // A run of some of the cases (--benchmark_filter) prints no ratios.
    bool all = true;
    for (int i = 1; i < argc; ++i)
        all = all && !QByteArray(argv[i]).startsWith("--benchmark_filter");
    const int result = runBenchmarksInApplication<QApplication>(
        argc, argv, quiet, &previous, all ? ratios : std::function<int()>());
    Dialogs::install(nullptr);
    return result;
}

// Writing trace text: 1,000,000 rows of 50 columns (the time and 49 random doubles, fixed seed).
//
// (a) the streaming writer alone into a file in TMPDIR (no sync), with one formatting thread and
//     with one per core;
// (b) the whole Controller::saveFile of a source holding those columns ("CSV International
//     Standard"), column copies and the sync of the file included;
// (c) the peak memory of a child run of this binary that does only (b) (--save-only): its peak
//     resident size minus its resident size just before saveFile, the high-water mark reset
//     there;
// and pandas DataFrame.to_csv of the same data (quoted, "%.15G", "\n"), written raw for
// numpy.fromfile and timed inside a child /usr/bin/python3.11, once.

#include "BenchApp.h"
#include "BenchSource.h"
#include "BenchSupport.h"
#include "Controller.h"
#include "TraceText.h"

#include <ToolWindowManager.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr std::size_t kRows = 1000000;
constexpr int kColumns = 50;

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString scratchFile(const QString& name)
{
    return QDir(scratch().path()).filePath(name);
}

// The columns, made on first use: "t" in steps of 1 ms, then 49 uniform doubles in +-1000.
const TraceColumns& columns()
{
    static const TraceColumns made = [] {
        TraceColumns data;
        std::mt19937_64 random(20240611);
        std::uniform_real_distribution<double> value(-1000.0, 1000.0);
        std::vector<std::vector<double>> values(kColumns, std::vector<double>(kRows));
        for (std::size_t r = 0; r < kRows; ++r)
            values[0][r] = double(r) * 1e-3;
        data.names << QStringLiteral("t");
        for (int c = 1; c < kColumns; ++c) {
            data.names << QStringLiteral("signal_%1").arg(c);
            for (std::size_t r = 0; r < kRows; ++r)
                values[std::size_t(c)][r] = value(random);
        }
        for (std::vector<double>& column : values)
            data.values.push_back(std::make_shared<const std::vector<double>>(std::move(column)));
        data.endRow = kRows;
        return data;
    }();
    return made;
}

std::map<std::string, double>& fastest()
{
    static std::map<std::string, double> times;
    return times;
}

void note(const std::string& name, double seconds)
{
    auto& times = fastest();
    const auto it = times.find(name);
    if (it == times.end() || seconds < it->second)
        times[name] = seconds;
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WriteTraceText(benchmark::State& state)
{
    const unsigned threads = unsigned(state.range(0));
    const TraceColumns& data = columns();
    const QString path = scratchFile(QStringLiteral("writer.csv"));
    qint64 size = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            state.SkipWithError("cannot open the file");
            break;
        }
        writeTraceText(file, data, TraceFormat { ',', '.', '"' }, threads);
        file.close();
        const double seconds = since(start);
        size = QFileInfo(path).size();
        note(threads == 1 ? "writer/1 thread" : "writer/all cores", seconds);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["threads"] = threads ? threads : QThread::idealThreadCount();
}

// A controller whose selected source holds the columns.
struct SaveFixture
{
    SaveFixture()
        : controller(nullptr, &area, &menuBar, &tree, &table, nullptr)
    {
        const TraceColumns& data = columns();
        std::vector<MyIO> ios;
        for (int c = 0; c < kColumns; ++c)
            ios.emplace_back(&source, data.names.at(c), IOType::Double, QString(),
                *data.values[std::size_t(c)]);
        source.append(std::move(ios));
        controller.registerSource(&source);
        controller.addToModel(source.getName(), &source);
    }

    ToolWindowManager area;
    QMenuBar menuBar;
    QStandardItemModel tree;
    QStandardItemModel table;
    BenchSource source { QStringLiteral("export") };
    Controller controller;
};

void BM_SaveFile(benchmark::State& state)
{
    SaveFixture fixture;
    const QString path = scratchFile(QStringLiteral("saved.csv"));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fixture.controller.saveFile(path, QStringLiteral("CSV International Standard (*.csv)"));
        const double seconds = since(start);
        note("saveFile", seconds);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

void BM_PandasToCsv(benchmark::State& state)
{
    // The same numbers, row by row, as numpy reads them.
    const QString raw = scratchFile(QStringLiteral("columns.f64"));
    if (!QFileInfo::exists(raw)) {
        const TraceColumns& data = columns();
        std::ofstream out(raw.toStdString(), std::ios::binary);
        std::vector<double> row(kColumns);
        for (std::size_t r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c)
                row[std::size_t(c)] = (*data.values[std::size_t(c)])[r];
            out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(sizeof(double) * kColumns));
        }
    }
    const QString script = QStringLiteral(
        "import csv, sys, time, numpy, pandas\n"
        "data = numpy.fromfile(sys.argv[1], dtype=numpy.float64).reshape(%1, %2)\n"
        "names = ['t'] + ['signal_%d' % c for c in range(1, %2)]\n"
        "frame = pandas.DataFrame(data, columns=names)\n"
        "t = time.perf_counter()\n"
        "frame.to_csv(sys.argv[2], index=False, quoting=csv.QUOTE_ALL, float_format='%.15G', "
        "lineterminator='\\n')\n"
        "print(time.perf_counter() - t)\n")
                               .arg(kRows)
                               .arg(kColumns);
    const QString out = scratchFile(QStringLiteral("pandas.csv"));
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3.11"), { QStringLiteral("-c"), script, raw, out });
        python.waitForFinished(-1);
        bool ok = false;
        const double seconds =
            QString::fromUtf8(python.readAllStandardOutput()).trimmed().toDouble(&ok);
        if (python.exitCode() != 0 || !ok) {
            state.SkipWithError("pandas failed");
            std::fprintf(stderr, "%s\n", python.readAllStandardError().constData());
            break;
        }
        note("pandas", seconds);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(out).size());
}

// The child: saves once and prints "<resident before saveFile> <peak>" in kB.
int saveOnly(int argc, char** argv)
{
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    SaveFixture fixture;
    // The peak so far belongs to making the data: from here on it counts anew.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKb("VmRSS:");
    fixture.controller.saveFile(QString::fromLocal8Bit(argv[2]), QStringLiteral("CSV International Standard"));
    std::printf("%ld %ld\n", before, statusKb("VmHWM:"));
    return 0;
}

void peakMemory(const char* self)
{
    QProcess child;
    child.start(QString::fromLocal8Bit(self),
        { QStringLiteral("--save-only"), scratchFile(QStringLiteral("child.csv")) });
    child.waitForFinished(-1);
    long before = 0;
    long peak = 0;
    std::sscanf(child.readAllStandardOutput().constData(), "%ld %ld", &before, &peak);
    const double copies = double(kRows) * kColumns * sizeof(double) / 1e6;
    std::printf("peak memory of saveFile: %.1f MB above the %.1f MB before; column copies %.1f MB, "
                "limit copies + 64 MB = %.1f MB\n",
        (peak - before) * 1024.0 / 1e6, before * 1024.0 / 1e6, copies, copies + 64 * 1.048576);
}

} // namespace

BENCHMARK(BM_WriteTraceText)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PandasToCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

namespace {

QtMessageHandler sPrevious = nullptr;

// The controller's info lines would flood the report; warnings and worse still show.
void warningsOnly(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg && sPrevious)
        sPrevious(type, context, text);
}

// The fastest times of the runs, their ratios to pandas and the peak memory of a child process.
int report(const char* program)
{
    const auto& times = fastest();
    const auto pandas = times.find("pandas");
    if (pandas != times.end()) {
        for (const char* kind : { "writer/1 thread", "writer/all cores", "saveFile" }) {
            const auto ours = times.find(kind);
            if (ours != times.end())
                std::printf("ratio %s: pandas %.2f s / %.3f s = %.1fx\n", kind, pandas->second,
                    ours->second, pandas->second / ours->second);
        }
    }
    if (times.count("saveFile"))
        peakMemory(program);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--save-only") == 0)
        return saveOnly(argc, argv);
    // The settings the controller touches stay out of the user's home.
    return runBenchmarksInApplication<QApplication>(
        argc, argv, warningsOnly, &sPrevious, [program = argv[0]] { return report(program); });
}

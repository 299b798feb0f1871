// Opening 100 MB of delimited text as a DataCsv (init + open), against pandas.read_csv on the
// same files, and the peak memory of a process that only opens one of them.
//
// Files: 1 million rows of 10 numeric columns (about 100 MB each), once with commas, once with
// semicolons and decimal commas. pandas runs in a child /usr/bin/python3.11 that times itself. The
// memory figure comes from a child run of this binary (--open-only <file> <threads>): its peak
// resident size (VmHWM) minus its resident size just before init.

#include "BenchApp.h"
#include "BenchSupport.h"
#include "DataCsv.h"

#include "BenchStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace {

constexpr int kRows = 1000000;
// Nine signals plus the "t" column, which getIOCount() is expected to count as well.
constexpr int kColumns = 10;

// Created on first call and kept until exit, so both generated files share one directory that is
// deleted with them.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// The file, written on first use: "t" and nine signals, about 100 MB.
const std::string& file(bool decimalComma)
{
    // Caches each path, so each file is written at most once per process and only when a benchmark
    // or the report first asks for it.
    static std::map<bool, std::string> paths;
    auto found = paths.find(decimalComma);
    if (found != paths.end())
        return found->second;
    const std::string path =
        QDir(scratch().path())
            .filePath(decimalComma ? QStringLiteral("semicolon.csv") : QStringLiteral("comma.csv"))
            .toStdString();
    const char delim = decimalComma ? ';' : ',';
    std::ofstream out(path, std::ios::binary);
    std::string line = "t";
    for (int c = 1; c < kColumns; ++c)
        line += delim + std::string("signal_") + std::to_string(c);
    out << line << '\n';
    // A new generator with the same seed on each call, so the semicolon file holds exactly the
    // same numbers as the comma file, written differently.
    std::mt19937 random(12345u);
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    char field[32];
    for (int r = 0; r < kRows; ++r) {
        // The time column with three decimals: row 1500 gives "1.500". Nine values of up to eleven
        // characters each bring a line to about 100 bytes, or about 100 MB for the million rows.
        std::snprintf(field, sizeof field, "%.3f", r * 1e-3);
        line = field;
        for (int c = 1; c < kColumns; ++c) {
            std::snprintf(field, sizeof field, "%.6f", value(random));
            line += delim;
            line += field;
        }
        // Only the data lines get decimal commas. This cannot collide with the delimiter, which is
        // ';' in this case.
        if (decimalComma) {
            for (char& ch : line)
                ch = ch == '.' ? ',' : ch;
        }
        out << line << '\n';
    }
    // The reference stays valid because std::map never moves its nodes.
    return paths.emplace(decimalComma, path).first->second;
}

std::size_t fileSize(const std::string& path)
{
    return static_cast<std::size_t>(QFile(QString::fromStdString(path)).size());
}

// Seconds per run, the fastest per benchmark, for the ratios printed at the end.
std::map<std::string, double>& fastest()
{
    static std::map<std::string, double> times;
    return times;
}

void note(const std::string& name, double seconds)
{
    auto& times = fastest();
    auto it = times.find(name);
    if (it == times.end() || seconds < it->second)
        times[name] = seconds;
}

// Timed by hand from construction to the shape check. The DataCsv is destroyed at the end of the
// loop body, after the time is set, so its teardown is not counted.
void BM_DataCsvOpen(benchmark::State& state, bool decimalComma, unsigned threads)
{
    const std::string& path = file(decimalComma);
    const QString qpath = QString::fromStdString(path);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        DataCsv csv;
        // The value 0 is registered under the label "all cores" and 1 under "1 thread". The same
        // labels form the keys of fastest().
        csv.setParseThreads(threads);
        csv.init(qpath);
        csv.open(qpath);
        // The expected shape is ten IOs with "t" and a time column of one million samples.
        if (csv.getIOCount() != kColumns || csv.getT()->size() != kRows)
            state.SkipWithError("wrong table");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        note(std::string(decimalComma ? "semicolon" : "comma") + "/DataCsv/"
                + (threads == 1 ? "1 thread" : "all cores"),
            seconds);
        state.SetIterationTime(seconds);
    }
    // Lets the library report a throughput in bytes per second, based on the manual times.
    state.SetBytesProcessed(state.iterations() * int64_t(fileSize(path)));
}

void BM_PandasReadCsv(benchmark::State& state, bool decimalComma)
{
    const std::string& path = file(decimalComma);
    // The script times only read_csv, so interpreter start-up and the pandas import are left out.
    // A wrong shape fails the assert and gives a nonzero exit code.
    const QString script = QStringLiteral(
        "import sys, time, pandas\n"
        "t = time.perf_counter()\n"
        "frame = pandas.read_csv(sys.argv[1], sep=sys.argv[2], decimal=sys.argv[3])\n"
        "t = time.perf_counter() - t\n"
        "assert frame.shape == (%1, %2), frame.shape\n"
        "print(t)\n")
                               .arg(kRows)
                               .arg(kColumns);
    for (auto _ : state) {
        QProcess python;
        // The arguments after the script become sys.argv[1..3]: the path, the separator and the
        // decimal mark.
        python.start(QStringLiteral("/usr/bin/python3.11"),
            { QStringLiteral("-c"), script, QString::fromStdString(path),
                decimalComma ? QStringLiteral(";") : QStringLiteral(","),
                decimalComma ? QStringLiteral(",") : QStringLiteral(".") });
        python.waitForFinished(-1);
        bool ok = false;
        const double seconds =
            QString::fromUtf8(python.readAllStandardOutput()).trimmed().toDouble(&ok);
        // A failed child or output that does not parse as a number stops the loop at once.
        if (python.exitCode() != 0 || !ok) {
            state.SkipWithError("pandas failed");
            break;
        }
        note(std::string(decimalComma ? "semicolon" : "comma") + "/pandas", seconds);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(fileSize(path)));
}

// The child: opens one file and prints "<resident before init> <peak>" in kB.
int openOnly(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    const QString path = QString::fromLocal8Bit(argv[2]);
    DataCsv csv;
    csv.setParseThreads(unsigned(std::stoul(argv[3])));
    // The baseline is taken after the application and the DataCsv exist, so only the work of init
    // and open counts toward the peak.
    const long before = statusKb("VmRSS:");
    csv.init(path);
    csv.open(path);
    // The row count is printed as a third number so the parent can size the samples.
    std::printf("%ld %ld %d\n", before, statusKb("VmHWM:"), csv.getT()->size());
    return 0;
}

void peakMemory(const char* self, bool decimalComma, unsigned threads)
{
    const std::string& path = file(decimalComma);
    QProcess child;
    // Runs this same binary. Its four arguments match the check at the top of main.
    child.start(QString::fromLocal8Bit(self),
        { QStringLiteral("--open-only"), QString::fromStdString(path), QString::number(threads) });
    child.waitForFinished(-1);
    long before = 0;
    long peak = 0;
    int rows = 0;
    // If the child prints nothing, all three numbers stay 0.
    std::sscanf(child.readAllStandardOutput().constData(), "%ld %ld %d", &before, &peak, &rows);
    // One million rows of ten doubles give 80 MB of samples. The limit printed is then 2 × 80 +
    // 100 = 260 MB.
    const double samples = double(rows) * kColumns * sizeof(double) / 1e6;
    std::printf("peak memory %s, %s: %.1f MB above the %.1f MB before init; samples %.1f MB, "
                "limit 2 x samples + 100 = %.1f MB\n",
        decimalComma ? "semicolon" : "comma", threads == 1 ? "1 thread" : "all cores",
        (peak - before) / 1024.0, before / 1024.0, samples, 2 * samples + 100);
}

} // namespace

// Each case runs three times, and the smallest of the three goes into the ratios. The two files
// are written on first use, before their first timed loop.
BENCHMARK_CAPTURE(BM_DataCsvOpen, comma_all_cores, false, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_DataCsvOpen, comma_1_thread, false, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_PandasReadCsv, comma, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_DataCsvOpen, semicolon_all_cores, true, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_DataCsvOpen, semicolon_1_thread, true, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_PandasReadCsv, semicolon, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The fastest times of the runs, their ratios and the peak memory of child processes.
int report(const char* program)
{
    const auto& times = fastest();
    // When no run noted a time, neither file sizes nor memory figures are printed, so no 100 MB
    // file is written just for the report.
    if (!times.empty()) {
        for (const bool decimalComma : { false, true })
            std::printf("file %s: %.1f MB\n", decimalComma ? "semicolon" : "comma",
                fileSize(file(decimalComma)) / 1e6);
    }
    for (const char* kind : { "comma", "semicolon" }) {
        const auto pandas = times.find(std::string(kind) + "/pandas");
        // A ratio needs the pandas time for the same file. For example, 2.4 s for pandas against
        // 0.8 s for DataCsv prints 3.00x, and values above 1 favour DataCsv.
        if (pandas == times.end())
            continue;
        for (const char* threads : { "all cores", "1 thread" }) {
            const auto ours = times.find(std::string(kind) + "/DataCsv/" + threads);
            if (ours != times.end())
                std::printf("ratio %s, %s: pandas %.3f s / DataCsv %.3f s = %.2fx\n", kind, threads,
                    pandas->second, ours->second, pandas->second / ours->second);
        }
    }
    for (const bool decimalComma : { false, true }) {
        if (times.empty())
            break;
        // Two children per file: one with parse threads 0 and one with 1.
        peakMemory(program, decimalComma, 0);
        peakMemory(program, decimalComma, 1);
    }
    return 0;
}

int main(int argc, char** argv)
{
    // The child mode is handled before the benchmark library sees any arguments.
    if (argc == 4 && std::strcmp(argv[1], "--open-only") == 0)
        return openOnly(argc, argv);
    // The settings store DataCsv reads stays out of the user's home.
    QtMessageHandler previous = nullptr;
    // The handler discards every Qt message. The report runs with this binary's path, which it
    // needs to start the memory children.
    return runBenchmarksInApplication<QCoreApplication>(
        argc, argv, [](QtMsgType, const QMessageLogContext&, const QString&) {}, &previous,
        [program = argv[0]] { return report(program); });
}

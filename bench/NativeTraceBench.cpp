// Reading and writing native traces and tab-separated text of the sizes recorders produce.

#include "libQ7Plc/ScopelixQ5Data.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <string>

using namespace NVirdak::NLibQ7Plc;

namespace {

// 65535 samples of 50 IOs and 3 axes: the largest native file.
void fillTrace(CScopelixQ5Data* trace)
{
    // The largest native file's size: 65535 samples on the time IO, on each of the 50 analog IOs
    // and on the 3 axes.
    constexpr unsigned samples = 65535;
    std::vector<double>& time = *trace->poGetIoTime()->poGetValues();
    time.resize(samples);
    for (unsigned i = 0; i < samples; ++i)
        time[i] = i * 1e-3;
    for (unsigned k = 0; k < 50; ++k) {
        auto* io = new CScopelixQ5Io(CScopelixQ5Io::eTypeAnalog);
        io->SetName(CScopelixQ5String("Signal_" + std::to_string(k)));
        std::vector<double>& v = *io->poGetValues();
        v.resize(samples);
        for (unsigned i = 0; i < samples; ++i)
            v[i] = std::sin(i * 1e-3 * (k + 1));
        trace->Add(io);
    }
    for (unsigned a = 0; a < 3; ++a) {
        auto* axis = new CScopelixQ5Axis();
        axis->SetName(CScopelixQ5String("Axis" + std::to_string(a)));
        axis->SetSamples(samples);
        trace->Add(axis);
    }
}

void BM_WriteNative(benchmark::State& state, const char* suffix)
{
    QTemporaryDir dir;
    // The suffix sets the file's extension, giving ".../trace.dat" or ".../trace.pad". The folder
    // and everything in it are deleted when dir goes out of scope, after the loop.
    const std::string path =
        QDir(dir.path()).filePath(QStringLiteral("trace")).toStdString() + suffix;
    CScopelixQ5Data trace;
    fillTrace(&trace);
    // Each iteration writes the whole trace to the same path again, replacing the previous file.
    for (auto _ : state)
        benchmark::DoNotOptimize(trace.uiWrite(path));
    // The throughput is a fixed figure per iteration, not the file's real size: 65535 × 8 × 72 =
    // 37,748,160 bytes.
    state.SetBytesProcessed(state.iterations() * 65535ll * 8 * (1 + 50 + 21));
}

void BM_ReadNative(benchmark::State& state, const char* suffix)
{
    QTemporaryDir dir;
    const std::string path =
        QDir(dir.path()).filePath(QStringLiteral("trace")).toStdString() + suffix;
    {
        CScopelixQ5Data trace;
        fillTrace(&trace);
        trace.uiWrite(path);
    }
    for (auto _ : state) {
        // Each read goes into a new, empty trace, so data does not build up across iterations.
        CScopelixQ5Data trace;
        bool cut = false;
        benchmark::DoNotOptimize(trace.uiRead(path, &cut));
    }
    state.SetBytesProcessed(state.iterations() * 65535ll * 8 * (1 + 50 + 21));
}

// One million lines of a time column and four signals.
void BM_ReadTabText(benchmark::State& state)
{
    // The header line and the column names come first. Then there are one million rows, for
    // example "1.500000" for i = 1500, because std::to_string prints six decimals. The last two
    // columns are the same on every row: one uses a decimal comma, the other exponent notation.
    std::string text = "#bench\nt\tA\tB\tC\tD\n";
    for (int i = 0; i < 1000000; ++i) {
        text += std::to_string(i * 1e-3) + "\t" + std::to_string(std::sin(i * 1e-3)) + "\t"
            + std::to_string(i % 7) + "\t1,5\t-2.25e-3\n";
    }
    for (auto _ : state) {
        CScopelixQ5Data trace;
        bool cut = false;
        benchmark::DoNotOptimize(trace.uiReadAscii(text.c_str(), &cut, true));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}

// The same text read from a ".txt" file, through the stream reader.
void BM_ReadTabTextFile(benchmark::State& state)
{
    std::string text = "#bench\nt\tA\tB\tC\tD\n";
    for (int i = 0; i < 1000000; ++i) {
        text += std::to_string(i * 1e-3) + "\t" + std::to_string(std::sin(i * 1e-3)) + "\t"
            + std::to_string(i % 7) + "\t1,5\t-2.25e-3\n";
    }
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath(QStringLiteral("trace.txt")).toStdString();
    // The temporary stream flushes and closes at the end of this statement, so the file is
    // complete before the first read.
    std::ofstream(path, std::ios::binary) << text;
    for (auto _ : state) {
        CScopelixQ5Data trace;
        bool cut = false;
        benchmark::DoNotOptimize(trace.uiRead(path, &cut));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}

} // namespace

// Each capture registers the function with its suffix, under names such as BM_WriteNative/dat.
BENCHMARK_CAPTURE(BM_WriteNative, dat, ".dat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteNative, pad, ".pad")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadNative, dat, ".dat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadNative, pad, ".pad")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTabText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTabTextFile)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

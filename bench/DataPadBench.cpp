// Opening the largest native trace as a source, and reloading a file source with k formula
// channels (evaluated by the evaluator that runs no interpreter, so that what is measured is
// the reload itself: the re-read, the binding of the channels and their re-registration).

#include "ChannelEvaluator.h"
#include "DataCsv.h"
#include "DataPad.h"
#include "MyChannel.h"

#include "LargestTrace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

using namespace NVirdak::NLibQ7Plc;

namespace {

void BM_DataPadOpen(benchmark::State& state, const char* suffix)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("trace") + QLatin1String(suffix));
    writeLargest(QFile::encodeName(path).toStdString());
    for (auto _ : state) {
        DataPad pad;
        pad.init(path);
        pad.open(path);
        benchmark::DoNotOptimize(pad.getIOCount());
    }
    state.SetBytesProcessed(state.iterations() * 65535ll * 8 * (1 + 50 + 21));
}

// A CSV of 1000 rows and 4 columns with k formula channels: half of them a chain, each naming
// the one before, half naming only columns.
void BM_ReloadChannels(benchmark::State& state)
{
    MinimalEvaluator evaluator;
    ChannelEvaluator::setInstance(&evaluator);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("data.csv"));
    {
        QByteArray text = "t,a,b,c\n";
        for (int i = 0; i < 1000; ++i)
            text += QByteArray::number(i) + ",1.5,2.5," + QByteArray::number(i % 7) + '\n';
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        file.open(QIODevice::ReadWrite);
        file.setFileTime(
            QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    }
    DataCsv source;
    source.init(path);
    source.open(path);
    const int k = static_cast<int>(state.range(0));
    std::vector<QSharedPointer<MyChannel>> channels;
    for (int i = 0; i < k; ++i) {
        const QString formula = i % 2 == 0
            ? (i == 0 ? QStringLiteral("a*2") : QStringLiteral("f%1+1").arg(i - 2))
                + QStringLiteral("//f%1").arg(i)
            : QStringLiteral("b+c*%1").arg(i);
        channels.push_back(QSharedPointer<MyChannel>::create(&source, formula));
        source.addChannel(channels.back(), false);
    }
    for (auto _ : state)
        source.reload();
    state.SetComplexityN(k);
    ChannelEvaluator::setInstance(nullptr);
}

} // namespace

BENCHMARK_CAPTURE(BM_DataPadOpen, Dat, ".dat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DataPadOpen, Pad, ".pad")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadChannels)
    ->RangeMultiplier(4)
    ->Range(4, 256)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The sources log every read.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

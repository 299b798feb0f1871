// Converting a CAN trace of 1,000,000 frames with a DBC of 10 messages x 5 signals: the ".trc"
// converter against python-can reading the same trace (and python-can with canmatrix decoding
// every frame), the same frames as ".log" and as a logger's MDF 4 file (".mf4", unsorted, each
// payload in a VLSD record, written by the tests' MF4 writer), and the peak memory of a
// conversion. And a small ".trc" (10,000 frames of 35 messages x 20 signals: 746 IOs), where the
// IOs cost more than the frames: all cores against one thread and against python-can with
// canmatrix.
//
// Files (generated): 10 identifiers, 8 data bytes each, no remote requests (python-can 4.1.0
// aborts on them); signals Intel and Motorola, signed and unsigned, 1 to 16 bits. python-can and
// canmatrix run in child /usr/bin/python3.11 processes that time themselves (the interpreter's
// start, the imports and loading the DBC not counted). The memory figure comes from a child run of
// this binary (--convert-only <trace> <dbc>...): its peak resident size (VmHWM) minus its
// resident size just before the conversion. Every run is repeated; the figures are medians.

#include "DBCReaderLib.h"
#include "DataPluginCAN.h"
#include "FileConverterLOG.h"
#include "FileConverterMDF.h"
#include "FileConverterTRC.h"
#include "MyIO.h"

#include "Mf4Writer.h"

#include "BenchApp.h"
#include "BenchStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 1000000;
constexpr int kMessages = 10;
constexpr int kSignals = 5;
constexpr int kRepetitions = 5;
constexpr int kSmallFrames = 10000;
constexpr int kSmallMessages = 35;
constexpr int kSmallSignals = 20;

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

std::string scratchFile(const char* name)
{
    return QDir(scratch().path()).filePath(QString::fromLatin1(name)).toStdString();
}

std::uint32_t messageId(int m)
{
    return 0x100u + 0x10u * static_cast<std::uint32_t>(m);
}

// Ten messages of five signals with 1, 4, 8, 12 and 16 bits packed from bit 0 on; odd messages
// Motorola, signed and unsigned alternating.
const std::string& dbcFile()
{
    static const std::string path = [] {
        const std::string file = scratchFile("bench.dbc");
        std::ofstream out(file, std::ios::binary);
        out << "VERSION \"\"\n\nBU_: Logger\n\n";
        const int lengths[kSignals] = { 1, 4, 8, 12, 16 };
        for (int m = 0; m < kMessages; ++m) {
            const bool motorola = m % 2 == 1;
            out << "BO_ " << messageId(m) << " Message" << m << ": 8 Logger\n";
            int position = 0;
            for (int s = 0; s < kSignals; ++s) {
                const int length = lengths[s];
                // Motorola signals take consecutive bits in the big-endian numbering; the start
                // bit is the most significant one.
                const int start = motorola ? (position / 8) * 8 + 7 - position % 8 : position;
                const bool isSigned = (m + s) % 2 == 1 && length > 1;
                out << " SG_ Signal" << s << " : " << start << "|" << length << "@"
                    << (motorola ? "0" : "1") << (isSigned ? "-" : "+") << " ("
                    << (s == 0 ? "1" : "0.5") << "," << (s == 3 ? "-10" : "0") << ") [0|0] \"unit\""
                    << " Logger\n";
                position += length;
            }
            out << "\n";
        }
        return file;
    }();
    return path;
}

// The frames: 0.1 ms apart with a jitter of whole 0.1 ms steps, identifiers and data at random.
struct Frame
{
    std::int64_t tenthsOfMs;
    std::uint32_t id;
    std::uint8_t data[8];
};

// `count` frames from `seed`, of the identifiers first + step x m for m below `messages`.
std::vector<Frame> randomFrames(int count, unsigned seed, std::uint32_t first, std::uint32_t step,
    int messages)
{
    std::vector<Frame> result(static_cast<std::size_t>(count));
    std::mt19937_64 random(seed);
    std::int64_t time = 10000;
    for (Frame& frame : result) {
        time += 1 + static_cast<std::int64_t>(random() % 3);
        frame.tenthsOfMs = time;
        frame.id = first + step * static_cast<std::uint32_t>(random() % static_cast<unsigned>(messages));
        const std::uint64_t bits = random();
        std::memcpy(frame.data, &bits, 8);
    }
    return result;
}

const std::vector<Frame>& frames()
{
    static const std::vector<Frame> all = randomFrames(kFrames, 42, messageId(0), messageId(1) - messageId(0), kMessages);
    return all;
}

// A ".trc" (version 1.1) of the frames.
void writeTrc(const std::string& file, const std::vector<Frame>& all)
{
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::fputs(";$FILEVERSION=1.1\n;$STARTTIME=44548.6028595139\n;\n", out);
    int number = 0;
    for (const Frame& f : all) {
        std::fprintf(out,
            "%7d) %11lld.%lld  Rx     %08X  8  %02X %02X %02X %02X %02X %02X %02X %02X \n",
            ++number, static_cast<long long>(f.tenthsOfMs / 10),
            static_cast<long long>(f.tenthsOfMs % 10), f.id, f.data[0], f.data[1], f.data[2],
            f.data[3], f.data[4], f.data[5], f.data[6], f.data[7]);
    }
    std::fclose(out);
}

const std::string& trcFile()
{
    static const std::string path = [] {
        const std::string file = scratchFile("bench.trc");
        writeTrc(file, frames());
        return file;
    }();
    return path;
}

// 35 messages of 20 signals of 3 bits; odd messages Motorola.
const std::string& smallDbcFile()
{
    static const std::string path = [] {
        const std::string file = scratchFile("small.dbc");
        std::ofstream out(file, std::ios::binary);
        out << "VERSION \"\"\n\nBU_: Logger\n\n";
        for (int m = 0; m < kSmallMessages; ++m) {
            const bool motorola = m % 2 == 1;
            out << "BO_ " << 0x200 + m << " Small" << m << ": 8 Logger\n";
            for (int s = 0; s < kSmallSignals; ++s) {
                const int position = 3 * s;
                const int start = motorola ? (position / 8) * 8 + 7 - position % 8 : position;
                out << " SG_ Value" << s << " : " << start << "|3@" << (motorola ? "0" : "1")
                    << (s % 2 == 1 ? "-" : "+") << " (0.5," << s << ") [0|0] \"unit\" Logger\n";
            }
            out << "\n";
        }
        return file;
    }();
    return path;
}

// 10,000 frames of the 35 messages at random, 0.1 to 0.3 ms apart.
const std::string& smallTrcFile()
{
    static const std::string path = [] {
        const std::string file = scratchFile("small.trc");
        writeTrc(file, randomFrames(kSmallFrames, 7, 0x200, 1, kSmallMessages));
        return file;
    }();
    return path;
}

const std::string& logFile()
{
    static const std::string path = [] {
        const std::string file = scratchFile("bench.log");
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fputs("***BEGIN OF LOGGING***\n***START DATE AND TIME 18:12:2021 14:28:07:062***\n", out);
        for (const Frame& f : frames()) {
            // The same times after 14:28:07, in units of 100 us.
            const std::int64_t units = f.tenthsOfMs + (14 * 3600 + 28 * 60 + 7) * 10000LL;
            const std::int64_t seconds = units / 10000;
            std::fprintf(out, "%02lld:%02lld:%02lld:%04lld Rx 1 0x%X s 8 %02X %02X %02X %02X %02X %02X %02X %02X\n",
                static_cast<long long>(seconds / 3600 % 24), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60), static_cast<long long>(units % 10000), f.id,
                f.data[0], f.data[1], f.data[2], f.data[3], f.data[4], f.data[5], f.data[6],
                f.data[7]);
        }
        std::fclose(out);
        return file;
    }();
    return path;
}

// The same frames from the same start (2021-12-18 14:28:07 UTC) as the logger writes them.
const std::string& mf4File()
{
    static const std::string path = [] {
        const std::string file = scratchFile("bench.mf4");
        mf4test::Options options;
        options.startNs = 1639837687000000000LL;
        const std::vector<Frame>& all = frames();
        const mf4test::Written written = mf4test::write(
            all.size(),
            [&](std::size_t i) {
                mf4test::CanFrame frame;
                frame.timeNs = options.startNs + all[i].tenthsOfMs * 100000;
                frame.id = all[i].id;
                frame.dlc = 8;
                frame.dataLength = 8;
                frame.data.assign(all[i].data, all[i].data + 8);
                return frame;
            },
            options);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(written.bytes.data()),
            static_cast<std::streamsize>(written.bytes.size()));
        return file;
    }();
    return path;
}

enum class Trace { Trc, Log, Mf4, SmallTrc };

const std::string& traceFile(Trace trace)
{
    switch (trace) {
    case Trace::Log:
        return logFile();
    case Trace::Mf4:
        return mf4File();
    case Trace::SmallTrc:
        return smallTrcFile();
    default:
        return trcFile();
    }
}

const std::string& traceDbc(Trace trace)
{
    return trace == Trace::SmallTrc ? smallDbcFile() : dbcFile();
}

int traceFrames(Trace trace)
{
    return trace == Trace::SmallTrc ? kSmallFrames : kFrames;
}

// "t", the ten warning and error IOs of a ".trc", each signal and each cycle time.
std::size_t traceIos(Trace trace)
{
    if (trace == Trace::SmallTrc)
        return 1 + 10 + kSmallMessages * (kSmallSignals + 1);
    return 1 + (trace == Trace::Trc ? 10 : 0) + kMessages * (kSignals + 1);
}

const char* traceName(Trace trace)
{
    switch (trace) {
    case Trace::Log:
        return "log";
    case Trace::Mf4:
        return "mf4";
    case Trace::SmallTrc:
        return "small trc";
    default:
        return "trc";
    }
}

double fileMb(const std::string& path)
{
    return static_cast<double>(QFile(QString::fromStdString(path)).size()) / 1e6;
}

// The CAN source without the plug-in's dialogs: only what a conversion needs.
class BenchSource : public DataPluginCAN
{
public:
    void open(const QString&) override { }
    void close() override { }
    void reload() override { }

    void load(const std::vector<std::string>& dbcs)
    {
        QStringList files;
        for (const std::string& dbc : dbcs)
            files << QString::fromStdString(dbc);
        LoadDbcFiles(files);
    }
    // The source before a conversion: its time IO "t" as Convert makes it.
    void prepare(const std::string& trace)
    {
        mFileName = QString::fromStdString(trace);
        clearIOs();
        m_oConvertedIos.clear();
        m_oConvertedTime.reset(new MyIO(this, QStringLiteral("t"), IOType::Double, QStringLiteral("s"), {}));
        m_oConvertedIos.push_back(m_oConvertedTime);
    }
    std::list<DBCReaderLib*>* readers() { return &m_oDbcReaders; }
    const std::atomic<bool>* cancel() const { return &m_bCancel; }
    std::size_t ioCount() const { return mIOs.size(); }
    std::vector<QSharedPointer<MyIO>>& ios() { return mIOs; }
};

// Seconds per run by benchmark, for the medians and ratios printed at the end.
std::map<std::string, std::vector<double>>& runs()
{
    static std::map<std::string, std::vector<double>> times;
    return times;
}

// canmatrix's values of each message's last frame, by IO name, of the big and the small trace.
std::map<std::string, double>& canmatrixValues(bool small = false)
{
    static std::map<std::string, double> values[2];
    return values[small ? 1 : 0];
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One conversion on a thread of its own (as the source's conversion worker runs it): the
// converter's Convert() is timed.
template <class Converter>
void BM_Convert(benchmark::State& state, const char* name, Trace kind, int threads)
{
    const std::string& trace = traceFile(kind);
    BenchSource source;
    source.load({ traceDbc(kind) });
    for (auto _ : state) {
        source.prepare(trace);
        std::atomic<int> progress { 0 };
        double seconds = 0.0;
        bool ok = false;
        QThread* worker = QThread::create([&] {
            Converter converter(&source, QString::fromStdString(trace), &progress,
                source.readers(), source.cancel());
            converter.SetFinalPause(std::chrono::milliseconds(0));
            if (threads > 0)
                converter.SetThreadLimit(threads);
            const auto start = std::chrono::steady_clock::now();
            ok = converter.Convert();
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        worker->start();
        worker->wait();
        delete worker;
        source.TakeConvertedIos();
        if (!ok || source.ioCount() != traceIos(kind) || source.getT()->size() != traceFrames(kind)) {
            state.SkipWithError("wrong conversion");
            break;
        }
        runs()[name].push_back(seconds);
        state.SetIterationTime(seconds);
        state.PauseTiming();
        source.clearIOs();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fileMb(trace) * 1e6));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * traceFrames(kind),
        benchmark::Counter::kIsRate);
}

// Seconds to write the IO samples' bytes into fresh pages (the kernel zeroes and maps each page
// on its first touch), on one thread, the fastest of three: what a conversion pays at least for
// its arrays before it writes a value.
double firstTouchSeconds(std::size_t bytes)
{
    double fastest = 0;
    for (int i = 0; i < 3; ++i) {
        void* memory
            = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return 0;
        const auto start = std::chrono::steady_clock::now();
        std::memset(memory, 1, bytes);
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        munmap(memory, bytes);
        fastest = i == 0 ? seconds : std::min(fastest, seconds);
    }
    return fastest;
}

void BM_ConvertTrc(benchmark::State& state, const char* name, int threads)
{
    BM_Convert<FileConverterTRC>(state, name, Trace::Trc, threads);
}

void BM_ConvertSmallTrc(benchmark::State& state, const char* name, int threads)
{
    BM_Convert<FileConverterTRC>(state, name, Trace::SmallTrc, threads);
}

void BM_ConvertLog(benchmark::State& state, const char* name, int threads)
{
    BM_Convert<FileConverterLOG>(state, name, Trace::Log, threads);
}

void BM_ConvertMdf(benchmark::State& state, const char* name, int threads)
{
    BM_Convert<FileConverterMDF>(state, name, Trace::Mf4, threads);
}

// python-can reading the ".trc" (and canmatrix decoding each frame), timed inside Python.
void BM_Python(benchmark::State& state, const char* name, bool decode, Trace kind = Trace::Trc)
{
    const QString script = QStringLiteral(
        "import sys, time, logging\n"
        "logging.disable(logging.CRITICAL)\n"
        "import can\n"
        "frames = None\n"
        "if sys.argv[2] == 'decode':\n"
        "    import canmatrix.formats\n"
        "    database = canmatrix.formats.loadp_flat(sys.argv[3])\n"
        "    frames = {f.arbitration_id.id: f for f in database.frames}\n"
        "t = time.perf_counter()\n"
        "n = 0\n"
        "last = {}\n"
        "for message in can.TRCReader(sys.argv[1]):\n"
        "    if frames is not None:\n"
        "        last[message.arbitration_id] = frames[message.arbitration_id].decode(message.data)\n"
        "    n += 1\n"
        "t = time.perf_counter() - t\n"
        "for id, values in last.items():\n"
        "    for name, value in values.items():\n"
        "        print('VALUE ID0x%x_%s %.17g' % (id, name, float(value.phys_value)))\n"
        "print('RESULT', n, t)\n");
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3.11"),
            { QStringLiteral("-c"), script, QString::fromStdString(traceFile(kind)),
                decode ? QStringLiteral("decode") : QStringLiteral("read"),
                QString::fromStdString(traceDbc(kind)) });
        python.waitForFinished(-1);
        const QString output = QString::fromUtf8(python.readAllStandardOutput());
        const int at = output.indexOf(QStringLiteral("RESULT "));
        const QStringList fields = at < 0 ? QStringList() : output.mid(at).trimmed().split(QLatin1Char(' '));
        if (python.exitCode() != 0 || fields.size() != 3 || fields[1].toInt() != traceFrames(kind)) {
            state.SkipWithError("python failed");
            std::fprintf(stderr, "%s\n%s\n", qPrintable(output),
                python.readAllStandardError().constData());
            break;
        }
        const double seconds = fields[2].toDouble();
        runs()[name].push_back(seconds);
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            const QStringList value = line.split(QLatin1Char(' '));
            if (value.size() == 3 && value[0] == QLatin1String("VALUE"))
                canmatrixValues(kind == Trace::SmallTrc)[value[1].toStdString()] = value[2].toDouble();
        }
        state.SetIterationTime(seconds);
    }
}

// The child: converts one trace with the DBC files and prints "<resident before> <peak>" in kB,
// the conversion's wall time, user and kernel processor time in seconds and its page faults,
// then each IO's name, number of samples and last value.
int convertOnly(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    if (!qEnvironmentVariableIsSet("CANBENCH_LOG"))
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    else
        qSetMessagePattern(QStringLiteral("%{time process} %{message}"));
    const std::string trace = argv[2];
    std::vector<std::string> dbcs(argv + 3, argv + argc);
    BenchSource source;
    source.load(dbcs);
    source.SetFinalPause(std::chrono::milliseconds(0));
    QFileInfo info(QString::fromStdString(trace));
    source.prepare(trace);
    const long before = statusKb("VmRSS:");
    rusage start {};
    getrusage(RUSAGE_SELF, &start);
    const auto wallStart = std::chrono::steady_clock::now();
    std::atomic<int> progress { 0 };
    {
        // The source's own Convert, as its conversion worker runs it.
        QThread* worker = QThread::create([&] { source.Convert(&progress); });
        worker->start();
        worker->wait();
        delete worker;
        source.TakeConvertedIos();
    }
    const double wall
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    rusage end {};
    getrusage(RUSAGE_SELF, &end);
    auto seconds = [](const timeval& from, const timeval& to) {
        return static_cast<double>(to.tv_sec - from.tv_sec)
            + static_cast<double>(to.tv_usec - from.tv_usec) / 1e6;
    };
    std::printf("%ld %ld %.3f %.3f %.3f %ld\n", before, statusKb("VmHWM:"), wall,
        seconds(start.ru_utime, end.ru_utime), seconds(start.ru_stime, end.ru_stime),
        end.ru_minflt - start.ru_minflt);
    for (const QSharedPointer<MyIO>& io : source.ios())
        std::printf("%s %d %.17g\n", qPrintable(io->getName()), io->size(),
            io->size() > 0 ? io->at(static_cast<unsigned>(io->size() - 1)) : 0.0);
    return 0;
}

struct Peak
{
    double mb = 0;
    double beforeMb = 0;
    // The conversion's wall time, its processor time in user and kernel mode (all threads) and
    // its page faults.
    double wall = 0;
    double user = 0;
    double kernel = 0;
    long faults = 0;
    std::map<std::string, std::string> ios;
};

Peak peakMemory(const char* self, const std::string& trace, const std::string& dbc)
{
    QProcess child;
    child.start(QString::fromLocal8Bit(self),
        { QStringLiteral("--convert-only"), QString::fromStdString(trace),
            QString::fromStdString(dbc) });
    child.waitForFinished(-1);
    const QStringList lines
        = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    Peak peak;
    if (lines.isEmpty())
        return peak;
    const QStringList head = lines.front().split(QLatin1Char(' '));
    peak.beforeMb = head.value(0).toDouble() / 1024.0;
    peak.mb = (head.value(1).toDouble() - head.value(0).toDouble()) / 1024.0;
    peak.wall = head.value(2).toDouble();
    peak.user = head.value(3).toDouble();
    peak.kernel = head.value(4).toDouble();
    peak.faults = head.value(5).toLong();
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(' '));
        peak.ios[fields.value(0).toStdString()] = (fields.value(1) + QLatin1Char(' ') + fields.value(2)).toStdString();
    }
    return peak;
}

} // namespace

BENCHMARK_CAPTURE(BM_ConvertTrc, trc_all_cores, "trc/all cores", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRepetitions);
BENCHMARK_CAPTURE(BM_ConvertTrc, trc_1_thread, "trc/1 thread", 1)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRepetitions);
BENCHMARK_CAPTURE(BM_ConvertLog, log_all_cores, "log/all cores", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRepetitions);
BENCHMARK_CAPTURE(BM_ConvertLog, log_1_thread, "log/1 thread", 1)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRepetitions);
BENCHMARK_CAPTURE(BM_ConvertMdf, mf4_all_cores, "mf4/all cores", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRepetitions);
BENCHMARK_CAPTURE(BM_ConvertMdf, mf4_1_thread, "mf4/1 thread", 1)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRepetitions);
BENCHMARK_CAPTURE(BM_ConvertSmallTrc, small_trc_all_cores, "small trc/all cores", 0)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3 * kRepetitions);
BENCHMARK_CAPTURE(BM_ConvertSmallTrc, small_trc_1_thread, "small trc/1 thread", 1)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3 * kRepetitions);
BENCHMARK_CAPTURE(BM_Python, small_python_can_canmatrix_decode, "small python-can + canmatrix",
    true, Trace::SmallTrc)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Python, python_can_read, "python-can", false)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Python, python_can_canmatrix_decode, "python-can + canmatrix", true)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The medians of the runs, their ratios and the peak memory of child processes.
int report(const char* program)
{
    const auto& times = runs();
    if (times.empty())
        return 0;
    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray loadAverage
        = load.open(QIODevice::ReadOnly) ? load.readLine().trimmed() : QByteArray("?");
    std::printf("load average %s\n", loadAverage.constData());
    for (const auto& entry : times) {
        std::printf("median %-24s %8.3f s of", entry.first.c_str(), median(entry.second));
        for (double seconds : entry.second)
            std::printf(" %.3f", seconds);
        std::printf("\n");
    }
    auto ratio = [&](const char* reference, const char* ours) {
        const auto a = times.find(reference);
        const auto b = times.find(ours);
        if (a != times.end() && b != times.end())
            std::printf("ratio %s / %s: %.2fx\n", reference, ours,
                median(a->second) / median(b->second));
    };
    ratio("python-can", "trc/all cores");
    ratio("python-can", "trc/1 thread");
    ratio("python-can + canmatrix", "trc/all cores");
    ratio("python-can + canmatrix", "trc/1 thread");
    ratio("log/all cores", "trc/all cores");
    ratio("log/1 thread", "trc/1 thread");
    ratio("mf4/all cores", "trc/all cores");
    ratio("mf4/1 thread", "trc/1 thread");
    ratio("trc/1 thread", "trc/all cores");
    ratio("small trc/1 thread", "small trc/all cores");
    ratio("small python-can + canmatrix", "small trc/all cores");
    ratio("small python-can + canmatrix", "small trc/1 thread");

    const double samplesMb = (1.0 + 10 + kMessages * (kSignals + 1)) * kFrames * 8 / 1e6;
    std::printf("first touch of %.1f MB (the IO samples) in fresh pages: %.3f s\n", samplesMb,
        firstTouchSeconds(static_cast<std::size_t>(samplesMb * 1e6)));
    for (const Trace kind : { Trace::Trc, Trace::Log, Trace::Mf4, Trace::SmallTrc }) {
        // Only the traces this run converted.
        if (times.count(std::string(traceName(kind)) + "/all cores") == 0)
            continue;
        const std::string* trace = &traceFile(kind);
        const Peak peak = peakMemory(program, *trace, traceDbc(kind));
        // The last values of the signals are those of each message's last frame: canmatrix
        // decodes them too.
        int agree = 0;
        int differ = 0;
        const auto& reference = canmatrixValues(kind == Trace::SmallTrc);
        for (const auto& value : reference) {
            const auto io = peak.ios.find(value.first);
            const double ours = io == peak.ios.end()
                ? std::nan("")
                : std::stod(io->second.substr(io->second.find(' ') + 1));
            (ours == value.second ? agree : differ) += 1;
        }
        if (!reference.empty())
            std::printf("last values of the %s conversion and canmatrix: %d agree, %d differ\n",
                traceName(kind), agree, differ);
        std::printf("peak memory %s: %.1f MB above the %.1f MB before Convert; IO samples %.1f MB, "
                    "limit samples + 300 MB = %.1f MB; %zu IOs\n",
            traceName(kind), peak.mb, peak.beforeMb, samplesMb,
            samplesMb + 300, peak.ios.size());
        std::printf("child conversion %s (all cores): %.3f s, processor time %.3f s user + %.3f s "
                    "kernel, %ld page faults\n",
            traceName(kind), peak.wall, peak.user, peak.kernel, peak.faults);
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--convert-only") == 0)
        return convertOnly(argc, argv);
    QtMessageHandler previous = nullptr;
    return runBenchmarksInApplication<QCoreApplication>(
        argc, argv, [](QtMsgType, const QMessageLogContext&, const QString&) {}, &previous,
        [program = argv[0]] { return report(program); });
}

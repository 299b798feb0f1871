// The MDF layer: LZSS decoding against zlib's uncompress of the same bytes, and the MDF reader
// opening and iterating files of 1 and 10 million frames (the logger's unsorted layout with VLSD
// payload records, and a finalised sorted one with SD payloads).
//
// Files come from the tests' MF4 writer: logger-like traffic of 24 identifiers at their own cycle
// times, 8-byte payloads whose signals change slowly (with every tenth frame a CAN FD frame of 12
// to 64 bytes). The heap figure is glibc's count of allocated bytes (mallinfo2) during the
// iteration, above its value before the file was opened.

#include "LzssEncoder.h"
#include "Lzss.h"
#include "MdfFile.h"
#include "Mf4Writer.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr std::int64_t kStart = 1607975914000000000;

mf4test::CanFrame trafficFrame(std::size_t i)
{
    static const std::uint8_t kFd[] = {12, 16, 20, 24, 32, 48, 64};
    mf4test::CanFrame f;
    const std::size_t message = i % 24;
    const std::size_t cycle = i / 24;
    f.timeNs = kStart + std::int64_t(i) * 41667 + std::int64_t(message * 37);
    f.bus = std::uint8_t(1 + message % 2);
    f.ide = message % 5 == 0;
    f.id = f.ide ? 0x18FF0000u + std::uint32_t(message) : 0x100u + std::uint32_t(message * 16);
    f.dir = message == 7;
    const bool fd = i % 10 == 3;
    f.edl = fd;
    f.brs = fd && message % 2;
    f.dataLength = fd ? kFd[(i / 10) % 7] : 8;
    f.dlc = fd ? std::uint8_t(9 + (i / 10) % 7) : 8;
    f.data.resize(f.dataLength);
    for (std::size_t k = 0; k < f.dataLength; ++k)
        f.data[k] = std::uint8_t((cycle >> (k % 4)) + message * 11 + k * (k % 3));
    return f;
}

// The folder of the written files, made on first use, and the files (removed by main).
std::string gScratch;
std::vector<std::string> gWritten;

const std::string& scratch()
{
    if (gScratch.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_mdf-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        gScratch = pattern;
    }
    return gScratch;
}

std::vector<std::uint8_t> writeFrames(std::size_t count, mf4test::Layout layout)
{
    mf4test::Options o;
    o.layout = layout;
    o.startNs = kStart;
    return mf4test::write(count, trafficFrame, o).bytes;
}

// The file of `count` frames in the layout, written once.
const std::string& file(std::size_t count, mf4test::Layout layout)
{
    static std::map<std::pair<std::size_t, int>, std::string> files;
    std::string& path = files[{count, int(layout)}];
    if (path.empty()) {
        path = scratch() + "/frames-" + std::to_string(count) + "-" + std::to_string(int(layout))
            + ".mf4";
        const auto bytes = writeFrames(count, layout);
        gWritten.push_back(path);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return path;
}

// About 64 MB of the logger's layout, and its LZSS (window 1024, lookahead 4) and zlib streams.
struct Compressed
{
    std::vector<std::uint8_t> plain;
    std::vector<std::uint8_t> lzss;
    std::vector<std::uint8_t> zlib;
};

const Compressed& compressed()
{
    static const Compressed c = [] {
        Compressed r;
        r.plain = writeFrames(64u * 1000 * 1000 / 37, mf4test::Layout::LoggerUnsorted);
        r.lzss = lzsstest::encode(r.plain, 10, 4, 64);
        uLongf size = compressBound(uLong(r.plain.size()));
        r.zlib.resize(size);
        if (compress2(r.zlib.data(), &size, r.plain.data(), uLong(r.plain.size()), 6) != Z_OK)
            std::abort();
        r.zlib.resize(size);
        return r;
    }();
    return c;
}

std::size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_LzssDecode(benchmark::State& state)
{
    const Compressed& c = compressed();
    std::vector<std::uint8_t> out(c.plain.size());
    for (auto _ : state) {
        lzss::Decoder decoder(10, 4);
        std::size_t at = 0;
        const lzss::Decoder::Sink sink = [&](const std::uint8_t* p, std::size_t n) {
            std::memcpy(out.data() + at, p, n);
            at += n;
            return true;
        };
        decoder.decode(c.lzss.data(), c.lzss.size(), sink);
        decoder.finish(sink);
        if (at != c.plain.size())
            state.SkipWithError("wrong size");
        benchmark::DoNotOptimize(out.data());
    }
    if (out != c.plain)
        state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.plain.size()));
    state.counters["input_MB"] = double(c.plain.size()) / 1e6;
    state.counters["ratio"] = double(c.plain.size()) / double(c.lzss.size());
}

void BM_ZlibUncompress(benchmark::State& state)
{
    const Compressed& c = compressed();
    std::vector<std::uint8_t> out(c.plain.size());
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        if (uncompress(out.data(), &size, c.zlib.data(), uLong(c.zlib.size())) != Z_OK
            || size != c.plain.size())
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.plain.size()));
    state.counters["ratio"] = double(c.plain.size()) / double(c.zlib.size());
}

mf4test::Layout layoutOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? mf4test::Layout::LoggerUnsorted
                               : mf4test::Layout::FinalisedSorted;
}

// Opening: mapping, the blocks and the counting pass over every record.
void BM_MdfOpen(benchmark::State& state)
{
    const std::size_t frames = std::size_t(state.range(1));
    const std::string& path = file(frames, layoutOf(state));
    for (auto _ : state) {
        const auto mdf = mdf::MdfFile::Create(path);
        if (!mdf || mdf->getFileInfo().CANMessages != frames)
            state.SkipWithError("open failed");
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * frames));
}

// Iterating an open file's frames, touching each frame's fields and payload.
void BM_MdfIterate(benchmark::State& state)
{
    const std::size_t frames = std::size_t(state.range(1));
    const std::string& path = file(frames, layoutOf(state));
    const std::size_t heapBefore = heapInUse();
    const auto mdf = mdf::MdfFile::Create(path);
    std::size_t heapPeak = 0;
    for (auto _ : state) {
        std::size_t n = 0;
        std::uint64_t sum = 0;
        for (const mdf::CANRecord& r : mdf->getCANIterator()) {
            sum += r.ID + std::uint64_t(r.TimeStamp.count()) + r.DataBytes.size();
            if ((++n & 0xFFFF) == 0)
                heapPeak = std::max(heapPeak, heapInUse());
        }
        heapPeak = std::max(heapPeak, heapInUse());
        benchmark::DoNotOptimize(sum);
        if (n != frames)
            state.SkipWithError("frame count differs");
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * frames));
    state.counters["heap_kB"] = double(heapPeak > heapBefore ? heapPeak - heapBefore : 0) / 1e3;
}

} // namespace

BENCHMARK(BM_LzssDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Both layouts, each with 1 M and 10 M frames.
void layoutsAndSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"sorted", "frames"});
    for (int sorted : {0, 1})
        for (int frames : {1000000, 10000000})
            b->Args({sorted, frames});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_MdfOpen)->Apply(layoutsAndSizes);
BENCHMARK(BM_MdfIterate)->Apply(layoutsAndSizes);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& path : gWritten)
        std::remove(path.c_str());
    if (!gScratch.empty())
        ::rmdir(gScratch.c_str());
    return 0;
}

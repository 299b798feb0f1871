// Writes the seed files of fuzz_mdf and fuzz_lzss: small files of the tests' MF4 writer in each
// of its layouts, and compressed containers of one of them.

#include "LzssEncoder.h"
#include "Mf4Writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

void save(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush())
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_mdf_seeds <corpus folder holding mdf/ and lzss/>\n");
        return 2;
    }
    const std::string corpus = argv[1];
    const std::int64_t start = 1581670620000000000;
    auto frames = mf4test::syntheticFrames(start);
    // A few frames of each kind: classic, FD with and without bit rate switch, extended.
    std::vector<mf4test::CanFrame> few = {frames[3], frames[12], frames[30], frames[60], frames[99]};
    mf4test::LinFrame lin;
    lin.timeNs = frames[12].timeNs + 7;
    lin.id = 0x21;
    lin.data = {1, 2, 3};

    const struct
    {
        const char* name;
        mf4test::Layout layout;
    } layouts[] = {{"logger_unsorted", mf4test::Layout::LoggerUnsorted},
        {"finalised_sorted", mf4test::Layout::FinalisedSorted},
        {"data_lists", mf4test::Layout::DataLists},
        {"fixed_bytes", mf4test::Layout::FixedBytes},
        {"other_positions", mf4test::Layout::OtherPositions},
        {"integer_ns_master", mf4test::Layout::IntegerNsMaster},
        {"per_bus_logger", mf4test::Layout::PerBusLogger}};
    std::vector<std::uint8_t> logger, perBus;
    for (const auto& l : layouts) {
        mf4test::Options o;
        o.layout = l.layout;
        o.startNs = start;
        o.lin = {lin};
        o.blockSize = 41;
        o.groupRun = 2;
        // The per-bus layout has a dozen channel groups per bus: one bus keeps the seed small.
        std::vector<mf4test::CanFrame> frames = few;
        if (l.layout == mf4test::Layout::PerBusLogger)
            frames.erase(std::remove_if(frames.begin(), frames.end(),
                             [](const mf4test::CanFrame& f) { return f.bus != 1; }),
                frames.end());
        const mf4test::Written written = mf4test::write(frames, o);
        const auto& bytes = written.bytes;
        save(corpus + "/mdf/" + l.name, bytes);
        if (l.layout == mf4test::Layout::LoggerUnsorted) {
            logger = bytes;
            // Flags that read finalised in an unfinalised file.
            auto flagsZero = bytes;
            flagsZero[60] = 0;
            save(corpus + "/mdf/logger_unsorted_flags_zero", flagsZero);
        }
        // A finalised file cut inside a record of its last block.
        if (l.layout == mf4test::Layout::FixedBytes)
            save(corpus + "/mdf/fixed_bytes_cut",
                std::vector<std::uint8_t>(
                    bytes.begin(), bytes.begin() + std::ptrdiff_t(written.frameEnd[2] + 5)));
        if (l.layout == mf4test::Layout::PerBusLogger)
            perBus = bytes;
    }

    auto container = [](unsigned w, unsigned lookahead, const std::vector<std::uint8_t>& stream) {
        std::vector<std::uint8_t> c = {'G', 'e', 'n', 'e', 'r', 'i', 'c', ' ', 'F', 'i', 'l', 'e',
            0, 0, 0x22, 1, 0x25, 0x67, 0x44, 0x60, 0, 0, 0, std::uint8_t(lookahead), 0, 0,
            std::uint8_t((1u << w) >> 8), 0};
        c.insert(c.end(), stream.begin(), stream.end());
        return c;
    };
    for (const unsigned w : {8u, 9u, 10u})
        save(corpus + "/lzss/container_window_" + std::to_string(1u << w),
            container(w, 4, lzsstest::encode(logger, w, 4)));
    save(corpus + "/lzss/container_per_bus", container(10, 4, lzsstest::encode(perBus, 10, 4)));
    // An MDF identification, then copies of 512 bytes from distance 1 (window 1024, lookahead
    // 9) until the unpacked size passes its bound; and the same behind bytes that are no MDF.
    for (const char* head : {"UnFinMF ", "PK\3\4"}) {
        lzsstest::BitWriter bits;
        for (const char* c = head; *c; ++c) {
            bits.put(1, 1);
            bits.put(std::uint8_t(*c), 8);
        }
        for (int i = 0; i < 2500; ++i) {
            bits.put(0, 1);
            bits.put(0, 10);
            bits.put(511, 9);
        }
        save(corpus + "/lzss/" + (head[0] == 'U' ? "bomb_mdf" : "bomb_no_mdf"),
            container(10, 9, bits.finish()));
    }
    return 0;
}

// The LZSS decoder and the logger's container: round trips through the test's greedy encoder,
// hand-made streams, the real compressed containers, and the header checks of both functions.

#include "CanTestSupport.h"
#include "GenericFile.h"
#include "LzssEncoder.h"
#include "Lzss.h"
#include "Mf4Writer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>

using cantest::TempFolder;

namespace {

// Decodes with the input cut into blocks of `block` bytes (0: whole).
std::vector<std::uint8_t> decodeInBlocks(const std::vector<std::uint8_t>& stream, unsigned w,
    unsigned l, std::size_t block)
{
    bool consistent = false;
    auto out = lzsstest::decodeInBlocks(stream.data(), stream.size(), w, l, block, &consistent);
    EXPECT_TRUE(consistent);
    return out;
}

std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v)
        b = std::uint8_t(rng());
    return v;
}

// A writer-made MF4 file of a few hundred frames: the kind of input the logger compresses.
std::vector<std::uint8_t> mf4Input()
{
    mf4test::Options o;
    o.startNs = 1581670628000000000;
    const auto frames = mf4test::syntheticFrames(o.startNs);
    return mf4test::write(frames, o).bytes;
}

struct Parameters
{
    unsigned window;
    unsigned lookahead;
};

const Parameters kParameters[] = {{8, 3}, {8, 4}, {8, 5}, {8, 7}, {9, 3}, {9, 4}, {9, 5}, {9, 8},
    {10, 3}, {10, 4}, {10, 5}, {10, 9}};

} // namespace

TEST(Lzss, RoundTripsForEveryWindowLookaheadAndBlockSize)
{
    std::vector<std::uint8_t> run(70000, 0x55);
    // Mostly random, with repeats near and far, so matches of every length and distance occur.
    std::vector<std::uint8_t> mixed = randomBytes(20000, 7);
    for (std::size_t i = 3000; i + 700 < mixed.size(); i += 997)
        std::copy(mixed.begin() + std::ptrdiff_t(i - 1000), mixed.begin() + std::ptrdiff_t(i - 300),
            mixed.begin() + std::ptrdiff_t(i));
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> data;
    } inputs[] = {{"empty", {}}, {"one byte", {0xA5}}, {"long run", run},
        {"random", randomBytes(20000, 3)}, {"mixed", mixed}, {"MF4", mf4Input()}};

    for (const auto& p : kParameters) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(input.name) + " window " + std::to_string(p.window)
                + " lookahead " + std::to_string(p.lookahead));
            const auto stream = lzsstest::encode(input.data, p.window, p.lookahead);
            const auto whole = decodeInBlocks(stream, p.window, p.lookahead, 0);
            ASSERT_EQ(whole, input.data);
            EXPECT_EQ(decodeInBlocks(stream, p.window, p.lookahead, 1), whole);
            EXPECT_EQ(decodeInBlocks(stream, p.window, p.lookahead, 1024), whole);
            EXPECT_EQ(lzss::decode(stream.data(), stream.size(), p.window, p.lookahead), whole);
        }
    }
}

TEST(Lzss, LongRunIsCopiedFromDistanceOne)
{
    // A run encodes as one literal and copies from one byte back, each overlapping what it writes.
    const std::vector<std::uint8_t> run(1000, 0x42);
    const auto stream = lzsstest::encode(run, 8, 4);
    EXPECT_LT(stream.size(), 200u);
    lzsstest::BitWriter hand;
    hand.put(1, 1);
    hand.put(0x42, 8);
    hand.put(0, 1);
    hand.put(0, 8); // distance 1
    hand.put(15, 4); // 16 bytes
    EXPECT_EQ(lzss::decode(hand.finish().data(), 3, 8, 4), std::vector<std::uint8_t>(17, 0x42));
}

TEST(Lzss, HandMadeStreams)
{
    struct Token
    {
        bool literal;
        unsigned a; // the literal, or the distance
        unsigned n; // the count
    };
    const struct
    {
        const char* name;
        std::vector<Token> tokens;
        std::vector<std::uint8_t> expected;
    } rows[] = {
        {"reference before the first byte yields zeros", {{false, 5, 3}, {true, 0x41, 0}},
            {0, 0, 0, 0x41}},
        {"reference reaching partly before the start", {{true, 'X', 0}, {true, 'Y', 0},
            {false, 4, 4}}, {'X', 'Y', 0, 0, 'X', 'Y'}},
        {"overlapping copy repeats a pattern", {{false, 5, 3}, {true, 0x41, 0}, {false, 2, 4}},
            {0, 0, 0, 0x41, 0, 0x41, 0, 0x41}},
        {"copy from a whole window back", {{true, 1, 0}, {true, 2, 0}, {false, 256, 2}},
            {1, 2, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        lzsstest::BitWriter bits;
        for (const Token& t : row.tokens) {
            if (t.literal) {
                bits.put(1, 1);
                bits.put(t.a, 8);
            } else {
                bits.put(0, 1);
                bits.put(t.a - 1, 8);
                bits.put(t.n - 1, 4);
            }
        }
        const auto stream = bits.finish();
        EXPECT_EQ(decodeInBlocks(stream, 8, 4, 0), row.expected);
        EXPECT_EQ(decodeInBlocks(stream, 8, 4, 1), row.expected);
    }
}

TEST(Lzss, PaddingBitsAndCutTokensEndTheOutput)
{
    // k literals take 9k bits: the last byte has (8 - k % 8) % 8 bits of padding.
    for (unsigned k = 1; k <= 7; ++k) {
        for (const std::uint32_t pad : {0u, 0x7Fu}) {
            SCOPED_TRACE("literals " + std::to_string(k) + " padding " + std::to_string(pad));
            lzsstest::BitWriter bits;
            std::vector<std::uint8_t> expected;
            for (unsigned i = 0; i < k; ++i) {
                bits.put(1, 1);
                bits.put(0x30 + i, 8);
                expected.push_back(std::uint8_t(0x30 + i));
            }
            const unsigned padding = (8 - (9 * k) % 8) % 8;
            bits.put(pad & ((1u << padding) - 1), padding);
            const auto stream = bits.finish();
            ASSERT_EQ(stream.size() * 8, 9 * k + padding);
            EXPECT_EQ(decodeInBlocks(stream, 10, 4, 0), expected);
        }
    }

    // A stream cut inside a literal and inside a reference: the tokens before the cut remain.
    lzsstest::BitWriter bits;
    bits.put(1, 1);
    bits.put('a', 8);
    bits.put(1, 1);
    bits.put('b', 8);
    bits.put(0, 1);
    bits.put(1, 10);
    bits.put(3, 4);
    const std::size_t refEnd = bits.bits();
    bits.put(1, 1);
    bits.put('c', 8);
    const auto stream = bits.finish();
    const std::vector<std::uint8_t> full = {'a', 'b', 'a', 'b', 'a', 'b', 'c'};
    EXPECT_EQ(decodeInBlocks(stream, 10, 4, 0), full);
    // Cut at each byte: the output is what the whole tokens before the cut produce.
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
        const std::vector<std::uint8_t> head(stream.begin(), stream.begin() + std::ptrdiff_t(cut));
        std::vector<std::uint8_t> expected;
        if (cut * 8 >= 9)
            expected = {'a'};
        if (cut * 8 >= 18)
            expected = {'a', 'b'};
        if (cut * 8 >= refEnd)
            expected = {'a', 'b', 'a', 'b', 'a', 'b'};
        EXPECT_EQ(decodeInBlocks(head, 10, 4, 0), expected) << "cut at " << cut;
    }
}

TEST(Lzss, ParametersOutsideTheirRangesAreRefused)
{
    EXPECT_TRUE(lzss::Decoder::validParameters(8, 3));
    EXPECT_TRUE(lzss::Decoder::validParameters(8, 7));
    EXPECT_TRUE(lzss::Decoder::validParameters(15, 14));
    EXPECT_FALSE(lzss::Decoder::validParameters(8, 2));
    EXPECT_FALSE(lzss::Decoder::validParameters(8, 8));
    EXPECT_FALSE(lzss::Decoder::validParameters(3, 2));
    EXPECT_FALSE(lzss::Decoder::validParameters(16, 4));
    EXPECT_THROW(lzss::Decoder(10, 10), std::invalid_argument);
}

TEST(Lzss, SinkStopsTheDecoding)
{
    const auto data = randomBytes(300000, 11);
    const auto stream = lzsstest::encode(data, 10, 4);
    lzss::Decoder decoder(10, 4);
    int calls = 0;
    const lzss::Decoder::Sink sink = [&calls](const std::uint8_t*, std::size_t) {
        ++calls;
        return false;
    };
    EXPECT_FALSE(decoder.decode(stream.data(), stream.size(), sink));
    EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------------------------------------
// The container.

namespace {

using cantest::container;

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

unsigned bitsOf(std::uint32_t window)
{
    return window == 256 ? 8 : window == 512 ? 9 : window == 1024 ? 10 : 10;
}

// A stream of window 1024 and lookahead 9 (bits 10 and 9): `head` as literals, then `copies`
// copies of 512 bytes from distance 1, 20 bits each: about 205 bytes out for every byte in.
std::vector<std::uint8_t> bombStream(const std::string& head, std::size_t copies)
{
    lzsstest::BitWriter bits;
    for (const char c : head) {
        bits.put(1, 1);
        bits.put(std::uint8_t(c), 8);
    }
    for (std::size_t i = 0; i < copies; ++i) {
        bits.put(0, 1);
        bits.put(0, 10);
        bits.put(511, 9);
    }
    return bits.finish();
}

// Caps the process's address space at what it has mapped now and `extra` bytes more.
bool capAddressSpace(std::size_t extra)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %llu kB", &kib) == 1)
            break;
    std::fclose(status);
    const rlimit limit{rlim_t(kib * 1024 + extra), rlim_t(kib * 1024 + extra)};
    return kib != 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace

// Containers: their type, whether they unpack and why not. Unpacked bytes that do not begin with
// an MDF identification are refused before anything is written; a stream that grows without end
// is refused at the ratio (here well before its end, 205 times its size), not when it is done.
TEST(Container, TableOfTypesUnpackingAndRefusals)
{
    const std::vector<std::uint8_t> payload = mf4Input();
    std::vector<std::uint8_t> mdf3(payload);
    std::memcpy(mdf3.data(), "MDF     3.30    ", 16);
    auto valid = [&](unsigned format, std::uint32_t lookahead, std::uint32_t window) {
        return container(0x22, format, lookahead, window,
            lzsstest::encode(payload, bitsOf(window), std::min<unsigned>(lookahead & 0xFF, 9)));
    };
    const auto good = valid(1, 4, 1024);
    auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
        b.resize(n);
        return b;
    };
    auto badMagic = good;
    badMagic[11] = 'f';

    const struct
    {
        const char* name;
        bool create;
        std::vector<std::uint8_t> bytes;
        std::uint16_t type;
        bool unpacks;
        // Why not: the text, or its beginning where the system's text of an error follows.
        const char* reason = "";
        // What it unpacks to, when not the payload.
        const std::vector<std::uint8_t>* unpacked = nullptr;
    } rows[] = {
        {"missing file", false, {}, 0, false, "cannot read the container: "},
        {"19 bytes", true, cut(good, 19), 0, false},
        {"20 bytes", true, cut(good, 20), 34, false},
        {"bad magic", true, badMagic, 0, false},
        {"encrypted 0x11", true, container(0x11, 1, 4, 1024, {1, 2, 3, 4, 5, 6, 7, 8}), 17, false},
        {"other type counts as plain", true, container(0x33, 1, 4, 1024, {}), 0, false},
        {"format 0", true, valid(0, 4, 1024), 34, false},
        {"format 1", true, good, 34, true},
        {"format 2", true, valid(2, 4, 1024), 34, false},
        {"27 bytes", true, cut(good, 27), 34, false},
        // Nothing unpacked is no MDF file.
        {"28 bytes: an empty stream", true, cut(good, 28), 34, false,
            "the unpacked data is no MDF file"},
        {"window 256", true, valid(1, 4, 256), 34, true},
        {"window 512", true, valid(1, 4, 512), 34, true},
        {"window 1024", true, valid(1, 4, 1024), 34, true},
        {"window 768", true, container(0x22, 1, 4, 768, lzsstest::encode(payload, 10, 4)), 34,
            false},
        {"window 2048", true, container(0x22, 1, 4, 2048, lzsstest::encode(payload, 10, 4)), 34,
            false},
        {"lookahead 2", true, container(0x22, 1, 2, 512, lzsstest::encode(payload, 9, 3)), 34,
            false},
        {"lookahead 3", true, valid(1, 3, 512), 34, true},
        {"lookahead window bits - 1", true, valid(1, 8, 512), 34, true},
        {"lookahead window bits", true, container(0x22, 1, 9, 512, lzsstest::encode(payload, 9, 8)),
            34, false},
        {"lookahead from the low byte only", true, valid(1, 0x0100 | 5, 1024), 34, true},
        {"identified as MDF, the version is the reader's matter", true,
            container(0x22, 1, 4, 1024, lzsstest::encode(mdf3, 10, 4)), 34, true, "", &mdf3},
        {"no MDF", true,
            container(0x22, 1, 4, 1024, lzsstest::encode(randomBytes(5000, 1), 10, 4)), 34, false,
            "the unpacked data is no MDF file"},
        {"seven bytes of an identification", true,
            container(0x22, 1, 4, 1024, lzsstest::encode(payload.data(), 7, 10, 4)), 34, false,
            "the unpacked data is no MDF file"},
        {"a bomb that is no MDF", true,
            container(0x22, 1, 9, 1024, bombStream("PK\3\4", 50000)), 34, false,
            "the unpacked data is no MDF file"},
        {"a bomb behind an MDF identification", true,
            container(0x22, 1, 9, 1024, bombStream("UnFinMF 4.11    ", 50000)), 34, false,
            "it would unpack to more than 16 times its size, more than a logger's file does"},
    };
    TempFolder folder;
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string in = folder.file("in" + std::to_string(n));
        const std::string out = folder.file("out" + std::to_string(n++));
        if (row.create)
            cantest::writeBytes(in, row.bytes);
        EXPECT_EQ(mdf::generic::getGenericFileType(in), row.type);
        std::string reason = "before";
        EXPECT_EQ(mdf::decompressFile(in, out, nullptr, &reason), row.unpacks);
        // The reason as given, or beginning so where the system's text of an error follows.
        EXPECT_EQ(reason.substr(0, std::strlen(row.reason)), row.reason);
        EXPECT_EQ(reason.empty(), *row.reason == '\0') << reason;
        EXPECT_EQ(exists(out), row.unpacks);
        if (row.unpacks) {
            EXPECT_EQ(cantest::readBytes(out), row.unpacked ? *row.unpacked : payload);
        }
    }
}

TEST(Container, OddPathsNeverHangOrReplaceFiles)
{
    TempFolder folder;
    // A FIFO and a folder are no containers; opening them must not block.
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(mdf::generic::getGenericFileType(fifo), 0);
    EXPECT_FALSE(mdf::decompressFile(fifo, folder.file("x")));
    EXPECT_EQ(mdf::generic::getGenericFileType(folder.path()), 0);
    EXPECT_FALSE(mdf::decompressFile(folder.path(), folder.file("y")));
    EXPECT_EQ(mdf::MdfFile::Create(fifo), nullptr);
    EXPECT_EQ(mdf::MdfFile::Create(folder.path()), nullptr);

    // An existing output is never replaced, nor removed; the input can't be its own output.
    const std::string in = folder.file("in.mfc");
    cantest::writeBytes(in, container(0x22, 1, 4, 1024, lzsstest::encode(mf4Input(), 10, 4)));
    const std::string existing = folder.file("existing");
    cantest::writeBytes(existing, {1, 2, 3});
    EXPECT_FALSE(mdf::decompressFile(in, existing));
    EXPECT_EQ(cantest::readBytes(existing), (std::vector<std::uint8_t>{1, 2, 3}));
    const auto before = cantest::readBytes(in);
    EXPECT_FALSE(mdf::decompressFile(in, in));
    EXPECT_EQ(cantest::readBytes(in), before);
    EXPECT_FALSE(mdf::decompressFile(in, folder.file("missing-folder/out")));
}

TEST(Container, StopFlagEndsUnpackingAndRemovesTheOutput)
{
    TempFolder folder;
    const std::string in = folder.file("in.mfc");
    cantest::writeBytes(in, container(0x22, 1, 4, 1024, lzsstest::encode(mf4Input(), 10, 4)));
    std::atomic<bool> stop{true};
    EXPECT_FALSE(mdf::decompressFile(in, folder.file("out"), &stop));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.mfc"});
    stop = false;
    EXPECT_TRUE(mdf::decompressFile(in, folder.file("out"), &stop));
}

TEST(Container, WriteFailureRemovesTheOutput)
{
    // Unpacked bytes beyond the file size limit fail with EFBIG (SIGXFSZ ignored), in a child so
    // that the limit does not stay with the test process.
    std::vector<std::uint8_t> payload = randomBytes(150000, 5);
    std::memcpy(payload.data(), "UnFinMF ", 8);
    TempFolder folder;
    const std::string in = folder.file("in.mfc");
    cantest::writeBytes(in, container(0x22, 1, 4, 1024, lzsstest::encode(payload, 10, 4)));
    for (const rlim_t limit : {rlim_t(0), rlim_t(1), rlim_t(4096), rlim_t(70000)}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const std::string out = folder.file("out" + std::to_string(limit));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            const bool unpacked = mdf::decompressFile(in, out);
            ::_exit(unpacked ? 1 : exists(out) ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported success, 2: output left behind";
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.mfc"});
}

TEST(Container, LoggerContainersUnpackToTheirMf4)
{
    SKIP_WITHOUT_CAN_FIXTURES();
    const std::string mdfFolder = cantest::canFixtures() + "/mdf/";
    TempFolder folder;
    for (const char* name : {"single_can_bus_1", "single_message_can_bus_1_256_window",
             "single_message_can_bus_1_512_window", "single_message_can_bus_1_1024_window"}) {
        SCOPED_TRACE(name);
        const std::string in = mdfFolder + name + ".MFC";
        EXPECT_EQ(mdf::generic::getGenericFileType(in), 34);
        const std::string out = folder.file(std::string(name) + ".MF4");
        ASSERT_TRUE(mdf::decompressFile(in, out));
        const auto unpacked = cantest::readBytes(out);
        EXPECT_EQ(unpacked.size(), 7272u);
        EXPECT_EQ(std::string(unpacked.begin(), unpacked.begin() + 12), "UnFinMF 4.11");
        // The file's own parameters, decoded from memory in 1024-byte blocks, give the same.
        const auto bytes = cantest::readBytes(in);
        const std::vector<std::uint8_t> stream(bytes.begin() + 28, bytes.end());
        const unsigned w = bitsOf(std::uint32_t(bytes[24]) << 24 | bytes[25] << 16 | bytes[26] << 8
            | bytes[27]);
        EXPECT_EQ(decodeInBlocks(stream, w, bytes[23], 1024), unpacked);
    }
    for (const char* name : {"single_can_bus_1.MFE", "single_message_can_bus_1_256_window.MFM"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(mdf::generic::getGenericFileType(mdfFolder + name), 17);
        EXPECT_FALSE(mdf::decompressFile(mdfFolder + name, folder.file("encrypted")));
    }
    EXPECT_EQ(mdf::generic::getGenericFileType(mdfFolder + "uds_00000170.MF4"), 0);
}

// The bound of an unpacked file: the ratio to its container (at least the floor), or the free
// space less the reserve where that is smaller.
TEST(Container, UnpackLimitTable)
{
    constexpr std::uint64_t MiB = std::uint64_t(1) << 20;
    constexpr std::uint64_t GiB = std::uint64_t(1) << 30;
    const struct
    {
        const char* name;
        std::uint64_t container;
        std::uint64_t free;
        std::uint64_t bytes;
        bool byFreeSpace;
    } rows[] = {
        {"small container: the floor", 2041, 100 * GiB, MiB, false},
        {"ratio", 10 * MiB, 100 * GiB, 160 * MiB, false},
        {"1 GiB container, enough space", GiB, 100 * GiB, 16 * GiB, false},
        {"1 GiB container, 10 GiB free", GiB, 10 * GiB, 10 * GiB - 64 * MiB, true},
        {"less free than the reserve", 2041, 10 * MiB, 0, true},
        {"huge container", ~std::uint64_t(0) / 2, ~std::uint64_t(0), ~std::uint64_t(0) - 64 * MiB,
            true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const mdf::UnpackLimit limit = mdf::unpackLimit(row.container, row.free);
        EXPECT_EQ(limit.bytes, row.bytes);
        EXPECT_EQ(limit.byFreeSpace, row.byFreeSpace);
    }
}

// The bomb in a child process whose address space and file size are capped: refused with its
// reason, having written no more than the limit.
TEST(Container, BombUnderCappedAddressSpaceAndFileSize)
{
    TempFolder folder;
    const std::string in = folder.file("bomb.mfc");
    // About 250 KB that decode to about 51 MB.
    const auto bytes = container(0x22, 1, 9, 1024, bombStream("UnFinMF 4.11    ", 100000));
    cantest::writeBytes(in, bytes);
    const std::uint64_t limit = mdf::unpackLimit(bytes.size(), ~std::uint64_t(0)).bytes;
    ASSERT_EQ(limit, bytes.size() * mdf::kUnpackRatio);
    const std::string out = folder.file("bomb.MF4");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writing past the limit would fail with EFBIG instead of a signal, and name that.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{rlim_t(limit + (64 << 10)), rlim_t(limit + (64 << 10))};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0 || !capAddressSpace(std::size_t(256) << 20))
            ::_exit(3);
        std::string reason;
        const bool unpacked = mdf::decompressFile(in, out, nullptr, &reason);
        if (unpacked)
            ::_exit(1);
        if (reason.find("more than 16 times its size") == std::string::npos)
            ::_exit(2);
        ::_exit(exists(out) ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: unpacked, 2: another reason, 3: limits not set, 4: output left behind";
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"bomb.mfc"});
}

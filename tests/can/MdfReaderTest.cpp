// The MDF reader over files of the test's own writer: every layout reads back the frames written,
// the metadata comes from the comments, damaged files give null or the frames up to the damage.

#include "CanTestSupport.h"
#include "MdfFile.h"
#include "MdfLayout.h"
#include "Mf4Writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <random>

using cantest::lines;
using mf4test::CanFrame;
using mf4test::Layout;
using mf4test::Options;
using mf4test::Written;

namespace {

constexpr std::int64_t kStart = 1581670620000000000;

std::vector<mf4test::LinFrame> someLinFrames(std::int64_t from)
{
    std::vector<mf4test::LinFrame> lin;
    for (int i = 0; i < 5; ++i) {
        mf4test::LinFrame f;
        f.timeNs = from + 3000000LL * i + 1;
        f.bus = std::uint8_t(1 + i % 2);
        f.id = std::uint8_t(0x10 + i);
        f.data = {std::uint8_t(i), 0xAA, 0x55};
        lin.push_back(f);
    }
    return lin;
}

std::unique_ptr<mdf::MdfFile> open(const Written& w)
{
    return mdf::MdfFile::Create(w.bytes.data(), w.bytes.size());
}

void put64(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint64_t v)
{
    std::memcpy(b.data() + at, &v, 8);
}

void put32(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

std::uint64_t get64(const std::vector<std::uint8_t>& b, std::uint64_t at)
{
    std::uint64_t v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// Link i of the block at `block`.
std::uint64_t linkAt(std::uint64_t block, unsigned i)
{
    return block + 24 + 8 * i;
}

// The cycle count of a channel group block (6 links, then the record id).
std::uint64_t cycleCount(std::uint64_t cg)
{
    return cg + 24 + 6 * 8 + 8;
}

// The data section of a block with 8 links (channel blocks).
std::uint64_t channelData(std::uint64_t cn)
{
    return cn + 24 + 8 * 8;
}

// A file holding the bytes, mapped whole, which can be cut shorter while it is mapped: reading
// the bytes beyond its new end then fails, as reading a page the disk cannot read does.
class MappedFile
{
public:
    MappedFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
        : mSize(bytes.size())
    {
        cantest::writeBytes(path, bytes);
        mFd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (mFd >= 0)
            mData = ::mmap(nullptr, mSize, PROT_READ, MAP_PRIVATE, mFd, 0);
    }
    ~MappedFile()
    {
        if (mData != MAP_FAILED)
            ::munmap(mData, mSize);
        if (mFd >= 0)
            ::close(mFd);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool mapped() const { return mData != MAP_FAILED; }
    void cut(std::uint64_t size) { ASSERT_EQ(::ftruncate(mFd, off_t(size)), 0); }
    std::unique_ptr<mdf::MdfFile> create(std::string* failure)
    {
        return mdf::MdfFile::CreateMapped(
            static_cast<const std::uint8_t*>(mData), mSize, mFd, nullptr, failure);
    }

private:
    std::size_t mSize;
    int mFd = -1;
    void* mData = MAP_FAILED;
};

struct FrameSet
{
    const char* name;
    std::vector<CanFrame> frames;
};

std::vector<FrameSet> frameSets()
{
    std::vector<FrameSet> sets;
    sets.push_back({"synthetic", mf4test::syntheticFrames(kStart)});
    if (cantest::haveCanFixtures())
        sets.push_back({"multiple_CAN.csv",
            mf4test::readFrameCsv(cantest::canFixtures() + "/expected/multiple_CAN.csv")});
    return sets;
}

// What the reader must give for frames written in the logger's per-bus layout: times in whole
// microseconds (its master's unit), and the frames in time order, frames of equal time in the
// order of their records in the file.
std::vector<CanFrame> perBusExpected(const std::vector<CanFrame>& frames, const Written& w,
    std::int64_t startNs)
{
    std::vector<CanFrame> expected;
    for (const std::size_t i : w.fileOrder) {
        CanFrame f = frames[i];
        f.timeNs = startNs + (f.timeNs - startNs) / 1000 * 1000;
        expected.push_back(f);
    }
    std::stable_sort(expected.begin(), expected.end(),
        [](const CanFrame& a, const CanFrame& b) { return a.timeNs < b.timeNs; });
    return expected;
}

} // namespace

TEST(MdfReader, EveryLayoutReadsBackTheFramesWritten)
{
    const struct
    {
        const char* name;
        Layout layout;
        std::size_t blockSize;
        std::size_t groupRun;
    } layouts[] = {
        {"logger unsorted unfinalised", Layout::LoggerUnsorted, 0, 0},
        {"finalised sorted", Layout::FinalisedSorted, 0, 0},
        {"DT and SD over DL chains", Layout::DataLists, 97, 0},
        {"DT and SD blocks of one byte", Layout::DataLists, 1, 0},
        {"fixed 64-byte payload", Layout::FixedBytes, 0, 0},
        {"members at other bit positions", Layout::OtherPositions, 0, 0},
        {"uint64 ns master", Layout::IntegerNsMaster, 0, 0},
        {"per-bus groups, records in time order", Layout::PerBusLogger, 0, 1},
        {"per-bus groups, runs of 4 records", Layout::PerBusLogger, 0, 4},
        {"per-bus groups, each group in one run", Layout::PerBusLogger, 0, 100000},
    };
    if (!cantest::haveCanFixtures())
        std::cout << "CAN fixtures not found: multiple_CAN.csv rows are not written\n";
    for (const FrameSet& set : frameSets()) {
        ASSERT_FALSE(set.frames.empty()) << set.name;
        for (const auto& l : layouts) {
            SCOPED_TRACE(std::string(set.name) + ", " + l.name);
            Options o;
            o.layout = l.layout;
            o.startNs = set.frames.front().timeNs / 1000000000 * 1000000000;
            o.lin = someLinFrames(set.frames.front().timeNs);
            if (l.blockSize)
                o.blockSize = l.blockSize;
            if (l.groupRun)
                o.groupRun = l.groupRun;
            const Written w = mf4test::write(set.frames, o);
            const auto file = open(w);
            ASSERT_NE(file, nullptr);
            const mdf::FileInfo info = file->getFileInfo();
            EXPECT_EQ(info.CANMessages, set.frames.size());
            EXPECT_EQ(info.LINMessages, o.lin.size());
            std::map<std::uint32_t, std::uint64_t> perId;
            for (const CanFrame& f : set.frames)
                ++perId[f.id];
            EXPECT_EQ(file->getCANFrameCounts(), perId);
            if (l.layout == Layout::PerBusLogger) {
                ASSERT_EQ(w.fileOrder.size(), set.frames.size());
                EXPECT_EQ(lines(*file), lines(perBusExpected(set.frames, w, o.startNs)));
            } else {
                EXPECT_EQ(lines(*file), lines(set.frames));
            }
        }
    }
}

// The frames per identifier are kept for a bounded number of identifiers only: beyond it the
// table would grow with the file.
TEST(MdfReader, FrameCountsOnlyUpToTheIdentifierLimit)
{
    for (const std::size_t ids :
        {mdf::MdfFile::kMaxCountedIdentifiers, mdf::MdfFile::kMaxCountedIdentifiers + 1}) {
        SCOPED_TRACE(ids);
        std::vector<CanFrame> frames;
        for (std::size_t i = 0; i < ids; ++i) {
            CanFrame f;
            f.timeNs = kStart + std::int64_t(i) * 1000;
            f.id = std::uint32_t(i);
            f.ide = true;
            f.dlc = f.dataLength = 1;
            f.data = {std::uint8_t(i)};
            frames.push_back(f);
        }
        // A second frame of the first identifier, after all the others.
        frames.push_back(frames.front());
        frames.back().timeNs = kStart + std::int64_t(ids) * 1000;
        Options o;
        o.startNs = kStart;
        const Written w = mf4test::write(frames, o);
        const auto file = open(w);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->getFileInfo().CANMessages, ids + 1);
        const auto& counts = file->getCANFrameCounts();
        if (ids > mdf::MdfFile::kMaxCountedIdentifiers) {
            EXPECT_TRUE(counts.empty());
            continue;
        }
        ASSERT_EQ(counts.size(), ids);
        EXPECT_EQ(counts.at(0), 2u);
        EXPECT_EQ(counts.at(std::uint32_t(ids - 1)), 1u);
    }
}

TEST(MdfReader, WriterMatchesTheLoggersRecordBytes)
{
    // The 256-window file's frame, as the logger wrote its 32 data bytes.
    CanFrame f;
    f.timeNs = 1581582807311300000;
    f.bus = 1;
    f.id = 0x123;
    f.dlc = 4;
    f.dataLength = 4;
    f.data = {0x12, 0x34, 0x56, 0x78};
    Options o;
    o.startNs = 1581582800000000000;
    const Written w = mf4test::write({f}, o);
    const std::vector<std::uint8_t> logger = {0x01, 0x00, 0x00, 0x00, 0x5a, 0x99, 0x3c, 0xfb,
        0x41, 0x18, 0x09, 0x00, 0x00, 0x08, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x04, 0x00,
        0x00, 0x00, 0x12, 0x34, 0x56, 0x78};
    ASSERT_EQ(w.bytes.size(), w.dataStart + 32);
    EXPECT_EQ(std::vector<std::uint8_t>(w.bytes.begin() + std::ptrdiff_t(w.dataStart), w.bytes.end()),
        logger);
    EXPECT_EQ(lines(*open(w)), lines(std::vector<CanFrame>{f}));
}

TEST(MdfReader, LoggerMetadataFromTheComments)
{
    CanFrame f;
    f.timeNs = kStart + 5;
    Options o;
    o.startNs = kStart;
    o.timezoneMinutes = -90;
    o.session = 4294967295u;
    o.split = 170;
    o.serial = 0x3EBDACA8;
    o.deviceType = 0x1F;
    o.firmware = "01.03.01";
    o.hardware = "00.01";
    o.comment = "Hyundai Kona v2";
    o.can1 = 500000;
    o.can2 = 0;
    o.lin1 = 19200;
    o.lin2 = 9600;
    const auto file = open(mf4test::write({f}, o));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(cantest::describe(file->getFileInfo()),
        "session=4294967295 split=170 id=1052617896 type=31 can=500000/0 lin=19200/9600 "
        "comment='Hyundai Kona v2' time=1581670620000000000 tz=-90 fw=1.3.1 hw=0.1.0 frames=1/0");
}

TEST(MdfReader, HeaderCommentVariants)
{
    auto xml = [](const std::string& trees) {
        return "<HDcomment><TX/><common_properties>" + trees + "</common_properties></HDcomment>";
    };
    auto e = [](const std::string& name, const std::string& value) {
        return "<e name=\"" + name + "\" ro=\"true\">" + value + "</e>";
    };
    const struct
    {
        const char* name;
        std::string xml;
        std::function<void(const mdf::FileInfo&)> check;
    } rows[] = {
        {"values in the second tree of a name",
            xml("<tree name=\"Device Information\">" + e("storage total", "1") + "</tree>"
                + "<tree name=\"Device Information\">" + e("serial number", " 0000abcd ")
                + e("firmware version", "2") + "</tree>"),
            [](const mdf::FileInfo& i) {
                EXPECT_EQ(i.LoggerID, 0xABCDu);
                EXPECT_EQ(i.FW_Version.Major, 2u);
                EXPECT_EQ(i.FW_Version.Minor, 0u);
            }},
        {"elements outside their tree are not taken",
            xml("<tree name=\"File Information\">" + e("serial number", "12") + "</tree>"
                + e("session", "3")),
            [](const mdf::FileInfo& i) {
                EXPECT_EQ(i.LoggerID, 0u);
                EXPECT_EQ(i.Session, 0u);
            }},
        {"comment longer than 30 bytes, cut at a whole character",
            xml("<tree name=\"File Information\">"
                + e("comment", "  abcdefghijklmnopqrstuvwxyz012\xC3\xA4xyz  ") + "</tree>"),
            [](const mdf::FileInfo& i) {
                EXPECT_STREQ(i.Comment, "abcdefghijklmnopqrstuvwxyz012");
            }},
        {"comment of 30 bytes", xml("<tree name=\"File Information\">"
                                    + e("comment", "123456789012345678901234567890") + "</tree>"),
            [](const mdf::FileInfo& i) {
                EXPECT_STREQ(i.Comment, "123456789012345678901234567890");
            }},
        {"numbers that are not numbers stay 0",
            xml("<tree name=\"File Information\">" + e("session", "6x") + e("split", "")
                + "</tree><tree name=\"Device Information\">" + e("serial number", "G1")
                + e("hardware version", "1..2") + e("firmware version", "1.2.3.4") + "</tree>"),
            [](const mdf::FileInfo& i) {
                EXPECT_EQ(i.Session, 0u);
                EXPECT_EQ(i.Split, 0u);
                EXPECT_EQ(i.LoggerID, 0u);
                EXPECT_EQ(i.HW_Version.Minor, 0u);
                EXPECT_EQ(i.FW_Version.Major, 0u);
            }},
        {"malformed XML: no values, the file still loads", "<HDcomment><tree name=",
            [](const mdf::FileInfo& i) {
                EXPECT_EQ(i.Session, 0u);
                EXPECT_EQ(i.CANMessages, 1u);
            }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CanFrame f;
        f.timeNs = kStart;
        Options o;
        o.startNs = kStart;
        o.headerXml = row.xml;
        const auto file = open(mf4test::write({f}, o));
        ASSERT_NE(file, nullptr);
        row.check(file->getFileInfo());
    }
}

TEST(MdfReader, FileWithoutCanGroupLoadsWithNoFrames)
{
    Options o;
    o.startNs = kStart;
    o.lin = someLinFrames(kStart);
    Written w = mf4test::write(mf4test::syntheticFrames(kStart), o);
    // Rename the composite channel: the group is no CAN data frame group any more.
    const std::uint64_t name = get64(w.bytes, linkAt(w.canComposite, 2));
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&w.bytes[name + 24])), "CAN_DataFrame");
    w.bytes[name + 24] = 'X';
    const auto file = open(w);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getFileInfo().CANMessages, 0u);
    EXPECT_EQ(file->getFileInfo().LINMessages, 5u);
    EXPECT_TRUE(lines(*file).empty());
}

TEST(MdfReader, UnfinalisedFileCutAtEveryByteOfItsLastRecords)
{
    const auto frames = mf4test::syntheticFrames(kStart);
    Options o;
    o.startNs = kStart;
    const Written w = mf4test::write(frames, o);
    const std::size_t n = frames.size();
    // The last three records: the next-to-last frame's payload, the last frame and its payload.
    const std::uint64_t from = w.payloadRecord[n - 2];
    ASSERT_EQ(w.frameEnd[n - 1], w.bytes.size());
    for (std::uint64_t cut = from; cut <= w.bytes.size(); ++cut) {
        std::vector<CanFrame> expected;
        for (std::size_t k = 0; k < n; ++k)
            if (w.frameEnd[k] <= cut)
                expected.push_back(frames[k]);
        const auto file = mdf::MdfFile::Create(w.bytes.data(), cut);
        ASSERT_NE(file, nullptr) << "cut at " << cut;
        // The logger was still writing: the cut is the end of the data, also where it falls
        // between a frame and its payload record.
        EXPECT_FALSE(file->getReadEnd().stopped) << "cut at " << cut;
        EXPECT_EQ(file->getReadEnd().framesWithoutPayload, 0u) << "cut at " << cut;
        EXPECT_EQ(file->getFileInfo().CANMessages, expected.size()) << "cut at " << cut;
        EXPECT_EQ(lines(*file), lines(expected)) << "cut at " << cut;
    }
}

// Every way the reading of a file ends: refused (null), or read to the end of its data (quiet:
// the last record, the cycle count, a last record that the end of an unfinalised file cuts where
// the logger can have been writing it), or stopped before it at a record (an unknown record id, a
// record that the data end inside, the end of a finalised file cut short), whose offset and cause
// the reader gives; the frames before the damage are read. A frame whose payload record is
// missing is left out and counted (in an unfinalised file, where a later payload record was
// read). A mapped file whose reading fails (cut shorter while mapped) is refused where its blocks
// cannot be read, else read up to the first byte that cannot be read, before the counting or
// while the frames are iterated.
TEST(MdfReader, DamagedFilesGiveNullOrTheFramesBeforeTheDamage)
{
    cantest::TempFolder folder;
    const auto frames = mf4test::syntheticFrames(kStart);
    const std::size_t n = frames.size();
    using Patch = std::function<void(Written&)>;
    const std::vector<CanFrame> none;
    const std::vector<CanFrame> allButLast(frames.begin(), frames.end() - 1);
    const std::vector<CanFrame> allButLastTwo(frames.begin(), frames.end() - 2);
    const std::vector<CanFrame> firstNine(frames.begin(), frames.begin() + 9);
    const std::vector<CanFrame> firstTen(frames.begin(), frames.begin() + 10);
    std::vector<CanFrame> allButSecond = frames;
    allButSecond.erase(allButSecond.begin() + 1);
    // The last frame's payload record given a length, the file ending 5 bytes into it (after its
    // record id and length).
    auto lastPayloadLength = [n](std::uint32_t length) {
        return [n, length](Written& w) {
            put32(w.bytes, w.payloadRecord[n - 1] + 1, length);
            w.bytes.resize(w.payloadRecord[n - 1] + 5);
        };
    };
    // Where a row stops: the offset of the record (from the written file) and the cause; an
    // offset of 0 for none.
    using Stop = std::function<std::pair<std::uint64_t, std::string>(const Written&)>;
    const Stop quiet = [](const Written&) { return std::make_pair(std::uint64_t(0), std::string()); };
    const Stop atLastPayload = [n](const Written& w) {
        return std::make_pair(w.payloadRecord[n - 1], std::string("the data end inside the record"));
    };
    const Stop atTenthPayload = [](const Written& w) {
        return std::make_pair(w.payloadRecord[9], std::string("the data end inside the record"));
    };
    const std::string fileEnds = "the file ends inside its data";
    const Stop afterTen = [&fileEnds](const Written& w) {
        return std::make_pair(w.frameEnd[9], fileEnds);
    };
    // The length of the DT block of a finalised file's data frames, and the offset of its last
    // record once `cut` bytes were cut off the block.
    auto dataLength = [](const Written& w) { return get64(w.bytes, w.dataBlock + 8); };
    constexpr std::uint64_t cut = 3;
    auto lastRecord = [n, dataLength](const Written& w) {
        const std::uint64_t recordLength = (dataLength(w) + cut - 24) / n;
        return w.dataStart + (n - 1) * recordLength;
    };
    // Mapped files cut at the first page boundary after the middle of their data: the frames
    // whose records (and payload records) lie before it.
    const std::uint64_t page = std::uint64_t(::sysconf(_SC_PAGESIZE));
    auto middlePage = [page](const Written& w) {
        const std::uint64_t middle = w.dataStart + (w.bytes.size() - w.dataStart) / 2;
        return (middle + page - 1) / page * page;
    };
    auto beforeMiddlePage = [&](Layout layout) {
        Options o;
        o.layout = layout;
        o.startNs = kStart;
        const Written w = mf4test::write(frames, o);
        std::vector<CanFrame> before;
        for (std::size_t k = 0; k < n; ++k)
            if (w.frameEnd[k] <= middlePage(w))
                before.push_back(frames[k]);
        return before;
    };
    const std::vector<CanFrame> beforeCutLogger = beforeMiddlePage(Layout::LoggerUnsorted);
    const std::vector<CanFrame> beforeCutFixed = beforeMiddlePage(Layout::FixedBytes);
    for (const auto* before : { &beforeCutLogger, &beforeCutFixed }) {
        ASSERT_GT(before->size(), 0u);
        ASSERT_LT(before->size(), n);
    }
    const std::string shorter = "the file became shorter while it was read";
    const Stop atMiddlePage = [&](const Written& w) { return std::make_pair(middlePage(w), shorter); };
    enum class Cut { None, BeforeReading, WhileIterating };
    const struct
    {
        const char* name;
        Layout layout;
        Patch patch;
        bool loads;
        const std::vector<CanFrame>& expected;
        Stop stop;
        // Frames left out for want of their payload record.
        std::uint64_t withoutPayload = 0;
        // Where not None: the file is mapped and cut at middlePage.
        Cut cut = Cut::None;
    } rows[] = {
        {"MDF 3", Layout::LoggerUnsorted,
            [](Written& w) {
                std::memcpy(&w.bytes[8], "3.30    ", 8);
                w.bytes[28] = 330 & 0xFF;
                w.bytes[29] = 330 >> 8;
            },
            false, none, quiet},
        {"MDF 4.30", Layout::FinalisedSorted,
            [](Written& w) {
                w.bytes[28] = 430 & 0xFF;
                w.bytes[29] = 430 >> 8;
            },
            false, none, quiet},
        {"no MDF at all", Layout::FinalisedSorted, [](Written& w) { w.bytes[0] = 'X'; }, false,
            none, quiet},
        {"wrong header block", Layout::LoggerUnsorted, [](Written& w) { w.bytes[64 + 3] = 'X'; },
            false, none, quiet},
        {"link past the end", Layout::LoggerUnsorted,
            [](Written& w) { put64(w.bytes, linkAt(w.canDataGroup, 1), w.bytes.size() + 8); },
            false, none, quiet},
        {"link into the identification block", Layout::LoggerUnsorted,
            [](Written& w) { put64(w.bytes, linkAt(w.canDataGroup, 1), 8); }, false, none, quiet},
        {"block length past the end", Layout::FinalisedSorted,
            [](Written& w) { put64(w.bytes, w.canChannelGroup + 8, w.bytes.size()); }, false,
            none, quiet},
        {"more links than the block holds", Layout::FinalisedSorted,
            [](Written& w) { put64(w.bytes, w.canChannelGroup + 16, 100); }, false, none, quiet},
        {"looping data group chain", Layout::FinalisedSorted,
            [](Written& w) { put64(w.bytes, linkAt(w.canDataGroup, 0), w.firstDataGroup); },
            false, none, quiet},
        {"data group linking itself", Layout::LoggerUnsorted,
            [](Written& w) { put64(w.bytes, linkAt(w.canDataGroup, 0), w.canDataGroup); }, false,
            none, quiet},
        {"looping channel chain", Layout::LoggerUnsorted,
            [](Written& w) {
                put64(w.bytes, linkAt(w.members.at("BRS"), 0), w.members.at("BusChannel"));
            },
            false, none, quiet},
        {"looping channel group chain", Layout::LoggerUnsorted,
            [](Written& w) { put64(w.bytes, linkAt(w.canChannelGroup, 0), w.canChannelGroup); },
            false, none, quiet},
        {"bit field past the record", Layout::LoggerUnsorted,
            [](Written& w) { put32(w.bytes, channelData(w.members.at("ID")) + 4, 20); }, false,
            none, quiet},
        {"bit count above 64", Layout::LoggerUnsorted,
            [](Written& w) { put32(w.bytes, channelData(w.members.at("DLC")) + 8, 65); }, false,
            none, quiet},
        {"payload offset of 16 bits", Layout::LoggerUnsorted,
            [](Written& w) { put32(w.bytes, channelData(w.members.at("DataBytes")) + 8, 16); },
            false, none, quiet},
        {"virtual member of a float type", Layout::PerBusLogger,
            [](Written& w) { w.bytes[channelData(w.members.at("BusChannel")) + 2] = 4; }, false,
            none, quiet},
        {"value-to-value keys descending", Layout::PerBusLogger,
            [](Written& w) {
                // Key 1 of DataLength's table (4 links, then 24 bytes before the values).
                const std::uint64_t cc = get64(w.bytes, linkAt(w.members.at("DataLength"), 4));
                const double below = -1.0;
                std::memcpy(&w.bytes[cc + 24 + 4 * 8 + 24 + 16], &below, 8);
            },
            false, none, quiet},
        {"member as float", Layout::LoggerUnsorted,
            [](Written& w) { w.bytes[channelData(w.members.at("ID")) + 2] = 4; }, false, none, quiet},
        {"invalidation bit past the invalidation bytes", Layout::LoggerUnsorted,
            [](Written& w) { w.bytes[channelData(w.members.at("DLC")) + 12] = 2; }, false, none, quiet},
        {"record id size 3", Layout::LoggerUnsorted,
            [](Written& w) { w.bytes[w.canDataGroup + 24 + 32] = 3; }, false, none, quiet},
        {"several groups without record ids", Layout::LoggerUnsorted,
            [](Written& w) { w.bytes[w.canDataGroup + 24 + 32] = 0; }, false, none, quiet},
        {"two groups with one record id", Layout::LoggerUnsorted,
            [](Written& w) { put64(w.bytes, w.canChannelGroup + 24 + 48, 2); }, false, none, quiet},
        {"data in a DZ block", Layout::LoggerUnsorted,
            [](Written& w) { w.bytes[w.dataBlock + 3] = 'Z'; }, false, none, quiet},
        {"data in an HL block", Layout::FinalisedSorted,
            [](Written& w) {
                w.bytes[w.dataBlock + 2] = 'H';
                w.bytes[w.dataBlock + 3] = 'L';
            },
            false, none, quiet},
        {"composition as an array", Layout::LoggerUnsorted,
            [](Written& w) {
                const std::uint64_t first = get64(w.bytes, linkAt(w.canComposite, 1));
                w.bytes[first + 2] = 'C';
                w.bytes[first + 3] = 'A';
            },
            false, none, quiet},
        {"payload channel pointing at a channel", Layout::LoggerUnsorted,
            [](Written& w) {
                put64(w.bytes, linkAt(w.members.at("DataBytes"), 5), w.members.at("ID"));
            },
            false, none, quiet},
        {"payload group that is no VLSD group", Layout::LoggerUnsorted,
            [](Written& w) {
                put64(w.bytes, linkAt(w.members.at("DataBytes"), 5), w.canChannelGroup);
            },
            false, none, quiet},
        {"master with a rational conversion", Layout::LoggerUnsorted,
            [](Written& w) {
                const std::uint64_t cc = get64(w.bytes, linkAt(w.master, 4));
                w.bytes[cc + 24 + 32] = 2;
            },
            false, none, quiet},
        {"list counting more blocks than it links", Layout::DataLists,
            [](Written& w) { put32(w.bytes, w.dataBlock + 24 + 8 * get64(w.bytes, w.dataBlock + 16) + 4, 1000); },
            false, none, quiet},
        // The file of a logger that is still writing: its last record may run past the end, where
        // it can be the one being written: a payload record of at most 64 bytes.
        {"VLSD length of 64 past the end", Layout::LoggerUnsorted, lastPayloadLength(64), true,
            allButLast, quiet},
        {"VLSD length of 65 past the end", Layout::LoggerUnsorted, lastPayloadLength(65), true,
            allButLast, atLastPayload, 1},
        {"VLSD length past the end", Layout::LoggerUnsorted,
            [n](Written& w) { put32(w.bytes, w.payloadRecord[n - 1] + 1, 1000); }, true,
            allButLast, atLastPayload, 1},
        // No frame's payload is longer than 64 bytes: a longer payload record is damage where it
        // starts, also where the data hold all of it (taken whole, it would swallow the records
        // after it). It is the tenth frame's payload, which is missing then.
        {"VLSD length of 65 in the middle", Layout::LoggerUnsorted,
            [](Written& w) { put32(w.bytes, w.payloadRecord[9] + 1, 65); }, true, firstNine,
            atTenthPayload, 1},
        {"VLSD length of 1000 in the middle", Layout::LoggerUnsorted,
            [](Written& w) { put32(w.bytes, w.payloadRecord[9] + 1, 1000); }, true, firstNine,
            atTenthPayload, 1},
        {"unfinalised file whose flags read 0", Layout::LoggerUnsorted,
            [](Written& w) { w.bytes[60] = 0; }, true, frames, quiet},
        // A finalised file cut short keeps the frames of its whole records where only its last
        // block, the data, is cut.
        {"finalised file cut inside a record", Layout::FixedBytes,
            [](Written& w) { w.bytes.resize(w.frameEnd[9] + 3); }, true, firstTen, afterTen},
        {"finalised file cut between two records", Layout::FixedBytes,
            [](Written& w) { w.bytes.resize(w.frameEnd[9]); }, true, firstTen, afterTen},
        {"finalised file cut inside its data block's header", Layout::FixedBytes,
            [](Written& w) { w.bytes.resize(w.dataBlock + 20); }, false, none, quiet},
        // The blocks of the LIN frames follow the data of the CAN frames.
        {"finalised file cut inside the data of a block not its last", Layout::FinalisedSorted,
            [](Written& w) { w.bytes.resize(w.dataStart + 10); }, false, none, quiet},
        {"unknown record id after ten frames", Layout::LoggerUnsorted,
            [](Written& w) { w.bytes[w.frameEnd[9]] = 9; }, true, firstTen,
            [](const Written& w) {
                return std::make_pair(w.frameEnd[9], std::string("a record of the unknown id 9"));
            }},
        {"finalised data block ending inside its last record", Layout::FinalisedSorted,
            [dataLength](Written& w) { put64(w.bytes, w.dataBlock + 8, dataLength(w) - cut); }, true,
            allButLast,
            [lastRecord](const Written& w) {
                return std::make_pair(lastRecord(w), std::string("the data end inside the record"));
            }},
        {"whole file", Layout::FinalisedSorted, [](Written&) {}, true, frames, quiet},
        {"whole unfinalised file", Layout::LoggerUnsorted, [](Written&) {}, true, frames, quiet},
        // A finalised file's cycle count bounds the records read, whatever the data block holds
        // beyond them: in one block (records after the first take the in-block path) and over
        // lists of small blocks.
        {"cycle count one below the records", Layout::FinalisedSorted,
            [n](Written& w) { put64(w.bytes, cycleCount(w.canChannelGroup), n - 1); }, true,
            allButLast, quiet},
        {"cycle count one below the records, data lists", Layout::DataLists,
            [n](Written& w) { put64(w.bytes, cycleCount(w.canChannelGroup), n - 1); }, true,
            allButLast, quiet},
        {"cycle count 10, data lists", Layout::DataLists,
            [](Written& w) { put64(w.bytes, cycleCount(w.canChannelGroup), 10); }, true,
            firstTen, quiet},
        {"payload offset between records", Layout::LoggerUnsorted,
            [](Written& w) {
                // The last frame's offset points into the middle of its payload record.
                const std::uint64_t rec = w.frameEnd[w.frameEnd.size() - 2];
                const std::uint64_t at = rec + 1 + 14;
                put64(w.bytes, at, get64(w.bytes, at) + 2);
            },
            true, allButLast, quiet, 1},
        // Beyond the last payload record of an unfinalised file: not written yet where no
        // payload record was read after the frame's record, nor a later frame's. The last
        // frame's own payload record follows it and is read: the one it points to is missing.
        {"payload offset beyond the payloads, last frame", Layout::LoggerUnsorted,
            [](Written& w) {
                put64(w.bytes, w.frameEnd[w.frameEnd.size() - 2] + 1 + 14, 1ull << 40);
            },
            true, allButLast, quiet, 1},
        {"payload offset just past the payloads, last frame", Layout::LoggerUnsorted,
            [n](Written& w) {
                // The offset its own record has, plus that record's 4 + length bytes.
                const std::uint64_t at = w.frameEnd[n - 2] + 1 + 14;
                const std::uint64_t record = w.frameEnd[n - 1] - w.payloadRecord[n - 1] - 1;
                put64(w.bytes, at, get64(w.bytes, at) + record);
            },
            true, allButLast, quiet, 1},
        {"payload offset beyond the payloads, last frame, its payload record not written",
            Layout::LoggerUnsorted,
            [n](Written& w) {
                put64(w.bytes, w.frameEnd[n - 2] + 1 + 14, 1ull << 40);
                w.bytes.resize(w.payloadRecord[n - 1]);
            },
            true, allButLast, quiet, 0},
        {"payload offset beyond the payloads, second frame", Layout::LoggerUnsorted,
            [](Written& w) { put64(w.bytes, w.frameEnd[0] + 1 + 14, 1ull << 40); }, true,
            allButSecond, quiet, 1},
        {"SD offsets beyond the payloads", Layout::FinalisedSorted,
            [n, dataLength](Written& w) {
                // The payload offsets of the last two frames (byte 14 of their records).
                const std::uint64_t recordLength = (dataLength(w) - 24) / n;
                put64(w.bytes, w.dataStart + (n - 2) * recordLength + 14, 1ull << 40);
                put64(w.bytes, w.dataStart + (n - 1) * recordLength + 14, 1ull << 40);
            },
            true, allButLastTwo, quiet, 2},
        {"cut shorter before the reading", Layout::LoggerUnsorted, [](Written&) {}, true,
            beforeCutLogger, atMiddlePage, 0, Cut::BeforeReading},
        {"cut shorter before the reading, payloads in the records", Layout::FixedBytes,
            [](Written&) {}, true, beforeCutFixed, atMiddlePage, 0, Cut::BeforeReading},
        {"cut shorter while the frames are iterated", Layout::LoggerUnsorted, [](Written&) {},
            true, beforeCutLogger, atMiddlePage, 0, Cut::WhileIterating},
        // The blocks of the LIN frames follow the data of the CAN frames.
        {"cut shorter inside the blocks", Layout::FinalisedSorted, [](Written&) {}, false, none,
            quiet, 0, Cut::BeforeReading},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Options o;
        o.layout = row.layout;
        o.startNs = kStart;
        Written w = mf4test::write(frames, o);
        row.patch(w);
        std::unique_ptr<mdf::MdfFile> file;
        std::unique_ptr<MappedFile> mapped;
        std::string failure;
        if (row.cut == Cut::None) {
            file = open(w);
        } else {
            ASSERT_LT(middlePage(w), w.bytes.size());
            mapped.reset(new MappedFile(folder.file("cut.mf4"), w.bytes));
            ASSERT_TRUE(mapped->mapped());
            if (row.cut == Cut::BeforeReading)
                mapped->cut(middlePage(w));
            file = mapped->create(&failure);
            if (row.cut == Cut::WhileIterating)
                mapped->cut(middlePage(w));
        }
        if (!row.loads) {
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(failure, row.cut == Cut::None ? "" : shorter);
            continue;
        }
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(failure, "");
        // Counted before the cut, the frames are all of them.
        EXPECT_EQ(file->getFileInfo().CANMessages,
            row.cut == Cut::WhileIterating ? n : row.expected.size());
        EXPECT_EQ(lines(*file), lines(row.expected));
        const auto [offset, cause] = row.stop(w);
        const mdf::ReadEnd end = file->getReadEnd();
        EXPECT_EQ(end.stopped, offset != 0);
        EXPECT_EQ(end.readFailure, row.cut != Cut::None);
        EXPECT_EQ(end.offset, offset);
        EXPECT_EQ(end.cause, cause);
        EXPECT_EQ(end.fileEnds, cause == fileEnds);
        EXPECT_EQ(end.framesWithoutPayload, row.withoutPayload);
    }
}

// The logger's per-bus layout keeps the payloads of each kind of long frame in a payload group
// of their own, each record right after its frame's. A frame whose payload record lies beyond the
// records at the end of an unfinalised file was the last one written, whose payload the logger
// had not written yet, only where no payload record of any group follows its record.
TEST(MdfReader, APayloadRecordAfterAFrameMakesItsOwnMissing)
{
    auto frame = [](int k, bool fd, bool tx, std::uint8_t first) {
        CanFrame f;
        f.timeNs = kStart + 1000000LL * (k + 1);
        f.id = 0x100u + std::uint32_t(k);
        f.edl = fd;
        f.dir = tx;
        f.dlc = fd ? 9 : 2;
        f.dataLength = fd ? 12 : 2;
        for (std::uint8_t i = 0; i < f.dataLength; ++i)
            f.data.push_back(std::uint8_t(first + i));
        return f;
    };
    // A classic frame, then a long received and a long transmitted one: two payload groups.
    const std::vector<CanFrame> frames
        = {frame(0, false, false, 0x10), frame(1, true, false, 0xA0), frame(2, true, true, 0xB0)};
    const std::vector<CanFrame> firstTwo(frames.begin(), frames.begin() + 2);
    Options o;
    o.layout = Layout::PerBusLogger;
    o.startNs = kStart;
    o.groupRun = 1;
    const Written written = mf4test::write(frames, o);
    ASSERT_EQ(written.fileOrder, (std::vector<std::size_t>{0, 1, 2}));
    // A payload record: its record id, its 4-byte length (12) and the frame's data bytes.
    auto payloadRecord = [&written](const CanFrame& f) {
        std::vector<std::uint8_t> tail = {12, 0, 0, 0};
        tail.insert(tail.end(), f.data.begin(), f.data.end());
        const auto at
            = std::search(written.bytes.begin(), written.bytes.end(), tail.begin(), tail.end());
        return std::uint64_t(at - written.bytes.begin()) - 1;
    };
    const std::uint64_t second = payloadRecord(frames[1]);
    const std::uint64_t third = payloadRecord(frames[2]);
    ASSERT_EQ(third + 1 + 4 + 12, written.bytes.size());
    ASSERT_NE(written.bytes[second], written.bytes[third]);
    const struct
    {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> patch;
        const std::vector<CanFrame>& expected;
        std::uint64_t withoutPayload;
    } rows[] = {
        {"whole file", [](std::vector<std::uint8_t>&) {}, frames, 0},
        // The last payload record in the other payload group: the last frame's own group ends
        // before the offset it gives, and a payload record follows the frame's.
        {"the last payload record in the other payload group",
            [&](std::vector<std::uint8_t>& b) { b[third] = b[second]; }, firstTwo, 1},
        {"the file ending before the last payload record",
            [&](std::vector<std::uint8_t>& b) { b.resize(third); }, firstTwo, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Written w = written;
        row.patch(w.bytes);
        const auto file = open(w);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(lines(*file), lines(row.expected));
        EXPECT_EQ(file->getFileInfo().CANMessages, row.expected.size());
        EXPECT_FALSE(file->getReadEnd().stopped) << file->getReadEnd().cause;
        EXPECT_EQ(file->getReadEnd().framesWithoutPayload, row.withoutPayload);
    }
}

TEST(MdfReader, PayloadRecordsInAnyOrder)
{
    // The logger writes each payload record after its frame; other writers may not. Rebuild the
    // unsorted data stream with the payload records moved, the frames' offsets following them.
    std::vector<CanFrame> frames;
    for (int round = 0; round < 20; ++round)
        for (CanFrame f : mf4test::syntheticFrames(kStart + round * 1000000000LL))
            frames.push_back(f);
    Options o;
    o.startNs = kStart;
    const Written base = mf4test::write(frames, o);
    const std::size_t n = frames.size();
    // The writer's records: frame k at frameEnd[k-1] (or dataStart) up to its payload record.
    auto canRecord = [&](std::size_t k) {
        const std::uint64_t at = k == 0 ? base.dataStart : base.frameEnd[k - 1];
        return std::vector<std::uint8_t>(base.bytes.begin() + std::ptrdiff_t(at),
            base.bytes.begin() + std::ptrdiff_t(base.payloadRecord[k]));
    };
    auto payloadRecord = [&](std::size_t k) {
        return std::vector<std::uint8_t>(base.bytes.begin() + std::ptrdiff_t(base.payloadRecord[k]),
            base.bytes.begin() + std::ptrdiff_t(base.frameEnd[k]));
    };

    std::vector<std::size_t> reversed(n), shuffled(n);
    for (std::size_t k = 0; k < n; ++k)
        reversed[k] = shuffled[k] = n - 1 - k;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(42));
    const struct
    {
        const char* name;
        // The order of the payload records, and whether they all come before the frames.
        std::vector<std::size_t> order;
        bool payloadsFirst;
    } rows[] = {{"each payload before its frame", {}, false},
        {"all payloads first, in reverse", reversed, true},
        {"all payloads first, shuffled", shuffled, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> data;
        if (row.payloadsFirst) {
            std::vector<std::uint64_t> offset(n);
            std::uint64_t at = 0;
            for (std::size_t k : row.order) {
                const auto p = payloadRecord(k);
                offset[k] = at;
                at += p.size() - 1;
                data.insert(data.end(), p.begin(), p.end());
            }
            for (std::size_t k = 0; k < n; ++k) {
                auto c = canRecord(k);
                std::memcpy(&c[1 + 14], &offset[k], 8);
                data.insert(data.end(), c.begin(), c.end());
            }
        } else {
            std::uint64_t at = 0;
            for (std::size_t k = 0; k < n; ++k) {
                const auto p = payloadRecord(k);
                auto c = canRecord(k);
                std::memcpy(&c[1 + 14], &at, 8);
                at += p.size() - 1;
                data.insert(data.end(), p.begin(), p.end());
                data.insert(data.end(), c.begin(), c.end());
            }
        }
        Written w = base;
        ASSERT_EQ(data.size(), w.bytes.size() - w.dataStart);
        std::copy(data.begin(), data.end(), w.bytes.begin() + std::ptrdiff_t(w.dataStart));
        const auto file = open(w);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->getFileInfo().CANMessages, n);
        EXPECT_EQ(lines(*file), lines(frames));
    }
}

TEST(MdfReader, IteratingTwiceGivesTheSameFrames)
{
    const auto frames = mf4test::syntheticFrames(kStart);
    Options o;
    o.startNs = kStart;
    const Written w = mf4test::write(frames, o);
    const auto file = open(w);
    ASSERT_NE(file, nullptr);
    const auto first = lines(*file);
    auto range = file->getCANIterator();
    auto it = range.begin();
    ASSERT_NE(it, range.end());
    EXPECT_EQ(cantest::line(*it), first[0]);
    EXPECT_EQ(it->ID, frames[0].id);
    EXPECT_EQ(lines(*file), first);
}

TEST(MdfReader, FilesOnDiskAndStopFlag)
{
    const auto frames = mf4test::syntheticFrames(kStart);
    Options o;
    o.startNs = kStart;
    const Written w = mf4test::write(frames, o);
    cantest::TempFolder folder;
    const std::string path = folder.file("trace \xC3\xA4.mf4");
    cantest::writeBytes(path, w.bytes);
    const auto file = mdf::MdfFile::Create(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(lines(*file), lines(frames));

    std::atomic<bool> stop{true};
    // Counting stops at the flag (checked every 65536 records, so a file of more records).
    std::vector<CanFrame> many;
    for (int r = 0; r < 400; ++r)
        for (const CanFrame& f : frames)
            many.push_back(f);
    const Written big = mf4test::write(many, o);
    EXPECT_EQ(mdf::MdfFile::Create(big.bytes.data(), big.bytes.size(), &stop), nullptr);
    stop = false;
    EXPECT_NE(mdf::MdfFile::Create(big.bytes.data(), big.bytes.size(), &stop), nullptr);

    EXPECT_EQ(mdf::MdfFile::Create(folder.file("missing.mf4")), nullptr);
    cantest::writeBytes(folder.file("empty.mf4"), {});
    EXPECT_EQ(mdf::MdfFile::Create(folder.file("empty.mf4")), nullptr);
    cantest::writeBytes(folder.file("short.mf4"), std::vector<std::uint8_t>(w.bytes.begin(),
                                                         w.bytes.begin() + 100));
    EXPECT_EQ(mdf::MdfFile::Create(folder.file("short.mf4")), nullptr);
}

TEST(MdfReader, TimestampsFollowTheMastersConversion)
{
    // start + llround((offset + factor * raw) * 1e9) for the logger's float64 master (offset 0,
    // factor 1e-9), for raw values with fractions, beyond 2^49 and below zero.
    const double raws[] = {0.0, 0.5, 1.5, -0.5, -2.5, 1234567.4999999, 1234567.5000001,
        562949953421311.5, 562949953421312.0, 4503599627370497.0, -3e14, 65785326500000.0,
        1e17 + 64.0};
    std::vector<CanFrame> frames(std::size(raws));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        frames[k].timeNs = kStart + std::int64_t(k);
        frames[k].id = 0x100 + std::uint32_t(k);
    }
    Options o;
    o.startNs = kStart;
    Written w = mf4test::write(frames, o);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const std::uint64_t record = (k == 0 ? w.dataStart : w.frameEnd[k - 1]) + 1;
        std::memcpy(&w.bytes[record], &raws[k], 8);
        frames[k].timeNs = kStart + std::llround((0.0 + 1e-9 * raws[k]) * 1e9);
    }
    const auto file = open(w);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(lines(*file), lines(frames));
}

// A virtual data channel's value is its conversion applied to the record's index in its group:
// without a conversion, the index itself.
TEST(MdfReader, VirtualMemberWithoutConversionIsTheRecordIndex)
{
    const auto frames = mf4test::syntheticFrames(kStart);
    Options o;
    o.layout = Layout::PerBusLogger;
    o.startNs = kStart;
    Written w = mf4test::write(frames, o);
    // The first group holds bus 1's received classic frames with standard identifiers.
    put64(w.bytes, linkAt(w.members.at("BusChannel"), 4), 0);
    std::vector<CanFrame> changed = frames;
    std::uint8_t index = 0;
    for (const std::size_t i : w.fileOrder) {
        CanFrame& f = changed[i];
        if (f.bus == 1 && !f.edl && !f.ide && !f.dir)
            f.bus = index++;
    }
    ASSERT_GT(index, 2);
    const auto file = open(w);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(lines(*file), lines(perBusExpected(changed, w, kStart)));
}

// The frames of the per-bus groups come merged by time: "t" never steps back, also where the
// file's order does at every run of another group.
TEST(MdfReader, PerBusGroupsMergedByTime)
{
    std::vector<CanFrame> frames;
    for (int k = 0; k < 300; ++k) {
        CanFrame f;
        f.timeNs = kStart + 1000LL * (k / 3) * 7;
        f.bus = k % 2 ? 9 : 1;
        f.ide = k % 3 == 0;
        f.id = f.ide ? 0x18F75E89u : 0x65u + std::uint32_t(k % 5);
        f.dir = k % 7 == 0;
        f.dlc = f.dataLength = 8;
        f.data = {std::uint8_t(k), 1, 2, 3, 4, 5, 6, 7};
        frames.push_back(f);
    }
    Options o;
    o.layout = Layout::PerBusLogger;
    o.startNs = kStart;
    o.groupRun = 16;
    const Written w = mf4test::write(frames, o);
    std::size_t stepsBack = 0;
    for (std::size_t k = 1; k < w.fileOrder.size(); ++k)
        stepsBack += frames[w.fileOrder[k]].timeNs < frames[w.fileOrder[k - 1]].timeNs;
    ASSERT_GT(stepsBack, 5u) << "the file's order must step back for the test to mean anything";
    const auto file = open(w);
    ASSERT_NE(file, nullptr);
    std::vector<std::int64_t> times;
    for (const mdf::CANRecord& r : file->getCANIterator())
        times.push_back(r.TimeStamp.count());
    ASSERT_EQ(times.size(), frames.size());
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_EQ(lines(*file), lines(perBusExpected(frames, w, kStart)));
}

// The conversions frame members may carry, against their definitions: linear, and value-to-value
// tables that interpolate between their keys or take the nearer key's value (the lower one's
// halfway), both holding the end values beyond their keys.
TEST(MdfReader, MemberConversions)
{
    using mdf::detail::Conversion;
    Conversion linear;
    linear.offset = 2.0;
    linear.factor = 0.5;
    Conversion table;
    table.kind = Conversion::Table;
    table.keys = {0, 10, 20};
    table.values = {100, 200, 300};
    Conversion interpolated = table;
    interpolated.kind = Conversion::TableInterpolated;
    const struct
    {
        const char* name;
        const Conversion& conversion;
        double raw;
        double value;
        std::uint64_t member;
    } rows[] = {
        {"linear", linear, 7, 5.5, 6},
        {"linear below 0", linear, -10, -3, 0},
        {"table below the first key", table, -5, 100, 100},
        {"table at a key", table, 10, 200, 200},
        {"table nearer the lower key", table, 4, 100, 100},
        {"table halfway", table, 5, 100, 100},
        {"table nearer the upper key", table, 6, 200, 200},
        {"table beyond the last key", table, 25, 300, 300},
        {"interpolated between keys", interpolated, 15, 250, 250},
        {"interpolated a quarter on", interpolated, 2.5, 125, 125},
        {"interpolated beyond the last key", interpolated, 99, 300, 300},
        {"interpolated below the first key", interpolated, -1, 100, 100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(row.conversion.apply(row.raw), row.value);
        EXPECT_EQ(row.conversion.member(row.raw), row.member);
    }
}

// Each merged group costs a pass over its data group's records: a data group of more than 64
// groups with frames is read in the file's order instead (here six buses of twelve groups each).
TEST(MdfReader, ManyGroupsInOneDataGroupAreReadInTheFilesOrder)
{
    std::vector<CanFrame> frames;
    for (std::uint8_t bus = 1; bus <= 6; ++bus)
        for (CanFrame f : mf4test::syntheticFrames(kStart)) {
            if (f.bus != 1)
                continue;
            f.bus = bus;
            f.timeNs += bus;
            frames.push_back(f);
        }
    std::stable_sort(frames.begin(), frames.end(),
        [](const CanFrame& a, const CanFrame& b) { return a.timeNs < b.timeNs; });
    Options o;
    o.layout = Layout::PerBusLogger;
    o.startNs = kStart;
    const Written w = mf4test::write(frames, o);
    std::vector<CanFrame> inFileOrder;
    for (const std::size_t i : w.fileOrder) {
        CanFrame f = frames[i];
        f.timeNs = kStart + (f.timeNs - kStart) / 1000 * 1000;
        inFileOrder.push_back(f);
    }
    ASSERT_NE(lines(inFileOrder), lines(perBusExpected(frames, w, kStart)));
    const auto file = open(w);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(lines(*file), lines(inFileOrder));
}

// The MDF reader over the real logger files of ../shared/fixtures/can/mdf, against an independent
// reading of their bytes and the converted CSV files that come with them.

#include "CanTestSupport.h"
#include "GenericFile.h"
#include "LzssEncoder.h"
#include "MdfFile.h"
#include "Mf4Writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace {

// Copies sizeof(T) bytes starting at offset into a value, in host byte order. It does not check
// bounds, so the caller must keep offset + sizeof(T) within b.
template <typename T>
T at(const std::vector<std::uint8_t>& b, std::uint64_t offset)
{
    T v;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

// The logger's own record layout, read straight from the bytes as its channel blocks describe
// it: record id 1 (22 bytes: float64 ns, then ID << 3 | IDE, EDL | DataLength << 1, Dir | BRS << 1
// | bus << 2 | DLC << 4, the 64-bit payload offset), 2 (a 32-bit length and the payload), 3 (a
// 19-byte LIN record). The payloads are looked up by offset after the pass.
std::vector<mf4test::CanFrame> readLoggerRecords(const std::vector<std::uint8_t>& b)
{
    // In MDF4 the HD block sits at byte 64, after the identification block. Its links follow a
    // 24-byte block header, and the first link is the first data group. The start time in ns comes
    // after its six links.
    const std::uint64_t hd = 64;
    const std::int64_t start = at<std::int64_t>(b, hd + 24 + 6 * 8);
    const std::uint64_t dg = at<std::uint64_t>(b, hd + 24);
    // The third link of the data group is its data block. Records begin right after that block's
    // 24-byte header.
    const std::uint64_t dt = at<std::uint64_t>(b, dg + 24 + 2 * 8);
    std::vector<mf4test::CanFrame> frames;
    std::vector<std::uint64_t> offsets;
    std::map<std::uint64_t, std::vector<std::uint8_t>> payloads;
    // Running offset of each id-2 payload within the signal-data stream, which is what an id-1
    // record's 64-bit field points at. The first payload sits at 0, and one of n bytes moves the
    // next to 4 + n.
    std::uint64_t vlsd = 0;
    std::uint64_t p = dt + 24;
    // Every record starts with a one-byte id. An unknown id, or a record cut short by the end of
    // the buffer, ends the pass, and any bytes after it are ignored.
    while (p < b.size()) {
        const unsigned id = b[p++];
        if (id == 1 && p + 22 <= b.size()) {
            mf4test::CanFrame f;
            // The record holds nanoseconds relative to the header's start time as a float64. They
            // are rounded to the nearest integer before being added to the start time.
            f.timeNs = start + std::llround(at<double>(b, p));
            const std::uint32_t word = at<std::uint32_t>(b, p + 8);
            // Example: id 0x7BB with IDE 0 is stored as 0x7BB << 3 = 0x3DD8, which gives back id
            // 0x7BB and ide 0.
            f.id = word >> 3;
            f.ide = word & 1;
            f.edl = b[p + 12] & 1;
            // Bit 0 of this byte is EDL and the bits above it are DataLength, so 8 bytes with EDL
            // 0 is stored as 16.
            f.dataLength = b[p + 12] >> 1;
            f.dir = b[p + 13] & 1;
            f.brs = (b[p + 13] >> 1) & 1;
            // Only two bits are taken, so this reader yields bus values 0 to 3.
            f.bus = (b[p + 13] >> 2) & 3;
            f.dlc = b[p + 13] >> 4;
            // The payload offset is kept aside rather than resolved now, because the id-2 record
            // holding the payload may come after this one.
            offsets.push_back(at<std::uint64_t>(b, p + 14));
            frames.push_back(f);
            p += 22;
        } else if (id == 2 && p + 4 <= b.size()) {
            const std::uint32_t n = at<std::uint32_t>(b, p);
            // A length that runs past the buffer ends the pass, and the partial payload is not
            // stored.
            if (p + 4 + n > b.size())
                break;
            payloads[vlsd] = std::vector<std::uint8_t>(b.begin() + std::ptrdiff_t(p + 4),
                b.begin() + std::ptrdiff_t(p + 4 + n));
            // Example: an 8-byte payload at offset 0 moves the next payload to 12, counting its
            // 4-byte length field.
            vlsd += 4 + n;
            p += 4 + n;
        } else if (id == 3 && p + 19 <= b.size()) {
            // LIN records are stepped over and produce no frame.
            p += 19;
        } else {
            break;
        }
    }
    // map::at throws std::out_of_range when a frame's offset has no matching payload. That fails
    // the test instead of giving the frame empty data.
    for (std::size_t k = 0; k < frames.size(); ++k)
        frames[k].data = payloads.at(offsets[k]);
    return frames;
}

} // namespace

TEST(MdfFixtures, UnfinalisedLoggerFile)
{
    SKIP_WITHOUT_CAN_FIXTURES();
    const std::string path = cantest::canFixtures() + "/mdf/uds_00000170.MF4";
    const auto file = mdf::MdfFile::Create(path);
    // ASSERT ends the test here on null, so the dereferences below never see a null file.
    ASSERT_NE(file, nullptr);
    // The comment is stored right-aligned in 30 characters; its blanks are not part of it.
    EXPECT_EQ(cantest::describe(file->getFileInfo()),
        "session=6 split=170 id=1052617896 type=31 can=500000/0 lin=19200/19200 "
        "comment='Hyundai Kona v2' time=1607975914000000000 tz=0 fw=1.3.1 hw=0.1.0 "
        "frames=2010/0");

    std::map<std::uint32_t, int> perId;
    std::vector<mdf::CANRecord> records;
    for (const mdf::CANRecord& r : file->getCANIterator()) {
        ++perId[r.ID];
        EXPECT_EQ(r.BusChannel, 1);
        EXPECT_EQ(r.DLC, 8);
        EXPECT_FALSE(r.IDE);
        records.push_back(r);
    }
    // 900 + 1110 = 2010, the frame count the file info reports as frames=2010/0.
    EXPECT_EQ(perId, (std::map<std::uint32_t, int>{{0x7BB, 900}, {0x7EC, 1110}}));
    ASSERT_EQ(records.size(), 2010u);
    EXPECT_EQ(cantest::line(records.front()),
        "t=1608041699326500000 bus=1 id=7BB ide=0 dlc=8 len=8 dir=0 edl=0 brs=0 "
        "data=10266201007E5007");
    EXPECT_EQ(cantest::line(records.back()),
        "t=1608041998342800000 bus=1 id=7EC ide=0 dlc=8 len=8 dir=0 edl=0 brs=0 "
        "data=103E620101FFF7E7");

    // The whole frame list from the reader must equal the one decoded by hand, including every
    // timestamp built from the same header start time.
    const auto independent = readLoggerRecords(cantest::readBytes(path));
    EXPECT_EQ(cantest::lines(*file), cantest::lines(independent));
    // The reader must reach the end without stopping. If it did stop, its cause is printed with
    // the failure.
    EXPECT_FALSE(file->getReadEnd().stopped) << file->getReadEnd().cause;
}

// Each row unpacks one compressed recording into a temporary file. It then checks the header info
// and compares the frames both with the converted CSV and with the hand decoding.
TEST(MdfFixtures, UnpackedWindowFilesMatchTheirCsv)
{
    SKIP_WITHOUT_CAN_FIXTURES();
    cantest::TempFolder folder;
    // The three recordings differ only in the window in their names, their session and their start
    // time, so one header string is built per row.
    const struct
    {
        const char* name;
        unsigned session;
        std::int64_t start;
    } rows[] = {{"single_message_can_bus_1_256_window", 15, 1581582800000000000},
        {"single_message_can_bus_1_512_window", 17, 1581582827000000000},
        {"single_message_can_bus_1_1024_window", 19, 1581582855000000000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string unpacked = folder.file(std::string(row.name) + ".MF4");
        ASSERT_TRUE(mdf::decompressFile(
            cantest::canFixtures() + "/mdf/" + row.name + ".MFC", unpacked));
        const auto file = mdf::MdfFile::Create(unpacked);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(cantest::describe(file->getFileInfo()),
            "session=" + std::to_string(row.session)
                + " split=1 id=627524704 type=31 can=250000/250000 lin=19200/19200 comment='' "
                  "time="
                + std::to_string(row.start) + " tz=0 fw=0.7.5 hw=0.1.0 frames=1/0");
        const auto expected = mf4test::readFrameCsv(
            cantest::canFixtures() + "/expected/" + row.name + "_CAN.csv");
        // Each of these recordings holds exactly one frame.
        ASSERT_EQ(expected.size(), 1u);
        EXPECT_EQ(cantest::lines(*file), cantest::lines(expected));
        EXPECT_EQ(cantest::lines(*file), cantest::lines(readLoggerRecords(cantest::readBytes(unpacked))));
        EXPECT_FALSE(file->getReadEnd().stopped) << file->getReadEnd().cause;
    }

    // The other recording: its own frame, not the one of single_can_bus_1_CAN.csv.
    const std::string unpacked = folder.file("single_can_bus_1.MF4");
    ASSERT_TRUE(mdf::decompressFile(cantest::canFixtures() + "/mdf/single_can_bus_1.MFC", unpacked));
    const auto file = mdf::MdfFile::Create(unpacked);
    ASSERT_NE(file, nullptr);
    // Session 4 sets this recording apart from the three window files, which use sessions 15, 17
    // and 19.
    EXPECT_EQ(file->getFileInfo().Session, 4u);
    EXPECT_EQ(cantest::lines(*file),
        std::vector<std::string>{"t=1581582625052750000 bus=1 id=123 ide=0 dlc=4 len=4 dir=0 "
                                 "edl=0 brs=0 data=12345678"});
}

TEST(MdfFixtures, WriterMatchesTheLoggersBytesOfTheSameFrame)
{
    SKIP_WITHOUT_CAN_FIXTURES();
    cantest::TempFolder folder;
    const std::string unpacked = folder.file("256.MF4");
    ASSERT_TRUE(mdf::decompressFile(
        cantest::canFixtures() + "/mdf/single_message_can_bus_1_256_window.MFC", unpacked));
    const auto logger = cantest::readBytes(unpacked);
    const auto frames = mf4test::readFrameCsv(
        cantest::canFixtures() + "/expected/single_message_can_bus_1_256_window_CAN.csv");
    mf4test::Options o;
    // The writer gets the logger's own start time, read from the same header offset that
    // readLoggerRecords uses, so the relative timestamps can match.
    o.startNs = at<std::int64_t>(logger, 64 + 24 + 6 * 8);
    const mf4test::Written w = mf4test::write(frames, o);
    // In the record layout readLoggerRecords reads, 32 bytes are one id-1 record (1 + 22) plus one
    // id-2 record carrying a 4-byte payload (1 + 4 + 4).
    ASSERT_EQ(w.bytes.size() - w.dataStart, 32u);
    // Only the data bytes after dataStart are compared with the logger file's last 32 bytes; the
    // blocks before them are not compared.
    EXPECT_EQ(std::vector<std::uint8_t>(w.bytes.begin() + std::ptrdiff_t(w.dataStart), w.bytes.end()),
        std::vector<std::uint8_t>(logger.end() - 32, logger.end()));
}

namespace {

// The per-bus logger file's frames: counts per bus and identifier, the first and last frame,
// extended identifiers exactly on bus 1, and time that never steps back.
void checkMultibusFile(const mdf::MdfFile& file)
{
    EXPECT_FALSE(file.getReadEnd().stopped) << file.getReadEnd().cause;
    EXPECT_EQ(cantest::describe(file.getFileInfo()),
        "session=16 split=1 id=2427792412 type=95 can=250000/0 lin=19200/19200 comment='' "
        "time=1701363724000000000 tz=0 fw=1.7.3 hw=0.3.0 frames=150411/0");
    // Keyed by bus and identifier so the counts can be compared with the fixture's table of
    // per-bus identifier counts.
    std::map<std::pair<unsigned, std::uint32_t>, int> perBusAndId;
    std::map<unsigned, int> extendedPerBus, perBus;
    std::vector<std::string> firstAndLast;
    std::int64_t previous = 0;
    std::size_t stepsBack = 0, count = 0;
    for (const mdf::CANRecord& r : file.getCANIterator()) {
        ++perBusAndId[{r.BusChannel, r.ID}];
        ++perBus[r.BusChannel];
        extendedPerBus[r.BusChannel] += r.IDE;
        // The bool adds 1 whenever a timestamp is earlier than the one before it. count > 0 leaves
        // out the first frame, whose predecessor value 0 means nothing.
        stepsBack += count > 0 && r.TimeStamp.count() < previous;
        previous = r.TimeStamp.count();
        if (count == 0)
            firstAndLast.push_back(cantest::line(r));
        ++count;
        // The last frame is captured when the running count reaches the expected total. If there
        // are fewer frames, firstAndLast holds only one line and the comparison below fails.
        if (count == 150411)
            firstAndLast.push_back(cantest::line(r));
    }
    EXPECT_EQ(count, 150411u);
    EXPECT_EQ(stepsBack, 0u);
    // 139136 + 11275 = 150411, the total frame count.
    EXPECT_EQ(perBus, (std::map<unsigned, int>{{1, 139136}, {9, 11275}}));
    // IDE adds 0 or 1 per frame. Bus 1's sum equals its frame count, so every frame on bus 1 is
    // extended, and no frame on bus 9 is.
    EXPECT_EQ(extendedPerBus, (std::map<unsigned, int>{{1, 139136}, {9, 0}}));
    std::map<std::pair<unsigned, std::uint32_t>, int> expected;
    for (const cantest::BusIdCount& c : cantest::multibusFrameCounts())
        expected[{c.bus, c.id}] = c.count;
    EXPECT_EQ(perBusAndId, expected);
    EXPECT_EQ(firstAndLast,
        (std::vector<std::string>{"t=1701363725986550000 bus=1 id=18F75E89 ide=1 dlc=8 len=8 "
                                  "dir=0 edl=0 brs=0 data=FF3528282B2D00A3",
            "t=1701364127562850000 bus=1 id=CD22F27 ide=1 dlc=8 len=8 dir=0 edl=0 brs=0 "
            "data=0000A0FFFFFFF0FF"}));
}

} // namespace

TEST(MdfFixtures, PerBusLoggerFile)
{
    SKIP_WITHOUT_CAN_FIXTURES();
    const auto file = mdf::MdfFile::Create(cantest::canFixtures() + "/mdf/multibus/00000001.MF4");
    ASSERT_NE(file, nullptr);
    checkMultibusFile(*file);
}

// The same file in the logger's compressed container (window 1024, lookahead 4, as the logger
// writes them), packed by the test's encoder.
TEST(MdfFixtures, PerBusLoggerFileInAContainer)
{
    SKIP_WITHOUT_CAN_FIXTURES();
    const auto bytes = cantest::readBytes(cantest::canFixtures() + "/mdf/multibus/00000001.MF4");
    ASSERT_FALSE(bytes.empty());
    cantest::TempFolder folder;
    const std::string packed = folder.file("00000001.MFC");
    // The file is compressed by the test's encoder and wrapped in the container format, so the
    // reader's decompression is tested against an independent packer.
    cantest::writeBytes(packed, cantest::container(0x22, 1, 4, 1024, lzsstest::encode(bytes, 10, 4, 16)));
    const std::string unpacked = folder.file("00000001.MF4");
    ASSERT_TRUE(mdf::decompressFile(packed, unpacked));
    // The round trip must give back the original bytes exactly before the frames are checked.
    EXPECT_EQ(cantest::readBytes(unpacked), bytes);
    const auto file = mdf::MdfFile::Create(unpacked);
    ASSERT_NE(file, nullptr);
    checkMultibusFile(*file);
}

// One damaged byte: the record id of the record at 1,689,724 (66) set to 255, an id the file's
// only data group does not have. The reading of the data group ends there and says so; the
// frames read are frames of the whole file.
TEST(MdfFixtures, PerBusLoggerFileWithAnUnknownRecordId)
{
    SKIP_WITHOUT_CAN_FIXTURES();
    auto bytes = cantest::readBytes(cantest::canFixtures() + "/mdf/multibus/00000001.MF4");
    constexpr std::uint64_t damaged = 1689724;
    ASSERT_GT(bytes.size(), damaged);
    // Guards that the fixture still holds 66 at this offset, so the damage really replaces a
    // record id.
    ASSERT_EQ(bytes[damaged], 66);
    // The undamaged bytes are read from memory to gather every frame as a multiset, which keeps
    // identical frames as separate entries.
    const auto whole = mdf::MdfFile::Create(bytes.data(), bytes.size());
    ASSERT_NE(whole, nullptr);
    std::multiset<std::string> all;
    for (const mdf::CANRecord& r : whole->getCANIterator())
        all.insert(cantest::line(r));

    bytes[damaged] = 255;
    const auto file = mdf::MdfFile::Create(bytes.data(), bytes.size());
    ASSERT_NE(file, nullptr);
    const mdf::ReadEnd& end = file->getReadEnd();
    EXPECT_TRUE(end.stopped);
    // The stop is reported at the position of the damaged id byte itself.
    EXPECT_EQ(end.offset, damaged);
    EXPECT_EQ(end.cause, "a record of the unknown id 255");
    std::size_t count = 0;
    for (const mdf::CANRecord& r : file->getCANIterator()) {
        // Each frame read must match a frame of the whole file not yet used. Erasing the match
        // makes repeated frames count one by one.
        const auto found = all.find(cantest::line(r));
        ASSERT_NE(found, all.end()) << cantest::line(r);
        all.erase(found);
        ++count;
    }
    // The count in the file info follows the frames actually read, so it falls below the 150411 of
    // the undamaged file.
    EXPECT_EQ(count, file->getFileInfo().CANMessages);
    EXPECT_GT(count, 0u);
    // Strictly between 0 and the full total: some frames come before the damage, and the rest are
    // lost.
    EXPECT_LT(count, 150411u);
}

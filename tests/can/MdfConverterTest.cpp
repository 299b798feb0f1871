// The MDF converter: logger files and containers written in the test and the real logger files,
// through the CAN source's conversion; the temporary folder of an unpacked container.

#include "FileConverterMDF.h"

#include "CanConversionSupport.h"
#include "CanTestSupport.h"
#include "DbcTestSupport.h"
#include "LzssEncoder.h"
#include "MessageCapture.h"
#include "Mf4Writer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <boost/filesystem/operations.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <cstring>
#include <functional>
#include <limits>

using namespace cantest;

namespace {

// Sets an environment variable for the object's life.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value)
        : mName(name)
    {
        if (const char* old = std::getenv(name)) {
            mHad = true;
            mOld = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (mHad)
            setenv(mName, mOld.c_str(), 1);
        else
            unsetenv(mName);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* mName;
    bool mHad = false;
    std::string mOld;
};

const std::int64_t kStart = 1581582800000000000;

const char* const twoMessages = "BU_: N\n"
                                "BO_ 256 Hundred: 1 N\n"
                                " SG_ A : 0|8@1+ (1,0) [0|0] \"\" N\n"
                                "BO_ 512 TwoHundred: 2 N\n"
                                " SG_ B : 0|16@1+ (1,0) [0|0] \"\" N\n";

mf4test::CanFrame canFrame(std::int64_t timeNs, std::uint32_t id, std::vector<std::uint8_t> data)
{
    mf4test::CanFrame f;
    f.timeNs = timeNs;
    f.id = id;
    f.dlc = static_cast<std::uint8_t>(data.size());
    f.dataLength = f.dlc;
    f.data = std::move(data);
    return f;
}

// Frames of 0x100 and 0x200 whose stamps lie off the millisecond grid (the time axis cuts them),
// and one of an identifier no DBC defines.
std::vector<mf4test::CanFrame> testFrames()
{
    const std::int64_t t0 = kStart + 7311300000;
    return { canFrame(t0, 0x100, { 5 }), canFrame(t0 + 999999, 0x200, { 0x34, 0x12 }),
        canFrame(t0 + 1000000, 0x100, { 6 }), canFrame(t0 + 1700001, 0x7FF, { 1, 2, 3 }),
        canFrame(t0 + 2500000, 0x200, { 0x78, 0x56 }), canFrame(t0 + 12999999, 0x100, { 7 }) };
}

// The value of a signal at each sample as the conversion holds it: 0 before the identifier's
// first frame, then its last frame's value (the frames' stamps all differ).
std::vector<double> heldValues(const std::vector<mf4test::CanFrame>& frames, std::uint32_t id,
    const std::function<double(const std::vector<std::uint8_t>&)>& value)
{
    std::vector<double> result;
    double current = 0;
    for (const auto& f : frames) {
        if (f.id == id)
            current = value(f.data);
        result.push_back(current);
    }
    return result;
}

// "t": seconds from the first frame, cut to whole milliseconds.
std::vector<double> timeAxis(const std::vector<mf4test::CanFrame>& frames)
{
    std::vector<double> result;
    for (const auto& f : frames)
        result.push_back(static_cast<double>((f.timeNs - frames.front().timeNs) / 1000000) / 1000.0);
    return result;
}

std::vector<std::uint8_t> writeLoggerFile(const std::vector<mf4test::CanFrame>& frames)
{
    mf4test::Options o;
    o.startNs = kStart;
    o.session = 15;
    o.split = 3;
    o.comment = "Test bench";
    return mf4test::write(frames, o).bytes;
}

// An MDF identification and then bytes that are no MDF file.
std::vector<std::uint8_t> mdfIdentificationOnly()
{
    std::vector<std::uint8_t> bytes(100, 'x');
    std::memcpy(bytes.data(), "MDF     ", 8);
    return bytes;
}

// A container of about 30 KB that decodes to an MDF identification and about 6 MB of zeros:
// window 1024, lookahead 9, each 20-bit token a copy of 512 bytes.
std::vector<std::uint8_t> bomb()
{
    lzsstest::BitWriter bits;
    for (const char c : std::string("UnFinMF ")) {
        bits.put(1, 1);
        bits.put(static_cast<std::uint8_t>(c), 8);
    }
    for (int i = 0; i < 12000; ++i) {
        bits.put(0, 1);
        bits.put(0, 10);
        bits.put(511, 9);
    }
    return container(0x22, 1, 9, 1024, bits.finish());
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<QString> informationLines(const sFileStatistic& statistic)
{
    return std::vector<QString>(
        statistic.oInformationLines.begin(), statistic.oInformationLines.end());
}

class Mdf : public ConversionTest
{
protected:
    void SetUp() override
    {
        temporary = folder.file("tmp");
        ASSERT_EQ(::mkdir(temporary.c_str(), 0700), 0);
        tmpdir = std::make_unique<ScopedEnv>("TMPDIR", temporary);
    }

    void convertBytes(const std::vector<std::uint8_t>& bytes, const char* name)
    {
        const std::string path = folder.file(name);
        writeBytes(path, bytes);
        convertFile(path);
    }

    // What the conversion left in the temporary folder.
    std::vector<std::string> leftOver() const
    {
        std::vector<std::string> names;
        boost::system::error_code error;
        for (boost::filesystem::directory_iterator it(temporary, error), end; !error && it != end;
             it.increment(error))
            names.push_back(it->path().filename().string());
        return names;
    }

    std::string temporary;
    std::unique_ptr<ScopedEnv> tmpdir;
    const TimeZone utc { "UTC" };
};

} // namespace

// A container of a logger file: unpacked into a folder of its own below TMPDIR, read, and
// removed with its folder; the statistic names the unpacked file. The decoded values follow the
// frames written.
TEST_F(Mdf, ContainerUnpackedReadAndRemoved)
{
    useDbc(twoMessages);
    const auto frames = testFrames();
    MessageCapture log;
    convertBytes(compressed(writeLoggerFile(frames)), "trace.mfc");
    EXPECT_EQ(log.count(QtCriticalMsg), 0) << log.all().join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(values("t"), timeAxis(frames));
    EXPECT_EQ(values("ID0x100_A"),
        heldValues(frames, 0x100, [](const std::vector<std::uint8_t>& d) { return d[0]; }));
    EXPECT_EQ(values("ID0x200_B"), heldValues(frames, 0x200, [](const std::vector<std::uint8_t>& d) {
        return d[0] + 256.0 * d[1];
    }));

    const sFileStatistic& statistic = source.sGetFileStatistic();
    // The lower-case suffix is kept.
    EXPECT_EQ(statistic.oFilePath.filename().string(), "trace.mfc");
    const std::string unpackedFolder = statistic.oFilePath.parent_path().string();
    EXPECT_EQ(statistic.oFilePath.parent_path().parent_path().string(), temporary);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}$"))
                    .match(QString::fromStdString(statistic.oFilePath.parent_path().filename().string()))
                    .hasMatch())
        << unpackedFolder;
    EXPECT_EQ(log.count(QtInfoMsg,
                  QStringLiteral("^Creating temporary folder: %1$")
                      .arg(QRegularExpression::escape(QString::fromStdString(unpackedFolder)))),
        1);
    EXPECT_TRUE(leftOver().empty());
    EXPECT_EQ(statistic.oStartTime.count(), frames.front().timeNs);
    EXPECT_EQ(statistic.oEndTime.count(), frames.back().timeNs);
    EXPECT_EQ(statistic.iSampleCount, 6);
    EXPECT_EQ(statistic.oEntries.at(0x100).iFrameCount, 3);
    EXPECT_EQ(statistic.oEntries.at(0x200).iFrameCount, 2);
    EXPECT_EQ(statistic.oEntries.at(0x7FF).iFrameCount, 1);
    EXPECT_FALSE(statistic.oEntries.at(0x7FF).bDefinedInDbc);
    EXPECT_EQ(informationLines(statistic)[9], QStringLiteral("Comment: Test bench"));
    EXPECT_EQ(informationLines(statistic)[14], QStringLiteral("Number of CANMessages: 6"));
}

// The same logger file unpacked: read in place, nothing made below TMPDIR.
TEST_F(Mdf, PlainFileIsReadInPlace)
{
    useDbc(twoMessages);
    const auto frames = testFrames();
    MessageCapture log;
    convertBytes(writeLoggerFile(frames), "trace.mf4");
    EXPECT_EQ(log.count(QtCriticalMsg), 0);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Creating temporary folder")), 0);
    EXPECT_EQ(values("t"), timeAxis(frames));
    EXPECT_EQ(source.sGetFileStatistic().oFilePath.string(), folder.file("trace.mf4"));
    EXPECT_TRUE(exists(folder.file("trace.mf4")));
    EXPECT_TRUE(leftOver().empty());
}

// The logger's 256-window container named as the logger names it: unpacked to TRACE.MF4, and
// its metadata as the sixteen information lines.
TEST_F(Mdf, LoggerContainerInformationLines)
{
    SKIP_WITHOUT_CAN_FIXTURES();
    useDbc(twoMessages);
    MessageCapture log;
    convertBytes(readBytes(canFixtures() + "/mdf/single_message_can_bus_1_256_window.MFC"),
        "TRACE.MFC");
    EXPECT_EQ(log.count(QtCriticalMsg), 0);
    const sFileStatistic& statistic = source.sGetFileStatistic();
    const QString unpacked = QString::fromStdString(statistic.oFilePath.string());
    EXPECT_TRUE(unpacked.endsWith(QStringLiteral("/TRACE.MF4"))) << unpacked.toStdString();
    EXPECT_TRUE(unpacked.startsWith(QString::fromStdString(temporary + "/")));
    EXPECT_EQ(informationLines(statistic),
        std::vector<QString>({ QStringLiteral("MDF4-FileName: ") + unpacked,
            QStringLiteral("Session: 15"), QStringLiteral("Split: 1"),
            QStringLiteral("LoggerID: 627524704"), QStringLiteral("LoggerType: 31"),
            QStringLiteral("BitrateCAN1: 250000"), QStringLiteral("BitrateCAN2: 250000"),
            QStringLiteral("BitrateLIN1: 19200"), QStringLiteral("BitrateLIN2: 19200"),
            QStringLiteral("Comment: "), QStringLiteral("Time: 2020.02.13 08:33:20"),
            QStringLiteral("TimezoneOffsetMinutes: 0"), QStringLiteral("FW_Version: 0.7.5"),
            QStringLiteral("HW_Version: 0.1.0"), QStringLiteral("Number of CANMessages: 1"),
            QStringLiteral("Number of LINMessages: 0") }));
    // The one frame of single_message_can_bus_1_256_window_CAN.csv: 1581582807.311300 s.
    EXPECT_EQ(values("t"), std::vector<double>({ 0.0 }));
    EXPECT_EQ(statistic.oStartTime.count(), 1581582807311300000);
    EXPECT_EQ(statistic.oEndTime.count(), 1581582807311300000);
    EXPECT_EQ(statistic.oEntries.at(0x123).iFrameCount, 1);
    EXPECT_TRUE(leftOver().empty());
}

// The real unfinalised logger file with its DBC.
TEST_F(Mdf, LoggerFileWithItsDbc)
{
    SKIP_WITHOUT_CAN_FIXTURES();
    ASSERT_TRUE(source.LoadDbcFiles({ QString::fromStdString(canFixtures() + "/dbc/tp_uds.dbc") }));
    MessageCapture log;
    convertFile(canFixtures() + "/mdf/uds_00000170.MF4");
    EXPECT_EQ(log.count(QtCriticalMsg), 0);
    const std::vector<double> t = values("t");
    ASSERT_EQ(t.size(), 2010u);
    EXPECT_EQ(t.front(), 0.0);
    // 1608041998342800000 - 1608041699326500000 ns, cut to milliseconds.
    EXPECT_EQ(t.back(), 299.016);
    const sFileStatistic& statistic = source.sGetFileStatistic();
    EXPECT_EQ(statistic.oEntries.at(0x7bb).strMessageName, QStringLiteral("Temperature"));
    EXPECT_EQ(statistic.oEntries.at(0x7bb).iFrameCount, 900);
    EXPECT_EQ(statistic.oEntries.at(0x7ec).strMessageName, QStringLiteral("Battery"));
    EXPECT_EQ(statistic.oEntries.at(0x7ec).iFrameCount, 1110);
    EXPECT_EQ(statistic.iSampleCount, 2010);
    EXPECT_EQ(informationLines(statistic).back(), QStringLiteral("Number of LINMessages: 0"));
}

// LIN frames are counted, not converted.
TEST_F(Mdf, LinOnlyFileGivesAnEmptyTimeAxis)
{
    useDbc(twoMessages);
    mf4test::Options o;
    o.startNs = kStart;
    for (int k = 0; k < 4; ++k) {
        mf4test::LinFrame f;
        f.timeNs = kStart + k * 10000000;
        f.id = static_cast<std::uint8_t>(0x10 + k);
        f.data = { 1, 2 };
        o.lin.push_back(f);
    }
    MessageCapture log;
    convertBytes(mf4test::write(std::vector<mf4test::CanFrame>(), o).bytes, "lin.mf4");
    EXPECT_EQ(log.count(QtCriticalMsg), 0);
    ASSERT_NE(source.io(QStringLiteral("t")), nullptr);
    EXPECT_TRUE(values("t").empty());
    const auto lines = informationLines(source.sGetFileStatistic());
    EXPECT_EQ(lines.at(14), QStringLiteral("Number of CANMessages: 0"));
    EXPECT_EQ(lines.at(15), QStringLiteral("Number of LINMessages: 4"));
}

// Files that fail: each with its message, nothing converted and no folder left behind.
TEST_F(Mdf, FailuresLeaveNoFolder)
{
    useDbc(twoMessages);
    const auto loggerFile = writeLoggerFile(testFrames());
    struct Row
    {
        const char* name;
        const char* fileName;
        std::vector<std::uint8_t> bytes;
        QtMsgType type;
        QString message;
        // A temporary folder is made (and removed again).
        bool unpacks;
    };
    std::vector<Row> rows = {
        { "window 2048", "x.mfc", container(0x22, 1, 4, 2048, lzsstest::encode(loggerFile, 10, 4)),
            QtCriticalMsg, QStringLiteral("^Decompression failed for file: '.*/x\\.mfc'$"), true },
        { "encrypted container", "x.mfc", container(0x11, 1, 4, 1024, { 1, 2, 3, 4, 5, 6, 7, 8 }),
            QtCriticalMsg, QStringLiteral("^Encrypted file is currently not supported\\.: '.*/x\\.mfc'$"),
            false },
        { "no MDF file", "x.mf4", std::vector<std::uint8_t>(200, 'x'), QtCriticalMsg,
            QStringLiteral("^Invalid MDF file: '.*/x\\.mf4'$"), false },
        { "container of no MDF file", "x.mfc", compressed(std::vector<std::uint8_t>(200, 'x')),
            QtCriticalMsg,
            QStringLiteral(
                "^Decompression failed for file: '.*/x\\.mfc': the unpacked data is no MDF file$"),
            true },
        { "container that unpacks beyond its bound", "x.mfc", bomb(), QtCriticalMsg,
            QStringLiteral("^Decompression failed for file: '.*/x\\.mfc': it would unpack to more "
                           "than 16 times its size, more than a logger's file does$"),
            true },
        { "MDF identification, then no MDF file", "x.mfc", compressed(mdfIdentificationOnly()),
            QtCriticalMsg, QStringLiteral("^Invalid MDF file: '.*/x\\.mfc'$"), true },
    };
    if (haveCanFixtures())
        rows.push_back({ "logger's encrypted file", "x.mfc",
            readBytes(canFixtures() + "/mdf/single_can_bus_1.MFE"), QtCriticalMsg,
            QStringLiteral("^Encrypted file is currently not supported\\.: '.*/x\\.mfc'$"),
            false });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MessageCapture log;
        convertBytes(row.bytes, row.fileName);
        EXPECT_EQ(log.count(row.type, row.message), 1) << log.all().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Creating temporary folder: ")),
            row.unpacks ? 1 : 0);
        EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
        EXPECT_TRUE(values("t").empty());
        EXPECT_TRUE(leftOver().empty());
    }
}

// How the reading of a logger file ended, as the source tells it after the conversion: nothing
// at the end of the data, also where the end of an unfinalised file cuts the record the logger
// was writing; where a record of an unknown id or one that the data end inside stops it, the byte
// of that record and the frames converted (those before it), also of a container's unpacked
// file; where a finalised file ends inside its data, the byte of the record it cuts; where the
// file cannot be read to its end (cut shorter while it is read), the first byte not read and the
// frames converted; frames whose payload record is missing in a note. The logger's own files
// with one byte changed or cut are counted against an independent scan of their records.
TEST_F(Mdf, AStopOfTheReadingIsTold)
{
    useDbc(twoMessages);
    const auto frames = testFrames();
    mf4test::Options o;
    o.startNs = kStart;
    const mf4test::Written written = mf4test::write(frames, o);
    // The record after the fourth frame's payload, and the first record, given an id of none.
    auto damaged = [&written](std::size_t at) {
        std::vector<std::uint8_t> bytes = written.bytes;
        bytes[at] = 9;
        return bytes;
    };
    const std::uint64_t afterFour = written.frameEnd[3];
    const std::uint64_t first = written.dataStart;
    const std::vector<mf4test::CanFrame> four(frames.begin(), frames.begin() + 4);
    // The second frame's payload offset pointing inside its payload record (after the record
    // id, at byte 14 of the frame's record).
    std::vector<std::uint8_t> secondWithoutPayload = written.bytes;
    secondWithoutPayload[written.frameEnd[0] + 1 + 14] += 2;
    std::vector<mf4test::CanFrame> allButSecond = frames;
    allButSecond.erase(allButSecond.begin() + 1);
    // The last frame's payload offset past the payload records; its own payload record follows
    // it and is read.
    std::vector<std::uint8_t> lastWithoutPayload = written.bytes;
    const std::uint64_t lastOffset = 0xFFFFFF;
    std::memcpy(
        lastWithoutPayload.data() + written.frameEnd[frames.size() - 2] + 1 + 14, &lastOffset, 8);
    const std::vector<mf4test::CanFrame> allButLast(frames.begin(), frames.end() - 1);
    // The third frame's payload record given a length of 65, more than any frame's payload
    // and less than the bytes after it.
    std::vector<std::uint8_t> longPayload = written.bytes;
    const std::uint32_t longLength = 65;
    std::memcpy(longPayload.data() + written.payloadRecord[2] + 1, &longLength, 4);
    ASSERT_GT(written.bytes.size(), written.payloadRecord[2] + 5 + longLength);
    const std::vector<mf4test::CanFrame> two(frames.begin(), frames.begin() + 2);
    // The logger's per-bus layout: a long received frame and a long transmitted one, whose
    // payloads lie in two payload groups, each record right after its frame's; the last payload
    // record given the other group's record id.
    std::vector<mf4test::CanFrame> perBus = { canFrame(kStart + 1000000, 0x100, { 5 }),
        canFrame(kStart + 2000000, 0x100, { 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 }),
        canFrame(kStart + 3000000, 0x200, { 0x78, 0x56, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2 }) };
    for (std::size_t k = 1; k < perBus.size(); ++k) {
        perBus[k].edl = true;
        perBus[k].dlc = 9;
        perBus[k].dir = k == 2;
    }
    mf4test::Options perBusOptions = o;
    perBusOptions.layout = mf4test::Layout::PerBusLogger;
    perBusOptions.groupRun = 1;
    std::vector<std::uint8_t> siblingPayload = mf4test::write(perBus, perBusOptions).bytes;
    // Each payload record (an id, its length 12 and the bytes) follows its frame's record (an id
    // and the 13 bytes of a long frame's record in that layout).
    const std::size_t lastPayload = siblingPayload.size() - 1 - 4 - 12;
    const std::size_t otherPayload = lastPayload - 1 - 13 - 1 - 4 - 12;
    ASSERT_EQ(siblingPayload[lastPayload + 1], 12);
    ASSERT_EQ(siblingPayload[otherPayload + 1], 12);
    ASSERT_EQ(siblingPayload[otherPayload + 5], 6);
    siblingPayload[lastPayload] = siblingPayload[otherPayload];
    const std::vector<mf4test::CanFrame> perBusFirstTwo(perBus.begin(), perBus.begin() + 2);
    // 3,000 frames, the file cut at a page boundary in the middle of its data once the frames
    // are counted (the memory check comes between the counting and the reading of the frames).
    std::vector<mf4test::CanFrame> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(canFrame(kStart + 1000000LL * i, 0x100, { std::uint8_t(i) }));
    const mf4test::Written manyWritten = mf4test::write(many, o);
    const std::uint64_t page = std::uint64_t(::sysconf(_SC_PAGESIZE));
    const std::uint64_t middlePage
        = (manyWritten.dataStart + manyWritten.bytes.size()) / 2 / page * page;
    std::vector<mf4test::CanFrame> beforeMiddlePage;
    for (std::size_t k = 0; k < many.size(); ++k)
        if (manyWritten.frameEnd[k] <= middlePage)
            beforeMiddlePage.push_back(many[k]);
    // A finalised file of payloads in their records: its data block ending inside the record
    // after four frames, and the file cut there.
    o.layout = mf4test::Layout::FixedBytes;
    const mf4test::Written fixed = mf4test::write(frames, o);
    std::vector<std::uint8_t> dataEndInside = fixed.bytes;
    const std::uint64_t dataLength = fixed.frameEnd[3] + 3 - fixed.dataBlock;
    std::memcpy(dataEndInside.data() + fixed.dataBlock + 8, &dataLength, 8);
    const std::vector<std::uint8_t> cutInside(
        fixed.bytes.begin(), fixed.bytes.begin() + std::ptrdiff_t(fixed.frameEnd[3] + 3));
    auto a = [](const std::vector<std::uint8_t>& data) { return double(data[0]); };
    struct Row
    {
        const char* name;
        const char* fileName;
        std::vector<std::uint8_t> bytes;
        std::vector<mf4test::CanFrame> converted;
        QString error;
        QString note = QString();
        // Where not 0: the file is cut to so many bytes between the counting of the frames and
        // their reading.
        std::uint64_t cutBetweenPasses = 0;
        // The logger's files: the frames converted (the frames themselves are not given).
        std::size_t count = 0;
    };
    std::vector<Row> rows = {
        { "whole file", "x.mf4", written.bytes, frames, QString() },
        { "unknown record id after four frames", "x.mf4", damaged(afterFour), four,
            QStringLiteral("Byte %1: a record of the unknown id 9; what follows it in its data "
                           "group was not read; 4 frames were converted")
                .arg(afterFour) },
        { "unknown record id first", "x.mf4", damaged(first), {},
            QStringLiteral("Byte %1: a record of the unknown id 9; what follows it in its data "
                           "group was not read; no frame was converted")
                .arg(first) },
        { "container", "x.mfc", compressed(damaged(afterFour)), four,
            QStringLiteral("Byte %1 of its unpacked MF4: a record of the unknown id 9; what "
                           "follows it in its data group was not read; 4 frames were converted")
                .arg(afterFour) },
        { "a payload record missing", "x.mf4", secondWithoutPayload, allButSecond, QString(),
            QStringLiteral("1 frame was not read: its data record is missing") },
        { "the last frame's payload record missing, a payload record after it", "x.mf4",
            lastWithoutPayload, allButLast, QString(),
            QStringLiteral("1 frame was not read: its data record is missing") },
        { "the last frame's payload record missing, another group's payload record after it",
            "x.mf4", siblingPayload, perBusFirstTwo, QString(),
            QStringLiteral("1 frame was not read: its data record is missing") },
        { "a payload record longer than any frame's payload", "x.mf4", longPayload, two,
            QStringLiteral("Byte %1: the data end inside the record; what follows it in its data "
                           "group was not read; 2 frames were converted")
                .arg(written.payloadRecord[2]),
            QStringLiteral("1 frame was not read: its data record is missing") },
        { "cut shorter while it is read", "x.mf4", manyWritten.bytes, beforeMiddlePage,
            QStringLiteral("Byte %1: the file cannot be read to its end: the file became shorter "
                           "while it was read; %2 frames were converted")
                .arg(middlePage)
                .arg(beforeMiddlePage.size()),
            QString(), middlePage },
        { "data end inside a record of a finalised file", "x.mf4", dataEndInside, four,
            QStringLiteral("Byte %1: the data end inside the record; what follows it in its data "
                           "group was not read; 4 frames were converted")
                .arg(fixed.frameEnd[3]) },
        { "finalised file cut inside a record", "x.mf4", cutInside, four,
            QStringLiteral("Byte %1: the file ends inside its data; 4 frames were converted")
                .arg(fixed.frameEnd[3]) },
    };
    if (haveCanFixtures()) {
        const auto multibus = readBytes(canFixtures() + "/mdf/multibus/00000001.MF4");
        const auto uds = readBytes(canFixtures() + "/mdf/uds_00000170.MF4");
        ASSERT_EQ(multibus.size(), 3081195u);
        ASSERT_EQ(uds.size(), 79840u);
        auto changed = [](std::vector<std::uint8_t> bytes,
                           const std::function<void(std::vector<std::uint8_t>&)>& change) {
            change(bytes);
            return bytes;
        };
        auto le = [](std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value,
                      std::size_t size) {
            for (std::size_t k = 0; k < size; ++k)
                bytes[at + k] = std::uint8_t(value >> (8 * k));
        };
        // Byte 1,594,979 is the record id (66) of frame 75,206; 73 is the id of a group of
        // variable-length records, whose length then reads 204,718,500.
        constexpr std::size_t frame75206 = 1594979;
        ASSERT_EQ(multibus[frame75206], 66);
        // The same file finalised: its identification, no unfinalised flags, and its data block
        // (at 106,776) as long as the bytes that follow it.
        const auto finalised = changed(multibus, [&le](std::vector<std::uint8_t>& b) {
            std::memcpy(b.data(), "MDF     ", 8);
            le(b, 60, 0, 2);
            le(b, 106776 + 8, b.size() - 106776, 8);
        });
        const QString notRead = QStringLiteral("; what follows it in its data group was not read");
        const std::vector<Row> loggers = {
            { "logger file, a record id set to a payload group's", "multibus.mf4",
                changed(multibus, [](std::vector<std::uint8_t>& b) { b[frame75206] = 73; }), {},
                QStringLiteral("Byte 1594979: the data end inside the record") + notRead
                    + QStringLiteral("; 75205 frames were converted"),
                QString(), 0, 75205 },
            { "logger file cut inside the record being written", "multibus.mf4",
                std::vector<std::uint8_t>(multibus.begin(), multibus.begin() + 1594985), {},
                QString(), QString(), 0, 75205 },
            { "logger file whose unfinalised flags read 0", "multibus.mf4",
                changed(multibus, [](std::vector<std::uint8_t>& b) { b[60] = 0; }), {},
                QString(), QString(), 0, 150411 },
            { "finalised logger file cut inside its data", "multibus.mf4",
                std::vector<std::uint8_t>(finalised.begin(), finalised.begin() + 1594985), {},
                QStringLiteral(
                    "Byte 1594979: the file ends inside its data; 75205 frames were converted"),
                QString(), 0, 75205 },
            // The payload record at byte 43,683 belongs to the frame at 43,660 (frame 1,006).
            { "logger file, a payload record's length set to 0xFFFF", "uds.mf4",
                changed(uds, [&le](std::vector<std::uint8_t>& b) { le(b, 43684, 0xFFFF, 4); }),
                {},
                QStringLiteral("Byte 43683: the data end inside the record") + notRead
                    + QStringLiteral("; 1005 frames were converted"),
                QStringLiteral("1 frame was not read: its data record is missing"), 0, 1005 },
            { "logger file, a payload offset past the payloads", "uds.mf4",
                changed(uds, [&le](std::vector<std::uint8_t>& b) { le(b, 43675, 0xFFFFFF, 8); }),
                {}, QString(), QStringLiteral("1 frame was not read: its data record is missing"),
                0, 2009 },
            // Byte 106,800 is the record id (66) of the first record; 73 is the id of a group of
            // variable-length records, whose length then reads 1,986,550: within the data, more
            // than any frame's payload.
            { "logger file, the first record id set to a payload group's", "multibus.mf4",
                changed(multibus, [](std::vector<std::uint8_t>& b) { b[106800] = 73; }), {},
                QStringLiteral("Byte 106800: the data end inside the record") + notRead
                    + QStringLiteral("; no frame was converted") },
        };
        // The last frame's record is at 79,804, its payload offset (24,108) at 79,819..79,826;
        // its payload record follows at 79,827 and ends the file. 24,120 is the offset the next
        // payload record would have.
        ASSERT_EQ(multibus[106800], 66);
        ASSERT_EQ(uds[79804], 1);
        ASSERT_EQ(uds[79827], 2);
        std::uint64_t lastUdsOffset = 0;
        std::memcpy(&lastUdsOffset, uds.data() + 79819, 8);
        ASSERT_EQ(lastUdsOffset, 24108u);
        for (const std::uint64_t offset :
            { std::uint64_t(0xFFFFFF), std::uint64_t(24120), std::uint64_t(24121) })
            rows.push_back({ "logger file, the last payload offset past the payloads", "uds.mf4",
                changed(
                    uds, [&le, offset](std::vector<std::uint8_t>& b) { le(b, 79819, offset, 8); }),
                {}, QString(), QStringLiteral("1 frame was not read: its data record is missing"),
                0, 2009 });
        rows.insert(rows.end(), loggers.begin(), loggers.end());
    }
    ASSERT_GT(beforeMiddlePage.size(), 0u);
    ASSERT_LT(beforeMiddlePage.size(), many.size());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MessageCapture log;
        const std::string path = folder.file(row.fileName);
        source.SetMemoryProbe([&row, &path] {
            if (row.cutBetweenPasses != 0) {
                EXPECT_EQ(::truncate(path.c_str(), off_t(row.cutBetweenPasses)), 0);
            }
            return std::numeric_limits<std::uint64_t>::max();
        });
        convertBytes(row.bytes, row.fileName);
        source.SetMemoryProbe(nullptr);
        EXPECT_EQ(log.count(QtCriticalMsg), 0);
        EXPECT_EQ(source.strReadError(),
            row.error.isEmpty()
                ? QString()
                : QString::fromStdString(folder.file(row.fileName)) + QStringLiteral(": ") + row.error);
        const QString file = QString::fromStdString(folder.file(row.fileName));
        EXPECT_EQ(source.oReadNotes(),
            row.note.isEmpty() ? QStringList()
                               : QStringList(file + QStringLiteral(": ") + row.note));
        if (row.count != 0) {
            EXPECT_EQ(values("t").size(), row.count);
            continue;
        }
        EXPECT_EQ(values("t"), row.converted.empty() ? std::vector<double>() : timeAxis(row.converted));
        if (!row.converted.empty()) {
            EXPECT_EQ(values("ID0x100_A"), heldValues(row.converted, 0x100, a));
        }
    }
}

// TMPDIR naming a file: no folder can be made below it; the step fails with the reason.
TEST_F(Mdf, TemporaryFolderThatIsAFile)
{
    useDbc(twoMessages);
    const std::string file = folder.file("not-a-folder");
    writeBytes(file, { 1 });
    const ScopedEnv env("TMPDIR", file);
    MessageCapture log;
    convertBytes(compressed(writeLoggerFile(testFrames())), "x.mfc");
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^No temporary folder: .+")), 1)
        << log.all().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(values("t").empty());
    EXPECT_EQ(readBytes(file), std::vector<std::uint8_t>({ 1 }));
}

// Abort while the container is unpacked: the step fails quietly and the folder goes.
TEST_F(Mdf, AbortWhileUnpacking)
{
    const std::string path = folder.file("x.mfc");
    writeBytes(path, compressed(writeLoggerFile(testFrames())));
    std::atomic<bool> abort { true };
    MessageCapture log;
    {
        FileConverterMDF converter(&source, QString::fromStdString(path), nullptr, nullptr, &abort);
        EXPECT_FALSE(converter.FilePreparation());
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Creating temporary folder: ")), 1);
        EXPECT_TRUE(leftOver().empty());
    }
    EXPECT_EQ(log.count(QtCriticalMsg), 0);
    EXPECT_TRUE(leftOver().empty());
}

// A conversion stopped after the unpacking (here: the file fails to load) removes the unpacked
// file with its folder when the converter ends, though Cleanup never ran.
TEST_F(Mdf, UnpackedFileGoesWhenALaterStepFails)
{
    const std::string path = folder.file("x.mfc");
    writeBytes(path, compressed(mdfIdentificationOnly()));
    MessageCapture log;
    {
        FileConverterMDF converter(&source, QString::fromStdString(path), nullptr, nullptr);
        ASSERT_TRUE(converter.FilePreparation());
        EXPECT_EQ(leftOver().size(), 1u);
        EXPECT_FALSE(converter.Parse());
    }
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^Invalid MDF file: ")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Deleting temporary file and parent folder: ")), 1);
    EXPECT_TRUE(leftOver().empty());
}

// The logger's per-bus file (firmware 1.7.3) through the conversion: every frame a sample, "t"
// never stepping back though the file's records do, the frames per identifier and the metadata
// as an independent reading of the file gives them.
TEST_F(Mdf, PerBusLoggerFileConverts)
{
    SKIP_WITHOUT_CAN_FIXTURES();
    useDbc("BU_: N\nBO_ 101 Bus9: 8 N\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" N\n");
    MessageCapture log;
    convertFile(canFixtures() + "/mdf/multibus/00000001.MF4");
    EXPECT_EQ(log.count(QtCriticalMsg), 0) << log.all().join(QLatin1Char('\n')).toStdString();
    const std::vector<double> t = values("t");
    ASSERT_EQ(t.size(), 150411u);
    EXPECT_EQ(t.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
    // 1701364127562850000 - 1701363725986550000 ns, cut to milliseconds.
    EXPECT_EQ(t.back(), 401.576);
    EXPECT_EQ(values("ID0x65_A").size(), 150411u);

    const sFileStatistic& statistic = source.sGetFileStatistic();
    EXPECT_EQ(statistic.oStartTime.count(), 1701363725986550000);
    EXPECT_EQ(statistic.oEndTime.count(), 1701364127562850000);
    EXPECT_EQ(statistic.iSampleCount, 150411);
    std::map<unsigned, int> perId, expected;
    for (const auto& [id, entry] : statistic.oEntries)
        perId[id] = entry.iFrameCount;
    for (const BusIdCount& c : multibusFrameCounts())
        expected[c.id] += c.count;
    EXPECT_EQ(perId, expected);
    const auto lines = informationLines(statistic);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(std::vector<QString>(lines.begin() + 1, lines.begin() + 7),
        std::vector<QString>({ QStringLiteral("Session: 16"), QStringLiteral("Split: 1"),
            QStringLiteral("LoggerID: 2427792412"), QStringLiteral("LoggerType: 95"),
            QStringLiteral("BitrateCAN1: 250000"), QStringLiteral("BitrateCAN2: 0") }));
    EXPECT_EQ(lines[12], QStringLiteral("FW_Version: 1.7.3"));
    EXPECT_EQ(lines[14], QStringLiteral("Number of CANMessages: 150411"));
}

// The frames per identifier come from the reader's counting pass, so the value arrays are sized
// on helper threads while the frames are registered: the values are the same on one thread and on
// several, and the memory of the whole conversion is checked before any frame is registered (a
// file whose arrays do not fit into memory is refused, one byte more and it converts).
TEST_F(Mdf, SeveralThreadsGiveTheSameValuesAndMemoryIsCheckedFirst)
{
    useDbc(twoMessages);
    const auto frames = testFrames();
    const std::vector<std::uint8_t> bytes = writeLoggerFile(frames);
    // Two messages of one signal: four arrays of a value per frame; the time base's 16 bytes per
    // frame; a copy of each frame of the two messages (five) and its entry in the work list.
    const std::uint64_t needed = 4 * frames.size() * sizeof(double) + frames.size() * 16
        + 5 * (sizeof(sWorkEntry) + sizeof(mdf::CANRecord));
    // Several threads also for the few frames of a test.
    source.SetValuesPerThread(1);
    for (const int threads : { 1, 3 }) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        source.SetThreadLimit(threads);
        source.SetMemoryProbe([needed] { return needed - 1; });
        {
            MessageCapture log;
            convertBytes(bytes, "trace.mf4");
            EXPECT_EQ(log.count(QtCriticalMsg,
                          QStringLiteral("^Not enough memory to convert '.*trace\\.mf4': 1 MB "
                                         "needed, 0 MB available\\. Deselect signals in the DBC "
                                         "signal selection\\.$")),
                1)
                << log.all().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Got new ID")), 0);
            EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
        }
        source.SetMemoryProbe([needed] { return needed; });
        MessageCapture log;
        convertBytes(bytes, "trace.mf4");
        EXPECT_EQ(log.count(QtCriticalMsg), 0) << log.all().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(values("t"), timeAxis(frames));
        EXPECT_EQ(values("ID0x100_A"),
            heldValues(frames, 0x100, [](const std::vector<std::uint8_t>& d) { return d[0]; }));
        EXPECT_EQ(values("ID0x200_B"),
            heldValues(frames, 0x200,
                [](const std::vector<std::uint8_t>& d) { return d[0] + 256.0 * d[1]; }));
        EXPECT_EQ(source.sGetFileStatistic().oEntries.at(0x100).iFrameCount, 3);
    }
}

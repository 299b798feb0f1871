// The conversion pipeline over frames built in the test: the IOs it makes and hands over, the
// common time base, holding values and cycle times, multiplexing, the statistic.

#include "DBCReaderLib.h"
#include "DataConversionThread.h"

#include "CanConversionSupport.h"
#include "DbcTestSupport.h"
#include "MessageCapture.h"
#include "Found.h"

#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace cantest;
using AS::CAN::DbcLoader::Message;
using AS::CAN::DbcLoader::Signl;

namespace {

constexpr std::int64_t MS = 1000000;

const char* const speedGearDbc = "BU_: N\n"
                                 "BO_ 416 Drive: 8 N\n"
                                 " SG_ Speed : 0|16@1+ (0.1,0) [0|6553.5] \"km/h\" N\n"
                                 " SG_ Gear : 16|1@1+ (1,0) [0|1] \"\" N\n"
                                 "BO_ 688 Other: 2 N\n"
                                 " SG_ Flag : 0|1@1+ (1,0) [0|2] \"-\" N\n"
                                 " SG_ Level : 4|12@0- (0.5,-3) [0|0] \"%\" N\n"
                                 "BO_ 768 Silent: 1 N\n"
                                 " SG_ Never : 0|8@1+ (1,0) [0|0] \"\" N\n";

class Pipeline : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (DBCReaderLib* reader : dbcs)
            delete reader;
    }

    DBCReaderLib* addDbc(const std::string& name, const std::string& text)
    {
        dbcs.push_back(loadDbc(folder.path(), name, text));
        return dbcs.back();
    }

    // Runs a converter over the frames on a worker thread, as the source does.
    bool convert(const std::vector<mdf::CANRecord>& frames, int threads = 0)
    {
        source.clear();
        source.addTime();
        FrameConverter converter(&source, &dbcs);
        if (threads > 0) {
            converter.SetThreadLimit(threads);
            // Several threads also for the few frames of a test.
            converter.SetValuesPerThread(1);
        }
        converter.frames = frames;
        const bool result = runOnWorker(converter);
        statistic = converter.sGetFileStatistic();
        return result;
    }

    // The converter's Convert on a worker thread of its own; the source then takes the IOs.
    bool runOnWorker(FileConverterBase& converter)
    {
        std::atomic<bool> result { false };
        QThread* worker = QThread::create([&] { result.store(converter.Convert()); });
        worker->start();
        worker->wait();
        delete worker;
        // Read first: it makes the worker's end visible to race detectors.
        const bool converted = result.load();
        source.TakeConvertedIos();
        return converted;
    }

    std::vector<double> values(const char* name) const
    {
        const QSharedPointer<MyIO> io = source.io(QString::fromLatin1(name));
        return io ? io->getArray() : std::vector<double>();
    }

    void expectMessage(const std::vector<mdf::CANRecord>& frames, unsigned id)
    {
        const Message* message = nullptr;
        for (DBCReaderLib* reader : dbcs) {
            if ((message = reader->IdToMessage(id)) != nullptr)
                break;
        }
        ASSERT_NE(message, nullptr);
        const Reference expected = reference(frames, *message);
        const QString prefix = QStringLiteral("ID0x%1").arg(id, 0, 16);
        EXPECT_EQ(values(qPrintable(QStringLiteral("CycleTime_") + prefix)), expected.cycle);
        for (const auto& entry : expected.values) {
            EXPECT_EQ(values(qPrintable(prefix + QLatin1Char('_') + QString::fromStdString(entry.first))),
                entry.second)
                << entry.first;
        }
    }

    dbctest::TempFolder folder;
    std::list<DBCReaderLib*> dbcs;
    TestSource source;
    sFileStatistic statistic;
};

TEST_F(Pipeline, IoNamesTypesOrderAndStatistic)
{
    addDbc("drive.dbc", speedGearDbc);
    const std::vector<mdf::CANRecord> frames = {
        frame(0x2B0, { 0x01, 0x00 }, 1 * MS),
        frame(0x1A0, { 0x10, 0x27, 0x01, 0, 0, 0, 0, 0 }, 2 * MS),
        frame(0x7FF, { 0xAA }, 3 * MS),
        frame(0x1A0, { 0x20, 0x4E, 0x00, 0, 0, 0, 0, 0 }, 5 * MS),
        frame(0x7FF, { 0xAB }, 9 * MS),
    };
    MessageCapture log;
    ASSERT_TRUE(convert(frames));
    EXPECT_EQ(source.ioNames(),
        QStringList({ QStringLiteral("t"), QStringLiteral("CycleTime_ID0x1a0"),
            QStringLiteral("ID0x1a0_Gear"), QStringLiteral("ID0x1a0_Speed"),
            QStringLiteral("CycleTime_ID0x2b0"), QStringLiteral("ID0x2b0_Flag"),
            QStringLiteral("ID0x2b0_Level") }));
    const QSharedPointer<MyIO> gear = source.io(QStringLiteral("ID0x1a0_Gear"));
    const QSharedPointer<MyIO> flag = source.io(QStringLiteral("ID0x2b0_Flag"));
    const QSharedPointer<MyIO> speed = source.io(QStringLiteral("ID0x1a0_Speed"));
    const QSharedPointer<MyIO> cycle = source.io(QStringLiteral("CycleTime_ID0x1a0"));
    ASSERT_TRUE(gear && flag && speed && cycle);
    EXPECT_EQ(gear->getType(), IOType::Bool);
    EXPECT_EQ(flag->getType(), IOType::Double);
    EXPECT_EQ(speed->getType(), IOType::Double);
    EXPECT_EQ(speed->getUnit(), QStringLiteral("km/h"));
    EXPECT_EQ(cycle->getUnit(), QStringLiteral("s"));
    EXPECT_EQ(values("t"), std::vector<double>({ 0.001, 0.002, 0.003, 0.005, 0.009 }));
    EXPECT_EQ(values("ID0x1a0_Speed"), std::vector<double>({ 0, 1000, 1000, 2000, 2000 }));
    EXPECT_EQ(values("ID0x1a0_Gear"), std::vector<double>({ 0, 1, 1, 0, 0 }));
    expectMessage(frames, 0x1A0);
    expectMessage(frames, 0x2B0);

    ASSERT_EQ(statistic.oEntries.size(), 4u);
    const DbcTraceInformation& drive = statistic.oEntries.at(0x1A0);
    EXPECT_TRUE(drive.bDefinedInDbc && drive.bReceived);
    EXPECT_EQ(drive.iFrameCount, 2);
    EXPECT_EQ(drive.strMessageName, QStringLiteral("Drive"));
    EXPECT_TRUE(drive.strDbcFileName.endsWith(QStringLiteral("drive.dbc")));
    const DbcTraceInformation& silent = statistic.oEntries.at(0x300);
    EXPECT_TRUE(silent.bDefinedInDbc);
    EXPECT_FALSE(silent.bReceived);
    EXPECT_EQ(silent.iFrameCount, 0);
    const DbcTraceInformation& unknown = statistic.oEntries.at(0x7FF);
    EXPECT_FALSE(unknown.bDefinedInDbc);
    EXPECT_TRUE(unknown.bReceived);
    EXPECT_EQ(unknown.iFrameCount, 2);
    EXPECT_EQ(unknown.strMessageName, QStringLiteral("No DBC information"));
    EXPECT_EQ(statistic.iSampleCount, 5);
    EXPECT_EQ(statistic.oStartTime.count(), 1 * MS);
    EXPECT_EQ(statistic.oEndTime.count(), 9 * MS);
    EXPECT_EQ(log.count(QtInfoMsg,
                  QStringLiteral("never received the message\\. ID: 0x300\\. No IOs are created")),
        1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^        0x7ff 'No DBC information' Count: 2 $")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Got new ID: 0x7ff\\. DBC: No information / unknown data$")), 1);
}

// A frame whose data bytes end before the bits of a signal decoded from it: the signal reads as
// its offset there, and the frame is counted once for its message, in the statistic and in one
// warning line. Signals absent from a frame (multiplexed) do not make it short.
TEST_F(Pipeline, FramesTooShortForTheirSignalsAreCounted)
{
    addDbc("short.dbc",
        "BU_: N\n"
        "BO_ 256 Short: 8 N\n"
        " SG_ Low : 0|8@1+ (1,5) [0|0] \"\" N\n"
        " SG_ High : 40|8@1+ (2,-1) [0|0] \"\" N\n"
        " SG_ Moto : 23|8@0+ (1,0) [0|0] \"\" N\n"
        "BO_ 512 Whole: 2 N\n"
        " SG_ W : 0|16@1+ (1,0) [0|0] \"\" N\n"
        "BO_ 768 Switched: 8 N\n"
        " SG_ Mux M : 0|8@1+ (1,0) [0|0] \"\" N\n"
        " SG_ Far m1 : 56|8@1+ (1,7) [0|0] \"\" N\n"
        "BO_ 1024 Motorola: 3 N\n"
        " SG_ Third : 23|8@0+ (1,3) [0|0] \"\" N\n"
        " SG_ Word : 7|16@0+ (1,10) [0|0] \"\" N\n");
    // High needs 6 bytes (bits 40 to 47), Moto 3 (byte 2, most significant bit first), Low 1;
    // Far 8, and only where Mux is 1. Of the big-endian signals alone, Third (start bit 23: bit
    // 7 of byte 2, down to bit 0 of it) needs 3 bytes and is byte 2; Word (start bit 7: byte 0
    // most significant, then byte 1) needs 2 and is byte 0 * 256 + byte 1.
    const std::vector<mdf::CANRecord> frames = {
        frame(0x100, { 1, 2, 3, 4, 5, 6, 7, 8 }, 1 * MS),
        frame(0x100, { 1, 2, 3, 4, 5, 6 }, 2 * MS),
        frame(0x100, { 1, 2, 3, 4, 5 }, 3 * MS), // High
        frame(0x200, { 1, 2 }, 4 * MS),
        frame(0x100, { 1, 2 }, 5 * MS), // High, Moto
        frame(0x300, { 0, 9 }, 6 * MS),
        frame(0x300, { 1, 9 }, 7 * MS), // Far
        frame(0x100, {}, 8 * MS), // all three
        frame(0x300, { 1, 2, 3, 4, 5, 6, 7, 8 }, 9 * MS),
        frame(0x400, { 0x12, 0x34, 0x56 }, 10 * MS),
        frame(0x400, { 0xAB, 0xCD }, 11 * MS), // Third
        frame(0x400, { 0x7F }, 12 * MS), // both
    };
    for (const int threads : { 1, 3 }) {
        SCOPED_TRACE(threads);
        MessageCapture log;
        ASSERT_TRUE(convert(frames, threads));
        EXPECT_EQ(statistic.oEntries.at(0x100).iShortFrameCount, 3);
        EXPECT_EQ(statistic.oEntries.at(0x200).iShortFrameCount, 0);
        EXPECT_EQ(statistic.oEntries.at(0x300).iShortFrameCount, 1);
        EXPECT_EQ(statistic.oEntries.at(0x400).iShortFrameCount, 2);
        EXPECT_EQ(log.count(QtWarningMsg,
                      QStringLiteral("^Message 0x100 'Short': 3 of 5 frames too short for its "
                                     "signals; those signals read as their offset there$")),
            1);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Message 0x300 'Switched': 1 of 3 ")),
            1);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Message 0x400 'Motorola': 2 of 3 ")),
            1);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Message ")), 3);
        // At the frames' own samples (t: one per frame): 6 x 2 - 1 where High is whole, the
        // offset -1 where it is not.
        EXPECT_EQ(values("ID0x100_High"),
            std::vector<double>({ 11, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 }));
        EXPECT_EQ(values("ID0x300_Far"),
            std::vector<double>({ 0, 0, 0, 0, 0, 0, 7, 7, 15, 15, 15, 15 }));
        // 0x56 + 3, then the offset 3 twice; 0x1234 + 10, 0xABCD + 10, then the offset 10.
        EXPECT_EQ(values("ID0x400_Third"),
            std::vector<double>({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 89, 3, 3 }));
        EXPECT_EQ(values("ID0x400_Word"),
            std::vector<double>({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 4670, 43991, 10 }));
    }
}

// Frames of 0x1A0 at samples 3 and 7 of 10: the values hold between, the cycle time runs from a
// frame to the next, and to the trace's end after the last.
TEST_F(Pipeline, HoldAndCycleTime)
{
    addDbc("drive.dbc", speedGearDbc);
    std::vector<mdf::CANRecord> frames;
    for (int i = 0; i < 10; ++i) {
        const std::int64_t stamp = (100 + 17 * i + (i == 9 ? 5 : 0)) * MS + 123456;
        if (i == 3)
            frames.push_back(frame(0x1A0, { 0x0A, 0x00, 0x01 }, stamp));
        else if (i == 7)
            frames.push_back(frame(0x1A0, { 0x14, 0x00, 0x00 }, stamp));
        else
            frames.push_back(frame(0x2B0, { static_cast<std::uint8_t>(i), 0x00 }, stamp));
    }
    ASSERT_TRUE(convert(frames));
    const double between = (7 - 3) * 17 / 1000.0;
    const double toEnd = (9 * 17 + 5 - 7 * 17) / 1000.0;
    EXPECT_EQ(values("CycleTime_ID0x1a0"),
        std::vector<double>({ 0, 0, 0, between, between, between, between, toEnd, toEnd, toEnd }));
    EXPECT_EQ(values("ID0x1a0_Speed"), std::vector<double>({ 0, 0, 0, 1, 1, 1, 1, 2, 2, 2 }));
    EXPECT_EQ(values("ID0x1a0_Gear"), std::vector<double>({ 0, 0, 0, 1, 1, 1, 1, 0, 0, 0 }));
    expectMessage(frames, 0x1A0);
    expectMessage(frames, 0x2B0);
}

// Frames with one time stamp share the first one's sample; the later values overwrite.
TEST_F(Pipeline, EqualTimeStamps)
{
    addDbc("drive.dbc", speedGearDbc);
    const std::vector<mdf::CANRecord> frames = {
        frame(0x1A0, { 0x01, 0x00, 0x00 }, 10 * MS),
        frame(0x2B0, { 0x00, 0x00 }, 20 * MS),
        frame(0x1A0, { 0x02, 0x00, 0x00 }, 20 * MS),
        frame(0x1A0, { 0x03, 0x00, 0x00 }, 20 * MS),
        frame(0x1A0, { 0x04, 0x00, 0x00 }, 35 * MS),
    };
    ASSERT_TRUE(convert(frames));
    EXPECT_EQ(values("t"), std::vector<double>({ 0.01, 0.02, 0.02, 0.02, 0.035 }));
    EXPECT_EQ(values("ID0x1a0_Speed"),
        std::vector<double>({ 0.1 * 1, 0.1 * 3, 0.1 * 3, 0.1 * 3, 0.1 * 4 }));
    EXPECT_EQ(values("CycleTime_ID0x1a0"),
        std::vector<double>({ 0.01, 0.015, 0.015, 0.015, 0 }));
    expectMessage(frames, 0x1A0);
}

TEST_F(Pipeline, IdentifierInTwoDbcsTakesTheFirst)
{
    addDbc("first.dbc", "BU_: N\nBO_ 256 First: 1 N\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" N\n");
    addDbc("second.dbc", "BU_: N\nBO_ 256 Second: 1 N\n SG_ B : 0|8@1- (1,0) [0|0] \"\" N\n");
    ASSERT_TRUE(convert({ frame(0x100, { 0xFF }, MS) }));
    EXPECT_EQ(source.ioNames(),
        QStringList({ QStringLiteral("t"), QStringLiteral("CycleTime_ID0x100"),
            QStringLiteral("ID0x100_A") }));
    EXPECT_EQ(values("ID0x100_A"), std::vector<double>({ 255 }));
    EXPECT_EQ(statistic.oEntries.at(0x100).strMessageName, QStringLiteral("First"));
    EXPECT_TRUE(statistic.oEntries.at(0x100).strDbcFileName.endsWith(QStringLiteral("first.dbc")));
}

// A carriage return of its own between two records ends the first (as a file that a tool left
// "\r\r" in has it): 0x101 keeps its signal, and 0x100's frames do not decode it.
TEST_F(Pipeline, ALoneCarriageReturnEndsARecord)
{
    addDbc("lone_cr.dbc",
        "BO_ 256 A: 8 X\n SG_ a : 0|8@1+ (1,0) [0|255] \"\" X\r\rBO_ 257 B: 8 X\n"
        " SG_ b : 8|8@1+ (1,0) [0|255] \"\" X\n");
    const std::vector<mdf::CANRecord> frames = {
        frame(0x100, { 0x11, 0x22, 0, 0, 0, 0, 0, 0 }, 1 * MS),
        frame(0x101, { 0x33, 0x44, 0, 0, 0, 0, 0, 0 }, 2 * MS),
    };
    ASSERT_TRUE(convert(frames));
    EXPECT_EQ(source.ioNames(),
        QStringList(
            { QStringLiteral("t"), QStringLiteral("CycleTime_ID0x100"), QStringLiteral("ID0x100_a"),
                QStringLiteral("CycleTime_ID0x101"), QStringLiteral("ID0x101_b") }));
    // a is the first byte of 0x100, b the second byte of 0x101 (0 before its frame).
    EXPECT_EQ(values("ID0x100_a"), std::vector<double>({ 0x11, 0x11 }));
    EXPECT_EQ(values("ID0x101_b"), std::vector<double>({ 0, 0x44 }));
    EXPECT_EQ(statistic.oEntries.at(0x101).strMessageName, QStringLiteral("B"));
}

TEST_F(Pipeline, NoFrames)
{
    addDbc("drive.dbc", speedGearDbc);
    MessageCapture log;
    ASSERT_TRUE(convert({}));
    EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
    EXPECT_EQ(found(source.io(QStringLiteral("t")), "IO t")->size(), 0);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("never received the message")), 3);
    EXPECT_EQ(statistic.oEntries.size(), 3u);
}

// Extended identifiers: frames match by the 29 bits, whether the trace sets bit 31 or not.
TEST_F(Pipeline, ExtendedIdentifiers)
{
    if (!dbctest::haveFixtures())
        GTEST_SKIP() << "DBC fixtures not found in " << dbctest::fixtureFolder();
    dbcs.push_back(new DBCReaderLib());
    ASSERT_TRUE(dbcs.back()->bLoadDBC(dbctest::fixtureFolder() + "/j1939.dbc"));
    ASSERT_TRUE(convert({ frame(0x15340201, { 0xFF, 0, 0, 0, 0, 0, 0, 0 }, MS),
        frame(0x95340201, { 0x7F, 0, 0, 0, 0, 0, 0, 0 }, 2 * MS) }));
    EXPECT_EQ(values("ID0x15340201_Signal1"), std::vector<double>({ -1, 127 }));
    EXPECT_EQ(statistic.oEntries.at(0x15340201).iFrameCount, 2);
}

// Multiplexer values 8, 24, 8: the m8 signals change at m8 frames only and hold between, the m24
// signals likewise, and both read 0 before their first frame.
TEST_F(Pipeline, Multiplexing)
{
    if (!dbctest::haveFixtures())
        GTEST_SKIP() << "DBC fixtures not found in " << dbctest::fixtureFolder();
    dbcs.push_back(new DBCReaderLib());
    ASSERT_TRUE(dbcs.back()->bLoadDBC(dbctest::fixtureFolder() + "/multiplex.dbc"));
    const std::uint32_t id = 0x00123456;
    // Byte 0 holds the multiplexer in bits 2..7; every other bit set.
    auto muxFrame = [&](std::uint8_t mux, std::uint8_t fill, std::int64_t stamp) {
        return frame(id, { static_cast<std::uint8_t>(mux << 2), fill, fill, fill, fill, fill, fill, fill },
            stamp);
    };
    const std::vector<mdf::CANRecord> frames = {
        frame(0x1, { 0 }, 1 * MS),
        muxFrame(8, 0xFF, 2 * MS),
        frame(0x1, { 0 }, 3 * MS),
        muxFrame(24, 0xFF, 4 * MS),
        frame(0x1, { 0 }, 5 * MS),
        muxFrame(8, 0x00, 6 * MS),
        frame(0x1, { 0 }, 7 * MS),
    };
    ASSERT_TRUE(convert(frames));
    EXPECT_EQ(values("ID0x123456_Multiplexor"), std::vector<double>({ 0, 8, 8, 24, 24, 8, 8 }));
    // m8: set by the first m8 frame, kept through the m24 frame, cleared by the second m8 frame.
    for (const char* name : { "ID0x123456_BIT_L", "ID0x123456_BIT_G", "ID0x123456_BIT_C",
             "ID0x123456_BIT_J" })
        EXPECT_EQ(values(name), std::vector<double>({ 0, 1, 1, 1, 1, 0, 0 })) << name;
    // m24: 0 until the m24 frame, then held.
    for (const char* name : { "ID0x123456_BIT_K", "ID0x123456_BIT_D", "ID0x123456_BIT_B",
             "ID0x123456_BIT_F", "ID0x123456_BIT_H", "ID0x123456_BIT_E", "ID0x123456_BIT_A" })
        EXPECT_EQ(values(name), std::vector<double>({ 0, 0, 0, 1, 1, 1, 1 })) << name;
    expectMessage(frames, id);
}

// Extended multiplexing as diagnostic responses use it: "Service" (byte 1) switches "Response"
// (byte 2) at 97, and "Response" switches "BatPackTemp1" (byte 5) at 4. The second frame is
// service 4: it must not write "BatPackTemp1", although the top multiplexer then carries 4.
// The same with the records of extended multiplexing and without them, where the one
// multiplexer that is multiplexed itself switches the signal.
TEST_F(Pipeline, ExtendedMultiplexing)
{
    const std::string messageLines = "BU_: N\n"
                                     "BO_ 1979 Temperature: 8 N\n"
                                     " SG_ BatPackTemp1 m4 : 40|8@1+ (1,0) [0|255] \"degC\" N\n"
                                     " SG_ Response m97M : 16|8@1+ (1,0) [0|255] \"\" N\n"
                                     " SG_ Service M : 8|8@1+ (1,0) [0|255] \"\" N\n";
    const std::string records = "SG_MUL_VAL_ 1979 BatPackTemp1 Response 4-4;\n"
                                "SG_MUL_VAL_ 1979 Response Service 97-97;\n";
    const mdf::CANRecord response =
        frame(0x7BB, { 0x00, 0x61, 0x04, 0x00, 0x00, 0x2A, 0x00, 0x00 }, MS);
    const mdf::CANRecord service4 =
        frame(0x7BB, { 0x00, 0x04, 0x00, 0x00, 0x00, 0x63, 0x00, 0x00 }, 2 * MS);
    // Service 4 with a 4 where the response would stand.
    const mdf::CANRecord service4Like =
        frame(0x7BB, { 0x00, 0x04, 0x04, 0x00, 0x00, 0x63, 0x00, 0x00 }, 2 * MS);
    struct Row
    {
        const char* name;
        bool withRecords;
        mdf::CANRecord second;
        std::vector<double> service;
        std::vector<double> response;
        std::vector<double> temperature;
    };
    const Row rows[] = {
        { "records", true, service4, { 97, 4 }, { 4, 4 }, { 42, 42 } },
        { "without_records", false, service4, { 97, 4 }, { 4, 4 }, { 42, 42 } },
        // A record's values hold only below a multiplexer that is present itself.
        { "records_response_absent", true, service4Like, { 97, 4 }, { 4, 4 }, { 42, 42 } },
        // Without records the signal's own multiplexer alone decides.
        { "without_records_response_value_alone", false, service4Like, { 97, 4 }, { 4, 4 },
            { 42, 99 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (DBCReaderLib* reader : dbcs)
            delete reader;
        dbcs.clear();
        addDbc(std::string(row.name) + ".dbc", messageLines + (row.withRecords ? records : ""));
        for (const int threads : { 1, 3 }) {
            ASSERT_TRUE(convert({ response, row.second }, threads));
            EXPECT_EQ(values("ID0x7bb_Service"), row.service);
            EXPECT_EQ(values("ID0x7bb_Response"), row.response);
            EXPECT_EQ(values("ID0x7bb_BatPackTemp1"), row.temperature);
        }
    }
}

// The IOs handed over belong to the source's thread, not to the worker that made them.
TEST_F(Pipeline, HandedOverIosLiveInTheSourcesThread)
{
    addDbc("drive.dbc", speedGearDbc);
    ASSERT_TRUE(convert({ frame(0x1A0, { 1, 2, 3 }, MS), frame(0x2B0, { 1, 2 }, 2 * MS) }));
    ASSERT_EQ(source.getIOs(QString()).size(), 7u);
    for (const QSharedPointer<MyIO>& io : source.getIOs(QString()))
        EXPECT_EQ(io->thread(), source.thread()) << io->getName().toStdString();
    EXPECT_EQ(source.thread(), QThread::currentThread());
}

// The window reads the source's IOs while a conversion runs (its progress dialog processes
// events): the worker never changes them. Held after handing its IOs over, the conversion has
// left the source as it was; the source takes the IOs on its own thread afterwards.
TEST_F(Pipeline, IosReachTheSourceOnlyOnItsThread)
{
    const std::string path = folder.file("drive.dbc");
    dbctest::writeFile(path, speedGearDbc);
    ASSERT_TRUE(source.LoadDbcFiles({ QString::fromStdString(path) }));
    struct Pausing : FrameConverter
    {
        using FrameConverter::FrameConverter;
        QSemaphore* handedOver = nullptr;
        QSemaphore* resume = nullptr;
        bool FillArraysCopyDataToIos() override
        {
            const bool result = FrameConverter::FillArraysCopyDataToIos();
            handedOver->release();
            resume->acquire();
            return result;
        }
    };
    QSemaphore handedOver;
    QSemaphore resume;
    std::list<DBCReaderLib*> readers = source.oGetDbcReaders();
    source.factory = [&](TestSource* s, std::atomic<int>*) {
        auto converter = std::make_unique<Pausing>(s, &readers);
        converter->frames = { frame(0x1A0, { 1, 2, 3 }, MS), frame(0x1A0, { 4, 5, 6 }, 2 * MS) };
        converter->handedOver = &handedOver;
        converter->resume = &resume;
        return std::unique_ptr<FileConverterBase>(std::move(converter));
    };
    source.setFile(QStringLiteral("drive.trc"));
    source.clear();
    const QSharedPointer<MyIO> before = source.getT();
    std::atomic<int> progress { 0 };
    std::atomic<bool> done { false };
    QThread* worker = QThread::create([&] {
        source.Convert(&progress);
        done.store(true);
    });
    worker->start();
    handedOver.acquire();
    EXPECT_EQ(source.getIOCount(), 0);
    EXPECT_EQ(source.getT(), before);
    EXPECT_TRUE(source.getIO(QStringLiteral("ID0x1a0_Speed")).isNull());
    resume.release();
    worker->wait();
    delete worker;
    ASSERT_TRUE(done.load());
    EXPECT_EQ(source.getIOCount(), 0);
    source.TakeConvertedIos();
    EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t"), QStringLiteral("CycleTime_ID0x1a0"),
                                    QStringLiteral("ID0x1a0_Gear"), QStringLiteral("ID0x1a0_Speed") }));
    ASSERT_FALSE(source.getT().isNull());
    EXPECT_EQ(source.getT()->size(), 2);
    EXPECT_EQ(values("ID0x1a0_Speed"), std::vector<double>({ 0.1 * 0x0201, 0.1 * 0x0504 }));
}

// A small trace costs its frames, not threads: below a few million values (samples x IOs) the
// conversion worker decodes every message itself, whatever the cores; a large one (here made
// large by a small share per thread) starts threads.
TEST_F(Pipeline, ThreadsFollowTheWork)
{
    addDbc("drive.dbc", speedGearDbc);
    struct Watching : FrameConverter
    {
        using FrameConverter::FrameConverter;
        int started = -1;
        bool StartThreads() override
        {
            const bool result = FrameConverter::StartThreads();
            started = 0;
            for (const auto& entry : m_oMessages) {
                const QThread* thread = entry.second.poThread;
                started += thread != nullptr && (thread->isRunning() || thread->isFinished()) ? 1 : 0;
            }
            return result;
        }
    };
    for (const std::uint64_t perThread : { std::uint64_t(0), std::uint64_t(1) }) {
        SCOPED_TRACE(perThread == 0 ? "default share" : "one value a thread");
        source.clear();
        source.addTime();
        Watching converter(&source, &dbcs);
        converter.SetThreadLimit(8);
        if (perThread > 0)
            converter.SetValuesPerThread(perThread);
        converter.frames = { frame(0x1A0, { 1, 2, 3 }, MS), frame(0x2B0, { 1, 2 }, 2 * MS),
            frame(0x1A0, { 4, 5, 6 }, 3 * MS) };
        EXPECT_TRUE(runOnWorker(converter));
        EXPECT_EQ(converter.started, perThread == 0 ? 0 : 2);
        EXPECT_EQ(values("ID0x1a0_Speed"), std::vector<double>({ 0.1 * 0x0201, 0.1 * 0x0201, 0.1 * 0x0504 }));
    }
}

// A DBC of many messages and a trace that carries two of them: only those two get IOs, a
// decoding thread and their lines in the log; the log sums the DBC up.
TEST_F(Pipeline, OnlyTheMessagesOfTheTraceArePrepared)
{
    constexpr int messages = 20000;
    std::string text = "BU_: N\n";
    for (int id = 1; id <= messages; ++id) {
        text += "BO_ " + std::to_string(id) + " M" + std::to_string(id) + ": 8 N\n";
        for (int s = 0; s < 4; ++s)
            text += " SG_ S" + std::to_string(s) + " : " + std::to_string(16 * s) + "|16@1+ (1,0) [0|0] \"\" N\n";
    }
    addDbc("many.dbc", text);
    MessageCapture log;
    ASSERT_TRUE(convert({ frame(7, { 1, 0, 2, 0 }, MS), frame(19999, { 3, 0 }, 2 * MS) }));
    EXPECT_EQ(source.getIOCount(), 1 + 2 * 5);
    EXPECT_EQ(values("ID0x7_S1"), std::vector<double>({ 2, 2 }));
    EXPECT_EQ(values("ID0x4e1f_S0"), std::vector<double>({ 0, 3 }));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Create new thread for: ")), 2);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^    20000 messages, 80000 signals$")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^DBC information was available but never received the message")), 10);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^DBC information was available but never received 19988 more messages")), 1);
    // A few dozen lines, whatever the size of the DBC.
    EXPECT_LT(log.all().size(), 100);
    // Every message of the DBC stays in the statistic.
    EXPECT_EQ(statistic.oEntries.size(), static_cast<std::size_t>(messages));
    EXPECT_FALSE(statistic.oEntries.at(8).bReceived);
}

// Random traces of three messages, stamps with repeats, against the reference of the test, with
// one thread and with several.
TEST_F(Pipeline, RandomTracesAgainstReference)
{
    addDbc("drive.dbc", speedGearDbc);
    addDbc("more.dbc",
        "BU_: N\nBO_ 291 Mux: 8 N\n SG_ Sel M : 0|2@1+ (1,0) [0|3] \"\" N\n"
        " SG_ Low m0 : 8|16@0- (0.25,1) [0|0] \"\" N\n SG_ High m1 : 8|16@1- (1,-2) [0|0] \"\" N\n"
        " SG_ Both : 40|24@0+ (1,0) [0|0] \"\" N\n");
    std::mt19937 random(5);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::vector<mdf::CANRecord> frames;
        std::int64_t stamp = 1000 * MS;
        const std::uint32_t ids[] = { 0x1A0, 0x2B0, 0x123, 0x555 };
        for (int i = 0; i < 400; ++i) {
            if (random() % 3 != 0)
                stamp += static_cast<std::int64_t>(random() % 5000) * 1000;
            std::vector<std::uint8_t> bytes(random() % 9);
            for (auto& byte : bytes)
                byte = static_cast<std::uint8_t>(random());
            frames.push_back(frame(ids[random() % 4], bytes, stamp));
        }
        ASSERT_TRUE(convert(frames, round % 2 == 0 ? 1 : 3));
        expectMessage(frames, 0x1A0);
        expectMessage(frames, 0x2B0);
        expectMessage(frames, 0x123);
    }
}

} // namespace

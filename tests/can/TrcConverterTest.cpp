// The ".trc" converter: the recorded fixture files and rows written in the test.

#include "DBCReaderLib.h"
#include "FileConverterTRC.h"

#include "CanConversionSupport.h"
#include "DbcTestSupport.h"
#include "MessageCapture.h"
#include "Found.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>

using namespace cantest;

namespace {

const char* const twoMessages = "BU_: N\n"
                                "BO_ 256 Hundred: 8 N\n"
                                " SG_ A : 0|8@1+ (1,0) [0|0] \"\" N\n"
                                "BO_ 0 Zero: 8 N\n"
                                " SG_ B : 0|16@1+ (1,0) [0|0] \"\" N\n";

const char* const warningNames[] = { "Warning_Unknown", "Warning_Overrun", "Warning_BusLight",
    "Warning_BusHeavy", "Warning_BusOff", "Error_Unknown", "Error_BitError", "Error_FormError",
    "Error_StuffError", "Error_OtherError" };

std::string trcFolder()
{
    return std::string(SCOPELIX_SHARED_FIXTURES) + "/can/trc";
}

bool haveTraces()
{
    return std::ifstream(trcFolder() + "/test_CanMessage_V1_1.trc").good();
}

class Trc : public ConversionTest
{
protected:
    void SetUp() override { useDbc(twoMessages); }

    void convertText(const std::string& text) { ConversionTest::convertText(text, "trace.trc"); }

    // One at the samples, else 0.
    static std::vector<double> marks(std::size_t size, std::vector<std::size_t> at)
    {
        std::vector<double> result(size, 0.0);
        for (std::size_t index : at)
            result[index] = 1.0;
        return result;
    }

};

TEST_F(Trc, RecordedVersion11)
{
    if (!haveTraces())
        GTEST_SKIP() << "TRC fixtures not found in " << trcFolder();
    const TimeZone utc("UTC");
    MessageCapture log;
    const std::string path = trcFolder() + "/test_CanMessage_V1_1.trc";
    convertFile(path);

    // The offsets of the eleven frame lines in tenths of milliseconds; the twelfth line is a
    // remote request.
    const std::int64_t offsets[] = { 175354, 175403, 177003, 178738, 192954, 195006, 197052,
        205927, 207986, 209560, 210971 };
    std::vector<double> time;
    for (std::int64_t offset : offsets)
        time.push_back(static_cast<double>(offset / 10) / 1000.0);
    EXPECT_EQ(values("t"), time);

    QStringList names { QStringLiteral("t") };
    for (const char* name : warningNames)
        names << QString::fromLatin1(name);
    names << QStringLiteral("CycleTime_ID0x0") << QStringLiteral("ID0x0_B")
          << QStringLiteral("CycleTime_ID0x100") << QStringLiteral("ID0x100_A");
    EXPECT_EQ(source.ioNames(), names);
    for (const char* name : warningNames) {
        EXPECT_EQ(values(name),
            marks(11, std::string(name) == "Warning_BusHeavy" ? std::vector<std::size_t> { 1 }
                                                               : std::vector<std::size_t> {}))
            << name;
        EXPECT_EQ(found(source.io(QString::fromLatin1(name)), std::string("IO ") + name)->getType(), IOType::Bool);
    }

    // Cycle times: from each frame of the identifier to its next, the last to the trace's end.
    auto cycles = [&](std::vector<std::size_t> samples) {
        std::vector<double> result(11, 0.0);
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const std::size_t next = k + 1 < samples.size() ? samples[k + 1] : 10;
            const std::size_t until = k + 1 < samples.size() ? samples[k + 1] : 11;
            const double cycle = static_cast<double>((offsets[next] - offsets[samples[k]]) / 10) / 1000.0;
            for (std::size_t s = samples[k]; s < until; ++s)
                result[s] = cycle;
        }
        return result;
    };
    EXPECT_EQ(values("CycleTime_ID0x100"), cycles({ 0, 2, 3, 7, 8, 9, 10 }));
    EXPECT_EQ(values("CycleTime_ID0x0"), cycles({ 4, 5, 6 }));

    const sFileStatistic& statistic = source.sGetFileStatistic();
    EXPECT_EQ(statistic.oEntries.at(0x100).iFrameCount, 7);
    EXPECT_EQ(statistic.oEntries.at(0x0).iFrameCount, 3);
    EXPECT_EQ(statistic.iSampleCount, 11);
    EXPECT_EQ(statistic.iWarningCount, 1);
    EXPECT_EQ(statistic.iErrorCount, 0);
    EXPECT_EQ(strFormatTime(statistic.oStartTime), QStringLiteral("2021.12.18 14:28:24"));
    EXPECT_EQ(statistic.oFilePath.string(), path);
    EXPECT_EQ(statistic.oInformationLines.front(), QStringLiteral("$FILEVERSION=1.1"));
    // The remote request is skipped and reported with its line.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Skipped 1 lines \\(1 remote requests, 0 "
                                                     "unreadable\\), the first at line 26$")),
        1);
    EXPECT_EQ(log.count(QtCriticalMsg), 0);
}

TEST_F(Trc, OtherVersionsAreRefused)
{
    if (!haveTraces())
        GTEST_SKIP() << "TRC fixtures not found in " << trcFolder();
    const std::pair<const char*, int> files[] = {
        { "test_CanMessage.trc", 6 },
        { "test_CanMessage_V1_0_BUS1.trc", 0 },
        { "test_CanMessage_V1_3.trc", 4 },
        { "test_CanMessage_V2_0_BUS1.trc", 5 },
        { "test_CanMessage_V2_1.trc", 6 },
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.first);
        MessageCapture log;
        convertFile(trcFolder() + "/" + file.first);
        EXPECT_EQ(log.count(QtCriticalMsg,
                      QStringLiteral("^FileVersion '%1' currently not supported!$").arg(file.second)),
            1);
        EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
        EXPECT_EQ(found(source.io(QStringLiteral("t")), "IO t")->size(), 0);
    }
}

const char* const header = ";$FILEVERSION=1.1\n";

struct TextRow
{
    const char* name;
    std::string text;
    // A critical message (empty: none), the samples of "t" in ms, the samples of ID0x100_A.
    const char* critical;
    std::vector<double> time;
    std::vector<double> a;
};

TEST_F(Trc, WrittenRows)
{
    const std::string garbageLine(1 << 20, 'x');
    const TextRow rows[] = {
        { "comments only", ";$FILEVERSION=1.1\n;one\n;two\n", "^Empty input file: '.*trace\\.trc'$",
            {}, {} },
        { "version 1.10", ";$FILEVERSION=1.10\n 1) 1.5 Rx 100 1 07\n", "", { 0.001 }, { 7 } },
        { "no version line", " 1) 1.5 Rx 100 1 07\n", "^FileVersion '0' currently not supported!$",
            {}, {} },
        { "count mismatch", std::string(header) + " 1) 1.5 Rx 100 1 07\n 2) 2.5 Rx 100 2 07\n",
            "^Inconsistent message data! Abort conversion$", {}, {} },
        { "blank and garbage lines",
            std::string(header) + "\n   \n 1) 1.5 Rx 100 1 07\nnonsense\n 2) 2.5 Rx 100 1 09\r\n"
                + garbageLine + "\n",
            "", { 0.001, 0.002 }, { 7, 9 } },
        { "empty data", std::string(header) + " 1) 3.0 Rx 100 0 \n", "", { 0.003 }, { 0 } },
        { "version changes between frames",
            std::string(header) + " 1) 1.5 Rx 100 1 07\n;$FILEVERSION=2.0\n 2) 2.5 Rx 100 1 09\n",
            "^FileVersion '5' currently not supported!$", {}, {} },
    };
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.name);
        MessageCapture log;
        convertText(row.text);
        if (*row.critical != 0) {
            EXPECT_EQ(log.count(QtCriticalMsg, QString::fromLatin1(row.critical)), 1);
            EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
        } else {
            EXPECT_EQ(log.count(QtCriticalMsg), 0);
        }
        EXPECT_EQ(values("t"), row.time);
        EXPECT_EQ(values("ID0x100_A"), row.a);
    }
}

TEST_F(Trc, CommentsStayInTheStatisticWhenEmpty)
{
    convertText(";$FILEVERSION=1.1\n;first\n; second \n");
    const sFileStatistic& statistic = source.sGetFileStatistic();
    EXPECT_EQ(std::vector<QString>(statistic.oInformationLines.begin(), statistic.oInformationLines.end()),
        std::vector<QString>({ QStringLiteral("$FILEVERSION=1.1"), QStringLiteral("first"),
            QStringLiteral(" second ") }));
}

// A trace of mostly comment lines: a few are logged and a bounded number kept in the statistic,
// the rest counted; a version line among them still counts, wherever it stands.
TEST_F(Trc, ManyCommentLinesAreCountedNotKept)
{
    constexpr int comments = 200000;
    std::string text = ";$FILEVERSION=1.0\n";
    for (int i = 0; i < comments; ++i) {
        text += "; comment " + std::to_string(i) + "\n";
        if (i == comments / 2)
            text += ";$FILEVERSION=1.1\n";
    }
    text += " 1) 1.5 Rx 100 1 07\n";
    MessageCapture log;
    source.blockSize = 64 * 1024;
    convertText(text);
    EXPECT_EQ(values("ID0x100_A"), std::vector<double>({ 7 }));
    const int all = comments + 2;
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Comment ")), 20);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^%1 comment lines, the first 20 of them logged$").arg(all)), 1);
    const auto& lines = source.sGetFileStatistic().oInformationLines;
    ASSERT_EQ(lines.size(), 1001u);
    EXPECT_EQ(lines.front(), QStringLiteral("$FILEVERSION=1.0"));
    EXPECT_EQ(*std::next(lines.begin()), QStringLiteral(" comment 0"));
    EXPECT_EQ(lines.back(), QStringLiteral("(%1 more comment lines not kept)").arg(all - 1000));
}

TEST_F(Trc, SkippedLinesAreReported)
{
    MessageCapture log;
    convertText(std::string(header) + " 1) 1.5 Rx 100 1 07\nnonsense\n 2) 2.5 Rx 0704 1 RTR\n");
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Skipped 2 lines \\(1 remote requests, 1 "
                                                     "unreadable\\), the first at line 3$")),
        1);
    EXPECT_EQ(values("t"), std::vector<double>({ 0.001 }));
}

TEST_F(Trc, StartTime)
{
    const TimeZone utc("UTC");
    convertText(";$FILEVERSION=1.1\n;$STARTTIME=25569.5\n 1) 1841.8 Rx 100 1 07\n 2) 2000.0 Rx 100 1 07\n");
    const sFileStatistic& statistic = source.sGetFileStatistic();
    EXPECT_EQ(statistic.oStartTime.count(), 43200LL * 1000000000 + 1841800000);
    EXPECT_EQ(statistic.oEndTime.count(), 43200LL * 1000000000 + 2000000000);
    EXPECT_EQ(strFormatTime(statistic.oStartTime), QStringLiteral("1970.01.01 12:00:01"));
    // Without a start time the stamps count from 0.
    convertText(std::string(header) + " 1) 1841.8 Rx 100 1 07\n");
    EXPECT_EQ(source.sGetFileStatistic().oStartTime.count(), 1841800000);
    EXPECT_EQ(values("t"), std::vector<double>({ 1.841 }));
}

TEST_F(Trc, WarningsAndErrors)
{
    convertText(std::string(header)
        + " 1) 1.0 Warng FFFFFFFF 4 00 00 00 08 BUSHEAVY\n"
          " 2) 2.0 Warng FFFFFFFF 4 00 00 00 02 OVERRUN\n"
          " 3) 3.0 Error 00000004 0 \n"
          " 4) 4.0 Error 00000003 0 \n"
          " 5) 5.0 Rx 100 1 01\n"
          " 6) 5.0 Warng FFFFFFFF 4 00 00 00 10 BUSOFF\n"
          " 7) 6.0 Warng FFFFFFFF 4 00 00 00 03 X\n");
    EXPECT_EQ(values("Warning_BusHeavy"), marks(7, { 0 }));
    EXPECT_EQ(values("Warning_Overrun"), marks(7, { 1 }));
    EXPECT_EQ(values("Error_StuffError"), marks(7, { 2 }));
    EXPECT_EQ(values("Error_Unknown"), marks(7, { 3 }));
    // A warning at the time of an earlier frame marks that frame's sample.
    EXPECT_EQ(values("Warning_BusOff"), marks(7, { 4 }));
    EXPECT_EQ(values("Warning_Unknown"), marks(7, { 6 }));
    EXPECT_EQ(values("Error_BitError"), marks(7, {}));
    const sFileStatistic& statistic = source.sGetFileStatistic();
    EXPECT_EQ(statistic.iWarningCount, 4);
    EXPECT_EQ(statistic.iErrorCount, 2);
    // Warnings and errors are no identifiers of the statistic.
    EXPECT_EQ(statistic.oEntries.count(0xFFFFFFFF), 0u);
    EXPECT_EQ(statistic.oEntries.count(4), 0u);
    EXPECT_EQ(statistic.oEntries.at(0x100).iFrameCount, 1);
    EXPECT_EQ(values("ID0x100_A"), std::vector<double>({ 0, 0, 0, 0, 1, 1, 1 }));
}

// Random frames of three messages (Intel, Motorola, multiplexed; 0 to 8 data bytes, some at equal
// times) among bus warnings and error frames, written as a trace and converted on one thread and
// on several, read in one piece and in small blocks: every IO holds what the bit-by-bit reading
// of the frames gives.
TEST_F(Trc, RandomTraceAgainstReference)
{
    const char* const dbc = "BU_: N\n"
                            "BO_ 416 Drive: 8 N\n"
                            " SG_ Speed : 0|16@1+ (0.1,0) [0|6553.5] \"km/h\" N\n"
                            " SG_ Gear : 16|1@1+ (1,0) [0|1] \"\" N\n"
                            "BO_ 688 Other: 8 N\n"
                            " SG_ Level : 4|12@0- (0.5,-3) [0|0] \"%\" N\n"
                            "BO_ 291 Mux: 8 N\n"
                            " SG_ Sel M : 0|2@1+ (1,0) [0|3] \"\" N\n"
                            " SG_ Low m0 : 8|16@0- (0.25,1) [0|0] \"\" N\n"
                            " SG_ High m1 : 8|16@1- (1,-2) [0|0] \"\" N\n"
                            " SG_ Both : 40|24@0+ (1,0) [0|0] \"\" N\n";
    useDbc(dbc);
    std::unique_ptr<DBCReaderLib> reader(loadDbc(folder.path(), "reference.dbc", dbc));
    std::mt19937 random(11);
    std::vector<mdf::CANRecord> frames;
    std::vector<std::size_t> busHeavy;
    std::string text = header;
    std::int64_t tenths = 20000;
    for (int i = 0; i < 600; ++i) {
        if (random() % 4 != 0)
            tenths += static_cast<std::int64_t>(random() % 40);
        const std::int64_t stamp = tenths * 100000;
        char time[32];
        std::snprintf(time, sizeof time, "%lld.%lld", static_cast<long long>(tenths / 10),
            static_cast<long long>(tenths % 10));
        const unsigned kind = static_cast<unsigned>(random() % 20);
        if (kind == 0) {
            // Marks the first sample of its time.
            std::size_t first = frames.size();
            while (first > 0 && frames[first - 1].TimeStamp.count() == stamp)
                --first;
            busHeavy.push_back(first);
            frames.push_back(frame(0x1FFFFFFF, {}, stamp));
            text += std::to_string(i + 1) + ") " + time + " Warng FFFFFFFF 4 00 00 00 08\n";
            continue;
        }
        if (kind == 1) {
            frames.push_back(frame(4, {}, stamp));
            text += std::to_string(i + 1) + ") " + time + " Error 00000004 0 \n";
            continue;
        }
        const std::uint32_t ids[] = { 0x1A0, 0x2B0, 0x123, 0x555 };
        const std::uint32_t id = ids[random() % 4];
        std::vector<std::uint8_t> bytes(random() % 9);
        char line[96];
        std::snprintf(line, sizeof line, "%d) %s Rx %08X %zu ", i + 1, time, id, bytes.size());
        text += line;
        for (auto& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
            std::snprintf(line, sizeof line, " %02X", byte);
            text += line;
        }
        text += "\n";
        frames.push_back(frame(id, bytes, stamp));
    }
    std::vector<double> time;
    for (const mdf::CANRecord& record : frames)
        time.push_back(static_cast<double>(record.TimeStamp.count() / 1000000) / 1000.0);
    std::vector<double> heavy(frames.size(), 0.0);
    for (std::size_t sample : busHeavy)
        heavy[sample] = 1.0;

    // Blocks of 300 bytes: runs of equal times go on from block to block.
    for (const auto& run : { std::make_pair(1, 0), std::make_pair(3, 0), std::make_pair(3, 300) }) {
        SCOPED_TRACE(testing::Message() << run.first << " threads, blocks of " << run.second);
        source.SetThreadLimit(run.first);
        // Several threads also for the few frames of a test.
        source.SetValuesPerThread(1);
        source.blockSize = static_cast<std::size_t>(run.second);
        convertText(text);
        EXPECT_EQ(values("t"), time);
        EXPECT_EQ(values("Warning_BusHeavy"), heavy);
        EXPECT_EQ(values("Error_StuffError").size(), frames.size());
        expectMessages(frames, *reader, { 0x1A0u, 0x2B0u, 0x123u });
    }
}

TEST_F(Trc, MissingFile)
{
    MessageCapture log;
    convertFile(folder.file("none.trc"));
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^Invalid input file: '.*none\\.trc'$")), 1);
    EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
}

} // namespace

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
    // A remote request alone is no news.
    EXPECT_EQ(source.strReadError(), QString());
    EXPECT_EQ(source.oReadNotes(), QStringList());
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

// A frame line of identifier 0x100 at `tenths` of a millisecond with one data byte, or with
// `bytes` as written and `count` as its data count.
std::string line(int number, int tenths, const std::string& bytes = "07", int count = 1)
{
    return " " + std::to_string(number) + ") " + std::to_string(tenths / 10) + "."
        + std::to_string(tenths % 10) + " Rx 100 " + std::to_string(count) + " " + bytes + "\n";
}

struct TextRow
{
    const char* name;
    std::string text;
    // A critical message (empty: none; the conversion then hands over "t" alone), the samples
    // of "t" in seconds and of ID0x100_A, the read error after "<file>: " (empty: none), and the
    // notes, each after "<file>: ".
    const char* critical;
    std::vector<double> time;
    std::vector<double> a;
    std::string readError;
    std::vector<std::string> notes;
    const char* file = "trace.trc";
    // Where not -1: reading the file fails with an input/output error once so many of its bytes
    // were read.
    std::int64_t failAfter = -1;
};

// Every way the reading of a text trace ends, and what the source tells of it: the end of the
// data (quiet, but for the lines that were no frame: a note, remote requests aside), a line
// whose data bytes do not number its count or a failure to read the file (a read error; the
// frames of the whole lines before it converted, none after it), and the refusals (no frame,
// another version, a failure before the end of the first line, no file).
TEST_F(Trc, WaysTheReadingEnds)
{
    const std::string garbageLine(1 << 20, 'x');
    // Frames at 1 ms, 2 ms, ... with data 1, 2, ...
    auto frames = [](int count, int first = 1) {
        std::string text;
        for (int i = first; i < first + count; ++i) {
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02X", i & 0xFF);
            text += line(i, 10 * i, byte);
        }
        return text;
    };
    // Their times in seconds ("t" holds whole milliseconds), and their data bytes.
    auto times = [](int count) {
        std::vector<double> values;
        for (int i = 1; i <= count; ++i)
            values.push_back(i / 1000.0);
        return values;
    };
    auto bytes = [](int count) {
        std::vector<double> values;
        for (int i = 1; i <= count; ++i)
            values.push_back(i % 256);
        return values;
    };
    // 1,000 frames, the last line cut inside its bytes (its count says 8).
    const std::string cutLast = std::string(header) + ";$STARTTIME=44000.5\n" + frames(999)
        + " 1000) 1000.0 Rx 100 8 01 02";
    // 20 frames, 500 lines with a CAN FD count (a count of two digits) from line 303 on, 20
    // frames; a remote request before them.
    std::string fdLines = std::string(header) + " 1) 0.5 Rx 0704 1 RTR\n" + frames(20);
    for (int i = 0; i < 280; ++i)
        fdLines += ";comment\n";
    for (int i = 0; i < 500; ++i)
        fdLines += " 21) 21.0 Rx 100 12 00 00 00 00 00 00 00 00 00 00 00 00\n";
    fdLines += frames(20, 21);
    // 1,500 frames; the bytes up to the end of frame line k (the version line is line 1).
    const std::string longTrace = std::string(header) + frames(1500);
    auto through = [&](int k) {
        return static_cast<std::int64_t>(std::string(header).size() + frames(k).size());
    };
    const std::string logTrace =
        "***START DATE AND TIME 1:1:2024 0:0:0:0***\n"
        "10:00:00:0000 Rx 1 0x100 s 1 07\n10:00:00:0010 Rx 1 0x100 s 1 09\n"
        "10:00:00:0020 Rx 1 0x100 s 1 0B\n";
    const TextRow rows[] = {
        { "whole trace", std::string(header) + frames(3), "", times(3), bytes(3), "", {} },
        { "comments only", ";$FILEVERSION=1.1\n;one\n;two\n", "^Empty input file: '.*trace\\.trc'$",
            {}, {}, "", {} },
        { "version 1.10", ";$FILEVERSION=1.10\n 1) 1.5 Rx 100 1 07\n", "", { 0.001 }, { 7 }, "",
            {} },
        { "no version line", " 1) 1.5 Rx 100 1 07\n", "^FileVersion '0' currently not supported!$",
            {}, {}, "", {} },
        { "last line cut inside its bytes", cutLast, "", times(999), bytes(999),
            "Line 1002: the frame has 2 data bytes, its count says 8; the first 999 frames were "
            "converted",
            {} },
        { "count mismatch in the middle",
            std::string(header) + line(1, 15) + line(2, 25, "07 08") + "nonsense\n" + line(3, 35),
            "", { 0.001 }, { 7 },
            "Line 3: the frame has 2 data bytes, its count says 1; the first frame was converted",
            {} },
        { "count mismatch at the first frame line",
            std::string(header) + "nonsense\n" + line(1, 15, "", 1) + line(2, 25), "", {}, {},
            "Line 3: the frame has 0 data bytes, its count says 1; no frame was converted",
            { "1 line was not read as frames, the first at line 2" } },
        { "blank and garbage lines",
            std::string(header) + "\n   \n 1) 1.5 Rx 100 1 07\nnonsense\n 2) 2.5 Rx 100 1 09\r\n"
                + garbageLine + "\n",
            "", { 0.001, 0.002 }, { 7, 9 }, "",
            { "2 lines were not read as frames, the first at line 5" } },
        { "CAN FD counts", fdLines, "", times(40), bytes(40), "",
            { "500 lines were not read as frames, the first at line 303" } },
        { "a remote request before a line that is no frame",
            std::string(header) + line(1, 15) + " 2) 2.0 Rx 0704 1 RTR\nnonsense\n", "", { 0.001 },
            { 7 }, "", { "1 line was not read as frames, the first at line 4" } },
        { "remote requests alone",
            std::string(header) + line(1, 15) + " 2) 2.0 Rx 0704 1 RTR\n" + line(3, 35), "",
            { 0.001, 0.003 }, { 7, 7 }, "", {} },
        // A frame too short for a signal: the signal reads as its offset there.
        { "empty data", std::string(header) + " 1) 3.0 Rx 100 0 \n", "", { 0.003 }, { 0 }, "",
            { "1 frame of 0x100 'Hundred' is shorter than its signals, which read as their "
              "offset there" } },
        { "version changes between frames",
            std::string(header) + " 1) 1.5 Rx 100 1 07\n;$FILEVERSION=2.0\n 2) 2.5 Rx 100 1 09\n",
            "^FileVersion '5' currently not supported!$", {}, {}, "", {} },
        // A ".log" reads on the same way.
        { "log: count mismatch after a frame",
            "10:00:00:0000 Rx 1 0x100 s 1 07\n10:00:00:0010 Rx 1 0x100 s 2 01\n"
            "10:00:00:0020 Rx 1 0x100 s 1 09\n",
            "", { 0.0 }, { 7 },
            "Line 2: the frame has 1 data byte, its count says 2; the first frame was converted",
            {}, "trace.log" },
        { "log: a line of no variant",
            "10:00:00:0000 Rx 1 0x100 s 1 07\n10:00:00:0010 rx 1 0x100 s 1 01\n", "", { 0.0 },
            { 7 }, "", { "1 line was not read as frames, the first at line 2" }, "trace.log" },
        // A read failure keeps the frames of the whole lines before it: inside a line, right
        // after a line end, before any frame line; before the first line end it refuses the
        // trace naming the cause.
        { "read failure inside frame line 1001", longTrace, "", times(1000), bytes(1000),
            "the trace cannot be read to its end: Input/output error; the first 1000 frames were "
            "converted",
            {}, "trace.trc", through(1000) + 5 },
        { "read failure right after a line end", longTrace, "", times(10), bytes(10),
            "the trace cannot be read to its end: Input/output error; the first 10 frames were "
            "converted",
            {}, "trace.trc", through(10) },
        { "read failure after the version line", longTrace, "", {}, {},
            "the trace cannot be read to its end: Input/output error; no frame was converted", {},
            "trace.trc", through(0) },
        { "read failure inside the first line", longTrace,
            "^Read error: .*trace\\.trc: Input/output error$", {}, {}, "", {}, "trace.trc", 5 },
        { "read failure at the first byte", longTrace,
            "^Read error: .*trace\\.trc: Input/output error$", {}, {}, "", {}, "trace.trc", 0 },
        // Where the reading fails at the end of the file, the end cannot be known.
        { "read failure at the end of the file", longTrace, "", times(1500), bytes(1500),
            "the trace cannot be read to its end: Input/output error; the first 1500 frames were "
            "converted",
            {}, "trace.trc", through(1500) },
        { "log: read failure inside line 3", logTrace, "", { 0.0 }, { 7 },
            "the trace cannot be read to its end: Input/output error; the first frame was "
            "converted",
            {}, "trace.log", static_cast<std::int64_t>(logTrace.find("10:00:00:0010")) + 3 },
    };
    // In one piece on one thread, and in blocks of 64 bytes on three.
    for (const auto& run : { std::make_pair(1, 0), std::make_pair(3, 64) })
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.name);
        SCOPED_TRACE(testing::Message() << run.first << " threads, blocks of " << run.second);
        source.SetThreadLimit(run.first);
        source.SetValuesPerThread(1);
        source.blockSize = static_cast<std::size_t>(run.second);
        source.readCall = row.failAfter >= 0 ? failingAfter(row.failAfter) : nullptr;
        MessageCapture log;
        ConversionTest::convertText(row.text, row.file);
        const QString file = QString::fromStdString(folder.file(row.file)) + QStringLiteral(": ");
        if (*row.critical != 0) {
            EXPECT_EQ(log.count(QtCriticalMsg, QString::fromLatin1(row.critical)), 1);
            EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
        } else {
            EXPECT_EQ(log.count(QtCriticalMsg), 0);
        }
        EXPECT_EQ(values("t"), row.time);
        EXPECT_EQ(values("ID0x100_A"), row.a);
        EXPECT_EQ(source.strReadError(),
            row.readError.empty() ? QString() : file + QString::fromStdString(row.readError));
        QStringList notes;
        for (const std::string& note : row.notes)
            notes << file + QString::fromStdString(note);
        EXPECT_EQ(source.oReadNotes(), notes);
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

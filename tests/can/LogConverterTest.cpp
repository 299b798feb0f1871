// The ".log" converter: start lines and dates, time stamps across midnight, skipped lines.

#include "FileConverterLOG.h"

#include "CanConversionSupport.h"
#include "DbcTestSupport.h"
#include "MessageCapture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

using namespace cantest;

namespace {

constexpr std::int64_t NS = 1000000000;

// Seconds of a UTC date and time since 1970-01-01, by the civil calendar (independent of the C
// library's time functions).
std::int64_t utcSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yoe = year - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

class Log : public ConversionTest
{
protected:
    void SetUp() override
    {
        useDbc("BU_: N\nBO_ 416 Drive: 8 N\n SG_ Speed : 0|8@1+ (1,0) [0|0] \"\" N\n");
    }

    void convertText(const std::string& text) { ConversionTest::convertText(text, "trace.log"); }

    std::int64_t start() const { return source.sGetFileStatistic().oStartTime.count(); }
    std::int64_t end() const { return source.sGetFileStatistic().oEndTime.count(); }
};

TEST_F(Log, StartLinesPaddedAndUnpadded)
{
    const TimeZone utc("UTC");
    const std::int64_t date = utcSeconds(2021, 7, 3) * NS;
    for (const char* line : { "***START DATE AND TIME 03:07:2021 09:05:07:12***",
             "***START DATE AND TIME 3:7:2021 9:5:7:12***" }) {
        SCOPED_TRACE(line);
        convertText(std::string(line) + "\n10:11:12:0001 Rx 1 0x1A0 s 1 05\n10:11:13:0000 Tx 1 0x1A0 s 1 06\n");
        EXPECT_EQ(start(), date + (10 * 3600 + 11 * 60 + 12) * NS + 100000);
        EXPECT_EQ(end(), date + (10 * 3600 + 11 * 60 + 13) * NS);
        EXPECT_EQ(values("t"), std::vector<double>({ 0.0, 0.999 }));
        EXPECT_EQ(values("ID0x1a0_Speed"), std::vector<double>({ 5, 6 }));
        const auto& lines = source.sGetFileStatistic().oInformationLines;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines.front(), QString::fromLatin1(line).mid(3).chopped(3));
    }
}

TEST_F(Log, Rows)
{
    const TimeZone utc("UTC");
    struct Row
    {
        const char* name;
        std::string text;
        std::vector<double> time;
        std::int64_t start;
    };
    const std::string startLine = "***START DATE AND TIME 24:12:2019 23:59:00:0***\n";
    const std::int64_t christmasEve = utcSeconds(2019, 12, 24) * NS;
    const Row rows[] = {
        { "past midnight", startLine + "23:59:59:0000 Rx 1 0x1A0 s 1 01\n00:00:01:0000 Rx 1 0x1A0 s 1 02\n",
            { 0.0, 2.0 }, christmasEve + (23 * 3600 + 59 * 60 + 59) * NS },
        { "fraction units of 100 us", startLine + "10:00:00:0000 Rx 1 0x1A0 s 1 01\n10:00:00:7890 Rx 1 0x1A0 s 1 02\n",
            { 0.0, 0.789 }, christmasEve + 10 * 3600 * NS },
        { "empty lines", startLine + "\n10:00:00:0000 Rx 1 0x1A0 s 1 01\n\n\r\n10:00:01:0000 Rx 1 0x1A0 s 1 02\n\n",
            { 0.0, 1.0 }, christmasEve + 10 * 3600 * NS },
        { "before any start line", "00:00:05:0000 Rx 1 0x1A0 s 1 01\n" + startLine + "10:00:00:0000 Rx 1 0x1A0 s 1 02\n",
            { 0.0, static_cast<double>((christmasEve + 10 * 3600 * NS - 5 * NS) / 1000000) / 1000.0 },
            5 * NS },
        // A frame only slightly earlier stays on its day.
        { "going back a little", startLine + "10:00:00:0000 Rx 1 0x1A0 s 1 01\n09:00:00:0000 Rx 1 0x1A0 s 1 02\n",
            { 0.0, -3600.0 }, christmasEve + 10 * 3600 * NS },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MessageCapture log;
        convertText(row.text);
        EXPECT_EQ(values("t"), row.time);
        EXPECT_EQ(start(), row.start);
        EXPECT_EQ(log.count(QtCriticalMsg), 0);
    }
}

// The variants a BUSMASTER log declares in its header lines, one small trace each.
TEST_F(Log, HeaderVariants)
{
    const TimeZone utc("UTC");
    const std::string startLine = "***START DATE AND TIME 3:7:2021 9:5:7:12***\n";
    const std::int64_t date = utcSeconds(2021, 7, 3) * NS;
    const std::int64_t sessionStart = date + (9 * 3600 + 5 * 60 + 7) * NS + 12000000;
    struct Row
    {
        const char* name;
        std::string text;
        std::vector<double> time;
        std::vector<double> speed;
        std::int64_t start;
        std::int64_t end;
    };
    const Row rows[] = {
        { "decimal", startLine + "***DEC***\n10:11:12:0001 Rx 1 416 s 1 005\n10:11:13:0000 Tx 1 0416 s 2 255 000\n",
            { 0.0, 0.999 }, { 5, 255 }, date + (10 * 3600 + 11 * 60 + 12) * NS + 100000,
            date + (10 * 3600 + 11 * 60 + 13) * NS },
        { "hexadecimal without 0x", startLine + "***HEX***\n10:11:12:0001 Rx 1 1A0 s 1 05\n10:11:13:0000 Tx 1 1A0 s 1 06\n",
            { 0.0, 0.999 }, { 5, 6 }, date + (10 * 3600 + 11 * 60 + 12) * NS + 100000,
            date + (10 * 3600 + 11 * 60 + 13) * NS },
        { "one-digit time fields", startLine + "1:2:3:4 Rx 1 0x1A0 s 1 05\n1:2:4:4 Rx 1 0x1A0 s 1 06\n",
            { 0.0, 1.0 }, { 5, 6 }, date + 3723 * NS + 400000, date + 3724 * NS + 400000 },
        // Each stamp counts from the frame before, the first from the start line.
        { "relative", startLine + "***RELATIVE MODE***\n0:0:0:0012 Rx 1 1A0 s 1 05\n0:0:1:0000 Rx 1 1A0 s 1 06\n0:0:0:5000 Rx 1 1A0 s 1 07\n",
            { 0.0, 1.0, 1.5 }, { 5, 6, 7 }, sessionStart + 1200000, sessionStart + 1200000 + 1500000000 },
        { "relative without a start line", "***HEX***\n***RELATIVE MODE***\n0:0:0:0012 Tx 1 1A0 s 1 05\n0:0:0:0010 Tx 1 1A0 s 1 06\n",
            { 0.0, 0.001 }, { 5, 6 }, 1200000, 2200000 },
        // Each stamp counts from the start line.
        { "absolute", startLine + "***ABSOLUTE MODE***\n0:0:1:0000 Rx 1 0x1A0 s 1 05\n0:0:3:5000 Rx 1 0x1A0 s 1 06\n",
            { 0.0, 2.5 }, { 5, 6 }, sessionStart + NS, sessionStart + 3500000000 },
        // A second session of the file starts again from its own header.
        { "relative, then system", startLine + "***RELATIVE MODE***\n0:0:1:0000 Rx 1 1A0 s 1 05\n"
                + "***START DATE AND TIME 4:7:2021 0:0:0:0***\n***SYSTEM MODE***\n0:0:2:0000 Rx 1 1A0 s 1 06\n",
            { 0.0, static_cast<double>((utcSeconds(2021, 7, 4) * NS + 2 * NS - sessionStart - NS) / 1000000) / 1000.0 },
            { 5, 6 }, sessionStart + NS, utcSeconds(2021, 7, 4) * NS + 2 * NS },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MessageCapture log;
        convertText(row.text);
        EXPECT_EQ(values("t"), row.time);
        EXPECT_EQ(values("ID0x1a0_Speed"), row.speed);
        EXPECT_EQ(start(), row.start);
        EXPECT_EQ(end(), row.end);
        EXPECT_EQ(log.count(QtCriticalMsg), 0);
        EXPECT_EQ(log.count(QtWarningMsg), 0);
    }
}

TEST_F(Log, RemoteRequestsAreCountedAsSuch)
{
    MessageCapture log;
    convertText("10:00:00:0000 Rx 1 0x1A0 s 1 01\n"
                "10:00:01:0000 Rx 1 0x1A0 sr 1\n"
                "10:00:02:0000 Tx 1 0x18FF0000 xr 8 \n"
                "10:00:03:0000 Tx 1 0x1A0 s 1 05\n");
    EXPECT_EQ(values("ID0x1a0_Speed"), std::vector<double>({ 1, 5 }));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Skipped 2 lines \\(2 remote requests, 0 unreadable\\), the first at line 2$")), 1);
}

// A trace grouped by identifier is not in time order: its end is its latest stamp, so no
// message's time to the end is negative.
TEST_F(Log, TraceNotInTimeOrderEndsAtItsLatestStamp)
{
    const TimeZone utc("UTC");
    useDbc("BU_: N\nBO_ 416 A: 1 N\n SG_ V : 0|8@1+ (1,0) [0|0] \"\" N\n"
           "BO_ 432 B: 1 N\n SG_ V : 0|8@1+ (1,0) [0|0] \"\" N\n");
    convertText("***START DATE AND TIME 1:1:2020 0:0:0:0***\n"
                "10:00:00:0000 Rx 1 0x1A0 s 1 01\n"
                "10:00:00:0100 Rx 1 0x1A0 s 1 02\n"
                "10:00:00:0200 Rx 1 0x1A0 s 1 03\n"
                "10:00:00:0050 Rx 1 0x1B0 s 1 04\n"
                "10:00:00:0150 Rx 1 0x1B0 s 1 05\n");
    // Samples in file order; the end lies at 20 ms, the third line.
    EXPECT_EQ(values("CycleTime_ID0x1a0"), std::vector<double>({ 0.01, 0.01, 0.0, 0.0, 0.0 }));
    EXPECT_EQ(values("CycleTime_ID0x1b0"), std::vector<double>({ 0.0, 0.0, 0.0, 0.01, 0.005 }));
    EXPECT_EQ(values("ID0x1b0_V"), std::vector<double>({ 0, 0, 0, 4, 5 }));
    EXPECT_EQ(end(), (utcSeconds(2020, 1, 1) + 10 * 3600) * NS + 20000000);
}

TEST_F(Log, UnreadableLinesAreSkippedAndReported)
{
    MessageCapture log;
    convertText("***START DATE AND TIME 1:1:2020 0:0:0:0***\n"
                "10:00:00:0000 Rx 1 0x1A0 s 1 01\n"
                "10:00:01:0000 rx 1 0x1A0 s 1 02\n"
                "10:00:02:0000 Rz 1 0x1A0 s 1 03\n"
                "10:00:03:0000 Rx 1 0x1A0 s 12 04\n"
                "10:00:04:0000 Tx 1 0x1A0 s 1 05\n");
    EXPECT_EQ(values("t"), std::vector<double>({ 0.0, 4.0 }));
    EXPECT_EQ(values("ID0x1a0_Speed"), std::vector<double>({ 1, 5 }));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Skipped 3 lines \\(0 remote requests, 3 unreadable\\), the first at line 3$")), 1);
}

// A line whose bytes do not number its count ends the reading: the frames before it are
// converted, and the source says where the reading stopped.
TEST_F(Log, MismatchEndsTheReading)
{
    MessageCapture log;
    convertText("10:00:00:0000 Rx 1 0x1A0 s 1 05\n10:00:01:0000 Rx 1 0x1A0 s 2 01\n"
                "10:00:02:0000 Rx 1 0x1A0 s 1 07\n");
    EXPECT_EQ(log.count(QtCriticalMsg), 0);
    EXPECT_EQ(values("ID0x1a0_Speed"), std::vector<double>({ 5 }));
    EXPECT_EQ(source.strReadError(),
        QString::fromStdString(folder.file("trace.log"))
            + QStringLiteral(": Line 2: the frame has 1 data byte, its count says 2; the first "
                             "frame was converted"));
    // At the first frame line nothing is converted; no "Empty input file" besides.
    convertText("10:00:00:0000 Rx 1 0x1A0 s 2 01\n");
    EXPECT_EQ(log.count(QtCriticalMsg), 0);
    EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
    EXPECT_TRUE(source.strReadError().endsWith(QLatin1String("; no frame was converted")));
}

// The time axis does not depend on the time zone; the absolute stamps do, by the zone's
// standard offset (no daylight saving time on the start date).
TEST_F(Log, TimeZones)
{
    const std::string text = "***START DATE AND TIME 15:07:2022 8:00:00:0***\n"
                             "01:30:00:0000 Rx 1 0x1A0 s 1 01\n"
                             "02:30:00:5000 Rx 1 0x1A0 s 1 02\n"
                             "23:30:00:0000 Rx 1 0x1A0 s 1 03\n"
                             "00:10:00:0000 Rx 1 0x1A0 s 1 04\n";
    std::vector<double> utcTime;
    std::int64_t utcStart = 0;
    {
        const TimeZone utc("UTC");
        convertText(text);
        utcTime = values("t");
        utcStart = start();
    }
    const TimeZone berlin("Europe/Berlin");
    convertText(text);
    EXPECT_EQ(values("t"), utcTime);
    EXPECT_EQ(utcTime, std::vector<double>({ 0.0, 3600.5, 79200.0, 81600.0 }));
    EXPECT_EQ(utcStart, (utcSeconds(2022, 7, 15) + 5400) * NS);
    EXPECT_EQ(start(), utcStart - 3600 * NS);
}

// Two BUSMASTER logs written by other tools; their facts from the folder's notes, the stamps
// read off their first and last frame lines (and their start lines) by the civil calendar.
TEST_F(Log, BusmasterFixtures)
{
    const std::string folderPath = std::string(SCOPELIX_SHARED_FIXTURES) + "/can/log";
    if (!std::ifstream(folderPath + "/Log_Filter_02.log").good())
        GTEST_SKIP() << "CAN fixtures not found in " << folderPath;
    const TimeZone utc("UTC");
    useDbc("BU_: N\nBO_ 21 Filter: 8 N\n SG_ B0 : 0|8@1+ (1,0) [0|0] \"\" N\n"
           "BO_ 9 Excel: 8 N\n SG_ B0 : 0|8@1+ (1,0) [0|0] \"\" N\n");
    struct Row
    {
        const char* file;
        std::uint32_t id;
        int frames;
        std::int64_t start;
        std::int64_t end;
        std::int64_t last;
    };
    const Row rows[] = {
        // Decimal, 91 sessions from 2013 to 2016, the directions a little out of order: from
        // 14:08:20:4009 on 14 May 2013 to the last session's latest frame, 19:27:43:6689 on 24
        // February 2016, the line before the last (19:27:43:6679).
        { "Log_Filter_02.log", 21, 5181, utcSeconds(2013, 5, 14, 14, 8, 20) * NS + 400900000,
            utcSeconds(2016, 2, 24, 19, 27, 43) * NS + 668900000,
            utcSeconds(2016, 2, 24, 19, 27, 43) * NS + 667900000 },
        // Relative, hexadecimal identifiers without "0x", no start line: the first frame 1.2 ms
        // after 1970-01-01, each further one 1.0 ms after the one before.
        { "TestLogToExcel.log", 9, 6049, 1200000, 1200000 + 6048 * 1000000LL,
            1200000 + 6048 * 1000000LL },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        MessageCapture log;
        convertFile(folderPath + "/" + row.file);
        EXPECT_EQ(log.count(QtCriticalMsg), 0);
        // Read to their end, every line a frame: nothing to tell.
        EXPECT_EQ(source.strReadError(), QString());
        EXPECT_EQ(source.oReadNotes(), QStringList());
        const sFileStatistic& statistic = source.sGetFileStatistic();
        EXPECT_EQ(statistic.iSampleCount, row.frames);
        EXPECT_EQ(statistic.oEntries.at(row.id).iFrameCount, row.frames);
        EXPECT_EQ(start(), row.start);
        EXPECT_EQ(end(), row.end);
        const std::vector<double> t = values("t");
        ASSERT_EQ(t.size(), static_cast<std::size_t>(row.frames));
        EXPECT_EQ(t.front(), 0.0);
        EXPECT_EQ(t.back(), static_cast<double>((row.last - row.start) / 1000000) / 1000.0);
        const QString signal = QStringLiteral("ID0x%1_B0").arg(row.id, 0, 16);
        EXPECT_EQ(values(qPrintable(signal)).size(), static_cast<std::size_t>(row.frames));
    }
}

TEST_F(Log, CandumpLogIsNoTrace)
{
    const std::string path
        = std::string(SCOPELIX_SHARED_FIXTURES) + "/can/expected/log/single_can_bus_1_CAN.log";
    if (!std::ifstream(path).good())
        GTEST_SKIP() << "CAN fixtures not found in " << path;
    MessageCapture log;
    convertFile(path);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^Empty input file: '.*single_can_bus_1_CAN\\.log'$")), 1);
    EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
}

} // namespace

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

TEST_F(Log, MismatchAborts)
{
    MessageCapture log;
    convertText("10:00:00:0000 Rx 1 0x1A0 s 2 01\n");
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^Inconsistent message data! Abort conversion$")), 1);
    EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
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

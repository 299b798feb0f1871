// The small parts of a conversion: the time base, the statistic's time text, the texts taken from
// files, and the LOG converter's per-frame log lines.

#include "CanText.h"
#include "FileConverterBase.h"
#include "FileStatistic.h"

#include "CanConversionSupport.h"
#include "DbcTestSupport.h"
#include "MessageCapture.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace cantest;

namespace {

// Each frame's sample is that of the first frame with its stamp, whether the stamps rise, repeat
// or go back.
TEST(TimeMap, FirstSampleOfEachStamp)
{
    const std::vector<std::int64_t> stamps = { 10, 20, 20, 30, 15, 20, 15, 40, 10, 40, 5, 5 };
    TimeMap map;
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        std::size_t first = i;
        for (std::size_t j = 0; j < i; ++j) {
            if (stamps[j] == stamps[i]) {
                first = j;
                break;
            }
        }
        EXPECT_EQ(map.iSample(std::chrono::nanoseconds(stamps[i]), static_cast<int>(i)),
            static_cast<int>(first))
            << "frame " << i;
    }
    // Stamps 256 ns apart stay apart (as doubles near 2^62 ns they would merge).
    TimeMap fine;
    const std::int64_t base = std::int64_t(1) << 61;
    EXPECT_EQ(fine.iSample(std::chrono::nanoseconds(base), 0), 0);
    EXPECT_EQ(fine.iSample(std::chrono::nanoseconds(base + 1), 1), 1);
    EXPECT_EQ(fine.iSample(std::chrono::nanoseconds(base), 2), 0);
}

TEST(FileStatistic, TimeText)
{
    const TimeZone utc("UTC");
    EXPECT_EQ(strFormatTime(std::chrono::nanoseconds(0)), QStringLiteral("1970.01.01 00:00:00"));
    // Cut toward zero to whole seconds.
    EXPECT_EQ(strFormatTime(std::chrono::nanoseconds(1639837704999999999)),
        QStringLiteral("2021.12.18 14:28:24"));
    // The seconds count as an unsigned 32-bit number: -1 s is 2106-02-07 06:28:15.
    EXPECT_EQ(strFormatTime(std::chrono::seconds(-1)), QStringLiteral("2106.02.07 06:28:15"));
    const TimeZone berlin("Europe/Berlin");
    EXPECT_EQ(strFormatTime(std::chrono::nanoseconds(0)), QStringLiteral("1970.01.01 01:00:00"));
    EXPECT_TRUE(DbcTraceInformation().strMessageName == QStringLiteral("No DBC information"));
}

TEST(CanText, Utf8ElseLatin1)
{
    EXPECT_EQ(strFromFileText(std::string("\xc2\xb0/s")), QString(QChar(0xB0)) + QStringLiteral("/s"));
    EXPECT_EQ(strFromFileText(std::string("\xb0/s")), QString(QChar(0xB0)) + QStringLiteral("/s"));
    EXPECT_EQ(strFromFileText(std::string("Gr\xc3\xb6\xc3\x9f" "e")),
        QStringLiteral("Gr") + QChar(0xF6) + QChar(0xDF) + QLatin1Char('e'));
    // A cut sequence at the end is no valid UTF-8.
    EXPECT_EQ(strFromFileText(std::string("a\xc3")), QStringLiteral("a") + QChar(0xC3));
    EXPECT_EQ(strFromFileText(std::string()), QString());
}

// IO names and units from a DBC written in Latin-1 and one in UTF-8 read alike.
TEST(CanText, NamesAndUnitsOfIos)
{
    dbctest::TempFolder folder;
    for (const char* unit : { "\xb0" "C", "\xc2\xb0" "C" }) {
        SCOPED_TRACE(unit);
        TestSource source;
        const std::string dbc = folder.file("units.dbc");
        dbctest::writeFile(dbc,
            std::string("BU_: N\nBO_ 1 M: 1 N\n SG_ T\xe4m : 0|8@1+ (1,0) [0|0] \"") + unit
                + "\" N\n");
        ASSERT_TRUE(source.LoadDbcFiles({ QString::fromStdString(dbc) }));
        const std::string trace = folder.file("t.trc");
        dbctest::writeFile(trace, ";$FILEVERSION=1.1\n 1) 1.0 Rx 1 1 05\n");
        source.setFile(QString::fromStdString(trace));
        source.convertOnWorker();
        const QSharedPointer<MyIO> io = source.io(QStringLiteral("ID0x1_Taem"));
        ASSERT_TRUE(io) << source.ioNames().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(io->getUnit(), QString(QChar(0xB0)) + QLatin1Char('C'));
        EXPECT_EQ(io->getOriginalName(), QStringLiteral("ID0x1_T") + QChar(0xE4) + QLatin1Char('m'));
    }
}

// The two lines per ".log" frame are off unless their category is switched on.
TEST(LogFrameLines, OffByDefault)
{
    dbctest::TempFolder folder;
    TestSource source;
    const std::string dbc = folder.file("m.dbc");
    dbctest::writeFile(dbc, "BU_: N\nBO_ 1 M: 1 N\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" N\n");
    ASSERT_TRUE(source.LoadDbcFiles({ QString::fromStdString(dbc) }));
    const std::string trace = folder.file("t.log");
    dbctest::writeFile(trace, "10:00:00:0000 Rx 1 0x1 s 1 01\n10:00:01:2500 Rx 1 0x1 s 1 02\n");
    source.setFile(QString::fromStdString(trace));
    {
        MessageCapture log;
        source.convertOnWorker();
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Time ")), 0);
    }
    QLoggingCategory::setFilterRules(QStringLiteral("scopelix.can.log.frames.info=true"));
    {
        MessageCapture log;
        source.clear();
        source.convertOnWorker();
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Time -?\\d+ 10:00:01:2500$")), 1);
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^Time 1$")), 1);
    }
    QLoggingCategory::setFilterRules(QString());
}

} // namespace

// Formula channels across a reload of their file, evaluated in the embedded interpreter.

#include "DataCsv.h"
#include "FormulaEngine.h"
#include "FormulaTestSupport.h"
#include "MyChannel.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each test gets a fresh temporary directory and its own DataCsv source. The formula engine is
// started once for the whole suite.
class FormulaReload : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { startFormulaEngine(); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("speeds.csv"));
    }

    void write(const QByteArray& content) { writeSettled(path, content); }

    // Registers the channel with the source and returns the same pointer, so a test can check that
    // this object survives a reload.
    QSharedPointer<MyChannel> formula(const QString& text)
    {
        auto channel = QSharedPointer<MyChannel>::create(&source, text);
        source.addChannel(channel, false);
        return channel;
    }

    QTemporaryDir dir;
    QString path;
    DataCsv source;
};

// Computes factor*v + offset for each element, in order. For example, {300,400,500} with factor 2
// and offset 0 gives {600,800,1000}.
std::vector<double> scaled(const std::vector<double>& values, double factor, double offset)
{
    std::vector<double> result;
    for (const double v : values)
        result.push_back(factor * v + offset);
    return result;
}

} // namespace

TEST_F(FormulaReload, ChannelsKeepTheirObjectsAndSeeTheNewData)
{
    write("t,Speed [rpm],Motor-Temp\n0,100,20\n1,200,21\n");
    source.init(path);
    source.open(path);
    QSharedPointer<MyChannel> plain =
        QSharedPointer<MyChannel>::create(source.getIO(QStringLiteral("Speed [rpm]")));
    source.addChannel(plain, false);
    // Registered from the end of the chain back: only the levels give the right order.
    QSharedPointer<MyChannel> plus = formula(QStringLiteral("speed2+Motor_Temp//plus"));
    // The formulas refer to "Speed [rpm]" as Speed__rpm_ and to Motor-Temp as Motor_Temp, as the
    // expected values show. The part after // names the channel (checked at 83).
    QSharedPointer<MyChannel> speed2 = formula(QStringLiteral("Speed__rpm_*2//speed2"));
    ASSERT_TRUE(speed2->isValid()) << speed2->getError().toStdString();
    ASSERT_TRUE(plus->isValid()) << plus->getError().toStdString();
    // speed2 is {100,200}*2 = {200,400}, and plus adds Motor-Temp {20,21}, which gives {220,421}.
    EXPECT_EQ(plus->getArray(), (std::vector<double> { 220, 421 }));

    const std::vector<double> speeds { 300, 400, 500 };
    const std::vector<double> temps { 22, 23, 24 };
    write("t,Speed [rpm],Motor-Temp\n0,300,22\n1,400,23\n2,500,24\n");
    // The spy is attached before reload() so that it catches the signal, which must fire exactly
    // once.
    QSignalSpy reloaded(&source, &DataSource::sourceReloaded);
    source.reload();
    ASSERT_EQ(reloaded.count(), 1);

    // The count stays at three (plain, plus, speed2): the reload keeps these objects and adds no
    // copies.
    EXPECT_EQ(source.getChannels().size(), 3);
    EXPECT_EQ(plain->getArray(), speeds);
    EXPECT_TRUE(plain->getFunction().isEmpty());
    EXPECT_TRUE(plain->isValid());
    EXPECT_EQ(speed2->getArray(), scaled(speeds, 2, 0));
    EXPECT_EQ(speed2->getName(), QStringLiteral("speed2"));
    // plus is expected to be 2*speeds + temps = {622,823,1024}.
    std::vector<double> expected = scaled(speeds, 2, 0);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] += temps[i];
    EXPECT_EQ(plus->getArray(), expected);
    EXPECT_TRUE(plus->isValid()) << plus->getError().toStdString();

    // A column the formula needs is gone: the channel stays, invalid, and comes back with it.
    write("t,Speed [rpm]\n0,1\n");
    source.reload();
    EXPECT_TRUE(source.getChannels().contains(plus));
    EXPECT_FALSE(plus->isValid());
    // speed2 still works from the remaining Speed column: 1*2 = 2.
    EXPECT_EQ(speed2->getArray(), std::vector<double> { 2 });
    write("t,Speed [rpm],Motor-Temp\n0,5,1\n");
    source.reload();
    EXPECT_TRUE(plus->isValid()) << plus->getError().toStdString();
    // After the column comes back, plus = 5*2 + 1 = 11.
    EXPECT_EQ(plus->getArray(), std::vector<double> { 11 });
}

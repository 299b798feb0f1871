// Re-reading a file source after its file changed: scheduling and the wait for the file to
// settle, the signals, channels kept across the re-read, retries after failed reads, the file
// watcher, and reloads or closes that arrive while a reload runs.

#include "DataCsv.h"
#include "DataPad.h"
#include "Settings.h"
#include "TestSupport.h"

#include "libQ7Plc/ScopelixQ5Data.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace NVirdak::NLibQ7Plc;

namespace {

// The sources with their watcher's list in view.
template <typename Source> class Watched : public Source
{
public:
    QStringList watched() const { return this->mWatcher.files(); }
    // What the watcher does itself when the file is deleted or replaced.
    void dropFromWatcher() { this->mWatcher.removePath(this->getFileName()); }
};

void writeTrace(const QString& path, const std::vector<double>& time, const std::vector<double>& a)
{
    CScopelixQ5Data trace;
    *trace.poGetIoTime()->poGetValues() = time;
    auto* io = new CScopelixQ5Io(CScopelixQ5Io::eTypeAnalog);
    io->SetName(CScopelixQ5String("a"));
    *io->poGetValues() = a;
    trace.Add(io);
    trace.uiWrite(QFile::encodeName(path).toStdString());
    setLastChange(path, QDateTime::currentDateTime().addSecs(-3600));
}

// Runs the reload that is scheduled, as its timer would.
void fire(FileSource& source)
{
    ASSERT_NE(source.scheduledReload(), -1) << "no reload scheduled";
    source.reload();
}

// Replaces the file at path by a new one, the way editors and loggers save: write beside it,
// then rename over it.
void replaceByRename(const QString& path, const QByteArray& content)
{
    const QString next = path + QStringLiteral(".new");
    writeSettled(next, content);
    ASSERT_EQ(
        std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()), 0);
}

const QByteArray kSpeeds = "t,Speed [rpm],Motor-Temp,1st\n0,100,20,1\n1,200,21,2\n";
const QByteArray kSpeedsNew = "t,Speed [rpm],Motor-Temp,1st\n0,300,22,3\n1,400,23,4\n2,500,24,5\n";

class FileReload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Settings::getInstance()->setViewType(ViewType::Auto);
        csvPath = dir.filePath(QStringLiteral("speeds.csv"));
        padPath = dir.filePath(QStringLiteral("trace.dat"));
    }

    Watched<DataCsv>& openCsv(const QByteArray& content)
    {
        writeSettled(csvPath, content);
        csv = std::make_unique<Watched<DataCsv>>();
        csv->init(csvPath);
        csv->open(csvPath);
        return *csv;
    }

    Watched<DataPad>& openPad()
    {
        writeTrace(padPath, { 0, 1 }, { 5, 6 });
        pad = std::make_unique<Watched<DataPad>>();
        pad->init(padPath);
        pad->open(padPath);
        return *pad;
    }

    QSharedPointer<MyChannel> plainChannel(DataSource& source, const QString& original)
    {
        QSharedPointer<MyChannel> channel;
        for (const QSharedPointer<MyIO>& io : source.getIOs(QString())) {
            if (io->getOriginalName() == original)
                channel = QSharedPointer<MyChannel>::create(io);
        }
        EXPECT_TRUE(channel) << original.toStdString();
        if (channel)
            source.addChannel(channel, false);
        return channel;
    }

    QSharedPointer<MyChannel> formulaChannel(DataSource& source, const QString& formula)
    {
        auto channel = QSharedPointer<MyChannel>::create(&source, formula);
        source.addChannel(channel, false);
        return channel;
    }

    QTemporaryDir dir;
    QString csvPath;
    QString padPath;
    std::unique_ptr<Watched<DataCsv>> csv;
    std::unique_ptr<Watched<DataPad>> pad;
};

} // namespace

TEST_F(FileReload, TwoNotificationsGiveOneReload)
{
    Watched<DataPad>& source = openPad();
    QSignalSpy reloaded(&source, &DataSource::sourceReloaded);
    source.onFileChanged(dir.filePath(QStringLiteral("other.dat")));
    EXPECT_FALSE(source.isReloadPending());
    EXPECT_EQ(source.scheduledReload(), -1);

    writeTrace(padPath, { 0, 1, 2 }, { 7, 8, 9 });
    source.onFileChanged(padPath);
    source.onFileChanged(padPath);
    EXPECT_TRUE(source.isReloadPending());
    EXPECT_EQ(source.scheduledReload(), FileSource::kRetryStep);
    // The timer itself runs the reload.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reloaded.count() == 1; }, 10000));
    EXPECT_EQ(source.scheduledReload(), -1);
    EXPECT_FALSE(source.isReloadPending());
    EXPECT_EQ(describeIOs(source),
        (QStringList { QStringLiteral("t=0,1,2"), QStringLiteral("a=7,8,9") }));
    EXPECT_EQ(reloaded.count(), 1);
}

TEST_F(FileReload, BurstIsReadOnceAfterItSettled)
{
    Watched<DataPad>& source = openPad();
    const QDateTime start = QDateTime::currentDateTime();
    QDateTime clock = start;
    source.setClock([&clock] { return clock; });
    QSignalSpy reloaded(&source, &DataSource::sourceReloaded);
    MessageLog log;

    // Three writes 100 ms apart, each followed by its notification and the timer's 100 ms.
    for (int burst = 0; burst < 3; ++burst) {
        writeTrace(padPath, { 0 }, { double(burst) });
        setLastChange(padPath, clock);
        source.onFileChanged(padPath);
        fire(source);
        clock = clock.addMSecs(100);
    }
    const QDateTime last = start.addMSecs(200);
    // Until the last change is older than 500 ms the reload is put off, 100 ms at a time: each
    // put-off schedules the next attempt one retry step ahead, not the age threshold.
    int putOffs = 3;
    while (clock <= last.addMSecs(500)) {
        EXPECT_EQ(reloaded.count(), 0);
        fire(source);
        EXPECT_EQ(source.scheduledReload(), 100);
        ++putOffs;
        clock = clock.addMSecs(100);
    }
    EXPECT_EQ(source.getRetryCount(), putOffs);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^load ")), 0);
    fire(source);
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^load ")), 1);
    EXPECT_EQ(describeIOs(source), (QStringList { QStringLiteral("t=0"), QStringLiteral("a=2") }));
    EXPECT_EQ(source.scheduledReload(), -1);
    // The last change, at start + 200 ms, is read at the first step past start + 700 ms.
    EXPECT_EQ(putOffs, 8);
}

TEST_F(FileReload, FileThatKeepsChangingIsReadAfterTheLastPutOff)
{
    Watched<DataCsv>& source = openCsv(kSpeeds);
    writeSettled(csvPath, kSpeedsNew);
    const QDateTime changed = QDateTime::currentDateTime();
    setLastChange(csvPath, changed);
    // The clock never moves past the change.
    source.setClock([changed] { return changed; });
    QSignalSpy reloaded(&source, &DataSource::sourceReloaded);
    MessageLog log;
    source.onFileChanged(csvPath);
    for (int putOff = 1; putOff <= FileSource::kMaxPutOffs; ++putOff) {
        fire(source);
        ASSERT_EQ(source.getRetryCount(), putOff);
        ASSERT_EQ(source.scheduledReload(), 100) << "put-off " << putOff;
    }
    EXPECT_EQ(reloaded.count(), 0);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^File reload timeout ")), 0);
    fire(source);
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^File reload timeout .*speeds\\.csv$")), 1);
    EXPECT_EQ(source.getT()->size(), 3);
}

TEST_F(FileReload, SignalsOfACompletedReload)
{
    RecordingEvaluator evaluator;
    Watched<DataCsv>& source = openCsv(kSpeeds);
    plainChannel(source, QStringLiteral("Speed [rpm]"));
    formulaChannel(source, QStringLiteral("Speed__rpm_*2//twice"));
    QStringList order;
    QObject::connect(&source, &DataSource::dataChanged, [&](DataSource* from) {
        EXPECT_EQ(from, &source);
        order << QStringLiteral("dataChanged");
    });
    QObject::connect(&source, &DataSource::sourceReloaded, [&](DataSource* from) {
        EXPECT_EQ(from, &source);
        order << QStringLiteral("sourceReloaded");
    });
    writeSettled(csvPath, kSpeedsNew);
    source.reload();
    EXPECT_EQ(order,
        (QStringList { QStringLiteral("dataChanged"), QStringLiteral("dataChanged"),
            QStringLiteral("sourceReloaded") }));
}

TEST_F(FileReload, ChannelsSurviveAsTheSameObjects)
{
    RecordingEvaluator evaluator;
    Watched<DataCsv>& source = openCsv(kSpeeds);
    QSharedPointer<MyChannel> speed = plainChannel(source, QStringLiteral("Speed [rpm]"));
    QSharedPointer<MyChannel> temp = plainChannel(source, QStringLiteral("Motor-Temp"));
    QSharedPointer<MyChannel> first = plainChannel(source, QStringLiteral("1st"));
    temp->setUnit(QStringLiteral("degC"));
    QSharedPointer<MyChannel> twice =
        formulaChannel(source, QStringLiteral("Speed__rpm_*2//twice"));
    const int ids[] = { speed->getId(), temp->getId(), first->getId(), twice->getId() };

    writeSettled(csvPath, kSpeedsNew);
    evaluator.evaluated.clear();
    source.reload();

    QList<QSharedPointer<MyChannel>> registered = source.getChannels();
    ASSERT_EQ(registered.size(), 4);
    for (const QSharedPointer<MyChannel>& channel : { speed, temp, first, twice })
        EXPECT_TRUE(registered.contains(channel)) << channel->getOriginalName().toStdString();
    EXPECT_EQ(speed->getId(), ids[0]);
    EXPECT_EQ(twice->getId(), ids[3]);

    // The plain channels show their columns' new samples and stay plain.
    struct Expect
    {
        QSharedPointer<MyChannel> channel;
        std::vector<double> samples;
        QString unit;
    };
    for (const Expect& e : { Expect { speed, { 300, 400, 500 }, QString() },
             Expect { temp, { 22, 23, 24 }, QStringLiteral("degC") },
             Expect { first, { 3, 4, 5 }, QString() } }) {
        SCOPED_TRACE(e.channel->getOriginalName().toStdString());
        EXPECT_EQ(e.channel->getArray(), e.samples);
        EXPECT_TRUE(e.channel->getFunction().isEmpty());
        EXPECT_TRUE(e.channel->isValid());
        EXPECT_EQ(e.channel->getMin(), e.samples.front());
        EXPECT_EQ(e.channel->getMax(), e.samples.back());
        EXPECT_EQ(e.channel->getUnit(), e.unit);
        ASSERT_EQ(e.channel->getInputs().size(), 1);
        EXPECT_EQ(e.channel->getInputs().front(), source.getIO(e.channel->getOriginalName()));
    }
    // The formula channel was evaluated once more, the plain ones not at all.
    EXPECT_EQ(evaluator.evaluated, QStringList { QStringLiteral("Speed__rpm_*2") });
    EXPECT_EQ(twice->getName(), QStringLiteral("twice"));
    EXPECT_TRUE(twice->isValid());
}

TEST_F(FileReload, RegistryOrderIsKeptAcrossReloads)
{
    // Several channels on each level: the plain ones, formulas naming them, formulas naming
    // those; the formulas added in an order unlike the levels'.
    RecordingEvaluator evaluator;
    Watched<DataCsv>& source = openCsv(kSpeeds);
    plainChannel(source, QStringLiteral("1st"));
    plainChannel(source, QStringLiteral("Speed [rpm]"));
    plainChannel(source, QStringLiteral("Motor-Temp"));
    formulaChannel(source, QStringLiteral("Speed__rpm_+1//a"));
    formulaChannel(source, QStringLiteral("a*2//a2"));
    formulaChannel(source, QStringLiteral("Motor_Temp-1//m"));
    formulaChannel(source, QStringLiteral("m+a//ma"));
    formulaChannel(source, QStringLiteral("_1st*3//f"));
    const QList<QSharedPointer<MyChannel>> before = source.getChannels();
    ASSERT_EQ(before.size(), 8);
    const auto names = [](const QList<QSharedPointer<MyChannel>>& list) {
        QStringList result;
        for (const QSharedPointer<MyChannel>& channel : list)
            result << (channel ? channel->getName() : QStringLiteral("(null)"));
        return result;
    };
    // The formulas in the order a re-evaluation takes them.
    QStringList formulas;
    for (const QSharedPointer<MyChannel>& channel : before) {
        if (!channel->getFunction().isEmpty())
            formulas << channel->getFunction();
    }

    for (int reload = 1; reload <= 2; ++reload) {
        SCOPED_TRACE(reload);
        writeSettled(csvPath, reload % 2 ? kSpeedsNew : kSpeeds);
        evaluator.evaluated.clear();
        source.reload();
        EXPECT_EQ(names(source.getChannels()), names(before));
        EXPECT_TRUE(source.getChannels() == before);
        EXPECT_EQ(evaluator.evaluated, formulas);
    }
}

TEST_F(FileReload, OneEvaluationPerFormulaInDependencyOrder)
{
    RecordingEvaluator evaluator;
    Watched<DataCsv>& source = openCsv(kSpeeds);
    // Registered from the top of the chain down, so that registry order alone would be wrong.
    formulaChannel(source, QStringLiteral("Speed__rpm_+1//a"));
    formulaChannel(source, QStringLiteral("a+1//b"));
    formulaChannel(source, QStringLiteral("b+1//c"));
    formulaChannel(source, QStringLiteral("c+Motor_Temp//d"));
    formulaChannel(source, QStringLiteral("_1st*3"));
    plainChannel(source, QStringLiteral("1st"));
    writeSettled(csvPath, kSpeedsNew);
    evaluator.evaluated.clear();
    source.reload();
    ASSERT_EQ(evaluator.evaluated.size(), 5)
        << evaluator.evaluated.join(QLatin1Char(' ')).toStdString();
    auto at = [&](const char* formula) {
        return evaluator.evaluated.indexOf(QLatin1String(formula));
    };
    EXPECT_LT(at("Speed__rpm_+1"), at("a+1"));
    EXPECT_LT(at("a+1"), at("b+1"));
    EXPECT_LT(at("b+1"), at("c+Motor_Temp"));
    EXPECT_GE(at("_1st*3"), 0);

    // A change of validity costs one more pass.
    evaluator.evaluated.clear();
    evaluator.failing.insert(QStringLiteral("b+1"));
    source.reload();
    EXPECT_EQ(evaluator.evaluated.count(QStringLiteral("b+1")), 2)
        << evaluator.evaluated.join(QLatin1Char(' ')).toStdString();
    EXPECT_LE(evaluator.evaluated.size(), 10);
}

TEST_F(FileReload, PlainChannelWhoseColumnVanished)
{
    RecordingEvaluator evaluator;
    Watched<DataCsv>& source = openCsv(kSpeeds);
    QSharedPointer<MyChannel> temp = plainChannel(source, QStringLiteral("Motor-Temp"));
    QSharedPointer<MyChannel> speed = plainChannel(source, QStringLiteral("Speed [rpm]"));
    MessageLog log;
    writeSettled(csvPath, "t,Speed [rpm]\n0,7\n");
    source.reload();
    EXPECT_TRUE(source.getChannels().contains(temp));
    EXPECT_FALSE(temp->isValid());
    EXPECT_TRUE(temp->getError().contains(QStringLiteral("Motor-Temp")))
        << temp->getError().toStdString();
    EXPECT_EQ(temp->size(), 0);
    EXPECT_TRUE(temp->getInputs().isEmpty());
    EXPECT_EQ(speed->getArray(), std::vector<double> { 7 });
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Motor-Temp")), 1);

    // Back again with the column.
    writeSettled(csvPath, kSpeedsNew);
    source.reload();
    EXPECT_TRUE(temp->isValid());
    EXPECT_TRUE(temp->getError().isEmpty());
    EXPECT_EQ(temp->getArray(), (std::vector<double> { 22, 23, 24 }));
}

TEST_F(FileReload, CsvFileThatIsGone)
{
    RecordingEvaluator evaluator;
    Watched<DataCsv>& source = openCsv(kSpeeds);
    QSharedPointer<MyChannel> speed = plainChannel(source, QStringLiteral("Speed [rpm]"));
    QSharedPointer<MyChannel> twice =
        formulaChannel(source, QStringLiteral("Speed__rpm_*2//twice"));
    QSignalSpy reloaded(&source, &DataSource::sourceReloaded);
    MessageLog log;
    ASSERT_TRUE(QFile::remove(csvPath));
    evaluator.evaluated.clear();
    source.reload();
    // The text sources do not fail: they end with an empty "t" and keep their channels.
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^Error reading .*speeds\\.csv")), 1);
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_FALSE(source.isReloadPending());
    EXPECT_EQ(describeIOs(source), QStringList { QStringLiteral("t=") });
    EXPECT_EQ(source.getChannels().size(), 2);
    EXPECT_FALSE(speed->isValid());
    EXPECT_EQ(speed->size(), 0);
    EXPECT_EQ(evaluator.evaluated, QStringList { QStringLiteral("Speed__rpm_*2") });
}

TEST_F(FileReload, FailedReadsAreRetriedWithGrowingDelays)
{
    Watched<DataPad>& source = openPad();
    source.setAutoReload(true);
    ASSERT_EQ(source.watched(), QStringList { padPath });
    QSignalSpy reloaded(&source, &DataSource::sourceReloaded);
    MessageLog log;
    ASSERT_TRUE(QFile::remove(padPath));
    source.dropFromWatcher();
    source.reload();
    EXPECT_EQ(source.scheduledReload(), 100);
    for (const int delay : { 200, 400, 800, 1600, 3200, 3200 }) {
        fire(source);
        EXPECT_EQ(source.scheduledReload(), delay);
        EXPECT_TRUE(source.isReloadPending());
        EXPECT_EQ(source.getRetryCount(), 0);
    }
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Failed to load .*trace\\.dat$")), 1);
    // What was read before stays.
    EXPECT_EQ(
        describeIOs(source), (QStringList { QStringLiteral("t=0,1"), QStringLiteral("a=5,6") }));
    EXPECT_EQ(reloaded.count(), 0);

    // A change notification brings the next try close again, with the one timer.
    source.onFileChanged(padPath);
    EXPECT_EQ(source.scheduledReload(), 100);
    fire(source);
    EXPECT_EQ(source.scheduledReload(), 200);

    // Absent, the file cannot be watched; once it is back, the next try reads it and watches it.
    EXPECT_TRUE(source.watched().isEmpty());
    writeTrace(padPath, { 0 }, { 42 });
    fire(source);
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_EQ(source.scheduledReload(), -1);
    EXPECT_FALSE(source.isReloadPending());
    EXPECT_EQ(source.watched(), QStringList { padPath });
    EXPECT_EQ(describeIOs(source), (QStringList { QStringLiteral("t=0"), QStringLiteral("a=42") }));

    // A new streak warns again and starts from the first delay.
    ASSERT_TRUE(QFile::remove(padPath));
    source.reload();
    EXPECT_EQ(source.scheduledReload(), 100);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Failed to load ")), 2);
}

// A trace caught while it is written, cut inside its samples or after them, is not shown in
// part: the source keeps what it read before and tries again until the file is whole.
TEST_F(FileReload, ATraceCutInsideItsSamplesIsReadOnceWhole)
{
    const struct
    {
        const char* file;
        // The bytes of the cut file, from those of the whole one.
        int (*cutAt)(int size);
    } rows[] = {
        // The header of 28 bytes and two and a half samples of 16 bytes each.
        { "trace.dat", [](int) { return 28 + 40; } },
        // Every sample and the extension, without the length in the gzip trailer.
        { "trace.pad", [](int size) { return size - 4; } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        padPath = dir.filePath(QLatin1String(row.file));
        Watched<DataPad>& source = openPad();
        QSignalSpy reloaded(&source, &DataSource::sourceReloaded);
        writeTrace(padPath, { 0, 1, 2, 3 }, { 7, 8, 9, 10 });
        QFile file(padPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray whole = file.readAll();
        ASSERT_TRUE(file.resize(row.cutAt(whole.size())));
        file.close();
        setLastChange(padPath, QDateTime::currentDateTime().addSecs(-3600));
        MessageLog log;
        source.reload();
        EXPECT_EQ(reloaded.count(), 0);
        EXPECT_EQ(source.scheduledReload(), FileSource::kRetryStep);
        EXPECT_EQ(describeIOs(source),
            (QStringList { QStringLiteral("t=0,1"), QStringLiteral("a=5,6") }));
        EXPECT_EQ(log.count(QtWarningMsg,
                      QStringLiteral("^Failed to load .*%1$")
                          .arg(QRegularExpression::escape(QLatin1String(row.file)))),
            1);
        EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty());

        writeSettled(padPath, whole);
        fire(source);
        EXPECT_EQ(reloaded.count(), 1);
        EXPECT_EQ(describeIOs(source),
            (QStringList { QStringLiteral("t=0,1,2,3"), QStringLiteral("a=7,8,9,10") }));
    }
}

// A whole trace whose extension does not read (of a version the reader does not know, or
// damaged) is reloaded with its samples at once, as it opens: waiting would not make it read
// better. The log says what is missing.
TEST_F(FileReload, AWholeTraceWhoseExtensionDoesNotReadIsReloaded)
{
    // The extension follows the header of 28 bytes and three samples of 16 bytes: its version
    // word, then the comment's length.
    const int extension = 28 + 3 * 16;
    const struct
    {
        const char* name;
        int at;
        QByteArray bytes;
        const char* logged;
    } rows[] = {
        { "version 2", extension, QByteArray("\x02", 1),
            ": its extension \\(version 2\\) was not read: full names, labels and boolean IOs "
            "are missing$" },
        { "comment longer than the file", extension + 4, QByteArray(4, char(0xFF)),
            ": its extension is damaged: 4294967295 characters of a text would take more bytes "
            "than the whole file holds; what follows the damage was not read; its full name "
            "was not taken$" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Watched<DataPad>& source = openPad();
        QSignalSpy reloaded(&source, &DataSource::sourceReloaded);
        writeTrace(padPath, { 0, 1, 2 }, { 7, 8, 9 });
        {
            QFile file(padPath);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.seek(row.at));
            ASSERT_EQ(file.write(row.bytes), row.bytes.size());
        }
        setLastChange(padPath, QDateTime::currentDateTime().addSecs(-3600));
        MessageLog log;
        source.reload();
        EXPECT_EQ(reloaded.count(), 1);
        EXPECT_EQ(source.scheduledReload(), -1);
        EXPECT_FALSE(source.isReloadPending());
        EXPECT_EQ(describeIOs(source),
            (QStringList { QStringLiteral("t=0,1,2"), QStringLiteral("a=7,8,9") }));
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Failed to load ")), 0);
        EXPECT_EQ(
            log.count(QtWarningMsg, QStringLiteral("trace\\.dat") + QLatin1String(row.logged)), 1);
    }
}

TEST_F(FileReload, FileReplacedByRenameIsWatchedAgain)
{
    Watched<DataCsv>& source = openCsv(kSpeeds);
    EXPECT_TRUE(source.watched().isEmpty());
    source.setAutoReload(true);
    EXPECT_EQ(source.watched(), QStringList { csvPath });
    QSignalSpy reloaded(&source, &DataSource::sourceReloaded);

    const QByteArray contents[] = { "t,x\n0,1\n", "t,x\n0,2\n1,3\n" };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        replaceByRename(csvPath, contents[round - 1]);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reloaded.count() == round; }, 10000));
        EXPECT_EQ(source.watched(), QStringList { csvPath });
    }
    EXPECT_EQ(
        describeIOs(source), (QStringList { QStringLiteral("t=0,1"), QStringLiteral("x=2,3") }));

    // With auto-reload off nothing watches the file again.
    source.setAutoReload(false);
    EXPECT_TRUE(source.watched().isEmpty());
    replaceByRename(csvPath, kSpeeds);
    source.reload();
    EXPECT_EQ(reloaded.count(), 3);
    EXPECT_TRUE(source.watched().isEmpty());
    EXPECT_EQ(source.scheduledReload(), -1);
}

TEST_F(FileReload, ReloadAndNotificationDuringAReloadRunOnceAfterIt)
{
    RecordingEvaluator evaluator;
    Watched<DataCsv>& source = openCsv(kSpeeds);
    formulaChannel(source, QStringLiteral("Speed__rpm_*2//twice"));
    QSignalSpy reloaded(&source, &DataSource::sourceReloaded);
    int nested = 0;
    evaluator.during = [&](MyChannel&) {
        if (source.isReloadPending() && nested++ == 0) {
            source.reload();
            source.onFileChanged(csvPath);
            source.reload();
            EXPECT_EQ(reloaded.count(), 0);
        }
    };
    writeSettled(csvPath, kSpeedsNew);
    source.reload();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_TRUE(source.isReloadPending());
    EXPECT_EQ(source.scheduledReload(), FileSource::kRetryStep);
    evaluator.during = nullptr;
    fire(source);
    EXPECT_EQ(reloaded.count(), 2);
    EXPECT_FALSE(source.isReloadPending());
    EXPECT_EQ(source.scheduledReload(), -1);
}

TEST_F(FileReload, CloseDuringAReloadWaitsForIt)
{
    RecordingEvaluator evaluator;
    writeSettled(csvPath, kSpeeds);
    QPointer<DataCsv> source = new DataCsv();
    source->init(csvPath);
    source->open(csvPath);
    formulaChannel(*source, QStringLiteral("Speed__rpm_*2//twice"));
    QSignalSpy reloaded(source.data(), &DataSource::sourceReloaded);
    evaluator.during = [&](MyChannel&) {
        if (source && source->isReloadPending())
            source->close();
    };
    source->reload();
    evaluator.during = nullptr;
    // Still there while the reload unwinds, without telling anyone about a source now closed.
    ASSERT_TRUE(source);
    EXPECT_EQ(reloaded.count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(source);
}

// A file being written may end inside a row at any moment: its reload keeps the rows before the
// part line and says so in the log only, with no PartialRead that would hold the view back. A bad
// row that a line end follows is no writer's at work: the reload keeps the rows before it too, and
// leaves what an open would tell for the controller (takeReloadPartialRead), once for each result.
TEST_F(FileReload, ATextReadInPartIsToldOncePerResult)
{
    const QByteArray bad = kSpeedsNew + "3,600\n4,700,25,6\n";
    const QString told =
        QStringLiteral("Line 5: the row has 2 fields, the header 4; the first 3 rows were read");
    const struct
    {
        const char* name;
        QByteArray text;
        std::vector<double> time;
        QString told;
    } steps[] = {
        { "a row cut at the end", kSpeedsNew + "3,600", { 0, 1, 2 }, QString() },
        { "a bad row that a whole line follows", bad, { 0, 1, 2 }, told },
        { "the same again", bad, { 0, 1, 2 }, QString() },
        { "more lines behind the same bad row", bad + "5,800,26,7\n", { 0, 1, 2 }, QString() },
        { "a row cut at the end again", kSpeedsNew + "3,600", { 0, 1, 2 }, QString() },
        { "the bad row, its line end after it", kSpeedsNew + "3,600\n", { 0, 1, 2 }, told },
        { "the whole file", kSpeedsNew, { 0, 1, 2 }, QString() },
        { "the bad row again", bad, { 0, 1, 2 }, told },
    };
    MessageLog log;
    Watched<DataCsv>& source = openCsv(kSpeeds);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        log.clear();
        writeSettled(csvPath, step.text);
        EXPECT_NO_THROW(source.reload());
        EXPECT_FALSE(source.isReloadPending());
        EXPECT_EQ(source.getT()->getArray(), step.time);
        EXPECT_EQ(source.takeReloadPartialRead(), step.told);
        EXPECT_TRUE(source.takeReloadPartialRead().isEmpty());
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Bad row in .*speeds\\.csv: Line 5:")),
            step.text == kSpeedsNew ? 0 : 1);
        EXPECT_EQ(log.count(QtCriticalMsg, QString()), 0);
        EXPECT_TRUE(source.readNote().isEmpty());
    }
}

// Aborting CAN conversions: "Abort" in the progress dialog after varying delays (also while a
// compressed logger file unpacks), and a close or an open of another file arriving mid-conversion.
// Every round must return with no thread, temporary folder or progress dialog left over, and the
// next full conversion must equal a fresh one.

#include "PluginTestSupport.h"

#include "CanConversionSupport.h"
#include "CanTestSupport.h"
#include "DataPluginCAN.h"
#include "FileConverterBase.h"
#include "LzssEncoder.h"
#include "MessageCapture.h"
#include "Mf4Writer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using plugintest::ScriptedScope;

namespace {

constexpr int kMessages = 40;
constexpr std::int64_t kStart = 1600000000LL * 1000000000LL;

std::string dbcText()
{
    std::string text = "BU_: N\n";
    for (int m = 0; m < kMessages; ++m) {
        const std::string id = std::to_string(0x100 + m);
        text += "BO_ " + id + " M" + id + ": 8 N\n";
        text += " SG_ Low : 0|16@1+ (1,0) [0|0] \"\" N\n";
        text += " SG_ High : 16|16@0- (0.5,1) [0|0] \"\" N\n";
    }
    return text;
}

mf4test::CanFrame frameAt(std::size_t i)
{
    mf4test::CanFrame f;
    f.timeNs = kStart + std::int64_t(i) * 100000;
    f.id = 0x100 + unsigned(i % kMessages);
    f.dlc = 8;
    f.dataLength = 8;
    f.data = { std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16), 1, 2, 3, 4, 5 };
    return f;
}

std::vector<std::uint8_t> loggerFile(std::size_t frames)
{
    return mf4test::write(frames, frameAt, mf4test::Options()).bytes;
}

// Every IO's name and samples, for a comparison value by value.
std::vector<std::pair<QString, std::vector<double>>> contents(DataSource& source)
{
    std::vector<std::pair<QString, std::vector<double>>> result;
    for (const QSharedPointer<MyIO>& io : source.getIOs(QString()))
        result.emplace_back(io->getName(), io->getArray());
    return result;
}

int progressDialogs()
{
    return plugintest::hostWindow()->menuBar()->findChildren<QProgressDialog*>().size();
}

bool pressAbort(DataPluginCAN& source)
{
    QProgressDialog* progress = source.oProgressDialog();
    if (!progress)
        return false;
    for (QPushButton* button : progress->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Abort")) {
            button->click();
            return true;
        }
    }
    return false;
}

bool threadsBackTo(int baseline)
{
    for (int i = 0; i < 2000; ++i) {
        if (cantest::threadCount() <= baseline)
            return true;
        QThread::msleep(1);
    }
    return false;
}

class CanAbort : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sFolder = new dbctest::TempFolder();
        cantest::writeBytes(sFolder->file("big.mf4"), loggerFile(500000));
        const std::vector<std::uint8_t> small = loggerFile(60000);
        cantest::writeBytes(sFolder->file("small.mf4"), small);
        cantest::writeBytes(sFolder->file("small.mfc"),
            cantest::container(0x22, 1, 4, 1024, lzsstest::encode(small, 10, 4)));
        dbctest::writeFile(sFolder->file("messages.dbc"), dbcText());
        // A trace changed within the last moments has its reload put off until it settles: the
        // files are a minute old, whichever case runs first.
        for (const char* name : { "big.mf4", "small.mf4", "small.mfc", "messages.dbc" }) {
            const std::filesystem::path file(sFolder->file(name));
            std::filesystem::last_write_time(
                file, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
        }
    }
    static void TearDownTestSuite()
    {
        delete sFolder;
        sFolder = nullptr;
    }

    void SetUp() override
    {
        plugintest::hostWindow();
        source->SetFinalPause(std::chrono::milliseconds(0));
        dialogs.driveExec(QString(), QStringLiteral("^Dialog_SelectDBC$"), [](QDialog& shown) {
            ScriptedDialogs::pressButton(shown, QStringLiteral("pushButtonAdd"));
            return ScriptedDialogs::pressButton(shown, QStringLiteral("OK"));
        });
        dialogs.answerOpenFiles(QString(), { path("messages.dbc") });
        dialogs.driveExec(QString(), QStringLiteral("^Dialog_DBC$"), [](QDialog& shown) {
            return ScriptedDialogs::pressButton(shown, QStringLiteral("OK"));
        });
    }

    static QString path(const char* name) { return QString::fromStdString(sFolder->file(name)); }

    static inline dbctest::TempFolder* sFolder = nullptr;
    // The compressed file unpacks below the temporary folder, which must be left empty.
    dbctest::TempFolder temporary;
    ScopedEnv tmpdir { "TMPDIR", QByteArray::fromStdString(temporary.path()) };
    ScriptedScope dialogs;
    MessageCapture log;
    std::unique_ptr<DataPluginCAN> source = std::make_unique<DataPluginCAN>();
};

} // namespace

TEST_F(CanAbort, EveryRoundReturnsCleanAndAFullConversionStaysTheSame)
{
    // Warm-up: the first conversion starts the pools that stay.
    source->open(path("big.mf4"));
    ASSERT_EQ(dialogs.pending(), 0);
    const auto fresh = contents(*source);
    ASSERT_EQ(fresh.size(), 1u + 3u * kMessages);
    ASSERT_EQ(fresh.front().second.size(), 500000u);
    const int baseline = cantest::threadCount();

    for (int round = 0; round < 30; ++round) {
        // A conversion that has read its file waits at its end until it is stopped: every
        // action below meets a conversion still running, however fast this machine converts.
        // The delay only moves the action between the conversion's steps and that last wait.
        source->SetFinalPause(std::chrono::hours(1));
        const int delay = (round * 37) % 400;
        const char* file = round % 3 == 2 ? "small.mfc" : "big.mf4";
        bool acted = false;
        // Ends with the round: a timer that fires after the conversion does nothing later.
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            switch (round % 5) {
            case 3:
                // A close while it converts.
                acted = source->bConverting();
                source->close();
                break;
            case 4:
                // Another file opened while it converts; that one is converted whole.
                acted = source->bConverting();
                source->SetFinalPause(std::chrono::milliseconds(0));
                source->open(path("small.mf4"));
                break;
            default:
                if (source->bConverting() && source->oGetMenu()) {
                    // The menu entries wait while the worker reads the DBC readers.
                    for (QAction* action : source->oGetMenu()->actions())
                        EXPECT_FALSE(action->isEnabled()) << round;
                }
                acted = pressAbort(*source);
                break;
            }
        });
        timer.start(delay);
        source->open(path(file));
        // Whatever the timer did happened inside open (or not at all when it fired after).
        QCoreApplication::processEvents();
        EXPECT_FALSE(source->bConverting()) << round;
        EXPECT_TRUE(threadsBackTo(baseline)) << round << ": " << cantest::threadCount();
        EXPECT_EQ(progressDialogs(), 0) << round;
        EXPECT_TRUE(QDir(QString::fromStdString(temporary.path()))
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                        .isEmpty())
            << round;
        EXPECT_TRUE(acted) << round;
        if (round % 5 == 3 && acted) {
            EXPECT_EQ(source->getIOCount(), 0) << round;
            EXPECT_FALSE(source->isOpen()) << round;
        }
        for (QAction* action :
            source->oGetMenu() ? source->oGetMenu()->actions() : QList<QAction*>())
            EXPECT_TRUE(action->isEnabled()) << round;
        if (round % 5 == 4 && acted) {
            EXPECT_EQ(source->getName(), QStringLiteral("small.mf4")) << round;
        }
        // A pressed Abort shows no statistic by itself: the seam would have failed the test.
    }
    EXPECT_EQ(log.count(QtCriticalMsg), 0) << log.all().join(QLatin1Char('\n')).toStdString();

    source->SetFinalPause(std::chrono::milliseconds(0));
    source->open(path("big.mf4"));
    EXPECT_FALSE(source->bConverting());
    EXPECT_TRUE(contents(*source) == fresh);
    EXPECT_EQ(progressDialogs(), 0);
}

namespace {

// A converter that throws in its parsing step.
class ThrowingConverter : public FileConverterBase
{
public:
    using FileConverterBase::FileConverterBase;
    bool FilePreparation() override { return true; }
    bool Parse() override { throw std::runtime_error("broken frame store"); }
    bool Cleanup() override { return true; }
};

class ThrowingSource : public DataPluginCAN
{
public:
    bool throwing = true;

protected:
    std::unique_ptr<FileConverterBase> oCreateConverter(
        const QString& suffix, std::atomic<int>* progress) override
    {
        if (throwing)
            return std::make_unique<ThrowingConverter>(this, mFileName, progress, &m_oDbcReaders);
        return DataPluginCAN::oCreateConverter(suffix, progress);
    }
};

} // namespace

TEST_F(CanAbort, AConverterThatThrowsIsLoggedAndTheNextConversionWorks)
{
    auto throwing = std::make_unique<ThrowingSource>();
    throwing->SetFinalPause(std::chrono::milliseconds(0));
    // Nothing was decoded: the statistic shows by itself.
    dialogs.answerExec(QString(), QStringLiteral("^Dialog_Statistic$"), QDialog::Rejected);
    throwing->open(path("small.mf4"));
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("broken frame store")), 1)
        << log.all().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(throwing->bConverting());
    throwing->throwing = false;
    throwing->reload();
    EXPECT_EQ(throwing->getIOCount(), 1 + 3 * kMessages);
    EXPECT_EQ(throwing->getT()->size(), 60000);
    source.reset();
}

// How conversions end when something goes wrong: no memory for the arrays, a step that throws,
// an abort while reading or decoding, DBC files that do not load, a trace of unknown type.

#include "DBCReaderLib.h"
#include "FileConverterTRC.h"

#include "CanConversionSupport.h"
#include "DbcTestSupport.h"
#include "MessageCapture.h"
#include "Found.h"
#include "ScriptedDialogs.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cantest;

namespace {

const char* const dbcText = "BU_: N\n"
                            "BO_ 256 Hundred: 8 N\n"
                            " SG_ A : 0|8@1+ (1,0) [0|0] \"\" N\n"
                            "BO_ 512 TwoHundred: 8 N\n"
                            " SG_ B : 0|16@1+ (1,0) [0|0] \"\" N\n"
                            " SG_ C : 16|16@0- (1,0) [0|0] \"\" N\n";

// A ".trc" trace of `frames` frames alternating between 0x100 and 0x200.
std::string trace(int frames)
{
    std::string text = ";$FILEVERSION=1.1\n";
    text.reserve(static_cast<std::size_t>(frames) * 64);
    char line[128];
    for (int i = 0; i < frames; ++i) {
        std::snprintf(line, sizeof line, "%7d) %11d.%d  Rx  %08X  8  %02X 01 02 03 04 05 06 07 \n",
            i + 1, i / 10, i % 10, i % 2 == 0 ? 0x100 : 0x200, i & 0xFF);
        text += line;
    }
    return text;
}

// Waits, with a bound, until the process has `count` threads again.
bool threadsBackTo(int count)
{
    for (int i = 0; i < 5000 && threadCount() != count; ++i)
        QThread::msleep(1);
    return threadCount() == count;
}

// A ".trc" converter that lets the test act right after its threads started.
class HookedTrc : public FileConverterTRC
{
public:
    using FileConverterTRC::FileConverterTRC;
    std::function<void()> afterStart;

    bool StartThreads() override
    {
        const bool result = FileConverterTRC::StartThreads();
        if (afterStart)
            afterStart();
        return result;
    }
};

class Failures : public ConversionTest
{
protected:
    void SetUp() override { useDbc(dbcText); }

    void convert(const std::string& path, std::atomic<int>* progress = nullptr)
    {
        convertFile(path, progress);
    }

    const std::string& bigTrace()
    {
        if (bigPath.empty()) {
            bigPath = folder.file("big.trc");
            dbctest::writeFile(bigPath, trace(200000));
        }
        return bigPath;
    }

    std::string bigPath;
    std::list<DBCReaderLib*> dbcs;
};

TEST_F(Failures, NotEnoughMemory)
{
    MessageCapture log;
    source.SetMemoryProbe([] { return std::uint64_t(100); });
    convert(bigTrace());
    // "t", ten warning and error arrays and the arrays of both messages (1 + 1 and 2 + 1) per
    // frame, and the time base's 16 bytes per frame.
    const std::uint64_t bytes = (1 + 10 + 2 + 3) * 200000ull * 8 + 200000ull * 16;
    const std::uint64_t mb = (bytes + (1 << 20) - 1) >> 20;
    EXPECT_EQ(log.count(QtCriticalMsg,
                  QStringLiteral("^Not enough memory to convert '.*big\\.trc': %1 MB needed, 0 MB "
                                 "available\\. Deselect signals in the DBC signal selection\\.$")
                      .arg(mb)),
        1);
    EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
    EXPECT_EQ(found(source.io(QStringLiteral("t")), "IO t")->size(), 0);

    // Enough memory: the same trace converts.
    source.SetMemoryProbe([bytes] { return bytes; });
    convert(bigTrace());
    EXPECT_EQ(found(source.io(QStringLiteral("t")), "IO t")->size(), 200000);
    EXPECT_EQ(source.getIOs(QString()).size(), 1u + 10 + 2 + 3);
}

// A process whose address space is capped (RLIMIT_AS) below what the system has free: the
// memory check takes the cap, so the conversion is refused with its message instead of running
// out of memory. In a child process, on one thread.
TEST_F(Failures, AddressSpaceCap)
{
    // 200 signals of one message: the value arrays of 200,000 frames take more than 300 MB.
    std::string dbc = "BU_: N\nBO_ 256 Hundred: 8 N\n";
    for (int i = 0; i < 200; ++i)
        dbc += " SG_ S" + std::to_string(i) + " : 0|8@1+ (1,0) [0|0] \"\" N\n";
    useDbc(dbc);
    source.setFile(QString::fromStdString(bigTrace()));
    source.clear();
    source.SetThreadLimit(1);
    constexpr std::uint64_t headroom = 256ull << 20;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        struct rlimit limit {};
        limit.rlim_cur = used + headroom;
        limit.rlim_max = RLIM_INFINITY;
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(3);
        if (FileConverterBase::uiMemAvailable() > headroom)
            ::_exit(4);
        MessageCapture log;
        std::atomic<int> progress { 0 };
        source.Convert(&progress);
        const int refused = log.count(QtCriticalMsg,
            QStringLiteral("^Not enough memory to convert '.*big\\.trc': \\d+ MB needed, \\d+ MB "
                           "available\\. Deselect signals in the DBC signal selection\\.$"));
        ::_exit(refused == 1 && progress.load() == 100 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Failures, ThrowingStep)
{
    MessageCapture log;
    source.factory = [this](TestSource* target, std::atomic<int>* progress) {
        auto converter
            = std::make_unique<FrameConverter>(target, &dbcs, target->cancelFlag(), progress);
        converter->throwInParse = true;
        converter->frames.push_back(frame(0x100, { 1 }, 1000000));
        return converter;
    };
    std::atomic<int> progress { 0 };
    convert(folder.file("any.frames"), &progress);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^Conversion failed: parse failed here$")), 1);
    EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
    // A failed step still ends with the full progress.
    EXPECT_EQ(progress.load(), 100);

    // An exception outside the converter's steps.
    log.clear();
    source.factory = [](TestSource*, std::atomic<int>*) -> std::unique_ptr<FileConverterBase> {
        throw std::runtime_error("no converter");
    };
    convert(folder.file("any.frames"));
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("^Conversion failed: no converter$")), 1);
}

// An abort after reading, before the frames are put on the time base.
TEST_F(Failures, AbortWhileParsing)
{
    const std::string& path = bigTrace();
    const int threads = threadCount();
    source.SetFinalPause(std::chrono::hours(1));
    source.SetMemoryProbe([this] {
        source.CancelConversion();
        return std::numeric_limits<std::uint64_t>::max();
    });
    std::atomic<int> progress { 0 };
    convert(path, &progress);
    // The hour's pause was skipped, or this would not be reached.
    EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
    EXPECT_EQ(found(source.io(QStringLiteral("t")), "IO t")->size(), 0);
    EXPECT_TRUE(threadsBackTo(threads));

    // The next conversion works.
    source.SetFinalPause(std::chrono::milliseconds(0));
    source.SetMemoryProbe(nullptr);
    convert(path);
    EXPECT_EQ(found(source.io(QStringLiteral("t")), "IO t")->size(), 200000);
    EXPECT_EQ(found(source.io(QStringLiteral("ID0x200_B")), "IO ID0x200_B")->size(), 200000);
}

// An abort while the message threads decode.
TEST_F(Failures, AbortWhileDecoding)
{
    const std::string& path = bigTrace();
    const int threads = threadCount();
    source.SetFinalPause(std::chrono::hours(1));
    source.factory = [&](TestSource* target, std::atomic<int>* progress) {
        auto converter = std::make_unique<HookedTrc>(target, QString::fromStdString(path),
            progress, &dbcs, target->cancelFlag());
        converter->afterStart = [target] { target->CancelConversion(); };
        return converter;
    };
    dbcs.push_back(loadDbc(folder.path(), "hooked.dbc", dbcText));
    convert(path);
    // Only "t" (complete after reading) reached the source; no IO of the messages.
    EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
    EXPECT_TRUE(threadsBackTo(threads));

    source.factory = nullptr;
    source.SetFinalPause(std::chrono::milliseconds(0));
    convert(path);
    EXPECT_EQ(source.getIOs(QString()).size(), 1u + 10 + 2 + 3);
    EXPECT_EQ(found(source.io(QStringLiteral("ID0x100_A")), "IO ID0x100_A")->size(), 200000);
    for (DBCReaderLib* reader : dbcs)
        delete reader;
}

// The final pause ends when the conversion is cancelled during it.
TEST_F(Failures, CancelDuringTheFinalPause)
{
    const std::string path = folder.file("small.trc");
    dbctest::writeFile(path, trace(10));
    source.setFile(QString::fromStdString(path));
    source.clear();
    source.SetFinalPause(std::chrono::hours(1));
    std::atomic<int> progress { 0 };
    QThread* worker = QThread::create([&] { source.Convert(&progress); });
    worker->start();
    for (int i = 0; i < 60000 && progress.load() != 100; ++i)
        QThread::msleep(1);
    ASSERT_EQ(progress.load(), 100);
    source.CancelConversion();
    worker->wait();
    delete worker;
    source.TakeConvertedIos();
    // The conversion itself had completed.
    EXPECT_EQ(found(source.io(QStringLiteral("ID0x100_A")), "IO ID0x100_A")->size(), 10);
}

// A DBC file that does not load is named, with the reason, in an error box; nothing converts.
TEST_F(Failures, DbcFilesThatDoNotLoad)
{
    const std::string empty = folder.file("empty.dbc");
    dbctest::writeFile(empty, "VERSION \"\"\nBU_: A\n");
    const std::string broken = folder.file("broken.dbc");
    dbctest::writeFile(broken, "BO_ 1 M: 8 A\n SG_ S : 0|8@1+ (1 0) [0|0] \"\" A\n");
    // Windows line ends, a skipped keyword list and an empty line count as lines too; a name
    // with placeholders of its own stays as it is.
    const std::string number = folder.file("number%2%3.dbc");
    dbctest::writeFile(number,
        "VERSION \"\"\r\nNS_ :\r\n\tCM_\r\n\r\nBO_ 1 M: 8 A\r\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" A\r\n"
        " SG_ T : 8|z@1+ (1,0) [0|0] \"\" A\r\n");
    // Messages whose identifiers no frame can carry are left out: a file of those alone
    // defines no message either, and says why in the note's words.
    const std::string wide = folder.file("wide.dbc");
    dbctest::writeFile(wide,
        "BU_: A\nBO_ 2684354560 OnlyBad: 8 A\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" A\n"
        "BO_ 3000000000 Mid: 8 A\nBO_ 4294967295 Top: 8 A\n");
    const std::string missing = folder.file("none.dbc");
    const QString dbc = QString::fromStdString(dbcPath);
    const auto name = [](const std::string& path) { return QString::fromStdString(path); };
    struct Row
    {
        const char* name;
        QStringList files;
        QString box;
        std::size_t readers;
    };
    const Row rows[] = {
        { "no message", { name(empty), dbc },
            QStringLiteral("DBC file %1 defines no message").arg(name(empty)), 1 },
        { "no message but those left out", { name(wide), dbc },
            QStringLiteral("DBC file %1 defines no message: message \"OnlyBad\" at line 2 was left "
                           "out with its signals: its identifier 2684354560 has more than the 29 "
                           "bits of a CAN identifier; 2 more messages were left out for the same "
                           "reason")
                .arg(name(wide)),
            1 },
        { "malformed", { dbc, name(broken) },
            QStringLiteral("DBC file %1 not read: signal scaling not of the form (factor,offset) "
                           "at line 2")
                .arg(name(broken)),
            2 },
        { "not a number", { name(number) },
            QStringLiteral("DBC file %1 not read: not a number: z at line 7").arg(name(number)),
            1 },
        { "missing", { name(missing) },
            QStringLiteral("DBC file %1 not read: %2")
                .arg(name(missing), QString::fromLocal8Bit(std::strerror(ENOENT))),
            1 },
        { "folder", { QString::fromStdString(folder.path()) },
            QStringLiteral("DBC file %1 not read: %2")
                .arg(QString::fromStdString(folder.path()),
                    QString::fromLocal8Bit(std::strerror(EISDIR))),
            1 },
    };
    ScriptedDialogs dialogs;
    Dialogs* const before = Dialogs::install(&dialogs);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.answerMessage(ScriptedDialogs::exactly(QStringLiteral("Read Error")),
            ScriptedDialogs::exactly(row.box), QMessageBox::Ok);
        EXPECT_FALSE(source.LoadDbcFiles(row.files));
        EXPECT_EQ(dialogs.pending(), 0);
        ASSERT_FALSE(dialogs.requests().empty());
        EXPECT_EQ(dialogs.requests().back().icon, QMessageBox::Critical);
        dialogs.verifyAndReset();
        EXPECT_FALSE(source.bDbcLoaded());
        EXPECT_EQ(source.oGetDbcReaders().size(), row.readers);
        // Without loaded DBC files a conversion creates nothing, not even "t".
        convert(bigTrace());
        EXPECT_TRUE(source.ioNames().isEmpty());
    }
    // Files that load show nothing.
    EXPECT_TRUE(source.LoadDbcFiles({ dbc }));
    EXPECT_EQ(source.oGetDbcReaders().size(), 1u);
    EXPECT_TRUE(dialogs.requests().empty());
    Dialogs::install(before);
}

TEST_F(Failures, SuffixDecidesTheConverter)
{
    const std::string upper = folder.file("TRACE.TRC");
    dbctest::writeFile(upper, trace(4));
    convert(upper);
    EXPECT_EQ(found(source.io(QStringLiteral("t")), "IO t")->size(), 4);
    const int frames = source.sGetFileStatistic().iSampleCount;
    EXPECT_EQ(frames, 4);

    MessageCapture log;
    const std::string other = folder.file("trace.asc");
    dbctest::writeFile(other, trace(4));
    convert(other);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^File type not supported: '.*trace\\.asc'$")), 1);
    EXPECT_EQ(source.ioNames(), QStringList({ QStringLiteral("t") }));
    // The statistic is the one before.
    EXPECT_EQ(source.sGetFileStatistic().iSampleCount, 4);
    EXPECT_EQ(source.getFileFilter(), QStringLiteral("CAN Data File (*.mf4 *.mfc *.trc *.log)"));
}

} // namespace

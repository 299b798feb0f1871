// Saving views and sources: the format by suffix and filter, native files read back by the data
// library's reader, the sample limit of native files, the cursor range, names with umlauts and
// CJK characters, failing writes that keep the old file, devices and pipes, the channels a
// source saves, and views or sources that cannot be saved.

#include "AppTestSupport.h"
#include "DataCsv.h"
#include "DataPad.h"
#include "TraceText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <future>
#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// ASSERT_TRUE in a void helper returns only from this helper, not from the test, so a file that
// cannot be opened records a fatal failure and the caller goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A native file as the data library reads it: the IOs in order with type and samples.
struct NativeIO
{
    QString name;
    IOType type;
    // Samples come back as doubles whatever the type, so Integer and Bool IOs compare against
    // double vectors such as { 1, 2, 300 }.
    std::vector<double> samples;
};

// Opens path with source as the program does; a file that does not open fails the test.
bool opened(DataSource& source, const QString& path)
{
    // init must run before open; any std::exception from either becomes a non-fatal failure naming
    // the path, so callers get false and return what they have so far.
    try {
        source.init(path);
        source.open(path);
        return true;
    } catch (const std::exception& e) {
        ADD_FAILURE() << path.toStdString() << ": " << e.what();
        return false;
    }
}

// Reads a file back with DataPad, the reader used here for both .pad and .dat files. It keeps the
// IO order so callers can index by position, and returns an empty vector when the file does not
// open.
std::vector<NativeIO> readNative(const QString& path)
{
    std::vector<NativeIO> ios;
    DataPad pad;
    if (!opened(pad, path))
        return ios;
    for (const QSharedPointer<MyIO>& io : pad.getIOs(QString()))
        ios.push_back(NativeIO { io->getName(), io->getType(), io->getArray() });
    return ios;
}

// Keeps the order of ios, so comparing two name lists also compares the IO order.
QStringList namesOf(const std::vector<NativeIO>& ios)
{
    QStringList names;
    for (const NativeIO& io : ios)
        names << io.name;
    return names;
}

// The names in a folder as the system stores them (bytes), sorted, but "." and "..".
QList<QByteArray> entryBytes(const QString& folder)
{
    QList<QByteArray> names;
    // encodeName gives the bytes the system uses for the path, so names with umlauts or CJK
    // characters reach opendir unchanged.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    // readdir returns entries in no set order, so sorting makes the byte comparisons stable. For
    // example, 'M' (0x4D) sorts before the UTF-8 bytes of a name starting with U+00DC (0xC3),
    // which sort before one starting with U+6D4B (0xE6).
    std::sort(names.begin(), names.end());
    return names;
}

// Lowers the process's file-size limit while it lives; writes beyond it fail with EFBIG
// instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    // SIGXFSZ is ignored before the limit is lowered, so no write made after the lowering can end
    // the process. Only the soft limit changes, and the hard limit stays, so the destructor may
    // raise the soft limit back.
    explicit FileSizeLimit(rlim_t bytes)
    {
        mSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &mOld);
        rlimit lowered = mOld;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The old limit is restored before the old handler, so a large write never meets the lowered
    // limit while SIGXFSZ may still end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mSignal);
    }
    // Copying is deleted so the limit and handler are restored exactly once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit mOld {};
    void (*mSignal)(int) = nullptr;
};

// Reads size bytes from a pipe on a thread. The pipe is held open for reading and writing, so
// that a writer never waits for a reader and the read never waits for ever (at most ten seconds
// without a byte).
class PipeReader
{
public:
    // Opening a FIFO read-write on Linux does not wait for a peer, so this open returns at once.
    // Because a read end already exists, the program's later open for writing does not block. mFd
    // is set before the thread starts, which reads it.
    PipeReader(const QString& path, std::size_t size)
    {
        mFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
        mResult = std::async(std::launch::async, [this, size] {
            QByteArray bytes;
            char buffer[65536];
            // Stops once size bytes have arrived, when the descriptor did not open, or when poll
            // times out after 10000 ms or fails. Since this descriptor also holds the write end, a
            // read never sees end of file.
            while (mFd >= 0 && std::size_t(bytes.size()) < size) {
                pollfd ready { mFd, POLLIN, 0 };
                if (::poll(&ready, 1, 10000) <= 0)
                    break;
                // With O_NONBLOCK a read on an empty pipe returns -1 instead of waiting, and such
                // results are skipped.
                const ssize_t n = ::read(mFd, buffer, sizeof buffer);
                if (n > 0)
                    bytes.append(buffer, int(n));
            }
            return bytes;
        });
    }
    // Waits for the thread before closing mFd, so the thread never reads from a closed or reused
    // descriptor.
    ~PipeReader()
    {
        if (mResult.valid())
            mResult.wait();
        if (mFd >= 0)
            ::close(mFd);
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // get can be called only once. Afterwards the future is no longer valid, so the destructor
    // skips the wait.
    QByteArray bytes() { return mResult.get(); }

private:
    int mFd = -1;
    std::future<QByteArray> mResult;
};

// The fixture owns a temporary folder for the saved files. It fixes the decimal separator to '.'
// so that expected text such as "0.001" does not depend on the machine's settings.
class Save : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        TextSeparators::setDecimalForTests('.');
    }
    void TearDown() override
    {
        // Undoes the separator override so later tests do not inherit '.'.
        TextSeparators::setDecimalForTests(0);
        ControllerTest::TearDown();
    }

    // Paths inside the temporary folder, which QTemporaryDir removes when the fixture goes.
    QString path(const QString& name) const { return folder.filePath(name); }

    // A registered source "drive" of n samples 1 ms apart: "t", "Speed \xc4" (1 + t), "Count"
    // (an Integer, i) and with withShort "Short" (three samples 7, 8, 9), selected in the IO
    // tree; a selected view of Speed and Short.
    MyCustomPlot* driveView(int n, bool withShort)
    {
        ScriptedSource::IOSpec time { QStringLiteral("t"), {}, IOType::Double, QStringLiteral("s") };
        ScriptedSource::IOSpec speed { QStringLiteral("Speed \xc4"), {}, IOType::Double, {} };
        ScriptedSource::IOSpec count { QStringLiteral("Count"), {}, IOType::Integer, {} };
        for (int i = 0; i < n; ++i) {
            time.samples.push_back(i / 1000.0);
            speed.samples.push_back(i / 1000.0 + 1);
            count.samples.push_back(i);
        }
        // Short has three samples whatever n is, so for n above 3 it is shorter than the other
        // IOs. The save tests use this to show padding and cutting.
        ScriptedSource::IOSpec shortIO { QStringLiteral("Short"), { 7, 8, 9 }, IOType::Double, {} };
        std::vector<ScriptedSource::IOSpec> specs { time, speed, count };
        if (withShort)
            specs.push_back(shortIO);
        // drive is kept so tests can build more views of it or remove it.
        drive = source(QStringLiteral("drive"), specs);
        controller->registerSource(drive);
        controller->addToModel(drive->getName(), drive);
        MyCustomPlot* plot = view(drive);
        add(plot, channelOf(drive, QStringLiteral("Speed \xc4")));
        if (withShort)
            add(plot, channelOf(drive, QStringLiteral("Short")));
        // save acts on the selected view, so the new view must be the selected dock's plot.
        EXPECT_EQ(controller->getSelectedDock()->getPlot(), plot);
        return plot;
    }

    // Joining every critical message with '|' lets one comparison with an empty string check that
    // no critical message was logged.
    QString critical() const { return messages.texts(QtCriticalMsg).join(QLatin1Char('|')); }

    QTemporaryDir folder;
    ScriptedSource* drive = nullptr;
    // Collects the Qt messages logged during a test; critical() and count read them.
    MessageLog messages;
};

} // namespace

// The suffix picks the format regardless of case: pad is compressed, dat is native, and any other
// suffix gives text. For text, the filter picks the flavour. A TXT filter gives tabs even for
// .csv, a CSV filter gives commas even for .txt or .chs, and no filter or All Files gives tabs.
TEST_F(Save, FormatBySuffixAndFlavourByFilter)
{
    driveView(4, false);
    struct Case
    {
        const char* name;
        const char* filter;
        bool wholeSource;
        // "gzip", "native" (plain), or the text's first line.
        const char* expected;
    };
    const Case cases[] = {
        { "a.PAD", "", false, "gzip" },
        { "b.Dat", "", false, "native" },
        { "c.csv", "TXT File (*.txt)", false, "\"t\"\t\"Speed_Ae\"" },
        { "d.txt", "CSV International Standard (*.csv)", false, "\"t\",\"Speed_Ae\"" },
        { "e.csv", "CSV Excel (*.csv)", false, "\"t\",\"Speed_Ae\"" },
        { "f", "All Files (*.*)", false, "\"t\"\t\"Speed_Ae\"" },
        { "g.PAD", "", true, "gzip" },
        { "h.dat", "", true, "native" },
        { "i.chs", "CSV International Standard (*.csv)", true,
            "\"t\",\"Speed_Ae\",\"Count\"" },
        { "j.txt", "", true, "\"t\"\t\"Speed_Ae\"\t\"Count\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = path(QString::fromLatin1(c.name));
        // saveFile writes every IO of the selected source, so Count appears. save writes only the
        // selected view, t and Speed. false is the selection flag, so the cursors play no part.
        if (c.wholeSource)
            controller->saveFile(target, QString::fromLatin1(c.filter));
        else
            controller->save(target, false, QString::fromLatin1(c.filter));
        const QByteArray bytes = fileBytes(target);
        ASSERT_FALSE(bytes.isEmpty());
        const QByteArray expected(c.expected);
        if (expected == "gzip") {
            EXPECT_EQ(bytes.left(2), QByteArray("\x1f\x8b"));
        } else if (expected == "native") {
            // The sample count first, little-endian.
            EXPECT_EQ(bytes.left(2), QByteArray("\x04\x00", 2));
            // Four samples of t, one millisecond apart.
            EXPECT_EQ(readNative(target).front().samples, std::vector<double>({ 0, 0.001, 0.002, 0.003 }));
        } else {
            // Compares only the header, the bytes before the first newline.
            EXPECT_EQ(bytes.left(bytes.indexOf('\n')), expected);
        }
    }
    EXPECT_EQ(critical(), QString());
}

// A view saved with a .Chs suffix, in any case, is written as its channel selection, the same text
// generateChs gives and without quotes, even though a CSV filter is passed. A source saved as
// i.chs above was written as text.
TEST_F(Save, AViewSavedAsChsIsItsChannelSelection)
{
    MyCustomPlot* plot = driveView(4, false);
    const QString target = path(QStringLiteral("view.Chs"));
    controller->save(target, false, QStringLiteral("CSV International Standard (*.csv)"));
    const QString text = QString::fromUtf8(fileBytes(target));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[YAXIS]\n"))) << text.toStdString();
    EXPECT_EQ(text, controller->generateChs(plot));
    EXPECT_FALSE(text.contains(QLatin1Char('"')));
}

TEST_F(Save, TraceTextOfViewAndSourceWithShortColumns)
{
    driveView(4, true);
    const QString viewText = path(QStringLiteral("view.csv"));
    controller->save(viewText, false, QStringLiteral("CSV International Standard (*.csv)"));
    // The view writes t first, then its channels in order. Short runs out after three rows, and
    // its fourth cell is written as 0.
    EXPECT_EQ(fileBytes(viewText),
        QByteArray("\"t\",\"Speed_Ae\",\"Short\"\n"
                   "\"0\",\"1\",\"7\"\n"
                   "\"0.001\",\"1.001\",\"8\"\n"
                   "\"0.002\",\"1.002\",\"9\"\n"
                   "\"0.003\",\"1.003\",\"0\"\n"));

    const QString sourceText = path(QStringLiteral("source.txt"));
    controller->saveFile(sourceText, QStringLiteral("All Files (*.*)"));
    // The source writes all its IOs in source order, with Short padded by 0 in the same way.
    EXPECT_EQ(fileBytes(sourceText),
        QByteArray("\"t\"\t\"Speed_Ae\"\t\"Count\"\t\"Short\"\n"
                   "\"0\"\t\"1\"\t\"0\"\t\"7\"\n"
                   "\"0.001\"\t\"1.001\"\t\"1\"\t\"8\"\n"
                   "\"0.002\"\t\"1.002\"\t\"2\"\t\"9\"\n"
                   "\"0.003\"\t\"1.003\"\t\"3\"\t\"0\"\n"));
    EXPECT_EQ(critical(), QString());
}

// 70000 samples exceed the native limit. The file is still written with its two IOs, t and Speed
// (Count is not in the view), each cut to 65535 samples. The last kept index is 65534, so t ends
// at 65.534 s and Speed at 66.534.
TEST_F(Save, NativeFilesHoldAtMost65535Samples)
{
    driveView(70000, false);
    const QString target = path(QStringLiteral("long.dat"));
    controller->save(target);
    EXPECT_EQ(messages.count(QtCriticalMsg,
                  QStringLiteral("^Failed to write +70000 +samples\\nThis File Format is limited "
                                 "to 64k samples$")),
        1)
        << critical().toStdString();
    const std::vector<NativeIO> back = readNative(target);
    ASSERT_EQ(back.size(), 2u);
    for (const NativeIO& io : back) {
        SCOPED_TRACE(io.name.toStdString());
        ASSERT_EQ(io.samples.size(), 65535u);
    }
    EXPECT_EQ(back[0].samples.back(), 65534 / 1000.0);
    EXPECT_EQ(back[1].samples.back(), 65534 / 1000.0 + 1);
}

// Short has three samples while the others have 20, so the native file is cut for every IO to the
// three rows all of them have, and the message reports 3 written.
TEST_F(Save, AShortChannelCutsANativeFile)
{
    driveView(20, true);
    const QString target = path(QStringLiteral("short.pad"));
    controller->save(target);
    EXPECT_EQ(messages.count(QtCriticalMsg,
                  QStringLiteral("^Failed to write +20 +samples\\nSamples written: +3$")),
        1)
        << critical().toStdString();
    const std::vector<NativeIO> back = readNative(target);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].samples, std::vector<double>({ 0, 0.001, 0.002 }));
    EXPECT_EQ(back[1].samples, std::vector<double>({ 1, 1.001, 1.002 }));
    EXPECT_EQ(back[2].samples, std::vector<double>({ 7, 8, 9 }));
}

TEST_F(Save, CursorRangeOfNativeFilesAndText)
{
    MyCustomPlot* plot = driveView(20, false);
    // Inclusive on both ends: times(4, 10) has 7 values, 0.004 through 0.010.
    const auto times = [](int first, int last) {
        std::vector<double> values;
        for (int i = first; i <= last; ++i)
            values.push_back(i / 1000.0);
        return values;
    };
    // Counts newline-ended lines minus the header line, so a file with 20 data rows gives 20.
    const auto rows = [](const QString& file) {
        return fileBytes(file).count('\n') - 1;
    };

    // One cursor: a native file up to it, the text whole.
    plot->setPlotCursor(0);
    // With only cursor 0 set (at index 10), a native file gets indices 0 to 10, 11 samples, while
    // text ignores a single cursor and holds all 20 rows.
    plot->movePlotCursorTo(0, 10);
    ASSERT_EQ(plot->getPlotCursorIdx(0), 10);
    ASSERT_EQ(plot->getPlotCursorIdx(1), -1);
    controller->save(path(QStringLiteral("one.dat")), true);
    EXPECT_EQ(readNative(path(QStringLiteral("one.dat"))).front().samples, times(0, 10));
    controller->save(path(QStringLiteral("one.csv")), true);
    EXPECT_EQ(rows(path(QStringLiteral("one.csv"))), 20);

    // Both cursors, in either order: the samples between them.
    plot->setPlotCursor(1);
    plot->movePlotCursorTo(1, 4);
    ASSERT_EQ(plot->getPlotCursorIdx(1), 4);
    controller->save(path(QStringLiteral("two.pad")), true);
    EXPECT_EQ(readNative(path(QStringLiteral("two.pad"))).front().samples, times(4, 10));
    controller->save(path(QStringLiteral("two.csv")), true);
    const QList<QByteArray> lines = fileBytes(path(QStringLiteral("two.csv"))).split('\n');
    // A header, 7 rows for indices 4 to 10, and the empty piece after the final newline: 9
    // elements.
    ASSERT_EQ(lines.size(), 1 + 7 + 1);
    EXPECT_EQ(lines[1], QByteArray("\"0.004\"\t\"1.004\""));
    // Index 10 is written as 0.01 and 1.01, without trailing zeros.
    EXPECT_EQ(lines[7], QByteArray("\"0.01\"\t\"1.01\""));

    // Without the selection flag everything.
    controller->save(path(QStringLiteral("all.dat")), false);
    EXPECT_EQ(readNative(path(QStringLiteral("all.dat"))).front().samples, times(0, 19));
    EXPECT_EQ(critical(), QString());
}

// Both native suffixes store names, samples and a type that keeps only Double versus non-Double.
// Each file is read back and checked name by name.
TEST_F(Save, TypesComeBackFromNativeFiles)
{
    ScriptedSource* typed = source(QStringLiteral("typed"),
        { { QStringLiteral("t"), { 0, 1, 2 }, IOType::Double, QStringLiteral("s") },
            { QStringLiteral("Real"), { 0.5, -1.25, 3 }, IOType::Double, {} },
            { QStringLiteral("Whole"), { 1, 2, 300 }, IOType::Integer, {} },
            { QStringLiteral("Flag"), { 0, 1, 1 }, IOType::Bool, {} } });
    controller->registerSource(typed);
    controller->addToModel(typed->getName(), typed);
    for (const char* name : { "typed.pad", "typed.dat" }) {
        SCOPED_TRACE(name);
        const QString target = path(QString::fromLatin1(name));
        controller->saveFile(target);
        const std::vector<NativeIO> back = readNative(target);
        ASSERT_EQ(namesOf(back),
            QStringList({ QStringLiteral("t"), QStringLiteral("Real"), QStringLiteral("Whole"),
                QStringLiteral("Flag") }));
        // The file keeps only whether a type is Double: Bool comes back as Integer.
        const IOType types[] = { IOType::Double, IOType::Double, IOType::Integer, IOType::Integer };
        const std::vector<double> samples[] = { { 0, 1, 2 }, { 0.5, -1.25, 3 }, { 1, 2, 300 },
            { 0, 1, 1 } };
        for (std::size_t i = 0; i < back.size(); ++i) {
            SCOPED_TRACE(back[i].name.toStdString());
            EXPECT_EQ(back[i].type, types[i]);
            EXPECT_EQ(back[i].samples, samples[i]);
        }
    }
}

TEST_F(Save, FileNamesWithUmlautsAndCjkCharacters)
{
    driveView(3, false);
    // A view save (t and Speed, 2 IOs) to a name with an umlaut, a source save (t, Speed and
    // Count, 3 IOs) to a CJK name, and comma text to a name mixing both. The folder listing must
    // hold each name as its UTF-8 bytes.
    const QString umlaut = QStringLiteral("Messung_\u00e4.pad");
    const QString cjk = QStringLiteral("\u6d4b\u91cf.dat");
    const QString text = QStringLiteral("\u00dcbersicht \u6587.csv");
    controller->save(path(umlaut));
    controller->saveFile(path(cjk));
    // A filter without a pattern in parentheses still selects the Excel flavour, which with the
    // '.' separator writes commas.
    controller->save(path(text), false, QStringLiteral("CSV Excel"));
    EXPECT_EQ(entryBytes(folder.path()),
        QList<QByteArray>({ umlaut.toUtf8(), text.toUtf8(), cjk.toUtf8() }));
    EXPECT_EQ(readNative(path(umlaut)).size(), 2u);
    EXPECT_EQ(readNative(path(cjk)).size(), 3u);
    EXPECT_TRUE(fileBytes(path(text)).startsWith("\"t\",\"Speed_Ae\"\n"));
    EXPECT_EQ(critical(), QString());
}

TEST_F(Save, FailedWritesKeepTheOldFileAndNameThePath)
{
    // 20000 samples are enough that each format needs more than the 4096 bytes the limit allows.
    driveView(20000, false);
    struct Case
    {
        const char* name;
        bool wholeSource;
    };
    const Case cases[] = { { "full.csv", false }, { "full.dat", false }, { "full.pad", true },
        { "full.txt", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const QString target = path(QString::fromLatin1(c.name));
        // The old content is written before the limit takes hold, and the check below compares
        // against it.
        writeBytes(target, "the old content");
        {
            // The limit lives only in this block, so the reads after it and the next case's old
            // content are not limited.
            const FileSizeLimit limit(4096);
            if (c.wholeSource)
                controller->saveFile(target);
            else
                controller->save(target);
        }
        EXPECT_EQ(fileBytes(target), QByteArray("the old content"));
        // The message must name the target and the system's text for EFBIG. The path is escaped
        // because it is used inside a regular expression.
        EXPECT_EQ(messages.count(QtCriticalMsg,
                      QRegularExpression::escape(target) + QStringLiteral(".*File too large")),
            1)
            << critical().toStdString();
    }
    // No temporary file is left behind.
    EXPECT_EQ(entryBytes(folder.path()),
        QList<QByteArray>({ "full.csv", "full.dat", "full.pad", "full.txt" }));

    // A folder that does not exist.
    for (const char* name : { "missing/x.csv", "missing/x.pad" }) {
        SCOPED_TRACE(name);
        messages.clear();
        const QString target = path(QString::fromLatin1(name));
        // The parent folder does not exist, so the save fails and the message names the path and
        // the missing file.
        controller->save(target);
        EXPECT_EQ(messages.count(QtCriticalMsg,
                      QRegularExpression::escape(target) + QStringLiteral(".*No such file")),
            1)
            << critical().toStdString();
    }
}

TEST_F(Save, DevicesAndPipesAreWrittenDirectly)
{
    driveView(10000, false);
    // Saving to /dev/null must succeed without a critical message and leave it a character device,
    // so the save writes into the device and does not replace it with a regular file.
    controller->save(QStringLiteral("/dev/null"));
    controller->saveFile(QStringLiteral("/dev/null"));
    struct stat null;
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));
    EXPECT_EQ(critical(), QString());

    for (const char* suffix : { "csv", "dat", "pad" }) {
        SCOPED_TRACE(suffix);
        // A regular save of the same view gives the expected bytes, and its size tells the reader
        // how much to wait for.
        const QString regular = path(QStringLiteral("regular.") + QLatin1String(suffix));
        controller->save(regular);
        const QByteArray expected = fileBytes(regular);
        ASSERT_FALSE(expected.isEmpty());

        const QString pipe = path(QStringLiteral("pipe.") + QLatin1String(suffix));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // The reader opens the FIFO before the save, so the program's open for writing finds a
        // reader and does not block.
        PipeReader reader(pipe, std::size_t(expected.size()));
        controller->save(pipe);
        const QByteArray received = reader.bytes();
        if (QLatin1String(suffix) == QLatin1String("csv")) {
            EXPECT_EQ(received, expected);
        } else {
            // A native file records when and under which name it was written: compare what the
            // reader finds in the bytes that came through the pipe.
            const QString copy = path(QStringLiteral("received.") + QLatin1String(suffix));
            writeBytes(copy, received);
            const std::vector<NativeIO> got = readNative(copy);
            const std::vector<NativeIO> want = readNative(regular);
            ASSERT_EQ(namesOf(got), namesOf(want));
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_EQ(got[i].samples, want[i].samples);
        }
        // The path is still a FIFO after the save, so the save did not replace it with a regular
        // file.
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
    EXPECT_EQ(critical(), QString());
}

// rampSource gives 4 samples 0.1 s apart. A source saves its IOs and only the channels with a name
// given after "//": Twice (A * 2) is written, and A + 1 is not.
TEST_F(Save, ASourceSavesItsIOsAndTheChannelsTheUserNamed)
{
    ScriptedSource* speeds = rampSource(QStringLiteral("speeds"), { QStringLiteral("A") }, 4);
    controller->registerSource(speeds);
    controller->addToModel(speeds->getName(), speeds);
    const auto named = QSharedPointer<MyChannel>::create(speeds, QStringLiteral("A * 2//Twice"));
    const auto unnamed = QSharedPointer<MyChannel>::create(speeds, QStringLiteral("A + 1"));
    ASSERT_TRUE(named->isValid()) << named->getError().toStdString();
    ASSERT_TRUE(named->hasCustomName());
    ASSERT_FALSE(unnamed->hasCustomName());
    speeds->addChannel(named, false);
    speeds->addChannel(unnamed, false);
    channels << named << unnamed;

    const QString target = path(QStringLiteral("speeds.csv"));
    controller->saveFile(target, QStringLiteral("CSV International Standard"));
    EXPECT_EQ(fileBytes(target),
        QByteArray("\"t\",\"A\",\"Twice\"\n"
                   "\"0\",\"0\",\"0\"\n"
                   "\"0.1\",\"1\",\"2\"\n"
                   "\"0.2\",\"2\",\"4\"\n"
                   "\"0.3\",\"3\",\"6\"\n"));
}

TEST_F(Save, ANameAtTheReadersBoundComesBackAndALongerOneReachesNoFile)
{
    // The reader of trace text takes column names of at most 4,094 bytes; what the program
    // writes it reads back.
    driveView(4, false);
    // 4094 and 4095 characters of 'L', one byte each in UTF-8, are just at and just past the
    // bound.
    const QString longest(4094, QLatin1Char('L'));
    const QString longer(4095, QLatin1Char('L'));
    // A one-channel selection: Count on the Y axis, named by the text after "//", with t on the X
    // axis.
    const auto selection = [](const QString& name) {
        return QStringLiteral("[YAXIS]\nYAxis1=Count//") + name + QStringLiteral("\n[XAXIS]\nName=t\n");
    };
    // Reads a text file with DataCsv into a map from column name to samples. A missing name yields
    // an empty vector, which then fails the comparison.
    const auto columnsOf = [](const QString& file) {
        std::map<QString, std::vector<double>> columns;
        DataCsv csv;
        opened(csv, file);
        for (const QSharedPointer<MyIO>& io : csv.getIOs(QString()))
            columns[io->getName()] = io->getArray();
        return columns;
    };
    const std::vector<double> counts { 0, 1, 2, 3 };

    // Named at the bound in a selection: saved as text and as a selection, both open again.
    MyCustomPlot* named = view(drive);
    controller->interpretChs(named, selection(longest));
    ASSERT_EQ(named->getIOs().size(), 1);
    const QSharedPointer<MyChannel> channel = named->getIOs().first().toStrongRef();
    ASSERT_EQ(channel->getName(), longest);
    const QString text = path(QStringLiteral("named.csv"));
    controller->save(text, false, QStringLiteral("CSV International Standard (*.csv)"));
    EXPECT_EQ(columnsOf(text)[longest], counts);
    const QString chs = path(QStringLiteral("named.chs"));
    controller->save(chs);
    // No error message was recorded while saving the name at the bound as text and as a selection.
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")), QStringList());

    // One byte longer, in a selection or in the properties, the name is refused where it is
    // given: the view keeps what it had, and its text opens again.
    MyCustomPlot* refused = view(drive);
    controller->interpretChs(refused, selection(longer));
    EXPECT_TRUE(refused->getIOs().isEmpty());
    // The named view's dock is selected before its channel's Name attribute is set to the longer
    // name.
    controller->dockSelected(named->getDock());
    controller->attributeChanged(named->getId(), axesOf(named).first()->getId(), channel->getId(),
        QStringLiteral("Channel"), QStringLiteral("Name"), longer);
    // Lets queued work finish before the recorded messages are read.
    settle();
    EXPECT_EQ(recorder->of(QStringLiteral("errorMessage")),
        (QStringList { QStringLiteral("errorMessage(File Error,The channel selection has a "
                                      "channel name of more than 4094 bytes and was not read.)"),
            QStringLiteral("errorMessage(Channel attribute,Channel name ") + longer.left(100)
                + QChar(0x2026) + QStringLiteral(" is longer than the 4094 bytes a name may have)") }));
    EXPECT_EQ(channel->getName(), longest);
    controller->save(text, false, QStringLiteral("CSV International Standard (*.csv)"));
    EXPECT_EQ(columnsOf(text)[longest], counts);

    // A channel named after a formula longer than that is not written as text: the old file
    // stays.
    MyCustomPlot* formula = view(drive);
    // "Count*1" plus 4088 spaces is 4095 characters. The channel has no custom name, so its column
    // is named after the formula. It is column 2 because t comes first.
    const auto padded = QSharedPointer<MyChannel>::create(drive, QStringLiteral("Count*1") + QString(4088, QLatin1Char(' ')));
    channels << padded;
    ASSERT_TRUE(padded->isValid()) << padded->getError().toStdString();
    add(formula, padded);
    const QByteArray before = fileBytes(text);
    messages.clear();
    // The save fails before touching the file, so its bytes equal those saved just before.
    controller->save(text, false, QStringLiteral("CSV International Standard (*.csv)"));
    EXPECT_EQ(critical(), QStringLiteral("Failed to save ") + text
            + QStringLiteral(": the name of column 2 has 4095 bytes, more than the 4094 a column "
                             "name may have"));
    EXPECT_EQ(fileBytes(text), before);

    // The selection opens again, once the name is free.
    for (const QPointer<MyCustomPlot>& plot : controller->getPlots())
        controller->removePlot(plot);
    drive->clearChannels();
    MyCustomPlot* reopened = view(drive);
    // openChs reads the file saved as named.chs back into a fresh view of drive.
    EXPECT_TRUE(controller->openChs(chs, reopened));
    ASSERT_EQ(reopened->getIOs().size(), 1);
    EXPECT_EQ(reopened->getIOs().first().toStrongRef()->getName(), longest);
}

// With no view selected, both save and saveFile return without writing a file or logging a
// message.
TEST_F(Save, NothingWithoutSelectionOrWithoutASource)
{
    // Nothing selected: nothing written, nothing said.
    controller->save(path(QStringLiteral("none.csv")));
    controller->saveFile(path(QStringLiteral("none.pad")));
    EXPECT_TRUE(entryBytes(folder.path()).isEmpty());
    EXPECT_EQ(critical(), QString());

    // The view's source has gone.
    driveView(3, false);
    controller->unregisterSource(drive);
    controller->removeFromModel(drive);
    // drive is set to null after deletion so no later code uses the deleted source.
    delete drive;
    drive = nullptr;
    ASSERT_TRUE(controller->getSelectedDock());
    controller->save(path(QStringLiteral("gone.csv")));
    controller->save(path(QStringLiteral("gone.pad")));
    // The view is still selected but its source is gone: each of the two saves logs "No time
    // channel" once and writes nothing.
    EXPECT_EQ(messages.count(QtCriticalMsg, QStringLiteral("^No time channel$")), 2);
    EXPECT_TRUE(entryBytes(folder.path()).isEmpty());
}

// The DISABLED_ prefix makes gtest skip this test unless disabled tests are asked for. With the
// separator override cleared, it expects semicolons and comma decimals for Excel, comma decimals
// for tab text, and points for International.
TEST_F(Save, DISABLED_CommaLocaleExcelFlavour)
{
    TextSeparators::setDecimalForTests(0);
    driveView(2, false);
    const QString excel = path(QStringLiteral("excel.csv"));
    controller->save(excel, false, QStringLiteral("CSV Excel (*.csv)"));
    EXPECT_EQ(fileBytes(excel),
        QByteArray("\"t\";\"Speed_Ae\"\n\"0\";\"1\"\n\"0,001\";\"1,001\"\n"));
    const QString international = path(QStringLiteral("international.csv"));
    controller->save(international, false, QStringLiteral("CSV International Standard (*.csv)"));
    EXPECT_EQ(fileBytes(international),
        QByteArray("\"t\",\"Speed_Ae\"\n\"0\",\"1\"\n\"0.001\",\"1.001\"\n"));
    const QString tabs = path(QStringLiteral("tabs.txt"));
    controller->save(tabs, false, QStringLiteral("TXT File (*.txt)"));
    EXPECT_EQ(fileBytes(tabs),
        QByteArray("\"t\"\t\"Speed_Ae\"\n\"0\"\t\"1\"\n\"0,001\"\t\"1,001\"\n"));
}

// The readers under hostile files, written here as streams (gzip and zip made on the fly, small
// on disk) and read in a child process whose address space is capped: a clear error or a load
// within a small multiple of what the file really holds, never std::bad_alloc to the caller and
// never a silent cut. Where memory really runs out, a child with an operator new that refuses
// beyond a budget (NewBudget.cpp, preloaded) shows that the readers turn it into their error.

#include "DataCsv.h"
#include "DataPad.h"
#include "DataZyvScopelix.h"
#include "TestSupport.h"

#include "../libQ7Plc/TraceBytes.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

#include <dlfcn.h>
#include <zlib.h>

namespace {

// Writes what produce hands to it as one gzip member into path, in pieces.
class GzipWriter
{
public:
    explicit GzipWriter(const QString& path)
        : mFile(path)
    {
        EXPECT_TRUE(mFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(deflateInit2(&mStream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    }
    ~GzipWriter()
    {
        pump(nullptr, 0, Z_FINISH);
        deflateEnd(&mStream);
    }

    void write(const std::string& bytes) { pump(bytes.data(), bytes.size(), Z_NO_FLUSH); }

private:
    void pump(const char* data, std::size_t size, int flush)
    {
        mStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        mStream.avail_in = static_cast<uInt>(size);
        unsigned char out[1 << 16];
        int result = Z_OK;
        do {
            mStream.next_out = out;
            mStream.avail_out = sizeof out;
            result = deflate(&mStream, flush);
            mFile.write(reinterpret_cast<const char*>(out),
                static_cast<qint64>(sizeof out - mStream.avail_out));
        } while (mStream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }

    QFile mFile;
    z_stream mStream {};
};

// A zip archive whose members are written in pieces, deflated.
class ZipWriter
{
public:
    explicit ZipWriter(const QString& path)
        : mZip(path)
    {
        EXPECT_TRUE(mZip.open(QuaZip::mdCreate));
    }
    ~ZipWriter() { mZip.close(); }

    // method: Z_DEFLATED, or 0 to store the member as it is.
    void member(const QString& name, const std::function<void(QuaZipFile&)>& produce,
        int method = Z_DEFLATED)
    {
        QuaZipFile file(&mZip);
        ASSERT_TRUE(
            file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, method, Z_BEST_SPEED));
        produce(file);
        file.close();
        EXPECT_EQ(file.getZipError(), UNZ_OK);
    }

private:
    QuaZip mZip;
};

void repeat(QuaZipFile& file, const QByteArray& piece, qint64 bytes)
{
    QByteArray block;
    while (block.size() < (1 << 20))
        block += piece;
    for (qint64 written = 0; written < bytes; written += block.size())
        ASSERT_EQ(file.write(block), block.size());
}

// A zipped export of a text of two rows, a small snapshot where asked, and count snapshots of
// bytes each ("large0.zyvcfg", ...), which compress to a few hundred kilobytes.
void writeSnapshotArchive(const QString& path, bool small, int count, qint64 bytes)
{
    ZipWriter zip(path);
    zip.member(QStringLiteral("Scopelix.txt"), [](QuaZipFile& f) { f.write("t,x\n0,1\n1,2\n"); });
    if (small)
        zip.member(QStringLiteral("small.zyvcfg"), [](QuaZipFile& f) { f.write("<config/>"); });
    for (int k = 0; k < count; ++k) {
        zip.member(QStringLiteral("large%1.zyvcfg").arg(k),
            [bytes](QuaZipFile& f) { repeat(f, QByteArray(4096, 'c'), bytes); });
    }
}

// What the child process reports.
struct Outcome
{
    int exitCode = -1;
    QByteArray output;

    bool has(const QByteArray& line) const { return output.contains(line); }
};

struct ChildLimits
{
    int capMb = 0;
    int newBudgetMb = 0;
    // A budget set once init has read the file, for open, in KiB.
    int openBudgetKb = 0;
    // Where not -1: reading the file fails with an input/output error once so many of its bytes
    // lie before the read (FailingRead.cpp, preloaded).
    qint64 failReadAfter = -1;
};

Outcome loadInChild(const char* kind, const QString& path, ChildLimits limits)
{
    QList<QPair<QString, QString>> environment {
        { QStringLiteral("SCOPELIX_HOSTILE_KIND"), QLatin1String(kind) },
        { QStringLiteral("SCOPELIX_HOSTILE_FILE"), path },
        { QStringLiteral("SCOPELIX_HOSTILE_CAP_MB"), QString::number(limits.capMb) },
        { QStringLiteral("SCOPELIX_HOSTILE_NEW_BUDGET_MB"), QString::number(limits.newBudgetMb) },
        { QStringLiteral("SCOPELIX_HOSTILE_OPEN_BUDGET_KB"), QString::number(limits.openBudgetKb) },
        // Freed memory goes back at once: held in quarantine, it would count against the cap.
        { QStringLiteral("ASAN_OPTIONS"),
            QStringLiteral("allocator_may_return_null=1:quarantine_size_mb=0") },
    };
    QStringList preload;
    if (limits.newBudgetMb != 0 || limits.openBudgetKb != 0)
        preload << QStringLiteral(SCOPELIX_NEW_BUDGET);
    if (limits.failReadAfter >= 0) {
        preload << QStringLiteral(SCOPELIX_FAILING_READ);
        environment.append({ QStringLiteral("SCOPELIX_FAIL_READ_FILE"), path });
        environment.append(
            { QStringLiteral("SCOPELIX_FAIL_READ_AFTER"), QString::number(limits.failReadAfter) });
    }
    if (!preload.isEmpty()) {
        environment.append({ QStringLiteral("LD_PRELOAD"), preload.join(QLatin1Char(':')) });
        environment.append(
            { QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0") });
    }
    Outcome outcome;
    outcome.output =
        runChild(QStringLiteral("HostileReaderChild.DISABLED_Load"), outcome.exitCode, environment);
    return outcome;
}

// The child refused the file at step ("init" or "open") as one beyond the memory, kept no IO but
// the list ios names ("ios: " and its IOs), and said nothing critical.
void expectNotEnoughMemory(
    const Outcome& outcome, const char* step, const QString& path, const QByteArray& ios)
{
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.has(QByteArray(step) + ": runtime_error: Read error: not enough memory for "
        + QFile::encodeName(path)))
        << outcome.output.toStdString();
    EXPECT_TRUE(outcome.has(ios + '\n')) << outcome.output.toStdString();
    EXPECT_FALSE(outcome.has("critical: ")) << outcome.output.toStdString();
}

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The trace of the table below: n samples of the IOs a (analog) and d (digital, the sample's
// index), then extension.
TraceBytes trace(unsigned n, const TraceBytes& extension)
{
    TraceBytes bytes;
    bytes.u16(n).u16(2).ioHeader(false, "a").ioHeader(true, "d").u16(0);
    for (unsigned i = 0; i < n; ++i)
        bytes.f64(i * 0.5).f64(2.0 * i).f64(i);
    return bytes.append(extension);
}

TraceBytes fileInformation()
{
    TraceBytes bytes;
    bytes.u32(0).str("project").u32(1).f64(0);
    for (int i = 0; i < 6; ++i)
        bytes.f64(0);
    bytes.u32(0).u32(0).str("user").str("file").str("machine").u32(0).str("cpu");
    bytes.u32(0).u32(0).u32(0).u32(0).str("D:").u32(0).u32(0).str("os").str("screen").u32(0);
    return bytes;
}

// A native trace of n samples of digitals digital IOs d0, d1, ... (all 0), each with perIo
// boolean entries bk_j (bits 0 to 31, then the same negated).
void writeBooleanTrace(const QString& path, unsigned n, int digitals, int perIo)
{
    GzipWriter gzip(path);
    TraceBytes head;
    head.u16(n).u16(digitals);
    for (int k = 0; k < digitals; ++k)
        head.ioHeader(true, "d" + std::to_string(k));
    gzip.write(head.u16(0).string());
    const std::string values(8 * digitals, '\0');
    for (unsigned i = 0; i < n; ++i)
        gzip.write(TraceBytes().f64(i).string() + values);
    TraceBytes extension;
    extension.u32(1).str("comment").u32(0);
    for (int k = 0; k < digitals; ++k)
        extension.str("d" + std::to_string(k));
    extension.u32(digitals * perIo);
    for (int k = 0; k < digitals; ++k) {
        for (int j = 0; j < perIo; ++j) {
            extension.str("b" + std::to_string(k) + "_" + std::to_string(j))
                .str("d" + std::to_string(k))
                .u32(j % 32)
                .boolean(j >= 32);
        }
    }
    gzip.write(extension.append(fileInformation()).string());
}

class HostileReaders : public ::testing::Test
{
protected:
    QString file(const char* name) const { return mDir.filePath(QLatin1String(name)); }

    QTemporaryDir mDir;
};

} // namespace

// Run by the tests below with the file and the limits in its environment.
TEST(HostileReaderChild, DISABLED_Load)
{
    const QString kind = qEnvironmentVariable("SCOPELIX_HOSTILE_KIND");
    const QString path = qEnvironmentVariable("SCOPELIX_HOSTILE_FILE");
    const int capMb = qEnvironmentVariableIntValue("SCOPELIX_HOSTILE_CAP_MB");
    const int budgetMb = qEnvironmentVariableIntValue("SCOPELIX_HOSTILE_NEW_BUDGET_MB");
    const int openBudgetKb = qEnvironmentVariableIntValue("SCOPELIX_HOSTILE_OPEN_BUDGET_KB");
    std::unique_ptr<FileSource> source;
    if (kind == QLatin1String("pad"))
        source = std::make_unique<DataPad>();
    else if (kind == QLatin1String("csv"))
        source = std::make_unique<DataCsv>();
    else
        source = std::make_unique<DataZyvScopelix>();
    using SetBudget = void (*)(std::size_t);
    SetBudget setBudget = nullptr;
    if (budgetMb != 0 || openBudgetKb != 0) {
        setBudget = reinterpret_cast<SetBudget>(dlsym(RTLD_DEFAULT, "scopelixSetNewBudget"));
        ASSERT_NE(setBudget, nullptr) << "the budget library is not preloaded";
    }
    if (capMb != 0)
        capAddressSpace(std::size_t(capMb) << 20);

    MessageLog log;
    if (setBudget)
        setBudget(std::size_t(budgetMb) << 20);
    bool opens = true;
    try {
        source->init(path);
        say(QStringLiteral("init: ok"));
    } catch (const std::bad_alloc&) {
        say(QStringLiteral("init: bad_alloc"));
        opens = false;
    } catch (const PartialRead& error) {
        // Read in part: the source opens with that part.
        say(QStringLiteral("init: partial: ") + QString::fromUtf8(error.what()));
    } catch (const std::runtime_error& error) {
        say(QStringLiteral("init: runtime_error: ") + QString::fromUtf8(error.what()));
        opens = false;
    } catch (const std::logic_error& error) {
        say(QStringLiteral("init: logic_error: ") + QString::fromUtf8(error.what()));
    }
    if (opens) {
        if (openBudgetKb != 0)
            setBudget(std::size_t(openBudgetKb) << 10);
        try {
            source->open(path);
        } catch (const std::bad_alloc&) {
            say(QStringLiteral("open: bad_alloc"));
        } catch (const std::runtime_error& error) {
            say(QStringLiteral("open: runtime_error: ") + QString::fromUtf8(error.what()));
        }
    }
    if (setBudget)
        setBudget(0);
    QStringList names;
    for (const QSharedPointer<MyIO>& io : source->getIOs(QString()))
        names << io->getName() + QLatin1Char('=') + QString::number(io->getArray().size());
    say(QStringLiteral("ios: ") + names.join(QLatin1Char(' ')));
    if (auto* zyv = dynamic_cast<DataZyvScopelix*>(source.get()))
        say(QStringLiteral("snapshots: ") + zyv->getSnapshotFiles().join(QLatin1Char(' ')));
    for (const QString& text : log.texts(QtCriticalMsg))
        say(QStringLiteral("critical: ") + text);
    for (const QString& text : log.texts(QtWarningMsg))
        say(QStringLiteral("warning: ") + text);
}

TEST_F(HostileReaders, MillionsOfLabelsWithoutContent)
{
    // 30 million labels of an unknown version: 120 MB of the file's data in a gzip stream of
    // a few hundred kilobytes, which took 3 GB as labels. The first of them ends the reading of
    // the extension: its length is not known.
    const QString path = file("labels.pad");
    {
        GzipWriter gzip(path);
        TraceBytes head = trace(2, TraceBytes().u32(0).str("comment").u32(30000000));
        gzip.write(head.string());
        const std::string versions = TraceBytes().u32(7).string();
        std::string block;
        for (int i = 0; i < (1 << 18); ++i)
            block += versions;
        for (int written = 0; written < 30000000; written += 1 << 18)
            gzip.write(block);
    }
    const Outcome outcome = loadInChild("pad", path, { 1024, 0 });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.has("init: partial: its extension holds a label of version 7, which is "
                            "not read: full names, labels and boolean IOs are missing\n"))
        << outcome.output.toStdString();
    EXPECT_TRUE(outcome.has("ios: t=2 a=2 d=2\n")) << outcome.output.toStdString();
}

TEST_F(HostileReaders, NativeTraceWhoseExtensionIsBeyondTheMemory)
{
    // A comment of 40 million characters, 80 MB of the file's data in a gzip stream of some
    // hundred kilobytes, where 64 MiB are left: memory that runs out in the extension is no damage
    // of the file, and is refused as memory that runs out in the samples is.
    const QString path = file("comment.pad");
    {
        GzipWriter gzip(path);
        constexpr std::uint32_t characters = 40000000;
        gzip.write(trace(2, TraceBytes().u32(0).u32(characters)).string());
        const std::string units = TraceBytes().u16('x').string();
        std::string block;
        for (int i = 0; i < (1 << 16); ++i)
            block += units;
        for (std::uint32_t written = 0; written < characters; written += 1 << 16)
            gzip.write(written + (1 << 16) <= characters
                    ? block
                    : block.substr(0, units.size() * (characters - written)));
        gzip.write(TraceBytes().u32(0).u32(0).string());
    }
    const Outcome outcome = loadInChild("pad", path, { 0, 64 });
    expectNotEnoughMemory(outcome, "init", path, "ios: ");
}

TEST_F(HostileReaders, TenThousandEmptyAxes)
{
    // 210 kilobytes of axis headers would have become 70,000 IOs of a kilobyte each.
    const QString path = file("axes.pad");
    {
        GzipWriter gzip(path);
        TraceBytes bytes;
        bytes.u16(1).u16(0).u16(10000);
        for (int k = 0; k < 10000; ++k)
            bytes.nameField("axis");
        bytes.f64(0);
        for (int k = 0; k < 70000; ++k)
            bytes.f64(k);
        gzip.write(bytes.string());
    }
    const Outcome outcome = loadInChild("pad", path, { 1024, 0 });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.has("init: runtime_error: Read error: " + QFile::encodeName(path)
        + " holds 70000 signals, more than 65535"))
        << outcome.output.toStdString();
}

TEST_F(HostileReaders, SixtyThousandBooleansOfOneSignal)
{
    // Each boolean entry is 13 bytes and a whole IO of the digital signal's 65,535 samples: the
    // 60,000 entries would have taken 31 GB.
    const QString path = file("booleans.pad");
    {
        GzipWriter gzip(path);
        TraceBytes extension;
        extension.u32(1).str("comment").u32(0).str("a").str("d").u32(60000);
        for (int k = 0; k < 60000; ++k)
            extension.str("b" + std::to_string(k)).str("d").u32(k % 32).boolean(k % 2 == 1);
        extension.append(fileInformation());
        gzip.write(trace(65535, extension).string());
    }
    const Outcome outcome = loadInChild("pad", path, { 1024, 0 });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.has("init: ok")) << outcome.output.toStdString();
    // t, a, d and the first 64 booleans of d.
    QByteArray ios = "ios: t=65535 a=65535 d=65535";
    for (int k = 0; k < 64; ++k)
        ios += " b" + QByteArray::number(k) + "=65535";
    EXPECT_TRUE(outcome.has(ios + '\n')) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.has("warning: 59936 boolean signals left out: at most 64 come from one "
                            "signal"))
        << outcome.output.toStdString();
}

TEST_F(HostileReaders, ThousandDigitalSignalsWithSixtyFourBooleansEach)
{
    const int digitals = 1008;
    // 4,000 samples of 1,008 digital IOs (32 MB) with 64 boolean entries each in a file of a few
    // hundred kilobytes: 64,512 derived IOs of 2 GB, which took twice that.
    const unsigned n = 4000;
    const QString path = file("derived.pad");
    writeBooleanTrace(path, n, digitals, 64);
    ASSERT_LT(QFile(path).size(), qint64(1) << 20);
    const std::size_t derivedMiB = (std::size_t(digitals) * 64 * n * 8) >> 20;
    const std::size_t readMiB = (std::size_t(digitals + 1) * n * 8 * 8) >> 20;
    ASSERT_LT(readMiB, 512u);
    const Outcome outcome = loadInChild("pad", path, { 1024, 0 });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.has("init: runtime_error: Read error: " + QFile::encodeName(path)
        + " derives boolean signals of " + QByteArray::number(qulonglong(derivedMiB))
        + " MiB, more than 512 MiB (8 times the samples read, at least 512 MiB)\n"))
        << outcome.output.left(2000).toStdString();
    EXPECT_TRUE(outcome.has("ios: \n")) << outcome.output.left(2000).toStdString();

    // The same layout with 8 booleans each over 400 samples: 8,064 booleans of 25 MB, read.
    const QString innocent = file("booleans8.pad");
    writeBooleanTrace(innocent, 400, digitals, 8);
    const Outcome read = loadInChild("pad", innocent, { 1024, 0 });
    ASSERT_EQ(read.exitCode, 0) << read.output.left(2000).toStdString();
    EXPECT_TRUE(read.has("init: ok")) << read.output.left(2000).toStdString();
    QByteArray ios = "ios: t=400";
    for (int k = 0; k < digitals; ++k)
        ios += " d" + QByteArray::number(k) + "=400";
    for (int k = 0; k < digitals; ++k) {
        for (int j = 0; j < 8; ++j)
            ios += " b" + QByteArray::number(k) + '_' + QByteArray::number(j) + "=400";
    }
    EXPECT_TRUE(read.has(ios + '\n')) << read.output.left(2000).toStdString();
}

TEST_F(HostileReaders, NativeTraceBeyondTheMemory)
{
    // 500 IOs of 65,535 samples (262 MB) where 64 MiB are left: the reader's own error, the
    // partial trace freed.
    const QString path = file("large.pad");
    {
        GzipWriter gzip(path);
        TraceBytes head;
        head.u16(65535).u16(500);
        for (int k = 0; k < 500; ++k)
            head.ioHeader(false, "io" + std::to_string(k));
        head.u16(0);
        gzip.write(head.string());
        const std::string record(8 * 501, '\0');
        std::string block;
        for (int i = 0; i < 256; ++i)
            block += record;
        for (int i = 0; i < 65535; i += 256)
            gzip.write(i + 256 <= 65535 ? block : block.substr(0, record.size() * (65535 - i)));
    }
    const Outcome outcome = loadInChild("pad", path, { 0, 64 });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.has(
        "init: runtime_error: Read error: not enough memory for " + QFile::encodeName(path)))
        << outcome.output.toStdString();
}

// A native trace whose file cannot be read to its end (read() fails with an input/output error
// after so many bytes) keeps the samples read before, as a cut does, and says why: a ".dat"
// failing inside record 1234 (a header of 50 bytes, records of 24), a ".pad" failing where half
// of its bytes end (the samples of what zlib inflates from them), one failing where its gzip
// trailer starts (every sample and the extension, its full names among them). Failing inside its
// header, it opens nothing.
TEST_F(HostileReaders, NativeTraceThatCannotBeReadToItsEnd)
{
    constexpr unsigned n = 3000;
    const TraceBytes bytes = trace(n,
        TraceBytes().u32(1).str("").u32(0).str("alpha").str("delta").u32(0).append(
            fileInformation()));
    const int header = 2 + 2 + 2 * 22 + 2;
    const int record = 3 * 8;
    const std::string gz = gzipped(bytes.string());
    const std::size_t half = gz.size() / 2;
    const int halfKept = int((inflatable(gz.substr(0, half)).bytes - header) / record);
    ASSERT_GT(halfKept, 0);
    ASSERT_LT(halfKept, int(n));
    const QByteArray unchecked = "; the samples kept could not be checked against the file's "
                                 "checksum";
    const auto ios = [](const char* a, const char* d, int kept) {
        const QByteArray count = QByteArray::number(kept);
        return "ios: t=" + count + ' ' + a + '=' + count + ' ' + d + '=' + count + '\n';
    };
    const struct
    {
        const char* file;
        std::string bytes;
        qint64 failAfter;
        QByteArray init;
        QByteArray ios;
    } rows[] = {
        { "failing.dat", bytes.string(), header + 1234 * record + 5,
            "init: partial: reading the trace fails inside sample 1234 of 3000; the first "
            "1234 samples were read: Input/output error\n",
            ios("a", "d", 1234) },
        { "failing.pad", gz, qint64(half),
            "init: partial: reading the trace fails inside sample "
                + QByteArray::number(halfKept) + " of 3000; the first "
                + QByteArray::number(halfKept) + " samples were read: Input/output error"
                + unchecked + '\n',
            ios("a", "d", halfKept) },
        { "trailer.pad", gz, qint64(gz.size() - 8),
            "init: partial: reading the trace fails after its 3000 samples, before its end: "
            "Input/output error"
                + unchecked + '\n',
            ios("alpha", "delta", int(n)) },
        { "header.dat", bytes.string(), 20, "init: runtime_error: Input/output error\n",
            "ios: \n" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const QString path = file(row.file);
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(
                out.write(row.bytes.data(), qint64(row.bytes.size())), qint64(row.bytes.size()));
        }
        ChildLimits limits;
        limits.failReadAfter = row.failAfter;
        const Outcome outcome = loadInChild("pad", path, limits);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.has(row.init)) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.has(row.ios)) << outcome.output.toStdString();
    }
}

TEST_F(HostileReaders, DerivedBooleansBeyondTheMemory)
{
    // 16 digital IOs of 65,000 samples (8 MB) with 64 booleans each: 508 MiB of derived IOs,
    // within their bound, where 128 MiB are left. The read succeeds, building the IOs runs out:
    // the open fails with the reader's error, and the source keeps an empty "t".
    const QString path = file("booleans.pad");
    writeBooleanTrace(path, 65000, 16, 64);
    const Outcome outcome = loadInChild("pad", path, { 0, 128 });
    EXPECT_TRUE(outcome.has("init: ok")) << outcome.output.toStdString();
    expectNotEnoughMemory(outcome, "open", path, "ios: t=0");
}

TEST_F(HostileReaders, SnapshotsAboveTheirBound)
{
    // Six configuration members of 96 MiB each (compressed to 100 KB each): left out with a
    // warning, never held; a small one is kept, and the text member read.
    const QString path = file("snapshots.zyvscopelix");
    writeSnapshotArchive(path, true, 6, qint64(96) << 20);
    const Outcome outcome = loadInChild("zyv", path, { 256, 0 });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.has("init: ok")) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.has("ios: t=2 x=2\n")) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.has("snapshots: small.zyvcfg\n")) << outcome.output.toStdString();
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(outcome.has("warning: Snapshot large" + QByteArray::number(k) + ".zyvcfg in "
            + path.toUtf8() + " left out: snapshots are kept up to 32 MiB each, 128 MiB in all"))
            << outcome.output.toStdString();
    }
}

TEST_F(HostileReaders, TextMemberBeyondMemory)
{
    // 20 million rows of one column: 40 MB of text, 160 MB of samples, where 64 MiB are left.
    const QString path = file("large.zyvscopelix");
    {
        ZipWriter zip(path);
        zip.member(QStringLiteral("Scopelix.txt"), [](QuaZipFile& f) {
            f.write("x\n");
            repeat(f, "1\n", qint64(40) << 20);
        });
    }
    // The archive is refused as a trace beyond the memory is: it does not open.
    const Outcome outcome = loadInChild("zyv", path, { 0, 64 });
    expectNotEnoughMemory(outcome, "init", path, "ios: ");
}

TEST_F(HostileReaders, SeventyThousandColumns)
{
    const QString path = file("columns.zyvscopelix");
    {
        ZipWriter zip(path);
        zip.member(QStringLiteral("Scopelix.txt"), [](QuaZipFile& f) {
            QByteArray header = "t";
            QByteArray row = "0";
            for (int k = 1; k < 70000; ++k) {
                header += ",c";
                row += ",1";
            }
            f.write(header + '\n' + row + '\n');
        });
    }
    const Outcome outcome = loadInChild("zyv", path, { 1024, 0 });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    // Refused in words of its own: nothing opens.
    EXPECT_TRUE(outcome.has("init: runtime_error: Read error: " + path.toUtf8()
        + ": the header has 70000 columns, more than the 65535 a text may have\n"))
        << outcome.output.toStdString();
    EXPECT_TRUE(outcome.has("ios: \n")) << outcome.output.toStdString();
    EXPECT_FALSE(outcome.has("critical: ")) << outcome.output.toStdString();
}

namespace {

// Read calls this process has made so far, as the kernel counts them.
qint64 readCalls()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("syscr: "))
            return line.mid(7).toLongLong();
    }
    return -1;
}

} // namespace

TEST_F(HostileReaders, HundredThousandMembers)
{
    if (readCalls() < 0)
        GTEST_SKIP() << "/proc/self/io gives no count of read calls";
    // The text member, then members of a few bytes, every hundredth a snapshot. Opened unbuffered
    // a hundred thousand members took half a minute, most of it in single reads of a few bytes
    // of the directory; and each snapshot looked up by name walked the directory again.
    const struct
    {
        const char* name;
        int members;
    } rows[] = { { "ten thousand", 10000 }, { "hundred thousand", 100000 } };
    qint64 reads[2] = {};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i].name);
        const QString path = file("members.zyvscopelix");
        QStringList snapshots;
        {
            ZipWriter zip(path);
            zip.member(
                QStringLiteral("Scopelix.txt"), [](QuaZipFile& f) { f.write("t,x\n0,1\n1,2\n"); });
            for (int k = 0; k < rows[i].members; ++k) {
                const bool snapshot = k % 100 == 99;
                const QString name =
                    snapshot ? QStringLiteral("s%1.zyvcfg").arg(k) : QStringLiteral("m%1").arg(k);
                if (snapshot)
                    snapshots << name;
                zip.member(
                    name, [k](QuaZipFile& f) { f.write(QByteArray::number(k)); }, 0);
            }
        }
        const qint64 archiveBytes = QFile(path).size();
        DataZyvScopelix source;
        MessageLog log;
        const qint64 before = readCalls();
        source.init(path);
        reads[i] = readCalls() - before;
        source.open(path);
        EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty())
            << qPrintable(log.texts(QtCriticalMsg).join(QLatin1Char('\n')));
        EXPECT_EQ(describeIOs(source),
            (QStringList { QStringLiteral("t=0,1"), QStringLiteral("x=1,2") }));
        snapshots.sort();
        EXPECT_EQ(source.getSnapshotFiles(), snapshots);
        EXPECT_EQ(source.getSnapshot(snapshots.last()),
            QByteArray::number(snapshots.last().mid(1).section(QLatin1Char('.'), 0, 0).toInt()));
        // At most one read of the file per 256 bytes of it.
        EXPECT_LE(reads[i], archiveBytes / 256) << archiveBytes << " bytes";
    }
    // Linear in the members.
    EXPECT_LE(reads[1], 15 * reads[0]) << reads[0] << " and " << reads[1] << " reads";
}

TEST_F(HostileReaders, DirectoryEntryRunningPastTheEnd)
{
    if (readCalls() < 0)
        GTEST_SKIP() << "/proc/self/io gives no count of read calls";
    // A directory entry whose extra field claims 64 KiB that the file does not have: the archive
    // library walks it two bytes at a time past the end of the file, and each of those reads was
    // a call to the file (tens of thousands for an archive of a hundred bytes).
    const QString path = file("extra.zyvscopelix");
    {
        ZipWriter zip(path);
        zip.member(
            QStringLiteral("Scopelix.txt"), [](QuaZipFile& f) { f.write("t,x\n0,1\n1,2\n"); });
    }
    QFile archive(path);
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    QByteArray bytes = archive.readAll();
    const int entry = bytes.indexOf("PK\x01\x02");
    ASSERT_GE(entry, 0);
    // The entry's extra field length, at offset 30 of a directory entry.
    bytes[entry + 30] = '\xff';
    bytes[entry + 31] = '\xff';
    ASSERT_TRUE(archive.seek(0));
    ASSERT_EQ(archive.write(bytes), bytes.size());
    archive.close();

    DataZyvScopelix source;
    MessageLog log;
    const qint64 before = readCalls();
    source.init(path);
    const qint64 reads = readCalls() - before;
    // The file is a single block: a handful of reads, whatever the directory claims.
    EXPECT_LE(reads, 64) << bytes.size() << " bytes";
}

TEST_F(HostileReaders, TextMemberAboveTwoGigabytesIsReadWhole)
{
    // 2.25 GiB of text (a QByteArray holds at most 2 GiB) in a few megabytes of archive: every
    // row arrives, the last one too.
    const QString path = file("long.zyvscopelix");
    const QByteArray row = QByteArray(1022, '0') + "1\n";
    const qint64 rows = (qint64(9) << 28) / row.size() + 1;
    {
        ZipWriter zip(path);
        zip.member(QStringLiteral("Scopelix.txt"), [&](QuaZipFile& f) {
            f.write("x\n");
            QByteArray block;
            for (int i = 0; i < 1024; ++i)
                block += row;
            qint64 written = 0;
            for (; written + 1024 <= rows - 1; written += 1024)
                ASSERT_EQ(f.write(block), block.size());
            for (; written < rows - 1; ++written)
                f.write(row);
            f.write("2\n");
        });
    }
    ASSERT_LT(QFile(path).size(), qint64(64) << 20);
    DataZyvScopelix source;
    MessageLog log;
    source.init(path);
    source.open(path);
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty())
        << qPrintable(log.texts(QtCriticalMsg).join(QLatin1Char('\n')));
    const QSharedPointer<MyIO> x = source.getIO(QStringLiteral("x"));
    ASSERT_TRUE(x);
    const std::vector<double> values = x->getArray();
    ASSERT_EQ(values.size(), static_cast<std::size_t>(rows));
    EXPECT_EQ(values.front(), 1.0);
    EXPECT_EQ(values.back(), 2.0);
}

// Memory that runs out after the text was read, while its signals are built: the open fails as
// a read beyond the memory does, and the source keeps an empty "t".
TEST_F(HostileReaders, DelimitedTextBeyondTheMemoryWhileItsSignalsAreBuilt)
{
    // Two million rows of two columns, 32 MB of samples; once they are read, a kilobyte is left.
    const QString path = file("large.csv");
    {
        QFile text(path);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("x,y\n");
        const QByteArray block = QByteArray("1,2\n").repeated(1 << 16);
        for (int i = 0; i < 2000000 / (1 << 16) + 1; ++i)
            ASSERT_EQ(text.write(block), block.size());
    }
    ChildLimits limits;
    limits.openBudgetKb = 1;
    const Outcome outcome = loadInChild("csv", path, limits);
    EXPECT_TRUE(outcome.has("init: ok")) << outcome.output.toStdString();
    expectNotEnoughMemory(outcome, "open", path, "ios: t=0");
}

// Memory that runs out outside the text member, while snapshot members within their bounds are
// held: the archive is refused as one whose text does not fit is, and keeps nothing.
TEST_F(HostileReaders, ZippedExportBeyondTheMemoryOutsideItsText)
{
    // Four snapshots of 30 MiB each (120 MiB, within the bounds of 32 MiB each and 128 MiB in
    // all; compressed to a few hundred kilobytes) where 64 MiB are left.
    const QString path = file("snapshots.zyvscopelix");
    writeSnapshotArchive(path, false, 4, qint64(30) << 20);
    const Outcome outcome = loadInChild("zyv", path, { 64, 0 });
    expectNotEnoughMemory(outcome, "init", path, "ios: ");
    EXPECT_TRUE(outcome.has("snapshots: \n")) << outcome.output.toStdString();
}

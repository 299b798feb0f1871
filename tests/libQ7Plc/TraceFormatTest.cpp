#include "../data/FailingBuffer.h"
#include "FullNameTrace.h"
#include "MessageCapture.h"
#include "TraceBytes.h"

#include "libQ7Plc/ScopelixQ5Data.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

using namespace NVirdak::NLibQ7Plc;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// zlib's own gzip inflation, independent of the reader under test.
std::string gunzip(const std::string& compressed)
{
    const Inflated inflated = inflatable(compressed);
    EXPECT_TRUE(inflated.whole);
    return inflated.text;
}

CScopelixQ5Io* addIo(CScopelixQ5Data* trace, const std::string& name, CScopelixQ5Io::EType type,
                     std::vector<double> values)
{
    auto* io = new CScopelixQ5Io(type);
    io->SetName(CScopelixQ5String(name));
    *io->poGetValues() = std::move(values);
    trace->Add(io);
    return io;
}

CScopelixQ5Axis* addAxis(CScopelixQ5Data* trace, const std::string& name, unsigned samples,
                         double base)
{
    auto* axis = new CScopelixQ5Axis();
    axis->SetName(CScopelixQ5String(name));
    axis->SetSamples(samples);
    for (unsigned k = 0; k < CScopelixQ5Axis::kSeries; ++k) {
        for (unsigned i = 0; i < samples; ++i)
            axis->oSeries(k)[i] = base + 10.0 * k + i;
    }
    trace->Add(axis);
    return axis;
}

// The bytes of the golden trace: time [0, 0.5], one digital IO "Speed" with [1, 2], no axes.
TraceBytes goldenBytes()
{
    TraceBytes b;
    b.u16(2).u16(1).ioHeader(true, "Speed").u16(0);
    b.f64(0.0).f64(1.0).f64(0.5).f64(2.0);
    b.u32(1).str("").u32(0).str("Speed").u32(0).append(fixedFileInformation());
    return b;
}

void fillGolden(CScopelixQ5Data* trace)
{
    *trace->poGetIoTime()->poGetValues() = {0.0, 0.5};
    addIo(trace, "Speed", CScopelixQ5Io::eTypeDigital, {1.0, 2.0});
}

class TraceFormat : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        SetMachineInfoProvider(std::make_shared<FixedMachine>());
    }
    void TearDown() override { SetMachineInfoProvider(nullptr); }

    std::string path(const char* name) const { return mDir.filePath(QLatin1String(name)).toStdString(); }

    QTemporaryDir mDir;
};

} // namespace

TEST_F(TraceFormat, GoldenDatBytes)
{
    CScopelixQ5Data trace;
    fillGolden(&trace);
    EXPECT_EQ(trace.uiWrite(path("golden.dat")), 2u);

    const std::string bytes = readFile(path("golden.dat"));
    const std::string head("\x02\x00\x01\x00\x01\x05Speed", 11);
    EXPECT_EQ(bytes.substr(0, 11), head);
    EXPECT_EQ(bytes, goldenBytes().string());
}

TEST_F(TraceFormat, GoldenPadIsOneGzipMemberOfTheSameBytes)
{
    for (const char* name : {"golden.pad", "GOLDEN.PAD"}) {
        CScopelixQ5Data trace;
        fillGolden(&trace);
        EXPECT_EQ(trace.uiWrite(path(name)), 2u);
        const std::string gz = readFile(path(name));
        ASSERT_GE(gz.size(), 18u);
        EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1F);
        EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8B);
        EXPECT_EQ(gz[2], 8) << "deflate";
        EXPECT_EQ(gz[3], 0) << "no name, no comment";
        EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << "modification time 0";
        EXPECT_EQ(gunzip(gz), goldenBytes().string());
    }
}

TEST_F(TraceFormat, DatSuffixIgnoresCase)
{
    CScopelixQ5Data trace;
    fillGolden(&trace);
    trace.uiWrite(path("upper.Dat"));
    EXPECT_EQ(readFile(path("upper.Dat")), goldenBytes().string());
}

TEST_F(TraceFormat, AxesAndLabelsLayout)
{
    CScopelixQ5Data trace;
    *trace.poGetIoTime()->poGetValues() = {0.0, 0.1, 0.2};
    addIo(&trace, "Pos", CScopelixQ5Io::eTypeAnalog, {5.0, 6.0, 7.0});
    addAxis(&trace, "AxisX", 3, 100.0);
    addAxis(&trace, "AxisY", 3, 200.0);
    trace.SetFileComment("made by hand\n");
    CLabel label;
    label.m_dNumber1 = 1.5;
    label.m_strText1 = "first";
    label.m_dNumber2 = -2.0;
    label.m_strText2 = "second";
    label.m_bFlag = false;
    label.SetFontHeight(14);
    trace.poGetLabelList()->push_back(label);
    trace.poGetLabelList()->push_back(CLabel());

    EXPECT_EQ(trace.uiWrite(path("axes.dat")), 3u);

    TraceBytes e;
    e.u16(3).u16(1).ioHeader(false, "Pos").u16(2).nameField("AxisX").nameField("AxisY1");
    for (unsigned i = 0; i < 3; ++i) {
        e.f64(0.1 * i).f64(5.0 + i);
        for (double base : {100.0, 200.0}) {
            for (unsigned k = 0; k < 7; ++k)
                e.f64(base + 10.0 * k + i);
        }
    }
    e.u32(1).str("made by hand\n").u32(2);
    e.u32(1).f64(1.5).f64(-2.0).str("second").boolean(false).str("first").u32(14);
    e.u32(1).f64(0.0).f64(0.0).str("").boolean(true).str("").u32(10);
    e.str("Pos").str("AxisX").str("AxisY").u32(0).append(fixedFileInformation());
    EXPECT_EQ(readFile(path("axes.dat")), e.string());

    // Read back: the complete names replace the numbered short names.
    CScopelixQ5Data back;
    bool cut = true;
    EXPECT_EQ(back.uiRead(path("axes.dat"), &cut), 3u);
    EXPECT_FALSE(cut);
    ASSERT_NE(back.poGetAxis("axisy"), nullptr);
    EXPECT_EQ(back.poGetAxis("AxisY")->strGetName(), "AxisY");
    EXPECT_EQ(*back.poGetAxis("AxisY")->poGetOutputValues(), (std::vector<double>{260, 261, 262}));
    EXPECT_EQ(*back.poGetAxis("AxisX")->poGetTimeLValues(), (std::vector<double>{100, 101, 102}));
    ASSERT_EQ(back.poGetLabelList()->size(), 2u);
    EXPECT_EQ((*back.poGetLabelList())[0].m_strText1, "first");
    EXPECT_EQ((*back.poGetLabelList())[0].iGetFontHeight(), 14);
    EXPECT_FALSE((*back.poGetLabelList())[0].m_bFlag);
    EXPECT_EQ(back.strGetFileComment(), "made by hand\n");
    EXPECT_TRUE(back.poGetFileInformation()->bIsValid());
    EXPECT_EQ(back.poGetFileInformation()->iGetFileTime(), 1577836800);
    EXPECT_EQ(back.poGetFileInformation()->strGetUserName(), "tester");
}

TEST_F(TraceFormat, BooleanEntriesSurviveReadAndWrite)
{
    TraceBytes b;
    b.u16(3).u16(1).ioHeader(true, "Dig").u16(0);
    const double digital[3] = {5.0, 4.0, -1.0};
    for (unsigned i = 0; i < 3; ++i)
        b.f64(i).f64(digital[i]);
    b.u32(1).str("").u32(0).str("Dig").u32(2);
    b.str("B2").str("Dig").u32(2).boolean(false);
    b.str("NB0").str("dig").u32(0).boolean(true);
    b.append(fixedFileInformation());
    writeFile(path("bool.dat"), b.string());

    for (const char* file : {"bool.dat", "bool-again.dat"}) {
        CScopelixQ5Data trace;
        bool cut = false;
        ASSERT_EQ(trace.uiRead(path(file), &cut), 3u) << file;
        std::vector<std::string> names;
        trace.GetIoNames(CScopelixQ5Io::eTypeBoolean, &names);
        EXPECT_EQ(names, (std::vector<std::string>{"B2", "NB0"}));
        CScopelixQ5Io* b2 = trace.poGetIo("b2");
        ASSERT_NE(b2, nullptr);
        EXPECT_EQ(b2->eGetType(), CScopelixQ5Io::eTypeBoolean);
        EXPECT_EQ(b2->oGetValues(), (std::vector<double>{1, 1, 1}));
        EXPECT_EQ(trace.poGetIo("NB0")->oGetValues(), (std::vector<double>{0, 1, 0}));
        // Each call derives a new IO with equal samples.
        EXPECT_NE(trace.poGetIo("B2"), b2);
        if (std::string(file) == "bool.dat")
            trace.uiWrite(path("bool-again.dat"));
    }
}

// The digital word is the low 32 bits of the value truncated toward zero; bits beyond it are 0,
// and so are values that are no number or lie beyond the 64-bit range.
TEST_F(TraceFormat, DerivedBitTable)
{
    struct Row
    {
        double value;
        unsigned bit;
        bool negate;
        double expected;
    };
    const Row rows[] = {
        {5.0, 2, false, 1}, {4.0, 2, false, 1}, {-1.0, 2, false, 1},
        {5.0, 2, true, 0}, {4.0, 2, true, 0}, {-1.0, 2, true, 0},
        {5.0, 0, false, 1}, {4.0, 0, false, 0}, {-1.0, 0, false, 1},
        {-1.0, 31, false, 1}, {2147483648.0, 31, false, 1}, {1073741824.0, 31, false, 0},
        {-1.0, 32, false, 0}, {-1.0, 32, true, 1}, {-1.0, 40, false, 0}, {-1.0, 40, true, 1},
        {4294967296.0 + 8.0, 3, false, 1}, {7.9, 3, false, 0}, {-7.9, 0, false, 1},
        {std::nan(""), 0, false, 0}, {1e300, 0, false, 0}, {-1e300, 0, true, 1},
    };
    for (const Row& row : rows) {
        CScopelixQ5Data trace;
        *trace.poGetIoTime()->poGetValues() = {0.0};
        addIo(&trace, "D", CScopelixQ5Io::eTypeDigital, {row.value});
        trace.poGetBooleanList()->push_back(CBooleanListEntry("B", "D", row.bit, row.negate));
        CScopelixQ5Io* io = trace.poGetIo("B");
        ASSERT_NE(io, nullptr);
        EXPECT_EQ(io->oGetValues().at(0), row.expected)
            << "value " << row.value << " bit " << row.bit << " negate " << row.negate;
    }
}

namespace {

// A ".dat" byte stream with one analog IO "A", `samples` records, and the given extension.
TraceBytes coreBytes(unsigned samples)
{
    TraceBytes b;
    b.u16(samples).u16(1).ioHeader(false, "A").u16(0);
    for (unsigned i = 0; i < samples; ++i)
        b.f64(i).f64(10.0 + i);
    return b;
}

} // namespace

TEST_F(TraceFormat, ExtensionVersions)
{
    // Version 0: comment and labels only; the names stay the header's short names.
    {
        TraceBytes b = coreBytes(2);
        b.u32(0).str("old comment").u32(1);
        b.u32(0).f64(1.0).f64(2.0).str("text two").boolean(true);
        writeFile(path("v0.dat"), b.string());
        CScopelixQ5Data trace;
        bool cut = false;
        EXPECT_EQ(trace.uiRead(path("v0.dat"), &cut), 2u);
        EXPECT_EQ(trace.ulGetExtensionVersion(), 0u);
        EXPECT_EQ(trace.strGetFileComment(), "old comment");
        ASSERT_EQ(trace.poGetLabelList()->size(), 1u);
        const CLabel& label = (*trace.poGetLabelList())[0];
        EXPECT_EQ(label.m_strText2, "text two");
        EXPECT_EQ(label.m_strText1, "");
        EXPECT_EQ(label.iGetFontHeight(), 10);
        EXPECT_FALSE(trace.poGetFileInformation()->bIsValid());
        EXPECT_EQ(trace.oGetReadEnd().eStop, CScopelixQ5Data::SReadEnd::eEndOfData);
    }
    // An unknown version resets the extension and reads nothing further; nothing is logged, the
    // read end says which version it was.
    {
        TraceBytes b = coreBytes(2);
        b.u32(7).str("ignored");
        writeFile(path("v7.dat"), b.string());
        CScopelixQ5Data trace;
        MessageCapture log;
        bool cut = false;
        EXPECT_EQ(trace.uiRead(path("v7.dat"), &cut), 2u);
        EXPECT_EQ(trace.ulGetExtensionVersion(), 1u);
        EXPECT_EQ(trace.strGetFileComment(), "");
        EXPECT_EQ(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
        EXPECT_EQ(trace.oGetReadEnd().eStop, CScopelixQ5Data::SReadEnd::eUnknownExtensionVersion);
        EXPECT_EQ(trace.oGetReadEnd().ulVersion, 7u);
    }
    // No extension at all: nothing logged, version 1, invalid information.
    {
        writeFile(path("none.dat"), coreBytes(2).string());
        CScopelixQ5Data trace;
        MessageCapture log;
        bool cut = false;
        EXPECT_EQ(trace.uiRead(path("none.dat"), &cut), 2u);
        EXPECT_EQ(trace.ulGetExtensionVersion(), 1u);
        EXPECT_EQ(log.all().size(), 0);
        EXPECT_EQ(trace.poGetIo("A")->oGetValues(), (std::vector<double>{10.0, 11.0}));
        EXPECT_EQ(trace.oGetReadEnd().eStop, CScopelixQ5Data::SReadEnd::eEndOfData);
    }
}

TEST_F(TraceFormat, LabelVersions)
{
    TraceBytes b = coreBytes(1);
    b.u32(1).str("").u32(2);
    b.u32(0).f64(1.0).f64(2.0).str("zero").boolean(false);
    b.u32(1).f64(3.0).f64(4.0).str("one").boolean(true).str("text one").u32(0);
    b.str("A").u32(0).append(fixedFileInformation());
    writeFile(path("labels.dat"), b.string());

    CScopelixQ5Data trace;
    bool cut = false;
    EXPECT_EQ(trace.uiRead(path("labels.dat"), &cut), 1u);
    const CLabelList& labels = *trace.poGetLabelList();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].m_strText2, "zero");
    EXPECT_FALSE(labels[0].m_bFlag);
    EXPECT_EQ(labels[0].iGetFontHeight(), 10);
    EXPECT_EQ(labels[0].m_strText1, "");
    EXPECT_EQ(labels[1].m_dNumber1, 3.0);
    EXPECT_EQ(labels[1].m_dNumber2, 4.0);
    EXPECT_TRUE(labels[1].m_bFlag);
    EXPECT_EQ(labels[1].m_strText1, "text one");
    EXPECT_EQ(labels[1].iGetFontHeight(), 0) << "as stored; only SetFontHeight bounds it";
    EXPECT_TRUE(trace.poGetFileInformation()->bIsValid());

    CLabel label;
    label.SetFontHeight(0);
    EXPECT_EQ(label.iGetFontHeight(), 1);
}

TEST_F(TraceFormat, FileInformationVersionNotZeroWarns)
{
    TraceBytes b = coreBytes(2);
    b.u32(1).str("kept").u32(0).str("FullNameOfA").u32(0).u32(3);
    writeFile(path("info3.dat"), b.string());

    CScopelixQ5Data trace;
    MessageCapture log;
    bool cut = false;
    EXPECT_EQ(trace.uiRead(path("info3.dat"), &cut), 2u);
    EXPECT_EQ(log.count(QtWarningMsg,
                  QStringLiteral("^Failed to read file information:\\nfile information of "
                                 "version 3")),
        1);
    EXPECT_EQ(trace.strGetFileComment(), "kept");
    // The header's short name "A" was not made from "FullNameOfA": in a damaged extension the
    // header's name stands.
    ASSERT_EQ(trace.oGetIos().size(), 1u);
    EXPECT_EQ(trace.oGetIos()[0]->strGetName(), "A");
    EXPECT_EQ(trace.oGetIos()[0]->oGetValues(), (std::vector<double>{10.0, 11.0}));
    // The data go on after it: the extension is damaged, not cut.
    EXPECT_EQ(trace.oGetReadEnd().eStop, CScopelixQ5Data::SReadEnd::eDamagedExtension);
    EXPECT_EQ(trace.oGetReadEnd().strCause, "file information of version 3");
    EXPECT_EQ(trace.oGetReadEnd().uiFullNames, 1u);
    EXPECT_EQ(trace.oGetReadEnd().uiFullNamesTaken, 0u);
}

TEST_F(TraceFormat, TruncatedRecordsKeepCompleteSamples)
{
    const TraceBytes full = coreBytes(10);
    const std::size_t header = 2 + 2 + 22 + 2;
    const std::size_t record = 16;
    struct Row
    {
        std::size_t cutAt;
        unsigned expected;
    };
    for (const Row row : {Row{header + 7 * record + 5, 7}, Row{header + 3, 0}, Row{header, 0}}) {
        writeFile(path("cut.dat"), full.string().substr(0, row.cutAt));
        CScopelixQ5Data trace;
        MessageCapture log;
        bool cut = true;
        EXPECT_EQ(trace.uiRead(path("cut.dat"), &cut), row.expected);
        EXPECT_FALSE(cut);
        // Logged, not raised as an error: the caller reports the cut with the file's name.
        EXPECT_EQ(log.count(QtWarningMsg,
                            QStringLiteral("^Failed to read sample %1:\\n").arg(row.expected)),
                  1);
        EXPECT_EQ(log.count(QtCriticalMsg), 0);
        EXPECT_EQ(trace.oGetReadEnd().uiHeaderSamples, 10u);
        EXPECT_EQ(trace.oGetReadEnd().uiSamples, row.expected);
        EXPECT_EQ(trace.oGetReadEnd().strCause, "unexpected end of file");
        EXPECT_EQ(trace.poGetIoTime()->uiGetSamples(), row.expected);
        ASSERT_NE(trace.poGetIo("A"), nullptr) << "names are present";
        EXPECT_EQ(trace.poGetIo("A")->uiGetSamples(), row.expected);
        EXPECT_EQ(trace.uiGetSamples(), row.expected);
    }
}

TEST_F(TraceFormat, ForeignFilesFailWithoutLargeAllocations)

{
    // A text renamed ".dat": the counts read from "t\tA\n" claim 2625 IO headers, which the
    // 8 bytes cannot hold.
    writeFile(path("text.dat"), "t\tA\n0\t1\n");
    CScopelixQ5Data trace;
    bool cut = false;
    EXPECT_THROW(trace.uiRead(path("text.dat"), &cut), std::ios_base::failure);

    // 100 KB of random bytes: either a read failure, or no more records than the bytes hold.
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        std::string noise(100 * 1024, '\0');
        std::uint32_t state = seed;
        for (char& c : noise) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 24);
        }
        writeFile(path("noise.dat"), noise);
        try {
            const unsigned samples = trace.uiRead(path("noise.dat"), &cut);
            const std::size_t record = 8 * (1 + trace.oGetIos().size() + 7 * trace.oGetAxes().size());
            EXPECT_LE(samples * record, noise.size()) << "seed " << seed;
        } catch (const std::ios_base::failure&) {
        }
    }

    // A missing file and a ".pad" that is no gzip stream fail the same way.
    EXPECT_THROW(trace.uiRead(path("missing.dat"), &cut), std::ios_base::failure);
    writeFile(path("plain.pad"), coreBytes(2).string());
    EXPECT_THROW(trace.uiRead(path("plain.pad"), &cut), std::ios_base::failure);
}

TEST_F(TraceFormat, StringCountBeyondTheEndIsAShortRead)
{
    // With an allocation of what the count claims, the sanitizer would abort here.
    TraceBytes b = coreBytes(3);
    b.u32(1).u32(0xFFFFFFFFu).u16('x');
    writeFile(path("count.dat"), b.string());
    CScopelixQ5Data trace;
    MessageCapture log;
    bool cut = false;
    EXPECT_EQ(trace.uiRead(path("count.dat"), &cut), 3u);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Failed to read file information:\\n")), 1);
    EXPECT_EQ(trace.poGetIo("A")->uiGetSamples(), 3u);

    // The same for the label and boolean counts.
    TraceBytes labels = coreBytes(1);
    labels.u32(1).str("").u32(0xFFFFFFFFu);
    std::istringstream stream(labels.string());
    EXPECT_EQ(trace.uiReadQ5(&stream), 1u);
    TraceBytes booleans = coreBytes(1);
    booleans.u32(1).str("").u32(0).str("A").u32(0xFFFFFFFFu).str("B").str("A");
    std::istringstream stream2(booleans.string());
    EXPECT_EQ(trace.uiReadQ5(&stream2), 1u);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("^Failed to read file information:\\n")), 3);
}

// A damaged gzip trailer is never passed over in silence: the file is refused, wherever the
// trailer lies from the decompressor's point of view.
TEST_F(TraceFormat, DamagedGzipTrailerIsReported)
{
    for (unsigned samples : {4u, 3000u}) {
        std::string out = gzipped(coreBytes(samples).string());
        out[out.size() - 8] = static_cast<char>(out[out.size() - 8] ^ 0x5A); // the CRC
        writeFile(path("crc.pad"), out);

        CScopelixQ5Data trace;
        MessageCapture log;
        bool cut = false;
        bool failed = false;
        try {
            trace.uiRead(path("crc.pad"), &cut);
        } catch (const std::ios_base::failure&) {
            failed = true;
        }
        EXPECT_TRUE(failed) << samples << ": " << log.all().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(trace.uiGetSamples(), 0u) << "nothing of a damaged file is kept";
        EXPECT_EQ(log.count(QtCriticalMsg), 0);
    }
}

namespace {

using ReadEnd = CScopelixQ5Data::SReadEnd;

// A read end as a line, so that a failed comparison shows every field.
std::string describe(const ReadEnd& end)
{
    static const char* const stops[] = { "end of data", "cut", "read error", "damaged extension",
        "unknown extension version", "unknown label version", "bytes after the extension" };
    static const char* const parts[] = { "header", "samples", "extension", "end" };
    std::ostringstream text;
    text << stops[end.eStop] << " in the " << parts[end.ePart] << " at " << end.ullOffset << " ("
         << end.strCause << "), version " << end.ulVersion << ", " << end.ullBytesLeft
         << " bytes left, " << end.uiSamples << " of " << end.uiHeaderSamples << " samples"
         << (end.bUnchecked ? ", unchecked" : "");
    return text.str();
}

ReadEnd readEnd(ReadEnd::EStop stop, ReadEnd::EPart part, std::uint64_t offset,
    const std::string& cause, unsigned samples, unsigned headerSamples, bool unchecked = false)
{
    ReadEnd end;
    end.eStop = stop;
    end.ePart = part;
    end.ullOffset = offset;
    end.strCause = cause;
    end.uiSamples = samples;
    end.uiHeaderSamples = headerSamples;
    end.bUnchecked = unchecked;
    return end;
}

} // namespace

// Every way the reading of a native trace ends, with where (the offset in the data, computed
// from the layout or, for a ".pad", from what zlib inflates of its bytes) and what was kept: the
// end of the data; a cut inside the header (refused), the samples (the records before it kept),
// the extension or the gzip trailer (every record kept, and the extension records that are
// whole); a read that fails there (a stream that fails after k bytes); a damaged extension (a
// count larger than the whole ".dat", a record it cannot read, data that end inside it where the
// gzip stream is whole); an extension or a label of an unknown version; bytes after a whole
// extension. A ".pad" whose gzip stream ends early is unchecked; one whose gzip stream is damaged
// (bytes changed, the CRC-32 or the length not matching, bytes after it) is refused, and nothing
// of it is kept. A full name that is empty leaves the header's short name.
TEST_F(TraceFormat, ReadEnds)
{
    // 3000 samples of a time stamp and a value that compresses badly, and an extension: the gzip
    // stream spans many kilobytes and several blocks.
    constexpr unsigned samples = 3000;
    // The IO's full name, and the short name the writer makes of it for the header (entry 0: its
    // first 20 characters).
    const std::string fullName = "AlphaBravoCharlieDelta";
    const std::string shortName = fullName.substr(0, 20);
    TraceBytes core;
    core.u16(samples).u16(1).ioHeader(false, shortName).u16(0);
    std::vector<double> times;
    std::vector<double> values;
    std::uint32_t state = 7;
    for (unsigned i = 0; i < samples; ++i) {
        state = state * 1103515245u + 12345u;
        times.push_back(0.001 * i);
        values.push_back(static_cast<double>(state) / 7.0);
        core.f64(times.back()).f64(values.back());
    }
    const auto extensionOf = [](const std::string& name) {
        return TraceBytes().u32(1).str("comment").u32(0).str(name).u32(0).append(
            fixedFileInformation());
    };
    const std::string plain = TraceBytes().append(core).append(extensionOf(fullName)).string();
    const std::size_t header = 2 + 2 + 22 + 2;
    const std::size_t record = 8 * 2;
    // Where the extension and its parts end: its version and comment, the label count, the full
    // name, the boolean count; the file information ends the data.
    const std::size_t extension = header + samples * record;
    const std::size_t commentEnd = extension + 4 + 4 + 2 * 7;
    const std::size_t labelsEnd = commentEnd + 4;
    const std::size_t nameEnd = labelsEnd + 4 + 2 * fullName.size();
    const std::size_t information = nameEnd + 4;
    ASSERT_EQ(core.size(), extension);
    ASSERT_EQ(plain.substr(information, 4), std::string(4, '\0')) << "file information version 0";
    const std::string gz = gzipped(plain);
    ASSERT_GT(gz.size(), 20000u);

    const auto patched = [&plain](std::size_t at, std::uint32_t value) {
        return plain.substr(0, at) + TraceBytes().u32(value).string() + plain.substr(at + 4);
    };
    const auto flipped = [](std::string data, std::size_t at) {
        data[at] = static_cast<char>(data[at] ^ 0xFF);
        return data;
    };
    const auto inflated = [](const std::string& bytes) { return inflatable(bytes).bytes; };
    // The shortest start of the gzip stream from which zlib inflates at least the first bytes
    // of the data.
    const auto reaching = [&gz](std::size_t bytes) {
        std::size_t low = 0;
        std::size_t high = gz.size();
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            if (inflatable(gz.substr(0, middle)).bytes >= bytes)
                high = middle;
            else
                low = middle + 1;
        }
        return gz.substr(0, low);
    };
    // Cut inside the full name and inside the file information: every record inflates.
    const std::string nameCut = reaching(nameEnd - 3);
    ASSERT_LT(inflated(nameCut), nameEnd);
    const std::string informationCut = reaching(nameEnd + 20);
    ASSERT_LT(inflated(informationCut), plain.size());
    // The trailer cut by 20 bytes still inflates every record: the extension is what is cut.
    const std::string tailCut = gz.substr(0, gz.size() - 20);
    ASSERT_GE(inflated(tailCut), extension);
    ASSERT_LT(inflated(tailCut), plain.size());
    // Cut at the trailer's start, the data inflate whole.
    ASSERT_EQ(inflated(gz.substr(0, gz.size() - 8)), plain.size());
    const std::string middleCut = gz.substr(0, gz.size() / 2);
    const unsigned middleRecords = static_cast<unsigned>((inflated(middleCut) - header) / record);
    ASSERT_GT(middleRecords, 0u);
    ASSERT_LT(middleRecords, samples);

    // A label of version 0, then one of version 2 (otherwise a whole label of version 1).
    const TraceBytes label0 = TraceBytes().u32(0).f64(1.0).f64(2.0).str("zero").boolean(false);
    const std::string labels = TraceBytes()
                                   .u32(2)
                                   .append(label0)
                                   .u32(2)
                                   .f64(0)
                                   .f64(0)
                                   .str("")
                                   .boolean(true)
                                   .str("")
                                   .u32(10)
                                   .string();
    const std::string label2 = plain.substr(0, commentEnd) + labels + plain.substr(labelsEnd);
    const std::size_t label2Stop = labelsEnd + label0.size() + 4;
    // The full name's length set to 0: the boolean count is read from the name's first two
    // characters, 'A' and 'l'.
    const std::string emptyLength = patched(labelsEnd, 0);
    const std::uint32_t misread = 'A' | (std::uint32_t('l') << 16);
    // An extension whose full name was written empty.
    const std::string emptyName = TraceBytes().append(core).append(extensionOf("")).string();
    const std::string appended = plain + std::string(100, '\x5A');

    // What of the extension was read: the comment, the IO's name (its full name, or the header's
    // short one), the labels and whether the file information was.
    struct Read
    {
        std::string comment;
        std::string io;
        std::size_t labels;
        bool information;
    };
    const Read none { "", shortName, 0, false };
    const Read comment { "comment", shortName, 0, false };
    const Read named { "comment", fullName, 0, false };
    const Read all { "comment", fullName, 0, true };
    // Of data that end after size bytes. The full name is longer than the 20 characters its
    // short name shows: it is taken where the reading went on past it through the boolean list.
    const auto readOf = [&](std::size_t size) {
        return size >= plain.size() ? all
            : size >= information   ? named
            : size >= commentEnd    ? comment
                                    : none;
    };

    using R = ReadEnd;
    const std::string endOfFile = "unexpected end of file";
    const std::string gzipEnd = "gzip error: unexpected end of file";
    const std::string io = "Input/output error";
    const std::string beyond = " would take more bytes than the whole file holds";
    struct Row
    {
        const char* name;
        // A file, or where failAfter is not 0, a stream of its bytes that fails after so many.
        const char* file;
        std::string bytes;
        std::size_t failAfter;
        ReadEnd end;
        // Where the read is refused: the start of its text.
        std::string refusal;
        Read read;
    };
    const auto unknown = [](R end, unsigned long version) {
        end.ulVersion = version;
        return end;
    };
    const auto left = [](R end, std::uint64_t bytes) {
        end.ullBytesLeft = bytes;
        return end;
    };
    const Row rows[] = {
        // The end of the data.
        { "intact .dat", "t.dat", plain, 0,
            readEnd(R::eEndOfData, R::eEnd, plain.size(), "", samples, samples), "", all },
        { "intact .pad", "t.pad", gz, 0,
            readEnd(R::eEndOfData, R::eEnd, plain.size(), "", samples, samples), "", all },
        { "no extension", "t.dat", core.string(), 0,
            readEnd(R::eEndOfData, R::eEnd, extension, "", samples, samples), "", none },
        { "no extension, gzipped", "t.pad", gzipped(core.string()), 0,
            readEnd(R::eEndOfData, R::eEnd, extension, "", samples, samples), "", none },
        { "a full name written empty", "t.dat", emptyName, 0,
            readEnd(R::eEndOfData, R::eEnd, emptyName.size(), "", samples, samples), "",
            { "comment", shortName, 0, true } },
        // Cuts.
        { "empty .dat", "t.dat", "", 0, readEnd(R::eCut, R::eHeader, 0, endOfFile, 0, 0),
            "the file ends inside its header", none },
        { ".dat cut inside its header", "t.dat", plain.substr(0, 20), 0,
            readEnd(R::eCut, R::eHeader, 20, endOfFile, 0, samples),
            "the file ends inside its header", none },
        { ".pad cut inside its gzip header", "t.pad", gz.substr(0, 12), 0,
            readEnd(R::eCut, R::eHeader, 0, gzipEnd, 0, 0, true), "the file ends inside its header",
            none },
        { "whole .pad whose data end inside the header", "t.pad", gzipped(plain.substr(0, 20)), 0,
            readEnd(R::eCut, R::eHeader, 20, endOfFile, 0, samples),
            "the file ends inside its header", none },
        { ".dat cut inside record 1234", "t.dat", plain.substr(0, header + 1234 * record + 5), 0,
            readEnd(R::eCut, R::eSamples, header + 1234 * record + 5, endOfFile, 1234, samples), "",
            none },
        { ".dat cut after record 1233", "t.dat", plain.substr(0, header + 1234 * record), 0,
            readEnd(R::eCut, R::eSamples, header + 1234 * record, endOfFile, 1234, samples), "",
            none },
        { ".pad cut in the middle", "t.pad", middleCut, 0,
            readEnd(
                R::eCut, R::eSamples, inflated(middleCut), gzipEnd, middleRecords, samples, true),
            "", none },
        { ".dat cut inside its extension's version", "t.dat", plain.substr(0, extension + 3), 0,
            readEnd(R::eCut, R::eExtension, extension + 3, endOfFile, samples, samples), "", none },
        { ".dat cut inside its extension, in the full name", "t.dat", plain.substr(0, nameEnd - 3),
            0, readEnd(R::eCut, R::eExtension, nameEnd - 3, endOfFile, samples, samples), "",
            comment },
        { ".pad cut inside its extension, in the full name", "t.pad", nameCut, 0,
            readEnd(R::eCut, R::eExtension, inflated(nameCut), gzipEnd, samples, samples, true), "",
            comment },
        { ".pad cut inside its extension, in the file information", "t.pad", informationCut, 0,
            readEnd(
                R::eCut, R::eExtension, inflated(informationCut), gzipEnd, samples, samples, true),
            "", named },
        { ".pad without the last 20 bytes", "t.pad", tailCut, 0,
            readEnd(R::eCut, R::eExtension, inflated(tailCut), gzipEnd, samples, samples, true), "",
            readOf(inflated(tailCut)) },
        { ".pad cut where its trailer starts", "t.pad", gz.substr(0, gz.size() - 8), 0,
            readEnd(R::eCut, R::eEnd, plain.size(), gzipEnd, samples, samples, true), "", all },
        { ".pad without the last 4 bytes", "t.pad", gz.substr(0, gz.size() - 4), 0,
            readEnd(R::eCut, R::eEnd, plain.size(), gzipEnd, samples, samples, true), "", all },
        { ".pad without the last byte", "t.pad", gz.substr(0, gz.size() - 1), 0,
            readEnd(R::eCut, R::eEnd, plain.size(), gzipEnd, samples, samples, true), "", all },
        { "no extension, .pad cut inside its gzip trailer", "t.pad",
            gzipped(core.string()).substr(0, gzipped(core.string()).size() - 3), 0,
            readEnd(R::eCut, R::eEnd, extension, gzipEnd, samples, samples, true), "", none },
        // Reads that fail.
        { ".dat failing inside its header", "t.dat", plain, 10,
            readEnd(R::eReadError, R::eHeader, 10, io, 0, samples), io, none },
        { ".dat failing inside record 1234", "t.dat", plain, header + 1234 * record + 5,
            readEnd(R::eReadError, R::eSamples, header + 1234 * record + 5, io, 1234, samples), "",
            none },
        { ".dat failing inside its extension", "t.dat", plain, nameEnd - 3,
            readEnd(R::eReadError, R::eExtension, nameEnd - 3, io, samples, samples), "", comment },
        { ".pad failing inside its gzip header", "t.pad", gz, 10,
            readEnd(R::eReadError, R::eHeader, 0, io, 0, 0, true), io, none },
        { ".pad failing in the middle", "t.pad", gz, gz.size() / 2,
            readEnd(
                R::eReadError, R::eSamples, inflated(middleCut), io, middleRecords, samples, true),
            "", none },
        { ".pad failing where its trailer starts", "t.pad", gz, gz.size() - 8,
            readEnd(R::eReadError, R::eEnd, plain.size(), io, samples, samples, true), "", all },
        // Damaged gzip streams: refused, nothing kept.
        { ".pad with a byte changed in the middle", "t.pad", flipped(gz, gz.size() / 2), 0,
            ReadEnd(), "gzip error: ", none },
        { ".pad with its CRC-32 changed", "t.pad", flipped(gz, gz.size() - 8), 0, ReadEnd(),
            "gzip error: the data do not match the CRC-32 of the gzip stream", none },
        { ".pad with its length changed", "t.pad", flipped(gz, gz.size() - 1), 0, ReadEnd(),
            "gzip error: the data do not match the length in the gzip stream", none },
        { ".pad with bytes after its gzip stream", "t.pad", gz + std::string(3, '\0'), 0, ReadEnd(),
            "gzip error: bytes follow the end of the gzip stream", none },
        { ".pad of two gzip members", "t.pad", gz + gzipped("more"), 0, ReadEnd(),
            "gzip error: bytes follow the end of the gzip stream", none },
        // Damaged extensions.
        { "a comment longer than the file", "t.dat",
            core.string() + TraceBytes().u32(1).u32(0xFFFFFFFFu).string(), 0,
            readEnd(R::eDamagedExtension, R::eExtension, extension + 8,
                "4294967295 characters of a text" + beyond, samples, samples),
            "", none },
        { "more labels than the file holds", "t.dat",
            plain.substr(0, commentEnd) + TraceBytes().u32(100000).u32(0).u32(0).string(), 0,
            readEnd(R::eDamagedExtension, R::eExtension, labelsEnd, "100000 labels" + beyond,
                samples, samples),
            "", comment },
        // The damage is found right after the full name, which is longer than the 20
        // characters its short name shows: where it ends is not proven, the short name stands.
        { "more boolean entries than the file holds", "t.dat", patched(nameEnd, 100000), 0,
            readEnd(R::eDamagedExtension, R::eExtension, nameEnd + 4, "100000 boolean IOs" + beyond,
                samples, samples),
            "", comment },
        { "whole .pad whose data end inside the comment", "t.pad",
            gzipped(core.string() + TraceBytes().u32(1).u32(0xFFFFFFFFu).string()), 0,
            readEnd(R::eDamagedExtension, R::eExtension, extension + 8, "the data end inside it",
                samples, samples),
            "", none },
        { "file information of version 3", "t.dat", patched(information, 3), 0,
            readEnd(R::eDamagedExtension, R::eExtension, information + 4,
                "file information of version 3", samples, samples),
            "", named },
        { "the full name's length set to 0", "t.dat", emptyLength, 0,
            readEnd(R::eDamagedExtension, R::eExtension, nameEnd - 2 * fullName.size() + 4,
                std::to_string(misread) + " boolean IOs" + beyond, samples, samples),
            "", comment },
        { "the full name's length set to 0, gzipped", "t.pad", gzipped(emptyLength), 0,
            readEnd(R::eDamagedExtension, R::eExtension, plain.size(), "the data end inside it",
                samples, samples),
            "", comment },
        // Versions the reader does not know.
        { "extension of version 7", "t.dat", patched(extension, 7), 0,
            unknown(readEnd(R::eUnknownExtensionVersion, R::eExtension, extension + 4, "", samples,
                        samples),
                7),
            "", none },
        { "extension of version 7, gzipped", "t.pad", gzipped(patched(extension, 7)), 0,
            unknown(readEnd(R::eUnknownExtensionVersion, R::eExtension, extension + 4, "", samples,
                        samples),
                7),
            "", none },
        { "a label of version 2", "t.dat", label2, 0,
            unknown(
                readEnd(R::eUnknownLabelVersion, R::eExtension, label2Stop, "", samples, samples),
                2),
            "", { "comment", shortName, 1, false } },
        { "a label of version 2, gzipped", "t.pad", gzipped(label2), 0,
            unknown(
                readEnd(R::eUnknownLabelVersion, R::eExtension, label2Stop, "", samples, samples),
                2),
            "", { "comment", shortName, 1, false } },
        // Bytes after a whole extension: one of version 1 whose version word reads 0 (a comment
        // and labels), and 100 bytes appended to a whole trace.
        { "the extension's version word set to 0", "t.dat", patched(extension, 0), 0,
            left(readEnd(R::eBytesAfterExtension, R::eEnd, labelsEnd, "", samples, samples),
                plain.size() - labelsEnd),
            "", comment },
        { "the extension's version word set to 0, gzipped", "t.pad", gzipped(patched(extension, 0)),
            0,
            left(readEnd(R::eBytesAfterExtension, R::eEnd, labelsEnd, "", samples, samples),
                plain.size() - labelsEnd),
            "", comment },
        { "100 bytes appended", "t.dat", appended, 0,
            left(
                readEnd(R::eBytesAfterExtension, R::eEnd, plain.size(), "", samples, samples), 100),
            "", all },
        { "100 bytes appended, gzipped", "t.pad", gzipped(appended), 0,
            left(
                readEnd(R::eBytesAfterExtension, R::eEnd, plain.size(), "", samples, samples), 100),
            "", all },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool pad = std::string(row.file) == "t.pad";
        CScopelixQ5Data trace;
        MessageCapture log;
        bool cut = false;
        unsigned read = 0;
        std::string refused;
        bool threw = false;
        try {
            if (row.failAfter == 0) {
                writeFile(path(row.file), row.bytes);
                read = trace.uiRead(path(row.file), &cut);
            } else {
                scopelix_test::FailingBuffer failing(row.bytes, row.failAfter);
                std::istream stream(&failing);
                read = trace.uiReadNative(&stream, pad);
            }
        } catch (const std::ios_base::failure& error) {
            threw = true;
            refused = error.what();
        }
        EXPECT_FALSE(cut);
        EXPECT_EQ(describe(trace.oGetReadEnd()), describe(row.end));
        EXPECT_EQ(trace.oGetReadEnd().bWhole(),
            !row.end.bUnchecked && row.end.eStop != R::eCut && row.end.eStop != R::eReadError);
        EXPECT_EQ(log.count(QtCriticalMsg), 0) << log.all().join(QLatin1Char('|')).toStdString();
        // zlib's own verdict on a gzip stream: whole where nothing is missing and nothing is
        // wrong with it.
        if (pad && row.failAfter == 0) {
            EXPECT_EQ(inflatable(row.bytes).whole,
                !row.end.bUnchecked && row.refusal.rfind("gzip error: ", 0) != 0);
        }
        if (threw || !row.refusal.empty()) {
            EXPECT_TRUE(threw) << "read " << read;
            EXPECT_EQ(refused.rfind(row.refusal, 0), 0u) << refused;
            EXPECT_EQ(trace.uiGetSamples(), 0u) << "no sample is kept";
            continue;
        }
        const unsigned kept = row.end.uiSamples;
        EXPECT_EQ(read, kept);
        EXPECT_EQ(trace.uiGetSamples(), kept);
        EXPECT_EQ(trace.poGetIoTime()->oGetValues(),
            std::vector<double>(times.begin(), times.begin() + kept));
        ASSERT_EQ(trace.oGetIos().size(), 1u);
        EXPECT_EQ(trace.oGetIos()[0]->strGetName(), row.read.io);
        EXPECT_EQ(trace.oGetIos()[0]->oGetValues(),
            std::vector<double>(values.begin(), values.begin() + kept));
        EXPECT_EQ(trace.strGetFileComment(), row.read.comment);
        EXPECT_EQ(trace.poGetLabelList()->size(), row.read.labels);
        EXPECT_EQ(trace.poGetFileInformation()->bIsValid(), row.read.information);
        // The ".dat" of the data that inflate holds the same and ends at the same offset (where
        // no count is found too large for it, before the data end).
        if (pad && row.failAfter == 0) {
            const std::string data = inflatable(row.bytes).text;
            writeFile(path("same.dat"), data);
            CScopelixQ5Data same;
            EXPECT_EQ(same.uiRead(path("same.dat"), &cut), read);
            if (same.oGetReadEnd().strCause.find(beyond) == std::string::npos) {
                EXPECT_EQ(same.oGetReadEnd().ullOffset, trace.oGetReadEnd().ullOffset);
            }
            EXPECT_FALSE(same.oGetReadEnd().bUnchecked);
            EXPECT_EQ(same.strGetFileComment(), trace.strGetFileComment());
            ASSERT_EQ(same.oGetIos().size(), 1u);
            EXPECT_EQ(same.oGetIos()[0]->strGetName(), trace.oGetIos()[0]->strGetName());
            EXPECT_EQ(same.oGetIos()[0]->oGetValues(), trace.oGetIos()[0]->oGetValues());
            EXPECT_EQ(
                same.poGetFileInformation()->bIsValid(), trace.poGetFileInformation()->bIsValid());
        }
    }
}

namespace {

// Writes the trace of fullnametrace with those full names to datPath, checks the layout where its
// changes go (the header's short names, the label's version, the full names' lengths, the file
// information's version) and returns its bytes.
std::string writtenFullNameTrace(const std::string& datPath,
    const std::vector<std::string>& fullNames, const std::vector<std::string>& shortNames)
{
    namespace f = fullnametrace;
    CScopelixQ5Data written;
    f::fill(written, fullNames);
    EXPECT_EQ(written.uiWrite(datPath), f::kSamples);
    const std::string plain = readFile(datPath);
    for (std::size_t k = 0; k < fullNames.size(); ++k) {
        const std::size_t field = k < f::kIos ? 4 + 22 * k + 1 : 4 + 22 * f::kIos + 2;
        EXPECT_EQ(plain.substr(field + 1, std::size_t(plain[field])), shortNames[k]);
        EXPECT_EQ(plain.substr(f::fullName(k, fullNames), 4),
            TraceBytes().u32(std::uint32_t(fullNames[k].size())).string());
    }
    EXPECT_EQ(plain.substr(f::kLabelVersion, 4), TraceBytes().u32(1).string());
    EXPECT_EQ(plain.substr(f::information(fullNames) - 4, 8), std::string(8, '\0'));
    return plain;
}

// Reads each change as ".dat" (from datPath) and as ".pad" (from padPath): the signals take the
// first `taken` full names and keep the header's short names from there, each over its own
// samples.
void expectFullNamesTaken(const std::vector<fullnametrace::Change>& changes,
    const std::vector<std::string>& fullNames, const std::vector<std::string>& shortNames,
    const std::string& datPath, const std::string& padPath)
{
    namespace f = fullnametrace;
    for (const f::Change& change : changes) {
        for (const bool pad : { false, true }) {
            SCOPED_TRACE(std::string(change.name) + (pad ? ", gzipped" : ""));
            const std::string file = pad ? padPath : datPath;
            writeFile(file, pad ? gzipped(change.bytes) : change.bytes);
            CScopelixQ5Data trace;
            bool cut = false;
            EXPECT_EQ(trace.uiRead(file, &cut), f::kSamples);
            const ReadEnd& end = trace.oGetReadEnd();
            if (change.whole) {
                EXPECT_EQ(end.eStop, ReadEnd::eEndOfData);
            } else {
                // A ".pad" whose gzip stream is whole and whose data end inside the extension
                // is damaged, not cut.
                EXPECT_EQ(end.eStop,
                    change.cut && !pad ? ReadEnd::eCut : ReadEnd::eDamagedExtension);
                EXPECT_EQ(end.ePart, ReadEnd::eExtension);
            }
            EXPECT_EQ(end.uiFullNames, fullNames.size());
            EXPECT_EQ(end.uiFullNamesTaken, change.taken);
            std::vector<std::string> expected;
            for (std::size_t k = 0; k < fullNames.size(); ++k)
                expected.push_back(k < change.taken ? fullNames[k] : shortNames[k]);
            std::vector<std::string> names;
            for (const CScopelixQ5Io* io : trace.oGetIos())
                names.push_back(io->strGetName());
            for (const CScopelixQ5Axis* axis : trace.oGetAxes())
                names.push_back(axis->strGetName());
            EXPECT_EQ(names, expected);
            // Every name still stands over its own samples.
            ASSERT_EQ(trace.oGetIos().size(), f::kIos);
            for (std::size_t k = 0; k < f::kIos; ++k) {
                EXPECT_EQ(trace.oGetIos()[k]->oGetValues(),
                    (std::vector<double> { f::ioValue(k, 0), f::ioValue(k, 1), f::ioValue(k, 2) }))
                    << k;
            }
        }
    }
}

} // namespace

// A full name is taken from an extension read whole; from one whose reading stops inside it
// (damaged, or cut) only as far as each name is what the header's short name was made from, since
// a length misread before the damage is found makes every name after it from its neighbours'
// bytes. From the first that is not, the header's names stand, each with its own samples.
TEST_F(TraceFormat, AFullNameIsTakenOnlyWhereTheHeaderWasMadeFromIt)
{
    namespace f = fullnametrace;
    const std::string plain =
        writtenFullNameTrace(path("written.dat"), f::fullNames(), f::shortNames());
    ASSERT_FALSE(HasFailure());
    expectFullNamesTaken(f::changes(plain), f::fullNames(), f::shortNames(), path("changed.dat"),
        path("changed.pad"));
}

// A short name proves only the first 20 - d characters of a longer full name, so a length
// misread as long as that or longer still passes its check: from an extension whose reading
// stops inside it, such a name is taken only where its end is proven too, by the name after it
// reading in step and passing its own check, or by the reading going on in step past the names.
TEST_F(TraceFormat, ALongFullNameIsTakenOnlyWhereItsEndIsProven)
{
    namespace f = fullnametrace;
    const std::string plain =
        writtenFullNameTrace(path("written.dat"), f::longFullNames(), f::longShortNames());
    ASSERT_FALSE(HasFailure());
    expectFullNamesTaken(f::longNameChanges(plain), f::longFullNames(), f::longShortNames(),
        path("changed.dat"), path("changed.pad"));
}

TEST_F(TraceFormat, Lookups)
{
    CScopelixQ5Data trace;
    *trace.poGetIoTime()->poGetValues() = {0.0};
    CScopelixQ5Io* a = addIo(&trace, "a", CScopelixQ5Io::eTypeAnalog, {1.0});
    CScopelixQ5Io* b = addIo(&trace, "b", CScopelixQ5Io::eTypeDigital, {2.0});
    CScopelixQ5Io* a2 = addIo(&trace, "A", CScopelixQ5Io::eTypeAnalog, {3.0});
    trace.poGetBooleanList()->push_back(CBooleanListEntry("bit", "b", 1, false));

    EXPECT_EQ(trace.poGetIo("T"), trace.poGetIoTime());
    EXPECT_EQ(trace.poGetIo("t"), trace.poGetIoTime());
    EXPECT_EQ(trace.poGetIo("A"), a) << "the first of equal names";
    EXPECT_NE(trace.poGetIo("A"), a2);
    EXPECT_EQ(trace.poGetIo("B"), b);
    EXPECT_EQ(trace.poGetIo("nothing"), nullptr);

    struct Row
    {
        CScopelixQ5Io::EType type;
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {CScopelixQ5Io::eTypeAnalog, {"a", "A", "T"}},
        {CScopelixQ5Io::eTypeDigital, {"b"}},
        {CScopelixQ5Io::eTypeBoolean, {"bit"}},
        {CScopelixQ5Io::eTypeAll, {"a", "b", "A", "T", "bit"}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> names{"kept"};
        trace.GetIoNames(row.type, &names);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), row.names.begin(), row.names.end());
        EXPECT_EQ(names, expected) << "type " << row.type;
    }

    // An IO of the list named "t" wins over the time IO.
    addIo(&trace, "t", CScopelixQ5Io::eTypeAnalog, {9.0});
    EXPECT_NE(trace.poGetIo("T"), trace.poGetIoTime());
    EXPECT_EQ(trace.poGetIo("T")->oGetValues().at(0), 9.0);
}

TEST_F(TraceFormat, ShortNames)
{
    CScopelixQ5Data trace;
    *trace.poGetIoTime()->poGetValues() = {0.0};
    const std::vector<std::string> full = {
        "Speed", "Speed", "Position", "A", "B", "C", "D", "E", "F", "G",
        "VeryLongSignalName_Position", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
    for (const std::string& name : full)
        addIo(&trace, name, CScopelixQ5Io::eTypeAnalog, {1.0});
    std::ostringstream out;
    trace.uiWriteQ5(&out);
    const std::string bytes = out.str();

    const std::vector<std::string> expected = {
        "Speed", "Speed1", "Position2", "A3", "B4", "C5", "D6", "E7", "F8", "G9",
        "VeryLongSignalName10", "ABCDEFGHIJKLMNOPQR11"};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const std::size_t field = 4 + 22 * k + 1;
        EXPECT_EQ(static_cast<unsigned char>(bytes[field]), expected[k].size()) << k;
        EXPECT_EQ(bytes.substr(field + 1, expected[k].size()), expected[k]) << k;
    }

    // The complete names of the extension restore the full names; without the extension the
    // short names remain.
    std::istringstream in(bytes);
    CScopelixQ5Data back;
    back.uiReadQ5(&in);
    std::vector<std::string> names;
    back.GetIoNames(CScopelixQ5Io::eTypeAnalog, &names);
    names.pop_back(); // "T"
    EXPECT_EQ(names, full);

    const std::size_t withoutExtension = 6 + 22 * full.size() + 8 * (1 + full.size());
    std::istringstream cut(bytes.substr(0, withoutExtension));
    back.uiReadQ5(&cut);
    names.clear();
    back.GetIoNames(CScopelixQ5Io::eTypeAnalog, &names);
    names.pop_back();
    EXPECT_EQ(names, expected);
}

TEST_F(TraceFormat, HeaderNameFieldRules)
{
    struct Row
    {
        unsigned length;
        std::string bytes;
        std::string expected;
    };
    const Row rows[] = {
        {30, std::string("Torque") + std::string(14, '\0'), "Torque"},
        {25, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
        {3, "ABCDEFGHIJKLMNOPQRST", "ABC"},
        {0, "ABCDEFGHIJKLMNOPQRST", ""},
    };
    for (const Row& row : rows) {
        std::string field(1, static_cast<char>(row.length));
        field += row.bytes;
        std::istringstream in(field);
        CScopelixQ5String name;
        name.Read(&in);
        EXPECT_EQ(name, row.expected);
    }
}

TEST_F(TraceFormat, NonAsciiNamesRoundTrip)
{
    const std::string utf8 = "\xC3\x96l_Temp";
    const std::string latin1 = "\xD6l_Temp \xFF\x80";
    CScopelixQ5Data trace;
    *trace.poGetIoTime()->poGetValues() = {0.0, 1.0};
    addIo(&trace, utf8, CScopelixQ5Io::eTypeAnalog, {1.0, 2.0});
    addIo(&trace, latin1, CScopelixQ5Io::eTypeAnalog, {3.0, 4.0});
    trace.SetFileComment("Kommentar \xE4\xF6\xFC");
    trace.uiWrite(path("umlaut.pad"));

    CScopelixQ5Data back;
    bool cut = false;
    back.uiRead(path("umlaut.pad"), &cut);
    std::vector<std::string> names;
    back.GetIoNames(CScopelixQ5Io::eTypeAnalog, &names);
    EXPECT_EQ(names, (std::vector<std::string>{utf8, latin1, "T"}));
    EXPECT_EQ(back.strGetFileComment(), "Kommentar \xE4\xF6\xFC");
}

TEST_F(TraceFormat, RoundTripOfALargeTrace)
{
    constexpr unsigned samples = 65535;
    CScopelixQ5Data trace;
    std::vector<double>& time = *trace.poGetIoTime()->poGetValues();
    time.resize(samples);
    for (unsigned i = 0; i < samples; ++i)
        time[i] = i * 0.001;
    for (unsigned k = 0; k < 50; ++k) {
        std::vector<double> values(samples);
        for (unsigned i = 0; i < samples; ++i)
            values[i] = std::sin(0.001 * i * (k + 1)) * (k + 1) + (k % 2 ? 1e-300 : 1e300);
        addIo(&trace, "Signal_" + std::to_string(k), k % 3 ? CScopelixQ5Io::eTypeAnalog
                                                           : CScopelixQ5Io::eTypeDigital,
              std::move(values));
    }
    for (unsigned a = 0; a < 3; ++a)
        addAxis(&trace, "Axis" + std::to_string(a), samples, 1000.0 * a);

    for (const char* name : {"large.dat", "large.pad"}) {
        EXPECT_EQ(trace.uiWrite(path(name)), samples);
        CScopelixQ5Data back;
        bool cut = false;
        ASSERT_EQ(back.uiRead(path(name), &cut), samples) << name;
        EXPECT_EQ(back.poGetIoTime()->oGetValues(), time);
        ASSERT_EQ(back.oGetIos().size(), 50u);
        for (unsigned k = 0; k < 50; ++k) {
            const CScopelixQ5Io* io = trace.oGetIos()[k];
            const CScopelixQ5Io* read = back.oGetIos()[k];
            EXPECT_EQ(read->strGetName(), io->strGetName());
            EXPECT_EQ(read->eGetType(), io->eGetType() == CScopelixQ5Io::eTypeAnalog
                                            ? CScopelixQ5Io::eTypeAnalog
                                            : CScopelixQ5Io::eTypeDigital);
            EXPECT_TRUE(read->oGetValues() == io->oGetValues()) << k;
        }
        for (unsigned a = 0; a < 3; ++a) {
            for (unsigned s = 0; s < CScopelixQ5Axis::kSeries; ++s)
                EXPECT_TRUE(back.oGetAxes()[a]->oSeries(s) == trace.oGetAxes()[a]->oSeries(s));
        }
    }
}

TEST_F(TraceFormat, LongerTracesAreWrittenWithTheFirst65535Samples)
{
    CScopelixQ5Data trace;
    std::vector<double>& time = *trace.poGetIoTime()->poGetValues();
    time.resize(70000);
    for (unsigned i = 0; i < time.size(); ++i)
        time[i] = i;
    addIo(&trace, "X", CScopelixQ5Io::eTypeAnalog, time);
    EXPECT_EQ(trace.uiWrite(path("long.dat")), 65535u);
    const std::string bytes = readFile(path("long.dat"));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFF);
    CScopelixQ5Data back;
    bool cut = false;
    ASSERT_EQ(back.uiRead(path("long.dat"), &cut), 65535u);
    const CScopelixQ5Io* x = back.poGetIo("X");
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->oGetValues().size(), 65535u);
    EXPECT_EQ(x->oGetValues().front(), 0.0);
    EXPECT_EQ(x->oGetValues().back(), 65534.0);
}

TEST_F(TraceFormat, WritesThatCannotSucceedAreRefusedUntouched)
{
    writeFile(path("old.dat"), "old contents");

    CScopelixQ5Data empty;
    addIo(&empty, "X", CScopelixQ5Io::eTypeAnalog, {});
    EXPECT_THROW(empty.uiWrite(path("old.dat")), std::logic_error);
    EXPECT_THROW(empty.uiWrite(path("new.pad")), std::logic_error);
    std::ostringstream out;
    EXPECT_THROW(empty.uiWriteQ5(&out), std::logic_error);
    EXPECT_TRUE(out.str().empty());

    CScopelixQ5Data golden;
    fillGolden(&golden);
    for (const char* name : {"trace.txt", "trace", "trace.pad.bak"}) {
        try {
            golden.uiWrite(path(name));
            ADD_FAILURE() << name;
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), "Unknown file format '" + path(name) + "'.");
        }
    }
    const std::string missingFolder = path("no/such/folder/x.dat");
    try {
        golden.uiWrite(missingFolder);
        ADD_FAILURE();
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not open file '" + missingFolder + "' for writing.");
    }

    EXPECT_EQ(readFile(path("old.dat")), "old contents");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("new.pad"))));
    EXPECT_EQ(QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

namespace {

// Lets every file write of this process fail after `limit` bytes (EFBIG), the way a full disk
// would, for as long as the object lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &mOld);
        rlimit tight = mOld;
        tight.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }

private:
    rlimit mOld{};
    void (*mOldHandler)(int) = nullptr;
};

} // namespace

TEST_F(TraceFormat, AFailingWriteKeepsThePreviousFile)
{
    CScopelixQ5Data trace;
    std::vector<double>& time = *trace.poGetIoTime()->poGetValues();
    time.resize(20000);
    for (unsigned i = 0; i < time.size(); ++i)
        time[i] = std::sin(i * 0.37) * 1e6;
    addIo(&trace, "X", CScopelixQ5Io::eTypeAnalog, time);

    for (const char* name : {"keep.dat", "keep.pad"}) {
        writeFile(path(name), "previous file");
        for (rlim_t limit : {rlim_t(0), rlim_t(1), rlim_t(4096), rlim_t(70000)}) {
            bool threw = false;
            {
                FileSizeLimit guard(limit);
                try {
                    trace.uiWrite(path(name));
                } catch (const std::logic_error& e) {
                    threw = true;
                    EXPECT_NE(std::string(e.what()).find(path(name)), std::string::npos);
                }
            }
            EXPECT_TRUE(threw) << name << " limit " << limit;
            EXPECT_EQ(readFile(path(name)), "previous file") << name << " limit " << limit;
        }
    }
    // Only the two targets are left: no temporary file stays behind.
    EXPECT_EQ(QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // Without the limit the same writes succeed and keep the file's permission bits.
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(path("keep.dat")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_EQ(trace.uiWrite(path("keep.dat")), 20000u);
    EXPECT_EQ(QFile::permissions(QString::fromStdString(path("keep.dat")))
                  & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

TEST_F(TraceFormat, AReadOnlyFolderIsReported)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: folder permissions do not stop root";
    CScopelixQ5Data trace;
    fillGolden(&trace);
    QDir(mDir.path()).mkdir(QStringLiteral("ro"));
    const std::string target = path("ro/x.dat");
    QFile::setPermissions(mDir.filePath(QStringLiteral("ro")), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_THROW(trace.uiWrite(target), std::logic_error);
    QFile::setPermissions(mDir.filePath(QStringLiteral("ro")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(TraceFormat, CopySamplesTakesAWindow)
{
    CScopelixQ5Data source;
    *source.poGetIoTime()->poGetValues() = {0, 1, 2, 3, 4};
    source.poGetIoTime()->SetName(CScopelixQ5String("time"));
    addIo(&source, "an", CScopelixQ5Io::eTypeAnalog, {10, 11, 12, 13, 14});
    addIo(&source, "dig", CScopelixQ5Io::eTypeDigital, {1, 2, 3, 4, 5});
    addAxis(&source, "ax", 5, 0.0);
    source.poGetBooleanList()->push_back(CBooleanListEntry("b0", "dig", 0, false));
    source.SetFileComment("c");

    CScopelixQ5Data copy;
    copy.CopySamples(&source, 3, 10);
    EXPECT_EQ(copy.poGetIoTime()->oGetValues(), (std::vector<double>{3, 4}));
    EXPECT_EQ(copy.strGetFileComment(), "c");
    ASSERT_EQ(copy.oGetIos().size(), 3u) << "an, the time IO under its own name, dig";
    EXPECT_EQ(copy.oGetIos()[0]->oGetValues(), (std::vector<double>{13, 14}));
    EXPECT_EQ(copy.oGetIos()[1]->strGetName(), "time");
    EXPECT_EQ(copy.oGetIos()[2]->oGetValues(), (std::vector<double>{4, 5}));
    EXPECT_EQ(*copy.oGetAxes()[0]->poGetOutputValues(), (std::vector<double>{63, 64}));
    EXPECT_TRUE(copy.poGetBooleanList()->empty());

    CScopelixQ5Data beyond;
    EXPECT_THROW(beyond.CopySamples(&source, 7, 2), std::out_of_range);
}

TEST(TraceRecordFields, SamplesOfIosAxesAndListsAreTheRecordLayout)
{
    CScopelixQ5Io io(CScopelixQ5Io::eTypeDigital);
    *io.poGetValues() = { 1.0, -2.5, 1e300 };
    CScopelixQ5Axis axis;
    axis.SetSamples(2);
    for (unsigned k = 0; k < CScopelixQ5Axis::kSeries; ++k)
        axis.oSeries(k) = { 100.0 + k, -0.125 * k };
    CScopelixQ5ListIos ios;
    ios.push_back(new CScopelixQ5Io(io));
    ios.push_back(new CScopelixQ5Io(CScopelixQ5Io::eTypeAnalog));
    *ios[1]->poGetValues() = { 7.0, 8.0, 9.0 };

    std::ostringstream out;
    io.WriteSample(0, &out);
    // 1.0 is 0x3FF0000000000000, least significant byte first.
    EXPECT_EQ(out.str(), std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8));

    out.str("");
    io.WriteSample(1, &out);
    axis.WriteSample(1, &out);
    ios.WriteSample(&out, 2);
    TraceBytes expected;
    expected.f64(-2.5);
    for (unsigned k = 0; k < CScopelixQ5Axis::kSeries; ++k)
        expected.f64(-0.125 * k);
    expected.f64(1e300).f64(9.0);
    EXPECT_EQ(out.str(), expected.string());

    // An index beyond the samples writes nothing.
    out.str("");
    EXPECT_THROW(io.WriteSample(3, &out), std::out_of_range);
    EXPECT_THROW(axis.WriteSample(2, &out), std::out_of_range);
    EXPECT_TRUE(out.str().empty());

    // Reading the same bytes back puts them at the given index.
    std::istringstream in(expected.string());
    CScopelixQ5Io readIo;
    readIo.SetSamples(2);
    CScopelixQ5Axis readAxis;
    readAxis.SetSamples(3);
    CScopelixQ5ListIos readIos;
    readIos.push_back(new CScopelixQ5Io());
    readIos.push_back(new CScopelixQ5Io());
    readIos[0]->SetSamples(1);
    readIos[1]->SetSamples(1);
    readIo.ReadSample(1, &in);
    readAxis.ReadSample(2, &in);
    readIos.ReadSample(&in, 0);
    EXPECT_EQ(readIo.oGetValues(), (std::vector<double> { 0.0, -2.5 }));
    for (unsigned k = 0; k < CScopelixQ5Axis::kSeries; ++k)
        EXPECT_EQ(readAxis.oSeries(k), (std::vector<double> { 0.0, 0.0, -0.125 * k })) << k;
    EXPECT_EQ(readIos[0]->oGetValues(), (std::vector<double> { 1e300 }));
    EXPECT_EQ(readIos[1]->oGetValues(), (std::vector<double> { 9.0 }));
    EXPECT_THROW(readIo.ReadSample(0, &in), std::ios_base::failure) << "the data has ended";
    readIos.DeleteAll();
    ios.DeleteAll();
}

TEST(TraceRecordFields, IntegerAndDoubleFieldsAreLittleEndian)
{
    std::ostringstream out;
    WriteUint16(&out, 0xA1B2);
    CScopelixQ5ExtensionBase::WriteUlong(&out, 0xC1D2E3F4u);
    CScopelixQ5ExtensionBase::WriteDouble(&out, -2.0); // 0xC000000000000000
    CScopelixQ5ExtensionBase::WriteString(&out, "Az");
    EXPECT_EQ(out.str(),
        std::string("\xB2\xA1"
                    "\xF4\xE3\xD2\xC1"
                    "\x00\x00\x00\x00\x00\x00\x00\xC0"
                    "\x02\x00\x00\x00"
                    "A\x00z\x00",
            2 + 4 + 8 + 4 + 4));

    std::istringstream in(out.str());
    EXPECT_EQ(uiReadUint16(&in), 0xA1B2u);
    EXPECT_EQ(CScopelixQ5ExtensionBase::ulReadUlong(&in), 0xC1D2E3F4u);
    EXPECT_EQ(CScopelixQ5ExtensionBase::dReadDouble(&in), -2.0);
    EXPECT_EQ(CScopelixQ5ExtensionBase::strReadString(&in), "Az");
    EXPECT_THROW(uiReadUint16(&in), std::ios_base::failure);
}

// The native trace source: the IO order and types, the time IO, the view rule, names from files,
// read errors, the cut sample count of long text, the clipboard readers and a saved trace read
// back. Fixtures are written through the support library.

#include "DataPad.h"
#include "Settings.h"
#include "TestSupport.h"

#include "../libQ7Plc/FullNameTrace.h"
#include "../libQ7Plc/TraceBytes.h"

#include "libQ7Plc/ScopelixQ5Data.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace NVirdak::NLibQ7Plc;

namespace {

CScopelixQ5Io* addIo(CScopelixQ5Data& trace, const std::string& name, CScopelixQ5Io::EType type,
    std::vector<double> values)
{
    auto* io = new CScopelixQ5Io(type);
    io->SetName(CScopelixQ5String(name));
    *io->poGetValues() = std::move(values);
    trace.Add(io);
    return io;
}

// Series k of the axis holds first + 100 k + i at sample i, k in the order of the named getters
// below, so that every IO built from it is recognisable.
CScopelixQ5Axis* addAxis(
    CScopelixQ5Data& trace, const std::string& name, double first, unsigned samples)
{
    auto* axis = new CScopelixQ5Axis();
    axis->SetName(CScopelixQ5String(name));
    axis->SetSamples(samples);
    std::vector<double>* series[] = { axis->poGetOutputValues(), axis->poGetPosLValues(),
        axis->poGetPosMValues(), axis->poGetPosNomLValues(), axis->poGetPosNomMValues(),
        axis->poGetTimeLValues(), axis->poGetTimeMValues() };
    for (unsigned k = 0; k < 7; ++k) {
        for (unsigned i = 0; i < samples; ++i)
            (*series[k])[i] = first + 100.0 * k + i;
    }
    trace.Add(axis);
    return axis;
}

QString values(const std::vector<double>& samples)
{
    QStringList texts;
    for (const double v : samples)
        texts << QString::number(v, 'g', 17);
    return texts.join(QLatin1Char(','));
}

// "original name:type=samples" per IO, in order.
QStringList describe(DataSource& source)
{
    QStringList result;
    for (const QSharedPointer<MyIO>& io : source.getIOs(QString()))
        result << io->getOriginalName() + QLatin1Char(':') + io->getTypename() + QLatin1Char('=')
                + values(io->getArray());
    return result;
}

class DataPadFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Settings::getInstance()->setViewType(ViewType::Auto);
    }
    void TearDown() override { Settings::getInstance()->setViewType(ViewType::Auto); }

    QString save(CScopelixQ5Data& trace, const QString& name)
    {
        const QString path = dir.filePath(name);
        trace.uiWrite(QFile::encodeName(path).toStdString());
        return path;
    }

    DataPad& load(const QString& path)
    {
        source = std::make_unique<DataPad>();
        source->init(path);
        source->open(path);
        return *source;
    }

    QTemporaryDir dir;
    std::unique_ptr<DataPad> source;
};

} // namespace

TEST_F(DataPadFile, TimeAxesThenSignalsByType)
{
    for (const char* suffix : { ".dat", ".pad" }) {
        SCOPED_TRACE(suffix);
        CScopelixQ5Data trace;
        *trace.poGetIoTime()->poGetValues() = { 0.0, 0.5 };
        // A recorded "t" and "T" among the signals; the digital word 5, 2 has bit 0 = 1, 0 and
        // bit 1 = 0, 1.
        addIo(trace, "t", CScopelixQ5Io::eTypeAnalog, { 9, 9 });
        addIo(trace, "Dig", CScopelixQ5Io::eTypeDigital, { 5, 2 });
        addIo(trace, "A", CScopelixQ5Io::eTypeAnalog, { 1.5, 2.5 });
        addIo(trace, "T", CScopelixQ5Io::eTypeDigital, { 8, 8 });
        addAxis(trace, "X", 1000, 2);
        addAxis(trace, "Y", 2000, 2);
        trace.poGetBooleanList()->push_back(CBooleanListEntry("Bit1", "Dig", 1, false));
        trace.poGetBooleanList()->push_back(CBooleanListEntry("NotBit0", "dig", 0, true));
        DataPad& pad = load(save(trace, QStringLiteral("trace") + QLatin1String(suffix)));

        QStringList expected { QStringLiteral("t:Double=0,0.5") };
        for (const char* axis : { "X", "Y" }) {
            const int first = axis[0] == 'X' ? 1000 : 2000;
            const char* suffixes[] = { "_Output", "_PosL", "_PosM", "_PosNomL", "_PosNomM",
                "_TimeL", "_TimeM" };
            for (int k = 0; k < 7; ++k)
                expected << QLatin1String(axis) + QLatin1String(suffixes[k])
                        + QStringLiteral(":Double=%1,%2")
                              .arg(first + 100 * k)
                              .arg(first + 100 * k + 1);
        }
        expected << QStringLiteral("A:Double=1.5,2.5") << QStringLiteral("Dig:Integer=5,2")
                 << QStringLiteral("Bit1:Bool=0,1") << QStringLiteral("NotBit0:Bool=0,1");
        EXPECT_EQ(describe(pad), expected);

        ASSERT_TRUE(pad.getT());
        EXPECT_EQ(pad.getT(), pad.getIOs(QString()).front());
        EXPECT_EQ(pad.getT()->getUnit(), QStringLiteral("s"));
        EXPECT_EQ(pad.getName(), QStringLiteral("trace") + QLatin1String(suffix));
        EXPECT_EQ(pad.getFileName(), dir.filePath(pad.getName()));
    }
}

TEST_F(DataPadFile, NamesThatDifferOnlyInCaseKeepTheirOwnSamples)
{
    CScopelixQ5Data trace;
    *trace.poGetIoTime()->poGetValues() = { 0, 1 };
    addIo(trace, "speed", CScopelixQ5Io::eTypeAnalog, { 1, 2 });
    addIo(trace, "Speed", CScopelixQ5Io::eTypeAnalog, { 3, 4 });
    addIo(trace, "Dig", CScopelixQ5Io::eTypeDigital, { 0, 0 });
    addIo(trace, "DIG", CScopelixQ5Io::eTypeDigital, { 1, 1 });
    addAxis(trace, "x", 0, 2);
    addAxis(trace, "X", 5000, 2);
    trace.poGetBooleanList()->push_back(CBooleanListEntry("b", "DIG", 0, false));
    trace.poGetBooleanList()->push_back(CBooleanListEntry("B", "Dig", 0, true));
    DataPad& pad = load(save(trace, QStringLiteral("case.dat")));
    const QStringList ios = describe(pad);
    ASSERT_EQ(ios.size(), 1 + 14 + 6);
    EXPECT_EQ(ios.at(1), QStringLiteral("x_Output:Double=0,1"));
    EXPECT_EQ(ios.at(8), QStringLiteral("X_Output:Double=5000,5001"));
    EXPECT_EQ(ios.mid(15),
        (QStringList { QStringLiteral("speed:Double=1,2"), QStringLiteral("Speed:Double=3,4"),
            QStringLiteral("Dig:Integer=0,0"), QStringLiteral("DIG:Integer=1,1"),
            QStringLiteral("b:Bool=1,1"), QStringLiteral("B:Bool=1,1") }));
}

TEST_F(DataPadFile, RepeatedNamesStayApart)
{
    // An axis IO and a signal of the same name, and two names the naming rule makes equal.
    CScopelixQ5Data trace;
    *trace.poGetIoTime()->poGetValues() = { 0 };
    addAxis(trace, "X", 0, 1);
    addIo(trace, "X_Output", CScopelixQ5Io::eTypeAnalog, { 7 });
    addIo(trace, "a b", CScopelixQ5Io::eTypeAnalog, { 8 });
    addIo(trace, "a_b", CScopelixQ5Io::eTypeAnalog, { 9 });
    DataPad& pad = load(save(trace, QStringLiteral("repeat.dat")));
    EXPECT_EQ(describeIOs(pad).mid(8),
        (QStringList {
            QStringLiteral("X_Output_2=7"), QStringLiteral("a_b=8"), QStringLiteral("a_b_2=9") }));
    EXPECT_EQ(pad.getT()->getArray(), std::vector<double> { 0 });
}

TEST_F(DataPadFile, ViewTypeFollowsTheIOCount)
{
    struct Case
    {
        int axes;
        int signalCount;
        ViewType setting;
        ViewType view;
    };
    // "t" counted: 1 + 38 = 39, 1 + 7 + 32 = 40.
    const std::vector<Case> cases {
        { 0, 38, ViewType::Auto, ViewType::FlatNoRaw },
        { 1, 32, ViewType::Auto, ViewType::Tree },
        { 0, 39, ViewType::Auto, ViewType::Tree },
        { 1, 32, ViewType::Flat, ViewType::Flat },
        { 0, 38, ViewType::Type, ViewType::Type },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axes * 100 + c.signalCount);
        Settings::getInstance()->setViewType(c.setting);
        CScopelixQ5Data trace;
        *trace.poGetIoTime()->poGetValues() = { 0 };
        for (int a = 0; a < c.axes; ++a)
            addAxis(trace, "axis" + std::to_string(a), 0, 1);
        for (int s = 0; s < c.signalCount; ++s)
            addIo(trace, "s" + std::to_string(s), CScopelixQ5Io::eTypeAnalog, { 1 });
        DataPad& pad = load(save(trace, QStringLiteral("view.dat")));
        EXPECT_EQ(pad.getIOCount(), 1 + 7 * c.axes + c.signalCount);
        EXPECT_EQ(pad.getView(), c.view);
    }
}

TEST_F(DataPadFile, NamesAreUtf8OrElseLatin1)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        QString original;
        QString valid;
    };
    const std::vector<Case> cases {
        { "UTF-8", "\xC3\x96l_Temp", QStringLiteral("\u00d6l_Temp"), QStringLiteral("Oel_Temp") },
        { "Latin-1", "\xD6l_Temp", QStringLiteral("\u00d6l_Temp"), QStringLiteral("Oel_Temp") },
        { "UTF-8 beyond Latin-1", "Druck \xE2\x82\xAC", QStringLiteral("Druck \u20ac"),
            QStringLiteral("Druck__") },
        { "a broken sequence is Latin-1", "\xC3(x", QStringLiteral("\u00c3(x"),
            QStringLiteral("__x") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScopelixQ5Data trace;
        *trace.poGetIoTime()->poGetValues() = { 0 };
        addIo(trace, c.bytes, CScopelixQ5Io::eTypeAnalog, { 1 });
        addAxis(trace, "Achse " + c.bytes, 0, 1);
        DataPad& pad = load(save(trace, QStringLiteral("names.pad")));
        const std::vector<QSharedPointer<MyIO>> ios = pad.getIOs(QString());
        ASSERT_EQ(ios.size(), 9u);
        EXPECT_EQ(ios.at(1)->getOriginalName(),
            QStringLiteral("Achse ") + c.original + QStringLiteral("_Output"));
        EXPECT_EQ(ios.back()->getOriginalName(), c.original);
        EXPECT_EQ(ios.back()->getName(), c.valid);
        EXPECT_EQ(pad.getIO(c.valid), ios.back());
    }
}

TEST_F(DataPadFile, PathsWithUmlautsOpen)
{
    for (const QString& name : { QStringLiteral("m\u00e4\u00df.dat"), QStringLiteral("\u00d6l.pad"),
             QStringLiteral("\u6e29\u5ea6.dat") }) {
        SCOPED_TRACE(name.toStdString());
        CScopelixQ5Data trace;
        *trace.poGetIoTime()->poGetValues() = { 0, 1 };
        addIo(trace, "x", CScopelixQ5Io::eTypeAnalog, { 2, 3 });
        const QString path = save(trace, name);
        ASSERT_TRUE(QFile::exists(path));
        DataPad& pad = load(path);
        EXPECT_EQ(pad.getName(), name);
        EXPECT_EQ(
            describeIOs(pad), (QStringList { QStringLiteral("t=0,1"), QStringLiteral("x=2,3") }));
    }
}

TEST_F(DataPadFile, ReadErrorsReportTheirOwnCause)
{
    const QString missing = dir.filePath(QStringLiteral("missing.dat"));
    const QString folder = dir.filePath(QStringLiteral("folder.dat"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.dat")));
    const QString truncated = dir.filePath(QStringLiteral("short.dat"));
    {
        QFile file(truncated);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x02", 1);
    }
    struct Case
    {
        const char* name;
        QString path;
        // errno before the read: a cause left by an earlier call must not be reported.
        int stale;
        std::string message;
    };
    const std::vector<Case> cases {
        { "missing", missing, 0, std::strerror(ENOENT) },
        { "missing after another failure", missing, EACCES, std::strerror(ENOENT) },
        { "a folder", folder, 0, std::strerror(EISDIR) },
        { "truncated", truncated, EACCES, "Read error: the file ends inside its header" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataPad pad;
        errno = c.stale;
        try {
            pad.init(c.path);
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {
            ADD_FAILURE() << "logic error " << e.what();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // Nothing was opened: the IOs are as before.
        EXPECT_EQ(pad.getIOCount(), 0);
    }
}

// Every way the reading of a native trace ends, as the open says it: a trace whose file ends
// inside its samples opens with the samples before the cut and says where it ends (the counts
// from the layout: a header of 28 bytes, then 16 bytes a sample); a ".pad" whose gzip stream ends
// after them, or a ".dat" that ends inside its extension, opens with every sample and says so,
// without the extension's clause where the data end right after the samples. An extension of a
// version the reader does not know, one that holds a label of such a version, a damaged one, and
// bytes after a whole extension: the trace opens with every sample and says what was not read. A
// full name whose length is 0 leaves the signal its name and its samples. Where the reading
// stops inside an extension of version 1, the text says whether the signal took its full name. A
// cut ".pad" says that the samples kept could not be checked against its checksum; a ".pad" whose
// gzip stream is damaged, and a file that ends inside its header, open nothing.
TEST_F(DataPadFile, ACutTraceOpensWithItsFirstSamplesAndADamagedOneNot)
{
    constexpr unsigned n = 1000;
    const std::string name = "Speed";
    CScopelixQ5Data trace;
    std::vector<double> time(n);
    std::vector<double> x(n);
    for (unsigned i = 0; i < n; ++i) {
        time[i] = 0.01 * i;
        x[i] = std::sin(0.37 * i) * 1000.0;
    }
    *trace.poGetIoTime()->poGetValues() = time;
    addIo(trace, name, CScopelixQ5Io::eTypeAnalog, x);
    const auto bytesOf = [this, &trace](const QString& name) {
        QFile file(save(trace, name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray plain = bytesOf(QStringLiteral("whole.dat"));
    const QByteArray gz = bytesOf(QStringLiteral("whole.pad"));
    const int header = 28;
    const int record = 16;
    ASSERT_GT(plain.size(), header + int(n) * record);
    const auto inflated = [](const QByteArray& bytes) {
        return inflatable(bytes.constData(), std::size_t(bytes.size())).bytes;
    };
    const QByteArray halfGz = gz.left(gz.size() / 2);
    const unsigned halfRecords = unsigned((inflated(halfGz) - header) / record);
    ASSERT_GT(halfRecords, 1u);
    ASSERT_LT(halfRecords, n);
    // Cut by 20 bytes, the gzip stream inflates every record, but not the whole extension; cut
    // by 8, all of the data.
    const QByteArray extensionGz = gz.left(gz.size() - 20);
    ASSERT_GE(inflated(extensionGz), std::size_t(header) + n * record);
    ASSERT_LT(inflated(extensionGz), std::size_t(plain.size()));
    ASSERT_EQ(inflated(gz.left(gz.size() - 8)), std::size_t(plain.size()));
    QByteArray changed = gz;
    changed[changed.size() - 8] = char(changed[changed.size() - 8] ^ 0x01);
    const std::string unchecked = "; the samples kept could not be checked against the file's "
                                  "checksum";
    // The extension follows the samples: its version, the comment's length (0), the label count
    // (0), the full name, the boolean count (0) and the file information.
    const int extension = header + int(n) * record;
    const int fullName = extension + 12;
    const int booleans = fullName + 4 + 2 * int(name.size());
    const int information = booleans + 4;
    ASSERT_GT(plain.size(), information + 64);
    const auto patched = [&plain](int at, std::uint32_t value) {
        QByteArray bytes = plain;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    const QByteArray version2 = patched(extension, 2);
    QByteArray damaged = plain;
    for (int i = 4; i < 64; ++i)
        damaged[extension + i] = char(0xFF);
    const auto gzippedOf = [](const QByteArray& data) {
        const std::string gz = gzipped(data.toStdString());
        return QByteArray(gz.data(), int(gz.size()));
    };
    // Header and samples alone, gzipped, cut inside the trailer.
    QByteArray bare = gzippedOf(plain.left(extension));
    bare.chop(4);
    ASSERT_EQ(inflated(bare), std::size_t(extension));
    // The extension's version word read as 0: a comment and labels, then the full name, the
    // boolean count and the file information are left.
    const QByteArray version0 = patched(extension, 0);
    const std::string leftOfVersion0 = std::to_string(plain.size() - fullName);
    const QByteArray appended = plain + QByteArray(100, '\x5A');
    // One label, of version 2 (otherwise a whole label of version 1).
    const std::string label =
        TraceBytes().u32(2).f64(0).f64(0).str("").boolean(true).str("").u32(10).string();
    const QByteArray label2 = patched(extension + 8, 1).left(fullName)
        + QByteArray::fromStdString(label) + plain.mid(fullName);
    // The full name's length set to 0: the boolean count is read from its first two characters.
    const QByteArray emptyName = patched(fullName, 0);
    const std::uint32_t misread = std::uint32_t(name[0]) | (std::uint32_t(name[1]) << 16);
    const std::string ends = "the trace ends ";
    const std::string bytesAfter = " bytes after its extension were not read";
    const std::string headerCut = "Read error: the file ends inside its header";
    const std::string labelOfVersion2 = "its extension holds a label of version 2, which is not "
                                        "read: full names, labels and boolean IOs are missing";
    // Where the reading stops inside an extension of version 1: whether the signal took its full
    // name.
    const std::string nameTaken = "; its full name was taken";
    const std::string nameNotTaken = "; its full name was not taken";

    const struct
    {
        const char* name;
        QByteArray bytes;
        // The samples kept (none: refused) and the whole text.
        int kept;
        std::string text;
    } rows[] = {
        { "cut.dat", plain.left(header + 600 * record + 3), 600,
            ends
                + "inside sample 600 of 1000; the first 600 samples were read: unexpected end of "
                  "file" },
        { "one.dat", plain.left(header + record + 15), 1,
            ends + "inside sample 1 of 1000; the first sample was read: unexpected end of file" },
        { "none.dat", plain.left(header + 7), 0,
            ends + "inside sample 0 of 1000; no sample was read: unexpected end of file" },
        { "cut.pad", halfGz, int(halfRecords),
            ends + "inside sample " + std::to_string(halfRecords) + " of 1000; the first "
                + std::to_string(halfRecords)
                + " samples were read: gzip error: unexpected end of file" + unchecked },
        { "extension.pad", extensionGz, int(n),
            ends
                + "after its 1000 samples, before its end; its extension was not read whole: "
                  "gzip error: unexpected end of file"
                + nameTaken + unchecked },
        { "trailer.pad", gz.left(gz.size() - 8), int(n),
            ends + "after its 1000 samples, before its end: gzip error: unexpected end of file"
                + unchecked },
        { "length.pad", gz.left(gz.size() - 2), int(n),
            ends + "after its 1000 samples, before its end: gzip error: unexpected end of file"
                + unchecked },
        // Inside the label count, and inside the extension's version.
        { "extension.dat", plain.left(extension + 10), int(n),
            ends
                + "after its 1000 samples, before its end; its extension was not read whole: "
                  "unexpected end of file"
                + nameNotTaken },
        { "short.dat", plain.left(extension + 2), int(n),
            ends
                + "after its 1000 samples, before its end; its extension was not read whole: "
                  "unexpected end of file" },
        { "bare.pad", bare, int(n),
            ends + "after its 1000 samples, before its end: gzip error: unexpected end of file"
                + unchecked },
        { "v2.dat", version2, int(n),
            "its extension (version 2) was not read: full names, labels and boolean IOs are "
            "missing" },
        { "v2.pad", gzippedOf(version2), int(n),
            "its extension (version 2) was not read: full names, labels and boolean IOs are "
            "missing" },
        { "label2.dat", label2, int(n), labelOfVersion2 },
        { "label2.pad", gzippedOf(label2), int(n), labelOfVersion2 },
        // The comment's length is 2^32 - 1 characters: more than the ".dat" holds; the ".pad"
        // (whose length is not known before its end) ends inside it while its gzip stream is
        // whole.
        { "damaged.dat", damaged, int(n),
            "its extension is damaged: 4294967295 characters of a text would take more bytes "
            "than the whole file holds; what follows the damage was not read"
                + nameNotTaken },
        { "damaged.pad", gzippedOf(damaged), int(n),
            "its extension is damaged: the data end inside it; what follows the damage was not "
            "read"
                + nameNotTaken },
        { "info3.dat", patched(information, 3), int(n),
            "its extension is damaged: file information of version 3; what follows the damage "
            "was not read"
                + nameTaken },
        { "emptyname.dat", emptyName, int(n),
            "its extension is damaged: " + std::to_string(misread)
                + " boolean IOs would take more bytes than the whole file holds; what follows "
                  "the damage was not read"
                + nameNotTaken },
        { "v0.dat", version0, int(n), leftOfVersion0 + bytesAfter },
        { "v0.pad", gzippedOf(version0), int(n), leftOfVersion0 + bytesAfter },
        { "appended.dat", appended, int(n), "100" + bytesAfter },
        { "appended.pad", gzippedOf(appended), int(n), "100" + bytesAfter },
        { "crc.pad", changed, -1,
            "Read error: gzip error: the data do not match the CRC-32 of the gzip stream" },
        { "empty.dat", QByteArray(), -1, headerCut },
        { "header.dat", plain.left(20), -1, headerCut },
        { "header.pad", gz.left(12), -1, headerCut },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QLatin1String(row.name));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(row.bytes), row.bytes.size());
        }
        DataPad pad;
        try {
            pad.init(path);
            ADD_FAILURE() << "no exception";
        } catch (const PartialRead& e) {
            EXPECT_EQ(std::string(e.what()), row.text);
            pad.open(path);
            EXPECT_EQ(pad.getIOCount(), 2);
            const std::vector<double> first(time.begin(), time.begin() + row.kept);
            EXPECT_EQ(pad.getT()->getArray(), first);
            // (A failing row does not hide the rows after it.)
            const QSharedPointer<MyIO> io = pad.getIO(QString::fromStdString(name));
            EXPECT_TRUE(io) << "no IO " << name;
            if (io) {
                EXPECT_EQ(io->getArray(), std::vector<double>(x.begin(), x.begin() + row.kept));
            }
        } catch (const std::logic_error& e) {
            ADD_FAILURE() << "logic error " << e.what();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(row.kept, -1) << e.what();
            EXPECT_EQ(std::string(e.what()), row.text);
            EXPECT_EQ(pad.getIOCount(), 0);
        }
    }
}

// A damaged extension names no signal with a neighbour's name: every IO, and so every exported
// column, holds the samples of the signal it names. The signals take the full names read in step
// with the header (all of them from an extension read whole; one longer than its short name shows
// only where its end is proven too); from the first that is not, they keep the header's short
// names, and the text says how many full names were taken.
TEST_F(DataPadFile, ADamagedExtensionNamesEverySignalAfterItsOwnSamples)
{
    namespace f = fullnametrace;
    // Where a name read too long puts the reading out of step, it stops inside the file
    // information, at a place that follows from the fixed machine's answers.
    SetMachineInfoProvider(std::make_shared<FixedMachine>());
    const QScopeGuard platform([] { SetMachineInfoProvider(nullptr); });
    const auto samples = [](double (*value)(std::size_t, unsigned), std::size_t k) {
        std::vector<double> v;
        for (unsigned i = 0; i < f::kSamples; ++i)
            v.push_back(value(k, i));
        return values(v);
    };
    const auto io = [](std::size_t k, unsigned i) { return f::ioValue(k, i); };
    const auto axis = [](std::size_t s, unsigned i) { return f::axisValue(unsigned(s), i); };
    const auto times = [](std::size_t, unsigned i) { return 0.5 * i; };
    // The axis's IOs in the source's order, each with its series in the file's record order.
    const std::pair<const char*, unsigned> axisSeries[] = { { "_Output", 6 }, { "_PosL", 2 },
        { "_PosM", 5 }, { "_PosNomL", 1 }, { "_PosNomM", 4 }, { "_TimeL", 0 }, { "_TimeM", 3 } };

    // The trace of short full names, and the one whose second IO's full name is longer than its
    // short name shows.
    const struct
    {
        const std::vector<std::string>& fullNames;
        const std::vector<std::string>& shortNames;
        std::vector<f::Change> (*changes)(const std::string&);
    } traces[] = { { f::fullNames(), f::shortNames(), f::changes },
        { f::longFullNames(), f::longShortNames(), f::longNameChanges } };
    for (const auto& trace : traces) {
        CScopelixQ5Data written;
        f::fill(written, trace.fullNames);
        QFile saved(save(written, QStringLiteral("written.dat")));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const std::string plain = saved.readAll().toStdString();
        saved.close();
        for (const f::Change& change : trace.changes(plain)) {
            SCOPED_TRACE(change.name);
            const QString path = dir.filePath(QStringLiteral("changed.dat"));
            {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                ASSERT_EQ(file.write(change.bytes.data(), qint64(change.bytes.size())),
                    qint64(change.bytes.size()));
            }
            DataPad pad;
            std::string text;
            try {
                pad.init(path);
            } catch (const PartialRead& e) {
                text = e.what();
            }
            const std::string taken =
                "; " + std::to_string(change.taken) + " of its 5 full names were taken";
            if (change.whole) {
                EXPECT_EQ(text, "");
            } else if (change.cut) {
                EXPECT_EQ(text,
                    "the trace ends after its 3 samples, before its end; its extension was not "
                    "read whole: unexpected end of file"
                        + taken);
            } else {
                EXPECT_EQ(text.rfind("its extension is damaged: ", 0), 0u) << text;
                const std::string end = "; what follows the damage was not read" + taken;
                EXPECT_EQ(text.substr(std::max(text.size(), end.size()) - end.size()), end) << text;
            }
            pad.open(path);

            const auto name = [&change, &trace](std::size_t k) {
                return QString::fromUtf8(
                    (k < change.taken ? trace.fullNames[k] : trace.shortNames[k]).c_str());
            };
            QStringList expected { QStringLiteral("t:Double=") + samples(times, 0) };
            for (const auto& series : axisSeries) {
                expected << name(f::kIos) + QLatin1String(series.first) + QStringLiteral(":Double=")
                        + samples(axis, series.second);
            }
            for (std::size_t k = 0; k < f::kIos; ++k) {
                expected << name(k)
                        + (k < 2 ? QStringLiteral(":Double=") : QStringLiteral(":Integer="))
                        + samples(io, k);
            }
            EXPECT_EQ(describe(pad), expected);
            // The column "Gear" of an export holds Gear's samples, or there is none.
            const QSharedPointer<MyIO> gear = pad.getIO(QStringLiteral("Gear"));
            EXPECT_EQ(bool(gear), change.taken > 2);
            if (gear) {
                EXPECT_EQ(values(gear->getArray()), samples(io, 2));
            }
        }
    }
}

TEST_F(DataPadFile, TextBeyondTheLineLimitIsCutAndStillOpens)
{
    // The reader takes 4,000,001 lines of a longer text: the header and 4,000,000 samples.
    constexpr int kLines = 4000010;
    constexpr int kKept = 4000000;
    QByteArray text;
    text.reserve(kLines * 12);
    text += "t\tx\n";
    for (int i = 0; i < kLines; ++i) {
        text += QByteArray::number(i);
        text += '\t';
        text += QByteArray::number(i % 7);
        text += '\n';
    }
    const QString path = dir.filePath(QStringLiteral("long.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }
    text.clear();
    text.squeeze();

    DataPad pad;
    try {
        pad.init(path);
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()),
            "Too many samples, samplecount was cut to " + std::to_string(kKept));
    }
    pad.open(path);
    ASSERT_EQ(pad.getIOCount(), 2);
    EXPECT_EQ(pad.getT()->size(), kKept);
    EXPECT_EQ(pad.getT()->at(kKept - 1), double(kKept - 1));
    const QSharedPointer<MyIO> x = pad.getIO(QStringLiteral("x"));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->size(), kKept);
    EXPECT_EQ(x->at(kKept - 1), double((kKept - 1) % 7));
}

TEST(DataPadText, ClipboardAndTextInMemory)
{
    MessageLog log;
    DataPad pad;
    pad.setView(ViewType::Type);
    // A column named "t" besides the time column would extend the time IO: it is left out.
    pad.fromClipboard(QStringLiteral("time\tgr\u00f6\u00dfe\tt\n0\t1\t7\n0.5\t2,5\t8\n"));
    EXPECT_EQ(pad.getName(), QStringLiteral("Clipboard"));
    EXPECT_EQ(pad.getFileName(), QStringLiteral("Clipboard"));
    EXPECT_EQ(describe(pad),
        (QStringList {
            QStringLiteral("t:Double=0,0.5"), QStringLiteral("gr\u00f6\u00dfe:Double=1,2.5") }));
    EXPECT_EQ(pad.getView(), ViewType::Type);

    // Every failure of clipboard text is a read error, the format's own included.
    try {
        pad.fromClipboard(QString());
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        ADD_FAILURE() << "logic error " << e.what();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Read error: Error: The file is empty.");
    }

    DataPad memory;
    char text[] = "t\tA\n0\t1\n1\t2\n";
    memory.init(text);
    memory.open(QStringLiteral("memory"));
    EXPECT_EQ(
        describeIOs(memory), (QStringList { QStringLiteral("t=0,1"), QStringLiteral("A=1,2") }));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("^load \\d+\\.\\d{3}$")), 1);

    // The format's errors pass unchanged; the trace keeps what was read.
    char longer[] = "t\tA\n0\t1\t5\n";
    EXPECT_THROW(memory.init(longer), std::logic_error);
    memory.open(QStringLiteral("memory"));
    EXPECT_EQ(describeIOs(memory), (QStringList { QStringLiteral("t=0"), QStringLiteral("A=1") }));

    // A stream gives nothing: the source stays as it was.
    std::istringstream stream("t\tB\n5\t6\n");
    memory.init(&stream);
    memory.open(QStringLiteral("memory"));
    EXPECT_EQ(describeIOs(memory), (QStringList { QStringLiteral("t=0"), QStringLiteral("A=1") }));
    EXPECT_TRUE(memory.getFileFilter().isEmpty());
}

TEST_F(DataPadFile, SavedTraceReadsBack)
{
    // A second reading of the saved trace, from the trace object as it was saved: the time
    // record, the axis series by their getters, the signals by type, the boolean entries bit by
    // bit; recorded signals named "t" or "T" are not IOs of the source.
    CScopelixQ5Data trace;
    const unsigned n = 50;
    std::vector<double> time(n);
    for (unsigned i = 0; i < n; ++i)
        time[i] = 0.001 * i;
    *trace.poGetIoTime()->poGetValues() = time;
    auto series = [n](double scale, double offset) {
        std::vector<double> v(n);
        for (unsigned i = 0; i < n; ++i)
            v[i] = offset + scale * std::sin(0.1 * i);
        return v;
    };
    addIo(trace, "Speed [rpm]", CScopelixQ5Io::eTypeAnalog, series(1500, 1500));
    addIo(trace, "Gear", CScopelixQ5Io::eTypeDigital, std::vector<double>(n, 6));
    addIo(trace, "t", CScopelixQ5Io::eTypeAnalog, series(1, 0));
    addIo(trace, "Motor-Temp \xC3\xA4", CScopelixQ5Io::eTypeAnalog, series(3, 80));
    addAxis(trace, "Hub", -50, n);
    trace.poGetBooleanList()->push_back(CBooleanListEntry("Gear1", "Gear", 1, false));
    trace.poGetBooleanList()->push_back(CBooleanListEntry("Gear0", "Gear", 0, false));

    QStringList expected { QStringLiteral("t:Double=") + values(time) };
    for (const CScopelixQ5Axis* axis : trace.oGetAxes()) {
        auto* a = const_cast<CScopelixQ5Axis*>(axis);
        const std::pair<const char*, std::vector<double>*> seven[] = { { "_Output",
                                                                           a->poGetOutputValues() },
            { "_PosL", a->poGetPosLValues() }, { "_PosM", a->poGetPosMValues() },
            { "_PosNomL", a->poGetPosNomLValues() }, { "_PosNomM", a->poGetPosNomMValues() },
            { "_TimeL", a->poGetTimeLValues() }, { "_TimeM", a->poGetTimeMValues() } };
        for (const auto& [suffix, samples] : seven)
            expected << QString::fromStdString(axis->strGetName()) + QLatin1String(suffix)
                    + QStringLiteral(":Double=") + values(*samples);
    }
    for (const auto& [type, typeName] : { std::make_pair(CScopelixQ5Io::eTypeAnalog, "Double"),
             std::make_pair(CScopelixQ5Io::eTypeDigital, "Integer") }) {
        for (const CScopelixQ5Io* io : trace.oGetIos()) {
            if (io->eGetType() == type && io->strGetName() != "t")
                expected << QString::fromStdString(io->strGetName()) + QLatin1Char(':')
                        + QLatin1String(typeName) + QLatin1Char('=') + values(io->oGetValues());
        }
    }
    for (const CBooleanListEntry& entry : *trace.poGetBooleanList()) {
        std::vector<double> bits;
        for (const double word : trace.poGetIo(entry.strGetDigitalName())->oGetValues())
            bits.push_back((static_cast<unsigned>(word) >> entry.ulGetBitNumber()) & 1u);
        expected << QString::fromStdString(entry.strGetBooleanName()) + QStringLiteral(":Bool=")
                + values(bits);
    }

    for (const char* name : { "saved.pad", "saved.dat" }) {
        SCOPED_TRACE(name);
        DataPad& pad = load(save(trace, QLatin1String(name)));
        EXPECT_EQ(describe(pad), expected);
    }
}

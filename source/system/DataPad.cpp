#include "DataPad.h"

#include "MemoryStream.h"
#include "ShownText.h"
#include "SourceIOs.h"
#include "TextTable.h"

#include "libQ7Plc/ScopelixQ5Data.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <QDebug>

#include <cerrno>
#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

using NVirdak::NLibQ7Plc::CBooleanListEntry;
using NVirdak::NLibQ7Plc::CScopelixQ5Axis;
using NVirdak::NLibQ7Plc::CScopelixQ5Data;
using NVirdak::NLibQ7Plc::CScopelixQ5Io;
using ReadEnd = NVirdak::NLibQ7Plc::CScopelixQ5Data::SReadEnd;

namespace {

// The program writes the UTF-8 bytes of a name; older files hold Latin-1.
QString nameFromFile(const std::string& bytes)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = QTextCodec::codecForMib(106)->toUnicode(
        bytes.data(), static_cast<int>(bytes.size()), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size()));
}

// The most IOs a trace may give: the program writes no more into a native file, and every IO
// costs about a kilobyte besides its samples, so that a small file of many empty axes or boolean
// entries could otherwise take gigabytes.
constexpr std::size_t kMaxSignals = 65535;
// A boolean IO is one bit of a digital IO's 32, plain or negated: more than 64 from one IO repeat
// each other, and each holds as many samples as that IO.
constexpr int kMaxBooleansPerIo = 64;
// The samples of the boolean IOs derived from a trace may take this many times the bytes of the
// samples it holds, and at least kMinDerivedBytes: room for a thousand booleans of the longest
// trace whatever else it holds, and for a few dozen from every digital IO of a large one.
constexpr std::size_t kDerivedPerSample = 8;
constexpr std::size_t kMinDerivedBytes = std::size_t(512) << 20;

// The seven series of a drive axis, each with the suffix of its IO's name.
using AxisSeries = std::vector<double>* (CScopelixQ5Axis::*)();
const std::pair<const char*, AxisSeries> kAxisSeries[] = {
    { "_Output", &CScopelixQ5Axis::poGetOutputValues },
    { "_PosL", &CScopelixQ5Axis::poGetPosLValues },
    { "_PosM", &CScopelixQ5Axis::poGetPosMValues },
    { "_PosNomL", &CScopelixQ5Axis::poGetPosNomLValues },
    { "_PosNomM", &CScopelixQ5Axis::poGetPosNomMValues },
    { "_TimeL", &CScopelixQ5Axis::poGetTimeLValues },
    { "_TimeM", &CScopelixQ5Axis::poGetTimeMValues },
};

// cause: errno as the failing call left it. A native trace whose header was not read says so
// from its read end: the file ends inside its header, or the system's text for the error.
[[noreturn]] void throwReadError(
    const std::exception& error, int cause, const CScopelixQ5Data* trace)
{
    if (trace != nullptr && trace->oGetReadEnd().ePart == ReadEnd::eHeader) {
        const ReadEnd& end = trace->oGetReadEnd();
        if (end.eStop == ReadEnd::eCut)
            throw std::runtime_error("Read error: the file ends inside its header");
        if (end.eStop == ReadEnd::eReadError)
            throw std::runtime_error(end.strCause);
    }
    if (cause != 0)
        throw std::runtime_error(std::system_category().message(cause));
    throw std::runtime_error(std::string("Read error: ") + error.what());
}

// Runs read; format and sample-count errors (std::logic_error) pass when logicPasses, every
// other failure becomes a std::runtime_error with its cause. When memory runs out, trace (the
// partly read data) is freed first.
template <typename Read>
void guardedRead(
    Read&& read, bool logicPasses, const QString& path, std::unique_ptr<CScopelixQ5Data>& trace)
{
    errno = 0;
    try {
        read();
    } catch (const std::bad_alloc&) {
        trace.reset();
        throwNotEnoughMemory(path);
    } catch (const std::logic_error& error) {
        const int cause = errno;
        if (logicPasses)
            throw;
        throwReadError(error, cause, trace.get());
    } catch (const std::exception& error) {
        throwReadError(error, errno, trace.get());
    }
}

void throwIfCut(bool cut, CScopelixQ5Data& trace)
{
    if (cut)
        throw std::logic_error("Too many samples, samplecount was cut to "
            + std::to_string(trace.poGetIoTime()->poGetValues()->size()));
}

// "n samples", "1 sample".
std::string samplesText(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " sample" : " samples");
}

// What the reading of a native trace kept where it stopped inside its samples.
std::string keptText(std::size_t read)
{
    if (read == 0)
        return "no sample was read";
    if (read == 1)
        return "the first sample was read";
    return "the first " + std::to_string(read) + " samples were read";
}

// How many of the full names of an extension whose reading stopped inside it the signals took;
// the others have the header's short names. Empty where the extension holds none.
std::string fullNamesText(const ReadEnd& end)
{
    if (end.uiFullNames == 0)
        return std::string();
    if (end.uiFullNames == 1)
        return end.uiFullNamesTaken == 1 ? "; its full name was taken"
                                         : "; its full name was not taken";
    return "; " + std::to_string(end.uiFullNamesTaken) + " of its "
        + std::to_string(end.uiFullNames) + " full names were taken";
}

// What the open says of a native trace whose reading stopped before the end of its data; empty
// where it did not. A stop inside the header is no read in part: nothing was kept, uiRead threw.
std::string stopText(const ReadEnd& end)
{
    // inside: what the text says before " sample i of n" where the reading stopped inside the
    // samples; after: what it says of the samples where it stopped after them.
    const auto where = [&end](const std::string& inside, const std::string& after) {
        if (end.ePart == ReadEnd::eSamples)
            return inside + " sample " + std::to_string(end.uiSamples) + " of "
                + std::to_string(end.uiHeaderSamples) + "; " + keptText(end.uiSamples) + ": "
                + end.strCause;
        if (end.ePart != ReadEnd::eExtension)
            return after + ": " + end.strCause;
        return after + "; its extension was not read whole: " + end.strCause
            + fullNamesText(end);
    };
    const std::string samples = samplesText(end.uiHeaderSamples);
    switch (end.eStop) {
    case ReadEnd::eEndOfData:
        return std::string();
    case ReadEnd::eCut:
        return where(
            "the trace ends inside", "the trace ends after its " + samples + ", before its end");
    case ReadEnd::eReadError:
        return where("reading the trace fails inside",
            "reading the trace fails after its " + samples + ", before its end");
    case ReadEnd::eDamagedExtension:
        return "its extension is damaged: " + end.strCause
            + "; what follows the damage was not read" + fullNamesText(end);
    case ReadEnd::eUnknownExtensionVersion:
        return "its extension (version " + std::to_string(end.ulVersion)
            + ") was not read: full names, labels and boolean IOs are missing";
    case ReadEnd::eUnknownLabelVersion:
        return "its extension holds a label of version " + std::to_string(end.ulVersion)
            + ", which is not read: full names, labels and boolean IOs are missing";
    case ReadEnd::eBytesAfterExtension:
        return end.ullBytesLeft == 1
            ? std::string("1 byte after its extension was not read")
            : std::to_string(end.ullBytesLeft) + " bytes after its extension were not read";
    }
    return std::string();
}

// A native trace whose reading stopped before the end of its data: what was read is kept, and
// the open says where and why it stopped, and for a ".pad" whose gzip stream ended early that
// the samples kept could not be checked against the file's checksum. A reload waits for a file
// that is cut or failed to read, and takes what a whole file gives.
void throwIfReadInPart(const CScopelixQ5Data& trace)
{
    const ReadEnd& end = trace.oGetReadEnd();
    std::string text = stopText(end);
    if (text.empty())
        return;
    if (end.bUnchecked)
        text += "; the samples kept could not be checked against the file's checksum";
    throw PartialRead(text, end.bWhole());
}

// A digital IO's name as the case-insensitive lookup of the support library compares it: up to
// its first zero byte, ASCII letters in lower case.
std::string foldedName(const std::string& name)
{
    std::string folded = name.substr(0, name.find('\0'));
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// The boolean entries of trace that give an IO, each with the digital IO it reads, in entry
// order: the digital IO by the support library's rule (exactly the name, else the first whose
// name differs only in case), looked up in a table, since a trace may hold thousands of IOs and
// of entries; at most kMaxBooleansPerIo from one digital IO, the entries beyond counted in
// leftOut.
std::vector<std::pair<const CBooleanListEntry*, const CScopelixQ5Io*>> derivedBooleans(
    CScopelixQ5Data& trace, std::size_t& leftOut)
{
    std::unordered_map<std::string, const CScopelixQ5Io*> exact;
    std::unordered_map<std::string, const CScopelixQ5Io*> folded;
    for (const CScopelixQ5Io* io : trace.oGetIos()) {
        exact.emplace(io->strGetName(), io);
        folded.emplace(foldedName(io->strGetName()), io);
    }
    std::vector<std::pair<const CBooleanListEntry*, const CScopelixQ5Io*>> result;
    std::unordered_map<const CScopelixQ5Io*, int> derived;
    leftOut = 0;
    for (const CBooleanListEntry& entry : *trace.poGetBooleanList()) {
        const CScopelixQ5Io* digital = nullptr;
        const auto same = exact.find(entry.strGetDigitalName());
        if (same != exact.end()) {
            digital = same->second;
        } else {
            const auto similar = folded.find(foldedName(entry.strGetDigitalName()));
            if (similar != folded.end())
                digital = similar->second;
        }
        if (digital == nullptr)
            continue;
        if (++derived[digital] > kMaxBooleansPerIo) {
            ++leftOut;
            continue;
        }
        result.emplace_back(&entry, digital);
    }
    return result;
}

// Refuses (and frees) a trace that would give more than kMaxSignals IOs besides the time IO, or
// whose derived boolean IOs would hold more samples than kDerivedPerSample times those it holds
// (at least kMinDerivedBytes): each is a whole IO made from one bit, so that a few kilobytes of
// entries over a small file of many digital IOs would otherwise take gigabytes.
void checkSignals(const QString& path, std::unique_ptr<CScopelixQ5Data>& trace)
{
    const std::size_t count = CScopelixQ5Axis::kSeries * trace->oGetAxes().size()
        + trace->oGetIos().size() + trace->poGetBooleanList()->size();
    if (count > kMaxSignals) {
        trace.reset();
        throw std::runtime_error(
            "Read error: " + ShownText::escaped(path).toLocal8Bit().toStdString() + " holds "
            + std::to_string(count) + " signals, more than " + std::to_string(kMaxSignals));
    }

    std::size_t samples = trace->poGetIoTime()->oGetValues().size();
    for (const CScopelixQ5Io* io : trace->oGetIos())
        samples += io->oGetValues().size();
    for (CScopelixQ5Axis* axis : trace->oGetAxes()) {
        for (const auto& series : kAxisSeries)
            samples += (axis->*series.second)()->size();
    }
    std::size_t leftOut = 0;
    std::size_t derived = 0;
    for (const auto& [entry, digital] : derivedBooleans(*trace, leftOut))
        derived += digital->oGetValues().size();
    const std::size_t limit =
        std::max(kMinDerivedBytes, kDerivedPerSample * samples * sizeof(double));
    if (derived * sizeof(double) > limit) {
        trace.reset();
        throw std::runtime_error(
            "Read error: " + ShownText::escaped(path).toLocal8Bit().toStdString()
            + " derives boolean signals of " + std::to_string(derived * sizeof(double) >> 20)
            + " MiB, more than " + std::to_string(limit >> 20) + " MiB ("
            + std::to_string(kDerivedPerSample) + " times the samples read, at least "
            + std::to_string(kMinDerivedBytes >> 20) + " MiB)");
    }
}

} // namespace

DataPad::DataPad(QObject* parent)
    : FileSource(500, parent)
{
}

DataPad::~DataPad() = default;

void DataPad::init(const QString& path)
{
    connectReload();
    QElapsedTimer timer;
    timer.start();
    mTrace.reset();
    // Through the file-name encoding: names with umlauts must open.
    const std::string file = QFile::encodeName(path).toStdString();
    bool cut = false;
    guardedRead(
        [&] {
            mTrace = std::make_unique<CScopelixQ5Data>();
            mTrace->uiRead(file, &cut);
        },
        true, path, mTrace);
    checkSignals(path, mTrace);
    throwIfCut(cut, *mTrace);
    logLoadTime(timer);
    throwIfReadInPart(*mTrace);
}

void DataPad::init(std::istream*) { }

void DataPad::init(char* text)
{
    QElapsedTimer timer;
    timer.start();
    mTrace.reset();
    bool cut = false;
    guardedRead(
        [&] {
            mTrace = std::make_unique<CScopelixQ5Data>();
            mTrace->uiReadAscii(text, &cut, true);
        },
        true, QStringLiteral("text"), mTrace);
    checkSignals(QStringLiteral("text"), mTrace);
    throwIfCut(cut, *mTrace);
    logLoadTime(timer);
}

void DataPad::open(const QString& path)
{
    mName = QFileInfo(path).fileName();
    mFileName = path;
    buildIOs(true);
}

void DataPad::fromClipboard(const QString& text)
{
    mTrace.reset();
    const QByteArray utf8 = text.toUtf8();
    MemoryStream stream(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    bool cut = false;
    guardedRead(
        [&] {
            mTrace = std::make_unique<CScopelixQ5Data>();
            mTrace->uiReadAscii(&stream, &cut, true);
        },
        false, QStringLiteral("Clipboard"), mTrace);
    checkSignals(QStringLiteral("Clipboard"), mTrace);
    mName = QStringLiteral("Clipboard");
    mFileName = mName;
    const ViewType view = getView();
    buildIOs(false);
    setView(view);
}

void DataPad::buildIOs(bool axes)
{
    try {
        buildTraceIOs(axes);
    } catch (const std::bad_alloc&) {
        // What was built so far is gone with the stack; the trace goes too, the source is left
        // with an empty time IO, and the open fails as a read that ran out of memory does.
        mTrace.reset();
        replaceIOs(std::vector<MyIO> {
            MyIO(this, QStringLiteral("t"), IOType::Double, QStringLiteral("s"), {}) });
        throwNotEnoughMemory(mFileName);
    }
}

void DataPad::buildTraceIOs(bool axes)
{
    // Without a read there is nothing but an empty time IO.
    if (!mTrace)
        mTrace = std::make_unique<CScopelixQ5Data>();
    std::vector<MyIO> ios;
    ios.reserve(1 + (axes ? 7 * mTrace->oGetAxes().size() : 0) + mTrace->oGetIos().size()
        + mTrace->poGetBooleanList()->size());
    // From the time record itself: a recorded signal may be named "t" or "T" as well.
    ios.emplace_back(this, QStringLiteral("t"), IOType::Double, QStringLiteral("s"),
        mTrace->poGetIoTime()->oGetValues());

    if (axes) {
        // The axes themselves, not a lookup by name, which ignores case.
        for (CScopelixQ5Axis* axis : mTrace->oGetAxes()) {
            const QString name = nameFromFile(axis->strGetName());
            for (const auto& [suffix, values] : kAxisSeries)
                ios.emplace_back(this, name + QLatin1String(suffix), IOType::Double, QString(),
                    *(axis->*values)());
        }
    }

    auto addSignal = [&](const CScopelixQ5Io& io, IOType type) {
        const std::string& name = io.strGetName();
        if (name == "T" || name == "t")
            return;
        ios.emplace_back(this, nameFromFile(name), type, QString(), io.oGetValues());
    };
    const std::pair<CScopelixQ5Io::EType, IOType> types[] = {
        { CScopelixQ5Io::eTypeAnalog, IOType::Double },
        { CScopelixQ5Io::eTypeDigital, IOType::Integer },
        { CScopelixQ5Io::eTypeBoolean, IOType::Bool },
    };
    for (const auto& [recorded, type] : types) {
        for (const CScopelixQ5Io* io : mTrace->oGetIos()) {
            if (io->eGetType() == recorded)
                addSignal(*io, type);
        }
    }
    std::size_t leftOut = 0;
    for (const auto& [entry, digital] : derivedBooleans(*mTrace, leftOut)) {
        CScopelixQ5Io* io = mTrace->poDeriveBooleanIo(*entry, *digital);
        if (io == nullptr)
            continue;
        const std::string& name = io->strGetName();
        if (name == "T" || name == "t")
            continue;
        // The trace keeps the derived IO, but nothing reads its samples again: they move.
        ios.emplace_back(
            this, nameFromFile(name), IOType::Bool, QString(), std::move(*io->poGetValues()));
    }
    if (leftOut > 0)
        qWarning().noquote() << QStringLiteral("%1 boolean signals left out: at most %2 come from "
                                               "one signal")
                                    .arg(leftOut)
                                    .arg(kMaxBooleansPerIo);

    // An axis IO and a signal of one name, or names that differ only where the naming rule
    // makes them equal, stay apart.
    keepNamesApart(ios);
    const std::size_t count = ios.size();
    replaceIOs(std::move(ios));
    chooseView(*this, count);
}

#include "DataPad.h"

#include "MemoryStream.h"
#include "SourceIOs.h"
#include "TextTable.h"

#include "libQ7Plc/ScopelixQ5Data.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

using NVirdak::NLibQ7Plc::CBooleanListEntry;
using NVirdak::NLibQ7Plc::CScopelixQ5Axis;
using NVirdak::NLibQ7Plc::CScopelixQ5Data;
using NVirdak::NLibQ7Plc::CScopelixQ5Io;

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

// cause: errno as the failing call left it.
[[noreturn]] void throwReadError(const std::exception& error, int cause)
{
    if (cause != 0)
        throw std::runtime_error(std::system_category().message(cause));
    throw std::runtime_error(std::string("Read error: ") + error.what());
}

// Runs read; format and sample-count errors (std::logic_error) pass when logicPasses, every
// other failure becomes a std::runtime_error with its cause.
template <typename Read> void guardedRead(Read&& read, bool logicPasses)
{
    errno = 0;
    try {
        read();
    } catch (const std::logic_error& error) {
        const int cause = errno;
        if (logicPasses)
            throw;
        throwReadError(error, cause);
    } catch (const std::exception& error) {
        throwReadError(error, errno);
    }
}

void throwIfCut(bool cut, CScopelixQ5Data& trace)
{
    if (cut)
        throw std::logic_error("Too many samples, samplecount was cut to "
            + std::to_string(trace.poGetIoTime()->poGetValues()->size()));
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
    mTrace = std::make_unique<CScopelixQ5Data>();
    // Through the file-name encoding: names with umlauts must open.
    const std::string file = QFile::encodeName(path).toStdString();
    bool cut = false;
    guardedRead([&] { mTrace->uiRead(file, &cut); }, true);
    throwIfCut(cut, *mTrace);
    logLoadTime(timer);
}

void DataPad::init(std::istream*) { }

void DataPad::init(char* text)
{
    QElapsedTimer timer;
    timer.start();
    mTrace.reset();
    mTrace = std::make_unique<CScopelixQ5Data>();
    bool cut = false;
    guardedRead([&] { mTrace->uiReadAscii(text, &cut, true); }, true);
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
    mTrace = std::make_unique<CScopelixQ5Data>();
    const QByteArray utf8 = text.toUtf8();
    MemoryStream stream(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    bool cut = false;
    guardedRead([&] { mTrace->uiReadAscii(&stream, &cut, true); }, false);
    mName = QStringLiteral("Clipboard");
    mFileName = mName;
    const ViewType view = getView();
    buildIOs(false);
    setView(view);
}

void DataPad::buildIOs(bool axes)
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
        using Series = std::vector<double>* (CScopelixQ5Axis::*)();
        const std::pair<const char*, Series> series[] = {
            { "_Output", &CScopelixQ5Axis::poGetOutputValues },
            { "_PosL", &CScopelixQ5Axis::poGetPosLValues },
            { "_PosM", &CScopelixQ5Axis::poGetPosMValues },
            { "_PosNomL", &CScopelixQ5Axis::poGetPosNomLValues },
            { "_PosNomM", &CScopelixQ5Axis::poGetPosNomMValues },
            { "_TimeL", &CScopelixQ5Axis::poGetTimeLValues },
            { "_TimeM", &CScopelixQ5Axis::poGetTimeMValues },
        };
        // The axes themselves, not a lookup by name, which ignores case.
        for (CScopelixQ5Axis* axis : mTrace->oGetAxes()) {
            const QString name = nameFromFile(axis->strGetName());
            for (const auto& [suffix, values] : series)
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
    for (const CBooleanListEntry& entry : *mTrace->poGetBooleanList()) {
        if (const CScopelixQ5Io* io = mTrace->poDeriveBooleanIo(entry))
            addSignal(*io, IOType::Bool);
    }

    // An axis IO and a signal of one name, or names that differ only where the naming rule
    // makes them equal, stay apart.
    keepNamesApart(ios);
    const std::size_t count = ios.size();
    replaceIOs(std::move(ios));
    chooseView(*this, count);
}

// Any bytes as a ".trc" or a ".log" trace (the first byte chooses, and whether the conversion runs
// on one thread or on two, reading in one piece or in blocks of 64 bytes): on every line the hand
// matchers give what the frame patterns themselves give, and converting the file with a DBC
// either ends with a message or hands over IOs that all have the time IO's length.

#include "DataPluginCAN.h"
#include "FileConverterBase.h"
#include "MyIO.h"
#include "TextTraceReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

using namespace TextTraceReader;

namespace {

// A DBC read once at start-up: messages in Intel and in Motorola byte order, one multiplexed by a
// selector signal, one with an extended identifier, and a signal declared as a float through
// SIG_VALTYPE_, so that decoded frames reach each of these cases.
const char* const dbcText = "BU_: N\n"
                            "BO_ 256 Plain: 8 N\n"
                            " SG_ U : 0|12@1+ (0.5,1) [0|0] \"u\" N\n"
                            " SG_ S : 12|20@1- (1,0) [0|0] \"\" N\n"
                            " SG_ F : 32|32@1- (1,0) [0|0] \"\" N\n"
                            " SG_ B : 7|1@1+ (1,0) [0|1] \"\" N\n"
                            "BO_ 416 Motorola: 8 N\n"
                            " SG_ M : 3|16@0- (0.1,0) [0|0] \"\" N\n"
                            " SG_ W : 60|64@0+ (1,0) [0|0] \"\" N\n"
                            "BO_ 291 Mux: 8 N\n"
                            " SG_ Sel M : 0|2@1+ (1,0) [0|3] \"\" N\n"
                            " SG_ A m0 : 8|16@1- (1,0) [0|0] \"\" N\n"
                            " SG_ C m1 : 8|16@0+ (1,0) [0|0] \"\" N\n"
                            "BO_ 2503213569 Extended: 8 N\n"
                            " SG_ E : 0|8@1- (1,0) [0|0] \"\" N\n"
                            "SIG_VALTYPE_ 256 F : 1;\n";

// A CAN source whose open, close and reload do nothing, so that only the conversion is driven; it
// exposes the DBC loading, its IOs and a block size for the converter.
class FuzzSource : public DataPluginCAN
{
public:
    void open(const QString&) override { }
    void close() override { }
    void reload() override { }
    using DataPluginCAN::LoadDbcFiles;
    // Each input starts from no IOs and no time IO, so nothing of the previous input is counted
    // again.
    void setFile(const QString& path)
    {
        mFileName = path;
        clearIOs();
        mT.reset();
    }
    const std::vector<QSharedPointer<MyIO>>& ios() const { return mIOs; }
    // Zero leaves the converter's own block size in place.
    std::size_t blockSize = 0;

protected:
    std::unique_ptr<FileConverterBase> oCreateConverter(const QString& suffix,
        std::atomic<int>* progress) override
    {
        std::unique_ptr<FileConverterBase> converter
            = DataPluginCAN::oCreateConverter(suffix, progress);
        // A block size is set only when a converter was made and a size was asked for.
        if (converter && blockSize > 0)
            converter->SetBlockSize(blockSize);
        return converter;
    }
};

// Holds what lives for the whole run. argc, name and argv are declared before app, so they are
// built before QCoreApplication takes them and outlive it.
struct Setup
{
    Setup()
        : app(argc, argv)
    {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        const QString dbc = QDir(folder.path()).filePath(QStringLiteral("fuzz.dbc"));
        std::ofstream(QFile::encodeName(dbc).toStdString(), std::ios::binary) << dbcText;
        // Without the DBC no frame would be decoded, so the run stops at once instead of testing
        // nothing.
        if (!source.LoadDbcFiles({ dbc }))
            __builtin_trap();
        source.SetFinalPause(std::chrono::milliseconds(0));
    }

    int argc = 1;
    char name[8] = "fuzzer";
    char* argv[2] = { name, nullptr };
    QCoreApplication app;
    QTemporaryDir folder;
    FuzzSource source;
    QRegularExpression trc { QString::fromLatin1(TRC_FRAME_PATTERN) };
    QRegularExpression log { QString::fromLatin1(LOG_FRAME_PATTERN) };
    QRegularExpression logDecimal { QString::fromLatin1(LOG_DEC_FRAME_PATTERN) };
};

Setup& setup()
{
    // Built on the first input and kept for all later ones.
    static Setup instance;
    return instance;
}

// True when the hand matcher agrees with the last of the pattern's matches on the line: both found
// or both not, and for each group but 0 and unused, set only where the pattern captured it, with
// the same begin and end. With no match and found false it returns true at once.
template <std::size_t N>
bool sameAsPattern(const QRegularExpression& pattern, std::string_view line, bool found,
    const std::array<sGroup, N>& groups, std::size_t unused)
{
    const QString text = QString::fromLatin1(line.data(), static_cast<int>(line.size()));
    QRegularExpressionMatch last;
    bool matched = false;
    for (auto matches = pattern.globalMatch(text); matches.hasNext();) {
        last = matches.next();
        matched = true;
    }
    if (matched != found)
        return false;
    for (std::size_t i = 1; found && i < N; ++i) {
        if (i == unused)
            continue;
        const int start = last.capturedStart(static_cast<int>(i));
        if ((start < 0) != !groups[i].bSet())
            return false;
        if (start >= 0
            && (static_cast<std::size_t>(start) != groups[i].uiBegin
                || static_cast<std::size_t>(last.capturedEnd(static_cast<int>(i))) != groups[i].uiEnd))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Setup& s = setup();
    // An empty input has no first byte to choose with.
    if (size == 0)
        return 0;
    const bool isLog = (data[0] & 1) != 0;
    // The first byte only chooses; the rest is the trace text.
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    // The matchers against the patterns, line by line (short lines: the patterns themselves take
    // quadratic time and more on long ones).
    std::size_t start = 0;
    // The condition is <= so that the empty line after a final newline, or an empty text, is
    // checked too.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (line.size() <= 256) {
            if (isLog) {
                LogGroups groups;
                const bool found = bMatchLogFrame(line, groups);
                // Group 11 is left out of the comparison; the same holds for group 7 of the trc
                // matcher.
                if (!sameAsPattern(s.log, line, found, groups, 11))
                    __builtin_trap();
                LogGroups decimalGroups;
                // The same log line matched again with the third argument set, against the decimal
                // pattern.
                const bool decimalFound = bMatchLogFrame(line, decimalGroups, true);
                if (!sameAsPattern(s.logDecimal, line, decimalFound, decimalGroups, 11))
                    __builtin_trap();
            } else {
                TrcGroups groups;
                const bool found = bMatchTrcFrame(line, groups);
                if (!sameAsPattern(s.trc, line, found, groups, 7))
                    __builtin_trap();
            }
        }
        // Past the newline; at the end of the text this exceeds the size and ends the loop.
        start = end + 1;
    }

    // The whole conversion.
    const QString path
        = QDir(s.folder.path()).filePath(isLog ? QStringLiteral("trace.log") : QStringLiteral("trace.trc"));
    {
        std::ofstream file(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    s.source.setFile(path);
    // Mostly one thread: threads cost the sanitizers more than the decoding.
    s.source.SetThreadLimit((data[0] & 6) == 6 ? 2 : 1);
    s.source.SetValuesPerThread(1);
    s.source.blockSize = (data[0] & 8) != 0 ? 64 : 0;
    std::atomic<int> progress { 0 };
    s.source.Convert(&progress);
    s.source.TakeConvertedIos();
    // The progress must reach 100 even when the reading stopped on a bad line.
    if (progress.load() != 100)
        __builtin_trap();
    const auto& ios = s.source.ios();
    if (ios.empty() || ios.front()->getName() != QLatin1String("t"))
        __builtin_trap();
    const int samples = ios.front()->size();
    for (const auto& io : ios) {
        if (io->size() != samples)
            __builtin_trap();
    }
    // The file statistic's sample count must match only when IOs beyond the time IO were made.
    if (ios.size() > 1 && s.source.sGetFileStatistic().iSampleCount != samples)
        __builtin_trap();
    // A reading that stopped names its line and the frames converted, which are those of "t".
    const QString error = s.source.strReadError();
    if (!error.isEmpty()) {
        static const QRegularExpression stop(QStringLiteral(
            ": Line [1-9][0-9]*: the frame has [0-9]+ data bytes?, its count says [0-9]; "
            "(no frame was converted|the first frame was converted|the first ([0-9]+) frames "
            "were converted)$"));
        const QRegularExpressionMatch match = stop.match(error);
        if (!match.hasMatch())
            __builtin_trap();
        // Group 2 holds N of "the first N frames"; without it group 1 tells "no frame" (0) from
        // "the first frame" (1). So "...; the first 12 frames were converted" needs 12 samples in
        // "t".
        const int converted = match.captured(2).isEmpty()
            ? (match.captured(1).startsWith(QLatin1String("no")) ? 0 : 1)
            : match.captured(2).toInt();
        if (converted != samples)
            __builtin_trap();
    }
    return 0;
}

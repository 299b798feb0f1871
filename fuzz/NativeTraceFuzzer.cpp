// Native trace bytes as a ".dat" stream (first byte even) or as a gzip stream (first byte odd),
// read by the format's stream reader; then the same bytes as a ".dat" or ".pad" file through the
// native trace source, init and open, as the program opens it. The fuzzer's size limit lets a
// gzip input expand to megabytes: counts of IOs, axes, labels and boolean entries far beyond
// what the bytes hold must stay within its memory limits.

#include "DataPad.h"
#include "FuzzSupport.h"
#include "MyIO.h"
#include "libQ7Plc/ScopelixQ5Data.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>

using namespace NVirdak::NLibQ7Plc;

namespace {

// Name lookups are linear in the IOs, as the format's lookup is defined: a few suffice to check
// that every name found gives an IO of the trace's length.
constexpr std::size_t kLookups = 64;

void readTrace(const unsigned char* data, std::size_t size)
{
    const bool gzip = data[0] & 1;
    std::istringstream bytes(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    bytes.exceptions(std::ios_base::failbit | std::ios_base::badbit);
    CScopelixQ5Data trace;
    try {
        if (gzip) {
            boost::iostreams::filtering_istream stream;
            stream.push(boost::iostreams::gzip_decompressor(15, 4096));
            stream.push(bytes, 4096);
            stream.exceptions(std::ios_base::failbit | std::ios_base::badbit);
            trace.uiReadQ5(&stream);
        } else {
            trace.uiReadQ5(&bytes);
        }
    } catch (const std::ios_base::failure&) {
        return;
    }
    // Every series holds the same number of samples, the read end says how many and no more than
    // the header counts, and names can be looked up (a boolean entry may name a digital IO that
    // is not there: that lookup gives null).
    const unsigned samples = trace.poGetIoTime()->uiGetSamples();
    const CScopelixQ5Data::SReadEnd& end = trace.oGetReadEnd();
    if (end.uiSamples != samples || samples > end.uiHeaderSamples)
        __builtin_trap();
    // Of plain bytes, the read end lies within them; the data end, or bytes after a whole
    // extension, reach their end.
    if (!gzip) {
        const std::uint64_t bytes = size - 1;
        if (end.ullOffset > bytes)
            __builtin_trap();
        if (end.eStop == CScopelixQ5Data::SReadEnd::eEndOfData && end.ullOffset != bytes)
            __builtin_trap();
        if (end.eStop == CScopelixQ5Data::SReadEnd::eBytesAfterExtension
            && (end.ullBytesLeft == 0 || end.ullOffset + end.ullBytesLeft != bytes))
            __builtin_trap();
    }
    for (const CScopelixQ5Io* io : trace.oGetIos()) {
        if (io->uiGetSamples() != samples)
            __builtin_trap();
    }
    for (const CScopelixQ5Axis* axis : trace.oGetAxes()) {
        for (unsigned k = 0; k < CScopelixQ5Axis::kSeries; ++k) {
            if (axis->oSeries(k).size() != samples)
                __builtin_trap();
        }
    }
    // Every full name is taken from an extension read whole; where the reading stopped inside
    // one, the signals after those that took theirs keep the header's short names.
    using End = CScopelixQ5Data::SReadEnd;
    const std::size_t entries = trace.oGetIos().size() + trace.oGetAxes().size();
    if (end.uiFullNamesTaken > end.uiFullNames
        || (end.uiFullNames != 0 && end.uiFullNames != entries))
        __builtin_trap();
    if ((end.eStop == End::eEndOfData || end.eStop == End::eBytesAfterExtension)
        && end.uiFullNamesTaken != end.uiFullNames)
        __builtin_trap();
    if (end.ePart == End::eExtension
        && (end.eStop == End::eCut || end.eStop == End::eReadError
            || end.eStop == End::eDamagedExtension)) {
        for (std::size_t k = end.uiFullNamesTaken; k < entries; ++k) {
            const std::string& name = k < trace.oGetIos().size()
                ? trace.oGetIos()[k]->strGetName()
                : trace.oGetAxes()[k - trace.oGetIos().size()]->strGetName();
            if (name.size() > CScopelixQ5String::kQ5NameLength)
                __builtin_trap();
        }
    }
    std::vector<std::string> names;
    trace.GetIoNames(CScopelixQ5Io::eTypeAll, &names);
    for (std::size_t i = 0; i < names.size() && i < kLookups; ++i) {
        const CScopelixQ5Io* io = trace.poGetIo(names[i]);
        if (io != nullptr && io->uiGetSamples() != samples)
            __builtin_trap();
    }
}

void openSource(const unsigned char* data, std::size_t size)
{
    const QString path = scratchFolder().filePath(
        (data[0] & 1) ? QStringLiteral("input.pad") : QStringLiteral("input.dat"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            __builtin_trap();
        const qint64 length = static_cast<qint64>(size - 1);
        if (file.write(reinterpret_cast<const char*>(data) + 1, length) != length)
            __builtin_trap();
    }
    auto source = std::make_unique<DataPad>();
    try {
        source->init(path);
    } catch (const PartialRead&) {
        // The samples before a cut: open builds the source from them.
    } catch (const std::runtime_error&) {
        return;
    } catch (const std::logic_error&) {
        // The sample-count cut (not for native files) or a format error: open still builds.
    } catch (...) {
        __builtin_trap();
    }
    source->open(path);
    checkSampleCounts(*source);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size == 0)
        return 0;
    readTrace(data, size);
    openSource(data, size);
    return 0;
}

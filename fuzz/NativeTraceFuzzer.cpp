// Native trace bytes as a ".dat" stream (first byte even) or as the gzip stream of a ".pad"
// file (first byte odd), read the way uiRead reads files.

#include "libQ7Plc/ScopelixQ5Data.h"

#include <QtGlobal>

#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include <sstream>

using namespace NVirdak::NLibQ7Plc;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size == 0)
        return 0;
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
        return 0;
    }
    // Every series holds the same number of samples, and every name can be looked up (a
    // boolean entry may name a digital IO that is not there: that lookup gives null).
    const unsigned samples = trace.poGetIoTime()->uiGetSamples();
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
    std::vector<std::string> names;
    trace.GetIoNames(CScopelixQ5Io::eTypeAll, &names);
    for (const std::string& name : names) {
        const CScopelixQ5Io* io = trace.poGetIo(name);
        if (io != nullptr && io->uiGetSamples() != samples)
            __builtin_trap();
    }
    return 0;
}

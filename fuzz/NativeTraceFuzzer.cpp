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
    // What was read must be consistent and usable.
    const unsigned samples = trace.uiGetSamples();
    std::vector<std::string> names;
    trace.GetIoNames(CScopelixQ5Io::eTypeAll, &names);
    for (const std::string& name : names) {
        CScopelixQ5Io* io = trace.poGetIo(name);
        if (io == nullptr || (io->eGetType() != CScopelixQ5Io::eTypeBoolean && io->uiGetSamples() < samples))
            __builtin_trap();
    }
    return 0;
}

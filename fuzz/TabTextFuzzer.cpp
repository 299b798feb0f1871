// Any bytes as tab-separated text, with and without the samples.

#include "libQ7Plc/ScopelixQ5Data.h"

#include <QtGlobal>

#include <stdexcept>
#include <string>

using namespace NVirdak::NLibQ7Plc;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Discards every Qt message, so warnings about malformed text print nothing.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    // The copy adds the terminating NUL that the fuzzer's bytes lack; an embedded NUL ends the
    // text early for uiReadAscii.
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool readSamples : { true, false }) {
        // A fresh trace for each pass, so the second read sees nothing from the first.
        CScopelixQ5Data trace;
        bool cut = false;
        try {
            const unsigned samples = trace.uiReadAscii(text.c_str(), &cut, readSamples);
            // Only when samples are read must the time IO hold the returned count; a logic_error
            // is a refusal, and any other exception escapes to the fuzzer.
            if (readSamples && trace.poGetIoTime()->uiGetSamples() != samples)
                __builtin_trap();
        } catch (const std::logic_error&) {
        }
    }
    return 0;
}

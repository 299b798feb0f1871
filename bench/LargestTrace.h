#pragma once

// The largest native trace file, written through the support library: 65535 samples of 50 IOs
// (analog and digital by turns, named "Signal_0" ... "Signal_49") and 3 axes, the time in 1 ms
// steps.

#include "libQ7Plc/ScopelixQ5Data.h"

#include <cmath>
#include <string>
#include <vector>

inline void writeLargest(const std::string& path)
{
    using namespace NVirdak::NLibQ7Plc;
    constexpr unsigned samples = 65535;
    CScopelixQ5Data trace;
    std::vector<double>& time = *trace.poGetIoTime()->poGetValues();
    time.resize(samples);
    for (unsigned i = 0; i < samples; ++i)
        time[i] = i * 1e-3;
    for (unsigned k = 0; k < 50; ++k) {
        auto* io =
            new CScopelixQ5Io(k % 2 ? CScopelixQ5Io::eTypeDigital : CScopelixQ5Io::eTypeAnalog);
        io->SetName(CScopelixQ5String("Signal_" + std::to_string(k)));
        std::vector<double>& v = *io->poGetValues();
        v.resize(samples);
        for (unsigned i = 0; i < samples; ++i)
            v[i] = std::sin(i * 1e-3 * (k + 1));
        trace.Add(io);
    }
    for (unsigned a = 0; a < 3; ++a) {
        auto* axis = new CScopelixQ5Axis();
        axis->SetName(CScopelixQ5String("Axis" + std::to_string(a)));
        axis->SetSamples(samples);
        trace.Add(axis);
    }
    trace.uiWrite(path);
}

// Writes the demo trace samples/demo.pad through the support library's writer, with a fixed
// clock and machine, so that the file comes out the same byte for byte on every machine:
//
//     make_demo_pad samples/demo.pad
//
// Ten seconds at 100 Hz: a speed ramp with a ripple, an oil temperature (a name with an umlaut,
// stored as UTF-8), a gear (a whole number) and a brake switch.

#include "libQ7Plc/QorSystemInfo.h"
#include "libQ7Plc/ScopelixQ5Data.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

using namespace NVirdak::NLibQ7Plc;

namespace {

class DemoMachine : public CMachineInfoProvider
{
public:
    std::string strGetMachineName() override { return "DEMO-PC"; }
    std::string strGetProcessor() override { return "Demo CPU 4 Processor(s)"; }
    std::uint32_t dwGetCoreFrequency() override { return 2400; }
    std::uint64_t ullGetTotalRam() override { return 8ull << 30; }
    std::uint64_t ullGetFreeRam() override { return 4ull << 30; }
    std::uint64_t ullGetTotalPageFile() override { return 2ull << 30; }
    std::uint64_t ullGetFreePageFile() override { return 1ull << 30; }
    void GetDiskSpace(const std::string&, std::uint64_t* total, std::uint64_t* free) override
    {
        *total = 500ull << 30;
        *free = 200ull << 30;
    }
    std::string strGetOsAndServicePack() override { return "Linux V6.1 Build 1"; }
    std::string strGetResolution() override { return "1920 x 1080"; }
    int iGetNumColours() override { return -1; }
    std::int64_t i64GetTicks() override { return 0; }
    int iGetSystemPerformance() override { return 0; }
    std::string strGetUserName() override { return "demo"; }
    std::int64_t i64GetUnixTime() override { return 1767225600; } // 2026-01-01 00:00:00 UTC
};

constexpr unsigned samples = 1001;
constexpr double period = 0.01;

void addIo(CScopelixQ5Data& trace, const std::string& name, CScopelixQ5Io::EType type,
    double (*value)(double))
{
    auto* io = new CScopelixQ5Io(type);
    io->SetName(CScopelixQ5String(name));
    std::vector<double>& values = *io->poGetValues();
    for (unsigned i = 0; i < samples; ++i)
        values.push_back(value(i * period));
    trace.Add(io);
}

// Values rounded to a grid of 1/64 so that they print in few digits and compress well.
double grid(double value)
{
    return std::round(value * 64.0) / 64.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.pad>\n", argv[0]);
        return 2;
    }
    SetMachineInfoProvider(std::make_shared<DemoMachine>());
    try {
        CScopelixQ5Data trace;
        std::vector<double>& time = *trace.poGetIoTime()->poGetValues();
        for (unsigned i = 0; i < samples; ++i)
            time.push_back(i * period);
        addIo(trace, "Speed", CScopelixQ5Io::eTypeAnalog, [](double t) {
            return grid(300.0 * t + 40.0 * std::sin(2.0 * M_PI * 0.5 * t));
        });
        addIo(trace, "\xC3\x96ltemperatur", CScopelixQ5Io::eTypeAnalog,
            [](double t) { return grid(60.0 + 30.0 * (1.0 - std::exp(-t / 3.0))); });
        addIo(trace, "Gear", CScopelixQ5Io::eTypeDigital,
            [](double t) { return std::floor(t / 2.0) + 1.0; });
        addIo(trace, "Brake", CScopelixQ5Io::eTypeBoolean,
            [](double t) { return std::fmod(t, 2.0) >= 1.6 ? 1.0 : 0.0; });
        trace.uiWrite(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

/*
 * Free helpers of the library: a sleep, a monotonic clock measured from library load, parameter
 * setters that compare names without regard to case, a fraction split, a shell command runner, a
 * zlib CRC-32 and a rounding double-to-int conversion. Each bSetParameter returns whether name
 * matches key, and writes the value only on a match and only to a non-null target.
 */
#include "libQ7Plc/Functions.h"

#include "libQ7Plc/String.h"

#include <chrono>
#include <cstdint>
#include <climits>
#include <cmath>
#include <cstdio>
#include <thread>

#include <zlib.h>

namespace NVirdak {
namespace NLibQ7Plc {

namespace {

// Taken when the library is loaded, which is as close to the process start as a library gets.
const std::chrono::steady_clock::time_point kProcessStart = std::chrono::steady_clock::now();

bool bIsParameter(const CString& name, const CString& key)
{
    return name.iCompareNoCase(key) == 0;
}

} // namespace

void Sleep(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

double dGetTime()
{
    // The result is in seconds as a double, counted from kProcessStart.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - kProcessStart).count();
}

bool bSetParameter(const CString& name, const CString& key, const CString& value, bool* out)
{
    if (!bIsParameter(name, key))
        return false;
    // Any value other than "false" or "0", in any case, counts as true, an empty string included.
    if (out != nullptr)
        *out = value.iCompareNoCase("false") != 0 && value.iCompareNoCase("0") != 0;
    return true;
}

bool bSetParameter(const CString& name, const CString& key, const CString& value, double* out)
{
    if (!bIsParameter(name, key))
        return false;
    if (out != nullptr)
        *out = value.dGetDouble();
    return true;
}

bool bSetParameter(const CString& name, const CString& key, const CString& value, int* out)
{
    if (!bIsParameter(name, key))
        return false;
    if (out != nullptr)
        *out = static_cast<int>(tMinMax<long>(value.lGetLong(nullptr, 10), INT_MIN, INT_MAX));
    return true;
}

bool bSetParameter(const CString& name, const CString& key, const CString& value, CString* out)
{
    if (!bIsParameter(name, key))
        return false;
    if (out != nullptr)
        out->SetValue(value);
    return true;
}

double modf(double x, double* whole)
{
    double integral = 0.0;
    const double fraction = std::modf(x, &integral);
    if (whole != nullptr)
        *whole = integral;
    return fraction;
}

std::string strExec(const std::string& command)
{
    // The command runs through the shell. Its output is read in pieces of up to 127 characters
    // until end of stream, and only one trailing newline is removed. An empty string means either
    // no output or a failed popen.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::string();
    std::string output;
    char piece[128];
    while (std::fgets(piece, sizeof(piece), pipe) != nullptr)
        output += piece;
    ::pclose(pipe);
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

void DumpStack() { }

unsigned long ulCreateCRC32(unsigned long crc, const unsigned char* data, unsigned long length)
{
    // Null data or a zero length returns crc unchanged without calling zlib.
    if (data == nullptr || length == 0)
        return crc;
    // Only the low 32 bits of `crc` are the running CRC.
    return crc32_z(crc & 0xFFFFFFFFul, data, length);
}

int iDoubleToInt(double x)
{
    if (std::isnan(x))
        return 0;
    // Halves round away from zero, so 2.5 gives 3 and −2.5 gives −3. Results beyond the int range,
    // infinities included, saturate at INT_MIN or INT_MAX.
    const double rounded = x < 0.0 ? std::trunc(x - 0.5) : std::trunc(x + 0.5);
    if (rounded <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (rounded >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(rounded);
}

} // namespace NLibQ7Plc
} // namespace NVirdak

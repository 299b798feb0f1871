#pragma once

#include <string>

namespace NVirdak {
namespace NLibQ7Plc {

class CString;

template <typename T>
inline T tMin(T a, T b)
{
    return b < a ? b : a;
}

template <typename T>
inline T tMax(T a, T b)
{
    return a < b ? b : a;
}

template <typename T>
inline T tMinMax(T value, T lower, T upper)
{
    return tMin(tMax(value, lower), upper);
}

void Sleep(unsigned milliseconds);

// Seconds since the process started, on a steady clock.
double dGetTime();

// Each returns false when `name` and `key` differ ignoring case. Otherwise it stores `value`
// converted to the output's type and returns true: a bool is true unless the value is "false"
// or "0" (case ignored), a double reads it as dGetDouble, an int as lGetLong in base 10.
bool bSetParameter(const CString& name, const CString& key, const CString& value, bool* out);
bool bSetParameter(const CString& name, const CString& key, const CString& value, double* out);
bool bSetParameter(const CString& name, const CString& key, const CString& value, int* out);
bool bSetParameter(const CString& name, const CString& key, const CString& value, CString* out);

// The fractional part of x; the integral part goes to `whole`.
double modf(double x, double* whole);

// Runs `command` through the shell and returns its standard output without one trailing line
// end; "" when the shell cannot be started.
std::string strExec(const std::string& command);

void DumpStack();

// Continues a CRC-32 (IEEE 802.3) over `data`; starting from 0 gives the standard CRC-32.
unsigned long ulCreateCRC32(unsigned long crc, const unsigned char* data, unsigned long length);

// Rounds half away from zero; results beyond the int range are clamped, NaN gives 0.
int iDoubleToInt(double x);

} // namespace NLibQ7Plc
} // namespace NVirdak

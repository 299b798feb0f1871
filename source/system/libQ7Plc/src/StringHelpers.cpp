/*
 * Converts between bytes and char16_t one unit per byte, as Latin-1: widening keeps each byte's
 * unsigned value, and narrowing keeps only the low 8 bits, so the unit 0x20AC becomes 0xAC.
 */
#include "libQ7Plc/StringHelpers.h"

namespace NVirdak {
namespace NLibQ7Plc {

CWString strToWString(const std::string& text)
{
    CWString wide;
    wide.reserve(text.size());
    for (const char c : text)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return wide;
}

std::string strToString(const CWString& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (const char16_t unit : text)
        narrow.push_back(static_cast<char>(static_cast<unsigned char>(unit & 0xFFu)));
    return narrow;
}

} // namespace NLibQ7Plc
} // namespace NVirdak

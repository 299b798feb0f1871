#pragma once

#include <string>

namespace NVirdak {
namespace NLibQ7Plc {

// The wide texts of the native trace files are 16-bit units; wchar_t is 32 bits here, so they are
// held as char16_t.
using CWString = std::u16string;

// Every byte b becomes the unit b (0..255), whatever the C locale is.
CWString strToWString(const std::string& text);

// Every unit becomes the byte of its low 8 bits; strToString(strToWString(s)) == s.
std::string strToString(const CWString& text);

} // namespace NLibQ7Plc
} // namespace NVirdak

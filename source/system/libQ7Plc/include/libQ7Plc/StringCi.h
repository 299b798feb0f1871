#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>

namespace NVirdak {
namespace NLibQ7Plc {

// ASCII case-insensitive comparison; independent of the C locale.
int strcicmp(const char* a, const char* b);
bool bCompareNoCase(const std::string& a, const std::string& b);

// Character traits that compare ignoring ASCII case (used to compare file extensions).
struct CCharTraitsCi : public std::char_traits<char>
{
    static char chUpper(char c);
    static bool eq(char a, char b) { return chUpper(a) == chUpper(b); }
    static bool ne(char a, char b) { return !eq(a, b); }
    static bool lt(char a, char b) { return chUpper(a) < chUpper(b); }
    static int compare(const char* a, const char* b, std::size_t n);
    static const char* find(const char* s, std::size_t n, char c);
};

using CStringCi = std::basic_string<char, CCharTraitsCi>;

std::ostream& operator<<(std::ostream& stream, const CStringCi& text);
std::istream& operator>>(std::istream& stream, CStringCi& text);

} // namespace NLibQ7Plc
} // namespace NVirdak

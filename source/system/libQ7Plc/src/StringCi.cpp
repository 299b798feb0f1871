/*
 * Case-insensitive text built on ASCII-only lowering of each byte. strcicmp and bCompareNoCase
 * compare C strings and std::strings, and CCharTraitsCi's compare and find walk a fixed count of
 * chars through its lt and eq. The stream operators write a CStringCi's chars as they are and read
 * one whitespace-delimited word into it.
 */
#include "libQ7Plc/StringCi.h"

namespace NVirdak {
namespace NLibQ7Plc {

namespace {

// ASCII only: the C runtime's tolower depends on the locale and is undefined for negative chars.
inline int iLower(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? u + ('a' - 'A') : u;
}

} // namespace

// Stops at the first difference or when a ends, where d is 0, so b ends there too; Abc against abD
// gives 'c' minus 'd', -1.
int strcicmp(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const int d = iLower(*a) - iLower(*b);
        if (d != 0 || *a == '\0')
            return d;
    }
}

bool bCompareNoCase(const std::string& a, const std::string& b)
{
    return strcicmp(a.c_str(), b.c_str()) == 0;
}

char CCharTraitsCi::chUpper(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return static_cast<char>((u >= 'a' && u <= 'z') ? u - ('a' - 'A') : u);
}

int CCharTraitsCi::compare(const char* a, const char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (lt(a[i], b[i]))
            return -1;
        if (lt(b[i], a[i]))
            return 1;
    }
    return 0;
}

const char* CCharTraitsCi::find(const char* s, std::size_t n, char c)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (eq(s[i], c))
            return s + i;
    }
    return nullptr;
}

std::ostream& operator<<(std::ostream& stream, const CStringCi& text)
{
    return stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::istream& operator>>(std::istream& stream, CStringCi& text)
{
    std::string word;
    stream >> word;
    text.assign(word.data(), word.size());
    return stream;
}

} // namespace NLibQ7Plc
} // namespace NVirdak

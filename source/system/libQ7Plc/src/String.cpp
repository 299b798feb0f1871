/*
 * A string of at most kMaxLength chars, kept in a heap buffer of one more byte that each object
 * owns alone and frees in its destructor. Every write ends in Assign, Append or an in-place edit
 * that keeps a terminator inside the buffer, so longer input is cut rather than rejected, and the
 * length is found by strlen whenever it is needed. Numbers are formatted through Format and
 * FormatV and parsed by strtol, strtoul or the hand-written decimal reader dGetDouble; replace,
 * insert and trim work on the buffer directly or through nInsert and nDelete.
 */
#include "libQ7Plc/String.h"

#include "libQ7Plc/Functions.h"
#include "libQ7Plc/Rtti.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace NVirdak {
namespace NLibQ7Plc {

namespace {

constexpr unsigned kBufferSize = CString::kMaxLength + 1;

// ASCII only: the C runtime's versions depend on the locale and are undefined for negative chars.
inline bool bIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool bIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline char chUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline char chLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// '\0' is ruled out because strchr would find the set's own terminator; a null set matches
// nothing.
inline bool bInSet(char c, const char* set)
{
    return c != '\0' && set != nullptr && std::strchr(set, c) != nullptr;
}

inline const char* szOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// m * 10^exponent without losing the exactness of m / 10^n for moderate n (10^n is exact up to
// 10^22, and the division is then correctly rounded).
double dScaleByPowerOfTen(double mantissa, int exponent)
{
    if (exponent >= 0)
        return mantissa * std::pow(10.0, exponent);
    if (exponent >= -308)
        return mantissa / std::pow(10.0, -exponent);
    // Below -308, 10^-exponent overflows to infinity and the division would give zero; pow(10,
    // exponent) still yields a tiny or zero factor instead.
    return mantissa * std::pow(10.0, exponent);
}

// a / 10^exponent for the exponents of engineering notation, which reach -327 for the smallest
// subnormal numbers and 309 for the largest doubles: there 10^exponent itself is not a finite
// double, so divide in two steps.
double dDivideByPowerOfTen(double value, int exponent)
{
    if (exponent >= -300 && exponent <= 300)
        return value / std::pow(10.0, exponent);
    // Division truncates toward zero: for -327, half is -163 and the rest -164, both within the
    // finite range of pow.
    const int half = exponent / 2;
    return value / std::pow(10.0, half) / std::pow(10.0, exponent - half);
}

} // namespace

CString::CString()
    : m_szBuffer(new char[kBufferSize])
{
    m_szBuffer[0] = '\0';
}

// The text is copied into this object's own buffer; the two objects never share storage.
CString::CString(const CString& other)
    : CString()
{
    SetValue(other);
}

CString::CString(const char* text)
    : CString()
{
    SetValue(text);
}

CString::CString(char value)
    : CString()
{
    SetValue(value);
}

CString::CString(bool value)
    : CString()
{
    SetValue(value);
}

CString::CString(int value)
    : CString()
{
    SetValue(value);
}

CString::CString(unsigned int value)
    : CString()
{
    SetValue(value);
}

CString::CString(double value, unsigned digits)
    : CString()
{
    SetValue(value, digits);
}

CString::~CString()
{
    delete[] m_szBuffer;
}

const char* CString::szGetTypeName() const
{
    return "CString";
}

bool CString::bIsOfType(const char* name) const
{
    // Matches its own name first and otherwise defers to CBaseClass::bIsOfType.
    return bTypesAreEqual(name, "CString") || CBaseClass::bIsOfType(name);
}

// text must hold at least length readable bytes; it need not be terminated, and anything past
// kMaxLength is dropped.
void CString::Assign(const char* text, unsigned length)
{
    length = std::min(length, kMaxLength);
    // The text may be a part of this string's own buffer.
    std::memmove(m_szBuffer, text, length);
    m_szBuffer[length] = '\0';
}

void CString::Append(const char* text)
{
    const std::size_t length = std::strlen(m_szBuffer);
    // Only what still fits is appended: when the string already holds kMaxLength chars, count is 0
    // and the text stays as it was.
    const std::size_t count = std::min(std::strlen(text), kMaxLength - length);
    std::memmove(m_szBuffer + length, text, count);
    m_szBuffer[length + count] = '\0';
}

// The terminator's index, equal to the length, counts as past the end, so an empty string rejects
// every index.
void CString::CheckIndex(unsigned index) const
{
    if (index >= uiGetLength())
        throw std::out_of_range("CString: index " + std::to_string(index) + " past the length "
            + std::to_string(uiGetLength()));
}

void CString::SetValue(const CString& value)
{
    if (&value != this)
        Assign(value.m_szBuffer, value.uiGetLength());
}

void CString::SetValue(const char* value)
{
    value = szOrEmpty(value);
    // strnlen stops at kMaxLength, so a longer text is never scanned to its end; a null pointer
    // becomes the empty text.
    Assign(value, static_cast<unsigned>(strnlen(value, kMaxLength)));
}

void CString::SetValue(char value)
{
    const char text[2] = { value, '\0' };
    SetValue(text);
}

void CString::SetValue(bool value)
{
    SetValue(value ? "true" : "false");
}

void CString::SetValue(int value)
{
    Format("%i", value);
}

void CString::SetValue(unsigned int value)
{
    Format("%u", value);
}

// Writes engineering notation: a mantissa with digits decimals and an exponent that is a multiple
// of three. For 12345.0 with 2 digits, exponent is 3, whole is floor(12.345 · 100) = 1234, and the
// text becomes 12.34E003; -12345.0 gives -12.34E003.
void CString::SetValue(double value, unsigned digits)
{
    // NaN and both infinities all come out as NAN.
    if (!std::isfinite(value)) {
        SetValue("NAN");
        return;
    }
    const unsigned decimals = std::min(digits, 245u);
    const double magnitude = std::fabs(value);
    int exponent = 0;
    // Zero keeps exponent 0, since its log10 would be minus infinity.
    if (magnitude != 0.0) {
        exponent = 3 * iDoubleToInt(std::log10(magnitude) / 3.0);
        if (exponent < 0)
            exponent -= 3;
    }
    // The mantissa is cut, not rounded, to decimals places.
    const double whole = std::floor(
        dDivideByPowerOfTen(magnitude, exponent) * std::pow(10.0, static_cast<int>(decimals)));

    std::string digitText;
    // 2^64: beyond it the mantissa has no integer type; a double prints its integer value exactly.
    if (whole < 18446744073709551616.0) {
        digitText = std::to_string(static_cast<std::uint64_t>(whole));
    } else {
        char text[400];
        std::snprintf(text, sizeof(text), "%.0f", whole);
        digitText = text;
    }
    // Zeros in front make sure one digit precedes the point: whole 5 with 2 decimals becomes 005
    // and then 0.05.
    if (digitText.size() < decimals + 1)
        digitText.insert(0, decimals + 1 - digitText.size(), '0');
    digitText.insert(digitText.size() - decimals, 1, '.');

    char exponentText[16];
    // The exponent has at least three digits and a sign only when negative: 3 gives E003, -6 gives
    // E-006.
    std::snprintf(
        exponentText, sizeof(exponentText), "E%s%03d", exponent < 0 ? "-" : "", std::abs(exponent));
    const std::string text = (value < 0.0 ? "-" : "") + digitText + exponentText;
    Assign(text.c_str(), static_cast<unsigned>(std::min<std::size_t>(text.size(), kMaxLength)));
}

CString CString::operator=(const CString& value)
{
    SetValue(value);
    return *this;
}

CString CString::operator=(const char* value)
{
    SetValue(value);
    return *this;
}

CString CString::operator=(char value)
{
    SetValue(value);
    return *this;
}

CString CString::operator=(bool value)
{
    SetValue(value);
    return *this;
}

CString CString::operator=(int value)
{
    SetValue(value);
    return *this;
}

CString CString::operator=(unsigned int value)
{
    SetValue(value);
    return *this;
}

CString CString::operator=(double value)
{
    SetValue(value, 15);
    return *this;
}

// Counted with strlen on every call, so each call costs time linear in the length.
unsigned CString::uiGetLength() const
{
    return static_cast<unsigned>(std::strlen(m_szBuffer));
}

bool CString::bIsEmpty() const
{
    return m_szBuffer[0] == '\0';
}

void CString::Empty()
{
    m_szBuffer[0] = '\0';
}

char CString::chGetAt(unsigned index) const
{
    CheckIndex(index);
    return m_szBuffer[index];
}

char CString::operator[](unsigned index) const
{
    return chGetAt(index);
}

void CString::SetAt(unsigned index, char value)
{
    CheckIndex(index);
    m_szBuffer[index] = value;
}

// The pointer is this object's buffer: it reflects later changes and is invalid once the object is
// destroyed.
CString::operator const char*() const
{
    return m_szBuffer;
}

// A writable view of the kBufferSize-byte buffer; a caller that writes into it must leave a
// terminator within it.
char* CString::szGetBuffer()
{
    return m_szBuffer;
}

// The sum is cut at kMaxLength, because Append never writes past it.
CString CString::operator+(const CString& value) const
{
    CString result(*this);
    result.Append(value.m_szBuffer);
    return result;
}

CString CString::operator+(const char* value) const
{
    CString result(*this);
    result.Append(szOrEmpty(value));
    return result;
}

CString CString::operator+(char value) const
{
    return *this + CString(value);
}

CString CString::operator+(bool value) const
{
    return *this + CString(value);
}

CString CString::operator+(int value) const
{
    return *this + CString(value);
}

CString CString::operator+(unsigned int value) const
{
    return *this + CString(value);
}

CString CString::operator+(double value) const
{
    return *this + CString(value, 15);
}

CString CString::operator+=(const CString& value)
{
    Append(value.m_szBuffer);
    return *this;
}

CString CString::operator+=(const char* value)
{
    Append(szOrEmpty(value));
    return *this;
}

CString CString::operator+=(char value)
{
    return *this += CString(value);
}

CString CString::operator+=(bool value)
{
    return *this += CString(value);
}

CString CString::operator+=(int value)
{
    return *this += CString(value);
}

CString CString::operator+=(unsigned int value)
{
    return *this += CString(value);
}

CString CString::operator+=(double value)
{
    return *this += CString(value, 15);
}

bool CString::operator==(const char* other) const
{
    return iCompare(other) == 0;
}

bool CString::operator!=(const char* other) const
{
    return iCompare(other) != 0;
}

bool CString::operator<(const char* other) const
{
    return iCompare(other) < 0;
}

bool CString::operator>(const char* other) const
{
    return iCompare(other) > 0;
}

bool CString::operator<=(const char* other) const
{
    return iCompare(other) <= 0;
}

bool CString::operator>=(const char* other) const
{
    return iCompare(other) >= 0;
}

int CString::iCompare(const char* other) const
{
    // strncmp orders bytes as unsigned char; a null other compares as the empty text.
    return std::strncmp(m_szBuffer, szOrEmpty(other), kMaxLength);
}

// Unlike iCompare, bytes are compared as signed char after ASCII upper-casing, so those above 127
// sort before every ASCII char; the loop stops at the first difference or at a shared terminator.
int CString::iCompareNoCase(const char* other) const
{
    other = szOrEmpty(other);
    for (unsigned i = 0; i < kMaxLength; ++i) {
        const auto a = static_cast<signed char>(chUpper(m_szBuffer[i]));
        const auto b = static_cast<signed char>(chUpper(other[i]));
        if (a != b)
            return a < b ? -1 : 1;
        if (a == '\0')
            return 0;
    }
    return 0;
}

// No locale is involved: collation is the plain byte order of iCompare.
int CString::iCollate(const char* other) const
{
    return iCompare(other);
}

int CString::iCollateNoCase(const char* other) const
{
    return iCompareNoCase(other);
}

// A position at or past the end gives an empty string, and count is clamped to what remains, so
// strMid(3, 100) of abcde gives de.
CString CString::strMid(unsigned position, unsigned count) const
{
    CString result;
    const unsigned length = uiGetLength();
    if (position >= length)
        return result;
    result.Assign(m_szBuffer + position, std::min({ count, kMaxLength, length - position }));
    return result;
}

CString CString::strLeft(unsigned count) const
{
    return strMid(0, count);
}

// A count larger than the length gives the whole string; otherwise the last count chars, so
// strRight(2) of abcde is de.
CString CString::strRight(unsigned count) const
{
    const unsigned length = uiGetLength();
    if (length < count)
        return *this;
    return CString(m_szBuffer + (length - count));
}

// Keeps the leading run of chars found in set: aab1 with set ab gives aab.
CString CString::strSpanIncluding(const char* set) const
{
    CString result;
    result.Assign(m_szBuffer, static_cast<unsigned>(std::strspn(m_szBuffer, szOrEmpty(set))));
    return result;
}

CString CString::strSpanExcluding(const char* set) const
{
    CString result;
    result.Assign(m_szBuffer, static_cast<unsigned>(std::strcspn(m_szBuffer, szOrEmpty(set))));
    return result;
}

// A base other than 0 or 2 to 36 is refused before strtol sees it, and both the result and end are
// 0; otherwise end receives how many chars strtol consumed.
long CString::lGetLong(unsigned* end, int base) const
{
    if (base != 0 && (base < 2 || base > 36)) {
        if (end != nullptr)
            *end = 0;
        return 0;
    }
    char* stop = nullptr;
    const long value = std::strtol(m_szBuffer, &stop, base);
    if (end != nullptr)
        *end = static_cast<unsigned>(stop - m_szBuffer);
    return value;
}

unsigned long CString::ulGetUnsignedLong(unsigned* end, int base) const
{
    if (base != 0 && (base < 2 || base > 36)) {
        if (end != nullptr)
            *end = 0;
        return 0;
    }
    char* stop = nullptr;
    const unsigned long value = std::strtoul(m_szBuffer, &stop, base);
    if (end != nullptr)
        *end = static_cast<unsigned>(stop - m_szBuffer);
    return value;
}

// Parses decimals by hand, so the point is always '.' whatever the locale, and whitespace may also
// stand between the sign and the digits. end receives the offset just past the number, or 0 when
// no digit was found.
double CString::dGetDouble(unsigned* end) const
{
    constexpr int kSignificantDigits = 15;
    constexpr int kExponentLimit = 308;

    const char* p = m_szBuffer;
    while (bIsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    while (bIsSpace(*p))
        ++p;

    double mantissa = 0.0;
    int significant = 0;
    int decimalExponent = 0;
    bool integerDigit = false;
    bool fractionDigit = false;
    // Leading zeros are not counted as significant, and the mantissa is kept as a whole number;
    // every integer-part digit is taken, however many there are.
    for (; bIsDigit(*p); ++p) {
        integerDigit = true;
        const int digit = *p - '0';
        if (digit != 0 || significant > 0) {
            mantissa = std::floor(10.0 * mantissa + 0.5) + digit;
            ++significant;
        }
    }
    // For 0.0125, the integer 0 and the first fraction 0 add nothing, then 1, 2 and 5 make
    // mantissa 125 with decimalExponent -4, and the value is 125 / 10^4.
    if (*p == '.') {
        ++p;
        for (; bIsDigit(*p); ++p) {
            // Fraction digits beyond 15 significant ones are skipped without moving
            // decimalExponent, so they are dropped rather than scaled.
            if (significant >= kSignificantDigits)
                continue;
            fractionDigit = true;
            --decimalExponent;
            const int digit = *p - '0';
            if (digit != 0 || significant > 0) {
                mantissa = std::floor(10.0 * mantissa + 0.5) + digit;
                ++significant;
            }
        }
    }
    // Neither part had a digit, as with a lone sign or point, so nothing was read.
    if (!integerDigit && !fractionDigit) {
        if (end != nullptr)
            *end = 0;
        return 0.0;
    }

    double value = 0.0;
    const char* exponentStart = p;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (*q == '-') {
            negativeExponent = true;
            ++q;
        } else if (*q == '+') {
            ++q;
        }
        if (bIsDigit(*q)) {
            int exponent = 0;
            for (; bIsDigit(*q); ++q) {
                // Digits stop adding once the value passes 308, so a very long exponent cannot
                // overflow the int while the scan still ends after its last digit.
                if (exponent <= kExponentLimit)
                    exponent = 10 * exponent + (*q - '0');
            }
            p = q;
            const int total = decimalExponent + (negativeExponent ? -exponent : exponent);
            // The mantissa is a whole number, so below 1 means zero, and zero stays zero whatever
            // the exponent.
            value = mantissa >= 1.0 ? dScaleByPowerOfTen(mantissa, total) : 0.0;
        } else {
            // An e without digits after it is not part of the number: end points at the e.
            p = exponentStart;
            value = dScaleByPowerOfTen(mantissa, decimalExponent);
        }
    } else {
        value = dScaleByPowerOfTen(mantissa, decimalExponent);
    }
    if (end != nullptr)
        *end = static_cast<unsigned>(p - m_szBuffer);
    return negative ? -value : value;
}

bool CString::bToInt(int* value) const
{
    // Hex is recognised only when 0x opens the text, so a sign or a space in front makes the
    // base-10 parse stop at the x and fail.
    const bool hex = m_szBuffer[0] == '0' && (m_szBuffer[1] == 'x' || m_szBuffer[1] == 'X');
    char* stop = nullptr;
    errno = 0;
    const long number = std::strtol(m_szBuffer, &stop, hex ? 16 : 10);
    // The whole text must be a number; any trailing char, even a space, makes it fail.
    if (*stop != '\0')
        return false;
    // An out-of-range number must not come back as a wrapped or clamped int.
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX)
        return false;
    if (value != nullptr)
        *value = static_cast<int>(number);
    return true;
}

bool CString::bToDouble(double* value) const
{
    unsigned end = 0;
    const double number = dGetDouble(&end);
    // Succeeds only when the number reaches the end of the text, so 1.5x or a trailing space
    // fails.
    if (end != uiGetLength())
        return false;
    if (value != nullptr)
        *value = number;
    return true;
}

// Accepts true or false in any ASCII case, or an integer equal to 0 or 1, so 0x1 also means true;
// anything else fails and leaves value untouched.
bool CString::bToBool(bool* value) const
{
    bool result = false;
    if (iCompareNoCase("true") == 0) {
        result = true;
    } else if (iCompareNoCase("false") == 0) {
        result = false;
    } else {
        int number = 0;
        if (!bToInt(&number) || (number != 0 && number != 1))
            return false;
        result = number == 1;
    }
    if (value != nullptr)
        *value = result;
    return true;
}

// Succeeds only when the text and its terminator fit in size bytes: abc fits 4 but not 3. On
// failure strncpy has filled the whole destination and left it unterminated.
bool CString::bToCharArray(char* destination, int size) const
{
    if (destination == nullptr || size <= 0)
        return false;
    std::strncpy(destination, m_szBuffer, static_cast<std::size_t>(size));
    return destination[size - 1] == '\0';
}

void CString::MakeUpper()
{
    for (char* p = m_szBuffer; *p != '\0'; ++p)
        *p = chUpper(*p);
}

void CString::MakeLower()
{
    for (char* p = m_szBuffer; *p != '\0'; ++p)
        *p = chLower(*p);
}

void CString::MakeReverse()
{
    std::reverse(m_szBuffer, m_szBuffer + uiGetLength());
}

// to may be '\0', which ends the visible text at the first replaced char.
int CString::nReplace(char from, char to)
{
    if (from == '\0')
        return 0;
    for (char* p = m_szBuffer; *p != '\0'; ++p) {
        if (*p == from)
            *p = to;
    }
    return 0;
}

// Each hit is deleted and the replacement inserted in its place, and the search resumes after the
// inserted text, so it is never searched again: abab with ab to x becomes xab, then xx, and 2 is
// returned.
int CString::nReplace(const char* from, const char* to)
{
    // An empty text occurs everywhere; replacing it would never end.
    if (from == nullptr || *from == '\0')
        return 0;
    to = szOrEmpty(to);
    // `to` may point into this string, which the replacements change.
    const std::string replacement(to);
    const unsigned fromLength = static_cast<unsigned>(std::strlen(from));
    const std::string search(from);
    int count = 0;
    unsigned position = 0;
    while (position <= uiGetLength()) {
        const char* hit = std::strstr(m_szBuffer + position, search.c_str());
        if (hit == nullptr)
            break;
        const unsigned at = static_cast<unsigned>(hit - m_szBuffer);
        nDelete(at, fromLength);
        nInsert(at, replacement.c_str());
        ++count;
        position = at + static_cast<unsigned>(replacement.size());
    }
    return count;
}

// Copies each kept char down over the removed ones in a single pass and returns how many were
// removed.
int CString::nRemove(char value)
{
    if (value == '\0')
        return 0;
    char* out = m_szBuffer;
    int count = 0;
    for (const char* p = m_szBuffer; *p != '\0'; ++p) {
        if (*p == value)
            ++count;
        else
            *out++ = *p;
    }
    *out = '\0';
    return count;
}

int CString::nInsert(unsigned position, char value)
{
    const char text[2] = { value, '\0' };
    return nInsert(position, text);
}

// A position past the end appends. The text is rebuilt in a std::string and cut at kMaxLength on
// assignment; inserting XY at 1 into abc gives aXYbc and returns 5.
int CString::nInsert(unsigned position, const char* value)
{
    const unsigned length = uiGetLength();
    position = std::min(position, length);
    std::string text(m_szBuffer, position);
    text += szOrEmpty(value);
    text.append(m_szBuffer + position, length - position);
    Assign(text.c_str(), static_cast<unsigned>(std::min<std::size_t>(text.size(), kMaxLength)));
    return static_cast<int>(uiGetLength());
}

// The tail moves together with its terminator, hence the +1; a position at or past the end deletes
// nothing, and count is clamped to what remains.
int CString::nDelete(unsigned position, unsigned count)
{
    const unsigned length = uiGetLength();
    if (position < length) {
        count = std::min(count, length - position);
        std::memmove(
            m_szBuffer + position, m_szBuffer + position + count, length - position - count + 1);
    }
    return static_cast<int>(uiGetLength());
}

void CString::TrimLeft(char value)
{
    const char set[2] = { value, '\0' };
    TrimLeft(set);
}

void CString::TrimLeft(const char* set)
{
    const std::size_t count = std::strspn(m_szBuffer, szOrEmpty(set));
    if (count > 0)
        nDelete(0, static_cast<unsigned>(count));
}

void CString::TrimRight(char value)
{
    const char set[2] = { value, '\0' };
    TrimRight(set);
}

// Only the terminator moves, so nothing is shifted; a null set trims nothing.
void CString::TrimRight(const char* set)
{
    unsigned length = uiGetLength();
    while (length > 0 && bInSet(m_szBuffer[length - 1], set))
        --length;
    m_szBuffer[length] = '\0';
}

void CString::Trim(char value)
{
    TrimRight(value);
    TrimLeft(value);
}

void CString::Trim(const char* set)
{
    TrimRight(set);
    TrimLeft(set);
}

// '\0' is refused because strchr would find the terminator; a start equal to the length is allowed
// and finds nothing.
int CString::iFind(char value, unsigned start) const
{
    if (value == '\0' || start > uiGetLength())
        return -1;
    const char* hit = std::strchr(m_szBuffer + start, value);
    return hit != nullptr ? static_cast<int>(hit - m_szBuffer) : -1;
}

// An empty value matches at start itself, so iFind("", 2) returns 2 when the length is at least 2.
int CString::iFind(const char* value, unsigned start) const
{
    if (value == nullptr || start > uiGetLength())
        return -1;
    const char* hit = std::strstr(m_szBuffer + start, value);
    return hit != nullptr ? static_cast<int>(hit - m_szBuffer) : -1;
}

int CString::iReverseFind(char value) const
{
    if (value == '\0')
        return -1;
    const char* hit = std::strrchr(m_szBuffer, value);
    return hit != nullptr ? static_cast<int>(hit - m_szBuffer) : -1;
}

int CString::iFindOneOf(const char* set, unsigned start) const
{
    if (set == nullptr)
        return -1;
    start = std::min(start, uiGetLength());
    const char* hit = std::strpbrk(m_szBuffer + start, set);
    return hit != nullptr ? static_cast<int>(hit - m_szBuffer) : -1;
}

// Returns -1 when every char from start on is in set: two spaces then ab, with a space as set,
// gives 2.
int CString::iFindFirstNotOf(const char* set, unsigned start) const
{
    const unsigned length = uiGetLength();
    start = std::min(start, length);
    const unsigned position =
        start + static_cast<unsigned>(std::strspn(m_szBuffer + start, szOrEmpty(set)));
    return position < length ? static_cast<int>(position) : -1;
}

void CString::Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FormatV(format, arguments);
    va_end(arguments);
}

// The list is read through a va_copy, so the caller's own list is not consumed. vsnprintf cuts
// text longer than kMaxLength, and a format error leaves the string empty.
void CString::FormatV(const char* format, va_list arguments)
{
    if (format == nullptr) {
        Empty();
        return;
    }
    // The arguments may point into this string's own buffer.
    char text[kBufferSize];
    va_list copy;
    va_copy(copy, arguments);
    const int written = std::vsnprintf(text, sizeof(text), format, copy);
    va_end(copy);
    if (written < 0)
        text[0] = '\0';
    Assign(text, static_cast<unsigned>(std::strlen(text)));
}

// Writes 32 bits from the most significant down, with a space after each group of four except the
// last: 32 digits, 7 spaces and the terminator fill the 40 bytes. For 5, the text ends in 0000
// 0101.
CString strIntToBin(unsigned value)
{
    char text[40];
    char* p = text;
    for (int bit = 31; bit >= 0; --bit) {
        *p++ = ((value >> bit) & 1u) != 0 ? '1' : '0';
        if (bit % 4 == 0 && bit != 0)
            *p++ = ' ';
    }
    *p = '\0';
    return CString(text);
}

// Writes the four bytes from the most significant, each as two hex digits followed by a space:
// 0x1234 gives 00 00 12 34 with a trailing space.
CString strIntToHex(unsigned value)
{
    CString result;
    result.Format("%02X %02X %02X %02X ", (value >> 24) & 0xFFu, (value >> 16) & 0xFFu,
        (value >> 8) & 0xFFu, value & 0xFFu);
    return result;
}

CString strDoubleToString(double value)
{
    CString result;
    if (std::isfinite(value))
        result.Format("%.9f", value);
    else
        result.Format("%f", value);
    return result;
}

CString strRemoveTrailingZeros(const CString& text)
{
    CString result(text);
    // Zeros are dropped only from a decimal fraction: those of "100" or "1e100" carry value.
    const int dot = result.iReverseFind('.');
    bool fraction = dot >= 0;
    for (unsigned i = static_cast<unsigned>(dot + 1); fraction && i < result.uiGetLength(); ++i)
        fraction = bIsDigit(result[i]) || result[i] == ' ';
    result.TrimRight(fraction ? " 0" : " ");
    const unsigned length = result.uiGetLength();
    if (length > 0 && result[length - 1] == '.')
        result += "0";
    return result;
}

} // namespace NLibQ7Plc
} // namespace NVirdak

#pragma once

#include "BaseClass.h"

#include <cstdarg>

namespace NVirdak {
namespace NLibQ7Plc {

// A text of at most 256 characters in a buffer of its own. Every operation cuts its result at
// 256 characters. Text that is assigned, appended or inserted is taken as it is; only the
// constructor with format arguments, Format and FormatV read a printf format (so a "%" in a
// signal name stays a "%").
class CString : public CBaseClass
{
public:
    static constexpr unsigned kMaxLength = 256;

    CString();
    CString(const CString& other);
    CString(const char* text);
    template <typename TFirst, typename... TRest>
    CString(const char* format, TFirst first, TRest... rest)
        : CString()
    {
        Format(format, first, rest...);
    }
    CString(char value);
    CString(bool value);
    CString(int value);
    CString(unsigned int value);
    CString(double value, unsigned digits);
    ~CString() override;

    const char* szGetTypeName() const override;
    bool bIsOfType(const char* name) const override;

    // setting
    void SetValue(const CString& value);
    void SetValue(const char* value);
    void SetValue(char value);
    void SetValue(bool value);
    void SetValue(int value);
    void SetValue(unsigned int value);
    // Engineering notation with `digits` decimals (at most 245): 1234.5 and 3 give "1.234E003".
    void SetValue(double value, unsigned digits);
    CString operator=(const CString& value);
    CString operator=(const char* value);
    CString operator=(char value);
    CString operator=(bool value);
    CString operator=(int value);
    CString operator=(unsigned int value);
    CString operator=(double value);

    // access; an index at or past the length throws std::out_of_range
    unsigned uiGetLength() const;
    bool bIsEmpty() const;
    void Empty();
    char chGetAt(unsigned index) const;
    char operator[](unsigned index) const;
    void SetAt(unsigned index, char value);
    operator const char*() const;
    char* szGetBuffer();

    // joining
    CString operator+(const CString& value) const;
    CString operator+(const char* value) const;
    CString operator+(char value) const;
    CString operator+(bool value) const;
    CString operator+(int value) const;
    CString operator+(unsigned int value) const;
    CString operator+(double value) const;
    CString operator+=(const CString& value);
    CString operator+=(const char* value);
    CString operator+=(char value);
    CString operator+=(bool value);
    CString operator+=(int value);
    CString operator+=(unsigned int value);
    CString operator+=(double value);

    // comparing
    bool operator==(const char* other) const;
    bool operator!=(const char* other) const;
    bool operator<(const char* other) const;
    bool operator>(const char* other) const;
    bool operator<=(const char* other) const;
    bool operator>=(const char* other) const;
    int iCompare(const char* other) const;
    int iCompareNoCase(const char* other) const;
    int iCollate(const char* other) const;
    int iCollateNoCase(const char* other) const;

    // parts
    CString strMid(unsigned position, unsigned count) const;
    CString strLeft(unsigned count) const;
    CString strRight(unsigned count) const;
    CString strSpanIncluding(const char* set) const;
    CString strSpanExcluding(const char* set) const;

    // converting; `end` receives the number of characters used
    long lGetLong(unsigned* end = nullptr, int base = 10) const;
    unsigned long ulGetUnsignedLong(unsigned* end = nullptr, int base = 10) const;
    // Independent of the C locale; at most 15 significant digits are read.
    double dGetDouble(unsigned* end = nullptr) const;
    bool bToInt(int* value) const;
    bool bToDouble(double* value) const;
    bool bToBool(bool* value) const;
    bool bToCharArray(char* destination, int size) const;

    // changing
    void MakeUpper();
    void MakeLower();
    void MakeReverse();
    int nReplace(char from, char to);
    int nReplace(const char* from, const char* to);
    int nRemove(char value);
    int nInsert(unsigned position, char value);
    int nInsert(unsigned position, const char* value);
    int nDelete(unsigned position, unsigned count);

    // trimming
    void TrimLeft(char value);
    void TrimLeft(const char* set);
    void TrimRight(char value);
    void TrimRight(const char* set);
    void Trim(char value);
    void Trim(const char* set);

    // searching; -1 when there is nothing
    int iFind(char value, unsigned start = 0) const;
    int iFind(const char* value, unsigned start = 0) const;
    int iReverseFind(char value) const;
    int iFindOneOf(const char* set, unsigned start = 0) const;
    virtual int iFindFirstNotOf(const char* set, unsigned start = 0) const;

    // formatting
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list arguments);

private:
    void Assign(const char* text, unsigned length);
    void Append(const char* text);
    void CheckIndex(unsigned index) const;

    char* m_szBuffer;
};

// The 32 bits, most significant first, in groups of four separated by a blank.
CString strIntToBin(unsigned value);
// The four bytes, most significant first, each as two upper-case hex digits and a blank.
CString strIntToHex(unsigned value);
// "%.9f" for a finite value, else "%f".
CString strDoubleToString(double value);
// Trailing zeros of a decimal fraction and trailing blanks go; a final "." gets a "0".
CString strRemoveTrailingZeros(const CString& text);

} // namespace NLibQ7Plc
} // namespace NVirdak

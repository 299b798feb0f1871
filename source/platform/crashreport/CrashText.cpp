/*
 * Implements SafeText's bounded appends and two string helpers using only plain loops, with no
 * heap and no library calls. Every append ends in append(text, length), which keeps the buffer
 * zero-terminated whenever capacity is nonzero. appendDecimal and appendHex build their digits and
 * pass them on one character at a time.
 */
#include "CrashInternal.h"

namespace asmCrashReport {
namespace detail {

SafeText::SafeText(char* buffer, size_t capacity)
    : mBuffer(buffer)
    , mCapacity(capacity)
{
    clear();
}

void SafeText::clear()
{
    mSize = 0;
    mTruncated = false;
    if (mCapacity > 0)
        mBuffer[0] = '\0';
}

void SafeText::append(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        // One byte is kept for the terminator: with capacity 4, three characters fit and the
        // fourth sets mTruncated.
        if (mSize + 1 >= mCapacity) {
            mTruncated = true;
            break;
        }
        mBuffer[mSize++] = text[i];
    }
    if (mCapacity > 0)
        mBuffer[mSize] = '\0';
}

void SafeText::append(const char* text)
{
    append(text, textLength(text));
}

void SafeText::appendChar(char c)
{
    append(&c, 1);
}

void SafeText::appendDecimal(unsigned long long value, int width)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // Width pads with leading zeros: appendDecimal(7, 3) gives "007".
    for (int i = n; i < width; ++i)
        appendChar('0');
    while (n > 0)
        appendChar(digits[--n]);
}

void SafeText::appendHex(unsigned long long value, int digits)
{
    static const char hex[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i)
        appendChar(hex[(value >> (4 * i)) & 0xf]);
}

size_t textLength(const char* text)
{
    size_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

bool startsWith(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++prefix, ++text) {
        if (*text != *prefix)
            return false;
    }
    return true;
}

} // namespace detail
} // namespace asmCrashReport

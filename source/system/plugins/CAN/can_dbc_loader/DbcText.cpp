/*
 * Helpers that read DBC record text and write numbers back. A LineReader walks one borrowed line
 * with a cursor that only moves forward and a failure flag that stays set, so a parser can chain
 * reads and check once at the end. The free conversions build on a shared digit scanner, or on
 * std::from_chars for floating point, and throw std::invalid_argument or std::out_of_range. The
 * trimming helpers and formatNumber work on copies and leave their argument unchanged.
 */
#include "DbcText.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace AS::CAN::DbcLoader::detail {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::size_t indentation(const std::string& line)
{
    std::size_t count = 0;
    while (count < line.size() && isSpace(line[count]))
        ++count;
    return count;
}

// The start is clamped to the line's end, so no later read has to check it. The reader keeps only
// a reference, so the line must outlive the reader.
LineReader::LineReader(const std::string& line, std::size_t skip)
    : mLine(line)
    , mPos(skip < line.size() ? skip : line.size())
{
}

void LineReader::skipSpace()
{
    while (mPos < mLine.size() && isSpace(mLine[mPos]))
        ++mPos;
}

// An empty result also sets the failure flag, so a missing field turns every later token, number
// and quoted text into "" or false.
std::string LineReader::token()
{
    if (mFailed)
        return std::string();
    skipSpace();
    const std::size_t start = mPos;
    while (mPos < mLine.size() && !isSpace(mLine[mPos]))
        ++mPos;
    if (mPos == start)
        mFailed = true;
    return mLine.substr(start, mPos - start);
}

// Unlike token(), an empty result does not fail, which lets an optional piece be tried. For
// example "m0: 8|4" yields "m0" and leaves the colon to skipChar(':').
std::string LineReader::tokenUntil(char stop)
{
    if (mFailed)
        return std::string();
    skipSpace();
    const std::size_t start = mPos;
    while (mPos < mLine.size() && !isSpace(mLine[mPos]) && mLine[mPos] != stop)
        ++mPos;
    return mLine.substr(start, mPos - start);
}

bool LineReader::skipChar(char c)
{
    if (mFailed)
        return false;
    skipSpace();
    if (mPos >= mLine.size() || mLine[mPos] != c)
        return false;
    ++mPos;
    return true;
}

// There is no escape handling: the first quote after the opening one ends the text. For example
// "\"deg C\" ECU" yields deg C and leaves the reader before " ECU".
bool LineReader::quoted(std::string& text)
{
    if (mFailed)
        return false;
    skipSpace();
    if (mPos >= mLine.size() || mLine[mPos] != '"')
        return false;
    const std::size_t closing = mLine.find('"', mPos + 1);
    if (closing == std::string::npos)
        return false;
    text = mLine.substr(mPos + 1, closing - mPos - 1);
    mPos = closing + 1;
    return true;
}

// The limit is checked after each digit. Because a 64-bit value holds any 32-bit maximum times ten
// plus nine, no overflow slips past; "4294967296" fails on its last digit. A lone "+" fails
// because no digit follows it.
bool LineReader::number(std::uint32_t& value)
{
    if (mFailed)
        return false;
    skipSpace();
    if (mPos < mLine.size() && mLine[mPos] == '+')
        ++mPos;
    std::uint64_t result = 0;
    const std::size_t start = mPos;
    while (mPos < mLine.size() && mLine[mPos] >= '0' && mLine[mPos] <= '9') {
        result = result * 10 + static_cast<unsigned>(mLine[mPos] - '0');
        ++mPos;
        if (result > std::numeric_limits<std::uint32_t>::max()) {
            mFailed = true;
            return false;
        }
    }
    if (mPos == start) {
        mFailed = true;
        return false;
    }
    value = static_cast<std::uint32_t>(result);
    return true;
}

void LineReader::skip(std::size_t n)
{
    // The step is clamped to what is left, so the position never passes the end of the line.
    mPos += n < mLine.size() - mPos ? n : mLine.size() - mPos;
}

std::string LineReader::rest() const
{
    return mFailed ? std::string() : mLine.substr(mPos);
}

namespace {

std::size_t firstNonSpace(const std::string& text)
{
    std::size_t pos = 0;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    return pos;
}

// Digits after optional white space and sign, as an unsigned magnitude limited to `max`.
std::uint64_t magnitude(const std::string& text, std::uint64_t max, bool& negative)
{
    // Digits are still consumed after the limit is exceeded, but the result stops growing, and the
    // out_of_range error is raised only after the scan. For example "  -12x" returns 12 with
    // negative set, and reading stops at the x.
    std::size_t pos = firstNonSpace(text);
    negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t start = pos;
    std::uint64_t result = 0;
    bool tooLarge = false;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (!tooLarge) {
            result = result * 10 + static_cast<unsigned>(text[pos] - '0');
            tooLarge = result > max;
        }
        ++pos;
    }
    if (pos == start)
        throw std::invalid_argument("not a number: " + text);
    if (tooLarge)
        throw std::out_of_range("number out of range: " + text);
    return result;
}

// A minus sign is accepted only on zero: "-0" gives 0, and "-1" is out of range. For
// std::uint16_t, "65535" is accepted and "65536" is out of range.
template <typename T> T unsignedNumber(const std::string& text)
{
    bool negative = false;
    const std::uint64_t value = magnitude(text, std::numeric_limits<T>::max(), negative);
    if (negative && value != 0)
        throw std::out_of_range("number out of range: " + text);
    return static_cast<T>(value);
}

template <typename T> T floatingNumber(const std::string& text)
{
    std::size_t pos = firstNonSpace(text);
    // from_chars takes no leading plus sign; strtod does, once.
    if (pos + 1 < text.size() && text[pos] == '+' && text[pos + 1] != '-' && text[pos + 1] != '+')
        ++pos;
    T value = 0;
    const char* first = text.data() + pos;
    const char* const end = text.data() + text.size();
    // Hexadecimal ("0x1p3", "-0X.8"), as strtod reads it: from_chars takes its digits only, without
    // the "0x" and with the sign handled here. Without a digit behind the "0x", strtod reads the
    // "0" alone, as the general form below does.
    const bool negative = first < end && *first == '-';
    // For example "-0x.8": negative is set, from_chars reads ".8" as hexadecimal 0.5, and -0.5 is
    // returned.
    const char* hex = first + (negative ? 1 : 0);
    if (end - hex > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')
        && (std::isxdigit(static_cast<unsigned char>(hex[2])) != 0 || hex[2] == '.')) {
        const auto result = std::from_chars(hex + 2, end, value, std::chars_format::hex);
        if (result.ec == std::errc::result_out_of_range)
            throw std::out_of_range("number out of range: " + text);
        if (result.ec == std::errc())
            return negative ? -value : value;
    }
    // The general form reads the sign itself and stops at the first character that cannot continue
    // the number, so "1.5;" gives 1.5. "+-1" keeps its plus, because the skip above refused it,
    // and ends in invalid_argument. Infinities and NaNs are read here too.
    const auto result = std::from_chars(first, end, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        throw std::invalid_argument("not a number: " + text);
    if (result.ec == std::errc::result_out_of_range)
        throw std::out_of_range("number out of range: " + text);
    return value;
}

} // namespace

std::uint32_t toUnsigned(const std::string& text)
{
    return unsignedNumber<std::uint32_t>(text);
}

std::uint16_t toUnsigned16(const std::string& text)
{
    return unsignedNumber<std::uint16_t>(text);
}

std::int32_t toInt(const std::string& text)
{
    bool negative = false;
    // The magnitude may reach 2147483648 only for a negative number. "-2147483648" returns the
    // type's minimum; "2147483648" throws.
    const std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    const std::uint64_t value = magnitude(text, limit, negative);
    if (!negative && value == limit)
        throw std::out_of_range("number out of range: " + text);
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                    : static_cast<std::int32_t>(value);
}

double toDouble(const std::string& text)
{
    return floatingNumber<double>(text);
}

float toFloat(const std::string& text)
{
    return floatingNumber<float>(text);
}

// For example dropEnds("\"abc\"", 1, 1) gives abc. dropEnds("ab", 1, 5) gives "", because only one
// character is left after the front and it is fewer than back.
std::string dropEnds(const std::string& text, std::size_t front, std::size_t back)
{
    if (text.size() < front)
        throw std::out_of_range("text too short: " + text);
    const std::size_t left = text.size() - front;
    return text.substr(front, left > back ? left - back : 0);
}

std::string dropLast(const std::string& text)
{
    return text.empty() ? text : text.substr(0, text.size() - 1);
}

std::string dropSemicolon(const std::string& text)
{
    return !text.empty() && text.back() == ';' ? dropLast(text) : text;
}

// Precision 6 in general notation drops trailing zeros and switches to an exponent for large or
// small values. For example 0.5 gives "0.5" and 1234567 gives "1.23457e+06". Sixty-four characters
// hold any such result.
std::string formatNumber(double value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

} // namespace AS::CAN::DbcLoader::detail

#pragma once

// Reading and writing the pieces of DBC text. Every read stays inside the line: DBC files come
// from anywhere, and a short or garbled line must end in a standard exception, never outside
// the string.

#include <cstddef>
#include <cstdint>
#include <string>

namespace AS::CAN::DbcLoader::detail {

// Blank, tab, carriage return, line feed, vertical tab and form feed.
bool isSpace(char c);

// The number of white-space characters the line starts with: records are read from the same
// column after their keyword however the file indents them.
std::size_t indentation(const std::string& line);

// Reads a line as an input string stream would: tokens separated by white space, unsigned
// numbers, fixed skips. Once a read fails, every later read fails as well.
class LineReader
{
public:
    // Starts after the first `skip` characters (at the end when the line is shorter).
    explicit LineReader(const std::string& line, std::size_t skip = 0);

    // The next run of non-white characters; "" (and failed) at the end of the line.
    std::string token();
    // The next run of characters up to white space or `stop` (which stays unread); "" when the
    // line ends or `stop` comes first, without failing.
    std::string tokenUntil(char stop);
    // Passes over white space and then one `c`; false (nothing but the white space read) when
    // the next character is another one.
    bool skipChar(char c);
    // A text in double quotes after optional white space: what stands between the opening quote
    // and the next quote, the reader placed after that closing quote. False, and nothing but the
    // white space read, when the next character is no quote or the line holds no closing one.
    bool quoted(std::string& text);
    // An unsigned 32-bit decimal number after optional white space; false (and failed) when
    // there is none or it does not fit.
    bool number(std::uint32_t& value);
    // Passes over up to n characters.
    void skip(std::size_t n);
    // What is left of the line; "" once a read failed.
    std::string rest() const;
    bool failed() const { return mFailed; }

private:
    void skipSpace();

    const std::string& mLine;
    std::size_t mPos;
    bool mFailed = false;
};

// The standard string-to-number conversions (leading white space skipped, reading stops at the
// first character that cannot belong to the number; std::invalid_argument when the text does
// not begin with a number, std::out_of_range beyond the type's range), bounded to the stored
// type and independent of the C locale. The floating-point ones read what strtod reads in the C
// locale: decimal, exponent and hexadecimal forms ("0x1p3" is 8), infinities and NaNs.
std::uint32_t toUnsigned(const std::string& text);
std::uint16_t toUnsigned16(const std::string& text);
std::int32_t toInt(const std::string& text);
double toDouble(const std::string& text);
float toFloat(const std::string& text);

// text without its first `front` and last `back` characters; std::out_of_range when text is
// shorter than `front`, "" when nothing is left.
std::string dropEnds(const std::string& text, std::size_t front, std::size_t back);
// text without its last character, when it has one.
std::string dropLast(const std::string& text);
// text without one trailing ";".
std::string dropSemicolon(const std::string& text);

// A number in general notation with six significant digits, as printf's "%g" in the C locale.
std::string formatNumber(double value);

} // namespace AS::CAN::DbcLoader::detail

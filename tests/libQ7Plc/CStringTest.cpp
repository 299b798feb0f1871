// The fixed-capacity string: tables of worked examples per operation, the 256-character bound,
// the rule that only the explicit formatting functions read a printf format, and the
// range-checked index access.

#include "libQ7Plc/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace NVirdak::NLibQ7Plc;

namespace {

// At 300 characters this text is longer than the 256-character bound, so the constructor, Format
// and Print tests can show where it gets cut.
const std::string kLong300(300, 'q');

// Goes through the const char* conversion, so EXPECT_EQ compares the contents as std::string and
// not the two pointers.
std::string text(const CString& s)
{
    return std::string(static_cast<const char*>(s));
}

// One row of a table. The lambda builds the CString inside the row, and the name is printed when
// that row fails.
struct TextCase
{
    const char* name;
    std::function<CString()> make;
    std::string expected;
};

// Evaluates every row, including those after a failing one. The row name streamed into the failure
// message tells which entry of the table broke.
void checkTable(const std::vector<TextCase>& rows)
{
    for (const TextCase& row : rows)
        EXPECT_EQ(text(row.make()), row.expected) << row.name;
}

TEST(CString, Construction)
{
    // A named null of type const char*, so each null row calls the pointer overloads, for text and
    // for format, and not some other overload.
    const char* nullText = nullptr;
    checkTable({
        { "empty", [] { return CString(); }, "" },
        { "text", [] { return CString("abc"); }, "abc" },
        { "null text", [nullText] { return CString(nullText); }, "" },
        { "format with arguments", [] { return CString("%d-%s", 7, "x"); }, "7-x" },
        { "null format", [nullText] { return CString(nullText, 7); }, "" },
        { "char", [] { return CString('z'); }, "z" },
        { "bool true", [] { return CString(true); }, "true" },
        { "bool false", [] { return CString(false); }, "false" },
        { "int", [] { return CString(-42); }, "-42" },
        { "unsigned", [] { return CString(4294967295u); }, "4294967295" },
        { "double", [] { return CString(1234.5, 3u); }, "1.234E003" },
        { "copy",
            [] {
                const CString a("copied");
                return CString(a);
            },
            "copied" },
        { "300 characters", [] { return CString(kLong300.c_str()); }, kLong300.substr(0, 256) },
        { "formatted past 256", [] { return CString("%s", kLong300.c_str()); },
            kLong300.substr(0, 256) },
    });
    // The stored text is capped at 256 characters, so a start of 300 lies past the end and the
    // part is empty.
    EXPECT_EQ(CString(kLong300.c_str()).strMid(300, 5).uiGetLength(), 0u);
}

TEST(CString, EngineeringNotation)
{
    struct Row
    {
        double value;
        unsigned digits;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Worked example for 1234.5 with 3 digits: log10 is 3.09, divided by 3 that is 1.03, which
    // rounds to 1, giving exponent 3. The mantissa 1.2345 is cut, not rounded, to 1.234. For
    // 0.001234, log10/3 is -0.97, which rounds to -1. As in the 9.5e-7 row, this is lowered once
    // more to exponent -6, leaving the mantissa 1234.000. With 0 digits the point still appears
    // ("1.E006").
    const Row rows[] = {
        { 1234.5, 3, "1.234E003" },
        { 0.001234, 3, "1234.000E-006" },
        { -2.0, 2, "-2.00E000" },
        { 0.0, 3, "0.000E000" },
        { 0.5, 3, "0.500E000" }, // log10 / 3 = -0.1 rounds to 0
        { 999.0, 2, "0.99E003" }, // log10 / 3 = 0.9999 rounds to 1; floor cuts 0.999 to 0.99
        { 1500.0, 15, "1.500000000000000E003" },
        { 0.25, 1, "0.2E000" },
        { 9.5367431640625e-07, 2, "953.67E-009" }, // log10 / 3 = -2.007 rounds to -2, lowered to -9
        { 1.5e6, 0, "1.E006" },
        { nan, 3, "NAN" },
        { inf, 3, "NAN" },
        { -inf, 3, "NAN" },
    };
    for (const Row& row : rows) {
        CString s;
        // SetValue with a digit count is the same path the (double, unsigned) constructor takes.
        s.SetValue(row.value, row.digits);
        EXPECT_EQ(text(s), row.expected) << row.value << " with " << row.digits;
    }
    // operator= and operator+ take 15 digits.
    CString s;
    // The result shows that plain assignment of a double uses 15 digits after the point.
    s = -1500.0;
    EXPECT_EQ(text(s), "-1.500000000000000E003");
    EXPECT_EQ(text(CString("v=") + 0.25), "v=0.250000000000000E000");
}

TEST(CString, EngineeringNotationBeyondTheIntegerRange)
{
    // 1.0 with 245 digits makes a mantissa of 10^245: printed from the double, not an integer.
    CString s(1.0, 245u);
    const std::string t = text(s);
    // The parts are the leading digit, the point, 245 digits and the four-character "E000".
    ASSERT_EQ(t.size(), 1u + 1u + 245u + 4u);
    EXPECT_EQ(t.substr(0, 2), "1.");
    EXPECT_EQ(t.substr(t.size() - 4), "E000");
    // The double nearest 10^245 (its decimal expansion, from an arbitrary-precision reference).
    EXPECT_EQ(t.substr(2, 40), "0000000000000000443279566595834743850042");
    // More digits than 245 are taken as 245.
    EXPECT_EQ(text(CString(1.0, 1000u)), t);
    // The extremes of the double range still give finite digits.
    EXPECT_EQ(text(CString(std::numeric_limits<double>::denorm_min(), 1u)).substr(0, 7), "4940.6E");
    // The smallest subnormal, about 4.94e-324: log10/3 is -107.8, which rounds to -108 and is
    // lowered to exponent -327, giving the mantissa 4940.6. For the largest double, about
    // 1.797e308: log10/3 is 102.75, which rounds to 103 and gives exponent 309. The mantissa
    // 0.1797 is then cut to 0.179.
    const std::string largest = text(CString(std::numeric_limits<double>::max(), 3u));
    EXPECT_EQ(largest, "0.179E309");
}

TEST(CString, TextIsNeverTakenAsAFormat)
{
    CString s;
    // The text holds "%s". Read as a format, it would take an argument that was never passed. The
    // expectation shows it is stored character for character.
    s = "50% %s";
    EXPECT_EQ(text(s), "50% %s");
    // "%n" and "%%" also come through unchanged, so SetValue with text never reads a format.
    s.SetValue("%n%%");
    EXPECT_EQ(text(s), "%n%%");
    s += "%d";
    EXPECT_EQ(text(s), "%n%%%d");
    EXPECT_EQ(text(CString("a") + "%%"), "a%%");
    CString inserted("ab");
    inserted.nInsert(1, "%s%%");
    EXPECT_EQ(text(inserted), "a%s%%b");
    CString replaced("x-y");
    EXPECT_EQ(replaced.nReplace("-", "%s"), 1);
    EXPECT_EQ(text(replaced), "x%sy");
    // With only one argument the constructor takes text. The two-argument call at the end of this
    // test formats its first argument instead.
    EXPECT_EQ(text(CString("100%")), "100%");
    // The explicit formatting functions do format.
    CString formatted;
    // Format turns "%%" into a single percent sign, unlike the text setters above.
    formatted.Format("%d%%", 5);
    EXPECT_EQ(text(formatted), "5%");
    EXPECT_EQ(text(CString("%s%%", "a")), "a%");
}

TEST(CString, IndexAccessIsRangeChecked)
{
    CString s("abc");
    EXPECT_EQ(s.chGetAt(0), 'a');
    EXPECT_EQ(s[2u], 'c');
    s.SetAt(1, 'X');
    EXPECT_EQ(text(s), "aXc");

    // Index 3 equals the length of "abc". The terminator's position is out of range too, not just
    // positions past the buffer.
    EXPECT_THROW(s.chGetAt(3), std::out_of_range);
    EXPECT_THROW(s[3u], std::out_of_range);
    EXPECT_THROW(s.SetAt(3, 'y'), std::out_of_range);
    // 256 is the capacity bound itself, and 100000 is far beyond it. Both throw before anything is
    // written.
    EXPECT_THROW(s.SetAt(256, 'y'), std::out_of_range);
    EXPECT_THROW(s.SetAt(100000, 'y'), std::out_of_range);
    // Nothing was written: the terminator and the rest of the buffer are untouched.
    EXPECT_EQ(text(s), "aXc");
    EXPECT_EQ(s.uiGetLength(), 3u);
    // On an empty string no index is valid, not even 0.
    EXPECT_THROW(CString().chGetAt(0), std::out_of_range);
}

TEST(CString, SettingAndAccess)
{
    CString s;
    EXPECT_TRUE(s.bIsEmpty());
    s.SetValue('q');
    EXPECT_EQ(text(s), "q");
    s.SetValue(true);
    EXPECT_EQ(text(s), "true");
    s.SetValue(-7);
    EXPECT_EQ(text(s), "-7");
    s.SetValue(7u);
    EXPECT_EQ(text(s), "7");
    // The cast selects the text overload. A null pointer empties the string, the same as Empty().
    s.SetValue(static_cast<const char*>(nullptr));
    EXPECT_TRUE(s.bIsEmpty());
    s.SetValue(CString("other"));
    EXPECT_EQ(text(s), "other");
    EXPECT_EQ(s.uiGetLength(), 5u);
    s.Empty();
    EXPECT_TRUE(s.bIsEmpty());

    // Assignment returns a copy with the new value.
    CString a;
    // Assignment returns a value and not a reference, so b keeps "12" whatever later happens to a.
    const CString b = (a = 12);
    EXPECT_EQ(text(b), "12");
    EXPECT_EQ(text(a = 'c'), "c");
    EXPECT_EQ(text(a = false), "false");
    EXPECT_EQ(text(a = 3u), "3");
    // Self-assignment and assigning a part of the own buffer.
    a = "abcdef";
    // Self-assignment must leave the text as it was.
    a = a;
    EXPECT_EQ(text(a), "abcdef");
    // The source points two characters into a's own buffer, so source and destination overlap.
    // "cdef" shows that the overlap is copied correctly.
    a = a.szGetBuffer() + 2;
    EXPECT_EQ(text(a), "cdef");
    // Copies own their buffers.
    CString c(a);
    // Changing the copy leaves a unchanged, so the copy has a buffer of its own.
    c.SetAt(0, 'Z');
    EXPECT_EQ(text(a), "cdef");
}

TEST(CString, Joining)
{
    const CString ab("ab");
    // Each kind of right operand has its own row. A null pointer appends nothing, and a double is
    // appended with 15 digits, as in assignment.
    checkTable({
        { "CString", [ab] { return ab + CString("cd"); }, "abcd" },
        { "text", [ab] { return ab + "cd"; }, "abcd" },
        { "null text", [ab] { return ab + static_cast<const char*>(nullptr); }, "ab" },
        { "char", [ab] { return ab + 'c'; }, "abc" },
        { "bool", [ab] { return ab + true; }, "abtrue" },
        { "int", [ab] { return ab + -5; }, "ab-5" },
        { "unsigned", [ab] { return ab + 5u; }, "ab5" },
        { "double", [ab] { return ab + 1500.0; }, "ab1.500000000000000E003" },
        { "cut at 256",
            [] { return CString(std::string(200, 'a').c_str()) + std::string(100, 'b').c_str(); },
            std::string(200, 'a') + std::string(56, 'b') },
    });
    CString s("x");
    // += returns the new value, so it can be used in an expression.
    const CString returned = (s += "y");
    EXPECT_EQ(text(returned), "xy");
    s += 'z';
    s += false;
    s += 1;
    s += 2u;
    // Appending the string to itself doubles the 10 characters "xyzfalse12" to 20.
    s += s;
    EXPECT_EQ(text(s), "xyzfalse12xyzfalse12");
    s += 0.5;
    EXPECT_EQ(text(s), "xyzfalse12xyzfalse120.500000000000000E000");
}

TEST(CString, Comparing)
{
    const CString s("abc");
    EXPECT_TRUE(s == "abc");
    EXPECT_FALSE(s == "abd");
    EXPECT_TRUE(s != "abd");
    EXPECT_TRUE(s < "abd");
    EXPECT_TRUE(s > "abb");
    EXPECT_TRUE(s <= "abc");
    EXPECT_TRUE(s >= "abc");
    EXPECT_FALSE(s < "ab");

    struct Row
    {
        const char* left;
        const char* right;
        int sign;
        int noCase;
    };
    // Worked example for "\xE4" against "a": the case-sensitive compare and collate put it after
    // "a" (sign 1), while the NoCase pair puts it before (-1). A null right side ranks below any
    // text, so "a" against null is 1.
    const Row rows[] = {
        { "abc", "abc", 0, 0 },
        { "abc", "ABC", 1, 0 },
        { "abc", "abd", -1, -1 },
        { "abc", "ab", 1, 1 },
        { "ab", "abc", -1, -1 },
        { "", "", 0, 0 },
        { "a", nullptr, 1, 1 },
        // Compared as signed characters: a byte above 0x7F sorts before ASCII.
        { "\xE4", "a", 1, -1 },
    };
    // Turns any int into -1, 0 or 1, because the case-sensitive compare and collate are checked
    // only by sign. The NoCase results are compared exactly, so those must be -1, 0 or 1.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Row& row : rows) {
        const CString left(row.left);
        // The right side may be null, so the label prints "null" in its place.
        const std::string label = std::string(row.left) + " / " + (row.right ? row.right : "null");
        EXPECT_EQ(sign(left.iCompare(row.right)), row.sign) << label;
        EXPECT_EQ(sign(left.iCollate(row.right)), row.sign) << label;
        EXPECT_EQ(left.iCompareNoCase(row.right), row.noCase) << label;
        EXPECT_EQ(left.iCollateNoCase(row.right), row.noCase) << label;
    }
}

TEST(CString, Parts)
{
    const CString s("abcdef");
    // A part that runs past the end is cut at the end, and a start at or past the length gives an
    // empty part. The span functions keep the longest leading run of characters that are in the
    // set (including) or not in it (excluding).
    checkTable({
        { "mid", [s] { return s.strMid(1, 2); }, "bc" },
        { "mid past the end", [s] { return s.strMid(4, 10); }, "ef" },
        { "mid at the length", [s] { return s.strMid(6, 1); }, "" },
        { "mid beyond", [s] { return s.strMid(300, 1); }, "" },
        { "left", [s] { return s.strLeft(3); }, "abc" },
        { "left longer", [s] { return s.strLeft(30); }, "abcdef" },
        { "right", [s] { return s.strRight(2); }, "ef" },
        { "right whole", [s] { return s.strRight(6); }, "abcdef" },
        { "right longer", [s] { return s.strRight(10); }, "abcdef" },
        { "span including", [] { return CString("abcxa").strSpanIncluding("cba"); }, "abc" },
        { "span including none", [] { return CString("xab").strSpanIncluding("ab"); }, "" },
        { "span excluding", [] { return CString("abcxa").strSpanExcluding("xy"); }, "abc" },
        { "span excluding absent", [s] { return s.strSpanExcluding("z"); }, "abcdef" },
    });
}

TEST(CString, IntegerConversion)
{
    struct Row
    {
        const char* text;
        int base;
        long value;
        unsigned end;
    };
    // end counts the characters taken, leading blanks included ("  -42" gives 5). Base 0 detects a
    // "0x" prefix as hex and a leading 0 as octal ("017" gives 15). Bases 1 and 37 take nothing
    // and give 0 with end 0.
    const Row rows[] = {
        { "123abc", 10, 123, 3 },
        { "  -42", 10, -42, 5 },
        { "ff", 16, 255, 2 },
        { "0x1f", 16, 31, 4 },
        { "0x1f", 0, 31, 4 },
        { "017", 0, 15, 3 },
        { "101", 2, 5, 3 },
        { "xyz", 10, 0, 0 },
        { "", 10, 0, 0 },
        { "12", 1, 0, 0 },
        { "12", 37, 0, 0 },
    };
    for (const Row& row : rows) {
        // Preset to 99 so that each row, including those that fail, shows that end was written.
        unsigned end = 99;
        EXPECT_EQ(CString(row.text).lGetLong(&end, row.base), row.value) << row.text;
        EXPECT_EQ(end, row.end) << row.text;
    }
    unsigned end = 0;
    // Parsing stops before the trailing blank, at index 10. The value is the largest 32-bit
    // unsigned number.
    EXPECT_EQ(CString("4294967295 ").ulGetUnsignedLong(&end, 10), 4294967295ul);
    EXPECT_EQ(end, 10u);
    EXPECT_EQ(CString("77").lGetLong(), 77);
}

TEST(CString, DoubleConversion)
{
    struct Row
    {
        const char* text;
        double value;
        unsigned end;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The "1e" rows stop before the "e", so end is 1. A lone point or sign is no number, and end
    // stays at 0. Past 15 significant digits the rest of the fraction is skipped but still counted
    // in end.
    const Row rows[] = {
        { "1.5", 1.5, 3 },
        { "  -2.25e2x", -225.0, 9 },
        { "+.5", 0.5, 3 },
        { "- 3", -3.0, 3 }, // white space may follow the sign
        { "007", 7.0, 3 },
        { "5.", 5.0, 2 },
        { "0.000", 0.0, 5 },
        { "2.5E-3", 0.0025, 6 },
        { "1e", 1.0, 1 }, // an "e" without digits ends the number before it
        { "1e+", 1.0, 1 },
        { "3E+2", 300.0, 4 },
        { "0e5", 0.0, 3 },
        { "0.001234", 0.001234, 8 },
        // Only 15 significant digits are taken; the rest of the fraction is passed over.
        { "1.2345678901234567890", 1.23456789012345, 21 },
        { "0.0000123456789012345678", 1.23456789012345e-5, 24 },
        // Integer digits are all taken.
        { "123456789012345678", 123456789012345678.0, 18 },
        { "1e400", inf, 5 },
        { "1e-400", 0.0, 6 },
        { "1e99999", inf, 7 }, // exponent digits past 308 are passed over
        { ".", 0.0, 0 },
        { "abc", 0.0, 0 },
        { "", 0.0, 0 },
        { "-", 0.0, 0 },
        { "e5", 0.0, 0 },
    };
    for (const Row& row : rows) {
        unsigned end = 99;
        const double value = CString(row.text).dGetDouble(&end);
        // The infinite rows are compared exactly, and the finite ones with EXPECT_DOUBLE_EQ.
        if (std::isinf(row.value))
            EXPECT_EQ(value, row.value) << row.text;
        else
            EXPECT_DOUBLE_EQ(value, row.value) << row.text;
        EXPECT_EQ(end, row.end) << row.text;
    }
    // Exact equality: these short decimals must come out as the very same double as the literals.
    EXPECT_EQ(CString("0.1").dGetDouble(), 0.1);
    EXPECT_EQ(CString("123.456").dGetDouble(), 123.456);
}

TEST(CString, CheckedConversions)
{
    struct IntRow
    {
        const char* text;
        bool ok;
        int value;
    };
    // The whole text must be a number: trailing characters, including a blank, are refused. Empty
    // text is accepted as 0. Values outside the int range, such as 0xFFFFFFFF, are refused rather
    // than wrapped.
    const IntRow ints[] = {
        { "0x1F", true, 31 },
        { "0X10", true, 16 },
        { "12a", false, 0 },
        { "", true, 0 },
        { "-17", true, -17 },
        { "5 ", false, 0 },
        { "0x", false, 0 },
        { "2147483647", true, 2147483647 },
        // Beyond the int range: refused, not wrapped.
        { "99999999999", false, 0 },
        { "0xFFFFFFFF", false, 0 },
    };
    for (const IntRow& row : ints) {
        // Preset so that the failing rows can show the output was left untouched.
        int value = -1234;
        EXPECT_EQ(CString(row.text).bToInt(&value), row.ok) << row.text;
        EXPECT_EQ(value, row.ok ? row.value : -1234) << row.text;
    }

    struct DoubleRow
    {
        const char* text;
        bool ok;
        double value;
    };
    // "1e" is refused here, although dGetDouble reads its leading 1. The checked conversion needs
    // all of the text to be taken.
    const DoubleRow doubles[] = {
        { "2.5", true, 2.5 },
        { "2.5x", false, 0.0 },
        { "", true, 0.0 },
        { "-1e3", true, -1000.0 },
        { "1e", false, 0.0 },
    };
    for (const DoubleRow& row : doubles) {
        double value = -1234.0;
        EXPECT_EQ(CString(row.text).bToDouble(&value), row.ok) << row.text;
        EXPECT_EQ(value, row.ok ? row.value : -1234.0) << row.text;
    }

    struct BoolRow
    {
        const char* text;
        bool ok;
        bool value;
    };
    // Words match without regard to case. Numbers are parsed like integers, so "0x1" is accepted,
    // but only 0 and 1 are accepted as values. Empty text is false.
    const BoolRow bools[] = {
        { "true", true, true },
        { "TRUE", true, true },
        { "False", true, false },
        { "1", true, true },
        { "0", true, false },
        { "0x1", true, true },
        { "2", false, false },
        { "yes", false, false },
        { "", true, false },
    };
    for (const BoolRow& row : bools) {
        bool value = false;
        bool untouched = true;
        // Failing rows write to untouched, which starts true. Any write on failure would show as
        // false.
        const bool ok = CString(row.text).bToBool(row.ok ? &value : &untouched);
        EXPECT_EQ(ok, row.ok) << row.text;
        if (row.ok)
            EXPECT_EQ(value, row.value) << row.text;
        else
            EXPECT_TRUE(untouched) << row.text;
    }

    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    // A size of 4 fits "abc" and its terminator.
    EXPECT_TRUE(CString("abc").bToCharArray(buffer, 4));
    EXPECT_STREQ(buffer, "abc");
    std::memset(buffer, 'x', sizeof(buffer));
    // With a size of 3, the call returns false, yet the three characters are already in the
    // buffer, as the next line shows.
    EXPECT_FALSE(CString("abc").bToCharArray(buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_FALSE(CString("abc").bToCharArray(buffer, 0));
    EXPECT_FALSE(CString("abc").bToCharArray(nullptr, 4));
}

TEST(CString, Changing)
{
    struct Row
    {
        const char* name;
        const char* start;
        std::function<int(CString&)> change;
        const char* expected;
        int result;
    };
    // For text replacement the result is the number of replacements. For nRemove it is the number
    // of characters removed, and for nInsert and nDelete it is the new length. A start past the
    // end deletes nothing. Upper and lower case change "\xE4" and "\xC4" in neither direction.
    const Row rows[] = {
        { "upper", "aBc1\xE4",
            [](CString& s) {
                s.MakeUpper();
                return 0;
            },
            "ABC1\xE4", 0 },
        { "lower", "AbC1\xC4",
            [](CString& s) {
                s.MakeLower();
                return 0;
            },
            "abc1\xC4", 0 },
        { "reverse", "abc",
            [](CString& s) {
                s.MakeReverse();
                return 0;
            },
            "cba", 0 },
        { "replace char", "banana", [](CString& s) { return s.nReplace('a', 'o'); }, "bonono", 0 },
        { "replace text", "abcabc", [](CString& s) { return s.nReplace("ab", "x"); }, "xcxc", 2 },
        // The search goes on behind each inserted replacement.
        { "replace growing", "aaa", [](CString& s) { return s.nReplace("a", "aa"); }, "aaaaaa", 3 },
        { "replace by nothing", "abcb", [](CString& s) { return s.nReplace("b", ""); }, "ac", 2 },
        { "replace by null", "abcb", [](CString& s) { return s.nReplace("b", nullptr); }, "ac", 2 },
        { "replace empty", "abc", [](CString& s) { return s.nReplace("", "x"); }, "abc", 0 },
        { "replace null", "abc", [](CString& s) { return s.nReplace(nullptr, "x"); }, "abc", 0 },
        { "replace absent", "abc", [](CString& s) { return s.nReplace("q", "x"); }, "abc", 0 },
        { "remove", "hello", [](CString& s) { return s.nRemove('l'); }, "heo", 2 },
        { "insert char", "abcd", [](CString& s) { return s.nInsert(2, 'X'); }, "abXcd", 5 },
        { "insert text", "abcd", [](CString& s) { return s.nInsert(0, "12"); }, "12abcd", 6 },
        { "insert at end", "abcd", [](CString& s) { return s.nInsert(4, "z"); }, "abcdz", 5 },
        { "delete", "abcdef", [](CString& s) { return s.nDelete(1, 2); }, "adef", 4 },
        { "delete past the end", "abcdef", [](CString& s) { return s.nDelete(4, 99); }, "abcd", 4 },
        { "delete beyond", "abc", [](CString& s) { return s.nDelete(5, 1); }, "abc", 3 },
    };
    // Each row starts from a fresh string, so no row depends on the one before it.
    for (const Row& row : rows) {
        CString s(row.start);
        EXPECT_EQ(row.change(s), row.result) << row.name;
        EXPECT_EQ(text(s), row.expected) << row.name;
    }

    // Growing replacements and insertions stop at 256 characters.
    CString full(std::string(250, 'a').c_str());
    // 250 + 10 = 260 is over the bound. The inserted text is kept whole, and the last five of the
    // original characters are cut, leaving 256.
    EXPECT_EQ(full.nInsert(1, std::string(10, 'b').c_str()), 256);
    EXPECT_EQ(text(full), "a" + std::string(10, 'b') + std::string(245, 'a'));
    CString grown(std::string(200, 'a').c_str());
    // Each replacement doubles one character. After 128 of them the text is 256 long, and the
    // remaining 72 original characters are cut, not replaced.
    EXPECT_EQ(grown.nReplace("a", "aa"), 128);
    EXPECT_EQ(text(grown), std::string(256, 'a'));
}

TEST(CString, Trimming)
{
    // Trimming everything leaves an empty string. A null set trims nothing.
    checkTable({
        { "left char",
            [] {
                CString s("xxaxx");
                s.TrimLeft('x');
                return s;
            },
            "axx" },
        { "left set",
            [] {
                CString s(" \t a ");
                s.TrimLeft(" \t");
                return s;
            },
            "a " },
        { "right char",
            [] {
                CString s("xxaxx");
                s.TrimRight('x');
                return s;
            },
            "xxa" },
        { "right set",
            [] {
                CString s(" a \t ");
                s.TrimRight(" \t");
                return s;
            },
            " a" },
        { "both char",
            [] {
                CString s("xxaxx");
                s.Trim('x');
                return s;
            },
            "a" },
        { "both set",
            [] {
                CString s("12a21");
                s.Trim("12");
                return s;
            },
            "a" },
        { "all",
            [] {
                CString s("xxx");
                s.Trim('x');
                return s;
            },
            "" },
        { "null set",
            [] {
                CString s(" a ");
                s.Trim(static_cast<const char*>(nullptr));
                return s;
            },
            " a " },
    });
}

TEST(CString, Searching)
{
    const CString s("abcabc");
    EXPECT_EQ(s.iFind('c'), 2);
    // The start index itself is searched, so searching from 3 finds the "c" at 5.
    EXPECT_EQ(s.iFind('c', 3), 5);
    EXPECT_EQ(s.iFind('z'), -1);
    // A start equal to the length or beyond it finds nothing and does not throw.
    EXPECT_EQ(s.iFind('a', 6), -1);
    EXPECT_EQ(s.iFind('a', 7), -1);
    // The terminator is not found as a character.
    EXPECT_EQ(s.iFind('\0'), -1);
    EXPECT_EQ(s.iFind("bc"), 1);
    EXPECT_EQ(s.iFind("bc", 2), 4);
    EXPECT_EQ(s.iFind("x"), -1);
    EXPECT_EQ(s.iFind("a", 7), -1);
    EXPECT_EQ(s.iFind(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(s.iReverseFind('b'), 4);
    EXPECT_EQ(s.iReverseFind('z'), -1);
    EXPECT_EQ(s.iFindOneOf("cx"), 2);
    EXPECT_EQ(s.iFindOneOf("a", 1), 3);
    EXPECT_EQ(s.iFindOneOf("a", 99), -1);
    EXPECT_EQ(s.iFindOneOf("xyz"), -1);

    const CString t("abcab");
    EXPECT_EQ(t.iFindFirstNotOf("ab"), 2);
    EXPECT_EQ(t.iFindFirstNotOf("b", 1), 2);
    // The character at the start is tested too, so a start that is not in the set returns itself.
    EXPECT_EQ(t.iFindFirstNotOf("x", 3), 3);
    EXPECT_EQ(t.iFindFirstNotOf("abc"), -1); // the run reaches the end
    EXPECT_EQ(t.iFindFirstNotOf("ab", 3), -1);
    EXPECT_EQ(t.iFindFirstNotOf("x", 99), -1);
}

void formatThroughList(CString* s, const char* format, ...)
{
    // Bundles the variable arguments for FormatV. va_start and va_end have to pair within this
    // frame.
    va_list arguments;
    va_start(arguments, format);
    s->FormatV(format, arguments);
    va_end(arguments);
}

TEST(CString, Formatting)
{
    CString s("old");
    // Worked example: "%05.1f" makes 3.14159 into "3.1", padded with zeros to five characters,
    // "003.1". 255 in "%X" is "FF". The old text "old" is replaced, not extended.
    s.Format("%05.1f|%s|%X", 3.14159, "x", 255u);
    EXPECT_EQ(text(s), "003.1|x|FF");
    formatThroughList(&s, "%d:%d", 1, 2);
    EXPECT_EQ(text(s), "1:2");
    // The formatted 300 characters are cut to the 256 bound.
    s.Format("%s", kLong300.c_str());
    EXPECT_EQ(s.uiGetLength(), 256u);
    // The arguments may be the string itself.
    s = "ab";
    // Both arguments point into the buffer that receives the output. The result shows that the old
    // "ab" was read for both.
    s.Format("%s-%s", static_cast<const char*>(s), static_cast<const char*>(s));
    EXPECT_EQ(text(s), "ab-ab");
    // A null format leaves the string empty.
    formatThroughList(&s, nullptr);
    EXPECT_TRUE(s.bIsEmpty());
}

TEST(CString, FreeFunctions)
{
    // The binary form gives 32 bits, highest first, in groups of four. The hex form gives four
    // bytes, highest first, each followed by a space. strDoubleToString writes nine decimals.
    // Removing zeros keeps one digit after the point and drops trailing blanks. It leaves numbers
    // without a point, and exponents, as they are.
    checkTable({
        { "bin 5", [] { return strIntToBin(5); }, "0000 0000 0000 0000 0000 0000 0000 0101" },
        { "bin all", [] { return strIntToBin(0xFFFFFFFFu); },
            "1111 1111 1111 1111 1111 1111 1111 1111" },
        { "bin top", [] { return strIntToBin(0x80000001u); },
            "1000 0000 0000 0000 0000 0000 0000 0001" },
        { "hex", [] { return strIntToHex(0x12AB34CDu); }, "12 AB 34 CD " },
        { "hex 0", [] { return strIntToHex(0); }, "00 00 00 00 " },
        { "double", [] { return strDoubleToString(1.5); }, "1.500000000" },
        { "double negative", [] { return strDoubleToString(-0.125); }, "-0.125000000" },
        { "double inf", [] { return strDoubleToString(std::numeric_limits<double>::infinity()); },
            "inf" },
        { "double nan", [] { return strDoubleToString(std::numeric_limits<double>::quiet_NaN()); },
            "nan" },
        { "zeros 1.5000", [] { return strRemoveTrailingZeros(CString("1.5000")); }, "1.5" },
        { "zeros 2.000", [] { return strRemoveTrailingZeros(CString("2.000")); }, "2.0" },
        { "zeros 0.000", [] { return strRemoveTrailingZeros(CString("0.000")); }, "0.0" },
        { "zeros 5.", [] { return strRemoveTrailingZeros(CString("5.")); }, "5.0" },
        { "zeros blanks", [] { return strRemoveTrailingZeros(CString("1.50  ")); }, "1.5" },
        { "zeros none", [] { return strRemoveTrailingZeros(CString("1.25")); }, "1.25" },
        // Zeros that carry value stay.
        { "zeros integer", [] { return strRemoveTrailingZeros(CString("100")); }, "100" },
        { "zeros integer blanks", [] { return strRemoveTrailingZeros(CString("100 ")); }, "100" },
        { "zeros exponent", [] { return strRemoveTrailingZeros(CString("1.5e100")); }, "1.5e100" },
        { "zeros of a double", [] { return strRemoveTrailingZeros(strDoubleToString(2.5)); },
            "2.5" },
    });
}

TEST(CString, TypeName)
{
    const CString s;
    EXPECT_STREQ(s.szGetTypeName(), "CString");
    EXPECT_TRUE(s.bIsOfType("CString"));
    EXPECT_TRUE(s.bIsOfType("CBaseClass"));
    // The empty name counts as a match, and so does the base name "CBaseClass".
    EXPECT_TRUE(s.bIsOfType(""));
    EXPECT_FALSE(s.bIsOfType("CFilter"));
}

TEST(BaseClass, PrintWritesOneTaggedLine)
{
    CBaseClass object;
    ::testing::internal::CaptureStdout();
    // Each call writes one line with the "Q7: " tag and a newline, in the order of the calls.
    object.Print("%d-%s", 4, "x");
    object.Print("%s", kLong300.c_str());
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The 300 characters arrive as 255, one fewer than CString's 256-character bound.
    EXPECT_EQ(out, "Q7: 4-x\nQ7: " + kLong300.substr(0, 255) + "\n");
}

} // namespace

/*
 * Checks case-insensitive comparison, both in plain strcicmp and in the CStringCi traits. It also
 * checks the conversion between narrow and wide strings under several C locales, and the min, max
 * and clamp helpers.
 */
#include "libQ7Plc/Functions.h"
#include "libQ7Plc/StringCi.h"
#include "libQ7Plc/StringHelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

using namespace NVirdak::NLibQ7Plc;

TEST(StringCi, Compare)
{
    struct Row
    {
        const char* a;
        const char* b;
        int sign;
    };
    // Letters fold to lower case before comparing: '_' (0x5F) and '[' (0x5B) sort below 'A'
    // because 'A' is compared as 'a' (0x61).
    const Row rows[] = {
        {"Time", "TIME", 0}, {"t", "T", 0}, {"", "", 0}, {"abc", "abd", -1},
        {"abd", "ABC", 1}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"_", "A", -1}, {"[", "a", -1},
        {"\xC4", "\xE4", -1}, // only ASCII letters fold
    };
    for (const Row& row : rows) {
        const int result = strcicmp(row.a, row.b);
        EXPECT_EQ((result > 0) - (result < 0), row.sign) << row.a << " / " << row.b;
        EXPECT_EQ(bCompareNoCase(row.a, row.b), row.sign == 0);
    }
    // The difference of the first differing pair, after lowering.
    EXPECT_EQ(strcicmp("abc", "ABE"), 'c' - 'e');
    // The end of the shorter text compares as 0, so the result is 0 - 'c'.
    EXPECT_EQ(strcicmp("ab", "abc"), -'c');
}

TEST(StringCi, Traits)
{
    EXPECT_EQ(CStringCi(".PAD"), CStringCi(".pad"));
    EXPECT_NE(CStringCi(".pad"), CStringCi(".dat"));
    EXPECT_LT(CStringCi("abc"), CStringCi("ABD"));
    EXPECT_EQ(CStringCi("Hello").find('L'), 2u);
    EXPECT_EQ(CCharTraitsCi::find("abc", 3, 'X'), nullptr);
    EXPECT_EQ(CCharTraitsCi::compare("aBc", "AbD", 2), 0);
    EXPECT_EQ(CCharTraitsCi::compare("aBc", "AbD", 3), -1);
    EXPECT_EQ(CCharTraitsCi::compare("aBe", "AbD", 3), 1);

    std::istringstream in("  First Second");
    CStringCi word;
    in >> word;
    // Extraction skips the leading blanks and stops at the next one; the case of the input is
    // kept, as the output shows.
    EXPECT_EQ(word, CStringCi("FIRST"));
    std::ostringstream out;
    out << word;
    EXPECT_EQ(out.str(), "First");
}

TEST(StringHelpers, NarrowAndWide)
{
    // Whatever the C locale says: the application object may have changed it.
    for (const char* locale : {"C", "C.UTF-8", "de_DE.UTF-8"}) {
        if (setlocale(LC_ALL, locale) == nullptr)
            continue;
        // Each byte maps to the code unit of the same value, and on the way back each code unit
        // keeps only its low byte, so 0x20AC becomes 0xAC.
        EXPECT_EQ(strToWString("\x41\xE4"), (CWString{0x0041, 0x00E4})) << locale;
        EXPECT_EQ(strToString(CWString{0x0041, 0x20AC}), "\x41\xAC") << locale;
        std::string all;
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<char>(b));
        const CWString wide = strToWString(all);
        ASSERT_EQ(wide.size(), 256u);
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(wide[b], b);
        EXPECT_EQ(strToString(wide), all);
    }
    setlocale(LC_ALL, "");
    setlocale(LC_NUMERIC, "C");
}

TEST(Functions, MinMax)
{
    EXPECT_EQ(tMax(1e-6, 1e-5), 1e-5);
    EXPECT_EQ(tMin(1e-6, 1e-5), 1e-6);
    // Arguments are value, lower bound, upper bound: 7 clamps to 5 and -3 to 0.
    EXPECT_EQ(tMinMax(7, 0, 5), 5);
    EXPECT_EQ(tMinMax(-3, 0, 5), 0);
    EXPECT_EQ(tMinMax(2, 0, 5), 2);
}

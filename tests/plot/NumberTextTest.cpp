// Attribute numbers in the tests' own "C" locale; the comma locale has a process of its own.

#include "MyAxis.h"

#include <gtest/gtest.h>

// Any text that is not entirely a number gives 0, so "1.5x" yields no partial 1.5 and the empty
// text reads as 0 too.
TEST(AttributeText, NumbersIntegersAndBooleans)
{
    struct NumberRow
    {
        const char* text;
        double value;
    };
    for (const NumberRow& row :
        { NumberRow { "2.5", 2.5 }, NumberRow { "-1e-3", -0.001 }, NumberRow { "17", 17 },
            NumberRow { "abc", 0 }, NumberRow { "", 0 }, NumberRow { "1.5x", 0 } }) {
        SCOPED_TRACE(row.text);
        EXPECT_DOUBLE_EQ(MyAxis::attributeNumber(QString::fromLatin1(row.text)), row.value);
    }

    struct IntegerRow
    {
        const char* text;
        int value;
    };
    // Integers are read in base 10 only: "0x10" gives 0 instead of 16, "010" gives 10 and not
    // octal 8, and "2.5" gives 0 because it is no integer.
    for (const IntegerRow& row :
        { IntegerRow { "42", 42 }, IntegerRow { "-7", -7 }, IntegerRow { "0x10", 0 },
            IntegerRow { "010", 10 }, IntegerRow { "2.5", 0 }, IntegerRow { "", 0 } }) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(MyAxis::attributeInteger(QString::fromLatin1(row.text)), row.value);
    }

    // Only the word true counts, in any letter case; "yes", "1", the empty text and "truee" all
    // read as false.
    for (const char* yes : { "true", "TRUE", "True" })
        EXPECT_TRUE(MyAxis::attributeBool(QString::fromLatin1(yes)));
    for (const char* no : { "yes", "1", "", "truee" })
        EXPECT_FALSE(MyAxis::attributeBool(QString::fromLatin1(no)));
}

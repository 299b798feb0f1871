// Number texts of cursors and measurements in the tests' own locale, whose decimal point is "."
// (the comma locale has a process of its own).

#include "PlotTestSupport.h"

#include "NumberFormat.h"

#include <QLocale>

#include <gtest/gtest.h>

TEST(NumberFormat, FixedGroupedAndPlain)
{
    ASSERT_EQ(QLocale::system().decimalPoint(), QLatin1Char('.'))
        << "this test needs a system locale with '.' as decimal point";

    expectNumberTexts({
        { 1234567.891, 'f', 3, true, "1 234 567.891" },
        { 0.1234567, 'f', 7, true, "0.123 456 7" },
        { 1234.5, 'f', 9, true, "1 234.500 000 000" },
        { 12.5, 'f', 6, true, "12.500 000" },
        { 1.5, 'f', 9, true, "1.500 000 000" },
        { 123.456, 'f', 3, true, "123.456" },
        { 1234.5, 'f', 1, true, "1 234.5" },
        // A leading minus sign stays at the first digit.
        { -1234.5, 'f', 1, true, "-1 234.5" },
        { -123.5, 'f', 1, true, "-123.5" },
        { -123.456, 'f', 6, true, "-123.456 000" },
        { -1234567.5, 'f', 2, true, "-1 234 567.50" },
        { -0.5, 'f', 4, true, "-0.500 0" },
        // Without a decimal point nothing is grouped.
        { 12345, 'f', 0, true, "12345" },
        { -1234567, 'f', 0, true, "-1234567" },
        // Never the locale's group separator.
        { 1234567.891, 'f', 3, false, "1234567.891" },
        { 2.5, 'g', 15, false, "2.5" },
        { 1e-20, 'g', 15, false, "1e-20" },
        { 1234567.0, 'g', 15, false, "1234567" },
    });
}

TEST(NumberFormat, TrailingDecimalPointDroppedOnlyInFixedFormat)
{
    struct Row
    {
        const char* text;
        char point;
        char format;
        bool group;
        const char* result;
    };
    const Row rows[] = {
        { "12.", '.', 'f', false, "12" },
        { "1234.", '.', 'f', true, "1234" },
        { "12.", '.', 'g', false, "12." },
        { "12.", '.', 'F', false, "12." },
        { "1234,", ',', 'f', true, "1234" },
        { "1234.", ',', 'f', false, "1234." },
        { "-1234,5", ',', 'f', true, "-1 234,5" },
        { "1234.5", ',', 'f', true, "1234.5" },
        { "", '.', 'f', true, "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(NumberFormatText(
                      QString::fromLatin1(row.text), QLatin1Char(row.point), row.format, row.group),
            QString::fromLatin1(row.result));
    }
}

// Attribute numbers under a locale whose decimal separator is a comma. These run only in a
// process of their own started with LC_ALL=de_DE.UTF-8 (Qt reads the system locale once).

#include "PlotTestSupport.h"

#include "XAxis.h"

#include <QLocale>

#include <gtest/gtest.h>

TEST(DISABLED_CommaLocale, AxisNumbersAcceptPointAndComma)
{
    ASSERT_EQ(QLocale::system().decimalPoint(), QLatin1Char(','))
        << "this test needs LC_ALL=de_DE.UTF-8";

    struct Row
    {
        const char* text;
        double value;
    };
    const Row rows[] = {
        { "2.5", 2.5 },
        { "2,5", 2.5 },
        { "-0.125", -0.125 },
        { "1e3", 1000 },
        { "abc", 0 },
        { "", 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const QString text = QString::fromLatin1(row.text);
        EXPECT_DOUBLE_EQ(MyAxis::attributeNumber(text), row.value);

        PlotView view;
        MyAxis* axis = view.plot->addAxis();
        axis->setRange(-2000, 2000);
        EXPECT_TRUE(axis->setAttribute(QStringLiteral("Upper"), text));
        EXPECT_DOUBLE_EQ(axis->range().upper, row.value);
        if (!text.isEmpty()) {
            EXPECT_TRUE(axis->setAttribute(QStringLiteral("Default lower"), text));
            EXPECT_DOUBLE_EQ(axis->getDefMin(), row.value);
        }

        auto* time = static_cast<XAxis*>(view.plot->xAxis);
        time->setRange(-2000, 2000);
        EXPECT_TRUE(time->setAttribute(QStringLiteral("Lower"), text));
        EXPECT_DOUBLE_EQ(time->range().lower, row.value);
    }
    EXPECT_EQ(MyAxis::attributeInteger(QStringLiteral("3,0")), 0);
    EXPECT_EQ(MyAxis::attributeInteger(QStringLiteral("-12")), -12);
}

// Attribute numbers and number texts under a locale whose decimal separator is a comma. These
// run only in a process of their own started with LC_ALL=de_DE.UTF-8 (Qt reads the system locale
// once).

#include "PlotTestSupport.h"

#include "NumberFormat.h"
#include "XAxis.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>

// The DISABLED_ prefix makes gtest skip this test unless it is run with
// --gtest_also_run_disabled_tests, which the separate comma-locale process must pass.
TEST(DISABLED_CommaLocale, AxisNumbersAcceptPointAndComma)
{
    // ASSERT stops the test at once, so none of the checks below runs under a point locale.
    ASSERT_EQ(QLocale::system().decimalPoint(), QLatin1Char(','))
        << "this test needs LC_ALL=de_DE.UTF-8";

    // A text that is no number reads as 0, and the axes refuse it.
    struct Row
    {
        const char* text;
        double value;
        bool number;
    };
    const Row rows[] = {
        { "2.5", 2.5, true },
        { "2,5", 2.5, true },
        { "-0.125", -0.125, true },
        { "1e3", 1000, true },
        { "abc", 0, false },
        { "", 0, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const QString text = QString::fromLatin1(row.text);
        // ok starts as the opposite of the expected answer, so the check below proves that
        // attributeNumber writes ok rather than leaving it unchanged.
        bool ok = !row.number;
        EXPECT_DOUBLE_EQ(MyAxis::attributeNumber(text, &ok), row.value);
        EXPECT_EQ(ok, row.number);

        // A fresh view each round keeps one row's refused or accepted text from affecting the next
        // row.
        PlotView view;
        MyAxis* axis = view.plot->addAxis();
        axis->setRange(-2000, 2000);
        EXPECT_EQ(axis->setAttribute(QStringLiteral("Upper"), text), row.number);
        // A refused text must leave the upper bound at the 2000 set just before.
        EXPECT_DOUBLE_EQ(axis->range().upper, row.number ? row.value : 2000);
        // The empty text is left out of the default-lower check.
        if (!text.isEmpty()) {
            EXPECT_EQ(axis->setAttribute(QStringLiteral("Default lower"), text), row.number);
            if (row.number)
                EXPECT_DOUBLE_EQ(axis->getDefMin(), row.value);
            else
                EXPECT_TRUE(std::isnan(axis->getDefMin()));
        }

        // The plot's x axis takes the same rows through its "Lower" attribute; a refused text
        // keeps -2000.
        auto* time = static_cast<XAxis*>(view.plot->xAxis);
        time->setRange(-2000, 2000);
        EXPECT_EQ(time->setAttribute(QStringLiteral("Lower"), text), row.number);
        EXPECT_DOUBLE_EQ(time->range().lower, row.number ? row.value : -2000);
    }
    // Integers do not take the comma as a decimal separator: "3,0" reads as 0.
    EXPECT_EQ(MyAxis::attributeInteger(QStringLiteral("3,0")), 0);
    EXPECT_EQ(MyAxis::attributeInteger(QStringLiteral("-12")), -12);
}

TEST(DISABLED_CommaLocale, NumberTextsWithCommaAndBlanks)
{
    ASSERT_EQ(QLocale::system().decimalPoint(), QLatin1Char(','))
        << "this test needs LC_ALL=de_DE.UTF-8";

    // Rows with true show blanks between groups of three digits, also after the comma (0,123 456
    // 7); 12345 stays ungrouped.
    expectNumberTexts({
        { 1234.5, 'f', 2, true, "1 234,50" },
        { -1234.5, 'f', 1, true, "-1 234,5" },
        { 0.1234567, 'f', 7, true, "0,123 456 7" },
        { 1234567.891, 'f', 3, false, "1234567,891" },
        { 12345, 'f', 0, true, "12345" },
        { 2.5, 'g', 15, false, "2,5" },
    });
}

TEST(DISABLED_CommaLocale, CursorAndMeasurementTexts)
{
    ASSERT_EQ(QLocale::system().decimalPoint(), QLatin1Char(','))
        << "this test needs LC_ALL=de_DE.UTF-8";

    PlotView view;
    std::vector<double> times;
    std::vector<double> values;
    // Forty-one samples: t runs 0 to 20 in steps of 0.5, and a rises by 50.25 per step.
    for (int i = 0; i <= 40; ++i) {
        times.push_back(i * 0.5);
        values.push_back(50.25 * i);
    }
    view.feed({ { QStringLiteral("t"), times }, { QStringLiteral("a"), values } });
    const QSharedPointer<MyChannel> channel = view.sourceChannel(QStringLiteral("a"));
    MyAxis* axis = view.plot->addIO(channel, false, nullptr);
    // Exponent 0 makes the texts show the values unscaled.
    ASSERT_EQ(axis->getExponent(), 0);
    view.render();
    // The cursor at t = 12.5 lands on sample 25.
    view.plot->setPlotCursor(0, pixelOf(view.plot, axis, 12.5, 0));
    const CursorPoint* cursors = cursorsOf(view.plot);
    EXPECT_EQ(cursors[0].label->text(), QStringLiteral(" 12,500 000"));
    // 50.25 * 25
    EXPECT_EQ(cursors[0].marks.first()->text->text(), QStringLiteral(" 1 256,250 000"));

    view.plot->addMeasurement(view.channel(QStringLiteral("U1"), { -1.5 }));
    QString box;
    // The last text item on the overlay layer is taken as the measurement box.
    for (int i = 0; i < view.plot->itemCount(); ++i) {
        auto* text = qobject_cast<QCPItemText*>(view.plot->item(i));
        if (text && text->layer()->name() == QLatin1String("overlay"))
            box = text->text();
    }
    EXPECT_EQ(box, QStringLiteral("U1: -1,500 000 000"));
}

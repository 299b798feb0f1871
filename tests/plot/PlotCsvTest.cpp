// The samples of a plot as delimited text: header, number texts and flavours, the rows between
// the cursors, columns of other lengths, a source without time IO, and the text read back by the
// CSV source.

#include "DataCsv.h"
#include "PlotTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// A number as C's printf writes it with "%.15G", in place of the plot's own formatting.
QString printfG15(double value)
{
    char text[64];
    // "%.15G" keeps at most 15 significant digits, drops trailing zeros and switches to exponent
    // form with an upper-case E once the decimal exponent is below -4 or at least 15. For example,
    // 1e-5 gives "1E-05", 1e15 gives "1E+15" and 1234.5 stays "1234.5".
    std::snprintf(text, sizeof text, "%.15G", value);
    return QString::fromLatin1(text);
}

// Counts the refresh requests a plot makes.
class CountingSource : public TestSource
{
public:
    using TestSource::TestSource;
    void update() override
    {
        // The call is counted before it is passed on, so the source still refreshes as a plain
        // TestSource would.
        ++updates;
        TestSource::update();
    }
    // Starts at 0 for each instance; the test reads it right after one getCSV call.
    int updates = 0;
};

} // namespace

TEST(PlotCsv, HeaderFieldsAndFlavours)
{
    PlotView view;
    // 1e-20 and 1.5e17 come out in exponent form while 1234.5 stays plain, so the decimal
    // character is checked in the mantissa of both forms.
    view.feed({ { QStringLiteral("t"), { 0, 0.5, 1 } },
        { QStringLiteral("speed"), { 1e-20, 1234.5, 1.5e17 } } });
    // Only the shown channel gets a column next to the time IO; the source's other IOs stay out.
    view.show(QStringLiteral("speed"));

    // One export flavour (separator, decimal character, quote) and the header and sample lines it
    // must produce.
    struct Row
    {
        const char* name;
        char separator;
        char decimal;
        char quote;
        QStringList lines;
    };
    // Every field, header names included, is wrapped in the quote character. The decimal character
    // also replaces the point inside an exponent form, as "1,5E+17" shows.
    const Row rows[] = {
        { "comma_point_double_quote", ',', '.', '"',
            { QStringLiteral("\"t\",\"speed\""), QStringLiteral("\"0\",\"1E-20\""),
                QStringLiteral("\"0.5\",\"1234.5\""), QStringLiteral("\"1\",\"1.5E+17\"") } },
        { "semicolon_comma_single_quote", ';', ',', '\'',
            { QStringLiteral("'t';'speed'"), QStringLiteral("'0';'1E-20'"),
                QStringLiteral("'0,5';'1234,5'"), QStringLiteral("'1';'1,5E+17'") } },
        { "tab_comma_double_quote", '\t', ',', '"',
            { QStringLiteral("\"t\"\t\"speed\""), QStringLiteral("\"0\"\t\"1E-20\""),
                QStringLiteral("\"0,5\"\t\"1234,5\""), QStringLiteral("\"1\"\t\"1,5E+17\"") } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first argument false asks for every row; the cursors play no part here.
        EXPECT_EQ(view.plot->getCSV(false, row.separator, row.decimal, row.quote), row.lines);
    }
}

TEST(PlotCsv, FifteenSignificantDigits)
{
    // 1.0 / 3 and 2.0 / 3 need rounding at 15 digits, and 123456789012345678.0 has more digits
    // than that. 1e15 and 1e16 sit at the switch to exponent form, and 2.0 / 3 * 1e-300 has a
    // three-digit exponent.
    const std::vector<double> values { 1.0 / 3, -2.25, 123456789012345678.0, 1e-5, 0, 299792458,
        6.02214076e23, 1e15, 1e16, -0.000123456789012345678, 2.0 / 3 * 1e-300 };
    std::vector<double> times;
    for (std::size_t i = 0; i < values.size(); ++i)
        times.push_back(static_cast<double>(i));
    PlotView view;
    view.feed({ { QStringLiteral("t"), times }, { QStringLiteral("x"), values } });
    view.show(QStringLiteral("x"));

    const QStringList lines = view.plot->getCSV(false, ';', '.', '"');
    // One header line plus one line per sample: 11 values give 12 lines.
    ASSERT_EQ(lines.size(), static_cast<int>(values.size()) + 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines.at(static_cast<int>(i) + 1),
            QLatin1Char('"') + printfG15(times[i]) + QLatin1String("\";\"") + printfG15(values[i])
                + QLatin1Char('"'));
    }
}

TEST(PlotCsv, RowsBetweenTheCursors)
{
    std::vector<double> times;
    std::vector<double> speed;
    for (int i = 0; i < 300; ++i) {
        times.push_back(i * 0.1);
        // Sample i has time i * 0.1 s and speed i, so a row's speed names its own index.
        speed.push_back(i);
    }
    PlotView view;
    view.feed({ { QStringLiteral("t"), times }, { QStringLiteral("speed"), speed } });
    view.show(QStringLiteral("speed"));
    view.render();
    MyCustomPlot* plot = view.plot;

    // Without placed cursors every row, with or without the range asked for.
    EXPECT_EQ(plot->getCSV(true, ',', '.', '"').size(), 301);

    plot->setPlotCursor(0);
    plot->movePlotCursorTo(0, 200);
    plot->setPlotCursor(1);
    // Cursor 1 stands left of cursor 0; the range export still runs from the lower index to the
    // higher one.
    plot->movePlotCursorTo(1, 100);
    ASSERT_EQ(plot->getPlotCursorIdx(0), 200);
    ASSERT_EQ(plot->getPlotCursorIdx(1), 100);

    const QStringList range = plot->getCSV(true, ',', '.', '"');
    // Samples 100 to 200 inclusive are 101 rows, plus the header.
    ASSERT_EQ(range.size(), 1 + 101);
    // The first row is sample 100 (time 10, speed 100) and the last is sample 200 (time 20, speed
    // 200).
    EXPECT_EQ(range.at(1), QStringLiteral("\"10\",\"100\""));
    EXPECT_EQ(range.last(), QStringLiteral("\"20\",\"200\""));
    // With false the placed cursors are ignored: 300 rows plus the header.
    EXPECT_EQ(plot->getCSV(false, ',', '.', '"').size(), 301);

    plot->deletePlotCursor(1);
    // With only one cursor left there is no range, so the export falls back to every row.
    EXPECT_EQ(plot->getCSV(true, ',', '.', '"').size(), 301);
}

TEST(PlotCsv, Columns)
{
    PlotView view;
    view.feed(
        { { QStringLiteral("t"), { 0, 1, 2, 3, 4 } }, { QStringLiteral("x"), { 5, 6, 7, 8, 9 } } });
    MyCustomPlot* plot = view.plot;
    // Channels of their own IOs, outside the source: shorter and longer than the time IO, and
    // one named like it.
    plot->addIO(view.channel(QStringLiteral("shorter"), { 1, 2, 3 }), false, nullptr);
    // This channel is longer than the 5 samples of the time IO.
    plot->addIO(view.channel(QStringLiteral("longer"), { 1, 2, 3, 4, 5, 6, 7, 8 }), false, nullptr);
    plot->addIO(view.channel(QStringLiteral("t"), { 9, 9, 9, 9, 9 }), false, nullptr);

    // A space is the separator and '|' the quote. The rows stop with the time IO: "longer" loses
    // samples 6 to 8, and "shorter" is padded with 0 after its 3 samples. No column holds the 9s
    // of the channel named "t".
    EXPECT_EQ(plot->getCSV(false, ' ', '.', '|'),
        (QStringList { QStringLiteral("|t| |shorter| |longer|"), QStringLiteral("|0| |1| |1|"),
            QStringLiteral("|1| |2| |2|"), QStringLiteral("|2| |3| |3|"),
            QStringLiteral("|3| |0| |4|"), QStringLiteral("|4| |0| |5|") }));

    // A time channel of another IO gets a column of its own after the time IO.
    PlotView other;
    other.feed({ { QStringLiteral("t"), { 0, 1, 2 } }, { QStringLiteral("x"), { 5, 6, 7 } },
        { QStringLiteral("y"), { 1, 4, 9 } } });
    // x becomes the plot's time channel. The expected text still starts with the source's t, then
    // x, then the shown y.
    other.plot->setT(QSharedPointer<MyChannel>::create(other.source.getIO(QStringLiteral("x"))));
    other.show(QStringLiteral("y"));
    EXPECT_EQ(other.plot->getCSV(false, ',', '.', '"'),
        (QStringList { QStringLiteral("\"t\",\"x\",\"y\""), QStringLiteral("\"0\",\"5\",\"1\""),
            QStringLiteral("\"1\",\"6\",\"4\""), QStringLiteral("\"2\",\"7\",\"9\"") }));
}

TEST(PlotCsv, ColumnsShareTheSamplesOfTheirIOs)
{
    // An export formats the samples where they are: no column is copied first.
    PlotView view;
    view.feed(
        { { QStringLiteral("t"), { 0, 1, 2 } }, { QStringLiteral("x"), { 5, 6, 7 } } });
    const QSharedPointer<MyChannel> x = view.show(QStringLiteral("x"));
    // With false the columns cover every row, not only the range between the cursors.
    const TraceColumns columns = view.plot->traceColumns(false);
    ASSERT_EQ(columns.values.size(), 2u);
    // The handles compare equal only when column and IO refer to the same samples, which is what
    // this test relies on.
    EXPECT_EQ(columns.values[0], view.source.getT()->samples());
    EXPECT_EQ(columns.values[1], x->samples());
    EXPECT_EQ(columns.values[1], view.source.getIO(QStringLiteral("x"))->samples());
}

TEST(PlotCsv, DataChangesAndTheSourceRefresh)
{
    // Without a time IO: no lines, and the source is still asked to refresh.
    CountingSource bare(QStringLiteral("bare"));
    MyDockWidget dock(QStringLiteral("view"));
    // The dock is the Qt parent and deletes the plot with itself.
    auto* plot = new MyCustomPlot(&dock);
    // The source has no IOs, and so no time IO.
    plot->setDataSource(&bare);
    EXPECT_TRUE(plot->getCSV(false, ',', '.', '"').isEmpty());
    // getCSV asks the source to update exactly once, even though it returns no lines.
    EXPECT_EQ(bare.updates, 1);

    // Data changes reach the plot again afterwards.
    PlotView view;
    view.feed({ { QStringLiteral("t"), { 0, 1 } }, { QStringLiteral("x"), { 5, 6 } } });
    const QSharedPointer<MyChannel> x = view.show(QStringLiteral("x"));
    // Two samples plus the header.
    EXPECT_EQ(view.plot->getCSV(false, ',', '.', '"').size(), 3);
    // The feed appends times 2 and 3 to the source's data.
    view.feed({ { QStringLiteral("t"), { 2, 3 } }, { QStringLiteral("x"), { 7, 8 } } });
    // The curve now holds all 4 samples, so the change reached the plot.
    EXPECT_EQ(curvePoints(curveOf(view.plot, *x)).size(), 4);
    EXPECT_EQ(view.plot->getCSV(false, ',', '.', '"').size(), 5);
}

TEST(PlotCsv, ReadBackAsCsvSource)
{
    std::vector<double> times;
    std::vector<double> speed;
    std::vector<double> torque;
    for (int i = 0; i < 500; ++i) {
        // The small sine offset makes the times need many significant digits instead of short
        // decimals.
        times.push_back(i * 0.001 + 1e-7 * std::sin(i * 1.3));
        speed.push_back(std::sin(i * 0.7) * 1e3 / 7);
        // The torque grows exponentially from about -0.5, so its values span several orders of
        // magnitude.
        torque.push_back(std::exp(i * 0.05) * 1e-9 - 0.5);
    }
    PlotView view;
    view.feed({ { QStringLiteral("t"), times }, { QStringLiteral("speed"), speed },
        { QStringLiteral("torque"), torque } });
    view.show(QStringLiteral("speed"));
    view.show(QStringLiteral("torque"));

    const QStringList lines = view.plot->getCSV(false, ',', '.', '"');
    DataCsv csv;
    // The lines are joined with newlines and ended with one, as text pasted from the clipboard.
    csv.fromClipboard(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    const std::pair<const char*, const std::vector<double>*> columns[] = { { "t", &times },
        { "speed", &speed }, { "torque", &torque } };
    for (const auto& column : columns) {
        SCOPED_TRACE(column.first);
        const QSharedPointer<MyIO> io = csv.getIO(QString::fromLatin1(column.first));
        // Each header name must come back as an IO of the CSV source.
        ASSERT_TRUE(io);
        const std::vector<double> read = io->getArray();
        const std::vector<double>& written = *column.second;
        ASSERT_EQ(read.size(), written.size());
        for (std::size_t i = 0; i < read.size(); ++i)
            EXPECT_LE(std::abs(read[i] - written[i]), 1e-14 * std::abs(written[i])) << i;
    }
    ASSERT_TRUE(csv.getT());
    // The CSV source picks a time IO, and it holds all 500 samples.
    EXPECT_EQ(csv.getT()->getArray().size(), times.size());
}

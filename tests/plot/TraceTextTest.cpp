// Trace text: number texts against Qt's own, the streamed text of a view against its lines, the
// same bytes from any number of formatting threads, and a device that stops taking bytes.

#include "PlotTestSupport.h"
#include "TraceText.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Copies the 64 bits into a double with memcpy, so any pattern, including NaNs with payloads and
// denormals, can be built; fromBits(1) is the smallest denormal used in the table below.
double fromBits(std::uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Qt's own text with 15 significant digits in 'G' form is the reference numberText must equal,
// with uppercase exponents and NAN/INF spellings as the table shows.
QString qtText(double value)
{
    return QString::number(value, 'G', 15);
}

// A device that takes limit bytes and then fails, as a full disk does.
class FailingDevice : public QIODevice
{
public:
    // Opens itself write-only at once, so writeTraceText can write to it without the test opening
    // it.
    explicit FailingDevice(qint64 limit)
        : mLimit(limit)
    {
        open(QIODevice::WriteOnly);
    }
    // Every byte accepted so far; the tests read it after a failure to see what reached the
    // device.
    QByteArray taken;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // A write is refused whole when it would pass the limit, so nothing of that chunk is kept:
        // with limit 3000000, 2999000 taken and a 2000-byte write, -1 is returned and taken stays
        // at 2999000.
        if (taken.size() + size > mLimit) {
            // The error string is the text the tests expect as the exception message from
            // writeTraceText.
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        taken.append(data, int(size));
        return size;
    }

private:
    qint64 mLimit;
};

// The QBuffer wraps bytes, so after writeTraceText returns, bytes holds exactly what was streamed
// for that range, format and thread count.
QByteArray streamed(MyCustomPlot* plot, bool range, const TraceFormat& format, unsigned threads)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    plot->writeTraceText(buffer, range, format, threads);
    return bytes;
}

// Empty when the texts are equal, else the first line where they differ.
std::string firstDifference(const QByteArray& actual, const QByteArray& expected)
{
    // Equal texts return at once, so large equal outputs are never split.
    if (actual == expected)
        return std::string();
    // Splitting on '\n' leaves a final empty element after a trailing newline, in both lists
    // alike.
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> e = expected.split('\n');
    // Only the lines both texts have are compared; when those all agree, the texts can differ only
    // in their line counts, reported below.
    for (int i = 0; i < std::min(a.size(), e.size()); ++i) {
        if (a[i] != e[i])
            return "line " + std::to_string(i) + ": " + a[i].toStdString() + " instead of "
                + e[i].toStdString();
    }
    return "line counts " + std::to_string(a.size()) + " and " + std::to_string(e.size());
}

} // namespace

// Each row is checked three ways: numberText against the table, Qt against the same table, and
// numberText with a ',' decimal against the table with '.' replaced.
TEST(NumberText, TableOfKnownTexts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        const char* name;
        double value;
        const char* text;
    };
    // The ties show the rounding rule: 763287067388048.5 goes away from zero to ...049, and
    // 1000000000000045.0 still rounds its 4 up to 5; zero and NaN lose their sign, exponent form
    // starts at 1e15 and below 0.0001, and exponents keep at least two digits.
    const Row rows[] = {
        { "tie_away_from_zero", 763287067388048.5, "763287067388049" },
        { "negative_tie_in_exponent_form", -8064632725286585.0, "-8.06463272528659E+15" },
        { "tie_with_even_digit_before", 1000000000000045.0, "1.00000000000005E+15" },
        { "seventeen_digits_down", 1000000000000004.5, "1E+15" },
        { "integer_tie_16_digits", 1234567890123445.0, "1.23456789012345E+15" },
        { "quarter_tie", 12345678901234.25, "12345678901234.3" },
        { "plus_zero", 0.0, "0" },
        { "minus_zero", -0.0, "0" },
        { "nan", nan, "NAN" },
        { "negative_nan", -nan, "NAN" },
        { "infinity", inf, "INF" },
        { "minus_infinity", -inf, "-INF" },
        { "smallest_denormal", fromBits(1), "4.94065645841247E-324" },
        { "largest_denormal", fromBits(0x000fffffffffffffULL), "2.2250738585072E-308" },
        { "smallest_normal", DBL_MIN, "2.2250738585072E-308" },
        { "largest", DBL_MAX, "1.79769313486232E+308" },
        { "last_fixed", 999999999999999.0, "999999999999999" },
        { "first_exponent", 1e15, "1E+15" },
        { "rounds_up_to_exponent", 999999999999999.9, "1E+15" },
        { "smallest_fixed", 0.0001, "0.0001" },
        { "largest_small_exponent", 0.00001, "1E-05" },
        { "fraction_exponent", 1.5e-5, "1.5E-05" },
        { "thousandth", 0.001, "0.001" },
        { "three", 3.0, "3" },
        { "sum_of_tenths", 0.1 + 0.2, "0.3" },
        { "third", 1.0 / 3, "0.333333333333333" },
        { "negative_small", -0.000123456789012345678, "-0.000123456789012346" },
        { "three_digit_exponent", 1e100, "1E+100" },
        { "large_mantissa", 123456789012345678.0, "1.23456789012346E+17" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString expected = QString::fromLatin1(row.text);
        EXPECT_EQ(numberText(row.value), expected);
        // Qt itself agrees with the table.
        EXPECT_EQ(qtText(row.value), expected);
        // Only the decimal point changes; "E+15", "-INF" and "NAN" stay as they are.
        QString comma = expected;
        comma.replace(QLatin1Char('.'), QLatin1Char(','));
        EXPECT_EQ(numberText(row.value, ','), comma);
    }
}

TEST(NumberText, RandomBitPatternsMatchQt)
{
    // A fixed seed makes any mismatch repeat on every run.
    std::mt19937_64 random(20240611);
    int mismatches = 0;
    for (int i = 0; i < 1000000; ++i) {
        const double value = fromBits(random());
        const QString expected = qtText(value);
        const QString text = numberText(value);
        // Only the first ten mismatches are reported, to bound the output, but all are counted for
        // the check below.
        if (text != expected && ++mismatches <= 10)
            ADD_FAILURE() << "bits " << std::hex << value << ": " << text.toStdString()
                          << " instead of " << expected.toStdString();
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(NumberText, TiesAndNearTiesMatchQt)
{
    // Sixteen-digit integers (microsecond time stamps), halves, quarters and eighths, and the
    // doubles next to each: exact ties at the 16th digit and values just beside them.
    std::mt19937_64 random(7);
    // The upper bound is 2^53 - 1, the largest integer a double holds exactly, so every draw
    // converts without rounding.
    std::uniform_int_distribution<std::int64_t> sixteen(1000000000000000LL, 9007199254740991LL);
    std::uniform_int_distribution<std::int64_t> fifteen(100000000000000LL, 999999999999999LL);
    std::uniform_int_distribution<std::int64_t> fourteen(10000000000000LL, 99999999999999LL);
    int mismatches = 0;
    // Each value is checked with its neighbours toward and away from zero and with its negation,
    // so both sides of each tie are covered for both signs.
    auto check = [&](double value) {
        for (double v : { value, std::nextafter(value, 0.0), std::nextafter(value, 2 * value),
                 -value }) {
            const QString expected = qtText(v);
            if (numberText(v) != expected && ++mismatches <= 10)
                ADD_FAILURE() << v << ": " << numberText(v).toStdString() << " instead of "
                              << expected.toStdString();
        }
    };
    for (int i = 0; i < 100000; ++i) {
        check(double(sixteen(random)));
        check(double(fifteen(random)) + 0.5);
        // A fourteen-digit integer plus .25 or .75 has sixteen significant digits and ends in a
        // tie at the 16th; 12345678901234.25 gives "12345678901234.3", as in the table.
        check(double(fourteen(random)) + 0.25 * double(1 + 2 * (i % 2)));
        // Division by 1e3 is not exact, so these values land beside decimal ties rather than on
        // them.
        check((double(fourteen(random)) + 0.125) / 1e3);
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(TraceText, FlavoursOfTheSaveFilters)
{
    // Forces ',' as the local decimal; the rows show Excel taking ';', the international filter
    // taking ',' and '.', every other filter a tab, a case-sensitive match, and Excel winning when
    // both names appear.
    TextSeparators::setDecimalForTests(',');
    struct Row
    {
        const char* filter;
        char separator;
        char decimal;
    };
    const Row comma[] = {
        { "CSV Excel (*.csv)", ';', ',' },
        { "CSV International Standard (*.csv)", ',', '.' },
        { "TXT File (*.txt)", '\t', ',' },
        { "All Files (*.*)", '\t', ',' },
        { "", '\t', ',' },
        { "csv excel", '\t', ',' },
        { "CSV Excel or CSV International Standard", ';', ',' },
    };
    for (const Row& row : comma) {
        SCOPED_TRACE(row.filter);
        const TraceFormat format = traceFormatFor(QString::fromLatin1(row.filter));
        EXPECT_EQ(format.separator, row.separator);
        EXPECT_EQ(format.decimal, row.decimal);
        EXPECT_EQ(format.quote, '"');
    }
    TextSeparators::setDecimalForTests('.');
    // With a '.' decimal, the Excel flavour separates with ','.
    EXPECT_EQ(traceFormatFor(QStringLiteral("CSV Excel")).separator, ',');
    EXPECT_EQ(traceFormatFor(QStringLiteral("CSV Excel")).decimal, '.');
    // Called with 0 at the end, so the forced decimal is not left for the tests that follow.
    TextSeparators::setDecimalForTests(0);
}

TEST(TraceText, StreamedTextIsTheLinesOfTheView)
{
    // Enough rows for several blocks of rows, and a short column padded with zeros.
    std::vector<double> times;
    std::vector<double> speed;
    std::vector<double> shortColumn;
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> any(-1e6, 1e6);
    // 60,000 rows, while the short column holds 40,000, every seventh of them NaN, so later rows
    // are padded.
    for (int i = 0; i < 60000; ++i) {
        times.push_back(i * 0.001);
        speed.push_back(any(random));
        if (i < 40000)
            shortColumn.push_back(i % 7 == 0 ? std::nan("") : any(random) * 1e-12);
    }
    PlotView view;
    view.feed({ { QStringLiteral("t"), times }, { QStringLiteral("speed \xc4"), speed },
        { QStringLiteral("short"), shortColumn } });
    view.show(QStringLiteral("speed \xc4"));
    view.show(QStringLiteral("short"));
    view.render();

    // Separator, decimal and quote, in that order.
    const TraceFormat formats[] = { { ',', '.', '"' }, { ';', ',', '"' }, { '\t', ',', '"' } };
    auto expectStreamedLines = [&](bool range) {
        for (const TraceFormat& format : formats) {
            SCOPED_TRACE(std::string("separator ") + format.separator);
            const QStringList lines =
                view.plot->getCSV(range, format.separator, format.decimal, format.quote);
            QByteArray expected;
            // Every line, the last included, ends in '\n' in the expected bytes.
            for (const QString& line : lines)
                expected += line.toLatin1() + '\n';
            const QByteArray one = streamed(view.plot, range, format, 1);
            EXPECT_EQ(firstDifference(one, expected), std::string());
            // Two and eight formatting threads must give the very bytes a single thread gives.
            for (unsigned threads : { 2u, 8u })
                EXPECT_EQ(firstDifference(streamed(view.plot, range, format, threads), one),
                    std::string())
                    << threads;
        }
    };
    {
        SCOPED_TRACE("no cursor");
        expectStreamedLines(true);
    }
    view.plot->setPlotCursor(0);
    view.plot->movePlotCursorTo(0, 45000);
    {
        SCOPED_TRACE("one cursor");
        expectStreamedLines(true);
    }
    view.plot->setPlotCursor(1);
    view.plot->movePlotCursorTo(1, 1500);
    // Guards that the cursor landed on 1500, which the line count below depends on.
    ASSERT_EQ(view.plot->getPlotCursorIdx(1), 1500);
    {
        SCOPED_TRACE("both cursors");
        expectStreamedLines(true);
        expectStreamedLines(false);
    }
    const QStringList range = view.plot->getCSV(true, ',', '.', '"');
    // One header plus rows 1500 to 45000 inclusive: 1 + 43500 + 1 = 43502 lines.
    ASSERT_EQ(range.size(), 1 + 45000 - 1500 + 1);
    // Every name is quoted, and the second name is expected as "speed_Ae".
    EXPECT_EQ(range.first(), QStringLiteral("\"t\",\"speed_Ae\",\"short\""));
    // Row 45000 lies past the short column's 40,000 values, so its last cell is the padding "0".
    EXPECT_TRUE(range.last().endsWith(QLatin1String(",\"0\""))) << range.last().toStdString();
}

TEST(TraceText, WriteFailureIsThrownWithTheDevicesReason)
{
    TraceColumns columns;
    columns.names << QStringLiteral("t") << QStringLiteral("x");
    for (int k = 0; k < 2; ++k) {
        std::vector<double> values(200000);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = double(i) * (k + 1) * 0.37;
        columns.values.push_back(std::make_shared<const std::vector<double>>(std::move(values)));
    }
    // endRow bounds the rows written, here all 200,000, whose text is more than the device's
    // 3,000,000 bytes.
    columns.endRow = 200000;
    for (unsigned threads : { 1u, 4u }) {
        SCOPED_TRACE(threads);
        FailingDevice device(3000000);
        try {
            writeTraceText(device, columns, TraceFormat {}, threads);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // The message is the device's own error string, for one thread and for four.
            EXPECT_STREQ(e.what(), "No space left on device");
        }
        // What was taken is whole rows of the right text up to the failed block.
        EXPECT_TRUE(device.taken.startsWith("\"t\",\"x\"\n\"0\",\"0\"\n\"0.37\",\"0.74\"\n"));
    }
}

TEST(TraceText, AHeaderNameTheReaderRefusesIsNotWritten)
{
    // The reader of trace text takes column names of at most 4,094 bytes: a longer one would
    // give a file that does not open again, and is refused before anything is written.
    const struct
    {
        const char* name;
        QString column;
        // Column 2 counts from 1, so the message names the second column.
        const char* error; // empty: written
    } rows[] = {
        { "4,094 bytes", QString(4094, QLatin1Char('n')), "" },
        { "4,095 bytes", QString(4095, QLatin1Char('n')),
            "the name of column 2 has 4095 bytes, more than the 4094 a column name may have" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TraceColumns columns;
        columns.names << QStringLiteral("t") << row.column;
        for (int k = 0; k < 2; ++k)
            columns.values.push_back(
                std::make_shared<const std::vector<double>>(std::vector<double> { 1, 2 }));
        columns.endRow = 2;
        const QByteArray header = "\"t\",\"" + row.column.toLatin1() + "\"\n";
        for (unsigned threads : { 1u, 4u }) {
            SCOPED_TRACE(threads);
            // 1 << 20 bytes is far more than these few rows need, so the device never fails here.
            FailingDevice device(1 << 20);
            try {
                writeTraceText(device, columns, TraceFormat {}, threads);
                // Reached only when nothing was thrown, which only the 4,094-byte row expects.
                EXPECT_STREQ(row.error, "");
                EXPECT_EQ(device.taken, header + "\"1\",\"1\"\n\"2\",\"2\"\n");
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), row.error);
                // A refused name leaves the device empty: the check runs before the header is
                // written.
                EXPECT_TRUE(device.taken.isEmpty());
            }
        }
        try {
            // The line-list form must refuse the same name with the same message.
            const QStringList lines = traceTextLines(columns, TraceFormat {});
            EXPECT_STREQ(row.error, "");
            // value(0) gives an empty string for an empty list instead of indexing out of range.
            EXPECT_EQ(lines.value(0).toLatin1() + '\n', header);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), row.error);
        }
    }
}

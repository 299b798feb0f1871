// The CSV reader: line ends, long lines, blank lines, quotes, the delimiter guess, strict rows,
// numbers, and the parallel column reader against a plain reading of the same text.

#include "CsvReader.h"
#include "FailingBuffer.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Reading
{
    std::vector<std::string> names;
    Rows rows;
    std::vector<std::size_t> lines;
    std::string error;
    char delim = 0;
};

Reading readAll(const std::string& text, csv::CSVFormat format = csv::CSVFormat::guess_csv())
{
    Reading result;
    std::istringstream in(text);
    csv::CSVReader reader(&in, format.trim({ ' ', '\f', '\v' }));
    result.names = reader.get_col_names();
    result.delim = reader.get_format().get_delim();
    csv::CSVRow row;
    try {
        while (reader.read_row(row)) {
            result.rows.push_back(row.fields());
            result.lines.push_back(row.line());
        }
    } catch (const std::runtime_error& error) {
        result.error = error.what();
    }
    return result;
}

csv::ColumnData readColumns(const std::string& text, unsigned threads, std::size_t chunk)
{
    std::istringstream in(text);
    csv::CSVReader reader(&in, csv::CSVFormat::guess_csv().trim({ ' ', '\f', '\v' }));
    csv::ColumnOptions options;
    options.threads = threads;
    options.chunk_bytes = chunk;
    options.decimal_comma = true;
    return reader.read_columns(options);
}

// Equal as stored bits, so that NaN equals NaN.
bool sameValue(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What QString::toDouble in the C locale makes of a text: the reference for numbers.
bool qtNumber(const std::string& text, double& value)
{
    bool ok = false;
    value = QString::fromStdString(text).toDouble(&ok);
    if (!ok)
        value = 0;
    return ok;
}

} // namespace

TEST(CsvReaderLines, LineEndsGiveTheSameRows)
{
    const Rows expected { { "1", "2", "3" }, { "4", "5", "6" }, { "7", "8", "9" } };
    const std::vector<std::pair<const char*, std::string>> cases {
        { "LF", "a,b,c\n1,2,3\n4,5,6\n7,8,9\n" },
        { "CR", "a,b,c\r1,2,3\r4,5,6\r7,8,9\r" },
        { "CRLF", "a,b,c\r\n1,2,3\r\n4,5,6\r\n7,8,9\r\n" },
        { "mixed", "a,b,c\r\n1,2,3\r4,5,6\n7,8,9\r\n" },
        { "no final line end", "a,b,c\n1,2,3\n4,5,6\n7,8,9" },
        { "final CR only", "a,b,c\n1,2,3\n4,5,6\n7,8,9\r" },
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const Reading reading = readAll(text);
        EXPECT_EQ(reading.names, (std::vector<std::string> { "a", "b", "c" }));
        EXPECT_EQ(reading.rows, expected);
        EXPECT_EQ(reading.lines, (std::vector<std::size_t> { 2, 3, 4 }));
        EXPECT_EQ(reading.error, "");
        for (const unsigned threads : { 1u, 3u }) {
            const csv::ColumnData data = readColumns(text, threads, 5);
            ASSERT_EQ(data.columns.size(), 3u);
            EXPECT_EQ(data.columns[0], (std::vector<double> { 1, 4, 7 }));
            EXPECT_EQ(data.columns[2], (std::vector<double> { 3, 6, 9 }));
        }
    }
}

TEST(CsvReaderLines, LongLineStaysOneRow)
{
    const std::string wide(10000 - 2, 'x');
    const std::string text = "name,value\n" + wide + ",1\nshort,2\n";
    const Reading reading = readAll(text);
    ASSERT_EQ(reading.rows.size(), 2u);
    EXPECT_EQ(reading.rows[0][0], wide);
    EXPECT_EQ(reading.rows[0][1], "1");
    EXPECT_EQ(reading.rows[1], (std::vector<std::string> { "short", "2" }));
}

TEST(CsvReaderLines, BlankLinesAddNoRowButCountAsLines)
{
    const Reading reading = readAll("\n  \na;b\n\n1;2\n \t \n\n3;4\n\n");
    EXPECT_EQ(reading.names, (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(reading.rows, (Rows { { "1", "2" }, { "3", "4" } }));
    EXPECT_EQ(reading.lines, (std::vector<std::size_t> { 5, 8 }));
}

TEST(CsvReaderLines, ByteOrderMarkIsSkipped)
{
    const Reading reading = readAll("\xEF\xBB\xBFtime,x\n0,1\n");
    EXPECT_EQ(reading.names, (std::vector<std::string> { "time", "x" }));
}

TEST(CsvReaderLines, TrimmingKeepsTheDelimiter)
{
    // An empty first or last field of tab-separated text stays a field.
    const Reading tabs = readAll("a\tb\tc\n\t2\t\n1\t\t3\n");
    EXPECT_EQ(tabs.delim, '\t');
    EXPECT_EQ(tabs.rows, (Rows { { "", "2", "" }, { "1", "", "3" } }));
    // Blanks, tabs and the like at the ends of a comma line go; a blank field stays a field.
    const Reading commas = readAll("a,b,c\n \t1, ,3 \t\n");
    EXPECT_EQ(commas.rows, (Rows { { "1", "", "3" } }));
}

TEST(CsvReaderQuotes, FieldsInQuotes)
{
    struct Case
    {
        const char* name;
        std::string text;
        Rows rows;
    };
    const std::vector<Case> cases {
        { "delimiter inside, blanks before the quote", "id,text,value\n1, \"a, b\", 1.0\n",
            { { "1", "a, b", "1.0" } } },
        { "doubled quotes", "a,b\n\"He said \"\"hi\"\"\",2\n", { { "He said \"hi\"", "2" } } },
        { "line breaks, each line trimmed", "a,b\n\"one  \n   two\n\n three\",2\n3,4\n",
            { { "one\ntwo\nthree", "2" }, { "3", "4" } } },
        { "CR inside the quotes", "a,b\r\"x\r\ny\",1\r", { { "x\ny", "1" } } },
        { "quoted header, empty quoted field", "\"t\",\"x\"\n\"\",5\n", { { "", "5" } } },
        { "blanks inside the quotes stay", "a,b\n\" p \" , q\n", { { " p ", "q" } } },
        { "quote inside an unquoted field", "a,b\nx\"y,2\n", { { "x\"y", "2" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = readAll(c.text);
        EXPECT_EQ(reading.rows, c.rows);
        EXPECT_EQ(reading.error, "");
    }
    EXPECT_EQ(readAll("\"t\",\"x\"\n1,2\n").names, (std::vector<std::string> { "t", "x" }));
}

TEST(CsvReaderGuess, DelimiterAndHeaderRow)
{
    // 12 rows of 3 columns with each candidate; the text says which one it was built with.
    for (const char delim : { ',', ';', '\t', '|', '^' }) {
        std::string text = std::string("t") + delim + "x" + delim + "y\n";
        for (int i = 0; i < 12; ++i)
            text += std::to_string(i) + delim + std::to_string(i * 2) + delim + "7\n";
        const csv::CSVGuessResult guess =
            csv::guess_format(text, csv::CSVFormat::guess_csv().get_possible_delims(), {});
        EXPECT_EQ(guess.delim, delim) << "built with '" << delim << "'";
        EXPECT_EQ(guess.header_row, 0);
    }

    struct Case
    {
        const char* name;
        std::string text;
        char delim;
        int header;
    };
    const std::vector<Case> cases {
        { "decimal commas", "t;x\n0,1;1,5\n0,2;2,5\n0,3;3,5\n", ';', 0 },
        { "short decimal commas", "t;x\n0;1,5\n", ';', 0 },
        { "one decimal comma column", "t;x\n0,5;1\n", ';', 0 },
        { "comment preamble", "# recorded by the test\n# second note\nt,x,y\n1,2,3\n4,5,6\n", ',',
            2 },
        { "no delimiter at all", "value\n1\n2\n", ',', 0 },
        { "tie between counts goes to the larger", "a,b\nc,d,e\n", ',', 1 },
        { "equal rows, earlier candidate wins", "a,b|c\n1,2|3\n", ',', 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const csv::CSVGuessResult guess =
            csv::guess_format(c.text, csv::CSVFormat::guess_csv().get_possible_delims(), {});
        EXPECT_EQ(guess.delim, c.delim);
        EXPECT_EQ(guess.header_row, c.header);
    }

    // The reader skips the rows before the header row.
    const Reading reading = readAll("# note\nt,x\n1,2\n");
    EXPECT_EQ(reading.names, (std::vector<std::string> { "t", "x" }));
    EXPECT_EQ(reading.rows, (Rows { { "1", "2" } }));
}

// Empty fields at the end of a row beyond the header's count are a trailing delimiter, as some
// loggers write them: wherever the header stands, whether every row has them or not, also in the
// header row. Line 1 stays the header where it names the columns, and no row is lost.
TEST(CsvReaderGuess, TrailingDelimitersKeepTheHeader)
{
    struct Case
    {
        const char* name;
        std::string text;
        int header;
        bool trailing;
        std::vector<std::string> names;
        Rows rows;
        std::string error;
    };
    const std::vector<std::string> tab { "t", "a", "b" };
    const Rows three { { "0", "1", "2" }, { "1", "2", "3" } };
    const std::vector<Case> cases {
        { "every row", "t,a,b\n0,1,2,\n1,2,3,\n", 0, true, tab, three, "" },
        { "one row", "t,a,b\n0,1,2,\n", 0, true, tab, { three[0] }, "" },
        { "a preamble line before the header", "# logger 7\nt,a,b\n0,1,2,\n1,2,3,\n", 1, true, tab,
            three, "" },
        { "the header's own, rows without", "t,a,b,\n0,1,2\n1,2,3\n", 0, true, tab, three, "" },
        { "header and rows alike", "t,a,b,\n0,1,2,\n1,2,3,\n", 0, true, tab, three, "" },
        { "rows ending with two", "t,a,b\n0,1,2,,\n1,2,3,,\n", 0, true, tab, three, "" },
        { "every row but two", "t,a,b\n0,1,2,\n1,2,3\n0,1,2,\n1,2,3\n0,1,2,\n", 0, true, tab,
            { three[0], three[1], three[0], three[1], three[0] }, "" },
        { "tabs", "t\ta\tb\n0\t1\t2\t\n1\t2\t3\t\n", 0, true, tab, three, "" },
        { "an empty field within the header's count stays", "t,a,b\n0,1,\n1,2,3\n", 0, false,
            tab, { { "0", "1", "" }, three[1] }, "" },
        { "a row with a value there", "t,a,b\n0,1,2,\n1,2,3,4\n0,1,2,\n", 0, true, tab,
            { three[0] }, "Line 3: the row has 4 fields, the header 3" },
        { "a header of two names over rows of three", "t,a\n0,1,2,\n1,2,3,\n", 1, true,
            { "0", "1", "2" }, { three[1] }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const csv::CSVGuessResult guess =
            csv::guess_format(c.text, csv::CSVFormat::guess_csv().get_possible_delims(), {});
        EXPECT_EQ(guess.header_row, c.header);
        EXPECT_EQ(guess.trailing_delimiter, c.trailing);
        EXPECT_EQ(guess.columns, c.names.size());
        const Reading reading = readAll(c.text);
        EXPECT_EQ(reading.names, c.names);
        EXPECT_EQ(reading.rows, c.rows);
        EXPECT_EQ(reading.error, c.error);
    }
}

// Values that are no number and rows of one field are counted, with the place of the first
// (1-based physical line, blank lines counted; 0-based column), whichever chunk they fall in.
TEST(CsvReaderRows, FailedValuesAndSkippedRowsAreCountedWithTheFirst)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t rows, failed, failedLine, failedColumn, skipped, skippedLine;
    };
    std::string late = "t,a,b\n";
    for (int i = 0; i < 500; ++i)
        late += std::to_string(i) + ",1,2\n";
    late += "500,x,2\n501\n502,1,\n";
    const std::vector<Case> cases {
        { "units row", "t,a,b\ns,V,A\n0,1,2\n1,2,3\n", 3, 3, 2, 0, 0, 0 },
        { "one field", "t,a,b\n0,1,2\n5\n2,3,4\n", 2, 0, 0, 0, 1, 3 },
        { "blank lines counted", "t,a,b\n\n0,1,x\n\nnote\n1,2,3\nend\n", 2, 1, 3, 2, 2, 5 },
        { "late in the text", late, 502, 2, 502, 1, 1, 503 },
        { "all numbers", "t,a\n0,1\n", 1, 0, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const unsigned threads : { 1u, 4u }) {
            const csv::ColumnData data = readColumns(c.text, threads, 64);
            EXPECT_TRUE(data.end.whole()) << data.end.text();
            EXPECT_EQ(data.rows, c.rows);
            EXPECT_EQ(data.failed, c.failed);
            EXPECT_EQ(data.failed_line, c.failedLine);
            EXPECT_EQ(data.failed_column, c.failedColumn);
            EXPECT_EQ(data.skipped_rows, c.skipped);
            EXPECT_EQ(data.skipped_line, c.skippedLine);
        }
    }
}

// A text that starts with the byte-order mark of UTF-16 is not read as bytes of text.
TEST(CsvReaderText, Utf16IsRefused)
{
    for (const std::string& mark : { std::string("\xFF\xFE"), std::string("\xFE\xFF") }) {
        std::istringstream in(mark + std::string("t\0,\0a\0\n\0", 8));
        EXPECT_THROW(csv::CSVReader(&in, csv::CSVFormat::guess_csv()), csv::Utf16Text);
    }
}

using scopelix_test::FailingBuffer;

// A stream that fails is no end of the text: the failure is told with its cause, and what was
// read is kept up to the last whole line (no row cut by the failure, no made-up value).
TEST(CsvReaderText, AStreamThatFailsIsNoEndOfTheText)
{
    std::string text = "t,a\n";
    for (int i = 0; i < 100000; ++i)
        text += std::to_string(i) + ',' + std::to_string(i * 3) + '\n';
    for (const std::size_t failAfter : { std::size_t(300001), std::size_t(600000) }) {
        SCOPED_TRACE(failAfter);
        FailingBuffer buffer(text, failAfter);
        std::istream in(&buffer);
        csv::CSVReader reader(&in, csv::CSVFormat::guess_csv());
        ASSERT_EQ(reader.get_col_names(), (std::vector<std::string> { "t", "a" }));
        csv::ColumnOptions options;
        options.threads = 1;
        const csv::ColumnData data = reader.read_columns(options);
        EXPECT_EQ(data.end.kind, csv::ReadEnd::Kind::StreamFailed);
        EXPECT_EQ(data.end.cause, "Input/output error");
        // Every line that ended before the failure, less the header.
        const auto lines = std::count(text.begin(), text.begin() + std::ptrdiff_t(failAfter), '\n');
        ASSERT_EQ(data.rows, std::size_t(lines - 1));
        for (std::size_t i = 0; i < data.rows; ++i) {
            ASSERT_EQ(data.columns[0][i], double(i));
            ASSERT_EQ(data.columns[1][i], double(i * 3));
        }
    }
    // Failing within the head: the header is read, no row.
    FailingBuffer early(text, 6);
    std::istream in(&early);
    csv::CSVReader reader(&in, csv::CSVFormat::guess_csv());
    EXPECT_EQ(reader.get_read_error(), "Input/output error");
    EXPECT_EQ(reader.get_col_names(), (std::vector<std::string> { "t", "a" }));
    EXPECT_EQ(reader.read_columns({}).rows, 0u);
}

TEST(CsvReaderRows, StrictRowsFailAtTheirLine)
{
    struct Case
    {
        const char* name;
        std::size_t badLine; // 1-based; 0 for none
        std::size_t rowsBefore;
    };
    for (const Case& c : { Case { "early", 3, 1 }, Case { "late", 2001, 1999 } }) {
        SCOPED_TRACE(c.name);
        std::string text = "a,b,c\n";
        for (std::size_t line = 2; line <= 2100; ++line)
            text += line == c.badLine ? "1,2\n" : "1,2,3\n";
        const Reading reading = readAll(text);
        EXPECT_EQ(reading.rows.size(), c.rowsBefore);
        EXPECT_NE(reading.error.find("Line " + std::to_string(c.badLine) + ":"), std::string::npos)
            << reading.error;
        for (const unsigned threads : { 1u, 4u }) {
            const csv::ColumnData data = readColumns(text, threads, 1000);
            EXPECT_EQ(data.end.kind, csv::ReadEnd::Kind::BadRow);
            EXPECT_EQ(data.end.line, c.badLine);
            EXPECT_EQ(data.rows, c.rowsBefore);
            EXPECT_EQ(data.columns[2].size(), c.rowsBefore);
        }
    }
    // A single field without a delimiter is skipped; a long row is an error too.
    EXPECT_EQ(readAll("a,b\n1,2\nnote\n3,4\n").rows, (Rows { { "1", "2" }, { "3", "4" } }));
    const Reading longRow = readAll("a,b\n1,2\n\n3,4,5\n");
    EXPECT_EQ(longRow.rows.size(), 1u);
    EXPECT_NE(longRow.error.find("Line 4:"), std::string::npos) << longRow.error;
}

TEST(CsvReaderNumbers, AsTheCLocaleReadsThem)
{
    const std::vector<std::string> texts { "inf", "nan", "0x00", "1e5", "12-3", "-inf", "+inf",
        "NaN", "-nan", "infinity", "1.5", "+1", "-.5", "5.", ".", "1e", "1e+5", " 7 ", "1,5",
        "1 000", "1.234,5", "1e400", "1e-400", "0e-400", "2e-324", "3e-324", "00.5", "",
        "\xE2\x88\x92"
        "1",
        "\xC2\xA0"
        "2",
        "\xEF\xBB\xBF"
        "3",
        "1\xE2\x80\x8B", "1.2.3", "--1", "0X1P3", "1d5", "\t4\n" };
    for (const std::string& text : texts) {
        double expected = 0;
        const bool number = qtNumber(text, expected);
        csv::CSVField field(text);
        EXPECT_EQ(field.is_num(), number) << "[" << text << "]";
        EXPECT_TRUE(sameValue(field.get_double(), expected)
            || (std::isnan(field.get_double()) && std::isnan(expected)))
            << "[" << text << "] " << field.get_double() << " vs " << expected;
    }

    // Random texts from the characters numbers are made of, and some that they are not.
    const std::vector<std::string> pieces { "0", "1", "9", "5", ".", "e", "E", "+", "-", " ", "\t",
        "x", "n", "a", "i", "f", ",", "\xE2\x88\x92", "\xC2\xA0", "\xEF\xBB\xBF", "\xC3", "0", "00",
        "e-3", "e+308", "e400" };
    std::mt19937 random(20240611u);
    for (int n = 0; n < 50000; ++n) {
        std::string text;
        const int length = 1 + int(random() % 7);
        for (int k = 0; k < length; ++k)
            text += pieces[random() % pieces.size()];
        double expected = 0;
        const bool number = qtNumber(text, expected);
        double value = -1;
        ASSERT_EQ(csv::parse_number(text, value), number) << "[" << text << "]";
        if (number && !std::isnan(expected)) {
            ASSERT_EQ(value, expected) << "[" << text << "]";
        }
    }
}

TEST(CsvReaderColumns, ChunkBoundariesAndThreadsChangeNothing)
{
    // Quotes with delimiters and line breaks, blank lines, decimal commas and text fields: every
    // split into chunks and every thread count gives what the row reader gives.
    std::string text = "t,\"a\",b\n";
    std::mt19937 random(7u);
    for (int i = 0; i < 300; ++i) {
        text += std::to_string(i) + ",";
        switch (random() % 5) {
        case 0:
            text += "\"1,5\"";
            break;
        case 1:
            text += "\"x\n\n y\"\"\"";
            break;
        case 2:
            text += "text";
            break;
        default:
            text += std::to_string(random() % 1000) + "e-2";
        }
        text += i % 7 == 0 ? ",\r\n\n" : ",2\n";
    }
    const Reading rows = readAll(text);
    ASSERT_EQ(rows.error, "");
    ASSERT_EQ(rows.rows.size(), 300u);
    std::vector<std::vector<double>> expected(3);
    for (const auto& row : rows.rows) {
        for (std::size_t j = 0; j < 3; ++j) {
            std::string field = row[j];
            double value = 0;
            if (!qtNumber(field, value)) {
                std::replace(field.begin(), field.end(), ',', '.');
                qtNumber(field, value);
            }
            expected[j].push_back(value);
        }
    }
    for (const std::size_t chunk : { std::size_t(1), std::size_t(9), std::size_t(100),
             std::size_t(4096), std::size_t(1) << 20 }) {
        for (const unsigned threads : { 1u, 2u, 5u }) {
            SCOPED_TRACE(std::to_string(chunk) + " bytes, " + std::to_string(threads) + " threads");
            const csv::ColumnData data = readColumns(text, threads, chunk);
            EXPECT_TRUE(data.end.whole()) << data.end.text();
            EXPECT_EQ(data.columns, expected);
        }
    }
}

TEST(CsvReaderColumns, DecimalCommaFieldsEqualTheirPointForm)
{
    // Each field in the second column of its own row, read by the column reader with decimal
    // commas; the same rows in point form read without them. Both give the value written.
    struct Case
    {
        const char* comma;
        const char* point;
        double value;
    };
    const Case cases[] = {
        { "1,5", "1.5", 1.5 },
        { "+1,5", "+1.5", 1.5 },
        { "-1,5", "-1.5", -1.5 },
        { "\xE2\x88\x92"
          "1,5",
            "\xE2\x88\x92"
            "1.5",
            -1.5 },
        { "\t1,5", "\t1.5", 1.5 },
        { "\xC2\xA0"
          "1,5",
            "\xC2\xA0"
            "1.5",
            1.5 },
        { "1,5\xC2\xA0", "1.5\xC2\xA0", 1.5 },
        { "-,5", "-.5", -0.5 },
        { "5,", "5.", 5.0 },
        { ",25", ".25", 0.25 },
        { "1,5e3", "1.5e3", 1500.0 },
        { "-2,5E-2", "-2.5E-2", -0.025 },
    };
    // A third column after the field keeps the blanks at its ends inside the line.
    std::string commaText = "t;x;y\n";
    std::string pointText = "t;x;y\n";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        commaText += std::to_string(i) + ";" + cases[i].comma + ";7\n";
        pointText += std::to_string(i) + ";" + cases[i].point + ";7\n";
    }
    for (const bool comma : { true, false }) {
        SCOPED_TRACE(comma ? "decimal comma" : "decimal point");
        std::istringstream in(comma ? commaText : pointText);
        csv::CSVReader reader(&in, csv::CSVFormat::guess_csv().trim({ ' ', '\f', '\v' }));
        ASSERT_EQ(reader.get_format().get_delim(), ';');
        ASSERT_EQ(reader.get_col_names().size(), 3u);
        csv::ColumnOptions options;
        options.threads = 1;
        options.decimal_comma = comma;
        const csv::ColumnData data = reader.read_columns(options);
        EXPECT_TRUE(data.end.whole()) << data.end.text();
        ASSERT_EQ(data.rows, std::size(cases));
        EXPECT_EQ(data.failed, 0u);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(data.columns[0][i], double(i));
            EXPECT_EQ(data.columns[1][i], cases[i].value)
                << "[" << (comma ? cases[i].comma : cases[i].point) << "]";
            EXPECT_EQ(data.columns[2][i], 7.0);
        }
    }
}

TEST(CsvReaderColumns, LargeNumericTextMatchesStrtod)
{
    // Over 10 MB of numbers, read through a file stream and a string stream, against strtod.
    std::mt19937_64 random(99u);
    std::string text = "t,a,b,c,d\n";
    std::size_t rows = 0;
    char field[64];
    while (text.size() < (std::size_t(11) << 20)) {
        text += std::to_string(rows * 1e-3);
        for (int k = 0; k < 4; ++k) {
            const double v = std::ldexp(double(random() >> 11), int(random() % 40) - 60)
                * (random() % 2 ? 1 : -1);
            std::snprintf(field, sizeof field, k % 2 ? ",%.17g" : ",%.6e", v);
            text += field;
        }
        text += '\n';
        ++rows;
    }
    std::vector<std::vector<double>> expected(5);
    std::size_t start = text.find('\n') + 1;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const char* p = text.c_str() + start;
        for (std::size_t j = 0; j < 5; ++j) {
            char* next = nullptr;
            expected[j].push_back(std::strtod(p, &next));
            p = next + 1;
        }
        start = end + 1;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("large.csv")).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    std::ifstream file(path, std::ios::binary);
    std::istringstream memory(text);
    for (std::istream* in :
        { static_cast<std::istream*>(&file), static_cast<std::istream*>(&memory) }) {
        csv::CSVReader reader(in, csv::CSVFormat::guess_csv());
        ASSERT_EQ(reader.get_col_names().size(), 5u);
        csv::ColumnOptions options;
        options.threads = 4;
        options.chunk_bytes = 1 << 20;
        const csv::ColumnData data = reader.read_columns(options);
        EXPECT_EQ(data.rows, rows);
        EXPECT_EQ(data.failed, 0u);
        EXPECT_GT(data.chunks, 5u);
        for (std::size_t j = 0; j < 5; ++j)
            EXPECT_TRUE(data.columns[j] == expected[j]) << "column " << j;
    }
}

TEST(CsvReaderColumns, ColumnsSizedFromAWrongEstimateHoldEveryRow)
{
    // The columns are sized from the first chunk's rows per byte: a text whose rows grow longer
    // later gets fewer rows than estimated, one whose rows grow shorter more. Fields are written
    // with leading zeros where long, so that every value is the same closed form: row i, column
    // k holds i * k.
    constexpr std::size_t kRows = 200000;
    constexpr std::size_t kColumns = 6;
    struct Row
    {
        const char* name;
        bool longFirst;
    };
    for (const Row& row : { Row { "rows longer later", false }, Row { "rows shorter later", true } }) {
        SCOPED_TRACE(row.name);
        std::string text = "t,a,b,c,d,e\n";
        for (std::size_t i = 0; i < kRows; ++i) {
            const bool padded = (i < 3000) == row.longFirst;
            for (std::size_t k = 0; k < kColumns; ++k) {
                std::string field = std::to_string(i * k);
                if (padded)
                    field.insert(0, 12 - std::min<std::size_t>(12, field.size()), '0');
                text += field;
                text += k + 1 < kColumns ? ',' : '\n';
            }
        }
        std::istringstream in(text);
        csv::CSVReader reader(&in, csv::CSVFormat::guess_csv());
        csv::ColumnOptions options;
        options.threads = 4;
        options.chunk_bytes = 1 << 16;
        const csv::ColumnData data = reader.read_columns(options);
        ASSERT_EQ(data.rows, kRows);
        ASSERT_EQ(data.columns.size(), kColumns);
        for (std::size_t k = 0; k < kColumns; ++k) {
            ASSERT_EQ(data.columns[k].size(), kRows) << "column " << k;
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < kRows; ++i)
                wrong += data.columns[k][i] != double(i * k) ? 1 : 0;
            EXPECT_EQ(wrong, 0u) << "column " << k;
        }
    }
}

TEST(CsvReaderStreams, UnreadableAndEmptyText)
{
    std::istringstream failed("a,b\n1,2\n");
    failed.setstate(std::ios::failbit);
    EXPECT_THROW(csv::CSVReader(&failed, csv::CSVFormat::guess_csv()), std::runtime_error);
    EXPECT_THROW(csv::CSVReader(nullptr, csv::CSVFormat::guess_csv()), std::runtime_error);
    for (const char* text : { "", "\n\n  \r\n", "\xEF\xBB\xBF" }) {
        std::istringstream in(text);
        csv::CSVReader reader(&in, csv::CSVFormat::guess_csv());
        EXPECT_TRUE(reader.get_col_names().empty());
        csv::CSVRow row;
        EXPECT_FALSE(reader.read_row(row));
        EXPECT_TRUE(reader.read_columns({}).columns.empty());
    }
}

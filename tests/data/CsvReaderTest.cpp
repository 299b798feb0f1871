// The CSV reader: line ends, long lines, blank lines, quotes, the delimiter guess, strict rows,
// numbers, and the parallel column reader against a plain reading of the same text.

#include "CsvReader.h"
#include "FailingBuffer.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Everything the row reader yields for one text: header names, each row's fields, the physical
// line each row started on, the text of any error that ended the reading, and the delimiter in
// use.
struct Reading
{
    std::vector<std::string> names;
    Rows rows;
    std::vector<std::size_t> lines;
    std::string error;
    char delim = 0;
};

// Reads row by row until read_row returns false or throws; a std::runtime_error ends the loop but
// keeps the rows read before it, so a test can check both.
Reading readAll(const std::string& text, csv::CSVFormat format = csv::CSVFormat::guess_csv())
{
    Reading result;
    std::istringstream in(text);
    // Only blank, form feed and vertical tab are passed as trim characters; tab stays out of the
    // set here.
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

// Decimal commas are on, and the small chunk sizes the tests pass force rows to be split across
// chunk boundaries.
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
    // Compares bit patterns: two NaNs with the same bits are equal, while 0.0 and -0.0 are not,
    // because their sign bits differ.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What QString::toDouble in the C locale makes of a text: the reference for numbers.
bool qtNumber(const std::string& text, double& value)
{
    bool ok = false;
    value = QString::fromStdString(text).toDouble(&ok);
    // Setting a failed parse to 0 gives the value the reader is expected to report for a text that
    // is no number.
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
            // Chunks of 5 bytes are shorter than the 6-byte row "1,2,3\n", so every chunk boundary
            // falls inside a row, with one thread and with three.
            const csv::ColumnData data = readColumns(text, threads, 5);
            ASSERT_EQ(data.columns.size(), 3u);
            EXPECT_EQ(data.columns[0], (std::vector<double> { 1, 4, 7 }));
            EXPECT_EQ(data.columns[2], (std::vector<double> { 3, 6, 9 }));
        }
    }
}

TEST(CsvReaderLines, LongLineStaysOneRow)
{
    // 9998 x's plus ",1" give one line body of 10000 bytes, which must stay a single row.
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
    // The UTF-8 byte-order mark must not become part of the first column's name.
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
    // Each case names one quoting rule; the rows it must give follow the text.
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
    // A quoted header gives the names without their quotes.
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
    // ';' must win even where ',' appears in every row as a decimal comma; a preamble of comment
    // lines moves the header row to 2; one column falls back to ','.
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
    // The names and the two data rows most cases expect, with any trailing empty fields removed.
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
        // The row reader must agree with the guess: same names, the rows without trailing empties,
        // and the same error where a row really has a fourth value.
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
        // The row count, the count of values that failed with line and column of the first, and
        // the count of one-field rows skipped with the line of the first.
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
            // 64-byte chunks put the late failures in a later chunk than the header, so the first
            // place must be found across chunks.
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

// Quoted fields that run over line ends are read as before and counted, with the first one's
// line, column and line ends; the header's line is told with the rows before it, which were not
// read.
TEST(CsvReaderRows, QuotedFieldsOverLineEndsAndTheHeaderLineAreTold)
{
    struct Case
    {
        const char* name;
        std::string text;
        // Rows, the count of quoted fields over line ends with the line, column and line-end count
        // of the first, the header's line and the rows skipped before it.
        std::size_t rows, spans, spanLine, spanColumn, spanBreaks, headerLine, before;
    };
    // t, a = i and b = 2i for i below 10000; line 7 opens a quote that line 9001 closes.
    std::string long_ = "t,a,b\n";
    for (int i = 0; i < 10000; ++i) {
        const std::string line =
            std::to_string(i / 100) + '.' + std::to_string(i % 100 / 10) + std::to_string(i % 10)
            + ',' + std::to_string(i) + ',' + std::to_string(2 * i);
        long_ += i == 5 ? "0.05,5,\"10" : i == 8999 ? line + '"' : line;
        long_ += '\n';
    }
    const std::vector<Case> cases {
        { "one over thousands of lines", long_, 10000 - 8994, 1, 7, 2, 8994, 1, 0 },
        { "two, a blank line in the second", "t,a\n0,\"1\n\"\n1,\"2\n\n3\"\n2,4\n", 3, 2, 2, 1, 1,
            1, 0 },
        { "on one line", "t,a\n0,\"1\"\n", 1, 0, 0, 0, 0, 1, 0 },
        { "a name first, then a value", "t,\"a\nb\"\n0,\"1\n\n\"\n", 1, 2, 1, 1, 1, 1, 0 },
        { "a preamble", "# logger 7\n\nt,a\n0,1\n", 1, 0, 0, 0, 0, 3, 1 },
        { "blank lines before the header", "\n\nt,a\n0,1\n", 1, 0, 0, 0, 0, 3, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const unsigned threads : { 1u, 4u }) {
            const csv::ColumnData data = readColumns(c.text, threads, 64);
            EXPECT_TRUE(data.end.whole()) << data.end.text();
            EXPECT_EQ(data.rows, c.rows);
            EXPECT_EQ(data.spanning_fields, c.spans);
            EXPECT_EQ(data.spanning_line, c.spanLine);
            EXPECT_EQ(data.spanning_column, c.spanColumn);
            EXPECT_EQ(data.spanning_breaks, c.spanBreaks);
            EXPECT_EQ(data.header_line, c.headerLine);
            EXPECT_EQ(data.rows_before_header, c.before);
        }
    }
}

// UTF-16 and UTF-32 text is not read as bytes of text: by its byte-order mark, and UTF-16 by a
// first line with a zero in every second byte.
TEST(CsvReaderText, Utf16AndUtf32AreRefused)
{
    enum Refusal
    {
        None,
        Utf16,
        Utf32
    };
    // "t,a\n0,1\n" in UTF-16 little endian, 8 characters of 2 bytes: the 16 passed lengths keep
    // the embedded zero bytes.
    const std::string le("t\0,\0a\0\n\0" "0\0,\0" "1\0\n\0", 16);
    const std::string be("\0t\0,\0a\0\n" "\0" "0\0,\0" "1\0\n", 16);
    const std::vector<std::tuple<const char*, std::string, Refusal>> cases {
        { "UTF-16LE", "\xFF\xFE" + le, Utf16 },
        { "UTF-16BE", "\xFE\xFF" + be, Utf16 },
        { "UTF-16LE without mark", le, Utf16 },
        { "UTF-16BE without mark", be, Utf16 },
        { "UTF-16LE, CR line ends", std::string("t\0,\0a\0\r\0", 8), Utf16 },
        { "UTF-32LE", std::string("\xFF\xFE\0\0t\0\0\0,\0\0\0", 12), Utf32 },
        { "UTF-32BE", std::string("\0\0\xFE\xFF\0\0\0t\0\0\0,", 12), Utf32 },
        { "a zero in a field", std::string("t,a\0b\n0,1\n", 10), None },
        { "a zero in every second byte of a later line", std::string("t,a\n0\0,\0" "1\0\n", 11),
            None },
    };
    for (const auto& [name, text, refusal] : cases) {
        SCOPED_TRACE(name);
        std::istringstream in(text);
        // The reader refuses in its constructor; the check inside the try runs only where no
        // exception came.
        try {
            csv::CSVReader reader(&in, csv::CSVFormat::guess_csv());
            EXPECT_EQ(refusal, None);
        } catch (const csv::Utf16Text&) {
            EXPECT_EQ(refusal, Utf16);
        } catch (const csv::Utf32Text&) {
            EXPECT_EQ(refusal, Utf32);
        }
    }
}

using scopelix_test::FailingBuffer;

using scopelix_test::FailingBuffer;

namespace {

// "t,a" over the rows "i,2i" (line i + 2) for i below count, each with suffix, some lines
// replaced.
std::string pairs(std::size_t count, const std::map<std::size_t, std::string>& lines = {},
    const std::string& suffix = "")
{
    // Keys of lines are physical line numbers: row i stands on line i + 2, behind the header.
    std::string text = "t,a\n";
    for (std::size_t i = 0; i < count; ++i) {
        const auto line = lines.find(i + 2);
        text += line != lines.end() ? line->second
                                    : std::to_string(i) + ',' + std::to_string(2 * i) + suffix;
        text += '\n';
    }
    return text;
}

// The rows of pairs() a text holds up to its size: one per byte of about 8 rows of 6 digits.
std::size_t pairsFor(std::size_t bytes)
{
    std::size_t count = 0;
    // Grows the size of pairs(count) from its 4-byte header until it reaches bytes; for 10: 4,
    // then 8 after row 0, then 12 after row 1, so 2.
    for (std::size_t size = 4; size < bytes; ++count)
        size += std::to_string(count).size() + std::to_string(2 * count).size() + 2;
    return count;
}

// The whole lines of text within its first bytes, less the header's.
std::size_t rowsWithin(const std::string& text, std::size_t bytes)
{
    // Counts line ends within the first bytes, less the header's: a partial last line is not
    // counted, e.g. 10 bytes of "t,a\n0,0\n1,2\n" give 1.
    const auto end = text.begin() + std::ptrdiff_t(std::min(bytes, text.size()));
    return std::size_t(std::count(text.begin(), end, '\n')) - 1;
}

} // namespace

// Every way the column reader's reading ends, on one thread and on several: the end of the
// text, a bad row, a quote not closed, a stream that fails, a cancel. Each names its place and
// cause and keeps the rows before it (i and 2i, which the test wrote).
TEST(CsvReaderEnds, EveryWayTheReadingEnds)
{
    using Kind = csv::ReadEnd::Kind;
    struct Case
    {
        std::string name;
        std::string text;
        Kind kind;
        // The end's line, the bad row's fields and the header's; the rows kept.
        std::size_t line, fields, header, rows;
        // Where a stream fails, the bytes it gives before that: in blocks of block, seekable as
        // a file is, or 0 for a text that does not fail.
        std::size_t failAfter = 0;
        std::size_t block = 4096;
        bool cancel = false;
        // The row that ended the reading is the text's last line and no line end follows it.
        bool unended = false;
    };
    // Ten rows past the count that fills 500000 bytes, so that the bad row lies beyond that many
    // bytes of text.
    const std::size_t past = pairsFor(500000) + 10;
    const std::size_t window = pairsFor(300000);
    // About 6 MiB of rows, read below in 1 MiB blocks by the stream that fails.
    const std::string large = pairs(pairsFor(6u << 20));
    const std::string many = pairs(100000);
    const std::vector<Case> cases {
        { "the end of the text", pairs(10), Kind::EndOfData, 0, 0, 0, 10 },
        { "no line end at the end", pairs(10).substr(0, pairs(10).size() - 1), Kind::EndOfData, 0,
            0, 0, 10 },
        { "an empty field beyond the header's count", pairs(10, {}, ","), Kind::EndOfData, 0, 0, 0,
            10 },
        { "two of them", pairs(10, {}, ",,"), Kind::EndOfData, 0, 0, 0, 10 },
        { "a field too many", pairs(10, { { 7, "5,10,15" } }), Kind::BadRow, 7, 3, 2, 5 },
        { "a field too many in the last line, no line end after it", pairs(10) + "10,20,3",
            Kind::BadRow, 12, 3, 2, 10, 0, 4096, false, true },
        { "a field too many in the last line, its line end after it", pairs(10) + "10,20,3\r",
            Kind::BadRow, 12, 3, 2, 10 },
        { "a value after a trailing delimiter past the head",
            pairs(past + 5, { { past + 2, std::to_string(past) + ',' + std::to_string(2 * past) + ",9" } },
                ","),
            Kind::BadRow, past + 2, 3, 2, past },
        { "a bad row after 300 kB", pairs(window + 4, { { window + 2, "1,2,3" } }), Kind::BadRow,
            window + 2, 3, 2, window },
        { "a quote not closed at a row's start", pairs(10000, { { 7, "\"5,10" } }),
            Kind::OpenQuote, 7, 0, 0, 5 },
        { "a quote not closed in a field", pairs(10000, { { 7, "5,\"10" } }), Kind::OpenQuote, 7,
            0, 0, 5 },
        { "a quote not closed in the header", "t,\"a\n0,0\n1,2\n", Kind::OpenQuote, 1, 0, 0, 0 },
        { "a quote not closed in the last line, no line end after it", pairs(10) + "10,\"2",
            Kind::OpenQuote, 12, 0, 0, 10, 0, 4096, false, true },
        { "the stream fails", many, Kind::StreamFailed, 0, 0, 0, rowsWithin(many, 300001),
            300001 },
        { "the stream fails later", many, Kind::StreamFailed, 0, 0, 0, rowsWithin(many, 600000),
            600000 },
        { "the stream fails after the header", many, Kind::StreamFailed, 0, 0, 0, 0, 6 },
        { "the stream fails inside an open quote", pairs(100000, { { 7, "5,\"10" } }),
            Kind::StreamFailed, 0, 0, 0, 5, 200000 },
        { "a bad row before the stream fails", pairs(100000, { { 7, "5,10,15" } }), Kind::BadRow,
            7, 3, 2, 5, 200000 },
        { "a failure that sticks after blocks of 1 MiB", large, Kind::StreamFailed, 0, 0, 0,
            rowsWithin(large, 1u << 20), 1u << 20, 1u << 20 },
        { "cancelled", pairs(10), Kind::Cancelled, 0, 0, 0, 0, 0, 4096, true },
    };
    for (const Case& c : cases) {
        // One thread over one large chunk, four threads over the same, and four threads over
        // 5000-byte chunks must all end the same way.
        for (const auto& [threads, chunk] : { std::pair<unsigned, std::size_t> { 1, 1u << 20 },
                 std::pair<unsigned, std::size_t> { 4, 1u << 20 },
                 std::pair<unsigned, std::size_t> { 4, 5000 } }) {
            SCOPED_TRACE(c.name + ", " + std::to_string(threads) + " threads, chunks of "
                + std::to_string(chunk));
            std::istringstream text(c.text);
            // Made for every case, but read only where failAfter is not 0; the last argument makes
            // it seekable, as a file is.
            FailingBuffer failing(c.text, c.failAfter, c.block, true);
            std::istream stream(&failing);
            std::istream& in = c.failAfter != 0 ? stream : text;
            csv::CSVReader reader(&in, csv::CSVFormat::guess_csv().trim({ ' ', '\f', '\v' }));
            ASSERT_EQ(reader.get_col_names().size(), 2u);
            // Already set, so a reading given this flag is cancelled before keeping any row.
            const std::atomic<bool> cancel { true };
            csv::ColumnOptions options;
            options.threads = threads;
            options.chunk_bytes = chunk;
            options.cancel = c.cancel ? &cancel : nullptr;
            const csv::ColumnData data = reader.read_columns(options);
            EXPECT_EQ(data.end.kind, c.kind) << data.end.text();
            EXPECT_EQ(data.end.line, c.line);
            EXPECT_EQ(data.end.fields, c.fields);
            EXPECT_EQ(data.end.header_fields, c.header);
            EXPECT_EQ(data.end.cause, c.kind == Kind::StreamFailed ? "Input/output error" : "");
            // The end's own row count must equal the rows the columns hold.
            EXPECT_EQ(data.end.rows, data.rows);
            EXPECT_EQ(data.end.unended, c.unended);
            ASSERT_EQ(data.rows, c.rows);
            ASSERT_EQ(data.columns.size(), 2u);
            ASSERT_EQ(data.columns[0].size(), c.rows);
            ASSERT_EQ(data.columns[1].size(), c.rows);
            // Exact values i and 2i show that no row was lost, repeated or reordered across chunks
            // and threads.
            for (std::size_t i = 0; i < c.rows; ++i) {
                ASSERT_EQ(data.columns[0][i], double(i)) << "row " << i;
                ASSERT_EQ(data.columns[1][i], double(2 * i)) << "row " << i;
            }
        }
    }
}

// What the end says, as the text sources show it.
TEST(CsvReaderEnds, WhatAnEndSays)
{
    using Kind = csv::ReadEnd::Kind;
    // Builds a ReadEnd by hand, so that text() is checked apart from any reading.
    const auto end = [](Kind kind, std::size_t line, std::size_t fields, std::size_t header,
                         const std::string& cause) {
        csv::ReadEnd result;
        result.kind = kind;
        result.line = line;
        result.fields = fields;
        result.header_fields = header;
        result.cause = cause;
        return result;
    };
    // A whole reading and a cancel both have no text to show.
    EXPECT_EQ(end(Kind::EndOfData, 0, 0, 0, "").text(), "");
    EXPECT_EQ(end(Kind::Cancelled, 0, 0, 0, "").text(), "");
    EXPECT_EQ(end(Kind::BadRow, 12, 3, 2, "").text(), "Line 12: the row has 3 fields, the header 2");
    EXPECT_EQ(end(Kind::OpenQuote, 7, 0, 0, "").text(), "Line 7: a quote is not closed");
    EXPECT_EQ(end(Kind::StreamFailed, 0, 0, 0, "Input/output error").text(),
        "the text cannot be read to its end: Input/output error");
    // The row reader throws the same words.
    const Reading quote = readAll(pairs(10, { { 7, "5,\"10" } }));
    EXPECT_EQ(quote.rows.size(), 5u);
    EXPECT_EQ(quote.error, "Line 7: a quote is not closed");
}

TEST(CsvReaderRows, StrictRowsFailAtTheirLine)
{
    using Kind = csv::ReadEnd::Kind;
    struct Case
    {
        // Each case puts one bad line into a text of 3-column rows; the rows before it must all be
        // kept.
        const char* name;
        std::size_t badLine; // 1-based; 0 for none
        std::size_t rowsBefore;
        const char* bad = "1,2\n";
        Kind kind = Kind::BadRow;
    };
    // Rows of 6 bytes: line 100001 lies beyond the reader's first 500,000 bytes.
    for (const Case& c : { Case { "early", 3, 1 }, Case { "late", 2001, 1999 },
             Case { "a quote not closed beyond the first read", 100001, 99999, "1,\"2,3\n",
                 Kind::OpenQuote } }) {
        SCOPED_TRACE(c.name);
        std::string text = "a,b,c\n";
        // At least 2100 lines, and 99 after the bad line, so that the bad line is never the text's
        // last.
        for (std::size_t line = 2; line <= std::max<std::size_t>(2100, c.badLine + 99); ++line)
            text += line == c.badLine ? c.bad : "1,2,3\n";
        const Reading reading = readAll(text);
        EXPECT_EQ(reading.rows.size(), c.rowsBefore);
        EXPECT_NE(reading.error.find("Line " + std::to_string(c.badLine) + ":"), std::string::npos)
            << reading.error;
        for (const unsigned threads : { 1u, 4u }) {
            // Chunks of 1000 bytes put the late cases many chunks past the first.
            const csv::ColumnData data = readColumns(text, threads, 1000);
            EXPECT_EQ(data.end.kind, c.kind);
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
        // Values must agree bit for bit, or both be NaN of any sign.
        EXPECT_TRUE(sameValue(field.get_double(), expected)
            || (std::isnan(field.get_double()) && std::isnan(expected)))
            << "[" << text << "] " << field.get_double() << " vs " << expected;
    }

    // Random texts from the characters numbers are made of, and some that they are not.
    const std::vector<std::string> pieces { "0", "1", "9", "5", ".", "e", "E", "+", "-", " ", "\t",
        "x", "n", "a", "i", "f", ",", "\xE2\x88\x92", "\xC2\xA0", "\xEF\xBB\xBF", "\xC3", "0", "00",
        "e-3", "e+308", "e400" };
    // A fixed seed makes the 50000 texts the same on every run.
    std::mt19937 random(20240611u);
    for (int n = 0; n < 50000; ++n) {
        std::string text;
        // Each text joins 1 to 7 pieces chosen at random.
        const int length = 1 + int(random() % 7);
        for (int k = 0; k < length; ++k)
            text += pieces[random() % pieces.size()];
        double expected = 0;
        const bool number = qtNumber(text, expected);
        double value = -1;
        ASSERT_EQ(csv::parse_number(text, value), number) << "[" << text << "]";
        // NaN is skipped here, as it never compares equal to itself.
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
            // Where the plain text is no number, commas turn to points once more, as the decimal
            // comma does; a field that still fails stays 0.
            if (!qtNumber(field, value)) {
                std::replace(field.begin(), field.end(), ',', '.');
                qtNumber(field, value);
            }
            expected[j].push_back(value);
        }
    }
    // From 1 byte, which splits every row and quote, up to 1 MiB, which holds the whole text.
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
    // Row i holds the case's text in column 1 behind its number, with 7 after it, so trimming at
    // the field's end is tested inside a line.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        commaText += std::to_string(i) + ";" + cases[i].comma + ";7\n";
        pointText += std::to_string(i) + ";" + cases[i].point + ";7\n";
    }
    for (const bool comma : { true, false }) {
        SCOPED_TRACE(comma ? "decimal comma" : "decimal point");
        std::istringstream in(comma ? commaText : pointText);
        csv::CSVReader reader(&in, csv::CSVFormat::guess_csv().trim({ ' ', '\f', '\v' }));
        // The delimiter guess must pick ';' even with commas in every second field.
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
    // Rows of five fields until the text passes 11 MiB.
    while (text.size() < (std::size_t(11) << 20)) {
        text += std::to_string(rows * 1e-3);
        for (int k = 0; k < 4; ++k) {
            // 53 random bits scaled by a power of two from -60 to -21, with a random sign; printed
            // alternately with 6 and with 17 digits.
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
            // strtod parses each field; next + 1 steps past the comma or line end behind it.
            expected[j].push_back(std::strtod(p, &next));
            p = next + 1;
        }
        start = end + 1;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("large.csv")).toStdString();
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before it is opened to read.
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
        // At 1 MiB a chunk, over 11 MiB of text must have been split into more than five chunks.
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
            // For "rows shorter later" rows below 3000 are padded to 12 digits; for the other case
            // rows from 3000 on are padded.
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
        // 64 KiB chunks keep the first chunk, from which the columns are sized, within the first
        // 3000 rows.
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
    // A stream already failed and a null stream are both refused with a runtime_error by the
    // constructor.
    failed.setstate(std::ios::failbit);
    EXPECT_THROW(csv::CSVReader(&failed, csv::CSVFormat::guess_csv()), std::runtime_error);
    EXPECT_THROW(csv::CSVReader(nullptr, csv::CSVFormat::guess_csv()), std::runtime_error);
    // An empty text, one of blank lines only, and a lone byte-order mark give no names, no row and
    // no columns, and throw nothing.
    for (const char* text : { "", "\n\n  \r\n", "\xEF\xBB\xBF" }) {
        std::istringstream in(text);
        csv::CSVReader reader(&in, csv::CSVFormat::guess_csv());
        EXPECT_TRUE(reader.get_col_names().empty());
        csv::CSVRow row;
        EXPECT_FALSE(reader.read_row(row));
        EXPECT_TRUE(reader.read_columns({}).columns.empty());
    }
}

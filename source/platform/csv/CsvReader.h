#pragma once

// The CSV reader the text sources are built on: what the system expects of it.
//
// - Text comes from any std::istream (a file, clipboard text, a zip member held in memory). A
//   UTF-8 byte-order mark at the start is skipped. Line ends are LF, CR and CRLF; lines of any
//   length are read whole.
// - Every physical line loses the white space (isspace) at both of its ends, except the
//   delimiter itself: in tab-separated text an empty first or last field stays a field. Lines
//   with nothing left add nothing.
// - Fields follow RFC 4180 with the format's quote character: a quoted field may hold
//   delimiters, doubled quotes and line breaks (its physical lines are trimmed as above and joined
//   by one line feed). The format's trimmed characters are removed around every field, also
//   before an opening and after a closing quote, never inside the quotes.
// - With several candidate delimiters the reader guesses one, and the header row, from the head
//   of the text (see guess_format). The rows before the header row are not read.
// - Empty fields at the end of a row beyond the header's count are a trailing delimiter, no
//   field (also in the header row the guess takes).
// - Rows are strict: a row whose field count differs from the header's ends the reading there
//   (read_row throws a std::runtime_error naming the row's first physical line, 1-based, blank
//   lines counted), except a row of a single field, which is skipped (and counted). A quote that
//   is not closed by the end of the text ends the reading at its line, whatever the field count.
// - A text that starts with the byte-order mark of UTF-16 or UTF-32, or whose first line has a
//   zero in every second byte (UTF-16 without its mark), is not read (Utf16Text, Utf32Text).
// - A stream that fails while it is read (an input/output error) is not taken for the end of the
//   text: the text up to the last whole line before the failure is read, and the failure is told
//   (get_read_error, ReadEnd::StreamFailed).
// - A field is numeric when all of it is a decimal number as QString::toDouble reads it in the C
//   locale: blanks around it, sign, digits, point, exponent, "inf" and "nan"; no hexadecimal, no
//   group separators, no overflow.
// - read_columns parses the rest of the text into one vector of doubles per column, optionally
//   on several threads with results identical to one thread's; it stops at a cancel flag between
//   chunks and joins its helper threads before it returns. Its result says why the reading ended
//   (ReadEnd) and what it changed of the text (ColumnData's notes). The columns are sized from
//   the rows of text read, never from a length the stream only claims.

#include <atomic>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace csv {

// How text is split: candidate delimiters, quote character, header row and trimmed characters.
class CSVFormat
{
public:
    // One delimiter, the comma; quote '"'; header row 0; nothing trimmed.
    CSVFormat();
    // The candidates comma, vertical bar, tab, semicolon and caret, to be guessed among.
    static CSVFormat guess_csv();

    CSVFormat& delimiter(char delim);
    CSVFormat& delimiter(const std::vector<char>& candidates);
    CSVFormat& quote(char quote);
    // Rows to skip before the header row; a guess replaces it.
    CSVFormat& header_row(int row);
    CSVFormat& trim(const std::vector<char>& chars);

    // The delimiter: the first candidate (after a guess the only one).
    char get_delim() const;
    const std::vector<char>& get_possible_delims() const;
    char get_quote_char() const;
    int get_header() const;
    const std::vector<char>& get_trim_chars() const;

private:
    std::vector<char> mDelimiters;
    char mQuote = '"';
    int mHeader = 0;
    std::vector<char> mTrim;
};

struct CSVGuessResult
{
    char delim = ',';
    int header_row = 0;
    // The header's field count, 0 when no candidate reached 2.
    std::size_t columns = 0;
    // Rows of the head (or the header) end with empty fields beyond the header's count, as some
    // loggers write: a trailing delimiter.
    bool trailing_delimiter = false;
};

// Thrown by the reader for UTF-16 text: a text that starts with its byte-order mark (FF FE or
// FE FF), or whose first line has a zero in every second byte.
class Utf16Text : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Thrown by the reader for a text that starts with the byte-order mark of UTF-32 (FF FE 00 00
// or 00 00 FE FF).
class Utf32Text : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The guess over a head of text. For each candidate every row has the quote-aware field count n
// and the count s without the empty fields at its end; a row of n >= 2 fits a width m where
// s <= m <= n (the empty fields beyond m are a trailing delimiter). m >= 2 is the width that the
// most rows fit, then the one that most rows fill exactly (s == m), then the larger. The
// candidate whose m most rows fit wins, then the larger m, then the earlier candidate; its header
// row is the first row that fits m. When no candidate reaches m >= 2: the first candidate, header
// row 0. A head cut inside a row (not at the text's end) ignores that row.
CSVGuessResult guess_format(std::string_view head, const std::vector<char>& candidates,
    const CSVFormat& format, bool headIsWholeText = true);

// True when text is a decimal number as QString::toDouble reads it in the C locale (value in
// value); false, and value 0, for anything else. Overflow and underflow to zero are no number.
bool parse_number(std::string_view text, double& value);

class CSVField
{
public:
    explicit CSVField(std::string_view text)
        : mText(text)
    {
    }
    std::string_view get_sv() const { return mText; }
    bool is_num() const;
    // The number, 0 for a field that is no number.
    double get_double() const;

private:
    std::string_view mText;
};

class CSVRow
{
public:
    std::size_t size() const { return mFields.size(); }
    CSVField operator[](std::size_t i) const { return CSVField(mFields.at(i)); }
    const std::vector<std::string>& fields() const { return mFields; }
    // 1-based physical line of the row's first line, blank lines counted.
    std::size_t line() const { return mLine; }

private:
    friend class CSVReader;
    std::vector<std::string> mFields;
    std::size_t mLine = 0;
};

struct ColumnOptions
{
    // A field that is no number is read again with every ',' as '.'; what still fails is 0.
    bool decimal_comma = false;
    // Parsing threads: 0 one per core, 1 everything on the calling thread.
    unsigned threads = 0;
    // Text per chunk handed to a parsing thread.
    std::size_t chunk_bytes = std::size_t(1) << 20;
    // Checked before each chunk; once set no further chunk is parsed or kept.
    const std::atomic<bool>* cancel = nullptr;
    // Called after each chunk whose rows are kept, with the number of such chunks so far; calls
    // are serialised but may come from any parsing thread.
    std::function<void(std::size_t)> on_chunk;
};

// Why the reading of the rows ended. Only EndOfData is the whole text; at every other end the
// rows before it are kept (rows), and Cancelled keeps none.
struct ReadEnd
{
    enum class Kind
    {
        // The text was read to its end.
        EndOfData,
        // A row whose field count differs from the header's (line, fields, header_fields).
        BadRow,
        // A quote that is not closed by the end of the text (line: where it opens).
        OpenQuote,
        // The stream failed before its end (cause: the system's text for the error); the rows of
        // the whole lines before the failure are kept.
        StreamFailed,
        // The cancel flag stopped the reading.
        Cancelled
    };

    Kind kind = Kind::EndOfData;
    // 1-based physical line, blank lines counted; 0 where the kind has none.
    std::size_t line = 0;
    std::size_t fields = 0;
    std::size_t header_fields = 0;
    std::string cause;
    // The rows kept before the end.
    std::size_t rows = 0;
    // For a row that ended the reading: no line end follows its start, it is the text's last
    // line as a writer still at it leaves it.
    bool unended = false;

    bool whole() const { return kind == Kind::EndOfData; }
    // A row that ended the reading: a bad row or an open quote.
    bool badRow() const { return kind == Kind::BadRow || kind == Kind::OpenQuote; }
    // What ended the reading: "Line <l>: the row has <n> fields, the header <m>", "Line <l>: a
    // quote is not closed", "the text cannot be read to its end: <cause>"; empty for EndOfData
    // and Cancelled.
    std::string text() const;
};

struct ColumnData
{
    // One vector per column, all of the same length.
    std::vector<std::vector<double>> columns;
    std::size_t rows = 0;
    ReadEnd end;

    // What the reading changed of the text, with the place of the first of each kind (1-based
    // physical lines, 0-based columns):
    // fields that were no number (after the decimal-comma retry) and became 0;
    std::size_t failed = 0;
    std::size_t failed_line = 0;
    std::size_t failed_column = 0;
    // rows of a single field, which were skipped;
    std::size_t skipped_rows = 0;
    std::size_t skipped_line = 0;
    // quoted fields that run over line ends (the header's names among them), the first one's line
    // ends and the line it ends on;
    std::size_t spanning_fields = 0;
    std::size_t spanning_line = 0;
    std::size_t spanning_column = 0;
    std::size_t spanning_breaks = 0;
    // the header row's line and the rows before it, which were not read.
    std::size_t header_line = 0;
    std::size_t rows_before_header = 0;

    std::size_t chunks = 0;
};

class CSVReader
{
public:
    // Reads the head of source, settles the delimiter and reads the header row. source stays
    // the caller's and must outlive the reader's reading. Throws std::runtime_error when the
    // stream cannot be read at all, Utf16Text and Utf32Text for UTF-16 and UTF-32 text.
    CSVReader(std::istream* source, CSVFormat format);
    ~CSVReader();
    CSVReader(const CSVReader&) = delete;
    CSVReader& operator=(const CSVReader&) = delete;

    // The header row's fields; empty for a text without any row.
    const std::vector<std::string>& get_col_names() const;
    // The format with the settled delimiter and header row.
    CSVFormat get_format() const;
    // The 1-based physical line of the header row, 0 when there is none.
    std::size_t get_header_line() const;
    // Whether rows of the head end with a trailing delimiter, whose empty fields are no column.
    bool has_trailing_delimiter() const;
    // The rows before the header row, which are not read.
    std::size_t rows_before_header() const;
    // Why the stream failed so far, empty when it did not.
    const std::string& get_read_error() const;
    // The 1-based line of a quote that the header row's last field opens and the text does not
    // close (that field runs to the end of the text, and no row follows); 0 for none.
    std::size_t header_open_quote() const;

    // The next row; false when none is left. Throws std::runtime_error (ReadEnd::text) for a row
    // whose field count differs from the header's and for a quote not closed (the rows before it
    // have been handed out).
    bool read_row(CSVRow& row);
    // The rest of the text as numbers per column. Every end of the reading is reported in the
    // result (ColumnData::end), not thrown; only memory running out throws (std::bad_alloc).
    ColumnData read_columns(const ColumnOptions& options);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace csv

#pragma once

#include "CsvReader.h"
#include "MyIO.h"

#include <QString>

class QElapsedTimer;

#include <atomic>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class DataSource;

// What the text sources' init leaves for open: a delimited text parsed on the loading thread
// into one vector of samples per column, so that open on the GUI thread only builds the IOs.
struct TextTable
{
    std::vector<std::string> names;
    std::vector<std::vector<double>> columns;
    // Each column's minimum, maximum and order, taken on the loading thread with the columns.
    std::vector<MyIO::Summary> summaries;
    // Rows read.
    std::size_t rows = 0;
    // Values that were no number and became 0; the first one's 1-based line and 0-based column.
    std::size_t failed = 0;
    std::size_t failedLine = 0;
    std::size_t failedColumn = 0;
    // Rows of a single field, which were skipped, and the line of the first.
    std::size_t skippedRows = 0;
    std::size_t skippedLine = 0;
    // Quoted fields that run over line ends; the first one's line, 0-based column and line ends.
    std::size_t spanningFields = 0;
    std::size_t spanningLine = 0;
    std::size_t spanningColumn = 0;
    std::size_t spanningBreaks = 0;
    // The header row's 1-based line, and the rows before it, which were not read.
    std::size_t headerLine = 0;
    std::size_t rowsBeforeHeader = 0;
    // Why the reading ended: the end of the text, or a stop whose rows before it are in columns
    // (csv::ReadEnd: a bad row or a quote not closed, a stream that failed, with its cause).
    csv::ReadEnd end;
};

// Where the table holds only the first part of the text (a row that ended the reading, a quote
// not closed, a read that failed; csv::ReadEnd::text): what ended it, "; the first <n> rows were
// read" and the notes below; empty for a table of the whole text.
QString partialReadText(const TextTable& table);
// What the reading changed of a text it read whole, each part after "; ": "line <h> is taken as
// the header; the <n> lines before it were not read", "<n> values are no number and were read as
// 0, the first at line <l>, column "<name>"", "<n> rows of one field were skipped, the first at
// line <l>" and "the quoted field at line <l>, column "<name>", runs over <n> line ends to line
// <e>" ("<n> quoted fields run over line ends, the first at line <l>, ..." for more) (singular
// forms for 1); empty when it changed nothing.
QString readNotes(const TextTable& table);

// How one read runs: a flag that stops it between chunks, an observer of the parsed chunks
// (called on a parsing thread), the number of parsing threads (0: one per core).
struct TextReadControl
{
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(std::size_t)> onChunk;
    unsigned threads = 0;
};

enum class TextReadStatus
{
    Ok,
    NoHeader,
    Cancelled,
    RuntimeError,
    OtherError,
    UnknownError,
    // Memory ran out; nothing of the text is kept.
    OutOfMemory,
    // A column name too long for a text that is one (what says which and the limit).
    NameTooLong,
    // More columns than a text may have (what says how many and the limit).
    TooManyColumns,
    // UTF-16 and UTF-32 text, which the reader does not read.
    Utf16,
    Utf32,
    // The stream failed before any row was read (what is the cause).
    ReadFailed
};

struct TextAttempt
{
    TextReadStatus status = TextReadStatus::UnknownError;
    // The exception's text for the two error kinds that have one.
    QString what;
    // Set for Ok, and for NoHeader (a table without columns).
    std::unique_ptr<TextTable> table;
    // For NameTooLong and TooManyColumns: the 1-based line of the header refused.
    std::size_t headerLine = 0;
};

// The reader formats of the text sources: the guess among comma, vertical bar, tab, semicolon
// and caret, and the fallback without the comma.
csv::CSVFormat firstTextFormat();
csv::CSVFormat secondTextFormat();

// Reads all of stream with format; never throws. Logs the settled delimiter at debug level. A
// header of more than 65535 columns is TooManyColumns: every column becomes an IO of about a
// kilobyte, so that a few bytes per column name would otherwise take a thousand times as much.
// A column name of more than MyIO::kMaxNameBytes (4094) bytes is NameTooLong (such names come
// from a damaged file, or one that is no text at all). A header whose last field opens a quote
// that the text does not close is a table of the names before that field and no row, ended
// by the open quote at its line, whatever that field swallowed. The columns grow only while the
// memory available takes them; a growth beyond it is OutOfMemory.
TextAttempt readTextTable(
    std::istream& stream, const csv::CSVFormat& format, const TextReadControl& control);

// The IOs of table for source (the open algorithm the text sources share): one IO of type
// "Double" per column, later columns whose valid names repeat an earlier one renamed with
// "_2", "_3", ...; a time IO "t" copied from the first column when no column is named "t"; the
// view type from the settings. A null table gives only an empty "t". They replace the source's
// IOs and its time IO (DataSource::replaceIOs).
void buildTextIOs(DataSource& source, const QString& path, std::unique_ptr<TextTable> table);

// The text that reports a failed attempt: noHeader when the text had no header row, reading
// followed by the exception's text for a std::runtime_error, "Read error: not enough memory for "
// and file when memory ran out, "Read error: ", file, ": " and which name for a name too long
// (how many columns for too many),
// "Read error: ", file and " is UTF-16 text, which is not read" for UTF-16 (alike for UTF-32), "Read error: ", file,
// ": " and the cause for a stream that failed before any row,
// "Read error: " and the text for another exception, "Read error" otherwise; empty for Ok and
// Cancelled.
QString attemptError(const TextAttempt& attempt, const QString& noHeader, const QString& reading,
    const QString& file);

// A failed attempt that refuses the text (memory ran out, a name too long, too many columns,
// UTF-16 or UTF-32 text, a stream that failed before any row) stops the source's
// init with this std::runtime_error of attemptError's text, so that the source does not open;
// after any other failure it opens with only an empty "t".
bool refusesText(const TextAttempt& attempt);
[[noreturn]] void throwRefusal(const TextAttempt& attempt, const QString& file);

// "Read error: not enough memory for " and file: what every source of a file says when memory
// runs out while it reads or builds it.
QString notEnoughMemoryText(const QString& file);
// Stops a source's init or open with that text as std::runtime_error: the file does not open.
[[noreturn]] void throwNotEnoughMemory(const QString& file);

// Logs "load " and the elapsed milliseconds at info level.
void logLoadTime(const QElapsedTimer& timer);

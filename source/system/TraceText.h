#pragma once

#include "SampleBuffer.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

class QIODevice;

// Trace text: the delimited text of samples that saving, copying and the batch export write. A
// header line of quoted column names, then one line per row of quoted numbers, every line ending
// in "\n"; a column without a sample at a row gets 0 there.

// The most bytes numberText writes: sign, 15 digits, point, "E", exponent sign and three digits.
constexpr int maxNumberText = 24;

// value exactly as QString::number(value, 'G', 15) writes it ("NAN", "INF", "-INF", "0" for
// either zero, fixed notation from 1E-04 up to 15 integer digits, otherwise an upper-case "E"
// with at least two exponent digits; a tie at the 16th digit rounds away from zero), with
// decimal in place of ".". Writes at most maxNumberText bytes to out and returns their number.
// Any thread.
int numberText(double value, char decimal, char* out);
QString numberText(double value, char decimal = '.');

// Separator and decimal character of trace text; the quote encloses every field.
struct TraceFormat
{
    char separator = ',';
    char decimal = '.';
    char quote = '"';
};

// The separators of this system, read from QLocale::system() once per process unless a test set
// them: the decimal character is the locale's decimal point when that is one ASCII character,
// else "."; the list separator is ";" where that decimal character is ",", else ",".
class TextSeparators
{
public:
    static char decimal();
    static char list();
    // A test's decimal character; 0 brings back the system's.
    static void setDecimalForTests(char decimal);
};

// The flavour a save dialog's filter chooses, searched case-sensitively, "CSV Excel" first:
// "CSV Excel" the system's list separator and decimal character, "CSV International Standard"
// comma and point, anything else TAB and the system's decimal character.
TraceFormat traceFormatFor(const QString& filter);

// The columns of one trace text: copies of the samples, the first column giving the rows.
struct TraceColumns
{
    // Header fields as written (without quotes).
    QStringList names;
    // The columns' samples, shared with the IOs they come from: an export copies none.
    std::vector<SampleBuffer::Shared> values;
    // The rows written: [firstRow, endRow) of the first column.
    std::size_t firstRow = 0;
    std::size_t endRow = 0;

    bool isEmpty() const { return values.empty(); }
};

// Writes the header and the rows of columns into device as they are made, through buffers of
// bounded size; nothing when columns is empty. Rows are formatted in blocks on threads threads
// (0: one per core), which gives the same bytes as one. Throws std::runtime_error with the
// device's error text when a write fails, and before anything is written with
// MyIO::columnNameTooLong for a header name the reader of trace text would refuse. device is
// used on the calling thread only.
void writeTraceText(QIODevice& device, const TraceColumns& columns, const TraceFormat& format,
    unsigned threads = 0);

// The most bytes writeTraceText writes for columns.
std::size_t traceTextBound(const TraceColumns& columns);

// The lines writeTraceText writes, without their line feeds; the same refusal of a name.
QStringList traceTextLines(const TraceColumns& columns, const TraceFormat& format);

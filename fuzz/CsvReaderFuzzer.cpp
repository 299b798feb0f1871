// Any bytes as delimited text: the row reader and the column reader (on one thread, and on three
// threads with small chunks) must agree on every row, value and the line where the reading ended;
// UTF-16 and UTF-32 text is refused by all of them alike. A stream that fails part-way keeps a
// first part of those rows and says so.

#include "CsvReader.h"
#include "FailingBuffer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Rows
{
    std::vector<std::vector<double>> columns;
    std::size_t failed = 0;
    bool bad = false;
    std::size_t badLine = 0;
};

double value(const std::string& field, std::size_t& failed)
{
    double v = 0;
    if (csv::parse_number(field, v))
        return v;
    std::string comma = field;
    std::replace(comma.begin(), comma.end(), ',', '.');
    if (comma != field && csv::parse_number(comma, v))
        return v;
    ++failed;
    return 0;
}

bool same(const std::vector<double>& a, const std::vector<double>& b, std::size_t n)
{
    return a.size() >= n && b.size() >= n
        && (n == 0 || std::memcmp(a.data(), b.data(), n * sizeof(double)) == 0);
}

csv::CSVFormat format()
{
    return csv::CSVFormat::guess_csv().trim({ ' ', '\f', '\v' });
}

enum class Refusal
{
    None,
    Utf16,
    Utf32
};

// The reader over in, or the refusal of the text.
std::optional<csv::CSVReader> open(std::istream& in, Refusal& refusal)
{
    refusal = Refusal::None;
    try {
        return std::optional<csv::CSVReader>(std::in_place, &in, format());
    } catch (const csv::Utf16Text&) {
        refusal = Refusal::Utf16;
    } catch (const csv::Utf32Text&) {
        refusal = Refusal::Utf32;
    }
    return std::nullopt;
}

// The line that a row reader's error names: "Line <n>: ...".
std::size_t errorLine(const std::string& what)
{
    if (what.compare(0, 5, "Line ") != 0)
        __builtin_trap();
    return std::stoul(what.substr(5));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    Rows rows;
    std::vector<std::string> names;
    char delim = 0;
    std::size_t headerLine = 0;
    Refusal refused = Refusal::None;
    {
        std::istringstream in(text);
        std::optional<csv::CSVReader> reader = open(in, refused);
        if (reader) {
            names = reader->get_col_names();
            delim = reader->get_format().get_delim();
            headerLine = reader->get_header_line();
            rows.columns.resize(names.size());
            csv::CSVRow row;
            try {
                while (reader->read_row(row)) {
                    if (row.size() != names.size())
                        __builtin_trap();
                    for (std::size_t j = 0; j < row.size(); ++j)
                        rows.columns[j].push_back(value(row.fields()[j], rows.failed));
                }
            } catch (const std::runtime_error& error) {
                rows.bad = true;
                rows.badLine = errorLine(error.what());
            }
        }
    }
    const std::size_t count = rows.columns.empty() ? 0 : rows.columns.front().size();

    const std::size_t small = std::max<std::size_t>(size / 16, 1 + (size > 0 ? data[0] % 64 : 0));
    for (const auto& [threads, chunk] : { std::pair<unsigned, std::size_t> { 1, 1 << 20 },
             std::pair<unsigned, std::size_t> { 3, small } }) {
        std::istringstream in(text);
        Refusal refusal = Refusal::None;
        std::optional<csv::CSVReader> reader = open(in, refusal);
        if (refusal != refused)
            __builtin_trap();
        if (!reader)
            continue;
        if (reader->get_col_names() != names)
            __builtin_trap();
        csv::ColumnOptions options;
        options.threads = threads;
        options.chunk_bytes = chunk;
        options.decimal_comma = true;
        const csv::ColumnData columns = reader->read_columns(options);
        if (names.empty())
            continue;
        const csv::ReadEnd& end = columns.end;
        if (end.badRow() != rows.bad || columns.failed != rows.failed
            || (rows.bad && end.line != rows.badLine) || end.rows != columns.rows
            || columns.rows != count
            || (!end.whole() && !end.badRow()))
            __builtin_trap();
        for (std::size_t j = 0; j < names.size(); ++j) {
            if (columns.columns[j].size() != count || !same(columns.columns[j], rows.columns[j], count))
                __builtin_trap();
        }
    }

    // Failing part-way: a first part of the rows, and the failure told.
    if (refused != Refusal::None || names.empty() || size < 2)
        return 0;
    const std::size_t failAfter = 1 + data[size - 1] * size / 256;
    scopelix_test::FailingBuffer buffer(text, failAfter, 7);
    std::istream in(&buffer);
    Refusal refusal = Refusal::None;
    std::optional<csv::CSVReader> reader = open(in, refusal);
    if (!reader || reader->get_col_names() != names || reader->get_format().get_delim() != delim
        || reader->get_header_line() != headerLine)
        return 0; // the guess saw less of the text
    csv::ColumnOptions options;
    options.threads = 1;
    options.decimal_comma = true;
    const csv::ColumnData part = reader->read_columns(options);
    const csv::ReadEnd& end = part.end;
    // The stream fails before its end (it serves at most all of the text): only a row that ended
    // the reading before the failure, the same row as in the whole text, is another end.
    if (part.rows > count || end.rows != part.rows
        || (end.badRow() ? !rows.bad || end.line != rows.badLine || part.rows != count
                         : end.kind != csv::ReadEnd::Kind::StreamFailed))
        __builtin_trap();
    for (std::size_t j = 0; j < names.size(); ++j) {
        if (part.columns[j].size() != part.rows || !same(part.columns[j], rows.columns[j], part.rows))
            __builtin_trap();
    }
    return 0;
}

// Any bytes as delimited text: the row reader and the column reader (on one thread, and on three
// threads with small chunks) must agree on every row, value and bad-row line.

#include "CsvReader.h"

#include <algorithm>
#include <cstring>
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

bool same(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size()
        && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

csv::CSVFormat format()
{
    return csv::CSVFormat::guess_csv().trim({ ' ', '\f', '\v' });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    Rows rows;
    std::vector<std::string> names;
    {
        std::istringstream in(text);
        csv::CSVReader reader(&in, format());
        names = reader.get_col_names();
        rows.columns.resize(names.size());
        csv::CSVRow row;
        try {
            while (reader.read_row(row)) {
                if (row.size() != names.size())
                    __builtin_trap();
                for (std::size_t j = 0; j < row.size(); ++j)
                    rows.columns[j].push_back(value(row.fields()[j], rows.failed));
            }
        } catch (const std::runtime_error& error) {
            rows.bad = true;
            const std::string what = error.what();
            rows.badLine = std::stoul(what.substr(5));
        }
    }

    const std::size_t small = std::max<std::size_t>(size / 16, 1 + (size > 0 ? data[0] % 64 : 0));
    for (const auto& [threads, chunk] : { std::pair<unsigned, std::size_t> { 1, 1 << 20 },
             std::pair<unsigned, std::size_t> { 3, small } }) {
        std::istringstream in(text);
        csv::CSVReader reader(&in, format());
        if (reader.get_col_names() != names)
            __builtin_trap();
        csv::ColumnOptions options;
        options.threads = threads;
        options.chunk_bytes = chunk;
        options.decimal_comma = true;
        const csv::ColumnData columns = reader.read_columns(options);
        if (names.empty())
            continue;
        if (columns.end.badRow() != rows.bad || columns.failed != rows.failed
            || (rows.bad && columns.end.line != rows.badLine))
            __builtin_trap();
        for (std::size_t j = 0; j < names.size(); ++j) {
            if (!same(columns.columns[j], rows.columns[j]))
                __builtin_trap();
        }
    }
    return 0;
}

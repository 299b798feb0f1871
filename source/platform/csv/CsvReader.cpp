#include "CsvReader.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <istream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace csv {

namespace {

// Text read for the delimiter guess.
constexpr std::size_t kHeadSize = 500000;
// Smallest read when a row does not end within the text held so far.
constexpr std::size_t kMinGrowth = std::size_t(64) << 10;

using uchar = unsigned char;

// ---------------------------------------------------------------------------------------------
// Numbers, as QString::toDouble reads them in the C locale. The text is decoded from UTF-8 there,
// so a leading byte-order mark disappears, Unicode white space around the number is ignored and
// U+2212 is a minus sign; every other character outside ASCII makes the text no number.

bool isAsciiSpace(uchar c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// Length of the white-space character (QChar::isSpace) at p, 0 when there is none.
std::size_t spaceAt(const uchar* p, const uchar* e)
{
    if (p >= e)
        return 0;
    if (isAsciiSpace(*p))
        return 1;
    if (e - p >= 2 && p[0] == 0xC2 && (p[1] == 0x85 || p[1] == 0xA0))
        return 2;
    if (e - p >= 3) {
        if (p[0] == 0xE1 && p[1] == 0x9A && p[2] == 0x80) // U+1680
            return 3;
        if (p[0] == 0xE2 && p[1] == 0x80
            && ((p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF))
            return 3;
        if (p[0] == 0xE2 && p[1] == 0x81 && p[2] == 0x9F) // U+205F
            return 3;
        if (p[0] == 0xE3 && p[1] == 0x80 && p[2] == 0x80) // U+3000
            return 3;
    }
    return 0;
}

// Length of the white-space character that ends just before e, 0 when there is none.
std::size_t spaceBefore(const uchar* b, const uchar* e)
{
    if (e <= b)
        return 0;
    if (isAsciiSpace(e[-1]))
        return 1;
    if (e - b >= 2 && spaceAt(e - 2, e) == 2)
        return 2;
    if (e - b >= 3 && spaceAt(e - 3, e) == 3)
        return 3;
    return 0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// [+-]? (digits ['.' digits*] | '.' digits) [('e'|'E') [+-]? digits], nothing else.
bool parsePlain(const char* b, const char* e, double& value)
{
    const char* p = b;
    if (p < e && (*p == '+' || *p == '-'))
        ++p;
    std::size_t digits = 0;
    bool nonZero = false;
    while (p < e && isDigit(*p)) {
        nonZero |= *p != '0';
        ++p;
        ++digits;
    }
    if (p < e && *p == '.') {
        ++p;
        while (p < e && isDigit(*p)) {
            nonZero |= *p != '0';
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < e && (*p == '+' || *p == '-'))
            ++p;
        if (p == e || !isDigit(*p))
            return false;
        while (p < e && isDigit(*p))
            ++p;
    }
    if (p != e)
        return false;
    // The converter takes no leading '+'; the sign after it was checked above.
    const char* start = *b == '+' ? b + 1 : b;
    double result = 0;
    const fast_float::from_chars_result converted = fast_float::from_chars(start, e, result);
    if (converted.ec != std::errc() || converted.ptr != e)
        return false;
    // Overflow, and underflow of a number that is not zero, are failures as in Qt.
    if (!std::isfinite(result) || (result == 0 && nonZero))
        return false;
    value = result;
    return true;
}

// The common case, a number without blanks, sign '+' or letters: the converter directly.
bool parseFast(const char* b, const char* e, double& value)
{
    const char* p = b < e && *b == '-' ? b + 1 : b;
    if (p == e || !(isDigit(*p) || *p == '.'))
        return false;
    double result = 0;
    const fast_float::from_chars_result converted = fast_float::from_chars(b, e, result);
    if (converted.ec != std::errc() || converted.ptr != e || !std::isfinite(result))
        return false;
    if (result == 0) {
        for (const char* q = b; q < e && *q != 'e' && *q != 'E'; ++q) {
            if (*q >= '1' && *q <= '9')
                return false; // underflow
        }
    }
    value = result;
    return true;
}

bool parseSlow(const char* text, const char* end, double& value)
{
    const uchar* p = reinterpret_cast<const uchar*>(text);
    const uchar* e = reinterpret_cast<const uchar*>(end);
    if (e - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3;
    while (std::size_t n = spaceAt(p, e))
        p += n;
    while (std::size_t n = spaceBefore(p, e))
        e -= n;
    if (p == e)
        return false;
    std::string mapped;
    while (p < e) {
        const uchar c = *p;
        if (c < 0x80) {
            if (isDigit(char(c)) || c == '+' || c == '-' || c == '.')
                mapped.push_back(char(c));
            else if (c >= 'A' && c <= 'Z')
                mapped.push_back(char(c - 'A' + 'a'));
            else if (c >= 'a' && c <= 'z')
                mapped.push_back(char(c));
            else
                return false;
            ++p;
        } else if (e - p >= 3 && p[0] == 0xE2 && p[1] == 0x88 && p[2] == 0x92) {
            mapped.push_back('-');
            p += 3;
        } else {
            return false;
        }
    }
    if (mapped == "nan") {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (mapped == "inf" || mapped == "+inf") {
        value = std::numeric_limits<double>::infinity();
        return true;
    }
    if (mapped == "-inf") {
        value = -std::numeric_limits<double>::infinity();
        return true;
    }
    return parsePlain(mapped.data(), mapped.data() + mapped.size(), value);
}

bool parseNumber(const char* b, const char* e, double& value)
{
    if (parseFast(b, e, value) || parsePlain(b, e, value))
        return true;
    if (parseSlow(b, e, value))
        return true;
    value = 0;
    return false;
}

// The value a column keeps for a field; failed is set for a field that is no number.
double columnValue(const char* b, const char* e, bool decimalComma, bool& failed)
{
    double value = 0;
    if (parseFast(b, e, value))
        return value;
    const auto size = static_cast<std::size_t>(e - b);
    if (!decimalComma || std::memchr(b, ',', size) == nullptr) {
        if (parsePlain(b, e, value) || parseSlow(b, e, value))
            return value;
        failed = true;
        return 0;
    }
    // A comma is never part of a number (it would be a group separator), so the text is read
    // again with the comma as the decimal point straight away.
    char small[64];
    std::string large;
    char* text = small;
    if (size > sizeof small) {
        large.assign(b, e);
        text = large.data();
    } else {
        std::memcpy(small, b, size);
    }
    std::replace(text, text + size, ',', '.');
    if (parseNumber(text, text + size, value))
        return value;
    failed = true;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Rows

struct Dialect
{
    Dialect(char delimiter, const CSVFormat& format)
        : delim(delimiter)
        , quote(format.get_quote_char())
    {
        for (const char c : { ' ', '\t', '\n', '\v', '\f', '\r' })
            lineTrim[uchar(c)] = c != delim;
        for (const char c : format.get_trim_chars())
            fieldTrim[uchar(c)] = c != delim && c != quote;
    }

    char delim;
    char quote;
    std::array<bool, 256> lineTrim {};
    std::array<bool, 256> fieldTrim {};
};

// The fields of one row: views into the text, or into the row's own arena for fields that had
// to be rebuilt (doubled quotes, line breaks).
struct Record
{
    struct Ref
    {
        const char* text;
        std::size_t offset;
        std::size_t size;
        bool owned;
    };

    void clear()
    {
        refs.clear();
        arena.clear();
        open = false;
        spans = 0;
    }
    std::size_t size() const { return refs.size(); }
    std::string_view at(std::size_t i) const
    {
        const Ref& ref = refs[i];
        return ref.owned ? std::string_view(arena.data() + ref.offset, ref.size)
                         : std::string_view(ref.text, ref.size);
    }

    std::vector<Ref> refs;
    std::string arena;
    // Physical lines before the row's first line, counted from the scanner's start.
    std::size_t line = 0;
    // Where the row's first line starts.
    const char* start = nullptr;
    // The last field opens a quote that the text does not close; openLine as line, for the
    // quote's line.
    bool open = false;
    std::size_t openLine = 0;
    // Quoted fields that run over line ends; the first one's column, line (as line) and line
    // ends.
    std::size_t spans = 0;
    std::size_t spanColumn = 0;
    std::size_t spanLine = 0;
    std::size_t spanBreaks = 0;
};

enum class Scan
{
    Row,
    End,
    // The text ends inside a row and more may follow.
    NeedMore
};

// Splits text that starts at a row start into rows. With final false the text may continue
// beyond end, so a row is complete only when its last line end lies within the text.
class Scanner
{
public:
    Scanner(const Dialect& dialect, const char* begin, const char* end, bool final)
        : mD(dialect)
        , mPos(begin)
        , mEnd(end)
        , mFinal(final)
    {
    }

    Scan next(Record& record)
    {
        record.clear();
        Line line;
        for (;;) {
            if (mPos == mEnd)
                return Scan::End;
            if (!lineAt(mPos, line))
                return Scan::NeedMore;
            if (line.b != line.e)
                break;
            mPos = line.next;
            ++mLines;
        }
        const char* const rowPos = mPos;
        const std::size_t rowLines = mLines;
        record.line = mLines;
        record.start = rowPos;
        const char* cur = line.b;
        const char* lineEnd = line.e;
        const char delim = mD.delim;
        const char quote = mD.quote;
        for (;;) {
            while (cur < lineEnd && mD.fieldTrim[uchar(*cur)])
                ++cur;
            if (cur < lineEnd && *cur == quote) {
                ++cur;
                const std::size_t quoteLine = mLines;
                std::string& arena = record.arena;
                const std::size_t offset = arena.size();
                bool owned = false;
                const char* segment = cur;
                const char* contentEnd = nullptr;
                bool closed = false;
                for (;;) {
                    const char* q = find(cur, lineEnd, quote);
                    if (q != lineEnd) {
                        if (q + 1 < lineEnd && q[1] == quote) {
                            arena.append(segment, q + 1);
                            owned = true;
                            cur = q + 2;
                            segment = cur;
                            continue;
                        }
                        contentEnd = q;
                        cur = q + 1;
                        closed = true;
                        break;
                    }
                    // The line ends inside the quotes: the field goes on with the next line.
                    arena.append(segment, lineEnd);
                    owned = true;
                    mPos = line.next;
                    ++mLines;
                    bool more = false;
                    while (mPos != mEnd) {
                        if (!lineAt(mPos, line)) {
                            mPos = rowPos;
                            mLines = rowLines;
                            return Scan::NeedMore;
                        }
                        if (line.b != line.e) {
                            more = true;
                            break;
                        }
                        mPos = line.next;
                        ++mLines;
                    }
                    if (!more) {
                        if (!mFinal) {
                            mPos = rowPos;
                            mLines = rowLines;
                            return Scan::NeedMore;
                        }
                        break; // an unclosed quote runs to the end of the text
                    }
                    arena.push_back('\n');
                    cur = line.b;
                    lineEnd = line.e;
                    segment = cur;
                }
                if (!closed) {
                    record.refs.push_back({ nullptr, offset, arena.size() - offset, true });
                    record.open = true;
                    record.openLine = quoteLine;
                    return Scan::Row; // mPos is at the end of the text
                }
                if (mLines != quoteLine && record.spans++ == 0) {
                    record.spanColumn = record.refs.size();
                    record.spanLine = quoteLine;
                    record.spanBreaks = mLines - quoteLine;
                }
                const char* after = cur;
                while (after < lineEnd && mD.fieldTrim[uchar(*after)])
                    ++after;
                if (after < lineEnd && *after != delim) {
                    // Text after the closing quote still belongs to the field.
                    const char* stop = find(after, lineEnd, delim);
                    const char* tail = stop;
                    while (tail > cur && mD.fieldTrim[uchar(tail[-1])])
                        --tail;
                    arena.append(segment, contentEnd);
                    arena.append(cur, tail);
                    owned = true;
                    cur = stop;
                } else {
                    if (owned)
                        arena.append(segment, contentEnd);
                    cur = after;
                }
                if (owned)
                    record.refs.push_back({ nullptr, offset, arena.size() - offset, true });
                else
                    record.refs.push_back(
                        { segment, 0, static_cast<std::size_t>(contentEnd - segment), false });
            } else {
                const char* stop = find(cur, lineEnd, delim);
                const char* fieldEnd = stop;
                while (fieldEnd > cur && mD.fieldTrim[uchar(fieldEnd[-1])])
                    --fieldEnd;
                record.refs.push_back({ cur, 0, static_cast<std::size_t>(fieldEnd - cur), false });
                cur = stop;
            }
            if (cur < lineEnd) {
                ++cur; // the delimiter
                continue;
            }
            break;
        }
        mPos = line.next;
        ++mLines;
        return Scan::Row;
    }

    const char* position() const { return mPos; }
    std::size_t lines() const { return mLines; }

private:
    struct Line
    {
        const char* b = nullptr;
        const char* e = nullptr;
        const char* next = nullptr;
    };

    static const char* find(const char* b, const char* e, char c)
    {
        if (b >= e)
            return e;
        const void* hit = std::memchr(b, c, static_cast<std::size_t>(e - b));
        return hit ? static_cast<const char*>(hit) : e;
    }

    // The trimmed physical line at p; false when its end is not within the text yet.
    bool lineAt(const char* p, Line& line)
    {
        // The next line feed is remembered: in text with carriage returns only, looking it up
        // for every line would read the rest of the text each time.
        if (mNextLf == nullptr || mNextLf < p)
            mNextLf = find(p, mEnd, '\n');
        const char* end = find(p, mNextLf, '\r');
        const char* next;
        if (end == mEnd) {
            if (!mFinal)
                return false;
            next = mEnd;
        } else if (*end == '\r') {
            if (end + 1 == mEnd) {
                if (!mFinal)
                    return false; // a line feed may follow
                next = mEnd;
            } else {
                next = end + (end[1] == '\n' ? 2 : 1);
            }
        } else {
            next = end + 1;
        }
        const char* b = p;
        while (b < end && mD.lineTrim[uchar(*b)])
            ++b;
        while (end > b && mD.lineTrim[uchar(end[-1])])
            --end;
        line = { b, end, next };
        return true;
    }

    const Dialect& mD;
    const char* mPos;
    const char* mEnd;
    bool mFinal;
    std::size_t mLines = 0;
    const char* mNextLf = nullptr;
};

// Drops the empty fields that a trailing delimiter leaves beyond the header's columns.
void dropTrailing(Record& record, std::size_t columns)
{
    while (record.size() > columns && record.at(record.size() - 1).empty())
        record.refs.pop_back();
}

// The fields of a row without the empty ones at its end.
std::size_t filledFields(const Record& record)
{
    std::size_t filled = record.size();
    while (filled > 0 && record.at(filled - 1).empty())
        --filled;
    return filled;
}

// Where a text of whole lines may be cut: after its last line end, 0 when it has none. A
// carriage return at the very end is no cut: a line feed may follow it.
std::size_t lastLineEnd(const std::string& text)
{
    const auto* data = text.data();
    const void* lf = memrchr(data, '\n', text.size());
    if (lf != nullptr)
        return static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
    if (text.size() < 2)
        return 0;
    const void* cr = memrchr(data, '\r', text.size() - 1);
    return cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - data) + 1 : 0;
}

// Whether [b, e) holds a line end.
bool hasLineEnd(const char* b, const char* e)
{
    const auto n = static_cast<std::size_t>(e - b);
    return std::memchr(b, '\n', n) != nullptr || std::memchr(b, '\r', n) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Columns

struct ChunkResult
{
    std::vector<std::vector<double>> columns;
    std::size_t rows = 0;
    std::size_t failed = 0;
    // Lines before the first failed field's row, counted from the chunk's start, and its column.
    std::size_t failedLine = 0;
    std::size_t failedColumn = 0;
    std::size_t skipped = 0;
    std::size_t skippedLine = 0;
    // Quoted fields over line ends; the first one's lines before it, column and line ends.
    std::size_t spans = 0;
    std::size_t spanLine = 0;
    std::size_t spanColumn = 0;
    std::size_t spanBreaks = 0;
    std::size_t lines = 0;
    // A row that ended the reading: a bad row, or a quote not closed (open); badLine counts the
    // lines before it (before the quote's line for open) from the chunk's start.
    bool bad = false;
    bool open = false;
    std::size_t badLine = 0;
    std::size_t badFields = 0;
    bool unended = false;
    // Text the chunk parsed, up to the row that ended the reading or the row that does not end
    // within it.
    std::size_t bytes = 0;
    bool kept = false;
};

// Parses the rows of [b, e) into result; returns where parsing stopped (a bad row, or with final
// false the start of a row that does not end within the text).
const char* parseChunk(const Dialect& dialect, std::size_t columns, bool decimalComma,
    const char* b, const char* e, bool final, ChunkResult& result)
{
    result.columns.resize(columns);
    // Rows never outnumber the line ends, nor the delimiters a row of all columns needs: one
    // reservation instead of growing every vector, and never more than the text can fill.
    const std::size_t lf = static_cast<std::size_t>(std::count(b, e, '\n'));
    const std::size_t cr = lf > 0 ? 0 : static_cast<std::size_t>(std::count(b, e, '\r'));
    const auto bytes = static_cast<std::size_t>(e - b);
    const std::size_t rows =
        std::min(std::max(lf, cr), bytes / std::max<std::size_t>(columns - 1, 1)) + 1;
    for (auto& column : result.columns)
        column.reserve(rows);
    Scanner scanner(dialect, b, e, final);
    Record record;
    record.refs.reserve(columns + 1);
    const char* rowStart = b;
    while (scanner.next(record) == Scan::Row) {
        if (record.open) {
            result.bad = true;
            result.open = true;
            result.badLine = record.openLine;
            result.badFields = record.size();
            result.unended = !hasLineEnd(record.start, e);
            result.lines = scanner.lines();
            result.bytes = static_cast<std::size_t>(rowStart - b);
            return scanner.position();
        }
        dropTrailing(record, columns);
        const std::size_t fields = record.size();
        if (fields == columns) {
            for (std::size_t j = 0; j < columns; ++j) {
                const std::string_view text = record.at(j);
                bool failed = false;
                result.columns[j].push_back(
                    columnValue(text.data(), text.data() + text.size(), decimalComma, failed));
                if (failed && result.failed++ == 0) {
                    result.failedLine = record.line;
                    result.failedColumn = j;
                }
            }
            ++result.rows;
            if (record.spans > 0 && result.spans == 0) {
                result.spanLine = record.spanLine;
                result.spanColumn = record.spanColumn;
                result.spanBreaks = record.spanBreaks;
            }
            result.spans += record.spans;
        } else if (fields == 1) {
            if (result.skipped++ == 0)
                result.skippedLine = record.line;
        } else {
            result.bad = true;
            result.badLine = record.line;
            result.badFields = fields;
            result.unended = !hasLineEnd(record.start, e);
            result.lines = scanner.lines();
            result.bytes = static_cast<std::size_t>(rowStart - b);
            return scanner.position();
        }
        rowStart = scanner.position();
    }
    result.lines = scanner.lines();
    result.bytes = static_cast<std::size_t>(scanner.position() - b);
    return scanner.position();
}

// Chunks of text parsed by helper threads; completion is serialised so that a cancel flag set
// by one completion keeps every later chunk out. The reading thread takes the results back in
// order.
class ChunkPool
{
public:
    ChunkPool(
        const Dialect& dialect, std::size_t columns, const ColumnOptions& options, unsigned helpers)
        : mDialect(dialect)
        , mColumns(columns)
        , mOptions(options)
        , mHelpers(helpers)
    {
    }
    ~ChunkPool() { close(); }

    bool cancelled() const
    {
        return mOptions.cancel != nullptr && mOptions.cancel->load(std::memory_order_acquire);
    }
    bool failed(std::size_t seq) const { return seq > mErrorSeq.load() || mFailure.load(); }
    bool anyError() const { return mErrorSeq.load() != kNone || mFailure.load(); }
    // Rethrows what a helper thread threw (memory running out): no chunk after it is kept.
    void rethrowFailure()
    {
        std::lock_guard<std::mutex> lock(mDoneMutex);
        if (mException)
            std::rethrow_exception(mException);
    }
    // Queues text for a helper thread; the helpers start with the first text. Where the system
    // starts none, the calling thread parses the text at once.
    void submit(std::size_t seq, std::string&& text)
    {
        if (!mStartTried) {
            mStartTried = true;
            mThreads.reserve(mHelpers);
            try {
                for (unsigned i = 0; i < mHelpers; ++i)
                    mThreads.emplace_back([this] { work(); });
            } catch (const std::exception&) {
                // A helper that does not start (no thread left to the process, no memory for
                // its state): those started take every chunk.
            }
        }
        Job job { seq, std::move(text) };
        if (mThreads.empty()) {
            run(job);
            return;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        mQueue.push_back(std::move(job));
        mWork.notify_one();
    }

    // Parses on the calling thread, with the text possibly continuing past end; returns where
    // parsing stopped.
    const char* parseHere(std::size_t seq, const char* b, const char* e, bool final)
    {
        auto result = std::make_unique<ChunkResult>();
        const char* stop = b;
        const bool skip = cancelled() || failed(seq);
        if (!skip)
            stop = parseChunk(mDialect, mColumns, mOptions.decimal_comma, b, e, final, *result);
        finish(seq, std::move(result), skip);
        return stop;
    }

    // The result of chunk seq, waiting for it when wait is set; there tells whether it was there
    // (a chunk whose helper failed is there without a result).
    std::unique_ptr<ChunkResult> take(std::size_t seq, bool wait, bool& there)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (wait)
            mDone.wait(lock, [&] { return mResults.count(seq) != 0; });
        auto found = mResults.find(seq);
        there = found != mResults.end();
        if (!there)
            return nullptr;
        std::unique_ptr<ChunkResult> result = std::move(found->second);
        mResults.erase(found);
        return result;
    }

    // Joins the helpers after they have emptied the queue.
    void close()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mClosing = true;
        }
        mWork.notify_all();
        for (std::thread& thread : mThreads)
            thread.join();
        mThreads.clear();
    }

    std::size_t kept() const { return mKept; }

private:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    struct Job
    {
        std::size_t seq;
        std::string text;
    };

    void work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mWork.wait(lock, [this] { return mClosing || !mQueue.empty(); });
                if (mQueue.empty())
                    return;
                job = std::move(mQueue.front());
                mQueue.pop_front();
            }
            run(job);
        }
    }

    void run(Job& job)
    {
        std::unique_ptr<ChunkResult> result;
        bool skip = cancelled() || failed(job.seq);
        // An exception must not leave a helper thread (that would end the process): it goes to
        // the reading thread, and the chunk is handed back empty so that nobody waits for it.
        try {
            result = std::make_unique<ChunkResult>();
            if (!skip) {
                const char* b = job.text.data();
                parseChunk(mDialect, mColumns, mOptions.decimal_comma, b, b + job.text.size(), true,
                    *result);
            }
        } catch (...) {
            result.reset();
            skip = true;
            std::lock_guard<std::mutex> lock(mDoneMutex);
            if (!mException)
                mException = std::current_exception();
            mFailure.store(true);
        }
        std::string().swap(job.text);
        finish(job.seq, std::move(result), skip);
    }

    void finish(std::size_t seq, std::unique_ptr<ChunkResult> result, bool skipped)
    {
        if (result) {
            std::lock_guard<std::mutex> lock(mDoneMutex);
            if (!skipped && !cancelled()) {
                result->kept = true;
                if (result->bad) {
                    std::size_t current = mErrorSeq.load();
                    while (seq < current && !mErrorSeq.compare_exchange_weak(current, seq)) { }
                }
                ++mKept;
                if (mOptions.on_chunk)
                    mOptions.on_chunk(mKept);
            } else {
                result->columns.clear();
            }
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mResults[seq] = std::move(result);
        }
        mDone.notify_all();
    }

    const Dialect& mDialect;
    const std::size_t mColumns;
    const ColumnOptions& mOptions;
    const unsigned mHelpers;
    std::vector<std::thread> mThreads;
    bool mStartTried = false;
    std::mutex mMutex;
    std::condition_variable mWork;
    std::condition_variable mDone;
    std::deque<Job> mQueue;
    bool mClosing = false;
    std::map<std::size_t, std::unique_ptr<ChunkResult>> mResults;
    std::atomic<std::size_t> mErrorSeq { kNone };
    std::atomic<bool> mFailure { false };
    std::exception_ptr mException;
    std::mutex mDoneMutex;
    std::size_t mKept = 0;
};

// Appends the chunks' rows to the columns in their order, up to the first bad row, and sizes
// the columns once from the rows per byte of the first chunk that parsed text and the length of
// the text.
class ColumnAssembler
{
public:
    ColumnAssembler(ColumnData& out, std::size_t firstLine, std::size_t textBytes, unsigned threads)
        : mOut(out)
        , mLine(firstLine)
        , mTextBytes(textBytes)
        , mThreads(std::max(1u, threads))
    {
    }

    // False once a chunk is missing (cancelled) or a bad row has ended the reading.
    bool add(ChunkResult& result)
    {
        if (mDone)
            return false;
        if (!result.kept) {
            mDone = true;
            return false;
        }
        if (!mReserved && !result.bad && result.rows > 0 && result.bytes > 0 && mTextBytes > 0) {
            mReserved = true;
            // A row takes a byte per column at least (the delimiters and its line end), two
            // for one column: the estimate never passes the rows the text can hold.
            const std::size_t columns = mOut.columns.size();
            const std::size_t most = mTextBytes / std::max<std::size_t>(columns, 2) + 1;
            const double perByte = double(result.rows) / double(result.bytes);
            const double estimate = double(mTextBytes) * perByte * 1.02 + 64;
            const std::size_t rows =
                estimate < double(most) ? static_cast<std::size_t>(estimate) : most;
            for (auto& column : mOut.columns)
                column.reserve(rows);
        }
        std::size_t longest = 0;
        for (const std::vector<double>& part : result.columns)
            longest = std::max(longest, part.size());
        room(mOut.rows + longest);
        // The one copy of the reading: chunks are parsed side by side before the row where each
        // begins is known (that takes the rows of every chunk before it, and a quoted field may
        // hold line breaks), so each lands in its own arrays and is copied here, into room made
        // beforehand, and the chunk's arrays go at once: the peak holds the samples and the
        // chunks in flight, not a second set of columns.
        const std::size_t rows = mOut.rows;
        for (std::size_t j = 0; j < mOut.columns.size(); ++j) {
            std::vector<double>& part = result.columns[j];
            std::vector<double>& column = mOut.columns[j];
            std::copy(part.begin(), part.end(), column.begin() + std::ptrdiff_t(rows));
            std::vector<double>().swap(part);
        }
        mOut.rows += result.rows;
        if (mOut.failed == 0 && result.failed > 0) {
            mOut.failed_line = mLine + result.failedLine + 1;
            mOut.failed_column = result.failedColumn;
        }
        mOut.failed += result.failed;
        if (mOut.skipped_rows == 0 && result.skipped > 0)
            mOut.skipped_line = mLine + result.skippedLine + 1;
        mOut.skipped_rows += result.skipped;
        if (mOut.spanning_fields == 0 && result.spans > 0) {
            mOut.spanning_line = mLine + result.spanLine + 1;
            mOut.spanning_column = result.spanColumn;
            mOut.spanning_breaks = result.spanBreaks;
        }
        mOut.spanning_fields += result.spans;
        if (result.bad) {
            ReadEnd& end = mOut.end;
            end.kind = result.open ? ReadEnd::Kind::OpenQuote : ReadEnd::Kind::BadRow;
            end.line = mLine + result.badLine + 1;
            end.unended = result.unended;
            if (!result.open) {
                end.fields = result.badFields;
                end.header_fields = mOut.columns.size();
            }
            mDone = true;
            return false;
        }
        mLine += result.lines;
        return true;
    }

    // Cuts the columns to the rows read. Room that the estimate reserved beyond them is address
    // space only: the growth touched at most a quarter more than the rows, and freeing the rest
    // would copy every column once more.
    void finish()
    {
        for (auto& column : mOut.columns)
            column.resize(mOut.rows);
    }

private:
    // Makes every column hold at least rows rows, growing them by a quarter at a time, within
    // the room the estimate reserved where that suffices. The system hands out fresh memory as pages zeroed
    // on first touch, which for a large file costs more than parsing it: the columns grow side
    // by side, one thread a column, so that the thread that copies only copies.
    void room(std::size_t rows)
    {
        const std::size_t columns = mOut.columns.size();
        if (columns == 0 || mOut.columns.front().size() >= rows)
            return;
        const std::size_t now = mOut.columns.front().size();
        const std::size_t capacity = mOut.columns.front().capacity();
        std::size_t size = std::max(rows, std::max<std::size_t>(now + now / 4, 4096));
        if (rows <= capacity)
            size = std::min(size, capacity);
        const std::size_t helpers = (size - now) * columns < (std::size_t(1) << 18)
            ? 0
            : std::min<std::size_t>(mThreads, columns) - 1;
        std::atomic<std::size_t> next { 0 };
        std::atomic<bool> failed { false };
        const auto work = [&] {
            for (std::size_t j = next++; j < columns; j = next++) {
                try {
                    mOut.columns[j].resize(size);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
            }
        };
        std::vector<std::thread> threads;
        try {
            for (std::size_t t = 0; t < helpers; ++t)
                threads.emplace_back(work);
        } catch (const std::exception&) {
            // Fewer helpers (no thread left to the process, no memory for one's state): this
            // thread and those started share the columns.
        }
        work();
        for (std::thread& thread : threads)
            thread.join();
        if (failed)
            throw std::bad_alloc();
    }

    ColumnData& mOut;
    std::size_t mLine;
    std::size_t mTextBytes;
    unsigned mThreads;
    bool mReserved = false;
    bool mDone = false;
};

// What a stream's failure says: the system's text for the error number where there is one.
std::string failureCause(const std::exception& error)
{
    if (const auto* failure = dynamic_cast<const std::ios_base::failure*>(&error)) {
        const std::error_code code = failure->code();
        if (code.category() == std::generic_category() || code.category() == std::system_category())
            return code.message();
    }
    const std::string what = error.what();
    return what.empty() ? std::string("the stream failed") : what;
}

// The stream's state as a read of its own would leave it; a caller's exception mask that asks
// for that state does not throw here.
void setState(std::istream& in, std::ios_base::iostate state)
{
    try {
        in.setstate(state);
    } catch (const std::exception&) {
    }
}

// Appends up to n bytes of in to text; eof is set when fewer came or the stream is no longer
// good. A stream that fails (its buffer throws, as a file does for an input/output error) is no
// end of the text: failure gets the cause, and the text loses what follows its last line end,
// a row the failure may have cut. The bytes come from the buffer's get area only, refilled one
// underflow at a time, so that a failure loses none of the bytes the buffer had handed out.
// Returns the bytes taken from the stream.
std::size_t appendFromStream(
    std::istream& in, std::string& text, std::size_t n, bool& eof, std::string& failure)
{
    std::streambuf* buffer = in.good() ? in.rdbuf() : nullptr;
    if (buffer == nullptr) {
        eof = true;
        return 0;
    }
    const std::size_t old = text.size();
    text.resize(old + n);
    std::size_t got = 0;
    std::string cause;
    bool end = false;
    try {
        while (got < n) {
            if (std::char_traits<char>::eq_int_type(
                    buffer->sgetc(), std::char_traits<char>::eof())) {
                end = true;
                break;
            }
            // What the get area holds (a buffer without one gives a character at a time).
            const std::streamsize held = buffer->in_avail();
            const std::size_t take =
                held > 0 ? std::min(n - got, static_cast<std::size_t>(held)) : 1;
            const std::streamsize copied =
                buffer->sgetn(&text[old + got], static_cast<std::streamsize>(take));
            if (copied <= 0) {
                end = true;
                break;
            }
            got += static_cast<std::size_t>(copied);
        }
    } catch (const std::exception& error) {
        cause = failureCause(error);
    } catch (...) {
        cause = "the stream failed";
    }
    text.resize(old + got);
    if (!cause.empty()) {
        setState(in, std::ios_base::badbit);
        failure = cause;
        text.resize(lastLineEnd(text));
        eof = true;
        return got;
    }
    if (end) {
        setState(in, std::ios_base::eofbit);
        eof = true;
    }
    return got;
}

// The bytes from the stream's position to its end, where it can tell them; taken before anything
// is read: seeking drops the bytes a stream buffer holds, and a stream whose reads fail from then
// on would not give them again.
std::optional<std::size_t> streamLength(std::istream& in)
{
    std::optional<std::size_t> length;
    try {
        const std::streampos here = in.tellg();
        if (here == std::streampos(-1))
            return length;
        if (in.seekg(0, std::ios::end)) {
            const std::streampos end = in.tellg();
            if (end != std::streampos(-1) && end >= here)
                length = static_cast<std::size_t>(end - here);
        }
        in.clear();
        if (!in.seekg(here))
            length.reset();
    } catch (const std::exception&) {
        length.reset();
    }
    in.clear();
    return length;
}

// UTF-16 without its byte-order mark: a first line of text that is not blank (up to its line
// end, or the whole head) with a zero in every second byte and something else in the others.
// Read as bytes, the line ends of UTF-16 leave a zero beside them: a line of zeros and white
// space is blank.
bool wideFirstLine(std::string_view head)
{
    std::string_view line;
    for (std::size_t start = 0; start < head.size();) {
        const std::size_t end = std::min(head.find('\n', start), head.find('\r', start));
        line = head.substr(start, end == std::string_view::npos ? end : end - start);
        const bool blank = std::all_of(line.begin(), line.end(),
            [](char c) { return c == '\0' || std::isspace(static_cast<unsigned char>(c)); });
        if (!blank || end == std::string_view::npos)
            break;
        line = std::string_view();
        start = end + 1;
    }
    if (line.size() < 2)
        return false;
    bool zeroEven = true;
    bool zeroOdd = true;
    bool filledEven = false;
    bool filledOdd = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const bool zero = line[i] == '\0';
        if (i % 2 == 0) {
            zeroEven &= zero;
            filledEven |= !zero;
        } else {
            zeroOdd &= zero;
            filledOdd |= !zero;
        }
    }
    return (zeroOdd && filledEven) || (zeroEven && filledOdd);
}

} // namespace

// ---------------------------------------------------------------------------------------------

std::string ReadEnd::text() const
{
    switch (kind) {
    case Kind::BadRow:
        return "Line " + std::to_string(line) + ": the row has " + std::to_string(fields)
            + " fields, the header " + std::to_string(header_fields);
    case Kind::OpenQuote:
        return "Line " + std::to_string(line) + ": a quote is not closed";
    case Kind::StreamFailed:
        return "the text cannot be read to its end: " + cause;
    case Kind::EndOfData:
    case Kind::Cancelled:
        break;
    }
    return std::string();
}

CSVFormat::CSVFormat()
    : mDelimiters { ',' }
{
}

CSVFormat CSVFormat::guess_csv()
{
    CSVFormat format;
    format.delimiter({ ',', '|', '\t', ';', '^' });
    return format;
}

CSVFormat& CSVFormat::delimiter(char delim)
{
    mDelimiters = { delim };
    return *this;
}

CSVFormat& CSVFormat::delimiter(const std::vector<char>& candidates)
{
    mDelimiters = candidates;
    return *this;
}

CSVFormat& CSVFormat::quote(char quote)
{
    mQuote = quote;
    return *this;
}

CSVFormat& CSVFormat::header_row(int row)
{
    mHeader = std::max(row, 0);
    return *this;
}

CSVFormat& CSVFormat::trim(const std::vector<char>& chars)
{
    mTrim = chars;
    return *this;
}

char CSVFormat::get_delim() const
{
    return mDelimiters.empty() ? ',' : mDelimiters.front();
}

const std::vector<char>& CSVFormat::get_possible_delims() const
{
    return mDelimiters;
}

char CSVFormat::get_quote_char() const
{
    return mQuote;
}

int CSVFormat::get_header() const
{
    return mHeader;
}

const std::vector<char>& CSVFormat::get_trim_chars() const
{
    return mTrim;
}

CSVGuessResult guess_format(std::string_view head, const std::vector<char>& candidates,
    const CSVFormat& format, bool headIsWholeText)
{
    CSVGuessResult best { candidates.empty() ? format.get_delim() : candidates.front(), 0 };
    std::size_t bestCount = 0;
    Record record;
    // Per row of the head: its field count and its count without the empty fields at its end.
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    std::vector<std::ptrdiff_t> fit;
    std::vector<std::size_t> exact;
    for (const char candidate : candidates) {
        const Dialect dialect(candidate, format);
        Scanner scanner(dialect, head.data(), head.data() + head.size(), headIsWholeText);
        rows.clear();
        std::size_t widest = 0;
        while (scanner.next(record) == Scan::Row) {
            rows.emplace_back(record.size(), filledFields(record));
            widest = std::max(widest, record.size());
        }
        // The rows that fit width m, as the change from m - 1 to m; exact[m]: those that fill it.
        fit.assign(widest + 2, 0);
        exact.assign(widest + 2, 0);
        for (const auto& [n, filled] : rows) {
            if (n < 2)
                continue;
            ++fit[std::max<std::size_t>(filled, 2)];
            --fit[n + 1];
            if (filled >= 2)
                ++exact[filled];
        }
        std::size_t fields = 0;
        std::size_t count = 0;
        std::ptrdiff_t running = 0;
        for (std::size_t m = 2; m <= widest; ++m) {
            running += fit[m];
            const auto fitting = static_cast<std::size_t>(running);
            if (fitting > count || (fitting == count && count > 0 && exact[m] >= exact[fields])) {
                fields = m;
                count = fitting;
            }
        }
        if (fields < 2)
            continue;
        if (count > bestCount || (count == bestCount && fields > best.columns)) {
            bestCount = count;
            best.delim = candidate;
            best.columns = fields;
            const auto fits = [fields = fields](const std::pair<std::size_t, std::size_t>& row) {
                return row.first >= fields && row.second <= fields;
            };
            const auto header = std::find_if(rows.begin(), rows.end(), fits);
            best.header_row = static_cast<int>(header - rows.begin());
            best.trailing_delimiter = std::any_of(header, rows.end(),
                [&](const std::pair<std::size_t, std::size_t>& row) {
                    return fits(row) && row.first > fields;
                });
        }
    }
    return best;
}

bool parse_number(std::string_view text, double& value)
{
    return parseNumber(text.data(), text.data() + text.size(), value);
}

bool CSVField::is_num() const
{
    double value = 0;
    return parse_number(mText, value);
}

double CSVField::get_double() const
{
    double value = 0;
    parse_number(mText, value);
    return value;
}

// ---------------------------------------------------------------------------------------------

struct CSVReader::Impl
{
    Impl(std::istream* source, CSVFormat settings)
        : in(source)
        , format(std::move(settings))
        , dialect(format.get_delim(), format)
    {
    }

    // Appends up to n bytes of the stream to the text held.
    void readMore(std::size_t n)
    {
        if (eof)
            return;
        taken += appendFromStream(*in, pending, n, eof, failure);
        scanner.reset();
    }

    // The next row of the text held, reading more as needed; its views stay valid until the
    // next call.
    Scan nextRecord(Record& record)
    {
        for (;;) {
            if (!scanner) {
                // The text before pos has been handed out: drop it.
                pending.erase(0, pos);
                pos = 0;
                scanner.emplace(dialect, pending.data(), pending.data() + pending.size(), eof);
                scanStart = pending.data();
                scanLines = lineBase;
            }
            const Scan scan = scanner->next(record);
            if (scan == Scan::Row) {
                record.line += scanLines;
                record.openLine += scanLines;
                record.spanLine += scanLines;
                pos = static_cast<std::size_t>(scanner->position() - scanStart);
                lineBase = scanLines + scanner->lines();
                return scan;
            }
            pos = static_cast<std::size_t>(scanner->position() - scanStart);
            lineBase = scanLines + scanner->lines();
            if (eof)
                return Scan::End;
            readMore(std::max(kMinGrowth, pending.size()));
        }
    }

    std::istream* in;
    CSVFormat format;
    Dialect dialect;
    std::vector<std::string> names;
    std::size_t headerLine = 0;
    std::size_t rowsBeforeHeader = 0;
    // The line of a quote that the header row opens and the text does not close; 0 for none.
    std::size_t openHeader = 0;
    // Quoted names that run over line ends: how many, the first one's column, 1-based line and
    // line ends.
    std::size_t headerSpans = 0;
    std::size_t headerSpanColumn = 0;
    std::size_t headerSpanLine = 0;
    std::size_t headerSpanBreaks = 0;
    // The stream's bytes from where the reader started, where it can tell them, and the bytes
    // taken from it.
    std::optional<std::size_t> length;
    std::size_t taken = 0;
    bool trailing = false;
    std::string failure;
    // Text read but not yet parsed starts at pending[pos], at a row start.
    std::string pending;
    std::size_t pos = 0;
    // Physical lines before pending[pos].
    std::size_t lineBase = 0;
    bool eof = false;
    std::optional<Scanner> scanner;
    const char* scanStart = nullptr;
    std::size_t scanLines = 0;
};

CSVReader::CSVReader(std::istream* source, CSVFormat format)
{
    if (source == nullptr || !source->good())
        throw std::runtime_error("The text cannot be read");
    const std::vector<char> candidates = format.get_possible_delims();
    d = std::make_unique<Impl>(source, format);
    d->length = streamLength(*source);
    d->readMore(kHeadSize);
    const std::string_view head = d->pending;
    if (head.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4)
        || head.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
        throw Utf32Text("UTF-32 text");
    if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF"
        || wideFirstLine(head))
        throw Utf16Text("UTF-16 text");
    if (d->pending.compare(0, 3, "\xEF\xBB\xBF") == 0)
        d->pending.erase(0, 3);
    std::size_t columns = 0;
    if (candidates.size() > 1) {
        const CSVGuessResult guess = guess_format(d->pending, candidates, format, d->eof);
        d->format.delimiter(guess.delim).header_row(guess.header_row);
        d->dialect = Dialect(guess.delim, d->format);
        d->trailing = guess.trailing_delimiter;
        columns = guess.columns;
    }
    Record record;
    for (int row = 0;; ++row) {
        if (d->nextRecord(record) != Scan::Row)
            break;
        if (row < d->format.get_header())
            continue;
        // The header row the guess took fits its width: what lies beyond are empty fields.
        if (columns >= 2)
            dropTrailing(record, columns);
        for (std::size_t i = 0; i < record.size(); ++i)
            d->names.emplace_back(record.at(i));
        d->headerLine = record.line + 1;
        d->rowsBeforeHeader = static_cast<std::size_t>(row);
        if (record.open)
            d->openHeader = record.openLine + 1;
        d->headerSpans = record.spans;
        if (record.spans > 0) {
            d->headerSpanColumn = record.spanColumn;
            d->headerSpanLine = record.spanLine + 1;
            d->headerSpanBreaks = record.spanBreaks;
        }
        break;
    }
}

CSVReader::~CSVReader() = default;

const std::vector<std::string>& CSVReader::get_col_names() const
{
    return d->names;
}

CSVFormat CSVReader::get_format() const
{
    return d->format;
}

std::size_t CSVReader::get_header_line() const
{
    return d->headerLine;
}

bool CSVReader::has_trailing_delimiter() const
{
    return d->trailing;
}

std::size_t CSVReader::rows_before_header() const
{
    return d->rowsBeforeHeader;
}

const std::string& CSVReader::get_read_error() const
{
    return d->failure;
}

std::size_t CSVReader::header_open_quote() const
{
    return d->openHeader;
}

bool CSVReader::read_row(CSVRow& row)
{
    if (d->names.empty())
        return false;
    if (d->openHeader != 0 && d->failure.empty()) {
        ReadEnd end;
        end.kind = ReadEnd::Kind::OpenQuote;
        end.line = d->openHeader;
        throw std::runtime_error(end.text());
    }
    Record record;
    for (;;) {
        if (d->nextRecord(record) != Scan::Row)
            return false;
        ReadEnd end;
        // A quote open where the stream failed may close in the text it did not give.
        if (record.open && !d->failure.empty())
            return false;
        if (record.open) {
            end.kind = ReadEnd::Kind::OpenQuote;
            end.line = record.openLine + 1;
            throw std::runtime_error(end.text());
        }
        dropTrailing(record, d->names.size());
        const std::size_t fields = record.size();
        if (fields == d->names.size()) {
            row.mFields.clear();
            for (std::size_t i = 0; i < fields; ++i)
                row.mFields.emplace_back(record.at(i));
            row.mLine = record.line + 1;
            return true;
        }
        if (fields != 1) {
            end.kind = ReadEnd::Kind::BadRow;
            end.line = record.line + 1;
            end.fields = fields;
            end.header_fields = d->names.size();
            throw std::runtime_error(end.text());
        }
    }
}

ColumnData CSVReader::read_columns(const ColumnOptions& options)
{
    ColumnData out;
    const std::size_t columns = d->names.size();
    if (columns == 0) {
        if (!d->failure.empty()) {
            out.end.kind = ReadEnd::Kind::StreamFailed;
            out.end.cause = d->failure;
        }
        return out;
    }
    out.columns.resize(columns);

    // The text not handed out yet, taken over without a copy.
    d->pending.erase(0, d->pos);
    std::string buffer = std::move(d->pending);
    d->pending = std::string();
    d->pos = 0;
    d->scanner.reset();
    std::istream* in = d->in;
    bool& eof = d->eof;
    const std::size_t chunkBytes = std::max<std::size_t>(options.chunk_bytes, 1);
    const unsigned threads =
        options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());

    // The length of the text still to come, where the stream told it.
    std::size_t textBytes = buffer.size();
    if (!eof && d->length && *d->length > d->taken)
        textBytes += *d->length - d->taken;

    auto readMore = [&](std::size_t n) {
        if (!eof && n != 0)
            appendFromStream(*in, buffer, n, eof, d->failure);
    };

    // A quoted name over line ends is told as a quoted value is, and comes before any of them.
    out.spanning_fields = d->headerSpans;
    out.spanning_column = d->headerSpanColumn;
    out.spanning_line = d->headerSpanLine;
    out.spanning_breaks = d->headerSpanBreaks;
    ColumnAssembler assembler(out, d->lineBase, textBytes, threads);
    ChunkPool pool(d->dialect, columns, options, threads > 1 ? threads : 0);
    std::size_t seq = 0;
    std::size_t next = 0;
    // Hands the finished chunks to the assembler in order; with wait set, until fewer than
    // limit are outstanding.
    auto collect = [&](bool wait, std::size_t limit) {
        while (next < seq) {
            const bool mustWait = wait && seq - next >= limit;
            bool there = false;
            std::unique_ptr<ChunkResult> result = pool.take(next, mustWait, there);
            if (!there)
                break;
            ++next;
            if (result)
                assembler.add(*result);
        }
    };
    // Chunks under way or waiting to be assembled: a few per thread, to bound the memory.
    const std::size_t window = std::size_t(threads) + 2;
    while (!pool.cancelled() && !pool.anyError()) {
        if (buffer.size() < chunkBytes)
            readMore(chunkBytes - buffer.size());
        if (buffer.empty())
            break;
        const bool quoted = std::memchr(buffer.data(), d->dialect.quote, buffer.size()) != nullptr;
        if (threads == 1 || quoted || (eof && seq == 0)) {
            // Quotes decide where rows end, so text holding them is split while it is parsed;
            // a text of one chunk is not worth a thread.
            const char* b = buffer.data();
            const char* stop = pool.parseHere(seq++, b, b + buffer.size(), eof);
            collect(true, 1);
            const auto used = static_cast<std::size_t>(stop - b);
            if (eof && (used == buffer.size() || used == 0))
                break;
            if (used == 0)
                readMore(std::max(kMinGrowth, buffer.size()));
            else
                buffer.erase(0, used);
            continue;
        }
        const std::size_t cut = eof ? buffer.size() : lastLineEnd(buffer);
        if (cut == 0) {
            readMore(std::max(kMinGrowth, buffer.size()));
            continue;
        }
        std::string chunk;
        chunk.swap(buffer);
        buffer.assign(chunk, cut, std::string::npos);
        chunk.resize(cut);
        collect(true, window);
        pool.submit(seq++, std::move(chunk));
        collect(false, window);
        if (eof && buffer.empty())
            break;
    }
    pool.close();
    pool.rethrowFailure();
    collect(true, 1);
    out.chunks = pool.kept();
    out.header_line = d->headerLine;
    out.rows_before_header = d->rowsBeforeHeader;

    if (pool.cancelled()) {
        const std::size_t kept = pool.kept();
        out = ColumnData();
        out.end.kind = ReadEnd::Kind::Cancelled;
        out.chunks = kept;
        out.header_line = d->headerLine;
        out.rows_before_header = d->rowsBeforeHeader;
        out.columns.assign(columns, {});
        return out;
    }
    if (d->openHeader != 0) {
        out.end.kind = ReadEnd::Kind::OpenQuote;
        out.end.line = d->openHeader;
    }
    // A quote left open where the stream failed may close in the text it did not give: the
    // failure ended the reading.
    if (!d->failure.empty() && (out.end.whole() || out.end.kind == ReadEnd::Kind::OpenQuote)) {
        out.end = ReadEnd();
        out.end.kind = ReadEnd::Kind::StreamFailed;
        out.end.cause = d->failure;
    }
    out.end.rows = out.rows;
    assembler.finish();
    return out;
}

} // namespace csv

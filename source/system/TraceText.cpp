#include "TraceText.h"

#include "MyIO.h"

#include <QIODevice>
#include <QLocale>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// Significant decimal digits d0 d1 ... of a value d0.d1... x 10^exponent.
struct Digits
{
    char digit[20];
    int count = 0;
    int exponent = 0;
};

// Reads what std::to_chars writes in scientific form: "d[.ddd]e[+-]xx".
void parseScientific(const char* text, const char* end, Digits& digits)
{
    digits.count = 0;
    const char* p = text;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.' && digits.count < int(sizeof digits.digit))
            digits.digit[digits.count++] = *p;
    }
    ++p; // 'e'
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    int exponent = 0;
    for (; p < end; ++p)
        exponent = exponent * 10 + (*p - '0');
    digits.exponent = negative ? -exponent : exponent;
}

// Whether a positive normal v equals n x 10^s exactly, for an odd n. With v = m x 2^q (m odd),
// the odd parts and the powers of two must match: n x 5^s = m, 2^s = 2^q for s >= 0, and
// m x 5^-s = n, q = s otherwise.
bool equalsDecimal(double v, std::uint64_t n, int s)
{
    int binaryExponent = 0;
    const double fraction = std::frexp(v, &binaryExponent);
    std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int q = binaryExponent - 53;
    while ((m & 1u) == 0) {
        m >>= 1;
        ++q;
    }
    using Wide = unsigned __int128;
    if (s >= 0) {
        if (q != s)
            return false;
        Wide odd = n;
        for (int i = 0; i < s && odd <= m; ++i)
            odd *= 5;
        return odd == m;
    }
    if (q != s)
        return false;
    Wide odd = m;
    for (int i = 0; i < -s && odd <= n; ++i)
        odd *= 5;
    return odd == n;
}

// The exact value of v (positive, normal) rounded to 15 significant digits, a tie away from zero,
// without trailing zeros. False for the rare value this cannot decide.
//
// The shortest digits that read back as v decide it: the exact value lies within half a unit of
// the last place of v (at most 1.12 units of a 16th digit) around them. With up to 15 digits
// they are the rounded value; with 17 no 16-digit midpoint lies between them and the exact value
// (else 16 digits would have read back); with 16 the same holds unless the 16th digit is 5, the
// midpoint itself, where the exact value lies on either side or on it: 17 correctly rounded
// digits and an exact comparison tell which.
bool roundedDigits(double v, Digits& digits)
{
    char text[48];
    const std::to_chars_result shortest =
        std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
    parseScientific(text, shortest.ptr, digits);
    if (digits.count <= 15)
        return true;

    bool up = digits.digit[15] >= '5';
    if (digits.count == 16 && digits.digit[15] == '5') {
        Digits precise;
        const std::to_chars_result longer =
            std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 16);
        parseScientific(text, longer.ptr, precise);
        const int tail = (precise.digit[15] - '0') * 10 + (precise.digit[16] - '0');
        if (tail != 50) {
            up = tail > 50;
        } else {
            std::uint64_t n = 0;
            for (int i = 0; i < 16; ++i)
                n = n * 10 + std::uint64_t(digits.digit[i] - '0');
            if (!equalsDecimal(v, n, digits.exponent - 15))
                return false;
            up = true;
        }
    }

    digits.count = 15;
    if (up) {
        int i = 14;
        while (i >= 0 && digits.digit[i] == '9') {
            digits.digit[i] = '0';
            --i;
        }
        if (i < 0) {
            digits.digit[0] = '1';
            digits.count = 1;
            ++digits.exponent;
        } else {
            ++digits.digit[i];
        }
    }
    while (digits.count > 1 && digits.digit[digits.count - 1] == '0')
        --digits.count;
    return true;
}

// The exact value of v x 10^s as the unevaluated sum of a double near it and a correction,
// for |s| <= 22, where 10^|s| is exact: with a multiplication the correction is the product's
// rounding error, with a division the remainder (kept as its sign and the divisor, since only
// its sign matters next to the quotient). Both are exact (fma).
struct Scaled
{
    double value;
    double correction;
};

const double exactPowers[23] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

Scaled scaled(double v, int s)
{
    if (s >= 0) {
        const double power = exactPowers[s];
        const double product = v * power;
        return Scaled { product, std::fma(v, power, -product) };
    }
    const double power = exactPowers[-s];
    const double quotient = v / power;
    return Scaled { quotient, std::fma(-quotient, power, v) };
}

// Whether the exact value of x is at least bound, a double without fraction that x.value is
// close to.
bool atLeast(const Scaled& x, double bound)
{
    return x.value > bound || (x.value == bound && x.correction >= 0);
}

// "00" to "99".
const char digitPairs[201] = "00010203040506070809101112131415161718192021222324252627282930313233"
                             "34353637383940414243444546474849505152535455565758596061626364656667"
                             "6869707172737475767778798081828384858687888990919293949596979899";

// value (below 10^count, count 7 or 8) as count digits with leading zeros.
void writeDigits(std::uint32_t value, int count, char* out)
{
    const std::uint32_t high = value / 10000u;
    const std::uint32_t low = value % 10000u;
    char* end = out + count;
    std::memcpy(end - 2, digitPairs + 2 * (low % 100u), 2);
    std::memcpy(end - 4, digitPairs + 2 * (low / 100u), 2);
    std::memcpy(end - 6, digitPairs + 2 * (high % 100u), 2);
    if (count == 8)
        std::memcpy(end - 8, digitPairs + 2 * (high / 100u), 2);
    else
        end[-7] = char('0' + high / 100u);
}

// The 15 significant digits of a positive v between 1E-08 and 1E+37 without going through text:
// v x 10^s lies in [1E+14, 1E+15) for the right s and is rounded to an integer, which the exact
// correction decides also at and next to a half. False outside that range.
bool scaledDigits(double v, Digits& digits)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    // v lies in [2^k, 2^(k+1)); floor(k log10 2), or one less just above a power of ten, is at
    // most one below the decimal exponent of v.
    const int k = int((bits >> 52) & 0x7ff) - 1023;
    int exponent = (k * 78913) >> 18;
    if (exponent < -8 || exponent > 36)
        return false;
    Scaled x = scaled(v, 14 - exponent);
    if (atLeast(x, 1e15)) {
        ++exponent;
        if (exponent > 36)
            return false;
        x = scaled(v, 14 - exponent);
    }
    const double whole = double(std::uint64_t(x.value));
    const double fraction = x.value - whole;
    bool up = fraction > 0.5 || (fraction == 0.5 && x.correction >= 0);
    std::uint64_t n = std::uint64_t(whole);
    // Just below a whole number the floor is one too small and the fraction near 1.
    if (up)
        ++n;
    if (n == 1000000000000000ULL) {
        n = 100000000000000ULL;
        ++exponent;
    }
    // Two halves and pairs of digits: short chains of divisions instead of one of fifteen.
    writeDigits(std::uint32_t(n / 100000000u), 7, digits.digit);
    writeDigits(std::uint32_t(n % 100000000u), 8, digits.digit + 7);
    digits.count = 15;
    while (digits.count > 1 && digits.digit[digits.count - 1] == '0')
        --digits.count;
    digits.exponent = exponent;
    return true;
}

// Fixed notation from 1E-04 up to 15 integer digits, otherwise "E" with a sign and two exponent
// digits at least, as Qt writes significant digits.
int layout(const Digits& digits, char decimal, char* out)
{
    char* p = out;
    const int count = digits.count;
    const int point = digits.exponent + 1;
    if (point <= -4 || point > 15) {
        *p++ = digits.digit[0];
        if (count > 1) {
            *p++ = decimal;
            std::memcpy(p, digits.digit + 1, std::size_t(count - 1));
            p += count - 1;
        }
        *p++ = 'E';
        *p++ = digits.exponent < 0 ? '-' : '+';
        int exponent = std::abs(digits.exponent);
        if (exponent >= 100) {
            *p++ = char('0' + exponent / 100);
            exponent %= 100;
        }
        *p++ = char('0' + exponent / 10);
        *p++ = char('0' + exponent % 10);
    } else if (point <= 0) {
        *p++ = '0';
        *p++ = decimal;
        std::memset(p, '0', std::size_t(-point));
        p += -point;
        std::memcpy(p, digits.digit, std::size_t(count));
        p += count;
    } else if (point >= count) {
        std::memcpy(p, digits.digit, std::size_t(count));
        p += count;
        std::memset(p, '0', std::size_t(point - count));
        p += point - count;
    } else {
        std::memcpy(p, digits.digit, std::size_t(point));
        p += point;
        *p++ = decimal;
        std::memcpy(p, digits.digit + point, std::size_t(count - point));
        p += count - point;
    }
    return int(p - out);
}

int qtNumberText(double value, char decimal, char* out)
{
    const QByteArray text = QString::number(value, 'G', 15).toLatin1();
    const int size = std::min(int(text.size()), maxNumberText);
    for (int i = 0; i < size; ++i)
        out[i] = text[i] == '.' ? decimal : text[i];
    return size;
}

int copyText(const char* text, char* out)
{
    const std::size_t size = std::strlen(text);
    std::memcpy(out, text, size);
    return int(size);
}

} // namespace

int numberText(double value, char decimal, char* out)
{
    if (std::isnan(value))
        return copyText("NAN", out);
    if (std::isinf(value))
        return copyText(value < 0 ? "-INF" : "INF", out);
    if (value == 0)
        return copyText("0", out);
    const double magnitude = std::fabs(value);
    // Below the normal range the last place is coarser than the reasoning above allows.
    Digits digits;
    if (magnitude < DBL_MIN
        || (!scaledDigits(magnitude, digits) && !roundedDigits(magnitude, digits)))
        return qtNumberText(value, decimal, out);
    int size = 0;
    if (value < 0)
        out[size++] = '-';
    return size + layout(digits, decimal, out + size);
}

QString numberText(double value, char decimal)
{
    char text[maxNumberText];
    return QString::fromLatin1(text, numberText(value, decimal, text));
}

namespace {

std::atomic<char> testDecimal { 0 };

char systemDecimal()
{
    static const char decimal = [] {
        const QString point = QLocale::system().decimalPoint();
        return point.size() == 1 && point.at(0).unicode() < 0x80 ? point.at(0).toLatin1() : '.';
    }();
    return decimal;
}

} // namespace

char TextSeparators::decimal()
{
    const char set = testDecimal.load();
    return set ? set : systemDecimal();
}

char TextSeparators::list()
{
    return decimal() == ',' ? ';' : ',';
}

void TextSeparators::setDecimalForTests(char decimal)
{
    testDecimal.store(decimal);
}

TraceFormat traceFormatFor(const QString& filter)
{
    if (filter.contains(QLatin1String("CSV Excel")))
        return TraceFormat { TextSeparators::list(), TextSeparators::decimal(), '"' };
    if (filter.contains(QLatin1String("CSV International Standard")))
        return TraceFormat { ',', '.', '"' };
    return TraceFormat { '\t', TextSeparators::decimal(), '"' };
}

namespace {

// A quoted number, its separator or line feed.
constexpr std::size_t fieldBound = maxNumberText + 3;
// The bytes a block of rows is formatted into, about.
constexpr std::size_t blockBytes = std::size_t(1) << 20;

std::size_t rowCount(const TraceColumns& columns)
{
    const std::size_t end = std::min(columns.endRow, columns.values.front()->size());
    return end > columns.firstRow ? end - columns.firstRow : 0;
}

// Formats rows [first, end) into out, which has room for fieldBound bytes per field.
std::size_t formatRows(const TraceColumns& columns, const TraceFormat& format, std::size_t first,
    std::size_t end, char* out)
{
    char* p = out;
    const std::size_t count = columns.values.size();
    for (std::size_t row = first; row < end; ++row) {
        for (std::size_t k = 0; k < count; ++k) {
            const std::vector<double>& column = *columns.values[k];
            *p++ = format.quote;
            p += numberText(row < column.size() ? column[row] : 0.0, format.decimal, p);
            *p++ = format.quote;
            *p++ = k + 1 < count ? format.separator : '\n';
        }
    }
    return std::size_t(p - out);
}

QByteArray headerLine(const TraceColumns& columns, const TraceFormat& format)
{
    QByteArray line;
    for (int k = 0; k < columns.names.size(); ++k) {
        const QByteArray name = columns.names.at(k).toLocal8Bit();
        // The text would not be read again.
        if (name.size() > MyIO::kMaxNameBytes)
            throw std::runtime_error(MyIO::columnNameTooLong(k + 1, name.size()).toStdString());
        if (k > 0)
            line += format.separator;
        line += format.quote;
        line += name;
        line += format.quote;
    }
    return line;
}

void writeAll(QIODevice& device, const char* data, std::size_t size)
{
    while (size > 0) {
        const qint64 written = device.write(data, qint64(size));
        if (written <= 0) {
            const QString reason = device.errorString();
            throw std::runtime_error(reason.isEmpty() ? "write failed" : reason.toStdString());
        }
        data += written;
        size -= std::size_t(written);
    }
}

// Blocks formatted by workers into a ring of slots and written in order by the caller: a worker
// takes the next block and formats it once the block a ring ago has been written.
class BlockPipeline
{
public:
    BlockPipeline(const TraceColumns& columns, const TraceFormat& format, std::size_t rowsPerBlock,
        std::size_t blocks, unsigned workers)
        : mColumns(columns)
        , mFormat(format)
        , mRowsPerBlock(rowsPerBlock)
        , mBlocks(blocks)
        , mSlots(2 * std::size_t(workers))
    {
        const std::size_t bytes = rowsPerBlock * columns.values.size() * fieldBound;
        for (Slot& slot : mSlots)
            slot.data.reset(new char[bytes]);
        mThreads.reserve(workers);
        try {
            for (unsigned i = 0; i < workers; ++i)
                mThreads.emplace_back([this] { work(); });
        } catch (const std::exception&) {
            // A worker that does not start (no thread left to the process, no memory for its
            // state): those started format every block.
        }
    }

    ~BlockPipeline()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mFreed.notify_all();
        for (std::thread& thread : mThreads)
            thread.join();
    }

    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    bool started() const { return !mThreads.empty(); }

    void writeTo(QIODevice& device)
    {
        for (std::size_t block = 0; block < mBlocks; ++block) {
            Slot& slot = mSlots[block % mSlots.size()];
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mFormatted.wait(lock, [&] { return slot.ready && slot.block == block; });
            }
            writeAll(device, slot.data.get(), slot.size);
            {
                std::lock_guard<std::mutex> lock(mMutex);
                slot.ready = false;
                mWritten = block + 1;
            }
            mFreed.notify_all();
        }
    }

private:
    struct Slot
    {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
        std::size_t block = 0;
        bool ready = false;
    };

    void work()
    {
        for (;;) {
            std::size_t block = 0;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                if (mStop || mNext == mBlocks)
                    return;
                block = mNext++;
                mFreed.wait(lock, [&] { return mStop || block < mWritten + mSlots.size(); });
                if (mStop)
                    return;
            }
            Slot& slot = mSlots[block % mSlots.size()];
            const std::size_t first = mColumns.firstRow + block * mRowsPerBlock;
            const std::size_t end = std::min(first + mRowsPerBlock, mEnd());
            const std::size_t size = formatRows(mColumns, mFormat, first, end, slot.data.get());
            {
                std::lock_guard<std::mutex> lock(mMutex);
                slot.size = size;
                slot.block = block;
                slot.ready = true;
            }
            mFormatted.notify_all();
        }
    }

    std::size_t mEnd() const { return mColumns.firstRow + rowCount(mColumns); }

    const TraceColumns& mColumns;
    const TraceFormat mFormat;
    const std::size_t mRowsPerBlock;
    const std::size_t mBlocks;
    std::vector<Slot> mSlots;
    std::vector<std::thread> mThreads;
    std::mutex mMutex;
    std::condition_variable mFormatted;
    std::condition_variable mFreed;
    std::size_t mNext = 0;
    std::size_t mWritten = 0;
    bool mStop = false;
};

} // namespace

void writeTraceText(
    QIODevice& device, const TraceColumns& columns, const TraceFormat& format, unsigned threads)
{
    if (columns.isEmpty())
        return;
    QByteArray header = headerLine(columns, format);
    header += '\n';
    writeAll(device, header.constData(), std::size_t(header.size()));

    const std::size_t rows = rowCount(columns);
    const std::size_t rowBytes = columns.values.size() * fieldBound;
    const std::size_t rowsPerBlock = std::max<std::size_t>(1, blockBytes / rowBytes);
    const std::size_t blocks = (rows + rowsPerBlock - 1) / rowsPerBlock;
    if (threads == 0)
        threads = unsigned(std::max(1, QThread::idealThreadCount()));
    const unsigned workers = unsigned(std::min<std::size_t>(threads, blocks));

    if (workers > 1) {
        BlockPipeline pipeline(columns, format, rowsPerBlock, blocks, workers);
        if (pipeline.started()) {
            pipeline.writeTo(device);
            return;
        }
    }
    // One worker, or none that the system would start: this thread formats every block.
    const std::unique_ptr<char[]> buffer(new char[rowsPerBlock * rowBytes]);
    for (std::size_t first = columns.firstRow; first < columns.firstRow + rows;
         first += rowsPerBlock) {
        const std::size_t end = std::min(first + rowsPerBlock, columns.firstRow + rows);
        writeAll(device, buffer.get(), formatRows(columns, format, first, end, buffer.get()));
    }
}

std::size_t traceTextBound(const TraceColumns& columns)
{
    if (columns.isEmpty())
        return 0;
    std::size_t header = 0;
    for (const QString& name : columns.names)
        header += std::size_t(name.toLocal8Bit().size()) + 3;
    return header + rowCount(columns) * columns.values.size() * fieldBound;
}

QStringList traceTextLines(const TraceColumns& columns, const TraceFormat& format)
{
    QStringList lines;
    if (columns.isEmpty())
        return lines;
    const std::size_t rows = rowCount(columns);
    lines.reserve(int(rows) + 1);
    lines << QString::fromLocal8Bit(headerLine(columns, format));
    const std::unique_ptr<char[]> row(new char[columns.values.size() * fieldBound]);
    for (std::size_t i = columns.firstRow; i < columns.firstRow + rows; ++i) {
        const std::size_t size = formatRows(columns, format, i, i + 1, row.get());
        lines << QString::fromLatin1(row.get(), int(size) - 1);
    }
    return lines;
}

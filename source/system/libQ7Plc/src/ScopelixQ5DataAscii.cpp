// The tab-separated text reader of CScopelixQ5Data.

#include "libQ7Plc/ScopelixQ5Data.h"

#include "StreamSize.h"

#include <QString>
#include <QStringList>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace NVirdak {
namespace NLibQ7Plc {

namespace {

// Reads a tab-separated text table into the time series and analog IOs of CScopelixQ5Data. The
// stream overload loads all bytes into one zero-terminated buffer, the const char overload copies
// its text, and the char overload splits that buffer in place into SLine spans. Lines starting
// with '#' become the file comment, the first other line is the header, and each later line fills
// one sample of every column. Numbers with a decimal comma or point are parsed with
// std::from_chars when plain and by Qt otherwise. bReadFileArray uses the same splitting but
// returns the lines as strings.
constexpr std::size_t kInitialStreamBuffer = 102400;

// A line inside the split buffer: pText points into the caller's text, which must outlive it, and
// is zero-terminated after uiLength bytes.
struct SLine
{
    const char* pText;
    std::size_t uiLength;
};

// Splits `text` in place at every CR and LF (they become zero bytes) into its non-empty lines.
// At most kMaxAsciiLines + 1 lines are taken; `cut` is set when the text has 3,999,999 or more
// line breaks that end a non-empty line.
void SplitLines(char* text, std::vector<SLine>* lines, bool* cut)
{
    std::size_t breaks = 0;
    char* end = text;
    for (; *end != '\0'; ++end) {
        if (*end == '\n' || *end == '\r') {
            // A break right after another break, or at the text start, ends no non-empty line:
            // "a\r\nb" counts one break, because the LF follows the CR already turned into a zero.
            if (end != text && end[-1] != '\0')
                ++breaks;
            *end = '\0';
        }
    }

    std::size_t capacity = breaks + 2;
    if (capacity > CScopelixQ5Data::kMaxAsciiLines) {
        capacity = CScopelixQ5Data::kMaxAsciiLines;
        if (cut != nullptr)
            *cut = true;
    }
    lines->reserve(capacity + 1);
    std::size_t mayTake = capacity + 1;

    char* p = text;
    while (p < end && mayTake > 0) {
        // Runs of zeros left by CRLF pairs and blank lines are skipped, so no empty line is ever
        // taken.
        while (p < end && *p == '\0')
            ++p;
        if (p >= end)
            break;
        const std::size_t length = std::strlen(p);
        lines->push_back({p, length});
        p += length;
        --mayTake;
    }
}

bool bIsComment(const SLine& line)
{
    return line.uiLength > 0 && line.pText[0] == '#';
}

bool bIsAsciiSpace(char c)
{
    // '\t' to '\r' covers tab, LF, VT, FF and CR.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool bIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The plain decimal forms ("-12.5e-3", ".5", "5.") on which std::from_chars and Qt's conversion
// agree to the bit (both round correctly); everything else goes through Qt.
bool bIsPlainDecimal(const char* p, const char* end)
{
    // A leading '+', "inf" and "nan" are not plain, so Qt converts them.
    if (p < end && *p == '-')
        ++p;
    bool digits = false;
    while (p < end && bIsDigit(*p)) {
        ++p;
        digits = true;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && bIsDigit(*p)) {
            ++p;
            digits = true;
        }
    }
    if (!digits)
        return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        // An exponent mark needs a digit after it: "1e" and "1e+" are not plain.
        if (p == end || !bIsDigit(*p))
            return false;
        while (p < end && bIsDigit(*p))
            ++p;
    }
    return p == end;
}

// Qt's locale-independent conversion with white space allowed around the number; 0.0 for a
// field that is no number.
double dToDouble(const char* p, const char* end)
{
    const char* b = p;
    const char* e = end;
    while (b < e && bIsAsciiSpace(*b))
        ++b;
    while (e > b && bIsAsciiSpace(e[-1]))
        --e;
    if (bIsPlainDecimal(b, e)) {
        double value = 0.0;
        const auto result = std::from_chars(b, e, value);
        // A value out of double's range, such as "1e999", fails here and goes to Qt instead.
        if (result.ec == std::errc() && result.ptr == e)
            return value;
    }
    return QString::fromLatin1(p, static_cast<int>(end - p)).toDouble();
}

bool bIsAscii(const SLine& line)
{
    for (std::size_t i = 0; i < line.uiLength; ++i) {
        if (static_cast<unsigned char>(line.pText[i]) >= 0x80)
            return false;
    }
    return true;
}

// One data line: "." and "," are both read as the decimal point, the line is trimmed and split
// at tabs. Calls `field(index, value)` for every part; returns the number of parts.
template <typename Field>
std::size_t uiParseDataLine(const SLine& line, std::string* scratch, Field field)
{
    // A line with any byte of 0x80 or above is decoded as UTF-8 by Qt; ASCII lines are handled as
    // bytes in the reused scratch string.
    if (bIsAscii(line)) {
        scratch->assign(line.pText, line.uiLength);
        for (char& c : *scratch) {
            if (c == ',')
                c = '.';
        }
        const char* b = scratch->data();
        const char* e = b + scratch->size();
        // Trimming comes before splitting, so "1\t2\t" gives two parts, and a line of only spaces
        // gives one part whose value is 0.
        while (b < e && bIsAsciiSpace(*b))
            ++b;
        while (e > b && bIsAsciiSpace(e[-1]))
            --e;
        std::size_t index = 0;
        const char* start = b;
        for (const char* p = b;; ++p) {
            // Empty fields still count: "1,5\t\t3" gives 1.5, 0 and 3 at indexes 0, 1 and 2.
            if (p == e || *p == '\t') {
                field(index++, dToDouble(start, p));
                if (p == e)
                    break;
                start = p + 1;
            }
        }
        return index;
    }

    QString text = QString::fromUtf8(line.pText, static_cast<int>(line.uiLength));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const QStringList parts = text.trimmed().split(QLatin1Char('\t'), Qt::KeepEmptyParts);
    for (int i = 0; i < parts.size(); ++i)
        field(static_cast<std::size_t>(i), parts[i].toDouble());
    return static_cast<std::size_t>(parts.size());
}

} // namespace

bool bIsCommentLine(const std::string& line)
{
    return !line.empty() && line[0] == '#';
}

bool CScopelixQ5Data::bReadFileArray(char* text, std::vector<std::string>* lines, bool* cut)
{
    std::vector<SLine> spans;
    // Appends to whatever lines already holds, and the breaks in text become zeros.
    SplitLines(text, &spans, cut);
    lines->reserve(lines->size() + spans.size());
    for (const SLine& span : spans)
        lines->emplace_back(span.pText, span.uiLength);
    // Always reports success; a capped text shows only through `cut`.
    return true;
}

unsigned CScopelixQ5Data::uiReadAscii(std::istream* stream, bool* cut, bool readSamples)
{
    // A stream that tells how much it holds is read into room for one byte more, so that the
    // first read comes up short and ends the loop; other streams (gzip) grow the buffer.
    const std::uint64_t remaining = ullRemainingBytes(stream);
    std::size_t size = kInitialStreamBuffer;
    // Example: 10 bytes left gives size 11 and a 12-byte buffer. The first read gets 10 < 11 bytes
    // and ends the loop. A reported length too large for that arithmetic falls back to the fixed
    // start size.
    if (remaining <= std::numeric_limits<std::size_t>::max() - 2)
        size = static_cast<std::size_t>(remaining) + 1;
    std::unique_ptr<char[]> buffer(new char[size + 1]);
    std::size_t filled = 0;
    for (;;) {
        const std::size_t room = size - filled;
        std::size_t got = 0;
        try {
            // A failing read leaves its own cause in errno, not one of an earlier call.
            errno = 0;
            stream->read(buffer.get() + filled, static_cast<std::streamsize>(room));
            got = static_cast<std::size_t>(stream->gcount());
        } catch (const std::ios_base::failure&) {
            // Only a failure at the end of the data counts as a short read; any other failure
            // propagates.
            if (!stream->eof())
                throw;
            got = static_cast<std::size_t>(stream->gcount());
            stream->clear();
        }
        filled += got;
        if (got < room || stream->eof()) {
            stream->clear();
            break;
        }
        // A read that filled all the room may have more data behind it, so the buffer doubles,
        // keeping one byte for the terminator.
        std::unique_ptr<char[]> larger(new char[2 * size + 1]);
        std::memcpy(larger.get(), buffer.get(), filled);
        buffer = std::move(larger);
        size *= 2;
    }
    // The parser stops at the first zero byte, so anything after a zero inside the data is
    // ignored.
    buffer[filled] = '\0';
    return uiReadAscii(buffer.get(), cut, readSamples);
}

unsigned CScopelixQ5Data::uiReadAscii(const char* text, bool* cut, bool readSamples)
{
    const std::size_t length = std::strlen(text);
    // SplitLines writes zeros into its text, so it works on a copy.
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), text, length + 1);
    return uiReadAscii(copy.get(), cut, readSamples);
}

unsigned CScopelixQ5Data::uiReadAscii(char* text, bool* cut, bool readSamples)
{
    // Both clears come before any check, so a throw below leaves the object partly filled.
    DeleteContents();
    ResetDataExtension();

    std::vector<SLine> lines;
    SplitLines(text, &lines, cut);

    std::size_t comments = 0;
    for (const SLine& line : lines) {
        if (bIsComment(line)) {
            // The '#' is dropped, and each comment line ends with a newline, even one placed
            // between data lines.
            m_strFileComment.append(line.pText + 1, line.uiLength - 1);
            m_strFileComment.push_back('\n');
            ++comments;
        }
    }
    // This also covers a text with no lines at all.
    if (comments == lines.size())
        throw std::logic_error("Error: The file is empty.");

    // Example: "#a", "t\tx", "0\t1", "#b", "1\t2" gives 5 - 2 - 1 = 2 data lines and the file
    // comment "a\nb\n".
    const std::size_t dataLines = lines.size() - comments - 1;
    // With readSamples false the columns are created with no samples, and the data-line count is
    // still returned.
    const unsigned samples = readSamples ? static_cast<unsigned>(dataLines) : 0;

    std::size_t next = 0;
    while (bIsComment(lines[next]))
        ++next;
    const SLine& header = lines[next++];
    const QStringList columns = QString::fromUtf8(header.pText, static_cast<int>(header.uiLength))
                                    .trimmed()
                                    .split(QLatin1Char('\t'), Qt::KeepEmptyParts);

    m_ioTime.SetName(CScopelixQ5String(columns[0].toUtf8().toStdString()));
    m_ioTime.SetSamples(samples);
    // series[m] is the value vector of field m: index 0 is the time, and index k is the IO of
    // header column k.
    std::vector<std::vector<double>*> series{m_ioTime.poGetValues()};
    for (int k = 1; k < columns.size(); ++k) {
        std::unique_ptr<CScopelixQ5Io> io(new CScopelixQ5Io(CScopelixQ5Io::eTypeAnalog));
        io->SetName(CScopelixQ5String(columns[k].toUtf8().toStdString()));
        io->SetSamples(samples);
        series.push_back(io->poGetValues());
        m_ios.push_back(io.release());
    }

    if (readSamples) {
        const std::size_t width = series.size();
        bool shortLine = false;
        bool longLine = false;
        std::string scratch;
        for (std::size_t l = 0; l < dataLines; ++l) {
            while (bIsComment(lines[next]))
                ++next;
            const std::size_t parts
                = uiParseDataLine(lines[next++], &scratch, [&](std::size_t m, double value) {
                      // Extra fields are dropped; a short line leaves its missing columns
                      // unwritten for that sample.
                      if (m < width)
                          (*series[m])[l] = value;
                  });
            if (parts < width)
                shortLine = true;
            else if (parts > width)
                longLine = true;
        }
        // Mismatches are raised only after every line is parsed, so the series keep all the values
        // read.
        if (shortLine && longLine)
            throw std::logic_error("More and less samples than headers");
        if (shortLine)
            throw std::logic_error("Less samples than headers");
        if (longLine)
            throw std::logic_error("More samples than headers");
    }
    return static_cast<unsigned>(dataLines);
}

} // namespace NLibQ7Plc
} // namespace NVirdak

#include "TextTraceReader.h"

#include "ConversionRecords.h"
#include "LargeArrays.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TextTraceReader {

const char* const TRC_FRAME_PATTERN = "\\s*(\\d+)\\)\\s+(\\d+.\\d+)\\s+(Rx|Tx|Warng|Error)\\s+"
                                      "([0-9A-F]+)\\s+(\\d)\\s+(([0-9A-F][0-9A-F]| ?)+)?([A-Z]+)?";
const char* const LOG_FRAME_PATTERN = "(\\d\\d?):(\\d\\d?):(\\d\\d?):(\\d+)\\s(Rx|Tx)\\s(\\d+)\\s(?:0x)?"
                                      "([0-9A-F]+)\\s(\\w+)\\s(\\d)(?:\\s(([0-9A-F][0-9A-F]| ?)+)|$)";
const char* const LOG_DEC_FRAME_PATTERN = "(\\d\\d?):(\\d\\d?):(\\d\\d?):(\\d+)\\s(Rx|Tx)\\s(\\d+)\\s("
                                          "\\d+)\\s(\\w+)\\s(\\d)(?:\\s((\\d\\d\\d| ?)+)|$)";

namespace {

constexpr std::size_t NONE = sGroup::NONE;

// The classes of the patterns (no Unicode properties: ASCII only).
inline bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool isHex(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'F');
}
inline bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
inline bool isWord(char c)
{
    return isDigit(c) || isUpper(c) || (c >= 'a' && c <= 'z') || c == '_';
}
// "." matches anything but a line end.
inline bool isAny(char c)
{
    return c != '\n';
}

std::size_t skipSpaces(std::string_view s, std::size_t p)
{
    while (p < s.size() && isSpace(s[p]))
        ++p;
    return p;
}

std::size_t skipDigits(std::string_view s, std::size_t p)
{
    while (p < s.size() && isDigit(s[p]))
        ++p;
    return p;
}

// "(([0-9A-F][0-9A-F]| ?)+)": pairs of digits or single blanks, as long as one of them follows.
std::size_t skipDataText(std::string_view s, std::size_t p)
{
    const std::size_t n = s.size();
    for (;;) {
        if (p + 1 < n && isHex(s[p]) && isHex(s[p + 1]))
            p += 2;
        else if (p < n && s[p] == ' ')
            ++p;
        else
            return p;
    }
}

// "((\\d\\d\\d| ?)+)": the same with three decimal digits a byte.
std::size_t skipDecimalText(std::string_view s, std::size_t p)
{
    const std::size_t n = s.size();
    for (;;) {
        if (p + 2 < n && isDigit(s[p]) && isDigit(s[p + 1]) && isDigit(s[p + 2]))
            p += 3;
        else if (p < n && s[p] == ' ')
            ++p;
        else
            return p;
    }
}

bool startsWith(std::string_view s, std::size_t p, std::string_view word)
{
    return s.size() - p >= word.size() && s.compare(p, word.size(), word) == 0;
}

// TRC from the blanks before the type on: "\s+(Rx|Tx|Warng|Error)\s+([0-9A-F]+)\s+(\d)\s+
// (data)?([A-Z]+)?". Nothing here has an alternative that could succeed where the first failed.
std::size_t trcFromType(std::string_view s, std::size_t p, TrcGroups& g)
{
    std::size_t q = skipSpaces(s, p);
    if (q == p)
        return NONE;
    p = q;
    std::size_t length = 0;
    for (std::string_view word : { std::string_view("Rx"), std::string_view("Tx"),
             std::string_view("Warng"), std::string_view("Error") }) {
        if (startsWith(s, p, word)) {
            length = word.size();
            break;
        }
    }
    if (length == 0)
        return NONE;
    g[3] = { p, p + length };
    p += length;
    q = skipSpaces(s, p);
    if (q == p)
        return NONE;
    p = q;
    while (q < s.size() && isHex(s[q]))
        ++q;
    if (q == p)
        return NONE;
    g[4] = { p, q };
    p = skipSpaces(s, q);
    if (p == q || p >= s.size() || !isDigit(s[p]))
        return NONE;
    g[5] = { p, p + 1 };
    ++p;
    q = skipSpaces(s, p);
    if (q == p)
        return NONE;
    // Everything from here on is optional, so the first way succeeds.
    p = skipDataText(s, q);
    g[6] = { q, p };
    q = p;
    while (q < s.size() && isUpper(s[q]))
        ++q;
    if (q > p)
        g[8] = { p, q };
    return q;
}

// TRC after the ")" at p - 1: "\s+(\d+.\d+)" and the rest. The time has two ways: the point
// after the whole first digit run (then a digit run and a blank must follow), or, when that fails
// and three or more digits are followed by a blank, the whole run with a digit as the point (any
// split gives the same group and the same rest).
std::size_t trcAfterParenthesis(std::string_view s, std::size_t p, TrcGroups& g)
{
    const std::size_t n = s.size();
    const std::size_t start = skipSpaces(s, p);
    if (start == p)
        return NONE;
    const std::size_t runEnd = skipDigits(s, start);
    if (runEnd == start)
        return NONE;
    if (runEnd < n && isAny(s[runEnd])) {
        const std::size_t fraction = runEnd + 1;
        const std::size_t fractionEnd = skipDigits(s, fraction);
        if (fractionEnd > fraction && fractionEnd < n && isSpace(s[fractionEnd])) {
            const std::size_t end = trcFromType(s, fractionEnd, g);
            if (end != NONE) {
                g[2] = { start, fractionEnd };
                return end;
            }
        }
    }
    if (runEnd - start >= 3 && runEnd < n && isSpace(s[runEnd])) {
        const std::size_t end = trcFromType(s, runEnd, g);
        if (end != NONE) {
            g[2] = { start, runEnd };
            return end;
        }
    }
    return NONE;
}

// "(\\d\\d?):" from p: the position of the colon, or NONE. Two digits not followed by the colon
// cannot match with one either (a digit is no colon).
std::size_t timeField(std::string_view s, std::size_t p)
{
    const std::size_t n = s.size();
    if (p >= n || !isDigit(s[p]))
        return NONE;
    std::size_t q = p + 1;
    if (q < n && isDigit(s[q]))
        ++q;
    return q < n && s[q] == ':' ? q : NONE;
}

// LOG at the start position i (hexadecimal or decimal numbers). Every part has one way to match:
// the digit and word runs are followed by what they cannot hold, and "0x" before an identifier
// cannot be left out where it is written (the identifier would end at the "x").
std::size_t logAt(std::string_view s, std::size_t i, LogGroups& g, bool decimal)
{
    const std::size_t n = s.size();
    std::size_t p = i;
    for (std::size_t field = 1; field <= 3; ++field) {
        const std::size_t colon = timeField(s, p);
        if (colon == NONE)
            return NONE;
        g[field] = { p, colon };
        p = colon + 1;
    }
    std::size_t q = skipDigits(s, p);
    if (q == p)
        return NONE;
    g[4] = { p, q };
    p = q;
    if (p >= n || !isSpace(s[p]))
        return NONE;
    ++p;
    if (n - p < 2 || (s[p] != 'R' && s[p] != 'T') || s[p + 1] != 'x')
        return NONE;
    g[5] = { p, p + 2 };
    p += 2;
    if (p >= n || !isSpace(s[p]))
        return NONE;
    ++p;
    q = skipDigits(s, p);
    if (q == p)
        return NONE;
    g[6] = { p, q };
    p = q;
    if (p >= n || !isSpace(s[p]))
        return NONE;
    ++p;
    if (decimal) {
        q = skipDigits(s, p);
    } else {
        if (startsWith(s, p, "0x") && p + 2 < n && isHex(s[p + 2]))
            p += 2;
        q = p;
        while (q < n && isHex(s[q]))
            ++q;
    }
    if (q == p)
        return NONE;
    g[7] = { p, q };
    p = q;
    if (p >= n || !isSpace(s[p]))
        return NONE;
    ++p;
    q = p;
    while (q < n && isWord(s[q]))
        ++q;
    if (q == p)
        return NONE;
    g[8] = { p, q };
    p = q;
    if (p >= n || !isSpace(s[p]))
        return NONE;
    ++p;
    if (p >= n || !isDigit(s[p]))
        return NONE;
    g[9] = { p, p + 1 };
    ++p;
    if (p == n)
        return p;
    if (!isSpace(s[p]))
        return NONE;
    ++p;
    q = decimal ? skipDecimalText(s, p) : skipDataText(s, p);
    g[10] = { p, q };
    return q;
}

// The count of blank-separated parts of a data text, and their values (the low byte of each part
// read as a hexadecimal number).
std::size_t countParts(std::string_view text)
{
    std::size_t parts = 0;
    bool inPart = false;
    for (char c : text) {
        const bool blank = c == ' ';
        if (!blank && !inPart)
            ++parts;
        inPart = !blank;
    }
    return parts;
}

int hexValue(char c)
{
    return isDigit(c) ? c - '0' : c - 'A' + 10;
}

void appendParts(std::string_view text, CanDataBytes& bytes)
{
    std::uint8_t value = 0;
    bool inPart = false;
    for (char c : text) {
        if (c == ' ') {
            if (inPart)
                bytes.push_back(value);
            inPart = false;
            value = 0;
        } else {
            value = static_cast<std::uint8_t>((value << 4) | hexValue(c));
            inPart = true;
        }
    }
    if (inPart)
        bytes.push_back(value);
}

// The parts read as decimal numbers; false when one is above 255.
bool appendDecimalParts(std::string_view text, CanDataBytes& bytes)
{
    unsigned value = 0;
    bool inPart = false;
    for (char c : text) {
        if (c == ' ') {
            if (inPart)
                bytes.push_back(static_cast<std::uint8_t>(value));
            inPart = false;
            value = 0;
        } else {
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (value > 255)
                return false;
            inPart = true;
        }
    }
    if (inPart)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return true;
}

// Up to 8 significant hexadecimal digits (upper case).
bool readId(std::string_view text, std::uint32_t& id)
{
    std::size_t p = 0;
    while (p < text.size() && text[p] == '0')
        ++p;
    if (text.size() - p > 8)
        return false;
    std::uint32_t value = 0;
    for (; p < text.size(); ++p)
        value = (value << 4) | static_cast<std::uint32_t>(hexValue(text[p]));
    id = value;
    return true;
}

// A decimal number (digits, then optionally "." and digits; whatever follows is ignored) of
// milliseconds, in nanoseconds cut toward zero. Up to 4 * 10^12 ms (about 126 years).
bool readMilliseconds(std::string_view text, std::int64_t& nanoseconds)
{
    constexpr std::int64_t limit = 4'000'000'000'000;
    std::size_t p = 0;
    std::int64_t whole = 0;
    for (; p < text.size() && isDigit(text[p]); ++p) {
        whole = whole * 10 + (text[p] - '0');
        if (whole >= limit)
            return false;
    }
    std::int64_t fraction = 0;
    if (p < text.size() && text[p] == '.') {
        std::int64_t scale = 100000;
        for (++p; p < text.size() && isDigit(text[p]) && scale > 0; ++p, scale /= 10)
            fraction += (text[p] - '0') * scale;
    }
    nanoseconds = whole * 1'000'000 + fraction;
    return true;
}

// A decimal identifier: up to 2^32 - 1.
bool readDecimalId(std::string_view text, std::uint32_t& id)
{
    std::uint64_t value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu)
            return false;
    }
    id = static_cast<std::uint32_t>(value);
    return true;
}

// One or two digits.
int timeValue(std::string_view text)
{
    int value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

} // namespace

bool bMatchTrcFrame(std::string_view line, TrcGroups& groups)
{
    bool found = false;
    std::size_t from = 0;
    std::size_t close = line.find(')');
    while (close != std::string_view::npos) {
        // Every start from the blanks and digits before ")" on gives the same rest.
        std::size_t digits = close;
        while (digits > from && isDigit(line[digits - 1]))
            --digits;
        if (digits < close) {
            TrcGroups candidate;
            const std::size_t end = trcAfterParenthesis(line, close + 1, candidate);
            if (end != NONE) {
                candidate[1] = { digits, close };
                groups = candidate;
                found = true;
                from = end;
                close = line.find(')', from);
                continue;
            }
        }
        close = line.find(')', close + 1);
    }
    return found;
}

bool bMatchLogFrame(std::string_view line, LogGroups& groups, bool decimal)
{
    // A match starts one or two digits before a colon, leftmost first; the next one after the
    // end of the last.
    bool found = false;
    std::size_t from = 0;
    std::size_t colon = line.find(':', 1);
    while (colon != std::string_view::npos) {
        std::size_t end = NONE;
        for (std::size_t back : { 2, 1 }) {
            if (colon < back || colon - back < from)
                continue;
            LogGroups candidate;
            end = logAt(line, colon - back, candidate, decimal);
            if (end != NONE) {
                groups = candidate;
                found = true;
                break;
            }
        }
        if (end != NONE) {
            from = end;
            colon = line.find(':', end + 1);
        } else {
            colon = line.find(':', colon + 1);
        }
    }
    return found;
}

ELine ReadTrcFrame(std::string_view line, mdf::CANRecord& record, std::uint8_t& kind,
    sMismatch* mismatch)
{
    TrcGroups g;
    if (!bMatchTrcFrame(line, g))
        return ELine::Unreadable;
    std::int64_t stamp = 0;
    std::uint32_t id = 0;
    if (!readMilliseconds(g[2].oText(line), stamp) || !readId(g[4].oText(line), id))
        return ELine::Unreadable;
    const std::string_view type = g[3].oText(line);
    kind = type == "Rx" ? Kind_Rx : type == "Tx" ? Kind_Tx : type == "Warng" ? Kind_Warning : Kind_Error;
    const std::string_view data = g[6].oText(line);
    const std::size_t parts = countParts(data);
    if (parts == 0 && g[8].oText(line) == "RTR")
        return ELine::Rtr;
    const std::size_t count = static_cast<std::size_t>(line[g[5].uiBegin] - '0');
    if (parts != count) {
        if (mismatch != nullptr)
            *mismatch = sMismatch { count, parts };
        return ELine::Mismatch;
    }
    record = mdf::CANRecord();
    record.TimeStamp = std::chrono::nanoseconds(stamp);
    record.ID = id;
    record.DataLength = static_cast<std::uint8_t>(count);
    appendParts(data, record.DataBytes);
    if (kind == Kind_Warning)
        std::reverse(record.DataBytes.begin(), record.DataBytes.end());
    return ELine::Frame;
}

namespace {

ELine readLogFrame(std::string_view line, mdf::CANRecord& record, std::uint8_t& kind,
    sMismatch* mismatch, bool decimal)
{
    LogGroups g;
    if (!bMatchLogFrame(line, g, decimal))
        return ELine::Unreadable;
    const std::string_view type = g[8].oText(line);
    if (type == "sr" || type == "xr")
        return ELine::Rtr;
    // Units of 100 microseconds, up to 10^10 (about 11 days).
    const std::string_view units = g[4].oText(line);
    std::int64_t fraction = 0;
    for (char c : units) {
        fraction = fraction * 10 + (c - '0');
        if (fraction > 10'000'000'000)
            return ELine::Unreadable;
    }
    std::uint32_t id = 0;
    if (!(decimal ? readDecimalId(g[7].oText(line), id) : readId(g[7].oText(line), id)))
        return ELine::Unreadable;
    const std::string_view channel = g[6].oText(line);
    if (channel.size() > 3 || timeValue(channel) > 255)
        return ELine::Unreadable;
    const std::string_view data = g[10].oText(line);
    const std::size_t count = static_cast<std::size_t>(line[g[9].uiBegin] - '0');
    const std::size_t parts = countParts(data);
    if (parts != count) {
        if (mismatch != nullptr)
            *mismatch = sMismatch { count, parts };
        return ELine::Mismatch;
    }
    record = mdf::CANRecord();
    if (decimal) {
        if (!appendDecimalParts(data, record.DataBytes))
            return ELine::Unreadable;
    } else {
        appendParts(data, record.DataBytes);
    }
    kind = line[g[5].uiBegin] == 'R' ? Kind_Rx : Kind_Tx;
    const std::int64_t seconds = (std::int64_t(timeValue(g[1].oText(line))) * 60
                                     + timeValue(g[2].oText(line)))
            * 60
        + timeValue(g[3].oText(line));
    record.TimeStamp = std::chrono::nanoseconds(seconds * 1'000'000'000 + fraction * 100'000);
    record.BusChannel = static_cast<std::uint8_t>(timeValue(channel));
    record.ID = id;
    record.DLC = static_cast<std::uint8_t>(count);
    record.DataLength = static_cast<std::uint8_t>(count);
    return ELine::Frame;
}

// "***HEX***" and "***DEC***" switch how a ".log" writes its numbers.
const sTextFormat* logAfterComment(std::string_view comment, const sTextFormat* current)
{
    const std::size_t hex = comment.rfind("***HEX***");
    const std::size_t dec = comment.rfind("***DEC***");
    if (hex == std::string_view::npos && dec == std::string_view::npos)
        return current;
    if (dec == std::string_view::npos || (hex != std::string_view::npos && hex > dec))
        return &LogFormat();
    return &LogDecFormat();
}

bool logKeyComment(std::string_view comment)
{
    for (std::string_view key : { std::string_view("START DATE AND TIME"), std::string_view("MODE***"),
             std::string_view("***HEX***"), std::string_view("***DEC***") }) {
        if (comment.find(key) != std::string_view::npos)
            return true;
    }
    return false;
}

bool trcKeyComment(std::string_view comment)
{
    return comment.find("$FILEVERSION=") != std::string_view::npos
        || comment.find("$STARTTIME=") != std::string_view::npos;
}

} // namespace

ELine ReadLogFrame(std::string_view line, mdf::CANRecord& record, std::uint8_t& kind,
    sMismatch* mismatch)
{
    return readLogFrame(line, record, kind, mismatch, false);
}

ELine ReadLogDecFrame(std::string_view line, mdf::CANRecord& record, std::uint8_t& kind,
    sMismatch* mismatch)
{
    return readLogFrame(line, record, kind, mismatch, true);
}

const sTextFormat& TrcFormat()
{
    static const sTextFormat format { ';', &ReadTrcFrame, nullptr, &trcKeyComment };
    return format;
}

const sTextFormat& LogFormat()
{
    static const sTextFormat format { '*', &ReadLogFrame, &logAfterComment, &logKeyComment };
    return format;
}

const sTextFormat& LogDecFormat()
{
    static const sTextFormat format { '*', &ReadLogDecFrame, &logAfterComment, &logKeyComment };
    return format;
}

const sTextFormat* poFormatAfter(std::string_view text, const sTextFormat* format)
{
    if (format->pfnAfterComment == nullptr)
        return format;
    // Frame lines hold no comment character, so this jumps from comment to comment.
    std::size_t p = 0;
    while (p < text.size()) {
        const void* found = std::memchr(text.data() + p, format->cComment, text.size() - p);
        if (found == nullptr)
            break;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        if (at == 0 || text[at - 1] == '\n')
            format = format->pfnAfterComment(text.substr(at, end - at), format);
        p = end;
    }
    return format;
}

void ParseBlock(std::string_view text, const sTextFormat& startFormat,
    const std::atomic<bool>* abort, sTextBlock& block)
{
    const sTextFormat* format = &startFormat;
    // A frame line has at least 14 characters; the pages reserved beyond are never touched.
    ReserveLarge(block.oFrames, text.size() / 14 + 1);
    ReserveLarge(block.oKinds, text.size() / 14 + 1);
    bool firstFrameLine = true;
    std::uint32_t lastId = 0;
    std::size_t* lastCount = nullptr;
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t end = text.find('\n', p);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        if (end > p && text[end - 1] == '\r')
            --end;
        const std::string_view line = text.substr(p, end - p);
        p = next;
        const std::int64_t number = block.iLines++;
        if ((number & 4095) == 0 && abort != nullptr && abort->load(std::memory_order_relaxed)) {
            block.bStopped = true;
            return;
        }
        if (!line.empty() && line[0] == format->cComment) {
            ++block.iComments;
            const bool key = format->pfnKeyComment != nullptr && format->pfnKeyComment(line);
            if (key || block.iKeptComments < KEPT_COMMENTS) {
                ++block.iKeptComments;
                block.oEvents.push_back(sTextEvent { sTextEvent::EType::Comment, number,
                    block.oFrames.size(), std::string(line), sMismatch() });
                firstFrameLine = true;
            }
            if (format->pfnAfterComment != nullptr)
                format = format->pfnAfterComment(line, format);
            continue;
        }
        if (skipSpaces(line, 0) == line.size())
            continue;
        if (firstFrameLine) {
            block.oEvents.push_back(sTextEvent { sTextEvent::EType::FirstFrameLine, number,
                block.oFrames.size(), std::string(), sMismatch() });
            firstFrameLine = false;
        }
        mdf::CANRecord record;
        std::uint8_t kind = Kind_Other;
        sMismatch mismatch;
        switch (format->pfnReadFrame(line, record, kind, &mismatch)) {
        case ELine::Frame: {
            const std::uint32_t id = record.ID & CAN_ID_MASK;
            if (kind == Kind_Rx || kind == Kind_Tx) {
                if (lastCount == nullptr || id != lastId) {
                    lastCount = &block.oIdCounts[id];
                    lastId = id;
                }
                ++*lastCount;
            }
            block.oFrames.push_back(std::move(record));
            block.oKinds.push_back(kind);
            break;
        }
        case ELine::Rtr:
            ++block.iRtrLines;
            if (block.iFirstSkippedLine < 0)
                block.iFirstSkippedLine = number;
            break;
        case ELine::Unreadable:
            ++block.iUnreadableLines;
            if (block.iFirstSkippedLine < 0)
                block.iFirstSkippedLine = number;
            if (block.iFirstUnreadableLine < 0)
                block.iFirstUnreadableLine = number;
            break;
        case ELine::Mismatch:
            block.oEvents.push_back(sTextEvent { sTextEvent::EType::Mismatch, number,
                block.oFrames.size(), std::string(line.substr(0, 200)), mismatch });
            block.bStopped = true;
            return;
        }
    }
}

namespace {

// A file descriptor closed with the object.
class InputFile
{
public:
    explicit InputFile(const boost::filesystem::path& path)
        : m_iFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~InputFile()
    {
        if (m_iFd >= 0)
            ::close(m_iFd);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool bOpen() const { return m_iFd >= 0; }
    // The size of a regular file; 0 when unknown.
    std::size_t uiSize() const
    {
        struct stat status;
        if (::fstat(m_iFd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
            return 0;
        return static_cast<std::size_t>(status.st_size);
    }
    // Up to `size` bytes through `read` (::read when empty); 0 at the end, and when the reading
    // fails, with the failure's text in `failure`.
    std::size_t Read(const ReadCall& read, char* data, std::size_t size, std::string& failure)
    {
        for (;;) {
            const ssize_t got = read ? read(m_iFd, data, size) : ::read(m_iFd, data, size);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR) {
                failure = std::error_code(errno, std::generic_category()).message();
                return 0;
            }
        }
    }

private:
    int m_iFd;
};

// A block of text: whole lines, for one block of results.
struct sBuffer
{
    std::unique_ptr<char[]> poData;
    std::size_t uiCapacity = 0;
    std::size_t uiSize = 0;
    sTextBlock* psBlock = nullptr;
    // The format in force at the block's start.
    const sTextFormat* psFormat = nullptr;

    void Reserve(std::size_t capacity, std::size_t keep)
    {
        if (uiCapacity >= capacity)
            return;
        std::unique_ptr<char[]> data(new char[capacity]);
        if (keep > 0)
            std::memcpy(data.get(), poData.get(), keep);
        poData = std::move(data);
        uiCapacity = capacity;
        AdviseHugePages(poData.get(), uiCapacity);
    }
};

// The buffers of a reading: at most a few exist, each either free, waiting for a parsing thread
// or being filled or parsed; their memory is used again and again.
class BufferPool
{
public:
    explicit BufferPool(std::size_t limit)
        : m_uiLimit(limit)
    {
    }

    // A free buffer; false once closed.
    bool Take(sBuffer& buffer)
    {
        std::unique_lock<std::mutex> lock(m_oMutex);
        m_oFreed.wait(lock, [this] { return m_bClosed || !m_oFree.empty() || m_uiCreated < m_uiLimit; });
        if (m_bClosed)
            return false;
        if (m_oFree.empty()) {
            ++m_uiCreated;
            buffer = sBuffer();
        } else {
            buffer = std::move(m_oFree.back());
            m_oFree.pop_back();
        }
        return true;
    }
    void Give(sBuffer&& buffer)
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        buffer.psBlock = nullptr;
        m_oFree.push_back(std::move(buffer));
        m_oFreed.notify_one();
    }
    void Push(sBuffer&& buffer)
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_oFull.push_back(std::move(buffer));
        m_oFilled.notify_one();
    }
    // A filled buffer; false when closed and none is left.
    bool Pop(sBuffer& buffer)
    {
        std::unique_lock<std::mutex> lock(m_oMutex);
        m_oFilled.wait(lock, [this] { return m_bClosed || !m_oFull.empty(); });
        if (m_oFull.empty())
            return false;
        buffer = std::move(m_oFull.front());
        m_oFull.pop_front();
        return true;
    }
    // No more buffers; with `discard` the filled ones are dropped (after a failure).
    void Close(bool discard)
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_bClosed = true;
        if (discard)
            m_oFull.clear();
        m_oFilled.notify_all();
        m_oFreed.notify_all();
    }

private:
    std::mutex m_oMutex;
    std::condition_variable m_oFilled;
    std::condition_variable m_oFreed;
    std::deque<sBuffer> m_oFull;
    std::vector<sBuffer> m_oFree;
    std::size_t m_uiCreated = 0;
    std::size_t m_uiLimit;
    bool m_bClosed = false;
};

} // namespace

sFileRead sReadTextFile(const boost::filesystem::path& path, const sTextFormat& format, int threads,
    const std::atomic<bool>* abort, std::vector<std::unique_ptr<sTextBlock>>& blocks,
    std::size_t blockSize, const ReadCall& read)
{
    blocks.clear();
    sFileRead result;
    InputFile file(path);
    if (!file.bOpen()) {
        result.strCause = std::strerror(errno);
        return result;
    }
    result.bOpened = true;
    blockSize = std::max<std::size_t>(blockSize, 1);
    // A small file is read in one piece on this thread.
    const std::size_t fileSize = file.uiSize();
    if (fileSize > 0 && fileSize < blockSize)
        blockSize = fileSize + 1;
    int workers = threads > 1 && (fileSize == 0 || fileSize >= blockSize) ? threads : 0;
    BufferPool pool(static_cast<std::size_t>(workers) + 2);
    std::mutex failureMutex;
    std::exception_ptr failure;
    std::vector<std::thread> pool_threads;
    auto parse = [&](sBuffer& buffer) {
        ParseBlock(std::string_view(buffer.poData.get(), buffer.uiSize), *buffer.psFormat, abort,
            *buffer.psBlock);
    };
    auto work = [&] {
        sBuffer buffer;
        while (pool.Pop(buffer)) {
            try {
                parse(buffer);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
                pool.Close(true);
            }
            pool.Give(std::move(buffer));
        }
    };
    auto finish = [&](bool discard) {
        pool.Close(discard);
        for (std::thread& thread : pool_threads)
            thread.join();
        pool_threads.clear();
    };
    auto aborted = [&] { return abort != nullptr && abort->load(std::memory_order_relaxed); };

    // The blocks are parsed in parallel; the header lines that change the format are found here,
    // in file order, so that each block starts with the format in force.
    const sTextFormat* current = &format;
    try {
        std::string carry;
        bool end = false;
        while (!end && !aborted()) {
            sBuffer buffer;
            if (!pool.Take(buffer))
                break;
            buffer.Reserve(carry.size() + blockSize, 0);
            std::memcpy(buffer.poData.get(), carry.data(), carry.size());
            std::size_t size = carry.size();
            carry.clear();
            // Read until the new text holds a line end; a longer line makes the block longer.
            std::size_t cut = 0;
            for (;;) {
                if (buffer.uiCapacity - size < blockSize)
                    buffer.Reserve(std::max(buffer.uiCapacity * 2, size + blockSize), size);
                const std::size_t got =
                    file.Read(read, buffer.poData.get() + size, blockSize, result.strCause);
                if (got == 0) {
                    end = true;
                    // A failure ends the reading at the last line end read: the buffer holds
                    // none (the reading goes on to the next block at the first), only the start
                    // of a line that is not read.
                    cut = result.strCause.empty() ? size : 0;
                    break;
                }
                const void* lineEnd = ::memrchr(buffer.poData.get() + size, '\n', got);
                size += got;
                if (lineEnd != nullptr) {
                    cut = static_cast<std::size_t>(static_cast<const char*>(lineEnd)
                              - buffer.poData.get())
                        + 1;
                    break;
                }
            }
            if (cut == 0) {
                pool.Give(std::move(buffer));
                break;
            }
            carry.assign(buffer.poData.get() + cut, size - cut);
            buffer.uiSize = cut;
            buffer.psFormat = current;
            current = poFormatAfter(std::string_view(buffer.poData.get(), cut), current);
            blocks.push_back(std::make_unique<sTextBlock>());
            buffer.psBlock = blocks.back().get();
            if (workers > 0 && pool_threads.empty()) {
                pool_threads.reserve(static_cast<std::size_t>(workers));
                try {
                    for (int i = 0; i < workers; ++i)
                        pool_threads.emplace_back(work);
                } catch (const std::exception&) {
                    // A thread that does not start (none left to the process, no memory for its
                    // state): those started parse every block, and without any this one does.
                    if (pool_threads.empty())
                        workers = 0;
                }
            }
            if (workers == 0) {
                parse(buffer);
                pool.Give(std::move(buffer));
                continue;
            }
            pool.Push(std::move(buffer));
        }
    } catch (...) {
        finish(true);
        throw;
    }
    finish(false);
    if (failure)
        std::rethrow_exception(failure);
    if (aborted() && !blocks.empty())
        blocks.back()->bStopped = true;
    return result;
}

} // namespace TextTraceReader

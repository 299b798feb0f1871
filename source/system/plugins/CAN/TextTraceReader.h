#pragma once

// Reading the text trace formats (".trc", ".log"): the frame patterns, matched by hand, and the
// parallel reading of a file in blocks of whole lines.

#include "mdf4/CANRecord.h"

#include <boost/filesystem/path.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

namespace TextTraceReader {

// The frame patterns of the two formats. They are matched anywhere in a line and the last match
// counts. A backtracking engine needs quadratic time or worse on long lines of digits with these
// patterns (minutes for a line of 1 MB), so the matchers below follow the patterns' own order of
// alternatives by hand in linear time; tests and the fuzz target compare them with the patterns.
// A ".log" writes identifiers and data bytes in hexadecimal or, after a header line "***DEC***",
// in decimal (three digits a byte); hours, minutes and seconds may have one digit, the "0x"
// before a hexadecimal identifier may be missing, and a remote request has the type "sr" or "xr"
// and no data bytes.
extern const char* const TRC_FRAME_PATTERN;
extern const char* const LOG_FRAME_PATTERN;
extern const char* const LOG_DEC_FRAME_PATTERN;

// One group of a match: [uiBegin, uiEnd) of the line; unset when the group took no part.
struct sGroup
{
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    std::size_t uiBegin = NONE;
    std::size_t uiEnd = NONE;

    bool bSet() const { return uiBegin != NONE; }
    std::string_view oText(std::string_view line) const
    {
        return bSet() ? line.substr(uiBegin, uiEnd - uiBegin) : std::string_view();
    }
};

// The groups by number (index 0 unused): TRC 1 to 8, LOG 1 to 11.
using TrcGroups = std::array<sGroup, 9>;
using LogGroups = std::array<sGroup, 12>;

// The last match of the pattern in the line, with its groups; false when none.
bool bMatchTrcFrame(std::string_view line, TrcGroups& groups);
bool bMatchLogFrame(std::string_view line, LogGroups& groups, bool decimal = false);

// What a frame line gave.
enum class ELine : std::uint8_t
{
    Frame,
    // A remote request: a ".trc" line without data bytes and the trailing word "RTR", a ".log"
    // line of the type "sr" or "xr".
    Rtr,
    // No match, or a field out of range.
    Unreadable,
    // The data bytes do not number the data count.
    Mismatch
};

// Kinds of frame lines: 1 "Rx", 2 "Tx" (data frames), 3 "Warng", 4 "Error".
enum EFrameKind : std::uint8_t
{
    Kind_Other = 0,
    Kind_Rx = 1,
    Kind_Tx = 2,
    Kind_Warning = 3,
    Kind_Error = 4
};

// A frame line whose data bytes do not number its data count: the count and the bytes it has.
struct sMismatch
{
    std::size_t uiCount = 0;
    std::size_t uiBytes = 0;
};

// A ".trc" frame line: time offset in nanoseconds, kind, identifier, data count and bytes (a
// "Warng" line's bytes in reverse order). A mismatch is described in `mismatch` when given.
ELine ReadTrcFrame(std::string_view line, mdf::CANRecord& record, std::uint8_t& kind,
    sMismatch* mismatch = nullptr);
// A ".log" frame line: its time field in nanoseconds (hour, minute, second and the count of
// 100-microsecond units; a time of day, an offset from the start or from the frame before, as
// the header says) in TimeStamp, channel, identifier, data count and bytes. The numbers in
// hexadecimal, or in decimal.
ELine ReadLogFrame(std::string_view line, mdf::CANRecord& record, std::uint8_t& kind,
    sMismatch* mismatch = nullptr);
ELine ReadLogDecFrame(std::string_view line, mdf::CANRecord& record, std::uint8_t& kind,
    sMismatch* mismatch = nullptr);

// A line that is no frame line and matters for the order of things: the kept comments, the first
// frame line after the block's start or after a kept comment (the version check of ".trc"
// files), and the line that stops the reading (a data count mismatch).
struct sTextEvent
{
    enum class EType : std::uint8_t
    {
        Comment,
        FirstFrameLine,
        Mismatch
    };
    EType eType = EType::Comment;
    // 0-based within its block.
    std::int64_t iLine = 0;
    // Frames of the block before the line.
    std::size_t uiFramesBefore = 0;
    // The comment line, or the start of the mismatching line.
    std::string strText;
    // The mismatching line's count and bytes.
    sMismatch oMismatch;
};

// What one block of lines gave.
struct sTextBlock
{
    std::vector<mdf::CANRecord> oFrames;
    std::vector<std::uint8_t> oKinds;
    std::vector<sTextEvent> oEvents;
    std::int64_t iLines = 0;
    std::int64_t iRtrLines = 0;
    std::int64_t iUnreadableLines = 0;
    // 0-based within the block, -1: none.
    std::int64_t iFirstUnreadableLine = -1;
    // Comment lines in all, and those kept as events.
    std::int64_t iComments = 0;
    std::int64_t iKeptComments = 0;
    // 0-based within the block, -1: none.
    std::int64_t iFirstSkippedLine = -1;
    // Data frames ("Rx", "Tx") per 29-bit identifier.
    std::unordered_map<std::uint32_t, std::size_t> oIdCounts;
    // Reading stopped at a mismatch (the last event; the frames and counts are those of the
    // lines before it) or at an abort.
    bool bStopped = false;
};

// A text trace format.
struct sTextFormat
{
    // The first character of a comment line.
    char cComment;
    ELine (*pfnReadFrame)(std::string_view line, mdf::CANRecord& record, std::uint8_t& kind,
        sMismatch* mismatch);
    // The format of the frame lines after a comment line (a header line may change how numbers
    // are written); null when comments never change it.
    const sTextFormat* (*pfnAfterComment)(std::string_view comment, const sTextFormat* current);
    // A comment that sets something (a version, a start, a mode): always kept.
    bool (*pfnKeyComment)(std::string_view comment);
};

// Of the other comment lines each block keeps the first so many (the converters log a few of
// them and keep a bounded number in the statistic); the rest are only counted.
constexpr std::int64_t KEPT_COMMENTS = 1000;

const sTextFormat& TrcFormat();
// ".log" in hexadecimal (without a "***DEC***" line) and in decimal.
const sTextFormat& LogFormat();
const sTextFormat& LogDecFormat();
// The format in force after the text (whole lines) when `format` was in force before it.
const sTextFormat* poFormatAfter(std::string_view text, const sTextFormat* format);

// Lines end at "\n"; one "\r" before it is dropped. Empty lines and lines of blanks are
// skipped; a line starting with the comment character is a comment; any other line is a frame
// line. `format` is the one in force at the text's start.
void ParseBlock(std::string_view text, const sTextFormat& format,
    const std::atomic<bool>* abort, sTextBlock& block);

// Reads up to `size` bytes of the open file `fd` into `data`, as ::read does: the count, 0 at the
// end of the file, -1 with errno set when the reading fails.
using ReadCall = std::function<ssize_t(int fd, char* data, std::size_t size)>;

// How the reading of a text trace's file ended.
struct sFileRead
{
    // False: the file cannot be opened (strCause says why) and nothing was read.
    bool bOpened = false;
    // The system's text of the read failure that ended the reading ("Input/output error"); empty
    // when the file was read to its end (or the reading was aborted). The blocks hold every whole
    // line read before the failure; the line it cut is not read.
    std::string strCause;
};

// Reads the whole file in blocks of whole lines (a line may be of any length) and parses the
// blocks on up to `threads` threads while it reads; `read` reads the file (::read when empty).
// An abort leaves the blocks read so far, the last one stopped. Each block's text is freed once
// it is parsed.
sFileRead sReadTextFile(const boost::filesystem::path& path, const sTextFormat& format, int threads,
    const std::atomic<bool>* abort, std::vector<std::unique_ptr<sTextBlock>>& blocks,
    std::size_t blockSize = 4u << 20, const ReadCall& read = ReadCall());

} // namespace TextTraceReader

// Reading the text trace formats: the hand matchers against the frame patterns themselves, the
// fields of frame lines, and the reading of files in blocks of whole lines.

#include "TextTraceReader.h"

#include "CanConversionSupport.h"
#include "DbcTestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

using namespace TextTraceReader;

namespace {

// The last match of the pattern, as the regular expression engine finds it; groups as spans.
template <std::size_t N>
bool regexMatch(const QRegularExpression& pattern, const std::string& line,
    std::array<sGroup, N>& groups)
{
    // Latin-1 turns each byte into one character, so character positions in the match equal byte
    // offsets into the line and the spans compare directly with the matcher's.
    const QString text = QString::fromLatin1(line.data(), static_cast<int>(line.size()));
    QRegularExpressionMatch last;
    bool found = false;
    // globalMatch walks the non-overlapping matches from left to right; only the last is kept, to
    // agree with a matcher that reports the last frame on a line.
    for (auto matches = pattern.globalMatch(text); matches.hasNext();) {
        last = matches.next();
        found = true;
    }
    if (!found)
        return false;
    // Group 0, the whole match, is skipped; a group that did not take part has capturedStart -1
    // and stays a default, unset sGroup.
    for (std::size_t i = 1; i < N; ++i) {
        groups[i] = sGroup();
        if (last.capturedStart(static_cast<int>(i)) >= 0) {
            groups[i].uiBegin = static_cast<std::size_t>(last.capturedStart(static_cast<int>(i)));
            groups[i].uiEnd = static_cast<std::size_t>(last.capturedEnd(static_cast<int>(i)));
        }
    }
    return true;
}

// Renders a match result as text, with "no match" for a failure and the skip group left out, so
// one string comparison checks both the outcome and every group and prints them on failure.
template <std::size_t N>
std::string describe(const std::string& line, bool found, const std::array<sGroup, N>& groups,
    std::size_t skip)
{
    if (!found)
        return "no match";
    std::string text;
    for (std::size_t i = 1; i < N; ++i) {
        if (i == skip)
            continue;
        text += std::to_string(i) + "=";
        text += groups[i].bSet() ? "[" + std::string(groups[i].oText(line)) + "]" : "unset";
        text += " ";
    }
    return text;
}

// The line with control and 8-bit characters escaped.
std::string escaped(const std::string& line)
{
    // Printable ASCII is kept as is; any other byte becomes \x with two hex digits, e.g. 0xE9 as
    // "\xe9", which fits the 8-char buffer with its terminator.
    std::string text;
    for (unsigned char c : line) {
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            text += code;
        }
    }
    return text;
}

// Lines built from the patterns' own pieces, near misses included, so that most of them match
// or almost match.
std::string randomLine(std::mt19937& random, const std::vector<std::string>& pieces)
{
    std::string line;
    // Zero to 23 pieces, so the empty line is among the cases.
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i)
        line += pieces[random() % pieces.size()];
    return line;
}

// Whole frame lines, their fragments, hex words that start real words (ABORT, Error), control
// characters such as \v and \f, and high Latin-1 bytes such as 0xA0 and 0x85.
const std::vector<std::string> trcPieces = { " ", "  ", "\t", "\r", "\v", "\x0c", "1", "12", "0",
    "17535", ".", ")", "1)", "  7)", "4", "8", "9", "Rx", "Tx", "Warng", "Error", "RTR", "BUSHEAVY",
    "00000100", "FFFFFFFF", "0704", "00", "A", "AB", "0A", "ff", "x", "\xe9", "\xa0", "\x85", ";",
    "  Rx     00000100  8  ", "     1)     17535.4  ", " 00 11 22", "ABORT", "E", "12)",
    "     1)     17535.4  Tx     00000100  8  00 00 00 00 00 00 00 00 ",
    "  3)  12.0  Rx  1A0  2  0A 0B  ", " 4) 5.5 Error 4 0 ", "9) 1 2 Warng FF 1 08 BUSOFF" };
// Log lines with both hex and three-digit decimal bytes, reserved-looking direction words (rx,
// Ty), r-suffixed frame types and one-digit time fields, so both log matchers meet each other's
// forms.
const std::vector<std::string> logPieces = { " ", "  ", "\t", "\r", "12", "3", ":", "12:34:56:",
    "7890", "0", "Rx", "Tx", "rx", "Ty", "1", "0x", "0x123", "1A", "ff", "x", "_", "\xe9", "8",
    "12", " 00 11 22 33", "AB", " 0x7FF s 8 ", "23:59:59:0001 Rx 1 ", "*", " 0x1A0 s 2 ",
    "12:34:56:7890 Rx 1 0x1A0 s 8 00 11 22 33 44 55 66 77", "00:00:01:1 Tx 2 0x7 x 0 ",
    "01:02:03:4 Rx 1 0xAB _ 1 FF", "\v", "Rx 1 0x", " 1 ", "5 ", "09:08:07:", "1:2:3:", "0021",
    " 000 255 017", "000", " sr ", " xr 0", "s", "14:45:1:9106 Tx 12 9 s 8", " 9 x 2 01 02",
    "0:0:0:0012 Rx 1 0021 s 1 017", "0x" };

// Random lines from the pieces: the matcher and the pattern agree on every group but the unused
// one (the last repetition inside the data).
template <std::size_t N>
void agreeWithPattern(const char* patternText, const std::vector<std::string>& pieces,
    bool (*matcher)(std::string_view, std::array<sGroup, N>&), std::size_t unused, unsigned seed)
{
    const QRegularExpression pattern(QString::fromLatin1(patternText));
    // An invalid pattern would match nothing and make every round compare two failures.
    ASSERT_TRUE(pattern.isValid());
    std::mt19937 random(seed);
    int matched = 0;
    for (int round = 0; round < 40000; ++round) {
        const std::string line = randomLine(random, pieces);
        std::array<sGroup, N> expected;
        std::array<sGroup, N> actual;
        const bool expectedFound = regexMatch(pattern, line, expected);
        // The matcher takes a string_view; line outlives this call, so the view stays valid while
        // groups are compared.
        const bool actualFound = matcher(line, actual);
        ASSERT_EQ(describe(line, actualFound, actual, unused),
            describe(line, expectedFound, expected, unused))
            << "line [" << escaped(line) << "]";
        matched += expectedFound ? 1 : 0;
    }
    // The pieces make enough lines match to compare groups, not only failures.
    EXPECT_GT(matched, 1000);
}

TEST(TraceText, TrcMatcherAgreesWithThePattern)
{
    // N = 9 covers group 0 and groups 1 to 8; group 7, the repetition inside the data, is left out
    // of the comparison, and the seed is 7.
    agreeWithPattern<9>(TRC_FRAME_PATTERN, trcPieces, &bMatchTrcFrame, 7, 7);
}

// bMatchLogFrame takes a third argument for decimal; these wrappers fix it so each fits the
// two-argument matcher pointer that agreeWithPattern expects.
bool matchLogHex(std::string_view line, LogGroups& groups)
{
    return bMatchLogFrame(line, groups, false);
}

bool matchLogDecimal(std::string_view line, LogGroups& groups)
{
    return bMatchLogFrame(line, groups, true);
}

TEST(TraceText, LogMatcherAgreesWithThePattern)
{
    agreeWithPattern<12>(LOG_FRAME_PATTERN, logPieces, &matchLogHex, 11, 11);
    // Both log patterns use group 11 as the unused one, and different seeds give the decimal form
    // other random lines.
    agreeWithPattern<12>(LOG_DEC_FRAME_PATTERN, logPieces, &matchLogDecimal, 11, 12);
}

struct MatchRow
{
    const char* name;
    const char* line;
    // Groups 1 to 6 and 8, "-" for unset; "" for no match.
    std::vector<std::string> groups;
};

TEST(TraceText, TrcMatcherRows)
{
    const MatchRow rows[] = {
        { "canonical", "     1)     17535.4  Tx     00000100  8  00 01 02 03 04 05 06 07 ",
            { "1", "17535.4", "Tx", "00000100", "8", "00 01 02 03 04 05 06 07 ", "-" } },
        { "warning with a word", "     2)     17540.3  Warng  FFFFFFFF  4  00 00 00 08  BUSHEAVY ",
            { "2", "17540.3", "Warng", "FFFFFFFF", "4", "00 00 00 08  ", "BUSHEAVY" } },
        { "remote request", "    12)     48937.6  Rx         0704  1  RTR",
            { "12", "48937.6", "Rx", "0704", "1", "", "RTR" } },
        // Without a point a digit separates the digit runs.
        { "time without point", "1) 17535 Rx 100 0 ", { "1", "17535", "Rx", "100", "0", "", "-" } },
        { "point is any character", "1) 175x35 Rx 100 0 ",
            { "1", "175x35", "Rx", "100", "0", "", "-" } },
        // A word whose first letters are hexadecimal digits goes partly into the data.
        { "hex letters before a word", "1) 1.0 Rx 100 1 ABORT",
            { "1", "1.0", "Rx", "100", "1", "AB", "ORT" } },
        // The last match counts.
        { "two frames on a line", "1) 1.0 Rx 100 1 11 2) 2.0 Tx 200 1 22",
            { "2", "2.0", "Tx", "200", "1", "22", "-" } },
        { "leading text", "xx 3) 1.0 Rx 7 0", {} },
        { "leading text with blank", "xx 3) 1.0 Rx 7 0 ", { "3", "1.0", "Rx", "7", "0", "", "-" } },
        { "count of two digits", "1) 1.0 Rx 100 12 00", {} },
        { "lower-case type", "1) 1.0 rx 100 1 00", {} },
        { "no blank after the parenthesis", "1)1.0 Rx 100 1 00", {} },
    };
    for (const MatchRow& row : rows) {
        SCOPED_TRACE(row.name);
        TrcGroups groups;
        const std::string line = row.line;
        const bool found = bMatchTrcFrame(line, groups);
        ASSERT_EQ(found, !row.groups.empty());
        if (!found)
            continue;
        // Group 7 is skipped, as in the pattern comparison, because it holds only the last data
        // repetition.
        const int numbers[] = { 1, 2, 3, 4, 5, 6, 8 };
        for (int i = 0; i < 7; ++i) {
            const sGroup& group = groups[static_cast<std::size_t>(numbers[i])];
            EXPECT_EQ(group.bSet() ? std::string(group.oText(line)) : std::string("-"),
                row.groups[static_cast<std::size_t>(i)])
                << "group " << numbers[i];
        }
    }
}

// Lines of 1 MB that take a backtracking engine minutes; here they are read at once.
TEST(TraceText, LongLines)
{
    // 1 << 20 = 1048576 digits, about a megabyte.
    const std::string digits(1 << 20, '1');
    TrcGroups trc;
    LogGroups log;
    EXPECT_FALSE(bMatchTrcFrame("1) " + digits, trc));
    EXPECT_FALSE(bMatchTrcFrame("1) " + digits + " Rx", trc));
    EXPECT_FALSE(bMatchLogFrame("11:11:11:" + digits + " Rx", log));
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "1) 1.1 Rx 1 ";
    // 100000 repeats of a frame start that never gets its count and data, which must still fail
    // quickly instead of retrying from every repeat.
    EXPECT_FALSE(bMatchTrcFrame(many, trc));
    // A frame after a megabyte of digits.
    ASSERT_TRUE(bMatchTrcFrame(digits + "9) 2.5 Tx 3F 1 AA", trc));
    // Group 1, the frame number, is the whole run of ones plus the 9, so its length is
    // digits.size() + 1.
    EXPECT_EQ(trc[1].oText(digits + "9) 2.5 Tx 3F 1 AA").size(), digits.size() + 1);
}

// Stamps are in nanoseconds; kind is one of the Kind_ values. For a mismatch, stamp and id hold
// the line's count and its data bytes instead, as checkFrameRows reads them.
struct FrameRow
{
    const char* name;
    const char* line;
    ELine result;
    std::int64_t stamp;
    std::uint32_t id;
    std::vector<std::uint8_t> bytes;
    std::uint8_t kind;
};

// Each row read by the reader gives its result and, for a frame, its fields.
void checkFrameRows(const std::vector<FrameRow>& rows,
    ELine (*reader)(std::string_view, mdf::CANRecord&, std::uint8_t&, sMismatch*), bool withDlc)
{
    for (const FrameRow& row : rows) {
        SCOPED_TRACE(row.name);
        mdf::CANRecord record;
        // Starts as Kind_Other, so a reader that returns a frame without setting the kind is
        // caught by the kind check.
        std::uint8_t kind = Kind_Other;
        sMismatch mismatch;
        ASSERT_EQ(reader(row.line, record, kind, &mismatch), row.result);
        if (row.result == ELine::Mismatch) {
            // The count of the line and the data bytes it has, in the stamp and identifier
            // columns of the row.
            EXPECT_EQ(mismatch.uiCount, static_cast<std::size_t>(row.stamp));
            EXPECT_EQ(mismatch.uiBytes, row.id);
        }
        if (row.result != ELine::Frame)
            continue;
        EXPECT_EQ(record.TimeStamp.count(), row.stamp);
        EXPECT_EQ(record.ID, row.id);
        // Only the log readers give a data length code, so the TRC rows expect a DLC of 0 while
        // DataLength still holds the byte count.
        EXPECT_EQ(record.DLC, withDlc ? row.bytes.size() : 0u);
        EXPECT_EQ(record.DataLength, row.bytes.size());
        EXPECT_EQ(std::vector<std::uint8_t>(record.DataBytes.begin(), record.DataBytes.end()),
            row.bytes);
        EXPECT_EQ(kind, row.kind);
    }
}

TEST(TraceText, TrcFrameFields)
{
    // TRC times are in milliseconds: 1841.8 becomes 1841800000 ns, and 0.123456789 becomes 123456
    // ns, with digits finer than a nanosecond dropped.
    const std::vector<FrameRow> rows = {
        { "rx", "     1)     1841.8  Rx     00000100  3  01 02 FF ", ELine::Frame, 1841800000,
            0x100, { 1, 2, 0xFF }, Kind_Rx },
        { "tx with fraction digits", "1) 0.123456789 Tx 1 1 7F", ELine::Frame, 123456, 1, { 0x7F },
            Kind_Tx },
        { "warning bytes reversed", "2) 5.0 Warng FFFFFFFF 4 00 00 00 08 BUSHEAVY", ELine::Frame,
            5000000, 0xFFFFFFFF, { 8, 0, 0, 0 }, Kind_Warning },
        { "error", "3) 6.0 Error 00000004 0 ", ELine::Frame, 6000000, 4, {}, Kind_Error },
        { "remote request", "12) 48937.6 Rx 0704 1 RTR", ELine::Rtr, 0, 0, {}, 0 },
        { "count mismatch", "1) 1.0 Rx 100 8 00 01", ELine::Mismatch, 8, 2, {}, 0 },
        // Parts of several digit pairs count as one byte each (their last two digits).
        { "joined pairs", "1) 1.0 Rx 100 2 0102 03", ELine::Frame, 1000000, 0x100, { 2, 3 },
            Kind_Rx },
        { "identifier of nine digits", "1) 1.0 Rx 123456789 0 ", ELine::Unreadable, 0, 0, {}, 0 },
        { "leading zeros", "1) 1.0 Rx 000000000100 0 ", ELine::Frame, 1000000, 0x100, {}, Kind_Rx },
        { "time too large", "1) 99999999999999.0 Rx 1 0 ", ELine::Unreadable, 0, 0, {}, 0 },
        { "garbage", "hello", ELine::Unreadable, 0, 0, {}, 0 },
    };
    // The trace records no data length code.
    checkFrameRows(rows, &ReadTrcFrame, false);
}

TEST(TraceText, LogFrameFields)
{
    // Log times are h:m:s and a fraction in 100-microsecond units whatever its digit count: 7890
    // adds 789000000 ns, 1 adds 100000 ns and 0012 adds 1200000 ns.
    const std::vector<FrameRow> rows = {
        { "rx", "12:34:56:7890 Rx 1 0x1A0 s 3 01 02 FF", ELine::Frame,
            ((12 * 60 + 34) * 60 + 56) * 1000000000LL + 789000000LL, 0x1A0, { 1, 2, 0xFF }, Kind_Rx },
        { "tx", "00:00:01:1 Tx 2 0x7 x 0 ", ELine::Frame, 1000100000LL, 7, {}, Kind_Tx },
        { "lower-case direction", "12:34:56:7890 rx 1 0x1A0 s 1 01", ELine::Unreadable, 0, 0, {},
            0 },
        { "unknown direction word", "12:34:56:7890 Rt 1 0x1A0 s 1 01", ELine::Unreadable, 0, 0,
            {}, 0 },
        { "count of 12", "12:34:56:7890 Rx 1 0x1A0 s 12 01", ELine::Unreadable, 0, 0, {}, 0 },
        { "mismatch", "12:34:56:7890 Rx 1 0x1A0 s 2 01", ELine::Mismatch, 2, 1, {}, 0 },
        { "huge fraction", "12:34:56:99999999999 Rx 1 0x1 s 0 ", ELine::Unreadable, 0, 0, {}, 0 },
        // What the header lines of a BUSMASTER log allow.
        { "identifier without 0x", "0:0:0:0012 Tx 1 9 s 2 0A FF ", ELine::Frame, 1200000, 9,
            { 0x0A, 0xFF }, Kind_Tx },
        { "one-digit time fields", "14:45:1:9106 Rx 1 0x123 x 1 7F", ELine::Frame,
            ((14 * 60 + 45) * 60 + 1) * 1000000000LL + 910600000LL, 0x123, { 0x7F }, Kind_Rx },
        { "no blank after a count of 0", "1:2:3:4 Rx 2 0x10 s 0", ELine::Frame,
            ((1 * 60 + 2) * 60 + 3) * 1000000000LL + 400000LL, 0x10, {}, Kind_Rx },
        { "channel of two digits", "1:2:3:4 Rx 12 0x10 s 0", ELine::Frame,
            ((1 * 60 + 2) * 60 + 3) * 1000000000LL + 400000LL, 0x10, {}, Kind_Rx },
        { "remote request, standard", "14:45:1:9106 Rx 1 0x123 sr 8", ELine::Rtr, 0, 0, {}, 0 },
        { "remote request, extended", "14:45:1:9106 Tx 1 0x18FF0001 xr 0 ", ELine::Rtr, 0, 0,
            {}, 0 },
        { "decimal bytes in a hexadecimal log", "14:08:20:4009 Tx 1 0021 s 2 000 017",
            ELine::Mismatch, 2, 1, {}, 0 },
        { "three-digit time field", "123:45:1:0 Rx 1 0x1 s 0", ELine::Frame,
            ((23 * 60 + 45) * 60 + 1) * 1000000000LL, 1, {}, Kind_Rx },
    };
    checkFrameRows(rows, &ReadLogFrame, true);
}

// "***DEC***": decimal identifiers and bytes of three digits.
TEST(TraceText, LogDecimalFrameFields)
{
    // The decimal identifier 0021 reads as 21; 419348201 fits in 32 bits as an extended
    // identifier; 256 is above a byte and 4294967296 above 32 bits, so both lines are unreadable.
    const std::vector<FrameRow> rows = {
        { "padded identifier", "14:08:20:4009 Tx 1 0021 s 8 000 000 000 000 000 000 000 255 ",
            ELine::Frame, ((14 * 60 + 8) * 60 + 20) * 1000000000LL + 400900000LL, 21,
            { 0, 0, 0, 0, 0, 0, 0, 255 }, Kind_Tx },
        { "extended identifier", "1:2:3:4 Rx 2 419348201 x 2 017 128", ELine::Frame,
            ((1 * 60 + 2) * 60 + 3) * 1000000000LL + 400000LL, 419348201u, { 17, 128 }, Kind_Rx },
        { "byte above 255", "1:2:3:4 Rx 2 21 s 1 256", ELine::Unreadable, 0, 0, {}, 0 },
        { "identifier above 32 bits", "1:2:3:4 Rx 2 4294967296 s 0", ELine::Unreadable, 0, 0,
            {}, 0 },
        { "hexadecimal bytes", "1:2:3:4 Rx 2 21 s 2 0A FF", ELine::Mismatch, 2, 0, {}, 0 },
        { "hexadecimal identifier", "1:2:3:4 Rx 2 0x15 s 0", ELine::Unreadable, 0, 0, {}, 0 },
        { "remote request", "1:2:3:4 Rx 2 21 sr 8", ELine::Rtr, 0, 0, {}, 0 },
    };
    checkFrameRows(rows, &ReadLogDecFrame, true);
}

// The header lines switch the number format of the frame lines after them, also in blocks
// parsed apart from the block holding the header line.
TEST(TraceText, LogHeaderSwitchesTheNumberFormat)
{
    // The same frame text reads as 21 and 17 under ***DEC*** and as 0x21 and 0x17 under ***HEX***,
    // so a format lost across blocks shows as a wrong pair.
    const std::string text = "***DEC***\n"
                             "1:0:0:0 Rx 1 0021 s 1 017\n"
                             "***HEX***\n"
                             "1:0:0:0 Rx 1 0021 s 1 17\n"
                             "***DEC***\n"
                             "1:0:0:0 Rx 1 0021 s 1 017\n";
    dbctest::TempFolder folder;
    const std::string path = folder.file("switch.log");
    dbctest::writeFile(path, text);
    // A 1-byte block splits every line, 20 bytes split the text within headers and frames, and
    // 4096 holds the whole file in one block.
    for (std::size_t size : { std::size_t(1), std::size_t(20), std::size_t(4096) }) {
        for (int threads : { 1, 4 }) {
            SCOPED_TRACE(std::to_string(size) + " bytes a block, threads " + std::to_string(threads));
            std::vector<std::unique_ptr<sTextBlock>> blocks;
            const sFileRead read = sReadTextFile(path, LogFormat(), threads, nullptr, blocks, size);
            ASSERT_TRUE(read.bOpened);
            EXPECT_EQ(read.strCause, "");
            std::vector<std::pair<std::uint32_t, int>> frames;
            for (const auto& block : blocks) {
                EXPECT_EQ(block->iUnreadableLines, 0);
                for (const mdf::CANRecord& record : block->oFrames)
                    frames.emplace_back(record.ID, record.DataBytes.at(0));
            }
            EXPECT_EQ(frames, (std::vector<std::pair<std::uint32_t, int>> { { 21, 17 }, { 0x21, 0x17 }, { 21, 17 } }));
        }
    }
}

// One description line per frame and event, so that a difference shows where it is.
std::vector<std::string> describeBlocks(const std::vector<std::unique_ptr<sTextBlock>>& blocks)
{
    // Block event lines are relative to their block; base adds the line counts of the blocks
    // before, so line numbers are those of the file, counted from 1.
    std::vector<std::string> lines;
    std::int64_t base = 0;
    for (const auto& block : blocks) {
        std::size_t event = 0;
        // Events with uiFramesBefore == i go out before frame i; running i up to size() itself
        // also emits the events after the last frame.
        for (std::size_t i = 0; i <= block->oFrames.size(); ++i) {
            for (; event < block->oEvents.size() && block->oEvents[event].uiFramesBefore == i;
                 ++event) {
                const sTextEvent& e = block->oEvents[event];
                lines.push_back("line " + std::to_string(base + e.iLine + 1) + " event "
                    + std::to_string(static_cast<int>(e.eType)) + " " + e.strText);
            }
            if (i < block->oFrames.size())
                lines.push_back("frame " + std::to_string(block->oFrames[i].TimeStamp.count())
                    + " kind " + std::to_string(block->oKinds[i]));
        }
        base += block->iLines;
    }
    return lines;
}

// The description of the blocks without the repeats of the first frame line event that each new
// block starts with, and the counts of lines, remote requests and lines that are no frame, with
// the first line skipped.
std::vector<std::string> describeReading(const std::vector<std::unique_ptr<sTextBlock>>& blocks)
{
    std::vector<std::string> filtered;
    for (const std::string& line : describeBlocks(blocks)) {
        // An event 1 right after a frame is a repeat made at a block start, not a new event, so it
        // is dropped and the description is the same for every block size.
        if (line.find(" event 1 ") != std::string::npos && !filtered.empty()
            && filtered.back().rfind("frame", 0) == 0)
            continue;
        filtered.push_back(line);
    }
    std::int64_t total = 0;
    std::int64_t rtr = 0;
    std::int64_t unreadable = 0;
    // -1 stays when no block skipped a line; otherwise it becomes the file's 1-based number of the
    // first skipped line.
    std::int64_t first = -1;
    for (const auto& block : blocks) {
        if (first < 0 && block->iFirstSkippedLine >= 0)
            first = total + block->iFirstSkippedLine + 1;
        total += block->iLines;
        rtr += block->iRtrLines;
        unreadable += block->iUnreadableLines;
    }
    filtered.push_back("lines " + std::to_string(total) + ", remote requests " + std::to_string(rtr)
        + ", no frame " + std::to_string(unreadable) + ", first skipped " + std::to_string(first));
    return filtered;
}

// CRLF and LF endings, a blank and a whitespace line, comment lines, a remote request, a garbage
// line and a last line with no line end.
const std::string blocksText = ";$FILEVERSION=1.1\r\n"
                               "\n"
                               "   \t \r\n"
                               "     1)     1.0  Rx     00000100  1  01 \r\n"
                               ";middle\n"
                               "     2)     2.0  Tx     00000200  0  \n"
                               "garbage\n"
                               "     3)     3.0  Rx         0704  1  RTR\n"
                               "     4)     4.0  Rx     00000100  1  02";

// The same file read in blocks of every size from 1 byte on, with one and with four threads,
// gives the same frames, events and line numbers.
TEST(TraceText, BlocksOfAnySize)
{
    dbctest::TempFolder folder;
    const std::string path = folder.file("blocks.trc");
    const std::string& text = blocksText;
    dbctest::writeFile(path, text);
    const std::vector<std::string> expected = {
        "line 1 event 0 ;$FILEVERSION=1.1",
        "line 4 event 1 ",
        "frame 1000000 kind 1",
        "line 5 event 0 ;middle",
        "line 6 event 1 ",
        "frame 2000000 kind 2",
        "frame 4000000 kind 1",
        "lines 9, remote requests 1, no frame 1, first skipped 7",
    };
    for (int threads : { 1, 4 }) {
        std::vector<std::size_t> sizes;
        // Sizes 1 to 40 split every line at each offset; the file size and one byte more read it
        // in a single block.
        for (std::size_t size = 1; size <= 40; ++size)
            sizes.push_back(size);
        for (std::size_t size : { 64, 100, 150, 200 })
            sizes.push_back(size);
        sizes.push_back(text.size());
        sizes.push_back(text.size() + 1);
        for (std::size_t size : sizes) {
            SCOPED_TRACE("block size " + std::to_string(size) + ", threads "
                + std::to_string(threads));
            std::vector<std::unique_ptr<sTextBlock>> blocks;
            const sFileRead read = sReadTextFile(path, TrcFormat(), threads, nullptr, blocks, size);
            ASSERT_TRUE(read.bOpened);
            EXPECT_EQ(read.strCause, "");
            for (const auto& block : blocks)
                EXPECT_FALSE(block->bStopped);
            EXPECT_EQ(describeReading(blocks), expected);
        }
    }
}

// A read failure keeps exactly the whole lines before it, read in blocks of any size on one
// thread or four: the frames, events and counts of a file that ends at the last line end before
// the failure. A failure before the first line end leaves no block.
TEST(TraceText, ReadFailureKeepsTheWholeLinesBeforeIt)
{
    dbctest::TempFolder folder;
    const std::string path = folder.file("failing.trc");
    const std::string wholePath = folder.file("whole.trc");
    const std::string text = blocksText + "\n     5)     5.0  Rx     00000100  1  03\n";
    dbctest::writeFile(path, text);
    for (std::size_t k = 0; k <= text.size(); ++k) {
        // The last line end before byte k: for k = 0 there is none, so whole is empty; otherwise
        // whole is the text up to and including that line end.
        const std::size_t lineEnd = k == 0 ? std::string::npos : text.rfind('\n', k - 1);
        const std::string whole = lineEnd == std::string::npos ? "" : text.substr(0, lineEnd + 1);
        dbctest::writeFile(wholePath, whole);
        std::vector<std::unique_ptr<sTextBlock>> blocks;
        // The truncated file read normally gives the reading that a failure after k bytes must
        // reproduce.
        ASSERT_EQ(sReadTextFile(wholePath, TrcFormat(), 1, nullptr, blocks).strCause, "");
        const std::vector<std::string> expected = describeReading(blocks);
        for (int threads : { 1, 4 }) {
            for (std::size_t size : { std::size_t(1), std::size_t(16), text.size() + 1 }) {
                SCOPED_TRACE("failing after " + std::to_string(k) + " bytes, block size "
                    + std::to_string(size) + ", threads " + std::to_string(threads));
                const sFileRead read = sReadTextFile(path, TrcFormat(), threads, nullptr, blocks,
                    size, cantest::failingAfter(static_cast<std::int64_t>(k)));
                EXPECT_TRUE(read.bOpened);
                EXPECT_EQ(read.strCause, "Input/output error");
                // With no complete line before the failure no block is kept; otherwise at least
                // one is.
                EXPECT_EQ(blocks.empty(), whole.empty());
                EXPECT_EQ(describeReading(blocks), expected);
            }
        }
    }
}

TEST(TraceText, MissingFileAndMismatchStop)
{
    dbctest::TempFolder folder;
    std::vector<std::unique_ptr<sTextBlock>> blocks;
    const sFileRead missing =
        sReadTextFile(folder.file("none.trc"), TrcFormat(), 1, nullptr, blocks);
    EXPECT_FALSE(missing.bOpened);
    EXPECT_EQ(missing.strCause, "No such file or directory");
    // A folder opens, but its reading fails at once.
    const sFileRead folderRead = sReadTextFile(folder.path(), TrcFormat(), 1, nullptr, blocks);
    EXPECT_TRUE(folderRead.bOpened);
    EXPECT_EQ(folderRead.strCause, "Is a directory");
    EXPECT_TRUE(blocks.empty());

    // The second line declares 2 bytes but has one, so parsing stops there: only the first frame
    // is kept and the mismatch is reported at line index 1 (the second line).
    sTextBlock block;
    ParseBlock("1) 1.0 Rx 1 1 00\n1) 2.0 Rx 1 2 00\n1) 3.0 Rx 1 1 00\n", TrcFormat(), nullptr,
        block);
    EXPECT_TRUE(block.bStopped);
    EXPECT_EQ(block.oFrames.size(), 1u);
    ASSERT_EQ(block.oEvents.back().eType, sTextEvent::EType::Mismatch);
    EXPECT_EQ(block.oEvents.back().iLine, 1);

    // The abort flag is already set, so parsing stops before the first line yields a frame.
    const std::atomic<bool> abort { true };
    sTextBlock aborted;
    ParseBlock("1) 1.0 Rx 1 1 00\n", TrcFormat(), &abort, aborted);
    EXPECT_TRUE(aborted.bStopped);
    EXPECT_TRUE(aborted.oFrames.empty());
}

} // namespace

#pragma once

// What the reader takes from an MDF 4 file's blocks before it reads any record: the data groups
// that hold CAN or LIN frames, where their bytes are, and where each member of a frame lies in its
// record. Internal to the MDF layer.

#include "MdfFile.h"
#include "ReadGuard.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace mdf {
namespace detail {

// A conversion of a frame member to its value, of the kinds bus loggers write: linear, and
// value-to-value tables with and without interpolation.
struct Conversion
{
    enum Kind { Linear, Table, TableInterpolated };
    Kind kind = Linear;
    // Linear: value = offset + factor * raw.
    double offset = 0.0;
    double factor = 1.0;
    // Tables: keys in ascending order and their values.
    std::vector<double> keys;
    std::vector<double> values;
    // The member's value for every raw value of a narrow field, worked out once.
    std::vector<std::uint64_t> lookup;

    double apply(double raw) const;
    // The value as a member holds it: whole, at least 0.
    std::uint64_t member(double raw) const;
};

// A bit field of a record, checked against the record when the layout was read.
struct Field
{
    // 0: the member has no bits in the record: it is missing, or a virtual channel of constant
    // value, and reads `value`.
    unsigned bitCount = 0;
    std::uint64_t value = 0;
    // A virtual channel whose value follows the record's index in its channel group.
    bool recordIndex = false;
    // Signed raw values (for conversions; members without one read the bits as they are).
    bool isSigned = false;
    // The member's conversion in its group, or -1.
    int conversion = -1;
    std::uint64_t byte = 0;
    unsigned shift = 0;
    std::uint64_t mask = 0;
    // An 8-byte load from `byte` stays within the record.
    bool wideLoad = false;
    unsigned loadBytes = 0;
    // Invalidation bit: its byte in the record (after the data bytes), or -1.
    std::int64_t invalByte = -1;
    unsigned invalShift = 0;
};

// The time master of a channel group and how its values become nanoseconds.
struct Master
{
    enum Kind { Unsigned, Signed, Float };
    Field field;
    Kind kind = Unsigned;
    // No conversion, or a 1:1 one.
    bool identity = true;
    // Integer masters whose conversion and unit make a whole number of nanoseconds per unit
    // (a count of microseconds, for example): scaled by this, without rounding; else 0.
    std::int64_t nsPerRaw = 0;
    // Linear conversion: physical = offset + factor * raw.
    double offset = 0.0;
    double factor = 1.0;
    // Nanoseconds per unit of the physical value (seconds unless the unit says otherwise).
    std::int64_t unitNs = 1000000000;
    // A float64 count of nanoseconds (factor times unit within 4e-16 of 1, no offset): whole
    // values below 2^49 are the rounded result as they stand.
    bool wholeNanoseconds = false;
};

struct Group
{
    enum Kind { Other, Can, Lin };
    enum Payload { NoPayload, InRecord, InSignalData, InVlsdGroup };

    Kind kind = Other;
    bool vlsd = false;
    std::uint64_t recordId = 0;
    // Data bytes plus invalidation bytes (not used by VLSD groups, whose records carry a length).
    std::uint64_t recordLength = 0;

    // CAN data frames.
    Master master;
    Field busChannel, id, ide, dlc, dataLength, dir, edl, brs;
    Payload payload = NoPayload;
    // In the record: the bytes (payloadBytes of them, from payloadField.byte); else the 64-bit
    // offset into the signal data or the VLSD group's stream.
    Field payloadField;
    std::uint64_t payloadBytes = 0;
    int signalData = -1;
    int vlsdGroup = -1;
    // Conversions of the members; `converted`: some member needs one or the record index.
    std::vector<Conversion> conversions;
    bool converted = false;
};

struct Segment
{
    // Where the bytes are in the file, how many, and where they start in the stream.
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::uint64_t logical = 0;
    // The offset of the block that holds them.
    std::uint64_t block = 0;
};

// The bytes of a data or signal data stream: the payloads of its blocks, one after the other.
// Empty blocks are left out; an empty stream has one empty segment.
struct Stream
{
    std::vector<Segment> segments;
    std::uint64_t size = 0;
    // A finalised file cut short: its last block runs past the end of the file, which holds only
    // the first bytes of it; so many of its bytes are missing.
    std::uint64_t missing = 0;
};

struct DataGroup
{
    unsigned recordIdSize = 0;
    std::vector<Group> groups;
    Stream data;
    bool hasCan = false;
    // One channel group with a valid cycle count: no more records than that.
    bool cycleLimit = false;
    std::uint64_t cycleCount = 0;
    // An unfinalised file whose data run to the end of the file: a last record cut there can be
    // the logger's, still being written.
    bool openEnd = false;
    // What a record id stands for, in one load: its group and the length of its records (VLSD
    // records carry their own). A table for one-byte ids, one entry without ids.
    struct RecordKind
    {
        std::int32_t group = -1;
        bool vlsd = false;
        std::uint64_t length = 0;
    };
    std::vector<RecordKind> kinds;
    // Record id -> group index for longer ids.
    std::vector<std::pair<std::uint64_t, int>> sortedIds;

    int groupOf(std::uint64_t recordId) const
    {
        if (recordIdSize == 1)
            return kinds[std::size_t(recordId & 0xFF)].group;
        auto it = std::lower_bound(sortedIds.begin(), sortedIds.end(),
            std::make_pair(recordId, -1));
        return it != sortedIds.end() && it->first == recordId ? it->second : -1;
    }
};

struct Layout
{
    const std::uint8_t* base = nullptr;
    std::uint64_t size = 0;
    std::int64_t startNs = 0;
    FileInfo info;
    // Only the data groups with CAN or LIN frames, in the file's order.
    std::vector<DataGroup> dataGroups;
    std::vector<Stream> signalData;
    // Found by counting the frames: the CAN groups that hold frames (data group, group), in the
    // file's order, and whether their frames in the file's order never step back in time. When
    // they do, the frames are read group by group and merged by time.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> frameGroups;
    bool inTimeOrder = true;
    // The frames per identifier (empty beyond MdfFile::kMaxCountedIdentifiers identifiers).
    std::map<std::uint32_t, std::uint64_t> frameCounts;
    // How the counting pass ended.
    ReadEnd readEnd;
    // What the reader may read (set once the blocks are read), and its limit when the counting
    // pass ended: a limit below it since then is a read that failed after the counting.
    const ReadGuard* guard = nullptr;
    std::uint64_t countedLimit = 0;
};

// Reads the blocks; false when the file is no MDF 4 file the reader can take.
bool readLayout(const std::uint8_t* data, std::uint64_t size, Layout& layout);

} // namespace detail
} // namespace mdf

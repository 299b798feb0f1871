#pragma once

// The MDF 4 bus-logging reader: what the CAN plug-in expects of it.
//
// - Files: MDF 4.00 to 4.2x, finalised ("MDF     ") or not ("UnFinMF "). CAN frames are the
//   records of every channel group whose composite channel is CAN_DataFrame; its members are
//   found by the text after the last "." of their names, ignoring case, and read at the bit
//   positions their channel blocks give (a member that is missing reads 0). The payload comes
//   from the record itself or, variable-length, from SD blocks (sorted groups) or from the VLSD
//   records of the same data group (unsorted ones). LIN_Frame records are counted. Members may
//   be virtual data channels (the conversion of the record's index: the logger's per-bus groups
//   write bus, IDE and direction so) and have linear or value-to-value conversions.
// - The frames come in time order: a logger that writes one channel group per bus and direction
//   interleaves their records in blocks, so the groups' frames are merged by time.
// - Data in blocks the reader does not take (DZ, HL, CA, ...) is refused, never misread: every
//   link, length, count, bit field and record id is checked against the file and the record, and
//   a chain of blocks that loops is refused.
// - Unfinalised files (identification "UnFinMF ", the logger writes while recording): the last
//   DT block runs to the end of the file whatever its header says (its length, and its cycle
//   count, as the flags say they are, or not updated when the length reads less than the bytes
//   that follow), and cycle counts are counted. A finalised file cut short keeps the whole
//   records before the cut where only its last block, a data block, is cut; a file whose other
//   blocks run past its end is refused. A data group's records end at the end of its data, at
//   its cycle count, or where the reader cannot go on: at an unknown record id, a record that its
//   data end inside, or the end of a file cut short. getReadEnd() says which (ReadEnd); a frame
//   whose payload record is missing is left out and counted there.
// - The file is mapped, not read into the heap; the frames are produced one by one in a single
//   forward pass (one per CAN group that holds frames when groups are merged), with memory that
//   does not grow with the file. FileInfo::CANMessages is exactly the number of frames the
//   iterator yields, unless a read of the mapped file fails after the counting.
// - A read of the mapped file that fails (a page the disk cannot read, or a file that became
//   shorter while mapped) does not end the process (ReadGuard.h): the file is read as if it
//   ended where the read failed. A failure while the blocks are read refuses the file, naming
//   the cause; one while the frames are counted has them counted again up to it; one while the
//   iterator runs ends it there. getReadEnd() tells it as a stop.

#include "CANRecord.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>

namespace mdf {

struct Version
{
    std::uint32_t Major = 0;
    std::uint32_t Minor = 0;
    std::uint32_t Patch = 0;
};

// The logger's metadata: from the header comment, the bus comments and the header block.
struct FileInfo
{
    std::uint32_t Session = 0;
    std::uint32_t Split = 0;
    // The serial number (hexadecimal in the file).
    std::uint32_t LoggerID = 0;
    // The device type (hexadecimal in the file).
    std::uint32_t LoggerType = 0;
    std::uint32_t BitrateCAN1 = 0;
    std::uint32_t BitrateCAN2 = 0;
    std::uint32_t BitrateLIN1 = 0;
    std::uint32_t BitrateLIN2 = 0;
    // The comment without its padding blanks, at most 30 bytes (whole UTF-8 characters),
    // zero-terminated.
    char Comment[31] = {};
    // The start of the recording, nanoseconds since 1970-01-01.
    std::chrono::nanoseconds Time{0};
    std::int16_t TimezoneOffsetMinutes = 0;
    Version FW_Version;
    Version HW_Version;
    std::uint64_t CANMessages = 0;
    std::uint64_t LINMessages = 0;
};

// Why the reading of the records ended. The end of the data is quiet: every data group read to
// the end of its data, to the cycle count of its one channel group, or, in an unfinalised file,
// to a last record that the end of the file cuts where it can be the one the logger was still
// writing (a record of fixed size, or a variable-length one of at most 64 bytes, the longest
// payload of a CAN FD frame). A stop is the first data group whose reading ended before that: at
// a record of an unknown id, at a record that its data end inside (any other record the data
// end inside, and a variable-length record longer than 64 bytes wherever it lies: no frame's
// payload is, so its length or id is damaged), or where a finalised file cut short ends inside
// its data. What follows that record in its data group is not read; the frames before it and
// those of the other data groups are. Frames passed over on the way are counted too.
struct ReadEnd
{
    bool stopped = false;
    // The stop is a read of the file that failed: the file is read only up to `offset`, the
    // first byte that could not be read, in every data group.
    bool readFailure = false;
    // The file offset of the record where the reading stopped (of the first byte not read after
    // a read failure).
    std::uint64_t offset = 0;
    // "a record of the unknown id 255", "the data end inside the record", "the file ends inside
    // its data"; after a read failure "Input/output error" or "the file became shorter while it
    // was read".
    std::string cause;
    // The stop is the end of a finalised file cut short, inside its data: nothing of the data
    // group follows the record at `offset` in the file.
    bool fileEnds = false;
    // The CAN frames left out because the record of their data bytes is missing: their offset
    // points between the records of their VLSD group or SD block, or beyond them (in an
    // unfinalised file, beyond them only where a payload record of any VLSD group was read after
    // the frame's own record, or a later frame's payload record of its group was read: the
    // logger writes them in order).
    std::uint64_t framesWithoutPayload = 0;
};

class MdfFile;

namespace detail {
class OrderedFrames;
}

// Input iterator over the CAN frames of a file, in time order: the file's order, with the frames
// of several CAN groups merged by time (frames of equal time in the file's order). The file must
// outlive it; copies share their position.
class CANIterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = CANRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = const CANRecord*;
    using reference = const CANRecord&;

    CANIterator() = default;
    const CANRecord& operator*() const;
    const CANRecord* operator->() const { return &**this; }
    CANIterator& operator++();
    // Iterators compare equal when both are at the end (input iterator semantics).
    bool operator==(const CANIterator& other) const;
    bool operator!=(const CANIterator& other) const { return !(*this == other); }

private:
    friend class CANRange;
    std::shared_ptr<detail::OrderedFrames> mCursor;
};

class CANRange
{
public:
    CANIterator begin() const;
    CANIterator end() const { return CANIterator(); }

private:
    friend class MdfFile;
    explicit CANRange(const MdfFile* file)
        : mFile(file)
    {
    }
    const MdfFile* mFile;
};

class MdfFile
{
public:
    // The file as MDF 4, or null when it cannot be loaded as such. Counting the frames is a pass
    // over the data; a set stop flag ends it and gives null. Where it cannot be loaded because a
    // read of it failed, `failure` says why ("Input/output error"); else it is left empty.
    static std::unique_ptr<MdfFile> Create(const std::string& path,
        const std::atomic<bool>* stop = nullptr, std::string* failure = nullptr);
    // The same over bytes that a mapping of the open file `fd` holds; the caller keeps both
    // while the object lives.
    static std::unique_ptr<MdfFile> CreateMapped(const std::uint8_t* data, std::size_t size,
        int fd, const std::atomic<bool>* stop = nullptr, std::string* failure = nullptr);
    // The same over bytes in memory, which must outlive the object.
    static std::unique_ptr<MdfFile> Create(const std::uint8_t* data, std::size_t size,
        const std::atomic<bool>* stop = nullptr);

    ~MdfFile();
    MdfFile(const MdfFile&) = delete;
    MdfFile& operator=(const MdfFile&) = delete;

    FileInfo getFileInfo() const;
    CANRange getCANIterator() const { return CANRange(this); }
    // The CAN frames per identifier (CANRecord::ID) that the iterator yields, from the counting
    // pass; empty when the file has more than kMaxCountedIdentifiers distinct identifiers (their
    // table would grow with the file).
    static constexpr std::size_t kMaxCountedIdentifiers = 1u << 16;
    const std::map<std::uint32_t, std::uint64_t>& getCANFrameCounts() const;
    // How the counting pass, and so the iterator, ended; a read failure in an iterator's pass
    // since then is told as the stop.
    ReadEnd getReadEnd() const;

    struct Impl;

private:
    explicit MdfFile(std::unique_ptr<Impl> impl);
    friend class CANRange;
    std::unique_ptr<Impl> mImpl;
};

} // namespace mdf

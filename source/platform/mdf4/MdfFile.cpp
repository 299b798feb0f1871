#include "MdfFile.h"

#include "MdfLayout.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace mdf {

// ---------------------------------------------------------------------------------------------
// The bytes of a file: mapped, or borrowed from the caller.

namespace {

class Mapping
{
public:
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping()
    {
        if (mMap)
            ::munmap(mMap, mSize);
        if (mFd >= 0)
            ::close(mFd);
    }

    bool map(const std::string& path)
    {
        // Non-blocking, so that a FIFO given as a file does not hang the caller.
        mFd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (mFd < 0)
            return false;
        struct stat st;
        bool ok = ::fstat(mFd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
        if (ok) {
            void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, mFd, 0);
            ok = p != MAP_FAILED;
            if (ok) {
                mMap = p;
                mSize = std::size_t(st.st_size);
            }
        }
        return ok;
    }

    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(mMap); }
    std::size_t size() const { return mSize; }
    // Open while mapped: the guard of the reads asks it for the file's size.
    int fd() const { return mFd; }

private:
    void* mMap = nullptr;
    std::size_t mSize = 0;
    int mFd = -1;
};

} // namespace

struct MdfFile::Impl
{
    Mapping mapping;
    // Declared after the mapping: it goes before the mapping is unmapped.
    std::unique_ptr<detail::ReadGuard> guard;
    detail::Layout layout;
};

// ---------------------------------------------------------------------------------------------
// Reading frames.

namespace detail {

namespace {

inline std::uint64_t loadLE(const std::uint8_t* p, unsigned n)
{
    std::uint64_t v = 0;
    switch (n) {
    case 1:
        return p[0];
    case 2: {
        std::uint16_t x;
        std::memcpy(&x, p, 2);
        return x;
    }
    case 4: {
        std::uint32_t x;
        std::memcpy(&x, p, 4);
        return x;
    }
    case 8:
        std::memcpy(&v, p, 8);
        return v;
    default:
        std::memcpy(&v, p, n);
        return v;
    }
}

inline std::uint64_t readField(const std::uint8_t* rec, const Field& f)
{
    if (f.bitCount == 0)
        return f.value;
    const std::uint8_t* p = rec + f.byte;
    std::uint64_t v;
    if (f.wideLoad) {
        std::memcpy(&v, p, 8);
        v >>= f.shift;
        if (f.shift + f.bitCount > 64)
            v |= std::uint64_t(p[8]) << (64 - f.shift);
    } else {
        v = 0;
        std::memcpy(&v, p, f.loadBytes);
        v >>= f.shift;
    }
    if (f.invalByte >= 0 && ((rec[f.invalByte] >> f.invalShift) & 1))
        return 0;
    return v & f.mask;
}

inline bool fieldInvalid(const std::uint8_t* rec, const Field& f)
{
    return f.bitCount == 0 || (f.invalByte >= 0 && ((rec[f.invalByte] >> f.invalShift) & 1));
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return r;
}

// Nanoseconds of a (converted) master value in its unit.
std::int64_t nanoseconds(const Master& m, const std::uint8_t* rec)
{
    const std::uint64_t raw = readField(rec, m.field);
    if (m.wholeNanoseconds) {
        double x;
        std::memcpy(&x, &raw, 8);
        constexpr double kLimit = 562949953421312.0; // 2^49
        if (x > -kLimit && x < kLimit) {
            const std::int64_t whole = std::int64_t(x);
            if (double(whole) == x)
                return whole;
        }
    }
    if (m.kind != Master::Float && m.nsPerRaw != 0) {
        // Integers stay integers: no rounding at any scale.
        std::int64_t value;
        if (m.kind == Master::Signed && m.field.bitCount < 64) {
            const unsigned unused = 64 - m.field.bitCount;
            value = std::int64_t(raw << unused) >> unused;
        } else if (m.kind == Master::Signed) {
            value = std::int64_t(raw);
        } else {
            value = raw > std::uint64_t(std::numeric_limits<std::int64_t>::max())
                ? std::numeric_limits<std::int64_t>::max()
                : std::int64_t(raw);
        }
        std::int64_t ns;
        if (__builtin_mul_overflow(value, m.nsPerRaw, &ns))
            ns = value > 0 ? std::numeric_limits<std::int64_t>::max()
                           : std::numeric_limits<std::int64_t>::min();
        return ns;
    }
    double x;
    if (m.kind == Master::Float) {
        if (m.field.bitCount == 64) {
            std::memcpy(&x, &raw, 8);
        } else {
            const std::uint32_t bits = std::uint32_t(raw);
            float f;
            std::memcpy(&f, &bits, 4);
            x = f;
        }
    } else if (m.kind == Master::Signed) {
        const unsigned unused = 64 - m.field.bitCount;
        x = double(std::int64_t(raw << unused) >> unused);
    } else {
        x = double(raw);
    }
    // The converted value in its unit, then nanoseconds rounded once.
    const double physical = m.offset + m.factor * x;
    const double ns = physical * double(m.unitNs);
    if (!(ns == ns))
        return 0;
    if (ns >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (ns <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    // Rounded half away from zero, as llround, without the library call: the difference to the
    // truncated value is exact (doubles beyond 2^53 are whole numbers).
    std::int64_t whole = std::int64_t(ns);
    const double rest = ns - double(whole);
    if (rest >= 0.5)
        ++whole;
    else if (rest <= -0.5)
        --whole;
    return whole;
}

} // namespace

// Where a data stream's bytes are: the payloads of its DT (or SD) blocks, one after the other.
class StreamReader
{
public:
    StreamReader(const std::uint8_t* base, const Stream& stream)
        : mBase(base)
        , mStream(&stream)
    {
    }

    // The bytes [pos, pos + n) when they lie in one block, else null.
    const std::uint8_t* direct(std::uint64_t pos, std::uint64_t n)
    {
        const Segment& s = segmentOf(pos);
        if (n <= s.size - (pos - s.logical))
            return mBase + s.file + (pos - s.logical);
        return nullptr;
    }

    // Copies [pos, pos + n), which must lie within the stream.
    void copy(std::uint64_t pos, std::uint64_t n, std::uint8_t* dst)
    {
        forEachPiece(pos, n, [&dst, this](std::uint64_t file, std::uint64_t take) {
            std::memcpy(dst, mBase + file, std::size_t(take));
            dst += take;
            return true;
        });
    }

    // Whether the bytes [pos, pos + n), which must lie within the stream, lie in the file below
    // `limit`.
    bool below(std::uint64_t pos, std::uint64_t n, std::uint64_t limit)
    {
        return forEachPiece(pos, n,
            [limit](std::uint64_t file, std::uint64_t take) { return file + take <= limit; });
    }

    std::uint64_t readUInt(std::uint64_t pos, unsigned n)
    {
        if (const std::uint8_t* p = direct(pos, n))
            return loadLE(p, n);
        std::uint8_t buf[8] = {};
        copy(pos, n, buf);
        return loadLE(buf, n);
    }

    std::uint64_t size() const { return mStream->size; }
    const std::uint8_t* base() const { return mBase; }
    // The block holding `pos` (< size()).
    const Segment& segmentOf(std::uint64_t pos)
    {
        const Segment* s = &mStream->segments[mSegment];
        if (pos < s->logical || pos - s->logical >= s->size)
            locate(pos);
        return mStream->segments[mSegment];
    }

private:
    // Calls `piece(file offset, length)` for each block's part of [pos, pos + n), which must lie
    // within the stream, in order, until it returns false; whether none did.
    template <typename Piece>
    bool forEachPiece(std::uint64_t pos, std::uint64_t n, Piece&& piece)
    {
        while (n > 0) {
            const Segment& s = segmentOf(pos);
            const std::uint64_t inside = pos - s.logical;
            const std::uint64_t take = std::min(n, s.size - inside);
            if (!piece(s.file + inside, take))
                return false;
            pos += take;
            n -= take;
        }
        return true;
    }

    void locate(std::uint64_t pos)
    {
        const auto& segs = mStream->segments;
        if (mSegment + 1 < segs.size() && pos >= segs[mSegment + 1].logical
            && pos - segs[mSegment + 1].logical < segs[mSegment + 1].size) {
            ++mSegment;
            return;
        }
        auto it = std::upper_bound(segs.begin(), segs.end(), pos,
            [](std::uint64_t p, const Segment& s) { return p < s.logical; });
        mSegment = std::size_t(it - segs.begin()) - 1;
    }

    const std::uint8_t* mBase;
    const Stream* mStream;
    std::size_t mSegment = 0;
};

namespace {

struct RecordRef
{
    int group = -1;
    // Stream position of the record's bytes after the record id (a VLSD record: after the
    // length), and their number.
    std::uint64_t pos = 0;
    std::uint64_t size = 0;
};

// The longest payload a variable-length record of a CAN frame carries (CAN FD).
constexpr std::uint64_t kLongestPayload = 64;

// Walks the records of one data group's stream. Data end at the end of the stream, after the
// cycle count of a data group of one channel group whose count is valid, at an unknown record id,
// at a record that the stream ends inside and at one that reaches the limit of the bytes that can
// be read; end() says which, endPosition() where.
//
// A variable-length record longer than any payload a frame carries is damage where it starts
// (Incomplete), wherever the data end: its length, or a record id that made another record's
// bytes read as one, is damaged, and taking it whole would jump over the records it claims.
// A record that the end of an unfinalised file cuts is the logger's last one, still being written
// (Unwritten), where it can be: a record of fixed size, or a variable-length one. A record of a
// finalised file cut short that fits into the data its block declares ends where the file ends
// (FileEnds). Any other record that the data end inside is damage (Incomplete).
class RecordScanner
{
public:
    enum class End { None, Data, Cycles, UnknownId, Incomplete, Unwritten, FileEnds, Unreadable };

    RecordScanner(const std::uint8_t* base, const DataGroup& dg, const ReadGuard& guard)
        : mDg(&dg)
        , mReader(base, dg.data)
        , mGuard(&guard)
        , mFast(dg.recordIdSize <= 1)
    {
    }

    bool next(RecordRef& r)
    {
        // One-byte or no record ids, the record inside the current block: the id's kind gives
        // group and length in one lookup.
        if (mFast && mPos - mBlockStart < mBlockSize) {
            const std::uint64_t inBlock = mBlockSize - (mPos - mBlockStart);
            const std::uint8_t* p = mBlockBytes + (mPos - mBlockStart);
            const unsigned idSize = mDg->recordIdSize;
            const DataGroup::RecordKind& kind = mDg->kinds[idSize ? *p : 0];
            if (kind.group < 0)
                return ended(End::UnknownId, *p);
            std::uint64_t head = idSize, length = kind.length;
            bool whole = true;
            if (kind.vlsd) {
                head += 4;
                if (head <= inBlock) {
                    std::uint32_t n;
                    std::memcpy(&n, p + idSize, 4);
                    length = n;
                } else {
                    whole = false;
                }
            }
            if (whole && length <= inBlock - head && (!kind.vlsd || length <= kLongestPayload)) {
                if (mDg->cycleLimit) {
                    if (mCount == mDg->cycleCount)
                        return ended(End::Cycles);
                    ++mCount;
                }
                r.group = kind.group;
                r.pos = mPos + head;
                r.size = length;
                mPos += head + length;
                return true;
            }
        }
        return nextAnywhere(r);
    }

    std::uint64_t position() const { return mPos; }
    // Only to a place where a record starts, in a data group of several channel groups (cycle
    // counts limit only the records of a data group of one channel group).
    void seek(std::uint64_t pos)
    {
        mPos = pos;
        mEnd = End::None;
    }
    StreamReader& reader() { return mReader; }
    // Why the last next() gave no record (None while it gave one), at the position where the
    // record that was not read starts; the id of an unknown one.
    End end() const { return mEnd; }
    std::uint64_t endPosition() const { return mPos; }
    std::uint64_t unknownId() const { return mUnknownId; }

private:
    bool ended(End why, std::uint64_t id = 0)
    {
        mEnd = why;
        mUnknownId = id;
        return false;
    }

    bool readable(std::uint64_t pos, std::uint64_t n)
    {
        return mReader.below(pos, n, mGuard->limit());
    }

    // Why a record, `more` of its bytes past the end of the data, cannot be read.
    End cut(std::uint64_t more) const
    {
        if (mDg->data.missing != 0 && more <= mDg->data.missing)
            return End::FileEnds;
        if (mDg->openEnd)
            return End::Unwritten;
        return End::Incomplete;
    }

    // Any record: across blocks, with longer record ids, with a cycle count.
    bool nextAnywhere(RecordRef& r)
    {
        const std::uint64_t size = mReader.size();
        if (mPos >= size)
            return ended(mDg->data.missing != 0 ? End::FileEnds : End::Data);
        std::uint64_t p = mPos;
        int g;
        const unsigned idSize = mDg->recordIdSize;
        if (idSize == 0) {
            g = 0;
        } else {
            if (size - p < idSize)
                return ended(cut(idSize - (size - p)));
            if (!readable(p, idSize))
                return ended(End::Unreadable);
            const std::uint64_t id = mReader.readUInt(p, idSize);
            g = mDg->groupOf(id);
            if (g < 0)
                return ended(End::UnknownId, id);
            p += idSize;
        }
        const Group& group = mDg->groups[std::size_t(g)];
        std::uint64_t length;
        if (group.vlsd) {
            if (size - p < 4)
                return ended(cut(4 - (size - p)));
            if (!readable(p, 4))
                return ended(End::Unreadable);
            length = mReader.readUInt(p, 4);
            p += 4;
            if (length > kLongestPayload)
                return ended(End::Incomplete);
        } else {
            length = group.recordLength;
        }
        if (size - p < length)
            return ended(cut(length - (size - p)));
        if (!readable(p, length))
            return ended(End::Unreadable);
        if (mDg->cycleLimit) {
            if (mCount == mDg->cycleCount)
                return ended(End::Cycles);
            ++mCount;
        }
        r.group = g;
        r.pos = p;
        r.size = length;
        mPos = p + length;
        // The block of the next record, for the fast path: only a block that lies below the
        // limit of the bytes that can be read (a read that fails later ends the reader's pass).
        if (mFast && mPos < size) {
            const Segment& seg = mReader.segmentOf(mPos);
            mBlockStart = seg.logical;
            mBlockSize = seg.file + seg.size <= mGuard->limit() ? seg.size : 0;
            mBlockBytes = mReader.base() + seg.file;
        }
        return true;
    }

    const DataGroup* mDg;
    std::uint64_t mPos = 0;
    StreamReader mReader;
    const ReadGuard* mGuard;
    const bool mFast;
    // The block of the fast path (none at first: the first record takes the other path).
    std::uint64_t mBlockStart = 0;
    std::uint64_t mBlockSize = 0;
    const std::uint8_t* mBlockBytes = nullptr;
    std::uint64_t mCount = 0;
    End mEnd = End::None;
    std::uint64_t mUnknownId = 0;
};

// Finds the VLSD record at a given offset of a VLSD group's stream (the group's records, each a
// 4-byte length and its bytes, one after the other) in the data group's records.
//
// The frames' pass tells the cursor about every record of the group it passes, so the cursor
// starts its search at the frames' pass when it is behind it: when payloads follow their frames,
// as the logger writes them, each payload record is read once by the cursor. Payloads further
// ahead are found by walking on; for payloads behind, the cursor goes back to the nearest
// checkpoint. Checkpoints are taken every so many records of the group, by whichever pass comes
// there first; they thin out as the file grows, so memory stays flat.
class VlsdCursor
{
public:
    VlsdCursor(const std::uint8_t* base, const DataGroup& dg, int group, const ReadGuard& guard)
        : mScanner(base, dg, guard)
        , mGroup(group)
    {
    }

    // The frames' pass has read a record of the group, starting at `at`.
    void passed(std::uint64_t at, std::uint64_t size)
    {
        explore(mMainOffset, at, mMainIndex);
        mMainOffset += 4 + size;
        ++mMainIndex;
    }

    // The payload record at `offset`: its stream position and length. False when there is none
    // (beyond the data end, or not at a record's start). `mainPos` is where the frames' pass is.
    bool find(std::uint64_t offset, std::uint64_t mainPos, std::uint64_t& pos,
        std::uint64_t& length)
    {
        if (mScanner.position() < mainPos && offset >= mMainOffset) {
            mScanner.seek(mainPos);
            mOffset = mMainOffset;
            mIndex = mMainIndex;
        } else if (offset < mOffset) {
            auto it = std::upper_bound(mCheckpoints.begin(), mCheckpoints.end(), offset,
                [](std::uint64_t o, const Checkpoint& c) { return o < c.offset; });
            if (it == mCheckpoints.begin()) {
                mScanner.seek(0);
                mOffset = 0;
                mIndex = 0;
            } else {
                --it;
                mScanner.seek(it->position);
                mOffset = it->offset;
                mIndex = it->index;
            }
        }
        RecordRef r;
        mRanOut = false;
        for (;;) {
            const std::uint64_t at = mScanner.position();
            if (!mScanner.next(r)) {
                mRanOut = true;
                return false;
            }
            if (r.group != mGroup)
                continue;
            explore(mOffset, at, mIndex);
            const std::uint64_t recordOffset = mOffset;
            mOffset += 4 + r.size;
            ++mIndex;
            if (recordOffset == offset) {
                pos = r.pos;
                length = r.size;
                return true;
            }
            if (mOffset > offset)
                return false;
        }
    }

    StreamReader& reader() { return mScanner.reader(); }
    // After a find() that failed: whether the group's records ran out before the offset (rather
    // than the offset pointing between two of them), and whether they did at the limit of the
    // bytes that can be read.
    bool ranOut() const { return mRanOut; }
    bool unreadable() const { return mRanOut && mScanner.end() == RecordScanner::End::Unreadable; }
    // Whether they ran out at the end of the file, where the records not read yet can be those
    // the logger had not written (an unfinalised file) or the file does not hold (one cut short).
    bool ranOutAtTheFileEnd(const DataGroup& dg) const
    {
        using End = RecordScanner::End;
        const End end = mScanner.end();
        return mRanOut
            && (end == End::Unwritten || end == End::FileEnds || (end == End::Data && dg.openEnd));
    }

private:
    struct Checkpoint
    {
        std::uint64_t offset;
        std::uint64_t position;
        std::uint64_t index;
    };

    // Record `index` of the group, at stream position `at` and group offset `offset`, is seen.
    void explore(std::uint64_t offset, std::uint64_t at, std::uint64_t index)
    {
        if (index != mExplored)
            return;
        ++mExplored;
        if ((index & (mInterval - 1)) != 0)
            return;
        static constexpr std::size_t kMaxCheckpoints = 1024;
        if (mCheckpoints.size() == kMaxCheckpoints) {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < mCheckpoints.size(); i += 2)
                mCheckpoints[kept++] = mCheckpoints[i];
            mCheckpoints.resize(kept);
            mInterval *= 2;
            if ((index & (mInterval - 1)) != 0)
                return;
        }
        mCheckpoints.push_back(Checkpoint{offset, at, index});
    }

    RecordScanner mScanner;
    int mGroup;
    // The cursor's place: the next record of the group at or after the scanner's position has
    // this offset and index.
    std::uint64_t mOffset = 0;
    std::uint64_t mIndex = 0;
    // The same for the frames' pass.
    std::uint64_t mMainOffset = 0;
    std::uint64_t mMainIndex = 0;
    std::uint64_t mExplored = 0;
    std::uint64_t mInterval = 1024;
    std::vector<Checkpoint> mCheckpoints;
    bool mRanOut = false;
};

} // namespace

// The frames of the file in the file's order: data group by data group, record by record; or
// only those of one CAN group. Counting, it also takes in LIN frames, which groups hold frames and
// whether the frames step back in time.
class FrameCursor
{
public:
    FrameCursor(const std::uint8_t* base, const Layout& layout, bool counting,
        const std::atomic<bool>* stop, int onlyDataGroup = -1, int onlyGroup = -1)
        : mBase(base)
        , mLayout(layout)
        , mGuard(*layout.guard)
        , mLimit(layout.guard->limit())
        , mCounting(counting)
        , mStop(stop)
        , mOnlyGroup(onlyGroup)
        , mDataGroup(onlyDataGroup < 0 ? 0 : std::size_t(onlyDataGroup))
        , mLastDataGroup(
              onlyDataGroup < 0 ? layout.dataGroups.size() : std::size_t(onlyDataGroup) + 1)
    {
    }

    // Moves to the next frame; false at the end (or when stopped).
    bool next()
    {
        while (mDataGroup < mLastDataGroup) {
            const DataGroup& dg = mLayout.dataGroups[mDataGroup];
            if (!mScanner) {
                if (!dg.hasCan && !mCounting) {
                    ++mDataGroup;
                    continue;
                }
                mScanner.reset(new RecordScanner(mBase, dg, mGuard));
                mVlsd.clear();
                mVlsd.resize(dg.groups.size());
                for (std::size_t i = 0; i < dg.groups.size(); ++i) {
                    const Group& g = dg.groups[i];
                    if (g.payload == Group::InVlsdGroup && !mVlsd[std::size_t(g.vlsdGroup)]
                        && (mOnlyGroup < 0 || int(i) == mOnlyGroup))
                        mVlsd[std::size_t(g.vlsdGroup)].reset(
                            new VlsdCursor(mBase, dg, g.vlsdGroup, mGuard));
                }
                mRecords.assign(dg.groups.size(), 0);
                if (mCounting) {
                    mFrames.assign(dg.groups.size(), 0);
                    mNotWritten.assign(dg.groups.size(), 0);
                    mNotWrittenGroups.clear();
                }
                mScratch.clear();
            }
            RecordRef r;
            for (;;) {
                const std::uint64_t at = mScanner->position();
                if (!mScanner->next(r)) {
                    // A read that failed on the way: what was read since is not the file's.
                    if (readFailed())
                        return endPass();
                    if (mCounting)
                        noteEnd(mScanner->end(), mScanner->endPosition());
                    break;
                }
                if (mStop && (++mPolled & 0xffff) == 0 && mStop->load(std::memory_order_relaxed)) {
                    mStopped = true;
                    return false;
                }
                const Group& g = dg.groups[std::size_t(r.group)];
                if (g.vlsd) {
                    if (VlsdCursor* cursor = mVlsd[std::size_t(r.group)].get())
                        cursor->passed(at, r.size);
                    if (mCounting)
                        payloadRecordRead();
                } else if (g.kind == Group::Lin) {
                    ++mLinCount;
                } else if (g.kind == Group::Can) {
                    const std::uint64_t index = mRecords[std::size_t(r.group)]++;
                    if (mOnlyGroup < 0 || r.group == mOnlyGroup) {
                        // Records read since a read failed may be garbage: no frame is
                        // given after it (a counting pass is done again, an iterator's ends).
                        const Payload payload = frame(dg, g, r, index);
                        if (readFailed())
                            return endPass();
                        if (payload == Payload::Read) {
                            mPosition = at;
                            if (mCounting)
                                counted(std::size_t(r.group), g);
                            return true;
                        }
                        if (payload == Payload::Unreadable) {
                            // The data group's reading ends at the frame.
                            if (mCounting)
                                noteEnd(RecordScanner::End::Unreadable, at);
                            break;
                        }
                        if (mCounting && payload == Payload::Missing)
                            ++mReadEnd.framesWithoutPayload;
                        // Not written yet only while no payload record was read after the
                        // frame's own record, nor a later frame's payload record of its group.
                        if (mCounting && payload == Payload::NotWritten
                            && mNotWritten[std::size_t(g.vlsdGroup)]++ == 0)
                            mNotWrittenGroups.push_back(g.vlsdGroup);
                    }
                }
            }
            if (mCounting)
                for (std::size_t i = 0; i < mFrames.size(); ++i)
                    if (mFrames[i] != 0)
                        mFrameGroups.emplace_back(std::uint32_t(mDataGroup), std::uint32_t(i));
            mScanner.reset();
            ++mDataGroup;
        }
        return false;
    }

    const CANRecord& record() const { return mRecord; }
    // Where the current frame's record starts: its data group and stream position.
    std::size_t dataGroup() const { return mDataGroup; }
    std::uint64_t position() const { return mPosition; }
    std::uint64_t canCount() const { return mCanCount; }
    std::uint64_t linCount() const { return mLinCount; }
    bool stopped() const { return mStopped; }
    // Counting: the first data group whose records ended before the end of its data, and the
    // frames left out for want of their payload record.
    const ReadEnd& readEnd() const { return mReadEnd; }
    bool inTimeOrder() const { return mInTimeOrder; }
    // The frames per identifier; empty when there were too many identifiers to keep.
    std::map<std::uint32_t, std::uint64_t> identifierCounts() const
    {
        if (mTooManyIds)
            return {};
        return std::map<std::uint32_t, std::uint64_t>(mIdCounts.begin(), mIdCounts.end());
    }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& frameGroups() const
    {
        return mFrameGroups;
    }

private:
    // The reading of the data group has ended at stream position pos: a stop before the end of
    // the data is kept, the first one only, unless a read failure comes after it (a failure to
    // read the file says more than a damage before it).
    void noteEnd(RecordScanner::End end, std::uint64_t pos)
    {
        using End = RecordScanner::End;
        if (end == End::Unreadable) {
            if (!mReadEnd.readFailure)
                noteFailure();
            return;
        }
        if (mReadEnd.stopped
            || (end != End::UnknownId && end != End::Incomplete && end != End::FileEnds))
            return;
        const Segment& seg = mScanner->reader().segmentOf(pos);
        mReadEnd.stopped = true;
        mReadEnd.offset = seg.file + (pos - seg.logical);
        mReadEnd.fileEnds = end == End::FileEnds;
        if (end == End::UnknownId)
            mReadEnd.cause = "a record of the unknown id " + std::to_string(mScanner->unknownId());
        else if (end == End::Incomplete)
            mReadEnd.cause = "the data end inside the record";
        else
            mReadEnd.cause = "the file ends inside its data";
    }

    // The bytes from the guard's limit on cannot be read.
    void noteFailure()
    {
        mReadEnd.stopped = true;
        mReadEnd.readFailure = true;
        mReadEnd.fileEnds = false;
        mReadEnd.offset = mGuard.limit();
        mReadEnd.cause = mGuard.cause();
    }

    // Whether a read failed since the pass began: the limit of the bytes that can be read fell.
    bool readFailed() const { return mGuard.limit() != mLimit; }


    // Ends the pass at a read that failed: nothing after it is read.
    bool endPass()
    {
        if (mCounting)
            noteFailure();
        mScanner.reset();
        mDataGroup = mLastDataGroup;
        return false;
    }

    void countIdentifier(std::uint32_t id)
    {
        // Frames of one identifier mostly come in runs.
        if (mLastIdCount != nullptr && id == mLastId) {
            ++*mLastIdCount;
            return;
        }
        if (mTooManyIds)
            return;
        const auto entry = mIdCounts.try_emplace(id, 0).first;
        if (mIdCounts.size() > MdfFile::kMaxCountedIdentifiers) {
            mTooManyIds = true;
            mLastIdCount = nullptr;
            std::unordered_map<std::uint32_t, std::uint64_t>().swap(mIdCounts);
            return;
        }
        mLastId = id;
        mLastIdCount = &entry->second;
        ++entry->second;
    }

    // The logger writes a frame's payload record before any record that follows it, in its own
    // payload group or another: frames waiting for theirs (beyond the records at the end of the
    // file) before a payload record that was read were not the last ones written, their payload
    // records are missing.
    void payloadRecordRead()
    {
        for (const int group : mNotWrittenGroups) {
            mReadEnd.framesWithoutPayload += mNotWritten[std::size_t(group)];
            mNotWritten[std::size_t(group)] = 0;
        }
        mNotWrittenGroups.clear();
    }

    void counted(std::size_t group, const Group& g)
    {
        // The logger writes a group's payload records in the order of their frames: frames
        // before this one whose payload record lay beyond the group's records were not the last
        // ones written, their payload records are missing.
        if (g.payload == Group::InVlsdGroup) {
            std::uint64_t& before = mNotWritten[std::size_t(g.vlsdGroup)];
            mReadEnd.framesWithoutPayload += before;
            before = 0;
        }
        ++mCanCount;
        ++mFrames[group];
        countIdentifier(mRecord.ID);
        if (mCanCount > 1 && mRecord.TimeStamp < mLastTime)
            mInTimeOrder = false;
        mLastTime = mRecord.TimeStamp;
    }

    // A member that needs its conversion or the record's index.
    static std::uint64_t member(const std::uint8_t* rec, const Group& g, const Field& f,
        std::uint64_t index)
    {
        if (f.conversion < 0)
            return f.recordIndex ? index : readField(rec, f);
        const Conversion& c = g.conversions[std::size_t(f.conversion)];
        if (f.recordIndex)
            return c.member(double(index));
        const std::uint64_t raw = readField(rec, f);
        if (!c.lookup.empty())
            return c.lookup[std::size_t(raw)];
        if (f.isSigned && f.bitCount < 64) {
            const unsigned unused = 64 - f.bitCount;
            return c.member(double(std::int64_t(raw << unused) >> unused));
        }
        return c.member(f.isSigned ? double(std::int64_t(raw)) : double(raw));
    }

    enum class Payload
    {
        Read,
        // The payload record is missing: the frame's offset points between or beyond the records.
        Missing,
        // Beyond the last record of an unfinalised file's data: the logger had not written it (or
        // beyond the end of a file cut short).
        NotWritten,
        // It lies where the file cannot be read.
        Unreadable
    };

    // Reads the frame of record r into mRecord, its payload as far as it is there.
    Payload frame(const DataGroup& dg, const Group& g, const RecordRef& r, std::uint64_t index)
    {
        const std::uint8_t* rec = mScanner->reader().direct(r.pos, r.size);
        if (!rec) {
            // The record straddles two blocks.
            mScratch.resize(std::size_t(r.size));
            mScanner->reader().copy(r.pos, r.size, mScratch.data());
            rec = mScratch.data();
        }
        CANRecord& out = mRecord;
        out.TimeStamp = std::chrono::nanoseconds(
            saturatingAdd(mLayout.startNs, nanoseconds(g.master, rec)));
        if (!g.converted) {
            out.BusChannel = std::uint8_t(readField(rec, g.busChannel));
            out.ID = std::uint32_t(readField(rec, g.id));
            out.IDE = readField(rec, g.ide) != 0;
            out.DLC = std::uint8_t(readField(rec, g.dlc));
            out.DataLength = std::uint8_t(readField(rec, g.dataLength));
            out.Dir = readField(rec, g.dir) != 0;
            out.EDL = readField(rec, g.edl) != 0;
            out.BRS = readField(rec, g.brs) != 0;
        } else {
            out.BusChannel = std::uint8_t(member(rec, g, g.busChannel, index));
            out.ID = std::uint32_t(member(rec, g, g.id, index));
            out.IDE = member(rec, g, g.ide, index) != 0;
            out.DLC = std::uint8_t(member(rec, g, g.dlc, index));
            out.DataLength = std::uint8_t(member(rec, g, g.dataLength, index));
            out.Dir = member(rec, g, g.dir, index) != 0;
            out.EDL = member(rec, g, g.edl, index) != 0;
            out.BRS = member(rec, g, g.brs, index) != 0;
        }
        out.DataBytes.clear();
        const std::uint64_t wanted = std::min<std::uint64_t>(out.DataLength, 64);

        switch (g.payload) {
        case Group::NoPayload:
            return Payload::Read;
        case Group::InRecord: {
            if (fieldInvalid(rec, g.payloadField))
                return Payload::Read;
            const std::uint64_t n = std::min<std::uint64_t>(wanted, g.payloadBytes);
            const std::uint8_t* p = rec + g.payloadField.byte;
            out.DataBytes.assign(p, p + n);
            return Payload::Read;
        }
        case Group::InSignalData: {
            if (fieldInvalid(rec, g.payloadField))
                return Payload::Read;
            const std::uint64_t offset = readField(rec, g.payloadField);
            const Stream& sd = mLayout.signalData[std::size_t(g.signalData)];
            if (!mSignalData || mSignalDataIndex != g.signalData) {
                mSignalData.reset(new StreamReader(mBase, sd));
                mSignalDataIndex = g.signalData;
                // Blocks below the limit need no look at it for each payload (a read that
                // fails later ends the pass).
                mSignalDataBelow = std::all_of(sd.segments.begin(), sd.segments.end(),
                    [this](const Segment& seg) { return seg.file + seg.size <= mLimit; });
            }
            if (sd.size < 4 || offset > sd.size - 4)
                return Payload::Missing;
            if (!mSignalDataBelow && !mSignalData->below(offset, 4, mLimit))
                return Payload::Unreadable;
            const std::uint64_t length = mSignalData->readUInt(offset, 4);
            if (length > sd.size - offset - 4)
                return Payload::Missing;
            const std::uint64_t n = std::min(wanted, length);
            if (!mSignalDataBelow && !mSignalData->below(offset + 4, n, mLimit))
                return Payload::Unreadable;
            copyPayload(*mSignalData, offset + 4, n);
            return Payload::Read;
        }
        case Group::InVlsdGroup: {
            if (fieldInvalid(rec, g.payloadField))
                return Payload::Read;
            const std::uint64_t offset = readField(rec, g.payloadField);
            VlsdCursor& cursor = *mVlsd[std::size_t(g.vlsdGroup)];
            std::uint64_t pos, length;
            if (!cursor.find(offset, mScanner->position(), pos, length)) {
                if (cursor.unreadable())
                    return Payload::Unreadable;
                return cursor.ranOutAtTheFileEnd(dg) ? Payload::NotWritten : Payload::Missing;
            }
            copyPayload(cursor.reader(), pos, std::min(wanted, length));
            return Payload::Read;
        }
        }
        return Payload::Read;
    }

    void copyPayload(StreamReader& reader, std::uint64_t pos, std::uint64_t n)
    {
        if (const std::uint8_t* p = reader.direct(pos, n)) {
            mRecord.DataBytes.assign(p, p + n);
        } else {
            std::uint8_t buf[64];
            reader.copy(pos, n, buf);
            mRecord.DataBytes.assign(buf, buf + n);
        }
    }

    const std::uint8_t* mBase;
    const Layout& mLayout;
    const ReadGuard& mGuard;
    // The guard's limit when the pass began.
    const std::uint64_t mLimit;
    const bool mCounting;
    const std::atomic<bool>* mStop;
    const int mOnlyGroup;
    std::size_t mDataGroup;
    const std::size_t mLastDataGroup;
    std::unique_ptr<RecordScanner> mScanner;
    // Records of each group of the data group so far, and (counting) frames.
    std::vector<std::uint64_t> mRecords;
    std::vector<std::uint64_t> mFrames;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> mFrameGroups;
    std::uint64_t mPosition = 0;
    std::chrono::nanoseconds mLastTime{0};
    bool mInTimeOrder = true;
    std::vector<std::unique_ptr<VlsdCursor>> mVlsd;
    std::unique_ptr<StreamReader> mSignalData;
    int mSignalDataIndex = -1;
    bool mSignalDataBelow = false;
    std::vector<std::uint8_t> mScratch;
    CANRecord mRecord;
    std::uint64_t mCanCount = 0;
    std::uint64_t mLinCount = 0;
    // Counting: frames per identifier (element addresses stay valid as the table grows).
    std::unordered_map<std::uint32_t, std::uint64_t> mIdCounts;
    std::uint32_t mLastId = 0;
    std::uint64_t* mLastIdCount = nullptr;
    bool mTooManyIds = false;
    std::uint64_t mPolled = 0;
    bool mStopped = false;
    // Counting: per VLSD group of the data group, the frames whose payload record lies beyond its
    // records at the end of the file, since the last payload record read (after them, or of a
    // later frame of the group); and the groups that have such frames (each listed at least
    // once while it has them).
    std::vector<std::uint64_t> mNotWritten;
    std::vector<int> mNotWrittenGroups;
    ReadEnd mReadEnd;
};

// The frames as the iterator gives them: in the file's order when that is in time order, else
// the frames of each CAN group (in time order within their group, as the format has it) merged
// by time. Frames of equal time keep the file's order.
class OrderedFrames
{
public:
    // Each merged group is read by a pass over its data group's records: merging stops at this
    // many groups in one data group (a logger writes a dozen per bus), so that the work stays
    // within a bounded multiple of the file; beyond it the frames come in the file's order.
    static constexpr std::size_t kMostMergedPerDataGroup = 64;

    OrderedFrames(const std::uint8_t* base, const Layout& layout)
    {
        std::size_t most = 0, run = 0;
        for (std::size_t i = 0; i < layout.frameGroups.size(); ++i) {
            const bool sameDataGroup
                = i > 0 && layout.frameGroups[i].first == layout.frameGroups[i - 1].first;
            run = sameDataGroup ? run + 1 : 1;
            most = std::max(most, run);
        }
        if (layout.inTimeOrder || layout.frameGroups.size() < 2
            || most > kMostMergedPerDataGroup) {
            mCursors.emplace_back(new FrameCursor(base, layout, false, nullptr));
            return;
        }
        for (const auto& [dataGroup, group] : layout.frameGroups)
            mCursors.emplace_back(
                new FrameCursor(base, layout, false, nullptr, int(dataGroup), int(group)));
    }

    bool next()
    {
        if (mCursors.size() == 1)
            return mCursors[0]->next();
        if (!mStarted) {
            mStarted = true;
            for (std::size_t i = 0; i < mCursors.size(); ++i)
                push(i);
        } else if (mCurrent < mCursors.size()) {
            push(mCurrent);
        }
        if (mHeap.empty()) {
            mCurrent = mCursors.size();
            return false;
        }
        std::pop_heap(mHeap.begin(), mHeap.end(), later);
        mCurrent = mHeap.back().cursor;
        mHeap.pop_back();
        return true;
    }

    const CANRecord& record() const
    {
        return mCursors.size() == 1 ? mCursors[0]->record() : mCursors[mCurrent]->record();
    }

private:
    struct Head
    {
        std::int64_t time;
        std::size_t dataGroup;
        std::uint64_t position;
        std::size_t cursor;
    };

    static bool later(const Head& a, const Head& b)
    {
        if (a.time != b.time)
            return a.time > b.time;
        if (a.dataGroup != b.dataGroup)
            return a.dataGroup > b.dataGroup;
        return a.position > b.position;
    }

    // Moves cursor i on and takes its frame into the heap.
    void push(std::size_t i)
    {
        FrameCursor& c = *mCursors[i];
        if (!c.next())
            return;
        mHeap.push_back(Head{c.record().TimeStamp.count(), c.dataGroup(), c.position(), i});
        std::push_heap(mHeap.begin(), mHeap.end(), later);
    }

    std::vector<std::unique_ptr<FrameCursor>> mCursors;
    std::vector<Head> mHeap;
    std::size_t mCurrent = 0;
    bool mStarted = false;
};

} // namespace detail

// ---------------------------------------------------------------------------------------------

const CANRecord& CANIterator::operator*() const
{
    return mCursor->record();
}

CANIterator& CANIterator::operator++()
{
    if (mCursor && !mCursor->next())
        mCursor.reset();
    return *this;
}

bool CANIterator::operator==(const CANIterator& other) const
{
    return mCursor == other.mCursor;
}

CANIterator CANRange::begin() const
{
    CANIterator it;
    const MdfFile::Impl& impl = *mFile->mImpl;
    it.mCursor = std::make_shared<detail::OrderedFrames>(impl.layout.base, impl.layout);
    if (!it.mCursor->next())
        it.mCursor.reset();
    return it;
}

MdfFile::MdfFile(std::unique_ptr<Impl> impl)
    : mImpl(std::move(impl))
{
}

MdfFile::~MdfFile() = default;

FileInfo MdfFile::getFileInfo() const
{
    return mImpl->layout.info;
}

const std::map<std::uint32_t, std::uint64_t>& MdfFile::getCANFrameCounts() const
{
    return mImpl->layout.frameCounts;
}

ReadEnd MdfFile::getReadEnd() const
{
    const detail::Layout& layout = mImpl->layout;
    ReadEnd end = layout.readEnd;
    // A read that failed after the counting ended the frames' pass there.
    if (layout.guard->limit() != layout.countedLimit) {
        end.stopped = true;
        end.readFailure = true;
        end.fileEnds = false;
        end.offset = layout.guard->limit();
        end.cause = layout.guard->cause();
    }
    return end;
}

namespace {

// Passes of counting one file: a read that fails during one has the file counted again below
// the bytes that failed, at most so many times.
constexpr int kCountingPasses = 8;

std::unique_ptr<MdfFile::Impl> load(std::unique_ptr<MdfFile::Impl> impl, const std::uint8_t* data,
    std::size_t size, const std::atomic<bool>* stop, std::string* failure)
{
    const detail::ReadGuard& guard = *impl->guard;
    try {
        const bool read = detail::readLayout(data, size, impl->layout);
        // The blocks must be read whole: one that could not be read refuses the file, naming why.
        if (guard.limit() != size) {
            if (failure != nullptr)
                *failure = guard.cause();
            return nullptr;
        }
        if (!read)
            return nullptr;
        impl->layout.guard = &guard;
        for (int pass = 0; pass < kCountingPasses; ++pass) {
            const std::uint64_t limit = guard.limit();
            detail::FrameCursor counter(data, impl->layout, true, stop);
            while (counter.next()) {
            }
            if (counter.stopped())
                return nullptr;
            if (guard.limit() != limit)
                continue;
            impl->layout.info.CANMessages = counter.canCount();
            impl->layout.info.LINMessages = counter.linCount();
            impl->layout.frameGroups = counter.frameGroups();
            impl->layout.inTimeOrder = counter.inTimeOrder();
            impl->layout.frameCounts = counter.identifierCounts();
            impl->layout.readEnd = counter.readEnd();
            impl->layout.countedLimit = limit;
            return impl;
        }
        if (failure != nullptr)
            *failure = guard.cause();
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

} // namespace

std::unique_ptr<MdfFile> MdfFile::Create(
    const std::string& path, const std::atomic<bool>* stop, std::string* failure)
{
    if (failure != nullptr)
        failure->clear();
    std::unique_ptr<Impl> impl(new Impl);
    if (!impl->mapping.map(path))
        return nullptr;
    const std::uint8_t* data = impl->mapping.data();
    const std::size_t size = impl->mapping.size();
    impl->guard.reset(new detail::ReadGuard(data, size, impl->mapping.fd()));
    impl = load(std::move(impl), data, size, stop, failure);
    if (!impl)
        return nullptr;
    return std::unique_ptr<MdfFile>(new MdfFile(std::move(impl)));
}

std::unique_ptr<MdfFile> MdfFile::CreateMapped(const std::uint8_t* data, std::size_t size, int fd,
    const std::atomic<bool>* stop, std::string* failure)
{
    if (failure != nullptr)
        failure->clear();
    std::unique_ptr<Impl> impl(new Impl);
    impl->guard.reset(new detail::ReadGuard(data, size, fd));
    impl = load(std::move(impl), data, size, stop, failure);
    if (!impl)
        return nullptr;
    return std::unique_ptr<MdfFile>(new MdfFile(std::move(impl)));
}

std::unique_ptr<MdfFile> MdfFile::Create(const std::uint8_t* data, std::size_t size,
    const std::atomic<bool>* stop)
{
    std::unique_ptr<Impl> impl(new Impl);
    impl->guard.reset(new detail::ReadGuard(size));
    impl = load(std::move(impl), data, size, stop, nullptr);
    if (!impl)
        return nullptr;
    return std::unique_ptr<MdfFile>(new MdfFile(std::move(impl)));
}

} // namespace mdf

#include "MdfLayout.h"

#include <tinyxml2.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

namespace mdf {
namespace detail {

namespace {

struct Refused
{
};

[[noreturn]] void refuse()
{
    throw Refused{};
}

inline std::uint64_t le64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline std::uint32_t le32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline std::uint16_t le16(const std::uint8_t* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline double f64(const std::uint8_t* p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// Unfinalised-file flags of the identification block.
constexpr unsigned kCycleCountsNotUpdated = 1u << 0;
constexpr unsigned kLastDtLengthNotUpdated = 1u << 2;

struct Block
{
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t links = 0;
    const std::uint8_t* p = nullptr;
    // The bytes of the block that lie past the end of the file (only a block that may run past
    // it; `length` ends at the end of the file then).
    std::uint64_t missing = 0;

    std::uint64_t link(std::uint64_t i) const { return i < links ? le64(p + 24 + 8 * i) : 0; }
    const std::uint8_t* data() const { return p + 24 + 8 * links; }
    std::uint64_t dataSize() const { return length - 24 - 8 * links; }
};

// Reads block headers, each checked against the file. The number of reads is bounded by the
// file's size, so crossing links cannot make the work grow faster than the file.
class Blocks
{
public:
    Blocks(const std::uint8_t* data, std::uint64_t size)
        : mData(data)
        , mSize(size)
        , mBudget(size / 24 * 4 + 4096)
    {
    }

    // The block's two-letter id when a block header lies at `offset`, else an empty text.
    std::string_view idAt(std::uint64_t offset) const
    {
        if (offset < 64 || offset > mSize - 24 || mData[offset] != '#' || mData[offset + 1] != '#')
            return {};
        return std::string_view(reinterpret_cast<const char*>(mData + offset + 2), 2);
    }

    Block read(std::uint64_t offset, const char* id, std::uint64_t minLinks,
        std::uint64_t minData, bool mayRunPastEnd = false)
    {
        if (mBudget-- == 0)
            refuse();
        if (idAt(offset) != std::string_view(id, 2))
            refuse();
        Block b;
        b.offset = offset;
        b.p = mData + offset;
        b.length = le64(b.p + 8);
        b.links = le64(b.p + 16);
        if (b.length < 24)
            refuse();
        if (b.length > mSize - offset) {
            if (!mayRunPastEnd)
                refuse();
            b.missing = b.length - (mSize - offset);
            b.length = mSize - offset;
        }
        if (b.links > (b.length - 24) / 8 || b.links < minLinks || b.dataSize() < minData)
            refuse();
        if (offset > mLastBlock)
            mLastBlock = offset;
        return b;
    }

    // Text of a TX block, or the XML of an MD block, up to its first zero byte.
    std::string_view text(std::uint64_t link)
    {
        if (link == 0)
            return {};
        const std::string_view id = idAt(link);
        if (id != "TX" && id != "MD")
            refuse();
        const Block b = read(link, id == "TX" ? "TX" : "MD", 0, 0);
        const char* s = reinterpret_cast<const char*>(b.data());
        const std::size_t n = std::size_t(b.dataSize());
        const void* zero = std::memchr(s, 0, n);
        return std::string_view(s, zero ? std::size_t(static_cast<const char*>(zero) - s) : n);
    }

    // Marks a block start seen without reading the block (data of groups that are not read).
    void saw(std::uint64_t offset)
    {
        if (offset < mSize && offset > mLastBlock)
            mLastBlock = offset;
    }

    std::uint64_t lastBlock() const { return mLastBlock; }
    std::uint64_t size() const { return mSize; }

private:
    const std::uint8_t* mData;
    std::uint64_t mSize;
    std::uint64_t mBudget;
    std::uint64_t mLastBlock = 0;
};

// Follows a chain of blocks by its "next" link, refusing a chain that comes back on itself.
class Chain
{
public:
    explicit Chain(std::uint64_t first)
        : mNext(first)
    {
    }
    bool more() const { return mNext != 0; }
    std::uint64_t take(std::uint64_t nextOfThis)
    {
        const std::uint64_t current = mNext;
        if (!mSeen.insert(current).second)
            refuse();
        mNext = nextOfThis;
        return current;
    }
    std::uint64_t peek() const { return mNext; }

private:
    std::uint64_t mNext;
    std::unordered_set<std::uint64_t> mSeen;
};

// ---------------------------------------------------------------------------------------------
// Text values of the logger's XML comments.

std::string_view trimmed(const char* text)
{
    if (!text)
        return {};
    std::string_view s(text);
    const char* blanks = " \t\r\n";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

bool parseNumber(std::string_view s, int base, std::uint32_t& out)
{
    if (s.empty())
        return false;
    std::uint32_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    out = v;
    return true;
}

// "01.03.01" is 1.3.1, "00.01" is 0.1.0.
Version parseVersion(std::string_view s)
{
    std::uint32_t parts[3] = {0, 0, 0};
    int n = 0;
    while (!s.empty()) {
        if (n == 3)
            return Version();
        const std::size_t dot = s.find('.');
        if (!parseNumber(s.substr(0, dot), 10, parts[n++]))
            return Version();
        if (dot == std::string_view::npos)
            break;
        s.remove_prefix(dot + 1);
        if (s.empty())
            return Version();
    }
    return Version{parts[0], parts[1], parts[2]};
}

void setComment(std::string_view s, FileInfo& info)
{
    std::size_t n = std::min<std::size_t>(s.size(), sizeof(info.Comment) - 1);
    // Whole UTF-8 characters only.
    if (n < s.size())
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
            --n;
    if (n > 0)
        std::memcpy(info.Comment, s.data(), n);
    info.Comment[n] = '\0';
}

struct CommentValues
{
    bool firmware = false, hardware = false, serial = false, type = false;
    bool session = false, split = false, comment = false;
    bool can1 = false, can2 = false, lin1 = false, lin2 = false;
};

// Looks the logger's values up in every tree of their name ("Device Information" may come
// twice); the first element of a name wins.
void walkComment(const tinyxml2::XMLElement* parent, bool deviceTree, bool fileTree, int depth,
    CommentValues& seen, FileInfo& info)
{
    if (depth > 64)
        return;
    for (const tinyxml2::XMLElement* e = parent->FirstChildElement(); e;
         e = e->NextSiblingElement()) {
        const std::string_view tag(e->Name());
        const char* nameAttr = e->Attribute("name");
        const std::string_view name = nameAttr ? std::string_view(nameAttr) : std::string_view();
        if (tag == "tree") {
            walkComment(e, deviceTree || name == "Device Information",
                fileTree || name == "File Information", depth + 1, seen, info);
            continue;
        }
        if (tag != "e") {
            walkComment(e, deviceTree, fileTree, depth + 1, seen, info);
            continue;
        }
        const std::string_view value = trimmed(e->GetText());
        auto once = [](bool& flag) {
            const bool first = !flag;
            flag = true;
            return first;
        };
        if (deviceTree) {
            if (name == "firmware version" && once(seen.firmware))
                info.FW_Version = parseVersion(value);
            else if (name == "hardware version" && once(seen.hardware))
                info.HW_Version = parseVersion(value);
            else if (name == "serial number" && once(seen.serial))
                parseNumber(value, 16, info.LoggerID);
            else if (name == "device type" && once(seen.type))
                parseNumber(value, 16, info.LoggerType);
        }
        if (fileTree) {
            if (name == "session" && once(seen.session))
                parseNumber(value, 10, info.Session);
            else if (name == "split" && once(seen.split))
                parseNumber(value, 10, info.Split);
            else if (name == "comment" && once(seen.comment))
                setComment(value, info);
        }
        if (name == "CAN1 Bit-rate" && once(seen.can1))
            parseNumber(value, 10, info.BitrateCAN1);
        else if (name == "CAN2 Bit-rate" && once(seen.can2))
            parseNumber(value, 10, info.BitrateCAN2);
        else if (name == "LIN1 Bit-rate" && once(seen.lin1))
            parseNumber(value, 10, info.BitrateLIN1);
        else if (name == "LIN2 Bit-rate" && once(seen.lin2))
            parseNumber(value, 10, info.BitrateLIN2);
    }
}

void readComment(std::string_view xml, CommentValues& seen, FileInfo& info)
{
    if (xml.empty())
        return;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return;
    walkComment(doc.RootElement(), false, false, 0, seen, info);
}

// The text of a unit: a TX block, or the TX element of an MD block.
std::string unitText(Blocks& blocks, std::uint64_t link)
{
    if (link == 0)
        return {};
    const bool xml = blocks.idAt(link) == "MD";
    const std::string_view text = blocks.text(link);
    if (!xml)
        return std::string(trimmed(std::string(text).c_str()));
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return {};
    const tinyxml2::XMLElement* tx = doc.RootElement()->FirstChildElement("TX");
    return tx ? std::string(trimmed(tx->GetText())) : std::string();
}

// The name a member or group is known by: the text after the last ".", in lower case.
std::string shortName(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name.remove_prefix(dot + 1);
    std::string s(name);
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ---------------------------------------------------------------------------------------------
// Channel blocks.

struct Channel
{
    std::uint64_t offset = 0;
    unsigned type = 0;
    unsigned sync = 0;
    unsigned dataType = 0;
    unsigned bitOffset = 0;
    std::uint64_t byteOffset = 0;
    std::uint64_t bitCount = 0;
    std::uint32_t flags = 0;
    std::uint32_t invalBitPos = 0;
    std::uint64_t next = 0, composition = 0, name = 0, conversion = 0, data = 0, unit = 0;
};

Channel readChannel(Blocks& blocks, std::uint64_t offset)
{
    const Block b = blocks.read(offset, "CN", 8, 24);
    const std::uint8_t* d = b.data();
    Channel c;
    c.offset = offset;
    c.type = d[0];
    c.sync = d[1];
    c.dataType = d[2];
    c.bitOffset = d[3];
    c.byteOffset = le32(d + 4);
    c.bitCount = le32(d + 8);
    c.flags = le32(d + 12);
    c.invalBitPos = le32(d + 16);
    c.next = b.link(0);
    c.composition = b.link(1);
    c.name = b.link(2);
    c.conversion = b.link(4);
    c.data = b.link(5);
    c.unit = b.link(6);
    return c;
}

struct RecordShape
{
    std::uint64_t dataBytes = 0;
    std::uint64_t invalBytes = 0;
};

// Channel flags.
constexpr std::uint32_t kAllValuesInvalid = 1u << 0;
constexpr std::uint32_t kInvalBitValid = 1u << 1;

void setInvalidation(Field& f, const Channel& c, const RecordShape& shape)
{
    if (!(c.flags & kInvalBitValid))
        return;
    if (c.invalBitPos >= shape.invalBytes * 8)
        refuse();
    f.invalByte = std::int64_t(shape.dataBytes + c.invalBitPos / 8);
    f.invalShift = c.invalBitPos % 8;
}

// An integer bit field of up to 64 bits, little-endian, inside the record's data bytes.
Field bitField(const Channel& c, const RecordShape& shape)
{
    if (c.bitCount == 0 || c.bitCount > 64)
        refuse();
    const std::uint64_t bitPos = c.byteOffset * 8 + c.bitOffset;
    if (bitPos + c.bitCount > shape.dataBytes * 8)
        refuse();
    Field f;
    if (c.flags & kAllValuesInvalid)
        return f;
    f.bitCount = unsigned(c.bitCount);
    f.byte = bitPos / 8;
    f.shift = unsigned(bitPos % 8);
    f.mask = f.bitCount == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << f.bitCount) - 1;
    f.loadBytes = (f.shift + f.bitCount + 7) / 8;
    f.wideLoad = f.byte + 8 <= shape.dataBytes + shape.invalBytes;
    if (f.loadBytes > 8 && !f.wideLoad)
        refuse();
    setInvalidation(f, c, shape);
    return f;
}

// Channel types and data types.
constexpr unsigned kFixedLength = 0;
constexpr unsigned kVariableLength = 1;
constexpr unsigned kMaster = 2;
constexpr unsigned kVirtualMaster = 3;
constexpr unsigned kVirtualData = 6;
constexpr unsigned kSyncTime = 1;
constexpr unsigned kUnsignedLE = 0;
constexpr unsigned kSignedLE = 2;
constexpr unsigned kFloatLE = 4;
constexpr unsigned kByteArray = 10;

// Conversion types.
constexpr unsigned kLinear = 1;
constexpr unsigned kTableInterpolated = 4;
constexpr unsigned kTable = 5;

// A member's conversion; false when it has none, a 1:1 one, or one of a kind that frame members
// do not use (their raw values are taken then).
bool readConversion(Blocks& blocks, std::uint64_t link, Conversion& conv)
{
    if (link == 0)
        return false;
    const Block cc = blocks.read(link, "CC", 4, 24);
    const std::uint8_t* d = cc.data();
    const unsigned type = d[0];
    const std::uint64_t count = le16(d + 6);
    if (type != kLinear && type != kTable && type != kTableInterpolated)
        return false;
    if (cc.dataSize() < 24 + 8 * count)
        refuse();
    std::vector<double> v(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = f64(d + 24 + 8 * i);
        if (!std::isfinite(v[i]))
            refuse();
    }
    if (type == kLinear) {
        if (count < 2)
            refuse();
        conv.kind = Conversion::Linear;
        conv.offset = v[0];
        conv.factor = v[1];
        return !(conv.offset == 0.0 && conv.factor == 1.0);
    }
    // Key and value pairs, the keys ascending.
    if (count < 2 || count % 2 != 0)
        refuse();
    conv.kind = type == kTable ? Conversion::Table : Conversion::TableInterpolated;
    for (std::size_t i = 0; i < v.size(); i += 2) {
        if (!conv.keys.empty() && v[i] < conv.keys.back())
            refuse();
        conv.keys.push_back(v[i]);
        conv.values.push_back(v[i + 1]);
    }
    return true;
}

// Fields this narrow get their converted values as a table.
constexpr unsigned kLookupBits = 12;

// An integer member of the frame: bits of the record, or a virtual channel whose value is the
// conversion of the record's index in its group (the logger writes bus, direction and the like
// so, as constants: a linear conversion with factor 0).
Field integerMember(Blocks& blocks, const Channel& c, const RecordShape& shape, Group& g)
{
    if (c.dataType != kUnsignedLE && c.dataType != kSignedLE)
        refuse();
    Field f;
    if (c.type == kVirtualData) {
        f.recordIndex = true;
    } else if (c.type == kFixedLength) {
        f = bitField(c, shape);
        if (f.bitCount == 0)
            return f; // all values invalid
        f.isSigned = c.dataType == kSignedLE;
    } else {
        refuse();
    }
    Conversion conv;
    if (!readConversion(blocks, c.conversion, conv)) {
        g.converted = g.converted || f.recordIndex;
        return f;
    }
    if (f.recordIndex && conv.kind == Conversion::Linear && conv.factor == 0.0) {
        f.recordIndex = false;
        f.value = conv.member(0.0);
        return f;
    }
    if (!f.recordIndex && !f.isSigned && f.bitCount <= kLookupBits) {
        conv.lookup.resize(std::size_t(1) << f.bitCount);
        for (std::size_t raw = 0; raw < conv.lookup.size(); ++raw)
            conv.lookup[raw] = conv.member(double(raw));
    }
    f.conversion = int(g.conversions.size());
    g.conversions.push_back(std::move(conv));
    g.converted = true;
    return f;
}

Master readMaster(Blocks& blocks, const Channel& c, const RecordShape& shape)
{
    Master m;
    switch (c.dataType) {
    case kUnsignedLE:
        m.kind = Master::Unsigned;
        break;
    case kSignedLE:
        m.kind = Master::Signed;
        break;
    case kFloatLE:
        m.kind = Master::Float;
        if ((c.bitCount != 32 && c.bitCount != 64) || c.bitOffset != 0)
            refuse();
        break;
    default:
        refuse();
    }
    m.field = bitField(c, shape);
    if (m.field.bitCount == 0)
        refuse();
    std::uint64_t unitLink = c.unit;
    if (c.conversion != 0) {
        const Block cc = blocks.read(c.conversion, "CC", 4, 24);
        const std::uint8_t* d = cc.data();
        const unsigned type = d[0];
        const unsigned values = le16(d + 6);
        if (type == 1) {
            if (values < 2 || cc.dataSize() < 24 + 16)
                refuse();
            m.offset = f64(d + 24);
            m.factor = f64(d + 32);
            if (!std::isfinite(m.offset) || !std::isfinite(m.factor))
                refuse();
            m.identity = m.offset == 0.0 && m.factor == 1.0;
        } else if (type != 0) {
            refuse();
        }
        if (cc.link(1) != 0)
            unitLink = cc.link(1);
    }
    const std::string unit = unitText(blocks, unitLink);
    if (unit == "ns")
        m.unitNs = 1;
    else if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs")
        m.unitNs = 1000;
    else if (unit == "ms")
        m.unitNs = 1000000;
    if (m.kind != Master::Float) {
        if (m.identity) {
            m.nsPerRaw = m.unitNs;
        } else if (m.offset == 0.0 && m.factor > 0.0) {
            // A factor such as 1e-6 s is not exact in binary; what it stands for is.
            const double perRaw = m.factor * double(m.unitNs);
            const double whole = std::round(perRaw);
            if (whole >= 1.0 && whole < 1e15 && std::fabs(perRaw - whole) <= whole * 1e-12)
                m.nsPerRaw = std::int64_t(whole);
        }
    }
    // Two roundings of (factor * raw) * unit are off by at most |raw| * 7.5e-16 here, below 0.5
    // for |raw| < 2^49: a whole raw value is then the rounded result.
    m.wholeNanoseconds = m.kind == Master::Float && m.field.bitCount == 64 && m.offset == 0.0
        && std::fabs(m.factor * double(m.unitNs) - 1.0) <= 4e-16;
    return m;
}

// ---------------------------------------------------------------------------------------------
// Data streams.

// Data blocks may run past the end of the file: in an unfinalised file the logger's last DT
// block does (whatever its length says, see extendLastDataBlock), and a finalised file cut short
// ends inside its last block. readLayout takes that only of the file's last block.
class StreamBuilder
{
public:
    StreamBuilder(Blocks& blocks, bool unfinalised, bool dtLengthsNotUpdated)
        : mBlocks(blocks)
        , mUnfinalised(unfinalised)
        , mDtLengthsNotUpdated(dtLengthsNotUpdated)
    {
    }

    // A DT or SD block, or a DL chain of them; other blocks (DZ, HL, ...) are refused.
    Stream build(std::uint64_t link, const char* leaf)
    {
        Stream s;
        if (link == 0) {
            finish(s);
            return s;
        }
        const std::string_view id = mBlocks.idAt(link);
        if (id == std::string_view(leaf, 2)) {
            add(s, link, leaf);
        } else if (id == "DL") {
            Chain chain(link);
            while (chain.more()) {
                const Block dl = mBlocks.read(chain.peek(), "DL", 1, 8);
                chain.take(dl.link(0));
                const std::uint32_t count = le32(dl.data() + 4);
                if (count > dl.links - 1)
                    refuse();
                for (std::uint32_t i = 1; i <= count; ++i) {
                    const std::uint64_t child = dl.link(i);
                    if (mBlocks.idAt(child) != std::string_view(leaf, 2))
                        refuse();
                    add(s, child, leaf);
                }
            }
        } else {
            refuse();
        }
        finish(s);
        return s;
    }

private:
    void add(Stream& s, std::uint64_t offset, const char* leaf)
    {
        const bool dt = leaf[0] == 'D';
        // Nothing of a stream follows a block cut by the end of the file.
        if (s.missing != 0)
            refuse();
        const Block b = mBlocks.read(offset, leaf, 0, 0, true);
        // An unfinalised file's empty DT block may be the one the logger writes into.
        if (b.dataSize() == 0 && b.missing == 0 && !(dt && mUnfinalised))
            return;
        Segment seg;
        seg.file = offset + 24 + 8 * b.links;
        seg.size = b.dataSize();
        seg.block = offset;
        s.segments.push_back(seg);
        // The length of a DT block the logger did not update says nothing.
        if (!(dt && mDtLengthsNotUpdated))
            s.missing += b.missing;
    }

    Blocks& mBlocks;
    bool mUnfinalised;
    bool mDtLengthsNotUpdated;

public:
    static void finish(Stream& s)
    {
        std::uint64_t logical = 0;
        for (Segment& seg : s.segments) {
            seg.logical = logical;
            logical += seg.size;
        }
        s.size = logical;
        if (s.segments.empty())
            s.segments.push_back(Segment());
    }
};

// ---------------------------------------------------------------------------------------------
// Channel groups.

struct PendingGroup
{
    Group group;
    std::uint64_t offset = 0;
    std::uint64_t cycleCount = 0;
    // The VLSD channel group holding a CAN group's payloads.
    std::uint64_t vlsdGroupOffset = 0;
};

// The CAN_DataFrame composition: its members by name, at their places in the record.
void readCanMembers(Blocks& blocks, StreamBuilder& streams, const Channel& composite,
    const RecordShape& shape, PendingGroup& pending, Layout& layout)
{
    Group& g = pending.group;
    if (blocks.idAt(composite.composition) != "CN")
        refuse(); // an array (CA) or anything else
    std::unordered_set<std::string> seen;
    Chain chain(composite.composition);
    while (chain.more()) {
        const Channel c = readChannel(blocks, chain.peek());
        chain.take(c.next);
        const std::string name = shortName(blocks.text(c.name));
        if (!seen.insert(name).second)
            continue;
        if (name == "buschannel")
            g.busChannel = integerMember(blocks, c, shape, g);
        else if (name == "id")
            g.id = integerMember(blocks, c, shape, g);
        else if (name == "ide")
            g.ide = integerMember(blocks, c, shape, g);
        else if (name == "dlc")
            g.dlc = integerMember(blocks, c, shape, g);
        else if (name == "datalength")
            g.dataLength = integerMember(blocks, c, shape, g);
        else if (name == "dir")
            g.dir = integerMember(blocks, c, shape, g);
        else if (name == "edl")
            g.edl = integerMember(blocks, c, shape, g);
        else if (name == "brs")
            g.brs = integerMember(blocks, c, shape, g);
        else if (name == "databytes") {
            if (c.type == kVariableLength) {
                // The record holds the offset into the payload stream: 64 bits, or 32 in the
                // logger's per-bus layout.
                if ((c.bitCount != 64 && c.bitCount != 32) || c.bitOffset != 0)
                    refuse();
                Channel offsetField = c;
                offsetField.type = kFixedLength;
                g.payloadField = bitField(offsetField, shape);
                const std::string_view target = blocks.idAt(c.data);
                if (target == "SD" || target == "DL") {
                    g.payload = Group::InSignalData;
                    g.signalData = int(layout.signalData.size());
                    layout.signalData.push_back(streams.build(c.data, "SD"));
                } else if (target == "CG") {
                    g.payload = Group::InVlsdGroup;
                    pending.vlsdGroupOffset = c.data;
                } else {
                    refuse();
                }
            } else if (c.type == kFixedLength && c.dataType == kByteArray) {
                if (c.bitOffset != 0 || c.bitCount % 8 != 0 || c.bitCount == 0
                    || c.byteOffset * 8 + c.bitCount > shape.dataBytes * 8)
                    refuse();
                g.payload = Group::InRecord;
                g.payloadBytes = c.bitCount / 8;
                if (!(c.flags & kAllValuesInvalid)) {
                    g.payloadField.bitCount = 8;
                    g.payloadField.byte = c.byteOffset;
                    setInvalidation(g.payloadField, c, shape);
                }
            } else {
                refuse();
            }
        }
    }
}

void readGroup(Blocks& blocks, StreamBuilder& streams, const Block& cg, PendingGroup& pending,
    Layout& layout)
{
    const std::uint8_t* d = cg.data();
    Group& g = pending.group;
    g.recordId = le64(d);
    pending.cycleCount = le64(d + 8);
    const unsigned flags = le16(d + 16);
    const RecordShape shape{le32(d + 24), le32(d + 28)};
    g.vlsd = flags & 1;
    g.recordLength = shape.dataBytes + shape.invalBytes;
    if (g.vlsd)
        return;

    // The top-level channels: the time master and the composite frame channel.
    Chain chain(cg.link(1));
    Channel master, can;
    bool haveMaster = false, haveCan = false, lin = false;
    while (chain.more()) {
        const Channel c = readChannel(blocks, chain.peek());
        chain.take(c.next);
        if ((c.type == kMaster || c.type == kVirtualMaster) && c.sync == kSyncTime) {
            if (!haveMaster)
                master = c;
            haveMaster = true;
            continue;
        }
        const std::string name = shortName(blocks.text(c.name));
        if (name == "can_dataframe" && c.composition != 0 && !haveCan) {
            can = c;
            haveCan = true;
        } else if (name == "lin_frame") {
            lin = true;
        }
    }
    if (haveCan) {
        g.kind = Group::Can;
        if (!haveMaster || master.type != kMaster)
            refuse();
        g.master = readMaster(blocks, master, shape);
        readCanMembers(blocks, streams, can, shape, pending, layout);
    } else if (lin) {
        g.kind = Group::Lin;
    }
}

void readDataGroup(Blocks& blocks, StreamBuilder& streams, std::uint64_t offset, bool countsValid,
    std::vector<std::uint64_t>& sources, std::unordered_set<std::uint64_t>& sourcesSeen,
    Layout& layout, std::uint64_t& next)
{
    const Block dgBlock = blocks.read(offset, "DG", 4, 1);
    next = dgBlock.link(0);
    DataGroup dg;
    dg.recordIdSize = dgBlock.data()[0];
    if (dg.recordIdSize != 0 && dg.recordIdSize != 1 && dg.recordIdSize != 2
        && dg.recordIdSize != 4 && dg.recordIdSize != 8)
        refuse();

    std::vector<PendingGroup> pending;
    Chain chain(dgBlock.link(1));
    bool needed = false;
    while (chain.more()) {
        const Block cg = blocks.read(chain.peek(), "CG", 6, 32);
        chain.take(cg.link(0));
        if (cg.link(3) != 0 && sourcesSeen.insert(cg.link(3)).second)
            sources.push_back(cg.link(3));
        PendingGroup p;
        p.offset = cg.offset;
        readGroup(blocks, streams, cg, p, layout);
        needed = needed || p.group.kind != Group::Other;
        dg.hasCan = dg.hasCan || p.group.kind == Group::Can;
        pending.push_back(std::move(p));
    }
    if (!needed) {
        blocks.saw(dgBlock.link(2));
        return;
    }

    // Record ids tell the groups apart; without them each record must take bytes.
    if (pending.size() > 1 && dg.recordIdSize == 0)
        refuse();
    if (dg.recordIdSize == 0 && !pending[0].group.vlsd && pending[0].group.recordLength == 0)
        refuse();
    auto kind = [&](std::size_t i) {
        return DataGroup::RecordKind{std::int32_t(i), pending[i].group.vlsd,
            pending[i].group.recordLength};
    };
    if (dg.recordIdSize == 0)
        dg.kinds.push_back(kind(0));
    if (dg.recordIdSize == 1)
        dg.kinds.resize(256);
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const std::uint64_t id = pending[i].group.recordId;
        if (dg.recordIdSize > 0 && dg.recordIdSize < 8 && (id >> (8 * dg.recordIdSize)) != 0)
            refuse();
        if (dg.recordIdSize == 1)
            dg.kinds[std::size_t(id)] = kind(i);
        dg.sortedIds.emplace_back(id, int(i));
    }
    std::sort(dg.sortedIds.begin(), dg.sortedIds.end());
    for (std::size_t i = 1; i < dg.sortedIds.size(); ++i)
        if (dg.sortedIds[i].first == dg.sortedIds[i - 1].first)
            refuse();

    for (PendingGroup& p : pending) {
        if (p.group.payload != Group::InVlsdGroup)
            continue;
        int found = -1;
        for (std::size_t i = 0; i < pending.size(); ++i)
            if (pending[i].offset == p.vlsdGroupOffset)
                found = int(i);
        if (found < 0 || !pending[std::size_t(found)].group.vlsd)
            refuse();
        p.group.vlsdGroup = found;
    }
    if (pending.size() == 1 && !pending[0].group.vlsd && countsValid) {
        dg.cycleLimit = true;
        dg.cycleCount = pending[0].cycleCount;
    }
    for (PendingGroup& p : pending)
        dg.groups.push_back(std::move(p.group));
    dg.data = streams.build(dgBlock.link(2), "DT");
    layout.dataGroups.push_back(std::move(dg));
}

// In an unfinalised file, the DT block that the logger is still writing runs to the end of the
// file, whether its length was updated or not: a length said to be updated that reads less than
// the bytes that follow the block is as stale as its data group's cycle count then.
void extendLastDataBlock(Blocks& blocks, bool lengthUpdated, Layout& layout)
{
    for (DataGroup& dg : layout.dataGroups) {
        for (Segment& seg : dg.data.segments) {
            if (seg.size == 0 && seg.file == 0)
                continue;
            if (seg.block == blocks.lastBlock()) {
                const std::uint64_t size = blocks.size() - seg.file;
                if (lengthUpdated && size > seg.size)
                    dg.cycleLimit = false;
                seg.size = size;
                dg.data.missing = 0;
                StreamBuilder::finish(dg.data);
                return;
            }
        }
    }
}

// Only the file's last block can be cut by the end of the file; blocks that describe the data
// are whole, so any other block running past the end is damage.
void checkCutStream(const Stream& stream, const Blocks& blocks)
{
    if (stream.missing != 0 && stream.segments.back().block != blocks.lastBlock())
        refuse();
}

} // namespace

double Conversion::apply(double raw) const
{
    if (kind == Linear)
        return offset + factor * raw;
    if (raw <= keys.front())
        return values.front();
    if (raw >= keys.back())
        return values.back();
    // keys[i - 1] <= raw < keys[i]
    const auto above = std::upper_bound(keys.begin(), keys.end(), raw);
    const std::size_t i = std::size_t(above - keys.begin());
    const double low = keys[i - 1], high = keys[i];
    if (raw == low)
        return values[i - 1];
    if (kind == TableInterpolated)
        return values[i - 1] + (values[i] - values[i - 1]) * (raw - low) / (high - low);
    // The nearer key's value; halfway, the lower one's.
    return raw - low <= high - raw ? values[i - 1] : values[i];
}

std::uint64_t Conversion::member(double raw) const
{
    const double v = apply(raw);
    if (!(v > 0.0))
        return 0;
    if (v >= 18446744073709551615.0)
        return ~std::uint64_t(0);
    return std::uint64_t(v + 0.5);
}

bool readLayout(const std::uint8_t* data, std::uint64_t size, Layout& layout)
{
    try {
        layout = Layout();
        layout.base = data;
        layout.size = size;
        if (size < 64 + 24)
            return false;
        const bool finalised = std::memcmp(data, "MDF     ", 8) == 0;
        if (!finalised && std::memcmp(data, "UnFinMF ", 8) != 0)
            return false;
        const unsigned version = le16(data + 28);
        if (version < 400 || version >= 430)
            return false;
        const unsigned unfinalised = finalised ? 0 : le16(data + 60);

        Blocks blocks(data, size);
        const Block hd = blocks.read(64, "HD", 6, 16);
        const std::uint8_t* h = hd.data();
        layout.startNs = std::int64_t(le64(h));
        layout.info.Time = std::chrono::nanoseconds(layout.startNs);
        // Time flags bit 1: the offsets are valid.
        if (h[12] & 2)
            layout.info.TimezoneOffsetMinutes = std::int16_t(le16(h + 8));

        CommentValues seen;
        if (hd.link(5) != 0 && blocks.idAt(hd.link(5)) == "MD")
            readComment(blocks.text(hd.link(5)), seen, layout.info);

        StreamBuilder streams(blocks, !finalised, unfinalised & kLastDtLengthNotUpdated);
        const bool countsValid = !(unfinalised & kCycleCountsNotUpdated);
        std::vector<std::uint64_t> sources;
        std::unordered_set<std::uint64_t> sourcesSeen;
        Chain chain(hd.link(0));
        while (chain.more()) {
            std::uint64_t next = 0;
            const std::uint64_t offset = chain.peek();
            readDataGroup(
                blocks, streams, offset, countsValid, sources, sourcesSeen, layout, next);
            chain.take(next);
        }
        // Bit rates from the bus comments of the groups' sources.
        CommentValues busSeen;
        for (const std::uint64_t si : sources) {
            const Block b = blocks.read(si, "SI", 3, 3);
            if (b.link(2) != 0 && blocks.idAt(b.link(2)) == "MD")
                readComment(blocks.text(b.link(2)), busSeen, layout.info);
        }

        // An identification of an unfinalised file stands, whatever its flags say: flags that
        // read 0 would otherwise hide every record the logger wrote behind its last DT block's
        // first length.
        if (!finalised) {
            extendLastDataBlock(blocks, !(unfinalised & kLastDtLengthNotUpdated), layout);
            for (DataGroup& dg : layout.dataGroups) {
                const Segment& last = dg.data.segments.back();
                dg.openEnd = last.size > 0 && last.file + last.size == size;
            }
        }
        for (const DataGroup& dg : layout.dataGroups)
            checkCutStream(dg.data, blocks);
        for (const Stream& sd : layout.signalData)
            checkCutStream(sd, blocks);
        return true;
    } catch (const Refused&) {
        return false;
    }
}

} // namespace detail
} // namespace mdf

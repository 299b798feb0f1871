/*
 * Builds MDF 4 files in memory from CAN and LIN frames, in one of several record layouts chosen by
 * Options. Writer::run writes the identification and header blocks, then the file history, the CAN
 * and LIN sources and the shared time conversion, then the data groups of one layout. File appends
 * each block at an 8-byte boundary and returns its offset, and File::link patches a link once both
 * blocks exist. A RecordLayout lists a composite channel's members with their bit positions, and
 * the same layout drives both the CN blocks written by channels() and the record bytes built by
 * canRecord(). The Written result carries the bytes plus the offsets of key blocks and of each
 * frame's records.
 */
#include "Mf4Writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace mf4test {

namespace {

// Little-endian field bytes of a block's data section.
class Bytes
{
public:
    Bytes& u8(unsigned v)
    {
        mData.push_back(std::uint8_t(v));
        return *this;
    }
    // The value is written low byte first and cut to 2, 4 or 8 bytes, so bits above the width are
    // dropped; u32 takes 64 bits only to accept 64-bit counts.
    Bytes& u16(unsigned v) { return put(v, 2); }
    Bytes& u32(std::uint64_t v) { return put(v, 4); }
    Bytes& u64(std::uint64_t v) { return put(v, 8); }
    // The double's bit pattern goes through put, so the output is little-endian whatever the
    // host's byte order.
    Bytes& f64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return put(bits, 8);
    }
    Bytes& zeros(std::size_t n)
    {
        mData.insert(mData.end(), n, 0);
        return *this;
    }
    // Appends the string's bytes and a NUL terminator, so a two-character string adds three bytes.
    Bytes& text(const std::string& s)
    {
        mData.insert(mData.end(), s.begin(), s.end());
        mData.push_back(0);
        return *this;
    }
    const std::vector<std::uint8_t>& data() const { return mData; }

private:
    // Byte i holds bits 8i to 8i+7 of v. For example, u16(411) appends 0x9B then 0x01.
    Bytes& put(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            mData.push_back(std::uint8_t(v >> (8 * i)));
        return *this;
    }
    std::vector<std::uint8_t> mData;
};

// Overwrites n bytes already in b, low byte first, without growing it; pos + n must not exceed
// b.size().
void putLE(std::vector<std::uint8_t>& b, std::uint64_t pos, std::uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b[pos + std::uint64_t(i)] = std::uint8_t(v >> (8 * i));
}

// Sets `count` bits of a record, least significant bit first, from bit `bitPos`.
void putBits(std::vector<std::uint8_t>& rec, std::uint64_t bitPos, unsigned count, std::uint64_t v)
{
    // Each bit is set or cleared, so earlier contents of those bits are replaced, not OR-ed. For
    // example, bitPos 12, count 4, v 0xA: bits 12 to 15 become 0,1,0,1, so byte 1's high nibble
    // becomes 0xA. Bits of v at or above count are ignored, and rec must be long enough for bit
    // bitPos + count - 1.
    for (unsigned i = 0; i < count; ++i) {
        const std::uint64_t bit = bitPos + i;
        const std::uint8_t mask = std::uint8_t(1u << (bit % 8));
        if ((v >> i) & 1)
            rec[bit / 8] |= mask;
        else
            rec[bit / 8] &= std::uint8_t(~mask);
    }
}

// Blocks appended at 8-byte boundaries; links are set once their targets exist.
class File
{
public:
    // Pads the output to a multiple of 8, then writes the 24-byte header: "##", the two-letter id,
    // 4 zero bytes, the total length 24 + 8 * links + data size, and the link count. Zeroed link
    // slots follow, then the data. A TX block for "s" is 24 + 2 = 26 bytes long, so the next block
    // starts after 6 bytes of padding. The returned offset is where the header starts.
    std::uint64_t block(const char* id, std::size_t links, const std::vector<std::uint8_t>& data)
    {
        while (mOut.size() % 8)
            mOut.push_back(0);
        const std::uint64_t offset = mOut.size();
        Bytes header;
        header.u8('#').u8('#').u8(std::uint8_t(id[0])).u8(std::uint8_t(id[1])).zeros(4);
        header.u64(24 + 8 * links + data.size()).u64(links).zeros(8 * links);
        mOut.insert(mOut.end(), header.data().begin(), header.data().end());
        mOut.insert(mOut.end(), data.begin(), data.end());
        return offset;
    }
    // Link slot index sits at block + 24 + 8 * index; the block must have been made with more than
    // index links, since the write is not checked against the header.
    void link(std::uint64_t block, unsigned index, std::uint64_t target)
    {
        putLE(mOut, block + 24 + 8 * index, target, 8);
    }
    // Text and XML blocks both store the string NUL-terminated and have no links.
    std::uint64_t tx(const std::string& s) { return block("TX", 0, Bytes().text(s).data()); }
    std::uint64_t md(const std::string& s) { return block("MD", 0, Bytes().text(s).data()); }
    std::vector<std::uint8_t>& out() { return mOut; }

private:
    std::vector<std::uint8_t> mOut;
};

// Brace initialisers below fill the fields in declaration order: name, byteOffset, bitOffset,
// bitCount, cnType, dataType, flags, invalBit. Those seven numbers are what channel() writes into
// a CN block.
struct Member
{
    std::string name;
    std::uint64_t byteOffset = 0;
    unsigned bitOffset = 0;
    unsigned bitCount = 0;
    unsigned cnType = 0;
    unsigned dataType = 0;
    std::uint32_t flags = 0;
    // Counted from the first invalidation byte, which canRecord places right after the record's
    // data bytes.
    std::uint32_t invalBit = 0;
    // A virtual data channel (no bits in the record) of this constant value, or -1.
    int constant = -1;
    // DataLength as the conversion of DLC's bits.
    bool dlcTable = false;
};

// The members of a composite channel in chain order, and the record's size.
struct RecordLayout
{
    // Name of the composite CN and the prefix of every member name, as in "CAN_DataFrame.ID".
    std::string composite;
    // Byte offset of the composite channel in the record; 8 follows an 8-byte master.
    std::uint64_t compositeByte = 8;
    std::uint64_t compositeBits = 0;
    std::vector<Member> members;
    // Record size without the record id and without invalidation bytes; canRecord adds invalBytes
    // to it.
    std::uint32_t dataBytes = 0;
    std::uint32_t invalBytes = 0;

    // Compares case-insensitively on the text after the last dot, so "Brs" matches "BRS"; a name
    // with no dot is compared whole because rfind's npos plus 1 wraps to 0. The first match wins.
    // Callers in this file dereference the result of find("DataBytes"), so each layout they pass
    // has a DataBytes member.
    const Member* find(const std::string& shortName) const
    {
        for (const Member& m : members) {
            const std::string tail = m.name.substr(m.name.rfind('.') + 1);
            std::string a = tail, b = shortName;
            for (char& c : a)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            for (char& c : b)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (a == b)
                return &m;
        }
        return nullptr;
    }
};

// Values written into the CN channel-type and data-type fields: kVlsd and kVirtualData go in
// cnType, kByteArray in dataType.
constexpr unsigned kVlsd = 1;
constexpr unsigned kVirtualData = 6;
constexpr unsigned kByteArray = 10;

// CAN FD data length for each 4-bit DLC: 0 to 8 map to themselves, 9 to 15 map to 12, 16, 20, 24,
// 32, 48 and 64.
const std::uint8_t kDataLengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};

// Classic frames, FD frames with DLC up to 8 (payload kept in an 8-byte field) and FD frames with
// longer payloads (payload in a VLSD record, record holds a 32-bit offset).
enum class FrameKind { Classic, FdUpTo8, FdOver8 };

// A record of the logger's per-bus groups: 6 bytes of master, then the identifier at byte 6 and
// a byte of DLC (with BRS and ESI in FD groups) in front of the payload or its 32-bit offset.
RecordLayout perBusCan(FrameKind kind, bool ide, unsigned bus, bool tx)
{
    RecordLayout r;
    r.composite = "CAN_DataFrame";
    r.compositeByte = 6;
    const std::string p = "CAN_DataFrame.";
    // The DLC byte follows the identifier. Classic standard: ID is 11 bits at byte 6, DLC is the
    // high nibble of byte 7, payload at 8, record 16 bytes. FD standard: DLC is the low nibble of
    // byte 8, payload at 9. Any extended frame: 29-bit ID in bytes 6 to 9, DLC at byte 10, payload
    // at 11.
    const std::uint64_t dlcByte = ide ? 10 : kind == FrameKind::Classic ? 7 : 8;
    const unsigned dlcBit = kind == FrameKind::Classic && !ide ? 4 : 0;
    const std::uint64_t dataByte = dlcByte + 1;
    // Bools passed as value, such as ide and tx, become 0 or 1. The member has no bits and reads
    // as its constant through constantConversion.
    auto constant = [&](const char* name, int value) {
        Member m{p + name, 0, 0, 0, kVirtualData, 0};
        m.constant = value;
        return m;
    };
    // Same bits as DLC; channel() gives it the DLC-to-length table instead of a stored value,
    // which is why perBus demands DataLength equal kDataLengths[DLC].
    Member dataLength{p + "DataLength", dlcByte, dlcBit, 4};
    dataLength.dlcTable = true;
    // Vector order is the chain order of the composite's members, not their byte order.
    r.members = {constant("BusChannel", int(bus)), {p + "ID", 6, 0, ide ? 29u : 11u},
        constant("IDE", ide), {p + "DLC", dlcByte, dlcBit, 4}, dataLength};
    // FD frames over 8 bytes keep only a 32-bit offset into the VLSD group's payload; other kinds
    // carry 8 payload bytes in the record.
    if (kind == FrameKind::FdOver8)
        r.members.push_back({p + "DataBytes", dataByte, 0, 32, kVlsd, kByteArray});
    else
        r.members.push_back({p + "DataBytes", dataByte, 0, 64, 0, kByteArray});
    r.members.push_back(constant("Dir", tx));
    if (kind != FrameKind::Classic) {
        r.members.push_back(constant("EDL", 1));
        // In FD groups ESI and BRS take bits 7 and 6 of the DLC byte, above the DLC's low nibble.
        r.members.push_back({p + "ESI", dlcByte, 7, 1});
        r.members.push_back({p + "BRS", dlcByte, 6, 1});
    }
    // Example: FdOver8 standard has dataByte 9, so the record is 13 bytes and the composite,
    // starting after the 6-byte master, spans (13 - 6) * 8 = 56 bits.
    r.dataBytes = std::uint32_t(dataByte + (kind == FrameKind::FdOver8 ? 4 : 8));
    r.compositeBits = (r.dataBytes - 6) * 8;
    return r;
}

// The per-bus layout's remote frame group: identifier and DLC, no payload.
RecordLayout perBusRemote(unsigned bus)
{
    RecordLayout r;
    r.composite = "CAN_RemoteFrame";
    r.compositeByte = 6;
    r.compositeBits = 16;
    r.dataBytes = 8;
    const std::string p = "CAN_RemoteFrame.";
    Member busChannel{p + "BusChannel", 0, 0, 0, kVirtualData, 0};
    busChannel.constant = int(bus);
    r.members = {busChannel, {p + "ID", 6, 0, 11}, {p + "DLC", 7, 4, 4}};
    return r;
}

// The logger's CAN record: 8 bytes of master, then the 14-byte frame.
RecordLayout loggerCan(const std::string& composite, bool payload)
{
    RecordLayout r;
    r.composite = composite;
    r.compositeBits = payload ? 112 : 48;
    r.dataBytes = payload ? 22 : 14;
    const std::string p = composite + ".";
    // Bit map: byte 8 holds IDE in bit 0 and the ID from bit 3 on through byte 11; byte 12 holds
    // EDL in bit 0 and a 7-bit DataLength; byte 13 holds Dir, BRS, a 2-bit BusChannel in bits 2
    // and 3 and the DLC in the high nibble.
    r.members = {{p + "BusChannel", 13, 2, 2}, {p + "ID", 8, 3, 29}, {p + "IDE", 8, 0, 1},
        {p + "DLC", 13, 4, 4}, {p + "DataLength", 12, 1, 7}};
    if (payload)
        r.members.push_back({p + "DataBytes", 14, 0, 64, kVlsd, kByteArray});
    r.members.push_back({p + "Dir", 13, 0, 1});
    r.members.push_back({p + "EDL", 12, 0, 1});
    r.members.push_back({p + "BRS", 13, 1, 1});
    return r;
}

// Same frame as loggerCan but with 64 payload bytes inside the record at byte 14, giving 78 bytes
// and a 560-bit composite. Inserting at index 5 puts DataBytes right after DataLength, where the
// VLSD member sits in loggerCan.
RecordLayout fixedBytesCan()
{
    RecordLayout r = loggerCan("CAN_DataFrame", false);
    r.compositeBits = 48 + 512;
    r.dataBytes = 14 + 64;
    r.members.insert(r.members.begin() + 5,
        Member{"CAN_DataFrame.DataBytes", 14, 0, 512, 0, kByteArray});
    return r;
}

// The VLSD payload offset comes first, at bytes 8 to 15, and the frame fields follow in bytes 16
// to 22, so the member list is neither in byte order nor in the usual chain order. Names are
// written in mixed case to go through the case-insensitive lookup. Brs has flags 2 with
// invalidation bit 0, held in one invalidation byte after the 24 data bytes.
RecordLayout otherPositionsCan()
{
    RecordLayout r;
    r.composite = "CAN_DataFrame";
    r.compositeBits = 128;
    r.dataBytes = 24;
    r.invalBytes = 1;
    const std::string p = "CAN_DataFrame.";
    r.members = {{p + "DataBytes", 8, 0, 64, kVlsd, kByteArray},
        {p + "Brs", 22, 5, 1, 0, 0, 2, 0}, {p + "EDL", 22, 6, 1}, {p + "dir", 22, 7, 1},
        {p + "DLC", 21, 4, 4}, {p + "DATALENGTH", 20, 0, 8}, {p + "IDE", 19, 7, 1},
        {p + "id", 16, 0, 29}, {p + "BusChannel", 21, 0, 4}};
    return r;
}

// The logger's LIN record: 8 bytes of master, then the 11-byte frame.
RecordLayout loggerLin()
{
    RecordLayout r;
    r.composite = "LIN_Frame";
    r.compositeBits = 88;
    r.dataBytes = 19;
    const std::string p = "LIN_Frame.";
    // Byte 8: bus in bits 0 and 1, 6-bit ID above it. Byte 9: received byte count in the low
    // nibble, DataLength in the high nibble. Byte 10 bit 0: Dir. Bytes 11 to 18: payload.
    r.members = {{p + "BusChannel", 8, 0, 2}, {p + "ID", 8, 2, 6}, {p + "DataLength", 9, 4, 4},
        {p + "ReceivedDataByteCount", 9, 0, 4}, {p + "Dir", 10, 0, 1},
        {p + "DataBytes", 11, 0, 64, 0, kByteArray}};
    return r;
}

// tail must already be lower case; any name not listed, such as "esi", yields 0.
std::uint64_t field(const CanFrame& f, const std::string& tail)
{
    if (tail == "buschannel")
        return f.bus;
    if (tail == "id")
        return f.id;
    if (tail == "ide")
        return f.ide;
    if (tail == "dlc")
        return f.dlc;
    if (tail == "datalength")
        return f.dataLength;
    if (tail == "dir")
        return f.dir;
    if (tail == "edl")
        return f.edl;
    if (tail == "brs")
        return f.brs;
    return 0;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

enum class MasterKind { Float64Linear, UInt64Ns, UInt48Us };

// One CAN (or LIN) record's bytes after the record id.
std::vector<std::uint8_t> canRecord(const RecordLayout& r, const CanFrame& f, std::int64_t startNs,
    MasterKind master, std::uint64_t payloadOffset)
{
    std::vector<std::uint8_t> rec(r.dataBytes + r.invalBytes, 0);
    const std::int64_t rel = f.timeNs - startNs;
    if (master == MasterKind::Float64Linear) {
        double d = double(rel);
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        putLE(rec, 0, bits, 8);
    } else if (master == MasterKind::UInt48Us) {
        putLE(rec, 0, std::uint64_t(rel / 1000), 6);
    } else {
        putLE(rec, 0, std::uint64_t(rel), 8);
    }
    for (const Member& m : r.members) {
        const std::string tail = lower(m.name.substr(m.name.rfind('.') + 1));
        // Absolute bit position within the record, so byte 13 bit 4 is bit 108.
        const std::uint64_t bitPos = m.byteOffset * 8 + m.bitOffset;
        // Virtual channels have no bits, and a DataLength converted from DLC has DLC's.
        if (m.cnType == kVirtualData || m.dlcTable)
            continue;
        if (tail == "databytes") {
            if (m.cnType == kVlsd) {
                putBits(rec, bitPos, m.bitCount, payloadOffset);
            } else {
                // A fixed payload field copies at most bitCount / 8 bytes; a shorter payload
                // leaves the rest of the field zero.
                const std::size_t n = std::min<std::size_t>(f.data.size(), m.bitCount / 8);
                std::copy(f.data.begin(), f.data.begin() + std::ptrdiff_t(n),
                    rec.begin() + std::ptrdiff_t(m.byteOffset));
            }
            continue;
        }
        std::uint64_t v = field(f, tail);
        // A frame without bit rate switch: the BRS bit says 1, its invalidation bit says the
        // value is not valid.
        if ((m.flags & 2) && tail == "brs" && !f.brs) {
            v = 1;
            putBits(rec, std::uint64_t(r.dataBytes) * 8 + m.invalBit, 1, 1);
        }
        putBits(rec, bitPos, m.bitCount, v);
    }
    return rec;
}

// Always a float64 master and the fixed positions of loggerLin. Both nibbles of byte 9 get the
// payload size, keeping its low 4 bits, and at most 8 payload bytes are copied.
std::vector<std::uint8_t> linRecord(const RecordLayout& r, const LinFrame& f, std::int64_t startNs)
{
    std::vector<std::uint8_t> rec(r.dataBytes, 0);
    double d = double(f.timeNs - startNs);
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    putLE(rec, 0, bits, 8);
    putBits(rec, 8 * 8, 2, f.bus);
    putBits(rec, 8 * 8 + 2, 6, f.id);
    putBits(rec, 9 * 8 + 4, 4, f.data.size());
    putBits(rec, 9 * 8, 4, f.data.size());
    putBits(rec, 10 * 8, 1, f.dir);
    for (std::size_t i = 0; i < f.data.size() && i < 8; ++i)
        rec[11 + i] = f.data[i];
    return rec;
}

// Right-aligns v with spaces to width characters: padded(5, 8) gives seven spaces and "5"; wider
// values are not cut.
std::string padded(unsigned v, int width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*u", width, v);
    return buf;
}

// Eight upper-case hex digits, zero-padded, as in 0x1A giving "0000001A".
std::string hex8(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// A non-empty headerXml replaces the whole generated comment. Otherwise the user comment is
// left-padded with spaces to 30 characters; longer comments are kept whole.
std::string headerComment(const Options& o)
{
    if (!o.headerXml.empty())
        return o.headerXml;
    std::string comment = o.comment;
    if (comment.size() < 30)
        comment.insert(0, 30 - comment.size(), ' ');
    std::ostringstream s;
    s << "<HDcomment>\n    <TX/>\n    <common_properties>\n"
      << "        <tree name=\"Device Information\">\n"
      << "            <e name=\"firmware version\" ro=\"true\">" << o.firmware << "</e>\n"
      << "            <e name=\"hardware version\" ro=\"true\">" << o.hardware << "</e>\n"
      << "            <e name=\"serial number\" ro=\"true\">" << hex8(o.serial) << "</e>\n"
      << "            <e name=\"device type\" ro=\"true\">" << hex8(o.deviceType) << "</e>\n"
      << "        </tree>\n"
      << "        <tree name=\"File Information\">\n"
      << "            <e name=\"session\" ro=\"true\">" << padded(o.session, 8) << "</e>\n"
      << "            <e name=\"split\" ro=\"true\">" << padded(o.split, 8) << "</e>\n"
      << "            <e name=\"comment\" ro=\"true\">" << comment << "</e>\n"
      << "        </tree>\n"
      << "        <tree name=\"Device Information\">\n"
      << "            <e name=\"storage total\" ro=\"true\">  7753728</e>\n"
      << "            <e name=\"storage free\" ro=\"true\">  7753216</e>\n"
      << "        </tree>\n    </common_properties>\n</HDcomment>";
    return s.str();
}

// The two rates go in as Hz values right-aligned to 7 characters; bus is used as the TX text and
// as the bus name.
std::string busComment(const char* bus, const char* first, unsigned a, const char* second,
    unsigned b)
{
    std::ostringstream s;
    s << "<SIcomment>\n    <TX>\n        " << bus << "\n    </TX>\n    <bus name=\"" << bus
      << "\"/>\n    <common_properties>\n        <tree name=\"Bus Information\">\n"
      << "            <e name=\"" << first << "\" unit=\"Hz\">" << padded(a, 7) << "</e>\n"
      << "            <e name=\"" << second << "\" unit=\"Hz\">" << padded(b, 7) << "</e>\n"
      << "        </tree>\n    </common_properties>\n</SIcomment>";
    return s.str();
}

// One Writer per file: run() moves both the file bytes and the Written result out, so it is called
// once. The frame source and options are held by reference and must outlive the Writer.
class Writer
{
public:
    Writer(std::size_t count, const FrameSource& frames, const Options& o)
        : mCount(count)
        , mFrames(frames)
        , mO(o)
    {
    }

    // The three unfinalised layouts get the unfinalised ID block, zero cycle counts and a DT
    // length left at 24. writeId and writeCommon must run first: the HD block's offset and the
    // shared sources and conversion are used by every layout.
    Written run()
    {
        const Layout layout = mO.layout;
        const bool unfinalised = layout == Layout::LoggerUnsorted
            || layout == Layout::IntegerNsMaster || layout == Layout::PerBusLogger;
        writeId(unfinalised);
        writeCommon();
        switch (layout) {
        case Layout::LoggerUnsorted:
            unsorted(loggerCan("CAN_DataFrame", true), MasterKind::Float64Linear, true);
            break;
        case Layout::IntegerNsMaster:
            unsorted(loggerCan("CAN_DataFrame", true), MasterKind::UInt64Ns, true);
            break;
        case Layout::FixedBytes:
            unsorted(fixedBytesCan(), MasterKind::Float64Linear, false);
            break;
        case Layout::OtherPositions:
            unsorted(otherPositionsCan(), MasterKind::Float64Linear, false);
            break;
        case Layout::FinalisedSorted:
        case Layout::DataLists:
            sorted(layout == Layout::DataLists);
            break;
        case Layout::PerBusLogger:
            perBus();
            break;
        }
        mW.bytes = std::move(mF.out());
        return std::move(mW);
    }

private:
    // The ID block is 8 + 8 + 8 + 4 + 2 + 30 + 2 + 2 = 64 bytes, so the HD block that follows
    // starts at offset 64 with no padding. The unfinalised flags field is 37 only for unfinalised
    // files.
    void writeId(bool unfinalised)
    {
        Bytes id;
        const char* magic = unfinalised ? "UnFinMF " : "MDF     ";
        for (int i = 0; i < 8; ++i)
            id.u8(std::uint8_t(magic[i]));
        for (char c : std::string("4.11    "))
            id.u8(std::uint8_t(c));
        for (char c : std::string("MfWriter"))
            id.u8(std::uint8_t(c));
        id.zeros(4).u16(411).zeros(30).u16(unfinalised ? 37 : 0).u16(0);
        // Assigns rather than appends, so the ID block is always at offset 0, which lets 0 stand
        // for an unset link or cache everywhere else.
        mF.out() = id.data();
        Bytes hd;
        hd.u64(std::uint64_t(mO.startNs)).u16(std::uint16_t(mO.timezoneMinutes)).u16(0);
        hd.u8(2).u8(0).u8(0).u8(0).f64(0).f64(0);
        mHd = mF.block("HD", 6, hd.data());
    }

    // Hangs the header comment and the FH block off the HD block. It creates one SI block per bus
    // and the linear conversion 0 + 1e-9 * raw with unit "s", which turns float64 nanosecond
    // masters into seconds.
    void writeCommon()
    {
        mF.link(mHd, 5, mF.md(headerComment(mO)));
        Bytes fh;
        fh.u64(std::uint64_t(mO.startNs)).u16(0).u16(0).u8(0).zeros(3);
        const std::uint64_t fhBlock = mF.block("FH", 2, fh.data());
        mF.link(fhBlock, 1,
            mF.md("<FHcomment>\n    <TX>\n        Creation and logging of data.\n    </TX>\n"
                  "    <tool_id>MfWriter</tool_id>\n</FHcomment>"));
        mF.link(mHd, 1, fhBlock);
        mCanSource = source("CAN", 2, busComment("CAN", "CAN1 Bit-rate", mO.can1,
                                           "CAN2 Bit-rate", mO.can2));
        mLinSource = source("LIN", 3, busComment("LIN", "LIN1 Bit-rate", mO.lin1,
                                           "LIN2 Bit-rate", mO.lin2));
        Bytes cc;
        cc.u8(1).u8(0).u16(0).u16(0).u16(2).f64(0).f64(0).f64(0.0).f64(1e-9);
        mConversion = mF.block("CC", 4, cc.data());
        mF.link(mConversion, 1, mF.tx("s"));
    }

    // Name and path links both point at the same TX block; busType is 2 for CAN and 3 for LIN as
    // passed by writeCommon.
    std::uint64_t source(const char* name, unsigned busType, const std::string& comment)
    {
        Bytes si;
        si.u8(2).u8(busType).u8(0).zeros(5);
        const std::uint64_t b = mF.block("SI", 3, si.data());
        const std::uint64_t text = mF.tx(name);
        mF.link(b, 0, text);
        mF.link(b, 1, text);
        mF.link(b, 2, mF.md(comment));
        return b;
    }

    // Links are next channel, composition, name, source, conversion, data, unit and comment. Only
    // next, composition, name, data and a conversion are set here; callers patch source, unit and
    // comment. bitOffset is stored in one byte, so it must be below 256.
    std::uint64_t channel(const Member& m, std::uint64_t next, std::uint64_t composition,
        std::uint64_t data)
    {
        Bytes cn;
        cn.u8(m.cnType).u8(0).u8(m.dataType).u8(m.bitOffset).u32(m.byteOffset).u32(m.bitCount);
        cn.u32(m.flags).u32(m.invalBit).u8(0).u8(0).u16(0).zeros(48);
        const std::uint64_t b = mF.block("CN", 8, cn.data());
        mF.link(b, 0, next);
        mF.link(b, 1, composition);
        mF.link(b, 2, mF.tx(m.name));
        if (m.constant >= 0)
            mF.link(b, 4, constantConversion(m.constant));
        else if (m.dlcTable)
            mF.link(b, 4, dlcTable());
        mF.link(b, 5, data);
        return b;
    }

    // A linear conversion with factor 0: the value `value` whatever the raw value.
    std::uint64_t constantConversion(int value)
    {
        auto it = mConstants.find(value);
        if (it != mConstants.end())
            return it->second;
        Bytes cc;
        cc.u8(1).u8(0).u16(0).u16(0).u16(2).f64(0).f64(0).f64(double(value)).f64(0.0);
        return mConstants[value] = mF.block("CC", 4, cc.data());
    }

    // DataLength from DLC: a value-to-value conversion without interpolation.
    std::uint64_t dlcTable()
    {
        if (mDlcTable)
            return mDlcTable;
        Bytes cc;
        cc.u8(5).u8(0).u16(0).u16(0).u16(32).f64(0).f64(0);
        for (unsigned dlc = 0; dlc < 16; ++dlc)
            cc.f64(double(dlc)).f64(double(kDataLengths[dlc]));
        return mDlcTable = mF.block("CC", 4, cc.data());
    }

    // The master and the composite channel of a group; returns the first channel.
    std::uint64_t channels(const RecordLayout& r, MasterKind master, std::uint64_t payloadTarget,
        std::uint64_t source, bool record)
    {
        std::uint64_t next = 0;
        for (auto it = r.members.rbegin(); it != r.members.rend(); ++it) {
            next = channel(*it, next, 0, it->cnType == kVlsd ? payloadTarget : 0);
            if (record)
                mW.members[it->name.substr(it->name.rfind('.') + 1)] = next;
        }
        // The composite spans the members' bytes as one byte-array channel; its cnType of 0 keeps
        // it out of the VLSD data link.
        Member composite{r.composite, r.compositeByte, 0, unsigned(r.compositeBits), 0, kByteArray};
        const std::uint64_t comp = channel(composite, 0, next, 0);
        mF.link(comp, 3, source);
        mF.link(comp, 7,
            mF.md("<CNcomment>\n    <TX>\n        " + r.composite + "\n    </TX>\n</CNcomment>"));
        // The time master: float64 with a conversion, or uint64 nanoseconds.
        Bytes cn;
        cn.u8(2).u8(1).u8(master == MasterKind::Float64Linear ? 4 : 0).u8(0).u32(0);
        // The master is 48 bits wide for the microsecond layout and 64 bits otherwise.
        cn.u32(master == MasterKind::UInt48Us ? 48 : 64).u32(0).u32(0).u8(0).u8(0).u16(0);
        cn.zeros(48);
        const std::uint64_t m = mF.block("CN", 8, cn.data());
        mF.link(m, 0, comp);
        mF.link(m, 2, mF.tx("Timestamp"));
        if (master == MasterKind::Float64Linear)
            mF.link(m, 4, mConversion);
        else if (master == MasterKind::UInt48Us)
            mF.link(m, 4, microseconds());
        else
            mF.link(m, 6, mF.tx("ns"));
        if (record) {
            mW.canComposite = comp;
            mW.master = m;
        }
        return m;
    }

    // The per-bus layout's master conversion: microseconds, 1e-6 s.
    std::uint64_t microseconds()
    {
        if (mMicroseconds)
            return mMicroseconds;
        Bytes cc;
        cc.u8(1).u8(0).u16(0).u16(0).u16(2).f64(0).f64(0).f64(0.0).f64(1e-6);
        mMicroseconds = mF.block("CC", 4, cc.data());
        mF.link(mMicroseconds, 1, mF.tx("s"));
        return mMicroseconds;
    }

    // Data: record id, cycle count, flags, '.' as path separator, data bytes, invalidation bytes.
    // Links: next group, first channel, acquisition name, source. Callers pass flags 1 for groups
    // that hold VLSD payloads, with the payload byte count split into low and high 32 bits in the
    // last two fields.
    std::uint64_t group(std::uint64_t recordId, std::uint64_t cycles, unsigned flags,
        std::uint32_t dataBytes, std::uint32_t invalBytes, std::uint64_t firstChannel,
        std::uint64_t source, const char* name)
    {
        Bytes cg;
        cg.u64(recordId).u64(cycles).u16(flags).u16('.').zeros(4).u32(dataBytes).u32(invalBytes);
        const std::uint64_t b = mF.block("CG", 6, cg.data());
        mF.link(b, 1, firstChannel);
        if (name)
            mF.link(b, 2, mF.tx(name));
        mF.link(b, 3, source);
        return b;
    }

    // recordIdSize is 1 where several groups share a DG and each record starts with its id byte, 0
    // where a DG holds one group. Each new DG is chained after the last, the first one from HD
    // link 0.
    std::uint64_t dataGroup(unsigned recordIdSize)
    {
        Bytes dg;
        dg.u8(recordIdSize).zeros(7);
        const std::uint64_t b = mF.block("DG", 4, dg.data());
        if (mLastDg)
            mF.link(mLastDg, 0, b);
        else
            mF.link(mHd, 0, b);
        if (!mW.firstDataGroup)
            mW.firstDataGroup = b;
        mLastDg = b;
        return b;
    }

    // Frames and LIN frames merged by time, CAN first on a tie.
    template <typename OnCan, typename OnLin>
    void inTimeOrder(OnCan onCan, OnLin onLin)
    {
        std::size_t l = 0;
        for (std::size_t i = 0; i < mCount; ++i) {
            const CanFrame f = mFrames(i);
            while (l < mO.lin.size() && mO.lin[l].timeNs < f.timeNs)
                onLin(mO.lin[l++]);
            onCan(i, f);
        }
        while (l < mO.lin.size())
            onLin(mO.lin[l++]);
    }

    // All groups share one DT with one-byte record ids: CAN 1, VLSD 2, LIN 3. For each CAN frame
    // the stream is id 1 and the record, then, with VLSD, id 2, a 32-bit length and the payload.
    // vlsdBytes is passed before it grows, so it is the offset of this frame's length prefix:
    // after an 8-byte payload it goes from 0 to 12.
    void unsorted(const RecordLayout& can, MasterKind master, bool unfinalised)
    {
        const RecordLayout lin = loggerLin();
        const bool vlsd = can.find("DataBytes")->cnType == kVlsd;
        const std::uint64_t dg = dataGroup(1);
        mW.canDataGroup = dg;
        // Record ids: CAN 1, VLSD 2, LIN 3. Cycle counts stay 0 in the logger's file.
        std::uint64_t vlsdCount = 0, vlsdBytes = 0, linCount = 0;
        std::vector<std::uint8_t> data;
        mW.frameEnd.reserve(mCount);
        inTimeOrder(
            [&](std::size_t, const CanFrame& f) {
                data.push_back(1);
                const auto rec = canRecord(can, f, mO.startNs, master, vlsdBytes);
                data.insert(data.end(), rec.begin(), rec.end());
                std::uint64_t payloadAt = 0;
                if (vlsd) {
                    // Never 0, since the CAN record comes first; payloadRecord uses 0 for no VLSD
                    // record.
                    payloadAt = data.size();
                    data.push_back(2);
                    const std::size_t n = f.data.size();
                    for (int k = 0; k < 4; ++k)
                        data.push_back(std::uint8_t(n >> (8 * k)));
                    data.insert(data.end(), f.data.begin(), f.data.end());
                    vlsdBytes += 4 + n;
                    ++vlsdCount;
                }
                mW.frameEnd.push_back(data.size());
                mW.payloadRecord.push_back(payloadAt);
            },
            [&](const LinFrame& f) {
                data.push_back(3);
                const auto rec = linRecord(lin, f, mO.startNs);
                data.insert(data.end(), rec.begin(), rec.end());
                ++linCount;
            });

        // Finalised layouts record real counts, and for the VLSD group the payload byte count in
        // place of record sizes.
        const std::uint64_t canCycles = unfinalised ? 0 : mCount;
        const std::uint64_t cgVlsd = vlsd
            ? group(2, unfinalised ? 0 : vlsdCount, 1, unfinalised ? 0 : std::uint32_t(vlsdBytes),
                unfinalised ? 0 : std::uint32_t(vlsdBytes >> 32), 0, 0, nullptr)
            : 0;
        const std::uint64_t cgCan = group(1, canCycles, 6, can.dataBytes, can.invalBytes,
            channels(can, master, cgVlsd, mCanSource, true), mCanSource, "CAN");
        const std::uint64_t cgLin = group(3, unfinalised ? 0 : linCount, 6, lin.dataBytes, 0,
            channels(lin, MasterKind::Float64Linear, 0, mLinSource, false), mLinSource, "LIN");
        // The groups chain CAN, then VLSD if any, then LIN.
        mW.canChannelGroup = cgCan;
        mF.link(dg, 1, cgCan);
        if (cgVlsd) {
            mF.link(cgCan, 0, cgVlsd);
            mF.link(cgVlsd, 0, cgLin);
        } else {
            mF.link(cgCan, 0, cgLin);
        }

        // The DT block last: the logger leaves its length at 24 while it writes.
        const std::uint64_t dt = mF.block("DT", 0, data);
        if (unfinalised)
            putLE(mF.out(), dt + 8, 24, 8);
        mF.link(dg, 2, dt);
        mW.dataBlock = dt;
        // DT has no links, so its records start 24 bytes in; the loops turn buffer offsets into
        // file offsets.
        mW.dataStart = dt + 24;
        for (auto& e : mW.frameEnd)
            e += mW.dataStart;
        for (auto& p : mW.payloadRecord)
            if (p)
                p += mW.dataStart;
    }

    // DT (or SD) blocks of `size` bytes each under a chain of two DL blocks.
    std::uint64_t dataList(const std::vector<std::uint8_t>& data, const char* leaf)
    {
        const std::size_t size = std::max<std::size_t>(1, mO.blockSize);
        std::vector<std::uint64_t> blocks;
        for (std::size_t at = 0; at < data.size() || blocks.empty(); at += size) {
            // The inner min keeps the subtraction from wrapping when data is empty and at is 0.
            const std::size_t n = std::min(size, data.size() - std::min(at, data.size()));
            blocks.push_back(mF.block(leaf, 0,
                std::vector<std::uint8_t>(data.begin() + std::ptrdiff_t(at),
                    data.begin() + std::ptrdiff_t(at + n))));
        }
        const std::size_t firstCount = (blocks.size() + 1) / 2;
        auto list = [&](std::size_t from, std::size_t to) {
            Bytes dl;
            dl.u8(1).zeros(3).u32(to - from).u64(size);
            const std::uint64_t b = mF.block("DL", 1 + (to - from), dl.data());
            for (std::size_t i = from; i < to; ++i)
                mF.link(b, unsigned(1 + i - from), blocks[i]);
            return b;
        };
        const std::uint64_t first = list(0, firstCount);
        if (firstCount < blocks.size())
            mF.link(first, 0, list(firstCount, blocks.size()));
        return first;
    }

    std::uint64_t dataBlocks(const std::vector<std::uint8_t>& data, bool lists, const char* leaf)
    {
        return lists ? dataList(data, leaf) : mF.block(leaf, 0, data);
    }

    // A group of error or remote frames, whose records must not be read as data frames.
    void otherFrames(const char* composite, bool lists)
    {
        const RecordLayout r = loggerCan(composite, false);
        const std::uint64_t dg = dataGroup(0);
        std::vector<std::uint8_t> data;
        for (int i = 0; i < 2; ++i) {
            CanFrame f;
            f.timeNs = mO.startNs + 1000 * i;
            f.id = 0x7FF;
            f.dlc = 8;
            f.dataLength = 8;
            const auto rec = canRecord(r, f, mO.startNs, MasterKind::Float64Linear, 0);
            data.insert(data.end(), rec.begin(), rec.end());
        }
        const std::uint64_t cg = group(0, 2, 6, r.dataBytes, 0,
            channels(r, MasterKind::Float64Linear, 0, mCanSource, false), mCanSource, "CAN");
        mF.link(dg, 1, cg);
        mF.link(dg, 2, dataBlocks(data, lists, "DT"));
    }

    // The error and remote groups come first, then the CAN data group and then LIN, each in its
    // own data group. The signal data holds a 32-bit length and the payload per frame, and each
    // record gets the offset where its length starts.
    void sorted(bool lists)
    {
        otherFrames("CAN_ErrorFrame", lists);
        otherFrames("CAN_RemoteFrame", lists);

        const RecordLayout can = loggerCan("CAN_DataFrame", true);
        std::vector<std::uint8_t> records, signalData;
        for (std::size_t i = 0; i < mCount; ++i) {
            const CanFrame f = mFrames(i);
            const auto rec = canRecord(can, f, mO.startNs, MasterKind::Float64Linear,
                signalData.size());
            records.insert(records.end(), rec.begin(), rec.end());
            const std::size_t n = f.data.size();
            for (int k = 0; k < 4; ++k)
                signalData.push_back(std::uint8_t(n >> (8 * k)));
            signalData.insert(signalData.end(), f.data.begin(), f.data.end());
        }
        const std::uint64_t dg = dataGroup(0);
        mW.canDataGroup = dg;
        const std::uint64_t sd = dataBlocks(signalData, lists, "SD");
        const std::uint64_t cg = group(0, mCount, 6, can.dataBytes, 0,
            channels(can, MasterKind::Float64Linear, sd, mCanSource, true), mCanSource, "CAN");
        mW.canChannelGroup = cg;
        mF.link(dg, 1, cg);
        const std::uint64_t data = dataBlocks(records, lists, "DT");
        mF.link(dg, 2, data);
        mW.dataBlock = data;
        // With lists the records are spread over several DT blocks, so no single start offset is
        // given and 0 is stored.
        mW.dataStart = lists ? 0 : data + 24;

        const RecordLayout lin = loggerLin();
        const std::uint64_t linDg = dataGroup(0);
        std::vector<std::uint8_t> linRecords;
        for (const LinFrame& f : mO.lin) {
            const auto rec = linRecord(lin, f, mO.startNs);
            linRecords.insert(linRecords.end(), rec.begin(), rec.end());
        }
        const std::uint64_t linCg = group(0, mO.lin.size(), 6, lin.dataBytes, 0,
            channels(lin, MasterKind::Float64Linear, 0, mLinSource, false), mLinSource, "LIN");
        mF.link(linDg, 1, linCg);
        mF.link(linDg, 2, dataBlocks(linRecords, lists, "DT"));
    }

    // One data group of channel groups per bus, direction and frame kind; the records of each
    // group in runs.
    void perBus()
    {
        const std::uint64_t dg = dataGroup(1);
        mW.canDataGroup = dg;
        struct PerBusGroup
        {
            RecordLayout layout;
            std::string name;
            std::uint64_t recordId = 0;
            // The buffered run: records, and the frames they hold.
            std::vector<std::uint8_t> run;
            std::vector<std::size_t> frames;
            std::size_t records = 0;
            std::uint64_t payloadBytes = 0;
        };
        std::vector<PerBusGroup> groups;
        // Key: bus, kind index, IDE, Tx.
        std::map<std::tuple<unsigned, int, bool, bool>, std::size_t> byKey;
        std::vector<unsigned> buses;
        for (std::size_t i = 0; i < mCount; ++i) {
            const unsigned bus = mFrames(i).bus;
            if (std::find(buses.begin(), buses.end(), bus) == buses.end())
                buses.push_back(bus);
        }
        std::sort(buses.begin(), buses.end());
        std::uint64_t nextId = 1;
        const FrameKind kinds[] = {FrameKind::Classic, FrameKind::FdUpTo8, FrameKind::FdOver8};
        const char* kindNames[] = {"", "_DLC_up_to_8", "_DLC_over_8"};
        for (unsigned bus : buses)
            for (int k = 0; k < 3; ++k)
                for (bool ide : {false, true})
                    for (bool tx : {false, true}) {
                        PerBusGroup g;
                        g.layout = perBusCan(kinds[k], ide, bus, tx);
                        const bool classic = kinds[k] == FrameKind::Classic;
                        // Examples: "CAN1_Rx", "CAN1_Tx_IDE", "CAN2_Rx_FD_DLC_up_to_8",
                        // "CAN1_Tx_FD_IDE_DLC_over_8".
                        g.name = "CAN" + std::to_string(bus) + (tx ? "_Tx" : "_Rx")
                            + (classic && ide ? "_IDE" : "");
                        if (!classic)
                            g.name = "CAN" + std::to_string(bus) + (tx ? "_Tx" : "_Rx")
                                + (ide ? "_FD_IDE" : "_FD") + kindNames[k];
                        g.recordId = nextId;
                        nextId += kinds[k] == FrameKind::FdOver8 ? 2 : 1;
                        byKey[{bus, k, ide, tx}] = groups.size();
                        groups.push_back(std::move(g));
                    }

        std::vector<std::uint8_t> data;
        // Moves a group's buffered records into the shared stream and appends their frame indices
        // to fileOrder, so fileOrder lists CAN frames in file order.
        auto flush = [&](PerBusGroup& g) {
            data.insert(data.end(), g.run.begin(), g.run.end());
            mW.fileOrder.insert(mW.fileOrder.end(), g.frames.begin(), g.frames.end());
            g.run.clear();
            g.frames.clear();
        };
        // Two remote frames first, which are no data frames.
        const RecordLayout remote = perBusRemote(buses.empty() ? 1 : buses.front());
        const std::uint64_t remoteId = nextId++;
        for (int i = 0; i < 2; ++i) {
            CanFrame f;
            f.timeNs = mO.startNs;
            f.id = 0x7FF;
            f.dlc = 8;
            data.push_back(std::uint8_t(remoteId));
            const auto rec = canRecord(remote, f, mO.startNs, MasterKind::UInt48Us, 0);
            data.insert(data.end(), rec.begin(), rec.end());
        }
        const RecordLayout lin = loggerLin();
        const std::uint64_t linId = nextId++;
        const std::size_t run = std::max<std::size_t>(1, mO.groupRun);
        inTimeOrder(
            [&](std::size_t i, const CanFrame& f) {
                // Not FD gives kind 0; FD with DLC up to 8 gives 1; FD with longer DLC gives 2.
                const int k = !f.edl ? 0 : f.dlc <= 8 ? 1 : 2;
                PerBusGroup& g = groups[byKey.at({f.bus, k, f.ide, f.dir})];
                // DataLength has no bits of its own here and is read from DLC through the table,
                // so a frame whose length differs could not be stored.
                if (kDataLengths[f.dlc & 15] != f.dataLength)
                    throw std::invalid_argument("per-bus layout: DataLength must follow DLC");
                g.run.push_back(std::uint8_t(g.recordId));
                const auto rec = canRecord(g.layout, f, mO.startNs, MasterKind::UInt48Us,
                    g.payloadBytes);
                g.run.insert(g.run.end(), rec.begin(), rec.end());
                // Over-8 frames put a VLSD record under the next id right after the CAN record, in
                // the same run; payloadBytes keeps the per-group offset.
                if (k == 2) {
                    g.run.push_back(std::uint8_t(g.recordId + 1));
                    const std::size_t n = f.data.size();
                    for (int b = 0; b < 4; ++b)
                        g.run.push_back(std::uint8_t(n >> (8 * b)));
                    g.run.insert(g.run.end(), f.data.begin(), f.data.end());
                    g.payloadBytes += 4 + n;
                }
                g.frames.push_back(i);
                // Groups are buffered and written every groupRun records (at least 1), and the
                // rest after the last frame, so records of different groups are grouped rather
                // than in time order. LIN records go straight to the stream.
                if (++g.records % run == 0)
                    flush(g);
            },
            [&](const LinFrame& f) {
                data.push_back(std::uint8_t(linId));
                const auto rec = linRecord(lin, f, mO.startNs);
                data.insert(data.end(), rec.begin(), rec.end());
            });
        // Groups are flushed in creation order, so leftover runs appear by bus, kind, IDE and
        // direction.
        for (PerBusGroup& g : groups)
            flush(g);

        // The channel groups, chained in the order made; cycle counts stay 0 while the logger
        // writes.
        std::uint64_t previous = 0;
        auto chain = [&](std::uint64_t cg) {
            if (previous)
                mF.link(previous, 0, cg);
            else
                mF.link(dg, 1, cg);
            previous = cg;
        };
        bool first = true;
        for (const PerBusGroup& g : groups) {
            // Each VLSD group comes right after its CAN group in the chain.
            const bool over8 = g.layout.find("DataBytes")->cnType == kVlsd;
            const std::uint64_t vlsd = over8
                ? group(g.recordId + 1, 0, 1, 0, 0, 0, 0, nullptr)
                : 0;
            // Only the first group, the bus's classic Rx standard group, records its channel
            // offsets into Written, along with canChannelGroup.
            const std::uint64_t cg = group(g.recordId, 0, 6, g.layout.dataBytes, 0,
                channels(g.layout, MasterKind::UInt48Us, vlsd, mCanSource, first), mCanSource,
                g.name.c_str());
            if (first)
                mW.canChannelGroup = cg;
            first = false;
            chain(cg);
            if (vlsd)
                chain(vlsd);
        }
        // Every group is chained, including those that got no frames; the remote and LIN groups
        // come last.
        chain(group(remoteId, 0, 6, remote.dataBytes, 0,
            channels(remote, MasterKind::UInt48Us, 0, mCanSource, false), mCanSource,
            "CAN_RTR_Rx"));
        chain(group(linId, 0, 6, lin.dataBytes, 0,
            channels(lin, MasterKind::Float64Linear, 0, mLinSource, false), mLinSource,
            "LIN1_Frame"));

        const std::uint64_t dt = mF.block("DT", 0, data);
        // The per-bus layout is always unfinalised, so the DT length is left at 24.
        putLE(mF.out(), dt + 8, 24, 8);
        mF.link(dg, 2, dt);
        mW.dataBlock = dt;
        mW.dataStart = dt + 24;
    }

    // Number of frames the source is asked for, by index 0 to mCount - 1.
    std::size_t mCount;
    const FrameSource& mFrames;
    const Options& mO;
    File mF;
    Written mW;
    std::uint64_t mHd = 0;
    // Last data group made; a new one is linked from it.
    std::uint64_t mLastDg = 0;
    std::uint64_t mCanSource = 0;
    std::uint64_t mLinSource = 0;
    std::uint64_t mConversion = 0;
    std::uint64_t mMicroseconds = 0;
    std::uint64_t mDlcTable = 0;
    // One constant-conversion block per constant value, filled by constantConversion.
    std::map<int, std::uint64_t> mConstants;
};

} // namespace

// Only the low 4 bits are used: 9 gives 12, and 0x1F is read as 15 and gives 64.
std::uint8_t dataLengthOfDlc(std::uint8_t dlc)
{
    return kDataLengths[dlc & 15];
}

Written write(std::size_t count, const FrameSource& frames, const Options& options)
{
    return Writer(count, frames, options).run();
}

Written write(const std::vector<CanFrame>& frames, const Options& options)
{
    // The lambda returns each frame by value and keeps a reference to frames, which must stay
    // alive during the call.
    return write(frames.size(), [&frames](std::size_t i) { return frames[i]; }, options);
}

// Reads a semicolon-separated file after one header line. A line with 9 fields gets an empty tenth
// because getline drops a trailing empty field; any other count returns an empty vector, dropping
// rows already read. An empty file or blank lines give no frames.
std::vector<CanFrame> readFrameCsv(const std::string& path)
{
    std::vector<CanFrame> frames;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line))
        return frames;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::vector<std::string> f;
        std::stringstream s(line);
        std::string part;
        while (std::getline(s, part, ';'))
            f.push_back(part);
        if (f.size() == 9)
            f.emplace_back();
        if (f.size() != 10)
            return {};
        CanFrame c;
        const std::size_t dot = f[0].find('.');
        // The fraction is padded or cut to 9 digits, so "12.5" gives 12 * 10^9 + 500000000 ns.
        std::string fraction = f[0].substr(dot + 1);
        fraction.resize(9, '0');
        c.timeNs = std::stoll(f[0].substr(0, dot)) * 1000000000LL + std::stoll(fraction);
        c.bus = std::uint8_t(std::stoul(f[1]));
        // ID and payload are hex; flags are true only for the exact text "1". Bad numbers make
        // stoul or stoll throw.
        c.id = std::uint32_t(std::stoul(f[2], nullptr, 16));
        c.ide = f[3] == "1";
        c.dlc = std::uint8_t(std::stoul(f[4]));
        c.dataLength = std::uint8_t(std::stoul(f[5]));
        c.dir = f[6] == "1";
        c.edl = f[7] == "1";
        c.brs = f[8] == "1";
        // Pairs of hex digits; a final lone digit is skipped.
        for (std::size_t i = 0; i + 1 < f[9].size(); i += 2)
            c.data.push_back(std::uint8_t(std::stoul(f[9].substr(i, 2), nullptr, 16)));
        frames.push_back(c);
    }
    return frames;
}

// Covers every mix of bus 1 or 2, standard or extended, classic or FD, BRS off or (FD only) on,
// and each DLC: 9 classic and 32 FD frames per bus and IDE, 164 in all. Each frame's DataLength
// follows its DLC, as perBus requires.
std::vector<CanFrame> syntheticFrames(std::int64_t startNs)
{
    static const std::uint8_t kLengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48,
        64};
    std::vector<CanFrame> frames;
    std::int64_t t = startNs + 1234567;
    int k = 0;
    for (std::uint8_t bus = 1; bus <= 2; ++bus)
        for (int ide = 0; ide <= 1; ++ide)
            for (int fd = 0; fd <= 1; ++fd)
                for (int brs = 0; brs <= fd; ++brs)
                    for (std::uint8_t dlc = 0; dlc < (fd ? 16 : 9); ++dlc) {
                        CanFrame f;
                        // Gaps of 250000 to 250300 ns keep times strictly increasing, as
                        // inTimeOrder needs; the first frame is at startNs + 1484567.
                        t += 250000 + 50 * (k % 7);
                        f.timeNs = t;
                        f.bus = bus;
                        f.ide = ide;
                        // Standard IDs run from 0x123 up to 0x123 + 163, within 11 bits; extended
                        // IDs count down from 0x12345678.
                        f.id = ide ? 0x12345678u - std::uint32_t(k) : 0x123u + std::uint32_t(k % 0x600);
                        f.dlc = dlc;
                        f.dataLength = kLengths[dlc];
                        f.dir = k % 3 == 0;
                        f.edl = fd;
                        f.brs = brs;
                        for (int i = 0; i < f.dataLength; ++i)
                            f.data.push_back(std::uint8_t(k * 31 + i * 7 + 1));
                        frames.push_back(f);
                        ++k;
                    }
    return frames;
}

} // namespace mf4test

/*
 * Builds inputs and comparison text for the MDF reader's tests. It finds the shared CAN fixture
 * folder and moves whole files to and from byte vectors through the DBC test helpers. It wraps a
 * stream in the logger's container, optionally compressed by the test LZSS encoder. It renders
 * reader records, writer frames and file information as one text line each, all through one shared
 * format, so both sides of a comparison print alike. It also keeps fixed per-bus, per-identifier
 * frame counts for one fixture file.
 */
#include "CanTestSupport.h"

#include "LzssEncoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace cantest {

std::string canFixtures()
{
    // The macro must expand to a string literal, since the two literals are joined at compile
    // time.
    return SCOPELIX_SHARED_FIXTURES "/can";
}

bool haveCanFixtures()
{
    struct stat st;
    // Only the "mdf" subfolder is checked: a missing path, or a plain file at that path, counts as
    // no fixtures.
    return ::stat((canFixtures() + "/mdf").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::uint8_t> readBytes(const std::string& path)
{
    const std::string text = dbctest::fileText(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    dbctest::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::uint8_t> container(unsigned type, unsigned format, std::uint32_t lookahead,
    std::uint32_t window, const std::vector<std::uint8_t>& stream)
{
    // The 20-byte header is 12 text bytes, two zero bytes, the type and format bytes, then four
    // fixed bytes; the lookahead and window fields follow it, so the stream starts at offset 28.
    std::vector<std::uint8_t> b = {'G', 'e', 'n', 'e', 'r', 'i', 'c', ' ', 'F', 'i', 'l', 'e'};
    b.push_back(0);
    b.push_back(0);
    b.push_back(std::uint8_t(type));
    b.push_back(std::uint8_t(format));
    for (std::uint8_t x : {0x25, 0x67, 0x44, 0x60})
        b.push_back(x);
    // Most significant byte first: the shifts are 24, 16, 8, 0, so a window of 1024 is written as
    // 00 00 04 00.
    for (int i = 3; i >= 0; --i)
        b.push_back(std::uint8_t(lookahead >> (8 * i)));
    for (int i = 3; i >= 0; --i)
        b.push_back(std::uint8_t(window >> (8 * i)));
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

std::vector<std::uint8_t> compressed(const std::vector<std::uint8_t>& bytes)
{
    return container(0x22, 1, 4, 1024, lzsstest::encode(bytes, 10, 4));
}

namespace {

std::string hexBytes(const std::uint8_t* p, std::size_t n)
{
    std::string s;
    // Two hex digits and the terminator.
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", p[i]);
        s += buf;
    }
    return s;
}

std::string format(long long t, unsigned bus, unsigned id, bool ide, unsigned dlc, unsigned len,
    bool dir, bool edl, bool brs, const std::string& data)
{
    // Only the fixed fields go through this buffer, so a long payload is never cut; the payload is
    // appended as a std::string.
    char buf[160];
    std::snprintf(buf, sizeof buf, "t=%lld bus=%u id=%X ide=%d dlc=%u len=%u dir=%d edl=%d brs=%d data=",
        t, bus, id, ide, dlc, len, dir, edl, brs);
    // char pointer plus std::string yields a new std::string.
    return buf + data;
}

} // namespace

std::string line(const mdf::CANRecord& r)
{
    return format(r.TimeStamp.count(), r.BusChannel, r.ID, r.IDE, r.DLC, r.DataLength, r.Dir,
        r.EDL, r.BRS, hexBytes(r.DataBytes.data(), r.DataBytes.size()));
}

std::string line(const mf4test::CanFrame& f)
{
    // This never reads past the stored bytes: with dataLength 12 and 8 stored bytes, 8 bytes are
    // printed; with 100 of each, only 64 are.
    const std::size_t n = std::min<std::size_t>({f.dataLength, f.data.size(), 64});
    return format(f.timeNs, f.bus, f.id, f.ide, f.dlc, f.dataLength, f.dir, f.edl, f.brs,
        hexBytes(f.data.data(), n));
}

std::vector<std::string> lines(const mdf::MdfFile& file)
{
    std::vector<std::string> out;
    // The lines follow the iterator's order, so a comparison also checks frame order.
    for (const mdf::CANRecord& r : file.getCANIterator())
        out.push_back(line(r));
    return out;
}

std::string describe(const mdf::FileInfo& i)
{
    char buf[320];
    // Output longer than 319 characters, for example from a long comment, is cut off by snprintf
    // rather than overflowing.
    std::snprintf(buf, sizeof buf,
        "session=%u split=%u id=%u type=%u can=%u/%u lin=%u/%u comment='%s' time=%lld tz=%d "
        "fw=%u.%u.%u hw=%u.%u.%u frames=%llu/%llu",
        i.Session, i.Split, i.LoggerID, i.LoggerType, i.BitrateCAN1, i.BitrateCAN2,
        i.BitrateLIN1, i.BitrateLIN2, i.Comment, static_cast<long long>(i.Time.count()),
        i.TimezoneOffsetMinutes, i.FW_Version.Major, i.FW_Version.Minor, i.FW_Version.Patch,
        i.HW_Version.Major, i.HW_Version.Minor, i.HW_Version.Patch,
        static_cast<unsigned long long>(i.CANMessages),
        static_cast<unsigned long long>(i.LINMessages));
    return buf;
}

std::vector<std::string> lines(const std::vector<mf4test::CanFrame>& frames)
{
    std::vector<std::string> out;
    for (const auto& f : frames)
        out.push_back(line(f));
    return out;
}

const std::vector<BusIdCount>& multibusFrameCounts()
{
    // A function-local static is built once, on first call, and the returned reference stays valid
    // for the whole run.
    static const std::vector<BusIdCount> counts = {{1, 0xCD22F27, 3994}, {1, 0xCD24027, 3993},
        {1, 0xCF00300, 7989}, {1, 0xCF00321, 7975}, {1, 0xCF00400, 3993}, {1, 0xCFAE621, 6},
        {1, 0xCFDCC27, 401}, {1, 0xCFE5A2F, 107}, {1, 0xCFE6CEE, 215}, {1, 0xCFF2A42, 3958},
        {1, 0xCFF2E42, 3958}, {1, 0xCFF2F42, 3958}, {1, 0x18A9E827, 1999}, {1, 0x18DAEEFB, 14},
        {1, 0x18DAFBEE, 29}, {1, 0x18F0010B, 110}, {1, 0x18F00503, 3993}, {1, 0x18F3831F, 416},
        {1, 0x18F3C097, 381}, {1, 0x18F3C239, 382}, {1, 0x18F42421, 3988}, {1, 0x18F430F4, 3989},
        {1, 0x18F50300, 401}, {1, 0x18F530F4, 3989}, {1, 0x18F533F4, 3992}, {1, 0x18F55D89, 4008},
        {1, 0x18F62421, 3990}, {1, 0x18F62521, 3988}, {1, 0x18F62621, 3988}, {1, 0x18F631F4, 3991},
        {1, 0x18F639F4, 3988}, {1, 0x18F63BF4, 399}, {1, 0x18F64A16, 399}, {1, 0x18F6821F, 406},
        {1, 0x18F69117, 402}, {1, 0x18F737F4, 3988}, {1, 0x18F75E89, 4010}, {1, 0x18F7FC19, 396},
        {1, 0x18FDA542, 3961}, {1, 0x18FE0219, 3990}, {1, 0x18FE4199, 1606}, {1, 0x18FE4E42, 3961},
        {1, 0x18FE4EEC, 3994}, {1, 0x18FE4F0B, 110}, {1, 0x18FE592F, 107}, {1, 0x18FEBF0B, 219},
        {1, 0x18FEC117, 406}, {1, 0x18FEC1EE, 11}, {1, 0x18FECA2F, 10}, {1, 0x18FEE617, 802},
        {1, 0x18FEE6EE, 11}, {1, 0x18FEF100, 3993}, {1, 0x18FEF547, 396}, {1, 0x18FF0121, 3961},
        {1, 0x18FF5C42, 3961}, {1, 0x18FF7427, 3961}, {1, 0x18FFAF21, 3961}, {1, 0x1CDEEE17, 263},
        {1, 0x1CFEAC17, 467}, {1, 0x1CFEAE30, 401}, {1, 0x1CFEC303, 401}, {9, 0x65, 2001},
        {9, 0x66, 1888}, {9, 0x67, 1788}, {9, 0x68, 1788}, {9, 0x6B, 1788}, {9, 0x6F, 2022}};
    return counts;
}

} // namespace cantest

#include "CanTestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace cantest {

std::string canFixtures()
{
    return SCOPELIX_SHARED_FIXTURES "/can";
}

bool haveCanFixtures()
{
    struct stat st;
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
    std::vector<std::uint8_t> b = {'G', 'e', 'n', 'e', 'r', 'i', 'c', ' ', 'F', 'i', 'l', 'e'};
    b.push_back(0);
    b.push_back(0);
    b.push_back(std::uint8_t(type));
    b.push_back(std::uint8_t(format));
    for (std::uint8_t x : {0x25, 0x67, 0x44, 0x60})
        b.push_back(x);
    for (int i = 3; i >= 0; --i)
        b.push_back(std::uint8_t(lookahead >> (8 * i)));
    for (int i = 3; i >= 0; --i)
        b.push_back(std::uint8_t(window >> (8 * i)));
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

namespace {

std::string hexBytes(const std::uint8_t* p, std::size_t n)
{
    std::string s;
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
    char buf[160];
    std::snprintf(buf, sizeof buf, "t=%lld bus=%u id=%X ide=%d dlc=%u len=%u dir=%d edl=%d brs=%d data=",
        t, bus, id, ide, dlc, len, dir, edl, brs);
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
    const std::size_t n = std::min<std::size_t>({f.dataLength, f.data.size(), 64});
    return format(f.timeNs, f.bus, f.id, f.ide, f.dlc, f.dataLength, f.dir, f.edl, f.brs,
        hexBytes(f.data.data(), n));
}

std::vector<std::string> lines(const mdf::MdfFile& file)
{
    std::vector<std::string> out;
    for (const mdf::CANRecord& r : file.getCANIterator())
        out.push_back(line(r));
    return out;
}

std::string describe(const mdf::FileInfo& i)
{
    char buf[320];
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

} // namespace cantest

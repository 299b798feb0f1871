#pragma once

// An independent builder of native trace bytes, written from the file layout (little-endian,
// field after field), and a machine with fixed answers, so that written files are predictable.

#include "libQ7Plc/QorSystemInfo.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class TraceBytes
{
public:
    TraceBytes& u8(unsigned v)
    {
        mBytes.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    TraceBytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    TraceBytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    TraceBytes& f64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            u8(static_cast<unsigned>((bits >> (8 * i)) & 0xFF));
        return *this;
    }
    // Q5 name field: length byte, then 20 bytes of name padded with zeros.
    TraceBytes& nameField(const std::string& shortName)
    {
        u8(static_cast<unsigned>(shortName.size()));
        for (std::size_t i = 0; i < 20; ++i)
            u8(i < shortName.size() ? static_cast<unsigned char>(shortName[i]) : 0);
        return *this;
    }
    TraceBytes& ioHeader(bool nonAnalog, const std::string& shortName)
    {
        return u8(nonAnalog ? 1 : 0).nameField(shortName);
    }
    // Extension string: count, then one 16-bit unit per byte.
    TraceBytes& str(const std::string& text)
    {
        u32(static_cast<std::uint32_t>(text.size()));
        for (const char c : text)
            u16(static_cast<unsigned char>(c));
        return *this;
    }
    TraceBytes& boolean(bool v) { return u8(v ? 1 : 0); }
    TraceBytes& append(const TraceBytes& other)
    {
        mBytes.insert(mBytes.end(), other.mBytes.begin(), other.mBytes.end());
        return *this;
    }

    const std::vector<unsigned char>& bytes() const { return mBytes; }
    std::string string() const { return std::string(mBytes.begin(), mBytes.end()); }
    std::size_t size() const { return mBytes.size(); }

private:
    std::vector<unsigned char> mBytes;
};

class FixedMachine : public NVirdak::NLibQ7Plc::CMachineInfoProvider
{
public:
    std::string strGetMachineName() override { return "BENCH-PC"; }
    std::string strGetProcessor() override { return "Test CPU 4 Processor(s)"; }
    std::uint32_t dwGetCoreFrequency() override { return 2400; }
    std::uint64_t ullGetTotalRam() override { return (8ull << 30) + 12345; }
    std::uint64_t ullGetFreeRam() override { return (3ull << 30) + (1 << 19); }
    std::uint64_t ullGetTotalPageFile() override { return 2ull << 30; }
    std::uint64_t ullGetFreePageFile() override { return 1ull << 30; }
    void GetDiskSpace(const std::string& drive, std::uint64_t* total, std::uint64_t* free) override
    {
        *total = 500ull << 30;
        *free = 100ull << 30;
    }
    std::string strGetOsAndServicePack() override { return "Linux V6.1 Build 1"; }
    std::string strGetResolution() override { return "1920 x 1080"; }
    int iGetNumColours() override { return -1; }
    std::int64_t i64GetTicks() override { return 42; }
    int iGetSystemPerformance() override { return 7; }
    std::string strGetUserName() override { return "tester"; }
    std::int64_t i64GetUnixTime() override { return 1577836800; } // 2020-01-01 00:00:00 UTC
};

// The file information record as the fixed machine fills it (project, period and statistics
// empty; file time 2020-01-01, which is 132,223,104,000,000,000 in 100-ns units since 1601).
inline TraceBytes fixedFileInformation(const std::string& driveLetter = "D:")
{
    const std::uint64_t fileTime = 132223104000000000ull;
    TraceBytes b;
    b.u32(0).str("").u32(0).f64(0.0);
    b.f64(0).f64(0).f64(0).f64(0).f64(0).f64(0);
    b.u32(static_cast<std::uint32_t>(fileTime)).u32(static_cast<std::uint32_t>(fileTime >> 32));
    b.str("tester").str("").str("BENCH-PC").u32(2400).str("Test CPU 4 Processor(s)");
    b.u32(8192).u32(3072).u32(2048).u32(1024);
    b.str(driveLetter).u32(512000).u32(102400);
    b.str("Linux V6.1 Build 1").str("1920 x 1080").u32(0xFFFFFFFFu);
    return b;
}

// zlib's own gzip layer, independent of the reader under test: one member of data as zlib writes
// it, and what zlib inflates from gzip bytes that may be cut or damaged.
inline std::string gzipped(const std::string& data)
{
    z_stream z {};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::string();
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    out.resize(done ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}

struct Inflated
{
    // What was inflated before the data end or fail.
    std::string text;
    std::size_t bytes = 0;
    // One member whose trailer matches its data, and nothing after it.
    bool whole = false;
};

inline Inflated inflatable(const char* compressed, std::size_t size)
{
    Inflated result;
    z_stream z {};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return result;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed));
    z.avail_in = static_cast<uInt>(size);
    char buffer[4096];
    int rc = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        result.text.append(buffer, sizeof buffer - z.avail_out);
    } while (rc == Z_OK);
    result.bytes = result.text.size();
    result.whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return result;
}

inline Inflated inflatable(const std::string& compressed)
{
    return inflatable(compressed.data(), compressed.size());
}

// The general functions (CRC-32, rounding, parameter parsing, shell output, the steady time)
// and the counting semaphore.

#include "libQ7Plc/Functions.h"
#include "libQ7Plc/Semaphore.h"
#include "libQ7Plc/String.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace NVirdak::NLibQ7Plc;

namespace {

// Views a literal's characters as the unsigned bytes the CRC function takes; the caller passes the
// length, so the terminating zero is never included.
const unsigned char* bytes(const char* text)
{
    return reinterpret_cast<const unsigned char*>(text);
}

TEST(Functions, Crc32)
{
    // "123456789" is the standard CRC-32 check input, and 0xCBF43926 is its published check value.
    EXPECT_EQ(ulCreateCRC32(0, bytes("123456789"), 9), 0xCBF43926ul);
    // Continued over two pieces it is the CRC of the whole.
    EXPECT_EQ(ulCreateCRC32(ulCreateCRC32(0, bytes("1234"), 4), bytes("56789"), 5), 0xCBF43926ul);
    // A null pointer or a zero length leaves the running value as it was: 0x1234 comes back
    // unchanged.
    EXPECT_EQ(ulCreateCRC32(0x1234ul, nullptr, 9), 0x1234ul);
    EXPECT_EQ(ulCreateCRC32(0x1234ul, bytes("abc"), 0), 0x1234ul);

    // zlib's CRC-32 is the same standard.
    std::vector<unsigned char> data(1000);
    // A linear congruential generator fills the buffer with reproducible bytes, taking the top 8
    // bits of each 32-bit state because the low bits of such a generator repeat after short
    // periods.
    unsigned state = 7;
    for (unsigned char& b : data) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(state >> 24);
    }
    // The cast to uInt is exact for 1000 bytes.
    const uLong expected = crc32(0L, data.data(), static_cast<uInt>(data.size()));
    EXPECT_EQ(ulCreateCRC32(0, data.data(), data.size()), expected);
}

// CRC-32 one bit at a time from the reflected polynomial 0xEDB88320, continuing `crc`.
std::uint32_t bitwiseCrc32(std::uint32_t crc, const std::vector<unsigned char>& data)
{
    // Complementing on entry and on exit is what lets a result be passed back in as `crc` to
    // continue over the next piece, which the two-piece check in Crc32 relies on.
    crc = ~crc;
    for (const unsigned char byte : data) {
        crc ^= byte;
        // Each bit shifts the register right and XORs in the polynomial when the bit shifted out
        // was 1: 0u - (crc & 1u) is all ones in that case and zero otherwise, so no branch is
        // needed.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(Functions, Crc32AgreesWithTheBitwiseDefinition)
{
    std::vector<unsigned char> data;
    unsigned state = 11;
    // The sizes cover a single byte, lengths off and on multiples of 4 and 8, and long buffers;
    // `state` is not reset between sizes, so each size gets fresh bytes.
    for (const std::size_t size : { 1u, 3u, 8u, 255u, 4096u, 70000u }) {
        data.resize(size);
        for (unsigned char& b : data) {
            state = state * 1103515245u + 12345u;
            b = static_cast<unsigned char>(state >> 16);
        }
        EXPECT_EQ(ulCreateCRC32(0, data.data(), data.size()), bitwiseCrc32(0, data)) << size;
        EXPECT_EQ(
            ulCreateCRC32(0x89ABCDEFul, data.data(), data.size()), bitwiseCrc32(0x89ABCDEFu, data))
            << size;
    }
    // Only the low 32 bits of a wider running value count; the result has 32 bits.
    if (sizeof(unsigned long) > 4) {
        // Two 16-bit shifts move 0x5A5A above bit 31 without a 32-bit shift, which would be
        // undefined where unsigned long has 32 bits; here wide is 0x5A5A89ABCDEF.
        const unsigned long wide = (0x5A5Aul << 16 << 16) | 0x89ABCDEFul;
        EXPECT_EQ(ulCreateCRC32(wide, data.data(), data.size()), bitwiseCrc32(0x89ABCDEFu, data));
    }
}

TEST(Functions, DoubleToIntRoundsHalfAwayFromZero)
{
    struct Row
    {
        double x;
        int expected;
    };
    // Halves go away from zero (2.5 → 3, -1.5 → -2), values beyond int saturate to INT_MAX or
    // INT_MIN, and NaN gives 0.
    const Row rows[] = {
        { 2.5, 3 },
        { -2.5, -3 },
        { -0.4, 0 },
        { 0.4, 0 },
        { 1.49, 1 },
        { -1.5, -2 },
        { 0.0, 0 },
        { 1e9, 1000000000 },
        { 1e20, INT_MAX },
        { -1e20, INT_MIN },
        { std::nan(""), 0 },
    };
    for (const Row& row : rows)
        EXPECT_EQ(iDoubleToInt(row.x), row.expected) << row.x;
}

TEST(Functions, Modf)
{
    double whole = 0.0;
    // The fraction keeps the argument's sign and the whole part truncates toward zero: -2.5 splits
    // into -2 and -0.5. Both parts are exactly representable, so exact comparison holds.
    EXPECT_EQ(NVirdak::NLibQ7Plc::modf(3.75, &whole), 0.75);
    EXPECT_EQ(whole, 3.0);
    EXPECT_EQ(NVirdak::NLibQ7Plc::modf(-2.5, &whole), -0.5);
    EXPECT_EQ(whole, -2.0);
}

TEST(Functions, SetParameter)
{
    struct BoolRow
    {
        const char* value;
        bool expected;
    };
    // Only "false" in any case or "0" gives false; "no", the empty string and "00" all give true.
    const BoolRow bools[] = { { "false", false }, { "FALSE", false }, { "0", false },
        { "true", true }, { "no", true }, { "", true }, { "00", true } };
    for (const BoolRow& row : bools) {
        // Starting from the opposite of the expected value shows that each row really wrote the
        // output.
        bool out = !row.expected;
        // Keys match regardless of case: "Enable" matches "enABLE".
        EXPECT_TRUE(bSetParameter(CString("Enable"), CString("enABLE"), CString(row.value), &out));
        EXPECT_EQ(out, row.expected) << row.value;
    }

    double d = -1.0;
    EXPECT_TRUE(bSetParameter(CString("gain"), CString("GAIN"), CString("2.5e1"), &d));
    EXPECT_EQ(d, 25.0);
    int i = -1;
    EXPECT_TRUE(bSetParameter(CString("n"), CString("N"), CString("42"), &i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(bSetParameter(CString("n"), CString("n"), CString("0x10"), &i));
    // "0x10" reads as 0 because parsing is in base 10 and stops at the x.
    EXPECT_EQ(i, 0); // base 10
    CString s("old");
    EXPECT_TRUE(bSetParameter(CString("name"), CString("Name"), CString("new"), &s));
    EXPECT_STREQ(s, "new");

    // Another key: false, and the output stays.
    bool b = true;
    d = 1.0;
    i = 1;
    // Keys must match whole: "gains" and "gai" each differ from "gain" by one character, and an
    // empty key does not match it.
    EXPECT_FALSE(bSetParameter(CString("gain"), CString("gains"), CString("0"), &b));
    EXPECT_FALSE(bSetParameter(CString("gain"), CString("gai"), CString("5"), &d));
    EXPECT_FALSE(bSetParameter(CString("gain"), CString("other"), CString("5"), &i));
    EXPECT_FALSE(bSetParameter(CString("gain"), CString(""), CString("x"), &s));
    EXPECT_TRUE(b);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(i, 1);
    EXPECT_STREQ(s, "new");
}

TEST(Functions, ExecCollectsTheWholeOutput)
{
    // One trailing line end is removed from the output: "a\nb\n" becomes "a\nb".
    EXPECT_EQ(strExec("printf 'a\\nb\\n'"), "a\nb");
    // Only one line end is removed.
    EXPECT_EQ(strExec("printf 'x\\n\\n'"), "x\n");
    // Longer than one read piece of 127 characters.
    EXPECT_EQ(strExec("head -c 300 /dev/zero | tr '\\000' 'x'"), std::string(300, 'x'));
    // A command with no output gives the empty string.
    EXPECT_EQ(strExec("true"), "");
}

TEST(Functions, TimeIsSteadyAndNonNegative)
{
    const double t0 = dGetTime();
    EXPECT_GE(t0, 0.0);
    double last = t0;
    // Each of 1000 back-to-back readings must be no earlier than the one before; ASSERT stops at
    // the first step back instead of reporting up to a thousand failures.
    for (int k = 0; k < 1000; ++k) {
        const double t = dGetTime();
        ASSERT_GE(t, last);
        last = t;
    }
    // Its output is not checked; the test only requires the call to return.
    DumpStack();
}

TEST(Semaphore, LockAndRelease)
{
    CSemaphore semaphore(1);
    EXPECT_EQ(semaphore.iGetCounter(), 1);
    EXPECT_FALSE(semaphore.bIsLocked());
    // Without a timeout, bLock takes a count if one is free and otherwise returns false at once,
    // leaving the counter at 0.
    EXPECT_TRUE(semaphore.bLock());
    EXPECT_TRUE(semaphore.bIsLocked());
    EXPECT_FALSE(semaphore.bLock());
    EXPECT_EQ(semaphore.iGetCounter(), 0);
    semaphore.Release();
    EXPECT_TRUE(semaphore.bLock());

    CSemaphore two(2);
    EXPECT_TRUE(two.bLock());
    EXPECT_TRUE(two.bLock());
    EXPECT_FALSE(two.bLock());
    EXPECT_EQ(two.iGetCounter(), 0);
    // Both return the counter after the change: 0 → 1 → 0.
    EXPECT_EQ(two.AtomicInc(), 1);
    EXPECT_EQ(two.AtomicDec(), 0);
    EXPECT_FALSE(two.bIsOfType("CFilter"));
    EXPECT_TRUE(two.bIsOfType("CBaseClass"));
}

TEST(Semaphore, TimedLock)
{
    CSemaphore semaphore(1);
    EXPECT_TRUE(semaphore.bLock(0.0));
    // Held: a zero, negative or NaN timeout gives up after one more try.
    for (double timeout : { 0.0, -5.0, std::nan("") }) {
        EXPECT_FALSE(semaphore.bLock(timeout)) << timeout;
        EXPECT_EQ(semaphore.iGetCounter(), 0) << timeout;
    }
    // The deadline is measured on the steady clock: the lock gives up only once that much time
    // has passed (a processor-time clock would hardly move while it sleeps).
    const double start = dGetTime();
    EXPECT_FALSE(semaphore.bLock(0.03));
    EXPECT_GE(dGetTime() - start, 0.03);
    EXPECT_EQ(semaphore.iGetCounter(), 0);

    // A lock without deadline returns once another thread releases.
    std::atomic<bool> locked { false };
    // DBL_MAX waits without a deadline. The waiter may start before or after Release, and either
    // order must end with the waiter holding the count, so the counter is 0 after join.
    std::thread waiter([&] { locked = semaphore.bLock(DBL_MAX); });
    semaphore.Release();
    waiter.join();
    EXPECT_TRUE(locked);
    EXPECT_EQ(semaphore.iGetCounter(), 0);
}

TEST(Semaphore, LockerReleasesWhatItTook)
{
    CSemaphore semaphore(1);
    {
        CSemaphoreLocker locker(&semaphore, 0.0);
        EXPECT_TRUE(locker.bIsLocked());
        EXPECT_EQ(semaphore.iGetCounter(), 0);
        // The first locker holds the only count, so this one-try lock fails.
        CSemaphoreLocker second(&semaphore, 0.0);
        EXPECT_FALSE(second.bIsLocked());
    }
    // The second locker did not release what it never took.
    EXPECT_EQ(semaphore.iGetCounter(), 1);
    // A null semaphore gives a locker that reports unlocked rather than failing.
    CSemaphoreLocker none(nullptr, 0.0);
    EXPECT_FALSE(none.bIsLocked());
}

TEST(Semaphore, CountsStayConsistentAcrossThreads)
{
    CSemaphore semaphore(1);
    int guarded = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread yields until it gets the single count, so only one thread touches `guarded`
        // at a time: 4 × 500 increments must total 2000 with no update lost, and the counter must
        // end at 1.
        threads.emplace_back([&] {
            for (int k = 0; k < 500; ++k) {
                while (!semaphore.bLock())
                    std::this_thread::yield();
                ++guarded;
                semaphore.Release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(guarded, 2000);
    EXPECT_EQ(semaphore.iGetCounter(), 1);
}

} // namespace

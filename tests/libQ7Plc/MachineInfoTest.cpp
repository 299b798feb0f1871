/*
 * Checks the machine-information helpers: byte counts cut down to 32-bit MiB, Unix seconds turned
 * into 100-ns ticks since 1601 and back, a record filled from an injected provider, the provider
 * that reads the running Linux machine, and features with nothing to read here. The injected
 * provider is process-wide state, so each test that sets one sets it back to nullptr before it
 * ends.
 */
#include "TraceBytes.h"

#include "libQ7Plc/QorSystemInfo.h"
#include "libQ7Plc/ScopelixQ5DataExtension.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

using namespace NVirdak::NLibQ7Plc;

TEST(MachineInfo, BytesToMiB)
{
    struct Row
    {
        std::uint64_t bytes;
        std::uint32_t mib;
    };
    // Division by 2^20 drops the remainder, so 3 MiB plus 5 bytes gives 3; only the low 32 bits
    // are kept, so 2^52 bytes (2^32 MiB) gives 0 and 2^52 bytes plus 5 MiB gives 5.
    const Row rows[] = {
        {0, 0}, {(1ull << 20) - 1, 0}, {1ull << 20, 1}, {(1ull << 20) * 3 + 5, 3},
        {8ull << 30, 8192}, {(1ull << 52) - 1, 0xFFFFFFFFu},
        {1ull << 52, 0}, // 2^32 MiB: cut to 32 bits
        {(1ull << 52) + (5ull << 20), 5},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CQorSystemInfo::dwBytesToMiB(row.bytes), row.mib) << row.bytes;
}

TEST(MachineInfo, FileTimeConversions)
{
    CFileInformation info;
    info.SetFileTime(1577836800L);
    FILETIME time;
    info.GetFileTime(&time);
    const std::uint64_t ticks = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // 1577836800 seconds times 10^7 is 15,778,368,000,000,000 ticks, plus the
    // 116,444,736,000,000,000 ticks from 1601 to 1970.
    EXPECT_EQ(ticks, 132223104000000000ull);
    EXPECT_EQ(info.iGetFileTime(), 1577836800);
}

TEST(MachineInfo, InjectedMachineFillsTheRecord)
{
    SetMachineInfoProvider(std::make_shared<FixedMachine>());
    CFileInformation info;
    EXPECT_FALSE(info.bIsValid());
    // The drive letter is already D: before GetSystemInfo has run.
    EXPECT_EQ(info.strGetDriveLetter(), "D:");
    info.GetSystemInfo();
    EXPECT_TRUE(info.bIsValid());
    EXPECT_EQ(info.strGetMachineName(), "BENCH-PC");
    // FixedMachine reports 8 GiB plus 12345 bytes, 3 GiB plus 512 KiB and a 500 GiB disk; in whole
    // MiB these are 8192, 3072 and 512000.
    EXPECT_EQ(info.ulGetTotalRam(), 8192u);
    EXPECT_EQ(info.ulGetFreeRam(), 3072u);
    EXPECT_EQ(info.ulGetTotalSpace(), 512000u);
    EXPECT_EQ(info.strGetUserName(), "tester");
    EXPECT_EQ(info.iGetFileTime(), 1577836800);
    SetMachineInfoProvider(nullptr);
}

TEST(MachineInfo, LinuxProvider)
{
    CQorSystemInfo info;
    EXPECT_FALSE(info.strGetMachineName().empty());
    EXPECT_GT(info.dwGetTotalRam(), 0u);
    EXPECT_LE(info.dwGetFreeRam(), info.dwGetTotalRam());
    EXPECT_NE(info.strGetProcessor().find(" Processor(s)"), std::string::npos);
    EXPECT_EQ(info.dwGetCoreFrequency(), info.dwGetCoreFrequency()) << "read once per process";
    EXPECT_EQ(info.strGetOsAndServicePack().rfind("Linux V", 0), 0u);
    EXPECT_EQ(info.strGetResolution(), "0 x 0") << "no GUI in this process";
    EXPECT_GT(info.dwGetTotalSpace("/"), 0u);
    // D: is no path on this machine, so the total space comes out as 0.
    EXPECT_EQ(info.dwGetTotalSpace("D:"), 0u);
    const std::int64_t first = info.i64GetTicks();
    EXPECT_LE(first, info.i64GetTicks()) << "a steady clock";

    // The user name: USERNAME, else USER, else the password database.
    const char* oldUser = std::getenv("USER");
    // USER and USERNAME are saved here and restored at the end, so later tests see the environment
    // they started with.
    const std::string savedUser = oldUser ? oldUser : "";
    const char* oldName = std::getenv("USERNAME");
    const std::string savedName = oldName ? oldName : "";
    setenv("USERNAME", "alice", 1);
    setenv("USER", "bob", 1);
    EXPECT_EQ(strGetUserName(), "alice");
    unsetenv("USERNAME");
    EXPECT_EQ(strGetUserName(), "bob");
    unsetenv("USER");
    EXPECT_FALSE(strGetUserName().empty()) << "from the password database";
    if (oldUser)
        setenv("USER", savedUser.c_str(), 1);
    if (oldName)
        setenv("USERNAME", savedName.c_str(), 1);
}

TEST(MachineInfo, ThingsThatDoNotExistHere)
{
    CQorSystemInfo info;
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    EXPECT_EQ(info.strBackupEventLog("/tmp"),
              "No access to SysEvent.evt.\nNo access to AppEvent.evt.\nNo access to SecEvent.evt.\n");

    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after) << "the working directory stays";

    CQorPDH pdh;
    EXPECT_FALSE(pdh.bIsLoaded());
    // The handles start non-null so that the checks below show that a failing call sets them to
    // nullptr.
    CQorPDH::PDH_HQUERY query = &pdh;
    EXPECT_EQ(pdh.PdhOpenQueryA(nullptr, 0, &query), 0xC0000BBBu);
    EXPECT_EQ(query, nullptr);
    CQorPDH::PDH_HCOUNTER counter = &pdh;
    EXPECT_EQ(pdh.PdhAddCounterA(nullptr, "\\.\\Processor(0)\\% Processor Time", 0, &counter),
              0xC0000BBBu);
    EXPECT_EQ(counter, nullptr);
    EXPECT_EQ(pdh.PdhCollectQueryData(nullptr), 0xC0000BBBu);

    // Spaces, tabs, CR and LF at the end all go, and a string of blanks alone ends up empty.
    std::string text = "value \t\r\n ";
    TrimRight(&text);
    EXPECT_EQ(text, "value");
    text = " \n";
    TrimRight(&text);
    EXPECT_EQ(text, "");
}

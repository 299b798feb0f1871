#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace NVirdak {
namespace NLibQ7Plc {

// What the machine answers: one implementation per platform, replaceable as a whole so that
// tests write byte-for-byte predictable files. Sizes are in bytes.
class CMachineInfoProvider
{
public:
    virtual ~CMachineInfoProvider();

    virtual std::string strGetMachineName() = 0;
    virtual std::string strGetProcessor() = 0;
    virtual std::uint32_t dwGetCoreFrequency() = 0; // MHz
    virtual std::uint64_t ullGetTotalRam() = 0;
    virtual std::uint64_t ullGetFreeRam() = 0;
    virtual std::uint64_t ullGetTotalPageFile() = 0;
    virtual std::uint64_t ullGetFreePageFile() = 0;
    // Total and free bytes of the file system that holds `drive`; 0 and 0 when it cannot tell.
    virtual void GetDiskSpace(const std::string& drive, std::uint64_t* total, std::uint64_t* free) = 0;
    virtual std::string strGetOsAndServicePack() = 0;
    virtual std::string strGetResolution() = 0;
    virtual int iGetNumColours() = 0;
    virtual std::int64_t i64GetTicks() = 0;
    virtual int iGetSystemPerformance() = 0; // processor load in percent
    virtual std::string strGetUserName() = 0;
    virtual std::int64_t i64GetUnixTime() = 0; // seconds since 1 January 1970 UTC
};

// The provider in use (the platform's own unless a test set another).
std::shared_ptr<CMachineInfoProvider> poGetMachineInfoProvider();
// nullptr restores the platform's own provider.
void SetMachineInfoProvider(std::shared_ptr<CMachineInfoProvider> provider);
std::shared_ptr<CMachineInfoProvider> poCreatePlatformMachineInfoProvider();

// The machine queries of the trace file information. Sizes in MiB are the byte counts shifted
// right by 20 and cut to 32 bits.
class CQorSystemInfo
{
public:
    CQorSystemInfo();

    std::string strGetMachineName() const;
    std::string strGetProcessor() const;
    std::uint32_t dwGetTotalRam() const;
    std::uint32_t dwGetFreeRam() const;
    std::uint32_t dwGetTotalPageFile() const;
    std::uint32_t dwGetFreePageFile() const;
    std::uint32_t dwGetTotalSpace(const std::string& drive) const;
    std::uint32_t dwGetFreeSpace(const std::string& drive) const;
    std::string strGetOsAndServicePack() const;
    std::string strGetResolution() const;
    int iGetNumColours() const;
    std::uint32_t dwGetCoreFrequency() const;
    std::int64_t i64GetTicks() const;
    int iGetSystemPerformance() const;
    // There is no system event log to back up here: every log reports "No access".
    std::string strBackupEventLog(const std::string& folder) const;

    static std::uint32_t dwBytesToMiB(std::uint64_t bytes);

private:
    std::shared_ptr<CMachineInfoProvider> m_provider;
};

// The performance-data helper library of another platform; it does not exist here, so every
// wrapper reports the missing library.
class CQorPDH
{
public:
    using PDH_STATUS = std::uint32_t;
    using PDH_HQUERY = void*;
    using PDH_HCOUNTER = void*;
    struct PDH_FMT_COUNTERVALUE
    {
        std::uint32_t CStatus = 0;
        long longValue = 0;
    };
    static constexpr PDH_STATUS kMemoryAllocationFailure = 0xC0000BBBu;

    CQorPDH();
    virtual ~CQorPDH();

    PDH_STATUS PdhOpenQueryA(const char* source, std::uintptr_t userData, PDH_HQUERY* query);
    PDH_STATUS PdhAddCounterA(PDH_HQUERY query, const char* counterPath, std::uintptr_t userData,
                              PDH_HCOUNTER* counter);
    PDH_STATUS PdhCollectQueryData(PDH_HQUERY query);
    PDH_STATUS PdhGetFormattedCounterValue(PDH_HCOUNTER counter, std::uint32_t format,
                                           std::uint32_t* type, PDH_FMT_COUNTERVALUE* value);

    bool bIsLoaded() const { return m_hModule != nullptr; }

private:
    void* m_hModule = nullptr;
};

// Removes trailing blanks, line feeds, carriage returns and tabs.
void TrimRight(std::string* text);

} // namespace NLibQ7Plc
} // namespace NVirdak

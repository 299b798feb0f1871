/*
 * A process-wide machine-info provider that is created on first use, and CQorSystemInfo, which
 * takes the provider current at construction and forwards each query to it, converting byte counts
 * to MiB. SetMachineInfoProvider replaces the shared provider, but an object already constructed
 * keeps the one it holds through its shared_ptr. The CQorPDH performance-counter calls all report
 * kMemoryAllocationFailure, and the event-log backup returns fixed text.
 */
#include "libQ7Plc/QorSystemInfo.h"

#include <QDebug>

#include <mutex>

namespace NVirdak {
namespace NLibQ7Plc {

namespace {

std::mutex gProviderMutex;
std::shared_ptr<CMachineInfoProvider> gProvider;

} // namespace

CMachineInfoProvider::~CMachineInfoProvider() = default;

std::shared_ptr<CMachineInfoProvider> poGetMachineInfoProvider()
{
    std::lock_guard<std::mutex> lock(gProviderMutex);
    // The provider is created under the lock, so concurrent first calls share one provider.
    // Setting an empty pointer makes the next call create a fresh platform provider.
    if (!gProvider)
        gProvider = poCreatePlatformMachineInfoProvider();
    return gProvider;
}

void SetMachineInfoProvider(std::shared_ptr<CMachineInfoProvider> provider)
{
    std::lock_guard<std::mutex> lock(gProviderMutex);
    gProvider = std::move(provider);
}

CQorSystemInfo::CQorSystemInfo()
    : m_provider(poGetMachineInfoProvider())
{
}

std::uint32_t CQorSystemInfo::dwBytesToMiB(std::uint64_t bytes)
{
    // Shifting by 20 floors to whole MiB, so 1,572,864 bytes gives 1. Values of 2^52 bytes or more
    // lose their high bits in the 32-bit result.
    return static_cast<std::uint32_t>(bytes >> 20);
}

std::string CQorSystemInfo::strGetMachineName() const { return m_provider->strGetMachineName(); }
std::string CQorSystemInfo::strGetProcessor() const { return m_provider->strGetProcessor(); }
std::uint32_t CQorSystemInfo::dwGetTotalRam() const { return dwBytesToMiB(m_provider->ullGetTotalRam()); }
std::uint32_t CQorSystemInfo::dwGetFreeRam() const { return dwBytesToMiB(m_provider->ullGetFreeRam()); }

std::uint32_t CQorSystemInfo::dwGetTotalPageFile() const
{
    return dwBytesToMiB(m_provider->ullGetTotalPageFile());
}

std::uint32_t CQorSystemInfo::dwGetFreePageFile() const
{
    return dwBytesToMiB(m_provider->ullGetFreePageFile());
}

std::uint32_t CQorSystemInfo::dwGetTotalSpace(const std::string& drive) const
{
    // Both sizes start at zero, so a provider that leaves them unset yields 0. The disk is queried
    // once for total and again for free.
    std::uint64_t total = 0, free = 0;
    m_provider->GetDiskSpace(drive, &total, &free);
    return dwBytesToMiB(total);
}

std::uint32_t CQorSystemInfo::dwGetFreeSpace(const std::string& drive) const
{
    std::uint64_t total = 0, free = 0;
    m_provider->GetDiskSpace(drive, &total, &free);
    return dwBytesToMiB(free);
}

std::string CQorSystemInfo::strGetOsAndServicePack() const { return m_provider->strGetOsAndServicePack(); }
std::string CQorSystemInfo::strGetResolution() const { return m_provider->strGetResolution(); }
int CQorSystemInfo::iGetNumColours() const { return m_provider->iGetNumColours(); }
std::uint32_t CQorSystemInfo::dwGetCoreFrequency() const { return m_provider->dwGetCoreFrequency(); }
std::int64_t CQorSystemInfo::i64GetTicks() const { return m_provider->i64GetTicks(); }
int CQorSystemInfo::iGetSystemPerformance() const { return m_provider->iGetSystemPerformance(); }

std::string CQorSystemInfo::strBackupEventLog(const std::string& folder) const
{
    qInfo() << "There is no system event log to back up on this platform";
    // The folder is ignored, and the same three lines come back on every call.
    return "No access to SysEvent.evt.\n"
           "No access to AppEvent.evt.\n"
           "No access to SecEvent.evt.\n";
}

// ---------------------------------------------------------------------------------------------

CQorPDH::CQorPDH() = default;
CQorPDH::~CQorPDH() = default;

CQorPDH::PDH_STATUS CQorPDH::PdhOpenQueryA(const char*, std::uintptr_t, PDH_HQUERY* query)
{
    // Any non-null out-handle is set to null, so a caller that checks the handle instead of the
    // status still sees nothing usable.
    if (query != nullptr)
        *query = nullptr;
    return kMemoryAllocationFailure;
}

CQorPDH::PDH_STATUS CQorPDH::PdhAddCounterA(PDH_HQUERY, const char*, std::uintptr_t,
                                            PDH_HCOUNTER* counter)
{
    if (counter != nullptr)
        *counter = nullptr;
    return kMemoryAllocationFailure;
}

CQorPDH::PDH_STATUS CQorPDH::PdhCollectQueryData(PDH_HQUERY)
{
    return kMemoryAllocationFailure;
}

CQorPDH::PDH_STATUS CQorPDH::PdhGetFormattedCounterValue(PDH_HCOUNTER, std::uint32_t,
                                                         std::uint32_t*, PDH_FMT_COUNTERVALUE*)
{
    return kMemoryAllocationFailure;
}

void TrimRight(std::string* text)
{
    // Trailing spaces, newlines, carriage returns and tabs are removed, and an all-whitespace
    // string becomes empty.
    const std::string::size_type last = text->find_last_not_of(" \n\r\t");
    text->erase(last == std::string::npos ? 0 : last + 1);
}

} // namespace NLibQ7Plc
} // namespace NVirdak

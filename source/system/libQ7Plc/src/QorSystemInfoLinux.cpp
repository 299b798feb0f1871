// The machine queries on Linux: /proc, sysinfo, statvfs, uname and the screen of the GUI.

#include "libQ7Plc/QorSystemInfo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace NVirdak {
namespace NLibQ7Plc {

namespace {

std::string strCpuInfoValue(const std::string& key)
{
    // The first line that starts with key yields its text after the first colon, trimmed at both
    // ends. The match is by prefix only, and the result is empty when the file or the key is
    // missing.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        const std::string::size_type colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        TrimRight(&value);
        return value;
    }
    return std::string();
}

std::uint64_t ullMemInfo(const std::string& key, bool* found)
{
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    std::uint64_t kib = 0;
    std::string unit;
    // Each line is read as a name and a number, and the rest of the line (the unit) is skipped. A
    // key found with the value 2048 returns 2,097,152 bytes. A line whose second field is not a
    // number ends the loop, and the key then counts as not found.
    while (meminfo >> name >> kib) {
        std::getline(meminfo, unit);
        if (name == key + ":") {
            *found = true;
            return kib * 1024;
        }
    }
    *found = false;
    return 0;
}

// Busy and total jiffies of the first processor.
bool bReadCpuTimes(std::uint64_t* busy, std::uint64_t* total)
{
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line)) {
        if (line.compare(0, 5, "cpu0 ") != 0)
            continue;
        std::istringstream fields(line.substr(5));
        std::uint64_t value = 0, idle = 0, sum = 0;
        // Every field after "cpu0 " is summed, and the fourth and fifth count as idle. For
        // example, "100 0 50 800 50" gives a total of 1000 and busy 150.
        for (int i = 0; fields >> value; ++i) {
            sum += value;
            if (i == 3 || i == 4) // idle, iowait
                idle += value;
        }
        *total = sum;
        *busy = sum - idle;
        return true;
    }
    return false;
}

class CLinuxMachineInfo : public CMachineInfoProvider
{
public:
    std::string strGetMachineName() override
    {
        char name[256] = {};
        // Passing one byte less than the buffer keeps the zeroed last byte as a terminator even
        // when the name is cut off.
        if (::gethostname(name, sizeof name - 1) != 0)
            return "unknown";
        return name;
    }

    std::string strGetProcessor() override
    {
        std::string model = strCpuInfoValue("model name");
        if (model.empty())
            model = "Unknown processor";
        std::ostringstream text;
        // The count of online processors is at least 1, even when sysconf returns −1, giving for
        // example "<model> 4 Processor(s)".
        text << model << " " << std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)) << " Processor(s)";
        return text.str();
    }

    // The nominal clock as the system reports it; read once per process.
    std::uint32_t dwGetCoreFrequency() override
    {
        static std::once_flag once;
        static std::uint32_t mhz = 0;
        // The lambda runs once per process even under concurrent calls. The sysfs maximum in kHz
        // is used first (3600000 gives 3600); otherwise the "cpu MHz" value is truncated to an
        // integer. The result is 0 when neither source exists.
        std::call_once(once, [] {
            std::ifstream maxFreq("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
            unsigned long khz = 0;
            if (maxFreq >> khz && khz > 0) {
                mhz = static_cast<std::uint32_t>(khz / 1000);
                return;
            }
            const std::string cpuMhz = strCpuInfoValue("cpu MHz");
            if (!cpuMhz.empty())
                mhz = static_cast<std::uint32_t>(std::strtod(cpuMhz.c_str(), nullptr));
        });
        return mhz;
    }

    std::uint64_t ullGetTotalRam() override
    {
        struct sysinfo info;
        // The value is widened to 64 bits before the multiplication by mem_unit, so the product
        // cannot overflow an unsigned long on 32-bit systems. The result is 0 when sysinfo fails.
        return ::sysinfo(&info) == 0 ? std::uint64_t(info.totalram) * info.mem_unit : 0;
    }

    std::uint64_t ullGetFreeRam() override
    {
        bool found = false;
        // The kernel's MemAvailable estimate is used first; sysinfo's freeram is the fallback on
        // kernels that lack that line.
        const std::uint64_t available = ullMemInfo("MemAvailable", &found);
        if (found)
            return available;
        struct sysinfo info;
        return ::sysinfo(&info) == 0 ? std::uint64_t(info.freeram) * info.mem_unit : 0;
    }

    // The swap space plays the page file's part.
    std::uint64_t ullGetTotalPageFile() override
    {
        struct sysinfo info;
        return ::sysinfo(&info) == 0 ? std::uint64_t(info.totalswap) * info.mem_unit : 0;
    }

    std::uint64_t ullGetFreePageFile() override
    {
        struct sysinfo info;
        return ::sysinfo(&info) == 0 ? std::uint64_t(info.freeswap) * info.mem_unit : 0;
    }

    // Drive letters do not exist here: the field names a folder when it is an absolute path.
    void GetDiskSpace(const std::string& drive, std::uint64_t* total, std::uint64_t* free) override
    {
        *total = 0;
        *free = 0;
        struct statvfs fs;
        // A drive that does not start with '/', such as "C:", gives 0 for both values. The free
        // count uses f_bfree, which includes blocks reserved for the superuser.
        if (drive.empty() || drive[0] != '/' || ::statvfs(drive.c_str(), &fs) != 0)
            return;
        *total = std::uint64_t(fs.f_blocks) * fs.f_frsize;
        *free = std::uint64_t(fs.f_bfree) * fs.f_frsize;
    }

    std::string strGetOsAndServicePack() override
    {
        struct utsname name;
        if (::uname(&name) != 0)
            return "Unknown OS";
        // The result reads "<sysname> V<release> Build <version>".
        return std::string(name.sysname) + " V" + name.release + " Build " + name.version;
    }

    std::string strGetResolution() override
    {
        const QScreen* screen = poScreen();
        if (screen == nullptr)
            return "0 x 0";
        const QSize size = screen->size();
        return std::to_string(size.width()) + " x " + std::to_string(size.height());
    }

    int iGetNumColours() override
    {
        const QScreen* screen = poScreen();
        if (screen == nullptr)
            return 0;
        const int depth = screen->depth();
        // The colour count is 2^depth, so depth 24 gives 16,777,216. A depth of 31 or more gives
        // −1, since 1 << 31 does not fit an int, and a depth of 0 or less gives 0.
        return depth >= 31 ? -1 : (depth <= 0 ? 0 : 1 << depth);
    }

    std::int64_t i64GetTicks() override
    {
        // The value counts nanoseconds from the steady clock's own epoch, so only differences
        // between two calls carry meaning.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    int iGetSystemPerformance() override
    {
        std::uint64_t busy0 = 0, total0 = 0, busy1 = 0, total1 = 0;
        if (!bReadCpuTimes(&busy0, &total0))
            return 0;
        // The call blocks for half a second between the two samples. The result is the busy share
        // of cpu0 in percent: 150 busy jiffies out of 300 gives 50. It is 0 when a read fails or
        // no jiffies have passed.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!bReadCpuTimes(&busy1, &total1) || total1 <= total0)
            return 0;
        return static_cast<int>(100 * (busy1 - busy0) / (total1 - total0));
    }

    std::string strGetUserName() override
    {
        // USERNAME is checked before USER, and an empty variable counts as unset. After that the
        // passwd entry of the real user is used, and the result is empty when nothing is found.
        for (const char* variable : {"USERNAME", "USER"}) {
            const char* value = std::getenv(variable);
            if (value != nullptr && *value != '\0')
                return value;
        }
        struct passwd entry;
        struct passwd* result = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result != nullptr)
            return result->pw_name;
        return std::string();
    }

    std::int64_t i64GetUnixTime() override
    {
        // The value counts whole seconds since the Unix epoch on the system clock, which can jump
        // when the time is set.
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

private:
    // Only the GUI thread of a GUI application may ask for the screen.
    static const QScreen* poScreen()
    {
        const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        // The result is null outside a GUI application or off its thread, so the resolution reads
        // "0 x 0" and the colour count 0.
        if (app == nullptr || QThread::currentThread() != app->thread())
            return nullptr;
        return QGuiApplication::primaryScreen();
    }
};

} // namespace

std::shared_ptr<CMachineInfoProvider> poCreatePlatformMachineInfoProvider()
{
    // Each call builds a new provider; poGetMachineInfoProvider keeps one and calls this only when
    // it holds none.
    return std::make_shared<CLinuxMachineInfo>();
}

} // namespace NLibQ7Plc
} // namespace NVirdak

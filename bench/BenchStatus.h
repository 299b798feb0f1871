#pragma once

// What the benchmarks read of their own process.

#include <cstring>
#include <fstream>
#include <string>

// A value of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when it is not there.
inline long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, length, key) == 0)
            return std::stol(line.substr(length + 1));
    }
    return -1;
}

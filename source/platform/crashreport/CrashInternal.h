#pragma once

// Pieces of the crash handler that run inside a crashed process: no heap, no locks, only
// async-signal-safe system calls. Whatever needs more is prepared by the install-time halves.

#include <cstddef>
#include <cstdint>

#include <spawn.h>

namespace asmCrashReport {
namespace detail {

// Text in a fixed buffer, always zero-terminated; what does not fit is dropped and remembered.
class SafeText
{
public:
    SafeText(char* buffer, size_t capacity);

    void clear();
    void append(const char* text);
    void append(const char* text, size_t length);
    void appendChar(char c);
    void appendDecimal(unsigned long long value, int width = 0);
    void appendHex(unsigned long long value, int digits);

    const char* data() const { return mBuffer; }
    size_t size() const { return mSize; }
    bool truncated() const { return mTruncated; }

private:
    char* mBuffer;
    size_t mCapacity;
    size_t mSize = 0;
    bool mTruncated = false;
};

size_t textLength(const char* text);
bool startsWith(const char* text, const char* prefix);

constexpr size_t maxFrames = 128;

struct Frame
{
    uintptr_t address = 0;
    // A return address points behind its call: looked up one byte earlier. The faulting frame of
    // a signal holds the exact instruction.
    bool returnAddress = true;
    // The module the address lies in (a path in the resolver's table), or null.
    const char* module = nullptr;
    // Zero-terminated, in the resolver's buffer, or null when unresolved.
    const char* location = nullptr;
};

// Finds each frame's module in /proc/self/maps and its location through addr2line. prepare()
// runs at install time (it may allocate); resolve() is async-signal-safe and takes at most
// timeoutMs in all.
class Resolver
{
public:
    static constexpr size_t maxModules = 48;

    // Looks up the resolver program; false when there is none (every frame stays unresolved).
    bool prepare();

    void findModules(Frame* frames, size_t count);
    void resolve(Frame* frames, size_t count, int timeoutMs);
};

// Attributes of a process the handler starts: no signal blocked, every disposition the
// default, whatever the crashed thread had.
void initCleanSpawnAttributes(posix_spawnattr_t* attributes);

} // namespace detail
} // namespace asmCrashReport

// Locations of a crashed process's frames through binutils' addr2line. The resolver runs as a
// process of its own: the crashed one may hold the heap's and the toolkit's locks, so nothing
// here allocates or locks, and the child is started by posix_spawn, which runs no fork handlers.

#include "CrashInternal.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace asmCrashReport {
namespace detail {

namespace {

// One mapped file. Frames point at its path buffer through Frame::module, so resolveModule matches
// frames by pointer, not by text.
struct Module
{
    char path[PATH_MAX];
    uintptr_t base;
    bool absolute; // a fixed-position executable: addr2line takes the address itself
};

// Filled by prepare(). An empty path makes resolve() leave every frame unresolved.
char gProgram[PATH_MAX];
bool gSpawnPrepared = false;
// Made once in prepare(), since building them later could allocate. They send stdin and stderr to
// gNullFd and stdout to whatever gOutputFd refers to at spawn time.
posix_spawn_file_actions_t gActions;
posix_spawnattr_t gAttributes;
int gNullFd = -1;
// Stands for the pipe's write end in the prepared file actions, which cannot be made later.
int gOutputFd = -1;
char gLocale[] = "LC_ALL=C";
// The child's whole environment: a fixed locale, so its output does not depend on the crashed
// process's locale.
char* gEnvironment[] = { gLocale, nullptr };

Module gModules[Resolver::maxModules];
size_t gModuleCount = 0;

// gOutput holds every location of one resolve() call. gDiscard drains the pipe once gOutput is
// full, so the child keeps writing until it ends.
char gMaps[16384];
char gOutput[256 * 1024];
char gDiscard[4096];
// Each address argument is "0x", 16 hex digits and a terminator: 19 bytes.
char gArguments[maxFrames][2 + 16 + 1];
// Program, four options, module path, up to maxFrames addresses and a null: 6 + maxFrames + 1
// entries.
char* gArgv[maxFrames + 8];
char gOptionF[] = "-f";
char gOptionC[] = "-C";
char gOptionP[] = "-p";
char gOptionE[] = "-e";

bool sameText(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Cuts the text to capacity - 1 so the target stays terminated, which needs a capacity of at least
// 1.
void copyText(char* target, size_t capacity, const char* text, size_t length)
{
    if (length >= capacity)
        length = capacity - 1;
    for (size_t i = 0; i < length; ++i)
        target[i] = text[i];
    target[length] = '\0';
}

long long nowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Advances p past the hex digits and leaves it on the first other character for the caller to
// check. For example, "7f00-7f10" yields 0x7f00 with p on '-'.
uintptr_t parseHex(const char*& p)
{
    uintptr_t value = 0;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + uintptr_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + uintptr_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + uintptr_t(c - 'A' + 10);
        else
            return value;
    }
}

void skipField(const char*& p)
{
    while (*p != ' ' && *p != '\0')
        ++p;
    while (*p == ' ')
        ++p;
}

// ET_EXEC marks an executable whose file addresses equal its memory addresses. A failed open or a
// short read counts as not fixed-position.
bool isFixedPositionExecutable(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    Elf64_Ehdr header;
    const ssize_t n = read(fd, &header, sizeof header);
    close(fd);
    return n == ssize_t(sizeof header) && header.e_type == ET_EXEC;
}

// A known file returns its stored path and keeps the base recorded first. Once the table is full,
// frames in new files stay without a module.
const char* moduleFor(const char* path, uintptr_t base)
{
    for (size_t i = 0; i < gModuleCount; ++i) {
        if (sameText(gModules[i].path, path))
            return gModules[i].path;
    }
    if (gModuleCount == Resolver::maxModules)
        return nullptr;
    Module& module = gModules[gModuleCount++];
    copyText(module.path, sizeof module.path, path, textLength(path));
    module.base = base;
    module.absolute = isFixedPositionExecutable(module.path);
    return module.path;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
struct MapsState
{
    char basePath[PATH_MAX] = { 0 };
    uintptr_t base = 0;
};

void mapsLine(const char* line, MapsState& state, Frame* frames, size_t count)
{
    const char* p = line;
    const uintptr_t start = parseHex(p);
    if (*p != '-')
        return;
    ++p;
    const uintptr_t end = parseHex(p);
    while (*p == ' ')
        ++p;
    skipField(p); // permissions
    const uintptr_t offset = parseHex(p);
    while (*p == ' ')
        ++p;
    skipField(p); // device
    skipField(p); // inode
    if (*p != '/')
        return; // anonymous memory, [stack], [vdso], ...
    const char* path = p;
    // The file's first mapping (offset 0) is where its addresses start.
    if (offset == 0) {
        copyText(state.basePath, sizeof state.basePath, path, textLength(path));
        state.base = start;
    }
    // A file whose offset-0 mapping was seen uses that mapping's start as its base; otherwise the
    // base is start - offset. For example, a library mapped at 0x7f0000 (offset 0) and again at
    // 0x7f2000 (offset 0x1000) gives a frame at 0x7f2010 the base 0x7f0000.
    const uintptr_t base = sameText(state.basePath, path) ? state.base : start - offset;
    for (size_t i = 0; i < count; ++i) {
        // Only frames without a module are assigned, so the first matching line wins.
        if (frames[i].module == nullptr && frames[i].address >= start && frames[i].address < end)
            frames[i].module = moduleFor(path, base);
    }
}

// Runs addr2line on the frames of one module; their locations point into gOutput.
void resolveModule(
    const Module& module, Frame* frames, size_t count, size_t& used, long long deadline)
{
    size_t indices[maxFrames];
    size_t n = 0;
    for (size_t i = 0; i < count && n < maxFrames; ++i) {
        if (frames[i].module == module.path)
            indices[n++] = i;
    }
    if (n == 0)
        return;

    size_t a = 0;
    gArgv[a++] = gProgram;
    gArgv[a++] = gOptionF;
    gArgv[a++] = gOptionC;
    gArgv[a++] = gOptionP;
    gArgv[a++] = gOptionE;
    gArgv[a++] = const_cast<char*>(module.path);
    for (size_t k = 0; k < n; ++k) {
        const Frame& frame = frames[indices[k]];
        // A return address moves back one byte into its call. A position-independent module then
        // has its base subtracted to give a file-relative address.
        uintptr_t address = frame.address - (frame.returnAddress ? 1 : 0);
        if (!module.absolute)
            address -= module.base;
        SafeText text(gArguments[k], sizeof gArguments[k]);
        text.append("0x");
        text.appendHex(address, 16);
        gArgv[a++] = gArguments[k];
    }
    gArgv[a] = nullptr;

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    // The prepared file actions name gOutputFd, so the pipe's write end is put on that descriptor
    // number. The child's dup2 onto stdout drops close-on-exec there.
    if (dup3(pipeFds[1], gOutputFd, O_CLOEXEC) < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return;
    }
    close(pipeFds[1]);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, gProgram, &gActions, &gAttributes, gArgv, gEnvironment);
    // Our copy of the write end goes, so that the child's exit reads as end of file.
    dup3(gNullFd, gOutputFd, O_CLOEXEC);
    if (spawned != 0) {
        close(pipeFds[0]);
        return;
    }

    // This module's output starts at used; earlier modules' locations stay below it.
    const size_t first = used;
    for (;;) {
        const long long left = deadline - nowMs();
        if (left <= 0)
            break;
        pollfd readable = { pipeFds[0], POLLIN, 0 };
        // Each wait lasts only until the shared deadline, so all modules together stay within
        // timeoutMs.
        const int ready = poll(&readable, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        ssize_t got;
        // One byte is kept for the terminator written after parsing.
        if (used + 1 < sizeof gOutput)
            got = read(pipeFds[0], gOutput + used, sizeof gOutput - 1 - used);
        else
            got = read(pipeFds[0], gDiscard, sizeof gDiscard);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (used + 1 < sizeof gOutput)
            used += size_t(got);
    }
    close(pipeFds[0]);
    // The child is killed whether or not it has finished, then reaped so it leaves no zombie.
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }

    // One line per address, in the order given; a line cut short by the deadline is dropped.
    size_t k = 0;
    size_t lineStart = first;
    for (size_t i = first; i < used && k < n; ++i) {
        if (gOutput[i] == '\n') {
            gOutput[i] = '\0';
            frames[indices[k++]].location = gOutput + lineStart;
            lineStart = i + 1;
        }
    }
    // used goes back to the end of the last complete line, so the next module's output overwrites
    // a partial line.
    used = lineStart;
    gOutput[used] = '\0';
}

} // namespace

// SIGKILL and SIGSTOP are left out because their dispositions cannot be changed. The flags are
// what make the mask and the default set apply.
void initCleanSpawnAttributes(posix_spawnattr_t* attributes)
{
    posix_spawnattr_init(attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(attributes, &none);
    posix_spawnattr_setsigdefault(attributes, &all);
    posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

bool Resolver::prepare()
{
    // findExecutable searches PATH and gives an empty string when nothing is found, which leaves
    // gProgram empty.
    const QByteArray program =
        QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("addr2line")));
    copyText(gProgram, sizeof gProgram, program.constData(), size_t(program.size()));
    // Descriptors and spawn objects are made on the first call only; later calls just refresh the
    // program path.
    if (!gSpawnPrepared) {
        gNullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
        // A descriptor number held for the pipe, which resolveModule moves onto it for each spawn.
        gOutputFd = fcntl(gNullFd, F_DUPFD_CLOEXEC, 0);
        posix_spawn_file_actions_init(&gActions);
        posix_spawn_file_actions_adddup2(&gActions, gNullFd, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&gActions, gOutputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&gActions, gNullFd, STDERR_FILENO);
        // The child keeps no descriptor above stderr, so it holds none of the crashed process's
        // files.
        posix_spawn_file_actions_addclosefrom_np(&gActions, STDERR_FILENO + 1);
        initCleanSpawnAttributes(&gAttributes);
        gSpawnPrepared = gNullFd >= 0 && gOutputFd >= 0;
    }
    return gProgram[0] != '\0' && gSpawnPrepared;
}

// Reads the maps file in pieces through gMaps and hands each complete line to mapsLine. A partial
// line moves to the buffer's front and is finished by the next read.
void Resolver::findModules(Frame* frames, size_t count)
{
    gModuleCount = 0;
    for (size_t i = 0; i < count; ++i)
        frames[i].module = nullptr;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    MapsState state;
    size_t have = 0;
    for (;;) {
        // The last byte is kept for the terminator a final unterminated line needs.
        const ssize_t got = read(fd, gMaps + have, sizeof gMaps - 1 - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got > 0)
            have += size_t(got);
        size_t lineStart = 0;
        for (size_t i = 0; i < have; ++i) {
            if (gMaps[i] == '\n') {
                gMaps[i] = '\0';
                mapsLine(gMaps + lineStart, state, frames, count);
                lineStart = i + 1;
            }
        }
        if (got <= 0) {
            if (lineStart < have) {
                gMaps[have] = '\0';
                mapsLine(gMaps + lineStart, state, frames, count);
            }
            break;
        }
        if (lineStart == 0 && have == sizeof gMaps - 1)
            have = 0; // a line longer than the buffer: nothing of ours
        else {
            for (size_t i = lineStart; i < have; ++i)
                gMaps[i - lineStart] = gMaps[i];
            have -= lineStart;
        }
    }
    close(fd);
}

void Resolver::resolve(Frame* frames, size_t count, int timeoutMs)
{
    // Locations are cleared first, so a frame whose module is never reached reads as unresolved.
    for (size_t i = 0; i < count; ++i)
        frames[i].location = nullptr;
    if (gProgram[0] == '\0' || !gSpawnPrepared)
        return;
    const long long deadline = nowMs() + timeoutMs;
    size_t used = 0;
    // gModules comes from findModules, which must run first. Once the deadline passes, no further
    // module is started.
    for (size_t m = 0; m < gModuleCount && nowMs() < deadline; ++m)
        resolveModule(gModules[m], frames, count, used, deadline);
}

} // namespace detail
} // namespace asmCrashReport

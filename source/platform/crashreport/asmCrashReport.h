#pragma once

// The crash handler the program installs at start-up: what the system expects of it.
//
// - setSignalHandler(folder, callback) handles SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and
//   uncaught C++ exceptions. On a crash it writes one crash log into folder (made with its
//   parents when missing). Inside the crashed process it does nothing but system calls that are
//   safe in a signal handler: its heap and locks may be broken. With a callback it then starts
//   the program file again (/proc/self/exe) with the crashed process's command line and
//   environment, the crash's facts added, and waits until that process has ended; there
//   takePendingCrash() hands the facts to main, which calls callback(logFile, written) in a
//   fresh process and ends; written is false when the log could not be made or written whole.
//   Afterwards the crashed process restores the signal dispositions found when the handler was
//   first installed and raises the signal again, so it ends by it (a core dump, a sanitizer's
//   report, status 128 + n); an uncaught exception ends in abort(). Without an application
//   object (a crash after it was destroyed, as a leak checker's abort at exit) there is no
//   callback, only the log; nor in a process that was started to report a crash and did not
//   take it over.
// - Called again (as the callback does, with no callback) it replaces folder and callback. A
//   fault inside the handler itself ends the process at once. A crash on another thread
//   meanwhile waits for the first to end the process.
// - The log: "<folder>/<yyyyMMdd_HHmmss> <application name> Crash.log" (a name already taken
//   gets "_2", "_3", ... before ".log"), opened exclusively. Line 1 "<application name>
//   v<version>" (as the application object holds them at install time), line 2 the local date
//   and time, line 3 empty, line 4 the reason ("SIGSEGV: Segmentation fault", "Uncaught
//   exception std::runtime_error"), line 5 empty, then one line per stack frame from the
//   faulting one on: "[n] 0x<16 hex digits> <function> at <file>:<line>", or "?? ??:0" where
//   nothing is known.
// - The exception's what() goes to Qt's message log at warning level before the log is made.
// - Frames are captured with async-signal-safe calls only; what needs the heap is prepared at
//   install time. Locations come from binutils' addr2line, run as a separate process (started
//   without fork handlers) on each module's offsets taken from /proc/self/maps, within 5
//   seconds in all; beyond that every frame reads "?? ??:0".
// - The alternate signal stack (for a stack overflow) belongs to the installing thread; a
//   stack overflow of another thread ends the process without a log.
// - An abort that is no crash (a fatal message, after its box) resets SIGABRT to its default
//   disposition first.

#include <QString>
#include <QtGlobal>

namespace asmCrashReport {

using CrashCallback = void (*)(const QString& logFile, bool written);

void setSignalHandler(const QString& folder, CrashCallback callback = nullptr);

// The crash that a process was started to report: the crashed process's id, its crash log and
// whether that was written.
struct PendingCrash
{
    qint64 processId = 0;
    QString logFile;
    bool written = false;
};

// True in a process that the handler started to report a crash, with the crash's facts. main
// asks first thing once its application object is made: such a process runs the callback and
// ends. The facts leave the environment, so that what this process starts reports nothing.
bool takePendingCrash(PendingCrash* crash);

} // namespace asmCrashReport

// Built into the test binaries only under ThreadSanitizer.
//
// ThreadSanitizer sees the synchronisation that is compiled with it or that it intercepts (pthread
// calls, std::atomic in our own code). Debian's Qt 5 is built without it: QMutex and QSemaphore
// wait on futexes inside libQt5Core, and QThread::wait, isRunning and isFinished read the thread's
// state under such a mutex (wait returns at once when the thread has already ended). Every access
// that they order then looks like a race. These definitions come first for every library of the
// process (the executable exports them); each calls Qt's own and tells ThreadSanitizer what it
// orders: an unlock, a semaphore release and the end of a thread's run release, a lock, an
// acquire and a wait that sees the thread ended acquire. Races in our own code stay visible.

#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QVariant>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" {
void __tsan_acquire(void* address);
void __tsan_release(void* address);
}

namespace {

// Qt's own definition of a function defined here: the next one after the executable.
template <class Function> Function qtFunction(const char* mangled)
{
    void* const symbol = ::dlsym(RTLD_NEXT, mangled);
    if (symbol == nullptr) {
        std::fprintf(stderr, "QtSyncForTsan: %s not found in Qt\n", mangled);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

void acquired(const void* object)
{
    __tsan_acquire(const_cast<void*>(object));
}

void released(const void* object)
{
    __tsan_release(const_cast<void*>(object));
}

// The end of a thread's run, seen by a wait that returns true or a check that finds it ended.
void threadEnded(const QThread* thread)
{
    acquired(thread);
}

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto qt = qtFunction<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    qt(this);
    acquired(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto qt = qtFunction<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = qt(this, timeout);
    if (locked)
        acquired(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto qt = qtFunction<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    released(this);
    qt(this);
}

void QSemaphore::acquire(int n)
{
    static const auto qt = qtFunction<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7acquireEi");
    qt(this, n);
    acquired(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static const auto qt = qtFunction<bool (*)(QSemaphore*, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool taken = qt(this, n);
    if (taken)
        acquired(this);
    return taken;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto qt
        = qtFunction<bool (*)(QSemaphore*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool taken = qt(this, n, timeout);
    if (taken)
        acquired(this);
    return taken;
}

void QSemaphore::release(int n)
{
    static const auto qt = qtFunction<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7releaseEi");
    released(this);
    qt(this, n);
}

void QThread::start(Priority priority)
{
    static const auto qt = qtFunction<void (*)(QThread*, Priority)>(
        "_ZN7QThread5startENS_8PriorityE");
    // "finished" is emitted on the thread itself once its run has returned, before Qt marks it
    // ended and wakes the waiters. A thread may be started again: one connection is enough.
    static const char* const hooked = "_scopelix_tsan_finished";
    if (!property(hooked).toBool()) {
        setProperty(hooked, true);
        QObject::connect(
            this, &QThread::finished, this, [this] { released(this); }, Qt::DirectConnection);
    }
    qt(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto qt
        = qtFunction<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = qt(this, deadline);
    if (ended)
        threadEnded(this);
    return ended;
}

bool QThread::wait(unsigned long time)
{
    static const auto qt = qtFunction<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = qt(this, time);
    if (ended)
        threadEnded(this);
    return ended;
}

bool QThread::isFinished() const
{
    static const auto qt = qtFunction<bool (*)(const QThread*)>("_ZNK7QThread10isFinishedEv");
    const bool finished = qt(this);
    if (finished)
        threadEnded(this);
    return finished;
}

bool QThread::isRunning() const
{
    static const auto qt = qtFunction<bool (*)(const QThread*)>("_ZNK7QThread9isRunningEv");
    const bool running = qt(this);
    if (!running)
        threadEnded(this);
    return running;
}

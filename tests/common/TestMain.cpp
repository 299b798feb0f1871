// Entry point of every GoogleTest binary: a Qt application object first (the code under test
// logs through Qt and uses its event loop), then the C runtime's numeric locale back to "C",
// which the application object changed from the environment.

#include <gtest/gtest.h>

#ifdef SCOPELIX_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The other threads of this process, and whether each of them sleeps ("S" in its stat line).
struct OtherThreads
{
    std::vector<long> ids;
    bool allAsleep = true;

    bool operator==(const OtherThreads& other) const
    {
        return ids == other.ids && allAsleep == other.allAsleep;
    }
};

OtherThreads otherThreads()
{
    OtherThreads threads;
    DIR* folder = opendir("/proc/self/task");
    if (folder == nullptr)
        return threads;
    const long self = static_cast<long>(gettid());
    while (const dirent* entry = readdir(folder)) {
        const long id = std::strtol(entry->d_name, nullptr, 10);
        if (id <= 0 || id == self)
            continue;
        threads.ids.push_back(id);
        // "<id> (<name>) <state> ...": the name may hold spaces and parentheses, the state
        // follows the last ')'.
        const std::string path = "/proc/self/task/" + std::to_string(id) + "/stat";
        if (FILE* stat = std::fopen(path.c_str(), "r")) {
            char line[512] = {};
            const size_t length = std::fread(line, 1, sizeof line - 1, stat);
            std::fclose(stat);
            const std::string text(line, length);
            const size_t close = text.rfind(')');
            if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'S')
                threads.allAsleep = false;
        }
        // A thread whose stat is gone has ended between the two reads.
    }
    closedir(folder);
    std::sort(threads.ids.begin(), threads.ids.end());
    return threads;
}

// Qt's threads are detached: QThread::wait(), and the global thread pool's wait when the
// application object ends, return before the thread itself has left the C library. The leak check
// at exit stops every thread of the process and reads their stacks; one still on its way out then
// can bring down the checker itself ("Tracer caught signal 11"). So before returning, main waits
// until the other threads have settled: the same threads, each asleep (the interpreter's
// interrupter, idle workers), in three reads in a row, or five seconds at the most. It changes no
// result; it only keeps the exit of a passing run from failing.
void waitForThreadsOnTheirWayOut()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    OtherThreads last = otherThreads();
    int steady = 0;
    while (steady < 3 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const OtherThreads now = otherThreads();
        steady = now == last && now.allAsleep ? steady + 1 : 0;
        last = now;
    }
}

} // namespace

int main(int argc, char** argv)
{
    int status = 0;
    {
        TestApplication app(argc, argv);
        setlocale(LC_NUMERIC, "C");
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    waitForThreadsOnTheirWayOut();
    return status;
}

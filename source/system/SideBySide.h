#pragma once

// Work in parts on several threads at once, for the few steps of the GUI thread that read tens
// of millions of samples (an axis's range, a curve's first draw) and would stall the window.

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

// Calls work(i) for every i below count, on this thread and up to idealThreadCount() - 1 helper
// threads, each taking the next index in turn; returns when every call has returned. With a
// single part, or where the system starts no helper, this thread does all of it.
template <class Work>
void runSideBySide(std::size_t count, Work&& work)
{
    const int threads = int(std::min<std::size_t>(count, std::size_t(QThread::idealThreadCount())));
    std::atomic<std::size_t> next { 0 };
    const auto take = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> helpers;
    if (threads > 1)
        helpers.reserve(std::size_t(threads - 1));
    try {
        for (int t = 1; t < threads; ++t)
            helpers.emplace_back(take);
    } catch (const std::exception&) {
        // Fewer helpers than asked for (no thread left to the process, no memory for one's
        // state): the ones started and this thread share the parts.
    }
    take();
    for (std::thread& helper : helpers)
        helper.join();
}

#include "SampleBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>

namespace SampleBuffer {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

struct Pool
{
    std::mutex mutex;
    // Oldest first; the oldest go when the pool is full.
    std::deque<std::vector<double>> buffers;
    std::size_t bytes = 0;
};

Pool& pool()
{
    // Never destroyed: wrappers of an evaluation that outlived its wait may still give back.
    static Pool* instance = new Pool;
    return *instance;
}

std::size_t bytesOf(const std::vector<double>& values)
{
    return values.capacity() * sizeof(double);
}

void adviseHugePages(const std::vector<double>& values)
{
    // Only the whole huge pages inside the block: its edges may belong to other blocks. Advice
    // only: where huge pages are off, the vector works as before.
    const auto start = reinterpret_cast<std::uintptr_t>(values.data());
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + bytesOf(values)) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

std::vector<double> reserved(std::size_t n)
{
    std::vector<double> values;
    if (n * sizeof(double) < kLargeBytes) {
        values.reserve(n);
        return values;
    }
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        // The smallest that fits, and not one far too large for n.
        auto best = p.buffers.end();
        for (auto it = p.buffers.begin(); it != p.buffers.end(); ++it) {
            if (it->capacity() >= n && it->capacity() <= 2 * n
                && (best == p.buffers.end() || it->capacity() < best->capacity()))
                best = it;
        }
        if (best != p.buffers.end()) {
            values = std::move(*best);
            p.buffers.erase(best);
            p.bytes -= bytesOf(values);
        }
    }
    if (values.capacity() < n) {
        values.reserve(n);
        adviseHugePages(values);
    }
    values.clear();
    return values;
}

std::vector<double> copy(const double* first, std::size_t n)
{
    std::vector<double> values = reserved(n);
    values.insert(values.end(), first, first + n);
    return values;
}

void recycle(std::vector<double>&& values)
{
    std::vector<double> taken = std::move(values);
    values.clear();
    const std::size_t bytes = bytesOf(taken);
    if (bytes < kLargeBytes || bytes > kPoolBytes)
        return;
    std::deque<std::vector<double>> dropped;
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> lock(p.mutex);
        p.buffers.push_back(std::move(taken));
        p.bytes += bytes;
        while (p.bytes > kPoolBytes) {
            p.bytes -= bytesOf(p.buffers.front());
            dropped.push_back(std::move(p.buffers.front()));
            p.buffers.pop_front();
        }
    }
    // Freed outside the lock.
}

} // namespace SampleBuffer

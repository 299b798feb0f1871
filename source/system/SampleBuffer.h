#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// Storage of large sample vectors for formula evaluations and sample copies. A vector of ten
// million samples written for the first time costs some twenty thousand page faults, more than
// the arithmetic on it. So large vectors are asked to be backed by the kernel's huge pages, and
// the storage of large vectors that are done with is kept for the next ones (at most kPoolBytes
// in all): repeated evaluations over long signals then write into memory that is already there.
// Thread-safe.
namespace SampleBuffer {

// Vectors of at least this many bytes are large.
constexpr std::size_t kLargeBytes = std::size_t(4) << 20;
constexpr std::size_t kPoolBytes = std::size_t(1) << 30;

// An empty vector with room for n values.
std::vector<double> reserved(std::size_t n);
// A copy of the n values at first.
std::vector<double> copy(const double* first, std::size_t n);
// Takes the storage of values for later reserved() calls (small vectors are simply freed).
void recycle(std::vector<double>&& values);

// Samples shared between the IO that holds them, the channels made from it, their curves and
// exports. Nobody writes to a vector that another holder sees: a writer takes a copy first
// (MyIO does that), so a reader may keep it as long as it likes without any lock.
using Shared = std::shared_ptr<const std::vector<double>>;

} // namespace SampleBuffer

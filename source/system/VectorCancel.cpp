/*
 * Keeps the stop request in one process-wide atomic flag, read and written with relaxed ordering;
 * check turns a set flag into a VectorCancelled exception.
 */
#include "VectorCancel.h"

#include <atomic>

namespace {
std::atomic<bool> sRequested { false };
} // namespace

void VectorCancel::request()
{
    sRequested.store(true, std::memory_order_relaxed);
}

void VectorCancel::clear()
{
    sRequested.store(false, std::memory_order_relaxed);
}

bool VectorCancel::isRequested()
{
    return sRequested.load(std::memory_order_relaxed);
}

void VectorCancel::check()
{
    if (isRequested())
        throw VectorCancelled();
}

VectorCancelled::VectorCancelled()
    : std::runtime_error("Calculation aborted")
{
}

VectorCancelled::~VectorCancelled() = default;

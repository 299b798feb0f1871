#pragma once

// Large arrays of a conversion. A trace of a million frames makes hundreds of megabytes of
// samples; touched page by page that memory costs more than the decoding itself, so the arrays
// ask the kernel for huge pages where it offers them (transparent huge pages, "madvise").

#include <cstddef>
#include <vector>

// Advises the kernel to back the whole pages of [data, data + bytes) with huge pages; nothing
// for small ranges or where the kernel does not offer them.
void AdviseHugePages(const void* data, std::size_t bytes);

// Reserves room for `count` elements and advises huge pages for it.
template <class T> void ReserveLarge(std::vector<T>& array, std::size_t count)
{
    array.reserve(count);
    AdviseHugePages(array.data(), array.capacity() * sizeof(T));
}

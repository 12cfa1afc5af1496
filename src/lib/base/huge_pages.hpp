// Large buffers asked of the system in huge pages. Fresh memory is slow to
// touch one 4 KiB page at a time (on a virtual machine some 3 ms a
// megabyte: a 4K screen's pixels cost 100 ms before anything is drawn);
// touched 2 MiB at a time it takes about a tenth of that.
#pragma once

#include <cstddef>
#include <vector>

namespace orvanta {

// Buffers kept after their use for the next one (so that it need not touch
// fresh memory) are kept only up to this size: a 2560 x 1600 screen's
// pixels. A larger screen's go when their use ends; in huge pages its fresh
// memory costs the next capture tens of milliseconds, kept it would be some
// 100 MB for a while after every capture of a 4K screen.
inline constexpr size_t kKeptBufferLimitBytes = size_t(16) << 20;

// Asks for huge pages under the whole 2 MiB pages of [data, data + bytes)
// not touched yet. Only advice: nothing happens where the system has none.
void prefer_huge_pages(void* data, size_t bytes);

// Room for `count` elements, without touching it: a buffer that has to grow
// gets its new memory in huge pages. What the buffer holds stays.
template <class T>
void reserve_in_huge_pages(std::vector<T>& buffer, size_t count) {
    if (buffer.capacity() >= count) return;
    buffer.reserve(count);
    prefer_huge_pages(buffer.data(), buffer.capacity() * sizeof(T));
}

}  // namespace orvanta

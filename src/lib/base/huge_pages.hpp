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

// The room to ask the allocator for when `bytes` are needed: from 2 MiB on,
// up to 4 KiB short of a whole number of 2 MiB pages (that 4 KiB is for the
// allocator's own header). The allocator maps a buffer that large on its
// own, and the system lays a mapping of whole 2 MiB pages on their
// boundaries: every page of the buffer can be huge, its first and last
// too, where a buffer that shares them with other memory gets up to 4 MiB
// of 4 KiB pages there.
size_t huge_page_room(size_t bytes);

// Asks for huge pages under [data, data + bytes) while it is not touched
// yet: under its whole 2 MiB pages, and when it starts and ends within the
// first and last 4 KiB of 2 MiB pages (a mapping of its own, as
// huge_page_room lays it out) under those two as well, the first made huge
// at once (the allocator has written its header there). Only advice:
// nothing happens where the system has none.
void prefer_huge_pages(void* data, size_t bytes);

// Room for at least `count` elements, without touching it: a buffer that
// has to grow gets its new memory in huge pages. What it holds stays.
template <class T>
void reserve_in_huge_pages(std::vector<T>& buffer, size_t count) {
    if (buffer.capacity() >= count) return;
    buffer.reserve(huge_page_room(count * sizeof(T)) / sizeof(T));
    prefer_huge_pages(buffer.data(), buffer.capacity() * sizeof(T));
}

}  // namespace orvanta

#include "base/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace orvanta {

namespace {
constexpr uintptr_t kHuge = uintptr_t(2) << 20;
constexpr uintptr_t kPage = uintptr_t(4) << 10;

uintptr_t down(uintptr_t at) { return at & ~(kHuge - 1); }
uintptr_t up(uintptr_t at) { return (at + kHuge - 1) & ~(kHuge - 1); }
}  // namespace

size_t huge_page_room(size_t bytes) {
    if (bytes < kHuge || bytes > SIZE_MAX - 2 * kHuge) return bytes;
    return up(bytes + kPage) - kPage;
}

void prefer_huge_pages(void* data, size_t bytes) {
    const auto at = reinterpret_cast<uintptr_t>(data);
    const bool own = bytes >= kHuge && at - down(at) < kPage && up(at + bytes) - (at + bytes) < kPage;
    const uintptr_t begin = own ? down(at) : up(at), end = own ? up(at + bytes) : down(at + bytes);
    if (end <= begin) return;
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    if (own) madvise(reinterpret_cast<void*>(begin), kHuge, MADV_COLLAPSE);
}

}  // namespace orvanta

/*
 * Advises the kernel to back a buffer's whole 2 MiB pages with huge ones.
 */
#include "base/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace orvanta {

void prefer_huge_pages(void* data, size_t bytes) {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    auto begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    // From 3 to 5 MiB both ends round to 4, leaving nothing to advise.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace orvanta

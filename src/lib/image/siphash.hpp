// SipHash-1-3 (one compression round per 8-byte word, three finalisation
// rounds), 64-bit output. Fast keyed hashing for change detection; not for
// security.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvanta::image {

// Streaming form: feeding a message in any split gives the same hash as
// feeding it whole.
class SipHash13 {
public:
    explicit SipHash13(uint64_t k0 = 0, uint64_t k1 = 0);
    void update(const void* data, size_t n);
    uint64_t finish() const;

private:
    uint64_t v0_, v1_, v2_, v3_;
    uint64_t tail_ = 0;      // pending bytes, little-endian, fewer than 8
    unsigned tail_len_ = 0;
    uint64_t total_ = 0;     // bytes fed so far
};

uint64_t siphash13(const void* data, size_t n, uint64_t k0 = 0, uint64_t k1 = 0);

}  // namespace orvanta::image

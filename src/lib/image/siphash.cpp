/*
 * Hashes a byte stream in eight-byte little-endian words. The update calls mix whole words into
 * the state and keep leftover bytes for the next call; finish works on a copy of the state, so
 * more data may still follow it.
 */
#include "image/siphash.hpp"

#include <cstring>

namespace orvanta::image {

namespace {

// b must stay within 1 to 63, because a shift by 64 is undefined.
inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
    uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
    void compress(uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
    uint64_t finalize(uint64_t last) {
        compress(last);
        v2 ^= 0xff;
        round();
        round();
        round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

// Copies the bytes because p may be unaligned; the swap gives big-endian machines the same hash.
inline uint64_t load_le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

}  // namespace

SipHash13::SipHash13(uint64_t k0, uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHash13::update(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    total_ += n;
    State s{v0_, v1_, v2_, v3_};
    // Top up a pending partial word first.
    while (tail_len_ != 0 && n != 0) {
        tail_ |= uint64_t(*p++) << (8 * tail_len_);
        --n;
        if (++tail_len_ == 8) {
            s.compress(tail_);
            tail_ = 0;
            tail_len_ = 0;
        }
    }
    for (; n >= 8; n -= 8, p += 8) s.compress(load_le64(p));
    // Bytes are left here only if the pending word is empty, so at most seven are stored.
    for (size_t i = 0; i < n; ++i) tail_ |= uint64_t(p[i]) << (8 * tail_len_++);
    v0_ = s.v0;
    v1_ = s.v1;
    v2_ = s.v2;
    v3_ = s.v3;
}

uint64_t SipHash13::finish() const {
    State s{v0_, v1_, v2_, v3_};
    // The tail fills at most seven bytes, leaving the top one for the length modulo 256: 300 bytes
    // give 44.
    return s.finalize(tail_ | (total_ << 56));
}

uint64_t siphash13(const void* data, size_t n, uint64_t k0, uint64_t k1) {
    SipHash13 h(k0, k1);
    h.update(data, n);
    return h.finish();
}

}  // namespace orvanta::image

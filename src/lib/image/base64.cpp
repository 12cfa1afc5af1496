#include "image/base64.hpp"

#include <array>
#include <cstring>

#include <fmt/format.h>

namespace orvanta::image {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kInvalid = 0xFF;
constexpr uint8_t kPad = '=';

constexpr std::array<uint8_t, 256> make_decode_table() {
    std::array<uint8_t, 256> t{};
    for (auto& v : t) v = kInvalid;
    for (uint8_t i = 0; i < 64; ++i) t[uint8_t(kAlphabet[i])] = i;
    return t;
}
constexpr auto kDecode = make_decode_table();

// Pairs of symbols for one 12-bit group, so encoding does one lookup per
// 12 bits instead of per 6.
struct PairTable {
    std::array<uint16_t, 4096> pairs{};
    PairTable() {
        for (unsigned i = 0; i < 4096; ++i) {
            char two[2] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
            std::memcpy(&pairs[i], two, 2);
        }
    }
};
const PairTable& pair_table() {
    static const PairTable table;
    return table;
}

Error invalid_symbol(size_t offset, uint8_t byte) {
    return error(fmt::format("Invalid symbol {}, offset {}.", byte, offset));
}

// The first symbol of text[begin, end) outside the alphabet.
Error first_invalid(const uint8_t* in, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i)
        if (kDecode[in[i]] == kInvalid) return invalid_symbol(i, in[i]);
    return invalid_symbol(begin, in[begin]);  // not reached: the caller saw one
}

}  // namespace

std::string base64_encode(std::span<const uint8_t> bytes) {
    const size_t n = bytes.size();
    std::string out((n + 2) / 3 * 4, '\0');
    const uint8_t* in = bytes.data();
    char* o = out.data();
    const auto& pairs = pair_table().pairs;
    size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        std::memcpy(o, &pairs[v >> 12], 2);
        std::memcpy(o + 2, &pairs[v & 0xFFF], 2);
    }
    if (n - i == 1) {
        uint32_t v = uint32_t(in[i]) << 16;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = '=';
        o[3] = '=';
    } else if (n - i == 2) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = '=';
    }
    return out;
}

Result<std::vector<uint8_t>> base64_decode(std::string_view text) {
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    if (n == 0) return std::vector<uint8_t>{};

    const size_t rem = n % 4;
    // A stray single symbol at the end (such as a newline) is named first.
    if (rem == 1 && in[n - 1] != kPad && kDecode[in[n - 1]] == kInvalid)
        return invalid_symbol(n - 1, in[n - 1]);

    // Every complete quad but the last decodes without padding; the last
    // one (complete or not) may hold it and is checked apart.
    const size_t body = rem == 0 ? n - 4 : n - rem;
    std::vector<uint8_t> out(body / 4 * 3 + 3);
    uint8_t* o = out.data();
    for (size_t i = 0; i < body; i += 4, o += 3) {
        const uint32_t a = kDecode[in[i]], b = kDecode[in[i + 1]];
        const uint32_t c = kDecode[in[i + 2]], d = kDecode[in[i + 3]];
        if ((a | b | c | d) & 0x80) return first_invalid(in, i, i + 4);
        const uint32_t v = a << 18 | b << 12 | c << 6 | d;
        o[0] = uint8_t(v >> 16);
        o[1] = uint8_t(v >> 8);
        o[2] = uint8_t(v);
    }

    // The tail: up to four symbols, padding only after the second symbol
    // and nothing but padding after the first "=".
    uint32_t morsels[4] = {0, 0, 0, 0};
    size_t count = 0, pads = 0, first_pad = 0;
    uint8_t last_symbol = 0;
    for (size_t i = body; i < n; ++i) {
        const uint8_t byte = in[i];
        if (byte == kPad) {
            if (i - body < 2) return invalid_symbol(i, byte);
            if (pads == 0) first_pad = i;
            ++pads;
            continue;
        }
        if (pads > 0) return invalid_symbol(first_pad, kPad);
        if (kDecode[byte] == kInvalid) return invalid_symbol(i, byte);
        last_symbol = byte;
        morsels[count++] = kDecode[byte];
    }
    if (count < 2) return error(fmt::format("Invalid input length: {}", body + count));
    if ((pads + count) % 4 != 0) return error("Invalid padding");

    const size_t tail_bytes = count * 6 / 8;
    const uint32_t bits = morsels[0] << 26 | morsels[1] << 20 | morsels[2] << 14 | morsels[3] << 8;
    if ((bits & (~0u >> (tail_bytes * 8))) != 0)
        return error(fmt::format("Invalid last symbol {}, offset {}.", last_symbol, body + count - 1));
    for (size_t k = 0; k < tail_bytes; ++k) o[k] = uint8_t(bits >> (24 - 8 * k));
    out.resize(size_t(o - out.data()) + tail_bytes);
    return out;
}

}  // namespace orvanta::image

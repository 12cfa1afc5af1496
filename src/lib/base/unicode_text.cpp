#include "base/unicode_text.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

namespace orvanta {

namespace {

struct CaseRun {
    char32_t first, last;
    int stride, delta;
};
struct MultiCase {
    char32_t from;
    char32_t to[3];
};
struct CodeRange {
    char32_t first, last;
};

#include "base/unicode_case_data.inc"

constexpr char32_t kReplacement = 0xFFFD;

// One decoded code point, or the length of the invalid subpart to skip.
struct Decoded {
    std::optional<char32_t> code_point;
    size_t length;
};

// Decodes the sequence at the start of `s` (not empty). An invalid sequence
// reports the maximal subpart: the longest prefix that could start a valid
// sequence, at least one byte.
Decoded decode_one(std::string_view s) {
    auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return {b0, 1};
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // no overlong forms
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return {std::nullopt, 1};
    }
    size_t i = 1;
    for (; i <= need; ++i) {
        if (i >= s.size()) return {std::nullopt, i};
        auto b = static_cast<unsigned char>(s[i]);
        if (b < lo || b > hi) return {std::nullopt, i};
        cp = (cp << 6) | (b & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return {cp, i};
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

template <size_t N>
bool in_ranges(const CodeRange (&ranges)[N], char32_t cp) {
    auto it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                               [](char32_t c, const CodeRange& r) { return c < r.first; });
    return it != std::begin(ranges) && cp <= std::prev(it)->last;
}

bool is_cased(char32_t cp) { return in_ranges(kCased, cp); }
bool is_case_ignorable(char32_t cp) { return in_ranges(kCaseIgnorable, cp); }

// The one-code-point mapping of `cp` in `runs`, or `cp` itself.
template <size_t N>
char32_t simple_map(const CaseRun (&runs)[N], char32_t cp) {
    auto it = std::upper_bound(std::begin(runs), std::end(runs), cp,
                               [](char32_t c, const CaseRun& r) { return c < r.first; });
    if (it == std::begin(runs)) return cp;
    const CaseRun& run = *std::prev(it);
    if (cp > run.last || (cp - run.first) % char32_t(run.stride) != 0) return cp;
    return char32_t(int32_t(cp) + run.delta);
}

// The multi-code-point mapping of `cp` in `multi` (sorted by code point), or
// null.
template <size_t N>
const MultiCase* multi_map(const MultiCase (&multi)[N], char32_t cp) {
    auto it = std::lower_bound(std::begin(multi), std::end(multi), cp,
                               [](const MultiCase& m, char32_t c) { return m.from < c; });
    return it != std::end(multi) && it->from == cp ? it : nullptr;
}

void append_mapping(std::string& out, const MultiCase& m) {
    for (char32_t c : m.to) {
        if (c != 0) append_utf8(out, c);
    }
}

// Valid code points of `text` in order; invalid bytes are skipped.
std::u32string code_points(std::string_view text) {
    std::u32string out;
    while (!text.empty()) {
        Decoded d = decode_one(text);
        if (d.code_point) out.push_back(*d.code_point);
        text.remove_prefix(d.length);
    }
    return out;
}

// Final sigma: a capital sigma preceded by a cased letter (case-ignorable
// characters between them skipped) and not followed by one lower-cases to
// U+03C2 instead of U+03C3.
bool is_final_sigma(const std::u32string& cps, size_t at) {
    auto cased_after_ignorables = [](auto begin, auto end) {
        auto it = std::find_if_not(begin, end, is_case_ignorable);
        return it != end && is_cased(*it);
    };
    return cased_after_ignorables(cps.rbegin() + std::ptrdiff_t(cps.size() - at), cps.rend()) &&
           !cased_after_ignorables(cps.begin() + std::ptrdiff_t(at + 1), cps.end());
}

bool is_white_space(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        Decoded d = decode_one(bytes);
        if (d.code_point) {
            out.append(bytes.substr(0, d.length));
        } else {
            append_utf8(out, kReplacement);
        }
        bytes.remove_prefix(d.length);
    }
    return out;
}

std::string to_lower(std::string_view text) {
    const std::u32string cps = code_points(text);
    std::string out;
    out.reserve(text.size());
    size_t index = 0;  // position of the next valid code point in cps
    while (!text.empty()) {
        Decoded d = decode_one(text);
        if (!d.code_point) {
            out.append(text.substr(0, d.length));
        } else {
            char32_t cp = *d.code_point;
            if (const MultiCase* multi = multi_map(kMultiLower, cp)) {
                append_mapping(out, *multi);
            } else if (cp == 0x03A3) {
                append_utf8(out, is_final_sigma(cps, index) ? 0x03C2 : 0x03C3);
            } else {
                append_utf8(out, simple_map(kLowerRuns, cp));
            }
            ++index;
        }
        text.remove_prefix(d.length);
    }
    return out;
}

std::string to_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        Decoded d = decode_one(text);
        if (!d.code_point) {
            out.append(text.substr(0, d.length));
        } else if (const MultiCase* multi = multi_map(kMultiUpper, *d.code_point)) {
            append_mapping(out, *multi);
        } else {
            append_utf8(out, simple_map(kUpperRuns, *d.code_point));
        }
        text.remove_prefix(d.length);
    }
    return out;
}

std::string_view trim_white_space(std::string_view text) {
    // Leading: decode forward.
    while (!text.empty()) {
        Decoded d = decode_one(text);
        if (!d.code_point || !is_white_space(*d.code_point)) break;
        text.remove_prefix(d.length);
    }
    // Trailing: step back over continuation bytes to each code point's start.
    while (!text.empty()) {
        size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        Decoded d = decode_one(text.substr(start));
        if (!d.code_point || start + d.length != text.size() || !is_white_space(*d.code_point)) {
            break;
        }
        text.remove_suffix(d.length);
    }
    return text;
}

}  // namespace orvanta

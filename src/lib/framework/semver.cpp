/*
 * Turns version text into numbers and suffix strings, writes it back, and ranks two versions.
 * parse_version cuts the suffixes off first and then reads three numbers, while the helpers refuse
 * malformed parts. compare_versions leans on that checking: it compares numeric pre-release
 * identifiers as text, which orders them correctly as long as they carry no leading zeros.
 */
#include "framework/semver.hpp"

#include <charconv>
#include <vector>

#include <fmt/format.h>

namespace orvanta::framework {

namespace {

// Accepts "0" but not "01". The end-pointer check refuses trailing characters, as in "1x", and a
// value beyond 64 bits fails through the error code.
bool parse_number(std::string_view s, uint64_t& out) {
    if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// The flag applies the leading-zero rule to all-digit identifiers: with it "01" fails, while "0"
// and "01a" pass.
bool valid_identifiers(std::string_view s, bool numeric_no_leading_zero) {
    if (s.empty()) return false;
    size_t start = 0;
    // Equality is let in so that a trailing dot, as in "rc.", yields one last empty identifier and
    // is refused.
    while (start <= s.size()) {
        size_t dot = s.find('.', start);
        auto id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty()) return false;
        bool numeric = true;
        for (char c : id) {
            bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            if (!alnum) return false;
            if (c < '0' || c > '9') numeric = false;
        }
        if (numeric_no_leading_zero && numeric && id.size() > 1 && id[0] == '0') return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return true;
}

// The parts are views into the caller's text, which must outlive them. Empty parts are kept:
// "1..2" gives three, and empty text gives one.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        out.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

bool is_numeric(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

}  // namespace

std::string Version::to_string() const {
    auto text = fmt::format("{}.{}.{}", major, minor, patch);
    if (!pre.empty()) text += "-" + pre;
    if (!build.empty()) text += "+" + build;
    return text;
}

Result<Version> parse_version(std::string_view text) {
    auto bad = [&] { return error(fmt::format("invalid version `{}`", text)); };
    std::string_view s = text;
    if (!s.empty() && s[0] == 'v') s.remove_prefix(1);
    Version v;
    // Build metadata may itself contain "-", so it is cut off first: in "1.0.0+a-b" the dash
    // search would otherwise split the build part.
    if (auto plus = s.find('+'); plus != std::string_view::npos) {
        v.build = std::string(s.substr(plus + 1));
        if (!valid_identifiers(v.build, false)) return bad();
        s = s.substr(0, plus);
    }
    if (auto dash = s.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(s.substr(dash + 1));
        if (!valid_identifiers(v.pre, true)) return bad();
        s = s.substr(0, dash);
    }
    auto parts = split_dots(s);
    if (parts.size() != 3) return bad();
    if (!parse_number(parts[0], v.major) || !parse_number(parts[1], v.minor) || !parse_number(parts[2], v.patch))
        return bad();
    return v;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A pre-release ranks below the release itself.
    if (a.pre.empty() || b.pre.empty()) {
        if (a.pre.empty() && b.pre.empty()) return std::strong_ordering::equal;
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    auto ia = split_dots(a.pre), ib = split_dots(b.pre);
    for (size_t i = 0; i < ia.size() && i < ib.size(); ++i) {
        bool na = is_numeric(ia[i]), nb = is_numeric(ib[i]);
        if (na && nb) {
            // The longer number is the larger, so 9 ranks below 10 by length alone; equal lengths
            // compare digit by digit. Nothing is converted, so long numbers cannot overflow.
            if (ia[i].size() != ib[i].size()) return ia[i].size() <=> ib[i].size();
            if (auto c = ia[i].compare(ib[i]); c != 0) return c <=> 0;
        } else if (na != nb) {
            return na ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = ia[i].compare(ib[i]); c != 0) {
            return c <=> 0;
        }
    }
    // When the shared identifiers are equal the longer list ranks higher: "alpha" comes before
    // "alpha.1".
    return ia.size() <=> ib.size();
}

}  // namespace orvanta::framework

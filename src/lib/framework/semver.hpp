// Semantic versions: parsing and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orvanta::framework {

struct Version {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::string pre;    // pre-release identifiers, without the "-"
    std::string build;  // build metadata, without the "+"; ignored by comparisons

    std::string to_string() const;
};

// Strict MAJOR.MINOR.PATCH[-pre][+build]; a leading "v" is accepted.
Result<Version> parse_version(std::string_view text);

// Precedence by the semantic versioning rules (build metadata ignored).
std::strong_ordering compare_versions(const Version& a, const Version& b);

}  // namespace orvanta::framework

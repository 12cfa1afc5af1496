/*
 * Checks which texts parse as versions and how parsed versions rank, using tables of samples.
 */
#include <gtest/gtest.h>

#include "framework/semver.hpp"

using orvanta::framework::compare_versions;
using orvanta::framework::parse_version;

TEST(Semver, Parsing) {
    for (auto* good : {"0.11.19", "1.0.0-alpha.1", "1.0.0+build.5", "v2.3.4", "10.20.30-rc.1+meta"})
        EXPECT_TRUE(parse_version(good)) << good;
    // A leading zero spoils 01.2.3 and 1.2.3-01; an empty suffix spoils 1.2.3- and 1.2.3+.
    for (auto* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+", " 1.2.3"})
        EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(Semver, Precedence) {
    // Each version ranks below the next.
    const char* order[] = {"0.9.9",         "0.11.9",        "0.11.19-alpha", "0.11.19-alpha.1", "0.11.19-alpha.beta",
                           "0.11.19-beta",  "0.11.19-beta.2", "0.11.19-beta.11", "0.11.19-rc.1",    "0.11.19",
                           "0.11.20",       "1.0.0"};
    // Neighbours are compared both ways round, so the sign must flip. beta.2 before beta.11 needs
    // numeric comparison.
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        auto a = *parse_version(order[i]), b = *parse_version(order[i + 1]);
        EXPECT_TRUE(compare_versions(a, b) < 0) << order[i] << " < " << order[i + 1];
        EXPECT_TRUE(compare_versions(b, a) > 0);
    }
    // Build metadata does not count in the ranking.
    EXPECT_TRUE(compare_versions(*parse_version("1.2.3+a"), *parse_version("1.2.3+b")) == 0);
}

// The release record from the update server and the update decision.
#include <cstdlib>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/plugins/updater_plugin.hpp"
#include "framework/updater/release.hpp"

using namespace orvanta::framework;
using namespace orvanta::framework::updater;
using testing::HasSubstr;

namespace {

// The tests below compare these literals, so a changed version, note or signature must be changed
// there too. The other platform's entry stands first, so code that merely took the first entry
// would fail.
const char* kRecord = R"({
  "version": "0.11.20",
  "notes": "Faster captures",
  "pub_date": "2025-03-01T10:00:00Z",
  "platforms": {
    "darwin-x86_64": {"url": "https://example.test/mac.tar.gz", "signature": "c2ln"},
    "linux-x86_64": {"url": "https://example.test/orvanta.tar.gz", "signature": "c2lnbmF0dXJl"}
  }
})";

}  // namespace

// The expected URL and signature come from the linux-x86_64 entry, so these checks hold for a
// build on that platform. The ASSERT lines come before the values they guard are dereferenced,
// since a failed ASSERT leaves the test at once.
TEST(Release, ParsesTheRecordAndPicksThisPlatform) {
    auto release = parse_release(kRecord);
    ASSERT_TRUE(release) << release.error();
    EXPECT_EQ(release->version.to_string(), "0.11.20");
    EXPECT_EQ(release->notes, "Faster captures");
    EXPECT_EQ(release->pub_date, "2025-03-01T10:00:00Z");
    ASSERT_TRUE(release->package);
    EXPECT_EQ(release->package->url, "https://example.test/orvanta.tar.gz");
    EXPECT_EQ(release->package->signature, "c2lnbmF0dXJl");

    // Notes and date may be absent; another platform's entry alone leaves no package.
    auto bare = parse_release(R"({"version": "v1.0.0", "platforms": {"windows-x86_64": {"url": "https://x", "signature": "s"}}})");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_FALSE(bare->notes);
    EXPECT_FALSE(bare->pub_date);
    EXPECT_FALSE(bare->package);
    // version_text keeps the text as it was sent, with the leading "v" that the parser tolerates.
    EXPECT_EQ(bare->version_text, "v1.0.0");
}

// Each row holds a single fault, so the expected message does not depend on the order of the
// parser's checks. Messages are compared whole after a fixed prefix, so rewording one in the
// parser means changing its row. An empty signature counts as missing, not as an empty value.
TEST(Release, RefusesMalformedRecords) {
    struct Case {
        const char* record;
        const char* error;
    } cases[] = {
        {"", "not valid JSON"},
        {R"({"version": "0.11.20",)", "not valid JSON"},
        {R"(["0.11.20"])", "not a JSON object"},
        {R"({"platforms": {}})", "`version` is missing or not a string"},
        {R"({"version": 12, "platforms": {}})", "`version` is missing or not a string"},
        {R"({"version": "0.11", "platforms": {}})", "`version` \"0.11\" is not a semantic version"},
        {R"({"version": "latest", "platforms": {}})", "`version` \"latest\" is not a semantic version"},
        {R"({"version": "0.11.20"})", "`platforms` is missing or not an object"},
        {R"({"version": "0.11.20", "platforms": []})", "`platforms` is missing or not an object"},
        {R"({"version": "0.11.20", "notes": 5, "platforms": {}})", "`notes` must be a string"},
        {R"({"version": "0.11.20", "platforms": {"linux-x86_64": "https://x"}})", "`platforms.linux-x86_64` is not an object"},
        {R"({"version": "0.11.20", "platforms": {"linux-x86_64": {"signature": "s"}}})", "`platforms.linux-x86_64.url` is missing"},
        {R"({"version": "0.11.20", "platforms": {"linux-x86_64": {"url": "https://x", "signature": ""}}})",
         "`platforms.linux-x86_64.signature` is missing"},
        // An extra member nested far below the limit of every JSON the program reads.
        {R"({"version": "0.11.20", "platforms": {}, "x": )", "nested deeper than 512 levels"},
    };
    for (auto& c : cases) {
        std::string record = c.record;
        // The last row is only the start of a record. Here it gets 200000 opening and closing
        // brackets and the final brace, which makes it well-formed JSON, so depth is the sole
        // reason to refuse it. Failure messages print the short row, not this long text.
        if (record.ends_with("\"x\": ")) record += std::string(200000, '[') + std::string(200000, ']') + "}";
        auto release = parse_release(record);
        ASSERT_FALSE(release) << c.record;
        EXPECT_EQ(release.error(), std::string("invalid release record: ") + c.error) << c.record;
    }
}

// The comment is read as fields parted by tabs, and the version field may stand anywhere among
// them. In the row with a space instead of a tab, the whole text is one timestamp field, so no
// version is found. The value is compared as text, untrimmed: "version: 0.11.20" is refused and
// its message shows two spaces. "0.11.20+other" is refused too, although build metadata does not
// affect precedence.
TEST(Release, TheSignedCommentMustNameTheOfferedVersion) {
    auto release = *parse_release(kRecord);  // offers 0.11.20
    struct Case {
        const char* comment;
        const char* error;  // empty: accepted
    } cases[] = {
        {"version:0.11.20", ""},
        {"timestamp:1700000000\tfile:orvanta.tar.gz\tversion:0.11.20", ""},
        {"version:0.11.20\tfile:orvanta.tar.gz", ""},
        {"version:0.11.19", "the package is signed as version 0.11.19, not as the offered version 0.11.20"},
        {"version:0.11.20+other", "the package is signed as version 0.11.20+other, not as the offered version 0.11.20"},
        {"version: 0.11.20", "the package is signed as version  0.11.20, not as the offered version 0.11.20"},
        {"timestamp:1700000000\tfile:orvanta.tar.gz\thashed",
         "the signed comment names no version (expected \"version:0.11.20\")"},
        {"", "the signed comment names no version (expected \"version:0.11.20\")"},
        {"timestamp:1 version:0.11.20", "the signed comment names no version (expected \"version:0.11.20\")"},
    };
    for (auto& c : cases) {
        auto bound = check_signed_version(c.comment, release);
        if (*c.error == '\0') {
            // The streamed message is evaluated only when the check fails, so error() is not
            // called on an accepted comment.
            EXPECT_TRUE(bound) << c.comment << ": " << bound.error();
        } else {
            ASSERT_FALSE(bound) << c.comment;
            EXPECT_EQ(bound.error(), std::string("signature verification failed: ") + c.error) << c.comment;
        }
    }
}

// An update must rank strictly above the running version. 0.11.19+build.2 ranks equal and
// 0.11.19-rc.1 ranks below, so neither is offered, while 0.11.20-rc.1 is already above 0.11.19.
// 0.2.100 shows that numbers are compared, not text: 2 is less than 11.
TEST(Release, OffersOnlyNewerVersions) {
    auto running = *parse_version("0.11.19");
    struct Case {
        const char* offered;
        bool update;
    } cases[] = {
        {"0.11.20", true},   {"0.12.0", true},         {"1.0.0", true},   {"0.11.19", false},
        {"0.11.18", false},  {"0.11.19+build.2", false}, {"0.11.19-rc.1", false},
        {"0.11.20-rc.1", true}, {"0.2.100", false},
    };
    for (auto& c : cases) {
        // Doubled braces are fmt's escape for literal ones, so 1.0.0 gives {"version": "1.0.0",
        // "platforms": {}}. With no package in the record, the decision rests on the version
        // alone.
        auto release = parse_release(fmt::format(R"({{"version": "{}", "platforms": {{}}}})", c.offered));
        ASSERT_TRUE(release) << c.offered;
        EXPECT_EQ(offers_update(running, *release), c.update) << c.offered;
    }
}

// The id passed in comes back as rid, notes become body and pub_date becomes date. rawJson keeps
// the record's own nesting and names.
TEST(Release, UpdateObjectCarriesWhatThePageReads) {
    auto release = *parse_release(kRecord);
    auto update = update_json(3, *parse_version("0.11.19"), release);
    EXPECT_EQ(update["rid"], 3);
    EXPECT_EQ(update["version"], "0.11.20");
    EXPECT_EQ(update["currentVersion"], "0.11.19");
    EXPECT_EQ(update["date"], "2025-03-01T10:00:00Z");
    EXPECT_EQ(update["body"], "Faster captures");
    EXPECT_EQ(update["rawJson"]["platforms"]["linux-x86_64"]["signature"], "c2lnbmF0dXJl");
}

TEST(Release, EnvironmentReplacesTheManifestSettings) {
    UpdaterConfig manifest{{"https://updates.example/latest.json"}, "bWFuaWZlc3Q=", "passive"};
    // Variables inherited from the shell that runs the tests would hide the manifest values, so
    // both are cleared first.
    unsetenv("ORVANTA_UPDATE_ENDPOINT");
    unsetenv("ORVANTA_UPDATE_PUBKEY");
    auto plain = effective_updater_config(manifest);
    EXPECT_EQ(plain.endpoints, manifest.endpoints);
    EXPECT_EQ(plain.pubkey, manifest.pubkey);

    setenv("ORVANTA_UPDATE_ENDPOINT", "https://127.0.0.1:8443/latest.json", 1);
    setenv("ORVANTA_UPDATE_PUBKEY", "dGVzdA==", 1);
    auto replaced = effective_updater_config(manifest);
    // The variable replaces the whole endpoint list; it is not added to the manifest's entries.
    EXPECT_EQ(replaced.endpoints, std::vector<std::string>{"https://127.0.0.1:8443/latest.json"});
    EXPECT_EQ(replaced.pubkey, "dGVzdA==");

    // An empty variable is no replacement.
    setenv("ORVANTA_UPDATE_ENDPOINT", "", 1);
    EXPECT_EQ(effective_updater_config(manifest).endpoints, manifest.endpoints);
    // The environment belongs to the whole process, so leftovers would reach tests that run later.
    unsetenv("ORVANTA_UPDATE_ENDPOINT");
    unsetenv("ORVANTA_UPDATE_PUBKEY");
}

// The fetches' time limits: a whole number of milliseconds from 1 to a day
// replaces the default; anything else leaves it.
TEST(Release, TimeLimitsComeFromTheEnvironment) {
    using orvanta::framework::update_time_limits;
    // The upper bound is 24 * 60 * 60 * 1000 = 86400000, itself still accepted. Trailing letters,
    // a leading space and a number too large for 64 bits all give the default.
    struct Case {
        const char* text;
        long ms;  // for the check; the download's limit reads the same way
    } cases[] = {
        {nullptr, 30000},   {"", 30000},          {"1500", 1500},   {"1", 1},
        {"86400000", 86400000}, {"86400001", 30000}, {"0", 30000},  {"-5", 30000},
        {"12s", 30000},     {" 100", 30000},      {"99999999999999999999", 30000},
    };
    for (const auto& c : cases) {
        if (c.text) {
            setenv("ORVANTA_UPDATE_CHECK_TIMEOUT_MS", c.text, 1);
            setenv("ORVANTA_UPDATE_DOWNLOAD_TIMEOUT_MS", c.text, 1);
        } else {
            unsetenv("ORVANTA_UPDATE_CHECK_TIMEOUT_MS");
            unsetenv("ORVANTA_UPDATE_DOWNLOAD_TIMEOUT_MS");
        }
        // The limits must be read from the environment on every call; a value cached from the
        // first row would fail the later ones.
        auto limits = update_time_limits();
        const char* shown = c.text ? c.text : "(unset)";
        EXPECT_EQ(limits.check_ms, c.ms) << shown;
        // 30000 in a row also marks "default expected", for which the download limit is 600000,
        // ten minutes. A row whose text is "30000" would therefore not fit this table.
        EXPECT_EQ(limits.download_ms, c.ms == 30000 ? 600000 : c.ms) << shown;
    }
    unsetenv("ORVANTA_UPDATE_CHECK_TIMEOUT_MS");
    unsetenv("ORVANTA_UPDATE_DOWNLOAD_TIMEOUT_MS");
}

// The release record the update server answers at its endpoint:
//   {"version": "0.11.20", "notes": "…", "pub_date": "…",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}}
// and the decision whether it offers an update to the running version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/ipc.hpp"
#include "framework/semver.hpp"

namespace orvanta::framework::updater {

// The platform key of this build.
inline constexpr const char* kPlatformKey = "linux-x86_64";

struct ReleasePackage {
    std::string url;        // https only
    std::string signature;  // base64 of a minisign signature file
};

struct Release {
    Version version;
    std::string version_text;  // as the server wrote it
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::optional<ReleasePackage> package;  // this platform's entry, when present
    Json raw;
};

// Checks the record's shape; errors read "invalid release record: …".
Result<Release> parse_release(std::string_view text);

// The package's signature binds it to its version: the minisign trusted
// comment (covered by the global signature) holds tab-separated "key:value"
// fields, one of them "version:{the record's version}", as
//   minisign -S -m orvanta.tar.gz -t "version:0.11.20"
// writes it. Without that, a package signed for an older release could be
// offered under a newer number.
inline constexpr std::string_view kVersionField = "version:";

// The value of the trusted comment's version field, when it has one.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// Errors read "signature verification failed: …" when the signed version is
// missing or differs from the record's (compared as written).
Status check_signed_version(std::string_view trusted_comment, const Release& release);

// Whether the release is newer than the running version.
bool offers_update(const Version& running, const Release& release);

}  // namespace orvanta::framework::updater

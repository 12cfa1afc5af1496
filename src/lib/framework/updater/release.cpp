/*
 * Turns the update server's JSON answer into a Release and decides whether it is newer than the
 * running version. parse_release stops at the first field of the wrong shape, and a record without
 * an entry for this platform still parses, with `package` left empty. check_signed_version then
 * compares the version written in the signed comment with the record's own text, so it belongs
 * after the signature check that yields that comment.
 */
#include "framework/updater/release.hpp"

#include <fmt/format.h>

#include "framework/json_text.hpp"

namespace orvanta::framework::updater {

namespace {

Error invalid(std::string_view why) { return error(fmt::format("invalid release record: {}", why)); }

// A missing key and a null value both succeed with an empty optional; a value of another type is
// an error.
Result<std::optional<std::string>> optional_text(const Json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return invalid(fmt::format("`{}` must be a string", key));
    return std::optional<std::string>(it->get<std::string>());
}

}  // namespace

Result<Release> parse_release(std::string_view text) {
    auto read = parse_json(text);
    if (!read) return invalid(read.error());
    auto record = std::move(*read);
    if (!record.is_object()) return invalid("not a JSON object");

    Release release;
    auto version = record.find("version");
    if (version == record.end() || !version->is_string()) return invalid("`version` is missing or not a string");
    // Kept as written, because check_signed_version compares this text and not the parsed numbers.
    release.version_text = version->get<std::string>();
    auto parsed = parse_version(release.version_text);
    if (!parsed) return invalid(fmt::format("`version` \"{}\" is not a semantic version", release.version_text));
    release.version = *parsed;

    auto notes = optional_text(record, "notes");
    // The message already carries the "invalid release record" prefix, so it is passed on
    // unchanged.
    if (!notes) return Error{notes.error()};
    release.notes = *notes;
    auto date = optional_text(record, "pub_date");
    if (!date) return Error{date.error()};
    release.pub_date = *date;

    auto platforms = record.find("platforms");
    if (platforms == record.end() || !platforms->is_object()) return invalid("`platforms` is missing or not an object");
    if (auto entry = platforms->find(kPlatformKey); entry != platforms->end()) {
        if (!entry->is_object()) return invalid(fmt::format("`platforms.{}` is not an object", kPlatformKey));
        auto url = entry->find("url");
        auto signature = entry->find("signature");
        // The order matters: the end test must come before the iterator is used.
        if (url == entry->end() || !url->is_string() || url->get<std::string>().empty())
            return invalid(fmt::format("`platforms.{}.url` is missing", kPlatformKey));
        if (signature == entry->end() || !signature->is_string() || signature->get<std::string>().empty())
            return invalid(fmt::format("`platforms.{}.signature` is missing", kPlatformKey));
        release.package = ReleasePackage{url->get<std::string>(), signature->get<std::string>()};
    }
    // Moved last, because the iterators above point into `record`.
    release.raw = std::move(record);
    return release;
}

// The first matching field wins: "file:x\tversion:0.11.20" gives "0.11.20".
std::optional<std::string> signed_version(std::string_view trusted_comment) {
    while (!trusted_comment.empty()) {
        auto tab = trusted_comment.find('\t');
        auto field = trusted_comment.substr(0, tab);
        if (field.starts_with(kVersionField)) return std::string(field.substr(kVersionField.size()));
        // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
        // not end.
        if (tab == std::string_view::npos) break;
        trusted_comment.remove_prefix(tab + 1);
    }
    return std::nullopt;
}

// This compares text and checks no signature, so the comment must be the one verify_signature
// answered.
Status check_signed_version(std::string_view trusted_comment, const Release& release) {
    auto version = signed_version(trusted_comment);
    if (!version)
        return error(fmt::format("signature verification failed: the signed comment names no version (expected "
                                 "\"{}{}\")",
                                 kVersionField, release.version_text));
    if (*version != release.version_text)
        return error(fmt::format("signature verification failed: the package is signed as version {}, not as the "
                                 "offered version {}",
                                 *version, release.version_text));
    return {};
}

// An equal or older release gives false. A true answer does not say that `package` is set.
bool offers_update(const Version& running, const Release& release) {
    return compare_versions(release.version, running) > 0;
}

}  // namespace orvanta::framework::updater

/*
 * Decodes minisign public keys and signature files and checks Ed25519 signatures with libsodium.
 * Both kinds of file arrive in an outer base64 layer, are split into lines, and hold further
 * base64 on their key and signature lines. The decoded bytes start with a two-byte algorithm tag
 * and an eight-byte key id. The key from parse_public_key goes into verify_signature, which
 * answers the trusted comment only after both the package signature and the signature over that
 * comment match.
 */
#include "framework/updater/minisign.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

namespace orvanta::framework::updater {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

std::string_view trim(std::string_view s) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

// Strict standard base64 (padding required, nothing else allowed).
bool decode_base64(std::string_view text, std::vector<uint8_t>& out) {
    // A repeated sodium_init returns 1, so only a negative result means failure.
    if (sodium_init() < 0) return false;
    // Room for the decoded bytes: 56 characters give 56 / 4 * 3 + 3 = 45 bytes for a 42-byte key.
    // The extra 3 covers a tail lost in the division.
    out.assign(text.size() / 4 * 3 + 3, 0);
    size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    // Given an end pointer, libsodium stops at the first foreign character and still reports
    // success. Without this test "QUJD!" would decode as "QUJD".
    if (end != text.data() + text.size()) return false;
    out.resize(len);
    return true;
}

// Splits a small text file into lines (a final line break is optional,
// "\r\n" is accepted).
std::vector<std::string_view> lines_of(std::string_view text) {
    // The lines are views into `text`, so the decoded buffer must outlive them.
    std::vector<std::string_view> lines;
    // Text that ends in a line break is used up here, so "a\nb\n" gives two lines, not three.
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

}  // namespace

// The bytes are printed from last to first: an id of 01 followed by seven zero bytes reads
// "0000000000000001".
std::string key_id_text(const std::array<uint8_t, 8>& key_id) {
    std::string text;
    // minisign prints the id as a little-endian 64-bit number.
    for (size_t i = key_id.size(); i-- > 0;) text += fmt::format("{:02X}", key_id[i]);
    return text;
}

Result<MinisignKey> parse_public_key(std::string_view base64_file) {
    auto fail = [](std::string_view why) { return error(fmt::format("invalid update public key: {}", why)); };
    std::vector<uint8_t> file;
    if (!decode_base64(trim(base64_file), file)) return fail("not standard base64");
    auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
        return fail("not a minisign public key file (an \"untrusted comment:\" line and a key line)");
    std::vector<uint8_t> raw;
    if (!decode_base64(trim(lines[1]), raw)) return fail("the key line is not standard base64");
    // Two tag bytes, eight id bytes and 32 key bytes make 42. The fixed offsets below rely on this
    // check.
    if (raw.size() != 2 + 8 + 32) return fail(fmt::format("the key is {} bytes long, expected 42", raw.size()));
    if (raw[0] != 'E' || raw[1] != 'd') return fail("the key is not an Ed25519 key");
    MinisignKey key;
    std::copy_n(raw.begin() + 2, 8, key.key_id.begin());
    std::copy_n(raw.begin() + 10, 32, key.public_key.begin());
    return key;
}

Result<std::string> verify_signature(const MinisignKey& key, std::string_view base64_signature_file,
                                     std::span<const uint8_t> message) {
    auto fail = [](std::string_view why) { return error(fmt::format("signature verification failed: {}", why)); };
    if (sodium_init() < 0) return fail("the signature library cannot start");
    std::vector<uint8_t> file;
    if (!decode_base64(trim(base64_signature_file), file)) return fail("the signature is not standard base64");
    auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    // The four lines are the untrusted comment, the signature, the trusted comment and the global
    // signature.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return fail("the signature is not a minisign signature file");

    std::vector<uint8_t> sig;
    if (!decode_base64(trim(lines[1]), sig) || sig.size() != 2 + 8 + crypto_sign_BYTES)
        return fail("the signature line is malformed");
    bool prehashed = sig[0] == 'E' && sig[1] == 'D';
    bool legacy = sig[0] == 'E' && sig[1] == 'd';
    if (!prehashed && !legacy) return fail("unknown signature algorithm");
    // Comparing ids first gives a message that names both keys. A matching id proves nothing yet;
    // the signature check below decides.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), sig.begin() + 2)) {
        std::array<uint8_t, 8> id{};
        std::copy_n(sig.begin() + 2, 8, id.begin());
        return fail(fmt::format("the package is signed with key {}, not with the update key {}", key_id_text(id),
                                key_id_text(key.key_id)));
    }
    const uint8_t* signature = sig.data() + 10;

    int bad;
    if (prehashed) {
        // The digest must have the full 64 bytes, because BLAKE2b yields a different hash for each
        // output length.
        std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
        bad = crypto_sign_verify_detached(signature, digest.data(), digest.size(), key.public_key.data());
    } else {
        bad = crypto_sign_verify_detached(signature, message.data(), message.size(), key.public_key.data());
    }
    if (bad) return fail("the signature does not match the package");

    std::vector<uint8_t> global;
    if (!decode_base64(trim(lines[3]), global) || global.size() != crypto_sign_BYTES)
        return fail("the global signature line is malformed");
    // The comment is not trimmed, since the signature covers its exact bytes.
    auto comment = lines[2].substr(kTrusted.size());
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix. This ties the comment to this one package signature.
    std::vector<uint8_t> signed_comment(signature, signature + crypto_sign_BYTES);
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global.data(), signed_comment.data(), signed_comment.size(),
                                    key.public_key.data()))
        return fail("the trusted comment does not match its signature");
    return std::string(comment);
}

}  // namespace orvanta::framework::updater

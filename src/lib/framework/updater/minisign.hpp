// Ed25519 signatures in the minisign formats. The public key is given as
// standard base64 of a minisign public key file; a signature as standard
// base64 of a minisign signature (".minisig") file. Both the prehashed
// ("ED", BLAKE2b-512 of the message) and the legacy ("Ed") algorithm are
// accepted; the key id and the global signature over the trusted comment
// are checked too.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace orvanta::framework::updater {

struct MinisignKey {
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 32> public_key{};
};

// The key id as minisign prints it (16 upper-case hex digits).
std::string key_id_text(const std::array<uint8_t, 8>& key_id);

// Errors read "invalid update public key: …".
Result<MinisignKey> parse_public_key(std::string_view base64_file);

// Errors read "signature verification failed: …". On success the trusted
// comment is answered.
Result<std::string> verify_signature(const MinisignKey& key, std::string_view base64_signature_file,
                                     std::span<const uint8_t> message);

}  // namespace orvanta::framework::updater

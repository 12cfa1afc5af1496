// Minisign public keys and signatures with arbitrary text: parsing a key and
// verifying a signature (against a fixed key and message) never crash and
// fail only with their own error texts. The first byte picks whether the rest
// is used as the setting's text as it is or as the file the setting holds in
// base64 (so the fuzzer reaches the lines inside).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sodium.h>

#include "framework/updater/minisign.hpp"

using namespace orvanta::framework::updater;

namespace {

std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// A fixed key (id 0102030405060708, an all-zero seed), as the manifest holds it.
const MinisignKey& fixed_key() {
    static const MinisignKey key = [] {
        if (sodium_init() < 0) std::abort();
        unsigned char seed[crypto_sign_SEEDBYTES] = {};
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_seed_keypair(pk, sk, seed);
        MinisignKey k;
        for (int i = 0; i < 8; ++i) k.key_id[i] = uint8_t(i + 1);
        std::copy(pk, pk + 32, k.public_key.begin());
        return k;
    }();
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string text = (data[0] & 1) ? std::string(rest) : base64(rest);

    auto key = parse_public_key(text);
    if (!key && !key.error().starts_with("invalid update public key: ")) std::abort();

    static const std::string message = "the package";
    auto verified = verify_signature(fixed_key(), text,
                                     {reinterpret_cast<const uint8_t*>(message.data()), message.size()});
    if (!verified && !verified.error().starts_with("signature verification failed: ")) std::abort();
    if (verified && verified->find('\n') != std::string::npos) std::abort();
    return 0;
}

// Fixtures for the updater's tests: fresh minisign key pairs and signatures
// (made with libsodium every run; no secret key is ever stored), and tar.gz
// archives built entry by entry, bad entries included.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>
#include <zlib.h>

namespace update_fixtures {

// The length that libsodium reports includes the final NUL, so the string is cut to its text
// afterwards: 3 bytes need 5 places and leave 4 characters.
inline std::string base64(std::span<const uint8_t> bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}
inline std::string base64(std::string_view text) {
    return base64(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Only a view: the text must live as long as the span is in use.
inline std::span<const uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The id is random and not derived from the key. It goes into both the key line and the signature
// line, so the two can be matched.
struct KeyPair {
    std::array<uint8_t, 8> id{};
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> sk{};
};

inline KeyPair make_key() {
    // sodium_init returns 1 when it has already run, so calling this repeatedly is fine; only a
    // negative result is a failure.
    if (sodium_init() < 0) std::abort();
    KeyPair k;
    randombytes_buf(k.id.data(), k.id.size());
    crypto_sign_keypair(k.pk.data(), k.sk.data());
    return k;
}

inline std::string id_hex(const KeyPair& k) {
    std::string s;
    // Goes from the last byte to the first, because the id is shown as a little-endian number:
    // bytes 01 02 03 04 05 06 07 08 give "0807060504030201".
    for (size_t i = k.id.size(); i-- > 0;) s += fmt::format("{:02X}", k.id[i]);
    return s;
}

// The key line of a public key file: base64 of "Ed" + id + public key.
inline std::string key_line(const KeyPair& k) {
    std::vector<uint8_t> raw{'E', 'd'};
    raw.insert(raw.end(), k.id.begin(), k.id.end());
    raw.insert(raw.end(), k.pk.begin(), k.pk.end());
    return base64(raw);
}

// The form the manifest and ORVANTA_UPDATE_PUBKEY hold: base64 of the file.
inline std::string public_key_setting(const KeyPair& k) {
    // The key line is already base64, so the key ends up encoded twice.
    return base64(fmt::format("untrusted comment: minisign public key {}\n{}\n", id_hex(k), key_line(k)));
}

// prehashed chooses between signing a digest of the message and signing the message itself. The
// trusted comment is covered by a signature of its own.
struct SignOptions {
    bool prehashed = true;
    std::string trusted_comment = "timestamp:1700000000\tfile:orvanta.tar.gz";
};

// The minisign signature file's text.
inline std::string signature_file(const KeyPair& k, std::span<const uint8_t> message, const SignOptions& o = {}) {
    std::array<uint8_t, crypto_sign_BYTES> sig{};
    if (o.prehashed) {
        // The digest has the longest size that BLAKE2b offers, 64 bytes; a verifier must hash to
        // the same length.
        std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
        crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), k.sk.data());
    } else {
        crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), k.sk.data());
    }
    // The second letter tells the verifier which form was signed: "ED" for the digest, "Ed" for
    // the message. With the id and the signature the line holds 2 + 8 + 64 = 74 bytes.
    std::vector<uint8_t> line{'E', uint8_t(o.prehashed ? 'D' : 'd')};
    line.insert(line.end(), k.id.begin(), k.id.end());
    line.insert(line.end(), sig.begin(), sig.end());

    // The second signature covers the first one followed by the comment's text, without its
    // "trusted comment: " label. This ties the comment to this one signature.
    std::vector<uint8_t> signed_comment(sig.begin(), sig.end());
    signed_comment.insert(signed_comment.end(), o.trusted_comment.begin(), o.trusted_comment.end());
    std::array<uint8_t, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, signed_comment.data(), signed_comment.size(), k.sk.data());

    return fmt::format("untrusted comment: signature from minisign secret key\n{}\ntrusted comment: {}\n{}\n",
                       base64(line), o.trusted_comment, base64(global));
}

// The form the release record's "signature" holds: base64 of the file.
inline std::string signature_setting(const KeyPair& k, std::span<const uint8_t> message, const SignOptions& o = {}) {
    return base64(signature_file(k, message, o));
}

// ---- tar.gz ------------------------------------------------------------

struct TarEntry {
    // The name is written as given, so a test can put "../" or an absolute path in it. The type is
    // the tar type flag: '0' a file, '1' a hard link, '2' a symbolic link, '5' a folder.
    std::string name;
    char type = '0';
    std::string data;
    std::string link;
    unsigned mode = 0644;
};

// Fills the field with zero-padded octal digits and a final NUL: 0644 in 8 bytes becomes "0000644"
// and NUL. The value must fit in size - 1 digits.
inline void octal(char* field, size_t size, uint64_t value) {
    auto text = fmt::format("{:0{}o}", value, size - 1);
    std::memcpy(field, text.data(), size - 1);
    field[size - 1] = '\0';
}

// A ustar archive; names longer than 100 bytes get a GNU long-name entry.
inline std::string tar(const std::vector<TarEntry>& entries) {
    std::string out;
    auto header = [&](const std::string& name, char type, uint64_t size, const std::string& link, unsigned mode) {
        std::array<char, 512> h{};
        std::memcpy(h.data(), name.data(), std::min<size_t>(name.size(), 100));
        octal(h.data() + 100, 8, mode);
        octal(h.data() + 108, 8, 0);
        octal(h.data() + 116, 8, 0);
        octal(h.data() + 124, 12, size);
        octal(h.data() + 136, 12, 1700000000);
        h[156] = type;
        std::memcpy(h.data() + 157, link.data(), std::min<size_t>(link.size(), 100));
        // The literal is split so that the zeros of the version "00" are not read as part of the
        // octal escape before them.
        std::memcpy(h.data() + 257, "ustar\0" "00", 8);
        // The checksum is taken with its own field filled with spaces, so this must come before
        // the sum.
        std::memset(h.data() + 148, ' ', 8);
        unsigned sum = 0;
        for (char c : h) sum += uint8_t(c);
        // Six digits and a NUL, followed by the space that ends the field.
        octal(h.data() + 148, 7, sum);
        h[155] = ' ';
        out.append(h.data(), h.size());
    };
    auto body = [&](const std::string& data) {
        out += data;
        // Pads to a full block: 5 bytes get 507 zeros, while 512 bytes or none get nothing.
        out.append((512 - data.size() % 512) % 512, '\0');
    };
    for (auto& e : entries) {
        if (e.name.size() > 100) {
            // The long name travels as the data of an entry placed before the real one, with its
            // NUL counted in the size. The real header then carries only the first 100 bytes.
            header("././@LongLink", 'L', e.name.size() + 1, "", 0644);
            body(e.name + '\0');
        }
        header(e.name, e.type, e.data.size(), e.link, e.mode);
        body(e.data);
    }
    // Two blocks of zeros mark the end of the archive.
    out.append(1024, '\0');
    return out;
}

inline std::vector<uint8_t> gzip(std::string_view data) {
    z_stream s{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&s, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
    // the stream.
    std::vector<uint8_t> out(deflateBound(&s, uLong(data.size())) + 64);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = uInt(data.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

inline std::vector<uint8_t> tar_gz(const std::vector<TarEntry>& entries) { return gzip(tar(entries)); }

inline std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the missing parent folders, so tests can name deep paths directly.
inline void write_text(const std::filesystem::path& p, std::string_view text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A fresh folder under the temporary folder, removed with the object.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-update-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        // With an error code remove_all reports a failure instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace update_fixtures

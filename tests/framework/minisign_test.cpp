// Update signatures: minisign public keys and signatures, made fresh every
// run, checked against the package bytes.
#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/updater/minisign.hpp"
#include "framework/updater/release.hpp"
#include "update_fixtures.hpp"

using namespace update_fixtures;
using orvanta::framework::updater::parse_public_key;
using orvanta::framework::updater::verify_signature;
using testing::HasSubstr;
using testing::StartsWith;
using namespace std::string_literals;

namespace {

// The s suffix keeps the whole literal, zero byte included. Built from a plain C string, the text
// would end at that byte and the tests would cover no binary content.
const std::string kPackage = "the package bytes\x00\x01\x02 and more"s;

}  // namespace

TEST(Minisign, PublicKeySettingHasTheManifestForm) {
    auto key = make_key();
    auto setting = public_key_setting(key);
    // 152 base64 characters carry at most 114 bytes, room for a comment line and the 56 characters
    // that encode a 42-byte key.
    EXPECT_EQ(setting.size(), 152u);
    auto parsed = parse_public_key(setting);
    ASSERT_TRUE(parsed) << parsed.error();
    // std::equal with three iterators takes its length from the generated key, so the parsed array
    // must be at least as long.
    EXPECT_TRUE(std::equal(key.id.begin(), key.id.end(), parsed->key_id.begin()));
    EXPECT_TRUE(std::equal(key.pk.begin(), key.pk.end(), parsed->public_key.begin()));
    // A line break around the setting (as an environment variable may carry) is fine.
    EXPECT_TRUE(parse_public_key(setting + "\n"));
}

TEST(Minisign, GoodSignaturesVerifyInBothAlgorithms) {
    auto key = make_key();
    auto pub = *parse_public_key(public_key_setting(key));
    // "ED" signs the BLAKE2b hash of the package and "Ed" signs the package bytes themselves; the
    // verifier has to tell them apart by the signature's own mark.
    for (bool prehashed : {true, false}) {
        SignOptions options{prehashed, "timestamp:1700000000\tfile:orvanta-0.11.20.tar.gz"};
        auto verified = verify_signature(pub, signature_setting(key, bytes(kPackage), options), bytes(kPackage));
        ASSERT_TRUE(verified) << (prehashed ? "ED: " : "Ed: ") << verified.error();
        // On success the result is the trusted comment, which callers may rely on because it is
        // covered by a signature too.
        EXPECT_EQ(*verified, options.trusted_comment);
    }
}

TEST(Minisign, RefusesWhatDoesNotMatch) {
    auto key = make_key();
    auto other = make_key();
    auto pub = *parse_public_key(public_key_setting(key));
    auto good_file = signature_file(key, bytes(kPackage));

    // Same id, different key: only the signature itself can tell.
    auto impostor = other;
    impostor.id = key.id;

    std::string flipped_package = kPackage;
    // Flipping the lowest bit turns the space after "the" into "!", so the length stays the same
    // and only the content differs.
    flipped_package[3] ^= 1;

    // Splits the file at its line breaks. Text after the last break would be dropped, so this
    // suits only files that end in one.
    auto lines = [&](const std::string& file) {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t nl; (nl = file.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(file.substr(start, nl - start));
        return out;
    };
    // The lines are the untrusted comment, the signature, the trusted comment and the signature
    // over that comment. Because join puts a break after each line, joining them unchanged gives
    // the file back.
    auto l = lines(good_file);
    auto join = [](const std::vector<std::string>& v) {
        std::string s;
        for (auto& x : v) s += x + "\n";
        return s;
    };
    auto tampered_comment = l;
    // Only the comment changes, so the package signature still matches and the refusal must come
    // from the last line's signature.
    tampered_comment[2] = "trusted comment: timestamp:1800000000\tfile:other.tar.gz";

    // Each case is damaged at one layer so that a particular check answers. The half file is cut
    // before encoding, so it is still good base64 but lacks lines. The signature line is cut to 40
    // characters, a multiple of four, so it decodes and fails on its length. The encoded text cut
    // to 101 characters is 25 groups of four and one left over, which no base64 text can be.
    struct Case {
        const char* what;
        std::string signature;  // the base64 setting
        std::string package;
        std::string error;
    } cases[] = {
        {"a changed package", base64(good_file), flipped_package, "the signature does not match the package"},
        {"another key", signature_setting(other, bytes(kPackage)), kPackage,
         fmt::format("the package is signed with key {}, not with the update key {}", id_hex(other), id_hex(key))},
        {"another key with the same id", signature_setting(impostor, bytes(kPackage)), kPackage,
         "the signature does not match the package"},
        {"a changed trusted comment", base64(join(tampered_comment)), kPackage,
         "the trusted comment does not match its signature"},
        {"a truncated signature file", base64(good_file.substr(0, good_file.size() / 2)), kPackage,
         "the signature is not a minisign signature file"},
        {"a cut signature line", base64(join({l[0], l[1].substr(0, 40), l[2], l[3]})), kPackage,
         "the signature line is malformed"},
        {"a truncated base64 text", base64(good_file).substr(0, 101), kPackage, "the signature is not standard base64"},
        {"an empty signature", "", kPackage, "the signature is not a minisign signature file"},
        {"not base64", "!!!!", kPackage, "the signature is not standard base64"},
    };
    for (auto& c : cases) {
        auto verified = verify_signature(pub, c.signature, bytes(c.package));
        ASSERT_FALSE(verified) << c.what;
        // The whole message is compared, prefix included, so a refusal for the wrong reason fails
        // the test.
        EXPECT_EQ(verified.error(), "signature verification failed: " + c.error) << c.what;
    }
}

TEST(Minisign, RefusesMalformedPublicKeys) {
    auto key = make_key();
    auto good_line = key_line(key);
    std::vector<uint8_t> box_key{'B', 'x'};
    // Two mark bytes and 40 more make 42, the right length for a key, so only the algorithm check
    // can refuse it.
    box_key.insert(box_key.end(), 40, 7);
    // The short key keeps 41 characters, one over a multiple of four, and so fails as base64.
    // "Ed1234567" has the right algorithm mark and encodes cleanly, but is only 9 bytes long.
    struct Case {
        const char* what;
        std::string setting;
        const char* error;
    } cases[] = {
        {"empty", "", "not a minisign public key file"},
        {"not base64", "dW50cnVzdGVk*", "not standard base64"},
        {"the key line alone", base64(good_line), "not a minisign public key file"},
        {"no comment line", base64("hello\n" + good_line + "\n"), "not a minisign public key file"},
        {"a short key", base64("untrusted comment: k\n" + good_line.substr(0, 41) + "\n"), "the key line is not standard base64"},
        {"a key of the wrong length", base64("untrusted comment: k\n" + base64("Ed1234567") + "\n"),
         "the key is 9 bytes long, expected 42"},
        {"another algorithm", base64("untrusted comment: k\n" + base64(box_key) + "\n"), "the key is not an Ed25519 key"},
    };
    for (auto& c : cases) {
        auto parsed = parse_public_key(c.setting);
        ASSERT_FALSE(parsed) << c.what;
        EXPECT_THAT(parsed.error(), StartsWith("invalid update public key: ")) << c.what;
        EXPECT_THAT(parsed.error(), HasSubstr(c.error)) << c.what;
    }
}

// The minisign tool itself: its key and signature files are accepted as they
// are (base64 of the files), a file it signed for another content is not, and
// a signature made as the release steps say binds the package to its version.
TEST(Minisign, AcceptsWhatTheMinisignToolWrites) {
    if (std::system("command -v minisign >/dev/null 2>&1") != 0) GTEST_SKIP() << "minisign is not installed";
    TempDir dir;
    auto pub = dir.path / "key.pub", sec = dir.path / "key.sec", file = dir.path / "pkg.tar.gz";
    write_text(file, kPackage);
    // Standard input comes from /dev/null so that a prompt from the tool cannot hang the test. The
    // result is the status of std::system, 0 when the command succeeded.
    auto run = [](const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1 </dev/null").c_str()); };
    // -W makes a key without a password, which lets the signing step below run unattended.
    ASSERT_EQ(run(fmt::format("minisign -G -W -p '{}' -s '{}'", pub.string(), sec.string())), 0);
    // -t sets the trusted comment, and the tool writes the signature beside the package with
    // ".minisig" added to its name.
    ASSERT_EQ(run(fmt::format("minisign -S -s '{}' -m '{}' -t 'version:0.11.20'", sec.string(), file.string())), 0);
    auto setting = base64(read_text(pub));
    auto key = parse_public_key(setting);
    ASSERT_TRUE(key) << key.error();
    auto signature = base64(read_text(file.string() + ".minisig"));
    auto verified = verify_signature(*key, signature, bytes(kPackage));
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ(*verified, "version:0.11.20");
    EXPECT_FALSE(verify_signature(*key, signature, bytes(kPackage + "x")));
    // The doubled braces are fmt's escape for single ones. The result is dereferenced unchecked,
    // so the text has to stay a release record that parse_release accepts.
    auto record = [](const char* version) {
        return *orvanta::framework::updater::parse_release(
            fmt::format(R"({{"version": "{}", "platforms": {{}}}})", version));
    };
    EXPECT_TRUE(orvanta::framework::updater::check_signed_version(*verified, record("0.11.20")));
    // The signature is genuine, but its comment names 0.11.20, so the same package cannot be
    // offered as release 0.11.21.
    EXPECT_FALSE(orvanta::framework::updater::check_signed_version(*verified, record("0.11.21")));
}

// Unpacking update packages and swapping them in: what a package may hold,
// what it may never reach, and that a refused package changes nothing.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/updater/install.hpp"
#include "framework/updater/tar_extract.hpp"
#include "update_fixtures.hpp"

using namespace update_fixtures;
using orvanta::framework::updater::ExtractLimits;
using orvanta::framework::updater::extract_tar_gz;
using orvanta::framework::updater::install_package;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Lists everything at any depth, relative to the folder. Links are listed but not entered.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(folder)) names.insert(fs::relative(e.path(), folder).string());
    return names;
}

unsigned mode_of(const fs::path& p) {
    // Zeroed first, so a path that does not exist gives mode 0. lstat reports on a link itself,
    // not on its target.
    struct stat st{};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Returns 0 only if the shell ran the command and it succeeded; its output is dropped.
int sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

}  // namespace

TEST(TarExtract, RefusesEntriesThatReachOutside) {
    const std::string big(4096, 'x');
    // The error is what follows "invalid package: ". For "links that climb out together", sub/up
    // leads to the root itself, which is still inside, so sub/up/.. is the root's parent. Read as
    // text alone it would be just "sub", so links have to be followed to see the escape. In "a
    // deep link climbing out" the first ".." goes from sub to the root and the second leaves it.
    struct Case {
        const char* what;
        std::vector<TarEntry> entries;
        std::string error;
    } cases[] = {
        {"a parent entry", {{"../evil", '0', "x"}}, "entry `../evil` leaves the folder"},
        {"a parent inside a name", {{"bin/../../evil", '0', "x"}}, "entry `bin/../../evil` leaves the folder"},
        {"an absolute name", {{"/tmp/orvanta-abs", '0', "x"}}, "entry `/tmp/orvanta-abs` is an absolute path"},
        {"an absolute link", {{"l", '2', "", "/etc"}}, "link `l` points outside the folder (to `/etc`)"},
        {"a link to the parent", {{"l", '2', "", "../evil"}}, "link `l` points outside the folder"},
        {"a deep link climbing out", {{"sub/l", '2', "", "../../evil"}}, "link `sub/l` points outside the folder"},
        {"a file through a link",
         {{"sub/", '5'}, {"l", '2', "", "sub"}, {"l/x", '0', "x"}},
         "entry `l/x` passes through a link or a file"},
        {"links that climb out together",
         {{"sub/up", '2', "", ".."}, {"esc", '2', "", "sub/up/.."}},
         "link `esc` points outside the folder"},
        {"a dangling link", {{"l", '2', "", "missing"}}, "link `l` points to nothing in the package"},
        {"a hard link out", {{"h", '1', "", "../evil"}}, "hard link `h` points outside the folder"},
        {"a hard link to nothing", {{"h", '1', "", "missing"}}, "hard link `h` does not point to an earlier file"},
        {"a device", {{"dev", '3'}}, "entry `dev` is of an unsupported kind ('3')"},
        {"a fifo", {{"fifo", '6'}}, "entry `fifo` is of an unsupported kind ('6')"},
        {"a name given twice", {{"a", '0', "1"}, {"a", '0', "2"}}, "entry `a` appears twice"},
        {"a file over a folder", {{"a/", '5'}, {"a", '0', "2"}}, "entry `a` appears twice"},
        {"a file over the folder itself", {{"./", '0', "x"}}, "entry `./` names the folder itself"},
    };
    for (auto& c : cases) {
        TempDir base;
        // The package goes into a subfolder, so an entry that climbs one level lands in base,
        // where the check for "evil" sees it.
        auto root = base.path / "root";
        fs::create_directory(root);
        auto done = extract_tar_gz(tar_gz(c.entries), root);
        ASSERT_FALSE(done) << c.what;
        EXPECT_THAT(done.error(), HasSubstr("invalid package: " + c.error)) << c.what;
        EXPECT_EQ(names_in(base.path).count("evil"), 0u) << c.what;
        EXPECT_FALSE(fs::exists("/tmp/orvanta-abs")) << c.what;
    }
}

TEST(TarExtract, RefusesBrokenArchives) {
    // This archive is 2048 bytes: a header block, a block with the padded "hello", and two zero
    // blocks. The broken ones are derived from it.
    auto good = tar({{"a", '0', "hello"}});
    auto corrupt_header = good;
    // Changes a byte of the name field without updating the checksum.
    corrupt_header[10] ^= 0x20;
    auto cut_gz = gzip(good);
    cut_gz.resize(cut_gz.size() / 2);
    std::vector<uint8_t> not_gzip(600, 'x');
    // Cutting the tar to 1024 bytes keeps the header and its data whole and drops just the end
    // marker, so only its absence can be at fault. The limits are given as bytes, then entries:
    // 5000 bytes exceed 4096, and three empty files exceed two entries. The other cases use the
    // default limits.
    struct Case {
        const char* what;
        std::vector<uint8_t> archive;
        ExtractLimits limits;
        const char* error;
    } cases[] = {
        {"a bad checksum", gzip(corrupt_header), {}, "a tar header is corrupt (checksum mismatch)"},
        {"a cut download", cut_gz, {}, "the compressed data is cut short"},
        {"no end marker", gzip(good.substr(0, 1024)), {}, "the archive ends before its end marker"},
        {"not gzip", not_gzip, {}, "the compressed data is corrupt"},
        {"too much content", tar_gz({{"a", '0', std::string(5000, 'x')}}), {4096, 10}, "the contents exceed 4096 bytes"},
        {"too many entries", tar_gz({{"a", '0'}, {"b", '0'}, {"c", '0'}}), {4096, 2}, "more than 2 entries"},
    };
    for (auto& c : cases) {
        TempDir base;
        auto done = extract_tar_gz(c.archive, base.path, c.limits);
        ASSERT_FALSE(done) << c.what;
        EXPECT_THAT(done.error(), HasSubstr(c.error)) << c.what;
    }
}

// Archives made by GNU tar from a real folder, in its default and its pax
// format: long names, modes, a relative link, a hard link and "./" names.
TEST(TarExtract, UnpacksWhatTarMakes) {
    TempDir base;
    auto src = base.path / "src";
    // Longer than the 100 bytes of a tar name field, so each format has to use its own extension
    // for long names.
    std::string long_dir(120, 'd');
    write_text(src / "orvanta", "#!/bin/sh\necho new\n");
    write_text(src / "share" / long_dir / "deep.txt", "deep");
    write_text(src / "libx.so.1", "library");
    fs::create_symlink("libx.so.1", src / "libx.so");
    fs::create_hard_link(src / "libx.so.1", src / "libx-copy");
    fs::permissions(src / "orvanta", fs::perms(0755));
    fs::permissions(src / "libx.so.1", fs::perms(0640));

    for (auto* format : {"gnu", "posix"}) {
        // The archive and the output lie beside src, not in it, so tar does not pack them and the
        // list of names in src stays the same for both formats.
        auto archive = base.path / fmt::format("pkg-{}.tar.gz", format);
        // Packing "." from inside src makes the names start with "./" and adds an entry for the
        // folder itself, which must be accepted here although a plain file of that name is
        // refused.
        ASSERT_EQ(sh(fmt::format("tar --format={} -czf '{}' -C '{}' .", format, archive.string(), src.string())), 0);
        auto out = base.path / fmt::format("out-{}", format);
        fs::create_directory(out);
        // Kept in a variable because bytes() only borrows the text.
        auto data = read_text(archive);
        auto done = extract_tar_gz(bytes(data), out);
        ASSERT_TRUE(done) << format << ": " << done.error();
        EXPECT_EQ(names_in(out), names_in(src)) << format;
        EXPECT_EQ(read_text(out / "share" / long_dir / "deep.txt"), "deep");
        EXPECT_EQ(read_text(out / "libx.so"), "library");
        EXPECT_EQ(fs::read_symlink(out / "libx.so"), "libx.so.1");
        // Two names for one file: the hard link was recreated and not unpacked as a separate copy.
        EXPECT_EQ(fs::hard_link_count(out / "libx-copy"), 2u);
        EXPECT_EQ(mode_of(out / "orvanta") & 0700, 0700u);
        // The file was packed as 0640, and of that the mask 0077 leaves 040.
        EXPECT_EQ(mode_of(out / "libx.so.1") & 0077, 040u) << "group read kept, others none";
    }
}

// Sets up an installed program in lib/orvanta, in a temporary folder of its own for each test. The
// file "only-in-old" shows whether the old contents are really gone after a swap.
class InstallPackage : public testing::Test {
protected:
    void SetUp() override {
        folder = base.path / "lib" / "orvanta";
        write_text(folder / "orvanta", "old program");
        write_text(folder / "only-in-old", "old");
        // An unusual mode, different from the 0755 in the packages, so a kept mode cannot be
        // mistaken for one taken from the package.
        fs::permissions(folder, fs::perms(0751));
    }
    // Lists all of lib, so it shows both the contents of the program's folder and anything left
    // next to it.
    std::set<std::string> beside() { return names_in(base.path / "lib"); }

    TempDir base;
    fs::path folder;
};

TEST_F(InstallPackage, SwapsTheNewFolderInAndRemovesTheOld) {
    auto package = tar_gz({{"./", '5', "", "", 0755},
                           {"./orvanta", '0', "new program", "", 0755},
                           {"./ov_scroll", '0', "helper", "", 0755}});
    auto done = install_package(package, folder, "orvanta");
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(read_text(folder / "orvanta"), "new program");
    EXPECT_EQ(read_text(folder / "ov_scroll"), "helper");
    // The exact set proves three things at once: the new files are in, "only-in-old" is gone, and
    // no working or backup folder stays behind.
    EXPECT_EQ(beside(), (std::set<std::string>{"orvanta", "orvanta/orvanta", "orvanta/ov_scroll"}));
    // The package's own "./" entry says 0755, but the mode of the replaced folder wins.
    EXPECT_EQ(mode_of(folder), 0751u) << "the folder keeps its mode";
}

TEST_F(InstallPackage, RefusedPackagesChangeNothing) {
    // The program must be a regular file that can be executed: mode 0644 is refused, and so is a
    // link, even to an executable in the same package. In "an entry climbing out" a good program
    // comes first, so a package that is partly fine must still change nothing.
    struct Case {
        const char* what;
        std::vector<uint8_t> package;
        const char* error;
    } cases[] = {
        {"no program", tar_gz({{"ov_scroll", '0', "helper", "", 0755}}), "invalid package: it holds no program `orvanta`"},
        {"a program that cannot run", tar_gz({{"orvanta", '0', "new", "", 0644}}),
         "invalid package: it holds no program `orvanta`"},
        {"the program as a link", tar_gz({{"real", '0', "new", "", 0755}, {"orvanta", '2', "", "real"}}),
         "invalid package: it holds no program `orvanta`"},
        {"an entry climbing out", tar_gz({{"orvanta", '0', "new", "", 0755}, {"../evil", '0', "x"}}),
         "invalid package: entry `../evil` leaves the folder"},
        {"not an archive", std::vector<uint8_t>(100, 1), "invalid package: the compressed data is corrupt"},
    };
    // Taken once before the loop: all cases run against the same folder, so a change made by one
    // would also show in those after it.
    auto before = beside();
    for (auto& c : cases) {
        auto done = install_package(c.package, folder, "orvanta");
        ASSERT_FALSE(done) << c.what;
        EXPECT_THAT(done.error(), HasSubstr(c.error)) << c.what;
        EXPECT_EQ(beside(), before) << c.what << ": nothing new or missing beside the folder";
        // beside() compares names only, so the program's content is checked separately.
        EXPECT_EQ(read_text(folder / "orvanta"), "old program") << c.what;
        // Looks one level above lib, where beside() does not reach.
        EXPECT_FALSE(fs::exists(base.path / "evil")) << c.what;
    }
}

TEST_F(InstallPackage, NeverReplacesABuildFolderOrAMissingOne) {
    // A folder of this name is enough to mark the target as a build folder. The package itself
    // holds a runnable program, so the refusal comes from the target alone.
    fs::create_directory(folder / "CMakeFiles");
    auto package = tar_gz({{"orvanta", '0', "new program", "", 0755}});
    auto done = install_package(package, folder, "orvanta");
    ASSERT_FALSE(done);
    EXPECT_THAT(done.error(), HasSubstr("it is a build folder, not an installed program"));
    EXPECT_EQ(read_text(folder / "orvanta"), "old program");

    // An update needs a folder to replace; it does not create one for a first installation.
    auto missing = install_package(package, base.path / "nowhere", "orvanta");
    ASSERT_FALSE(missing);
    EXPECT_THAT(missing.error(), HasSubstr("is missing"));
}

// Where the single instance keeps its lock and socket: a folder of this
// user's that nobody else may enter, never one that another user made,
// opened to others, or put a link at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/single_instance.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
using orvanta::framework::single_instance_folder;

namespace {

const std::string kId = "io.orvanta.test";

struct Env {
    Env(const std::string& runtime, const std::string& tmp) {
        if (runtime.empty()) ::unsetenv("XDG_RUNTIME_DIR");
        else ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("TMPDIR", tmp.c_str(), 1);
    }
    ~Env() {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("TMPDIR");
    }
};

fs::path fresh(const std::string& prefix, mode_t mode) {
    fs::path dir = orvanta::test_support::process_temp_folder(prefix);
    ::chmod(dir.c_str(), mode);
    return dir;
}

mode_t mode_of(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST(SingleInstanceFolder, TheRuntimeFolderFirstThenTheTemporaryFolder) {
    auto runtime = fresh("orvanta-runtime-", 0700);
    auto tmp = fresh("orvanta-tmp-", 0755);
    {
        Env env(runtime, tmp);
        EXPECT_EQ(single_instance_folder(kId), runtime / kId);
        EXPECT_EQ(mode_of(runtime / kId), 0700u);
    }
    // A runtime folder that others may enter, or none: the temporary folder.
    auto open_runtime = fresh("orvanta-runtime-", 0755);
    auto in_tmp = tmp / fmt::format("{}-{}", kId, ::getuid());
    for (const std::string& setting : {open_runtime.string(), std::string()}) {
        Env env(setting, tmp);
        EXPECT_EQ(single_instance_folder(kId), in_tmp) << setting;
        EXPECT_EQ(mode_of(in_tmp), 0700u);
    }
}

TEST(SingleInstanceFolder, AFolderOthersMayEnterOrALinkIsNeverUsed) {
    auto tmp = fresh("orvanta-tmp-", 0755);
    auto in_tmp = tmp / fmt::format("{}-{}", kId, ::getuid());
    Env env("", tmp.string());

    fs::create_directory(in_tmp);
    ::chmod(in_tmp.c_str(), 0777);
    EXPECT_EQ(single_instance_folder(kId), std::nullopt) << "open to everyone";
    ::chmod(in_tmp.c_str(), 0750);
    EXPECT_EQ(single_instance_folder(kId), std::nullopt) << "open to the group";
    ::chmod(in_tmp.c_str(), 0700);
    if (::getuid() == 0 && ::chown(in_tmp.c_str(), 65534, 65534) == 0) {
        EXPECT_EQ(single_instance_folder(kId), std::nullopt) << "another user's";
    }
    fs::remove(in_tmp);

    // A link, even to a private folder of this user's.
    auto target = fresh("orvanta-target-", 0700);
    fs::create_directory_symlink(target, in_tmp);
    EXPECT_EQ(single_instance_folder(kId), std::nullopt) << "a link";
    fs::remove(in_tmp);

    // A file where the folder should be.
    std::fclose(std::fopen(in_tmp.c_str(), "w"));
    EXPECT_EQ(single_instance_folder(kId), std::nullopt) << "a file";
}

TEST(SingleInstanceFolder, AFolderTooDeepForTheSocketsPathIsPassedOver) {
    // Below these no socket path fits in a socket address (108 bytes).
    auto deep = [](const std::string& prefix) {
        auto dir = fresh(prefix, 0700) / std::string(100, 'd');
        fs::create_directory(dir);
        ::chmod(dir.c_str(), 0700);
        return dir;
    };
    auto deep_runtime = deep("orvanta-runtime-");
    auto tmp = fresh("orvanta-tmp-", 0755);
    {
        Env env(deep_runtime, tmp);
        EXPECT_EQ(single_instance_folder(kId), tmp / fmt::format("{}-{}", kId, ::getuid())) << "the runtime folder";
    }
    // Both too deep: /tmp itself (an identifier of this test's own there).
    const auto id = fmt::format("io.orvanta.test-{}", ::getpid());
    auto in_slash_tmp = fs::path("/tmp") / fmt::format("{}-{}", id, ::getuid());
    Env env(deep_runtime, deep("orvanta-tmp-"));
    EXPECT_EQ(single_instance_folder(id), in_slash_tmp) << "the temporary folder";
    EXPECT_EQ(mode_of(in_slash_tmp), 0700u);
    fs::remove(in_slash_tmp);
}

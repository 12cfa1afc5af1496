/*
 * Replaces an installed program folder with the contents of a package. The package is unpacked and
 * checked in a new folder beside the old one, so a bad package leaves the program untouched. The
 * two folders then swap names in one step where the file system can do it, or by two renames with
 * a way back. The old folder is removed last, and a failure there is logged without failing the
 * install.
 */
#include "framework/updater/install.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/os_error.hpp"
#include "framework/updater/tar_extract.hpp"

namespace orvanta::framework::updater {

namespace {

namespace fs = std::filesystem;

// Flushes the folder's own entries, such as new or renamed names, but not the contents of files in
// it. This is best effort: a failure is not reported.
void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// "<folder>.old-<seconds>", with a counter when that name is taken.
fs::path old_name(const fs::path& folder) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    auto base = folder.string() + fmt::format(".old-{}", seconds);
    fs::path candidate = base;
    std::error_code ec;
    // Looks at the name itself without following links, so a dangling link also counts as taken.
    // The names tried end in ".old-<seconds>", then "-1", "-2" and so on.
    for (int i = 1; fs::exists(fs::symlink_status(candidate, ec)); ++i) candidate = fmt::format("{}-{}", base, i);
    return candidate;
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) write_stderr(fmt::format("[updater] could not remove {}: {}\n", path.string(), ec.message()));
}

Status check_program(const fs::path& unpacked, const std::string& program) {
    struct stat st{};
    auto path = unpacked / program;
    // lstat does not follow a link in the last path component, so a link under the program's name
    // is refused, as is a file its owner cannot execute.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
        return error(fmt::format("invalid package: it holds no program `{}`", program));
    return {};
}

// Puts `fresh` in place of `folder`; afterwards `fresh` names the old folder.
// Returns false with errno set when nothing was changed.
bool exchange(const fs::path& fresh, const fs::path& folder) {
    return ::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

Status install_package(std::span<const uint8_t> package, const fs::path& folder, const std::string& program) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return error(fmt::format("cannot install the update: the program folder `{}` is missing", folder.string()));
    if (fs::exists(folder / "CMakeFiles", ec))
        return error(fmt::format("cannot install the update into {}: it is a build folder, not an installed program",
                                 folder.string()));
    // The mode is kept for the new folder, which mkdtemp creates as 0700 and which would otherwise
    // shut out other users.
    struct stat folder_stat{};
    if (::stat(folder.c_str(), &folder_stat) != 0)
        return error(fmt::format("cannot install the update: {}: {}", folder.string(), last_os_error()));

    // A sibling folder is normally on the same file system, which rename requires. For /opt/app
    // the pattern is /opt/.app.update-XXXXXX, and mkdtemp writes the chosen name over the X's in
    // this string.
    auto pattern = (folder.parent_path() / ("." + folder.filename().string() + ".update-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return error(fmt::format("cannot install the update: cannot create a folder beside {}: {}", folder.string(),
                                 last_os_error()));
    fs::path fresh = pattern;

    auto unpacked = extract_tar_gz(package, fresh);
    // Runs only after a successful extraction, so both kinds of failure share the cleanup below.
    if (unpacked) unpacked = check_program(fresh, program);
    if (!unpacked) {
        remove_quietly(fresh);
        return unpacked;
    }
    (void)::chmod(fresh.c_str(), folder_stat.st_mode & 07777);
    sync_folder(fresh);

    // Chosen before the exchange, so that no other call disturbs errno between a failed exchange
    // and the test of it.
    auto old = old_name(folder);
    if (exchange(fresh, folder)) {
        // `fresh` now holds the old program; give it its dated name, then remove it.
        fs::path leftover = ::rename(fresh.c_str(), old.c_str()) == 0 ? old : fresh;
        // The renames changed the parent's entries, so the parent is the folder to flush, and this
        // happens before the old program is deleted.
        sync_folder(folder.parent_path());
        remove_quietly(leftover);
        return {};
    }
    // These three codes mean that the exchange is not supported here, and the fallback follows.
    // Any other code is a real failure with both folders still in place.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        auto why = last_os_error();
        remove_quietly(fresh);
        return error(fmt::format("cannot install the update: cannot replace {}: {}", folder.string(), why));
    }

    // The file system cannot exchange two names at once: two renames, undone
    // when the second fails.
    if (::rename(folder.c_str(), old.c_str()) != 0) {
        // The reason is read first because the cleanup can overwrite errno.
        auto why = last_os_error();
        remove_quietly(fresh);
        return error(fmt::format("cannot install the update: cannot move {} aside: {}", folder.string(), why));
    }
    if (::rename(fresh.c_str(), folder.c_str()) != 0) {
        // Saved before the attempt to move the old folder back, so the message names the failure
        // that stopped the install and not a later one.
        auto why = last_os_error();
        if (::rename(old.c_str(), folder.c_str()) != 0)
            write_stderr(fmt::format("[updater] could not put {} back from {}: {}\n", folder.string(), old.string(),
                                     last_os_error()));
        remove_quietly(fresh);
        return error(fmt::format("cannot install the update: cannot move the new program into {}: {}",
                                 folder.string(), why));
    }
    sync_folder(folder.parent_path());
    // Waits until the new program is in place, since until then the old folder is the one to go
    // back to.
    remove_quietly(old);
    return {};
}

}  // namespace orvanta::framework::updater

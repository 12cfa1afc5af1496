/*
 * Saves files by filling a temporary one beside the target and renaming it into place, and clears
 * away temporary files whose process is gone. A ReplacingFile holds the open folder and the open
 * file from create, through write, to commit or commit_new, which flush before they rename. Until
 * one of these succeeds the object owns the temporary name, and its destructor removes it, so an
 * early return on an error needs no cleanup. The sweep relies on the pid that create puts into
 * each name.
 */
#include "framework/atomic_file.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/os_error.hpp"

namespace orvanta::framework {

namespace {

// Room for the prefix and suffix within a file name of 255 bytes.
constexpr size_t kMaxNameInTemp = 200;
constexpr std::string_view kTempMark = ".tmp-";

// Atomic, so that saves running on several threads of this process draw different numbers.
std::atomic<unsigned> temp_counter{0};

void close_quietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The new name is already in place when this runs, so a failed sync is not reported as a failed
// save.
void sync_folder(int dir) { (void)::fsync(dir); }

// Signal 0 sends nothing and only tests whether the pid exists. ESRCH alone means gone: EPERM
// comes from a live process of another user, whose file has to stay.
bool process_gone(pid_t pid, OwnTempFiles own) {
    if (pid == ::getpid()) return own == OwnTempFiles::Leftovers;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

// "{pid}" or "{pid}-{n}" at the end of a temporary file's name: the pid.
std::optional<pid_t> temp_file_owner(std::string_view name) {
    if (!name.starts_with('.')) return std::nullopt;
    auto mark = name.rfind(kTempMark);
    // At least one character must stand between the dot and the mark, so ".tmp-12" is no match.
    // Searching from the end copes with a mark inside the saved name: ".a.tmp-1.tmp-42-7" gives
    // 42.
    if (mark == std::string_view::npos || mark <= 1) return std::nullopt;
    auto tail = name.substr(mark + kTempMark.size());
    auto dash = tail.find('-');
    auto pid_text = tail.substr(0, dash);
    auto digits = [](std::string_view s) {
        return !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(pid_text) || (dash != std::string_view::npos && !digits(tail.substr(dash + 1)))) return std::nullopt;
    long pid = std::stol(std::string(pid_text));
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
    return pid_t(pid);
}

Result<ReplacingFile> ReplacingFile::create(const std::filesystem::path& folder, std::string_view name, mode_t mode) {
    // Later steps name files relative to this descriptor, so they stay in the same folder even if
    // its path is renamed meanwhile.
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (dir < 0) return error(last_os_error());
    // Dot, mark, pid, dash and counter add at most 1 + 5 + 10 + 1 + 10 = 27 bytes, so the longest
    // name has 227. The cut affects the temporary name only, since commit is given the target name
    // anew.
    auto stem = name.substr(0, kMaxNameInTemp);
    for (;;) {
        auto temp = fmt::format(".{}{}{}-{}", stem, kTempMark, ::getpid(), temp_counter.fetch_add(1));
        int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return ReplacingFile(dir, fd, std::move(temp));
        if (errno == EEXIST) continue;  // a leftover of an earlier process with this pid
        auto failed = error(last_os_error());
        ::close(dir);
        return failed;
    }
}

// The source is left with no descriptors and marked committed, so its destructor neither closes
// nor removes what now belongs to this object.
ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : dir_(std::exchange(other.dir_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      temp_(std::move(other.temp_)),
      committed_(std::exchange(other.committed_, true)) {}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
    if (this != &other) {
        release();
        dir_ = std::exchange(other.dir_, -1);
        fd_ = std::exchange(other.fd_, -1);
        temp_ = std::move(other.temp_);
        committed_ = std::exchange(other.committed_, true);
    }
    return *this;
}

ReplacingFile::~ReplacingFile() { release(); }

// The folder is closed last because unlinkat needs it. Afterwards both descriptors are -1 and
// committed_ is true, which makes a second call do nothing.
void ReplacingFile::release() {
    close_quietly(fd_);
    if (!committed_ && dir_ >= 0) ::unlinkat(dir_, temp_.c_str(), 0);
    committed_ = true;
    close_quietly(dir_);
}

// A write may take only part of the bytes: if 4 of 10 are accepted, the loop goes on with the
// remaining 6. After an error the temporary file may hold a part of the content.
Status ReplacingFile::write(std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return error(last_os_error());
        }
        p += n;
        left -= size_t(n);
    }
    return {};
}

Status ReplacingFile::flush() {
    // Already flushed by an earlier try, as when commit_new found its name taken and is called
    // again with another.
    if (fd_ < 0) return {};
    if (::fsync(fd_) != 0) return error(last_os_error());
    // Given up before the close, so that release cannot close the same number again after it was
    // reused elsewhere.
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) return error(last_os_error());
    return {};
}

void ReplacingFile::finish() {
    committed_ = true;
    sync_folder(dir_);  // makes the rename itself durable
    close_quietly(dir_);
}

Status ReplacingFile::commit(std::string_view name) {
    if (auto flushed = flush(); !flushed) return flushed;
    std::string target(name);
    struct stat st{};
    // A rename would silently replace a FIFO or a device, hence this look first. When nothing has
    // the name, fstatat fails and the rename goes ahead.
    if (::fstatat(dir_, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISLNK(st.st_mode))
        return error(fmt::format("{} is {}", target, S_ISDIR(st.st_mode) ? "a folder" : "not a regular file"));
    if (::renameat(dir_, temp_.c_str(), dir_, target.c_str()) != 0) return error(last_os_error());
    finish();
    return {};
}

Result<bool> ReplacingFile::commit_new(std::string_view name) {
    if (auto flushed = flush(); !flushed) return Error{flushed.error()};
    std::string target(name);
    if (::renameat2(dir_, temp_.c_str(), dir_, target.c_str(), RENAME_NOREPLACE) == 0) {
        finish();
        return true;
    }
    // committed_ stays false here, so the file can be offered under another name or is removed
    // with the object.
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return error(last_os_error());
    // A file system without no-replace renames: a hard link claims the name
    // just as atomically.
    if (::linkat(dir_, temp_.c_str(), dir_, target.c_str(), 0) != 0) {
        if (errno == EEXIST) return false;
        return error(last_os_error());
    }
    ::unlinkat(dir_, temp_.c_str(), 0);
    finish();
    return true;
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    auto folder = path.parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    // Folders that exist already set no error, and without a parent folder ec keeps its initial
    // success.
    if (ec) return error(fmt::format("{} (os error {})", ec.message(), ec.value()));
    auto file = ReplacingFile::create(folder, path.filename().string());
    if (!file) return Error{file.error()};
    if (auto written = file->write(content); !written) return written;
    return file->commit(path.filename().string());
}

int remove_stale_temp_files(const std::filesystem::path& folder, OwnTempFiles own) {
    struct CloseDir {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) return 0;
    int removed = 0;
    while (dirent* entry = ::readdir(dir.get())) {
        auto owner = temp_file_owner(entry->d_name);
        if (!owner || !process_gone(*owner, own)) continue;
        struct stat st{};
        // The name alone is not enough to delete an entry: a link, a folder or another user's file
        // may be called the same.
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(::dirfd(dir.get()), entry->d_name, 0) == 0) ++removed;
    }
    return removed;
}

}  // namespace orvanta::framework

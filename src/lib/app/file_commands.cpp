#include "app/file_commands.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/os_error.hpp"
#include "base/unicode_text.hpp"
#include "image/base64.hpp"
#include "platform/permissions.hpp"

namespace orvanta::app {

using orvanta::to_lower;

namespace {

// The unique-name search tries the name itself and then numbers 1 to 9998.
constexpr int kLastUniqueNumber = 9998;

// A path with a NUL byte would be cut short by the system and name another
// file than the one asked for.
constexpr const char* kNulInPath = "The path or file name contains a NUL byte";

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

Error write_failed(const std::string& cause) { return error("Write failed: " + cause); }

constexpr const char* kNotRegularFile =
    "the source path is neither a regular file nor a symlink to a regular file";

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now; answers 0 or the errno of a failed close (EINTR counts as
    // closed on Linux).
    int close() {
        int fd = fd_;
        fd_ = -1;
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return errno;
        return 0;
    }

private:
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_;
};

// Opens without blocking on a FIFO or device, then makes the descriptor
// blocking again for plain reads and writes.
int open_no_hang(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        int fl = ::fcntl(fd, F_GETFL);
        if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd;
}

// Writes everything; answers 0 or the errno.
int write_all(int fd, const void* data, size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        size -= size_t(n);
    }
    return 0;
}

// Create-or-truncate, default permission bits, then the whole payload.
Status write_file(const std::string& path, const void* data, size_t size) {
    Fd fd(open_no_hang(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    if (!fd) return write_failed(last_os_error());
    int err = write_all(fd.get(), data, size);
    int close_err = fd.close();
    if (err == 0) err = close_err;
    if (err != 0) return write_failed(os_error_text(err));
    return {};
}

struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId&) const = default;
};

FileId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

std::optional<FileId> file_id(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return id_of(st);
}

std::optional<std::string> real_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

// The path without its last component; empty when nothing is left.
std::string parent_path(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    p.resize(slash);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

Status make_dirs(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    int err = errno;
    if (err == ENOENT) {
        std::string parent = parent_path(path);
        if (!parent.empty() && parent != path) {
            Status made = make_dirs(parent);
            if (!made) return made;
            if (::mkdir(path.c_str(), 0777) == 0) return {};
            err = errno;
        }
    }
    if (is_directory(path)) return {};  // it existed, or appeared meanwhile
    return error(os_error_text(err));
}

// Entry names of a folder in the order the system lists them.
Result<std::vector<std::string>> list_folder(const std::string& path) {
    struct CloseDir {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::opendir(path.c_str()));
    if (!dir) return error(last_os_error());
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return error(last_os_error());
            break;
        }
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    return names;
}

Status same_item_error(const std::string& source) {
    return error(fmt::format("Source and destination are the same: {}", source));
}

Status into_itself_error(const std::string& source) {
    return error(fmt::format("Cannot copy a folder into itself: {}", source));
}

// Copies one regular file (links followed), replacing the target's content
// and keeping the source's permission bits. Refuses to copy a file onto
// itself, which would truncate it.
Status copy_file(const std::string& source, const std::string& target) {
    Fd in(open_no_hang(source, O_RDONLY));
    if (!in) return error(last_os_error());
    struct stat st;
    if (::fstat(in.get(), &st) != 0) return error(last_os_error());
    if (!S_ISREG(st.st_mode)) return error(kNotRegularFile);

    Fd out(open_no_hang(target, O_WRONLY | O_CREAT, st.st_mode & 07777));
    if (!out) return error(last_os_error());
    struct stat out_st;
    if (::fstat(out.get(), &out_st) != 0) return error(last_os_error());
    if (id_of(out_st) == id_of(st)) return same_item_error(source);
    if (S_ISREG(out_st.st_mode)) {
        if (::ftruncate(out.get(), 0) != 0) return error(last_os_error());
        // Best effort: some file systems (FAT) keep no permission bits.
        (void)::fchmod(out.get(), st.st_mode & 07777);
    }

    std::vector<char> buffer(256 * 1024);
    for (;;) {
        ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return error(last_os_error());
        }
        if (n == 0) break;
        if (int err = write_all(out.get(), buffer.data(), size_t(n))) {
            return error(os_error_text(err));
        }
    }
    if (int err = out.close()) return error(os_error_text(err));
    return {};
}

// Folders being copied (sources) and written (targets) on the way down, so
// that a link loop or a target inside the tree ends the copy instead of
// copying the copies.
struct CopyTrail {
    std::vector<FileId> sources;
    std::vector<FileId> targets;

    bool holds(const FileId& id) const {
        return std::find(sources.begin(), sources.end(), id) != sources.end() ||
               std::find(targets.begin(), targets.end(), id) != targets.end();
    }
};

Status copy_entry(const std::string& source, const std::string& dest_folder, CopyTrail& trail);

Status copy_folder(const std::string& source, const struct stat& st, const std::string& target,
                   CopyTrail& trail) {
    const FileId id = id_of(st);
    if (trail.holds(id)) return into_itself_error(source);
    if (Status made = make_dirs(target); !made) return made;
    auto target_id = file_id(target);
    if (!target_id) return error(last_os_error());
    if (*target_id == id) return same_item_error(source);
    if (trail.holds(*target_id)) return into_itself_error(source);

    auto names = list_folder(source);
    if (!names) return error(names.error());
    trail.sources.push_back(id);
    trail.targets.push_back(*target_id);
    Status result;
    for (const std::string& name : *names) {
        result = copy_entry(join_path(source, name), target, trail);
        if (!result) break;
    }
    trail.sources.pop_back();
    trail.targets.pop_back();
    return result;
}

Status copy_entry(const std::string& source, const std::string& dest_folder, CopyTrail& trail) {
    auto name = source_item_name(source);
    if (!name) return error("Invalid source path");
    const std::string target = join_path(dest_folder, *name);
    struct stat st;
    if (::stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return copy_folder(source, st, target, trail);
    }
    return copy_file(source, target);
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

bool path_exists(const std::string& path) {
    struct stat st;
    return !has_nul(path) && ::stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return !has_nul(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status create_folder_path(const std::string& path) {
    if (has_nul(path)) return error(kNulInPath);
    return make_dirs(path);
}

Status open_in_explorer(const std::string& path) {
    if (has_nul(path)) return error(kNulInPath);
    return platform::open_path(path);
}

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::optional<std::string> source_item_name(const std::string& path) {
    // The last component that is neither empty nor ".".
    std::string_view rest = path;
    for (;;) {
        while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        if (rest.empty()) return std::nullopt;
        auto slash = rest.rfind('/');
        std::string_view component =
            slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (component == "..") return std::nullopt;
        if (component != ".") return std::string(component);
        rest.remove_suffix(component.size());
    }
}

Status copy_dir_recursive(const std::string& source, const std::string& dest_folder) {
    CopyTrail trail;
    return copy_entry(source, dest_folder, trail);
}

Status copy_item_to_folder(const std::string& source, const std::string& dest_folder) {
    if (has_nul(source) || has_nul(dest_folder)) return error(kNulInPath);
    if (!is_directory(dest_folder)) {
        return error(fmt::format("Destination is not a directory: {}", dest_folder));
    }
    if (!source_item_name(source)) return error("Invalid source path");
    // A destination inside the source folder (or the folder itself) would
    // make the copy run on into its own new copies.
    if (is_directory(source)) {
        auto real_source = real_path(source);
        auto real_dest = real_path(dest_folder);
        if (real_source && real_dest &&
            (*real_dest == *real_source || real_dest->starts_with(*real_source + "/"))) {
            return into_itself_error(source);
        }
    }
    return copy_dir_recursive(source, dest_folder);
}

std::string image_file_name(const std::string& filename) {
    std::string lower = to_lower(filename);
    if (lower.size() >= 4 && ends_with(lower, ".png")) return filename;
    return filename + ".png";
}

std::string image_name_stem(const std::string& name) {
    const bool strip = ends_with(name, ".png") || ends_with(name, ".PNG");
    return strip ? name.substr(0, name.size() - 4) : name;
}

std::string text_file_name(const std::string& filename,
                           const std::optional<std::string>& extension) {
    std::string ext = extension.value_or("txt");
    const size_t first = ext.find_first_not_of('.');
    ext.erase(0, first == std::string::npos ? ext.size() : first);
    const std::string suffix = "." + ext;
    if (ends_with(to_lower(filename), suffix)) return filename;
    return filename + suffix;
}

Result<std::string> save_image_unique(const std::string& folder_path, const std::string& filename,
                                      const std::string& base64_data) {
    auto bytes = image::base64_decode(base64_data);
    if (!bytes) return error(bytes.error());
    if (has_nul(folder_path) || has_nul(filename)) return write_failed(kNulInPath);
    const std::string name = image_file_name(filename);
    const std::string stem = image_name_stem(name);

    for (int i = 0; i <= kLastUniqueNumber; ++i) {
        std::string candidate = i == 0 ? name : fmt::format("{} ({}).png", stem, i);
        const std::string path = join_path(folder_path, candidate);
        // O_EXCL makes the free-name test and the creation one step, so a file
        // (or a link) that appears meanwhile is never replaced.
        Fd fd(open_no_hang(path, O_WRONLY | O_CREAT | O_EXCL, 0666));
        if (!fd) {
            if (errno == EEXIST) continue;
            return write_failed(last_os_error());
        }
        int err = write_all(fd.get(), bytes->data(), bytes->size());
        int close_err = fd.close();
        if (err == 0) err = close_err;
        if (err != 0) {
            ::unlink(path.c_str());  // our own new file: leave nothing half-written
            return write_failed(os_error_text(err));
        }
        const size_t kilobytes = bytes->size() / 1024;
        write_stderr(fmt::format("[instant-file] saved {} ({}KB)\n", candidate, kilobytes));
        return candidate;
    }
    return error(fmt::format("No free file name for {} in {}", name, folder_path));
}

Status save_image_to_folder(const std::string& folder_path, const std::string& filename,
                            const std::string& base64_data) {
    auto bytes = image::base64_decode(base64_data);
    if (!bytes) return error(bytes.error());
    if (has_nul(folder_path) || has_nul(filename)) return write_failed(kNulInPath);
    const std::string path = join_path(folder_path, image_file_name(filename));
    return write_file(path, bytes->data(), bytes->size());
}

Status save_text_to_folder(const std::string& folder_path, const std::string& filename,
                           const std::string& content,
                           const std::optional<std::string>& extension) {
    if (has_nul(folder_path) || has_nul(filename) || has_nul(extension.value_or(""))) {
        return write_failed(kNulInPath);
    }
    const std::string path = join_path(folder_path, text_file_name(filename, extension));
    return write_file(path, content.data(), content.size());
}

}  // namespace orvanta::app

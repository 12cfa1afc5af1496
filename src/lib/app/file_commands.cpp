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
#include "base/regular_file.hpp"
#include "base/unicode_text.hpp"
#include "framework/atomic_file.hpp"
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

// The name with its control characters spelled out, for error texts (a long
// one cut short).
std::string shown_name(const std::string& name) {
    constexpr size_t kShown = 255;
    std::string out;
    for (unsigned char c : std::string_view(name).substr(0, kShown)) {
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
        else out.push_back(char(c));
    }
    if (name.size() > kShown) out += "…";
    return out;
}

// Free names for an item: the name, then "{stem} ({n}){extension}".
class FreeNames {
public:
    FreeNames(std::string name, std::string stem, std::string extension)
        : name_(std::move(name)), stem_(std::move(stem)), extension_(std::move(extension)) {}

    // The i-th candidate, i from 0 to kLastUniqueNumber.
    std::string operator[](int i) const {
        return i == 0 ? name_ : fmt::format("{} ({}){}", stem_, i, extension_);
    }

    // A file or folder name: the stem ends at its last "." (a leading dot
    // starts no extension).
    static FreeNames of_item(const std::string& name) {
        auto dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0) return {name, name, ""};
        return {name, name.substr(0, dot), name.substr(dot)};
    }

private:
    std::string name_, stem_, extension_;
};

// Saves into the folder that a crash interrupted left their temporary files
// there; a save into it removes those whose process is gone.
void remove_leftovers(const std::string& folder) {
    if (int removed = framework::remove_stale_temp_files(folder))
        write_stderr(fmt::format("[files] removed {} temporary file(s) left by an interrupted save in {}\n", removed,
                                 folder));
}

// Keeps the permission bits of a regular file that a save replaces, as
// rewriting it in place would.
void keep_mode_of_existing(const std::string& path, const framework::ReplacingFile& file) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::fchmod(file.fd(), st.st_mode & 07777);
}

// Writes the bytes as `name` in the folder through a temporary file that is
// renamed over the name: never through a link there, never half-written.
Status write_file(const std::string& folder, const std::string& name, std::string_view bytes) {
    remove_leftovers(folder);
    auto file = framework::ReplacingFile::create(folder, name);
    if (!file) return write_failed(file.error());
    keep_mode_of_existing(join_path(folder, name), *file);
    if (auto written = file->write(bytes); !written) return write_failed(written.error());
    if (auto committed = file->commit(name); !committed) return write_failed(committed.error());
    return {};
}

// Puts a written file under the first free name; the name used, none when
// all are taken.
Result<std::optional<std::string>> commit_under_free_name(framework::ReplacingFile& file, const FreeNames& names) {
    for (int i = 0; i <= kLastUniqueNumber; ++i) {
        auto claimed = file.commit_new(names[i]);
        if (!claimed) return Error{claimed.error()};
        if (*claimed) return std::optional<std::string>(names[i]);
    }
    return std::optional<std::string>();
}

Error no_free_name(const std::string& name, const std::string& folder) {
    return error(fmt::format("No free file name for {} in {}", name, folder));
}

struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId&) const = default;
};

FileId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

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

// Removes the folder `name` in `parent` and everything in it, never
// following a link.
void remove_tree_at(int parent, const char* name) {
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct CloseDir {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return;
    }
    while (dirent* entry = ::readdir(dir.get())) {
        std::string_view entry_name = entry->d_name;
        if (entry_name == "." || entry_name == "..") continue;
        struct stat st;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            remove_tree_at(fd, entry->d_name);
        else
            ::unlinkat(fd, entry->d_name, 0);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

Error into_itself_error(const std::string& source) {
    return error(fmt::format("Cannot copy a folder into itself: {}", source));
}

// Copies `size` bytes from `in` to `out` at the same offsets, region by
// region of data: holes stay holes (a sparse file stays sparse), and the
// kernel moves the bytes (copy_file_range) where it can.
Status copy_data(int in, int out, off_t size) {
    auto copy_range = [&](off_t from, off_t to) -> Status {
        off_t in_at = from, out_at = from;
        bool kernel = true;
        std::vector<char> buffer;
        while (in_at < to) {
            size_t want = size_t(std::min<off_t>(to - in_at, off_t(1) << 30));
            ssize_t n = -1;
            if (kernel) {
                n = ::copy_file_range(in, &in_at, out, &out_at, want, 0);
                if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                              errno == EBADF)) {
                    kernel = false;
                    continue;
                }
            } else {
                if (buffer.empty()) buffer.resize(1 << 20);
                n = ::pread(in, buffer.data(), std::min(want, buffer.size()), in_at);
                if (n > 0) {
                    for (ssize_t done = 0; done < n;) {
                        ssize_t w = ::pwrite(out, buffer.data() + done, size_t(n - done), out_at + done);
                        if (w < 0 && errno == EINTR) continue;
                        if (w < 0) return error(last_os_error());
                        done += w;
                    }
                    in_at += n;
                    out_at += n;
                }
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                return error(last_os_error());
            }
            if (n == 0) break;  // the source shrank meanwhile
        }
        return {};
    };
    off_t at = 0;
    while (at < size) {
        off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // only a hole is left
            // No hole information: copy everything.
            if (auto copied = copy_range(at, size); !copied) return copied;
            break;
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0) hole = size;
        if (auto copied = copy_range(data, std::min(hole, size)); !copied) return copied;
        at = hole;
    }
    // A hole at the end is kept by the file's length alone.
    if (::ftruncate(out, size) != 0) return error(last_os_error());
    return {};
}

// Copies one regular file (links followed) into `folder` under `name` with
// the source's permission bits, through a temporary file; with `free_name`
// under the first free name instead. Answers the name used.
Result<std::string> copy_file(const std::string& source, const std::string& folder, const FreeNames& names,
                              bool free_name) {
    int errnum = 0;
    auto in = open_regular_file(source, O_RDONLY, &errnum);
    if (!in) return error(errnum == 0 ? std::string(kNotRegularFile) : in.error());
    struct stat st;
    if (::fstat(in->get(), &st) != 0) return error(last_os_error());

    auto out = framework::ReplacingFile::create(folder, names[0], 0600);
    if (!out) return Error{out.error()};
    // Best effort: some file systems (FAT) keep no permission bits.
    (void)::fchmod(out->fd(), st.st_mode & 07777);
    if (auto copied = copy_data(in->get(), out->fd(), st.st_size); !copied) return Error{copied.error()};
    if (!free_name) {
        if (auto committed = out->commit(names[0]); !committed) return Error{committed.error()};
        return names[0];
    }
    auto claimed = commit_under_free_name(*out, names);
    if (!claimed) return Error{claimed.error()};
    if (!*claimed) return no_free_name(names[0], folder);
    return **claimed;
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

Result<std::string> copy_entry(const std::string& source, const std::string& dest_folder, CopyTrail& trail,
                               bool free_name);

// Makes the folder the copy of a folder goes into: a new one, under the first
// free name with `free_name`. Answers its name.
Result<std::string> make_target_folder(const std::string& dest_folder, const FreeNames& names, bool free_name) {
    for (int i = 0; i <= (free_name ? kLastUniqueNumber : 0); ++i) {
        if (::mkdir(join_path(dest_folder, names[i]).c_str(), 0777) == 0) return names[i];
        if (errno != EEXIST) return error(last_os_error());
    }
    if (!free_name) return error(os_error_text(EEXIST));
    return no_free_name(names[0], dest_folder);
}

Result<std::string> copy_folder(const std::string& source, const struct stat& st, const std::string& dest_folder,
                                const FreeNames& names, CopyTrail& trail, bool free_name) {
    const FileId id = id_of(st);
    if (trail.holds(id)) return into_itself_error(source);
    auto made = make_target_folder(dest_folder, names, free_name);
    if (!made) return made;
    const std::string target = join_path(dest_folder, *made);
    struct stat target_st;
    if (::lstat(target.c_str(), &target_st) != 0) return error(last_os_error());

    auto entries = list_folder(source);
    if (!entries) return Error{entries.error()};
    trail.sources.push_back(id);
    trail.targets.push_back(id_of(target_st));
    Status result;
    for (const std::string& name : *entries) {
        auto copied = copy_entry(join_path(source, name), target, trail, false);
        if (!copied) {
            result = Error{copied.error()};
            break;
        }
    }
    trail.sources.pop_back();
    trail.targets.pop_back();
    if (!result) {
        // A failed copy takes back what it wrote: the folder it made at the
        // top holds nothing else (every folder below it is new too).
        if (trail.sources.empty()) {
            struct stat now;
            int parent = ::open(dest_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
            if (parent >= 0) {
                if (::fstatat(parent, made->c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(now.st_mode) &&
                    id_of(now) == id_of(target_st))
                    remove_tree_at(parent, made->c_str());
                ::close(parent);
            }
        }
        return Error{result.error()};
    }
    return *made;
}

Result<std::string> copy_entry(const std::string& source, const std::string& dest_folder, CopyTrail& trail,
                               bool free_name) {
    auto name = source_item_name(source);
    if (!name) return error("Invalid source path");
    auto names = FreeNames::of_item(*name);
    struct stat st;
    if (::stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return copy_folder(source, st, dest_folder, names, trail, free_name);
    }
    return copy_file(source, dest_folder, names, free_name);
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

Status check_item_name(const std::string& name) {
    auto refuse = [&](std::string_view why) {
        return error(fmt::format("Invalid name \"{}\": {}", shown_name(name), why));
    };
    if (name.empty()) return refuse("it is empty");
    if (name == "." || name == "..") return refuse("it names a folder itself, not an item in it");
    if (name.find('/') != std::string::npos) return refuse("it must be one name, without \"/\"");
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return refuse("it holds a control character");
    return {};
}

Result<std::string> copy_item_to_folder(const std::string& source, const std::string& dest_folder) {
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
    remove_leftovers(dest_folder);
    CopyTrail trail;
    return copy_entry(source, dest_folder, trail, true);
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
    if (auto valid = check_item_name(name); !valid) return Error{valid.error()};
    const std::string stem = image_name_stem(name);

    remove_leftovers(folder_path);
    auto file = framework::ReplacingFile::create(folder_path, name);
    if (!file) return write_failed(file.error());
    if (auto written = file->write({reinterpret_cast<const char*>(bytes->data()), bytes->size()}); !written)
        return write_failed(written.error());
    // The free-name test and the naming are one step (a rename that never
    // replaces), so a file or a link that appears meanwhile is never replaced.
    auto saved = commit_under_free_name(*file, FreeNames(name, stem, ".png"));
    if (!saved) return write_failed(saved.error());
    if (!*saved) return no_free_name(name, folder_path);
    write_stderr(fmt::format("[instant-file] saved {} ({}KB)\n", **saved, bytes->size() / 1024));
    return **saved;
}

Status save_image_to_folder(const std::string& folder_path, const std::string& filename,
                            const std::string& base64_data) {
    auto bytes = image::base64_decode(base64_data);
    if (!bytes) return error(bytes.error());
    if (has_nul(folder_path) || has_nul(filename)) return write_failed(kNulInPath);
    const std::string name = image_file_name(filename);
    if (auto valid = check_item_name(name); !valid) return valid;
    return write_file(folder_path, name, {reinterpret_cast<const char*>(bytes->data()), bytes->size()});
}

Status save_text_to_folder(const std::string& folder_path, const std::string& filename,
                           const std::string& content,
                           const std::optional<std::string>& extension) {
    if (has_nul(folder_path) || has_nul(filename) || has_nul(extension.value_or(""))) {
        return write_failed(kNulInPath);
    }
    const std::string name = text_file_name(filename, extension);
    if (auto valid = check_item_name(name); !valid) return valid;
    return write_file(folder_path, name, content);
}

}  // namespace orvanta::app

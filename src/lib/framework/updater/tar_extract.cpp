/*
 * Unpacks a gzip-compressed tar into a folder, taking one member at a time from a TarReader. Names
 * are split into parts and each folder is opened relative to its parent's descriptor without
 * following links, so an entry cannot be written through a link that an earlier entry made.
 * Symbolic links are checked twice: by their text when created, and by where they really lead once
 * the whole archive is on disk. The first error ends the run and leaves the entries written so far
 * in place.
 */
#include "framework/updater/tar_extract.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/os_error.hpp"
#include "base/unique_fd.hpp"
#include "framework/updater/tar_reader.hpp"

namespace orvanta::framework::updater {

namespace {

Error invalid(std::string_view why) { return error(fmt::format("invalid package: {}", why)); }

class Extractor {
public:
    // The reader enforces the entry limit, while entry() enforces the byte limit. The archive
    // bytes are not copied here and must outlive the extractor.
    Extractor(std::span<const uint8_t> archive, std::filesystem::path folder, const ExtractLimits& limits)
        : in_(archive, limits.max_entries), folder_(std::move(folder)), limits_(limits) {}

    Status run() {
        // Must come before the first entry, since open_folder starts from a duplicate of this
        // descriptor.
        root_ = UniqueFd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root_) return error(fmt::format("cannot open {}: {}", folder_.string(), last_os_error()));
        for (;;) {
            auto member = in_.next();
            if (!member) return Error{member.error()};
            if (!*member) break;
            if (auto done = entry(**member); !done) return done;
        }
        // Links are resolved only now because one may point to an entry that comes later in the
        // archive.
        return check_links();
    }

private:
    // Opens (and with `create`, makes) the folders of `parts` below the root
    // without following any link.
    Result<UniqueFd> open_folder(const std::vector<std::string>& parts, size_t count, bool create, const std::string& name) {
        // A duplicate, so that the walk can replace `fd` without closing root_.
        UniqueFd fd(::dup(root_.get()));
        if (!fd) return error(last_os_error());
        for (size_t i = 0; i < count; ++i) {
            // EEXIST may also mean a file or a link of that name; the openat below tells them
            // apart.
            if (create && ::mkdirat(fd.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST)
                return error(fmt::format("cannot create the folder of `{}`: {}", name, last_os_error()));
            // O_NOFOLLOW guards only the last component of a path, which is why the walk opens one
            // part at a time.
            UniqueFd next(::openat(fd.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next) {
                if (errno == ELOOP || errno == ENOTDIR)
                    return invalid(fmt::format("entry `{}` passes through a link or a file", name));
                return error(fmt::format("cannot open the folder of `{}`: {}", name, last_os_error()));
            }
            fd = std::move(next);
        }
        return fd;
    }

    Status entry(const TarMember& e) {
        auto parts = tar_name_parts(e.name);
        if (!parts) return Error{parts.error()};
        bool regular = e.is_regular_file();
        // A folder entry such as "./" has no parts left and needs no work, as the root already
        // exists.
        if (parts->empty()) {
            if (e.type == '5') return {};
            return invalid(fmt::format("entry `{}` names the folder itself", e.name));
        }
        if (!regular && e.type != '5' && e.type != '2' && e.type != '1')
            return invalid(fmt::format("entry `{}` is of an unsupported kind ('{}')", e.name, e.type));

        // Creates parents the archive does not list: for "a/b/c" it makes "a" and "a/b". The empty
        // case has returned above, so size() - 1 cannot wrap.
        auto parent = open_folder(*parts, parts->size() - 1, true, e.name);
        if (!parent) return Error{parent.error()};
        const char* leaf = parts->back().c_str();

        if (e.type == '5') {
            // The owner bits are forced on so that later entries can be written inside: mode 0555
            // becomes 0755. Setuid, setgid and sticky bits are dropped.
            if (::mkdirat(parent->get(), leaf, (e.mode & 0777) | 0700) != 0) {
                struct stat st{};
                // A folder listed twice is accepted, but a link to a folder is not, because the
                // link itself is examined.
                if (errno != EEXIST || ::fstatat(parent->get(), leaf, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISDIR(st.st_mode))
                    return invalid(fmt::format("entry `{}` clashes with an earlier entry", e.name));
            }
            return {};
        }
        if (e.type == '2') {
            if (!tar_link_stays_inside(*parts, e.link))
                return invalid(fmt::format("link `{}` points outside the folder (to `{}`)", e.name, e.link));
            if (::symlinkat(e.link.c_str(), parent->get(), leaf) != 0)
                return clash_or(e, "cannot create the link");
            // Remembered for check_links, since the text check above cannot see other links on the
            // way.
            links_.push_back(*parts);
            return {};
        }
        if (e.type == '1') {
            // A hard link names its target from the archive root, not from its own folder: "a/x"
            // linked to "b/y" means "b/y" below the root.
            auto target = tar_name_parts(e.link);
            if (!target || target->empty())
                return invalid(fmt::format("hard link `{}` points outside the folder (to `{}`)", e.name, e.link));
            // Nothing is created here, so the target's folder must already exist.
            auto target_parent = open_folder(*target, target->size() - 1, false, e.link);
            if (!target_parent) return Error{target_parent.error()};
            struct stat st{};
            if (::fstatat(target_parent->get(), target->back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(st.st_mode))
                return invalid(fmt::format("hard link `{}` does not point to an earlier file", e.name));
            if (::linkat(target_parent->get(), target->back().c_str(), parent->get(), leaf, 0) != 0)
                return clash_or(e, "cannot create the hard link");
            return {};
        }

        written_ += e.size;
        // The total runs over all regular files: with a limit of 100, files of 60 and 50 bytes
        // fail at the second, before it is created.
        if (written_ > limits_.max_bytes)
            return invalid(fmt::format("the contents exceed {} bytes", limits_.max_bytes));
        // O_EXCL makes a second entry of the same name fail with EEXIST instead of overwriting the
        // first. The process umask can still clear mode bits.
        UniqueFd out(::openat(parent->get(), leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, e.mode & 0777));
        if (!out) return clash_or(e, "cannot create the file");
        // At most 1 MiB is held at once. An empty file gets an empty buffer and skips the loop.
        std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(e.size, 1 << 20)));
        uint64_t left = e.size;
        while (left > 0) {
            size_t step = size_t(std::min<uint64_t>(left, buffer.size()));
            if (auto read = in_.read_data(buffer.data(), step); !read) return read;
            for (size_t off = 0; off < step;) {
                ssize_t n = ::write(out.get(), buffer.data() + off, step - off);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return error(fmt::format("cannot write `{}`: {}", e.name, last_os_error()));
                // write may take fewer bytes than asked, so the rest is offered again.
                off += size_t(n);
            }
            left -= step;
        }
        // Reports write errors that show up only when the data reaches the disk.
        if (::fsync(out.get()) != 0) return error(fmt::format("cannot write `{}`: {}", e.name, last_os_error()));
        return {};
    }

    // Reads errno, so it must be called directly after the failed system call.
    Status clash_or(const TarMember& e, std::string_view what) {
        if (errno == EEXIST) return invalid(fmt::format("entry `{}` appears twice", e.name));
        return error(fmt::format("{} `{}`: {}", what, e.name, last_os_error()));
    }

    // A link may stay inside by its text and still reach out through another
    // link ("a -> .." beside "b -> a/.."); every link must resolve inside.
    Status check_links() {
        std::error_code ec;
        // The folder's own path may contain links; comparing against its resolved form keeps them
        // from looking like an escape.
        auto root = std::filesystem::canonical(folder_, ec);
        if (ec) return error(fmt::format("cannot resolve {}: {}", folder_.string(), ec.message()));
        for (auto& parts : links_) {
            auto path = folder_;
            std::string name;
            for (auto& p : parts) {
                path /= p;
                name += (name.empty() ? "" : "/") + p;
            }
            // canonical needs an existing target, so dangling links and link loops are refused
            // here.
            auto real = std::filesystem::canonical(path, ec);
            if (ec) return invalid(fmt::format("link `{}` points to nothing in the package", name));
            // With root "/t/new", a link that resolves to "/t/x" gives "../x" and is refused; one
            // to "/t/new/lib" gives "lib". A link to the root itself gives "." and passes.
            auto rel = real.lexically_relative(root);
            if (rel.empty() || *rel.begin() == "..")
                return invalid(fmt::format("link `{}` points outside the folder", name));
        }
        return {};
    }

    TarReader in_;
    std::filesystem::path folder_;
    ExtractLimits limits_;
    UniqueFd root_;
    uint64_t written_ = 0;
    std::vector<std::vector<std::string>> links_;
};

}  // namespace

Status extract_tar_gz(std::span<const uint8_t> archive, const std::filesystem::path& folder,
                      const ExtractLimits& limits) {
    Extractor extractor(archive, folder, limits);
    return extractor.run();
}

}  // namespace orvanta::framework::updater

#include "framework/updater/tar_extract.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fmt/format.h>

#include "base/os_error.hpp"

namespace orvanta::framework::updater {

namespace {

constexpr size_t kBlock = 512;

Error invalid(std::string_view why) { return error(fmt::format("invalid package: {}", why)); }

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_;
};

// Reads the decompressed stream of one or more concatenated gzip members.
class GzipReader {
public:
    explicit GzipReader(std::span<const uint8_t> input) {
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = uInt(input.size());
        ok_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
        if (!ok_) error_ = "the decompressor cannot start";
    }
    ~GzipReader() {
        if (ok_) inflateEnd(&stream_);
    }
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;

    // Fills `out` completely; false at the end of the data or on an error
    // (then `error()` says which).
    bool read(uint8_t* out, size_t n) {
        while (n > 0) {
            if (!ok_ || done_) return false;
            stream_.next_out = out;
            stream_.avail_out = uInt(n);
            int rc = inflate(&stream_, Z_NO_FLUSH);
            size_t got = n - stream_.avail_out;
            out += got;
            n -= got;
            if (rc == Z_STREAM_END) {
                // Another member may follow.
                if (stream_.avail_in == 0 || inflateReset(&stream_) != Z_OK) done_ = true;
            } else if (rc == Z_BUF_ERROR && stream_.avail_in == 0) {
                error_ = "the compressed data is cut short";
                return false;
            } else if (rc != Z_OK) {
                error_ = fmt::format("the compressed data is corrupt ({})", stream_.msg ? stream_.msg : "zlib error");
                return false;
            }
        }
        return true;
    }

    bool skip(uint64_t n) {
        std::array<uint8_t, 16384> scratch;
        while (n > 0) {
            size_t step = size_t(std::min<uint64_t>(n, scratch.size()));
            if (!read(scratch.data(), step)) return false;
            n -= step;
        }
        return true;
    }

    const std::string& error() const { return error_; }

private:
    z_stream stream_{};
    bool ok_ = false;
    bool done_ = false;
    std::string error_;
};

uint64_t padded(uint64_t size) { return (size + kBlock - 1) / kBlock * kBlock; }

std::string field_text(const uint8_t* field, size_t size) {
    auto* p = reinterpret_cast<const char*>(field);
    return std::string(p, strnlen(p, size));
}

// Octal (with blanks or NULs around it) or GNU base-256 for large values.
std::optional<uint64_t> field_number(const uint8_t* field, size_t size) {
    if (field[0] & 0x80) {
        if (field[0] == 0xff) return std::nullopt;  // negative
        uint64_t value = field[0] & 0x7f;
        for (size_t i = 1; i < size; ++i) {
            if (value >> 56) return std::nullopt;
            value = (value << 8) | field[i];
        }
        return value;
    }
    size_t i = 0;
    while (i < size && field[i] == ' ') ++i;
    uint64_t value = 0;
    bool digits = false;
    for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value >> 60) return std::nullopt;
        value = value * 8 + uint64_t(field[i] - '0');
        digits = true;
    }
    for (; i < size; ++i)
        if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
    if (!digits) return uint64_t(0);
    return value;
}

bool checksum_ok(const uint8_t* header) {
    auto stored = field_number(header + 148, 8);
    if (!stored) return false;
    uint64_t sum_unsigned = 0;
    int64_t sum_signed = 0;
    for (size_t i = 0; i < kBlock; ++i) {
        uint8_t b = (i >= 148 && i < 156) ? uint8_t(' ') : header[i];
        sum_unsigned += b;
        sum_signed += int8_t(b);
    }
    return *stored == sum_unsigned || int64_t(*stored) == sum_signed;
}

// The components of an entry name inside the folder; an empty list is the
// folder itself.
Result<std::vector<std::string>> name_parts(const std::string& name) {
    if (name.empty()) return invalid("an entry has no name");
    if (name.front() == '/') return invalid(fmt::format("entry `{}` is an absolute path", name));
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        auto end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        auto part = name.substr(start, end - start);
        if (part == "..") return invalid(fmt::format("entry `{}` leaves the folder", name));
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

// Whether a relative link target, seen from the link's folder, stays inside.
bool link_stays_inside(const std::vector<std::string>& link_parts, const std::string& target) {
    if (target.empty() || target.front() == '/') return false;
    std::vector<std::string> at(link_parts.begin(), link_parts.end() - 1);
    size_t start = 0;
    while (start <= target.size()) {
        auto end = target.find('/', start);
        if (end == std::string::npos) end = target.size();
        auto part = target.substr(start, end - start);
        if (part == "..") {
            if (at.empty()) return false;
            at.pop_back();
        } else if (!part.empty() && part != ".") {
            at.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

struct Entry {
    std::string name;
    std::string link;
    char type = '0';
    uint64_t size = 0;
    uint32_t mode = 0644;
};

// pax extended header records: "<length> <key>=<value>\n".
Status apply_pax(std::string_view data, std::optional<std::string>& path, std::optional<std::string>& link,
                 std::optional<uint64_t>& size) {
    while (!data.empty()) {
        auto space = data.find(' ');
        if (space == std::string_view::npos) return invalid("a pax header is malformed");
        uint64_t length = 0;
        for (char c : data.substr(0, space)) {
            if (c < '0' || c > '9' || length > data.size()) return invalid("a pax header is malformed");
            length = length * 10 + uint64_t(c - '0');
        }
        if (length <= space + 1 || length > data.size() || data[length - 1] != '\n')
            return invalid("a pax header is malformed");
        auto record = data.substr(space + 1, length - space - 2);
        data.remove_prefix(length);
        auto eq = record.find('=');
        if (eq == std::string_view::npos) return invalid("a pax header is malformed");
        auto key = record.substr(0, eq);
        auto value = std::string(record.substr(eq + 1));
        if (value.find('\0') != std::string::npos) return invalid("a pax header holds a NUL byte");
        if (key == "path") path = value;
        else if (key == "linkpath") link = value;
        else if (key == "size") {
            uint64_t n = 0;
            if (value.empty()) return invalid("a pax header is malformed");
            for (char c : value) {
                if (c < '0' || c > '9' || n >> 58) return invalid("a pax header is malformed");
                n = n * 10 + uint64_t(c - '0');
            }
            size = n;
        }
    }
    return {};
}

class Extractor {
public:
    Extractor(std::span<const uint8_t> archive, std::filesystem::path folder, const ExtractLimits& limits)
        : in_(archive), folder_(std::move(folder)), limits_(limits) {}

    Status run() {
        root_ = Fd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root_) return error(fmt::format("cannot open {}: {}", folder_.string(), last_os_error()));
        std::optional<std::string> long_name, long_link, pax_path, pax_link;
        std::optional<uint64_t> pax_size;
        size_t entries = 0;
        for (;;) {
            std::array<uint8_t, kBlock> header;
            if (!in_.read(header.data(), kBlock)) return truncated();
            if (std::all_of(header.begin(), header.end(), [](uint8_t b) { return b == 0; })) break;
            if (!checksum_ok(header.data())) return invalid("a tar header is corrupt (checksum mismatch)");
            if (++entries > limits_.max_entries) return invalid(fmt::format("more than {} entries", limits_.max_entries));

            Entry e;
            e.type = char(header[156]);
            auto size = field_number(header.data() + 124, 12);
            auto mode = field_number(header.data() + 100, 8);
            if (!size || !mode) return invalid("a tar header holds a bad number");
            e.size = *size;
            e.mode = uint32_t(*mode & 07777);
            e.name = field_text(header.data(), 100);
            e.link = field_text(header.data() + 157, 100);
            bool ustar = std::memcmp(header.data() + 257, "ustar\0" "00", 8) == 0;
            if (ustar) {
                auto prefix = field_text(header.data() + 345, 155);
                if (!prefix.empty()) e.name = prefix + "/" + e.name;
            }

            // Headers that describe the next entry.
            if (e.type == 'L' || e.type == 'K' || e.type == 'x' || e.type == 'g') {
                if (e.size > (1u << 20)) return invalid("an extended header is too large");
                std::string data(e.size, '\0');
                if (!in_.read(reinterpret_cast<uint8_t*>(data.data()), data.size()) ||
                    !in_.skip(padded(e.size) - e.size))
                    return truncated();
                if (e.type == 'L' || e.type == 'K') {
                    data.resize(strnlen(data.c_str(), data.size()));
                    (e.type == 'L' ? long_name : long_link) = data;
                } else if (e.type == 'x') {
                    if (auto applied = apply_pax(data, pax_path, pax_link, pax_size); !applied) return applied;
                }  // 'g' (global pax) holds nothing an unpacker needs
                continue;
            }
            if (long_name) e.name = *std::exchange(long_name, std::nullopt);
            if (long_link) e.link = *std::exchange(long_link, std::nullopt);
            if (pax_path) e.name = *std::exchange(pax_path, std::nullopt);
            if (pax_link) e.link = *std::exchange(pax_link, std::nullopt);
            if (pax_size) e.size = *std::exchange(pax_size, std::nullopt);

            if (auto done = entry(e); !done) return done;
        }
        return check_links();
    }

private:
    Status truncated() {
        if (!in_.error().empty()) return invalid(in_.error());
        return invalid("the archive ends before its end marker");
    }

    // Opens (and with `create`, makes) the folders of `parts` below the root
    // without following any link.
    Result<Fd> open_folder(const std::vector<std::string>& parts, size_t count, bool create, const std::string& name) {
        Fd fd(::dup(root_.get()));
        if (!fd) return error(last_os_error());
        for (size_t i = 0; i < count; ++i) {
            if (create && ::mkdirat(fd.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST)
                return error(fmt::format("cannot create the folder of `{}`: {}", name, last_os_error()));
            Fd next(::openat(fd.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next) {
                if (errno == ELOOP || errno == ENOTDIR)
                    return invalid(fmt::format("entry `{}` passes through a link or a file", name));
                return error(fmt::format("cannot open the folder of `{}`: {}", name, last_os_error()));
            }
            fd = std::move(next);
        }
        return fd;
    }

    Status entry(const Entry& e) {
        auto parts = name_parts(e.name);
        if (!parts) return Error{parts.error()};
        bool regular = e.type == '0' || e.type == '\0' || e.type == '7';
        if (parts->empty()) {
            if (e.type == '5') return in_.skip(padded(e.size)) ? Status{} : truncated();
            return invalid(fmt::format("entry `{}` names the folder itself", e.name));
        }
        if (!regular && e.type != '5' && e.type != '2' && e.type != '1')
            return invalid(fmt::format("entry `{}` is of an unsupported kind ('{}')", e.name, e.type));

        auto parent = open_folder(*parts, parts->size() - 1, true, e.name);
        if (!parent) return Error{parent.error()};
        const char* leaf = parts->back().c_str();

        if (e.type == '5') {
            if (::mkdirat(parent->get(), leaf, (e.mode & 0777) | 0700) != 0) {
                struct stat st{};
                if (errno != EEXIST || ::fstatat(parent->get(), leaf, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISDIR(st.st_mode))
                    return invalid(fmt::format("entry `{}` clashes with an earlier entry", e.name));
            }
            return in_.skip(padded(e.size)) ? Status{} : truncated();
        }
        if (e.type == '2') {
            if (!link_stays_inside(*parts, e.link))
                return invalid(fmt::format("link `{}` points outside the folder (to `{}`)", e.name, e.link));
            if (::symlinkat(e.link.c_str(), parent->get(), leaf) != 0)
                return clash_or(e, "cannot create the link");
            links_.push_back(*parts);
            return in_.skip(padded(e.size)) ? Status{} : truncated();
        }
        if (e.type == '1') {
            auto target = name_parts(e.link);
            if (!target || target->empty())
                return invalid(fmt::format("hard link `{}` points outside the folder (to `{}`)", e.name, e.link));
            auto target_parent = open_folder(*target, target->size() - 1, false, e.link);
            if (!target_parent) return Error{target_parent.error()};
            struct stat st{};
            if (::fstatat(target_parent->get(), target->back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(st.st_mode))
                return invalid(fmt::format("hard link `{}` does not point to an earlier file", e.name));
            if (::linkat(target_parent->get(), target->back().c_str(), parent->get(), leaf, 0) != 0)
                return clash_or(e, "cannot create the hard link");
            return in_.skip(padded(e.size)) ? Status{} : truncated();
        }

        written_ += e.size;
        if (written_ > limits_.max_bytes)
            return invalid(fmt::format("the contents exceed {} bytes", limits_.max_bytes));
        Fd out(::openat(parent->get(), leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, e.mode & 0777));
        if (!out) return clash_or(e, "cannot create the file");
        std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(e.size, 1 << 20)));
        uint64_t left = e.size;
        while (left > 0) {
            size_t step = size_t(std::min<uint64_t>(left, buffer.size()));
            if (!in_.read(buffer.data(), step)) return truncated();
            for (size_t off = 0; off < step;) {
                ssize_t n = ::write(out.get(), buffer.data() + off, step - off);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return error(fmt::format("cannot write `{}`: {}", e.name, last_os_error()));
                off += size_t(n);
            }
            left -= step;
        }
        if (::fsync(out.get()) != 0) return error(fmt::format("cannot write `{}`: {}", e.name, last_os_error()));
        return in_.skip(padded(e.size) - e.size) ? Status{} : truncated();
    }

    Status clash_or(const Entry& e, std::string_view what) {
        if (errno == EEXIST) return invalid(fmt::format("entry `{}` appears twice", e.name));
        return error(fmt::format("{} `{}`: {}", what, e.name, last_os_error()));
    }

    // A link may stay inside by its text and still reach out through another
    // link ("a -> .." beside "b -> a/.."); every link must resolve inside.
    Status check_links() {
        std::error_code ec;
        auto root = std::filesystem::canonical(folder_, ec);
        if (ec) return error(fmt::format("cannot resolve {}: {}", folder_.string(), ec.message()));
        for (auto& parts : links_) {
            auto path = folder_;
            std::string name;
            for (auto& p : parts) {
                path /= p;
                name += (name.empty() ? "" : "/") + p;
            }
            auto real = std::filesystem::canonical(path, ec);
            if (ec) return invalid(fmt::format("link `{}` points to nothing in the package", name));
            auto rel = real.lexically_relative(root);
            if (rel.empty() || *rel.begin() == "..")
                return invalid(fmt::format("link `{}` points outside the folder", name));
        }
        return {};
    }

    GzipReader in_;
    std::filesystem::path folder_;
    ExtractLimits limits_;
    Fd root_;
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

/*
 * Reads a gzip-compressed tar as a forward-only stream of members. next() skips what is left of
 * the previous member, gathers extended headers and answers the member they describe, or an empty
 * optional at the end marker; read_data then hands out that member's contents. Two counters keep
 * the stream aligned: data_unread_ holds the content bytes still to read, data_left_ the same plus
 * the padding up to the next block. The two path functions at the end work on text alone and do
 * not touch the disk.
 */
#include "framework/updater/tar_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include <zlib.h>

#include <fmt/format.h>

namespace orvanta::framework::updater {

namespace {

constexpr size_t kBlock = 512;
// Bounds the string that next() allocates from a size given in the archive.
constexpr uint64_t kMaxExtendedHeader = 1u << 20;

Error invalid(std::string_view why) { return error(fmt::format("invalid package: {}", why)); }

// Rounds up to whole blocks: 0 stays 0, 1 becomes 512, 512 stays 512 and 513 becomes 1024.
uint64_t padded(uint64_t size) { return (size + kBlock - 1) / kBlock * kBlock; }

// A name that fills its field has no closing NUL, so the length is capped at the field's size.
std::string field_text(const uint8_t* field, size_t size) {
    auto* p = reinterpret_cast<const char*>(field);
    return std::string(p, strnlen(p, size));
}

// Octal (with blanks or NULs around it) or GNU base-256 for large values.
std::optional<uint64_t> field_number(const uint8_t* field, size_t size) {
    // The top bit marks the base-256 form; the other seven bits begin the value.
    if (field[0] & 0x80) {
        if (field[0] == 0xff) return std::nullopt;  // negative
        uint64_t value = field[0] & 0x7f;
        for (size_t i = 1; i < size; ++i) {
            // The top byte must still be empty, or the shift by 8 would lose bits.
            if (value >> 56) return std::nullopt;
            value = (value << 8) | field[i];
        }
        return value;
    }
    size_t i = 0;
    while (i < size && field[i] == ' ') ++i;
    // "0000644 " becomes 6 * 64 + 4 * 8 + 4 = 420.
    uint64_t value = 0;
    bool digits = false;
    for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value >> 60) return std::nullopt;
        value = value * 8 + uint64_t(field[i] - '0');
        digits = true;
    }
    for (; i < size; ++i)
        if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
    // A blank field counts as zero.
    if (!digits) return uint64_t(0);
    return value;
}

bool checksum_ok(const uint8_t* header) {
    auto stored = field_number(header + 148, 8);
    if (!stored) return false;
    uint64_t sum_unsigned = 0;
    int64_t sum_signed = 0;
    for (size_t i = 0; i < kBlock; ++i) {
        // The checksum field itself counts as eight blanks, as its value is not known while the
        // sum is made.
        uint8_t b = (i >= 148 && i < 156) ? uint8_t(' ') : header[i];
        sum_unsigned += b;
        sum_signed += int8_t(b);
    }
    // Some old tar programs summed signed characters, so either sum will do. A byte 0xC3 adds 195
    // to one and -61 to the other.
    return *stored == sum_unsigned || int64_t(*stored) == sum_signed;
}

// pax extended header records: "<length> <key>=<value>\n".
Status apply_pax(std::string_view data, std::optional<std::string>& path, std::optional<std::string>& link,
                 std::optional<uint64_t>& size) {
    while (!data.empty()) {
        auto space = data.find(' ');
        if (space == std::string_view::npos) return invalid("a pax header is malformed");
        uint64_t length = 0;
        for (char c : data.substr(0, space)) {
            // Stopping once the length exceeds the data also keeps the multiplication below from
            // overflowing.
            if (c < '0' || c > '9' || length > data.size()) return invalid("a pax header is malformed");
            length = length * 10 + uint64_t(c - '0');
        }
        // The length counts the whole record, itself and the line break included: "12 path=a/b\n"
        // is 12 bytes. A length of space + 1 or less would make the subtraction below wrap.
        if (length <= space + 1 || length > data.size() || data[length - 1] != '\n')
            return invalid("a pax header is malformed");
        auto record = data.substr(space + 1, length - space - 2);
        data.remove_prefix(length);
        auto eq = record.find('=');
        if (eq == std::string_view::npos) return invalid("a pax header is malformed");
        auto key = record.substr(0, eq);
        auto value = std::string(record.substr(eq + 1));
        // The extractor passes names to system calls as C strings; a NUL would make them act on a
        // shorter name than the one checked.
        if (value.find('\0') != std::string::npos) return invalid("a pax header holds a NUL byte");
        // A later record overrides an earlier one with the same key, and unknown keys are ignored.
        if (key == "path") path = value;
        else if (key == "linkpath") link = value;
        else if (key == "size") {
            uint64_t n = 0;
            if (value.empty()) return invalid("a pax header is malformed");
            for (char c : value) {
                // Below 2^58, ten times the value plus a digit still fits in 64 bits.
                if (c < '0' || c > '9' || n >> 58) return invalid("a pax header is malformed");
                n = n * 10 + uint64_t(c - '0');
            }
            size = n;
        }
    }
    return {};
}

}  // namespace

// The decompressed stream of one or more concatenated gzip members.
struct TarReader::Gzip {
    explicit Gzip(std::span<const uint8_t> input) {
        // zlib's field is not const, but inflate only reads the input. The bytes are not copied
        // and must outlive the reader.
        stream.next_in = const_cast<Bytef*>(input.data());
        stream.avail_in = uInt(input.size());
        // Adding 16 to the window bits makes zlib expect a gzip wrapper.
        ok = inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK;
        if (!ok) error = "the decompressor cannot start";
    }
    ~Gzip() {
        if (ok) inflateEnd(&stream);
    }

    // Fills `out` completely; false at the end of the data or on an error
    // (then `error` says which).
    bool read(uint8_t* out, size_t n) {
        while (n > 0) {
            if (!ok || done) return false;
            stream.next_out = out;
            stream.avail_out = uInt(n);
            int rc = inflate(&stream, Z_NO_FLUSH);
            size_t got = n - stream.avail_out;
            out += got;
            n -= got;
            if (rc == Z_STREAM_END) {
                // Another member may follow.
                if (stream.avail_in == 0 || inflateReset(&stream) != Z_OK) done = true;
            } else if (rc == Z_BUF_ERROR && stream.avail_in == 0) {
                error = "the compressed data is cut short";
                return false;
            } else if (rc != Z_OK) {
                error = fmt::format("the compressed data is corrupt ({})", stream.msg ? stream.msg : "zlib error");
                return false;
            }
        }
        return true;
    }

    // Zeroed so that zlib uses its default allocator.
    z_stream stream{};
    bool ok = false;
    bool done = false;
    std::string error;
};

TarReader::TarReader(std::span<const uint8_t> archive, size_t max_members)
    : in_(std::make_unique<Gzip>(archive)), max_members_(max_members) {}

// Defined here because unique_ptr can only destroy Gzip where that type is complete.
TarReader::~TarReader() = default;

// An empty error means the gzip data ended normally but the tar inside it did not.
Error TarReader::truncated() const {
    if (!in_->error.empty()) return invalid(in_->error);
    return invalid("the archive ends before its end marker");
}

// Compressed data cannot be jumped over, so the bytes are decompressed and dropped.
Status TarReader::skip(uint64_t n) {
    std::array<uint8_t, 16384> scratch;
    while (n > 0) {
        size_t step = size_t(std::min<uint64_t>(n, scratch.size()));
        if (!in_->read(scratch.data(), step)) return truncated();
        n -= step;
    }
    return {};
}

Status TarReader::read_data(uint8_t* out, size_t n) {
    // Checked against the contents only, so padding is not handed out. After a 700-byte member is
    // read in full, data_left_ is 1024 - 700 = 324, which next() skips.
    if (n > data_unread_) return invalid("a member is read past its end");
    if (!in_->read(out, n)) return truncated();
    data_unread_ -= n;
    data_left_ -= n;
    return {};
}

Result<std::optional<TarMember>> TarReader::next() {
    if (auto skipped = skip(std::exchange(data_left_, 0)); !skipped) return Error{skipped.error()};
    data_unread_ = 0;
    // Local to the call, so extended headers apply to one member only.
    std::optional<std::string> long_name, long_link, pax_path, pax_link;
    std::optional<uint64_t> pax_size;
    for (;;) {
        std::array<uint8_t, kBlock> header;
        if (!in_->read(header.data(), kBlock)) return truncated();
        // One zero block is enough to end the archive; what follows is not read.
        if (std::all_of(header.begin(), header.end(), [](uint8_t b) { return b == 0; }))
            return std::optional<TarMember>{};
        if (!checksum_ok(header.data())) return invalid("a tar header is corrupt (checksum mismatch)");
        // Extended headers count too: a file with a GNU long name uses up two entries.
        if (++members_ > max_members_) return invalid(fmt::format("more than {} entries", max_members_));

        TarMember m;
        m.type = char(header[156]);
        auto size = field_number(header.data() + 124, 12);
        auto mode = field_number(header.data() + 100, 8);
        if (!size || !mode) return invalid("a tar header holds a bad number");
        m.size = *size;
        m.mode = uint32_t(*mode & 07777);
        m.name = field_text(header.data(), 100);
        m.link = field_text(header.data() + 157, 100);
        // The literal is split because "\000" would be read as a single octal escape. Headers with
        // another magic are left alone, as their bytes at the prefix offset may mean something
        // else.
        if (std::memcmp(header.data() + 257, "ustar\0" "00", 8) == 0) {
            auto prefix = field_text(header.data() + 345, 155);
            if (!prefix.empty()) m.name = prefix + "/" + m.name;
        }

        // Headers that describe the next member.
        if (m.type == 'L' || m.type == 'K' || m.type == 'x' || m.type == 'g') {
            if (m.size > kMaxExtendedHeader) return invalid("an extended header is too large");
            std::string data(m.size, '\0');
            if (!in_->read(reinterpret_cast<uint8_t*>(data.data()), data.size())) return truncated();
            if (auto skipped = skip(padded(m.size) - m.size); !skipped) return Error{skipped.error()};
            if (m.type == 'L' || m.type == 'K') {
                // GNU long names are stored with a closing NUL that the size includes.
                data.resize(strnlen(data.c_str(), data.size()));
                (m.type == 'L' ? long_name : long_link) = data;
            } else if (m.type == 'x') {
                if (auto applied = apply_pax(data, pax_path, pax_link, pax_size); !applied)
                    return Error{applied.error()};
            }  // 'g' (global pax) holds nothing an unpacker needs
            continue;
        }
        // The order sets the precedence: pax values override GNU long names, and both override the
        // header's 100-byte fields.
        if (long_name) m.name = *long_name;
        if (long_link) m.link = *long_link;
        if (pax_path) m.name = *pax_path;
        if (pax_link) m.link = *pax_link;
        // Must precede the counters below, or the next header would be looked for at the wrong
        // place.
        if (pax_size) m.size = *pax_size;
        data_unread_ = m.size;
        data_left_ = padded(m.size);
        return std::optional<TarMember>(std::move(m));
    }
}

// Empty and "." parts vanish, so "./a//b/" gives "a" and "b". Any ".." is refused, even in
// "a/../b", which would stay inside.
Result<std::vector<std::string>> tar_name_parts(const std::string& name) {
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

bool tar_link_stays_inside(const std::vector<std::string>& link_parts, const std::string& target) {
    if (link_parts.empty() || target.empty() || target.front() == '/') return false;
    // A link's target is relative to the folder that holds it, so the link's own name is dropped.
    std::vector<std::string> at(link_parts.begin(), link_parts.end() - 1);
    size_t start = 0;
    while (start <= target.size()) {
        auto end = target.find('/', start);
        if (end == std::string::npos) end = target.size();
        auto part = target.substr(start, end - start);
        if (part == "..") {
            // Tested at each step, so a target cannot leave and come back. From "lib/x",
            // "../bin/y" ends at "bin/y", while "../../y" fails at its second "..".
            if (at.empty()) return false;
            at.pop_back();
        } else if (!part.empty() && part != ".") {
            at.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

}  // namespace orvanta::framework::updater

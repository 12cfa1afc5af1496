// Reading a gzip-compressed tar archive member by member (ustar, GNU long
// names, pax headers), without touching the file system: the unpacker and
// the fuzz tests share it. Errors read "invalid package: …".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace orvanta::framework::updater {

struct TarMember {
    std::string name;  // extended names applied
    std::string link;  // the target of a link
    char type = '0';   // '0' (or '\0', '7') file, '1' hard link, '2' link, '5' folder, ...
    uint64_t size = 0;
    uint32_t mode = 0644;

    bool is_regular_file() const { return type == '0' || type == '\0' || type == '7'; }
};

class TarReader {
public:
    TarReader(std::span<const uint8_t> archive, size_t max_members);
    ~TarReader();
    TarReader(const TarReader&) = delete;
    TarReader& operator=(const TarReader&) = delete;

    // The next member; none at the archive's end marker. The previous
    // member's data, read or not, is skipped first.
    Result<std::optional<TarMember>> next();
    // Reads the next `n` bytes of the current member's data (n no more than
    // what is left of it).
    Status read_data(uint8_t* out, size_t n);

private:
    struct Gzip;
    Status skip(uint64_t n);
    Error truncated() const;

    std::unique_ptr<Gzip> in_;
    size_t max_members_;
    size_t members_ = 0;
    uint64_t data_left_ = 0;  // of the current member, padding included
    uint64_t data_unread_ = 0;
};

// The components of a member's name inside the folder; an empty list is the
// folder itself. Absolute names and ".." are refused.
Result<std::vector<std::string>> tar_name_parts(const std::string& name);

// Whether a relative link target, seen from the link's folder, stays inside.
bool tar_link_stays_inside(const std::vector<std::string>& link_parts, const std::string& target);

}  // namespace orvanta::framework::updater

// Unpacking a gzip-compressed tar archive (ustar, GNU long names, pax
// headers) into an empty folder, refusing anything that could land outside
// it: absolute names, "..", names that pass through a link, links that point
// outside the folder, and device or fifo entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.hpp"

namespace orvanta::framework::updater {

struct ExtractLimits {
    uint64_t max_bytes = uint64_t(4) << 30;  // file contents, all entries together
    size_t max_entries = 100000;
};

// `folder` must exist and be empty. On an error the folder may hold part of
// the archive; the caller removes it. Errors read "invalid package: …".
Status extract_tar_gz(std::span<const uint8_t> archive, const std::filesystem::path& folder,
                      const ExtractLimits& limits = {});

}  // namespace orvanta::framework::updater

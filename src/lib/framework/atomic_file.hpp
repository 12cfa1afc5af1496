// Replacing a file so that a crash or power loss at any moment leaves either
// the old content or the new one, never a truncated mix.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace orvanta::framework {

// Writes a temporary file in the same folder, flushes it to disk, renames it
// over `path` and flushes the folder. Creates missing parent folders.
Status write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace orvanta::framework

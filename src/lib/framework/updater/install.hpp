// Installing a verified update package: the package (a tar.gz of the whole
// program folder, names relative to it) is unpacked into a fresh folder
// beside the program folder and swapped in by renames; the old folder comes
// back when any step fails and is removed after success.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.hpp"

namespace orvanta::framework::updater {

// `folder` is the program folder; `program` the executable's file name,
// which the package must hold as an executable file. A build folder (one
// holding "CMakeFiles") is never replaced.
Status install_package(std::span<const uint8_t> package, const std::filesystem::path& folder,
                       const std::string& program);

}  // namespace orvanta::framework::updater

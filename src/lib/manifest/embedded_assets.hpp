// The front end's files, compressed into the program at build time (the
// table is generated from dist/ by tools/embed_assets).
#pragma once

#include <span>

#include "framework/context.hpp"

namespace orvanta::manifest {

std::span<const framework::EmbeddedAsset> embedded_assets();

}  // namespace orvanta::manifest

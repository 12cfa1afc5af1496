// The program's build-time configuration: product data, the window "main",
// the updater settings, the permission grant and the embedded front end.
#pragma once

#include "base/result.hpp"
#include "framework/context.hpp"

namespace orvanta::manifest {

inline constexpr const char* kIdentifier = "io.orvanta.app";
inline constexpr const char* kProductName = "Orvanta";
// A build may be given another version (-DORVANTA_VERSION_OVERRIDE=x.y.z),
// for instance to make an update package for tests.
#ifdef ORVANTA_VERSION_OVERRIDE
inline constexpr const char* kVersion = ORVANTA_VERSION_OVERRIDE;
#else
inline constexpr const char* kVersion = "0.11.19";
#endif

// Builds the whole context. Spells out the grant as data, so it runs on a
// thread with a large stack.
Result<framework::AppContext> build_app_context();

// The grant alone (for tests and the docs).
framework::CapabilityGrant capability_grant();

}  // namespace orvanta::manifest

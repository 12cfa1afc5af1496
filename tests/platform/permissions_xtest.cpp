// Synthetic input is available when the X server has XTest (the test
// sessions start Xvfb with it).
#include <gtest/gtest.h>

#include "platform/permissions.hpp"

namespace orvanta::platform {
namespace {

TEST(Permissions, SyntheticInputNeedsXTest) { EXPECT_TRUE(synthetic_input_available()); }

}  // namespace
}  // namespace orvanta::platform

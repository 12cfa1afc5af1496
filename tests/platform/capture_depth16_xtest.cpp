// xsession: --screen 1280x720x16 --no-wm
// Capture on a 16-bit screen: channels are read through the visual's
// masks and scaled to 8 bits.
#include <gtest/gtest.h>

#include "platform/capture_checks.hpp"

TEST(CaptureDepth16, WindowContentIsReadThroughTheVisualMasks) { orvanta::test::expect_capture_at_depth(16); }

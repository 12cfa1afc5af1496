// xsession: --screen 1280x720x30 --no-wm
// Capture on a 30-bit screen: channels are read through the visual's
// masks and scaled to 8 bits.
#include <gtest/gtest.h>

#include "platform/capture_checks.hpp"

TEST(CaptureDepth30, WindowContentIsReadThroughTheVisualMasks) { orvanta::test::expect_capture_at_depth(30); }

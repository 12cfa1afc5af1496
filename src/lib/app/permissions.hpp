// Whether the program may post synthetic input (needed by automatic scroll
// capture). On X11 there is nothing to ask for: it answers the current state.
#pragma once

namespace orvanta::app {

bool request_accessibility_trust();

}  // namespace orvanta::app

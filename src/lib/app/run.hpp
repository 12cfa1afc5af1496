// The program: start-up, the setup hook and the capture window made in
// advance.
#pragma once

#include "base/result.hpp"
#include "framework/app.hpp"

namespace orvanta {

// Builds the application and runs it; returns when the application ends.
void run();

}  // namespace orvanta

namespace orvanta::app {

Status setup_app(framework::App& app);
void precreate_capture_window(framework::App app);

}  // namespace orvanta::app

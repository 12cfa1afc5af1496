// The framework's built-in plugins: app, event and window.
#pragma once

#include <string>

#include "framework/app.hpp"

namespace orvanta::framework {

// True when the plugin is a built-in one (it then has answered the call).
bool handle_core_plugin(App& app, const std::string& plugin, const std::string& command, Invoke& call);

bool handle_app_plugin(App& app, const std::string& command, Invoke& call);
bool handle_event_plugin(App& app, const std::string& command, Invoke& call);
bool handle_window_plugin(App& app, const std::string& command, Invoke& call);

}  // namespace orvanta::framework

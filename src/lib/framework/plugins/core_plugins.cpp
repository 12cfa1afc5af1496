/*
 * Routes a call to the app, event or window handler by plugin name. An unknown command of these is
 * rejected here yet counts as handled; false means another plugin name, reply untouched.
 */
#include "framework/core_plugins.hpp"

#include <fmt/format.h>

namespace orvanta::framework {

bool handle_core_plugin(App& app, const std::string& plugin, const std::string& command, Invoke& call) {
    bool known = false;
    if (plugin == "app") known = handle_app_plugin(app, command, call);
    else if (plugin == "event") known = handle_event_plugin(app, command, call);
    else if (plugin == "window") known = handle_window_plugin(app, command, call);
    else return false;
    if (!known) call.reply.reject(fmt::format("Command {} not found", call.command));
    return true;
}

}  // namespace orvanta::framework

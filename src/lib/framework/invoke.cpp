// Routing of one command call: framework plugins behind the permission grant,
// everything else to the program's handler.
#include <fmt/format.h>

#include "framework/core.hpp"
#include "framework/core_plugins.hpp"

namespace orvanta::framework {

void App::handle_invoke(Invoke& call) const {
    auto* c = core();
    const std::string& name = call.command;
    if (name.starts_with("plugin:")) {
        auto bar = name.find('|');
        if (bar == std::string::npos) return call.reply.reject(fmt::format("Command {} not found", name));
        // 7 is the length of "plugin:". In "plugin:event|listen" the bar is at 12, giving the
        // plugin "event" and the command "listen".
        auto plugin_name = name.substr(7, bar - 7);
        auto command = name.substr(bar + 1);
        // The grant is looked up by the full name, prefix included, before any plugin sees the
        // call.
        if (!grant_allows(c->context.grant, name, call.window_label, true)) {
            return call.reply.reject(fmt::format("{} not allowed on window \"{}\"", name, call.window_label));
        }
        App app;
        // Built-in plugins come first, so a registered plugin with one of their names is never
        // asked.
        if (handle_core_plugin(app, plugin_name, command, call)) return;
        for (auto& plugin : c->plugins) {
            if (plugin->name() == plugin_name) {
                if (plugin->handle(app, command, call)) return;
                // The first plugin with the name decides: if it declines, no other is tried and
                // the call is rejected below.
                break;
            }
        }
        return call.reply.reject(fmt::format("Command {} not found", name));
    }
    App app;
    if (c->invoke && c->invoke(app, call)) return;
    call.reply.reject(fmt::format("Command {} not found", name));
}

// A command without an entry is denied. Otherwise one grant listing exactly this window label is
// enough; local-only grants are skipped for non-local callers.
bool grant_allows(const CapabilityGrant& grant, std::string_view command, std::string_view label, bool local) {
    auto it = grant.find(command);
    if (it == grant.end()) return false;
    for (auto& g : it->second) {
        if (g.local_only && !local) continue;
        for (auto& w : g.windows)
            if (w == label) return true;
    }
    return false;
}

}  // namespace orvanta::framework

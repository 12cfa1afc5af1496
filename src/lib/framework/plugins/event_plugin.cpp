// plugin:event — a page subscribes to native events; listening is what makes
// the native side deliver an event to a web view at all.
#include <fmt/format.h>

#include "framework/args.hpp"
#include "framework/core.hpp"

namespace orvanta::framework {

namespace {
// The largest body of an emit, its payload in it.
constexpr size_t kMaxEmitBody = size_t(1) << 20;
}  // namespace

bool handle_event_plugin(App& app, const std::string& command, Invoke& call) {
    auto* c = core();
    if (command == "listen" || command == "unlisten") {
        auto event = arg_string(call, "event");
        if (!event) return call.reply.reject(event.error()), true;
        if (!valid_event_name(*event)) return call.reply.reject(fmt::format("invalid event name `{}`", *event)), true;
        auto state = c->find(call.window_label);
        if (!state) return call.reply.reject("window not found"), true;
        if (command == "listen") {
            uint32_t id = c->next_listener_id++;
            state->listeners[*event].insert(id);
            call.reply.resolve(id);
        } else {
            auto id = arg_uint(call, "id");
            if (!id) return call.reply.reject(id.error()), true;
            if (auto it = state->listeners.find(*event); it != state->listeners.end()) it->second.erase(uint32_t(*id));
            call.reply.resolve(nullptr);
        }
        return true;
    }
    if (command == "emit" || command == "emit_to") {
        auto event = arg_string(call, "event");
        if (!event) return call.reply.reject(event.error()), true;
        // Every listening page is sent the payload as script text, made and
        // evaluated on the main thread.
        if (call.body_size > kMaxEmitBody)
            return call.reply.reject(fmt::format("event payload too large (limit {} MiB)", kMaxEmitBody >> 20)), true;
        Json payload;
        if (auto it = call.args->find("payload"); it != call.args->end()) payload = std::move(*it);
        Status sent;
        if (command == "emit") {
            sent = app.emit(*event, payload);
        } else {
            auto target = arg_string(call, "target");
            if (!target) return call.reply.reject(target.error()), true;
            sent = app.emit_to(*target, *event, payload);
        }
        if (!sent) call.reply.reject(sent.error());
        else call.reply.resolve(nullptr);
        return true;
    }
    return false;
}

}  // namespace orvanta::framework

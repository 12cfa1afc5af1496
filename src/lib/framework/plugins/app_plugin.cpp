// plugin:app — the product's name, version and identifier.
#include "framework/core_plugins.hpp"

namespace orvanta::framework {

// Resolves the reply itself for each command it knows and returns true. For an unknown one it
// returns false with the reply untouched, so the caller can reject it. The two listener commands
// are only acknowledged with null.
bool handle_app_plugin(App& app, const std::string& command, Invoke& call) {
    const auto& ctx = app.context();
    if (command == "name") call.reply.resolve(ctx.product_name);
    else if (command == "version") call.reply.resolve(ctx.version.to_string());
    else if (command == "identifier") call.reply.resolve(ctx.identifier);
    else if (command == "framework_version") call.reply.resolve("1.0.0");
    else if (command == "bundle_type") call.reply.resolve(nullptr);
    else if (command == "register_listener" || command == "remove_listener") call.reply.resolve(nullptr);
    else return false;
    return true;
}

}  // namespace orvanta::framework

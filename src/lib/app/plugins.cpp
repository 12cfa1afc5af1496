#include "app/plugins.hpp"

#include "framework/plugins/store_plugin.hpp"

namespace orvanta::app {

void register_plugins(framework::AppBuilder& builder) {
    // Order: store, dialog, updater, process, autostart, global-shortcut.
    builder.plugin(std::make_unique<framework::StorePlugin>());
}

}  // namespace orvanta::app

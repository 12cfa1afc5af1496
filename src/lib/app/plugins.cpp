/*
 * Gives the application builder the framework plugins and ties global shortcuts to the capture
 * code; run() calls it before building the application.
 */
#include "app/plugins.hpp"

#include "capture/shortcut_handler.hpp"
#include "framework/plugins/autostart_plugin.hpp"
#include "framework/plugins/dialog_plugin.hpp"
#include "framework/plugins/global_shortcut_plugin.hpp"
#include "framework/plugins/process_plugin.hpp"
#include "framework/plugins/store_plugin.hpp"
#include "framework/plugins/updater_plugin.hpp"

namespace orvanta::app {

void register_plugins(framework::AppBuilder& builder) {
    // Order: store, dialog, updater, process, autostart, global-shortcut.
    builder.plugin(std::make_unique<framework::StorePlugin>());
    builder.plugin(std::make_unique<framework::DialogPlugin>());
    builder.plugin(std::make_unique<framework::UpdaterPlugin>());
    builder.plugin(std::make_unique<framework::ProcessPlugin>());
    builder.plugin(std::make_unique<framework::AutostartPlugin>());
    // setup_app looks this plugin up by type and fails start-up when it is absent; the
    // accelerators themselves are registered there, so here only the handler is supplied.
    builder.plugin(std::make_unique<framework::GlobalShortcutPlugin>(capture::on_global_shortcut));
}

}  // namespace orvanta::app

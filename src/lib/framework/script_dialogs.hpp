// A page's alert(), confirm() and prompt() as native message dialogs of its
// window, answered asynchronously so the main loop keeps running. Active
// while the dialog plugin is registered; otherwise WebKit shows its own.
// Private to the framework.
#pragma once

namespace orvanta::framework {

struct WindowState;

// Connects the web view's script dialogs. Called once per new window.
void install_script_dialogs(WindowState& state);

}  // namespace orvanta::framework

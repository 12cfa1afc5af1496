// The one handler of every registered hotkey: routes stop and cancel keys to
// a running scroll capture, toggles the panel, or starts one capture at a
// time.
#pragma once

#include <functional>
#include <string>

#include "framework/accelerator.hpp"
#include "framework/app.hpp"
#include "framework/plugins/global_shortcut_plugin.hpp"

namespace orvanta::capture {

inline constexpr const char* kCaptureBusy = "Capture busy — click 'Reset defaults' in Settings to clear it";

// What starts a capture; replaceable so tests can record the starts.
using CaptureStarter = std::function<void(const framework::App&, std::string kind, std::string stop_label, bool instant)>;
void set_capture_starter(CaptureStarter starter);

void on_global_shortcut(framework::App& app, const framework::Hotkey& hotkey, framework::ShortcutState state);

}  // namespace orvanta::capture

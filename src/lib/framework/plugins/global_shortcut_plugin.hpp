// plugin:global-shortcut — system-wide hotkeys. Registration always runs on
// the main thread (a caller elsewhere waits); presses and releases reach one
// handler on the main thread, which is called with the plugin's registry lock
// held, so the handler must never register or unregister a hotkey itself.
// Pages get no command of this plugin.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/accelerator.hpp"
#include "framework/app.hpp"

namespace orvanta::platform {
class HotkeyGrabber;
}

namespace orvanta::framework {

enum class ShortcutState { Pressed, Released };

using ShortcutHandler = std::function<void(App&, const Hotkey&, ShortcutState)>;

class GlobalShortcutPlugin final : public Plugin {
public:
    explicit GlobalShortcutPlugin(ShortcutHandler handler);
    ~GlobalShortcutPlugin() override;

    std::string name() const override { return "global-shortcut"; }
    void setup(App& app) override;
    bool handle(App&, const std::string&, Invoke&) override { return false; }

    // Fails when the text does not parse, the hotkey is already registered,
    // or another program owns the combination.
    Status register_shortcut(std::string_view accelerator);
    Status unregister_shortcut(std::string_view accelerator);
    bool is_registered(std::string_view accelerator);

private:
    Status register_on_main(const std::string& accelerator);
    Status unregister_on_main(const std::string& accelerator);
    void on_readable();
    void dispatch_queued();

    ShortcutHandler handler_;
    std::unique_ptr<platform::HotkeyGrabber> grabber_;
    std::mutex registry_mutex_;
    std::map<std::pair<std::string, uint8_t>, std::string> registered_;  // (code, mods) -> accelerator
    unsigned watch_ = 0;
    unsigned idle_ = 0;  // a pending dispatch of queued events
};

}  // namespace orvanta::framework

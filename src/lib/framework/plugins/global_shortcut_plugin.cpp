/*
 * Grabs hotkeys through a HotkeyGrabber whose file descriptor the GLib main loop watches, and
 * passes an event on only when its key code and modifiers are in the map of registered hotkeys.
 * Registering and unregistering parse the text, change the grab and the map together under one
 * mutex, then look for events the grabber queued meanwhile. Registration succeeds only after setup
 * has made a working grabber.
 */
#include "framework/plugins/global_shortcut_plugin.hpp"

#include <fmt/format.h>
#include <glib.h>

#include "framework/main_thread.hpp"
#include "platform/hotkeys.hpp"

namespace orvanta::framework {

GlobalShortcutPlugin::GlobalShortcutPlugin(ShortcutHandler handler) : handler_(std::move(handler)) {}

GlobalShortcutPlugin::~GlobalShortcutPlugin() {
    // Both sources carry a raw pointer to this plugin, so they must leave the main loop before it
    // is gone. An id of 0 means there is no source to remove.
    if (watch_) g_source_remove(watch_);
    if (idle_) g_source_remove(idle_);
}

void GlobalShortcutPlugin::setup(App&) {
    grabber_ = std::make_unique<platform::HotkeyGrabber>();
    // Without a usable grabber no watch is added, and register_on_main reports the failure to each
    // caller.
    if (!grabber_->ok()) return;
    auto* channel = g_io_channel_unix_new(grabber_->fd());
    watch_ = g_io_add_watch(
        channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](GIOChannel*, GIOCondition, gpointer self) -> gboolean {
            static_cast<GlobalShortcutPlugin*>(self)->on_readable();
            return G_SOURCE_CONTINUE;
        },
        this);
    // The watch holds its own reference to the channel, so the local one is dropped here.
    g_io_channel_unref(channel);
}

void GlobalShortcutPlugin::on_readable() {
    App app;
    grabber_->dispatch([&](const platform::KeyEvent& key) {
        std::lock_guard lock(registry_mutex_);
        // An event whose combination is not in the map, such as one still queued when its hotkey
        // was unregistered, is dropped.
        if (!registered_.count({key.code, key.modifiers})) return;
        Hotkey hotkey{key.modifiers, key.code};
        if (handler_) handler_(app, hotkey, key.pressed ? ShortcutState::Pressed : ShortcutState::Released);
    });
}

// Key events that a grab's round trip read off the connection wait in its
// queue, where the fd watch never sees them: they are dispatched from the
// main loop as soon as it is free.
void GlobalShortcutPlugin::dispatch_queued() {
    // A set idle_ means a dispatch is already pending, so several registrations in a row add one
    // source.
    if (idle_ || !grabber_ || !grabber_->queued()) return;
    idle_ = g_idle_add(
        [](gpointer data) -> gboolean {
            auto* self = static_cast<GlobalShortcutPlugin*>(data);
            // The source ends by its return value. Its id is cleared first, so that the destructor
            // does not remove a source that is gone and a later call can add a new one.
            self->idle_ = 0;
            self->on_readable();
            return G_SOURCE_REMOVE;
        },
        this);
}

Status GlobalShortcutPlugin::register_shortcut(std::string_view accelerator) {
    std::string text(accelerator);
    return run_on_main_sync([this, text] {
        Status status = register_on_main(text);
        dispatch_queued();
        return status;
    });
}

Status GlobalShortcutPlugin::unregister_shortcut(std::string_view accelerator) {
    std::string text(accelerator);
    return run_on_main_sync([this, text] {
        Status status = unregister_on_main(text);
        dispatch_queued();
        return status;
    });
}

bool GlobalShortcutPlugin::is_registered(std::string_view accelerator) {
    auto hotkey = parse_accelerator(accelerator);
    if (!hotkey) return false;
    return run_on_main_sync([&] {
        std::lock_guard lock(registry_mutex_);
        return registered_.count({hotkey->code, hotkey->modifiers}) > 0;
    });
}

Status GlobalShortcutPlugin::register_on_main(const std::string& accelerator) {
    auto hotkey = parse_accelerator(accelerator);
    if (!hotkey) return Error{hotkey.error()};
    std::lock_guard lock(registry_mutex_);
    // The key is the parsed form, so two spellings of one combination count as the same hotkey.
    // The text is kept for the error message.
    std::pair key{hotkey->code, hotkey->modifiers};
    if (auto it = registered_.find(key); it != registered_.end())
        return error(fmt::format("\"{}\" is already registered (as \"{}\")", accelerator, it->second));
    if (!grabber_ || !grabber_->ok()) return error("global shortcuts are unavailable: no X display");
    // The map entry follows a successful grab, so a refused combination leaves nothing behind and
    // can be tried again.
    if (auto grabbed = grabber_->grab(hotkey->code, hotkey->modifiers); !grabbed) return grabbed;
    registered_[key] = accelerator;
    return {};
}

Status GlobalShortcutPlugin::unregister_on_main(const std::string& accelerator) {
    auto hotkey = parse_accelerator(accelerator);
    if (!hotkey) return Error{hotkey.error()};
    std::lock_guard lock(registry_mutex_);
    auto it = registered_.find({hotkey->code, hotkey->modifiers});
    if (it == registered_.end()) return error(fmt::format("\"{}\" is not registered", accelerator));
    // An entry is made only after a grab, so grabber_ is set here.
    grabber_->ungrab(hotkey->code, hotkey->modifiers);
    registered_.erase(it);
    return {};
}

}  // namespace orvanta::framework

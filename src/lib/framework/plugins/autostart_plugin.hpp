// plugin:autostart — launch at login through an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (default
// ~/.config/autostart), that starts this program without arguments:
//   enable      writes the entry (atomically) -> null
//   disable     removes it (a missing entry is fine) -> null
//   is_enabled  whether the entry exists and is not switched off -> boolean
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/app.hpp"

namespace orvanta::framework {

// One argument of a desktop entry's Exec key, quoted and escaped so that it
// reaches the program unchanged whatever characters it holds.
std::string desktop_exec_argument(std::string_view argument);

// The text of the entry that starts `program` at login.
std::string autostart_entry_text(std::string_view name, const std::filesystem::path& program);

// The program to start for the executable `exe` (as /proc/self/exe reads):
// the installed launcher <prefix>/bin/<name> when `exe` is
// <prefix>/lib/<folder>/<name> and that launcher exists, else `exe` itself.
std::filesystem::path launch_path_for(const std::filesystem::path& exe);

// launch_path_for this program's executable as it was at start.
Result<std::filesystem::path> program_to_launch();

class AutostartEntry {
public:
    // The entry of `identifier` in the autostart folder of the environment.
    static Result<AutostartEntry> for_identifier(std::string_view identifier);

    const std::filesystem::path& path() const { return path_; }
    Status enable(std::string_view name, const std::filesystem::path& program) const;
    Status disable() const;
    // False when the entry is missing, unreadable, not a regular file (read
    // without blocking), or says Hidden=true or
    // X-GNOME-Autostart-enabled=false.
    bool is_enabled() const;

private:
    explicit AutostartEntry(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

class AutostartPlugin final : public Plugin {
public:
    AutostartPlugin();
    std::string name() const override { return "autostart"; }
    bool handle(App& app, const std::string& command, Invoke& call) override;
};

}  // namespace orvanta::framework

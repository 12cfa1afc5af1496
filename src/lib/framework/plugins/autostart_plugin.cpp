#include "framework/plugins/autostart_plugin.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include <fmt/format.h>
#include <glib.h>

#include "base/os_error.hpp"
#include "base/regular_file.hpp"
#include "framework/atomic_file.hpp"
#include "framework/program_path.hpp"

namespace orvanta::framework {

namespace fs = std::filesystem;

namespace {

// Escapes of the desktop entry's string values (applied after quoting).
std::string escape_value(std::string_view text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += ch;
        }
    }
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

Result<fs::path> autostart_folder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "autostart";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".config" / "autostart";
    return error("cannot find the configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
}

// The entry's text; none when it is not a regular file, cannot be read or is
// far larger than any desktop entry.
std::optional<std::string> read_entry(const fs::path& path) {
    constexpr size_t kMaxEntryBytes = size_t(1) << 20;
    auto file = open_regular_file(path.string(), O_RDONLY);
    if (!file) return std::nullopt;
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(file->get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buffer, size_t(n));
        if (text.size() > kMaxEntryBytes) return std::nullopt;
    }
}

}  // namespace

std::string desktop_exec_argument(std::string_view argument) {
    std::string quoted = "\"";
    for (char ch : argument) {
        if (ch == '"' || ch == '`' || ch == '$' || ch == '\\') quoted += '\\';
        if (ch == '%') quoted += '%';  // a literal percent, not a field code
        quoted += ch;
    }
    quoted += '"';
    return escape_value(quoted);
}

std::string autostart_entry_text(std::string_view name, const fs::path& program) {
    return fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name={}\n"
        "Exec={}\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n",
        escape_value(name), desktop_exec_argument(program.string()));
}

fs::path launch_path_for(const fs::path& exe) {
    std::error_code ec;
    fs::path program = exe;
    // A program replaced on disk while it runs (an installed update) reads
    // as "<path> (deleted)"; the path itself holds the new program.
    constexpr std::string_view deleted = " (deleted)";
    auto text = exe.string();
    if (text.ends_with(deleted)) {
        fs::path replaced = text.substr(0, text.size() - deleted.size());
        if (fs::exists(replaced, ec)) program = replaced;
    }
    auto folder = program.parent_path();
    if (folder.parent_path().filename() == "lib") {
        auto launcher = folder.parent_path().parent_path() / "bin" / program.filename();
        if (fs::is_regular_file(launcher, ec) && ::access(launcher.c_str(), X_OK) == 0) return launcher;
    }
    return program;
}

Result<fs::path> program_to_launch() {
    // As captured at start: an installed update moves the running program's
    // folder away, and /proc/self/exe then names the old copy.
    auto& exe = program_path().executable;
    if (exe.empty()) return error("cannot find this program's executable (/proc/self/exe is unreadable)");
    return launch_path_for(exe);
}

Result<AutostartEntry> AutostartEntry::for_identifier(std::string_view identifier) {
    if (identifier.empty() || identifier == "." || identifier == ".." || identifier.find('/') != std::string_view::npos)
        return error(fmt::format("invalid application identifier `{}` for an autostart entry", identifier));
    auto folder = autostart_folder();
    if (!folder) return Error{folder.error()};
    return AutostartEntry(*folder / fmt::format("{}.desktop", identifier));
}

Status AutostartEntry::enable(std::string_view name, const fs::path& program) const {
    auto text = program.string();
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        return error(fmt::format("cannot start `{}` at login: its path is not valid UTF-8", text));
    // Saves of the entry that a crash interrupted left their temporary files.
    (void)remove_stale_temp_files(path_.parent_path());
    return write_file_atomically(path_, autostart_entry_text(name, program));
}

Status AutostartEntry::disable() const {
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return error(last_os_error());
    return {};
}

bool AutostartEntry::is_enabled() const {
    // Opened without blocking: a FIFO at the name would wait for a writer for
    // good. Anything but a regular file is no entry.
    auto text = read_entry(path_);
    auto* file = g_key_file_new();
    bool enabled = text && g_key_file_load_from_data(file, text->data(), text->size(), G_KEY_FILE_NONE, nullptr) &&
                   g_key_file_has_group(file, G_KEY_FILE_DESKTOP_GROUP);
    auto flag = [&](const char* key, bool fallback) {
        GError* failed = nullptr;
        bool value = g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, key, &failed);
        if (failed) {
            g_error_free(failed);
            return fallback;
        }
        return value;
    };
    if (enabled) enabled = !flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) && flag("X-GNOME-Autostart-enabled", true);
    g_key_file_free(file);
    return enabled;
}

AutostartPlugin::AutostartPlugin() {
    // Where the program started from, taken before an update can move it.
    (void)program_path();
}

bool AutostartPlugin::handle(App& app, const std::string& command, Invoke& call) {
    if (command != "enable" && command != "disable" && command != "is_enabled") return false;
    auto entry = AutostartEntry::for_identifier(app.context().identifier);
    if (!entry) return call.reply.reject(entry.error()), true;
    // File work (a flush to disk among it) stays off the main thread.
    app.tasks().post([entry = *entry, command, name = app.context().product_name, reply = call.reply]() mutable {
        if (command == "is_enabled") return reply.resolve(entry.is_enabled());
        Status done;
        if (command == "disable") {
            done = entry.disable();
        } else {
            auto program = program_to_launch();
            done = program ? entry.enable(name, *program) : Status(Error{program.error()});
        }
        if (done) reply.resolve(nullptr);
        else reply.reject(done.error());
    });
    return true;
}

}  // namespace orvanta::framework
